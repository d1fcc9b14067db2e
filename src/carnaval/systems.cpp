// The parade's systems: the start that builds the procession, the drive that walks the head and
// the floats along the route, and the dance that moves the revellers and pays the player.
#include "carnaval/systems.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "brawl/brawl.h"
#include "carnaval/meshes.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/ecs.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "meshgen/meshgen.h"
#include "npc/traffic.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace carnaval {
namespace {

constexpr float kCancelWait = 30.0f;  // s to the next pick after a parade that could not start
constexpr std::uint8_t kCaribbeanKind = happenings::kCarnival;
constexpr glm::vec4 kGold{1.0f, 0.8f, 0.1f, 1.0f};
constexpr glm::vec4 kBanGoza{1.0f, 0.82f, 0.1f, 1.0f};
constexpr std::uint8_t kSignLetters = 15;
constexpr float kLeadBubble = 3.6f;
constexpr float kRevellerBubble = 2.8f;

void cancel(happenings::Happenings& director) {
    director.current = happenings::kNone;
    director.time_left = 0.0f;
    director.wait = kCancelWait;
}

float yaw_of(glm::vec3 d) { return std::atan2(-d.x, -d.z); }

glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }

glm::vec2 unit_or(glm::vec2 v, glm::vec2 fallback) {
    const float l = glm::length(v);
    return l > 0.0f ? v / l : fallback;
}

bool running(const Parade& parade, const happenings::Happenings& director) {
    return parade.route.size() >= 2 && director.current == kCaribbeanKind;
}

void dress_floats(const Procession& plan, const Dressing& d, eng::Assets<eng::Mesh>& meshes,
                  eng::Assets<eng::StandardMaterial>& materials, eng::Commands& commands) {
    const eng::Handle<eng::Mesh> bulb = meshes.add(meshgen::finish_mesh(bulb_mesh()));
    eng::StandardMaterial glow;
    glow.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.92f, 0.6f, 1.0f));
    glow.emissive = glm::vec4(9.0f, 6.5f, 2.0f, 1.0f);
    const eng::Handle<eng::StandardMaterial> bulb_material = materials.add(glow);
    for (std::size_t i = 0; i < kFloats.size(); ++i) {
        const FloatSpec& spec = kFloats[i];
        const FloatPlan& at = plan.floats[i];
        const glm::vec4 paint = eng::srgb_to_linear(glm::vec4(spec.paint, 1.0f));
        const eng::Entity car = vehicles::spawn_vehicle(commands, *d.cache, meshes, materials, spec.kind, at.position,
                                                        at.yaw, paint, vehicles::kNonPlayer, at.seed);
        commands.entity(car).insert(Float{spec.offset, 0.0f, false}, happenings::Part{});
        if (d.props)
            commands.spawn(eng::Name{"Float decoration"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(decoration_mesh(i)))},
                           eng::MeshMaterial3d<eng::StandardMaterial>{d.props->prop_material}, eng::Transform{},
                           eng::ChildOf{car});
        for (const glm::vec3& p : bulb_places(i))
            commands.spawn(eng::Mesh3d{bulb}, eng::MeshMaterial3d<eng::StandardMaterial>{bulb_material},
                           eng::Transform::from_translation(p), eng::ChildOf{car});
        if (d.voxels) {
            const voxel::VoxelGrid grid = voxel::voxel_text_sign(spec.sign, kSignLetters, 0);
            const float v = spec.sign_voxel;
            const voxel::BodyMeshes parts =
                voxel::mesh_voxel_body(grid, v, {-0.5f * v * float(grid.sx), 0.0f, -2.0f * v});
            const float half_width = vehicles::vehicle_spec(spec.kind).half_extents.x + 0.02f;
            for (std::size_t g = 0; g < parts.size(); ++g) {
                if (parts[g].positions.empty()) continue;
                const eng::Handle<eng::Mesh> sign = meshes.add(meshgen::finish_mesh(parts[g]));
                const eng::Handle<eng::StandardMaterial>& m = d.voxels->of(static_cast<voxel::Group>(g));
                for (const float side : {-1.0f, 1.0f}) {
                    eng::Transform t = eng::Transform::from_translation({side * half_width, spec.sign_at.x, spec.sign_at.y});
                    t.rotation = glm::angleAxis(-side * 0.5f * std::numbers::pi_v<float>, glm::vec3(0.0f, 1.0f, 0.0f));
                    commands.spawn(eng::Name{"Float sign"}, eng::Mesh3d{sign}, eng::MeshMaterial3d<eng::StandardMaterial>{m},
                                   t, eng::ChildOf{car});
                }
            }
        }
        eng::PointLight light;
        light.color = glm::vec3(1.0f);
        light.intensity = 0.0f;
        light.range = 20.0f;
        light.radius = 0.0f;
        commands.spawn(FloatLight{std::uint32_t(i)}, light, eng::Transform::from_translation(spec.light_at),
                       eng::ChildOf{car});
    }
}

void spawn_revellers(const Procession& plan, const characters::CharacterAssets& people, eng::Commands& commands) {
    for (const RevellerPlan& r : plan.revellers) {
        const eng::Entity person = characters::spawn_character(commands, people, r.position, r.yaw, r.look);
        npc::Pedestrian walk;
        walk.home = walk.target = glm::vec2(r.position.x, r.position.z);
        walk.roam_radius = 40.0f;
        walk.wander_timer = 9999.0f;
        walk.dodge_timer = 0.0f;
        walk.remark_cooldown = 9999.0f;
        walk.knock_cooldown = 0.0f;
        commands.entity(person).insert(happenings::Part{}, walk, r.mark);
    }
}

}  // namespace

std::optional<glm::vec3> begin_parade(Parade& parade, happenings::Happenings& director,
                                      const worldgen::IslandLayout& layout, float day_fraction,
                                      const RouteFinder& find) {
    if (!parade.request) return std::nullopt;
    const glm::vec3 r = *parade.request;
    parade.request.reset();
    const std::optional<RoadPointMatch> anchor = nearest_road_point_step(layout.roads, 0, r.x, r.z, std::nullopt);
    if (!anchor) {
        cancel(director);
        return std::nullopt;
    }
    std::optional<std::vector<glm::vec3>> route = choose_route(anchor->point, anchor->dir, find);
    if (!route) {
        cancel(director);
        return std::nullopt;
    }
    parade.town = parade_town(layout.towns, r);
    parade.route_dist = cumulative(*route);
    parade.route = std::move(*route);
    parade.night = night_at(day_fraction);
    parade.head = kHeadStart;
    parade.dance_time = 0.0f;
    parade.shout_timer = 2.0f;
    parade.danced = parade.joined_told = parade.keep_dancing_told = parade.honk_answered = parade.crashed = false;
    return r;
}

void start_parade(eng::ResMut<Parade> parade_res, eng::ResMut<happenings::Happenings> director,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<nav::RoadGraph>> graph,
                  std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                  std::optional<eng::Res<characters::CharacterAssets>> people,
                  std::optional<eng::Res<props::PropAssets>> props,
                  std::optional<eng::Res<voxel::VoxelMaterials>> voxels,
                  std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                  std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                  eng::MessageWriter<common::Notify> notices, eng::Commands commands) {
    if (!parade_res.read().request) return;
    Parade& parade = *parade_res;
    if (!layout) {
        parade.request.reset();
        cancel(*director);
        return;
    }
    const RouteFinder find = [&](glm::vec3 from, glm::vec3 to) -> std::optional<std::vector<glm::vec3>> {
        if (!graph) return std::nullopt;
        return nav::find_route(**graph, from, to);
    };
    const std::optional<glm::vec3> r = begin_parade(parade, *director, **layout, clock ? (*clock)->time : 0.5f, find);
    if (!r) return;
    SplitMix64 rng{parade_seed(*r, (*layout)->seed)};
    const Procession plan = plan_procession(parade, rng);
    if (cache && meshes && materials)
        dress_floats(plan, Dressing{&**cache, props ? &**props : nullptr, voxels ? &**voxels : nullptr},
                     **meshes, **materials, commands);
    if (people) spawn_revellers(plan, **people, commands);
    notices.write(common::Notify{announcement(parade.night, parade.town), 0});
    notices.write(common::Notify{kHowToJoin, 2});
    eng::log_info("{}", route_log_line(parade.route_dist.back(), parade.town, parade.night));
}

void drive_parade(eng::Res<eng::Time> time, eng::ResMut<Parade> parade_res, eng::ResMut<happenings::Happenings> director,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                  FloatBodies floats, RevellerPlaces revellers, eng::Query<eng::Entity, eng::With<vehicles::Vehicle>> cars,
                  eng::Query<const FloatLight&, eng::PointLight&> lights,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::ResMut<common::StreetMusic>> music, eng::MessageWriter<common::HoldSfx> held,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> fx,
                  eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<economy::Earn> earnings, eng::Commands commands) {
    if (!running(parade_res.read(), director.read())) return;
    Parade& parade = *parade_res;
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();
    const std::optional<glm::vec3> me = player::driven_or_body_position(*player, places);

    std::optional<float> cap;
    std::optional<std::pair<float, eng::Entity>> lead;  // (offset, float)
    std::optional<float> nearest;
    floats.each([&](eng::Entity e, Float& f, vehicles::Vehicle& car, vehicles::VehicleInput& input,
                    const eng::GlobalTransform& g, const eng::LinearVelocity& v) {
        const bool taken = player->vehicle == e;
        if (taken || car.controller != vehicles::kNonPlayer || car.wrecked) {
            commands.entity(e).remove<Float, happenings::Part>();
            if (taken) {
                earnings.write(economy::Earn{"GRAND THEFT FLOAT", std::nullopt, 150, true});
                stamps.write(feedback::Stamp{"GRAND THEFT FLOAT", kGold});
            }
            return;
        }
        const glm::vec3 p = g.translation();
        const std::optional<float> to_me = me ? std::optional<float>(glm::distance(*me, p)) : std::nullopt;
        if (!parade.crashed && to_me && crash_counts(car.last_impact, *to_me, car.half_extents.z)) {
            parade.crashed = true;
            car.last_impact = 0.0f;
            earnings.write(economy::Earn{"CARNIVAL CRASHER", std::nullopt, 90, true});
            std::optional<std::pair<float, eng::Entity>> angry;
            revellers.each([&](eng::Entity r, const eng::GlobalTransform& rg) {
                const float d = glm::distance(rg.translation(), p);
                if (!angry || d < angry->first) angry = {d, r};
            });
            if (angry) {
                commands.entity(angry->second).remove<Reveller>();
                brawl::start_brawl(commands, angry->second, "YOU HIT THE FLOAT! MY COSTUME TOOK 400 HOURS!", false);
                says.write(npc::Say{"YOU HIT THE FLOAT!", angry->second, kRevellerBubble});
            }
        }
        const float target = parade.head - f.offset;
        const float actual = route_locate(parade, p.x, p.z, target);
        if (!lead || f.offset < lead->first) lead = {f.offset, e};
        cap = std::min(cap.value_or(std::numeric_limits<float>::infinity()), actual + f.offset + 4.0f);
        if (to_me) nearest = std::min(nearest.value_or(std::numeric_limits<float>::infinity()), *to_me);

        if (watch_stuck(f.stuck_time, target - actual, glm::length(v.value), dt, to_me)) {
            const RouteSample back = route_sample(parade, target);
            const glm::vec3 to = back.point + glm::vec3(0.0f, 1.4f, 0.0f);
            const glm::quat turn = glm::angleAxis(yaw_of(back.dir), glm::vec3(0.0f, 1.0f, 0.0f));
            eng::Transform moved = eng::Transform::from_translation(to);
            moved.rotation = turn;
            commands.entity(e).insert(moved, eng::Position{to}, eng::Rotation{turn}, eng::LinearVelocity{},
                                      eng::AngularVelocity{});
            f.stuck_time = 0.0f;
            return;
        }
        float speed = std::clamp((target - actual) * 0.5f + kMarchSpeed, 0.0f, 5.0f);
        const glm::vec3 fwd3 = g.rotation() * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec2 fwd = unit_or(flat(fwd3), glm::vec2(0.0f, -1.0f));
        const RouteSample aim = route_sample(parade, actual + 6.0f);
        const Steer s = steer_toward(fwd, flat(aim.point - p));
        input.steer = s.steer;
        input.handbrake = false;
        input.boost = false;
        speed *= std::max(1.0f - 0.8f * std::abs(s.heading), 0.25f);

        const float forward_speed = glm::dot(v.value, glm::vec3(fwd.x, 0.0f, fwd.y));
        if (physics) {
            const glm::vec3 ahead(fwd.x, 0.0f, fwd.y);
            const glm::vec3 side(-fwd.y, 0.0f, fwd.x);  // to the right
            const float length = std::max(forward_speed, 0.0f) * 1.2f + 4.0f;
            const glm::vec3 from = p + glm::vec3(0.0f, 0.4f, 0.0f) + ahead * (car.half_extents.z + 0.4f);
            for (const float lane : {0.0f, -0.7f, 0.7f}) {
                const std::optional<eng::RayHit> hit =
                    (*physics)->raycast(from + side * (lane * car.half_extents.x), ahead, length);
                if (!hit || hit->normal.y >= 0.7f || hit->body == e) continue;
                if (f.stuck_time > 4.0f && cars.get(hit->body)) continue;
                speed = std::min(speed, std::max((hit->distance - 2.0f) * 0.8f, 0.0f));
            }
        }
        const Drive pedal = throttle_for(speed, forward_speed);
        input.throttle = pedal.throttle;
        input.handbrake = pedal.handbrake;
    });

    parade.head = cap ? std::min(parade.head + kMarchSpeed * dt, *cap) : parade.head + kMarchSpeed * dt;

    if (lead) {
        held.write(common::HoldSfx{lead->second, 0.95f, 1.0f, common::Sfx::CongaLoop});
        parade.shout_timer -= dt;
        if (parade.shout_timer <= 0.0f) {
            parade.shout_timer = 7.0f;
            says.write(npc::Say{std::string(lead_shout(elapsed)), lead->second, kLeadBubble});
            if (const eng::GlobalTransform* g = places.get(lead->second)) {
                sounds.write(common::PlaySfx{g->translation(), 1.0f, 1.3f, common::Sfx::Honk});
                fx.write(common::SpawnFx{g->translation() + glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(0.0f), 24, 1.0f,
                                         common::FxKind::Confetti});
            }
        }
    }
    if (music) (*music)->level = std::max((*music)->level, music_level(nearest));

    lights.each([&](const FloatLight& fl, eng::PointLight& light) {
        const LightLook look = float_light(fl.float_index, elapsed, parade.night);
        light.color = look.colour;
        light.intensity = look.intensity;
    });

    if (parade.head < parade.route_dist.back() - 1.0f) return;
    SplitMix64 looks{0x9E3779B97F4A7C15ull ^ eng::saturating_cast<std::uint64_t>(elapsed * 1000.0)};
    floats.each([&](eng::Entity e, Float&, vehicles::Vehicle&, vehicles::VehicleInput&, const eng::GlobalTransform& g,
                    const eng::LinearVelocity&) {
        if (player->vehicle == e) return;  // taken this frame: it left above
        const glm::vec3 p = g.translation();
        const std::optional<RoadMatch> road =
            layout ? nearest_road_step((*layout)->roads, 0, p.x, p.z, std::nullopt) : std::nullopt;
        if (road) {
            const worldgen::RoadPoint rp = worldgen::road_point_at((*layout)->roads[road->road], road->along);
            const glm::vec2 off = flat(p - rp.point);
            const glm::vec2 d = flat(rp.direction);
            // Traffic keeps right: a float right of the road's direction drives along it.
            const float lane = d.x * off.y - d.y * off.x > 0.0f ? 1.0f : -1.0f;
            npc::TrafficAi ai;
            ai.road = road->road;
            ai.driver_look = characters::random_look(looks.state);
            ai.along = road->along;
            ai.direction = lane;
            ai.cruise_speed = 8.0f;
            ai.honk_cooldown = 3.0f;
            commands.entity(e).remove<Float>();
            commands.entity(e).insert(ai);
        } else {
            commands.entity(e).despawn();
        }
        fx.write(common::SpawnFx{p + glm::vec3(0.0f, 2.5f, 0.0f), glm::vec3(0.0f), 30, 1.0f, common::FxKind::Confetti});
    });
    parade.route.clear();
    director->current = happenings::kCarnival;
    director->time_left = 0.0f;
    eng::log_info("[carnaval] over");
}

void dance_along(eng::Res<eng::Time> time, eng::ResMut<Parade> parade_res, eng::Res<happenings::Happenings> director,
                 eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                 eng::Query<characters::Character&, eng::Without<Reveller>> bodies, Dancers dancers,
                 FloatPlaces floats, eng::MessageReader<common::GameEvent> events, eng::ResMut<economy::Stats> stats,
                 eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                 eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!running(parade_res.read(), *director)) {
        for (const common::GameEvent& e : events.read()) (void)e;
        return;
    }
    Parade& parade = *parade_res;
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();
    const double beat = elapsed / kBeatPeriod;
    const std::uint64_t beat_index = beat > 0.0 ? std::uint64_t(std::floor(beat)) : 0;
    const bool beat_began = beat - std::floor(beat) < double(dt) / kBeatPeriod;
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

    dancers.each([&](eng::Entity e, Reveller& r, characters::Character& c, eng::LinearVelocity& v,
                     const eng::GlobalTransform& g) {
        const RouteSample slot = route_sample(parade, parade.head - r.behind);
        const glm::vec2 d = flat(slot.dir);
        const glm::vec2 n = unit_or(glm::vec2(-d.y, d.x), glm::vec2(1.0f, 0.0f));
        const glm::vec2 target =
            flat(slot.point) + n * r.lateral + d * (0.35f * std::sin(r.phase + float(beat) * 0.5f));
        const glm::vec3 p = g.translation();
        glm::vec2 want = (target - flat(p)) * 1.8f;
        if (glm::length(want) > 5.5f) want *= 5.5f / glm::length(want);
        glm::vec2 change = want - glm::vec2(v.value.x, v.value.z);
        const float most = 18.0f * dt;
        if (glm::length(change) > most) change *= most / glm::length(change);
        v.value.x += change.x;
        v.value.z += change.y;

        float c8 = std::fmod(r.phase * 4.0f + 0.8f * float(elapsed), 8.0f);
        if (c8 < 0.0f) c8 += 8.0f;
        const float dance = c8 < 1.0f ? c8 * two_pi : 0.55f * std::sin(r.phase + 2.9f * float(elapsed));
        c.target_yaw = yaw_of(slot.dir) + dance;
        switch ((beat_index + std::uint64_t(std::max(0.0f, std::floor(r.phase * 2.0f)))) % 4) {
            case 0:
            case 1: c.wave = std::max(c.wave, 0.35f); break;
            case 2: c.arms_forward = std::max(c.arms_forward, 0.3f); break;
            default: break;
        }
        c.tilt = 0.0f;
        const bool near_slot = glm::length(target - flat(p)) < 3.0f;
        if (beat_began && (beat_index + std::uint64_t(std::max(0.0f, std::floor(r.phase * 3.0f)))) % 4 == 0 &&
            std::abs(v.value.y) < 0.3f && near_slot)
            v.value.y = 2.2f;
        r.shout_timer -= dt;
        if (r.shout_timer <= 0.0f) {
            float next = std::fmod(r.phase * 7.3f, 12.0f);
            if (next < 0.0f) next += 12.0f;
            r.shout_timer = next + 12.0f;
            says.write(npc::Say{std::string(reveller_shout(elapsed, e.bits())), e, kRevellerBubble});
        }
    });

    for (const common::GameEvent& event : events.read()) {
        const auto* honk = std::get_if<common::event::Honk>(&event);
        if (!honk || !honk->by_player || parade.honk_answered) continue;
        const glm::vec3 h = honk->at;
        bool heard = false;
        floats.each([&](const eng::GlobalTransform& g) { heard = heard || glm::distance(g.translation(), h) < 40.0f; });
        std::vector<std::pair<float, eng::Entity>> near;
        dancers.each([&](eng::Entity e, Reveller&, characters::Character&, eng::LinearVelocity&,
                         const eng::GlobalTransform& g) { near.emplace_back(glm::distance(g.translation(), h), e); });
        heard = heard || std::any_of(near.begin(), near.end(), [](const auto& n) { return n.first < 25.0f; });
        if (!heard) continue;
        parade.honk_answered = true;
        std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        constexpr std::array<const char*, 3> cheers{"DUSHI!", "HONK HONK!", "MASHA DANKI!"};
        for (std::size_t i = 0; i < std::min<std::size_t>(3, near.size()); ++i) {
            says.write(npc::Say{cheers[i], near[i].second, kRevellerBubble});
            if (const eng::GlobalTransform* g = places.get(near[i].second))
                fx.write(common::SpawnFx{g->translation() + glm::vec3(0.0f, 2.2f, 0.0f), glm::vec3(0.0f), 16, 1.0f,
                                         common::FxKind::Confetti});
        }
        earnings.write(economy::Earn{"THE CROWD LOVES YOU", h, 15, false});
    }

    if (player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = places.get(*player->body);
    if (!body) return;
    const glm::vec3 p = body->translation();
    const float s = route_locate(parade, p.x, p.z, parade.head - 24.5f);
    const RouteSample q = route_sample(parade, s);
    if (!in_the_march(parade.head, s, glm::length(flat(p - q.point)))) return;
    if (characters::Character* c = bodies.get(*player->body)) {
        switch (beat_index % 4) {
            case 0:
            case 1: c->wave = std::max(c->wave, 0.35f); break;
            case 2: c->arms_forward = std::max(c->arms_forward, 0.3f); break;
            default: break;
        }
    }
    const DanceNews news = dance_frame(parade, dt);
    if (news.joined) notices.write(common::Notify{"You're in the Gran Marcha! Keep up with them (and dance, obviously).", 2});
    if (news.keep_dancing) notices.write(common::Notify{"KEEP DANCING!", 1});
    if (!news.done) return;
    stats->carnaval += 1;
    earnings.write(economy::Earn{"BAN GOZA! YOU DANCED IN THE GRAN MARCHA", std::nullopt, 60, false});
    stamps.write(feedback::Stamp{"BAN GOZA!", kBanGoza});
    fx.write(common::SpawnFx{p + glm::vec3(0.0f, 2.2f, 0.0f), glm::vec3(0.0f), 60, 1.0f, common::FxKind::Confetti});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Success});
    if (stats->carnaval == 1)
        notices.write(common::Notify{"Bon bini na Karnaval! The feathers are yours: the Wardrobe has them (on your back).", 2});
}

}  // namespace carnaval
