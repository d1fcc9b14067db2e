// The dunk tank's systems: they gather what the world shows, run the game's rules and apply them.
#include "dunk/systems.h"

#include "engine/log.h"
#include "meshgen/taken.h"

namespace dunk {
namespace {

constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

eng::Transform posed(glm::vec3 at, glm::quat rotation) {
    eng::Transform t = eng::Transform::from_translation(at);
    t.rotation = rotation;
    return t;
}

void send(DunkOutput& out, eng::MessageWriter<common::Notify>* notices, eng::MessageWriter<common::PlaySfx>* sounds,
          eng::MessageWriter<feedback::Stamp>* stamps = nullptr, eng::MessageWriter<economy::Earn>* earnings = nullptr,
          eng::MessageWriter<common::SpawnFx>* effects = nullptr) {
    if (notices)
        for (common::Notify& n : out.notices) notices->write(std::move(n));
    if (sounds)
        for (const common::PlaySfx& s : out.sounds) sounds->write(s);
    if (stamps)
        for (feedback::Stamp& s : out.stamps) stamps->write(std::move(s));
    if (earnings)
        for (economy::Earn& e : out.earnings) earnings->write(std::move(e));
    if (effects)
        for (const common::SpawnFx& f : out.effects) effects->write(f);
    out.clear();
}

// The throwing line is a place to use G at, within the reach that starts a game.
constexpr common::UsePlace kLineUse{3.0f, "dunk tank"};

std::optional<glm::vec3> body_at(const player::PlayerState& ps, eng::Query<const eng::GlobalTransform&>& placed) {
    if (!ps.body) return std::nullopt;
    const eng::GlobalTransform* g = placed.get(*ps.body);
    if (!g) return std::nullopt;
    return g->translation();
}

}  // namespace

void place_tank(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<fair::Fair>> fair, std::optional<eng::Res<cowrousel::Cowrousel>> carousel,
                std::optional<eng::Res<fortune::Fortune>> teller, eng::ResMut<Dunk> dunk,
                std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                site_search::Furniture furniture, site_search::Trunks trunks,
                std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    if (dunk->spawned || !layout || (*layout)->towns.empty()) return;
    Dunk& d = *dunk;
    d.timer += time->delta_secs();
    if (d.timer < kSpawnDelay) return;
    // Once, whatever comes of it.
    d.spawned = true;
    const auto flat = [](std::optional<glm::vec3> p) -> std::optional<glm::vec2> {
        if (!p) return std::nullopt;
        return glm::vec2(p->x, p->z);
    };
    const std::optional<glm::vec2> striker = fair ? flat((*fair)->striker_position) : std::nullopt;
    const glm::vec2 centre = striker.value_or((*layout)->towns.front().centre);
    // The player, like whatever else moves, never keeps the tank off a spot.
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const std::optional<TankPick> pick = find_tank(
        **layout, centre, carousel ? flat((*carousel)->position) : std::nullopt,
        teller ? flat((*teller)->tent) : std::nullopt, [&](glm::vec3 half, glm::vec3 at, glm::quat turn) {
            return !room.blocked(half, at, turn);
        });
    if (!pick) {
        eng::log_info("[dunk] no room for the dunk tank");
        return;
    }
    stand_tank(d, *pick);
    commands.spawn(kLineUse, eng::Transform::from_translation(d.line));
    const glm::quat turn = tank_rotation(pick->facing);
    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    const glm::vec3 o = pick->origin;
    std::vector<eng::ColliderPart> parts;
    parts.push_back({{0.0f, 1.4f, 0.0f}, glm::quat(1, 0, 0, 0), eng::Collider::cuboid(2.0f, 2.9f, 2.0f)});
    commands.spawn(eng::Name{"Dunk tank"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(tank_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, posed(o, turn), eng::RigidBody::Static,
                   eng::Collider::compound(std::move(parts)), eng::CollisionLayers{1, kAllLayers},
                   common::Interactable{}, common::Hint{hint_text()});
    d.target = commands
                   .spawn(eng::Name{"Dunk target"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(target_mesh()))},
                          eng::MeshMaterial3d<eng::StandardMaterial>{material}, posed(d.target_pos, turn))
                   .id();
    d.mayor = commands
                  .spawn(eng::Name{"The Mayor (dunk tank)"},
                         eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(mayor_mesh()))},
                         eng::MeshMaterial3d<eng::StandardMaterial>{material},
                         posed(o - 0.35f * d.facing + glm::vec3(0.0f, 2.1f, 0.0f), turn))
                  .id();
    eng::log_info("[dunk] the dunk tank at [{:.0f}, {:.0f}, {:.0f}]", o.x, o.y, o.z);
}

void offer_line(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, eng::Res<Dunk> dunk, common::OfferedPlaces offered) {
    const bool starts = line_starts(*dunk, focus && (*focus)->ui_open, player->vehicle.has_value(), body_at(*player, placed));
    common::offer_use(offered, kLineUse.taker, starts ? std::optional(dunk->line) : std::nullopt);
}

void start_game(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::ResMut<Dunk> dunk,
                eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::PlaySfx> sounds, eng::Local<DunkOutput> scratch) {
    const bool g = keys && (*keys)->just_pressed(eng::KeyCode::KeyG);
    if (!g || !dunk->pos) return;
    const std::optional<glm::vec3> at = body_at(*player, placed);
    if (at && !common::nearest_use(uses, kLineUse.taker, *at, dunk->line)) return;
    if (try_start(*dunk, *stats, g, focus && (*focus)->ui_open, player->vehicle.has_value(), at, *scratch)) {
        (*keys)->consume(eng::KeyCode::KeyG);
        send(*scratch, &notices, &sounds);
    }
}

void throw_ball(std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse,
                std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<camera::CamRig>> rig,
                eng::ResMut<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                eng::ResMut<Dunk> dunk, eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::PlaySfx> sounds,
                std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                eng::Local<std::optional<eng::Handle<eng::Mesh>>> ball_mesh, eng::Local<DunkOutput> scratch) {
    if (!dunk.read().balls) return;
    // The clicks are the game's while it is on, not the fists'.
    if (player->punch_cooldown < 0.3f) player->punch_cooldown = 0.3f;
    const bool clicked = mouse && (*mouse)->just_pressed(eng::MouseButton::Left);
    if (!clicked) return;
    const camera::CamRig look = rig ? **rig : camera::CamRig{};
    const std::optional<DunkBall> ball =
        make_throw(*dunk, *stats, clicked, focus && (*focus)->ui_open, body_at(player.read(), placed), look.eye,
                   look.look, look.yaw, *scratch);
    if (!ball) return;
    if (!*ball_mesh) {
        meshgen::MeshBuilder b;
        meshgen::add_ellipsoid(b, glm::vec3(0.0f), glm::vec3(0.11f), 5, 10,
                               eng::srgb_to_linear(glm::vec4(0.97f, 0.97f, 0.95f, 1.0f)),
                               eng::srgb_to_linear(glm::vec4(0.85f, 0.2f, 0.2f, 1.0f)), 0.0f, 0);
        *ball_mesh = meshes->add(meshgen::finish_mesh(b));
    }
    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    DunkBall flying = *ball;
    flying.entity = commands
                        .spawn(eng::Name{"Dunk ball"}, eng::Mesh3d{**ball_mesh},
                               eng::MeshMaterial3d<eng::StandardMaterial>{material},
                               eng::Transform::from_translation(flying.from))
                        .id();
    dunk->ball = flying;
    send(*scratch, nullptr, &sounds);
}

void fly_ball(eng::Res<eng::Time> time, eng::ResMut<Dunk> dunk, eng::Query<eng::Mut<eng::Transform>> balls,
              eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
              eng::Local<DunkOutput> scratch) {
    const Dunk& seen = dunk.read();
    if (!seen.ball && !(seen.balls && *seen.balls == 0)) return;
    const std::optional<DunkBall> before = seen.ball;
    const bool landed = advance_ball(*dunk, *stats, time->delta_secs(), *scratch);
    if (before) {
        const float e = std::min(before->t + time->delta_secs() / 0.45f, 1.0f);
        if (auto found = balls.get(before->entity)) {
            eng::Mut<eng::Transform>& pose = *found;
            pose.write().translation = ball_point(*before, e);
        }
        if (landed) commands.entity(before->entity).despawn();
    }
    send(*scratch, &notices, &sounds, &stamps, &earnings, &effects);
}

void animate_mayor(eng::Res<eng::Time> time, eng::ResMut<Dunk> dunk, eng::Query<eng::Mut<eng::Transform>> parts) {
    const Dunk& seen = dunk.read();
    if (!seen.pos || !seen.mayor || !seen.target) return;
    std::optional<float> splash = seen.splash;
    if (splash) {
        *splash += time->delta_secs();
        if (*splash > 4.0f) {
            dunk->splash.reset();
            splash.reset();
        } else {
            dunk->splash = splash;
        }
    }
    const MayorPose pose = mayor_pose(splash);
    const glm::quat turn = tank_rotation(glm::vec2(seen.facing.x, seen.facing.z));
    if (auto mayor = parts.get(*seen.mayor)) {
        const glm::vec3 at = *seen.pos + glm::vec3(0.0f, 2.1f + pose.drop, 0.0f) - 0.35f * seen.facing;
        if ((*mayor)->translation != at) mayor->write().translation = at;
    }
    if (auto target = parts.get(*seen.target)) {
        const glm::quat tipped = turn * glm::angleAxis(-1.4f * pose.swing, glm::vec3(1.0f, 0.0f, 0.0f));
        if ((*target)->rotation != tipped) target->write().rotation = tipped;
    }
}

void update_chip(eng::Res<Dunk> dunk, eng::Res<economy::Stats> stats,
                 eng::Query<eng::Mut<eng::ui::Node>, eng::With<DunkChip>> chips,
                 eng::Query<eng::Mut<eng::ui::Text>, eng::With<DunkText>> texts, eng::Local<std::string> line) {
    const bool on = chip_line(*dunk, *stats, *line);
    attractions::show_line<DunkChip, DunkText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                               texts);
}

}  // namespace dunk
