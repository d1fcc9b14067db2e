// A round of putts: paying at the sign, charging and letting go, holes, pick-ups, the prize.
#include <cmath>

#include "golf/golf.h"

namespace golf {
namespace {

constexpr float kStartReach = kSignUse.reach;
constexpr float kAbandonReach = 45.0f;
constexpr float kAimReach = 2.2f;
constexpr float kCupReach = 0.22f;
constexpr float kDropSpeed = 3.2f;
constexpr float kDropRise = 0.26f;
constexpr float kRestSpeed = 0.12f;
constexpr float kMovingSpeed = 0.3f;
constexpr std::uint32_t kPickUp = 7;
constexpr float kHoleDelay = 1.6f;
constexpr float kHalfSwing = 1.1f;
constexpr float kLeastCharge = 1.0f / 240.0f;
// A mouse button held through a putt must not also throw a punch.
constexpr float kPunchHold = 0.3f;

constexpr glm::vec4 kOverPar{0.9f, 0.92f, 1.0f, 0.72f};

float flat_distance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

common::PlaySfx sound(common::Sfx s, float pitch) { return common::PlaySfx{std::nullopt, 1.0f, pitch, s}; }

}  // namespace

void RoundOutput::clear() {
    spawn_ball.reset();
    despawn_ball = false;
    move_ball.reset();
    ball_velocity.reset();
    stop_ball = false;
    move_player.reset();
    hold_punch = false;
    took_g = false;
    notices.clear();
    stamps.clear();
    sounds.clear();
    earnings.clear();
    effects.clear();
}

float power(float held) {
    const float k = std::fmod(std::max(held, 0.0f) / kHalfSwing, 2.0f);
    return k <= 1.0f ? k : 2.0f - k;
}

std::string hole_stamp(std::size_t hole) {
    return "HOLE " + std::to_string(hole + 1) + ": " + std::string(kNames[hole]) + "  (PAR " +
           std::to_string(kPars[hole]) + ")";
}

feedback::Stamp result_stamp(std::uint32_t strokes, std::uint32_t par) {
    if (strokes == 1) return {"HOLE IN ONE!!!", attractions::opaque(attractions::kGold)};
    switch (static_cast<std::int64_t>(strokes) - static_cast<std::int64_t>(par)) {
    case -2: return {"EAGLE!", attractions::opaque(attractions::kGold)};
    case -1: return {"BIRDIE!", attractions::opaque(attractions::kGreen)};
    case 0: return {"PAR", attractions::opaque(attractions::kBlue)};
    case 1: return {"BOGEY", kOverPar};
    case 2: return {"DOUBLE BOGEY", kOverPar};
    default: return {std::to_string(strokes) + " STROKES. IT'S IN, THOUGH.", kOverPar};
    }
}

void finish_round(Golf& golf, const GolfRound& round, economy::Stats& stats, RoundOutput& out) {
    out.despawn_ball = true;
    golf.ball.reset();
    golf.charge.reset();
    std::uint32_t total = 0;
    for (std::uint32_t s : round.strokes) total += s;
    golf.round.reset();  // `round` may be golf's own: read before this
    stats.golf_rounds += 1;
    const bool best = stats.golf_best == 0 || total < stats.golf_best;
    if (best) stats.golf_best = total;
    std::string par = total == kTotalPar  ? std::string("LEVEL PAR")
                      : total < kTotalPar ? std::to_string(kTotalPar - total) + " UNDER PAR"
                                          : std::to_string(total - kTotalPar) + " OVER PAR";
    std::string text = "ROUND: " + std::to_string(total) + " (" + par + ")";
    if (best) text += "  NEW BEST";
    out.stamps.push_back({std::move(text), attractions::opaque(total <= kTotalPar ? attractions::kGold
                                                                                   : attractions::kBlue)});
    const std::int64_t prize = total < kTotalPar ? 150 : total == kTotalPar ? 60 : total <= 20 ? 15 : 0;
    if (prize > 0) out.earnings.push_back(economy::Earn{"MINI GOLF", std::nullopt, prize, false});
    out.sounds.push_back(sound(total <= kTotalPar ? common::Sfx::Fanfare : common::Sfx::Success, 1.0f));
}

bool sign_starts(const Golf& golf, bool ui_open, bool in_vehicle, std::optional<glm::vec3> player) {
    return golf.course && !golf.round && !ui_open && player && !in_vehicle &&
           glm::length(*player - golf.course->sign) < kStartReach;
}

void step_round(Golf& golf, economy::Stats& stats, const RoundInput& in, RoundOutput& out) {
    if (!golf.course) return;
    const GolfCourse& course = *golf.course;
    golf.aiming = false;

    if (!golf.round) {
        if (!in.g_pressed || !sign_starts(golf, in.ui_open, in.in_vehicle, in.player)) return;
        out.took_g = true;
        if (stats.money < kPrice) {
            out.notices.push_back({"$" + std::to_string(kPrice) + " A ROUND. THE CLUBS ARE FREE, THE BALL ISN'T.", 1});
            return;
        }
        stats.money -= kPrice;
        GolfRound round;
        round.rest = tee_position(course, 0);
        golf.round = std::move(round);
        out.spawn_ball = golf.round->rest;
        out.stamps.push_back({hole_stamp(0), attractions::opaque(attractions::kGreen)});
        out.sounds.push_back(sound(common::Sfx::Pop, 1.0f));
        return;
    }

    if (!golf.ball || !in.ball) return;
    if (!in.player || !(glm::length(*in.player - course.origin) <= kAbandonReach) || in.in_vehicle) {
        out.despawn_ball = true;
        golf.ball.reset();
        golf.round.reset();
        golf.charge.reset();
        out.notices.push_back({"MINI GOLF: ROUND ABANDONED. THE BALL'S GONE BACK IN THE BOX.", 1});
        return;
    }

    GolfRound& round = *golf.round;
    const std::size_t hole = static_cast<std::size_t>(std::min<std::uint64_t>(round.hole, kHoles - 1));
    const glm::vec3 cup = cup_position(course, hole);

    if (round.holed_for) {
        *round.holed_for += in.dt;
        if (*round.holed_for > kHoleDelay) {
            round.strokes.push_back(round.strokes_this_hole);
            round.strokes_this_hole = 0;
            round.holed_for.reset();
            round.hole += 1;
            if (round.hole >= kHoles) {
                const GolfRound done = round;
                finish_round(golf, done, stats, out);
                return;
            }
            const std::size_t next = static_cast<std::size_t>(round.hole);
            const glm::vec3 tee = tee_position(course, next);
            round.rest = tee;
            out.move_ball = tee;
            out.move_player = tee + course.rotation * glm::vec3(0.0f, 0.9f, -1.4f);
            out.stamps.push_back({hole_stamp(next), attractions::opaque(attractions::kGreen)});
        }
        return;
    }

    const glm::vec3 b = in.ball->at;
    const float speed = glm::length(in.ball->velocity);
    if (flat_distance(b, cup) < kCupReach && speed < kDropSpeed && b.y - cup.y < kDropRise) {
        round.holed_for = 0.0f;
        out.move_ball = cup + glm::vec3(0.0f, 0.02f, 0.0f);
        stats.golf_holes += 1;
        if (round.strokes_this_hole == 1) {
            stats.golf_aces += 1;
            out.effects.push_back(common::SpawnFx{cup + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 6.0f, 0.0f), 80,
                                                  1.0f, common::FxKind::Confetti});
        }
        out.stamps.push_back(result_stamp(round.strokes_this_hole, kPars[hole]));
        out.sounds.push_back(sound(common::Sfx::Coin, 1.4f));
        return;
    }

    if (!ball_on_lane(course, hole, b)) {
        round.strokes_this_hole += 1;
        out.move_ball = round.rest;
        out.notices.push_back({"OUT OF BOUNDS. +1", 1});
        out.sounds.push_back(sound(common::Sfx::NoticeChime, 1.0f));
        return;
    }

    bool picked_up = false;
    if (speed < kRestSpeed && round.moving) {
        round.moving = false;
        out.stop_ball = true;
        round.rest = b;
        if (round.strokes_this_hole >= kPickUp) {
            out.notices.push_back({std::to_string(kPickUp) + " STROKES: PICKED UP. NEXT HOLE.", 1});
            round.holed_for = 1.0f;  // the hole ends 0.6 s later
            picked_up = true;
        }
    }
    if (!picked_up && in.player && flat_distance(*in.player, b) < kAimReach && !round.moving &&
        !round.holed_for && !in.ui_open) {
        golf.aiming = true;
        out.hold_punch = true;
        if (in.left_held) {
            golf.charge = golf.charge.value_or(0.0f) + std::max(in.dt, kLeastCharge);
        } else if (golf.charge) {
            const float p = power(*golf.charge);
            golf.charge.reset();
            out.ball_velocity = (0.8f + 9.0f * p) * glm::vec3(-std::sin(in.yaw), 0.0f, -std::cos(in.yaw));
            round.strokes_this_hole += 1;
            round.moving = true;
            out.sounds.push_back(sound(common::Sfx::Click, 0.5f + 0.5f * p));
        }
    } else {
        golf.charge.reset();
    }
    if (speed > kMovingSpeed) round.moving = true;
}

bool panel_line(const Golf& golf, std::uint32_t best, std::string& out) {
    if (!golf.round) return false;
    const GolfRound& r = *golf.round;
    const std::size_t h = static_cast<std::size_t>(std::min<std::uint64_t>(r.hole, kHoles - 1));
    std::uint32_t total = r.strokes_this_hole;
    for (std::uint32_t s : r.strokes) total += s;
    out.clear();
    out += "MINI GOLF  hole ";
    out += std::to_string(h + 1);
    out += " (par ";
    out += std::to_string(kPars[h]);
    out += ")  strokes ";
    out += std::to_string(r.strokes_this_hole);
    out += "  total ";
    out += std::to_string(total);
    if (best != 0) {
        out += "   best ";
        out += std::to_string(best);
    }
    if (golf.charge) {
        const int n = static_cast<int>(std::lround(12.0f * power(*golf.charge)));
        out += "   [";
        out.append(static_cast<std::size_t>(n), '#');
        out.append(static_cast<std::size_t>(12 - n), '-');
        out += "]";
    } else if (golf.aiming) {
        out += "   hold the left button, let go to putt";
    }
    return true;
}

}  // namespace golf
