#pragma once
// Parent and child links. Insert `ChildOf` on a child; the parent's `Children` list follows.
#include <algorithm>
#include <vector>

#include "engine/ecs/world.h"

namespace eng {

struct Children {
    std::vector<Entity> list;

    auto begin() const { return list.begin(); }
    auto end() const { return list.end(); }
    std::size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
};

struct ChildOf {
    Entity parent;

    static void on_insert(World& w, Entity child) {
        const Entity parent = w.get<ChildOf>(child)->parent;
        if (!w.alive(parent)) return;
        if (Children* ch = w.get_mut<Children>(parent)) {
            if (std::find(ch->list.begin(), ch->list.end(), child) == ch->list.end()) ch->list.push_back(child);
        } else {
            w.insert(parent, Children{{child}});
        }
    }
    static void on_remove(World& w, Entity child) {
        const Entity parent = w.get<ChildOf>(child)->parent;
        Children* ch = w.get_mut<Children>(parent);
        if (!ch) return;
        ch->list.erase(std::remove(ch->list.begin(), ch->list.end(), child), ch->list.end());
        if (ch->list.empty()) w.remove<Children>(parent);
    }
};

}  // namespace eng
