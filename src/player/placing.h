#pragma once
// Placing the hotbar's item where the crosshair points: where it goes, how it is turned and
// what it costs. The item code builds it from the `items::PlaceItem` sent here.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/expected.h"
#include "player_state/player_state.h"

namespace player {

// What the crosshair points at, for placing.
struct PlaceAim {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    std::optional<glm::vec3> block;  // the translation of the placed block pointed at, if it is one
};

struct Placement {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
};

// The hotbar item's name ("Block" … "Balloon"); kinds past the hotbar are Blocks.
std::string_view item_name(std::uint8_t kind);

// Where an item of `kind` goes for that aim, seen from the chest point with the camera at
// `rig_yaw`; or the notice that says why it goes nowhere.
std::variant<Placement, std::string_view> place_at(std::uint8_t kind, const std::optional<PlaceAim>& aim,
                                                   glm::vec3 chest, float rig_yaw);

// Takes the price of one item of `kind` from `stats`, all of it or nothing; the refusal says
// what is missing. Kinds past the hotbar are priced as a Block.
eng::Result pay_for_item(std::uint8_t kind, economy::Stats& stats);

// The right button with an item in hand: checks the spot, charges the price, asks for the item.
void place_item(std::uint8_t slot, const std::optional<PlaceAim>& aim, glm::vec3 chest, float rig_yaw,
                eng::ResMut<economy::Stats>& stats, eng::MessageWriter<items::PlaceItem>& placed,
                eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<common::PlaySfx>& sounds);

}  // namespace player
