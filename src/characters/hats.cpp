#include "characters/hats.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "characters/assets.h"

namespace characters {
namespace {

using meshgen::MeshBuilder;


glm::quat about_y(float angle) { return glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)); }
glm::quat about_z(float angle) { return glm::angleAxis(angle, glm::vec3(0.0f, 0.0f, 1.0f)); }

// One colour along a cylinder's whole height.
void add_tube(MeshBuilder& mesh, glm::vec3 centre, float bottom_radius, float top_radius, float half_height,
              std::uint32_t segments, glm::vec4 colour, bool caps) {
    meshgen::add_cylinder(mesh, centre, kUpright, bottom_radius, top_radius, half_height, segments, colour, colour,
                          caps);
}

void hats_add_ball(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 radii, std::uint32_t rings, std::uint32_t segments,
              glm::vec4 colour) {
    meshgen::add_ellipsoid(mesh, centre, radii, rings, segments, colour, colour, 0.0f, 0);
}

MeshBuilder hard_hat() {
    MeshBuilder m;
    hats_add_ball(m, glm::vec3(0.0f), glm::vec3(0.22f, 0.17f, 0.23f), 8, 14, kWhite);
    add_tube(m, glm::vec3(0.0f, -0.02f, 0.0f), 0.27f, 0.27f, 0.015f, 16, kWhite, true);
    meshgen::add_box(m, glm::vec3(0.0f, 0.12f, 0.0f), glm::vec3(0.03f, 0.04f, 0.2f), kUpright, kWhite, 1.0f);
    return m;
}

MeshBuilder baseball_cap() {
    MeshBuilder m;
    hats_add_ball(m, glm::vec3(0.0f), glm::vec3(0.21f, 0.12f, 0.21f), 8, 12, kWhite);
    meshgen::add_box(m, glm::vec3(0.0f, -0.02f, -0.25f), glm::vec3(0.14f, 0.012f, 0.09f), kUpright, kWhite, 1.0f);
    return m;
}

MeshBuilder top_hat() {
    MeshBuilder m;
    add_tube(m, glm::vec3(0.0f, 0.15f, 0.0f), 0.14f, 0.14f, 0.17f, 12, kWhite, true);
    add_tube(m, glm::vec3(0.0f), 0.24f, 0.24f, 0.012f, 14, kWhite, true);
    return m;
}

// The band is bright (above 1) so it shines over whatever colour the cone is.
MeshBuilder traffic_cone() {
    MeshBuilder m;
    meshgen::add_cone(m, glm::vec3(0.0f, -0.02f, 0.0f), kUpright, 0.2f, 0.42f, 12, kWhite, kWhite);
    meshgen::add_box(m, glm::vec3(0.0f, 0.12f, 0.0f), glm::vec3(0.14f, 0.03f, 0.14f), kUpright,
                     glm::vec4(2.0f, 2.0f, 2.0f, 1.0f), 1.0f);
    return m;
}

MeshBuilder crown() {
    const glm::vec4 gold = from_srgb(1.0f, 0.78f, 0.2f);
    const glm::vec4 ruby(2.2f, 0.1f, 0.3f, 1.0f);
    MeshBuilder m;
    add_tube(m, glm::vec3(0.0f, 0.05f, 0.0f), 0.2f, 0.2f, 0.06f, 16, gold, false);
    for (int k = 0; k < 5; ++k) {
        const float a = static_cast<float>(k) / 5.0f * kTau;
        const float c = std::cos(a), s = std::sin(a);
        meshgen::add_cone(m, glm::vec3(0.17f * c, 0.1f, 0.17f * s), kUpright, 0.055f, 0.14f, 6, gold, gold);
        hats_add_ball(m, glm::vec3(0.207f * c, 0.05f, 0.207f * s), glm::vec3(0.022f), 4, 6, ruby);
    }
    return m;
}

// Four quarter domes of their own colours meet without seams, because each keeps exactly the
// triangles of its three 30° columns; a stem carries three staggered blades.
MeshBuilder propeller_beanie() {
    struct Quarter {
        float start;
        glm::vec4 colour;
    };
    const std::array<Quarter, 4> quarters{{{0.0f, from_srgb(0.95f, 0.2f, 0.2f)},
                                           {glm::half_pi<float>(), from_srgb(1.0f, 0.85f, 0.1f)},
                                           {glm::pi<float>(), from_srgb(0.2f, 0.5f, 1.0f)},
                                           {1.5f * glm::pi<float>(), from_srgb(0.2f, 0.8f, 0.3f)}}};
    const glm::vec4 blade = from_srgb(1.0f, 0.85f, 0.1f);
    MeshBuilder m;
    for (const Quarter& q : quarters) {
        MeshBuilder dome;
        hats_add_ball(dome, glm::vec3(0.0f), glm::vec3(0.215f, 0.13f, 0.215f), 8, 12, q.colour);
        dome.indices = keep_upper_sector(dome, q.start);
        meshgen::append_transformed(m, dome, glm::mat3(1.0f), glm::vec3(0.0f));
    }
    add_tube(m, glm::vec3(0.0f, 0.16f, 0.0f), 0.012f, 0.012f, 0.04f, 6, from_srgb(0.3f, 0.3f, 0.3f), true);
    for (int i = 0; i < 3; ++i) {
        const float a = static_cast<float>(i) / 3.0f * kTau;
        meshgen::add_box(m, glm::vec3(0.11f * std::cos(a), 0.2f + 0.003f * static_cast<float>(i), 0.11f * std::sin(a)),
                         glm::vec3(0.1f, 0.006f, 0.025f), about_y(-a), blade, 1.0f);
    }
    return m;
}

MeshBuilder chefs_hat() {
    const glm::vec4 white = from_srgb(0.98f, 0.98f, 0.98f);
    MeshBuilder m;
    add_tube(m, glm::vec3(0.0f, 0.08f, 0.0f), 0.17f, 0.17f, 0.09f, 14, white, false);
    meshgen::add_ellipsoid(m, glm::vec3(0.0f, 0.24f, 0.0f), glm::vec3(0.24f, 0.13f, 0.24f), 8, 12, white,
                           from_srgb(0.9f, 0.9f, 0.92f), 0.25f, 5);
    return m;
}

// A striped cone of four frustums; the top one keeps a 4 mm tip under the pompom.
MeshBuilder party_hat() {
    const std::array<glm::vec4, 2> stripes{from_srgb(1.0f, 0.35f, 0.7f), from_srgb(0.3f, 0.8f, 1.0f)};
    MeshBuilder m;
    for (int i = 0; i < 4; ++i) {
        const float f = static_cast<float>(i);
        const float bottom = 0.17f * (1.0f - 0.25f * f);
        const float top = std::max(0.17f * (1.0f - 0.25f * (f + 1.0f)), 0.004f);
        add_tube(m, glm::vec3(0.0f, 0.05f + 0.08f * f, 0.0f), bottom, top, 0.04f, 12, stripes[i % 2], false);
    }
    hats_add_ball(m, glm::vec3(0.0f, 0.39f, 0.0f), glm::vec3(0.045f), 5, 8, from_srgb(1.0f, 0.9f, 0.2f));
    return m;
}

MeshBuilder viking_helmet() {
    const glm::vec4 horn = from_srgb(0.95f, 0.92f, 0.82f);
    MeshBuilder m;
    hats_add_ball(m, glm::vec3(0.0f), glm::vec3(0.225f, 0.17f, 0.235f), 8, 14, from_srgb(0.62f, 0.64f, 0.68f));
    add_tube(m, glm::vec3(0.0f, 0.01f, 0.0f), 0.232f, 0.232f, 0.025f, 16, from_srgb(0.55f, 0.38f, 0.2f), false);
    meshgen::add_cone(m, glm::vec3(-0.2f, 0.06f, 0.0f), about_z(1.0f), 0.05f, 0.22f, 8, horn, horn);
    meshgen::add_cone(m, glm::vec3(0.2f, 0.06f, 0.0f), about_z(-1.0f), 0.05f, 0.22f, 8, horn, horn);
    return m;
}

MeshBuilder cowboy_hat() {
    const glm::vec4 felt = from_srgb(0.62f, 0.42f, 0.22f);
    MeshBuilder m;
    add_tube(m, glm::vec3(0.0f), 0.36f, 0.36f, 0.012f, 18, felt, true);
    add_tube(m, glm::vec3(0.0f, 0.1f, 0.0f), 0.17f, 0.15f, 0.09f, 14, felt, true);
    add_tube(m, glm::vec3(0.0f, 0.04f, 0.0f), 0.176f, 0.176f, 0.022f, 14, from_srgb(0.2f, 0.12f, 0.06f), false);
    return m;
}

// A pail worn upside down: wide end down.
MeshBuilder bucket() {
    MeshBuilder m;
    add_tube(m, glm::vec3(0.0f, 0.1f, 0.0f), 0.23f, 0.17f, 0.12f, 14, from_srgb(0.7f, 0.72f, 0.76f), true);
    add_tube(m, glm::vec3(0.0f), 0.24f, 0.24f, 0.012f, 14, from_srgb(0.5f, 0.52f, 0.56f), false);
    return m;
}

MeshBuilder gnome_hat() {
    const glm::vec4 red = from_srgb(0.92f, 0.12f, 0.1f);
    MeshBuilder m;
    meshgen::add_cone(m, glm::vec3(0.0f, -0.02f, 0.0f), kUpright, 0.22f, 0.6f, 14, red, red);
    return m;
}

MeshBuilder tyrolean_hat() {
    const glm::vec4 loden = from_srgb(0.16f, 0.3f, 0.14f);
    MeshBuilder m;
    add_tube(m, glm::vec3(0.0f), 0.27f, 0.27f, 0.012f, 16, loden, true);
    add_tube(m, glm::vec3(0.0f, 0.085f, 0.0f), 0.17f, 0.12f, 0.085f, 14, loden, true);
    add_tube(m, glm::vec3(0.0f, 0.03f, 0.0f), 0.176f, 0.176f, 0.02f, 14, from_srgb(0.75f, 0.12f, 0.1f), false);
    meshgen::add_box(m, glm::vec3(0.16f, 0.17f, 0.05f), glm::vec3(0.012f, 0.13f, 0.03f), about_z(-0.5f),
                     from_srgb(0.95f, 0.95f, 0.9f), 1.0f);
    return m;
}

// An angle reduced into [0, 2π).
float wrap_turn(float angle) {
    const float r = std::fmod(angle, kTau);
    return r < 0.0f ? r + kTau : r;
}

}  // namespace

std::map<std::uint8_t, eng::Mesh> build_hat_meshes() {
    std::map<std::uint8_t, eng::Mesh> hats;
    hats.emplace(hat::kHardHat, meshgen::finish_mesh(hard_hat()));
    hats.emplace(hat::kBaseballCap, meshgen::finish_mesh(baseball_cap()));
    hats.emplace(hat::kTopHat, meshgen::finish_mesh(top_hat()));
    hats.emplace(hat::kTrafficCone, meshgen::finish_mesh(traffic_cone()));
    hats.emplace(hat::kCrown, meshgen::finish_mesh(crown()));
    hats.emplace(hat::kPropellerBeanie, meshgen::finish_mesh(propeller_beanie()));
    hats.emplace(hat::kChefsHat, meshgen::finish_mesh(chefs_hat()));
    hats.emplace(hat::kPartyHat, meshgen::finish_mesh(party_hat()));
    hats.emplace(hat::kVikingHelmet, meshgen::finish_mesh(viking_helmet()));
    hats.emplace(hat::kCowboyHat, meshgen::finish_mesh(cowboy_hat()));
    hats.emplace(hat::kBucket, meshgen::finish_mesh(bucket()));
    hats.emplace(hat::kGnomeHat, meshgen::finish_mesh(gnome_hat()));
    hats.emplace(hat::kTyroleanHat, meshgen::finish_mesh(tyrolean_hat()));
    return hats;
}

std::vector<std::uint32_t> keep_upper_sector(const meshgen::MeshBuilder& builder, float sector_start) {
    std::vector<std::uint32_t> kept;
    for (std::size_t t = 0; t + 2 < builder.indices.size(); t += 3) {
        const glm::vec3 c = (builder.positions[builder.indices[t]] + builder.positions[builder.indices[t + 1]] +
                             builder.positions[builder.indices[t + 2]]) /
                            3.0f;
        if (c.y < -0.001f) continue;
        const float d = wrap_turn(wrap_turn(std::atan2(c.z, c.x)) - sector_start);
        if (d < glm::half_pi<float>()) kept.insert(kept.end(), builder.indices.begin() + static_cast<std::ptrdiff_t>(t),
                                      builder.indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
    }
    return kept;
}

}  // namespace characters
