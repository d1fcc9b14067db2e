#pragma once
// Coloured bulbs on sagging wires between the fairground's attractions, a ring of them round the
// Cow-rousel, and their glow after dark or in fog, each colour swelling on its own beat.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"

namespace fairlights {

inline constexpr float kSpawnDelay = 11.0f;
inline constexpr float kLongestSpan = 45.0f;
inline constexpr float kCheckEvery = 0.1f;

// Warm white, red, yellow, blue, green.
inline constexpr std::array<glm::vec3, 5> PALETTE = {{
    {1.0f, 0.75f, 0.35f}, {1.0f, 0.18f, 0.12f}, {1.0f, 0.85f, 0.1f}, {0.2f, 0.45f, 1.0f}, {0.25f, 1.0f, 0.35f}}};

struct FairLights {
    std::vector<eng::Entity> entities;  // glow then halo, per colour in use
    std::vector<eng::Handle<eng::StandardMaterial>> glow_materials;
    std::uint64_t bulbs = 0;
    float spawn_timer = 0.0f;
    bool spawned = false;
    bool lit = false;
};

struct Bulb {
    glm::vec3 at{0.0f};
    std::uint32_t colour = 0;
};

// The n + 1 points of a wire from a to b sagging `sag` in the middle.
std::vector<glm::vec3> sag_curve(glm::vec3 a, glm::vec3 b, float sag, std::uint32_t n);
// The wire's n - 1 inner bulbs, 8 cm below it, colours counting on from `first`.
std::vector<Bulb> bulbs_along_span(glm::vec3 a, glm::vec3 b, float sag, std::uint32_t n, std::uint64_t first);

// The attractions' hanging points; a none is an attraction that does not stand.
struct Anchors {
    std::optional<glm::vec3> striker, gallery;
    glm::vec3 gallery_facing{0.0f, 0.0f, 1.0f};
    std::optional<glm::vec3> carousel, tent, tank;
};
// The standing anchors' points, in angle order round their middle.
std::vector<glm::vec3> anchor_points(const Anchors& a);

struct Plan {
    std::vector<std::vector<glm::vec3>> wires;
    std::vector<Bulb> bulbs;
    std::uint32_t strings = 0;
};
// The wires and bulbs for these anchors (at least two), and the ring round the carousel.
Plan plan_lights(const std::vector<glm::vec3>& points, std::optional<glm::vec3> carousel);

meshgen::MeshBuilder lights_mesh(const Plan& plan);

// How dark it is for the lights at day fraction `tau` with the weather's dimming `fog`, 0..1.
float darkness(float tau, float fog);
// Colour j's glow strength at elapsed time `t`.
float pulse(std::size_t j, double t);

struct FairLightsPlugin {
    void build(eng::App& app) const;
};

}  // namespace fairlights
