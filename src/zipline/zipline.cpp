// Boarding at the top, the slide under the trolley and the fling at the bottom.
#include "zipline/zipline.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "characters/ragdoll.h"
#include "common/common.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "ride_takeover/ride_takeover.h"

namespace zipline {
namespace {

constexpr float kGravity2 = 19.62f;  // twice g
constexpr float kDrag = 0.01f;

glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

}  // namespace

Slide slide(const Zipline& line, float distance, float speed, float dt) {
    const glm::vec3 span = line.end - line.start;
    const float length = glm::length(span);
    const glm::vec3 d = span / std::max(length, 0.01f);
    Slide out;
    out.speed = std::clamp(speed + (-kGravity2 * d.y - kDrag * speed * speed) * dt, kMinSpeed, kMaxSpeed);
    out.distance = distance + out.speed * dt;
    out.trolley = line.start + d * std::min(out.distance, length);
    const glm::vec2 flat{d.x, d.z};
    const float l = glm::length(flat);
    out.yaw = l > 0.0f ? std::atan2(-flat.x / l, -flat.y / l) : -std::numbers::pi_v<float>;
    out.ends = !(out.distance < length - kEndMargin);
    out.mark = std::floor(out.distance / kMark) != std::floor((out.distance - out.speed * dt) / kMark);
    return out;
}

meshgen::MeshBuilder trolley_mesh() {
    meshgen::MeshBuilder b;
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    meshgen::add_box(b, {0.0f, 0.0f, 0.0f}, {0.12f, 0.14f, 0.3f}, none, linear(1.0f, 0.8f, 0.25f), 1.0f);
    meshgen::add_box(b, {0.0f, -0.85f, 0.0f}, {0.02f, 0.8f, 0.02f}, none, linear(0.2f, 0.2f, 0.22f), 1.0f);
    meshgen::add_box(b, {0.0f, -1.65f, 0.0f}, {0.35f, 0.03f, 0.03f}, none, linear(0.85f, 0.2f, 0.18f), 1.0f);
    return b;
}

namespace {

using Bodies = eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Ragdoll*>;

void ride_zipline(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                  eng::Query<eng::Entity, Zipline&> ziplines, Bodies bodies,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes, std::optional<eng::Res<props::PropAssets>> props,
                  eng::ResMut<Riding> riding, eng::Commands commands, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    ziplines.each([&](eng::Entity, Zipline& z) { z.cooldown = std::max(z.cooldown - dt, 0.0f); });
    Riding& r = *riding;
    if (r.ride) {
        const Ride ride = *r.ride;
        r.ride.reset();
        const auto found = ziplines.get(ride.zipline);
        if (!found || ride_takeover::rider_gone(*player, ride.rider)) {
            commands.entity(ride.rider).insert(ride.saved_layers);
            commands.entity(ride.trolley).despawn();
            return;
        }
        Zipline& line = std::get<1>(*found);
        const Slide s = slide(line, ride.distance, ride.speed, dt);
        const glm::vec3 d = (line.end - line.start) / std::max(glm::length(line.end - line.start), 0.01f);
        commands.entity(ride.trolley)
            .insert(eng::Transform{s.trolley, glm::angleAxis(s.yaw, glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(1.0f)});
        const glm::vec3 hanging = s.trolley - glm::vec3(0.0f, kHang, 0.0f);
        if (!s.ends) {
            commands.entity(ride.rider).insert(eng::Position{hanging}, eng::LinearVelocity{d * s.speed});
            if (s.mark) sounds.write({s.trolley, 0.4f, s.speed / 30.0f + 0.9f, common::Sfx::Whoosh});
            r.ride = Ride{ride.zipline, ride.rider, ride.trolley, ride.saved_layers, s.distance, s.speed};
            return;
        }
        line.cooldown = kRest;
        commands.entity(ride.rider).insert(ride.saved_layers);
        commands.entity(ride.trolley).despawn();
        characters::push_ragdoll(commands, ride.rider, {0.6f * s.speed * d.x, 2.5f, 0.6f * s.speed * d.z}, 1.4f);
        fx.write({hanging, glm::vec3(0.0f), 20, 1.0f, common::FxKind::Grass});
        sounds.write({s.trolley, 1.0f, 0.8f, common::Sfx::Thud});
        return;
    }

    if (!player->body || player->vehicle) return;
    const eng::Entity body = *player->body;
    const auto found = bodies.get(body);
    if (!found) return;
    const auto& [at, layers, knocked] = *found;
    if (knocked) return;
    const glm::vec3 q = at.translation();
    std::optional<std::pair<eng::Entity, Zipline>> chosen;
    ziplines.each([&](eng::Entity e, Zipline& z) {
        if (!chosen && z.cooldown <= 0.0f && glm::distance(z.boarding, q) < kBoardReach) chosen = std::pair{e, z};
    });
    if (!chosen) return;
    const auto& [entity, line] = *chosen;
    if (!r.trolley_mesh) r.trolley_mesh = meshes->add(meshgen::finish_mesh(trolley_mesh()));
    auto trolley = commands.spawn(eng::Name{"Zipline trolley"}, eng::Mesh3d{*r.trolley_mesh},
                                  eng::Transform::from_translation(line.start));
    if (props) trolley.insert(eng::MeshMaterial3d<eng::StandardMaterial>{(*props)->prop_material});
    ride_takeover::board(commands, body, std::nullopt);
    r.ride = Ride{entity, body, trolley.id(), layers, 0.0f, kStartSpeed};
    stamps.write({"WHEEEEE!", common::palette::kSkyBlue});
    sounds.write({line.start, 1.0f, 0.8f, common::Sfx::Whoosh});
}

}  // namespace

void ZiplinePlugin::build(eng::App& app) const {
    app.init_resource<Riding>()
        .add_message<feedback::Stamp>()
        .add_systems(eng::Update, eng::systems<ride_zipline>()
                                      .after(player::PlayerSet)
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace zipline
