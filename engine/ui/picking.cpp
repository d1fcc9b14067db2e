#include "engine/ui/nodes.h"

#include <algorithm>
#include <unordered_set>

namespace eng::ui {
namespace {

// How far above a picked node its button may lie; deeper trees are not built.
constexpr int kMaxButtonDepth = 64;

}  // namespace

std::vector<Entity> pick_nodes(World& w, glm::vec2 point) {
    struct Candidate {
        std::uint32_t stack;
        Entity e;
    };
    std::vector<Candidate> hits;
    {
        auto q = w.query<Entity, const ComputedNode&, const UiGlobalTransform&>();
        q.each([&](Entity e, const ComputedNode& n, const UiGlobalTransform& g) {
            const NodeLayout& l = n.layout;
            if (!l.displayed || !shown(w, e) || l.size.x <= 0.0f || l.size.y <= 0.0f) return;
            if (l.clip && !l.clip->contains(point)) return;
            // Into the node's own frame, so rotated and scaled nodes pick as drawn, and nodes on
            // their way in pick where they will rest.
            const glm::vec3 local = glm::inverse(g.resting) * glm::vec3(point, 1.0f);
            const glm::vec2 half = l.size * 0.5f;
            if (local.x < -half.x || local.x >= half.x || local.y < -half.y || local.y >= half.y) return;
            hits.push_back({n.stack_index, e});
        });
    }
    std::sort(hits.begin(), hits.end(), [](const Candidate& a, const Candidate& b) { return a.stack > b.stack; });
    std::vector<Entity> out;
    for (const Candidate& c : hits) {
        const Pickable p = w.get<Pickable>(c.e) ? *w.get<Pickable>(c.e) : Pickable{};
        if (p.is_hoverable) out.push_back(c.e);
        if (p.should_block_lower) break;
    }
    return out;
}

void update_interactions(World& w, std::optional<glm::vec2> cursor, bool held, bool just_pressed) {
    // The pointer over a button's label, icon or any other part of it is over the button: each
    // picked node stands for itself, or for the nearest ancestor that reacts to the pointer.
    std::unordered_set<Entity> hovered;
    if (cursor)
        for (Entity e : pick_nodes(w, *cursor)) {
            Entity at = e;
            for (int depth = 0; depth < kMaxButtonDepth; ++depth) {
                if (w.get<Interaction>(at)) {
                    hovered.insert(at);
                    break;
                }
                const ChildOf* up = w.get<ChildOf>(at);
                if (!up) break;
                at = up->parent;
            }
        }

    std::vector<Entity> nodes;
    {
        auto q = w.query<Entity, const Interaction&>();
        q.each([&](Entity e, const Interaction&) { nodes.push_back(e); });
    }
    for (Entity e : nodes) {
        const Interaction now = *w.get<Interaction>(e);
        const bool over = hovered.contains(e);
        Interaction next = Interaction::None;
        if (now == Interaction::Pressed && held && !just_pressed) next = Interaction::Pressed;
        else if (over) next = just_pressed ? Interaction::Pressed : Interaction::Hovered;
        if (next != now) *w.get_mut<Interaction>(e) = next;
    }
}

}  // namespace eng::ui
