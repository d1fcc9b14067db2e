#pragma once
// Contract boards in the towns: the catalogue of one-off jobs, the boards beside the roads with
// three offers a day each, reading and signing one at a time, and the boards' map pins.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "careers/careers.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "hud/hud.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "worldgen/layout.h"

namespace contracts {

inline constexpr std::size_t kKinds = 15;
inline constexpr std::size_t kOffersPerBoard = 3;

// One offer on a board.
struct Contract {
    std::string title;
    std::string brief;     // town and goal filled in
    std::string category;  // "Cows", "Quarry" or empty
    std::optional<glm::vec3> place;
    std::uint64_t reward = 0;  // whole dollars
    float goal = 0.0f;
    float radius = 12.0f;  // m
    bool taken = false;
    std::uint8_t task_kind = 0;
};

struct Board {
    std::vector<Contract> offers;  // in the order shown
    std::size_t town = 0;          // into the layout's towns
    glm::vec3 position{0.0f};
    glm::vec3 facing{0.0f};  // unit, level, toward its road
};

struct Contracts {
    bool reading = false;  // a board's card is open
    std::size_t board = 0;  // the board being read
    std::optional<std::size_t> kept_item;  // the held hotbar slot when the board was opened
    std::vector<Board> boards;  // in the order placed
    bool offers_made = false;
    std::uint32_t offer_day = 0;
    float since_start = 0.0f;  // s, before the boards go up
    std::uint32_t changes = 0;  // up one at every renewal and signing; the card watches it
    bool placed = false;
    bool pinned = false;  // the boards' map pins exist
};

// One offer of `kind` (0..14) for `town`, its goal scaled by the player's rank. Every kind but
// the getaway audition (13) draws one value from `rng`.
Contract make_contract(std::uint8_t kind, std::string_view town, const economy::Stats& stats,
                       const worldgen::IslandLayout& layout, SplitMix64& rng);

// The generator of one board's offers on `day`, and the three kinds it draws (no repeats).
SplitMix64 offer_rng(std::uint64_t world_seed, std::uint32_t day, std::size_t town);
std::array<std::uint8_t, kOffersPerBoard> draw_offer_kinds(SplitMix64& rng);
// The three offers of a board of `town` on `day`.
std::vector<Contract> day_offers(const worldgen::IslandLayout& layout, std::size_t town, std::uint32_t day,
                                 const economy::Stats& stats);

// Whether something solid stands in a board's box centred at the point.
using RoomCheck = std::function<bool(glm::vec3 centre)>;
struct BoardSpot {
    std::size_t town = 0;
    glm::vec3 position{0.0f};  // on the ground or pavement
    glm::vec3 side{0.0f};      // from the road out to the board
};
// Where the boards of this world stand: at most one per town, in town order, clear of the
// workplaces' pads and of each other.
std::vector<BoardSpot> plan_boards(const worldgen::IslandLayout& layout, std::span<const careers::JobSite> sites,
                                   const RoomCheck& blocked);
// The board as built: posts, cork, roof, the lettered plate and three pinned cards.
meshgen::MeshBuilder board_model();

// The root of an opened board's panel.
struct ContractCard {};
// On a board's entity.
struct ContractBoard {};
// A board is a place to use G at, within its reading reach.
inline constexpr common::UsePlace kBoardUse{3.4f, "contracts board"};

inline constexpr std::string_view kBoardFooter =
    "1, 2 or 3 to take one (one contract at a time).  G to put the board back.  New ones go up every day.";

// What a card shows in place of the reward: "$450", or "TAKEN".
std::string reward_line(const Contract& offer);

// Fills the panel root `panel` with the board's title, its town, a card per offer in board
// order and the footer.
void fill_board_panel(eng::Commands& commands, eng::Entity panel, std::string_view town_name, const Board& board);

std::string board_pin_label(std::string_view town_name);
careers::PinLook board_pin_look();

// Pins every board on the map once, as soon as they are placed and the map exists.
void add_board_pins(eng::ResMut<Contracts> contracts, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<eng::Entity, eng::With<hud::Minimap>> maps, eng::Commands commands);

struct ContractsPlugin {
    void build(eng::App& app) const;
};

}  // namespace contracts
