// Three pale rings that spread over the sea where a vehicle splashed in, one after another.
#include <cmath>

#include "fun/systems.h"
#include "meshgen/meshgen.h"

namespace fun {
namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr int kQuads = 40;
constexpr float kGrow = 1.6f;  // seconds from 1 m to 8 m

meshgen::MeshBuilder ring_mesh() {
    const glm::vec4 white = eng::srgb_to_linear(glm::vec4(1.0f));
    const auto point = [](float r, float a) { return glm::vec3(r * std::cos(a), 0.0f, r * std::sin(a)); };
    meshgen::MeshBuilder b;
    for (int k = 0; k < kQuads; ++k) {
        const float a0 = float(k) / float(kQuads) * kTwoPi, a1 = float(k + 1) / float(kQuads) * kTwoPi;
        meshgen::add_quad(b, point(1.0f, a0), point(0.86f, a0), point(0.86f, a1), point(1.0f, a1), white);
    }
    return b;
}

}  // namespace

// Grey, not white: white foam in full sun comes out several times past white before the tone
// curve, where even a faint ring blends in as solid. Lit still, so the rings darken with the sea.
eng::StandardMaterial ring_fade(int fade) {
    eng::StandardMaterial m;
    m.base_color = glm::vec4(0.27f, 0.28f, 0.3f, 1.0f);
    m.base_color.a = 0.55f * (1.0f - float(fade) / float(kRingFades));
    m.alpha_mode = eng::AlphaMode::Blend;
    m.double_sided = true;
    return m;
}

void splash_rings(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                  eng::Query<eng::Entity, Ring&, eng::Transform&, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>>
                      rings,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<RingAssets> assets,
                  eng::Commands commands) {
    RingAssets& a = *assets;
    if (!a.mesh) {
        a.mesh = meshes->add(meshgen::finish_mesh(ring_mesh()));
        for (int i = 0; i < kRingFades; ++i) a.fades.push_back(materials->add(ring_fade(i)));
    }
    for (const common::GameEvent& e : events.read()) {
        const auto* splash = std::get_if<common::event::Splash>(&e);
        if (!splash) continue;
        for (int j = 0; j < 3; ++j)
            commands.spawn(Ring{-0.25f * float(j)},
                           eng::Transform{{splash->at.x, 0.08f, splash->at.z}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                          glm::vec3(0.01f)},
                           eng::Mesh3d{*a.mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{a.fades[0]},
                           eng::NotShadowCaster{});
    }
    const float dt = time->delta_secs();
    rings.each([&](eng::Entity e, Ring& ring, eng::Transform& at,
                   eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>> material) {
        ring.age += dt;
        if (ring.age < 0.0f) return;
        const float p = std::min(ring.age / kGrow, 1.0f);
        at.scale = glm::vec3(1.0f + 7.0f * std::sqrt(p));
        const auto& fade = a.fades[std::size_t(std::min(int(std::floor(float(kRingFades) * p)), kRingFades - 1))];
        if (!(material->material == fade)) material.write().material = fade;
        if (p >= 1.0f) commands.entity(e).despawn();
    });
}

}  // namespace fun
