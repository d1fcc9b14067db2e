#pragma once
// Contract boards in the towns: the boards with their offers, the panel that shows an opened
// board, and the boards' map pins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "careers/careers.h"
#include "engine/app.h"
#include "hud/hud.h"
#include "worldgen/layout.h"

namespace contracts {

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
    std::vector<Board> boards;  // in the order placed
    bool placed = false;
    bool pinned = false;  // the boards' map pins exist
};

// The root of an opened board's panel.
struct ContractCard {};
// On a board's entity.
struct ContractBoard {};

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
