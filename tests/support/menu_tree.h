#pragma once
// Reading a built menu page back in tree order: the children of a node, a button's label
// and action, every text under a node.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_settings.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/ui.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"
#include "settings_values/settings_values.h"

namespace test {

struct MenuTree {
    eng::World& world;

    std::vector<eng::Entity> children(eng::Entity e) const {
        const eng::Children* c = world.get<eng::Children>(e);
        return c ? c->list : std::vector<eng::Entity>{};
    }
    std::optional<std::string> text(eng::Entity e) const {
        const eng::ui::Text* t = world.get<eng::ui::Text>(e);
        return t ? std::optional<std::string>(t->text) : std::nullopt;
    }
    // Buttons hold their label in their first child.
    std::string label(eng::Entity button) const {
        const std::vector<eng::Entity> kids = children(button);
        return kids.empty() ? std::string() : text(kids[0]).value_or("");
    }
    std::optional<menu::MenuAction> action(eng::Entity e) const {
        const menu::MenuAction* a = world.get<menu::MenuAction>(e);
        return a ? std::optional<menu::MenuAction>(*a) : std::nullopt;
    }
    // Every text under `e` (itself included), depth first.
    std::vector<std::string> texts(eng::Entity e) const {
        std::vector<std::string> out;
        collect(e, [&](eng::Entity n) {
            if (std::optional<std::string> t = text(n)) out.push_back(*t);
        });
        return out;
    }
    // Where the laid-out text `text` is shown, if anywhere.
    std::optional<eng::ui::Rect> shown_rect(std::string_view text) const {
        std::optional<eng::ui::Rect> found;
        world.query<const eng::ui::Text&, const eng::ui::ComputedNode&>().each(
            [&](const eng::ui::Text& t, const eng::ui::ComputedNode& n) {
                if (t.text == text && n.layout.displayed) found = n.layout.rect();
            });
        return found;
    }
    // Every action carried under `e`, depth first.
    std::vector<menu::MenuAction> actions(eng::Entity e) const {
        std::vector<menu::MenuAction> out;
        collect(e, [&](eng::Entity n) {
            if (std::optional<menu::MenuAction> a = action(n)) out.push_back(*a);
        });
        return out;
    }

private:
    template <typename F>
    void collect(eng::Entity e, F&& visit) const {
        visit(e);
        for (eng::Entity child : children(e)) collect(child, visit);
    }
};

// The menu's rebuild and pulse over a bare world with what the pages read: the tree is built
// by commands, as in the game.
struct MenuPageApp {
    eng::App app;
    MenuTree tree{app.world()};

    MenuPageApp() {
        app.insert_resource(menu::MenuState{});
        app.insert_resource(economy::Stats{});
        app.insert_resource(audio::AudioSettings{});
        app.insert_resource(settings::Settings{});
        app.add_systems(eng::Update, eng::systems<menu::rebuild_menu, menu::pulse_pressed_button>());
    }
    menu::MenuState& state() { return *app.world().resource_mut<menu::MenuState>(); }
    void show(std::uint8_t screen) {
        state().screen = screen;
        state().rebuild = true;
        app.update();
    }
    template <typename Marker>
    std::vector<eng::Entity> marked() {
        std::vector<eng::Entity> out;
        app.world().query<eng::Entity, const Marker&>().each([&](eng::Entity e, const Marker&) { out.push_back(e); });
        return out;
    }
    std::vector<eng::Entity> with_root() { return marked<menu::MenuRoot>(); }
    std::vector<eng::Entity> panels() { return marked<menu::MenuScroll>(); }
    // The page's one scrolling panel.
    eng::Entity panel() {
        const std::vector<eng::Entity> all = panels();
        EXPECT_EQ(all.size(), 1u);
        return all.at(0);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        app.world().query<const eng::ui::Text&>().each([&](const eng::ui::Text& t) { out.push_back(t.text); });
        return out;
    }
    std::optional<eng::Entity> text(std::string_view wanted) {
        std::optional<eng::Entity> found;
        app.world().query<eng::Entity, const eng::ui::Text&>().each([&](eng::Entity e, const eng::ui::Text& t) {
            if (t.text == wanted) found = e;
        });
        return found;
    }
    bool shows(std::string_view wanted) { return text(wanted).has_value(); }
};

}  // namespace test
