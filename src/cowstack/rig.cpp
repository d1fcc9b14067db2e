// The rig by the Cow Field: where it goes and what it is built of.
#include <cmath>
#include <numbers>

#include "cowstack/cowstack.h"
#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "worldgen/queries.h"

namespace cowstack {
namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr float kLanding = 3.35f, kFoot = 20.1f;
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};
const glm::vec3 kAcross{1.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

// Whether a sample point of the spot test fails: too far off the ground height or built on.
bool point_fails(const worldgen::IslandLayout& layout, glm::vec2 p, float ground) {
    return !(std::abs(worldgen::height_at(layout, p.x, p.y) - ground) < 0.9f) ||
           worldgen::occupied_at(layout, p.x, p.y) != 0;
}

struct Frame {
    glm::vec3 origin;
    glm::quat yaw;
    glm::vec3 at(glm::vec3 local) const { return origin + yaw * local; }
};

Frame frame_of(const RigSite& s) {
    const glm::vec2 r = -s.out;
    return {s.origin, glm::angleAxis(std::atan2(r.x, r.y), kUp)};
}

// The deck rises 5 m over the 15.5 m from the ramp's foot to the landing's edge.
glm::quat ramp_tilt() { return glm::angleAxis(std::atan(5.0f / 15.5f), kAcross); }

}  // namespace

bool rig_spot_blocked(const worldgen::IslandLayout& layout, glm::vec2 c, glm::vec2 r, float h) {
    const glm::vec2 landing = c + kLanding * r, foot = c + kFoot * r;
    if (point_fails(layout, landing, h) || point_fails(layout, foot, h)) return true;
    const auto ring = [&](glm::vec2 centre, float radius) {
        for (int k = 0; k < 12; ++k) {
            const float a = static_cast<float>(k) / 12.0f * kTau;
            if (point_fails(layout, centre + radius * glm::vec2(std::cos(a), std::sin(a)), h)) return true;
        }
        return false;
    };
    return ring(foot, 1.5f) || ring(c, 2.5f) || ring(landing, 2.0f);
}

std::optional<RigSite> find_rig(const worldgen::IslandLayout& layout, glm::vec2 field, glm::vec3 lane,
                                int* tries_used) {
    if (tries_used) *tries_used = 0;
    for (float radius : {48.0f, 56.0f, 64.0f, 40.0f, 72.0f})
        for (int k = 0; k < 24; ++k) {
            if (tries_used) *tries_used += 1;
            const float a = static_cast<float>(k) / 24.0f * kTau;
            const glm::vec2 c = field + radius * glm::vec2(std::cos(a), std::sin(a));
            const float h = worldgen::height_at(layout, c.x, c.y);
            const glm::vec2 off = c - field;
            const float len = glm::length(off);
            const glm::vec2 d = len > 0.0f && std::isfinite(len) ? off / len : glm::vec2(1.0f, 0.0f);
            if (!(h > 1.5f) || rig_spot_blocked(layout, c, -d, h)) continue;
            if (!(glm::length(c - glm::vec2(lane.x, lane.z)) > 30.0f)) continue;
            const std::size_t cell = worldgen::nearest_cell(c.y, layout.grid_rows) * layout.grid_width +
                                     worldgen::nearest_cell(c.x, layout.grid_width);
            if (cell < layout.ground_kinds.size() && layout.ground_kinds[cell] == worldgen::GroundKind::Road) continue;
            return RigSite{{c.x, h, c.y}, d};
        }
    return std::nullopt;
}

std::vector<RigBox> rig_colliders(const RigSite& site) {
    const Frame f = frame_of(site);
    const glm::quat deck = f.yaw * ramp_tilt();
    return {
        {f.at({0.0f, 0.15f, 0.0f}), {1.6f, 0.15f, 1.6f}, f.yaw},
        {f.at({-1.85f, 5.3f, -1.85f}), {0.09f, 5.0f, 0.09f}, f.yaw},
        {f.at({0.0f, 4.92f, kLanding}), {1.25f, 0.08f, 1.25f}, f.yaw},
        {f.at({-1.2f, 5.5f, kLanding}), {0.05f, 0.5f, 1.2f}, f.yaw},
        {f.at({1.2f, 5.5f, kLanding}), {0.05f, 0.5f, 1.2f}, f.yaw},
        {f.at({0.0f, 2.44f, 12.35f}), {1.0f, 0.08f, 8.1432f}, deck},
    };
}

meshgen::MeshBuilder rig_mesh(const RigSite& site) {
    meshgen::MeshBuilder m;
    const Frame f = frame_of(site);
    const glm::vec4 dark_wood = lin(0.36f, 0.24f, 0.14f), wood = lin(0.55f, 0.38f, 0.22f),
                    light_wood = lin(0.68f, 0.5f, 0.3f), red = lin(0.85f, 0.12f, 0.1f),
                    white = lin(0.97f, 0.97f, 0.95f), yellow = lin(0.98f, 0.84f, 0.25f),
                    ink = lin(0.1f, 0.1f, 0.12f), sign_ink = lin(0.12f, 0.1f, 0.1f);
    const auto box = [&](glm::vec3 local, glm::vec3 half, glm::vec4 colour, glm::quat tilt = glm::quat(1, 0, 0, 0)) {
        meshgen::add_box(m, f.at(local), half, f.yaw * tilt, colour, 1.0f);
    };
    box({0.0f, 0.12f, 0.0f}, {1.6f, 0.12f, 1.6f}, dark_wood);
    for (int j = 0; j < 6; ++j)
        box({(static_cast<float>(j) + 0.5f) * 0.53333f - 1.6f, 0.27f, 0.0f}, {0.24667f, 0.03f, 1.59f},
            j % 2 == 0 ? light_wood : wood);
    for (int i = 0; i < 10; ++i) {
        const float fi = static_cast<float>(i);
        box({-1.85f, fi + 0.8f, -1.85f}, {0.09f, 0.5f, 0.09f}, i % 2 == 0 ? red : white);
        box({-1.69f, fi + 1.3f, -1.85f}, {0.08f, 0.015f, 0.015f}, ink);
        const auto label = landmarks::layout_sign_lines({std::to_string(i + 1)}, 0.5f, 0.3f, 0.06f);
        landmarks::add_block_text(m, label, f.at({-1.55f, fi + 1.3f, -1.85f}), f.yaw * kAcross, kUp, 0.02f, {ink});
    }
    box({-1.85f, 10.7f, -1.85f}, {1.3f, 0.32f, 0.04f}, yellow);
    const auto title = landmarks::layout_sign_lines({"COW STACKING"}, 2.4f, 0.4f, 0.05f);
    landmarks::add_block_text(m, title, f.at({-1.85f, 10.7f, -1.80f}), f.yaw * kAcross, kUp, 0.02f, {sign_ink});
    landmarks::add_block_text(m, title, f.at({-1.85f, 10.7f, -1.90f}), -(f.yaw * kAcross), kUp, 0.02f, {sign_ink});
    box({0.0f, 4.92f, kLanding}, {1.25f, 0.08f, 1.25f}, light_wood);
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            box({1.1f * sx, 2.42f, kLanding + 1.1f * sz}, {0.08f, 2.42f, 0.08f}, dark_wood);
    for (float s : {-1.0f, 1.0f}) box({1.2f * s, 5.5f, kLanding}, {0.04f, 0.04f, 1.2f}, wood);
    for (float s : {-1.0f, 1.0f}) box({1.2f * s, 5.25f, kLanding}, {0.04f, 0.25f, 0.04f}, wood);
    box({0.0f, 2.44f, 12.35f}, {1.0f, 0.08f, 8.1432f}, light_wood, ramp_tilt());
    for (int k = 0; k < 12; ++k) {
        const float t = (static_cast<float>(k) + 0.5f) / 12.0f;
        box({0.0f, 5.0f * t + 0.03f, kFoot * (1.0f - t) + 4.6f * t}, {0.95f, 0.03f, 0.04f}, wood, ramp_tilt());
    }
    return m;
}

}  // namespace cowstack
