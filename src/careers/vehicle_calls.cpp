// The call-outs judged by the work vehicle alone: a bus at its stop, a pizza at its door, a
// tractor on the crops, a building knocked down and a flight landed on the far runway.
#include <algorithm>
#include <cmath>

#include "careers/careers.h"
#include "careers/helpers.h"
#include "engine/numeric.h"
#include "worldgen/queries.h"

namespace careers {
namespace {

constexpr float kBusTimeout = 420.0f, kHarvestTimeout = 480.0f, kDemolishTimeout = 480.0f, kFlightTimeout = 600.0f;
constexpr float kHarvestGoal = 260.0f;

void say(FollowOut& out, std::string_view text, const VehicleFacts& f, float lift) {
    out.says.push_back(npc::Say{std::string(text), f.vehicle, f.speech + lift});
}

Step bus(BusStop& b, tasks::Task* entry, const VehicleFacts& f, FollowOut& out) {
    b.elapsed += f.dt;
    const bool at_stop = f.in_vehicle && f.speed < 1.5f && flat_distance(f.at, b.stop) < 11.0f;
    b.dwell = at_stop ? b.dwell + f.dt : 0.0f;
    if (b.dwell > 2.0f) {
        out.despawn.insert(out.despawn.end(), b.waiting.begin(), b.waiting.end());
        b.waiting.clear();
        out.sounds.push_back(common::PlaySfx{f.at, 1.0f, 1.2f, common::Sfx::Pop});
        static constexpr std::string_view kLines[] = {"MORNING.", "DOES THIS GO TO THE BEACH?",
                                                      "I HAVE EXACT CHANGE. SOMEWHERE.", "YOU'RE LATE. I LOVE IT."};
        say(out, kLines[whole_seconds(b.elapsed) % 4], f, kSpeechLift);
        out.stamps.emplace_back(b.elapsed < 90.0f ? "RIGHT ON TIME" : "ALL ABOARD");
        return {Outcome::Succeeded, entry ? entry->reward : 30};
    }
    if (b.elapsed > kBusTimeout) {
        out.despawn.insert(out.despawn.end(), b.waiting.begin(), b.waiting.end());
        b.waiting.clear();
        out.notices.emplace_back("They walked. The bus timetable is now a work of fiction.");
        return {Outcome::Failed};
    }
    return {};
}

Step vehicle_calls_pizza(Pizza& p, tasks::Task* entry, const VehicleFacts& f, FollowOut& out) {
    p.elapsed += f.dt;
    const float left = std::max(p.limit - p.elapsed, 0.0f);
    if (entry) {
        if (left > 0.0f)
            entry->description = std::to_string(eng::saturating_cast<std::int64_t>(std::round(left))) +
                                 " s left. Stop at the door.";
        else
            entry->description = "It's cold. They'll still eat it. Half pay.";
    }
    if (f.in_vehicle && f.speed < 2.5f && flat_distance(f.at, p.door) < 10.0f) {
        std::int64_t pay = 0;
        if (left > 0.0f) {
            pay = truncated_pay(f.m * (0.9f * left + 25.0f));
            out.stamps.push_back("HOT PIZZA: $" + std::to_string(pay));
            say(out, "PIZZA'S HERE! KEEP THE BOX.", f, kSpeechLift);
        } else {
            pay = truncated_pay(f.m * 12.0f);
            out.stamps.emplace_back("COLD PIZZA. HALF PAY.");
            say(out, "IT'S... ROOM TEMPERATURE.", f, kSpeechLift);
        }
        return {Outcome::Succeeded, pay};
    }
    if (p.elapsed > 2.5f * p.limit) {
        out.notices.emplace_back("They ordered from somewhere else. Pizza Dorvele will remember this.");
        return {Outcome::Failed};
    }
    return {};
}

Step vehicle_calls_harvest(Harvest& h, const worldgen::IslandLayout& layout, tasks::Task* entry, const VehicleFacts& f,
             FollowOut& out) {
    h.elapsed += f.dt;
    if (f.in_vehicle && f.speed > 1.5f) {
        const std::size_t c = worldgen::nearest_cell(f.at.x, layout.grid_width);
        const std::size_t r = worldgen::nearest_cell(f.at.z, layout.grid_rows);
        const std::size_t i = r * layout.grid_width + c;
        const bool crops = i < layout.ground_kinds.size() && layout.ground_kinds[i] == worldgen::GroundKind::Field;
        if (crops && flat_distance(f.at, h.field) < 160.0f) {
            h.harvested += f.speed * f.dt;
            if (entry) entry->progress = std::max(std::min(h.harvested, entry->goal - 0.001f), 0.0f);
        }
    }
    if (h.harvested >= kHarvestGoal) {
        out.stamps.emplace_back("HARVESTED. MOSTLY.");
        return {Outcome::Succeeded, entry ? entry->reward : 45};
    }
    if (h.elapsed > kHarvestTimeout) {
        out.notices.emplace_back("The crops gave up waiting and harvested themselves. Somehow.");
        return {Outcome::Failed};
    }
    return {};
}

Step vehicle_calls_demolish(Demolish& d, tasks::Task* entry, const VehicleFacts& f, FollowOut& out) {
    d.elapsed += f.dt;
    const double start = double(std::max<std::uint64_t>(d.voxels_at_start, 1));
    const float fraction = static_cast<float>(1.0 - double(f.voxels_left) / start);
    if (entry) entry->progress = std::max(std::min(fraction / 0.4f, entry->goal - 0.001f), 0.0f);
    if (fraction >= 0.4f) {
        out.stamps.emplace_back("DEMOLISHED. BEAUTIFULLY.");
        const float root = std::sqrt(static_cast<float>(d.voxels_at_start));
        return {Outcome::Succeeded, truncated_pay(f.m * (root * 0.8f + 60.0f))};
    }
    if (d.elapsed > kDemolishTimeout) {
        out.notices.emplace_back("The building's been listed. You can't touch it now. Nobody can.");
        return {Outcome::Failed};
    }
    return {};
}

Step vehicle_calls_flight_leg(FlightLeg& leg, const worldgen::IslandLayout& layout, const VehicleFacts& f, FollowOut& out) {
    leg.elapsed += f.dt;
    const float ground = std::max(worldgen::height_at(layout, f.at.x, f.at.z), 0.0f);
    if (f.in_vehicle && f.at.y - ground > 8.0f) leg.airborne = true;
    const worldgen::Footprint* runway = nullptr;
    if (leg.airport == 0)
        runway = &layout.runway;
    else if (leg.airport - 1 < layout.footprints.size())
        runway = &layout.footprints[leg.airport - 1];
    if (runway) {
        const float dx = f.at.x - runway->centre.x, dz = f.at.z - runway->centre.y;
        const float along = dx * runway->axis.x + dz * runway->axis.y;
        const float across = dz * runway->axis.x - dx * runway->axis.y;
        const bool on = std::abs(along) < runway->length / 2.0f && std::abs(across) < runway->width / 2.0f + 3.0f;
        if (f.in_vehicle && f.speed < 8.0f && on && leg.airborne && f.at.y - ground < 3.0f) {
            float grade = 0.0f;
            std::string_view words = "EVERYBODY'S ALIVE";
            if (f.grade == "BUTTER!") {
                grade = 1.0f;
                words = "A BUTTER LANDING";
            } else if (f.grade == "SMOOTH") {
                grade = 0.6f;
                words = "A SMOOTH ONE";
            } else if (f.grade == "FIRM") {
                grade = 0.25f;
                words = "FIRM BUT FAIR";
            }
            out.stamps.push_back("FLIGHT DONE: " + std::string(words));
            say(out, grade <= 0.5f ? "*NERVOUS CLAPPING*" : "*APPLAUSE*", f, 2.2f);
            return {Outcome::Succeeded, truncated_pay(f.m * (70.0f * grade + 80.0f))};
        }
    }
    if (leg.elapsed > kFlightTimeout) {
        out.notices.emplace_back("The passengers took the ferry. It was quicker.");
        return {Outcome::Failed};
    }
    return {};
}

}  // namespace

std::int64_t truncated_pay(float amount) { return eng::saturating_cast<std::int64_t>(amount); }

Step progress_vehicle_call_out(CallOut& call, const worldgen::IslandLayout& layout, tasks::Task* entry,
                               const VehicleFacts& facts, FollowOut& out) {
    if (auto* b = std::get_if<BusStop>(&call)) return bus(*b, entry, facts, out);
    if (auto* p = std::get_if<Pizza>(&call)) return vehicle_calls_pizza(*p, entry, facts, out);
    if (auto* h = std::get_if<Harvest>(&call)) return vehicle_calls_harvest(*h, layout, entry, facts, out);
    if (auto* d = std::get_if<Demolish>(&call)) return vehicle_calls_demolish(*d, entry, facts, out);
    if (auto* l = std::get_if<FlightLeg>(&call)) return vehicle_calls_flight_leg(*l, layout, facts, out);
    return {};
}

}  // namespace careers
