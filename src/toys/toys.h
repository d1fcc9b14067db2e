#pragma once
// The catalogue toys: bought from the menu (or dropped in by the trailer), spawned in front of
// the player as physics bodies; a few of them act on their own or answer being struck.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"

namespace toys {

inline constexpr std::size_t kToyKinds = 20;
// Beyond this many toys the oldest goes, one a frame.
inline constexpr std::size_t kMaxToys = 260;

// Ask for catalogue entry `kind` (0..19) to be dropped in front of the player.
struct SpawnToy {
    std::uint64_t kind = 0;
};

// On everything that counts as a toy.
struct Toy {
    std::uint64_t kind = 0;
    float age = 0.0f;  // s since it was spawned
};

// A barrel about to blow.
struct Fuse {
    float timer = 0.0f;
};

struct Barrel {
    std::uint8_t hits = 0;  // punches taken
};
struct Piano {
    float cooldown = 1.0f;  // s before it may sound again
};
struct Pinata {
    std::uint8_t hits = 0;
};
struct Melon {};
struct Snowman {};
struct Fridge {
    float say_timer = 1.0f;
    bool caught = false;
};
struct Chicken {
    float wander_timer = 0.0f;
    float heading = 0.0f;  // yaw, radians
    float cluck_timer = 1.0f;
};
struct FakeGnome {};

// What the menu shows of an entry.
struct CatalogueEntry {
    std::string_view name;
    std::string_view blurb;
    std::int64_t price = 0;
};
const std::array<CatalogueEntry, kToyKinds>& catalogue();

// The shared meshes and materials of every toy, built on the first purchase and kept.
struct ToyAssets {
    std::vector<eng::Handle<eng::Mesh>> meshes;       // by catalogue kind; 17 is the marble's swirl
    std::vector<eng::Handle<eng::Mesh>> ball_meshes;  // the ball pit's colours
    eng::Handle<eng::Mesh> marble_mesh;
    eng::Handle<eng::StandardMaterial> marble_material;
    eng::Handle<eng::StandardMaterial> toy_material;
};

// The ball pit's colours, in the order its balls take them.
inline constexpr std::array<std::uint32_t, 5> kBallColours{0xE53935, 0xFDD835, 0x1E88E5, 0x43A047, 0xAB47BC};

// One mesh per finished builder, in order.
std::vector<eng::Handle<eng::Mesh>> make_toy_meshes(std::span<const meshgen::MeshBuilder> builders,
                                                    eng::Assets<eng::Mesh>& meshes);
// One 0.15 m ball per 0xRRGGBB colour, in order.
std::vector<eng::Handle<eng::Mesh>> make_ball_meshes(std::span<const std::uint32_t> colours,
                                                     eng::Assets<eng::Mesh>& meshes);
// The twenty catalogue models, unfinished (kinds 13 and 18 hold a tiny placeholder cube).
std::vector<meshgen::MeshBuilder> toy_builders();
ToyAssets build_toy_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);

// The rings of a few models, in their fixed colours.
void add_white_ring(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float ring_radius,
                    float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments);
void add_black_ring(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float ring_radius,
                    float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments);

// The beach ball's gore (0..5) of a point on it, by longitude.
std::uint32_t beach_ball_sector(glm::vec3 p);
// The piano's note at game time `elapsed`.
float piano_pitch(double elapsed);
// The fuse of a barrel lit by a blast: staggered by the entity so neighbours go one by one.
float fuse_time(std::uint64_t entity_bits);

// Where a purchase lands: the spawn point on the ground plane and the facing direction.
struct Drop {
    glm::vec2 point{0.0f};  // (x, z)
    glm::vec2 dir{0.0f, -1.0f};
};
// The dominoes' path from `point` along `dir`: (x, z) and yaw of domino j.
std::array<std::pair<glm::vec2, float>, 16> domino_path(const Drop& drop);
// The forty ball-pit balls' offsets (a, b) in [0, 1)², seeded by the spawn point's x.
std::array<glm::vec2, 40> ball_pit_draws(float x);

struct ToysPlugin {
    void build(eng::App& app) const;
};

}  // namespace toys
