// Following a shift's call-out: the work vehicle has to stay and stay whole, a skipped call
// ends the shift, a player standing about in the target zone gets a hint, and each kind of
// call-out runs to its success or failure.
#include <algorithm>
#include <cmath>

#include "careers/careers.h"
#include "careers/helpers.h"
#include "chatter/chatter.h"
#include "engine/numeric.h"
#include "worldgen/queries.h"

namespace careers {
namespace {

constexpr float kHintAfter = 1.5f, kHintEvery = 6.0f;
constexpr float kMissingFor = 2.0f;
constexpr float kNear = 40.0f;

tasks::Task* entry_of(tasks::Tasks& list, const Shift& shift) {
    if (!shift.task_live) return nullptr;
    for (tasks::Task& t : list.tasks)
        if (t.id == shift.task_id) return &t;
    return nullptr;
}

template <typename Q>
std::size_t count_near(Q& query, glm::vec3 point) {
    std::size_t n = 0;
    for (const eng::GlobalTransform& at : query)
        if (glm::distance(at.translation(), point) < kNear) ++n;
    return n;
}

// The career's words for a pick-up.
struct PickupWords {
    float call_every;
    std::span<const std::string_view> waiting;
    float arrival;
    float pay_divisor, pay_base;
    std::string_view title, detail, picked_up, arrived_line, gave_up;
};

constexpr std::string_view kPatientLines[] = {"OW.",
                                              "SOMEBODY CALL A... OH, THAT'S YOU.",
                                              "I'M FINE. I'M NOT FINE.",
                                              "IS MY LEG SUPPOSED TO BEND THAT WAY?",
                                              "TELL MY COW I LOVE HER.",
                                              "I WALKED INTO A CAR. OR IT WALKED INTO ME."};
constexpr std::string_view kFareLines[] = {"TAXI!", "TAXI! OVER HERE!", "ARE YOU FREE? I'M NOT PAYING EXTRA.",
                                           "TAAAXIII!", "I'VE BEEN WAVING FOR AN HOUR."};

const PickupWords kMedic{7.0f,
                         kPatientLines,
                         9.0f,
                         30.0f,
                         40.0f,
                         "Get them to the hospital",
                         "Quickly. Gently. Pick one.",
                         "MY EVERYTHING HURTS.",
                         "THANK YOU, DOCTOR. ARE YOU A DOCTOR?",
                         "They took themselves to hospital. It was weird for everyone."};
const PickupWords kFare{5.0f,
                        kFareLines,
                        16.0f,
                        25.0f,
                        30.0f,
                        "",
                        "The meter's running. So's the tip, the other way, if you crash.",
                        "",
                        "KEEP THE CHANGE. THERE IS NO CHANGE.",
                        "They got a bus. A BUS."};

// Everything one frame of following needs, gathered once.
struct Follow {
    eng::Commands& commands;
    const worldgen::IslandLayout& layout;
    const player::PlayerState& state;
    Shift& shift;
    tasks::Task* entry;
    FollowClock& clock;
    FollowOut& out;
    const vehicles::Vehicle& vehicle;
    glm::vec3 vehicle_at;
    float speed;
    bool in_vehicle;
    std::size_t bumps_now;
    float m;
    float dt;
    double elapsed;
};

Step follow_ice_cream(Follow& f, IceCream& c) {
    c.elapsed += f.dt;
    if (c.town < f.layout.towns.size()) {
        const worldgen::Town& town = f.layout.towns[c.town];
        for (const glm::vec3& sale : f.clock.sales)
            if (glm::distance(glm::vec2(sale.x, sale.z), town.centre) < town.radius + 20.0f) ++c.sold;
        if (f.entry) {
            f.entry->progress = std::max(std::min(float(c.sold), float(c.quota) - 0.01f), 0.0f);
            f.entry->target = glm::vec3(town.centre.x, town.base_height, town.centre.y);
            if (c.sold >= c.quota) {
                f.out.stamps.emplace_back("SOLD OUT");
                return {Outcome::Succeeded, f.entry->reward};
            }
        }
    }
    if (c.elapsed > 420.0f) {
        f.out.notices.emplace_back("The heatwave's over. The ice cream has feelings about it.");
        return {Outcome::Failed};
    }
    return {};
}

Step follow_pursuit(Follow& f, Pursuit& p, FollowVehicles& cars, eng::Query<eng::Mut<npc::TrafficAi>>& traffic) {
    p.elapsed += f.dt;
    auto car = cars.get(p.car);
    if (!car) return {Outcome::Failed};
    const vehicles::Vehicle& v = std::get<1>(*car);
    const glm::vec3 at = std::get<2>(*car).translation();
    if (v.wrecked) {
        f.out.stamps.emplace_back("CASE CLOSED (FORCEFULLY)");
        return {Outcome::Succeeded, truncated_pay(f.m * 25.0f)};
    }
    if (f.entry) f.entry->target = at;
    const float height = v.half_extents.y + kSpeechLift;
    if (f.in_vehicle && f.vehicle.siren_on && glm::distance(at, f.vehicle_at) < 16.0f) {
        p.tailed += f.dt;
        if (!p.protested) {
            p.protested = true;
            f.out.says.push_back(npc::Say{"OH NO. OH NO NO NO.", p.car, height});
        }
    }
    if (p.tailed > 2.5f) {
        if (auto ai = traffic.get(p.car)) {
            npc::TrafficAi& a = ai->write();
            a.cruise_speed = 12.0f;
            a.pull_over_timer = 15.0f;
        }
        f.commands.entity(p.car).remove<Speeder>();
        f.out.says.push_back(chatter::say_line_ref(p.car, static_cast<std::uint8_t>(chatter::SpeakerKind::Driver),
                                                   static_cast<std::uint8_t>(chatter::Topic::Yield), height));
        const std::int64_t pay = truncated_pay(f.m * 55.0f);
        f.out.stamps.push_back("TICKET ISSUED: $" + std::to_string(pay));
        return {Outcome::Succeeded, pay};
    }
    if (glm::distance(at, f.vehicle_at) > 850.0f || p.elapsed > 300.0f) {
        if (auto ai = traffic.get(p.car)) ai->write().cruise_speed = 13.0f;
        f.commands.entity(p.car).remove<Speeder>();
        f.out.notices.emplace_back("They got away. Somewhere, a speeder is laughing.");
        return {Outcome::Failed};
    }
    return {};
}

Step follow_fire(Follow& f, FireCall& c, eng::Query<const eng::GlobalTransform&, eng::With<fires::Burning>>& burning,
          eng::Query<const eng::GlobalTransform&, eng::With<fires::Charred>>& charred) {
    c.elapsed += f.dt;
    if (count_near(burning, c.at) > 0) {
        c.seen_burning = true;
    } else if (c.elapsed > 6.0f) {
        const FireEnding end = fire_out(c.seen_burning, c.seen_burning ? count_near(charred, c.at) : 0, f.m);
        if (!end.stamp.empty()) f.out.stamps.push_back(end.stamp);
        if (!end.notice.empty()) f.out.notices.push_back(end.notice);
        return {Outcome::Succeeded, end.pay};
    }
    if (c.elapsed > 360.0f) {
        f.out.notices.emplace_back("It burned itself out. The forest will remember this.");
        return {Outcome::Failed};
    }
    return {};
}

Step follow_pickup(Follow& f, Pickup& p, FollowPeople& fallen, FollowPatients& patients) {
    p.elapsed += f.dt;
    const bool taxi = f.shift.career == kTaxi;
    const PickupWords& words = taxi ? kFare : kMedic;
    const float height = f.vehicle.half_extents.y + kSpeechLift;
    if (!p.aboard) {
        auto person = patients.get(p.person);
        if (!person) {
            f.out.notices.emplace_back("They didn't wait. Dispatch has thoughts.");
            if (p.elapsed > 300.0f) f.out.notices.emplace_back(words.gave_up);
            return {Outcome::Failed};
        }
        auto& [e, patient, character, place] = *person;
        const glm::vec3 at = place.translation();
        Patient& pt = patient.write();
        pt.talk_timer -= f.dt;
        if (pt.talk_timer <= 0.0f) {
            pt.talk_timer = words.call_every;
            f.out.says.push_back(
                npc::Say{std::string(words.waiting[whole_seconds(p.elapsed) % words.waiting.size()]), p.person, 2.0f});
            if (taxi) character.write().wave = 1.5f;
        }
        if (f.entry) f.entry->target = at;
        if (taxi) character.write().yaw = std::atan2(-(f.vehicle_at.x - at.x), -(f.vehicle_at.z - at.z));
        if (f.in_vehicle && f.speed < 2.5f) {
            const float reach = f.vehicle.half_extents.z + 5.0f;
            const bool in_reach = flat_distance(at, f.vehicle_at) < reach && std::abs(at.y - f.vehicle_at.y) < 4.0f;
            bool self_made = false;
            if (!in_reach && !taxi) {
                const float near = f.vehicle.half_extents.z + 4.0f;
                for (auto&& [other, other_at] : fallen) {
                    if (f.state.body && other == *f.state.body) continue;
                    if (glm::distance(other_at.translation(), f.vehicle_at) >= near) continue;
                    // Somebody the player knocked over jumps the queue.
                    f.out.despawn.push_back(other);
                    f.commands.entity(p.person).remove<Patient>();
                    characters::push_ragdoll(f.commands, p.person, glm::vec3(0.0f), 0.5f);
                    f.commands.entity(p.person).insert(
                        npc::Pedestrian{{at.x, at.z}, {at.x, at.z}, 20.0f, 2.0f, 0.0f, 6.0f, 0.0f});
                    f.out.says.push_back(npc::Say{"NEVER MIND. I FEEL FINE NOW.", p.person, 2.0f});
                    f.out.stamps.emplace_back("SELF-MADE CUSTOMER");
                    self_made = true;
                    break;
                }
            }
            if (in_reach || self_made) {
                if (!self_made) f.out.despawn.push_back(p.person);
                p.aboard = true;
                p.elapsed = 0.0f;
                if (taxi) {
                    std::vector<std::size_t> towns;
                    for (std::size_t i = 0; i < f.layout.towns.size(); ++i) {
                        const float d = glm::distance(f.layout.towns[i].centre, glm::vec2(f.vehicle_at.x, f.vehicle_at.z));
                        if (d >= 250.0f && d < 1300.0f) towns.push_back(i);
                    }
                    std::size_t pick = 0;
                    if (!towns.empty())
                        pick = towns[eng::saturating_cast<std::uint64_t>(f.elapsed * 1000.0) % towns.size()];
                    if (pick < f.layout.towns.size()) {
                        const worldgen::Town& t = f.layout.towns[pick];
                        p.destination = t.name;
                        p.drop_at = glm::vec3(t.centre.x, t.base_height, t.centre.y);
                    }
                } else {
                    p.destination = "St. Dorvel's Hospital";
                }
                p.trip = glm::distance(f.vehicle_at, p.drop_at);
                if (f.entry) {
                    f.entry->title = taxi ? "Take them to " + p.destination : std::string(words.title);
                    f.entry->description = std::string(words.detail);
                    f.entry->target = p.drop_at;
                    f.entry->radius = words.arrival;
                }
                f.out.says.push_back(npc::Say{taxi ? p.destination + ", PLEASE. AND STEP ON IT."
                                                   : std::string(words.picked_up),
                                              f.shift.vehicle, height});
                f.out.sounds.push_back(common::PlaySfx{f.vehicle_at, 1.0f, 0.8f, common::Sfx::Pop});
                return {};
            }
        }
        if (p.elapsed > 300.0f) {
            f.out.notices.emplace_back(words.gave_up);
            return {Outcome::Failed};
        }
        return {};
    }
    if (f.bumps_now > 0 && f.clock.bump_cooldown <= 0.0f) {
        f.clock.bump_cooldown = 1.2f;
        ++p.bumps;
        f.out.says.push_back(chatter::say_line_ref(f.shift.vehicle, static_cast<std::uint8_t>(chatter::SpeakerKind::Passenger),
                                                   static_cast<std::uint8_t>(chatter::Topic::Bumpy), height));
    }
    // An arrival in the frame the 360 s run out still counts: they were already at the door.
    if (f.in_vehicle && f.speed < 2.5f && flat_distance(f.vehicle_at, p.drop_at) < words.arrival) {
        const float bonus = std::max((p.trip / 12.0f + 20.0f - p.elapsed) * 0.8f, 0.0f);
        const float base = p.trip / words.pay_divisor + words.pay_base;
        const std::int64_t pay =
            std::max<std::int64_t>(truncated_pay(f.m * (base + bonus)) - 8 * std::int64_t(p.bumps), 10);
        if (taxi)
            f.out.stamps.push_back("FARE: $" + std::to_string(pay));
        else
            f.out.stamps.push_back(p.bumps == 0 ? std::string("DELIVERED. NOT A SCRATCH.")
                                                : "DELIVERED. " + std::to_string(p.bumps) + " NEW INJURIES.");
        f.out.says.push_back(npc::Say{std::string(words.arrived_line), f.shift.vehicle, height});
        return {Outcome::Succeeded, pay};
    }
    if (p.elapsed > 360.0f) {
        f.out.notices.emplace_back("They got out and walked. Faster, apparently.");
        return {Outcome::Failed};
    }
    return {};
}

void send(eng::Commands& commands, FollowOut& out, glm::vec4 colour, eng::MessageWriter<common::Notify>& notices,
          eng::MessageWriter<npc::Say>& says, eng::MessageWriter<feedback::Stamp>& stamps,
          eng::MessageWriter<common::PlaySfx>& sounds) {
    for (std::string& n : out.notices) notices.write(common::Notify{std::move(n), 2});
    for (std::string& s : out.stamps) stamps.write(feedback::Stamp{std::move(s), colour});
    for (npc::Say& s : out.says) says.write(std::move(s));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (eng::Entity e : out.despawn) commands.entity(e).despawn();
    out.clear();
}

}  // namespace

std::optional<std::string_view> hint_for(const CallOut& call, bool in_work_vehicle, float speed) {
    return std::visit(
        [&](const auto& c) -> std::optional<std::string_view> {
            using T = std::decay_t<decltype(c)>;
            constexpr std::string_view kBack = "Back in the work vehicle: the job only counts from behind its wheel.";
            if constexpr (std::is_same_v<T, IceCream>)
                return "Park, play the tune (H), and stay put: they'll come to you.";
            else if constexpr (std::is_same_v<T, FireCall>)
                return "Hold RMB for the water cannon. Every tree counts.";
            else if constexpr (std::is_same_v<T, Pursuit>)
                return "Get behind them with the siren on (H) until they pull over.";
            else if constexpr (std::is_same_v<T, BusStop>) {
                if (!in_work_vehicle) return kBack;
                if (speed >= 1.5f) return "Stop here, wheels still: nobody jumps on a moving bus.";
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, Pickup> || std::is_same_v<T, Pizza>) {
                if (!in_work_vehicle) return kBack;
                if (speed >= 2.5f) return "Stop here: in the light, wheels still.";
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, Harvest>)
                return "Drive up and down the crops (the stripy ground) until they're done.";
            else if constexpr (std::is_same_v<T, Demolish>)
                return "Knock it down to under 60%: the dozer's blade, or anything else you've got.";
            else if constexpr (std::is_same_v<T, FlightLeg>)
                return "Land on the runway and stop.";
            else
                return "Get out and stand in the hole: you'll shovel it full.";
        },
        call);
}

FireEnding fire_out(bool seen_burning, std::size_t lost, float m) {
    if (!seen_burning) return {truncated_pay(m * 15.0f), {}, "False alarm. It was a barbecue. You got a sausage."};
    const float saved = std::max(110.0f - 12.0f * float(lost), 0.0f);
    return {truncated_pay(m * (saved + 60.0f)),
            lost > 2 ? "FIRE OUT. " + std::to_string(lost) + " TREES LOST." : std::string("FIRE OUT. HERO."),
            {}};
}

void follow_call_out(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                     eng::Res<player::PlayerState> state, eng::ResMut<Careers> careers, eng::ResMut<tasks::Tasks> list,
                     eng::ResMut<fires::Fires> fires, eng::ResMut<economy::Stats> stats,
                     eng::MessageReader<economy::Earn> earnings, eng::MessageReader<vehicles::VehicleImpact> impacts,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says,
                     eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds,
                     FollowVehicles cars, FollowPeople fallen, FollowPatients patients,
                     eng::Query<eng::Mut<npc::TrafficAi>> traffic,
                     eng::Query<const eng::GlobalTransform&, eng::With<fires::Burning>> burning,
                     eng::Query<const eng::GlobalTransform&, eng::With<fires::Charred>> charred,
                     eng::Query<const voxel::VoxelBody&> bodies, eng::Query<const eng::GlobalTransform&> placed,
                     std::optional<eng::Res<flight::Flight>> flight, eng::Local<FollowClock> local) {
    FollowClock& clock = *local;
    const float dt = time->delta_secs();
    clock.bump_cooldown -= dt;
    clock.sales.clear();
    for (const economy::Earn& e : earnings.read())
        if (e.reason == "ICE CREAM SOLD" && e.at) clock.sales.push_back(*e.at);
    Careers& c = *careers;
    if (!c.shift) {
        for ([[maybe_unused]] const auto& i : impacts.read()) {
        }
        return;
    }
    Shift& shift = *c.shift;
    const float m = pay_multiplier(rank_index(job_counter(*stats, shift.career)));
    const glm::vec4 colour = hex_colour(CAREERS[shift.career].colour);
    auto exists = [&](eng::Entity e) { return cars.contains(e); };

    auto work = cars.get(shift.vehicle);
    if (!work) {
        clock.vehicle_missing += dt;
        if (clock.vehicle_missing > kMissingFor) {
            clock.vehicle_missing = 0.0f;
            finish_call_out(*list, commands, shift, *stats, 0, 0, stamps, notices);
            end_shift(commands, c, *fires, notices, "THE WORK VEHICLE'S GONE. SO'S THE SHIFT.", exists);
        }
        return;
    }
    clock.vehicle_missing = 0.0f;
    const vehicles::Vehicle& vehicle = std::get<1>(*work);
    if (vehicle.wrecked) {
        finish_call_out(*list, commands, shift, *stats, 0, 0, stamps, notices);
        end_shift(commands, c, *fires, notices, "THE WORK VEHICLE IS A WRECK. YOU'RE SUSPENDED (ON FULL PAY).",
                  exists);
        return;
    }
    tasks::Task* entry = entry_of(*list, shift);
    if (shift.task_live && !entry) {
        shift.task_live = false;
        shift.call.reset();
        end_shift(commands, c, *fires, notices, "YOU SKIPPED A CALL. CLOCKED OUT (THE HARD WAY).", exists);
        return;
    }

    clock.hint_cooldown -= dt;
    std::size_t bumps_now = 0;
    for (const vehicles::VehicleImpact& i : impacts.read())
        if (i.vehicle == shift.vehicle && i.strength > 2.0f) ++bumps_now;
    const bool in_vehicle = state->vehicle == shift.vehicle;
    const glm::vec3 vehicle_at = std::get<2>(*work).translation();
    const float speed = glm::length(std::get<3>(*work).value);
    std::optional<glm::vec3> player;
    if (state->vehicle)
        if (auto v = cars.get(*state->vehicle)) player = std::get<2>(*v).translation();
    if (!player && state->body)
        if (const eng::GlobalTransform* g = placed.get(*state->body)) player = g->translation();

    bool in_zone = false;
    if (entry && entry->target && player) {
        const glm::vec3 t = *entry->target;
        in_zone = flat_distance(*player, t) < std::max(entry->radius, 7.0f) && std::abs(player->y - t.y) < 8.0f;
    }
    clock.in_zone = in_zone ? clock.in_zone + dt : 0.0f;
    if (!shift.call) return;
    if (clock.in_zone > kHintAfter && clock.hint_cooldown <= 0.0f) {
        if (auto hint = hint_for(*shift.call, in_vehicle, speed)) {
            notices.write(common::Notify{std::string(*hint), 2});
            clock.hint_cooldown = kHintEvery;
        }
    }

    Follow f{commands, *layout, *state, shift,      entry, clock, clock.out, vehicle, vehicle_at,
             speed,    in_vehicle, bumps_now, m, dt, time->elapsed_secs_f64()};
    Step step;
    CallOut& call = *shift.call;
    if (auto* ic = std::get_if<IceCream>(&call))
        step = follow_ice_cream(f, *ic);
    else if (auto* fc = std::get_if<FireCall>(&call))
        step = follow_fire(f, *fc, burning, charred);
    else if (auto* pu = std::get_if<Pursuit>(&call))
        step = follow_pursuit(f, *pu, cars, traffic);
    else if (auto* pk = std::get_if<Pickup>(&call))
        step = follow_pickup(f, *pk, fallen, patients);
    else if (!std::holds_alternative<Pothole>(call)) {
        VehicleFacts facts;
        facts.dt = dt;
        facts.m = m;
        facts.in_vehicle = in_vehicle;
        facts.at = vehicle_at;
        facts.speed = speed;
        facts.vehicle = shift.vehicle;
        facts.speech = vehicle.half_extents.y;
        if (auto* d = std::get_if<Demolish>(&call))
            if (const voxel::VoxelBody* body = bodies.get(d->building)) facts.voxels_left = body->grid.solid_count();
        if (auto* leg = std::get_if<FlightLeg>(&call); leg && flight) {
            const flight::Flight& fl = **flight;
            if (!leg->airborne)
                leg->landings = fl.landings;
            else if (fl.landings > leg->landings && fl.last_landing)
                facts.grade = fl.last_landing->grade;
        }
        step = progress_vehicle_call_out(call, *layout, entry, facts, clock.out);
    }
    send(commands, clock.out, colour, notices, says, stamps, sounds);
    if (step.outcome != Outcome::Running)
        finish_call_out(*list, commands, shift, *stats, step.outcome == Outcome::Succeeded ? kSucceeded : 0,
                        step.pay, stamps, notices);
}

}  // namespace careers
