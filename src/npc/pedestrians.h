#pragma once
// Pedestrians: the people who fill the nearest town, walk its streets, step out of the way of
// cars and talk to each other and to the player. Each system runs alone in tests and
// benchmarks, so they are declared here beside their shared rules.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "happenings_state/happenings_state.h"
#include "congaline_state/congaline_state.h"
#include "happenings_state/happenings_state.h"
#include "crime_state/crime_state.h"
#include "glitches_state/glitches_state.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "sky/sky.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace npc {

// How a pedestrian walks round what it bumps into, and how long it stands chatting.
struct PedNav {
    float detour_angle = 0.0f;  // radians the walking direction is turned by while a detour runs
    float detour_timer = 0.0f;
    float probe_timer = 0.0f;  // s until the next look for obstacles
    float chat_timer = 0.0f;   // s it still stands talking
};

// A fixed 32-bit variety per person and salt, from the entity's index.
std::uint32_t entity_hash(eng::Entity person, std::uint32_t salt);

// A point within `radius` of `centre` (x, z) that, unless four tries in a row land on the
// road, is off the carriageway; two draws per try.
glm::vec2 pick_walk_target(const worldgen::IslandLayout& layout, SplitMix64& generator, glm::vec2 centre,
                           float radius);

void spawn_pedestrians(eng::Res<eng::Time> time, eng::ResMut<NpcDirector> director,
                       eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
                       std::optional<eng::Res<characters::CharacterAssets>> assets,
                       eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<Pedestrian>> pedestrians,
                       eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands);

// A line one of two chatting pedestrians says some seconds after the other.
struct PendingLine {
    eng::Entity speaker;
    float due = 0.0f;  // elapsed game seconds
    std::uint8_t kind = 0;
    std::uint8_t topic = 0;
};
inline constexpr std::uint8_t kOwnKind = 255;  // the speaker's own personality

// What the walkers share in a frame and keep between frames. The lists are rebuilt in place
// and the ray filter reused, so a steady frame allocates nothing.
struct WalkScratch {
    struct Person {
        eng::Entity entity;
        glm::vec3 position{0.0f};
    };
    struct Car {
        glm::vec3 position{0.0f};
        glm::vec3 motion{0.0f};  // velocity of a moving car, ground-plane forward of a waiting one
    };
    struct ChatRequest {
        eng::Entity partner;
        glm::vec3 from{0.0f};
        float duration = 0.0f;
    };
    std::vector<Person> people;
    std::vector<Car> moving;
    std::vector<Car> waiting;
    std::vector<ChatRequest> chats;
    std::vector<PendingLine> pending;
    std::vector<PendingLine> due;
    float next_overheard_at = 0.0f;
    eng::QueryFilter rays;
};

// Everybody walking the streets on their own; people whom other modules steer (officers and
// fighters, thieves, conga dancers, carnival revellers, marathon runners and people flying on
// whirling arms) are left out: a hold time would not keep the walker from steering a thief
// against the thief's own run.
using Walkers = eng::Query<eng::Entity, Pedestrian&, characters::Character&, eng::LinearVelocity&,
                           const eng::GlobalTransform&, PedNav*, eng::Without<police::Officer>,
                           eng::Without<brawl::Brawler>, eng::Without<crime::Thief>, eng::Without<congaline::Conger>,
                           eng::Without<carnaval::Reveller>, eng::Without<happenings::Runner>,
                           eng::Without<glitches::Helicopter>>;
using StreetVehicles = eng::Query<eng::Entity, const eng::GlobalTransform&, const eng::LinearVelocity&,
                                  const TrafficAi*, eng::With<vehicles::Vehicle>, eng::Without<Pedestrian>>;
using PlayerBodies = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<player::Player>,
                                eng::Without<Pedestrian>>;

void walk_pedestrians(eng::Res<eng::Time> time, eng::ResMut<NpcDirector> director,
                      eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
                      eng::Res<eng::PhysicsWorld> physics, std::optional<eng::Res<sky::Weather>> weather,
                      std::optional<eng::Res<sky::TimeOfDay>> clock, Walkers walkers, StreetVehicles vehicles,
                      PlayerBodies bodies, eng::MessageWriter<Say> says, eng::Commands commands,
                      eng::Local<WalkScratch> scratch);

// ---- the talk steps of walking ----

// What the talk of one walking frame reads and draws from.
struct TalkFrame {
    WalkScratch& scratch;
    SplitMix64& rng;
    eng::MessageWriter<Say>& says;
    NpcDirector& director;
    float now = 0.0f;  // elapsed game seconds
    float dt = 0.0f;
    std::optional<WalkScratch::Person> player_body;  // the player's character, when on foot or not
    bool player_driving = false;
    float rain = 0.0f;
    float day_fraction = 0.5f;
    bool halloween = false;  // the season flag, read once a frame
};

// Says the queued lines that are due, if their speakers are still about and not running.
void deliver_due_lines(WalkScratch& scratch, float now, Walkers& walkers, eng::MessageWriter<Say>& says);
// A pedestrian yells at the player's car bearing down on it.
void shout_at_car(eng::Entity person, Pedestrian& ped, eng::MessageWriter<Say>& says);
// Now and then a pedestrian stops to chat with somebody close; near the player the chat may
// be one of the little scenes others overhear.
void maybe_start_chat(TalkFrame& frame, eng::Entity person, glm::vec3 at, bool arrived, Pedestrian& ped, PedNav& nav,
                      characters::Character& character);
// The partners asked this frame stop and face whoever spoke to them, unless busy.
void apply_chat_requests(WalkScratch& scratch, Walkers& walkers);
// A pedestrian passing the player on foot says something about the weather or the hour.
void maybe_greet_player(TalkFrame& frame, eng::Entity person, glm::vec3 at, Pedestrian& ped,
                        characters::Character& character);

// ---- striding: walking on the walker's own casts ----

// On a walker whose body skips the static world and floats (gravity 0) while every fixed step
// sets its velocity to where casts against that world let it go: sliding along walls, up and
// down kerbs, on the ground. Its body stays dynamic, so cars and everything else that pushes
// moving bodies still meet it; anything that moves it the steps did not, or knocks it over,
// ends the striding and gives gravity back.
// Far from the player, in the open and with nothing moving near, a walker lets its body go and
// walks on rays alone; the player or anything moving coming near, a wall ahead or a drop gives
// it back, where the capsule meets nothing.
struct Striding {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    glm::vec3 commanded{0.0f};  // the velocity the last fixed step was given
    std::optional<float> gravity_scale;  // what it falls with again; none for the usual
    // Steps past the next that the last casts swept `commanded` for: a walker far from the player
    // is cast for two steps at once, every other step.
    std::uint8_t swept_ahead = 0;
    // Steps in a row its sweeps met nothing: only a walker in the open lets its body go.
    std::uint8_t open_steps = 0;
    bool bodiless = false;  // its body is out of the world
};

// Everybody who walks on their own, as `Walkers`, and is not knocked over.
using FreeWalkers = eng::Query<eng::Entity, eng::With<Pedestrian>, eng::Without<characters::Ragdoll>,
                               eng::Without<police::Officer>, eng::Without<brawl::Brawler>,
                               eng::Without<crime::Thief>, eng::Without<congaline::Conger>,
                               eng::Without<carnaval::Reveller>, eng::Without<happenings::Runner>,
                               eng::Without<glitches::Helicopter>>;

// Rays cast a neighbourhood at a time: those starting in one cell share one walk of the
// broadphase, as a vehicle's wheels share theirs, and each answers what it would alone. The
// fixed world only (what a walker walks on and stops at); buffers kept from step to step.
struct NeighbourhoodRays {
    std::vector<eng::Ray> rays;                    // to cast, in any order
    std::vector<std::optional<eng::RayHit>> hits;  // their answers, in the same order
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;  // kept for their room
    std::vector<eng::Ray> batch;
    std::vector<std::optional<eng::RayHit>> batch_hits;
};
void cast_by_neighbourhood(const eng::PhysicsWorld& physics, const eng::QueryFilter& filter, NeighbourhoodRays& r);

// The filter every cast of the striding reuses, so a steady step allocates nothing.
struct StrideScratch {
    eng::QueryFilter filter;
    // The fixed world round each cell walkers stand in, gathered once a step and shared by
    // everyone there; `own` is a walker's own, for a step too long for its cell's.
    std::vector<eng::QueryRegion> regions;
    std::unordered_map<std::uint64_t, std::uint32_t> cells;
    std::uint32_t used = 0;
    eng::QueryRegion own;
    std::uint32_t step = 0;
    // What moves by itself this step, and the bodiless walkers' steps and rays.
    std::vector<eng::MovingBody> movers;
    struct Pending {
        eng::Entity entity;
        Striding* striding;
        eng::Mut<eng::Position> at;
        eng::Mut<eng::LinearVelocity> v;
        glm::vec3 motion;
        std::uint32_t ray;  // its way ray; the ground ray follows
    };
    std::vector<Pending> pending;
    NeighbourhoodRays rays;
    eng::QueryFilter everything;
    std::vector<eng::OverlapHit> overlaps;
};

// The fixed step of striding: free walkers standing calm on the ground start to stride, the
// striding move by casts, and those that stopped walking fall again.
void stride_walkers(eng::Res<eng::Time> time, eng::ResMut<eng::PhysicsWorld> physics,
                    eng::Query<eng::Entity, Striding&, eng::Mut<eng::Position>, eng::Mut<eng::LinearVelocity>,
                               const eng::ExternalForces*>
                        striders,
                    eng::Query<eng::Entity, const eng::Position&, const eng::LinearVelocity&, const eng::GravityScale*,
                               const eng::ExternalForces*, eng::With<Pedestrian>, eng::Without<Striding>>
                        others,
                    FreeWalkers free, std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands,
                    eng::Local<StrideScratch> scratch);

// Registers the pedestrian systems on the NPC plugin's app.
void add_pedestrians(eng::App& app);

}  // namespace npc
