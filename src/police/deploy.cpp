// Crews getting out: a pursuing cruiser that has nearly stopped close to the player lets out
// one or two officers; all such cars do it for a player on foot, one a frame for a player who
// has sat cornered in a car for a moment. The car stays where it stopped, siren on.
#include <glm/geometric.hpp>

#include <cmath>

#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "police/helpers.h"
#include "police/police.h"

namespace police {
namespace {

constexpr float kCorneredFor = 1.2f;
constexpr float kAtTheDoor = 30.0f;
constexpr std::size_t kMostOfficers = 7;
constexpr float kCarNear = 24.0f;
constexpr float kCarSlow = 6.0f;
constexpr float kBesideCar = 1.3f;
constexpr float kSecondChance = 0.55f;

const char* const kDoorTip =
    "The officers are coming to your door. Drive off before one gets hold of it, or you're BUSTED.";
const char* const kFootTip =
    "The police are out of the car and after you! They're nearly as fast as you are flat out (Shift). Get to a car, "
    "or keep running.";

}  // namespace

bool crew_may_leave(const CrewCar& car, glm::vec3 target, std::size_t officers) {
    return car.pursuing && car.kind == vehicles::VehicleKind::PoliceCruiser && !car.wrecked &&
           car.controller == vehicles::kNonPlayer && officers <= kMostOfficers &&
           glm::distance(car.position, target) <= kCarNear && car.speed <= kCarSlow;
}

characters::Look officer_look(std::uint64_t seed, std::uint64_t first_draw) {
    characters::Look look;
    look.skin = stream_draw(seed, first_draw) % 5;
    look.shirt = 0;
    look.trousers = 2;
    look.hat_colour = 2;
    look.glasses = unit_of(stream_draw(seed, first_draw + 1)) < 0.3f ? 1 : 0;
    look.face_piece = unit_of(stream_draw(seed, first_draw + 2)) < 0.4f ? 1 : 0;
    look.back_piece = 0;
    look.hat = 1;
    look.vest = false;
    return look;
}

void deploy_officers(eng::Commands commands, eng::Res<chase::Wanted> wanted, eng::Res<player::PlayerState> player,
                     eng::ResMut<PoliceDesk> desk, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<characters::CharacterAssets>> assets, PlacedQuery placed,
                     eng::Query<const eng::GlobalTransform&, eng::With<Officer>> officers, CrewCars cars,
                     eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices) {
    const chase::Wanted& w = *wanted;
    if (chase::whole_level_byte(w.stars) == 0) return;
    const bool in_car = player->vehicle.has_value();
    if (in_car && w.stopped < kCorneredFor) return;
    const std::optional<glm::vec3> target = player_target(*player, placed);
    if (!target) return;
    bool at_door = false;
    std::size_t n = 0;
    officers.each([&](const eng::GlobalTransform& g) {
        ++n;
        if (glm::distance(g.translation(), *target) <= kAtTheDoor) at_door = true;
    });
    if (in_car && at_door) return;

    bool done = false;
    cars.each([&](eng::Entity e, const chase::Chaser& chaser, vehicles::Vehicle& car, npc::TrafficAi* ai,
                  vehicles::VehicleInput& input, const eng::GlobalTransform& g, const eng::LinearVelocity& velocity) {
        if (done) return;
        CrewCar view{chaser.police, car.kind, car.wrecked, car.controller, g.translation(), glm::length(velocity.value)};
        if (!crew_may_leave(view, *target, n) || !assets) return;

        commands.entity(e).remove<chase::Chaser>().insert(Parked{});
        car.controller = vehicles::kNobody;
        if (ai) ai->halted = true;
        input = vehicles::VehicleInput{};
        input.handbrake = true;

        const std::uint64_t seed = e.bits() ^ kGoldenGamma ^ ++desk->counter;
        const bool second = unit_of(stream_draw(seed, 1)) < kSecondChance;
        glm::vec2 right{g.m[0].x, g.m[0].z};
        const float length = glm::length(right);
        right = length > 0.0f && std::isfinite(length) ? right / length : glm::vec2(1.0f, 0.0f);
        const glm::vec3 origin = g.translation();
        for (int j = 0; j < (second ? 2 : 1); ++j) {
            const std::uint64_t base = 2u + 5u * std::uint64_t(j);
            const float side = j == 0 ? -1.0f : 1.0f;
            const glm::vec2 xz = glm::vec2(origin.x, origin.z) + side * (car.half_extents.x + kBesideCar) * right;
            const float ground = layout ? worldgen::height_at(**layout, xz.x, xz.y) : origin.y - 1.5f;
            const glm::vec3 spot{xz.x, std::max(ground, origin.y - 1.5f) + 1.0f, xz.y};
            const eng::Entity officer =
                characters::spawn_character(commands, **assets, spot, unit_of(stream_draw(seed, base)) * 6.2f,
                                            officer_look(seed, base + 1));
            Officer record;
            record.car = e;
            record.shout_timer = unit_of(stream_draw(seed, base + 4));
            npc::Pedestrian walker;
            walker.home = xz;
            walker.target = xz;
            commands.entity(officer).insert(record, walker);
            if (j == 0)
                says.write(chatter::say_line_ref(officer, chatter::code(chatter::SpeakerKind::Cop),
                                                 chatter::code(in_car ? chatter::Topic::Door : chatter::Topic::Freeze),
                                                 2.3f));
        }
        n += second ? 2 : 1;
        car.siren_on = true;
        if (in_car) {
            if (!desk->door_tip_shown) {
                desk->door_tip_shown = true;
                notices.write({kDoorTip, 2});
            }
            done = true;
            return;
        }
        if (!desk->foot_tip_shown) {
            desk->foot_tip_shown = true;
            notices.write({kFootTip, 2});
        }
    });
}

}  // namespace police
