// The rules of car soccer, the chip, and the systems that build the pitch and keep the score.
#include <cmath>
#include <cstdio>

#include <glm/gtc/quaternion.hpp>

#include "attractions/attractions.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "player_state/player_state.h"
#include "soccer/match.h"

namespace soccer {
namespace {

namespace ui = eng::ui;

constexpr float kNear = 140.0f;
constexpr float kPause = 2.0f;
constexpr float kLostReach = 160.0f, kLostDrop = 20.0f;
constexpr float kKickOffReach = 7.0f, kKickOffRise = 4.0f;
const glm::vec3 kBackOnTheSpot{0.0f, 6.4f, 0.0f};

common::PlaySfx sound(common::Sfx s, float volume, float pitch) { return {std::nullopt, volume, pitch, s}; }

}  // namespace

void MatchOutput::clear() {
    put_ball.reset();
    goal = false;
    stamps.clear();
    earnings.clear();
    effects.clear();
    sounds.clear();
    notices.clear();
    shake.reset();
}

void step_match(Soccer& s, economy::Stats& stats, glm::vec3 ball, std::optional<glm::vec3> player, bool in_vehicle,
                float dt, MatchOutput& out) {
    s.near = player && glm::length(*player - s.centre) < kNear;
    if (s.reset_delay > 0.0f) {
        s.reset_delay -= dt;
        if (s.reset_delay <= 0.0f) out.put_ball = s.centre + kBackOnTheSpot;
        return;  // the pause holds everything, the clock included
    }
    if (in_goal(s, ball)) {
        s.reset_delay = kPause;
        out.goal = true;
        out.effects.push_back({ball + glm::vec3(0.0f, 2.0f, 0.0f), {0.0f, 10.0f, 0.0f}, 150, 1.0f, common::FxKind::Confetti});
        out.effects.push_back({ball, {0.0f, 6.0f, 0.0f}, 30, 1.0f, common::FxKind::Glitter});
        out.sounds.push_back(sound(common::Sfx::Fanfare, 1.0f, 1.3f));
        out.shake = 0.3f;
        if (s.time_left) {
            s.goals += 1;
            out.stamps.push_back({s.goals == 3 ? std::string("HAT TRICK!!") : "GOAL!!!  " + std::to_string(s.goals),
                                  attractions::opaque(attractions::kGreen)});
            out.earnings.push_back({"GOOOAL", ball, 250, true});
        } else {
            out.stamps.push_back({"GOAL! (FRIENDLY)", attractions::opaque(attractions::kBlue)});
            out.earnings.push_back({"FRIENDLY GOAL", ball, 80, true});
        }
        return;
    }
    if (glm::length(ball - s.centre) > kLostReach || ball.y < s.centre.y - kLostDrop) out.put_ball = s.centre + kBackOnTheSpot;

    if (s.time_left) {
        *s.time_left -= dt;
        if (*s.time_left > 0.0f && in_vehicle) return;
        const std::uint32_t n = s.goals;
        s.time_left.reset();
        const bool best = n > stats.soccer;
        if (best) stats.soccer = n;
        std::string text = "FULL TIME: " + std::to_string(n) + " GOAL" + (n == 1 ? "" : "S");
        if (best) text += "  NEW BEST";
        out.stamps.push_back({std::move(text), attractions::opaque(n >= 3 ? attractions::kGold : attractions::kBlue)});
        if (n > 0)
            out.earnings.push_back({"CAR SOCCER", std::nullopt,
                                    best ? 250 * static_cast<std::int64_t>(n) + 500 : 80 * static_cast<std::int64_t>(n),
                                    false});
        out.sounds.push_back(sound(common::Sfx::Alarm, 0.6f, 1.0f));
        return;  // a match that ends this frame does not kick off again in it
    }

    if (!in_vehicle || !player) return;
    const glm::vec3 p = *player;
    if (!(glm::length(glm::vec2(p.x - s.centre.x, p.z - s.centre.z)) < kKickOffReach) ||
        !(std::abs(p.y - s.centre.y) < kKickOffRise))
        return;
    s.time_left = kMatchLength;
    s.goals = 0;
    out.put_ball = s.centre + 20.0f * s.axis + glm::vec3(0.0f, 5.4f, 0.0f);
    out.stamps.push_back({"KICK OFF!", attractions::opaque(attractions::kGold)});
    out.notices.push_back({"Car Soccer: 90 seconds. Both goals count. Knock it in!", 2});
    out.sounds.push_back(sound(common::Sfx::Whoosh, 1.0f, 1.0f));
}

bool soccer_line(const Soccer& s, const economy::Stats& stats, std::string& out) {
    if (s.time_left) {
        const float t = *s.time_left;
        const auto m = eng::saturating_cast<std::uint32_t>(t / 60.0f);
        const auto sec = eng::saturating_cast<std::uint32_t>(t) % 60u;
        char clock[32];
        std::snprintf(clock, sizeof clock, "%u:%02u", m, sec);
        out.clear();
        out += "CAR SOCCER  ";
        out += clock;
        out += "   GOALS ";
        out += std::to_string(s.goals);
        out += "   best ";
        out += std::to_string(stats.soccer);
        return true;
    }
    if (s.near) {
        out.clear();
        out += "CAR SOCCER: drive into the green circle to kick off   best ";
        out += std::to_string(stats.soccer);
        return true;
    }
    return false;
}

namespace {

void put(eng::Commands& commands, eng::Entity ball, glm::vec3 at, const eng::Transform& now) {
    eng::Transform moved = now;
    moved.translation = at;
    commands.entity(ball).insert(moved, eng::Position{at}, eng::LinearVelocity{}, eng::AngularVelocity{});
}

void spawn_pitch(eng::Commands commands, eng::ResMut<Soccer> soccer, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (soccer.read().spawned || !layout) return;
    Soccer& s = *soccer;
    s.spawned = true;
    frame_pitch(s, (*layout)->runway);
    const auto plain = materials->add(eng::StandardMaterial{});
    eng::StandardMaterial chalk;
    chalk.base_color = eng::srgb_to_linear(glm::vec4(0.92f, 0.92f, 0.92f, 1.0f));
    chalk.unlit = true;
    eng::StandardMaterial glow;
    glow.base_color = eng::srgb_to_linear(glm::vec4(0.3f, 1.0f, 0.6f, 1.0f));
    glow.emissive = {0.5f, 3.0f, 1.2f, 1.0f};
    commands.spawn(eng::Name{"Pitch lines"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(lines_mesh(s)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(chalk)}, eng::Transform{});
    const auto goal = meshes->add(meshgen::finish_mesh(goal_mesh()));
    for (float side : {-1.0f, 1.0f}) {
        std::vector<eng::ColliderPart> parts;
        const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
        for (float x : {-7.5f, 7.5f}) parts.push_back({{x, 3.0f, 0.0f}, level, eng::Collider::cylinder(0.3f, 6.0f)});
        parts.push_back({{0.0f, 6.0f, 0.0f}, level, eng::Collider::cuboid(15.0f, 0.6f, 0.6f)});
        parts.push_back({{0.0f, 3.0f, 6.0f}, level, eng::Collider::cuboid(15.0f, 6.0f, 0.3f)});
        for (float x : {-7.5f, 7.5f}) parts.push_back({{x, 3.0f, 3.0f}, level, eng::Collider::cuboid(0.2f, 6.0f, 6.0f)});
        eng::Transform pose = eng::Transform::from_translation(s.centre + kHalfLength * side * s.axis);
        pose.rotation = glm::angleAxis(std::atan2(side * s.axis.x, side * s.axis.z), glm::vec3(0.0f, 1.0f, 0.0f));
        commands.spawn(eng::Name{"Goal"}, eng::Mesh3d{goal}, eng::MeshMaterial3d<eng::StandardMaterial>{plain}, pose,
                       eng::RigidBody::Static, eng::Collider::compound(std::move(parts)), eng::CollisionLayers{1, 0xFFFFFFFFu});
    }
    eng::Transform ring = eng::Transform::from_translation({s.centre.x, s.centre.y + 0.12f, s.centre.z});
    ring.scale = {1.0f, 0.25f, 1.0f};
    commands.spawn(eng::Name{"Kick-off"}, eng::Mesh3d{meshes->add(eng::Mesh::torus(0.175f, 6.825f, 24, 32))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(glow)}, ring);
    const glm::vec3 drop = s.centre + glm::vec3(0.0f, 2.7f, 0.0f);
    eng::Transform ball = eng::Transform::from_translation(drop);
    ball.scale = glm::vec3(2.4f);
    s.ball = commands
                 .spawn(eng::Name{"Soccer Ball"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(ball_mesh()))},
                        eng::MeshMaterial3d<eng::StandardMaterial>{plain}, ball, eng::Position{drop},
                        eng::RigidBody::Dynamic, eng::Collider::sphere(1.0f), eng::Mass{260.0f},
                        eng::Restitution{0.6f}, eng::Friction{0.45f}, eng::LinearDamping{0.15f},
                        eng::AngularDamping{0.25f}, eng::LinearVelocity{}, eng::AngularVelocity{},
                        eng::CollisionLayers{16, 0xFFFFFFFFu})
                 .id();
}

void play_match(eng::Commands commands, eng::Res<eng::Time> time, eng::ResMut<Soccer> soccer,
                eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                eng::Query<const eng::Transform&> balls, eng::ResMut<economy::Stats> stats,
                eng::Local<MatchOutput> scratch, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::Shake> shakes) {
    const std::optional<eng::Entity> ball = soccer.read().ball;
    const eng::GlobalTransform* b = ball ? placed.get(*ball) : nullptr;
    if (!b) return;
    std::optional<glm::vec3> at;
    bool in_vehicle = false;
    if (const eng::GlobalTransform* car = player->vehicle ? placed.get(*player->vehicle) : nullptr) {
        at = car->translation();
        in_vehicle = true;
    } else if (const eng::GlobalTransform* body = player->body ? placed.get(*player->body) : nullptr) {
        at = body->translation();
    }
    MatchOutput& out = *scratch;
    out.clear();
    step_match(*soccer, *stats, b->translation(), at, in_vehicle, time->delta_secs(), out);
    if (out.put_ball)
        if (const eng::Transform* now = balls.get(*ball)) put(commands, *ball, *out.put_ball, *now);
    if (out.goal) eng::log_info("[soccer] GOAL (match: {})", soccer.read().time_left.has_value());
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    if (out.shake) shakes.write(common::Shake{*out.shake});
}

void update_soccer_panel(eng::Res<Soccer> soccer, eng::Res<economy::Stats> stats,
                         eng::Query<eng::Mut<ui::Node>, eng::With<SoccerChip>> chips,
                         eng::Query<eng::Mut<ui::Text>, eng::With<SoccerText>> texts, eng::Local<std::string> line) {
    const bool on = soccer_line(*soccer, *stats, *line);
    attractions::show_line<SoccerChip, SoccerText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                                  texts);
}

constexpr auto build_added_ui = attractions::build_added_ui<SoccerChip, SoccerText, 0.32f, 0.93f, 0.64f>;

}  // namespace

void SoccerPlugin::build(eng::App& app) const {
    app.init_resource<Soccer>().add_systems(
        eng::Update, eng::systems<spawn_pitch, build_added_ui, play_match, update_soccer_panel>().run_if(
                         eng::in_state(common::AppState::Playing)));
}

}  // namespace soccer
