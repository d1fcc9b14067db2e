// The HUD's panels side by side in the whole game, as they are drawn: moved, popped and turned
// by their transforms, every frame while they slide, pop and rock into place. At the start of
// play, with a notice of every kind, a reward stamp, the radio's song card and the frame counter
// up at once, no two panels cover each other, on the game's own window and on a 1920 × 1080 one;
// with the key help open too, and with the map open, beside its legend. And with the longest
// texts the game writes in its chips, prompts and lines (the phone, the dare, a delivery, a time
// trial, the aim hint, a trophy, the way to a waypoint, the build panel beside a full log) and a
// burst of six popups, building, on foot and at the wheel, nothing covers anything else, nothing
// leaves the window and no two compass labels meet; nor do the status column's chips, a long
// warning, a task card sliding in and the lines of a known-issue card. Each test sets its own
// scene up, whatever the suite's tests before it left. With QUILL_SHOT_DIR set the pictures are
// kept there: hud_layout_1600x900.png, hud_layout_1920x1080.png, hud_layout_help.png,
// hud_layout_map.png, hud_layout_building.png, hud_layout_on_foot.png, hud_layout_driving.png,
// hud_layout_burst_*.png and hud_layout_column.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/radio.h"
#include "building/building.h"
#include "camera/camera.h"
#include "common/common.h"
#include "daily/daily.h"
#include "delivery/delivery.h"
#include "delivery_state/delivery_state.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "feedback/feedback.h"
#include "gadgets/gadgets.h"
#include "glitches/glitches.h"
#include "gnomes/gnomes.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "player_state/player_state.h"
#include "races/races.h"
#include "settings/settings.h"
#include "settings_values/settings_values.h"
#include "status/status.h"
#include "support/game.h"
#include "support/hud_game.h"
#include "support/picture.h"
#include "tasks/tasks.h"
#include "trophies/trophies.h"
#include "ui_kit/ui_kit.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"
#include "waypoint/waypoint.h"

namespace {

namespace ui = eng::ui;

struct Panel {
    std::string name;
    ui::Rect rect;
    std::optional<ui::Rect> laid = std::nullopt;  // its laid-out box, where that differs
};

// Drawn: laid out, with a size, and neither it nor an ancestor hidden.
bool drawn(eng::World& w, eng::Entity e) {
    const ui::ComputedNode* node = w.get<ui::ComputedNode>(e);
    if (!node || !node->layout.displayed || node->size().x <= 0.0f || node->size().y <= 0.0f) return false;
    for (std::optional<eng::Entity> at = e; at;) {
        if (const eng::Visibility* v = w.get<eng::Visibility>(*at); v && v->mode == eng::Visibility::Hidden) return false;
        const eng::ChildOf* up = w.get<eng::ChildOf>(*at);
        at = up ? std::optional(up->parent) : std::nullopt;
    }
    return true;
}

// Where a node is drawn: the corners of its laid-out box under its transform (scaled, turned,
// moved, its ancestors' too), as the painter places them, within what clips it.
ui::Rect drawn_box(eng::World& w, eng::Entity e) {
    const ui::ComputedNode& node = *w.get<ui::ComputedNode>(e);
    const ui::UiGlobalTransform* g = w.get<ui::UiGlobalTransform>(e);
    if (!g) return node.layout.rect();
    const glm::vec2 half = node.layout.size * 0.5f;
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
        const glm::vec2 p = g->transform_point(corner * half);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    if (g->clip) {
        lo = glm::max(lo, g->clip->min);
        hi = glm::min(hi, g->clip->max);
    }
    return {lo, glm::max(lo, hi)};
}

eng::Entity parent_of(eng::World& w, eng::Entity e) { return w.get<eng::ChildOf>(e)->parent; }
eng::Entity first_child(eng::World& w, eng::Entity e) { return w.get<eng::Children>(e)->list.at(0); }

// Every panel on screen now, as it is drawn. Strips that span the window to centre what they
// hold (the warning, the combo row, the radio card, the stamp) count by what they hold. A panel
// popped down to less than a pixel shows nothing yet.
std::vector<Panel> panels_on_screen(eng::World& w) {
    std::vector<Panel> out;
    const auto add = [&](std::string name, eng::Entity e) {
        if (!drawn(w, e)) return;
        const ui::Rect laid = w.get<ui::ComputedNode>(e)->layout.rect();
        // The stamp's slam and the banner's drop from above are entrances meant to cross what
        // they pass: they count where they land.
        const bool by_landing = name.starts_with("stamp") || name.starts_with("banner");
        const ui::Rect r = by_landing ? laid : drawn_box(w, e);
        if (r.max.x - r.min.x >= 1.0f && r.max.y - r.min.y >= 1.0f)
            out.push_back({std::move(name), r, r == laid ? std::nullopt : std::optional(laid)});
    };
    auto each = [&]<typename Marker>(const char* name, auto pick) {
        std::vector<eng::Entity> found;
        w.query<eng::Entity, eng::With<Marker>>().each([&](eng::Entity e) { found.push_back(e); });
        for (std::size_t i = 0; i < found.size(); ++i)
            add(found.size() > 1 ? name + std::string(" ") + std::to_string(i) : name, pick(found[i]));
    };
    const auto self = [](eng::Entity e) { return e; };
    const auto held = [&](eng::Entity e) { return first_child(w, e); };
    // The status column draws nothing of its own: its box spans its widest chip from the coins
    // down, so it counts by the panels and chips it stacks, the resource chips one by one.
    w.query<eng::Entity, eng::With<hud::HudColumn>>().each([&](eng::Entity column) {
        std::size_t i = 0;
        const auto add_status = [&](eng::Entity e) {
            std::string text;
            for (std::vector<eng::Entity> at{e}; !at.empty() && text.empty();) {
                const eng::Entity next = at.back();
                at.pop_back();
                if (const ui::Text* t = w.get<ui::Text>(next)) text = t->text.substr(0, 24);
                if (const eng::Children* kids = w.get<eng::Children>(next))
                    at.insert(at.end(), kids->list.rbegin(), kids->list.rend());
            }
            add("status " + std::to_string(i++) + " \"" + text + "\"", e);
        };
        for (const eng::Entity e : w.get<eng::Children>(column)->list) {
            const eng::Children* kids = w.get<eng::Children>(e);
            const bool resources =
                kids && !kids->list.empty() && w.get<hud::ResChip>(kids->list.front()) != nullptr;
            if (!w.get<hud::LabelStack>(e) && !resources) {
                add_status(e);
                continue;
            }
            if (kids)
                for (const eng::Entity chip : kids->list) add_status(chip);
        }
    });
    each.operator()<hud::TopLeftClock>("clock", [&](eng::Entity e) { return parent_of(w, e); });
    each.operator()<hud::TaskSlot>("task card", self);
    each.operator()<hud::Compass>("compass", self);
    each.operator()<hud::Banner>("banner", self);
    each.operator()<hud::Warning>("warning", held);
    each.operator()<hud::ComboPanel>("combo", self);
    each.operator()<hud::Popup>("popup", self);
    each.operator()<hud::Crosshair>("crosshair", self);
    each.operator()<hud::AimHint>("aim hint", self);
    each.operator()<hud::LogPanel>("log", self);
    each.operator()<hud::HelpPanel>("key help", self);
    each.operator()<hud::HelpText>("shortcut strip", self);
    each.operator()<hud::HotbarInfoPanel>("hotbar info", self);
    each.operator()<hud::HotbarSlot>("hotbar slots", [&](eng::Entity e) { return parent_of(w, e); });
    each.operator()<hud::VehiclePanel>("vehicle panel", self);
    each.operator()<hud::MinimapFrame>("minimap", self);
    each.operator()<settings::FpsText>("frame counter", self);
    each.operator()<audio::RadioToast>("radio card", held);
    each.operator()<juice::StampUi>("stamp", held);
    each.operator()<trophies::TrophyToast>("trophy card", held);
    each.operator()<building::BuildPanel>("build panel", self);
    each.operator()<glitches::ToastRoot>("known-issue card", self);
    // The nine slots share one row.
    std::vector<Panel> merged;
    for (Panel& p : out) {
        if (p.name.starts_with("hotbar slots") && !merged.empty() && merged.back().name.starts_with("hotbar slots"))
            continue;
        merged.push_back(std::move(p));
    }
    return merged;
}

bool overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

std::string describe(const ui::Rect& r) {
    return "(" + std::to_string(int(r.min.x)) + ", " + std::to_string(int(r.min.y)) + ")-(" +
           std::to_string(int(r.max.x)) + ", " + std::to_string(int(r.max.y)) + ")";
}
std::string describe(const Panel& p) {
    return p.name + " " + describe(p.rect) + (p.laid ? " laid out at " + describe(*p.laid) : std::string());
}

bool has(const std::vector<Panel>& panels, std::string_view name) {
    return std::any_of(panels.begin(), panels.end(), [&](const Panel& p) { return p.name.starts_with(name); });
}

glm::vec2 window_size(eng::World& w) {
    glm::vec2 size(0.0f);
    w.query<const eng::Window&, eng::With<eng::PrimaryWindow>>().each(
        [&](const eng::Window& win) { size = glm::vec2(win.physical_size); });
    return size;
}

// A node's content box, and the box its text's lines fill from the content box's top left.
ui::Rect content_box(const ui::NodeLayout& l) {
    const glm::vec2 at = l.position + glm::vec2(l.border.left + l.padding.left, l.border.top + l.padding.top);
    const glm::vec2 end =
        l.position + l.size - glm::vec2(l.border.right + l.padding.right, l.border.bottom + l.padding.bottom);
    return {at, glm::max(at, end)};
}
ui::Rect lines_box(const ui::NodeLayout& l, const ui::ComputedText& text) {
    const glm::vec2 at = content_box(l).min;
    return {at, at + text.layout.size};
}

// Texts drawn now whose lines reach below their box: a wrapped line drawn over what follows.
std::vector<std::string> texts_out_of_their_boxes(eng::World& w) {
    std::vector<std::string> out;
    w.query<eng::Entity, const ui::Text&, const ui::ComputedNode&, const ui::ComputedText&>().each(
        [&](eng::Entity e, const ui::Text& t, const ui::ComputedNode& node, const ui::ComputedText& text) {
            if (t.text.empty() || !drawn(w, e)) return;
            if (lines_box(node.layout, text).max.y > content_box(node.layout).max.y + 1.0f)
                out.push_back("\"" + t.text.substr(0, 40) + "\" (" + std::to_string(text.layout.lines.size()) +
                              " lines in " + std::to_string(int(content_box(node.layout).size().y)) + " px)");
        });
    return out;
}

// What a watch over some frames saw.
struct Watched {
    std::set<std::string> seen;   // every panel drawn in one frame or another
    std::size_t most_popups = 0;  // the most popups drawn in one frame
    std::vector<Panel> last;      // the panels of the last frame
};

// For `frames` frames, from the next one on: no two panels drawn in a frame meet, and none
// leaves the window. Each pair is told once, with the first frame it met in.
Watched watch_apart(test::Game& game, int frames, const std::string& where) {
    eng::World& w = game.world();
    Watched out;
    std::set<std::string> told;
    for (int f = 1; f <= frames; ++f) {
        game.frames(1);
        const glm::vec2 window = window_size(w);
        const std::vector<Panel> panels = panels_on_screen(w);
        std::size_t popups = 0;
        for (std::size_t i = 0; i < panels.size(); ++i) {
            out.seen.insert(panels[i].name);
            popups += panels[i].name.starts_with("popup");
            const ui::Rect& r = panels[i].rect;
            // A pop's overshoot may take an edge piece's border past the window for a frame.
            constexpr float kOvershoot = 4.0f;
            const bool inside = r.min.x >= -kOvershoot && r.min.y >= -kOvershoot && r.max.x <= window.x + kOvershoot &&
                                r.max.y <= window.y + kOvershoot;
            if (!inside && told.insert(panels[i].name).second)
                ADD_FAILURE() << where << ", frame " << f << ": " << describe(panels[i]) << " leaves the window";
            for (std::size_t j = i + 1; j < panels.size(); ++j)
                if (overlap(r, panels[j].rect) && told.insert(panels[i].name + " | " + panels[j].name).second)
                    ADD_FAILURE() << where << ", frame " << f << ": " << describe(panels[i]) << " covers "
                                  << describe(panels[j]);
        }
        for (const std::string& text : texts_out_of_their_boxes(w))
            if (told.insert(text).second)
                ADD_FAILURE() << where << ", frame " << f << ": the lines of " << text << " run out of its box";
        out.most_popups = std::max(out.most_popups, popups);
        out.last = panels;
    }
    return out;
}

bool saw(const Watched& watched, std::string_view name) {
    return std::any_of(watched.seen.begin(), watched.seen.end(),
                       [&](const std::string& seen) { return seen.starts_with(name); });
}

void resize(test::Game& game, glm::uvec2 size) {
    eng::World& w = game.world();
    w.query<eng::Window&, eng::With<eng::PrimaryWindow>>().each([&](eng::Window& win) { win.resolution = size; });
    for (int i = 0; i < 20; ++i) {
        game.frames(1);
        bool there = false;
        w.query<const eng::Window&, eng::With<eng::PrimaryWindow>>().each(
            [&](const eng::Window& win) { there = win.physical_size == size; });
        if (there) break;
    }
}

template <typename Marker>
void despawn_all(eng::World& w) {
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    w.query<eng::Entity, eng::With<Marker>>().each([&](eng::Entity e) { commands.entity(e).despawn(); });
    queue.apply(w);
}

// Wakes the panels with a calm of their own that `Marker` marks, as their news would.
template <typename Marker>
void wake(eng::World& w) {
    w.query<ui_kit::Calm&, eng::With<Marker>>().each(
        [](ui_kit::Calm& calm) { calm.remaining = std::max(calm.remaining, calm.hold + 20.0f); });
}

// The longest names the game gives: a race between the two longest town names, the longest
// vehicle, the longest trophy.
constexpr std::string_view kLongTrack = "Sufficient Creek to Factory District 7 Dash";
constexpr vehicles::VehicleKind kLongVehicle = vehicles::VehicleKind::Bathtub;

// A vehicle held still in the line of sight a few metres past the body, so that the aim hint
// names it.
eng::Entity vehicle_in_sight(test::Game& game, vehicles::VehicleKind kind) {
    eng::World& w = game.world();
    const camera::CamRig& rig = *w.resource<camera::CamRig>();
    const glm::vec3 sight = glm::normalize(rig.look - rig.eye);
    const glm::vec3 spot = rig.eye + sight * (glm::length(rig.look - rig.eye) + 3.0f);
    const eng::Entity vehicle = game.vehicle(kind, spot, spot.y - 0.6f, 0.0f);
    *w.get_mut<eng::RigidBody>(vehicle) = eng::RigidBody::Kinematic;
    return vehicle;
}

// As a new player finds the HUD, whatever the tests before left: the screen the game's own,
// no notices, popups, stamps or cards up, the rank panel, the first resources' chips and the
// day's challenge still showing as in the first half minute, and the truck of the start in
// sight, named by the aim hint.
eng::Entity as_play_starts(test::Game& game) {
    eng::World& w = game.world();
    resize(game, {1600, 900});
    hud::HudState& hud = *w.resource_mut<hud::HudState>();
    hud.banner.reset();
    hud.warning.reset();
    hud.log.clear();
    despawn_all<hud::Popup>(w);
    despawn_all<audio::RadioToast>(w);
    w.resource_mut<building::BuildMode>()->active = false;
    w.resource_mut<glitches::Glitches>()->issue_queue.clear();
    w.resource_mut<settings::Settings>()->show_fps = false;
    w.resource_mut<player::PlayerState>()->hotbar.reset();
    wake<hud::RankPanel>(w);
    wake<hud::ResChip>(w);  // the first wood and stone, as a new game starts with
    wake<daily::DailyChip>(w);
    const eng::Entity truck = vehicle_in_sight(game, vehicles::VehicleKind::PickupTruck);
    game.frames(3);
    return truck;
}

// Fresh notices of every kind, a stamp and a song's card.
void everything_up(test::Game& game) {
    eng::World& w = game.world();
    despawn_all<hud::Popup>(w);
    w.resource_mut<settings::Settings>()->show_fps = true;
    w.resource_mut<player::PlayerState>()->hotbar = 2;  // its line over the slots
    economy::Stats& stats = *w.resource_mut<economy::Stats>();
    stats.combo = 3;
    stats.combo_timer = 3.2f;
    game.send(common::Notify{"OBJECTIVE: FIND THE STOLEN BUS", 0});
    game.send(common::Notify{"+$250 DELIVERED, MOSTLY", 1});
    game.send(common::Notify{"The gnomes have unionised. Nobody told you.", 2});
    game.send(common::Notify{"LOW ON DIGNITY", 3});
    game.send(feedback::Stamp{"AIRTIME!", {1.0f, 0.83f, 0.26f, 1.0f}});
    despawn_all<audio::RadioToast>(w);  // the radio shows one card at a time
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    audio::spawn_now_playing_card(commands, "Ballad of the Lost Wheel", "Radio Dorvel");
    queue.apply(w);
}

void everything_down(eng::World& w) {
    w.resource_mut<settings::Settings>()->show_fps = false;
    w.resource_mut<player::PlayerState>()->hotbar.reset();
}

// Six popups of one line in one frame, with nothing of theirs on screen before.
void burst_up(test::Game& game) {
    despawn_all<hud::Popup>(game.world());
    for (const char* text : {"+$40 Wheel off", "TRAMPOLINE PLACED", "+1 cow", "NOT ENOUGH WOOD (15)", "+$25 NEAR MISS",
                             "FOUNDATION: TOO DORVEL"})
        game.send(common::Notify{text, 1});
}

// The longest trophy's pay and the way to the longest race, which wrap, on a screen the last
// popups left.
void long_popups_up(test::Game& game) {
    despawn_all<hud::Popup>(game.world());
    game.send(common::Notify{"+$100 TROPHY: Most Wanted (Dorvel Edition)", 1});
    game.send(common::Notify{"OFF TO " + std::string(kLongTrack) + " (1.2 km): FOLLOW THE PURPLE ARROWS", 1});
}

// The compass's labels shown now: none meets another, and all stay on the strip.
void expect_compass_labels_apart(eng::World& w, const std::string& where) {
    std::optional<ui::Rect> strip;
    w.query<eng::Entity, eng::With<hud::Compass>>().each([&](eng::Entity e) { strip = drawn_box(w, e); });
    ASSERT_TRUE(strip);
    std::vector<Panel> labels;
    w.query<eng::Entity, const hud::CompassMarkText&, const ui::Text&>().each(
        [&](eng::Entity e, const hud::CompassMarkText&, const ui::Text& text) {
            if (drawn(w, e)) labels.push_back({"compass label \"" + text.text + "\"", drawn_box(w, e)});
        });
    // A mark whose text would meet a more important one's may show only its diamond.
    EXPECT_GE(labels.size(), 1u) << where << ": the marks' labels are up";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const ui::Rect& r = labels[i].rect;
        EXPECT_TRUE(r.min.x >= strip->min.x && r.max.x <= strip->max.x)
            << where << ": " << describe(labels[i]) << " runs off the compass";
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(overlap(r, labels[j].rect))
                << where << ": " << describe(labels[i]) << " runs into " << describe(labels[j]);
    }
}

// A delivery of the longest vehicle on its way, a booth ringing 134 m off, a dare to the
// longest town and a waypoint to the longest race, all ahead on the compass; the rank panel,
// the day's challenge and the gnome radar awake; then the resource chips, once the others
// stand, as a player's first wood and stone come after them.
void chips_up(test::Game& game, eng::Entity booth) {
    eng::World& w = game.world();
    const glm::vec3 me = game.player_position();
    glm::vec3 ahead{0.0f, 0.0f, -1.0f};
    w.query<const eng::GlobalTransform&, eng::With<common::MainCamera>>().each([&](const eng::GlobalTransform& cam) {
        const glm::vec3 f = cam.forward();
        if (glm::length(glm::vec2(f.x, f.z)) > 0.1f) ahead = glm::normalize(glm::vec3(f.x, 0.0f, f.z));
    });
    const glm::vec3 side = glm::normalize(glm::cross(ahead, glm::vec3(0.0f, 1.0f, 0.0f)));
    const auto at = [&](float forward, float right) {
        const glm::vec3 p = me + ahead * forward + side * right;
        return glm::vec3(p.x, game.ground(p.x, p.z), p.z);
    };

    const eng::Entity delivery = game.vehicle(kLongVehicle, at(120.0f, 90.0f), at(120.0f, 90.0f).y, 0.0f);
    w.insert(delivery, delivery::Delivering{false});
    w.get_mut<vehicles::Vehicle>(delivery)->controller = vehicles::kNonPlayer;
    w.get_mut<eng::Transform>(booth)->translation = at(100.0f, -90.0f);
    w.get_mut<gadgets::PhoneBooth>(booth)->ring = 60.0f;
    w.resource_mut<gadgets::GadgetState>()->dare = gadgets::Dare{"Sufficient Creek", 100, at(150.0f, 10.0f), 95.0f};
    *w.resource_mut<activities::Waypoint>() = activities::Waypoint{std::string(kLongTrack), at(140.0f, -9.0f)};
    wake<hud::RankPanel>(w);
    wake<daily::DailyChip>(w);
    wake<gnomes::RadarChip>(w);
    wake<status::StatusChip>(w);
    game.frames(4);
    economy::Stats& stats = *w.resource_mut<economy::Stats>();
    for (std::size_t i = 0; i < 5; ++i) stats.resources[i] += 1234 + i;
}

// A full log of long lines.
void log_up(test::Game& game) {
    game.world().resource_mut<hud::HudState>()->log.clear();
    game.send(common::Notify{
        "BUILD MODE: pick a design on the cards (or 1-5), turn it (R), click to build. Money, wood and "
        "stone. DONE (or U) when you're done.",
        2});
    game.send(common::Notify{"Race abandoned: " + std::string(kLongTrack) + ". (You left the vehicle. Bold.)", 2});
    game.send(common::Notify{"The gnomes have unionised. Nobody told you.", 2});
}

template <typename Marker>
bool any_drawn(eng::World& w) {
    bool found = false;
    w.query<eng::Entity, eng::With<Marker>>().each([&](eng::Entity e) { found = found || drawn(w, e); });
    return found;
}

void keep_shot(test::Game& game, const std::string& name) {
    if (const std::optional<eng::Screenshot> shot = game.shot(name)) test::keep_picture(*shot, name);
}

// A booth of the test's own, as the street's go up only once the player walks the towns.
struct Booth {
    eng::Entity lamp, booth;
    explicit Booth(eng::World& w)
        : lamp(w.spawn(eng::Transform{}, eng::Visibility{})),
          booth(w.spawn(eng::Transform{}, gadgets::PhoneBooth{lamp, 0.0f, 1.0f}, common::Hint{"G: answer the phone"})) {}
    void remove(eng::World& w) {
        w.resource_mut<gadgets::GadgetState>()->dare.reset();
        w.despawn(booth);
        w.despawn(lamp);
    }
};

}  // namespace

TEST_F(HudGameGl, NoTwoPanelsCoverEachOtherWithNoticesARewardAndTheRadioCardUp) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    as_play_starts(game);
    for (const glm::uvec2 size : {glm::uvec2(1600, 900), glm::uvec2(1920, 1080)}) {
        resize(game, size);
        const std::string where = std::to_string(size.x) + "x" + std::to_string(size.y);
        everything_up(game);
        // From their first frame: the banner slides down, the popup and the card pop up, the
        // stamp slams in.
        const Watched watched = watch_apart(game, 24, where);
        for (const char* name : {"combo", "banner", "warning", "popup", "log", "stamp", "radio card", "frame counter",
                                 "hotbar info", "hotbar slots", "shortcut strip", "clock", "minimap", "compass",
                                 "aim hint"})
            EXPECT_TRUE(saw(watched, name)) << where << ": the " << name << " is up";
        keep_shot(game, "hud_layout_" + where);
    }

    // The key help over the same scene as a new player opens it at the start: whole, and
    // clear of the rest, the aim hint on the truck too.
    as_play_starts(game);
    everything_up(game);
    game.frames(12);
    game.tap(eng::KeyCode::F1);
    const Watched with_help = watch_apart(game, 8, "with the key help");
    EXPECT_TRUE(has(with_help.last, "key help"));
    EXPECT_TRUE(has(with_help.last, "aim hint"));
    EXPECT_TRUE(any_drawn<daily::DailyChip>(w)) << "the day's challenge shows in the first half minute";
    keep_shot(game, "hud_layout_help");
    w.resource_mut<hud::HudState>()->help_open = false;

    // The big map beside its legend, which lists the kinds of mark the map holds and no others.
    game.tap(eng::KeyCode::KeyM);
    game.frames(3);
    std::set<std::size_t> kinds;
    w.query<const hud::MapMark&>().each([&](const hud::MapMark& m) { kinds.insert(m.row); });
    EXPECT_FALSE(kinds.empty()) << "the island's sights, cannons and ziplines are on the map";
    std::set<std::size_t> listed;
    w.query<eng::Entity, const hud::LegendRow&>().each([&](eng::Entity e, const hud::LegendRow& r) {
        if (drawn(w, e)) listed.insert(r.row);
    });
    EXPECT_EQ(listed, kinds);
    std::vector<Panel> map;
    w.query<eng::Entity, eng::With<hud::MapLegend>>().each([&](eng::Entity e) {
        if (drawn(w, e)) map.push_back({"legend", drawn_box(w, e)});
    });
    w.query<eng::Entity, eng::With<hud::MinimapFrame>>().each(
        [&](eng::Entity e) { map.push_back({"map", drawn_box(w, e)}); });
    ASSERT_EQ(map.size(), 2u) << "the legend is up beside the map";
    EXPECT_FALSE(overlap(map[0].rect, map[1].rect)) << describe(map[0]) << " covers " << describe(map[1]);
    keep_shot(game, "hud_layout_map");
    game.tap(eng::KeyCode::KeyM);
    game.frames(2);
    everything_down(w);
}

TEST_F(HudGameGl, SixPopupsOfOneFrameAllShowClearOfThePanelsBelowThemOnFootBuildingAndAtTheWheel) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    as_play_starts(game);
    const auto burst = [&](const std::string& where) {
        everything_up(game);
        game.frames(2);
        burst_up(game);
        // Through their pop-in and their rise, past the card's and the stamp's entrances.
        const Watched watched = watch_apart(game, 40, where);
        EXPECT_EQ(watched.most_popups, 6u) << where << ": the six stand together";
        keep_shot(game, "hud_layout_burst_" + where);
        return watched;
    };
    EXPECT_TRUE(saw(burst("on_foot"), "aim hint"));

    w.resource_mut<building::BuildMode>()->active = true;
    EXPECT_TRUE(saw(burst("building"), "build panel"));
    w.resource_mut<building::BuildMode>()->active = false;

    const glm::vec3 by = game.player_position() + glm::vec3(4.0f, 0.0f, 0.0f);
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::PickupTruck, by, game.ground(by.x, by.z), 0.0f);
    game.drive(car);
    game.frames(3);
    EXPECT_TRUE(saw(burst("driving"), "vehicle panel"));
    everything_down(w);
}

TEST_F(HudGameGl, NoChipPromptOrLineCoversAnotherWithTheLongestTextsOnFootAndAtTheWheel) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    const eng::Entity truck = as_play_starts(game);
    Booth booth(w);
    chips_up(game, booth.booth);

    // Building, with a full log beside the build panel and the chips all up, popping in.
    log_up(game);
    w.resource_mut<building::BuildMode>()->active = true;
    Watched watched = watch_apart(game, 24, "building");
    for (const char* name : {"build panel", "log", "compass"})
        EXPECT_TRUE(has(watched.last, name)) << "building: the " << name << " is up";
    EXPECT_TRUE(any_drawn<gadgets::PhoneChip>(w)) << "the phone's chip is up";
    EXPECT_TRUE(any_drawn<gadgets::DareChip>(w)) << "the dare's chip is up";
    EXPECT_TRUE(any_drawn<delivery::InboundChip>(w)) << "the delivery's chip is up";
    EXPECT_TRUE(any_drawn<hud::ResChip>(w)) << "the resources' chips are up";
    EXPECT_TRUE(any_drawn<daily::DailyChip>(w)) << "the day's challenge is up";
    EXPECT_TRUE(any_drawn<gnomes::RadarChip>(w)) << "the gnome radar is up";
    expect_compass_labels_apart(w, "building");
    keep_shot(game, "hud_layout_building");
    w.resource_mut<building::BuildMode>()->active = false;

    // On foot, looking at the longest vehicle there is, while the longest popups rise.
    despawn_all<audio::RadioToast>(w);
    {
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        commands.entity(truck).despawn();
        queue.apply(w);
    }
    vehicle_in_sight(game, kLongVehicle);
    long_popups_up(game);
    watched = watch_apart(game, 40, "on foot");
    EXPECT_EQ(watched.most_popups, 2u);
    EXPECT_TRUE(saw(watched, "aim hint")) << "on foot: the aim hint is up";
    expect_compass_labels_apart(w, "on foot");
    keep_shot(game, "hud_layout_on_foot");

    // At the wheel by the start of the longest time trial, with the same chips and lines, the
    // chips popping in again.
    races::Races& races = *w.resource_mut<races::Races>();
    ASSERT_FALSE(races.tracks.empty());
    std::string track_name = std::exchange(races.tracks[0].name, std::string(kLongTrack));
    const glm::vec3 gate = races.tracks[0].start;
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::PickupTruck, gate + glm::vec3(0.0f, 0.0f, 4.0f),
                                         game.ground(gate.x, gate.z + 4.0f), 0.0f);
    game.drive(car);
    game.frames(3);
    chips_up(game, booth.booth);
    log_up(game);
    long_popups_up(game);
    watched = watch_apart(game, 40, "at the wheel");
    for (const char* name : {"vehicle panel", "log", "popup", "compass"})
        EXPECT_TRUE(saw(watched, name)) << "at the wheel: the " << name << " is up";
    EXPECT_TRUE(any_drawn<races::RaceChip>(w)) << "the time trial's chip is up";
    EXPECT_TRUE(any_drawn<daily::DailyChip>(w)) << "the day's challenge is up";
    expect_compass_labels_apart(w, "at the wheel");
    keep_shot(game, "hud_layout_driving");

    w.resource_mut<races::Races>()->tracks[0].name = std::move(track_name);
    booth.remove(w);
}

TEST_F(HudGameGl, ATallStatusColumnALongWarningASlidingTaskCardAndAKnownIssueCardStayApart) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    as_play_starts(game);
    Booth booth(w);
    chips_up(game, booth.booth);
    // A task arrives and its card slides in; a long warning goes up beside the column.
    tasks::Tasks& list = *w.resource_mut<tasks::Tasks>();
    tasks::Task task;
    task.title = "Deliver the bathtub to " + std::string(kLongTrack);
    task.description = "Somebody ordered it. Nobody knows who.";
    task.id = list.next_id++;
    task.reward = 1250;
    list.tasks.push_back(task);
    game.send(common::Notify{"YOUR VEHICLE IS ON FIRE. CONSIDER LEAVING (F).", 3});
    Watched watched = watch_apart(game, 24, "the tall column");
    EXPECT_TRUE(saw(watched, "task card")) << "the task's card is up";
    EXPECT_TRUE(saw(watched, "warning")) << "the warning is up";
    keep_shot(game, "hud_layout_column");

    // The known-issue card of the kraken, whose long line wraps: its lines stand apart, each
    // within its own box, all the way through its pop.
    glitches::Glitches& g = *w.resource_mut<glitches::Glitches>();
    g.issue_queue.clear();
    g.issue_card_time = 0.0f;
    g.issue_queue.push_back(2);
    for (int f = 1; f <= 16; ++f) {
        game.frames(1);
        std::vector<Panel> lines;
        w.query<eng::Entity, const glitches::ToastLine&, const ui::ComputedText&>().each(
            [&](eng::Entity e, const glitches::ToastLine& line, const ui::ComputedText& text) {
                if (!drawn(w, e)) return;
                const ui::NodeLayout& box = w.get<ui::ComputedNode>(e)->layout;
                const ui::Rect glyphs = lines_box(box, text);
                EXPECT_LE(glyphs.max.y, content_box(box).max.y + 0.5f)
                    << "frame " << f << ": line " << int(line.role) << " runs out of its box";
                lines.push_back({"line " + std::to_string(line.role), glyphs});
            });
        if (f == 16) {
            EXPECT_EQ(lines.size(), 4u) << "the card is up";
        }
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (std::size_t j = i + 1; j < lines.size(); ++j)
                EXPECT_FALSE(overlap(lines[i].rect, lines[j].rect))
                    << "frame " << f << ": " << describe(lines[i]) << " runs into " << describe(lines[j]);
    }
    g.issue_queue.clear();
    std::erase_if(w.resource_mut<tasks::Tasks>()->tasks, [&](const tasks::Task& t) { return t.id == task.id; });
    booth.remove(w);
}
