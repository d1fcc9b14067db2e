#pragma once
// The player's wardrobe hats and outfits: what the player can wear (the hat meshes are in
// characters/hats.h) and fit to their cars, how each item is unlocked, the requests that buy
// and choose them, and the systems that show the choices: the player's body dressed and
// rebuilt in place, the cars' paint and underglow, and hats that fly off people knocked over.
//
// A choice is the row of its table and an owned item the bit of its row in a 32-bit set, all
// kept in `economy::Stats`; the order of the rows is part of the save format.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"

namespace meshgen {
struct MeshBuilder;
}
namespace vehicles {
struct VehicleSpec;
}

namespace wardrobe {

// ---- the catalogue ----

enum class UnlockKind : std::uint32_t { Free, Price, Gnomes, Rank, Trophies, KnownIssues, GranMarcha };

// How an item becomes available; each kind reads one of the two numbers.
struct Unlock {
    UnlockKind kind = UnlockKind::Free;
    std::uint32_t count = 0;   // gnomes, trophies, Known Issues
    std::uint64_t amount = 0;  // a price in dollars, a rank number
};

inline constexpr Unlock kFree{};
constexpr Unlock price(std::uint64_t dollars) { return {UnlockKind::Price, 0, dollars}; }
constexpr Unlock gnomes(std::uint32_t n) { return {UnlockKind::Gnomes, n, 0}; }
constexpr Unlock rank(std::uint64_t r) { return {UnlockKind::Rank, 0, r}; }
constexpr Unlock trophies(std::uint32_t n) { return {UnlockKind::Trophies, n, 0}; }
constexpr Unlock known_issues(std::uint32_t n) { return {UnlockKind::KnownIssues, n, 0}; }
inline constexpr Unlock kGranMarcha{UnlockKind::GranMarcha, 0, 0};

struct Item {
    std::string_view name;
    Unlock unlock;
};

struct HatRow {
    std::string_view name;
    std::uint8_t colour = 0;  // of the hat palette
    std::uint8_t style = 0;   // a key of the hat meshes; 3 is none
    Unlock unlock;
};

inline constexpr std::array<HatRow, 14> HATS{{
    {"Hard Hat (Classic)", 0, 0, kFree},
    {"No Hat (Brave)", 0, 3, kFree},
    {"A Bucket", 5, 11, price(50)},
    {"Baseball Cap", 1, 1, price(150)},
    {"Traffic Cone", 3, 4, price(250)},
    {"Party Hat", 5, 8, price(400)},
    {"Top Hat (Fancy)", 2, 2, price(600)},
    {"Chef's Hat", 5, 7, price(700)},
    {"Cowboy Hat", 5, 10, price(900)},
    {"Viking Helmet", 5, 9, price(1800)},
    {"Propeller Beanie", 5, 6, trophies(5)},
    {"Gnome Hat", 5, 12, gnomes(10)},
    {"The Crown", 5, 5, rank(6)},
    {"Tyrolean Hat (Feather Included)", 5, 13, price(500)},
}};
inline constexpr std::uint8_t kNoHat = 1;
inline constexpr std::uint8_t kPropellerBeanie = 10;
// Stored hat numbers past the table read as its last row.
constexpr const HatRow& hat_row(std::uint8_t hat) { return HATS[hat < HATS.size() ? hat : HATS.size() - 1]; }

// The `glasses` field is 0 for none or row + 1.
inline constexpr std::array<Item, 5> GLASSES{{
    {"Sunglasses (Cool)", price(300)},
    {"Nerd Glasses", price(200)},
    {"3D Glasses", price(450)},
    {"A Monocle", rank(5)},
    {"Star Glasses", trophies(8)},
}};

// The `face` field is 0 for none or number 1 to 4; all free.
inline constexpr std::array<std::string_view, 4> FACE_PIECES{"A Moustache", "A Big Beard", "A Handlebar Moustache",
                                                            "A Clown Nose"};

// The `back` field is 0 for none or row + 1.
inline constexpr std::array<Item, 6> BACK_ITEMS{{
    {"A Backpack", price(400)},
    {"A Superhero Cape", price(1500)},
    {"A Jetpack (Decorative)", price(3000)},
    {"A Guitar", price(900)},
    {"Angel Wings", gnomes(20)},
    {"Karnaval Feathers", kGranMarcha},
}};

enum class PaintKind : std::uint32_t { Factory, Solid, Matte, Metallic, GlowInTheDark, MissingTexture, Rainbow };

struct PaintSpec {
    PaintKind kind = PaintKind::Factory;
    std::uint32_t colour = 0;  // 0xRRGGBB, sRGB
    float value = 0.0f;        // a metallic paint's perceptual roughness
};

struct PaintRow {
    std::string_view name;
    PaintSpec spec;
    Unlock unlock;
};

inline constexpr std::array<PaintRow, 13> PAINTS{{
    {"Factory Default", {PaintKind::Factory, 0, 0.0f}, kFree},
    {"Toy Red", {PaintKind::Solid, 0xe53935, 0.0f}, price(200)},
    {"Pool Blue", {PaintKind::Solid, 0x1e88e5, 0.0f}, price(200)},
    {"Mint Condition", {PaintKind::Solid, 0x3ddc97, 0.0f}, price(300)},
    {"Bubblegum", {PaintKind::Solid, 0xff6fb5, 0.0f}, price(300)},
    {"Sunshine", {PaintKind::Solid, 0xffd740, 0.0f}, price(300)},
    {"Grape Soda", {PaintKind::Solid, 0x8e6cff, 0.0f}, price(400)},
    {"Midnight Matte", {PaintKind::Matte, 0x1b1e2b, 0.0f}, price(800)},
    {"Chrome", {PaintKind::Metallic, 0xe8eaf0, 0.08f}, price(3000)},
    {"Solid Gold", {PaintKind::Metallic, 0xffc107, 0.22f}, price(5000)},
    {"Glow in the Dark", {PaintKind::GlowInTheDark, 0, 0.0f}, trophies(10)},
    {"Missing Texture", {PaintKind::MissingTexture, 0, 0.0f}, known_issues(5)},
    {"Rainbow (Animated)", {PaintKind::Rainbow, 0, 0.0f}, gnomes(25)},
}};
inline constexpr std::uint8_t kGlowInTheDark = 10;
inline constexpr std::uint8_t kLastPaint = 12;

struct ResprayColour {
    std::string_view name;
    std::uint32_t colour = 0;
};

// What the police escape's paint shop gives a car, shown as a solid colour.
inline constexpr std::array<ResprayColour, 8> RESPRAY_COLOURS{{
    {"Getaway Grey", 0x8a8f98},
    {"Innocent White", 0xf2f2f2},
    {"Totally Different Blue", 0x2a6fdb},
    {"Alibi Green", 0x2e9e5b},
    {"Not Me Red", 0xc62828},
    {"Undercover Beige", 0xd8c8a8},
    {"Witness Protection Purple", 0x6a4fb6},
    {"Nothing To See Here Yellow", 0xf2c12e},
}};

struct UnderglowRow {
    std::string_view name;
    std::uint32_t colour = 0;  // 0xRRGGBB, sRGB; the disco row cycles instead
    Unlock unlock;
};

inline constexpr std::array<UnderglowRow, 6> UNDERGLOWS{{
    {"No Underglow", 0, kFree},
    {"Hot Pink", 0xff2e93, price(1500)},
    {"Cyber Cyan", 0x00e5ff, price(1500)},
    {"Toxic Green", 0x76ff03, price(1500)},
    {"Sunset Orange", 0xff6d00, price(1500)},
    {"Disco (Animated)", 0, trophies(15)},
}};
inline constexpr std::uint8_t kDisco = 5;

struct HornRow {
    std::string_view name;
    common::Sfx sound = common::Sfx::Horn;
    Unlock unlock;
};

inline constexpr std::array<HornRow, 5> HORNS{{
    {"Dorvel Horn", common::Sfx::Horn, kFree},
    {"Clown Horn", common::Sfx::ClownHorn, price(300)},
    {"Train Horn", common::Sfx::TrainHorn, price(800)},
    {"A Cow", common::Sfx::Moo, price(500)},
    {"La Cucaracha", common::Sfx::LaCucaracha, price(1200)},
}};

// "free", "$1,800", "find 10 gnomes", "rank: Industrialist", "5 trophies", ...
std::string unlock_text(const Unlock& unlock);
// Its condition holds, or its row was bought (`owned` holds bit row mod 32).
bool is_available(const Unlock& unlock, std::size_t row, std::uint32_t owned, const economy::Stats& stats);

// ---- the player's look ----

// A career's clothes, laid over the wardrobe's while the player works a shift.
struct Uniform {
    std::uint64_t shirt = 0;
    std::uint64_t trousers = 0;
    std::uint64_t hat_colour = 0;
    std::uint8_t hat = 0;  // a hat style
    bool vest = false;
};

// The body on screen no longer matches `CharacterAssets::player_look`.
struct LookDirty {
    bool dirty = false;
};

// The look the wardrobe's choices give, with a stored uniform laid over them.
characters::Look player_look(const economy::Stats& stats);
// The player's own outfit, as the wardrobe's choices make it, without a shift's uniform over it:
// what the wardrobe's preview shows, so that every pick on its page shows there.
characters::Look own_look(const economy::Stats& stats);
// Replaces the stored uniform (none clears it); any thread may call it.
void store_player_look(std::optional<Uniform> uniform);

// ---- requests ----

enum class RequestKind : std::uint8_t {
    BuyHat,
    ChooseHat,
    BuyPaint,
    ChoosePaint,
    SetSkin,
    SetShirt,
    SetTrousers,
    ToggleVest,
    BuyGlasses,
    ChooseGlasses,
    ChooseFace,
    BuyBack,
    ChooseBack,
    BuyUnderglow,
    ChooseUnderglow,
    BuyHorn,
    ChooseHorn,
    PreviewHorn,
    RandomOutfit,
    QuickChange,
};

// Everything that changes the player's outfit or car style.
struct WardrobeRequest {
    std::uint8_t kind = 0;  // a `RequestKind`
    std::uint8_t value = 0;
};

constexpr WardrobeRequest request(RequestKind kind, std::uint8_t value = 0) {
    return {static_cast<std::uint8_t>(kind), value};
}

// The candidates of a random outfit, in row order: available hat rows; 0 and then the
// available glasses (row + 1); 0 and then the available back items (row + 1).
std::vector<std::uint8_t> available_hats(const economy::Stats& stats);
std::vector<std::uint8_t> available_glasses(const economy::Stats& stats);
std::vector<std::uint8_t> available_back_items(const economy::Stats& stats);

// ---- paint ----

// On a car that has been one of the player's: its body material when it first became theirs,
// and what was last applied (a paint row, 200 + a respray colour, 255 for nothing yet).
struct Painted {
    eng::StandardMaterial base;
    std::uint8_t applied = 255;
};

// Put on by the police escape's paint shop: it holds while `paint` is still the player's choice.
struct Resprayed {
    std::uint8_t colour = 0;  // of `RESPRAY_COLOURS`
    std::uint8_t paint = 0;
};

eng::StandardMaterial paint_material(const PaintSpec& paint, const eng::StandardMaterial& base, float time,
                                     float darkness);
// 0 by day to 1 deep in the night, from the time of day (a fraction, 0.5 at noon).
float darkness(float time_of_day);

// ---- underglow ----

// On both entities of an underglow; `live` ones belong to a car in the world.
struct Underglow {
    bool live = true;
    std::uint8_t choice = 0;
};

// The glowing rectangle in the car's frame.
struct UnderglowFootprint {
    float bottom = 0.0f;
    float half_width = 0.0f;
    float z_min = 0.0f;
    float z_max = 0.0f;
};

// `body` is the kind's body mesh builder; only its lowest point is used.
UnderglowFootprint underglow_footprint(const meshgen::MeshBuilder& body, std::uint8_t kind);
UnderglowFootprint underglow_footprint(const meshgen::MeshBuilder& body, const vehicles::VehicleSpec& spec);

// Spawns the glow and its light as children of `car`. With `extra` (the showroom's own
// components) both also get it and are not live.
template <typename... Extra>
void set_underglow(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                   eng::Assets<eng::StandardMaterial>& materials, std::uint8_t choice,
                   const UnderglowFootprint& footprint, eng::Entity car, const Extra&... extra);

// ---- flying hats ----

// The spin of the n-th flying hat, in radians per second about each axis: [-9, 9).
float flying_hat_spin(std::uint32_t n);

struct WardrobePlugin {
    void build(eng::App& app) const;
};

// ---- set_underglow's pieces ----

namespace detail {
struct GlowParts {
    eng::Handle<eng::Mesh> mesh;
    eng::Handle<eng::StandardMaterial> material;
    eng::PointLight light;
    eng::Transform light_at;
};
GlowParts glow_parts(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials,
                     std::uint8_t choice, const UnderglowFootprint& footprint);
}  // namespace detail

template <typename... Extra>
void set_underglow(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                   eng::Assets<eng::StandardMaterial>& materials, std::uint8_t choice,
                   const UnderglowFootprint& footprint, eng::Entity car, const Extra&... extra) {
    const detail::GlowParts parts = detail::glow_parts(meshes, materials, choice, footprint);
    const Underglow mark{sizeof...(Extra) == 0, choice};
    commands.spawn(eng::Name{"Underglow"}, mark, eng::Mesh3d{parts.mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{parts.material}, eng::Transform{}, eng::Visibility{},
                   eng::ChildOf{car}, extra...);
    commands.spawn(mark, parts.light, parts.light_at, eng::Visibility{}, eng::ChildOf{car}, extra...);
}

}  // namespace wardrobe
