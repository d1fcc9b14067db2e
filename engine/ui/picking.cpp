#include "engine/ui/pointer_memory.h"

#include <algorithm>

namespace eng::ui {
namespace {

// How far above a picked node its button may lie; deeper trees are not built.
constexpr int kMaxButtonDepth = 64;

// Whether the node, laid out and placed so, has the point in its box (its visibility aside).
bool under(const ComputedNode& n, const UiGlobalTransform& g, glm::vec2 point) {
    const NodeLayout& l = n.layout;
    if (!l.displayed || l.size.x <= 0.0f || l.size.y <= 0.0f) return false;
    if (l.clip && !l.clip->contains(point)) return false;
    // Into the node's own frame, so rotated and scaled nodes pick as drawn, and nodes on
    // their way in pick where they will rest.
    const glm::vec3 local = glm::inverse(g.resting) * glm::vec3(point, 1.0f);
    const glm::vec2 half = l.size * 0.5f;
    return !(local.x < -half.x || local.x >= half.x || local.y < -half.y || local.y >= half.y);
}

PointerMemory::Kept keep(const World& w, Entity e) {
    if (!w.alive(e)) return {e, false, 0};
    return {e, true, w.location(e).table};
}

// Whether the entity is as alive as it was and in the same table (no component came or went).
bool stands(const World& w, const PointerMemory::Kept& k) {
    if (!w.alive(k.e)) return !k.alive;
    return k.alive && w.location(k.e).table == k.table;
}

// shown(), keeping every entity it looks at.
bool shown_noting(const World& w, Entity e, std::vector<PointerMemory::Kept>& climbed) {
    for (int depth = 0; depth < 256 && w.alive(e); ++depth) {
        climbed.push_back(keep(w, e));
        if (const InheritedVisibility* v = w.get<InheritedVisibility>(e)) return v->visible;
        const ChildOf* up = w.get<ChildOf>(e);
        if (!up) return true;
        e = up->parent;
    }
    return true;
}

// With `memory`, every node under the point and every entity its visibility is looked up on
// are kept in it.
void pick_into(World& w, glm::vec2 point, PickScratch& scratch, std::vector<Entity>& out, PointerMemory* memory) {
    using Candidate = PickScratch::Candidate;
    std::vector<Candidate>& hits = scratch.hits;
    hits.clear();
    out.clear();
    {
        auto q = w.query<Entity, const ComputedNode&, const UiGlobalTransform&>();
        q.each([&](Entity e, const ComputedNode& n, const UiGlobalTransform& g) {
            // Visibility last, as it climbs the node's ancestors: most nodes lie away from the pointer.
            if (!under(n, g, point)) return;
            if (memory) memory->under.push_back(keep(w, e));
            if (!(memory ? shown_noting(w, e, memory->climbed) : shown(w, e))) return;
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

void interact(World& w, std::optional<glm::vec2> cursor, bool held, bool just_pressed, PickScratch& scratch,
              PointerMemory* memory) {
    // The pointer over a button's label, icon or any other part of it is over the button: each
    // picked node stands for itself, or for the nearest ancestor that reacts to the pointer.
    std::vector<Entity>& hovered = scratch.hovered;
    hovered.clear();
    if (cursor) {
        pick_into(w, *cursor, scratch, scratch.picked, memory);
        for (Entity e : scratch.picked) {
            Entity at = e;
            for (int depth = 0; depth < kMaxButtonDepth; ++depth) {
                if (memory) memory->climbed.push_back(keep(w, at));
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

// Whether a pass with these inputs would leave everything as it is. The last full pass left
// each interaction as its inputs give it, and a second pass over the same ones gives the same:
// so it holds when the pointer and the button are as they were, no interaction was written
// since (by that pass or anyone), and nothing that pass read changed: no node it found under
// the pointer moved, went, changed its picking or stopped showing, nothing its visibility and
// buttons were looked up on changed or was relinked, and no node changed that is under the
// pointer now.
bool still(World& w, const PointerMemory& memory, std::optional<glm::vec2> cursor, bool held, bool just_pressed) {
    if (!memory.valid || cursor != memory.cursor || held != memory.held || just_pressed != memory.just_pressed)
        return false;
    if (!w.query<Entity, Changed<Interaction>>(memory.seen).empty()) return false;
    for (const PointerMemory::Kept& k : memory.under)
        if (!stands(w, k)) return false;
    const Tick now = w.change_tick();
    const auto changed = [&](Entity e, TypeId id) {
        const World::ComponentRef r = w.component_ref(e, id);
        return r.value && tick_is_newer(*r.changed, memory.seen, now);
    };
    const TypeId link = type_id<ChildOf>(), visibility = type_id<InheritedVisibility>();
    for (const PointerMemory::Kept& k : memory.climbed) {
        if (!stands(w, k)) return false;
        if (k.alive && (changed(k.e, link) || changed(k.e, visibility))) return false;
    }
    auto nodes = w.query<const ComputedNode&, const UiGlobalTransform&>();
    const auto matters = [&](Entity e) {
        for (const PointerMemory::Kept& k : memory.under)
            if (k.e == e) return true;
        if (!cursor) return false;
        const auto node = nodes.get(e);
        return node && under(std::get<0>(*node), std::get<1>(*node), *cursor);
    };
    bool moved = false;
    const auto look = [&](Entity e) { moved = moved || matters(e); };
    w.query<Entity, Changed<ComputedNode>>(memory.seen).each(look);
    if (!moved) w.query<Entity, Changed<UiGlobalTransform>>(memory.seen).each(look);
    if (!moved) w.query<Entity, Changed<Pickable>>(memory.seen).each(look);
    return !moved;
}

}  // namespace

void pick_nodes(World& w, glm::vec2 point, PickScratch& scratch, std::vector<Entity>& out) {
    pick_into(w, point, scratch, out, nullptr);
}

std::vector<Entity> pick_nodes(World& w, glm::vec2 point) {
    PickScratch scratch;
    std::vector<Entity> out;
    pick_nodes(w, point, scratch, out);
    return out;
}

void update_interactions(World& w, std::optional<glm::vec2> cursor, bool held, bool just_pressed,
                         PickScratch& scratch) {
    interact(w, cursor, held, just_pressed, scratch, nullptr);
}

void update_interactions(World& w, std::optional<glm::vec2> cursor, bool held, bool just_pressed) {
    PickScratch scratch;
    update_interactions(w, cursor, held, just_pressed, scratch);
}

bool update_interactions_kept(World& w, std::optional<glm::vec2> cursor, bool held, bool just_pressed,
                              PickScratch& scratch, PointerMemory& memory, Tick tick) {
    if (still(w, memory, cursor, held, just_pressed)) return false;
    memory.under.clear();
    memory.climbed.clear();
    interact(w, cursor, held, just_pressed, scratch, &memory);
    memory.valid = true;
    memory.seen = tick;
    memory.cursor = cursor;
    memory.held = held;
    memory.just_pressed = just_pressed;
    return true;
}

}  // namespace eng::ui
