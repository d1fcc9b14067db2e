// The HUD's panels side by side in the whole game: at the start of play, with a notice of
// every kind, a reward stamp, the radio's song card and the frame counter up at once, no two
// panels cover each other, on the game's own window and on a 1920 × 1080 one; with the key
// help open too, and with the map open, beside its legend. And with the longest texts the game
// writes in its chips, prompts and lines (the phone, the dare, a delivery, a time trial, the
// aim hint, a trophy, the way to a waypoint, the build panel beside a full log), building, on
// foot and at the wheel, nothing covers anything else, nothing leaves the window and no two
// compass labels meet. With QUILL_SHOT_DIR set the pictures are kept there:
// hud_layout_1600x900.png, hud_layout_1920x1080.png, hud_layout_help.png, hud_layout_map.png,
// hud_layout_building.png, hud_layout_on_foot.png and hud_layout_driving.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/radio.h"
#include "building/building.h"
#include "camera/camera.h"
#include "common/common.h"
#include "delivery/delivery.h"
#include "delivery_state/delivery_state.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "feedback/feedback.h"
#include "gadgets/gadgets.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "player_state/player_state.h"
#include "races/races.h"
#include "settings/settings.h"
#include "settings_values/settings_values.h"
#include "support/game.h"
#include "support/hud_game.h"
#include "support/picture.h"
#include "trophies/trophies.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"
#include "waypoint/waypoint.h"

namespace {

namespace ui = eng::ui;

struct Panel {
    std::string name;
    ui::Rect rect;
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

eng::Entity parent_of(eng::World& w, eng::Entity e) { return w.get<eng::ChildOf>(e)->parent; }
eng::Entity first_child(eng::World& w, eng::Entity e) { return w.get<eng::Children>(e)->list.at(0); }

// Every panel on screen now, as the layout placed it. Strips that span the window to centre
// what they hold (the warning, the combo row, the radio card, the stamp) count by what they hold.
std::vector<Panel> panels_on_screen(eng::World& w) {
    std::vector<Panel> out;
    const auto add = [&](std::string name, eng::Entity e) {
        if (drawn(w, e)) out.push_back({std::move(name), w.get<ui::ComputedNode>(e)->layout.rect()});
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
    // down, so it counts by the panels and chips it stacks.
    w.query<eng::Entity, eng::With<hud::HudColumn>>().each([&](eng::Entity column) {
        std::size_t i = 0;
        const auto add_status = [&](eng::Entity e) { add("status " + std::to_string(i++), e); };
        for (const eng::Entity e : w.get<eng::Children>(column)->list) {
            if (!w.get<hud::LabelStack>(e)) {
                add_status(e);
                continue;
            }
            if (const eng::Children* chips = w.get<eng::Children>(e))
                for (const eng::Entity chip : chips->list) add_status(chip);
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

std::string describe(const Panel& p) {
    return p.name + " (" + std::to_string(int(p.rect.min.x)) + ", " + std::to_string(int(p.rect.min.y)) + ")-(" +
           std::to_string(int(p.rect.max.x)) + ", " + std::to_string(int(p.rect.max.y)) + ")";
}

void expect_apart(const std::vector<Panel>& panels, glm::vec2 window, const std::string& where) {
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const ui::Rect& r = panels[i].rect;
        EXPECT_TRUE(r.min.x >= 0.0f && r.min.y >= 0.0f && r.max.x <= window.x && r.max.y <= window.y)
            << where << ": " << describe(panels[i]) << " leaves the window";
        for (std::size_t j = i + 1; j < panels.size(); ++j)
            EXPECT_FALSE(overlap(r, panels[j].rect))
                << where << ": " << describe(panels[i]) << " covers " << describe(panels[j]);
    }
}

bool has(const std::vector<Panel>& panels, std::string_view name) {
    return std::any_of(panels.begin(), panels.end(), [&](const Panel& p) { return p.name.starts_with(name); });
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

// Fresh notices on a screen that the last ones have left: a popup rises through the middle of
// the screen on its way out.
void everything_up(test::Game& game) {
    eng::World& w = game.world();
    {
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        w.query<eng::Entity, eng::With<hud::Popup>>().each([&](eng::Entity e) { commands.entity(e).despawn(); });
        queue.apply(w);
    }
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
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    // The radio shows one card at a time.
    w.query<eng::Entity, eng::With<audio::RadioToast>>().each([&](eng::Entity e) { commands.entity(e).despawn(); });
    audio::spawn_now_playing_card(commands, "Ballad of the Lost Wheel", "Radio Dorvel");
    queue.apply(w);
    game.frames(12);  // the stamp has landed, the card has popped up
}

// Where a node is drawn: its laid-out box about its centre, moved by its transform.
ui::Rect drawn_rect(eng::World& w, eng::Entity e) {
    const glm::vec2 size = w.get<ui::ComputedNode>(e)->layout.size;
    const glm::vec2 centre = w.get<ui::UiGlobalTransform>(e)->transform_point(glm::vec2(0.0f));
    return {centre - size * 0.5f, centre + size * 0.5f};
}

// The compass's labels shown now: none meets another, and all stay on the strip.
void expect_compass_labels_apart(eng::World& w, const std::string& where) {
    std::optional<ui::Rect> strip;
    w.query<eng::Entity, eng::With<hud::Compass>>().each(
        [&](eng::Entity e) { strip = w.get<ui::ComputedNode>(e)->layout.rect(); });
    ASSERT_TRUE(strip);
    std::vector<Panel> labels;
    w.query<eng::Entity, const hud::CompassMarkText&, const ui::Text&>().each(
        [&](eng::Entity e, const hud::CompassMarkText&, const ui::Text& text) {
            if (drawn(w, e)) labels.push_back({"compass label \"" + text.text + "\"", drawn_rect(w, e)});
        });
    EXPECT_GE(labels.size(), 2u) << where << ": the marks' labels are up";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const ui::Rect& r = labels[i].rect;
        EXPECT_TRUE(r.min.x >= strip->min.x && r.max.x <= strip->max.x)
            << where << ": " << describe(labels[i]) << " runs off the compass";
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(overlap(r, labels[j].rect))
                << where << ": " << describe(labels[i]) << " runs into " << describe(labels[j]);
    }
}

// The longest names the game gives: a race between the two longest town names, the longest
// vehicle, the longest trophy.
constexpr std::string_view kLongTrack = "Sufficient Creek to Factory District 7 Dash";
constexpr vehicles::VehicleKind kLongVehicle = vehicles::VehicleKind::Bathtub;

// A delivery of the longest vehicle on its way, a booth ringing 134 m off, a dare to the
// longest town and a waypoint to the longest race, all ahead on the compass; then the resource
// chips, once the others stand, as a player's first wood and stone come after them.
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

void clear_popups(eng::World& w) {
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    w.query<eng::Entity, eng::With<hud::Popup>>().each([&](eng::Entity e) { commands.entity(e).despawn(); });
    queue.apply(w);
}

// The longest trophy's pay and the way to the longest race, on a screen the last popups left.
void popups_up(test::Game& game) {
    clear_popups(game.world());
    game.send(common::Notify{"+$100 TROPHY: Most Wanted (Dorvel Edition)", 1});
    game.send(common::Notify{"OFF TO " + std::string(kLongTrack) + " (1.2 km): FOLLOW THE PURPLE ARROWS", 1});
}

template <typename Marker>
bool any_drawn(eng::World& w) {
    bool found = false;
    w.query<eng::Entity, eng::With<Marker>>().each([&](eng::Entity e) { found = found || drawn(w, e); });
    return found;
}

// The panels once the second popup has found room below the first: it waits while the first
// still stands on its lines.
std::vector<Panel> two_popups_up(test::Game& game) {
    std::vector<Panel> panels;
    for (int i = 0; i < 80 && !has(panels, "popup 1"); ++i) {
        game.frames(1);
        panels = panels_on_screen(game.world());
    }
    return panels;
}

void clear_radio_cards(eng::World& w) {
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    w.query<eng::Entity, eng::With<audio::RadioToast>>().each([&](eng::Entity e) { commands.entity(e).despawn(); });
    queue.apply(w);
}

}  // namespace

TEST_F(HudGameGl, NoTwoPanelsCoverEachOtherWithNoticesARewardAndTheRadioCardUp) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    for (const glm::uvec2 size : {glm::uvec2(1600, 900), glm::uvec2(1920, 1080)}) {
        resize(game, size);
        everything_up(game);
        const std::string where = std::to_string(size.x) + "x" + std::to_string(size.y);
        const std::vector<Panel> panels = panels_on_screen(w);
        for (const char* name : {"combo", "banner", "warning", "popup", "log", "stamp", "radio card", "frame counter",
                                 "hotbar info", "hotbar slots", "shortcut strip", "clock", "minimap", "compass"})
            EXPECT_TRUE(has(panels, name)) << where << ": the " << name << " is up";
        expect_apart(panels, glm::vec2(size), where);
        if (const std::optional<eng::Screenshot> shot = game.shot("hud_layout_" + where)) {
            test::keep_picture(*shot, "hud_layout_" + where);
        }
    }

    // The key help over the same scene: whole, and clear of the rest.
    resize(game, {1600, 900});
    everything_up(game);
    w.resource_mut<hud::HudState>()->help_open = true;
    game.frames(3);
    const std::vector<Panel> panels = panels_on_screen(w);
    EXPECT_TRUE(has(panels, "key help"));
    expect_apart(panels, glm::vec2(1600, 900), "with the key help");
    if (const std::optional<eng::Screenshot> shot = game.shot("hud_layout_help")) test::keep_picture(*shot, "hud_layout_help");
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
        if (drawn(w, e)) map.push_back({"legend", w.get<ui::ComputedNode>(e)->layout.rect()});
    });
    w.query<eng::Entity, eng::With<hud::MinimapFrame>>().each(
        [&](eng::Entity e) { map.push_back({"map", w.get<ui::ComputedNode>(e)->layout.rect()}); });
    ASSERT_EQ(map.size(), 2u) << "the legend is up beside the map";
    expect_apart(map, glm::vec2(1600, 900), "the map open");
    if (const std::optional<eng::Screenshot> shot = game.shot("hud_layout_map")) test::keep_picture(*shot, "hud_layout_map");
    game.tap(eng::KeyCode::KeyM);
    game.frames(2);
    w.resource_mut<settings::Settings>()->show_fps = false;
    w.resource_mut<player::PlayerState>()->hotbar.reset();
}

TEST_F(HudGameGl, NoChipPromptOrLineCoversAnotherWithTheLongestTextsOnFootAndAtTheWheel) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    resize(game, {1600, 900});
    // A booth of the test's own, as the street's go up only once the player walks the towns.
    const eng::Entity lamp = w.spawn(eng::Transform{}, eng::Visibility{});
    const eng::Entity booth = w.spawn(eng::Transform{}, gadgets::PhoneBooth{lamp, 0.0f, 1.0f},
                                      common::Hint{"G: answer the phone"});
    chips_up(game, booth);

    // Building, with a full log beside the build panel and the chips all up.
    log_up(game);
    w.resource_mut<building::BuildMode>()->active = true;
    game.frames(8);
    // A song may change meanwhile; the popups of the walk here are gone.
    clear_radio_cards(w);
    clear_popups(w);
    game.frames(1);
    std::vector<Panel> panels = panels_on_screen(w);
    for (const char* name : {"build panel", "log", "compass"})
        EXPECT_TRUE(has(panels, name)) << "building: the " << name << " is up";
    EXPECT_TRUE(any_drawn<gadgets::PhoneChip>(w)) << "the phone's chip is up";
    EXPECT_TRUE(any_drawn<gadgets::DareChip>(w)) << "the dare's chip is up";
    EXPECT_TRUE(any_drawn<delivery::InboundChip>(w)) << "the delivery's chip is up";
    EXPECT_TRUE(any_drawn<hud::ResChip>(w)) << "the resources' chips are up";
    expect_apart(panels, {1600.0f, 900.0f}, "building");
    expect_compass_labels_apart(w, "building");
    if (const std::optional<eng::Screenshot> shot = game.shot("hud_layout_building"))
        test::keep_picture(*shot, "hud_layout_building");
    w.resource_mut<building::BuildMode>()->active = false;

    // On foot, looking at the longest vehicle there is, held still in the line of sight a few
    // metres past the body, while the popups rise.
    const camera::CamRig& rig = *w.resource<camera::CamRig>();
    const glm::vec3 sight = glm::normalize(rig.look - rig.eye);
    const glm::vec3 spot = rig.eye + sight * (glm::length(rig.look - rig.eye) + 3.0f);
    const eng::Entity tub = game.vehicle(kLongVehicle, spot, spot.y - 0.6f, 0.0f);
    *w.get_mut<eng::RigidBody>(tub) = eng::RigidBody::Kinematic;
    popups_up(game);
    panels = two_popups_up(game);
    for (const char* name : {"popup 1", "aim hint", "compass"})
        EXPECT_TRUE(has(panels, name)) << "on foot: the " << name << " is up";
    expect_apart(panels, {1600.0f, 900.0f}, "on foot");
    expect_compass_labels_apart(w, "on foot");
    if (const std::optional<eng::Screenshot> shot = game.shot("hud_layout_on_foot"))
        test::keep_picture(*shot, "hud_layout_on_foot");

    // At the wheel by the start of the longest time trial, with the same chips and lines.
    races::Races& races = *w.resource_mut<races::Races>();
    ASSERT_FALSE(races.tracks.empty());
    std::string track_name = std::exchange(races.tracks[0].name, std::string(kLongTrack));
    const glm::vec3 gate = races.tracks[0].start;
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::PickupTruck, gate + glm::vec3(0.0f, 0.0f, 4.0f),
                                         game.ground(gate.x, gate.z + 4.0f), 0.0f);
    game.drive(car);
    game.frames(3);
    chips_up(game, booth);
    log_up(game);
    popups_up(game);
    panels = two_popups_up(game);
    for (const char* name : {"vehicle panel", "log", "popup 1", "compass"})
        EXPECT_TRUE(has(panels, name)) << "at the wheel: the " << name << " is up";
    EXPECT_TRUE(any_drawn<races::RaceChip>(w)) << "the time trial's chip is up";
    expect_apart(panels, {1600.0f, 900.0f}, "at the wheel");
    expect_compass_labels_apart(w, "at the wheel");
    if (const std::optional<eng::Screenshot> shot = game.shot("hud_layout_driving"))
        test::keep_picture(*shot, "hud_layout_driving");

    w.resource_mut<gadgets::GadgetState>()->dare.reset();
    w.resource_mut<races::Races>()->tracks[0].name = std::move(track_name);
    w.despawn(booth);
    w.despawn(lamp);
}
