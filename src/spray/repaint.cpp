// The paint-shop escape: a wanted driver stopped under a standing canopy, out of the police's
// sight, holds still 2.5 s and drives off in a new colour with the dents out and no stars.
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "noise/noise.h"
#include "spray/systems.h"

namespace spray {
namespace {

constexpr float kHoldFor = 2.5f;
constexpr float kStillBelow = 1.5f;  // m/s
constexpr float kPoliceSeeWithin = 60.0f;
constexpr float kOfficerSeesWithin = 30.0f;
constexpr float kSparkEvery = 0.3f;
constexpr float kGrace = 20.0f;
constexpr std::uint64_t kPaintSalt = 0x9E3779B97F4FC8B2ull;

const char* const kTip =
    "Tip: the police have to see you. Round a corner, behind a building, into a tunnel, and they start searching. Or "
    "stop under a GAS station's canopy where no police car can see you: a new coat of paint and they won't know you. "
    "The arrows point to the nearest.";

}  // namespace

std::int64_t paint_price(std::uint8_t stars) { return 20 + 15 * std::int64_t(std::min<std::uint8_t>(stars, 5)); }

std::int64_t paint_charge(std::int64_t price, std::int64_t money) { return std::min(price, money < 1 ? 0 : money); }

std::uint8_t pick_paint(float elapsed, std::optional<std::uint8_t> current) {
    SplitMix64 rng{eng::saturating_cast<std::uint64_t>(elapsed * 1000.0f) ^ kPaintSalt};
    std::uint8_t index = static_cast<std::uint8_t>(rng.next_u64() & 7u);
    if (current && *current == index) index = static_cast<std::uint8_t>((index + 1) & 7u);
    return index;
}

std::string paint_account(std::uint8_t culture, std::uint64_t repaints, std::string_view paint, std::int64_t charge) {
    if (culture == 3)
        return fmt::format("\"Niks gezien, niks gehoord,\" says the pompbediende, and gives it a nice coat of {}. "
                           "Nieuw kleurtje! ${}.",
                           paint, charge);
    if (culture == 4)
        return fmt::format("\"Mi no a mira nada,\" says the attendant, and does it over in {}. (\"I didn't see a "
                           "thing.\") ${}.",
                           paint, charge);
    switch (repaints % 3) {
        case 0:
            return fmt::format("The attendant does it over in {}, knocks the dents out and asks no questions. The "
                               "police are now looking for a different car. ${}.",
                               paint, charge);
        case 1:
            return fmt::format("Two and a half seconds and a coat of {}. \"Never seen this car before in my life,\" "
                               "says the attendant. ${}.",
                               paint, charge);
        default:
            return fmt::format("{}. It suits you. The police drive right past a car they've never seen before. ${}.",
                               paint, charge);
    }
}

std::string_view attendant_thanks(std::uint8_t culture) {
    if (culture == 3) return "LEKKER KLEURTJE. WIE BEN JIJ?";
    if (culture == 4) return "DUSHI! NEVER SEEN YOU BEFORE.";
    return "LOOKS GREAT. NEVER SEEN YOU BEFORE IN MY LIFE.";
}

bool under_canopy(const Station& station, const voxel::VoxelGrid& grid, glm::vec3 world) {
    const glm::vec3 local = glm::inverse(station.transform.rotation) * (world - station.transform.translation);
    const float gx = std::floor(0.5f * float(station.width) + local.x);
    const float gz = std::floor(0.5f * float(station.depth) + local.z);
    // Compared as floats first, so that far-off (or NaN) places never reach the cast.
    if (!(gx >= 0.0f && gx < float(station.width) && gz >= 0.0f && gz < float(station.depth - 6))) return false;
    if (!(local.y >= -1.5f && local.y < 4.5f)) return false;
    return voxel::roof_cell_solid(grid, std::int32_t(gx), std::int32_t(gz));
}

bool stop_watched(glm::vec3 car, std::span<const Watcher> cars, std::span<const glm::vec3> officers) {
    for (const Watcher& w : cars)
        if (w.pursuing && !w.burnt && glm::distance(w.at, car) < kPoliceSeeWithin) return true;
    for (const glm::vec3& o : officers)
        if (glm::distance(o, car) < kOfficerSeesWithin) return true;
    return false;
}

void repaint_at_station(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                        eng::Res<Stations> stations, eng::ResMut<Escape> escape, eng::ResMut<chase::Wanted> wanted,
                        eng::ResMut<economy::Stats> stats, PaintCars cars, PoliceCars police, OfficersOnFoot officers,
                        Buildings buildings, eng::MessageWriter<npc::Say> says,
                        eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                        eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::GameEvent> events,
                        eng::MessageWriter<common::SpawnFx> effects,
                        eng::MessageWriter<vehicles::RepairVehicle> repairs, eng::Local<RepaintState> state) {
    RepaintState& st = *state;
    const float dt = time->delta_secs();
    chase::Wanted& w = *wanted;
    const std::uint8_t stars = chase::whole_level_byte(w.stars);
    const std::uint8_t s5 = std::min<std::uint8_t>(stars, 5);
    const std::int64_t price = paint_price(stars);
    const std::vector<Station>& list = stations->list;

    auto tip_check = [&] {
        if (st.tip_shown || stats.read().sprays != 0 || list.empty()) return;
        st.tip_shown = true;
        notices.write({kTip, 2});
    };
    auto stop_holding = [&] {
        st.hold = 0.0f;
        st.warned = false;
    };

    auto found = player->vehicle ? cars.get(*player->vehicle) : std::nullopt;
    if (!found) {
        if (escape->front) escape->front.reset();
        if (stars >= 1) tip_check();
        stop_holding();
        return;
    }
    const auto& [car_at, velocity, resprayed] = *found;
    const eng::Entity car = *player->vehicle;
    const glm::vec3 at = car_at.translation();
    if (stars == 0) {
        if (escape->front) escape->front.reset();
        stop_holding();
        return;
    }

    const auto body_of = [&](eng::Entity e) { return buildings.get(e); };
    const std::optional<glm::vec3> nearest = voxel::nearest_standing_site(list, body_of, at);
    if (escape->front != nearest) escape->front = nearest;
    tip_check();

    const Station* under = nullptr;
    for (const Station& s : list) {
        if (!s.body) continue;
        const voxel::VoxelBody* body = buildings.get(*s.body);
        if (body && under_canopy(s, body->grid, at)) {
            under = &s;
            break;
        }
    }
    if (!under) {
        stop_holding();
        return;
    }
    if (glm::length(velocity.value) > kStillBelow) {
        st.hold = 0.0f;
        return;
    }

    st.watchers.clear();
    police.each([&](const chase::Chaser& chaser, const vehicles::Vehicle& v, const eng::GlobalTransform& g) {
        st.watchers.push_back({g.translation(), chaser.police, v.wrecked});
    });
    st.officer_spots.clear();
    officers.each([&](const eng::GlobalTransform& g) { st.officer_spots.push_back(g.translation()); });
    if (stop_watched(at, st.watchers, st.officer_spots)) {
        if (!st.warned) {
            st.warned = true;
            notices.write({"NOT WITH THE POLICE WATCHING", 1});
            notices.write({"The attendant looks at the police car, looks at you, and goes back inside. Lose them "
                           "first, then come back.",
                           2});
            sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
        }
        st.hold = 0.0f;
        return;
    }

    if (st.hold == 0.0f) {
        notices.write({fmt::format("HOLD STILL: FRESH PAINT (${})", price), 1});
        sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::Whoosh});
        st.spark = 0.0f;
    }
    st.hold += dt;
    st.spark -= dt;
    if (st.spark <= 0.0f) {
        st.spark = kSparkEvery;
        effects.write({at + glm::vec3(0.0f, 1.2f, 0.0f), glm::vec3(0.0f), 6, 1.0f, common::FxKind::Smoke});
    }
    if (st.hold < kHoldFor) return;

    st.hold = 0.0f;
    ++st.repaints;
    const std::uint8_t paint =
        pick_paint(time->elapsed_secs(), resprayed ? std::optional<std::uint8_t>(resprayed->colour) : std::nullopt);
    economy::Stats& money = *stats;
    commands.entity(car).insert(wardrobe::Resprayed{paint, money.paint});
    repairs.write({car});
    const std::int64_t charge = paint_charge(price, money.money);
    money.money -= charge;
    ++money.sprays;
    ++money.escapes;
    const std::string_view name = wardrobe::RESPRAY_COLOURS[paint].name;
    notices.write({paint_account(under->culture, st.repaints, name, charge), 2});
    if (under->attendant) says.write({std::string(attendant_thanks(under->culture)), *under->attendant, 2.4f});
    stamps.write({"FRESH PAINT!", common::palette::kMint});
    sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::Coin});
    effects.write({at + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f), 24, 1.0f, common::FxKind::Glitter});
    events.write(common::event::GotAway{std::max(w.max_stars, s5), at});
    chase::chase_summary(w, money, true, notices);
    w.stars = 0.0f;
    w.unseen = 0.0f;
    w.grace = kGrace;
}

}  // namespace spray
