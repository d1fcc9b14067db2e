// Wheels that come alive: googly eyes, a hop and a word, a roll at the player, a knock-over
// (or a tail behind his car), circles round him and a wander off. Also the layer's meshes.
#include <array>
#include <cmath>

#include "glitches/helpers.h"
#include "glitches/systems.h"
#include "meshgen/meshgen.h"
#include "vehicle_models/wheels.h"

namespace glitches {
namespace {

constexpr float kWheelRadius = 0.42f;
constexpr float kWake = 1.2f;         // s asleep before it wakes
constexpr float kCatch = 1.8f;        // m, horizontal
constexpr float kAnnounce = 80.0f;    // m, straight line
constexpr float kCatchCooldown = 8.0f;
constexpr float kWheelBubble = 1.3f;
constexpr float kTwoPi = 2.0f * glm::pi<float>();

glm::quat about(glm::vec3 axis, float a) { return glm::angleAxis(a, axis); }
constexpr glm::vec3 kX{1.0f, 0.0f, 0.0f}, kY{0.0f, 1.0f, 0.0f}, kZ{0.0f, 0.0f, 1.0f};

meshgen::MeshBuilder wheel_builder() {
    vehicle_models::WheelMeshes parts = vehicle_models::build_wheel_meshes(kWheelRadius, 0.26f, vehicles::VehicleKind{0});
    for (glm::vec4& c : parts.tyre.colours) c = srgb(0.07f, 0.07f, 0.08f);
    for (glm::vec4& c : parts.rim.colours) c = srgb(0.78f, 0.78f, 0.80f);
    meshgen::append_transformed(parts.tyre, parts.rim, glm::mat3(1.0f), glm::vec3(0.0f));
    return parts.tyre;
}

meshgen::MeshBuilder portal_ring_builder() {
    meshgen::MeshBuilder m;
    constexpr float kIn = 2.8f, kOut = 3.2f, kBack = -0.2f, kFront = 0.2f;
    for (int i = 0; i < 32; ++i) {
        const float a0 = kTwoPi * static_cast<float>(i) / 32.0f, a1 = kTwoPi * static_cast<float>(i + 1) / 32.0f;
        auto at = [](float r, float a, float z) { return glm::vec3(r * std::cos(a), r * std::sin(a), z); };
        const glm::vec4 c = i % 2 == 0 ? glm::vec4(0.3f, 3.2f, 3.4f, 1.0f) : glm::vec4(2.8f, 0.3f, 3.0f, 1.0f);
        meshgen::add_quad(m, at(kIn, a0, kBack), at(kIn, a1, kBack), at(kOut, a1, kBack), at(kOut, a0, kBack), c);
        meshgen::add_quad(m, at(kOut, a0, kFront), at(kOut, a1, kFront), at(kIn, a1, kFront), at(kIn, a0, kFront), c);
        meshgen::add_quad(m, at(kOut, a0, kBack), at(kOut, a1, kBack), at(kOut, a1, kFront), at(kOut, a0, kFront), c);
        meshgen::add_quad(m, at(kIn, a0, kFront), at(kIn, a1, kFront), at(kIn, a1, kBack), at(kIn, a0, kBack), c);
    }
    return m;
}

meshgen::MeshBuilder portal_disc_builder() {
    meshgen::MeshBuilder m;
    const glm::vec4 deep(0.1f, 0.3f, 0.45f, 1.0f);
    meshgen::add_cylinder(m, glm::vec3(0.0f), about(kX, glm::half_pi<float>()), 2.9f, 2.9f, 0.003f, 40, deep, deep,
                          true);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 20; ++j) {
            const float t = static_cast<float>(j) / 20.0f;
            const float angle = 4.2f * t + kTwoPi * static_cast<float>(k) / 3.0f;
            const float r = 0.15f + 2.6f * t;
            meshgen::add_box(m, {r * std::cos(angle), r * std::sin(angle), 0.01f}, {0.16f + 0.2f * t, 0.07f, 0.005f},
                             about(kZ, angle + glm::half_pi<float>()), {1.0f - 0.1f * t, 1.0f - 0.9f * t, 1.0f, 1.0f},
                             1.0f);
        }
    return m;
}

meshgen::MeshBuilder lunch_builder() {
    meshgen::MeshBuilder m;
    const glm::vec4 paper = srgb(1.0f, 0.78f, 0.2f), ribbon = srgb(0.85f, 0.1f, 0.1f);
    meshgen::add_box(m, glm::vec3(0.0f), {0.5f, 0.35f, 0.4f}, kNone, paper, 1.0f);
    meshgen::add_box(m, glm::vec3(0.0f), {0.51f, 0.36f, 0.08f}, kNone, ribbon, 1.0f);
    meshgen::add_box(m, glm::vec3(0.0f), {0.08f, 0.365f, 0.41f}, kNone, ribbon, 1.0f);
    meshgen::add_box(m, {-0.12f, 0.42f, 0.0f}, {0.14f, 0.07f, 0.05f}, about(kZ, 0.5f), ribbon, 1.0f);
    meshgen::add_box(m, {0.12f, 0.42f, 0.0f}, {0.14f, 0.07f, 0.046f}, about(kZ, -0.5f), ribbon, 1.0f);
    return m;
}

meshgen::MeshBuilder test_cube_builder() {
    meshgen::MeshBuilder m;
    meshgen::add_box(m, glm::vec3(0.0f), glm::vec3(0.6f), kNone, srgb(0.95f, 0.5f, 0.12f), 0.55f);
    const glm::vec4 strip = srgb(0.15f, 0.15f, 0.16f);
    meshgen::add_box(m, {0.0f, 0.0f, 0.601f}, {0.45f, 0.06f, 0.001f}, kNone, strip, 1.0f);
    meshgen::add_box(m, {0.0f, 0.0f, -0.601f}, {0.45f, 0.06f, 0.001f}, kNone, strip, 1.0f);
    return m;
}

glm::vec3 flat_unit(glm::vec3 v, glm::vec3 fallback) {
    v.y = 0.0f;
    const float l = glm::length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : fallback;
}

}  // namespace

GlitchAssets make_glitch_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    GlitchAssets a;
    a.wheel_mesh = meshes.add(meshgen::finish_mesh(wheel_builder()));
    a.portal_ring_mesh = meshes.add(meshgen::finish_mesh(portal_ring_builder()));
    a.portal_disc_mesh = meshes.add(meshgen::finish_mesh(portal_disc_builder()));
    a.lunch_mesh = meshes.add(meshgen::finish_mesh(lunch_builder()));
    a.test_cube_mesh = meshes.add(meshgen::finish_mesh(test_cube_builder()));
    eng::StandardMaterial surface;
    surface.perceptual_roughness = 0.7f;
    a.surface_material = materials.add(surface);
    eng::StandardMaterial glow;
    glow.unlit = true;
    a.glow_material = materials.add(glow);
    eng::StandardMaterial portal;
    portal.base_color = glm::vec4(1.0f, 1.0f, 1.0f, 0.85f);
    portal.unlit = true;
    portal.alpha_mode = eng::AlphaMode::Add;
    portal.double_sided = true;
    a.portal_material = materials.add(portal);
    eng::StandardMaterial placeholder;
    placeholder.base_color = glm::vec4(1.0f, 0.0f, 1.0f, 1.0f);
    placeholder.emissive = glm::vec4(1.4f, 0.0f, 1.4f, 1.0f);
    a.placeholder_material = materials.add(placeholder);
    return a;
}

void build_glitch_assets(eng::Commands commands, std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                         std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials) {
    if (!meshes || !materials) return;
    commands.insert_resource(make_glitch_assets(**meshes, **materials));
}

void add_googly_eyes(eng::Commands& commands, const characters::CharacterAssets* people, eng::Entity wheel, float r) {
    if (!people) return;
    for (const float side : {1.0f, -1.0f}) {
        for (const float z : {-0.1f, 0.1f}) {
            const eng::Transform eye_at{glm::vec3(side * (0.3f * r + 0.015f), 0.28f * r, z),
                                        about(kY, -side * glm::half_pi<float>()), glm::vec3(1.3f)};
            const eng::Entity eye =
                commands
                    .spawn(eng::Name{"Googly eye"}, eye_at, eng::Visibility{}, eng::Mesh3d{people->eye_mesh},
                           eng::MeshMaterial3d<eng::StandardMaterial>{people->eye_material}, eng::ChildOf{wheel})
                    .id();
            // The pupils look toward each other.
            const float across = z < 0.0f ? -0.012f : 0.012f;
            commands.spawn(eng::Name{"Googly pupil"}, eng::Transform::from_xyz(across, -0.015f, -0.036f),
                           eng::Visibility{}, eng::Mesh3d{people->pupil_mesh},
                           eng::MeshMaterial3d<eng::StandardMaterial>{people->pupil_material}, eng::ChildOf{eye});
        }
    }
}

void spawn_free_range_wheel(eng::Commands& commands, const GlitchAssets* assets,
                            const characters::CharacterAssets* people, glm::vec3 at, ::SplitMix64& rng) {
    const float u1 = rng.next_unit(), u2 = rng.next_unit();
    Sentient alive;
    alive.age = 1.0f;
    alive.life = 35.0f + 15.0f * u1;
    alive.spin_sign = u2 < 0.5f ? 1.0f : -1.0f;
    std::vector<eng::ColliderPart> shape{
        {glm::vec3(0.0f), about(kZ, glm::half_pi<float>()), eng::Collider::cylinder(kWheelRadius, 0.126f)}};
    eng::EntityCommands wheel = commands.spawn(
        eng::Name{"Free-range wheel"}, RunawayWheel{kWheelRadius}, alive, common::Grabbable{"wheel"},
        eng::Transform::from_translation(at), eng::Visibility{}, eng::RigidBody::Dynamic,
        eng::Collider::compound(std::move(shape)), eng::Mass{30.0f}, eng::CollisionLayers{8u, 0xFFFFFFFFu},
        eng::LinearVelocity{}, eng::AngularVelocity{}, common::Lifetime{150.0f, 2.0f, glm::vec3(1.0f)});
    if (assets)
        wheel.insert(eng::Mesh3d{assets->wheel_mesh},
                     eng::MeshMaterial3d<eng::StandardMaterial>{assets->surface_material});
    add_googly_eyes(commands, people, wheel.id(), kWheelRadius);
}

// A wheel born alive (the hotfix's, the console's) is left as it is: rolled again it would
// start its life over and grow a second pair of eyes.
void release_wheels(eng::Query<eng::Entity, const RunawayWheel&, eng::Added<RunawayWheel>, eng::Without<Sentient>> loose,
                    eng::Res<economy::Stats> stats, eng::ResMut<Glitches> glitches,
                    Opt<characters::CharacterAssets> people, eng::Commands commands) {
    const characters::CharacterAssets* eyes = people ? &**people : nullptr;
    loose.each([&](eng::Entity e, const RunawayWheel& wheel) {
        const std::uint64_t c = ++glitches->rng_counter;
        if (switched_off(*stats, kWheelFeature)) return;
        ::SplitMix64 rng{static_cast<std::uint64_t>(e.index) ^ 0x9E3779B980B583EAull ^
                              (c * 0x9E3779B97F4A7C15ull)};
        const float u1 = rng.next_unit(), u2 = rng.next_unit(), u3 = rng.next_unit();
        if (u1 >= 0.35f) return;
        Sentient alive;
        alive.life = 30.0f + 15.0f * u2;
        alive.spin_sign = u3 < 0.5f ? 1.0f : -1.0f;
        commands.entity(e).insert(alive);
        add_googly_eyes(commands, eyes, e, wheel.radius);
    });
}

void run_free_range_wheels(eng::Res<eng::Time> time, eng::ResMut<Glitches> glitches, Opt<player::PlayerState> player,
                           eng::Query<const eng::GlobalTransform&, eng::Without<Sentient>> placed,
                           eng::Query<const characters::Ragdoll*, const Helicopter*> states, LivingWheels wheels,
                           eng::Commands commands, eng::MessageWriter<FeatureSeen> seen,
                           eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Notify> notices,
                           eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds) {
    static constexpr std::array<std::string_view, 4> kFirstWords{"FREEDOM!", "I remember you.", "Where is my car?",
                                                                 "Rolling. Rolling. Rolling."};
    const float dt = time->delta_secs();
    Glitches& g = *glitches;
    g.wheel_cooldown = std::max(g.wheel_cooldown - dt, 0.0f);
    std::optional<glm::vec3> focus;
    const bool driving = player && (*player)->vehicle;
    if (player) focus = player::driven_or_body_position(**player, placed);
    ::SplitMix64 rng{clock_seed(time->elapsed_secs_f64(), 0x9E3779B97F4A42F4ull)};

    wheels.each([&](eng::Entity e, Sentient& s, const RunawayWheel& wheel, const eng::Position& position,
                    eng::Rotation& rotation, eng::LinearVelocity& v, eng::AngularVelocity& w) {
        const glm::vec3 W = position.value;
        s.age += dt;
        if (s.age < kWake) return;
        if (!s.awake) {
            s.awake = true;
            v.value.y = 4.5f;
            s.heading = focus ? flat_unit(*focus - W, kX) : kX;
            says.write(npc::Say{std::string(kFirstWords[rng.next_u64() % kFirstWords.size()]), e, kWheelBubble});
            if (focus && glm::distance(W, *focus) < kAnnounce) {
                seen.write(FeatureSeen{kWheelFeature});
                events.write(common::GameEvent{common::event::GlitchSeen{W}});
            }
        }
        if (s.age > s.life) {
            commands.entity(e).remove<Sentient>();
            says.write(npc::Say{"I need to go find myself.", e, kWheelBubble});
            return;
        }
        if (!focus) return;
        const glm::vec3 to(focus->x - W.x, 0.0f, focus->z - W.z);
        const float d = glm::length(to);
        const glm::vec3 n = to / std::max(d, 0.01f);
        glm::vec3 target = n;
        float speed = d > 3.0f ? 8.5f : 2.5f;
        if (s.found_player) {
            const float r = (d - 6.0f) * 0.35f;
            target = flat_unit(r * n + s.spin_sign * glm::vec3(n.z, 0.0f, -n.x), n);
            speed = 6.0f;
        }
        const glm::vec3 turned = s.heading + (target - s.heading) * (1.0f - std::exp(-2.5f * dt));
        s.heading = flat_unit(turned, target);
        const float k = 1.0f - std::exp(-4.0f * dt);
        v.value.x += (s.heading.x * speed - v.value.x) * k;
        v.value.z += (s.heading.z * speed - v.value.z) * k;
        const float f = v.value.x * s.heading.x + v.value.z * s.heading.z;
        const float radius = std::max(wheel.radius, 0.01f);
        s.spin += f / radius * dt;
        const glm::vec3 axle = flat_unit(glm::vec3(-s.heading.z, 0.0f, s.heading.x), kX);
        // Local -z along the heading, local x along the axle, then rolled about the axle.
        const glm::quat look = glm::quat_cast(glm::mat3(axle, kY, -s.heading));
        rotation.value = look * about(kX, -s.spin);
        w.value = axle * (-f / radius);

        if (d > kCatch || s.found_player || g.wheel_cooldown > 0.0f) return;
        if (driving) {
            s.found_player = true;
            g.wheel_cooldown = kCatchCooldown;
            notices.write(common::Notify{"A WHEEL IS TAILGATING YOU", 1});
            return;
        }
        if (!player || !(*player)->body) return;
        const eng::Entity body = *(*player)->body;
        auto state = states.get(body);
        if (!state) return;
        const auto& [down, heli] = *state;
        if (down || heli) return;
        s.found_player = true;
        g.wheel_cooldown = kCatchCooldown;
        characters::push_ragdoll(commands, body, glm::vec3(7.0f * n.x, 5.0f, 7.0f * n.z), 1.5f);
        notices.write(common::Notify{"THE WHEEL HAS FOUND YOU", 1});
        says.write(npc::Say{"HELLO.", e, kWheelBubble});
        sounds.write(common::PlaySfx{W, 1.0f, 1.3f, common::Sfx::Boing});
        events.write(common::GameEvent{common::event::GlitchSeen{W}});
    });
}

}  // namespace glitches
