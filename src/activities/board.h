#pragma once
// The things-to-do board's rows: the catalogue of titles, colours and help texts, each row's
// live line and nearest place as a pure function of where the player stands and what the row
// reads, and the whole list built from the sources that exist.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <glm/glm.hpp>

#include "bounty_state/bounty_state.h"
#include "bowling/bowling.h"
#include "building/building.h"
#include "careers/careers.h"
#include "desert/desert.h"
#include "economy/economy.h"
#include "explore/explore.h"
#include "homes/homes.h"
#include "horizon/horizon.h"
#include "landmarks/landmarks.h"
#include "pastimes/pastimes.h"
#include "races/races.h"
#include "soccer/soccer.h"
#include "stunts_state/stunts_state.h"
#include "tasks/tasks.h"
#include "venues/venues.h"
#include "waypoint/waypoint.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace activities {

// A line or a place's name held in itself, with room for the longest the board writes (a
// longer one is cut): the board is made again twice a second and its rows cost no heap.
class BoardText {
public:
    static constexpr std::size_t kRoom = 95;
    BoardText() = default;
    BoardText(std::string_view text) : size_(std::uint8_t(std::min(text.size(), kRoom))) {
        std::copy_n(text.data(), size_, text_.data());
    }
    BoardText(const char* text) : BoardText(std::string_view(text)) {}
    BoardText(const std::string& text) : BoardText(std::string_view(text)) {}
    BoardText& operator+=(std::string_view more) {
        const std::size_t n = std::min(more.size(), kRoom - size_);
        std::copy_n(more.data(), n, text_.data() + size_);
        size_ = std::uint8_t(size_ + n);
        return *this;
    }
    template <typename... Args>
    static BoardText format(fmt::format_string<Args...> how, Args&&... args) {
        BoardText t;
        t.size_ = std::uint8_t(fmt::format_to_n(t.text_.data(), kRoom, how, std::forward<Args>(args)...).out -
                               t.text_.data());
        return t;
    }
    std::string_view view() const { return {text_.data(), size_}; }
    operator std::string_view() const { return view(); }
    bool empty() const { return size_ == 0; }
    friend bool operator==(const BoardText& a, std::string_view b) { return a.view() == b; }

private:
    std::array<char, kRoom> text_{};
    std::uint8_t size_ = 0;
};
std::ostream& operator<<(std::ostream& out, const BoardText& text);

// Where a row's "go there" leads, held in itself.
struct RowPlace {
    glm::vec3 position{0.0f};
    BoardText name;
};

// A row's live part.
struct RowStatus {
    BoardText line;
    std::optional<RowPlace> target;
};

// A row's line and place written into a kept entry: its strings keep their room and are
// written only when they change. A place's name let go waits in `names` (if given, up to its
// room) for the next place, and a new place takes one from there.
void keep_status(BoardEntry& entry, std::string_view line, const std::optional<RowPlace>& target,
                 std::vector<std::string>* names = nullptr);

// The board's rows by their number in the catalogue, 1 to 35.
inline constexpr std::size_t kRowCount = 35;
// The entry of row `number` with its live part; the title, colour, help and screen are the
// catalogue's.
BoardEntry catalogue_entry(std::size_t number, RowStatus status);

// The buried treasure's help, which changes once the player owns a metal detector.
std::string_view treasure_help(std::uint32_t detector);

// ---- each row's rule ----
// Of equally near places the earlier in its list is proposed.

RowStatus tasks_status(glm::vec3 origin, std::span<const tasks::Task> list, std::uint32_t done);
RowStatus chaos_status(std::uint32_t best_combo);
// `best`: the ten best times by slot; a time trial is raced once its best is above 0.
RowStatus trials_status(glm::vec3 origin, std::span<const races::RaceTrack> tracks, std::span<const float> best);
// None without a track in the speedway's slot.
std::optional<RowStatus> speedway_status(std::span<const races::RaceTrack> tracks, std::span<const float> best);
// `landed`: bit i, stunt site i.
RowStatus stunts_status(glm::vec3 origin, std::span<const stunts::StuntSite> sites, std::uint64_t landed);
RowStatus soccer_status(glm::vec3 pitch, std::uint32_t best);
RowStatus bowling_status(glm::vec3 lane, std::uint32_t best);
RowStatus sneak_in_status(glm::vec3 origin, std::span<const venues::Venue> venues);
// `at`: where the wanted person is now; none once they are gone, poster or not.
RowStatus wanted_status(const bounty::Bounty& poster, std::optional<glm::vec3> at);
RowStatus treasure_status(std::uint64_t dug, std::size_t spots);
// `best`: each trap's (or zone's) best as stored, by its index.
RowStatus traps_status(glm::vec3 origin, std::span<const horizon::SpeedTrap> traps,
                       std::span<const std::uint16_t> best);
RowStatus drifts_status(glm::vec3 origin, std::span<const horizon::DriftZone> zones,
                        std::span<const std::uint32_t> best);
RowStatus boards_status(std::uint32_t smashed, std::size_t placed);
// `found`: bit i, barn i.
RowStatus barns_status(std::span<const horizon::SitePose> barns, std::uint32_t found);
// `desert`: the desert's flag bits.
RowStatus arch_status(const desert::ArchSite& arch, std::uint32_t desert);
// `shift`: the career of the shift under way.
RowStatus jobs_status(glm::vec3 origin, std::span<const careers::JobSite> workplaces,
                      std::optional<std::uint8_t> shift);
// `seen`: bit i, landmark i of the sights.
RowStatus sightseeing_status(glm::vec3 origin, std::span<const landmarks::LandmarkSite> sites, std::uint32_t seen);
RowStatus cannons_status(glm::vec3 origin, std::span<const landmarks::LandmarkSite> sites, std::uint32_t shots);
// `owned`: bit k, home kind k.
RowStatus home_status(glm::vec3 origin, std::span<const homes::HomeForSale> for_sale, std::uint32_t owned);
RowStatus gnomes_status(std::uint64_t found);
// `visited`: bit i, town i entered.
RowStatus explore_status(glm::vec3 origin, const worldgen::IslandLayout& layout, std::uint64_t visited);
// The far regions' towns; with no visited set every one of them is still to see. Outside its
// region a row points at the tunnel that leads there.
RowStatus north_status(glm::vec3 origin, const worldgen::IslandLayout& layout, std::optional<std::uint64_t> visited);
RowStatus woods_status(glm::vec3 origin, const worldgen::IslandLayout& layout, std::optional<std::uint64_t> visited);
RowStatus intercontinental_status(const worldgen::Footprint& strait_airport);
RowStatus tank_status(const worldgen::Footprint& island_airport);
RowStatus houses_status(std::size_t built);
RowStatus park_status(const worldgen::IslandLayout& layout, const worldgen::ParkFrame& park);
RowStatus street_music_status(const worldgen::Town& town);
RowStatus karnaval_status(const worldgen::Town& town, std::uint32_t danced);
RowStatus koningsdag_status(const worldgen::Town& town, std::uint32_t bought);

// ---- the whole board ----

// What the board reads; an absent source leaves its rows out.
struct BoardSources {
    const worldgen::IslandLayout& layout;
    const economy::Stats& stats;
    const tasks::Tasks* tasks = nullptr;
    const landmarks::LandmarkSites* landmarks = nullptr;
    const explore::Discoveries* discoveries = nullptr;
    const careers::Careers* careers = nullptr;
    const homes::Homes* homes = nullptr;
    const building::BuiltHouses* built = nullptr;
    const races::Races* races = nullptr;
    const stunts::StuntSites* stunts = nullptr;
    const soccer::Soccer* soccer = nullptr;
    const bowling::Bowling* bowling = nullptr;
    const venues::Venues* venues = nullptr;
    const pastimes::Pastimes* pastimes = nullptr;
    const horizon::HorizonSites* horizon = nullptr;
    const bounty::Bounty* bounty = nullptr;
    std::optional<glm::vec3> wanted_at{};  // the bounty's person, while they are about
    const desert::ArchSite* arch = nullptr;
};

// The rows in display order, those of the journal page after the first two.
std::vector<BoardEntry> board_rows(glm::vec3 origin, const BoardSources& sources, std::vector<BoardEntry> journal);
// The same written over `rows`, whose entries keep their room; the rows and names the board
// lets go wait in `room` for the next it gains.
void write_board_rows(std::vector<BoardEntry>& rows, BoardRoom& room, glm::vec3 origin, const BoardSources& sources,
                      std::span<const BoardEntry> journal);

}  // namespace activities
