// The HUD's panels side by side in the whole game: at the start of play, with a notice of
// every kind, a reward stamp, the radio's song card and the frame counter up at once, no two
// panels cover each other, on the game's own window and on a 1920 × 1080 one; with the key
// help open too, and with the map open, beside its legend. With QUILL_SHOT_DIR set the pictures are kept there: hud_layout_1600x900.png,
// hud_layout_1920x1080.png, hud_layout_help.png and hud_layout_map.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "audio/radio.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "player_state/player_state.h"
#include "settings/settings.h"
#include "settings_values/settings_values.h"
#include "support/game.h"
#include "support/hud_game.h"
#include "support/picture.h"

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
