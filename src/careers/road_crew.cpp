// The road crew's holes: stand in one on foot and every 0.9 s a sixth of it goes back into
// the ground; the claim keeps the mending crews off it while it is the player's.
#include <cmath>

#include "careers/careers.h"

namespace careers {
namespace {

constexpr float kLoadEvery = 0.9f;
constexpr float kLoad = 1.0f / 6.0f;
constexpr float kGiveUp = 480.0f, kNeverSeen = 5.0f;
constexpr float kSwing = 0.35f;

terrain::Crater crater_of(const Pothole& hole) { return {hole.at, hole.radius, hole.depth}; }

}  // namespace

bool keep_claim(std::optional<terrain::Crater>& claimed, const std::optional<Shift>& shift) {
    if (!claimed) return false;
    const Pothole* hole = shift && shift->call ? std::get_if<Pothole>(&*shift->call) : nullptr;
    if (hole && *claimed == crater_of(*hole)) return false;
    claimed.reset();
    return true;
}

PotholeStep advance_pothole(Pothole& hole, float dt, bool listed, std::optional<glm::vec3> player, float m) {
    PotholeStep out;
    hole.elapsed += dt;
    if (listed) hole.crater_found = true;
    if (listed) {
        if (hole.elapsed > kGiveUp) {
            out.notice = "The council sent someone else. They had a bigger shovel.";
            out.step.outcome = Outcome::Failed;
            return out;
        }
        const bool in_hole =
            player && glm::distance(glm::vec2(player->x, player->z), glm::vec2(hole.at.x, hole.at.z)) < 0.9f * hole.radius;
        if (!in_hole) {
            hole.shovel_timer = 0.0f;
            return out;
        }
        hole.shovel_timer += dt;
        if (hole.shovel_timer < kLoadEvery) return out;
        hole.shovel_timer = 0.0f;
        ++hole.shovels;
        out.load = true;
        return out;
    }
    if (hole.crater_found) {
        out.stamp = hole.shovels >= 5 ? "FILLED. LOVELY." : "SOMEBODY BEAT YOU TO IT";
        out.step = {Outcome::Succeeded, truncated_pay(m * (50.0f + 5.0f * static_cast<float>(hole.shovels)))};
        return out;
    }
    if (hole.elapsed > kNeverSeen) out.step.outcome = Outcome::Failed;
    return out;
}

void road_crew_shift(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
                     eng::ResMut<Careers> careers, eng::ResMut<tasks::Tasks> list, eng::ResMut<economy::Stats> stats,
                     eng::ResMut<mending::Mending> mending, eng::Res<terrain::TerrainEdits> edits,
                     eng::Query<const eng::GlobalTransform&> placed, eng::Query<eng::Mut<characters::Character>> bodies,
                     eng::MessageWriter<mending::FillCrater> fills, eng::MessageWriter<feedback::Stamp> stamps,
                     eng::MessageWriter<common::Notify> notices) {
    // Read first, so that a claim that still holds does not mark the crews' books changed.
    std::optional<terrain::Crater> claimed = mending.read().claimed;
    if (keep_claim(claimed, careers.read().shift)) mending->claimed = claimed;
    if (!careers.read().shift) return;
    Shift& shift = *careers->shift;
    if (!shift.call) return;
    Pothole* hole = std::get_if<Pothole>(&*shift.call);
    if (!hole) return;
    const float m = pay_multiplier(rank_index(job_counter(*stats, shift.career)));
    const terrain::Crater crater = crater_of(*hole);
    bool listed = false;
    for (const terrain::Crater& c : edits->craters)
        if (c == crater) {
            listed = true;
            break;
        }
    std::optional<glm::vec3> player;
    if (!state->vehicle && state->body)
        if (const eng::GlobalTransform* g = placed.get(*state->body)) player = g->translation();
    const PotholeStep step = advance_pothole(*hole, time->delta_secs(), listed, player, m);
    if (step.load) {
        fills.write(mending::FillCrater{crater, kLoad});
        if (auto c = bodies.get(*state->body)) c->write().punch = kSwing;
        for (tasks::Task& t : list->tasks)
            if (shift.task_live && t.id == shift.task_id) {
                t.progress = std::min(t.goal - 0.001f, static_cast<float>(hole->shovels));
                break;
            }
    }
    const glm::vec4 colour = hex_colour(CAREERS[kRoadCrew].colour);
    if (!step.stamp.empty()) stamps.write(feedback::Stamp{step.stamp, colour});
    if (!step.notice.empty()) notices.write(common::Notify{step.notice, 2});
    if (step.step.outcome != Outcome::Running)
        finish_call_out(*list, commands, shift, *stats, step.step.outcome == Outcome::Succeeded ? kSucceeded : 0,
                        step.step.pay, stamps, notices);
}

}  // namespace careers
