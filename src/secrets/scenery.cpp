// The little scenes of the secret sites, one builder per kind, in the site's own frame.
#include <cmath>
#include <functional>

#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"
#include "secrets/helpers.h"
#include "secrets/secrets.h"

namespace secrets {
namespace {

constexpr float kTau = 2.0f * kPi;
const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};
// A cylinder lying along X: a quarter turn about Z.
const glm::quat kAlongX{0.70710677f, 0.0f, 0.0f, 0.70710677f};

glm::vec4 rgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
glm::vec4 rgb255(float r, float g, float b) { return rgb(r / 255.0f, g / 255.0f, b / 255.0f); }

const glm::vec4 kOffWhite = rgb(0.95f, 0.95f, 0.93f);
const glm::vec4 kNearBlack = rgb(0.05f, 0.05f, 0.06f);
const glm::vec4 kStone = rgb255(158, 158, 158);
const glm::vec4 kYellow = rgb255(255, 193, 7);
const glm::vec4 kWood = rgb255(141, 110, 99);
const glm::vec4 kRed = rgb255(198, 40, 40);

glm::quat about_y(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 1.0f, 0.0f)); }

void box(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 h, glm::vec4 colour, glm::quat turn = kLevel) {
    meshgen::add_box(m, c, h, turn, colour, 1.0f);
}
void rounded(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 h, float radius, std::uint32_t segments, glm::vec4 colour,
             glm::quat turn = kLevel) {
    meshgen::add_rounded_box(m, c, h, turn, radius, segments, colour, 1.0f, glm::vec3(0.0f));
}
void cylinder(meshgen::MeshBuilder& m, glm::vec3 at, float r, float half_height, std::uint32_t segments,
              glm::vec4 colour, glm::quat turn = kLevel, bool caps = true) {
    meshgen::add_cylinder(m, at, turn, r, r, half_height, segments, colour, colour, caps);
}
void ball(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 radii, std::uint32_t rings, std::uint32_t segments,
          glm::vec4 top, glm::vec4 bottom) {
    meshgen::add_ellipsoid(m, c, radii, rings, segments, top, bottom, 0.0f, 0);
}

// A torus lying flat, its tube's section centred at `ground` so that half of it is buried.
void ring(meshgen::MeshBuilder& m, float big, float tube, std::uint32_t around, std::uint32_t across, float ground,
          glm::vec3 offset, const std::function<glm::vec4(float)>& colour_at) {
    const auto first = static_cast<std::uint32_t>(m.positions.size());
    for (std::uint32_t i = 0; i <= around; ++i) {
        const float a = float(i) / float(around) * kTau;
        for (std::uint32_t j = 0; j <= across; ++j) {
            const float b = float(j) / float(across) * kTau;
            const float spread = big + tube * std::cos(b);
            m.positions.push_back(offset + glm::vec3(spread * std::cos(a), ground - tube * std::sin(b), spread * std::sin(a)));
            m.normals.push_back({std::cos(b) * std::cos(a), -std::sin(b), std::cos(b) * std::sin(a)});
            m.colours.push_back(colour_at(a));
        }
    }
    for (std::uint32_t i = 0; i < around; ++i)
        for (std::uint32_t j = 0; j < across; ++j) {
            const std::uint32_t v = first + i * (across + 1) + j;
            m.indices.insert(m.indices.end(), {v, v + across + 1, v + across + 2, v, v + across + 2, v + 1});
        }
}
void ring(meshgen::MeshBuilder& m, float big, float tube, std::uint32_t around, std::uint32_t across, float ground,
          glm::vec4 colour) {
    ring(m, big, tube, around, across, ground, glm::vec3(0.0f), [&](float) { return colour; });
}

void chair(meshgen::MeshBuilder& m) {
    box(m, {0.0f, 0.45f, 0.0f}, {0.25f, 0.03f, 0.25f}, kWood);
    box(m, {0.0f, 0.8f, 0.23f}, {0.25f, 0.32f, 0.03f}, kWood);
    for (const float x : {-0.22f, 0.22f})
        for (const float z : {-0.22f, 0.22f}) box(m, {x, 0.22f, z}, {0.025f, 0.22f, 0.025f}, kWood);
}

void bottle(meshgen::MeshBuilder& m) {
    const glm::vec4 green = rgb255(46, 125, 50);
    cylinder(m, {0.0f, 0.1f, 0.0f}, 0.09f, 0.2f, 10, green, kAlongX);
    cylinder(m, {0.28f, 0.1f, 0.0f}, 0.04f, 0.08f, 8, green, kAlongX);
    cylinder(m, {0.37f, 0.1f, 0.0f}, 0.03f, 0.02f, 8, kWood, kAlongX);
    cylinder(m, {0.0f, 0.1f, 0.0f}, 0.05f, 0.14f, 8, rgb(0.96f, 0.92f, 0.8f), kAlongX, false);
}

void chest(meshgen::MeshBuilder& m) {
    rounded(m, {0.0f, 0.3f, 0.0f}, {0.55f, 0.3f, 0.38f}, 0.04f, 2, rgb255(109, 76, 65));
    cylinder(m, {0.0f, 0.6f, 0.0f}, 0.38f, 0.55f, 12, rgb255(121, 85, 72), kAlongX);
    for (const float x : {-0.4f, 0.0f, 0.4f}) box(m, {x, 0.45f, 0.0f}, {0.04f, 0.47f, 0.4f}, kYellow);
    box(m, {0.0f, 0.55f, -0.4f}, {0.07f, 0.08f, 0.02f}, kYellow);
}

void door(meshgen::MeshBuilder& m) {
    for (const float x : {-0.55f, 0.55f}) box(m, {x, 1.1f, 0.0f}, {0.08f, 1.1f, 0.12f}, kOffWhite);
    box(m, {0.0f, 2.25f, 0.0f}, {0.63f, 0.08f, 0.12f}, kOffWhite);
    // Standing open, swung 0.9 rad towards +Z on a hinge at the inner face of the -X post.
    box(m, {-0.177843f, 1.1f, 0.368164f}, {0.47f, 1.08f, 0.04f}, rgb255(21, 101, 192),
        glm::quat(0.900447f, 0.0f, -0.434966f, 0.0f));
    ball(m, {0.0867198f, 1.1f, 0.6050315f}, glm::vec3(0.04f), 4, 8, kYellow, kYellow);
}

void stone_circle(meshgen::MeshBuilder& m) {
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) / 8.0f * kTau;
        box(m, {3.0f * std::cos(a), 1.0f, 3.0f * std::sin(a)}, {0.35f, 1.0f, 0.22f}, kStone, about_y(-a));
    }
    for (int i = 0; i < 8; i += 2) {
        const float b = (float(i) + 0.5f) / 8.0f * kTau;
        box(m, {2.95f * std::cos(b), 2.1f, 2.95f * std::sin(b)}, {1.25f, 0.12f, 0.22f}, kStone,
            about_y(kPi / 2.0f - b));
    }
}

void desk(meshgen::MeshBuilder& m) {
    box(m, {0.0f, 0.75f, 0.0f}, {0.7f, 0.03f, 0.35f}, kWood);
    for (const float x : {-0.65f, 0.65f})
        for (const float z : {-0.3f, 0.3f}) box(m, {x, 0.37f, z}, {0.03f, 0.37f, 0.03f}, kWood);
    box(m, {0.0f, 1.05f, 0.1f}, {0.3f, 0.2f, 0.03f}, kNearBlack);
    box(m, {0.0f, 1.05f, 0.075f}, {0.27f, 0.17f, 0.005f}, rgb255(79, 195, 247));
    box(m, {0.0f, 0.8f, 0.12f}, {0.04f, 0.05f, 0.03f}, kNearBlack);
    box(m, {0.0f, 0.79f, -0.12f}, {0.22f, 0.01f, 0.07f}, rgb(0.3f, 0.3f, 0.32f));
    cylinder(m, {0.45f, 0.82f, -0.1f}, 0.04f, 0.06f, 10, kOffWhite);
}

void ufo(meshgen::MeshBuilder& m) {
    // Nose-down in the dirt: the parts sit where a 0.35 rad tilt about Z puts them, each level.
    ball(m, {-0.171449f, 0.469686f, 0.0f}, {2.4f, 0.45f, 2.4f}, 10, 20, rgb(0.8f, 0.82f, 0.86f), rgb(0.45f, 0.47f, 0.5f));
    ball(m, {-0.325753f, 0.892404f, 0.0f}, {0.9f, 0.6f, 0.9f}, 8, 16, rgb255(128, 222, 234), rgb255(38, 198, 218));
    const glm::quat tilt = glm::angleAxis(0.35f, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::vec4 light = rgb255(255, 235, 59);
    for (int j = 0; j < 6; ++j) {
        const float a = float(j) / 6.0f * kTau;
        ball(m, tilt * glm::vec3(1.9f * std::cos(a), 0.45f, 1.9f * std::sin(a)), glm::vec3(0.12f), 4, 8, light, light);
    }
    cylinder(m, {0.0f, 0.02f, 0.0f}, 4.0f, 0.02f, 20, rgb(0.12f, 0.1f, 0.08f));
}

void footprint(meshgen::MeshBuilder& m) {
    const glm::vec4 mud = rgb(0.25f, 0.2f, 0.15f);
    ball(m, {0.0f, 0.03f, 0.8f}, {1.6f, 0.03f, 3.0f}, 4, 18, mud, mud);
    constexpr float toes[5] = {-1.3f, -0.6f, 0.1f, 0.8f, 1.4f};
    for (int i = 0; i < 5; ++i)
        ball(m, {toes[i], 0.03f, float(std::abs(i - 2)) * 0.3f - 2.6f}, {0.45f, 0.03f, 0.55f}, 4, 12, mud, mud);
}

void tiny_house(meshgen::MeshBuilder& m) {
    box(m, {0.0f, 0.4f, 0.0f}, {0.45f, 0.4f, 0.4f}, rgb255(255, 248, 225));
    meshgen::add_wedge(m, {0.0f, 0.95f, 0.2f}, {0.52f, 0.15f, 0.22f}, kLevel, kRed);
    meshgen::add_wedge(m, {0.0f, 0.95f, -0.2f}, {0.52f, 0.15f, 0.22f}, about_y(kPi), kRed);
    box(m, {0.0f, 0.2f, -0.405f}, {0.1f, 0.18f, 0.01f}, rgb255(93, 64, 55));
    box(m, {0.25f, 0.5f, -0.405f}, {0.08f, 0.08f, 0.01f}, rgb255(129, 212, 250));
    box(m, {0.3f, 1.15f, 0.1f}, {0.05f, 0.12f, 0.05f}, kWood);
}

void old_car(meshgen::MeshBuilder& m) {
    box(m, {0.0f, 0.55f, 0.0f}, {0.85f, 0.3f, 2.0f}, rgb255(141, 78, 42));
    box(m, {0.0f, 1.0f, 0.2f}, {0.75f, 0.25f, 0.9f}, rgb255(109, 58, 31));
    for (const float x : {-0.85f, 0.85f})
        for (const float z : {-1.3f, 1.3f}) cylinder(m, {x, 0.28f, z}, 0.3f, 0.1f, 10, rgb(0.08f, 0.08f, 0.08f), kAlongX);
    box(m, {0.0f, 0.62f, -2.01f}, {0.7f, 0.12f, 0.02f}, rgb(0.3f, 0.3f, 0.3f));
}

void payphone(meshgen::MeshBuilder& m) {
    box(m, {0.0f, 0.9f, 0.0f}, {0.06f, 0.9f, 0.06f}, rgb(0.4f, 0.42f, 0.45f));
    rounded(m, {0.0f, 1.45f, -0.08f}, {0.25f, 0.32f, 0.12f}, 0.03f, 2, kRed);
    box(m, {0.0f, 1.5f, -0.205f}, {0.18f, 0.2f, 0.01f}, rgb(0.12f, 0.12f, 0.14f));
    box(m, {0.18f, 1.45f, -0.23f}, {0.04f, 0.12f, 0.04f}, kNearBlack);
    box(m, {0.0f, 1.85f, -0.08f}, {0.3f, 0.05f, 0.16f}, kRed);
}

void time_capsule(meshgen::MeshBuilder& m) {
    const glm::quat lean{0.980067f, 0.198669f, 0.0f, 0.0f};
    const glm::vec4 metal = rgb(0.7f, 0.72f, 0.75f);
    cylinder(m, {0.0f, 0.184212f, 0.0778837f}, 0.25f, 0.4f, 14, metal, lean);
    ball(m, {0.0f, 0.552637f, 0.233651f}, glm::vec3(0.25f), 6, 14, metal, rgb(0.6f, 0.62f, 0.65f));
    box(m, {0.0f, 0.377567f, -0.12265f}, {0.14f, 0.08f, 0.01f}, kYellow, lean);
    cylinder(m, {0.0f, 0.02f, 0.0f}, 0.8f, 0.02f, 14, rgb(0.35f, 0.27f, 0.2f));
}

void totem(meshgen::MeshBuilder& m) {
    const glm::vec4 orange = rgb255(249, 168, 37);
    const glm::vec4 blocks[4] = {rgb255(183, 28, 28), rgb255(21, 101, 192), rgb255(46, 125, 50), orange};
    for (int k = 0; k < 4; ++k) {
        const float y = 0.5f + 0.95f * float(k);
        box(m, {0.0f, y, 0.0f}, {0.4f, 0.45f, 0.4f}, blocks[k]);
        for (const float x : {-0.16f, 0.16f}) {
            box(m, {x, y + 0.12f, -0.41f}, {0.08f, 0.06f, 0.01f}, kOffWhite);
            box(m, {x, y + 0.12f, -0.415f}, {0.03f, 0.03f, 0.01f}, kNearBlack);
        }
        box(m, {0.0f, y - 0.18f, -0.41f}, {0.18f, 0.04f, 0.01f}, kNearBlack);
    }
    box(m, {0.0f, 4.3f, 0.0f}, {1.0f, 0.1f, 0.25f}, orange);
}

void sheep(meshgen::MeshBuilder& m) {
    const glm::vec4 wool = rgb(0.97f, 0.96f, 0.92f);
    meshgen::add_ellipsoid(m, {0.0f, 0.7f, 0.0f}, {0.45f, 0.4f, 0.65f}, 8, 14, wool, wool, 0.12f, 7);
    ball(m, {0.0f, 0.85f, -0.7f}, {0.18f, 0.2f, 0.25f}, 6, 10, kNearBlack, kNearBlack);
    for (const float x : {-0.07f, 0.07f}) ball(m, {x, 0.92f, -0.9f}, glm::vec3(0.03f), 3, 6, kOffWhite, kOffWhite);
    for (const float x : {-0.22f, 0.22f})
        for (const float z : {-0.35f, 0.35f}) cylinder(m, {x, 0.2f, z}, 0.05f, 0.2f, 6, kNearBlack);
}

void gnome_council(meshgen::MeshBuilder& m) {
    const glm::vec4 coat = rgb255(30, 136, 229), skin = rgb(0.95f, 0.78f, 0.66f), hat = rgb255(229, 57, 53);
    for (int i = 0; i < 7; ++i) {
        const float a = float(i) / 7.0f * kTau;
        const float x = 1.6f * std::cos(a), z = 1.6f * std::sin(a);
        meshgen::add_cylinder(m, {x, 0.2f, z}, kLevel, 0.16f, 0.12f, 0.2f, 10, coat, coat, true);
        ball(m, {x, 0.47f, z}, glm::vec3(0.12f), 6, 10, skin, skin);
        meshgen::add_cone(m, {x, 0.55f, z}, kLevel, 0.14f, 0.38f, 10, hat, hat);
    }
    for (int j = 0; j < 3; ++j)
        cylinder(m, {0.0f, 0.08f, 0.0f}, 0.07f, 0.4f, 8, rgb255(93, 64, 55), about_y(float(j) * 1.05f) * kAlongX);
}

void snowman(meshgen::MeshBuilder& m) {
    const glm::vec4 shade = rgb(0.85f, 0.88f, 0.95f);
    ball(m, {0.0f, 0.5f, 0.0f}, glm::vec3(0.5f), 10, 16, kOffWhite, shade);
    ball(m, {0.0f, 1.25f, 0.0f}, glm::vec3(0.36f), 10, 16, kOffWhite, shade);
    ball(m, {0.0f, 1.78f, 0.0f}, glm::vec3(0.25f), 10, 16, kOffWhite, shade);
    const glm::vec4 carrot = rgb255(255, 112, 67);
    meshgen::add_cone(m, {0.0f, 1.78f, -0.22f}, glm::quat(0.70710677f, -0.70710677f, 0.0f, 0.0f), 0.05f, 0.22f, 8, carrot,
                      carrot);
    cylinder(m, {0.0f, 2.08f, 0.0f}, 0.18f, 0.13f, 12, kNearBlack);
}

void hole(meshgen::MeshBuilder& m) {
    cylinder(m, {0.0f, 0.02f, 0.0f}, 1.6f, 0.02f, 20, rgb(0.02f, 0.02f, 0.02f));
    ring(m, 1.65f, 0.12f, 20, 6, 0.04f, rgb(0.35f, 0.27f, 0.2f));
    box(m, {2.2f, 0.6f, 0.0f}, {0.04f, 0.6f, 0.04f}, kWood);
    box(m, {2.2f, 1.2f, -0.02f}, {0.4f, 0.2f, 0.02f}, kOffWhite);
    box(m, {2.2f, 1.2f, -0.045f}, {0.3f, 0.05f, 0.005f}, kRed);
}

void crop_circle(meshgen::MeshBuilder& m) {
    const glm::vec4 straw = rgb(0.72f, 0.64f, 0.3f), grass = rgb(0.4f, 0.55f, 0.25f);
    ring(m, 6.0f, 0.9f, 40, 4, 0.03f, straw);
    ring(m, 3.5f, 0.6f, 40, 4, 0.03f, straw);
    for (const float x : {-1.2f, 1.2f}) ball(m, {x, 0.03f, -1.0f}, {0.6f, 0.02f, 0.6f}, 3, 10, straw, straw);
    // Only the lower half of the mouth's ring is trodden: a smile, not an O.
    ring(m, 1.6f, 0.35f, 20, 4, 0.03f, {0.0f, 0.0f, 0.4f}, [&](float a) { return a > kPi ? straw : grass; });
}

void duck_pond(meshgen::MeshBuilder& m) {
    cylinder(m, {0.0f, 0.03f, 0.0f}, 2.2f, 0.03f, 20, rgb255(79, 195, 247));
    const glm::vec4 duck = rgb255(255, 213, 79), belly = rgb255(249, 168, 37);
    for (int i = 0; i < 3; ++i) {
        const float a = 2.1f * float(i);
        const float x = 1.1f * std::cos(a), z = 1.1f * std::sin(a);
        ball(m, {x, 0.12f, z}, {0.14f, 0.1f, 0.18f}, 5, 8, duck, belly);
        ball(m, {x, 0.24f, z - 0.1f}, glm::vec3(0.08f), 5, 8, duck, duck);
    }
}

void luggage(meshgen::MeshBuilder& m) {
    const glm::vec3 centres[4] = {{0.0f, 0.3f, 0.0f}, {0.7f, 0.25f, 0.2f}, {0.2f, 0.75f, 0.1f}, {-0.6f, 0.2f, 0.3f}};
    const glm::vec4 colours[4] = {rgb255(106, 27, 154), rgb255(0, 137, 123), rgb255(239, 108, 0), rgb255(57, 73, 171)};
    for (int i = 0; i < 4; ++i) {
        const glm::quat turn = about_y(0.7f * float(i));
        rounded(m, centres[i], {0.35f, 0.22f + 0.02f * float(i), 0.15f}, 0.05f, 2, colours[i], turn);
        box(m, centres[i] + glm::vec3(0.0f, 0.26f, 0.0f), {0.1f, 0.03f, 0.03f}, kNearBlack, turn);
    }
}

void big_head(meshgen::MeshBuilder& m) {
    box(m, {0.0f, 1.6f, 0.0f}, {0.7f, 1.6f, 0.6f}, kStone);
    box(m, {0.0f, 2.1f, -0.65f}, {0.15f, 0.55f, 0.12f}, kStone);
    box(m, {0.0f, 2.6f, -0.58f}, {0.6f, 0.08f, 0.1f}, rgb(0.5f, 0.5f, 0.5f));
    box(m, {0.0f, 1.3f, -0.62f}, {0.35f, 0.05f, 0.05f}, rgb(0.45f, 0.45f, 0.45f));
}

void shrine(meshgen::MeshBuilder& m) {
    box(m, {0.0f, 0.3f, 0.0f}, {0.9f, 0.3f, 0.6f}, kStone);
    const glm::vec4 flame = rgb255(255, 179, 0);
    for (const float x : {-0.7f, 0.7f}) {
        cylinder(m, {x, 0.75f, -0.45f}, 0.04f, 0.15f, 8, kOffWhite);
        ball(m, {x, 0.95f, -0.45f}, glm::vec3(0.04f), 4, 6, flame, flame);
    }
}

}  // namespace

meshgen::MeshBuilder build_site_mesh(SiteScenery kind) {
    meshgen::MeshBuilder m;
    switch (kind) {
        case SiteScenery::Chair: chair(m); break;
        case SiteScenery::Bottle: bottle(m); break;
        case SiteScenery::Chest: chest(m); break;
        case SiteScenery::Door: door(m); break;
        case SiteScenery::StoneCircle: stone_circle(m); break;
        case SiteScenery::Desk: desk(m); break;
        case SiteScenery::Ufo: ufo(m); break;
        case SiteScenery::Footprint: footprint(m); break;
        case SiteScenery::TinyHouse: tiny_house(m); break;
        case SiteScenery::OldCar: old_car(m); break;
        case SiteScenery::Payphone: payphone(m); break;
        case SiteScenery::TimeCapsule: time_capsule(m); break;
        case SiteScenery::Totem: totem(m); break;
        case SiteScenery::UpsideDownTree: break;  // a shared tree model
        case SiteScenery::Sheep: sheep(m); break;
        case SiteScenery::Bench: break;  // the shared bench
        case SiteScenery::GnomeCouncil: gnome_council(m); break;
        case SiteScenery::Snowman: snowman(m); break;
        case SiteScenery::Hole: hole(m); break;
        case SiteScenery::CropCircle: crop_circle(m); break;
        case SiteScenery::DuckPond: duck_pond(m); break;
        case SiteScenery::Luggage: luggage(m); break;
        case SiteScenery::BigHead: big_head(m); break;
        case SiteScenery::Shrine: shrine(m); break;
    }
    return m;
}

}  // namespace secrets
