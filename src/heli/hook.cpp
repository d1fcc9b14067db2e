// The helicopter's hook: G over a car or a cow hangs it on a rope, G again lets it go.
#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <charconv>
#include <cmath>
#include <limits>

#include "heli/heli.h"
#include "meshgen/arc.h"

namespace heli {
namespace {

constexpr glm::vec3 kHook{0.0f, -1.3f, 0.0f};
constexpr float kHeaviest = 6000.0f;
constexpr float kUnknownMass = 100.0f;

bool is_heli(const vehicles::Vehicle& v) { return v.kind == vehicles::VehicleKind::Helicopter; }

glm::vec3 hook_point(const eng::GlobalTransform& at) { return at.transform_point(kHook); }

void drop(HookState& s, eng::Commands& commands) {
    if (s.joint) commands.entity(*s.joint).despawn();
    commands.entity(s.rope).despawn();
    s.joint.reset();
}

}  // namespace

float rope_length(float distance) { return std::min(9.0f, std::max(3.0f, distance)); }

float mass_from_inverse(float inverse_mass) {
    if (!std::isfinite(inverse_mass) || inverse_mass == 0.0f) return 0.0f;
    return 1.0f / inverse_mass;
}

std::string too_heavy_text(float kg) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, kg / 1000.0f).ptr;
    return "TOO HEAVY (" + std::string(digits, end) + " TONNES)";
}

std::string hooked_text(float kg) { return fmt::format("HOOKED ({:.1f} T)", kg / 1000.0f); }

bool in_hook_window(glm::vec3 hook, glm::vec3 load) {
    const float below = hook.y - load.y;
    const float across = glm::length(glm::vec2(hook.x - load.x, hook.z - load.z));
    return below >= 0.5f && below < 10.0f && across < 5.0f;
}

meshgen::MeshBuilder rope_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 brown = eng::srgb_to_linear(glm::vec4(0.15f, 0.13f, 0.10f, 1.0f));
    meshgen::add_cylinder(m, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 0.035f, 0.035f, 0.5f, 6, brown, brown,
                          false);
    return m;
}

void work_hook(eng::Commands commands, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
               std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
               HookVehicles vehicles, HookBodies bodies, eng::Query<eng::Transform&, eng::With<HookRope>> ropes,
               std::optional<eng::Res<eng::PhysicsWorld>> physics, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
               std::optional<eng::Res<props::PropAssets>> props, eng::ResMut<economy::Stats> stats,
               eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
               eng::Local<HookState> hook) {
    HookState& s = *hook;
    std::optional<glm::vec3> h;
    vehicles::Vehicle* heli = nullptr;
    if (player->vehicle) {
        if (auto found = vehicles.get(*player->vehicle)) {
            auto& [e, v, at] = *found;
            if (is_heli(v)) {
                h = hook_point(at);
                heli = &v;
            }
        }
    }

    if (s.joint) {
        std::optional<glm::vec3> load;
        if (auto b = bodies.get(s.load)) load = std::get<1>(*b).translation();
        else if (auto v = vehicles.get(s.load)) load = std::get<2>(*v).translation();
        if (h && load) {
            if (eng::Transform* t = ropes.get(s.rope)) {
                const glm::vec3 span = *load - *h;
                const float length = glm::length(span);
                t->translation = 0.5f * (*h + *load);
                t->rotation = length > 0.0f ? meshgen::up_onto(span / length) : meshgen::up_onto(glm::vec3(0.0f, -1.0f, 0.0f));
                t->scale = glm::vec3(1.0f, std::max(length, 0.1f), 1.0f);
            }
        } else {
            drop(s, commands);
            for (auto [e, v, at] : vehicles)
                if (v.payload_mass > 0.0f) v.payload_mass = 0.0f;
            return;
        }
    }

    if (!heli || (focus && (*focus)->ui_open) || !keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    (*keys)->consume(eng::KeyCode::KeyG);

    if (s.joint) {
        drop(s, commands);
        heli->payload_mass = 0.0f;
        notices.write(common::Notify{"LET GO", 1});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Click});
        return;
    }

    // Loose things first, then vehicles; a later one wins only when strictly nearer.
    std::optional<eng::Entity> best;
    float best_distance = std::numeric_limits<float>::infinity();
    float mass = 0.0f;
    bool cow = false;
    bodies.each([&](eng::Entity e, const eng::GlobalTransform& at, const eng::RigidBody& kind, const props::Cow* is_cow) {
        if (kind != eng::RigidBody::Dynamic || (player->body && e == *player->body)) return;
        const glm::vec3 p = at.translation();
        if (!in_hook_window(*h, p)) return;
        const float d = glm::distance(p, *h);
        if (best && !(d < best_distance)) return;
        best = e;
        best_distance = d;
        const eng::BodyId id = physics ? (*physics)->find(e) : eng::BodyId{};
        mass = id.valid() ? mass_from_inverse((*physics)->mass_properties(id).inverse_mass) : kUnknownMass;
        cow = is_cow != nullptr;
    });
    const eng::Entity self = *player->vehicle;
    vehicles.each([&](eng::Entity e, const vehicles::Vehicle& v, const eng::GlobalTransform& at) {
        if (e == self) return;
        const glm::vec3 p = at.translation();
        if (!in_hook_window(*h, p)) return;
        const float d = glm::distance(p, *h);
        if (best && !(d < best_distance)) return;
        best = e;
        best_distance = d;
        mass = v.handling.mass;
        cow = false;
    });
    if (!best) {
        notices.write(common::Notify{"NOTHING UNDER THE HOOK", 1});
        return;
    }
    if (mass > kHeaviest) {
        notices.write(common::Notify{too_heavy_text(mass), 1});
        return;
    }
    const float length = rope_length(best_distance);
    if (!s.mesh) s.mesh = meshes->add(meshgen::finish_mesh(rope_mesh()));
    s.joint = commands
                  .spawn(eng::Name{"The hook's rope"},
                         eng::DistanceJoint{self, *best, kHook, glm::vec3(0.0f), length, 0.0f, length, 0.0f})
                  .id();
    s.load = *best;
    auto rope = commands.spawn(eng::Name{"Rope"}, HookRope{}, eng::Mesh3d{*s.mesh},
                               eng::Transform::from_translation(*h), eng::GlobalTransform{});
    if (props) rope.insert(eng::MeshMaterial3d<eng::StandardMaterial>{(*props)->prop_material});
    s.rope = rope.id();
    heli->payload_mass = mass;
    stats->sling_lifts += 1;
    if (cow) {
        stats->sling_cows += 1;
        notices.write(common::Notify{"COW ON A ROPE", 1});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.2f, common::Sfx::Moo});
    } else {
        notices.write(common::Notify{hooked_text(mass), 1});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.7f, common::Sfx::Click});
    }
}

}  // namespace heli
