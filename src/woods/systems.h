#pragma once
// The woods' systems in play and the rules beside them, for the tests and benchmarks that run
// them in an app of their own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "sky/sky.h"
#include "vehicles/cache.h"
#include "voxel/voxel.h"
#include "woods/woods.h"
#include "worldgen/layout.h"

namespace woods {

// ---- the clock ---------------------------------------------------------------------------

// floor(hours), saturating, NaN 0.
std::int32_t clock_hour(float hours);
// 1 to 12: twelve at noon and midnight, whatever the sign of the hour.
std::uint32_t strike_count(std::int32_t hour);
// "The Very Big Cuckoo Clock strikes 3. KUCKUCK! KUCKUCK! KUCKUCK!"
std::string strike_notice(std::uint32_t count);
inline constexpr float kPopSeconds = 1.2f;
inline constexpr float kHearing = 160.0f;

struct ClockMemory {
    std::uint32_t has_hour = 0;
    std::int32_t last_hour = 0;
    float strike_time = 0.0f;
};
void run_cuckoo_clock(eng::Res<eng::Time> clock, std::optional<eng::Res<sky::TimeOfDay>> time,
                      eng::Query<const eng::GlobalTransform&, eng::With<CuckooClock>> clocks,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      eng::Query<const ClockPart&, eng::Transform&> parts, eng::ResMut<economy::Stats> stats,
                      eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::Local<ClockMemory> memory);

// ---- the wolves --------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 12> kWolfLines{
    "Good evening. Lovely night for a walk. Or a drive. Whichever you prefer.",
    "After you.",
    "Pardon me. Have you seen a girl in a red hood? I have her grandmother's cardigan.",
    "I'm told I'm big and bad. I'm medium and fine, thank you.",
    "Please mind the toadstools. They're older than they look.",
    "Don't worry. I only eat pretzels now. Mostly.",
    "Oh, is that your car? It's lovely. Very blue.",
    "The gingerbread house? Lovely people. Terrible oven.",
    "Excuse me. Sorry. Excuse me.",
    "Thank you for slowing down. Most people don't.",
    "I did blow a house down once. I apologised. We're friends now.",
    "If you see my brothers, do tell them to write.",
};
inline constexpr std::string_view kWolfApology = "Oof. No, no, my fault entirely.";

// The turn from `yaw` to `heading` in [-pi, pi]; anything not finite turns by 0.
float heading_difference(float heading, float yaw);

void spawn_wolves(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout, eng::Res<props::PropAssets> assets,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Local<bool> done);
void steer_wolves(eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> transforms,
                  eng::Query<const eng::LinearVelocity&, eng::Without<Wolf>> speeds,
                  eng::Query<eng::Entity, Wolf&, const eng::Transform&, eng::LinearVelocity&, eng::AngularVelocity&>
                      wolves,
                  eng::MessageWriter<npc::Say> says);

// ---- the convoy --------------------------------------------------------------------------

inline constexpr std::string_view kConvoyHeadline = "CARAVAN CONVOY (THE DUTCH ARE COMING)";
inline constexpr std::size_t kConvoyCars = 6;

// The first road without pavement passing within 3 m of (x, z).
std::optional<std::size_t> first_unpaved_road_near(const std::vector<worldgen::Road>& roads, float x, float z);

struct ConvoyClock {
    float countdown = 0.0f;  // 0: not started
    std::uint64_t convoys = 0;
};
// A convoy that is due: its road, the distance along it nearest the portal, and the stream for
// the cars' seeds, speeds and drivers.
struct ConvoyCall {
    std::size_t road = 0;
    float s0 = 0.0f;
    SplitMix64 rng;
};
// One frame of the countdown with the camera at `camera`; a call when six cars are to roll.
std::optional<ConvoyCall> convoy_due(ConvoyClock& state, const worldgen::IslandLayout& layout, glm::vec3 camera,
                                     float dt);
struct ConvoyCar {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    float along = 0.0f;
};
// The i-th car: 150 m before the portal, each next one 12 m further back, 2.3 m right of the line.
ConvoyCar convoy_car(const worldgen::Road& road, float s0, std::size_t i);

void send_caravan_convoy(eng::Commands commands, eng::Res<eng::Time> clock,
                         std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                         std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                         eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                         eng::MessageWriter<common::Notify> notices, eng::Local<ConvoyClock> state);

// ---- the vendors -------------------------------------------------------------------------

struct Treat {
    std::int64_t price = 0;
    std::string_view refusal;
    const std::string_view* rows = nullptr;
    std::size_t row_count = 0;
    std::string_view stamp;
    glm::vec4 colour{1.0f};
    std::uint32_t first = 0;
};
enum class Stand : std::uint8_t { Gingerbread, Snackbar, Kurhaus, Bakery };
const Treat& treat_of(Stand stand);
inline constexpr std::string_view kClockShopNotice =
    "The cuckoo clock shop: every clock goes off at once, every hour. The owner hasn't slept since 1987. He seems "
    "fine.";

struct Sale {
    std::string notice;
    std::optional<feedback::Stamp> stamp;
};
// `presses` counts this press too. Something free is served whatever the money says.
Sale sell_treat(economy::Stats& stats, std::uint32_t presses, const Treat& treat);

// Where the first of `query` within `reach` of `at` stands, if any.
template <typename Query>
std::optional<glm::vec3> near_within(Query& query, glm::vec3 at, float reach) {
    std::optional<glm::vec3> near;
    query.each([&](const eng::GlobalTransform& t) {
        if (!near && glm::distance(t.translation(), at) < reach) near = t.translation();
    });
    return near;
}
template <typename Houses>
std::optional<glm::vec3> near_gingerbread(Houses& houses, glm::vec3 at) {
    return near_within(houses, at, kGingerbreadUse.reach);
}
template <typename Bars>
std::optional<glm::vec3> near_snackbar(Bars& bars, glm::vec3 at) {
    return near_within(bars, at, kSnackbarUse.reach);
}
std::optional<glm::vec3> near_named_shop(eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&>& buildings,
                                         float x, float z, std::string_view name);
// Gives each named shop of the woods its place to use G at, as its body arrives.
void mark_woods_shops(eng::Commands commands,
                      eng::Query<eng::Entity, const voxel::VoxelBody&, eng::Added<voxel::VoxelBody>> bodies);

// Where G would be served in the woods at this press (in `common::UseOffer`).
void offer_woods_vendor(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                        eng::Query<const eng::GlobalTransform&> transforms,
                        eng::Query<const eng::GlobalTransform&, eng::With<Gingerbread>> houses,
                        eng::Query<const eng::GlobalTransform&, eng::With<Snackbar>> bars,
                        eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> buildings,
                        common::OfferedPlaces offered);
void serve_woods_vendors(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                         std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                         eng::Query<const eng::GlobalTransform&> transforms,
                         eng::Query<const eng::GlobalTransform&, eng::With<Gingerbread>> houses,
                         eng::Query<const eng::GlobalTransform&, eng::With<Snackbar>> bars,
                         eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> buildings,
                         common::UsePlaces uses, eng::ResMut<economy::Stats> stats,
                         eng::MessageWriter<common::Notify> notices,
                         eng::MessageWriter<feedback::Stamp> stamps, eng::Local<std::uint32_t> presses);

// ---- leaf piles, ambience and firsts ------------------------------------------------------

inline constexpr float kPileBack = 180.0f;

void burst_leaf_piles(eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms,
                      eng::Query<const eng::LinearVelocity&> speeds,
                      eng::Query<LeafPile&, const eng::GlobalTransform&, eng::Mut<eng::Visibility>> piles,
                      eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::SpawnFx> fx,
                      eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings);

// Adds rate × dt and takes the whole effects out: floor, saturating, never below 0.
std::uint32_t take_whole(float& accumulator, float rate, float dt);

void drift_falling_leaves(eng::Res<eng::Time> clock, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                          eng::MessageWriter<common::SpawnFx> fx, eng::Local<float> accumulator);
void spawn_fireflies(eng::Res<eng::Time> clock, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<sky::TimeOfDay>> time,
                     eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                     eng::MessageWriter<common::SpawnFx> fx, eng::Local<float> accumulator);

template <typename Cows>
std::vector<glm::vec3> cows_within(Cows& cows, glm::vec3 point) {
    std::vector<glm::vec3> out;
    cows.each([&](const eng::GlobalTransform& t) {
        if (glm::distance(t.translation(), point) < 70.0f) out.push_back(t.translation());
    });
    return out;
}
// Which of `count` cows rings at time `t`: trunc(13.7 t), saturating, modulo the count.
std::size_t ringing_cow(double t, std::size_t count);
void ring_cowbells(eng::Res<eng::Time> clock,
                   eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                   eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::Local<float> countdown);

// The land of x: 0 the island, 1 the mainland, 2 the north, 3 the woods.
std::uint32_t land_of(float x);
struct RoadTrip {
    std::optional<eng::Entity> vehicle;
    std::uint8_t lands = 0;
};
void track_woods_firsts(eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                        eng::ResMut<economy::Stats> stats, eng::Local<RoadTrip> trip);

}  // namespace woods
