#pragma once
// Halloween on the island: doorstep pumpkins, the haunted house at the end of the lane, ghost
// cows, costumed trick-or-treaters and their eggs. Everything lives while the season flag says
// so; out of season nothing is built.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "halloween_flag/halloween_flag.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace halloween {

// ---- components ------------------------------------------------------------------------

struct Pumpkin {
    std::uint32_t smashed = 0;  // 1 while broken
    float smashed_at = 0.0f;    // real-time seconds of the smash
};
// On every top-level thing the season puts up; its visibility follows the flag (bats aside).
struct Decor {};
struct HauntGhost {
    glm::vec3 centre{0.0f};
    float angle = 0.0f;
    float radius = 0.0f;
};
struct Bat {
    glm::vec3 centre{0.0f};
    float angle = 0.0f;
    float radius = 0.0f;
};
struct GhostCow {
    float phase = 0.0f;
    glm::vec3 velocity{0.0f};
};
struct TrickOrTreater {
    std::uint32_t state = 0;  // 0 waiting, 1 walking up, 2 asking, 3 done
    float asked_at = 0.0f;    // real-time seconds
    std::uint8_t costume = 0;  // 0 ghost sheet, 1 pumpkin head, 2 witch hat
};
struct Egg {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    float t = 0.0f;  // 0 thrown, 1 landed
};

// ---- resources -------------------------------------------------------------------------

struct HauntedHouse {
    glm::vec3 door{0.0f};  // the middle of the lot's -z edge, on the ground
    std::string town;
};

// Left by the decor for the rest of the season's systems; absent out of season.
struct Halloween {
    std::optional<HauntedHouse> haunted_house;
    std::optional<std::uint32_t> visited_day;  // the world day the house last scared the player
    eng::Handle<eng::StandardMaterial> face_material;
    eng::Handle<eng::StandardMaterial> ghost_material;
    eng::Handle<eng::Mesh> cow_mesh;
};

// The day the calendar reads: today by the system clock unless a test fixes it.
struct Calendar {
    std::optional<std::chrono::year_month_day> date;
    std::chrono::year_month_day today() const { return date ? *date : halloween::today(); }
};

// ---- rules -----------------------------------------------------------------------------

inline constexpr float kNight = -0.05f;  // sun elevation below which the house is awake
// The hour of a day fraction, 0 <= h < 24.
float hour_of(float day_fraction);
bool is_night(float day_fraction);

struct Front {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 side{0.0f, 0.0f, -1.0f};  // in the lot's frame
    float half = 0.0f;
};
// The lot's side nearest a road within 16 m, -z when none is; ties go to the earlier of -z, +z, -x, +x.
Front plot_front(const worldgen::IslandLayout& layout, const worldgen::Lot& lot);

// Where everything of the season stands, drawn from the world seed alone.
struct Placed {
    glm::vec3 at{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
};
struct Orbit {
    glm::vec3 centre{0.0f};
    float angle = 0.0f;
    float radius = 0.0f;
};
struct HouseDecor {
    HauntedHouse house;
    glm::vec3 ghost_at{0.0f};
    Orbit ghost;
    std::vector<Placed> gravestones;
    Placed sign;
    glm::vec3 light{0.0f};
    glm::vec3 bat_at{0.0f};
    std::vector<Orbit> bats;
};
struct DecorPlan {
    std::vector<Placed> pumpkins;
    std::optional<HouseDecor> house;
};
// The lot of the haunted house: the island's house farthest from its town's middle.
std::optional<std::size_t> haunted_lot(const worldgen::IslandLayout& layout);
DecorPlan plan_decor(const worldgen::IslandLayout& layout);
// "Halloween: N pumpkins on the front steps; the haunted house in <town> at [x, z]" (or "nowhere").
std::string decor_line(const DecorPlan& plan);

// The costume a pedestrian with this hash comes in, if any: two in five dress up.
std::optional<std::uint8_t> costume_for(std::uint32_t hash);
inline constexpr std::uint32_t kCostumeSalt = 0x311031;

// The faces' emissive at day fraction `t` and game time `elapsed`.
glm::vec4 face_glow(float t, double elapsed);

// ---- meshes ----------------------------------------------------------------------------

meshgen::MeshBuilder pumpkin_mesh();
meshgen::MeshBuilder pumpkin_face_mesh(float k);
meshgen::MeshBuilder ghost_mesh();
meshgen::MeshBuilder gravestone_mesh();
meshgen::MeshBuilder sign_mesh();
meshgen::MeshBuilder bat_mesh();
meshgen::MeshBuilder pumpkin_head_mesh();
meshgen::MeshBuilder witch_hat_mesh();
meshgen::MeshBuilder egg_mesh();

// ---- the plugin ------------------------------------------------------------------------

// The decor and the house's night (first group) and the people and cows (second).
inline constexpr eng::SystemSet HalloweenSet{"Halloween"};
inline constexpr eng::SystemSet HalloweenDecorSet{"Halloween decor"};
inline constexpr eng::SystemSet HalloweenGuestSet{"Halloween guests"};

struct HalloweenPlugin {
    std::optional<std::chrono::year_month_day> date;  // a fixed calendar day; none: the system clock's
    void build(eng::App& app) const;
};

}  // namespace halloween
