// Loading: a world file that does not read is kept aside, and a save that does is
// poured into the island just generated from its seed.
#include <algorithm>
#include <cmath>

#include "difficulty/difficulty.h"
#include "engine/log.h"
#include "engine/os.h"
#include "save/save.h"
#include "terrain/edits.h"
#include "worldgen/queries.h"

namespace save {
namespace {

// Vehicle kinds run 0 to 28; an unknown one becomes the starter car.
constexpr std::uint32_t kLastVehicleKind = 28;
constexpr std::uint32_t kMaxPunchPower = 5;
constexpr std::size_t kRaceTracks = 10;
// Beyond these a crater would dig through the island or past its edit window.
constexpr float kMaxCraterRadius = 100.0f;
constexpr float kMaxCraterDepth = 100.0f;

std::uint8_t vehicle_kind(std::uint32_t kind) { return static_cast<std::uint8_t>(kind > kLastVehicleKind ? 0 : kind); }

bool crater_is_sound(const terrain::Crater& c) {
    return std::isfinite(c.centre.x) && std::isfinite(c.centre.y) && std::isfinite(c.centre.z) && c.radius > 0.0f &&
           c.radius <= kMaxCraterRadius && c.depth >= 0.0f && c.depth <= kMaxCraterDepth;
}

void apply_progress(const SaveData& d, economy::Stats& s) {
    s.money = d.money;
    s.xp = d.xp;
    s.resources = d.resources;
    s.owned.clear();
    for (std::uint32_t kind : d.owned) s.owned.push_back(vehicle_kind(kind));
    if (std::find(s.owned.begin(), s.owned.end(), 0) == s.owned.end()) s.owned.insert(s.owned.begin(), 0);
    s.tuning.clear();
    for (const Tuning& t : d.tuning) s.tuning[vehicle_kind(t.kind)] = t.levels;
    const auto byte = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
    if (d.wardrobe) {
        const auto& w = *d.wardrobe;
        s.owned_hats = w[0], s.hat = byte(w[1]), s.owned_paints = w[2], s.paint = byte(w[3]);
    }
    if (d.look) {
        const auto& l = *d.look;
        s.skin = byte(l[0]), s.shirt = byte(l[1]), s.trousers = byte(l[2]), s.hi_vis = l[3] == 1 ? 1 : 0;
        s.glasses = byte(l[4]), s.face = byte(l[5]), s.back = byte(l[6]);
        s.owned_glasses = l[7], s.owned_back = l[8];
    }
    if (d.carstyle) {
        const auto& c = *d.carstyle;
        s.underglow = byte(c[0]), s.horn = byte(c[1]), s.owned_underglows = c[2], s.owned_horns = c[3];
    }
    s.upgrade_level = std::min(d.upgrades.level, kMaxPunchPower);
    for (std::size_t i = 0; i < 4; ++i) s.upgrades[i] = d.upgrades.owned[i] ? 1 : 0;
    s.upgrades[4] = d.upgrades.switched_off;
    if (d.features) {
        s.features = {d.features->first, d.features->second};
        s.feature_flags = d.features->flag ? 1 : 0;
    }
    s.pet = d.pet;
    s.bestcombo = d.bestcombo;
    s.soccer = d.soccer;
    s.bowling = d.bowling;
    s.personal_records = d.records;
    s.postcards = d.postcards;
    if (d.daily) s.daily = *d.daily;
    s.trophies = {d.trophies, d.trophies_hi};
    s.catchphrases = d.catchphrases;
    apply_counters(d.counters, s);
    s.rank = std::min(economy::rank_for_xp(s.xp), economy::kMaxRank);
}

// What is tied to this island's places; the count of craters dug.
void apply_places(const SaveData& d, worldgen::IslandLayout& world, terrain::TerrainEdits& edits,
                  economy::Stats& s, sky::TimeOfDay& clock) {
    if (std::isfinite(d.time)) {
        const float wrapped = d.time - std::floor(d.time);
        // A value a hair under a whole day can round up to 1 itself.
        clock.time = wrapped < 1.0f ? wrapped : 0.0f;
    }
    clock.day = d.calendar;
    s.gnomes = d.gnomes;
    s.stunts = d.stunts;
    s.sights = d.sights;
    std::copy_n(d.races.begin(), std::min(d.races.size(), kRaceTracks), s.races.begin());
    for (const terrain::Crater& c : d.craters) {
        if (!crater_is_sound(c)) continue;
        terrain::dig_crater(world, edits, c.centre, c.radius, c.depth);
        edits.craters.push_back(c);
    }
    // The terrain is built from the edited grid afterwards; nothing is stale yet.
    edits.dirty.clear();
}

}  // namespace

namespace {

std::string_view damage_of(SaveHealth health) {
    switch (health) {
        case SaveHealth::Unreadable: return "it is no save";
        case SaveHealth::Partial: return "it is cut short";
        case SaveHealth::NoSeed: return "its seed does not read";
        case SaveHealth::Whole: break;
    }
    return "it is whole";
}

bool whole_file(const std::filesystem::path& path) {
    const eng::Expected<std::string> bytes = eng::os::read_file(path);
    return bytes && check_save_text(*bytes) == SaveHealth::Whole;
}

}  // namespace

std::optional<std::string> recover_world() {
    Context& ctx = context();
    const std::filesystem::path& path = ctx.current_world().path;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    const eng::Expected<std::string> bytes = eng::os::read_file(path);
    const SaveHealth health = bytes ? check_save_text(*bytes) : SaveHealth::Unreadable;
    if (health == SaveHealth::Whole) return std::nullopt;

    std::filesystem::path aside;
    for (std::uint64_t stamp = unix_now();; ++stamp) {
        aside = path;
        aside += ".unreadable-" + std::to_string(stamp);
        if (!std::filesystem::exists(aside, ec)) break;
    }
    const std::string name = aside.filename().string();
    std::filesystem::path bak = path;
    bak += ".bak";
    const bool backup = whole_file(bak);

    if (health == SaveHealth::NoSeed && !backup) {
        // Its progress still loads, into a new island; the copy keeps the rest. The run's
        // first save must not back this file up over whatever backup there is.
        if (auto kept = eng::os::copy_file(path, aside); !kept) {
            ctx.saving_disabled = true;
            eng::log_warn("[save] {} has no readable seed and could not be copied aside ({}); this run will not save "
                          "over it",
                          path.string(), kept.error());
            return std::nullopt;
        }
        ctx.first_save_done = true;
        eng::log_warn("[save] {} has no readable seed; kept as {}, and its progress goes to a new island",
                      path.string(), name);
        return "Your save's seed could not be read, so your progress moved into a brand new world. The old file is "
               "kept as " +
               name + ".";
    }
    if (auto moved = eng::os::rename_path(path, aside); !moved) {
        ctx.saving_disabled = true;
        eng::log_warn("[save] {} could not be read nor moved aside ({}); this run will not save over it",
                      path.string(), moved.error());
        return std::nullopt;
    }
    if (backup) {
        if (auto restored = eng::os::copy_file(bak, path); restored) {
            eng::log_warn("[save] {} was damaged ({}); kept as {}, and the backup {} is loaded", path.string(),
                          damage_of(health), name, bak.filename().string());
            return "Your save got mangled, so the island rewound to its backup from the start of your last session. "
                   "The mangled file is kept as " +
                   name + ".";
        } else {
            eng::log_warn("[save] Could not put the backup {} in place: {}", bak.string(), restored.error());
        }
    }
    eng::log_warn("[save] {} could not be read ({}); kept as {}, and this is a fresh island", path.string(),
                  damage_of(health), name);
    return "Your save could not be read, so this is a fresh island. The old file is kept as " + name + ".";
}

IndustryValues industry_values(const industry::Industry& works) {
    return IndustryValues{works.efficiency, works.logistics, works.night_shift, works.produced, works.earned};
}

void apply_industry(const IndustryValues& saved, industry::Industry& works) {
    works.efficiency = saved.first;
    if (works.efficiency > industry::kTopEfficiency) {
        eng::log_warn("[save] Miner Efficiency {} is above the top level; loaded as {}", saved.first,
                      industry::kTopEfficiency);
        works.efficiency = industry::kTopEfficiency;
    }
    works.logistics = saved.second;
    works.night_shift = saved.third;
    works.produced = saved.fourth;
    works.earned = saved.fifth;
}

std::optional<LoadedSave> apply_loaded_save(worldgen::IslandLayout& world, terrain::TerrainEdits& edits,
                                            economy::Stats& stats, sky::TimeOfDay& clock,
                                            voxel::StructureEdits& structures) {
    std::optional<SaveData> read = parse_save();
    if (!read) return std::nullopt;
    LoadedSave loaded{std::move(*read)};
    const SaveData& d = loaded.save;
    difficulty::set_level(d.difficulty.value_or(1));
    apply_progress(d, stats);

    std::size_t damaged = d.buildings.size();
    if (!d.seed) {
        eng::log_warn("[save] {} has no readable seed: its progress goes to a new island, its places stay behind",
                      current_world().path.string());
    } else if (*d.seed == world.seed) {
        apply_places(d, world, edits, stats, clock);
        if (d.buildings_version == 2 || d.buildings_version == 3) {
            // A later line for the same structure replaces an earlier one.
            structures.pending.clear();
            for (const Building& b : d.buildings) structures.pending[b.structure] = b.damage;
            structures.design_changed = d.buildings_version == 2;
        } else if (!d.buildings.empty()) {
            eng::log_info("Building damage from an older generation of designs ({} structures): the towns were rebuilt",
                          d.buildings.size());
            loaded.towns_rebuilt = true;
            damaged = 0;
        }
    }
    eng::log_info("Loaded save: ${} {} XP, {} craters, {} trees, {} damaged structures", d.money, d.xp,
                  d.craters.size(), d.trees.size(), damaged);
    return loaded;
}

namespace {

// A body's centre stands this high over its feet.
constexpr float kBodyAboveFeet = 0.83f;
// Room kept between a standing spot and a building's lot.
constexpr float kLotMargin = 0.5f;
// How far beyond the vehicle's body the player steps out.
constexpr float kStepOut = 1.1f;

bool on_building_ground(const worldgen::IslandLayout& world, glm::vec2 p) {
    for (const worldgen::Lot& lot : world.lots) {
        const float c = std::cos(lot.angle), s = std::sin(lot.angle);
        const glm::vec2 w = p - lot.centre;
        if (std::fabs(w.x * c + w.y * s) <= lot.size.x / 2.0f + kLotMargin &&
            std::fabs(w.y * c - w.x * s) <= lot.size.y / 2.0f + kLotMargin)
            return true;
    }
    // The big buildings (not the runway, which one may stand on).
    for (const worldgen::Footprint& f : world.footprints) {
        const glm::vec2 w = p - f.centre;
        if (std::fabs(glm::dot(w, f.axis)) <= f.length / 2.0f + kLotMargin &&
            std::fabs(w.x * f.axis.y - w.y * f.axis.x) <= f.width / 2.0f + kLotMargin)
            return true;
    }
    return false;
}

}  // namespace

glm::vec3 stand_beside_vehicle(const worldgen::IslandLayout& world, const eng::GlobalTransform& vehicle,
                               glm::vec3 half_extents, glm::vec3 seat) {
    const glm::vec3 centre = vehicle.translation();
    const glm::quat q = vehicle.rotation();
    // The driver's door first, as when getting out; then the other door, behind and ahead.
    const float side = half_extents.x + kStepOut, end = half_extents.z + kStepOut;
    const glm::vec3 sides[] = {{-side, 0.0f, seat.z}, {side, 0.0f, seat.z}, {0.0f, 0.0f, end}, {0.0f, 0.0f, -end}};
    glm::vec3 spot = centre;
    for (const glm::vec3& local : sides) {
        const glm::vec3 p = centre + q * local;
        if (std::isfinite(p.x) && std::isfinite(p.z) && !on_building_ground(world, {p.x, p.z})) {
            spot = p;
            break;
        }
    }
    // In a tunnel its floor is the ground; the vehicle's height says which floor.
    spot.y = worldgen::floor_height_at(world, {spot.x, centre.y, spot.z}) + kBodyAboveFeet;
    return spot;
}

float restored_height(float saved_y, float floor_height) {
    const float ground = std::max(floor_height, 0.0f) + 1.2f;
    return std::max(saved_y, ground) + 0.5f;
}

}  // namespace save
