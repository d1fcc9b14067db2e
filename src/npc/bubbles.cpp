// Speech bubbles on screen: aged, hidden out of sight, placed without overlaps over their speakers.
#include <algorithm>
#include <array>
#include <numbers>

#include "npc/speech.h"

namespace npc {
namespace {

namespace ui = eng::ui;

constexpr std::size_t kMostShown = 5;
constexpr int kTopZ = 9;
constexpr float kSightRange = 60.0f;
constexpr float kPopIn = 0.22f;
constexpr float kFadeOut = 0.18f;
constexpr float kRiseFor = 3.2f;  // seconds a bubble drifts up, 4 px a second
constexpr float kGap = 8.0f;      // between the speaker's head and the box
constexpr float kTailInset = 10.0f;
constexpr std::uint32_t kSolidLayer = 1;

bool overlaps(const LabelRect& a, const LabelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The screen in the bubbles' px units.
glm::vec2 screen_size(const eng::Camera& camera, float scale_factor, float ui_scale) {
    const glm::vec2 logical = camera.target_size.x > 0 && camera.target_size.y > 0
                                  ? glm::vec2(camera.target_size) / scale_factor
                                  : glm::vec2(1600.0f, 900.0f);
    return logical / ui_scale;
}

}  // namespace

std::optional<glm::vec2> next_free_label_spot(glm::vec2 base, std::span<const glm::vec2> offsets, std::size_t& next,
                                              float width, float height, float screen_width,
                                              std::span<const LabelRect> placed) {
    const float right = std::max(screen_width - width - 4.0f, 4.0f);
    while (next < offsets.size()) {
        const glm::vec2 o = offsets[next++];
        const LabelRect spot{std::min(std::max(base.x + o.x, 4.0f), right), std::max(base.y + o.y, 4.0f), width,
                             height};
        if (std::none_of(placed.begin(), placed.end(), [&](const LabelRect& r) { return overlaps(spot, r); }))
            return glm::vec2(spot.x, spot.y);
    }
    return std::nullopt;
}

void bubble_children(eng::Commands& commands, eng::Entity bubble, const std::string& sentence, glm::vec3 tint) {
    commands.spawn(ui::Node{}, ui::Text{sentence}, ui::TextFont{nullptr, 13.0f},
                   ui::TextColor{glm::vec4(0.08f, 0.08f, 0.1f, 1.0f)}, eng::ChildOf{bubble});
    ui::Node tail;
    tail.position_type = ui::PositionType::Absolute;
    tail.left = ui::Val::percent(50.0f);
    tail.margin.left = ui::Val::px(-5.0f);
    tail.bottom = ui::Val::px(-4.0f);
    tail.width = ui::Val::px(10.0f);
    tail.height = ui::Val::px(10.0f);
    ui::UiTransform turned;
    turned.rotation = std::numbers::pi_v<float> / 4.0f;
    commands.spawn(BubbleTail{}, tail, ui::BackgroundColor{glm::vec4(tint, 0.92f)}, turned, eng::ChildOf{bubble});
}

namespace {

// place_bubbles on lists the caller keeps: sorts `candidates` in place, nearest first (ties
// keep their order), and fills `out`.
void place_bubbles_into(std::vector<BubbleCandidate>& candidates, float screen_width, std::vector<LabelRect>& placed,
                        std::vector<BubblePlacement>& out) {
    // A stable insertion sort: a handful of bubbles, and no buffer as std::stable_sort takes.
    for (std::size_t i = 1; i < candidates.size(); ++i)
        for (std::size_t j = i; j > 0 && candidates[j].distance < candidates[j - 1].distance; --j)
            std::swap(candidates[j], candidates[j - 1]);
    out.clear();
    placed.clear();
    for (const BubbleCandidate& c : candidates) {
        if (placed.size() >= kMostShown) break;
        const float w = c.width, h = c.height;
        const std::array<glm::vec2, 6> offsets{
            glm::vec2(0.0f, 0.0f),       glm::vec2(0.0f, -(h + 6.0f)),      glm::vec2(0.55f * w, 0.0f),
            glm::vec2(-0.55f * w, 0.0f), glm::vec2(0.55f * w, -(h + 6.0f)), glm::vec2(-0.55f * w, -(h + 6.0f))};
        std::size_t next = 0;
        const std::optional<glm::vec2> spot =
            next_free_label_spot({c.x - 0.5f * w, c.y - h - kGap}, offsets, next, w, h, screen_width, placed);
        if (!spot) continue;
        const float tail = std::min(std::max(c.x - spot->x, kTailInset), std::max(w - kTailInset, kTailInset));
        out.push_back({c.bubble, spot->x, spot->y, kTopZ - static_cast<int>(placed.size()), tail});
        placed.push_back({spot->x, spot->y, w, h});
    }
}

}  // namespace

std::vector<BubblePlacement> place_bubbles(std::vector<BubbleCandidate> candidates, float screen_width) {
    std::vector<BubblePlacement> out;
    std::vector<LabelRect> placed;
    place_bubbles_into(candidates, screen_width, placed, out);
    return out;
}

float bubble_scale(const Bubble& b) {
    const float fade = std::clamp((b.lifetime - b.age) / kFadeOut, 0.0f, 1.0f);
    const float p = std::min(b.shown / kPopIn, 1.0f) - 1.0f;
    const float pop = (1.0f + 2.70158f * p * p * p + 1.70158f * p * p) * 0.5f + 0.5f;
    return std::max((0.35f + 0.65f * fade) * pop, 0.05f);
}

namespace {

// Written only when it differs: a bubble's node, its visibility and its tail marked changed
// every frame would have the UI and visibility passes look at them every frame.
void show(eng::Mut<eng::Visibility>& shown, eng::Visibility::Mode mode) {
    if (shown->mode != mode) shown.write().mode = mode;
}

}  // namespace

void layout_bubbles(
    eng::Res<eng::Time> time,
    eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&, eng::With<common::MainCamera>>
        cameras,
    std::optional<eng::Res<eng::ui::UiScale>> ui_scale, std::optional<eng::Res<eng::ui::UiTarget>> ui_target,
    std::optional<eng::Res<eng::PhysicsWorld>> physics, eng::Query<const eng::GlobalTransform&> places,
    eng::Query<eng::Entity, Bubble&, eng::Mut<eng::ui::Node>, const eng::ui::ComputedNode&, eng::Mut<eng::Visibility>,
               eng::Mut<eng::ui::UiTransform>, eng::Mut<eng::ui::ZIndex>, const eng::Children*,
               eng::Without<BubbleTail>>
        bubbles,
    eng::Query<eng::Mut<eng::ui::Node>, eng::With<BubbleTail>> tails, eng::Commands commands, eng::Local<BubbleLists> lists) {
    const auto camera = cameras.single();
    if (!camera) return;
    const auto& [cam, view, projection] = *camera;
    const float dt = time->delta_secs();
    const float scale = std::max(ui_scale ? (*ui_scale)->value : 1.0f, 0.01f);
    const float factor = ui_target && (*ui_target)->scale_factor > 0.0f ? (*ui_target)->scale_factor : 1.0f;
    const glm::vec2 screen = screen_size(cam, factor, scale);
    const glm::uvec2 target = cam.target_size.x > 0 && cam.target_size.y > 0
                                  ? cam.target_size
                                  : glm::uvec2(glm::vec2(1600.0f, 900.0f) * factor);
    eng::CameraView lens;
    lens.world_from_view = view.m;
    lens.projection = projection;
    const glm::vec3 eye = view.translation();
    const glm::vec3 forward = view.forward();

    std::vector<BubbleCandidate>& candidates = lists->candidates;
    candidates.clear();
    bubbles.each([&](eng::Entity e, Bubble& b, eng::Mut<ui::Node>, const ui::ComputedNode& computed,
                     eng::Mut<eng::Visibility> shown, eng::Mut<ui::UiTransform> transform, eng::Mut<ui::ZIndex>,
                     const eng::Children*) {
        b.age += dt;
        const eng::GlobalTransform* speaker = places.get(b.speaker);
        if (!speaker || b.age > b.lifetime) {
            commands.entity(e).despawn();
            return;
        }
        const glm::vec2 size = computed.size() * computed.inverse_scale;  // already in px units
        if (size.x < 1.0f) {
            show(shown, eng::Visibility::Hidden);
            return;
        }
        const glm::vec2 s(bubble_scale(b));
        if (transform->scale != s) transform.write().scale = s;
        const glm::vec3 anchor = speaker->translation() + glm::vec3(0.0f, b.height - 0.6f, 0.0f);
        const glm::vec3 d = anchor - eye;
        const float r = glm::length(d);
        bool seen = r > 0.0f && glm::dot(forward, d) > 0.0f && r < kSightRange;
        if (seen && physics) {
            eng::QueryFilter& filter = lists->sight;
            filter.mask = kSolidLayer;
            filter.excluded.assign(1, b.speaker);
            seen = !(*physics)->raycast(eye, d / r, std::max(r - 1.5f, 0.1f), filter, true);
        }
        const std::optional<glm::vec2> at = seen ? eng::world_to_viewport(lens, target, anchor) : std::nullopt;
        if (!at) {
            show(shown, eng::Visibility::Hidden);
            return;
        }
        const glm::vec2 p = *at / factor / scale;
        candidates.push_back({e, p.x, p.y - std::min(b.age, kRiseFor) * 4.0f, size.x, size.y, r});
    });

    // The placements refer to the bubbles by entity, so the sorted order serves as well.
    std::vector<BubblePlacement>& placements = lists->placements;
    place_bubbles_into(candidates, screen.x, lists->placed, placements);
    for (const BubbleCandidate& c : candidates) {
        const auto placed = std::find_if(placements.begin(), placements.end(),
                                         [&](const BubblePlacement& p) { return p.bubble == c.bubble; });
        auto found = bubbles.get(c.bubble);
        if (!found) continue;
        auto& [e, b, node, computed, shown, transform, z, children] = *found;
        if (placed == placements.end()) {
            show(shown, eng::Visibility::Hidden);
            continue;
        }
        const ui::Val left = ui::Val::px(placed->left), top = ui::Val::px(placed->top);
        if (node->left != left || node->top != top) {
            ui::Node& n = node.write();
            n.left = left;
            n.top = top;
        }
        if (z->value != placed->z) z.write().value = placed->z;
        show(shown, eng::Visibility::Inherited);
        b.shown += dt;
        if (!children) continue;
        const ui::Val tail_left = ui::Val::px(placed->tail_left);
        for (eng::Entity child : *children)
            if (auto tail = tails.get(child); tail && (*tail)->left != tail_left) tail->write().left = tail_left;
    }
}

}  // namespace npc
