// The tower's schedule: arrivals to each runway while the player is near enough to see them,
// and an airliner high across the sky every half minute or so wherever the player is.
#include <cmath>
#include <limits>
#include <numbers>

#include "airports/airports.h"
#include "engine/log.h"
#include "engine/numeric.h"

namespace airports {

namespace {

constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kArrivalSalt = 7654321;
constexpr std::uint64_t kOverflightSalt = 31337;
constexpr float kRetry = 6.0f;
constexpr float kInSight = 2600.0f;   // m from a runway's centre
constexpr std::size_t kStripCap = 1;  // aircraft at once on the island strip
constexpr std::size_t kTerminalCap = 4;
constexpr float kShortestRunway = 50.0f;
constexpr float kOverflightSpeed = 150.0f;
constexpr float kOverflightLife = 60.0f;
// Three of five arrivals to a terminal are airliners.
constexpr AircraftType kArrivalKinds[5] = {AircraftType::Airliner, AircraftType::Airliner, AircraftType::Airliner,
                                           AircraftType::BusinessJet, AircraftType::PropellerPlane};

SplitMix64 seeded(std::uint64_t draws, std::uint64_t salt, std::uint64_t world_seed) {
    return SplitMix64{(draws * salt) ^ world_seed ^ kMix};
}

std::size_t choose(SplitMix64& rng, std::size_t n) { return static_cast<std::size_t>(rng.next_u64() % n); }

glm::vec2 player_xz(const worldgen::IslandLayout& layout, const player::PlayerState& player, PlacedQuery& placed) {
    const std::optional<glm::vec3> at = player::driven_or_body_position(player, placed);
    const glm::vec3 p = at ? *at : layout.spawn_point;
    return {p.x, p.z};
}

}  // namespace

const worldgen::Footprint* runway_record(const worldgen::IslandLayout& layout, std::uint64_t index) {
    if (index == 0) return &layout.runway;
    if (index - 1 < layout.footprints.size()) return &layout.footprints[index - 1];
    return nullptr;
}

std::size_t runway_count(const worldgen::IslandLayout& layout) { return layout.footprints.size() + 1; }

ArrivalDraw draw_arrival(std::uint64_t draws, std::uint64_t world_seed, bool strip) {
    SplitMix64 rng = seeded(draws, kArrivalSalt, world_seed);
    ArrivalDraw out;
    if (strip) {
        out.timer = 70.0f + 60.0f * rng.next_unit();
        out.kind = AircraftType::PropellerPlane;
        out.airline = choose(rng, kLiveries.size());
        return out;
    }
    out.timer = 28.0f + 27.0f * rng.next_unit();
    out.kind = kArrivalKinds[choose(rng, 5)];
    out.airline = choose(rng, kLiveries.size());
    out.reversed = rng.next_unit() >= 0.5f;
    return out;
}

OverflightDraw draw_overflight(std::uint64_t draws, std::uint64_t world_seed) {
    SplitMix64 rng = seeded(draws, kOverflightSalt, world_seed);
    OverflightDraw out;
    out.timer = 25.0f + 35.0f * rng.next_unit();
    const float a = 2.0f * std::numbers::pi_v<float> * rng.next_unit();
    out.course = {std::cos(a), std::sin(a)};
    out.offset = 2400.0f * rng.next_unit() - 1200.0f;
    out.altitude = 650.0f + 450.0f * rng.next_unit();
    out.airline = choose(rng, kLiveries.size());
    return out;
}

ApproachPoints approach_points(const worldgen::Footprint& runway, glm::vec2 d) {
    const float in = runway.length * 0.5f - 50.0f;
    ApproachPoints out;
    out.touchdown = {runway.centre.x - d.x * in, runway.level, runway.centre.y - d.y * in};
    out.start = {out.touchdown.x - d.x * 2000.0f, runway.level + 122.0f, out.touchdown.z - d.y * 2000.0f};
    return out;
}

void schedule_traffic(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                      std::optional<eng::Res<AirportAssets>> assets, eng::Res<props::PropAssets> materials,
                      eng::Res<player::PlayerState> player, PlacedQuery placed, eng::Query<const Aircraft&> aircraft,
                      eng::ResMut<Tower> tower, eng::Commands commands) {
    if (!assets) return;
    const float dt = time->delta_secs();
    const worldgen::IslandLayout& world = *layout;
    const glm::vec2 p = player_xz(world, *player, placed);
    Tower& t = *tower;

    const std::size_t runways = std::min(runway_count(world), t.timers.size());
    for (std::size_t i = 0; i < runways; ++i) {
        t.timers[i] -= dt;
        if (t.timers[i] > 0.0f) continue;
        const worldgen::Footprint& runway = *runway_record(world, i);
        std::size_t using_it = 0;
        aircraft.each([&](const Aircraft& a) {
            if (a.runway == i && a.phase != AircraftPhase::Overflight) ++using_it;
        });
        const bool strip = i == 0;
        std::optional<std::size_t> slot;
        bool blocked = strip && runway.length < kShortestRunway;
        if (!strip) {
            if (i < t.stands.size())
                for (std::size_t k = 0; k < t.stands[i].size() && !slot; ++k)
                    // A slot whose aircraft is gone is free again.
                    if (!t.stands[i][k] || !aircraft.get(*t.stands[i][k])) slot = k;
            blocked = !slot;
        }
        const std::size_t cap = strip ? kStripCap : kTerminalCap;
        if (using_it >= cap || blocked || !(glm::distance(p, runway.centre) < kInSight)) {
            t.timers[i] = kRetry;
            continue;
        }

        ++t.draws;
        const ArrivalDraw draw = draw_arrival(t.draws, world.seed, strip);
        t.timers[i] = draw.timer;
        const glm::vec2 d = draw.reversed ? -runway.axis : runway.axis;
        const ApproachPoints at = approach_points(runway, d);
        const AircraftKind& kind = kind_of(draw.kind);
        const eng::Entity e = spawn_aircraft(commands, **assets, *materials, draw.kind, draw.airline, at.start, d.x, d.y);
        Aircraft a;
        a.stand = slot;
        a.runway = i;
        a.heading = d;
        a.deplaning = strip ? 0 : kind.passengers;
        a.boarding = strip ? 0 : kind.passengers;
        a.speed = kind.approach_speed;
        a.yaw = std::atan2(-d.x, -d.y);
        a.start = at.start;
        a.touchdown = at.touchdown;
        a.kind = draw.kind;
        commands.entity(e).insert(std::move(a));
        if (slot) t.stands[i][*slot] = e;
        eng::log_debug("[airports] a {} ({}) on approach to runway {}", kind.name, kLiveries[draw.airline].airline, i);
    }

    t.overflight_timer -= dt;
    if (t.overflight_timer > 0.0f) return;
    ++t.draws;
    const OverflightDraw draw = draw_overflight(t.draws, world.seed);
    t.overflight_timer = draw.timer;
    const glm::vec2 side{-draw.course.y, draw.course.x};
    const glm::vec2 from = p - 3500.0f * draw.course + draw.offset * side;
    const glm::vec3 start{from.x, draw.altitude, from.y};
    const eng::Entity e =
        spawn_aircraft(commands, **assets, *materials, AircraftType::Airliner, draw.airline, start, draw.course.x, draw.course.y);
    Aircraft a;
    a.runway = kNoRunway;
    a.heading = draw.course;
    a.speed = kOverflightSpeed;
    a.timer = kOverflightLife;
    a.yaw = std::atan2(-draw.course.x, -draw.course.y);
    a.brake = 0.0f;
    a.start = start;
    a.touchdown = start;
    a.phase = AircraftPhase::Overflight;
    commands.entity(e).insert(std::move(a));
    // The contrail: a pale bar trailing from just behind the tail.
    commands.spawn(eng::Mesh3d{(*assets)->beam}, eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->beam_material},
                   eng::Transform::from_xyz(0.0f, 3.0f, 16.0f), eng::ChildOf{e});
}

}  // namespace airports
