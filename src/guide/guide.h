#pragma once
// The guide chevrons: five glowing arrows laid on the ground ahead of the player, along
// the satnav route when it is near, towards the waypoint or the guided task.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "worldgen/layout.h"

namespace guide {

inline constexpr std::size_t kChevrons = 5;
inline constexpr std::size_t kBright = 3;  // the first three lead off; the last two mark the bend

struct Chevron {
    std::uint64_t index = 0;
    float fade = 0.0f;  // 0 hidden … 1 shown
};

struct ChevronMaterials {
    eng::Handle<eng::StandardMaterial> bright;
    eng::Handle<eng::StandardMaterial> dim;
    bool waypoint_mode = false;  // what they were last coloured for
};

struct Spacing {
    float first;      // m to the first chevron
    float gap;        // m between chevrons
    float size;       // scale factor
    float lookahead;  // m of route searched for a bend
};
Spacing spacing(bool driving);

// Where one chevron goes before it is laid on the ground, and whether it should show.
struct Placement {
    glm::vec3 at{0.0f};
    glm::vec2 direction{0.0f, -1.0f};  // (x, z), unit
    float target = 0.0f;               // fade target, 0 or 1
};

struct GuideView {
    glm::vec3 origin{0.0f};
    std::optional<glm::vec2> objective;  // (x, z)
    bool driving = false;
    bool focus = false;      // another screen has the input
    bool arrow_on = true;    // the settings' guide arrow
};

// The bright three straight at the objective or along a route starting within 40 m, the
// dim pair just past the route's next bend.
std::array<Placement, kChevrons> place_chevrons(const GuideView& view, const std::vector<glm::vec3>& route,
                                                float remaining);

// The ground height and normal under (x, z) for a chevron at height `y`: the first
// surface the ray accepts that is not too steep, else the terrain (the sea at 0).
struct Ground {
    float height = 0.0f;
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};
Ground ground_under(const eng::PhysicsWorld* physics, const worldgen::IslandLayout* layout, glm::vec3 at,
                    const std::function<bool(eng::Entity, eng::Entity)>& accept);

// The turn that stands +y on `normal` and points −z along `direction` (x, z).
glm::quat lay_flat(glm::vec3 normal, glm::vec2 direction);
// The pulsing size of chevron `index` at `fade`, `seconds` of real time into the run.
float chevron_scale(float fade, std::size_t index, float seconds, float size);

// Colours both materials for the waypoint state when it changed; returns whether it did.
bool recolour(ChevronMaterials& materials, bool waypoint, eng::Assets<eng::StandardMaterial>& assets);

struct GuidePlugin {
    void build(eng::App& app) const;
};

}  // namespace guide
