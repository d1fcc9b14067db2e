// The police radio during a pursuit: every 14 to 20 s one joke from the dispatcher, a unit,
// the sergeant or the helicopter about where the suspect is, where they go and in what.
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "chase/display.h"
#include "engine/numeric.h"

namespace chase {
namespace {

constexpr std::array<std::string_view, 8> kCompass{"north", "north-west", "west", "south-west",
                                                   "south", "south-east", "east", "north-east"};
constexpr float kRadioStoppedSpeed = 2.0f;
constexpr float kFirstLineAge = 8.0f;
constexpr float kArmedDelay = 6.0f;
constexpr std::string_view kNowhere = "somewhere dorvel";

// Where the suspect is, written into `out`: the nearest town's phrase, or nowhere in particular.
void place_phrase(std::string& out, glm::vec3 at, std::span<const worldgen::Town> towns) {
    out.clear();
    if (towns.empty()) {
        out += kNowhere;
        return;
    }
    std::size_t nearest = 0;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < towns.size(); ++i) {
        const float d = glm::length(glm::vec2(at.x, at.z) - towns[i].centre);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    const worldgen::Town& town = towns[nearest];
    out += best < town.radius ? "in " : "near ";
    out += town.name;
}

// Hands out the strings of `out` in turn, emptied, for the candidates to be written into.
struct LineSlots {
    RadioLines& out;
    std::string& next() {
        if (out.count == out.lines.size()) out.lines.emplace_back();
        std::string& s = out.lines[out.count++];
        s.clear();
        return s;
    }
    template <typename... Args>
    void format(fmt::format_string<Args...> text, Args&&... args) {
        fmt::format_to(std::back_inserter(next()), text, std::forward<Args>(args)...);
    }
    void say(std::string_view text) { next() += text; }
};

}  // namespace

std::string town_phrase(std::span<const worldgen::Town> towns, std::size_t index, float distance) {
    const worldgen::Town& town = towns[index];
    return (distance < town.radius ? "in " : "near ") + town.name;
}

std::string nowhere_phrase() { return std::string(kNowhere); }

std::string vehicle_name(vehicles::VehicleKind kind) {
    if (!vehicles::known_kind(kind)) return "";
    return std::string(vehicles::vehicle_spec(kind).name);
}

std::uint32_t compass_index(float vx, float vz) {
    const float eighths = std::atan2(-vx, -vz) / (std::numbers::pi_v<float> / 4.0f);
    // −1 is north-east: the low three bits of the two's complement.
    return std::uint32_t(eng::round_to<std::int32_t>(eighths)) & 7u;
}

std::string_view compass_word(std::uint32_t index) { return kCompass[index & 7u]; }

std::vector<std::string> radio_candidates(const RadioScene& scene, const Wanted& wanted,
                                          std::span<const worldgen::Town> towns) {
    RadioLines out;
    radio_candidates(scene, wanted, towns, out);
    out.lines.resize(out.count);
    return std::move(out.lines);
}

void radio_candidates(const RadioScene& scene, const Wanted& wanted, std::span<const worldgen::Town> towns,
                      RadioLines& lines) {
    lines.count = 0;
    LineSlots out{lines};
    const std::string& place = lines.place;
    place_phrase(lines.place, scene.position, towns);
    const bool moving = glm::length(glm::vec2(scene.velocity.x, scene.velocity.z)) >= kRadioStoppedSpeed;
    if (moving) {
        const std::string_view way = compass_word(compass_index(scene.velocity.x, scene.velocity.z));
        if (scene.vehicle) {
            const std::string& car = *scene.vehicle;
            out.format("DISPATCH: Suspect in a {}, heading {} {}. Approach with mild caution.", car, way, place);
            out.format("UNIT 7: Suspect going {} {}, in what I can only describe as a {}.", way, place, car);
            out.format(
                "DISPATCH: All units, {}bound {}. Suspect described as 'dorvel'. Very dorvel. Suspiciously dorvel.",
                way, place);
        } else {
            out.format("DISPATCH: Suspect running {} {}. Surprisingly fast. Please do better.", way, place);
        }
    } else if (scene.vehicle) {
        out.format("DISPATCH: Suspect has stopped {} in a {}. Do not approach at more than a brisk walk.", place,
                   *scene.vehicle);
    } else if (!scene.in_vehicle) {
        out.format(
            "DISPATCH: Suspect is on foot {}. Repeat, on FOOT. Units may run. Units may NOT complain about running.",
            place);
        out.format("UNIT 4: Suspect on foot {}. I'm going in. On foot. Tell my car I love it.", place);
    }

    const std::uint8_t s = whole_level_byte(wanted.stars);
    if (s >= 5)
        out.say("DISPATCH: Five stars. I've called the army. They said 'finally'.");
    else if (s >= 3)
        out.say("SERGEANT: Roadblocks up. Nobody touch the cones, they're new.");
    if (scene.heli) out.say("AIR ONE: Eyes on the suspect. They look... fine? Dorvel? Keeping eyes on.");
    if (wanted.cars_wrecked >= 2)
        out.format("DISPATCH: That's {} cars written off. Insurance is crying. Proceed.", wanted.cars_wrecked);
    if (wanted.unseen > 2.0f) {
        out.format("UNIT 3: Lost visual {}. They went round a corner. We don't train for corners.", place);
        out.say("DISPATCH: All units, watch the gas stations. Apparently they do paint now. Since when do they do paint?");
    }
}

std::size_t radio_choice(float x, std::uint32_t count, std::size_t candidates) {
    if (candidates == 0) return 0;
    // Taken apart modulo n, so a far-flung x cannot overflow the sum.
    const std::uint64_t n = candidates;
    const std::uint64_t whole = eng::saturating_cast<std::uint64_t>(std::abs(x));
    return std::size_t((whole % n + (7u * std::uint64_t(count)) % n) % n);
}

void dispatch_radio(eng::Res<eng::Time> time, eng::Res<Wanted> wanted,
                    std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> bodies,
                    eng::Query<const vehicles::Vehicle&> cars, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<eng::Entity, eng::With<police::PoliceHeli>> helis,
                    eng::MessageWriter<common::Notify> notices, eng::Local<RadioClock> clock) {
    if (whole_level_byte(wanted->stars) == 0 || wanted->chase_time < kFirstLineAge) {
        clock->timer = kArmedDelay;
        return;
    }
    clock->timer -= time->delta_secs();
    if (clock->timer > 0.0f) return;
    clock->timer = 14.0f + 3.0f * float(clock->count % 3);
    const std::uint32_t m = ++clock->count;

    if (!player) return;
    const std::optional<eng::Entity> suspect = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!suspect) return;
    const auto body = bodies.get(*suspect);
    if (!body) return;
    const auto& [transform, velocity] = *body;

    RadioScene& scene = clock->scene;
    scene.position = transform.translation();
    scene.velocity = velocity.value;
    scene.in_vehicle = (*player)->vehicle.has_value();
    const vehicles::Vehicle* car = scene.in_vehicle ? cars.get(*suspect) : nullptr;
    if (!car) {
        scene.vehicle.reset();
        clock->named.reset();
    } else if (clock->named != car->kind) {
        // A catalogue record is built on every look-up: looked up once a kind.
        std::string name = vehicle_name(car->kind);
        if (name.empty()) scene.vehicle.reset();
        else scene.vehicle = std::move(name);
        clock->named = car->kind;
    }
    scene.heli = helis.count() > 0;

    const std::span<const worldgen::Town> towns =
        layout ? std::span<const worldgen::Town>((*layout)->towns) : std::span<const worldgen::Town>();
    RadioLines& lines = clock->lines;
    radio_candidates(scene, *wanted, towns, lines);
    if (lines.count == 0) return;
    notices.write({lines.lines[radio_choice(scene.position.x, m, lines.count)], 2});
}

}  // namespace chase
