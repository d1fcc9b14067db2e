#include "tasks/rules.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <span>
#include <string>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "noise/noise.h"

namespace tasks {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr std::uint8_t kIron = 2;
constexpr std::uint8_t kGold = 3;
constexpr float kDeliveryRadius = 25.0f;
constexpr float kNearestDelivery = 250.0f;  // m, inclusive
constexpr float kFarthestDelivery = 1300.0f;
constexpr int kDeliveryAttempts = 20;

constexpr std::array<std::string_view, 6> kMaterials{"Wood", "Stone", "Iron", "Gold", "Alien Goo", "Stuff"};
constexpr std::array<std::string_view, 8> kCargo{
    "a crate of eggs",   "a suspicious barrel", "a grand piano (flat-packed)", "a small nuclear reactor",
    "the mayor's lunch", "384 rubber ducks",    "a box labelled 'NOT BOMBS'",  "a very dorvel crate",
};

struct Entry {
    std::uint8_t kind;
    float weight;
};

std::int64_t dollars(float amount) { return eng::saturating_cast<std::int64_t>(amount); }

bool listed(std::span<const Task> list, std::uint8_t kind) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Task& t) { return is_mine(kind) ? is_mine(t.kind) : t.kind == kind; });
}

const worldgen::Place* first_place(const worldgen::IslandLayout& layout, worldgen::PlaceKind kind) {
    const auto it = std::find_if(layout.places.begin(), layout.places.end(),
                                 [&](const worldgen::Place& p) { return p.kind == kind; });
    return it == layout.places.end() ? nullptr : &*it;
}

glm::vec3 on_ground(const worldgen::IslandLayout& layout, glm::vec2 at) {
    return {at.x, worldgen::height_at(layout, at.x, at.y), at.y};
}

void aim_at(Task& task, const worldgen::IslandLayout& layout, const worldgen::Place* place, float radius,
            std::string_view label) {
    if (!place) return;
    task.target = on_ground(layout, place->position);
    task.radius = radius;
    task.label = std::string(label);
}

// The weighted kinds of the catalogue: a fixed list, so an offer made in play asks for no memory.
struct Entries {
    std::array<Entry, 24> items;
    std::size_t size = 0;
    void push_back(Entry e) {
        assert(size < items.size());
        items[size++] = e;
    }
    std::span<const Entry> view() const { return {items.data(), size}; }
};

// The weighted kinds worth offering now, in the catalogue's order.
Entries offerable(const OfferContext& c) {
    const worldgen::IslandLayout& layout = *c.layout;
    const bool towns = !layout.towns.empty();
    const bool places = !layout.places.empty();
    const bool villages = std::any_of(layout.towns.begin(), layout.towns.end(),
                                      [](const worldgen::Town& t) { return t.kind == worldgen::TownKind::Village; });
    Entries all;
    auto add = [&](TaskKind kind, float weight, bool possible = true) {
        if (possible) all.push_back(Entry{code(kind), weight});
    };
    add(TaskKind::SpeedTest, 1.0f);
    add(TaskKind::Airtime, 1.0f);
    add(TaskKind::FellTrees, 1.0f);
    add(TaskKind::Demolition, 1.2f, towns);
    all.push_back(Entry{kIron, 0.8f});
    add(TaskKind::Delivery, 1.4f, towns && places);
    add(TaskKind::Visit, 0.9f, places);
    add(TaskKind::LaunchCow, 0.6f);
    add(TaskKind::Flip, 0.7f);
    add(TaskKind::Swim, 0.4f);
    add(TaskKind::Explosions, 0.6f);
    add(TaskKind::Place, 0.7f);
    add(TaskKind::Crash, 0.8f);
    add(TaskKind::LoseParts, 0.6f);
    add(TaskKind::TrafficJam, 0.5f);
    add(TaskKind::Drive, 0.7f);
    add(TaskKind::Wreck, 0.4f);
    add(TaskKind::Glitches, 0.6f);
    add(TaskKind::RagdollFlight, 0.6f);
    add(TaskKind::FuelPump, c.tasks_done >= kStarters ? 0.9f : 0.0f, villages);
    if (c.rank >= 2) all.push_back(Entry{kGold, 0.5f});
    const auto kept = std::remove_if(all.items.begin(), all.items.begin() + std::ptrdiff_t(all.size),
                                     [&](const Entry& e) { return listed(c.listed, e.kind); });
    all.size = std::size_t(kept - all.items.begin());
    return all;
}

std::uint8_t pick(std::span<const Entry> entries, float u) {
    float total = 0.0f;
    for (const Entry& e : entries) total += e.weight;
    float left = u * total;
    for (const Entry& e : entries) {
        if (e.weight > left) return e.kind;
        left -= e.weight;
    }
    return code(TaskKind::SpeedTest);
}

// A delivery's destination: a town or a place 250 m to 1300 m away, else the first town.
std::pair<glm::vec3, std::string> destination(const worldgen::IslandLayout& layout, glm::vec3 from, SplitMix64& rng) {
    for (int attempt = 0; attempt < kDeliveryAttempts; ++attempt) {
        const float u = rng.next_unit();
        const std::uint64_t w = rng.next_u64();
        glm::vec2 at;
        const std::string* name;
        if (u < 0.7f) {
            const worldgen::Town& t = layout.towns[w % layout.towns.size()];
            at = t.centre;
            name = &t.name;
        } else {
            const worldgen::Place& p = layout.places[w % layout.places.size()];
            at = p.position;
            name = &p.name;
        }
        const float d = glm::length(glm::vec2(from.x, from.z) - at);
        if (d >= kNearestDelivery && d < kFarthestDelivery) return {on_ground(layout, at), *name};
    }
    const worldgen::Town& first = layout.towns.front();
    return {on_ground(layout, first.centre), first.name};
}

}  // namespace

std::optional<Task> starter_task(std::uint32_t n) {
    Task t;
    switch (n) {
        case 0:
            t.kind = code(TaskKind::EnterVehicle);
            t.title = "Get In The Truck";
            t.description = "Walk up to the red truck and press F. It's yours now. Probably.";
            t.reward = 60;
            break;
        case 1:
            t.kind = code(TaskKind::FellTrees);
            t.title = "Tree Punching Certification";
            t.description =
                "Knock down a tree: punch it (LMB) until it loses the argument, or "
                "just drive through it.";
            t.reward = 80;
            break;
        case 2:
            t.kind = code(TaskKind::SpeedTest);
            t.title = "Speed Test (Unauthorised)";
            t.description = "Reach 80 km/h. Hold W. Shift is nitro.";
            t.goal = 80.0f;
            t.reward = 100;
            break;
        default:
            return std::nullopt;
    }
    return t;
}

std::uint64_t offer_seed(std::uint64_t world_seed, std::uint32_t n, std::uint64_t xp) {
    return (world_seed * 0x2545F4914F6CDD1Dull) ^ ((std::uint64_t{n} * 31u + xp) * 0x9E3779B9ull) ^ kGolden;
}

Offer random_task(const OfferContext& c) {
    const worldgen::IslandLayout& layout = *c.layout;
    // Draw k is the output for S0 + (k + 1) steps; the generator steps before it answers.
    SplitMix64 rng{offer_seed(c.seed, c.n, c.xp) + kGolden};
    const std::uint64_t r = c.rank;
    const float r10 = static_cast<float>(std::min<std::uint64_t>(r, 10));
    const float R = 0.6f * (1.0f + 0.1f * r10);

    Offer offer;
    Task& t = offer.task;
    t.kind = pick(offerable(c).view(), rng.next_unit());
    switch (static_cast<TaskKind>(t.kind)) {
        case TaskKind::SpeedTest: {
            const float v = std::round(std::min(100.0f + 12.0f * r10 + 30.0f * rng.next_unit(), 240.0f));
            t.title = "Speed Test (Unauthorised)";
            t.description = fmt::format("Reach {} km/h. The speed limit is a suggestion.", v);
            t.goal = v;
            t.reward = dollars(120.0f * R);
            break;
        }
        case TaskKind::Airtime: {
            const float s = std::min(1.5f + 0.25f * r10 + rng.next_unit(), 5.0f);
            t.title = "Temporary Aviation";
            t.description = fmt::format("Stay airborne for {:.1f}s in something with wheels.", s);
            t.goal = s;
            t.reward = dollars(150.0f * R);
            break;
        }
        case TaskKind::FellTrees: {
            const std::uint64_t n = 3 + rng.next_u64() % (r + 5);
            t.title = rng.next_unit() < 0.5f ? "Deforestation Speedrun" : "Tree Punching Certification";
            t.description = fmt::format(
                "Fell {} trees. Punch them or drive through "
                "them. The trees had it coming.",
                n);
            t.goal = static_cast<float>(n);
            t.reward = dollars(90.0f * R + 10.0f * static_cast<float>(n));
            break;
        }
        case TaskKind::Demolition: {
            const float n = std::round((1.0f + 0.3f * r10) * (40.0f + 80.0f * rng.next_unit()));
            const worldgen::Town& town = layout.towns[rng.next_u64() % layout.towns.size()];
            t.title = "Urban Renewal Program";
            t.description =
                fmt::format("{} would like {} blocks of building removed. They didn't say which.", town.name, n);
            t.goal = n;
            t.reward = dollars(160.0f * R);
            break;
        }
        case TaskKind::Delivery: {
            const std::string_view cargo = kCargo[rng.next_u64() % kCargo.size()];
            auto [at, name] = destination(layout, c.player, rng);
            t.title = "Urgent Delivery";
            t.description = fmt::format(
                "Deliver {} to {}. It's the crate next to you. "
                "Try to keep it intact. Or don't.",
                cargo, name);
            t.reward = dollars(120.0f * R + 0.35f * R * flat_distance(c.player, at));
            t.target = at;
            t.radius = kDeliveryRadius;
            t.label = std::move(name);
            const float a = rng.next_unit();
            const float b = rng.next_unit();
            offer.crate_at = c.player + glm::vec3(6.0f * b - 3.0f, 2.5f, 6.0f * a - 3.0f);
            break;
        }
        case TaskKind::Visit: {
            const worldgen::Place& place = layout.places[rng.next_u64() % layout.places.size()];
            t.title = "Sightseeing";
            t.description = fmt::format("Visit {}. Take a mental photograph.", place.name);
            t.target = on_ground(layout, place.position);
            t.radius = 40.0f;
            t.label = place.name;
            t.reward = dollars(110.0f * R + 0.2f * flat_distance(c.player, *t.target));
            break;
        }
        case TaskKind::FuelPump: {
            std::vector<const worldgen::Town*> villages;
            for (const worldgen::Town& town : layout.towns)
                if (town.kind == worldgen::TownKind::Village) villages.push_back(&town);
            const worldgen::Town& town = *villages[rng.next_u64() % villages.size()];
            t.title = "The Fuel Crisis";
            t.description = fmt::format(
                "{} is 18 km from the nearest fuel station. "
                "Build a Fuel Pump there (hotbar 6).",
                town.name);
            t.reward = dollars(400.0f * R);
            t.target = glm::vec3(town.centre.x, town.base_height, town.centre.y);
            t.radius = town.radius + 40.0f;
            t.label = town.name;
            break;
        }
        case TaskKind::LaunchCow: {
            const float d = std::round(15.0f + 3.0f * r10 + 15.0f * rng.next_unit());
            t.title = "Bovine Aeronautics";
            t.description = fmt::format("Launch a cow at least {} m. For science.", d);
            t.goal = d;
            t.reward = dollars(140.0f * R);
            aim_at(t, layout, first_place(layout, worldgen::PlaceKind::CowField), 50.0f, "Cows");
            break;
        }
        case TaskKind::Flip:
            t.title = "Do A Flip";
            t.description =
                "Land a full flip or barrel roll in a vehicle. Ramps help. "
                "So does panic.";
            t.reward = dollars(220.0f * R);
            aim_at(t, layout, first_place(layout, worldgen::PlaceKind::StuntRamp), 30.0f, "Stunt Ramp");
            break;
        case TaskKind::Swim:
            t.title = "Swimming Lessons";
            t.description = "Test your vehicle's swimming abilities. Drive into the sea.";
            t.reward = dollars(120.0f * R);
            break;
        case TaskKind::Explosions: {
            const std::uint64_t n = 1 + rng.next_u64() % 3;
            t.title = "Pyrotechnics Department";
            t.description = fmt::format(
                "Cause {} explosion(s). Gas pumps, TNT, or "
                "just really commit to a crash.",
                n);
            t.goal = static_cast<float>(n);
            t.reward = dollars(150.0f * R);
            break;
        }
        case TaskKind::Place: {
            const std::uint64_t n = 6 + rng.next_u64() % 10;
            t.title = "Weekend Architect";
            t.description = fmt::format("Place {} things (blocks, ramps...). Build something. Anything.", n);
            t.goal = static_cast<float>(n);
            t.reward = dollars(110.0f * R);
            break;
        }
        case TaskKind::Crash: {
            const float v = std::round(80.0f + 8.0f * r10 + 20.0f * rng.next_unit());
            t.title = "Crash Test Dummy (Volunteer)";
            t.description = fmt::format("Crash into something at {}+ km/h. You'll be fine. Probably.", v);
            t.goal = v;
            t.reward = dollars(160.0f * R);
            break;
        }
        case TaskKind::LoseParts: {
            const std::uint64_t n = 2 + rng.next_u64() % 3;
            t.title = "Weight Reduction";
            t.description = fmt::format("Lose {} parts off your vehicle. Doors are optional anyway.", n);
            t.goal = static_cast<float>(n);
            t.reward = dollars(120.0f * R);
            break;
        }
        case TaskKind::TrafficJam: {
            const std::uint64_t n = 3 + rng.next_u64() % 3;
            t.title = "Civil Engineering";
            t.description = fmt::format("Cause a traffic jam of {} honking cars. Block a road.", n);
            t.goal = static_cast<float>(n);
            t.reward = dollars(200.0f * R);
            break;
        }
        case TaskKind::Drive: {
            const float k = std::min(1.0f + 2.0f * rng.next_unit() + 0.2f * r10, 5.0f);
            t.title = "Road Trip";
            t.description = fmt::format("Drive {:.1f} km. Anywhere. Scenery optional.", k);
            t.goal = 1000.0f * k;
            t.reward = dollars(100.0f * R + 30.0f * k);
            break;
        }
        case TaskKind::Wreck:
            t.title = "Insurance Fraud";
            t.description = "Completely destroy a vehicle. Yours counts. Especially yours.";
            t.reward = dollars(180.0f * R);
            break;
        case TaskKind::Glitches: {
            const std::uint64_t n = 2 + rng.next_u64() % 3;
            t.title = "QA Department (Unpaid)";
            t.description = fmt::format(
                "Trigger {} glitches. Sorry, features. Flop (R), walk into "
                "walls, bully cows, find the Kraken. "
                "Pause menu > Known Issues has hints.",
                n);
            t.goal = static_cast<float>(n);
            t.reward = dollars(160.0f * R);
            break;
        }
        case TaskKind::RagdollFlight: {
            const float d = std::round(12.0f + 2.0f * r10 + 10.0f * rng.next_unit());
            t.title = "Stunt Double Audition";
            t.description = fmt::format("Ragdoll {} m in one go. Press R to flop. Momentum is your agent.", d);
            t.goal = d;
            t.reward = dollars(150.0f * R);
            break;
        }
        default: {  // the mining kinds: iron, or gold from rank 2
            const bool gold = t.kind == kGold;
            const std::uint64_t n = gold ? 2 + rng.next_u64() % 3 : 5 + rng.next_u64() % 7;
            t.title = "Heavy Industry Starter Pack";
            t.description = fmt::format("Mine {} {}. The quarry is 'safe'.", n, kMaterials[t.kind]);
            t.goal = static_cast<float>(n);
            t.reward = dollars(gold ? 130.0f * R * 1.6f : 130.0f * R);
            aim_at(t, layout, first_place(layout, worldgen::PlaceKind::Quarry), 60.0f, "Quarry");
            break;
        }
    }
    return offer;
}

Offer offer_for(const OfferContext& c) {
    // The starters come in order; those had in earlier runs are not offered again.
    const std::uint64_t starter = std::uint64_t{c.n} + c.done_before;
    if (starter < kStarters && c.tasks_done < kStarters)
        if (std::optional<Task> task = starter_task(static_cast<std::uint32_t>(starter)))
            return Offer{std::move(*task), std::nullopt};
    return random_task(c);
}

namespace {

// max() that a NaN reading leaves alone.
void raise(float& progress, float value) {
    if (std::isnan(value)) return;
    progress = std::fmax(progress, value);
}

void add(float& progress, float amount) {
    if (std::isnan(amount)) return;
    progress += amount;
}

}  // namespace

void apply_event(Task& t, const common::GameEvent& event, bool in_vehicle) {
    const std::uint8_t k = t.kind;
    auto is = [&](TaskKind kind) { return k == code(kind); };
    if (std::holds_alternative<common::event::TreeFelled>(event)) {
        if (is(TaskKind::FellTrees)) add(t.progress, 1.0f);
    } else if (const auto* e = std::get_if<common::event::Demolished>(&event)) {
        if (is(TaskKind::Demolition) && e->kind == 0) add(t.progress, static_cast<float>(e->blocks));
    } else if (const auto* e = std::get_if<common::event::Airtime>(&event)) {
        if (is(TaskKind::Airtime)) raise(t.progress, e->secs);
    } else if (const auto* e = std::get_if<common::event::Crash>(&event)) {
        if (is(TaskKind::Crash)) raise(t.progress, e->speed_kmh);
    } else if (const auto* e = std::get_if<common::event::Mined>(&event)) {
        // Kind 11 mines nothing: no material has that code.
        if (k <= 5 && e->resource == k) add(t.progress, static_cast<float>(e->amount));
    } else if (std::holds_alternative<common::event::Flip>(event)) {
        if (is(TaskKind::Flip)) t.progress = 1.0f;
    } else if (std::holds_alternative<common::event::Splash>(event)) {
        if (is(TaskKind::Swim) && in_vehicle) t.progress = 1.0f;
    } else if (const auto* e = std::get_if<common::event::Launched>(&event)) {
        if (is(TaskKind::LaunchCow) && e->what == "cow") raise(t.progress, e->distance);
    } else if (const auto* e = std::get_if<common::event::Placed>(&event)) {
        if (is(TaskKind::Place)) add(t.progress, 1.0f);
        if (is(TaskKind::FuelPump) && e->what == "Fuel Pump" && t.target && flat_distance(e->at, *t.target) < t.radius)
            t.progress = 1.0f;
    } else if (std::holds_alternative<common::event::Exploded>(event)) {
        if (is(TaskKind::Explosions)) add(t.progress, 1.0f);
    } else if (std::holds_alternative<common::event::PartLost>(event)) {
        if (is(TaskKind::LoseParts)) add(t.progress, 1.0f);
    } else if (std::holds_alternative<common::event::TotalLoss>(event)) {
        if (is(TaskKind::Wreck)) t.progress = 1.0f;
    } else if (const auto* e = std::get_if<common::event::TrafficJam>(&event)) {
        if (is(TaskKind::TrafficJam)) raise(t.progress, static_cast<float>(e->cars));
    } else if (std::holds_alternative<common::event::GlitchSeen>(event)) {
        if (is(TaskKind::Glitches)) add(t.progress, 1.0f);
    } else if (const auto* e = std::get_if<common::event::Flop>(&event)) {
        if (is(TaskKind::RagdollFlight)) raise(t.progress, e->height);
    } else if (const auto* e = std::get_if<common::event::WantedUp>(&event)) {
        if (is(TaskKind::WantedStars)) raise(t.progress, static_cast<float>(e->level));
    }
}

void track_task(Task& t, const Driving& d, float dt) {
    const float speed = std::abs(d.speed);
    switch (static_cast<TaskKind>(t.kind)) {
        case TaskKind::EnterVehicle:
            if (d.in_vehicle) t.progress = 1.0f;
            break;
        case TaskKind::SpeedTest:
            if (d.in_vehicle) raise(t.progress, speed * 3.6f);
            break;
        case TaskKind::Visit:
            if (t.target && flat_distance(d.player, *t.target) < t.radius) t.progress = 1.0f;
            break;
        case TaskKind::Drive:
            if (d.in_vehicle && d.counts_distance && std::isfinite(speed * dt)) t.progress += speed * dt;
            break;
        default:
            break;
    }
}

float flat_distance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

}  // namespace tasks
