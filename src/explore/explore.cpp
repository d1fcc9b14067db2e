#include "explore/explore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "engine/numeric.h"

namespace explore {
namespace {

constexpr float kHalfSquare = 1024.0f;
constexpr float kLandHeight = 0.3f;
constexpr float kLandProbe = 10.0f;  // the four further samples of a cell, diagonally off its centre
constexpr float kGroundRadius = 75.0f;
constexpr float kRadiusPerMetreUp = 0.9f;
constexpr float kHighestAltitude = 400.0f;
constexpr float kCheckSeconds = 0.4f;
constexpr float kSaveSeconds = 3.0f;
constexpr std::uint32_t kStepPercent = 5;
constexpr std::int64_t kStepBonus = 15;
constexpr std::int64_t kTownPay = 25;
constexpr std::size_t kPieceDigits = 16;
constexpr std::size_t kRowBytes = kPictureSide * 4;
constexpr std::size_t kBlockBytes = kBlockSide * 4;

// The fog's shade of each byte value, a table per colour channel.
using Shades = std::array<std::array<std::uint8_t, 256>, 3>;
const Shades& shades() {
    static const Shades table = [] {
        constexpr std::array<float, 3> lift{18.72f, 23.4f, 35.88f};
        Shades out{};
        for (std::size_t channel = 0; channel < 3; ++channel)
            for (std::size_t v = 0; v < 256; ++v) {
                const float shaded = std::clamp(float(v) * 0.22f + lift[channel], 0.0f, 255.0f);
                out[channel][v] = eng::saturating_cast<std::uint8_t>(shaded);
            }
        return out;
    }();
    return table;
}

bool finite(glm::vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// One grid axis: none outside 0 … 63 (NaN included, as no comparison holds for it).
std::optional<std::size_t> axis_cell(float v) {
    const float cell = std::floor((v + kHalfSquare) / kCellSize);
    if (!(cell >= 0.0f && cell < float(kGridSide))) return std::nullopt;
    return std::size_t(cell);
}

std::optional<std::uint64_t> hex_value(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char ch : piece) {
        std::uint64_t digit = 0;
        if (ch >= '0' && ch <= '9')
            digit = std::uint64_t(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            digit = std::uint64_t(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            digit = std::uint64_t(ch - 'A' + 10);
        else
            return std::nullopt;
        value = value << 4 | digit;
    }
    return value;
}

// Percent of the land revealed, in single precision as the steps are counted.
float land_percent(const Discoveries& found) {
    if (found.land_cells == 0) return 0.0f;
    return float(found.revealed_land_cells) / float(found.land_cells) * 100.0f;
}

std::uint32_t step_of(float percent) { return eng::saturating_cast<std::uint32_t>(percent / float(kStepPercent)); }

void reveal(Discoveries& found, std::size_t cell, Finds& finds) {
    std::uint64_t& word = found.revealed[cell / 64];
    const std::uint64_t bit = std::uint64_t(1) << (cell % 64);
    if (word & bit) return;
    word |= bit;
    found.to_paint.push_back(cell);
    found.dirty = true;
    if (found.land[cell]) {
        ++found.revealed_land_cells;
        ++finds.new_land;
    }
}

}  // namespace

std::optional<std::size_t> cell_at(float x, float z) {
    const std::optional<std::size_t> column = axis_cell(x);
    const std::optional<std::size_t> row = axis_cell(z);
    if (!column || !row) return std::nullopt;
    return *row * kGridSide + *column;
}

glm::vec2 cell_centre(std::size_t cell) {
    return {float(cell % kGridSide) * kCellSize - (kHalfSquare - kCellSize / 2.0f),
            float(cell / kGridSide) * kCellSize - (kHalfSquare - kCellSize / 2.0f)};
}

bool is_revealed(const Discoveries& found, std::size_t cell) {
    return cell / 64 < found.revealed.size() && (found.revealed[cell / 64] >> (cell % 64) & 1) != 0;
}

float reveal_radius(float altitude) {
    // Written so that NaN counts as the ground.
    const float a = altitude > 0.0f ? (altitude < kHighestAltitude ? altitude : kHighestAltitude) : 0.0f;
    return kGroundRadius + kRadiusPerMetreUp * a;
}

void mark_land_cells(Discoveries& found, const worldgen::IslandLayout& layout) {
    constexpr std::array<glm::vec2, 5> probes{glm::vec2(0.0f), glm::vec2(kLandProbe, kLandProbe),
                                              glm::vec2(-kLandProbe, -kLandProbe), glm::vec2(kLandProbe, -kLandProbe),
                                              glm::vec2(-kLandProbe, kLandProbe)};
    found.land.assign(kCells, 0);
    found.land_cells = 0;
    for (std::size_t cell = 0; cell < kCells; ++cell) {
        const glm::vec2 centre = cell_centre(cell);
        const bool land = std::any_of(probes.begin(), probes.end(), [&](glm::vec2 off) {
            return worldgen::height_at(layout, centre.x + off.x, centre.y + off.y) > kLandHeight;
        });
        found.land[cell] = land ? 1 : 0;
        found.land_cells += land ? 1 : 0;
    }
}

std::vector<std::uint64_t> read_revealed(std::string_view hex) {
    std::vector<std::uint64_t> words(kWords, 0);
    // Cut by hand: from_chars takes no "+", and a piece must not run into the next one.
    for (std::size_t k = 0; k < kWords && k * kPieceDigits < hex.size(); ++k)
        words[k] = hex_value(hex.substr(k * kPieceDigits, kPieceDigits)).value_or(0);
    return words;
}

void prepare(Discoveries& found, const worldgen::IslandLayout& layout, const save::SaveData* saved,
             economy::Stats& stats) {
    found.revealed.assign(kWords, 0);
    mark_land_cells(found, layout);
    if (saved && saved->seed == layout.seed) {
        if (saved->explored) found.revealed = read_revealed(*saved->explored);
        found.visited = saved->visited;
        found.secrets = saved->secrets;
        found.sightings = saved->sightings;
    }
    found.revealed_land_cells = 0;
    found.to_paint.clear();
    for (std::size_t cell = 0; cell < kCells; ++cell) {
        if (!is_revealed(found, cell)) continue;
        found.to_paint.push_back(cell);
        found.revealed_land_cells += found.land[cell] ? 1 : 0;
    }
    if (found.land_cells > 0) {
        const float percent = land_percent(found);
        found.announced_steps = step_of(percent);
        stats.explored = std::max(stats.explored, eng::saturating_cast<std::uint32_t>(percent));
    } else {
        found.announced_steps = 0;
    }
    // The save text goes out once now: otherwise a world reloaded where nothing new opens would
    // save without its map.
    found.dirty = true;
    found.ready = true;
}

Finds discover_at(Discoveries& found, const worldgen::IslandLayout& layout, economy::Stats& stats, glm::vec3 probe) {
    Finds finds;
    if (!finite(probe) || found.revealed.size() < kWords || found.land.size() < kCells) return finds;
    const std::optional<std::size_t> column = axis_cell(probe.x);
    const std::optional<std::size_t> row = axis_cell(probe.z);
    if (!column || !row) return finds;

    const float radius = reveal_radius(probe.y - std::max(worldgen::height_at(layout, probe.x, probe.z), 0.0f));
    const float reach = radius + kCellSize / 2.0f;
    const auto n = eng::saturating_cast<std::int64_t>(std::ceil(radius / kCellSize));
    const glm::vec2 at(probe.x, probe.z);
    for (std::int64_t dr = -n; dr <= n; ++dr) {
        const std::int64_t r = std::int64_t(*row) + dr;
        if (r < 0 || r >= std::int64_t(kGridSide)) continue;
        for (std::int64_t dc = -n; dc <= n; ++dc) {
            const std::int64_t c = std::int64_t(*column) + dc;
            if (c < 0 || c >= std::int64_t(kGridSide)) continue;
            const std::size_t cell = std::size_t(r) * kGridSide + std::size_t(c);
            if (glm::length(cell_centre(cell) - at) <= reach) reveal(found, cell, finds);
        }
    }

    if (finds.new_land > 0) {
        const float percent = land_percent(found);
        stats.explored = std::max(stats.explored, eng::saturating_cast<std::uint32_t>(percent));
        const std::uint32_t step = step_of(percent);
        if (step > found.announced_steps) {
            found.announced_steps = step;
            finds.step_percent = step * kStepPercent;
        }
    }

    const std::size_t towns = std::min(layout.towns.size(), kMaxTowns);
    for (std::size_t i = 0; i < towns; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (found.visited & bit) continue;
        const worldgen::Town& town = layout.towns[i];
        if (!(glm::length(town.centre - at) < town.radius)) continue;
        found.visited |= bit;
        found.dirty = true;
        finds.towns |= bit;
    }
    if (finds.towns) stats.towns = std::uint32_t(std::popcount(found.visited));
    return finds;
}

void darken_picture(std::span<std::uint8_t> rgba) {
    const Shades& table = shades();
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgba[i] = table[0][rgba[i]];
        rgba[i + 1] = table[1][rgba[i + 1]];
        rgba[i + 2] = table[2][rgba[i + 2]];
    }
}

eng::ImageRegion uncover_cell(std::span<std::uint8_t> picture, std::span<const std::uint8_t> pristine,
                              std::size_t cell) {
    const std::size_t c = cell % kGridSide, r = cell / kGridSide;
    for (std::size_t k = 0; k < kBlockSide; ++k) {
        const std::size_t offset = c * kBlockBytes + (kBlockSide * r + k) * kRowBytes;
        std::memcpy(picture.data() + offset, pristine.data() + offset, kBlockBytes);
    }
    return {std::uint32_t(c * kBlockSide), std::uint32_t(r * kBlockSide), std::uint32_t(kBlockSide),
            std::uint32_t(kBlockSide)};
}

bool paint_fog(Discoveries& found, std::vector<std::uint8_t>& picture, std::vector<eng::ImageRegion>& changed) {
    if (picture.size() != kPictureBytes) return false;
    const bool first = !found.pristine_map;
    if (first) {
        found.pristine_map = picture;
        darken_picture(picture);
        // The whole picture goes up this time: no list of blocks.
        changed.clear();
    }
    // Emptied, not let go: the next cells revealed reuse its room.
    for (const std::uint64_t cell : found.to_paint) {
        if (cell >= kCells) continue;
        const eng::ImageRegion block = uncover_cell(picture, *found.pristine_map, std::size_t(cell));
        if (!first) changed.push_back(block);
    }
    found.to_paint.clear();
    return true;
}

std::string save_text(const Discoveries& found) {
    std::string out;
    write_save_text(found, out);
    return out;
}

namespace {
std::size_t save_text_bytes(const Discoveries& found) { return 8 + found.revealed.size() * kPieceDigits + 80; }
}  // namespace

void write_save_text(const Discoveries& found, std::string& out) {
    out.clear();
    out.reserve(save_text_bytes(found));
    out += "explored ";
    for (const std::uint64_t word : found.revealed) fmt::format_to(std::back_inserter(out), "{:016x}", word);
    fmt::format_to(std::back_inserter(out), "\nvisited {}\nsecrets {}\nsightings {}\n", found.visited, found.secrets,
                   found.sightings);
}

void prepare_discoveries(std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         std::optional<eng::Res<save::LoadedSave>> loaded, eng::ResMut<Discoveries> found,
                         eng::ResMut<economy::Stats> stats) {
    if (found->ready || !layout) return;
    prepare(*found, **layout, loaded ? &(*loaded)->save : nullptr, *stats);
    // Both texts the save trades take their room now: rewriting it in play asks for none.
    found->save_room.reserve(save_text_bytes(*found));
    save::context().exploration.reserve(save_text_bytes(*found));
}

void discover_around_player(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                            eng::Query<const eng::GlobalTransform&> bodies,
                            std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<Discoveries> found,
                            eng::ResMut<economy::Stats> stats, eng::MessageWriter<economy::Earn> earnings,
                            eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps) {
    Discoveries& d = *found;
    d.check_timer = std::max(d.check_timer - time->delta_secs(), 0.0f);
    if (d.check_timer > 0.0f || !d.ready) return;
    d.check_timer = kCheckSeconds;
    if (!player || !layout) return;
    const std::optional<eng::Entity> probe = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!probe) return;
    const eng::GlobalTransform* placed = bodies.get(*probe);
    if (!placed) return;

    const Finds finds = discover_at(d, **layout, *stats, placed->translation());
    if (finds.step_percent) {
        const std::uint32_t percent = *finds.step_percent;
        earnings.write(economy::Earn{fmt::format("ISLAND {}% EXPLORED", percent), std::nullopt,
                                     std::int64_t(percent) + kStepBonus, false});
        if (percent < 100) {
            notices.write(common::Notify{fmt::format("ISLAND EXPLORED: {}%", percent), 0});
        } else {
            stamps.write(feedback::Stamp{"ALL OF IT!", common::palette::kMint});
            notices.write(common::Notify{"YOU'VE SEEN THE WHOLE ISLAND. (HAVE YOU, THOUGH?)", 0});
        }
    }
    for (std::uint64_t towns = finds.towns; towns != 0; towns &= towns - 1) {
        const std::string& name = (*layout)->towns[std::size_t(std::countr_zero(towns))].name;
        notices.write(common::Notify{"WELCOME TO " + name, 0});
        earnings.write(economy::Earn{"NEW TOWN: " + name, std::nullopt, kTownPay, false});
    }
}

void paint_map_fog(eng::ResMut<Discoveries> found, std::optional<eng::Res<hud::IslandMapImage>> map,
                   std::optional<eng::ResMut<eng::Assets<eng::Image>>> images) {
    if (!map || !images || (found->to_paint.empty() && found->pristine_map)) return;
    // Looked at before it is taken for writing, which would send a picture of the wrong size to
    // the GPU again every frame for nothing.
    const eng::Image* shown = (*images)->get((*map)->image);
    if (!shown || shown->data.size() != kPictureBytes) return;
    eng::Image* picture = (*images)->get_mut((*map)->image);
    paint_fog(*found, picture->data, picture->changed_regions);
}

void write_save_fragment(eng::Res<eng::Time> time, eng::ResMut<Discoveries> found) {
    Discoveries& d = *found;
    d.save_timer = std::max(d.save_timer - time->delta_secs(), 0.0f);
    if (d.save_timer > 0.0f || !d.dirty) return;
    d.save_timer = kSaveSeconds;
    d.dirty = false;
    write_save_text(d, d.save_room);
    save::context().exploration.exchange(d.save_room);
}

void ExplorePlugin::build(eng::App& app) const {
    app.init_resource<Discoveries>();
    app.add_systems(
        eng::Update,
        eng::systems<prepare_discoveries, discover_around_player, paint_map_fog, write_save_fragment>().run_if(
            eng::in_state(common::AppState::Playing)));
}

}  // namespace explore
