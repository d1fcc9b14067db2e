// Racing: the start line, the ring from checkpoint to checkpoint, medals, bests and the chip.
#include <cmath>
#include <cstdio>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "attractions/attractions.h"
#include "engine/numeric.h"
#include "races/trials.h"

namespace races {
namespace {

constexpr float kNearGate = 70.0f;
constexpr float kStartReach = 9.0f;
constexpr float kRingReach = 9.5f;
constexpr float kRingRise = 4.8f;
constexpr float kStrayed = 220.0f;

struct MedalLook {
    const char* word;
    const char* chip;
    glm::vec3 srgb;
    std::int64_t base;
};
constexpr MedalLook kMedals[] = {{"GOLD", "gold", {1.0f, 0.83f, 0.26f}, 900},
                                 {"SILVER", "silver", {0.85f, 0.87f, 0.95f}, 500},
                                 {"BRONZE", "bronze", {0.9f, 0.55f, 0.3f}, 300},
                                 {"FINISHED", "", {0.38f, 0.82f, 1.0f}, 120}};

const MedalLook& look(Medal m) { return kMedals[static_cast<std::size_t>(m)]; }

glm::vec3 flat_unit(glm::vec3 d) {
    const glm::vec3 f{d.x, 0.0f, d.z};
    const float len = glm::length(f);
    return len > 0.0f ? f / len : glm::vec3(0.0f, 0.0f, -1.0f);
}

// Where the step from `from` to `to` meets the plane through `centre` across `n`, going forwards.
std::optional<glm::vec3> forwards_through(glm::vec3 from, glm::vec3 to, glm::vec3 centre, glm::vec3 n) {
    const float a = glm::dot(from - centre, n), b = glm::dot(to - centre, n);
    if (a == b || !(a <= 0.0f) || !(b >= 0.0f)) return std::nullopt;
    const float t = a / (a - b);
    return from * (1.0f - t) + to * t;
}

common::PlaySfx sound(common::Sfx s, float pitch) { return {std::nullopt, 1.0f, pitch, s}; }

void finish(Races& races, economy::Stats& stats, const RaceTrack& track, glm::vec3 pos, RaceOutput& out) {
    const float t = races.run->elapsed;
    const Medal medal = medal_for(track, t);
    float& best = stats.races[static_cast<std::size_t>(track.slot)];
    const bool had = has_best(best);
    const bool new_best = !had || t < best;
    if (new_best) best = t;
    const MedalLook& m = look(medal);
    std::string text = std::string(m.word) + "!  " + race_time(t);
    if (new_best) text += "  NEW BEST";
    out.stamps.push_back({std::move(text), attractions::opaque(m.srgb)});
    out.earnings.push_back({"TIME TRIAL: " + std::string(m.word), pos, finish_pay(medal, new_best, had), false});
    out.effects.push_back({pos + glm::vec3(0.0f, 2.0f, 0.0f), {0.0f, 6.0f, 0.0f}, 80, 1.0f, common::FxKind::Confetti});
    out.sounds.push_back(sound(common::Sfx::Fanfare, 1.0f));
    races.run.reset();
}

}  // namespace

std::string race_time(float seconds) {
    const auto tenths = eng::saturating_cast<std::uint64_t>(std::round(static_cast<double>(seconds) * 10.0));
    const std::uint64_t minutes = std::min<std::uint64_t>(tenths / 600, 4294967295ull);
    const std::uint64_t rest = tenths - minutes * 600;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llu:%02llu.%llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(rest / 10), static_cast<unsigned long long>(rest % 10));
    return buf;
}

Medal medal_for(const RaceTrack& track, float time) {
    if (time <= track.gold) return Medal::Gold;
    if (time <= track.silver) return Medal::Silver;
    if (time <= track.bronze) return Medal::Bronze;
    return Medal::None;
}

bool has_best(float best) { return std::isfinite(best) && best > 0.0f; }

std::int64_t finish_pay(Medal medal, bool new_best, bool had_best) {
    const std::int64_t base = look(medal).base;
    if (!new_best) return base / 4;
    return had_best ? base + 250 : base;
}

void RaceOutput::clear() {
    stamps.clear();
    earnings.clear();
    sounds.clear();
    effects.clear();
    notices.clear();
}

void step_races(Races& races, economy::Stats& stats, RaceMemory& memory, std::optional<glm::vec3> driving, float dt,
                RaceOutput& out) {
    const bool was = memory.was_driving;
    const glm::vec3 last = memory.last_pos;
    memory.was_driving = driving.has_value();
    if (driving) memory.last_pos = *driving;

    races.near.reset();
    if (driving && !races.run)
        for (std::size_t i = 0; i < races.tracks.size(); ++i)
            if (glm::length(races.tracks[i].start - *driving) < kNearGate) {
                races.near = i;
                break;
            }

    if (!driving || !was) {
        if (races.run) {
            out.notices.push_back(
                {"Race abandoned: " + races.tracks[races.run->track].name + ". (You left the vehicle. Bold.)", 2});
            races.run.reset();
        }
        return;
    }
    const glm::vec3 pos = *driving;

    if (races.run) {
        RaceRun& run = *races.run;
        const RaceTrack& track = races.tracks[run.track];
        run.elapsed += dt;
        const auto& [p, d] = track.checkpoints[run.next];
        const glm::vec3 n = flat_unit(d);
        const glm::vec3 c = p + glm::vec3(0.0f, kRingRise, 0.0f);
        const std::optional<glm::vec3> x = forwards_through(last, pos, c, n);
        if (x && glm::length(*x - c) < kRingReach) {
            run.next += 1;
            out.sounds.push_back(sound(common::Sfx::Pop, 1.0f + 0.05f * static_cast<float>(run.next)));
            if (run.next == track.checkpoints.size()) finish(races, stats, track, pos, out);
        } else if (glm::length(pos - p) > kStrayed) {
            out.notices.push_back({"Race abandoned: you went the scenic route.", 2});
            races.run.reset();
        }
        return;
    }

    for (std::size_t i = 0; i < races.tracks.size(); ++i) {
        const RaceTrack& track = races.tracks[i];
        const std::optional<glm::vec3> x = forwards_through(last, pos, track.start, track.start_dir);
        if (!x || !(glm::length(*x - track.start) < kStartReach)) continue;
        races.run = RaceRun{i, 0, 0.0f};
        out.stamps.push_back({"GO!", attractions::opaque(attractions::kGreen)});
        out.sounds.push_back(sound(common::Sfx::Whoosh, 1.0f));
        out.notices.push_back({"Time trial: " + track.name + ". Gold " + race_time(track.gold) + ", silver " +
                                   race_time(track.silver) + ", bronze " + race_time(track.bronze) + ".",
                               2});
        break;
    }
}

std::optional<RingPose> ring_pose(const Races& races, float clock) {
    if (!races.run) return std::nullopt;
    const RaceTrack& track = races.tracks[races.run->track];
    if (races.run->next >= track.checkpoints.size()) return std::nullopt;
    const auto& [p, d] = track.checkpoints[races.run->next];
    const glm::vec3 n = flat_unit(d);
    RingPose pose;
    pose.at = p + glm::vec3(0.0f, kRingRise, 0.0f);
    // A quarter turn about +y x n stands the flat ring up across the road.
    const glm::vec3 axis = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), n));
    pose.rotation = glm::angleAxis(glm::half_pi<float>(), axis);
    pose.scale = 1.0f + 0.04f * std::sin(4.0f * clock);
    return pose;
}

bool race_line(const Races& races, const economy::Stats& stats, std::string& out) {
    // Appended bit by bit into the kept line: the clock changes it every frame.
    out.clear();
    if (races.run) {
        const RaceRun& run = *races.run;
        const RaceTrack& track = races.tracks[run.track];
        const float e = run.elapsed;
        out += "RACE  ";
        out += race_time(e);
        out += "   checkpoint ";
        out += std::to_string(run.next);
        out += '/';
        out += std::to_string(track.checkpoints.size());
        const std::pair<Medal, float> targets[] = {
            {Medal::Gold, track.gold}, {Medal::Silver, track.silver}, {Medal::Bronze, track.bronze}};
        for (const auto& [medal, time] : targets)
            if (time >= e) {
                out += "   ";
                out += look(medal).chip;
                out += " by ";
                out += race_time(time);
                break;
            }
        return true;
    }
    if (races.near) {
        const RaceTrack& track = races.tracks[*races.near];
        const float best = stats.races[static_cast<std::size_t>(track.slot)];
        out += "TIME TRIAL: ";
        out += track.name;
        out += "  - drive through the gate!";
        if (has_best(best)) {
            out += "  best ";
            out += race_time(best);
        }
        return true;
    }
    return false;
}

}  // namespace races
