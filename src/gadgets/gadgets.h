#pragma once
// Street gadgets: red phone booths that ring and hand out calls and dares, a quick change of
// clothes in a booth while the police look for the player, vending machines that sell (or,
// punched, spill) warm soda, bus stops whose sign speaks the town's language, and what
// happens when a car tears a booth or a machine loose. All of it is placed in every town a
// moment after play begins.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "chase_state/chase_state.h"
#include "chatter/say.h"
#include "common/common.h"
#include "culture/culture.h"
#include "economy/economy.h"
#include "encounters/encounters.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "events_state/events_state.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "landmark_sites/landmark_sites.h"
#include "meshgen/meshgen.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "site_search/site_search.h"
#include "terrain/terrain.h"
#include "wardrobe/wardrobe.h"
#include "worldgen/layout.h"

namespace characters {
struct CharacterAssets;
}

namespace gadgets {

// ---- state and components --------------------------------------------------------------

// Get to a named place before the time runs out.
struct Dare {
    std::string destination;
    std::int64_t reward = 0;
    glm::vec3 target{0.0f};
    float time_left = 0.0f;
};

struct GadgetState {
    std::optional<Dare> dare;
    std::optional<glm::vec3> ringing_at;  // a ringing booth this frame, for the phone chip
    std::optional<eng::Handle<eng::Mesh>> soda_mesh;
    std::optional<eng::Handle<eng::StandardMaterial>> soda_material;
    float ring_timer = 75.0f;  // s until a booth near the player is asked to ring
    float burst_cooldown = 0.0f;
    bool told_ringing = false;
    float place_timer = 0.0f;  // game time waited before the gadgets go up
    bool placed = false;
};

struct PhoneBooth {
    eng::Entity light;        // the roof lamp, a child that blinks while it rings
    float ring = 0.0f;        // s of ringing left; 0 when quiet
    float ring_sound = 0.0f;  // s until the next ring
};

struct Vending {
    float sold_out = 0.0f;  // s; a punched-out machine sells nothing meanwhile
    std::uint8_t hits = 0;  // punches since the last jackpot
};

struct SodaCan {
    glm::vec3 last_velocity{0.0f};
    float age = 0.0f;
};

// A booth or machine torn loose: it only lies about now.
struct Knocked {};

struct PhoneChip {};
struct PhoneChipText {};
struct DareChip {};
struct DareText {};

// The mesh and material every can shares.
struct SodaAssets {
    eng::Handle<eng::Mesh> mesh;
    eng::Handle<eng::StandardMaterial> material;
};
std::optional<SodaAssets> soda_assets(const GadgetState& state);

// ---- texts -------------------------------------------------------------------------------

inline constexpr std::string_view kBoothQuiet = "Phone booth (it's quiet)";
inline constexpr std::string_view kBoothRinging = "Phone booth (RINGING! G: answer)";
inline constexpr std::string_view kVendingHint = "Vending machine (G: soda, $2. LMB: persuade)";
inline constexpr std::string_view kBusStopHint = "Bus stop (the bus is late)";
inline constexpr std::string_view kFormerGadget = "A former gadget";

// ---- meshes and placement helpers ----------------------------------------------------------

// The four brand colours of the vending machines, red first.
inline constexpr std::uint32_t kVendingColours[] = {0xD32F2F, 0x1565C0, 0x2E7D32, 0xF9A825};

// One machine in a brand colour (0xRRGGBB): the cabinet and the lit window panel.
std::pair<meshgen::MeshBuilder, meshgen::MeshBuilder> build_vending_meshes(std::uint32_t colour);
// Both meshes of every colour, finished and added, in colour order.
std::vector<std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::Mesh>>> vending_mesh_pairs(
    std::span<const std::uint32_t> colours, eng::Assets<eng::Mesh>& meshes);
meshgen::MeshBuilder build_booth_body_mesh();
meshgen::MeshBuilder build_booth_glass_mesh();
meshgen::MeshBuilder build_soda_can_mesh();
// A stop for a town's culture, with or without its shelter; the sign is lettered both ways.
meshgen::MeshBuilder build_bus_stop_mesh(std::uint8_t culture, bool shelter);
// The sign's lines for a culture: "BUSHALTE", "FERMATA", "BUS" over "STOP"...
std::vector<std::string> bus_sign_lines(std::uint8_t culture);

// Offsets along a stop's row of probes: the shelter's long row and the sign's short one.
inline constexpr float kLongRow[] = {-2.6f, -1.7f, 0.0f, 1.7f, 2.6f};
inline constexpr float kShortRow[] = {-2.6f, 2.6f};
// For each offset k, from L = origin + along·k: L − 0.1·out, L − 1.4·out, L − 2.6·out.
void shelter_probe_points(std::span<const float> offsets, glm::vec3 origin, glm::vec3 along, glm::vec3 out,
                          std::vector<glm::vec3>& points);
// For each offset k: L − 2.3·out and L − 2.9·out.
void shelter_probe_pairs(std::span<const float> offsets, glm::vec3 origin, glm::vec3 along, glm::vec3 out,
                         std::vector<glm::vec3>& points);

enum class GadgetKind : std::uint8_t { Booth, Vending, Shelter, SignStop };

struct PlannedGadget {
    GadgetKind kind = GadgetKind::Booth;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    std::size_t town = 0;
    std::uint8_t variant = 0;  // a vending machine's colour
};

struct GadgetPlan {
    std::vector<PlannedGadget> gadgets;
    std::uint64_t draws = 0;  // generator steps taken
    std::size_t booths = 0, machines = 0, stops = 0;
    std::vector<bool> bus_towns;  // by town: whether it has a street for a bus stop
};

// Whether anything stands in a box (full size, centre, turn): the physics' answer, terrain aside.
using BoxBlocked = std::function<bool(glm::vec3 size, glm::vec3 centre, glm::quat turn)>;

// Where every town's booths, machines and stops go, from the world seed.
GadgetPlan plan_street_gadgets(const worldgen::IslandLayout& layout, const BoxBlocked& blocked);
// Builds the gadgets' meshes and materials (the soda can's into `state`) and spawns the plan.
GadgetPlan put_up_street_gadgets(eng::Commands& commands, const worldgen::IslandLayout& layout, GadgetState& state,
                                 const BoxBlocked& blocked, eng::Assets<eng::Mesh>& meshes,
                                 eng::Assets<eng::StandardMaterial>& materials);

// ---- cans --------------------------------------------------------------------------------

void spawn_soda_can(eng::Commands& commands, const SodaAssets& assets, glm::vec3 position, glm::vec3 velocity);
// Throws a can out of the machine's front along its own axes; takes three steps of `state`.
void dispense_soda_can(eng::Commands& commands, const SodaAssets& assets, const eng::GlobalTransform& machine,
                       std::uint64_t& state);
// Where the can of `dispense_soda_can` starts and how it flies.
std::pair<glm::vec3, glm::vec3> soda_launch(const eng::GlobalTransform& machine, std::uint64_t& state);
// Whether a vendor's words give the can away.
bool is_on_the_house(std::string_view text);

// ---- queries -----------------------------------------------------------------------------

inline constexpr float kVendingReach = 2.6f;
inline constexpr float kBoothReach = 2.8f;
// A vending machine is a place to use G at, within its selling reach. A booth carries none: it
// takes G only from the wanted, and must not keep a nearer bench from anyone else.
inline constexpr common::UsePlace kVendingUse{kVendingReach, "vending machine"};
inline constexpr std::string_view kBoothTaker = "phone booth";
inline constexpr float kWitnessReach = 25.0f;

using Machines = eng::Query<eng::Entity, Vending&, const eng::GlobalTransform&, eng::Without<Knocked>>;
using Booths = eng::Query<eng::Entity, PhoneBooth&, common::Hint&, const eng::GlobalTransform&, eng::Without<Knocked>>;
using Bodies = eng::Query<const eng::GlobalTransform&>;

struct BoothFound {
    eng::Entity entity;
    PhoneBooth* booth;
    common::Hint* hint;
    glm::vec3 position;
};
struct MachineFound {
    eng::Entity entity;
    Vending* machine;
    const eng::GlobalTransform* transform;
};
std::optional<MachineFound> nearest_vending_machine(Machines& machines, glm::vec3 player);
std::optional<BoothFound> nearest_ringing_booth(Booths& booths, glm::vec3 player);
// Any booth, ringing or not, within reach: the changing room.
std::optional<BoothFound> nearest_booth_within(Booths& booths, glm::vec3 point);
using Witnesses = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>>;
std::optional<eng::Entity> nearest_witness(Witnesses& candidates, glm::vec3 centre);
// The booth to ring: the nearest from 20 m up to (not including) 170 m.
std::optional<std::pair<eng::Entity, float>> nearest_ring_candidate(Booths& booths, glm::vec3 player);
// Seconds out of sight that escaping needs at `level`, on the current difficulty.
float escape_time_for_level(float level);

// A seed from the game clock: negative time gives 0, a huge one the largest value.
std::uint64_t clock_seed(float t, float scale);

// The position of the player's body: the vehicle driven, else the character.
std::optional<glm::vec3> player_position(const std::optional<eng::Res<player::PlayerState>>& player, Bodies& bodies);

// ---- calls -------------------------------------------------------------------------------

enum class Call : std::uint8_t { Prize, Crate, Dare, HushMoney, CowHotline, RoadRage, Police, Prank };

// The call drawn by `r`; the police only call when they are not busy (else it is a prank).
Call call_for(float r, bool police_busy);

struct CallOutcome {
    Call call = Call::Prank;
    std::string line;
    std::optional<economy::Earn> earn;
    std::optional<events::DropCrate> crate;
    std::optional<std::string> notice;  // a headline besides the line
    std::optional<Dare> dare;
    std::optional<glm::vec2> rager_at;  // where the road rager comes from (x, z)
    bool police = false;
};

// One answered call: the seed, where the player and the booth stand, the dare's places
// (already kept to range) and whether the police are busy.
CallOutcome take_call(std::uint64_t seed, glm::vec3 player, glm::vec3 booth,
                      const std::vector<encounters::NamedPlace>& destinations, bool police_busy);
// Landmarks first (one per kind, when it stands), then every town.
std::vector<encounters::NamedPlace> dare_destinations(const landmarks::LandmarkSites* sites,
                                                      const worldgen::IslandLayout* layout);
// Seconds and dollars of a dare over `distance` metres.
float dare_seconds(float distance);
std::int64_t dare_reward(float distance);

// ---- vending -----------------------------------------------------------------------------


enum class SaleResult : std::uint8_t { SoldOut, Broke, Sold, SoldTwo };
// G at a machine: takes the $2 and throws a can with `dispense` (which takes its three
// steps), then draws the vendor's roll and maybe a second can.
SaleResult sell_soda(const Vending& machine, economy::Stats& stats, std::uint64_t& state,
                     const std::function<void(std::uint64_t&)>& dispense,
                     culture::PriceReaction react = culture::famous_price);

// ---- the label chips -----------------------------------------------------------------------

void build_phone_chip(eng::Commands& commands, eng::Entity parent);
void build_dare_chip(eng::Commands& commands, eng::Entity parent);
// "A PHONE IS RINGING  120 m", or the key within 3 m.
void write_phone_chip(float distance, std::string& out);
// "DARE: THE GIANT DONUT (NOT EDIBLE)   12s   340 m".
void write_dare_chip(const Dare& dare, float distance, std::string& out);

// ---- systems -----------------------------------------------------------------------------

using Keys = std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>>;
// A taker of G spends the press it acts on.
using UseKeys = std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>>;
using Focus = std::optional<eng::Res<common::UiFocus>>;
using Player = std::optional<eng::Res<player::PlayerState>>;
using Lamps = eng::Query<eng::Mut<eng::Visibility>>;

void place_street_gadgets(eng::Commands commands, eng::Res<eng::Time> time,
                          std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<GadgetState> state,
                          std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                          site_search::Furniture furniture, site_search::Trunks trunks,
                          std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                          eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                          eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

void ring_phones(eng::Res<eng::Time> time, Player player, Bodies bodies, eng::ResMut<GadgetState> state, Booths booths,
                 Lamps lamps, eng::Commands commands, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Notify> notices);

void answer_phone(UseKeys keys, Focus focus, eng::Res<eng::Time> time, Player player, Bodies bodies,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                  std::optional<eng::Res<characters::CharacterAssets>> people, eng::ResMut<GadgetState> state,
                  std::optional<eng::ResMut<chase::Wanted>> wanted, eng::ResMut<economy::Stats> stats, Booths booths,
                  eng::Commands commands, eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<events::DropCrate> crates);

struct QuickChangeMemory {
    std::vector<eng::Entity> used_booths;
    float prompt_cooldown = 0.0f;
};

void quick_change(UseKeys keys, Focus focus, eng::Res<eng::Time> time, Player player, Bodies bodies, Booths booths,
                  common::UsePlaces uses,
                  Witnesses pedestrians, std::optional<eng::ResMut<chase::Wanted>> wanted,
                  eng::ResMut<economy::Stats> stats, eng::Local<QuickChangeMemory> memory,
                  eng::MessageWriter<wardrobe::WardrobeRequest> requests, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<npc::Say> says);

void tick_dare(eng::Res<eng::Time> time, Player player, Bodies bodies, eng::ResMut<GadgetState> state,
               eng::ResMut<economy::Stats> stats, eng::MessageWriter<economy::Earn> earnings,
               eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps);

// Where G would buy a soda at this press (in `common::UseOffer`).
void offer_vending_machine(Focus focus, Player player, Bodies bodies, eng::Res<GadgetState> state,
                           eng::Query<const eng::GlobalTransform&, eng::With<Vending>, eng::Without<Knocked>> machines,
                           common::OfferedPlaces offered);
void use_vending_machines(UseKeys keys, Focus focus, eng::Res<eng::Time> time, Player player, Bodies bodies,
                          eng::Res<GadgetState> state, eng::MessageReader<common::Punch> punches, Machines machines,
                          common::UsePlaces uses, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                          eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                          eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says);

void tend_soda_cans(eng::Res<eng::Time> time, eng::ResMut<GadgetState> state,
                    eng::Query<eng::Entity, SodaCan&, const eng::LinearVelocity&, const eng::GlobalTransform&> cans,
                    eng::Commands commands, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings);

void retire_knocked_gadgets(eng::MessageReader<common::Hit> hits, eng::Res<GadgetState> state,
                            eng::Query<PhoneBooth&, const eng::GlobalTransform&, eng::Without<Knocked>> booths,
                            eng::Query<const Vending&, const eng::GlobalTransform&, eng::Without<Knocked>> machines,
                            Lamps lamps, eng::Commands commands, eng::Local<std::vector<eng::Entity>> handled,
                            eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                            eng::MessageWriter<economy::Earn> earnings);

void add_phone_chip(eng::Query<eng::Entity, eng::Added<hud::LabelStack>> stacks, eng::Commands commands);
void add_dare_chip(eng::Query<eng::Entity, eng::Added<hud::LabelStack>> stacks, eng::Commands commands);
void update_phone_chip(eng::Res<GadgetState> state, Player player, Bodies bodies, eng::Res<eng::Time> time,
                       eng::Query<eng::Mut<eng::ui::Node>, eng::ui::UiTransform&, eng::With<PhoneChip>> chips,
                       eng::Query<eng::Mut<eng::ui::Text>, eng::With<PhoneChipText>> texts,
                       eng::Local<std::string> text);
void update_dare_chip(eng::Res<GadgetState> state, Player player, Bodies bodies,
                      eng::Query<eng::Mut<eng::ui::Node>, eng::With<DareChip>> chips,
                      eng::Query<eng::Mut<eng::ui::Text>, eng::With<DareText>> texts, eng::Local<std::string> text);

struct GadgetsPlugin {
    void build(eng::App& app) const;
};

}  // namespace gadgets
