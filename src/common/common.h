#pragma once
// The vocabulary the game's modules share without calling each other: the game state,
// the shared messages, a few components and the street-music level.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/app.h"
#include "engine/input.h"
#include "engine/kind.h"
#include "engine/transform.h"

namespace common {

// The game's six bright colours (sRGB), shared by the stamps and the HUD.
namespace palette {
inline constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
inline constexpr glm::vec4 kSkyBlue{0.38f, 0.82f, 1.0f, 1.0f};
inline constexpr glm::vec4 kPink{1.0f, 0.42f, 0.7f, 1.0f};
inline constexpr glm::vec4 kPurple{0.7f, 0.48f, 1.0f, 1.0f};
inline constexpr glm::vec4 kMint{0.32f, 0.93f, 0.64f, 1.0f};
inline constexpr glm::vec4 kCoral{1.0f, 0.4f, 0.32f, 1.0f};
}  // namespace palette

enum class AppState : std::uint8_t { Loading = 0, Playing = 1 };

// Something happened in the game. The alternative's index is the kind's fixed number.
namespace event {
struct TreeFelled {
    glm::vec3 at;
    bool deforestation;
};
struct Demolished {
    std::uint32_t blocks;
    glm::vec3 at;
    std::uint8_t kind;  // of the broken body: 0 town buildings and their signs
    bool no_batch;
};
struct Airtime {
    float secs;
    glm::vec3 at;
};
struct Crash {
    float speed_kmh;
    glm::vec3 at;
};
struct Mined {
    std::uint32_t amount;
    glm::vec3 at;
    std::uint8_t resource;
};
struct Text {
    std::string text;
};
struct Flip {
    glm::vec3 at;
};
struct Splash {
    glm::vec3 at;
};
struct Launched {
    std::string_view what;
    float distance;
    glm::vec3 at;
};
struct Placed {
    std::string_view what;
    glm::vec3 at;
};
struct Exploded {
    glm::vec3 at;
};
struct PartLost {
    glm::vec3 at;
};
struct TotalLoss {
    glm::vec3 at;
};
struct TrafficJam {
    std::uint32_t cars;
    glm::vec3 at;
};
struct PropsCue {};
struct Honk {
    glm::vec3 at;
    bool by_player;
};
struct MeteorLanded {
    glm::vec3 at;
};
struct GlitchSeen {
    glm::vec3 at;
};
struct Flop {
    float height;
    float style;
    glm::vec3 at{0.0f};
};
struct FightWon {
    glm::vec3 at;
};
struct FightLost {
    glm::vec3 at;
};
struct RoadRageOver {
    glm::vec3 at;
};
struct WantedUp {
    std::uint8_t level;  // the new whole level
    glm::vec3 at;
};
struct GotAway {
    std::uint8_t level;  // the chase's highest
    glm::vec3 at;
};
struct Busted {
    std::uint8_t level;
    glm::vec3 at;
};
struct ForestFire {
    glm::vec3 at;
};
struct FireOut {
    glm::vec3 at;
};
struct Stampede {
    glm::vec3 at;
    std::uint32_t count;  // cows that ran together
};
}  // namespace event

using GameEvent = std::variant<event::TreeFelled, event::Demolished, event::Airtime, event::Crash, event::Mined,
                               event::Text, event::Flip, event::Splash, event::Launched, event::Placed,
                               event::Exploded, event::PartLost, event::TotalLoss, event::TrafficJam,
                               event::PropsCue, event::Honk, event::MeteorLanded, event::GlitchSeen, event::Flop,
                               event::FightWon, event::FightLost, event::RoadRageOver, event::WantedUp,
                               event::GotAway, event::Busted, event::ForestFire, event::FireOut, event::Stampede>;

// The game's sound ids: the number every module writes into `PlaySfx` and `HoldSfx` and the
// key of the sound bank. The numbers are fixed; modules choose between members, never compute them.
enum class Sfx : std::uint8_t {
    Crash = 0,
    BigCrash = 1,
    Shatter = 2,
    Explosion = 3,
    Horn = 4,
    Moo = 5,
    Coin = 6,
    Punch = 7,
    Clank = 8,
    Blip = 9,
    Whoosh = 10,
    Boing = 11,
    Splash = 12,
    Crackle = 13,
    Click = 14,
    Success = 15,
    Fanfare = 16,
    Pop = 17,
    Alarm = 18,
    Thud = 19,
    Honk = 20,
    SwimLeap = 21,
    Glitch = 22,
    NoticeChime = 23,
    HeliRotor = 24,
    GullCry = 25,
    Siren = 26,
    IceCreamJingle = 27,
    Bell = 28,
    PhoneRing = 29,
    PianoChord = 30,
    Cluck = 31,
    ClownHorn = 32,
    TrainHorn = 33,
    LaCucaracha = 34,
    JetEngine = 35,
    Fountain = 36,
    BuskerGuitar = 37,
    CarouselWaltz = 38,
    PianoTune = 39,
    CongaLoop = 40,
    BrassBand = 41,
    Babble = 42,
};

// Play a sound once; no position means heard everywhere.
struct PlaySfx {
    std::optional<glm::vec3> at;
    float volume = 1.0f;
    float pitch = 1.0f;
    Sfx sound = Sfx::Crash;
};

// Keep a looping sound of `owner` going; sent every frame for as long as it should play.
struct HoldSfx {
    eng::Entity owner;
    float volume = 1.0f;
    float pitch = 1.0f;
    Sfx sound = Sfx::Crash;
};

enum class FxKind : std::uint8_t {
    Smoke = 0,
    BlackSmoke = 1,
    Dust = 2,
    Fire = 3,
    Sparks = 4,
    Grass = 5,
    Splash = 6,
    Glass = 7,
    Confetti = 8,
    Flash = 9,
    Debris = 10,
    Slime = 11,
    Glitter = 12,
    Rain = 13,
    Glitch = 14,
    Snow = 15,
    Breath = 16,
    Leaves = 17,
    Fireflies = 18,
    Paper = 19,
};

constexpr bool known_kind(FxKind k) { return eng::code_of(k) <= eng::code_of(FxKind::Paper); }

// A burst of effect particles.
struct SpawnFx {
    glm::vec3 at{0.0f};
    glm::vec3 velocity{0.0f};
    std::uint32_t count = 0;
    float size = 1.0f;
    FxKind kind = FxKind::Smoke;
};

struct Explosion {
    glm::vec3 at{0.0f};
    float radius = 0.0f;
    float power = 1.0f;
    bool crater = false;
};
// What must know of an explosion before it is felt runs in this set, and the blast after it: a
// walker far off that let its body go takes it back, so the blast finds and throws it.
inline constexpr eng::SystemSet BeforeBlasts{"Blasts: before"};

// A notice for the heads-up display: 0 headline, 1 earnings line, 2 long notice, 3+ secondary.
struct Notify {
    std::string text;
    std::uint8_t kind = 0;
};

struct Hit {
    eng::Entity target;
    std::optional<eng::Entity> by;
    glm::vec3 at{0.0f};
    glm::vec3 dir{0.0f};
    float strength = 0.0f;
    float impulse = 0.0f;
};

struct Punch {
    eng::Entity target;
    glm::vec3 at{0.0f};
    glm::vec3 surface_dir{0.0f};
    glm::vec3 dir{0.0f};
    float strength = 0.0f;
    std::optional<eng::Entity> by = std::nullopt;  // who threw it; none when nobody knows
};

struct CarJacked {
    eng::Entity vehicle;
};

struct Shake {
    float strength = 0.0f;
};

// The player can use this entity with a key; the HUD shows its Hint.
struct Interactable {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
};

struct Hint {
    std::string text;
};

// One press of a use key (G), one action. Every taker of G runs in one of these sets, which run in
// this order, and the taker that acts consumes the key, so nobody later in the frame sees the press:
// first what the player is in the middle of, then whoever is asking the player right now, then a
// thing with a place, then someone the player knows, then any walker, then the water's edge, and
// last the sand underfoot.
inline constexpr eng::SystemSet UseBusy{"Use: busy"};
inline constexpr eng::SystemSet UseAsked{"Use: asked"};
// Not a taker: where each taker of `UseThings` would act at this press, marked before any acts.
inline constexpr eng::SystemSet UseOffer{"Use: offer"};
inline constexpr eng::SystemSet UseThings{"Use: things"};
inline constexpr eng::SystemSet UseKnown{"Use: known people"};
inline constexpr eng::SystemSet UseAnyone{"Use: anyone"};
inline constexpr eng::SystemSet UseShore{"Use: shore"};
inline constexpr eng::SystemSet UseSand{"Use: sand"};
// Every plugin with a taker calls this; configuring the chain twice changes nothing.
void order_use_sets(eng::App& app);

// Where a taker of `UseThings` acts, on the entity standing there: within `reach` its taker
// would take G. Takers of things with a place do not know of each other, so they agree through
// these that the nearest place its taker would act at takes the press, whichever runs first.
struct UsePlace {
    float reach = 0.0f;
    std::string_view taker;  // its taker's name; a taker picks among its own places itself
    // Whether its taker would act here at this press: set in `UseOffer` as G goes down, by the
    // taker's own rules (its conditions, its reach), so a place that would do nothing takes no
    // press from a farther one that would.
    bool open = false;
};
using UsePlaces = eng::Query<const UsePlace&, const eng::GlobalTransform&>;
using OfferedPlaces = eng::Query<eng::Entity, eng::Mut<UsePlace>, const eng::GlobalTransform&>;
// The run condition of every system in `UseOffer`: G has just gone down and nobody took it yet.
bool use_key_down(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys);
// Opens the place of `taker` nearest `at` (where it would act at this press) and closes its
// others; with no `at`, closes them all.
void offer_use(OfferedPlaces& places, std::string_view taker, std::optional<glm::vec3> at);
// Whether `taker`, about to act at `target`, has the nearest place: no other taker's open place
// lies nearer to the player. At equal distances both may act, and the first in the set's order
// takes the press.
bool nearest_use(UsePlaces& places, std::string_view taker, glm::vec3 player, glm::vec3 target);

struct Grabbable {
    std::string_view name;
};

// A vehicle faster than `break_speed` smashes it and keeps `carry_through` of the speed lost.
struct Breakable {
    float break_speed = 0.0f;
    float carry_through = 0.0f;
};

// A despawn timer; the entity shrinks from `base_scale` during its last `shrink` seconds.
struct Lifetime {
    float secs = 0.0f;
    float shrink = 0.0f;
    glm::vec3 base_scale{1.0f};
    // Set once the spawn scale was taken, so a shrunk scale is never taken for it.
    bool scale_captured = false;
};

// How strongly street music is heard at the listener this frame (0 … 1).
struct StreetMusic {
    float level = 0.0f;
};

// The world seed when there is no save to read.
struct DefaultWorldSeed {
    std::uint64_t value = 1337;
};

// The one 3D game camera.
struct MainCamera {};

// On the body of every drivable vehicle and of every person, for the modules below the vehicles
// and the characters that must tell them from other bodies.
struct VehicleBody {};
struct PersonBody {};

// Who has the keyboard and mouse: the camera rig keeps it, the gamepad bridge and the screens read it.
struct UiFocus {
    bool ui_open = false;     // a screen, menu or text field has the keyboard and mouse
    bool mouse_look = false;  // the cursor is captured for mouse look
};

// Dollars already paid but still flying as coins: the money counter holds them back until
// they land. The flying coins own it; it stands here so the HUD can read it.
struct CoinsInFlight {
    std::int64_t dollars = 0;
};

// Marks the sea entity.
struct Water {};

// On the root of a piece of the heads-up display that stands outside the HUD's own tree (a
// toast, a card, a counter): it hides whenever the HUD is hidden, by F2 or for a photo.
struct HudPiece {};

// Registers the messages above that every module may send or read, in the game's order;
// `Shake` belongs to the camera rig, which registers it itself.
void add_shared_messages(eng::App& app);

// Seconds of play in this frame, on the wall clock: a slow machine caps each frame's game
// time, and a minute of play must stay a minute. Nothing counts while the game clock stands
// (the title, a menu, the map), and a stall longer than any playable frame (a suspended
// machine, a dragged window) counts as `kMaxPlayStep`.
inline constexpr float kMaxPlayStep = 2.0f;
float play_step(const eng::RealTime& real, const eng::VirtualTime& game);

void tick_lifetimes(eng::Res<eng::Time> time, eng::Query<eng::Entity, common::Lifetime&, eng::Mut<eng::Transform>> q,
                    eng::Commands commands);

}  // namespace common
