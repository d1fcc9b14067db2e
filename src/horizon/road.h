#pragma once
// The open road's objects and rules: the meshes of posts, flags, boards and barns, what gets
// built, and one frame of drifting, trap readings, board smashes and barn finds.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "horizon/horizon.h"
#include "meshgen/meshgen.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"
#include "worldgen/pristine.h"

namespace landmarks {
struct LandmarkSites;
}

namespace horizon {

inline constexpr std::uint32_t kBoardsAnnounced = 25;
inline constexpr std::uint32_t kBarnsAnnounced = 3;

meshgen::MeshBuilder trap_mesh();
meshgen::MeshBuilder build_flag_mesh(bool finish);
// The far board letters with its lit cells' fronts alone.
meshgen::MeshBuilder board_mesh(meshgen::Detail detail = meshgen::Detail::Near);
meshgen::MeshBuilder barn_mesh();
meshgen::MeshBuilder door_mesh();

// What the site objects' one build puts up, given the saved bits.
struct ObjectPlan {
    bool build = false;                 // there are sites to build from
    std::vector<std::uint32_t> boards;  // the unsmashed ones
    std::vector<bool> doors;            // per barn: still shut
};
ObjectPlan plan_objects(const HorizonSites& sites, std::uint32_t smashed, std::uint32_t found);

// Where a flag of a zone end stands, on side -1 or +1 of the road.
struct FlagPose {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};
FlagPose flag_pose(const worldgen::IslandLayout& island, const worldgen::Road& road, float s, float side);

struct RoadOutput {
    std::vector<feedback::Stamp> stamps;
    std::vector<common::Notify> notices;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    void clear();
};

struct DriftCar {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
};
void step_drift(HorizonSites& sites, economy::Stats& stats, const worldgen::IslandLayout& island,
                const std::optional<DriftCar>& car, float dt, RoadOutput& out);
// The chip's line while a run is on.
bool drift_line(const HorizonSites& sites, std::string& out);

struct TrapCar {
    glm::vec3 position{0.0f};
    float forward_speed = 0.0f;  // m/s, signed
};
void step_traps(HorizonSites& sites, economy::Stats& stats, const std::optional<TrapCar>& car, RoadOutput& out);

// Marks board `index` smashed and announces it out of the `placed` boards the island has
// room for (up to 25); the last of them pays the bonus. False when it was smashed already.
bool smash_board(economy::Stats& stats, std::uint32_t index, std::uint32_t placed, glm::vec3 at, RoadOutput& out);

// The first of the supercar, the limo, the monster truck and the ice-cream van not yet owned,
// else the hatchback.
vehicles::VehicleKind barn_kind(const std::vector<std::uint8_t>& owned);
struct BarnFind {
    std::uint32_t barn = 0;
    vehicles::VehicleKind kind = vehicles::VehicleKind::Hatchback;
};
// Looks 2.5 times a second for a barn whose doors the player has come within 11 m of.
void step_barns(HorizonSites& sites, economy::Stats& stats, std::optional<glm::vec3> player, float dt,
                RoadOutput& out, std::vector<BarnFind>& finds);

// Plans the sites once the landmarks stand, on the island as generated when the loading kept
// it: the saved boards and barns are bits by list position.
void place_sites(eng::Res<worldgen::IslandOnly> island, std::optional<eng::Res<worldgen::PristineIsland>> pristine,
                 std::optional<eng::Res<landmarks::LandmarkSites>> landmarks, eng::ResMut<HorizonSites> sites);

// Every `Hit` or landed punch on a standing board smashes it and throws it off its posts.
void smash_boards(eng::Commands commands, eng::MessageReader<common::Hit> hits, eng::MessageReader<common::Punch> punches,
                  eng::Query<const DorvelBoard&, const eng::GlobalTransform&> boards, eng::ResMut<economy::Stats> stats,
                  std::optional<eng::Res<HorizonSites>> sites,
                  eng::Local<RoadOutput> scratch, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds);

struct HorizonPlugin {
    void build(eng::App& app) const;
};

}  // namespace horizon
