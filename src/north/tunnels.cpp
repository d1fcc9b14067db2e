// The tunnels from inside: a lined, vaulted tube with walkways and a lamp every 12 m, green
// panels now and then, and concrete portals with wing walls holding the mountain back at both
// mouths, one naming the tunnel and one saying how far the region is.
#include <cmath>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"
#include "north/north.h"
#include "north/shared.h"

namespace north {
namespace {

constexpr float kLampSpacing = 12.0f;
constexpr std::uint32_t kPanelEvery = 12, kPanelAt = 6;

// A quad whose normal points along `want`.
void quad_facing(meshgen::MeshBuilder& builder, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d,
                 glm::vec4 colour, glm::vec3 want) {
    if (glm::dot(glm::cross(b - a, c - a), want) < 0.0f)
        meshgen::add_quad(builder, a, d, c, b, colour);
    else
        meshgen::add_quad(builder, a, b, c, d, colour);
}

struct Frame {
    glm::vec3 a{0.0f}, d{1.0f, 0.0f, 0.0f}, r{0.0f};
    float h = 0.0f;
    glm::vec3 at(float s, float x, float y) const { return a + d * s + x * r + glm::vec3{0.0f, y, 0.0f}; }
};

}  // namespace

std::uint32_t segment_count(float length) {
    return eng::saturating_cast<std::uint32_t>(std::ceil(length / kLampSpacing));
}

std::string portal_text(std::size_t tunnel, bool at_start, float km) {
    if (tunnel == 0) return at_start ? fmt::format("THE NORTH {:.1f} KM", km) : "DODARUDEVOREVI";
    return at_start ? fmt::format("THE WOODS {:.1f} KM", km) : "DORVELTUNNEL";
}

void add_tunnel(Scenery& scenery, const worldgen::Tunnel& tunnel, std::size_t index) {
    const glm::vec3 a = tunnel.start, b = tunnel.end;
    const float w = tunnel.half_width, h = tunnel.clear_height;
    const float L = glm::distance(a, b);
    glm::vec3 d{1.0f, 0.0f, 0.0f};
    if (L > 0.0f && std::isfinite(1.0f / L)) d = (b - a) / L;
    glm::vec2 flat{b.x - a.x, b.z - a.z};
    const float flat_len = glm::length(flat);
    flat = flat_len > 0.0f && std::isfinite(1.0f / flat_len) ? flat / flat_len : glm::vec2{1.0f, 0.0f};
    const float hx = flat.x, hz = flat.y;
    const glm::vec3 r{-hz, 0.0f, hx};
    const glm::vec3 m = (a + b) * 0.5f;
    const glm::quat q_axis = look_rotation(d);
    const std::uint32_t n = L > 0.0f ? segment_count(L) : 0;
    const float km = flat_len / 1000.0f;
    const Frame frame{a, d, r, h};

    const glm::vec4 lower = srgb(0.2f, 0.2f, 0.22f), upper = srgb(0.78f, 0.8f, 0.8f), roof = srgb(0.3f, 0.3f, 0.31f);
    const glm::vec4 shell = srgb(0.55f, 0.54f, 0.52f), walk_top = srgb(0.5f, 0.5f, 0.5f),
                    kerb = srgb(0.85f, 0.85f, 0.8f), panel = srgb(0.1f, 0.7f, 0.3f);
    const glm::vec4 portal = srgb(0.6f, 0.59f, 0.56f), wing = scaled(portal, 0.92f), band = srgb(0.95f, 0.72f, 0.12f),
                    letters = srgb(0.12f, 0.12f, 0.13f);
    const glm::vec4 lamp_white{1.0f, 1.0f, 1.0f, 1.0f};
    const std::array<glm::vec2, 7> profile{{{w, 0.0f},
                                            {w, 4.6f},
                                            {0.78f * w, 6.9f},
                                            {0.0f, h},
                                            {-0.78f * w, 6.9f},
                                            {-w, 4.6f},
                                            {-w, 0.0f}}};
    const glm::quat along_yaw = turn_z_onto({hx, 0.0f, hz});

    for (std::uint32_t i = 0; i < n; ++i) {
        const float s0 = kLampSpacing * static_cast<float>(i);
        const float s1 = std::min(kLampSpacing * static_cast<float>(i + 1), L);
        const glm::vec3 c = (frame.at(s0, 0.0f, 0.0f) + frame.at(s1, 0.0f, 0.0f)) * 0.5f;
        const glm::vec3 axis = c + glm::vec3{0.0f, h * 0.5f, 0.0f};
        const glm::vec4 upper_here = i % 2 == 1 ? scaled(upper, 0.96f) : upper;
        // Inner quads face the axis, the shell away from it.
        const auto inner = [&](glm::vec2 p, glm::vec2 q, glm::vec4 colour) {
            const glm::vec3 v0 = frame.at(s0, p.x, p.y), v1 = frame.at(s1, p.x, p.y), v2 = frame.at(s1, q.x, q.y),
                            v3 = frame.at(s0, q.x, q.y);
            quad_facing(scenery.main, v0, v1, v2, v3, colour, axis - (v0 + v2) * 0.5f);
        };
        for (std::size_t e = 0; e + 1 < profile.size(); ++e) {
            const glm::vec2 p = profile[e], q = profile[e + 1];
            const auto pushed = [&](glm::vec2 v) { return glm::vec2{v.x * (1.0f + 0.6f / w), v.y + 0.6f * v.y / h}; };
            const glm::vec2 po = pushed(p), qo = pushed(q);
            const glm::vec3 v0 = frame.at(s0, po.x, po.y), v1 = frame.at(s1, po.x, po.y),
                            v2 = frame.at(s1, qo.x, qo.y), v3 = frame.at(s0, qo.x, qo.y);
            quad_facing(scenery.main, v0, v1, v2, v3, shell, (v0 + v2) * 0.5f - axis);
            const bool wall = std::abs(p.x) == w && std::abs(q.x) == w;
            if (!wall) {
                inner(p, q, roof);
            } else {
                inner(p, {p.x, 1.3f}, lower);
                inner({p.x, 1.3f}, q, upper_here);
            }
        }
        for (const float side : {-1.0f, 1.0f}) {
            inner({side * (w - 1.2f), 0.3f}, {side * w, 0.3f}, walk_top);
            inner({side * (w - 1.2f), 0.0f}, {side * (w - 1.2f), 0.3f}, kerb);
        }
        meshgen::add_box(scenery.lamps, c + glm::vec3{0.0f, h - 0.35f, 0.0f}, {0.35f, 0.08f, 1.6f}, along_yaw,
                         lamp_white, 1.0f);
        if (i % kPanelEvery == kPanelAt)
            meshgen::add_box(scenery.main, c + (w - 0.02f) * r + glm::vec3{0.0f, 2.2f, 0.0f}, {0.05f, 0.5f, 0.7f},
                             along_yaw, panel, 1.0f);
    }

    const glm::vec3 rc{hz, 0.0f, -hx};
    const float half = L / 2.0f;
    const auto tube = [&](glm::vec3 centre, glm::vec3 extents) {
        scenery.solids.push_back({centre, q_axis, false, extents});
    };
    tube(m + glm::vec3{0.0f, -0.6f, 0.0f}, {w, 0.5f, half});
    tube(m + (w + 0.4f) * rc + glm::vec3{0.0f, 4.0f, 0.0f}, {0.4f, 4.5f, half});
    tube(m + (w - 0.6f) * rc + glm::vec3{0.0f, 0.15f, 0.0f}, {0.6f, 0.15f, half});
    tube(m - (w + 0.4f) * rc + glm::vec3{0.0f, 4.0f, 0.0f}, {0.4f, 4.5f, half});
    tube(m - (w - 0.6f) * rc + glm::vec3{0.0f, 0.15f, 0.0f}, {0.6f, 0.15f, half});
    tube(m + glm::vec3{0.0f, h + 0.4f, 0.0f}, {w, 0.4f, half});

    const glm::vec3 o_a{-hx, 0.0f, -hz};
    const glm::quat q_p = turn_z_onto(o_a);
    const auto solid_box = [&](glm::vec3 centre, glm::vec3 extents, glm::quat turn, glm::vec4 colour) {
        meshgen::add_box(scenery.main, centre, extents, turn, colour, 1.0f);
        scenery.solids.push_back({centre, turn, false, extents});
    };
    for (const bool at_start : {true, false}) {
        const glm::vec3 p = at_start ? a : b;
        const glm::vec3 o = at_start ? o_a : glm::vec3{hx, 0.0f, hz};
        for (const float side : {-1.0f, 1.0f}) {
            solid_box(p + side * (w + 4.52f) * r - o + glm::vec3{0.0f, (h + 7.0f) / 2.0f - 2.0f, 0.0f},
                      {4.5f, (h + 7.0f) / 2.0f + 2.0f, 1.2f}, q_p, portal);
            const glm::vec3 u = glm::normalize(0.6691306f * side * r + 0.7431448f * o);
            solid_box(p + side * (w + 8.4f) * r - 0.4f * o + 6.0f * u + glm::vec3{0.0f, 1.0f, 0.0f}, {0.6f, 7.0f, 6.0f},
                      turn_z_onto(u), wing);
        }
        solid_box(p - o + glm::vec3{0.0f, h + 3.0f, 0.0f}, {w + 9.0f, 3.2f, 1.2f}, q_p, portal);
        meshgen::add_box(scenery.main, p + 0.25f * o + glm::vec3{0.0f, h + 0.35f, 0.0f}, {w + 0.4f, 0.35f, 0.1f}, q_p,
                         band, 1.0f);
        const std::vector<landmarks::SignLine> sized =
            landmarks::layout_sign_lines({portal_text(index, at_start, km)}, 2.0f * w + 6.0f, 2.2f, 0.16f);
        landmarks::add_block_text(scenery.main, sized, p + 0.25f * o + glm::vec3{0.0f, h + 3.4f, 0.0f},
                                  {o.z, 0.0f, -o.x}, {0.0f, 1.0f, 0.0f}, 0.05f, {letters});
    }
}

}  // namespace north
