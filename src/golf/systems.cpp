// The golf systems: they gather what the world shows, run the course's rules and apply them.
#include <cmath>
#include <numbers>

#include "engine/log.h"
#include "golf/systems.h"
#include "meshgen/taken.h"

namespace golf {
namespace {

namespace ui = eng::ui;

constexpr float kSpawnDelay = 4.0f;
constexpr float kSailSpin = 1.3f;
constexpr std::uint32_t kBallLayer = 0x10;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;


eng::Collider compound(const std::vector<ColliderBox>& boxes) {
    std::vector<eng::ColliderPart> parts;
    parts.reserve(boxes.size());
    for (const ColliderBox& b : boxes)
        parts.push_back({b.centre, b.rotation,
                         b.cylinder ? eng::Collider::cylinder(b.half.x, b.half.y * 2.0f)
                                    : eng::Collider::cuboid(b.half.x * 2.0f, b.half.y * 2.0f, b.half.z * 2.0f)});
    return eng::Collider::compound(std::move(parts));
}

void spawn_course_parts(eng::Commands& commands, const CourseSite& site, eng::Assets<eng::Mesh>& meshes,
                  eng::Assets<eng::StandardMaterial>& materials) {
    const GolfCourse& c = site.course;
    const float skirt = skirt_height(site);
    eng::StandardMaterial look;
    look.perceptual_roughness = 0.85f;
    const auto material = materials.add(look);
    eng::Transform placed = eng::Transform::from_translation(c.origin);
    placed.rotation = c.rotation;
    commands.spawn(eng::Name{"Mini golf course"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(course_mesh(skirt)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, placed, eng::RigidBody::Static,
                   compound(course_colliders(skirt)), eng::Friction{0.6f}, eng::Restitution{0.55f},
                   eng::CollisionLayers{1, kAllLayers});
    spawn_sails(commands, c, meshes.add(meshgen::finish_mesh_moved(sails_mesh())), material);
    eng::Transform board = eng::Transform::from_translation(c.sign + glm::vec3(0.0f, 1.55f, 0.0f));
    board.rotation = c.rotation;
    commands.spawn(eng::Name{"Mini golf sign"}, board, eng::RigidBody::Static, eng::Collider::cuboid(1.9f, 0.84f, 0.08f),
                   eng::CollisionLayers{1, kAllLayers}, common::Interactable{}, kSignUse,
                   common::Hint{"Mini golf: G to play six holes ($" + std::to_string(kPrice) + ")"});
}

eng::Entity spawn_ball(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                       eng::Assets<eng::StandardMaterial>& materials, glm::vec3 at) {
    eng::StandardMaterial look;
    look.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.98f, 0.9f, 1.0f));
    look.emissive = {0.15f, 0.15f, 0.12f, 1.0f};
    return commands
        .spawn(eng::Name{"Golf ball"}, eng::Mesh3d{meshes.add(eng::Mesh::icosphere(kBallRadius, 5))},
               eng::MeshMaterial3d<eng::StandardMaterial>{materials.add(look)}, eng::Transform::from_translation(at),
               eng::Position{at}, eng::RigidBody::Dynamic, eng::Collider::sphere(kBallRadius), eng::Mass{1.5f},
               eng::Restitution{0.55f}, eng::Friction{0.4f}, eng::LinearDamping{0.2f}, eng::AngularDamping{0.75f},
               eng::SweptCcd{}, eng::LinearVelocity{}, eng::AngularVelocity{},
               eng::CollisionLayers{kBallLayer, kAllLayers})
        .id();
}

void put(eng::Commands& commands, eng::Entity e, glm::vec3 at) {
    commands.entity(e).insert(eng::Transform::from_translation(at), eng::Position{at}, eng::LinearVelocity{},
                              eng::AngularVelocity{});
}

}  // namespace

eng::Entity spawn_sails(eng::Commands& commands, const GolfCourse& c, eng::Handle<eng::Mesh> mesh,
                        eng::Handle<eng::StandardMaterial> material) {
    const glm::vec3 hub = to_world(c, {lane_x(1), 1.1f, -0.55f});
    eng::Transform sails = eng::Transform::from_translation(hub);
    sails.rotation = c.rotation;
    // Turned by the physics alone: the body's spin is about the course's long axis.
    return commands
        .spawn(eng::Name{"Windmill sails"}, Sails{}, eng::Mesh3d{std::move(mesh)},
               eng::MeshMaterial3d<eng::StandardMaterial>{std::move(material)}, sails, eng::Position{hub},
               eng::Rotation{c.rotation}, eng::RigidBody::Kinematic, eng::LinearVelocity{},
               eng::AngularVelocity{c.rotation * glm::vec3(0.0f, 0.0f, kSailSpin)},
               compound({{{0.0f, 0.0f, 0.0f}, {0.1f, 1.05f, 0.03f}}, {{0.0f, 0.0f, 0.0f}, {1.05f, 0.1f, 0.03f}}}),
               eng::CollisionLayers{1, kAllLayers})
        .id();
}

void spawn_course(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::ResMut<Golf> golf, eng::Commands commands, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, site_search::Ground ground,
                  site_search::Furniture furniture, site_search::Trunks trunks,
                  std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies) {
    Golf& g = *golf;
    if (g.spawned || !layout || (*layout)->towns.empty()) return;
    g.spawn_timer += time->delta_secs();
    if (g.spawn_timer < kSpawnDelay) return;
    g.spawned = true;
    // The trees and the street furniture count whether their bodies are in the physics world
    // or not, so the course does not depend on where the player stands.
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const attractions::BoxFree clear = [&](glm::vec3 half, glm::vec3 centre, glm::quat rotation) {
        return !room.blocked(half, centre, rotation);
    };
    const std::optional<CourseSite> site = find_course(**layout, clear);
    if (!site) {
        eng::log_info("[golf] no room for a course on this island");
        return;
    }
    spawn_course_parts(commands, *site, *meshes, *materials);
    g.course = site->course;
    const glm::vec3 o = site->course.origin;
    eng::log_info("[golf] a course at [{:.1f}, {:.1f}, {:.1f}], par {}", o.x, o.y, o.z, kTotalPar);
}

void offer_sign(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, eng::Res<Golf> golf, common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    if (player->body)
        if (const eng::GlobalTransform* body = placed.get(*player->body)) at = body->translation();
    const bool starts = sign_starts(*golf, focus && (*focus)->ui_open, player->vehicle.has_value(), at);
    common::offer_use(offered, kSignUse.taker, starts ? std::optional(golf->course->sign) : std::nullopt);
}

void play_round(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse,
                std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<camera::CamRig>> rig,
                eng::ResMut<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                common::UsePlaces uses,
                eng::Query<const eng::Transform&, const eng::LinearVelocity&, const eng::AngularVelocity&> balls,
                eng::ResMut<Golf> golf, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                eng::MessageWriter<common::SpawnFx> effects, eng::Local<RoundOutput> scratch) {
    if (!golf->course) return;
    const player::PlayerState& ps = player.read();
    RoundInput in;
    in.dt = time->delta_secs();
    in.g_pressed = keys && (*keys)->just_pressed(eng::KeyCode::KeyG);
    in.left_held = mouse && (*mouse)->pressed(eng::MouseButton::Left);
    in.ui_open = focus && (*focus)->ui_open;
    in.yaw = rig ? (*rig)->yaw : 0.0f;
    in.in_vehicle = ps.vehicle.has_value();
    if (ps.body)
        if (const eng::GlobalTransform* body = placed.get(*ps.body)) in.player = body->translation();
    const std::optional<eng::Entity> ball = golf->ball;
    if (ball)
        if (auto found = balls.get(*ball)) {
            const auto& [at, velocity, spin] = *found;
            in.ball = BallState{at.translation, velocity.value};
        }

    // A round starts only when the sign is the nearest place to use G at.
    if (in.g_pressed && !golf->round && in.player && !common::nearest_use(uses, kSignUse.taker, *in.player, golf->course->sign))
        in.g_pressed = false;
    RoundOutput& out = *scratch;
    out.clear();
    step_round(*golf, *stats, in, out);
    if (out.took_g) (*keys)->consume(eng::KeyCode::KeyG);

    if (out.hold_punch && ps.punch_cooldown < 0.3f) player->punch_cooldown = 0.3f;
    if (out.spawn_ball) golf->ball = spawn_ball(commands, *meshes, *materials, *out.spawn_ball);
    if (ball) {
        if (out.despawn_ball) {
            commands.entity(*ball).despawn();
        } else if (out.move_ball) {
            put(commands, *ball, *out.move_ball);
        } else if (out.ball_velocity) {
            commands.entity(*ball).insert(eng::LinearVelocity{*out.ball_velocity});
        } else if (out.stop_ball) {
            commands.entity(*ball).insert(eng::LinearVelocity{}, eng::AngularVelocity{});
        }
    }
    if (out.move_player && ps.body) put(commands, *ps.body, *out.move_player);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
}

void update_aim_line(eng::ResMut<Golf> golf, std::optional<eng::Res<camera::CamRig>> rig,
                     eng::Query<const eng::Transform&, eng::Without<AimLine>> balls,
                     eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Visibility>, eng::With<AimLine>> lines,
                     eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    const Golf& g = golf.read();
    if (g.aiming && !g.aim_line) {
        if (!g.ball) return;
        meshgen::MeshBuilder b;
        for (int k = 0; k < 10; ++k)
            meshgen::add_box(b, {0.0f, 0.0f, -0.1f * static_cast<float>(k) - 0.05f}, {0.025f, 0.004f, 0.03f},
                             glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(1.0f), 1.0f);
        eng::StandardMaterial look;
        look.base_color = {1.0f, 1.0f, 1.0f, 0.85f};
        look.alpha_mode = eng::AlphaMode::Blend;
        look.unlit = true;
        look.emissive = {1.5f, 1.5f, 1.2f, 1.0f};
        golf->aim_line = commands
                             .spawn(AimLine{}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(b))},
                                    eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(look)}, eng::Transform{},
                                    eng::Visibility{eng::Visibility::Hidden})
                             .id();
        return;
    }
    if (!g.aim_line) return;
    const bool visible = g.aiming && g.ball.has_value();
    auto found = lines.get(*g.aim_line);
    if (!found) return;
    auto& [pose, shown] = *found;
    const eng::Visibility::Mode mode = visible ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    if (shown->mode != mode) shown.write().mode = mode;
    if (!visible) return;
    const eng::Transform* ball = balls.get(*g.ball);
    if (!ball) return;
    const float yaw = std::remainder(rig ? (*rig)->yaw : 0.0f, 2.0f * std::numbers::pi_v<float>);
    const float length = g.charge ? 0.6f + 3.0f * power(*g.charge) : 0.6f;
    eng::Transform& t = pose.write();
    t.translation = ball->translation - glm::vec3(0.0f, 0.13f, 0.0f);
    t.rotation = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    t.scale = {1.0f, 1.0f, length};
}

void update_golf_panel(eng::Res<Golf> golf, eng::Res<economy::Stats> stats,
                       eng::Query<eng::Mut<ui::Node>, eng::With<GolfChip>> chips,
                       eng::Query<eng::Mut<ui::Text>, eng::With<GolfText>> texts, eng::Local<std::string> line) {
    const bool on = panel_line(*golf, stats->golf_best, *line);
    attractions::show_line<GolfChip, GolfText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                              texts);
}

void post_map_marker(eng::ResMut<Golf> golf, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                     eng::Commands commands) {
    if (golf->marker_posted || !golf->spawned) return;
    std::optional<eng::Entity> map;
    maps.each([&](eng::Entity e) {
        if (!map) map = e;
    });
    if (!map) return;
    golf->marker_posted = true;
    if (!golf->course) return;
    const glm::vec3 o = golf->course->origin;
    attractions::spawn_map_pin(commands, *map, o.x, o.z, "Mini golf", {"G", attractions::kGreen, 7.0f});
}

}  // namespace golf
