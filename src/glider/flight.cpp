// The glide itself: opening in mid-air, the flight model, and the landing that counts and pays.
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "glider/helpers.h"
#include "glider/systems.h"
#include "meshgen/arc.h"

namespace glider {
namespace {

constexpr float kTurnRate = 1.4f;     // rad/s toward the camera's yaw
constexpr float kEase = 2.5f;         // per second, toward the target velocity
constexpr float kThermal = 2.6f;      // m/s of lift deep in the desert
constexpr float kFireLift = 3.0f;
constexpr float kFireReach = 60.0f;
constexpr float kOpenAirTime = 0.3f;
constexpr float kOpenHeight = 5.0f;
constexpr float kOpenRise = 1.0f;     // the jump's rise must be over
constexpr float kPaidOver = 100.0f;
constexpr float kStampOver = 150.0f;

bool focused(const Focus& focus) { return focus && (*focus)->ui_open; }
bool just(const Keys& keys, eng::KeyCode k) { return keys && (*keys)->just_pressed(k); }
bool held(const Keys& keys, eng::KeyCode k) { return keys && (*keys)->pressed(k); }

}  // namespace

float height_above(const worldgen::IslandLayout& layout, glm::vec3 p) {
    return p.y - std::max(worldgen::height_at(layout, p.x, p.z), 0.0f);
}

std::uint32_t whole_metres(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    return b > most - a ? most : a + b;
}

Trim trim_for(bool dive, bool slow) {
    if (dive) return {19.0f, -5.0f};
    if (slow) return {8.0f, -1.1f};
    return {12.5f, -1.9f};
}

FlightStep flight_step(float heading, glm::vec3 velocity, const FlightInput& in, float dt) {
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr float kTurn = 2.0f * kPi;
    float delta = std::fmod(in.camera_yaw - heading + kPi, kTurn);
    if (delta < 0.0f) delta += kTurn;
    delta -= kPi;
    heading += std::clamp(delta, -kTurnRate * dt, kTurnRate * dt);
    Trim t = trim_for(in.dive, in.slow);
    t.sink += kThermal * in.desert;
    if (in.over_fire) t.sink += kFireLift;
    const float k = std::min(kEase * dt, 1.0f);
    const glm::vec3 target{-std::sin(heading) * t.forward, t.sink, -std::cos(heading) * t.forward};
    return {heading, velocity * (1.0f - k) + target * k};
}

meshgen::MeshBuilder build_canopy_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 cells[7] = {srgb(0.9f, 0.2f, 0.2f),  srgb(1.0f, 0.55f, 0.1f), srgb(1.0f, 0.9f, 0.2f),
                                srgb(0.25f, 0.75f, 0.3f), srgb(0.2f, 0.55f, 0.95f), srgb(0.5f, 0.3f, 0.85f),
                                srgb(0.9f, 0.3f, 0.6f)};
    for (int i = 0; i < 7; ++i) {
        const float a = ((static_cast<float>(i) + 0.5f) / 7.0f) * 1.9f - 0.95f;
        const glm::quat tilt = glm::angleAxis(-0.9f * a, glm::vec3(0.0f, 0.0f, 1.0f));
        meshgen::add_box(b, {2.6f * std::sin(a), 1.1f * std::cos(a) + 2.1f, 0.0f}, {0.34f, 0.07f, 0.55f}, tilt,
                         cells[i], 1.0f);
    }
    const glm::vec4 line = srgb(0.9f, 0.9f, 0.9f);
    for (float g : {-2.0f, -0.9f, 0.9f, 2.0f}) {
        const glm::vec3 hand{0.2f * (g < 0.0f ? -1.0f : 1.0f), 1.4f, 0.0f};
        const glm::vec3 wing{1.1f * g, 2.75f - 0.18f * std::abs(g), 0.0f};
        const glm::vec3 span = wing - hand;
        const float length = glm::length(span);
        meshgen::add_box(b, 0.5f * (hand + wing), {0.008f, 0.5f * length, 0.008f}, meshgen::up_onto(span / length),
                         line, 1.0f);
    }
    return b;
}

void open_and_end(eng::Commands commands, Keys keys, Focus focus, std::optional<eng::Res<camera::CamRig>> rig,
                  eng::Res<player::PlayerState> player, eng::ResMut<economy::Stats> stats, eng::ResMut<Glider> glider,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout, Bodies bodies,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes, std::optional<eng::Res<props::PropAssets>> props,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<economy::Earn> earnings, eng::Local<CanopyMesh> canopy) {
    Glider& g = *glider;
    const player::PlayerState& s = *player;
    auto found = s.body && !s.vehicle ? bodies.get(*s.body) : std::nullopt;
    // The body went (the player boarded something) mid-glide: the glide ends unseen, uncounted.
    if (g.active && (!found || !std::get<2>(*found))) g.active = false;
    if (!found) return;
    const auto& [position, velocity, gliding] = *found;
    const glm::vec3 p = position.value;
    const float h = layout ? height_above(**layout, p) : p.y;
    economy::Stats& st = *stats;

    if (gliding) {
        const glm::vec2 flat{p.x - gliding->launch.x, p.z - gliding->launch.z};
        g.distance = glm::length(flat);
        const bool landed = h < kLandingHeight;
        if (!landed && !(just(keys, eng::KeyCode::Space) && !focused(focus))) return;
        commands.entity(gliding->canopy).despawn();
        commands.entity(*s.body).remove<Gliding>();
        g.active = false;
        const float d = g.distance;
        const std::uint32_t metres = whole_metres(d);
        st.glide_m = add_saturating(st.glide_m, metres);
        if (metres > st.glide_best) {
            st.glide_best = metres;
            if (d > kStampOver)
                stamps.write(feedback::Stamp{"LONGEST GLIDE: " + std::to_string(static_cast<long long>(std::lround(d))) + " M",
                                             kAccentSrgb});
        }
        const float climb = gliding->top_height - gliding->launch.y;
        if (climb > static_cast<float>(st.glide_climb)) st.glide_climb = whole_metres(climb);
        if (landed && d > kPaidOver)
            earnings.write(economy::Earn{"GLIDED IN", std::nullopt, static_cast<std::int64_t>(d / 10.0f)});
        sounds.write(common::PlaySfx{p, 1.0f, 0.6f, common::Sfx::Whoosh});
        return;
    }

    if (st.glider == 0 || focused(focus) || !just(keys, eng::KeyCode::Space)) return;
    if (s.air_time < kOpenAirTime || h < kOpenHeight || velocity.value.y > kOpenRise) return;
    if (!canopy->mesh) canopy->mesh = meshes->add(meshgen::finish_mesh(build_canopy_mesh()));
    auto spawned = commands.spawn(eng::Name{"Paraglider"}, eng::Mesh3d{*canopy->mesh}, eng::Transform{},
                                  eng::ChildOf{*s.body});
    if (props) spawned.insert(eng::MeshMaterial3d<eng::StandardMaterial>{(*props)->prop_material});
    const eng::Entity wing = spawned.id();
    commands.entity(*s.body).insert(Gliding{wing, rig ? (*rig)->yaw : 0.0f, p, p.y});
    ++st.glides;
    g.active = true;
    g.distance = 0.0f;
    g.air_time = 0.0f;
    sounds.write(common::PlaySfx{p, 1.0f, 1.3f, common::Sfx::Whoosh});
}

void fly(eng::Res<eng::Time> time, std::optional<eng::Res<camera::CamRig>> rig, eng::Res<player::PlayerState> player,
         Keys keys, Focus focus, std::optional<eng::Res<sky::SkyTint>> tint, std::optional<eng::Res<fires::Fires>> fires,
         eng::ResMut<Glider> glider, Flyers flyers) {
    if (!player->body) return;
    auto found = flyers.get(*player->body);
    if (!found) return;
    auto& [position, velocity, gliding, character] = *found;
    const float dt = time->delta_secs();
    const glm::vec3 p = position.value;
    FlightInput in;
    in.camera_yaw = rig ? (*rig)->yaw : gliding.heading;
    if (!focused(focus)) {
        in.dive = held(keys, eng::KeyCode::KeyW);
        in.slow = held(keys, eng::KeyCode::KeyS);
    }
    in.desert = tint ? (*tint)->mainland : 0.0f;
    if (fires && (*fires)->burning > 0 && (*fires)->fire_point) {
        const glm::vec3 f = *(*fires)->fire_point;
        in.over_fire = glm::length(glm::vec2(p.x - f.x, p.z - f.z)) < kFireReach;
    }
    const FlightStep step = flight_step(gliding.heading, velocity.value, in, dt);
    gliding.heading = step.heading;
    velocity.value = step.velocity;
    gliding.top_height = std::max(gliding.top_height, p.y);
    glider->air_time += dt;
    if (character) {
        character->target_yaw = step.heading;
        character->grounded = false;
    }
}

}  // namespace glider
