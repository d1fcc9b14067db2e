// Build mode's and the crews' plain rules: where the ghost stands, why a spot is refused,
// how a house rises, what the save keeps and how long a sleep lasts.
#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "building/building.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "save/save.h"
#include "save/text.h"
#include "worldgen/queries.h"

namespace building {
namespace {

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr float kSeaLevel = 1.0f;
constexpr float kTooSteep = 1.6f;
constexpr float kNapDays = 0.0625f;  // an hour and a half
constexpr float kEvening = 19.0f / 24.0f;
constexpr float kMorning = 7.0f / 24.0f;

void append_record(std::string& out, std::uint64_t design, float x, float y, float z, float yaw) {
    out += "house ";
    save::text::append_uint(out, design);
    for (const float v : {x, y, z, yaw}) {
        out += ' ';
        save::text::append_float(out, v);
    }
    out += '\n';
}

}  // namespace

std::string houses_text(const BuiltHouses& built) {
    std::string out;
    for (const HouseRecord& h : built.houses) append_record(out, h.design, h.x, h.y, h.z, h.yaw);
    for (const auto& [body, h] : built.going_up) append_record(out, h.design, h.x, h.y, h.z, h.yaw);
    for (const KeptRecord& k : built.kept)
        append_record(out, k.design, k.values[0], k.values[1], k.values[2], k.values[3]);
    return out;
}

void houses_save_text(const BuiltHouses& built) { save::context().houses.publish(houses_text(built)); }

std::optional<HouseRecord> saved_house(std::uint32_t design, const std::array<float, 4>& values) {
    for (const float v : values) {
        if (!std::isfinite(v)) {
            eng::log_warn("[build] a saved house with a broken position or turn stays in the save, not in the world");
            return std::nullopt;
        }
    }
    return HouseRecord{clamp_design(design), values[0], values[1], values[2], values[3]};
}

float yaw_of(glm::quat q) {
    // The y angle of R = Ry Rx Rz: R[2][0] = sin y cos x and R[2][2] = cos y cos x (row 2).
    const glm::mat3 m = glm::mat3_cast(q);
    return std::atan2(m[2][0], m[2][2]);
}

float ghost_distance(std::size_t design) {
    const HouseDesign& d = HOUSE_DESIGNS[clamp_design(design)];
    return std::max(d.half_width, d.half_depth) + 5.0f + (design == 4 ? 5.0f : 0.0f);
}

glm::vec2 view_direction(glm::vec3 eye, glm::vec3 look, float yaw) {
    glm::vec3 d = look - eye;
    const float inv = 1.0f / glm::length(d);
    if (std::isfinite(inv) && inv > 0.0f)
        d *= inv;
    else
        d = {-std::sin(yaw), 0.0f, -std::cos(yaw)};
    const glm::vec2 f{d.x, d.z};
    const float flat = 1.0f / glm::length(f);
    if (!std::isfinite(flat) || !(flat > 0.0f)) return {0.0f, -1.0f};
    return f * flat;
}

GhostSpot ghost_spot(std::size_t design, glm::vec2 player, glm::vec2 forward, std::uint8_t quarter_turns) {
    const float distance = ghost_distance(design);
    // std::round halves away from zero, as the grid wants.
    const float x = std::round(2.0f * (player.x + distance * forward.x)) / 2.0f;
    const float z = std::round(2.0f * (player.y + distance * forward.y)) / 2.0f;
    const float yaw = std::atan2(forward.x, forward.y) + static_cast<float>(quarter_turns) * std::numbers::pi_v<float> / 2.0f;
    return {{x, 0.0f, z}, yaw};
}

std::array<glm::vec3, 9> footprint_samples(std::size_t design, glm::vec3 centre, glm::quat rotation) {
    static constexpr std::array<glm::vec2, 9> kSigns{
        {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    const HouseDesign& d = HOUSE_DESIGNS[clamp_design(design)];
    std::array<glm::vec3, 9> out{};
    for (std::size_t i = 0; i < kSigns.size(); ++i)
        out[i] = centre + rotation * glm::vec3{kSigns[i].x * d.half_width, 0.0f, kSigns[i].y * d.half_depth};
    return out;
}

std::string build_reason(std::size_t design, const SiteCheck& site, std::int64_t money, std::uint32_t wood,
                         std::uint32_t stone) {
    const HouseDesign& d = HOUSE_DESIGNS[clamp_design(design)];
    const auto [lo, hi] = std::minmax_element(site.heights.begin(), site.heights.end());
    if (*lo < kSeaLevel) return "that's the sea";
    if (*hi - *lo > kTooSteep) return "too steep here";
    if (site.on_road) return "not on the road";
    if (site.blocked) return "something's in the way";
    // Prices are u64 and money may be negative: compare in i64 with the price saturated.
    const std::int64_t price = d.price > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(d.price);
    if (price > money) return fmt::format("${} short", static_cast<std::uint64_t>(price) - static_cast<std::uint64_t>(money));
    if (wood < d.wood) return fmt::format("{} more wood (punch trees)", d.wood - wood);
    if (stone < d.stone) return fmt::format("{} more stone (dig)", d.stone - stone);
    return {};
}

std::size_t picked_design(const std::array<bool, 5>& keys, std::size_t selected) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i]) selected = i;
    return selected;
}

std::uint64_t crew_seed(float ghost_x, std::int64_t money_after) {
    return eng::saturating_cast<std::uint64_t>(ghost_x * 13.0f) ^ static_cast<std::uint64_t>(money_after) ^ kGolden;
}

float rise_scale(float elapsed, float duration) {
    const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
    return std::max(t * t * (3.0f - 2.0f * t), 0.02f);
}

bool builder_swings(std::size_t i, float elapsed) {
    const auto whole = eng::saturating_cast<std::uint64_t>(std::floor(elapsed));
    return (i + whole) % 2 == 0;
}

common::Sfx hammer_sound(float elapsed) {
    const auto whole = eng::saturating_cast<std::uint64_t>(std::floor(elapsed));
    return whole % 3 == 0 ? common::Sfx::Punch : common::Sfx::Thud;
}

SleepStep sleep_step(float time_of_day, std::uint64_t day) {
    const float h = time_of_day * 24.0f;
    if (h >= 6.0f && h < 19.0f) return {std::min(time_of_day + kNapDays, kEvening), false, 0};
    return {kMorning, true, day * 10 + (time_of_day < 0.5f ? 1 : 0)};
}

bool pays_well_rested(std::optional<std::uint64_t>& last_key, std::uint64_t key) {
    if (last_key == key) return false;
    last_key = key;
    return true;
}

}  // namespace building
