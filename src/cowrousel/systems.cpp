// The carousel's systems: the one-time build, boarding, the turning and the ride.
#include "cowrousel/systems.h"

#include <cmath>

#include <fmt/format.h>

#include <glm/gtc/constants.hpp>

#include "common/common.h"
#include "engine/log.h"
#include "ride_takeover/ride_takeover.h"
#include "site_search/site_search.h"

namespace cowrousel {
namespace {

constexpr glm::vec4 kPinkStamp{1.0f, 0.42f, 0.7f, 1.0f};
constexpr glm::vec4 kGoldStamp{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kBlueStamp{0.38f, 0.82f, 1.0f, 1.0f};

glm::quat systems_yaw(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 1.0f, 0.0f)); }

}  // namespace

void spawn_cowrousel(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<landmarks::LandmarkSites>> sites, std::optional<eng::Res<fair::Fair>> fair,
                     std::optional<eng::Res<eng::PhysicsWorld>> physics,
                     site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                     std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                     site_search::Bodies bodies,
                     std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<Cowrousel> cowrousel,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    Cowrousel& c = *cowrousel;
    if (c.spawned || !layout || (*layout)->towns.empty()) return;
    c.spawn_timer += time->delta_secs();
    if (c.spawn_timer < kSpawnDelay) return;
    // Once, whatever comes of it.
    c.spawned = true;
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const landmarks::LandmarkSites no_sites;
    const fair::Fair no_fair;
    const std::optional<glm::vec2> centre = search_centre(fair ? **fair : no_fair, sites ? **sites : no_sites, **layout);
    const std::optional<Site> site =
        centre ? find_site(**layout, *centre,
                           [&](float r, float h, glm::vec3 at) { return room.blocked_cylinder(r, h, at); })
               : std::nullopt;
    if (!site) {
        eng::log_info("[cowrousel] no room for the Cow-rousel");
        return;
    }
    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    build_cowrousel(commands, c, *site, *centre, *meshes, material);
}

void offer_cowrousel(
    eng::Res<eng::Time> time, eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> player,
    eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&> bodies,
    eng::Res<Cowrousel> cowrousel, common::OfferedPlaces offered) {
    const Cowrousel& c = *cowrousel;
    std::optional<glm::vec3> at;
    // The cooldown as the boarding sees it, ticked this frame; a cow is boarded from the ring
    // round the ride, not from inside it.
    const bool waiting = std::max(0.0f, c.cooldown - time->delta_secs()) > 0.0f;
    const auto body = player->body ? bodies.get(*player->body) : std::nullopt;
    if (c.position && !waiting && !c.ride && !focus->ui_open && !player->vehicle && body) {
        const glm::vec3 p = std::get<0>(*body).translation();
        const float reach = glm::length(glm::vec2(p.x - c.position->x, p.z - c.position->z));
        if (boards_from(reach)) at = *c.position;
    }
    common::offer_use(offered, kCowrouselUse.taker, at);
}

void board_cowrousel(
    eng::Res<eng::Time> time, eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
    eng::Res<player::PlayerState> player,
    eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&> bodies,
    common::UsePlaces uses, eng::ResMut<Cowrousel> cowrousel, eng::ResMut<economy::Stats> stats, eng::Commands commands,
    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
    eng::MessageWriter<common::PlaySfx> sounds) {
    Cowrousel& c = *cowrousel;
    // The cooldown runs on the whole frame time: a long frame is still that much waiting.
    c.cooldown = std::max(0.0f, c.cooldown - time->delta_secs());
    if (!c.position || c.cooldown > 0.0f || c.ride || !keys->just_pressed(eng::KeyCode::KeyG) || focus->ui_open)
        return;
    const player::PlayerState& me = *player;
    if (!me.body || me.vehicle) return;
    const auto found = bodies.get(*me.body);
    if (!found) return;
    const auto& [at, layers, character] = *found;
    const glm::vec3 p = at.translation();
    const float reach = glm::length(glm::vec2(p.x - c.position->x, p.z - c.position->z));
    if (!common::nearest_use(uses, kCowrouselUse.taker, p, *c.position)) return;
    switch (try_board(c, *stats, reach, *me.body, layers)) {
        case Boarding::Ignored: return;
        case Boarding::Refused:
            keys->consume(eng::KeyCode::KeyG);
            notices.write({fmt::format("${}. THE COWS HAVE A UNION.", kFare), 1});
            sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
            return;
        case Boarding::Boarded: break;
    }
    keys->consume(eng::KeyCode::KeyG);
    ride_takeover::board(commands, *me.body, character.visual);
    stamps.write({"GIDDY-UP, COW", kPinkStamp});
    notices.write({"SPACE AS YOU PASS THE ARM: GRAB THE RING. THE BRASS ONE'S A PRIZE.", 1});
    sounds.write({*c.position, 0.9f, 1.0f, common::Sfx::CarouselWaltz});
}

void turn_cowrousel(eng::Res<eng::Time> time, eng::ResMut<Cowrousel> cowrousel, eng::Query<eng::Transform&> transforms,
                    eng::Query<eng::Mut<eng::Mesh3d>> meshes, eng::Query<eng::Mut<eng::Visibility>> visibility) {
    Cowrousel& c = *cowrousel;
    if (!c.position) return;
    turn_step(c, time->delta_secs());
    if (c.top)
        if (eng::Transform* t = transforms.get(*c.top)) t->rotation = systems_yaw(-c.spin);
    const double now = time->elapsed_secs_f64();
    for (std::size_t i = 0; i < c.cows.size(); ++i)
        if (eng::Transform* t = transforms.get(c.cows[i])) {
            t->translation = seat_point(c, i, now);
            t->rotation = systems_yaw(-(c.spin + float(i) * glm::quarter_pi<float>()));
        }
    if (!c.ring) return;
    const bool taken = c.ring_kind == RingKind::Taken;
    const eng::Visibility::Mode want = taken ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    if (auto v = visibility.get(*c.ring))
        if ((*v)->mode != want) v->write().mode = want;
    if (taken) return;
    const eng::Handle<eng::Mesh>& mesh = c.ring_kind == RingKind::Brass ? c.brass_ring_mesh : c.iron_ring_mesh;
    if (auto m = meshes.get(*c.ring))
        if (!((*m)->mesh == mesh)) m->write().mesh = mesh;
}

void ride_cowrousel(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
                    eng::Res<player::PlayerState> player, eng::Query<const characters::Character&> characters,
                    eng::ResMut<Cowrousel> cowrousel, eng::ResMut<camera::CamRig> rig,
                    eng::ResMut<economy::Stats> stats, eng::Commands commands,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                    eng::MessageWriter<common::SpawnFx> effects) {
    Cowrousel& c = *cowrousel;
    if (!c.position || !c.ride) return;
    const CowrouselRide ride = *c.ride;
    const bool here = !ride_takeover::rider_gone(*player, ride.rider);
    const RideStep step =
        ride_step(c, *stats, time->delta_secs(), time->elapsed_secs_f64(), keys->just_pressed(eng::KeyCode::Space), here);
    const glm::vec3 b = *c.position;
    if (step.waltz) sounds.write({b, 0.8f, 1.0f, common::Sfx::CarouselWaltz});
    const glm::vec3 ring_at = b + glm::vec3(4.35f * std::cos(c.arm_angle), 2.7f, 4.35f * std::sin(c.arm_angle));
    switch (step.grab) {
        case Grab::Nothing: break;
        case Grab::Early: notices.write({"TOO EARLY! THE COW WASN'T READY.", 1}); break;
        case Grab::Late: notices.write({"TOO LATE! IT'S BEHIND YOU NOW.", 1}); break;
        case Grab::Brass:
            stamps.write({"THE BRASS RING! A PLUSH COW!", kGoldStamp});
            earnings.write({"THE BRASS RING", std::nullopt, 10, false});
            sounds.write({ring_at, 1.0f, 1.5f, common::Sfx::Bell});
            effects.write({ring_at, glm::vec3(0.0f), 40, 1.0f, common::FxKind::Confetti});
            break;
        case Grab::Iron:
            stamps.write({"A RING! (IT'S IRON)", kBlueStamp});
            earnings.write({"AN IRON RING", std::nullopt, 1, false});
            sounds.write({ring_at, 0.6f, 1.2f, common::Sfx::PhoneRing});
            break;
    }
    const characters::Character* person = characters.get(ride.rider);
    const std::optional<eng::Entity> model = person ? std::make_optional(person->visual) : std::nullopt;
    if (!step.ended) {
        ride_takeover::hold(commands, ride.rider, step.seat);
        ride_takeover::steer_camera(*rig, step.eye, step.look);
        return;
    }
    ride_takeover::release(commands, ride.rider, ride.saved_layers, model, c.boarding + glm::vec3(0.0f, 1.2f, 0.0f),
                           *rig);
    notices.write({step.summary, 2});
}

void CowrouselPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    const auto playing = eng::in_state(common::AppState::Playing);
    app.init_resource<Cowrousel>().add_message<feedback::Stamp>().add_message<economy::Earn>().add_systems(
        eng::Update, eng::systems<spawn_cowrousel, board_cowrousel, turn_cowrousel, ride_cowrousel>()
                         .in_set(common::UseThings)
                         .chain()
                         .after(player::PlayerSet)
                         .run_if(playing));
    app.add_systems(eng::Update, eng::systems<offer_cowrousel>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(playing)
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace cowrousel
