#pragma once
// Homes for sale: the three kinds on the market, the houses as placed, and their map pins.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "careers/careers.h"
#include "engine/app.h"
#include "hud/hud.h"

namespace homes {

struct HomeSpec {
    std::string_view name;
    std::uint64_t price = 0;       // dollars
    glm::vec2 half_extents{0.0f};  // m: half width along local x, half depth along local z
};

inline constexpr std::array<HomeSpec, 3> HOME_KINDS{{
    {"The Shed", 2400, {3.4f, 2.8f}},
    {"Semi-Detached Dorvelity", 12000, {4.8f, 3.8f}},
    {"The Mansion (Suspiciously Cheap)", 45000, {7.2f, 5.4f}},
}};

// One placed house on the market.
struct HomeForSale {
    eng::Entity sign;
    eng::Entity roof;
    std::uint64_t kind = 0;  // row of HOME_KINDS
    glm::vec3 pos{0.0f};     // centre at ground level
    float yaw = 0.0f;        // the front (+z) turned toward the nearest road
    glm::vec3 sign_pos{0.0f};
};

struct Homes {
    std::vector<HomeForSale> for_sale;  // in placement order
    bool placed = false;
    bool pins_added = false;
};

// On a home's map pin: the site (x, z) and its kind.
struct HomeDot {
    float x = 0.0f, z = 0.0f;
    std::uint64_t flags = 0;  // none yet
    std::uint64_t kind = 0;
};

std::string home_pin_label(const HomeSpec& spec);
careers::PinLook home_pin_look();

// Pins every home for sale on the map once, as soon as they are placed and the map exists.
void add_home_pins(eng::ResMut<Homes> homes, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                   eng::Commands commands);

struct HomesPlugin {
    void build(eng::App& app) const;
};

}  // namespace homes
