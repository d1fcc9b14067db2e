#pragma once
// The heads-up display: its shared state, the notice reader, and the builders of the
// HUD's node tree with every marker its update systems find it by.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "player_state/player_state.h"
#include "worldgen/layout.h"

namespace hud {

// The region the minimap and the map show: 0 the island, 1 the mainland, 2 the north,
// 3 the woods. The map's region tracker writes it; the tree reads it when it is built.
inline std::atomic<std::uint32_t> MAP_REGION{0};

struct TimedText {
    std::string text;
    float seconds_left = 0.0f;
};

// What the HUD systems (and a few others) agree on: the notices up, whether the HUD,
// the map or the help panel is shown, and where the map looks.
struct HudState {
    std::vector<TimedText> log;  // oldest first, at most six
    std::optional<TimedText> banner;
    std::optional<TimedText> warning;
    glm::vec2 map_center{0.0f};
    glm::vec2 player_map_pos{0.0f};
    std::uint32_t popup_count = 0;  // wraps
    float map_zoom = 0.0f;          // 0 until the map is first opened
    bool hidden = false;
    bool map_open = false;
    bool help_open = false;
    bool radio_request = false;  // one frame: the radio switches
    bool info_view = false;      // the live counts and traffic dots on the map; F3 flips it
    bool hotbar_away = false;    // another panel stands in the hotbar's place: the build mode's
};

inline constexpr std::size_t kMaxLogLines = 6;
inline constexpr float kBannerSeconds = 4.0f;
inline constexpr float kLogSeconds = 9.0f;
inline constexpr float kWarningSeconds = 3.0f;

// ---- markers of the tree (an index matches a node to its data) ----

// Notices.
struct PopupLayer {};
struct Popup {
    float age = 0.0f;
    float start_top = 0.0f;  // percent of the popup layer
    std::uint32_t lines = 1;  // as its text wraps in its lane: the slots it stands on
};
struct Banner {};
struct Warning {};
struct LogPanel {};
struct LogText {};
struct HelpText {};  // the shortcut strip

// Combo meter.
struct ComboPanel {};
struct ComboFill {};
struct ComboMult {};
struct ComboText {};
struct ComboTier {};

// Task list.
struct TaskSlot {
    std::size_t index = 0;
};
struct TaskTitle {
    std::size_t index = 0;
};
struct TaskDesc {
    std::size_t index = 0;
};
struct TaskReward {
    std::size_t index = 0;
};
struct TaskFill {
    std::size_t index = 0;
};
struct TaskMore {};

// Shortcut strip: the action each key cap stands for.
struct DockKey {
    std::uint8_t action = 0;
};
struct DockDot {
    std::uint8_t action = 0;
};

// Root and help.
struct HudRoot {};
struct HelpPanel {};
// The key help's top (logical px): under the status column, never higher than this.
inline constexpr float kKeyHelpTop = 220.0f;
inline constexpr float kKeyHelpGap = 6.0f;
struct HudColumn {};

// Map.
struct Minimap {};
struct MinimapFrame {};
struct MapPlayer {};
struct MapTask {
    std::size_t index = 0;
};
struct MapHint {};
struct MapIsletLabel {};
struct RouteDot {
    std::size_t index = 0;
};
// A label on the map: the world point it names and how far the label was pushed from
// it, in map units.
struct MapPin {
    float x = 0.0f, z = 0.0f;
    float du = 0.0f, dv = 0.0f;
};
struct MapLabel {
    std::string name;
};
struct MapLegend {};
// A row of the legend, by its place in the legend's table.
struct LegendRow {
    std::size_t row = 0;
};
// A mark that a module drew on the map, of the kind that legend row `row` explains: the
// legend lists only the kinds the map holds.
struct MapMark {
    std::size_t row = 0;
};
struct MapTip {};
struct MapTipText {};

// Top left.
struct MoneyPanel {};
struct RankPanel {};
struct ResChip {
    std::size_t index = 0;
};
struct ResChipText {
    std::size_t index = 0;
};
struct TopLeftMoney {};
struct TopLeftRank {};
struct TopLeftNext {};
struct TopLeftXpFill {};
struct TopLeftClock {};
struct TrafficLabel {};
// The column under the top-left panels where modules hang their small label chips.
struct LabelStack {};

// Hotbar.
struct Hotbar {};
struct HotbarSlot {
    std::size_t index = 0;
};
struct HotbarInfo {};
struct HotbarInfoPanel {};

// Compass and world markers.
struct Compass {};
struct CompassHeading {
    std::size_t index = 0;
};
struct CompassMark {
    std::size_t index = 0;
};
struct CompassMarkText {
    std::size_t index = 0;
};
struct Marker {
    std::size_t index = 0;
};

// Aim.
struct Crosshair {};
struct AimHint {};
struct AimHintText {};

// Vehicle.
struct VehiclePanel {};
struct VehName {};
struct VehSpeed {};
struct VehExtra {};
struct VehBar {
    std::uint8_t index = 0;  // 0 body, 1 engine, 2 boost
};
struct DialNeedle {
    float degrees = -130.0f;
    float speed = 0.0f;  // degrees per second; the needle is a spring
};

// ---- builders ----

// The images the tree shows, by the renderer's image ids.
struct TreeImages {
    eng::ui::UiImageId island_map = 0;
    eng::ui::UiImageId player_arrow = 0;
};

// Fills the HUD root with the whole initial tree: twenty children, in the order the
// update systems expect.
void build_hud_tree(eng::Commands& commands, eng::Entity root, const TreeImages& images,
                    const worldgen::IslandLayout& layout);

// A slim pill meter of `width` × `height` px under `parent`; its fill starts empty and
// carries `fill` (one of TopLeftXpFill, VehBar, TaskFill, ComboFill). `colour` is sRGB.
template <typename Fill>
void spawn_meter(eng::Commands& commands, eng::Entity parent, float width, float height, glm::vec4 colour, Fill fill);
// The fill inside a meter's track: `light` on top fading to `colour`, with a shine strip
// whose phase follows the track's width.
template <typename Fill>
void spawn_meter_fill(eng::Commands& commands, eng::Entity track, glm::vec4 light, glm::vec4 colour, float width,
                      Fill fill);
// The lighter top colour of a meter: 0.25 brighter in every channel, opaque.
glm::vec4 meter_light(glm::vec4 colour);
// Where a meter's shine strip starts: the fractional part of 0.37 × width.
float shine_phase(float width);

// The small picture of hotbar item `kind` (0 … 8) under `parent`.
void spawn_item_icon(eng::Commands& commands, eng::Entity parent, std::size_t kind);
// A hotbar slot's icon holder at its top-right corner, with the item's picture.
void spawn_slot_icon(eng::Commands& commands, eng::Entity slot, std::size_t kind);

// One row of the map legend; an entry without a colour ends the list.
struct LegendEntry {
    std::string letter;
    std::string label;
    std::optional<glm::vec4> colour;  // sRGB
    std::uint8_t shape = 0;           // 0 disc, 1 square, 2 house, 3 diamond
};
inline constexpr std::size_t kMaxLegendRows = 13;
void fill_map_legend(eng::Commands& commands, eng::Entity legend, std::span<const LegendEntry> entries);

// The legend's rows by the kinds they explain.
namespace legend {
inline constexpr std::size_t kGasAndPaint = 0, kStuntJump = 1, kTimeTrial = 2, kCarSoccer = 3, kCowBowling = 4,
                             kHumanCannon = 5, kParkingAcademy = 6, kZipline = 7, kSight = 8, kJob = 9, kHome = 10,
                             kGoIn = 11, kRoute = 12;
}

// Shows the legend rows of the kinds on the map now: a mark of the kind, or for the way
// there, a route dot in sight.
void show_legend_rows(eng::Query<const MapMark&> marks, eng::Query<const eng::Visibility&, eng::With<RouteDot>> dots,
                      eng::Query<const LegendRow&, eng::Mut<eng::ui::Node>> rows);

// ---- map placement ----

// The region whose map shows world x.
std::uint32_t map_region_of(float x);
// A world point's map coordinates on region `region`'s map, 0 … 1 across.
glm::vec2 map_uv(float x, float z, std::uint32_t region);

// Where each town's map label goes (map units), or none when every spot near the
// town is taken by an earlier label of its region. Names are measured in bytes.
std::vector<std::optional<glm::vec2>> place_town_labels(std::span<const worldgen::Town> towns);

// ---- notices ----

// Where the n-th popup of the run stands across the popup layer, in percent (47 … 53).
float popup_left(std::uint32_t count);
// A popup wraps before 74 % of the layer, clear of the trophy card at the right.
inline constexpr float kPopupLaneEnd = 74.0f;  // percent
// The aim hint ends this far left of the popups' leftmost spot.
inline constexpr float kPopupsLeftmost = 47.0f;  // percent
// The lines `text` takes in a lane `width` px wide, its words wrapped as the UI wraps them.
std::uint32_t popup_lines(std::string_view text, float width);
// How fast a popup rises, in percent of the layer a second.
inline constexpr float kPopupRise = 6.0f;

// The one reader of `Notify`: banner, log and warning go into HudState, popups are
// spawned under the popup layer, each below the ones just up. Without exactly one layer
// nothing is read this frame.
void read_notices(eng::MessageReader<common::Notify> notices, eng::ResMut<HudState> state,
                  eng::Query<eng::Entity, const eng::ui::ComputedNode*, eng::With<PopupLayer>> layers,
                  eng::Query<eng::Entity, const Popup&, const eng::ui::Text&> popups, eng::Commands commands);

// ---- region maps ----

// The pictures of the four regions, 512 px a side.
inline constexpr std::uint32_t kRegionMapSize = 512;
struct IslandMapImage {
    eng::Handle<eng::Image> image;
};
struct MainlandMapImage {
    eng::Handle<eng::Image> image;
};
struct NorthMapImage {
    eng::Handle<eng::Image> image;
};
struct WoodsMapImage {
    eng::Handle<eng::Image> image;
};

// The 2048 m square of ground from world x `x0` as seen from above: hill-shaded, coloured
// by ground kind, with the woods' trees or the north's lake, and its roads on top.
eng::Image paint_region_map(const worldgen::IslandLayout& layout, float x0);
// The island's, the mainland's, the north's and the woods' pictures, painted together.
std::array<eng::Image, 4> paint_region_maps(const worldgen::IslandLayout& layout);
// Paints all four when play starts; the HUD's set-up needs them.
void build_region_maps(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       eng::ResMut<eng::Assets<eng::Image>> images);

// The region the map shows once the player stands at world x, having shown `current`:
// a 120 m band around each border keeps the old one.
std::uint32_t next_map_region(float x, std::uint32_t current);
// Where a pin stands on region `region`'s map, and whether that is on the map at all.
glm::vec2 pin_uv(const MapPin& pin, std::uint32_t region);
bool pin_on_map(glm::vec2 uv);
// The map legend's top left beside the full-screen map, for a screen of `size` UI units;
// none when the screen is too narrow for it.
std::optional<glm::vec2> legend_spot(glm::vec2 size);

void track_map_region(std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::Transform&> bodies,
                      eng::Query<eng::ui::ImageNode&, eng::With<Minimap>> maps,
                      eng::Query<const MapPin&, eng::ui::Node&> pins,
                      std::optional<eng::Res<IslandMapImage>> island,
                      std::optional<eng::Res<MainlandMapImage>> mainland, std::optional<eng::Res<NorthMapImage>> north,
                      std::optional<eng::Res<WoodsMapImage>> woods, eng::Local<bool> placed_once);
void place_map_legend(eng::Res<HudState> state, eng::Query<const eng::Window&> windows,
                      std::optional<eng::Res<eng::ui::UiScale>> scale,
                      eng::Query<eng::Mut<eng::ui::Node>, eng::With<MapLegend>> legends);
void update_map_tip(eng::Res<HudState> state, eng::Query<const eng::Window&> windows,
                    std::optional<eng::Res<eng::CursorPosition>> cursor, std::optional<eng::Res<eng::ui::UiScale>> scale,
                    eng::Query<const MapLabel&, const eng::ui::ComputedNode&, const eng::ui::UiGlobalTransform*,
                               const eng::InheritedVisibility*>
                        pins,
                    eng::Query<eng::Mut<eng::ui::Node>, eng::With<MapTip>> tips,
                    eng::Query<eng::Mut<eng::ui::Text>, eng::With<MapTipText>> texts);

// ---- set-up ----

// The player's mark on the maps: a red arrow pointing up with a white rim, 64 px square.
eng::Image draw_player_arrow();
// The root holds the arrow picture while the HUD stands.
struct PlayerArrowImage {
    eng::Handle<eng::Image> image;
};
// Spawns the whole HUD when play starts: the arrow picture, the map's tooltip and legend
// (hidden), and the root with its tree.
void spawn_hud(eng::Commands commands, std::optional<eng::Res<IslandMapImage>> island,
               std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<eng::Assets<eng::Image>> images);

struct HudPlugin {
    void build(eng::App& app) const;
};

}  // namespace hud
