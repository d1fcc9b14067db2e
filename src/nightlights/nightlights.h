#pragma once
// Lamp pools and headlight beams: fake light in the air and on the ground, flat or conical
// meshes fading to black at their edges, drawn unlit and additive so that they brighten
// what lies behind them without lighting anything.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"

namespace nightlights {

// A street prop that has been dealt with: a lamp has its pool, other props need none.
struct HasPool {};
// A headlight that has its beam.
struct HasBeam {};
// The pool child of a lamp, shown or hidden by the update.
struct Pool {};
// The beam child of a headlight, shown or hidden by the update.
struct Beam {};

// The street prop kind that throws a pool.
inline constexpr std::uint8_t kStreetLamp = 0;

// What every lamp and headlight shares: the pool mesh and the two materials, made when the
// first one needs them, and one beam mesh per spacing key. Kept by the system that attaches.
struct LightCache {
    struct Shared {
        eng::Handle<eng::Mesh> pool_mesh;
        eng::Handle<eng::StandardMaterial> pool_material;
        eng::Handle<eng::StandardMaterial> beam_material;
    };
    std::optional<Shared> shared;
    std::vector<std::pair<std::uint32_t, eng::Handle<eng::Mesh>>> beams;
};

// The disc of warm light round a lamp's foot, in the x-z plane, facing up.
eng::Mesh build_pool_mesh();
// The cones along −z of a pair of headlights `spacing` metres apart (one centred cone
// below 0.05 m).
eng::Mesh build_beam_mesh(float spacing);
// Spacings that round to the same tenth of a metre share a beam mesh.
std::uint32_t beam_key(float spacing);

// Marks a street prop of `kind` as dealt with and gives a lamp its pool child.
void attach_pool(eng::Commands& commands, LightCache& cache, eng::Assets<eng::Mesh>& meshes,
                 eng::Assets<eng::StandardMaterial>& materials, eng::Entity prop, std::uint8_t kind);
// Marks a headlight as dealt with and gives it the beam child for its lamps' spacing.
void attach_beam(eng::Commands& commands, LightCache& cache, eng::Assets<eng::Mesh>& meshes,
                 eng::Assets<eng::StandardMaterial>& materials, eng::Entity headlight, float spacing);

// How dark it is for the lamps: night by the sun's height, or fog, whichever is more.
float darkness(float time_of_day, float fog);

struct NightLightsPlugin {
    void build(eng::App& app) const;
};

}  // namespace nightlights
