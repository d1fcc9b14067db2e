// The arrival marks: a tall green beam standing up out of a handed-over vehicle and a label
// that follows it on screen, both gone after 30 s or once the player gets in.
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "delivery/systems.h"
#include "meshgen/meshgen.h"

namespace delivery {
namespace {

constexpr float kHighlightSecs = 30.0f;
constexpr float kShrinkWithin = 7.0f;  // m from the camera, horizontally: the beam would fill the view
constexpr float kLabelAbove = 3.2f;
constexpr float kEdge = 8.0f;  // px kept between the label and the viewport's edges
constexpr glm::vec2 kDefaultViewport{1600.0f, 900.0f};

}  // namespace

eng::Mesh beam_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, glm::vec3(0.0f, 22.0f, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 1.6f, 0.5f, 22.0f, 16,
                          glm::vec4(1.0f), glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), false);
    return meshgen::finish_mesh(b);
}

eng::StandardMaterial beam_material() {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4(0.3f, 1.0f, 0.65f, 0.35f));
    m.emissive = glm::vec4(0.6f, 3.2f, 1.6f, 1.0f);
    m.alpha_mode = eng::AlphaMode::Add;
    m.double_sided = true;  // seen from inside when the camera stands in it
    return m;
}

BeamPose beam_pose(glm::quat vehicle_rotation, float camera_distance, float age) {
    BeamPose pose;
    pose.rotation = glm::inverse(vehicle_rotation);
    pose.scale = camera_distance < kShrinkWithin ? 0.001f : 1.0f + 0.08f * std::sin(4.0f * age);
    return pose;
}

std::optional<glm::vec2> label_corner(std::optional<glm::vec2> projected, glm::vec2 size, glm::vec2 viewport) {
    if (!projected) return std::nullopt;
    const float left = std::clamp(projected->x - size.x / 2.0f, kEdge, std::max(kEdge, viewport.x - size.x - kEdge));
    const float top = std::clamp(projected->y - 24.0f, kEdge, std::max(kEdge, viewport.y - size.y - kEdge));
    return glm::vec2(left, top);
}

void build_beam_assets(eng::Commands commands, Meshes meshes, Materials materials) {
    commands.insert_resource(BeamAssets{meshes->add(beam_mesh()), materials->add(beam_material())});
}

void animate_highlights(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
                        Highlighted highlighted, eng::Query<eng::Mut<eng::Transform>> beams, Labels labels,
                        Lenses cameras) {
    namespace ui = eng::ui;
    auto camera = cameras.single();
    if (!camera) return;
    const auto& [lens, eye, projection] = *camera;
    const glm::uvec2 target =
        lens.target_size.x > 0 && lens.target_size.y > 0 ? lens.target_size : glm::uvec2(kDefaultViewport);
    eng::CameraView view;
    view.world_from_view = eye.m;
    view.projection = projection;
    const glm::vec3 from = eye.translation();
    const glm::vec3 forward = eye.forward();
    const float dt = time->delta_secs();

    highlighted.each([&](eng::Entity car, Highlight& h, const eng::GlobalTransform& at) {
        h.age += dt;
        if (h.age > kHighlightSecs || state->vehicle == car) {
            commands.entity(h.beam).despawn();
            commands.entity(h.label).despawn();
            if (!h.layer.is_null()) commands.entity(h.layer).despawn();
            commands.entity(car).remove<Highlight>();
            return;
        }
        const glm::vec3 p = at.translation();
        if (auto beam = beams.get(h.beam)) {
            const BeamPose pose = beam_pose(at.rotation(), glm::length(glm::vec2(p.x - from.x, p.z - from.z)), h.age);
            eng::Transform& t = beam->write();
            t.rotation = pose.rotation;
            t.scale = glm::vec3(pose.scale);
        }
        auto label = labels.get(h.label);
        if (!label) return;
        auto& [node, computed, shown] = *label;
        const glm::vec3 above = p + glm::vec3(0.0f, kLabelAbove, 0.0f);
        std::optional<glm::vec2> projected;
        if (glm::dot(above - from, forward) > 0.0f) projected = eng::world_to_viewport(view, target, above);
        const float to_logical = computed.inverse_scale > 0.0f ? computed.inverse_scale : 1.0f;
        if (projected) *projected *= to_logical;
        const std::optional<glm::vec2> corner =
            label_corner(projected, computed.size() * to_logical, glm::vec2(target) * to_logical);
        const eng::Visibility::Mode mode = corner ? eng::Visibility::Inherited : eng::Visibility::Hidden;
        if (shown->mode != mode) shown.write().mode = mode;
        if (!corner) return;
        const ui::Val left = ui::Val::px(corner->x), top = ui::Val::px(corner->y);
        if (node->left != left || node->top != top) {
            ui::Node& n = node.write();
            n.left = left;
            n.top = top;
        }
    });
}

}  // namespace delivery
