// The three aircraft in five liveries and the props of the apron. Model frame: nose toward
// -Z, up +Y, right wing +X, wheels on y = 0; s is the side, -1 then +1.
#include <cmath>
#include <initializer_list>

#include "airports/airports.h"
#include "airports/pieces.h"

namespace airports {
using namespace pieces;

namespace {

// A cylinder lying along Z, its bottom end toward -Z (the nose).
const glm::quat kAlongZ = about_x(kPi * 0.5f);
// A cylinder lying along X: wheels and discs.
const glm::quat kAlongX = about_z(kPi * 0.5f);
constexpr float kSides[2] = {-1.0f, 1.0f};

glm::vec4 rgb(glm::vec3 c) { return srgb(c.r, c.g, c.b); }

struct Palette {
    glm::vec4 body, stripe, tail;
    glm::vec4 glass = srgb(0.08f, 0.1f, 0.16f);
    glm::vec4 wheel = srgb(0.12f, 0.12f, 0.13f);
    glm::vec4 strut = srgb(0.7f, 0.7f, 0.7f);
    glm::vec4 engine = srgb(0.85f, 0.86f, 0.88f);
};

Palette palette(const Livery& l) { return {rgb(l.body), rgb(l.stripe), rgb(l.tail)}; }

void along_z(meshgen::MeshBuilder& m, glm::vec3 c, float front, float back, float half, std::uint32_t segments,
             glm::vec4 colour, bool caps) {
    cylinder(m, c, front, back, half, segments, colour, colour, caps, kAlongZ);
}

void along_x(meshgen::MeshBuilder& m, glm::vec3 c, float radius, float half, std::uint32_t segments, glm::vec4 colour) {
    cylinder(m, c, radius, radius, half, segments, colour, colour, true, kAlongX);
}

// Struts and wheels of three-legged gear at the given (x, z) points.
void tricycle_gear(meshgen::MeshBuilder& m, const Palette& p, std::initializer_list<glm::vec2> legs, float strut_y,
                   float strut_half, float strut_width, float wheel_radius, float wheel_half) {
    for (const glm::vec2 g : legs) {
        box(m, {g.x, strut_y, g.y}, {strut_width, strut_half, strut_width}, p.strut);
        along_x(m, {g.x, wheel_radius, g.y}, wheel_radius, wheel_half, 8, p.wheel);
    }
}

}  // namespace

std::vector<landmarks::SignLine> airline_lettering(std::string_view airline) {
    return landmarks::layout_sign_lines({std::string{airline}}, 11.0f, 0.75f, 0.13f);
}

meshgen::MeshBuilder airliner_mesh(const Livery& livery) {
    const Palette p = palette(livery);
    meshgen::MeshBuilder m;
    along_z(m, {0.0f, 3.2f, -0.75f}, 1.9f, 1.9f, 11.75f, 14, p.body, false);
    along_z(m, {0.0f, 3.2f, -14.25f}, 0.35f, 1.9f, 1.75f, 14, p.body, true);
    along_z(m, {0.0f, 3.55f, 13.5f}, 1.9f, 0.35f, 2.5f, 14, p.body, true);
    box(m, {0.0f, 2.0f, -0.5f}, {1.5f, 0.55f, 11.8f}, scaled(p.body, 0.86f));
    const std::vector<landmarks::SignLine> name = airline_lettering(livery.airline);
    for (const float s : kSides) {
        box(m, {1.86f * s, 3.1f, -0.7f}, {0.06f, 0.22f, 11.6f}, p.stripe);
        for (int i = 0; i < 24; ++i)
            box(m, {1.87f * s, 3.65f, -11.0f + 0.92f * static_cast<float>(i)}, {0.03f, 0.17f, 0.13f}, p.glass);
        for (const float z : {-11.9f, 9.6f}) box(m, {1.88f * s, 3.3f, z}, {0.02f, 0.95f, 0.42f}, scaled(p.body, 0.75f));
        // Read left to right from outside: tail to nose on the right, nose to tail on the left.
        landmarks::add_block_text(m, name, {1.93f * s, 4.35f, -3.0f}, {0.0f, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, 0.02f,
                                  {p.stripe});
    }
    box(m, {0.0f, 4.1f, -14.4f}, {1.0f, 0.25f, 0.5f}, p.glass, about_x(-0.45f));
    for (const float s : kSides) {
        box(m, {8.0f * s, 2.2f, 1.5f}, {7.4f, 0.2f, 2.4f}, scaled(p.body, 0.92f), about_y(-0.5f * s));
        box(m, {14.6f * s, 2.8f, 5.2f}, {0.12f, 0.8f, 0.7f}, p.tail);
        along_z(m, {5.6f * s, 1.0f, -0.7f}, 1.05f, 0.9f, 2.1f, 14, p.engine, false);
        along_z(m, {5.6f * s, 1.0f, -2.82f}, 0.95f, 0.95f, 0.02f, 14, srgb(0.12f, 0.12f, 0.14f), true);
        box(m, {5.6f * s, 1.85f, -0.4f}, {0.18f, 0.5f, 1.4f}, srgb(0.7f, 0.7f, 0.72f));
        box(m, {3.6f * s, 4.1f, 14.0f}, {3.4f, 0.12f, 1.1f}, p.body, about_y(-0.45f * s));
    }
    box(m, {0.0f, 7.3f, 13.6f}, {0.14f, 2.9f, 1.7f}, p.tail, about_x(0.42f));
    for (const float s : kSides)
        cylinder(m, {0.16f * s, 7.2f, 13.4f}, 0.9f, 0.9f, 0.02f, 12, p.body, p.body, true, kAlongX);
    box(m, {0.0f, 0.8f, -12.0f}, {0.12f, 0.8f, 0.12f}, p.strut);
    cylinder(m, {0.0f, 0.42f, -12.0f}, 0.42f, 0.42f, 0.22f, 10, p.wheel, p.wheel, true, kAlongX);
    for (const float s : kSides) {
        box(m, {2.7f * s, 0.9f, 1.6f}, {0.15f, 0.9f, 0.15f}, p.strut);
        for (const float z : {1.1f, 2.1f})
            cylinder(m, {2.7f * s, 0.55f, z}, 0.55f, 0.55f, 0.3f, 10, p.wheel, p.wheel, true, kAlongX);
    }
    return m;
}

meshgen::MeshBuilder business_jet_mesh(const Livery& livery) {
    const Palette p = palette(livery);
    const glm::vec4 white = srgb(0.96f, 0.96f, 0.97f);
    meshgen::MeshBuilder m;
    along_z(m, {0.0f, 1.85f, -0.5f}, 1.0f, 1.0f, 5.5f, 14, white, false);
    along_z(m, {0.0f, 1.75f, -7.15f}, 0.2f, 1.0f, 1.15f, 14, white, true);
    along_z(m, {0.0f, 2.0f, 6.6f}, 1.0f, 0.25f, 1.6f, 14, white, true);
    for (const float s : kSides) {
        box(m, {0.98f * s, 1.8f, -0.5f}, {0.05f, 0.12f, 6.0f}, p.stripe);
        for (int i = 0; i < 6; ++i)
            box(m, {0.99f * s, 2.15f, -4.5f + 1.1f * static_cast<float>(i)}, {0.03f, 0.2f, 0.22f}, p.glass);
        box(m, {4.2f * s, 1.25f, 1.0f}, {3.6f, 0.1f, 1.1f}, white, about_y(-0.45f * s));
        box(m, {7.6f * s, 1.75f, 2.6f}, {0.06f, 0.45f, 0.4f}, p.tail);
        along_z(m, {1.55f * s, 2.3f, 4.2f}, 0.48f, 0.42f, 1.2f, 14, p.engine, true);
        box(m, {2.0f * s, 5.05f, 7.9f}, {1.8f, 0.07f, 0.5f}, white, about_y(-0.35f * s));
    }
    box(m, {0.0f, 2.4f, -7.3f}, {0.62f, 0.18f, 0.4f}, p.glass, about_x(-0.5f));
    box(m, {0.0f, 3.75f, 7.4f}, {0.1f, 1.4f, 0.8f}, p.tail, about_x(0.5f));
    tricycle_gear(m, p, {{0.0f, -5.8f}, {-1.2f, 0.8f}, {1.2f, 0.8f}}, 0.5f, 0.5f, 0.07f, 0.3f, 0.12f);
    return m;
}

meshgen::MeshBuilder propeller_plane_mesh(const Livery& livery) {
    const Palette p = palette(livery);
    const glm::vec4 white = srgb(0.95f, 0.95f, 0.95f);
    meshgen::MeshBuilder m;
    meshgen::add_rounded_box(m, {0.0f, 1.35f, -0.8f}, {0.6f, 0.62f, 1.9f}, kNoTurn, 0.2f, 2, white, 1.0f, glm::vec3{0.0f});
    box(m, {0.0f, 1.45f, 2.6f}, {0.3f, 0.35f, 1.9f}, white, about_x(-0.08f));
    box(m, {0.0f, 1.62f, -1.1f}, {0.62f, 0.3f, 0.9f}, srgb(0.12f, 0.16f, 0.24f));
    for (const float s : kSides) {
        box(m, {0.61f * s, 1.2f, 0.2f}, {0.02f, 0.1f, 2.9f}, p.stripe);
        box(m, {0.9f * s, 1.2f, -0.6f}, {0.04f, 0.9f, 0.05f}, srgb(0.7f, 0.7f, 0.7f), about_z(0.5f * s));
    }
    box(m, {0.0f, 2.05f, -0.8f}, {5.5f, 0.08f, 0.75f}, white);
    for (const float s : kSides) box(m, {5.3f * s, 2.05f, -0.8f}, {0.25f, 0.09f, 0.76f}, p.stripe);
    box(m, {0.0f, 1.55f, 4.3f}, {1.7f, 0.06f, 0.45f}, white);
    box(m, {0.0f, 2.25f, 4.35f}, {0.06f, 0.8f, 0.5f}, p.tail, about_x(0.3f));
    along_z(m, {0.0f, 1.3f, -2.85f}, 0.25f, 0.5f, 0.25f, 14, srgb(0.3f, 0.3f, 0.32f), true);
    tricycle_gear(m, p, {{0.0f, -2.2f}, {-1.0f, -0.2f}, {1.0f, -0.2f}}, 0.45f, 0.4f, 0.05f, 0.25f, 0.1f);
    return m;
}

meshgen::MeshBuilder aircraft_mesh(AircraftType type, const Livery& livery) {
    switch (type) {
        case AircraftType::Airliner: return airliner_mesh(livery);
        case AircraftType::BusinessJet: return business_jet_mesh(livery);
        case AircraftType::PropellerPlane: break;
    }
    return propeller_plane_mesh(livery);
}

meshgen::MeshBuilder propeller_mesh() {
    meshgen::MeshBuilder m;
    for (const float a : {0.0f, kPi * 0.5f})
        box(m, glm::vec3{0.0f}, {0.09f, 0.95f, 0.03f}, srgb(0.15f, 0.15f, 0.16f), about_z(a));
    return m;
}

meshgen::MeshBuilder fan_mesh() {
    meshgen::MeshBuilder m;
    for (int i = 0; i < 6; ++i)
        box(m, glm::vec3{0.0f}, {0.08f, 0.85f, 0.02f}, srgb(0.55f, 0.56f, 0.6f),
            about_z(static_cast<float>(i) * kPi / 6.0f));
    return m;
}

meshgen::MeshBuilder beam_mesh() {
    meshgen::MeshBuilder m;
    box(m, {0.0f, 0.0f, 160.0f}, {0.6f, 0.6f, 160.0f}, glm::vec4{1.0f});
    return m;
}

meshgen::MeshBuilder stairs_truck_mesh() {
    meshgen::MeshBuilder m;
    box(m, {0.0f, 0.5f, 1.6f}, {0.9f, 0.45f, 1.8f}, srgb(0.95f, 0.8f, 0.1f));
    const glm::vec4 grey = srgb(0.75f, 0.76f, 0.78f);
    for (int i = 0; i < 8; ++i) {
        const float fi = static_cast<float>(i);
        box(m, {0.0f, 1.0f + 0.32f * fi, 0.9f - 0.32f * fi}, {0.75f, 0.05f, 0.18f}, grey);
    }
    for (const float x : {-0.8f, 0.8f}) box(m, {x, 2.6f, -0.1f}, {0.04f, 0.04f, 1.8f}, grey, about_x(0.78f));
    return m;
}

std::vector<meshgen::MeshBuilder> build_suitcase_meshes() {
    const glm::vec3 colours[] = {{0.8f, 0.15f, 0.15f}, {0.15f, 0.35f, 0.8f}, {0.2f, 0.2f, 0.22f}, {0.95f, 0.8f, 0.2f},
                                 {0.6f, 0.3f, 0.7f}};
    std::vector<meshgen::MeshBuilder> out;
    for (const glm::vec3 c : colours) {
        meshgen::MeshBuilder m;
        meshgen::add_rounded_box(m, {0.0f, 0.25f, 0.0f}, {0.2f, 0.25f, 0.1f}, kNoTurn, 0.04f, 2, rgb(c), 1.0f,
                                 glm::vec3{0.0f});
        box(m, {0.0f, 0.54f, 0.0f}, {0.08f, 0.03f, 0.015f}, srgb(0.2f, 0.2f, 0.2f));
        out.push_back(std::move(m));
    }
    return out;
}

AirportAssets make_airport_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    AirportAssets a;
    for (const Livery& l : kLiveries)
        for (std::uint8_t t = 0; t < kAircraftTypes; ++t) {
            const auto type = static_cast<AircraftType>(t);
            a.aircraft.emplace_back(type, store(meshes, aircraft_mesh(type, l)));
        }
    a.propeller = store(meshes, propeller_mesh());
    a.fan = store(meshes, fan_mesh());
    a.beam = store(meshes, beam_mesh());
    a.stairs_truck = store(meshes, stairs_truck_mesh());
    for (const meshgen::MeshBuilder& m : build_suitcase_meshes()) a.suitcases.push_back(store(meshes, m));

    eng::StandardMaterial beam;
    beam.base_color = eng::srgb_to_linear(glm::vec4{1.0f, 1.0f, 1.0f, 0.33f});
    beam.alpha_mode = eng::AlphaMode::Blend;
    a.beam_material = materials.add(beam);
    // A lamp the size of a fist: three subdivisions are round to the pixel however close the
    // camera comes, and one is from a few wingspans off.
    a.bulb = meshes.add(eng::Mesh::icosphere(0.16f, 3));
    a.far_bulb = {meshes.add(eng::Mesh::icosphere(0.16f, 1)), 30.0f, 4.0f};
    auto light = [&](glm::vec4 base, glm::vec3 glow) {
        eng::StandardMaterial m;
        m.base_color = base;
        m.emissive = glm::vec4{glow, 1.0f};
        return materials.add(m);
    };
    a.lights = {light(srgb(1.0f, 0.1f, 0.1f), {12.0f, 0.4f, 0.4f}), light(srgb(0.1f, 1.0f, 0.3f), {0.4f, 12.0f, 1.5f}),
                light(glm::vec4{1.0f}, {10.0f, 10.0f, 10.0f})};
    return a;
}

}  // namespace airports
