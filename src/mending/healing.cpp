// Craters off the roads close by themselves, a sixth at a time, while nobody watches.
#include <algorithm>
#include <cmath>

#include "mending/systems.h"
#include "terrain/edits.h"

namespace mending {
namespace {

constexpr float kScanSecs = 3.0f;
constexpr float kWatched = 70.0f;   // m: the ground does not move while the player is this near
constexpr float kFarAway = 500.0f;  // m: beyond, a crater closes in one go
constexpr std::size_t kAtOnce = 3;

struct Pace {
    double min_age = 0.0;  // days before a crater is taken up
    double period = 0.0;   // days for the whole crater
};

std::optional<Pace> pace_of(std::uint8_t memory) {
    if (memory == kShort) return Pace{0.4, 0.3};
    if (memory == kMiddle) return Pace{2.0, 1.0};
    return std::nullopt;
}

}  // namespace

void heal_open_ground(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> positions,
                      std::optional<eng::Res<settings::Settings>> settings, eng::Res<sky::TimeOfDay> clock,
                      eng::ResMut<Mending> mending, eng::ResMut<terrain::TerrainEdits> edits,
                      eng::ResMut<worldgen::IslandLayout> layout,
                      std::optional<eng::Res<loading::PristineGroundKinds>> pristine, eng::Local<float> timer) {
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = kScanSecs;
    Mending& m = *mending;
    const std::optional<Pace> pace = pace_of(island_memory(m, settings ? (*settings)->island_memory : 1));
    if (!pace) return;
    const std::optional<glm::vec3> at = player_position(*player, positions);
    const double now = game_days(clock->day, clock->time);
    const std::vector<Crater>& list = edits->craters;
    const auto age_entry = [&](std::size_t k) { return k < m.crater_ages.size() ? m.crater_ages[k] : now; };

    if (m.healing.size() < kAtOnce) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Crater& c = list[k];
            if (!(c.radius >= 2.0f && c.radius < 10.0f)) continue;
            const auto same = [&](const auto& e) { return e.crater == c; };
            if (std::any_of(m.healing.begin(), m.healing.end(), same) ||
                std::any_of(m.crews.begin(), m.crews.end(), same))
                continue;
            const auto cached = m.road_cache.find(key_of(c));
            const bool on_road = cached != m.road_cache.end() ? cached->second.on_road
                                                              : crater_road(*layout, c.centre, c.radius).on_road;
            if (on_road || now - age_entry(k) < pace->min_age) continue;
            if (at && !(glm::distance(*at, c.centre) > kWatched)) continue;
            m.healing.push_back({c, stored_fill(m, c)});
            break;
        }
    }

    std::vector<std::size_t> finished;
    for (std::size_t i = 0; i < m.healing.size(); ++i) {
        Healing& h = m.healing[i];
        const Crater& c = h.crater;
        const float d = at ? glm::distance(*at, c.centre) : 0.0f;
        if (at && d <= kWatched) continue;
        if (at && d <= kFarAway) {
            const auto it = std::find(list.begin(), list.end(), c);
            const std::size_t k = static_cast<std::size_t>(it - list.begin());
            const double born = it != list.end() && k < m.crater_ages.size() ? m.crater_ages[k] : now;
            const double sixths = std::floor((now - born - pace->min_age) / std::max(pace->period / 6.0, 0.001)) + 1.0;
            const float target = static_cast<float>(std::min(1.0, sixths / 6.0));
            if (target > h.progress + 0.001f) {
                const float step = std::min(1.0f - h.progress, 1.0f / 6.0f);
                terrain::raise_ground(*layout, *edits, c.centre, c.radius, c.depth, step);
                h.progress += step;
            }
        } else {
            terrain::raise_ground(*layout, *edits, c.centre, c.radius, c.depth, 1.0f - h.progress);
            h.progress = 1.0f;
        }
        if (h.progress >= 0.999f) finished.push_back(i);
    }
    const std::span<const worldgen::GroundKind> kinds =
        pristine ? std::span<const worldgen::GroundKind>((*pristine)->kinds) : std::span<const worldgen::GroundKind>();
    for (std::size_t j = finished.size(); j-- > 0;) {
        const Crater c = m.healing[finished[j]].crater;
        m.healing.erase(m.healing.begin() + static_cast<std::ptrdiff_t>(finished[j]));
        forget_crater(m, *edits, c);
        terrain::mend_ground(*layout, *edits, c.centre, c.radius, c.depth, kinds);
        m.healed_count += 1;
    }
}

}  // namespace mending
