#include "police_state/helicopter.h"

#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "police_state/helpers.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace police {
namespace {

constexpr float kBladeHalfLength = 2.6f;

void add_airframe(meshgen::MeshBuilder& m, glm::vec4 body, glm::vec4 accent, glm::vec4 glass, glm::vec4 dark) {
    const glm::vec3 no_taper{0.0f};
    meshgen::add_rounded_box(m, {0.0f, 0.0f, 0.2f}, {0.85f, 0.85f, 1.7f}, kUpright, 0.35f, 2, body, 1.0f, no_taper);
    meshgen::add_box(m, {0.0f, -0.25f, 0.2f}, {0.87f, 0.18f, 1.72f}, kUpright, accent, 1.0f);
    meshgen::add_rounded_box(m, {0.0f, 0.05f, -1.35f}, {0.75f, 0.62f, 0.55f}, kUpright, 0.3f, 2, glass, 1.0f,
                             no_taper);
    meshgen::add_box(m, {0.0f, 0.25f, 2.9f}, {0.16f, 0.18f, 1.5f}, kUpright, body, 1.0f);
    meshgen::add_box(m, {0.0f, 0.75f, 4.25f}, {0.06f, 0.55f, 0.3f}, kUpright, accent, 1.0f);
    meshgen::add_box(m, {0.12f, 0.7f, 4.3f}, {0.02f, 0.5f, 0.06f}, kUpright, dark, 1.0f);
    for (const float s : {-0.75f, 0.75f}) {
        meshgen::add_box(m, {s, -1.3f, 0.1f}, {0.05f, 0.05f, 1.6f}, kUpright, dark, 1.0f);
        for (const float z : {-0.7f, 0.8f})
            meshgen::add_box(m, {0.9f * s, -1.05f, z}, {0.04f, 0.26f, 0.04f}, kUpright, dark, 1.0f);
    }
    meshgen::add_cylinder(m, {0.0f, 1.2f, 0.0f}, kUpright, 0.12f, 0.12f, 0.35f, 8, dark, dark, false);
}

// Both flanks share one layout; each reads left to right for someone standing beside it.
void add_livery(meshgen::MeshBuilder& m, std::string_view livery, glm::vec4 text) {
    const std::vector<landmarks::SignLine> lines =
        landmarks::layout_sign_lines({std::string(livery)}, 1.9f, 0.5f, 0.09f);
    const std::vector<glm::vec4> palette{text};
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    landmarks::add_block_text(m, lines, {-0.88f, 0.22f, 0.4f}, {0.0f, 0.0f, 1.0f}, up, 0.02f, palette);
    landmarks::add_block_text(m, lines, {0.88f, 0.22f, 0.4f}, {0.0f, 0.0f, -1.0f}, up, 0.02f, palette);
}

void add_rotor(meshgen::MeshBuilder& m, glm::vec4 dark) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        const glm::quat turn = glm::angleAxis(static_cast<float>(i) * glm::half_pi<float>(), glm::vec3{0, 1, 0});
        meshgen::add_box(m, turn * glm::vec3{0.0f, 0.0f, kBladeHalfLength}, {0.16f, 0.025f, kBladeHalfLength}, turn,
                         dark, 1.0f);
    }
    meshgen::add_cylinder(m, glm::vec3{0.0f}, kUpright, 0.2f, 0.2f, 0.08f, 8, dark, dark, true);
}

}  // namespace

HelicopterMeshes build_helicopter_mesh(glm::vec4 body_colour, glm::vec4 accent_colour, glm::vec4 text_colour,
                                       std::string_view livery) {
    const glm::vec4 glass = linear(0.12f, 0.2f, 0.3f);
    const glm::vec4 dark = linear(0.15f, 0.15f, 0.17f);
    HelicopterMeshes out;
    add_airframe(out.body, body_colour, accent_colour, glass, dark);
    add_livery(out.body, livery, text_colour);
    add_rotor(out.rotor, dark);
    return out;
}

Attitude attitude_of(glm::quat rotation) {
    const glm::mat3 m = glm::mat3_cast(rotation);
    Attitude a;
    // The local +Z axis carries yaw and pitch; the local X and Y axes' heights carry the roll.
    a.yaw = std::atan2(m[2].x, m[2].z);
    a.pitch = std::asin(std::clamp(-m[2].y, -1.0f, 1.0f));
    a.roll = std::atan2(m[0].y, m[1].y);
    return a;
}

glm::quat rotation_of(Attitude a) {
    return glm::angleAxis(a.yaw, glm::vec3{0.0f, 1.0f, 0.0f}) * glm::angleAxis(a.pitch, glm::vec3{1.0f, 0.0f, 0.0f}) *
           glm::angleAxis(a.roll, glm::vec3{0.0f, 0.0f, 1.0f});
}

}  // namespace police
