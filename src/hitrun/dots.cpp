// The culprits' red dots: three slots on every map panel, the first three culprits on them.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

#include "engine/render.h"
#include "hitrun/systems.h"

namespace hitrun {
namespace {

namespace ui = eng::ui;

constexpr std::uint64_t kSlots = 3;
constexpr float kDotSide = 12.0f;
const glm::vec4 kRed = eng::srgb_to_linear(glm::vec4(0.95f, 0.18f, 0.2f, 1.0f));
const glm::vec4 kRim = eng::srgb_to_linear(glm::vec4(1.0f, 1.0f, 1.0f, 0.9f));

}  // namespace

float runner_dot_scale(float elapsed) { return 1.0f + 0.35f * std::max(std::sin(8.0f * elapsed), 0.0f); }

void build_runner_dot(eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps, eng::Commands commands) {
    maps.each([&](eng::Entity map) {
        for (std::uint64_t slot = 0; slot < kSlots; ++slot) {
            ui::Node n;
            n.position_type = ui::PositionType::Absolute;
            n.width = n.height = ui::Val::px(kDotSide);
            n.border = ui::UiRect::all(ui::Val::px(2.0f));
            n.display = ui::Display::None;
            // Centred on its left and top point.
            commands.spawn(n, RunnerDot{slot},
                           ui::UiTransform{ui::Val::px(-kDotSide / 2.0f), ui::Val::px(-kDotSide / 2.0f), glm::vec2(1.0f),
                                           0.0f},
                           ui::BackgroundColor{kRed}, ui::BorderColor::all(kRim), ui::GlobalZIndex{6},
                           eng::ChildOf{map});
        }
    });
}

void move_runner_dot(eng::Res<eng::Time> time, eng::Query<const eng::GlobalTransform&, eng::With<HitAndRun>> culprits,
                     eng::Query<const RunnerDot&, eng::Mut<ui::Node>, eng::Mut<ui::UiTransform>> dots,
                     eng::Local<DotScratch> scratch) {
    std::vector<glm::vec3>& list = scratch->culprits;
    list.clear();
    culprits.each([&](const eng::GlobalTransform& at) { list.push_back(at.translation()); });
    const float scale = runner_dot_scale(time->elapsed_secs());
    const std::uint32_t page = hud::MAP_REGION.load(std::memory_order_relaxed);
    dots.each([&](const RunnerDot& dot, eng::Mut<ui::Node> node, eng::Mut<ui::UiTransform> transform) {
        if (dot.slot < list.size()) {
            const glm::vec3 p = list[dot.slot];
            const glm::vec2 uv = hud::map_uv(p.x, p.z, page);
            ui::Node& n = node.write();
            n.display = ui::Display::Flex;
            n.left = ui::Val::percent(uv.x * 100.0f);
            n.top = ui::Val::percent(uv.y * 100.0f);
            transform.write().scale = glm::vec2(scale);
        } else if (node->display != ui::Display::None) {
            node.write().display = ui::Display::None;
        }
    });
}

}  // namespace hitrun
