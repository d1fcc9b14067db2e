#include "reactions/reactions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "chatter/chatter.h"
#include "npc/npc.h"

namespace reactions {
namespace {

using vehicles::VehicleKind;

constexpr float kBubbleOverPeople = 2.3f;
constexpr float kPayReachBeyondSize = 10.0f;  // m past the car's size
constexpr float kComplainReach = 30.0f;
constexpr float kCommentReach = 12.0f;
constexpr float kSlowest = 0.5f;   // m/s
constexpr float kFastest = 15.0f;  // m/s, not included
constexpr float kSilentFrom = 0.65f;

constexpr std::array<std::string_view, 4> kDefault{"NICE WHEELS!", "WHAT A CAR.", "LOVELY DAY FOR A DRIVE!",
                                                   "HONK IF YOU'RE DORVEL!"};
constexpr std::array<std::string_view, 3> kTaxi{"TAXI!", "ARE YOU FREE?", "THE AIRPORT, PLEASE! OH. NO AIRPORT."};
constexpr std::array<std::string_view, 3> kSupercar{"NICE CAR!", "IS IT FAST?", "MIDLIFE CRISIS?"};
constexpr std::array<std::string_view, 3> kBus{"IS THIS THE NUMBER 7?", "YOU MISSED MY STOP!", "WAIT FOR ME!"};
constexpr std::array<std::string_view, 3> kMonster{"MONSTER TRUCK!", "CRUSH SOMETHING!", "WOOOOO!"};
constexpr std::array<std::string_view, 3> kCart{"IS THAT A JET ENGINE?", "THAT CAN'T BE STREET LEGAL.", "MY EYEBROWS!"};
constexpr std::array<std::string_view, 3> kSofa{"THEY'RE DRIVING A SOFA.", "IS THAT MY SOFA?", "LOOKS COMFY."};
constexpr std::array<std::string_view, 3> kDozer{"DON'T DEMOLISH MY HOUSE!", "IS THAT LEGAL?", "PLEASE NOT THE BAKERY."};
constexpr std::array<std::string_view, 3> kWasher{"IS THAT A PLANE?", "ON THE ROAD?", "TAKE OFF ALREADY!"};
constexpr std::array<std::string_view, 3> kMower{"MY LAWN IS THAT WAY!", "DO MINE NEXT!", "YOU MISSED A BIT."};
constexpr std::array<std::string_view, 3> kTub{"IS THAT A BATHTUB?!", "YOU FORGOT THE WATER!", "RUBBER DUCK NOT INCLUDED?"};
constexpr std::array<std::string_view, 3> kChair{"BACK TO WORK!", "THAT'S A CHAIR.", "ERGONOMIC!"};
constexpr std::array<std::string_view, 3> kSausage{"HOT DOG!", "ONE WITH MUSTARD!", "I'M SO HUNGRY NOW."};
constexpr std::array<std::string_view, 4> kCruiser{"IT WASN'T ME!", "I'VE DONE NOTHING! TODAY!", "OFFICER, I CAN EXPLAIN!",
                                                   "...act dorvel. ACT DORVEL."};
constexpr std::array<std::string_view, 4> kIceCream{"ICE CREAM!", "ONE WITH SPRINKLES!", "DO YOU DO MINT?",
                                                    "WAIT! WAIT! MY WALLET!"};
constexpr std::array<std::string_view, 3> kTractor{"NICE TRACTOR!", "ARE YOU LOST, FARMER?", "THE FIELDS ARE THAT WAY."};
constexpr std::array<std::string_view, 3> kKart{"ARE YOU EVEN ALLOWED ON THE ROAD?", "VROOM VROOM!",
                                                "WHERE'S THE REST OF IT?"};
constexpr std::array<std::string_view, 4> kLimo{"OOH! WHO'S IN THERE?", "IS THAT A CELEBRITY?", "AUTOGRAPH! AUTOGRAPH!",
                                                "RICH PEOPLE."};
constexpr std::array<std::string_view, 4> kFire{"IS SOMETHING ON FIRE?", "MY CAT'S IN A TREE! AGAIN!", "MY HERO!",
                                                "WHERE'S THE FIRE?"};

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z;
}

std::uint8_t speaker_of(eng::Entity person) { return chatter::code(npc::personality_kind(person)); }

npc::Say stored_line(eng::Entity person, chatter::Topic topic) {
    return chatter::say_line_ref(person, speaker_of(person), chatter::code(topic), kBubbleOverPeople);
}

float body_height(const vehicles::Vehicle& v) { return v.half_extents.y; }
float size_value(const vehicles::Vehicle& v) { return glm::length(v.half_extents); }

}  // namespace

bool has_alarm(VehicleKind kind) {
    switch (kind) {
        case VehicleKind::PickupTruck:
        case VehicleKind::BeigeSedan:
        case VehicleKind::Hatchback:
        case VehicleKind::NotATaxi:
        case VehicleKind::DeliveryVan:
        case VehicleKind::Supercar:
        case VehicleKind::MonsterTruck:
        case VehicleKind::WienerMobile:
        case VehicleKind::PoliceCruiser:
        case VehicleKind::IceCreamVan:
        case VehicleKind::Limo:
        case VehicleKind::FireTruck: return true;
        default: return false;
    }
}

std::string_view siren_text(VehicleKind kind) {
    switch (kind) {
        case VehicleKind::PoliceCruiser: return "OFFICER DOWN! (THE CAR, NOT THE OFFICER)";
        case VehicleKind::IceCreamVan: return "*the ice cream tune, but angry*";
        case VehicleKind::FireTruck: return "NEE-NAW! NEE-NAW!";
        default: return "WEE-OO! WEE-OO! WEE-OO!";
    }
}

std::span<const std::string_view> ride_shouts(std::uint8_t kind) {
    switch (kind) {
        case 3: return kTaxi;
        case 5: return kSupercar;
        case 6: return kBus;
        case 7: return kMonster;
        case 8: return kCart;
        case 9: return kSofa;
        case 10: return kDozer;
        case 11: return kWasher;
        case 12: return kMower;
        case 13: return kTub;
        case 14: return kChair;
        case 15: return kSausage;
        case 16: return kCruiser;
        case 17: return kIceCream;
        case 18: return kTractor;
        case 19: return kKart;
        case 20: return kLimo;
        case 21: return kFire;
        default: return kDefault;
    }
}

float draw_unit(std::uint64_t& rng) {
    rng += 0x9e3779b97f4a7c15ull;
    return static_cast<float>(mix(rng) >> 40) * 0x1.0p-24f;
}

std::uint64_t draw_whole(std::uint64_t& rng) {
    rng += 0x9e3779b97f4a7c15ull;
    const std::uint64_t z = mix(rng);
    return z ^ (z >> 31);
}

std::optional<std::uint8_t> serious_topic(float wanted_stars, bool siren, float health, float engine_health) {
    if (chase::whole_level_byte(wanted_stars) > 0) return chatter::code(chatter::Topic::Wanted);
    if (siren) return chatter::code(chatter::Topic::Siren);
    const float average = std::clamp(0.5f * (health + engine_health), 0.0f, 100.0f);
    // A wreck is a car worn below 35 of its 100.
    if (average < 35.0f) return chatter::code(chatter::Topic::Wreck);
    return std::nullopt;
}

void trigger_car_alarms(eng::MessageReader<vehicles::VehicleImpact> impacts, eng::Res<player::PlayerState> player,
                        AlarmCandidates vehicles, eng::Query<const eng::GlobalTransform&> places,
                        StandingPeople pedestrians, eng::ResMut<economy::Stats> stats, eng::MessageWriter<npc::Say> says,
                        eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
                        eng::Commands commands, eng::Local<std::vector<eng::Entity>> handled) {
    const std::optional<glm::vec3> player_at = player::driven_or_body_position(*player, places);
    handled->clear();
    for (const vehicles::VehicleImpact& impact : impacts.read()) {
        const eng::Entity car = impact.vehicle;
        if (std::find(handled->begin(), handled->end(), car) != handled->end()) continue;
        const auto found = vehicles.get(car);
        if (!found) continue;
        const auto& [vehicle, at] = *found;
        if (vehicle.wrecked || vehicle.controller != vehicles::kNobody) continue;
        if (player->last_vehicle == car || !has_alarm(vehicle.kind)) continue;
        handled->push_back(car);
        const glm::vec3 v = at.translation();

        eng::PointLight light;
        light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(1.0f, 0.6f, 0.1f, 1.0f)));
        light.intensity = 0.0f;
        light.range = 10.0f;
        light.radius = 0.0f;
        const eng::Entity lamp =
            commands
                .spawn(eng::Name{"Car alarm light"}, light, eng::NotShadowCaster{},
                       eng::Transform::from_translation({0.0f, body_height(vehicle) + 0.5f, 0.0f}), eng::ChildOf{car})
                .id();
        commands.entity(car).insert(CarAlarm{lamp, kAlarmSeconds, 0.0f, 0});
        says.write(npc::Say{std::string(siren_text(vehicle.kind)), car, body_height(vehicle) + 1.8f});

        if (vehicle.kind == VehicleKind::PoliceCruiser || vehicle.kind == VehicleKind::FireTruck)
            sounds.write(common::PlaySfx{v, 1.0f, 1.0f, common::Sfx::Siren});
        else if (vehicle.kind == VehicleKind::IceCreamVan)
            sounds.write(common::PlaySfx{v, 1.0f, 1.3f, common::Sfx::IceCreamJingle});

        if (player_at && glm::distance(*player_at, v) < size_value(vehicle) + kPayReachBeyondSize) {
            stats->caralarms += 1;
            earnings.write(economy::Earn{"CAR ALARM", v + glm::vec3(0.0f, 2.0f, 0.0f), kAlarmPay, true});
        }

        std::optional<eng::Entity> nearest;
        float best = kComplainReach;
        pedestrians.each([&](eng::Entity person, const npc::Pedestrian&, const eng::GlobalTransform& where) {
            const float d = glm::distance(where.translation(), v);
            if (d < best) {
                best = d;
                nearest = person;
            }
        });
        if (nearest) says.write(stored_line(*nearest, chatter::Topic::Complain));
    }
}

void tick_car_alarms(eng::Res<eng::Time> time, eng::Query<eng::Entity, CarAlarm&, const vehicles::Vehicle&> alarms,
                     eng::Query<eng::PointLight&> lights, eng::MessageWriter<common::HoldSfx> held,
                     eng::Commands commands) {
    const float dt = time->delta_secs();
    alarms.each([&](eng::Entity car, CarAlarm& alarm, const vehicles::Vehicle& vehicle) {
        alarm.left -= dt;
        alarm.blink -= dt;
        if (alarm.blink <= 0.0f) {
            alarm.blink = kBlinkSeconds;
            alarm.blinks += 1;
        }
        if (alarm.left > 0.0f) {
            if (vehicle.kind == VehicleKind::PoliceCruiser || vehicle.kind == VehicleKind::FireTruck)
                held.write(common::HoldSfx{car, 0.7f, 1.0f, common::Sfx::Siren});
            else if (vehicle.kind != VehicleKind::IceCreamVan)
                held.write(common::HoldSfx{car, 0.6f, 1.0f, common::Sfx::Alarm});
        }
        if (eng::PointLight* light = lights.get(alarm.light))
            light->intensity = alarm.blinks % 2 == 0 ? kAlarmLumens : 0.0f;
        if (alarm.left <= 0.0f || vehicle.wrecked || vehicle.controller != vehicles::kNobody) {
            commands.entity(alarm.light).despawn();
            commands.entity(car).remove<CarAlarm>();
        }
    });
}

void drive_by_comments(eng::Res<eng::Time> time, eng::ResMut<DriveByState> state, eng::Res<player::PlayerState> player,
                       std::optional<eng::Res<chase::Wanted>> wanted,
                       eng::Query<const vehicles::Vehicle&, const eng::LinearVelocity&, const eng::GlobalTransform&> vehicles,
                       Passersby pedestrians, eng::MessageWriter<npc::Say> says) {
    state->cooldown -= time->delta_secs();
    if (state->cooldown > 0.0f) return;
    if (!player->vehicle) return;
    const auto car = vehicles.get(*player->vehicle);
    if (!car) return;
    const auto& [vehicle, velocity, at] = *car;
    const float speed = glm::length(velocity.value);
    if (!(speed >= kSlowest && speed < kFastest)) return;
    const glm::vec3 v = at.translation();

    std::optional<eng::Entity> nearest;
    float best = kCommentReach;
    pedestrians.each([&](eng::Entity person, const npc::Pedestrian&, const npc::PedNav* nav,
                         const characters::Character&, const eng::GlobalTransform& where) {
        if (nav && nav->chat_timer > 0.0f) return;
        const float d = glm::distance(where.translation(), v);
        if (d < best) {
            best = d;
            nearest = person;
        }
    });
    if (!nearest) {
        state->cooldown = 1.0f;
        return;
    }
    state->cooldown = 8.0f + 8.0f * draw_unit(state->rng);
    if (!(draw_unit(state->rng) < kSilentFrom)) return;

    const bool cruiser = vehicle.kind == VehicleKind::PoliceCruiser;
    const float stars = wanted ? (*wanted)->stars : 0.0f;
    std::string text;
    float pause = 0.0f;
    bool waves = false;
    if (const std::optional<std::uint8_t> topic =
            serious_topic(stars, vehicle.siren_on, vehicle.health, vehicle.engine_health)) {
        text = chatter::line_ref_text(speaker_of(*nearest), *topic);
        if (*topic == chatter::code(chatter::Topic::Wanted)) pause = 3.0f;
    } else {
        if (draw_unit(state->rng) < 0.5f) {
            text = chatter::line_ref_text(speaker_of(*nearest), chatter::code(chatter::Topic::YourRide));
        } else {
            const std::span<const std::string_view> shouts = ride_shouts(static_cast<std::uint8_t>(vehicle.kind));
            text = std::string(shouts[draw_whole(state->rng) % shouts.size()]);
        }
        pause = cruiser ? 1.5f : 0.0f;
        waves = !cruiser;
    }
    says.write(npc::Say{std::move(text), *nearest, kBubbleOverPeople});

    auto person = pedestrians.get(*nearest);
    if (!person) return;
    auto& [e, ped, nav, character, where] = *person;
    ped.remark_cooldown = std::max(ped.remark_cooldown, 8.0f);
    if (nav && !std::isnan(nav->chat_timer)) nav->chat_timer = std::max(nav->chat_timer, pause);
    const glm::vec3 d = v - where.translation();
    character.yaw = std::atan2(-d.x, -d.z);
    character.target_yaw = character.yaw;
    if (waves) character.wave = 1.6f;
}

void ReactionsPlugin::build(eng::App& app) const {
    app.insert_resource(DriveByState{})
        .add_systems(eng::Update, eng::systems<drive_by_comments, trigger_car_alarms, tick_car_alarms>().run_if(
                                      eng::in_state(common::AppState::Playing)));
}

}  // namespace reactions
