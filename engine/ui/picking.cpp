#include "engine/ui/nodes.h"

#include <algorithm>

namespace eng::ui {
namespace {

// How far above a picked node its button may lie; deeper trees are not built.
constexpr int kMaxButtonDepth = 64;

}  // namespace

void pick_nodes(World& w, glm::vec2 point, PickScratch& scratch, std::vector<Entity>& out) {
    using Candidate = PickScratch::Candidate;
    std::vector<Candidate>& hits = scratch.hits;
    hits.clear();
    out.clear();
    {
        auto q = w.query<Entity, const ComputedNode&, const UiGlobalTransform&>();
        q.each([&](Entity e, const ComputedNode& n, const UiGlobalTransform& g) {
            const NodeLayout& l = n.layout;
            if (!l.displayed || l.size.x <= 0.0f || l.size.y <= 0.0f) return;
            if (l.clip && !l.clip->contains(point)) return;
            // Into the node's own frame, so rotated and scaled nodes pick as drawn, and nodes on
            // their way in pick where they will rest.
            const glm::vec3 local = glm::inverse(g.resting) * glm::vec3(point, 1.0f);
            const glm::vec2 half = l.size * 0.5f;
            if (local.x < -half.x || local.x >= half.x || local.y < -half.y || local.y >= half.y) return;
            // Last, as it climbs the node's ancestors: most nodes lie away from the pointer.
            if (!shown(w, e)) return;
            hits.push_back({n.stack_index, e});
        });
    }
    std::sort(hits.begin(), hits.end(), [](const Candidate& a, const Candidate& b) { return a.stack > b.stack; });
    for (const Candidate& c : hits) {
        const Pickable p = w.get<Pickable>(c.e) ? *w.get<Pickable>(c.e) : Pickable{};
        if (p.is_hoverable) out.push_back(c.e);
        if (p.should_block_lower) break;
    }
}

std::vector<Entity> pick_nodes(World& w, glm::vec2 point) {
    PickScratch scratch;
    std::vector<Entity> out;
    pick_nodes(w, point, scratch, out);
    return out;
}

void update_interactions(World& w, std::optional<glm::vec2> cursor, bool held, bool just_pressed,
                         PickScratch& scratch) {
    // The pointer over a button's label, icon or any other part of it is over the button: each
    // picked node stands for itself, or for the nearest ancestor that reacts to the pointer.
    std::vector<Entity>& hovered = scratch.hovered;
    hovered.clear();
    if (cursor) {
        pick_nodes(w, *cursor, scratch, scratch.picked);
        for (Entity e : scratch.picked) {
            Entity at = e;
            for (int depth = 0; depth < kMaxButtonDepth; ++depth) {
                if (w.get<Interaction>(at)) {
                    if (std::find(hovered.begin(), hovered.end(), at) == hovered.end()) hovered.push_back(at);
                    break;
                }
                const ChildOf* up = w.get<ChildOf>(at);
                if (!up) break;
                at = up->parent;
            }
        }
    }

    std::vector<Entity>& nodes = scratch.nodes;
    nodes.clear();
    {
        auto q = w.query<Entity, const Interaction&>();
        q.each([&](Entity e, const Interaction&) { nodes.push_back(e); });
    }
    for (Entity e : nodes) {
        const Interaction now = *w.get<Interaction>(e);
        const bool over = std::find(hovered.begin(), hovered.end(), e) != hovered.end();
        Interaction next = Interaction::None;
        if (now == Interaction::Pressed && held && !just_pressed) next = Interaction::Pressed;
        else if (over) next = just_pressed ? Interaction::Pressed : Interaction::Hovered;
        if (next != now) *w.get_mut<Interaction>(e) = next;
    }
}

void update_interactions(World& w, std::optional<glm::vec2> cursor, bool held, bool just_pressed) {
    PickScratch scratch;
    update_interactions(w, cursor, held, just_pressed, scratch);
}

}  // namespace eng::ui
