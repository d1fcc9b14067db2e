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
    // The layout's cell it last read the ground's kind in, and what it read there: the kind is
    // read again only in another cell or once the layout changed (`WalkScratch::layout_epoch`).
    std::size_t ground_cell = ~std::size_t(0);
    std::uint32_t ground_epoch = 0;
    worldgen::GroundKind ground_kind = worldgen::GroundKind::Grass;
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
    // `people` by their x, those with a place that is not finite left out: the few within arm's
    // length of a walker are a short run of it. `near` lists one walker's, in `people`'s order.
    std::vector<std::uint32_t> by_x;
    std::vector<std::uint32_t> near;
    std::uint32_t layout_epoch = 0;  // counts the frames the layout changed in
    std::vector<Car> moving;
    std::vector<Car> waiting;
    std::vector<ChatRequest> chats;
    std::vector<PendingLine> pending;
    std::vector<PendingLine> due;
    float next_overheard_at = 0.0f;
    eng::QueryFilter rays;
    eng::QueryRegion probe;  // what the walker probing now can meet
    eng::Ray probe_ray;      // a probe's first ray, cast on its own
    std::vector<std::optional<eng::RayHit>> probe_hits;

    // Room for a busy street up front: a chat or a car coming by in play asks for no memory.
    WalkScratch() {
        people.reserve(512);
        by_x.reserve(512);
        near.reserve(64);
        moving.reserve(128);
        waiting.reserve(128);
        chats.reserve(32);
        pending.reserve(256);
        due.reserve(32);
        probe_hits.reserve(16);
    }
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

// Registers the pedestrian systems on the NPC plugin's app.
void add_pedestrians(eng::App& app);

}  // namespace npc
