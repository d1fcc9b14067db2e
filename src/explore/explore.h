#pragma once
// Town discovery and the explored map: the island square in 32 m cells that open around the
// player (farther the higher they are), money for every further 5 % of the land seen and for
// each town entered the first time, the map picture darkened once and uncovered cell by cell,
// and the player's discoveries kept in the save as ready text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "save/save.h"
#include "worldgen/layout.h"

namespace explore {

inline constexpr std::size_t kGridSide = 64;
inline constexpr std::size_t kCells = kGridSide * kGridSide;
inline constexpr std::size_t kWords = kCells / 64;
inline constexpr float kCellSize = 32.0f;
// The HUD's island picture: 512 px a side, four bytes a pixel, 8 × 8 px a cell.
inline constexpr std::size_t kPictureSide = 512;
inline constexpr std::size_t kPictureBytes = kPictureSide * kPictureSide * 4;
inline constexpr std::size_t kBlockSide = kPictureSide / kGridSide;
// Only the first towns of the layout's list can be entered: one bit each.
inline constexpr std::size_t kMaxTowns = 64;

struct Discoveries {
    std::vector<std::uint64_t> revealed;                    // bit i of word w: cell 64 w + i; never cleared
    std::vector<std::uint8_t> land;                         // per cell: 1 where the cell holds land
    std::vector<std::uint64_t> to_paint;                    // revealed cells not uncovered on the map yet, in order
    std::optional<std::vector<std::uint8_t>> pristine_map;  // the picture before the fog
    std::uint64_t land_cells = 0;
    std::uint64_t revealed_land_cells = 0;
    std::uint64_t visited = 0;          // bit i: town i entered
    std::uint64_t secrets = 0;          // secret sites found, the secrets module's
    std::uint64_t sightings = 0;        // sighting kinds seen, the sightings module's
    std::uint32_t announced_steps = 0;  // 5 % steps already paid
    float check_timer = 0.0f;
    float save_timer = 0.0f;
    bool ready = false;
    // Set by every writer of revealed, visited, secrets or sightings: the save text is stale.
    bool dirty = false;
    std::string save_room;  // the save text before last, its room kept for the next
};

// ---- the grid ----

// The cell of a point on the ground; none outside the island square or for a point that is not
// a number.
std::optional<std::size_t> cell_at(float x, float z);
// Where cell `cell`'s centre lies, as (x, z).
glm::vec2 cell_centre(std::size_t cell);
bool is_revealed(const Discoveries& found, std::size_t cell);
// How far the player sees from `altitude` metres above the ground (or the sea).
float reveal_radius(float altitude);

// ---- preparation ----

// Fills `land` and `land_cells` from the ground heights.
void mark_land_cells(Discoveries& found, const worldgen::IslandLayout& layout);
// The revealed words of a save's "explored" text: 64 words, 0 where a piece is missing or does
// not read.
std::vector<std::uint64_t> read_revealed(std::string_view hex);
// Sets everything up for `layout`, restoring what `saved` holds when it belongs to the same
// seed; steps reached before are not paid again.
void prepare(Discoveries& found, const worldgen::IslandLayout& layout, const save::SaveData* saved,
             economy::Stats& stats);

// ---- the check ----

// What one check found.
struct Finds {
    std::uint64_t new_land = 0;                 // land cells newly revealed
    std::optional<std::uint32_t> step_percent;  // the new 5 % step reached, to pay
    std::uint64_t towns = 0;                    // bit i: town i entered now
};

// Opens the cells around `probe` and enters the towns it stands in, keeping the counters of
// `stats`; none of it outside the island square.
Finds discover_at(Discoveries& found, const worldgen::IslandLayout& layout, economy::Stats& stats, glm::vec3 probe);

// ---- the fog ----

// Darkens every pixel's colour of a picture of RGBA bytes; alpha stays.
void darken_picture(std::span<std::uint8_t> rgba);
// Copies cell `cell`'s block back from `pristine`; its pixels.
eng::ImageRegion uncover_cell(std::span<std::uint8_t> picture, std::span<const std::uint8_t> pristine,
                              std::size_t cell);
// Darkens the picture the first time and uncovers every cell waiting in `to_paint`, adding the
// blocks it copied to `changed` after the first time (the whole picture goes then). False, with
// nothing painted and the cells left waiting, when the picture has the wrong size.
bool paint_fog(Discoveries& found, std::vector<std::uint8_t>& picture, std::vector<eng::ImageRegion>& changed);

// ---- the save ----

// The four lines the save file keeps of the discoveries.
std::string save_text(const Discoveries& found);
// The same, written over `out`.
void write_save_text(const Discoveries& found, std::string& out);

// ---- systems ----

void prepare_discoveries(std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         std::optional<eng::Res<save::LoadedSave>> loaded, eng::ResMut<Discoveries> found,
                         eng::ResMut<economy::Stats> stats);
void discover_around_player(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                            eng::Query<const eng::GlobalTransform&> bodies,
                            std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<Discoveries> found,
                            eng::ResMut<economy::Stats> stats, eng::MessageWriter<economy::Earn> earnings,
                            eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps);
void paint_map_fog(eng::ResMut<Discoveries> found, std::optional<eng::Res<hud::IslandMapImage>> map,
                   std::optional<eng::ResMut<eng::Assets<eng::Image>>> images);
void write_save_fragment(eng::Res<eng::Time> time, eng::ResMut<Discoveries> found);

struct ExplorePlugin {
    void build(eng::App& app) const;
};

}  // namespace explore
