// The rules of the two games and the chip's line, apart from the systems that voice them.
#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "fair/fair.h"

namespace fair {
namespace {

constexpr float kHalfPeriod = 0.9f;
constexpr float kStrength = 1.04f;
constexpr float kReachSquared = 117.72f;  // 2 g 6 m: the launch speed squared that just reaches the bell
constexpr float kGravity = 9.81f;
constexpr float kBell = 6.0f;
constexpr float kHitCone = 0.035f;
constexpr float kDuckCentre = 0.2f;
constexpr float kRailBack = 0.6f;
constexpr std::uint32_t kPlushDucks = 10;

}  // namespace

bool game_running(const Fair& f) {
    return f.striker_clock.has_value() || f.puck_height.has_value() || f.gallery_time_left.has_value();
}

Stall stall_at(const Fair& f, glm::vec3 player) {
    if (game_running(f)) return Stall::None;
    const auto near = [&](const std::optional<glm::vec3>& at) {
        return at && glm::length(glm::vec2(player.x - at->x, player.z - at->z)) < kStallReach;
    };
    if (near(f.striker_position)) return Stall::Striker;
    if (near(f.gallery_position)) return Stall::Gallery;
    return Stall::None;
}

float meter_at(float t) {
    float m = std::fmod(t / kHalfPeriod, 2.0f);
    if (m < 0.0f) m += 2.0f;
    return m > 1.0f ? 2.0f - m : m;
}

std::string swing_stamp(std::uint32_t score, float percent) {
    // The word follows the whole score, the number shown is rounded.
    const char* word = score < 31 ? "WEAKLING" : score < 56 ? "NOT BAD FOR A TOURIST" : score < 81 ? "STRONG-ISH" : "SO CLOSE";
    return fmt::format("{} ({:.0f}%)", word, percent);
}

StrikerStep step_striker(Fair& f, economy::Stats& stats, float dt, bool clicked) {
    StrikerStep out;
    if (!f.striker_position) return out;
    if (f.striker_clock) {
        *f.striker_clock += dt;
        if (clicked) {
            const float m = meter_at(*f.striker_clock);
            f.striker_clock.reset();
            f.puck_height = 0.0f;
            f.puck_speed = std::sqrt(m * kStrength * kReachSquared);
            f.meter_value = m;
            out.swung = true;
        }
    }
    if (!f.puck) return out;
    if (f.puck_height) {
        float& h = *f.puck_height;
        h += dt * f.puck_speed;
        f.puck_speed -= kGravity * dt;
        out.puck_rise = std::clamp(h, 0.0f, kBell);
        if (f.puck_speed <= 0.0f || h >= kBell) {
            const float top = h;
            f.puck_height.reset();
            out.puck_rise = 0.0f;
            if (f.swings_left > 0) --f.swings_left;
            SwingEnd end;
            end.percent = std::min(top, kBell) / kBell * 100.0f;
            end.score = eng::saturating_cast<std::uint32_t>(end.percent);
            stats.striker_best = std::max(stats.striker_best, end.score);
            if (top >= kBell) {
                end.bell = true;
                stats.striker_bells += 1;
                stats.plushies += 1;
                end.stamp = "DING DING DING! A PLUSH TOY!";
                f.swings_left = 0;
                end.closing = true;
            } else {
                end.stamp = swing_stamp(end.score, end.percent);
                if (f.swings_left > 0)
                    f.striker_clock = 0.0f;
                else
                    end.closing = true;
            }
            out.ended = std::move(end);
        }
    }
    return out;
}

glm::vec3 duck_spot(glm::vec3 base, glm::vec3 facing, const TinDuck& duck, float elapsed) {
    const float shift = (0.18f + 0.008f * elapsed) * elapsed;
    float u = std::fmod(duck.row == 0 ? duck.phase + shift : duck.phase - shift, 1.0f);
    if (u < 0.0f) u += 1.0f;
    const float s = 4.0f * u - 2.0f;
    const glm::vec3 right{facing.z, 0.0f, -facing.x};
    return base - s * right - kRailBack * facing + glm::vec3(0.0f, duck.row == 0 ? 2.17f : 1.27f, 0.0f);
}

std::optional<std::pair<std::size_t, float>> aimed_duck(const std::vector<TinDuck>& ducks,
                                                        const std::vector<glm::vec3>& centres, glm::vec3 from,
                                                        glm::vec3 direction) {
    std::optional<std::pair<std::size_t, float>> best;
    for (std::size_t i = 0; i < ducks.size() && i < centres.size(); ++i) {
        if (!ducks[i].standing) continue;
        const glm::vec3 to = centres[i] + glm::vec3(0.0f, kDuckCentre, 0.0f) - from;
        const float l = glm::length(to);
        if (!(l > 0.0f)) continue;
        const float angle = std::acos(std::clamp(glm::dot(direction, to / l), -1.0f, 1.0f));
        if (!best || angle < best->second) best = std::pair{i, angle};
    }
    return best;
}

GalleryStep step_gallery(Fair& f, economy::Stats& stats, float dt,
                         const std::optional<std::pair<glm::vec3, glm::vec3>>& aim, std::vector<glm::vec3>& spots) {
    GalleryStep out;
    spots.clear();
    if (!f.gallery_time_left || !f.gallery_position) return out;
    const float left = *f.gallery_time_left - dt;
    f.gallery_time_left = left;
    const float elapsed = kGalleryLength - left;
    for (const TinDuck& d : f.ducks) spots.push_back(duck_spot(*f.gallery_position, f.gallery_facing, d, elapsed));
    if (aim) {
        out.shot = true;
        const auto best = aimed_duck(f.ducks, spots, aim->first, aim->second);
        if (best && best->second < kHitCone) {
            f.ducks[best->first].standing = false;
            f.ducks_hit += 1;
            out.hit = true;
        }
    }
    if (!f.ducks.empty() && std::none_of(f.ducks.begin(), f.ducks.end(), [](const TinDuck& d) { return d.standing; }))
        for (TinDuck& d : f.ducks) d.standing = true;
    if (left <= 0.0f) {
        f.gallery_time_left.reset();
        GalleryEnd end;
        end.hit = f.ducks_hit;
        const std::uint32_t before = stats.gallery_best;
        stats.gallery_best = std::max(before, end.hit);
        if (end.hit >= kPlushDucks) {
            stats.plushies += 1;
            end.plush = true;
            end.stamp = fmt::format("{} DUCKS! A PLUSH TOY!", end.hit);
        } else {
            end.stamp = fmt::format("{} DUCKS{}", end.hit, end.hit > before ? "  NEW BEST" : "");
        }
        end.pay = 2 * static_cast<std::int64_t>(end.hit);
        out.ended = std::move(end);
    }
    return out;
}

bool chip_line(const Fair& f, const economy::Stats& stats, std::string& out) {
    if (f.striker_clock) {
        const float m = meter_at(*f.striker_clock);
        const int k = std::clamp(static_cast<int>(std::lround(14.0f * m)), 0, 14);
        out.clear();
        out += "HIGH STRIKER  [";
        out.append(static_cast<std::size_t>(k), '#');
        out.append(static_cast<std::size_t>(14 - k), '-');
        fmt::format_to(std::back_inserter(out), "]  left button!  ({} swings left)", f.swings_left);
        return true;
    }
    if (f.puck_height) {
        out = "HIGH STRIKER  ...";
        return true;
    }
    if (f.gallery_time_left) {
        out.clear();
        fmt::format_to(std::back_inserter(out), "DUCK GALLERY  {} ducks   {:.0f} s   best {}   (crosshair, click)",
                       f.ducks_hit, *f.gallery_time_left > 0.0f ? *f.gallery_time_left : 0.0f, stats.gallery_best);
        return true;
    }
    return false;
}

}  // namespace fair
