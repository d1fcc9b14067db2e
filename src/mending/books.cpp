#include <algorithm>
#include <bit>
#include <cmath>

#include "mending/mending.h"
#include "save/save.h"
#include "save/text.h"
#include "worldgen/queries.h"

namespace mending {

CraterKey key_of(const Crater& crater) {
    return {std::bit_cast<std::uint32_t>(crater.centre.x), std::bit_cast<std::uint32_t>(crater.centre.z),
            std::bit_cast<std::uint32_t>(crater.radius)};
}

std::uint8_t island_memory(const Mending& mending, std::uint8_t setting) {
    return mending.memory_overridden ? mending.memory_override : setting;
}

double game_days(std::uint32_t day, float time) { return static_cast<double>(day) + static_cast<double>(time); }

std::optional<double> crew_min_age(std::uint8_t memory) {
    if (memory == kShort) return 0.08;
    if (memory == kMiddle) return 0.6;
    return std::nullopt;
}

RoadAnswer crater_road(const worldgen::IslandLayout& layout, glm::vec3 centre, float radius) {
    // Only craters whose middle or inner ring touches laid-out ground can be on a road.
    bool occupied = worldgen::occupied_at(layout, centre.x, centre.z) != 0;
    for (int k = 0; k < 8 && !occupied; ++k) {
        const float a = static_cast<float>(k) * 6.2831853f / 8.0f;
        occupied = worldgen::occupied_at(layout, centre.x + 0.6f * radius * std::cos(a),
                                         centre.z + 0.6f * radius * std::sin(a)) != 0;
    }
    if (!occupied) return {};
    std::optional<std::size_t> best;
    float best_h = 0.0f;
    for (std::size_t r = 0; r < layout.roads.size(); ++r) {
        const worldgen::Road& road = layout.roads[r];
        const worldgen::RoadDistance d = worldgen::road_nearest(road, centre.x, centre.z);
        if (!(d.d < road.half_width + 0.6f * radius)) continue;
        const float surface = worldgen::road_point_at(road, d.s).point.y;
        if (!(std::fabs(surface - centre.y) < 3.5f)) continue;
        if (!best || d.d < best_h) best = r, best_h = d.d;
    }
    if (!best) return {};
    return {true, *best};
}

RoadAnswer cached_crater_road(Mending& mending, const worldgen::IslandLayout& layout, const Crater& crater) {
    const CraterKey key = key_of(crater);
    if (auto it = mending.road_cache.find(key); it != mending.road_cache.end()) return it->second;
    const RoadAnswer answer = crater_road(layout, crater.centre, crater.radius);
    mending.road_cache.emplace(key, answer);
    return answer;
}

namespace {

bool has_crater(const auto& list, const Crater& crater) {
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.crater == crater; });
}

}  // namespace

bool crater_needs_filling(Mending& mending, const worldgen::IslandLayout& layout, const Crater& crater) {
    if (!(crater.radius >= 2.0f && crater.radius < 10.0f)) return false;
    if (!cached_crater_road(mending, layout, crater).on_road) return false;
    if (has_crater(mending.crews, crater) || has_crater(mending.healing, crater)) return false;
    return !(mending.claimed && *mending.claimed == crater);
}

float stored_fill(const Mending& mending, const Crater& crater) {
    const auto it = mending.stored_fill.find(key_of(crater));
    return it == mending.stored_fill.end() ? 0.0f : it->second;
}

void forget_crater(Mending& mending, terrain::TerrainEdits& edits, const Crater& crater) {
    const CraterKey key = key_of(crater);
    mending.road_cache.erase(key);
    mending.stored_fill.erase(key);
    if (mending.claimed && *mending.claimed == crater) mending.claimed.reset();
    const auto it = std::find(edits.craters.begin(), edits.craters.end(), crater);
    if (it == edits.craters.end()) return;
    const auto i = static_cast<std::size_t>(it - edits.craters.begin());
    edits.craters.erase(it);
    if (i < mending.crater_ages.size()) mending.crater_ages.erase(mending.crater_ages.begin() + static_cast<std::ptrdiff_t>(i));
    if (mending.scorch_cursor > i) --mending.scorch_cursor;
    if (mending.restored_count > i) --mending.restored_count;
    // The ages go out by index: the save must never see them shifted against the craters.
    publish_for_save(mending);
}

std::string patch_text(std::span<const std::array<float, 4>> patches) {
    std::string out;
    for (const std::array<float, 4>& p : patches) {
        out += "patch";
        for (const float v : p) {
            out += ' ';
            save::text::append_float(out, v);
        }
        out += '\n';
    }
    return out;
}

void publish_for_save(const Mending& mending) {
    save::Context& ctx = save::context();
    ctx.crater_values.publish(mending.crater_ages);
    ctx.mending.publish(patch_text(mending.patches));
}

bool patch_is_sound(const std::array<float, 4>& patch) {
    for (const float v : patch)
        if (!std::isfinite(v)) return false;
    return patch[3] > 0.0f && patch[3] <= 100.0f;
}

// ---- lines ----

namespace {

constexpr std::array<std::string_view, 2> kShoutsDutch{"Hé! Kijk uit!", "Zie je die pionnen niet?!"};
constexpr std::array<std::string_view, 2> kShoutsPapiamento{"Kuidou! Nos ta traha akinan!", "Poko poko!"};
constexpr std::array<std::string_view, 3> kShouts{"OI! WE'RE WORKING HERE!", "THOSE ARE CONES! FOR A REASON!",
                                                  "Unbelievable. UN. BELIEVABLE."};
constexpr std::array<std::string_view, 4> kTalkDutch{"Wie doet dit nou steeds?", "Rustig aan, jongens.",
                                                     "Eerst een bakkie.", "Weer een gat. Elke week!"};
constexpr std::array<std::string_view, 4> kTalkPapiamento{"Kuidou ku e buraku!", "Poko poko.", "Ai, otro buraku!",
                                                          "Who keeps doing this?"};
constexpr std::array<std::string_view, 6> kTalk{"Who keeps doing this?",
                                                "Third one this week.",
                                                "It's a hole. We put road in it.",
                                                "Mind the hole!",
                                                "Lunch after this one.",
                                                "Somebody's been having fun."};

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& lines, std::size_t index) {
    return lines[index % N];
}

}  // namespace

const std::array<std::string_view, 5> kFeedPosts{
    "road crew out on the main road AGAIN. who keeps blowing up the asphalt",
    "they've brought so many cones. SO many cones",
    "sat behind the road works for 10 min. worth it, the patch is lovely",
    "the road crew guy waved at me. we're friends now",
    "another crater, another crew. somebody on this island owes the council money",
};

std::string_view shout_line(std::uint8_t culture, std::size_t index) {
    if (culture == 3) return pick(kShoutsDutch, index);
    if (culture == 4) return pick(kShoutsPapiamento, index);
    return pick(kShouts, index);
}

std::string_view work_line(std::uint8_t culture, std::size_t index) {
    if (culture == 3) return pick(kTalkDutch, index);
    if (culture == 4) return pick(kTalkPapiamento, index);
    return pick(kTalk, index);
}

std::string_view done_line(std::uint8_t culture) {
    if (culture == 3) return "Klaar. Netjes, hè?";
    if (culture == 4) return "Kla! Bon bon.";
    return "Good as new. Nearly.";
}

std::uint8_t crater_culture(const worldgen::IslandLayout& layout, glm::vec2 at) {
    std::optional<std::size_t> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        const float d = glm::distance(layout.towns[i].centre, at);
        if (!best || d < best_d) best = i, best_d = d;
    }
    if (!best || !(best_d < layout.towns[*best].radius + 60.0f)) return 0;
    return layout.towns[*best].culture;
}

}  // namespace mending
