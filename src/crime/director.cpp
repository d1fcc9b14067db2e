// The director: every couple of minutes without stars it stages one crime near the player,
// and the world hears of it.
#include <fmt/format.h>

#include "crime/systems.h"
#include "engine/log.h"

namespace crime {
namespace {

constexpr float kFirstAttempt = 100.0f;
constexpr float kWantedRetry = 20.0f;
constexpr float kNoPlaceRetry = 15.0f;

enum class Kind { BagSnatch, Mugging, CarTheft, Robbery };

Kind draw_kind(float u) {
    if (u < 0.4f) return Kind::BagSnatch;
    if (u < 0.6f) return Kind::Mugging;
    if (u < 0.8f) return Kind::CarTheft;
    return Kind::Robbery;
}

const char* kind_text(Kind k) {
    switch (k) {
        case Kind::BagSnatch: return "a bag snatch";
        case Kind::Mugging: return "a mugging";
        case Kind::CarTheft: return "a car theft";
        default: return "a robbery";
    }
}

const char* kind_post(Kind k) {
    switch (k) {
        case Kind::BagSnatch: return "BAG SNATCHER. dark clothes, sunglasses, a bucket hat. classic";
        case Kind::Mugging: return "someone's getting mugged in the street. in THIS economy";
        case Kind::CarTheft: return "somebody's car just drove off without them in it";
        default: return "ROBBERY! police chasing a black car through town";
    }
}

}  // namespace

void stage_crime(eng::Res<eng::Time> time, eng::ResMut<CrimeDirector> director, eng::Res<player::PlayerState> player,
                 std::optional<eng::Res<chase::Wanted>> wanted, eng::Res<worldgen::IslandLayout> layout,
                 std::optional<eng::Res<characters::CharacterAssets>> people,
                 std::optional<eng::Res<vehicles::VehicleModelCache>> vehicle_models,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                 eng::Query<const eng::GlobalTransform&> transforms, Bystanders bystanders, ParkedCars cars,
                 eng::Commands commands, eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feed::Post> posts,
                 std::optional<eng::Res<races::Races>> trials) {
    CrimeDirector& d = *director;
    d.next_in -= time->delta_secs();
    if (d.next_in > 0.0f) return;
    // Stars or a time trial hold crime back: nobody gets mugged beside a racer.
    const bool racing = trials && (*trials)->run;
    if ((wanted && chase::whole_level_byte((*wanted)->stars) >= 1) || racing) {
        d.next_in = kWantedRetry;
        return;
    }
    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* seen_at = seen ? transforms.get(*seen) : nullptr;
    // People are put together from the shared assets: wait for them as for the player.
    if (!seen_at || !people) return;
    const glm::vec3 at = seen_at->translation();

    d.crimes += 1;
    SplitMix64 rng = attempt_stream(d.crimes, layout->seed);
    d.next_in = kFirstAttempt + 90.0f * rng.next_unit();
    const Kind kind = draw_kind(rng.next_unit());
    Scene scene{commands, rng, at, d.crimes, *layout, **people,
                vehicle_models ? &**vehicle_models : nullptr, *meshes, *materials, says, notices, sounds};
    bool staged = false;
    switch (kind) {
        case Kind::BagSnatch: {
            std::optional<std::tuple<eng::Entity, glm::vec3>> victim = nearest_victim(bystanders, at);
            if (!victim) {
                if (const std::optional<glm::vec3> spot = pavement_spot_near(*layout, at))
                    victim = spawn_victim(scene, *spot);
            }
            if (victim) {
                spawn_bag_snatcher(scene, std::get<0>(*victim), std::get<1>(*victim));
                staged = true;
            }
            break;
        }
        case Kind::Mugging:
            if (player->body && !player->vehicle) {
                spawn_mugger(scene);
                staged = true;
            }
            break;
        case Kind::CarTheft: {
            if (const std::optional<eng::Entity> car = nearest_stealable_car(cars, *player, *layout, at)) {
                if (auto found = cars.get(*car)) {
                    auto& [e, vehicle, car_at] = *found;
                    steal_car(scene, e, vehicle, car_at, bystanders);
                    staged = true;
                }
            }
            break;
        }
        case Kind::Robbery:
            if (const std::optional<std::size_t> lot = nearest_shop_plot(*layout, at.x, at.z)) {
                if (const auto road = road_near_plot(*layout, layout->lots[*lot]))
                    staged = start_robbery(scene, std::get<0>(*road), std::get<1>(*road)).has_value();
            }
            break;
    }
    if (!staged) {
        d.next_in = kNoPlaceRetry;
        return;
    }
    eng::log_info("[crime] {}, near [{:.0f}, {:.0f}, {:.0f}]", kind_text(kind), at.x, at.y, at.z);
    posts.write(feed::Post{kind_post(kind)});
    if (!d.tip_shown) {
        d.tip_shown = true;
        notices.write(common::Notify{
            "Bad people about! Catch a thief (flat out on foot, or a nudge with the car) for a reward. Hitting a "
            "crook isn't a crime.",
            2});
    }
}

}  // namespace crime
