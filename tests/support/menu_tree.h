#pragma once
// Reading a built menu page back in tree order: the children of a node, a button's label
// and action, every text under a node.
#include <optional>
#include <string>
#include <vector>

#include "engine/ecs.h"
#include "engine/ui.h"
#include "menu_state/menu_state.h"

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

}  // namespace test
