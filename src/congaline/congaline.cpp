#include "congaline/congaline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "happenings_state/happenings_state.h"
#include "chatter/chatter.h"
#include "cowstack_state/cowstack_state.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "glitches_state/glitches_state.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "props/props.h"

namespace congaline {
namespace {

constexpr float kTrailStep = 0.35f;        // m the player moves before a new trail point
constexpr float kRecruitEvery = 1.1f;      // s
constexpr float kFirstRecruit = 0.6f;      // s after the start
constexpr float kBubbleHeight = 2.3f;      // m
constexpr float kPersonSpacing = 1.15f;    // m of trail per person
constexpr float kCowSpacing = 2.1f;        // m of trail per cow
constexpr float kPersonLeaves = 25.0f;     // m from its place
constexpr float kCowLeaves = 30.0f;
constexpr glm::vec3 kConfettiRise{0.0f, 2.2f, 0.0f};
constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kPink{1.0f, 0.42f, 0.7f, 1.0f};

// Walkers free to join: a reveller dances in the parade already, a marathon runner has a race
// to run and a glitched walker on whirling arms is in the air.
using FreeWalkers = eng::Query<eng::Entity, const eng::GlobalTransform&, const npc::PedNav*, eng::With<npc::Pedestrian>,
                               eng::Without<Conger>, eng::Without<characters::Ragdoll>, eng::Without<police::Officer>,
                               eng::Without<brawl::Brawler>, eng::Without<carnaval::Reveller>,
                               eng::Without<happenings::Runner>, eng::Without<glitches::Helicopter>>;
// Cows free to join; a cow in the pile stays in the pile. A cow of a crossing herd is no `Cow`
// while it crosses, so it finishes crossing first.
using FreeCows = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<props::Cow>, eng::Without<Conger>,
                            eng::Without<props::Launched>, eng::Without<props::Spooked>, eng::Without<cowstack::Stacked>>;
using DancingPeople = eng::Query<eng::Entity, characters::Character&, eng::LinearVelocity&, const eng::GlobalTransform&,
                                 eng::With<Conger>, eng::Without<characters::Ragdoll>, eng::Without<props::Cow>>;
using DancingCows = eng::Query<eng::Entity, eng::LinearVelocity&, eng::AngularVelocity&, const eng::GlobalTransform&,
                               eng::With<Conger>, eng::With<props::Cow>, eng::Without<props::Launched>,
                               eng::Without<cowstack::Stacked>, eng::Without<characters::Character>>;

std::uint64_t beat_number(double elapsed) { return static_cast<std::uint64_t>(std::floor(elapsed / kBeatPeriod)); }

// The dance step of beat k: two beats of waving, one of arms forward, one of rest.
void dance(characters::Character& c, std::uint64_t k) {
    switch (k % 4) {
        case 0:
        case 1: c.wave = std::max(c.wave, 0.35f); break;
        case 2: c.arms_forward = std::max(c.arms_forward, 0.3f); break;
        default: break;
    }
}

float facing_yaw(glm::vec2 d) { return std::atan2(-d.x, -d.y); }

glm::vec2 cap_length(glm::vec2 v, float most) {
    const float l = glm::length(v);
    return l > most ? v * (most / l) : v;
}

std::uint8_t speaker_of(eng::Entity e) { return chatter::code(npc::personality_kind(e)); }

void update_conga(eng::Res<eng::Time> time, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                  std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> transforms, eng::Query<characters::Character&> bodies,
                  eng::Query<const Conger&> marks, FreeWalkers walkers, FreeCows cows, eng::ResMut<CongaLine> line_res,
                  eng::ResMut<economy::Stats> stats, eng::MessageWriter<npc::Say> says,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::HoldSfx> held,
                  eng::Commands commands) {
    const player::PlayerState& p = *player;
    std::optional<glm::vec3> on_foot;
    if (!p.vehicle && p.body)
        if (const eng::GlobalTransform* g = transforms.get(*p.body)) on_foot = g->translation();
    if (!on_foot) {
        if (line_res.read().active) end_conga(*line_res, says, notices, commands, kCarText);
        return;
    }
    const glm::vec3 at = *on_foot;
    const bool h = keys && (*keys)->just_pressed(eng::KeyCode::KeyH) && !(focus && (*focus)->ui_open);
    if (h && line_res.read().active) {
        const std::size_t n = line_res.read().members.size();
        end_conga(*line_res, says, notices, commands, stop_text(n));
        if (n > 0)
            fx.write(common::SpawnFx{at + kConfettiRise, glm::vec3(0.0f), static_cast<std::uint32_t>(3 * n + 20), 1.0f,
                                     common::FxKind::Confetti});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.9f, common::Sfx::Pop});
        return;
    }
    if (h) {
        CongaLine& line = *line_res;
        line.active = true;
        line.trail.clear();
        line.recruit_timer = kFirstRecruit;
        stats->congas += 1;
        notices.write(common::Notify{kStartText, 1});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.3f, common::Sfx::Pop});
    }
    if (!line_res.read().active) return;

    CongaLine& line = *line_res;
    if (line.trail.empty() || glm::length(at - line.trail[0]) > kTrailStep) line.trail.push_front(at);
    const std::size_t n = line.members.size();
    held.write(common::HoldSfx{*p.body, 0.45f + std::min(0.03f * float(n), 0.4f), 1.0f, common::Sfx::CongaLoop});
    if (characters::Character* c = bodies.get(*p.body)) dance(*c, beat_number(time->elapsed_secs_f64()));

    line.recruit_timer -= time->delta_secs();
    if (line.recruit_timer > 0.0f || n >= kMaxMembers) return;
    line.recruit_timer = kRecruitEvery;

    glm::vec3 tail = at;
    if (!line.members.empty())
        if (const eng::GlobalTransform* g = transforms.get(line.members.back())) tail = g->translation();
    auto key = [&](glm::vec3 c) { return std::min(glm::length(c - tail), glm::length(c - at)); };
    std::optional<Candidate> best;
    walkers.each([&](eng::Entity e, const eng::GlobalTransform& g, const npc::PedNav* nav) {
        // A walker still talking stays put; so does one whose pause is no number.
        if (nav && !(nav->chat_timer <= 0.0f)) return;
        best = nearer_candidate(best, Candidate{e, key(g.translation()), false});
    });
    cows.each([&](eng::Entity e, const eng::GlobalTransform& g) {
        best = nearer_candidate(best, Candidate{e, key(g.translation()), true});
    });
    if (!best) return;

    // The longest line of cows, what "Conga!" and its big sister ask for: the cows in the line
    // now, so a cow thrown out and taken back in is still one cow.
    std::uint32_t cows_in_line = best->cow;
    for (const eng::Entity m : line.members)
        if (const Conger* mark = marks.get(m); mark && mark->cow) ++cows_in_line;
    commands.entity(best->who).insert(Conger{best->cow, false});
    line.members.push_back(best->who);
    const std::size_t count = line.members.size();
    if (best->cow) {
        if (const eng::GlobalTransform* g = transforms.get(best->who))
            sounds.write(common::PlaySfx{g->translation(), 1.0f, 1.2f, common::Sfx::Moo});
    } else {
        says.write(chatter::say_line_ref(best->who, speaker_of(best->who), chatter::code(chatter::Topic::CongaJoin),
                                         kBubbleHeight));
    }
    sounds.write(common::PlaySfx{std::nullopt, 0.5f, 1.0f + 0.07f * float(count % 8), common::Sfx::Click});
    if (stats.read().conga_crowd < count) stats->conga_crowd = static_cast<std::uint32_t>(count);
    if (stats.read().conga_line < cows_in_line) stats->conga_line = cows_in_line;

    Milestone m = milestone_for(count, best->cow);
    if (m.notice) notices.write(std::move(*m.notice));
    if (m.stamp) stamps.write(std::move(*m.stamp));
    if (m.earn) earnings.write(std::move(*m.earn));
    if (m.confetti) fx.write(common::SpawnFx{at + kConfettiRise, glm::vec3(0.0f), 40, 1.0f, common::FxKind::Confetti});
    if (m.sound) sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, *m.sound});
}

// Walks the line's path once for all members: their distances only grow along it.
class PathCursor {
public:
    PathCursor(glm::vec3 head, const Trail& trail) : head_(head), trail_(trail), from_(head) {}

    glm::vec3 at(float s) {
        for (;;) {
            if (next_ >= trail_.size()) return trail_.empty() ? head_ : trail_[trail_.size() - 1];
            const glm::vec3 to = trail_[next_];
            const float length = glm::length(to - from_);
            if (s <= walked_ + length) {
                if (length <= 0.0f) return to;
                return from_ + (to - from_) * ((s - walked_) / length);
            }
            walked_ += length;
            from_ = to;
            ++next_;
        }
    }

private:
    glm::vec3 head_;
    const Trail& trail_;
    glm::vec3 from_;
    float walked_ = 0.0f;
    std::size_t next_ = 0;
};

void follow_conga(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> transforms, eng::Query<const Conger&> marks,
                  DancingPeople people, DancingCows herd, eng::ResMut<CongaLine> line_res, eng::Commands commands) {
    if (!line_res.read().active || !player->body) return;
    const eng::GlobalTransform* head = transforms.get(*player->body);
    if (!head) return;
    const glm::vec3 e = head->translation();
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();
    const std::uint64_t b = beat_number(elapsed);
    const double phase = elapsed / kBeatPeriod - std::floor(elapsed / kBeatPeriod);
    const bool beat_starts = phase < double(dt) / kBeatPeriod;

    CongaLine& line = *line_res;
    // Two cursors, as the look-ahead point trails the target by 0.8 m and both only grow.
    PathCursor targets(e, line.trail), ahead(e, line.trail);
    float s = 0.0f;
    std::size_t kept = 0;
    for (std::size_t m = 0; m < line.members.size(); ++m) {
        const eng::Entity who = line.members[m];
        const Conger* mark = marks.get(who);
        s += mark && mark->cow ? kCowSpacing : kPersonSpacing;
        const glm::vec3 look = ahead.at(std::max(s - 0.8f, 0.0f));
        const glm::vec3 goal = targets.at(s);
        const glm::vec2 path(look.x - goal.x, look.z - goal.z);
        const bool path_known = glm::length(path) > 0.05f;
        bool keep = false;
        if (auto person = people.get(who)) {
            auto& [id, c, v, g] = *person;
            const glm::vec3 pos = g.translation();
            const glm::vec2 to_goal(goal.x - pos.x, goal.z - pos.z);
            const float d = glm::length(to_goal);
            if (d <= kPersonLeaves) {
                const glm::vec2 want = d < 0.2f ? glm::vec2(0.0f) : cap_length(2.4f * to_goal, 6.5f);
                const glm::vec2 change = cap_length(want - glm::vec2(v.value.x, v.value.z), 20.0f * dt);
                v.value.x += change.x;
                v.value.z += change.y;
                glm::vec2 face = path;
                if (!path_known) face = d > 0.05f ? to_goal : glm::vec2(e.x - pos.x, e.z - pos.z);
                c.yaw = c.target_yaw = facing_yaw(face);
                dance(c, b + kept);
                if (beat_starts && (b + kept) % 2 == 0 && d < 2.0f && std::abs(v.value.y) < 0.3f) v.value.y = 2.0f;
                keep = true;
            }
        } else if (auto cow = herd.get(who)) {
            auto& [id, v, w, g] = *cow;
            const glm::vec3 pos = g.translation();
            const glm::vec2 a(goal.x - pos.x, goal.z - pos.z);
            const float d = glm::length(a);
            if (d <= kCowLeaves) {
                const glm::vec2 want = d < 0.3f ? glm::vec2(0.0f) : cap_length(2.0f * a, 6.0f);
                const float blend = std::min(5.0f * dt, 1.0f);
                v.value.x += (want.x - v.value.x) * blend;
                v.value.z += (want.y - v.value.z) * blend;
                const float desired = facing_yaw(path_known ? path : a);
                glm::vec3 forward = g.rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
                if (glm::length(forward) > 0.0f) forward = glm::normalize(forward);
                const float current = std::atan2(forward.x, forward.z);
                const float error = std::remainder(desired - current, 2.0f * std::numbers::pi_v<float>);
                w.value.y = 3.0f * error;
                keep = true;
            }
        }
        if (keep) {
            line.members[kept++] = who;
        } else {
            commands.entity(who).remove<Conger>();
        }
    }
    line.members.resize(kept);
}

}  // namespace

void Trail::push_front(glm::vec3 p) {
    head_ = (head_ + kTrailPoints - 1) % kTrailPoints;
    points_[head_] = p;
    size_ = std::min(size_ + 1, kTrailPoints);
}

glm::vec3 point_along(glm::vec3 head, const Trail& trail, float s) { return PathCursor(head, trail).at(s); }

std::optional<Candidate> nearer_candidate(std::optional<Candidate> kept, const Candidate& next) {
    if (!(next.distance < kRecruitReach)) return kept;
    if (!kept || next.distance < kept->distance) return next;
    return kept;
}

Milestone milestone_for(std::size_t n, bool cow) {
    Milestone m;
    switch (n) {
        case 5: m.notice = common::Notify{"A CONGA LINE! FIVE OF YOU!", 1}; break;
        case 10:
            m.stamp = feedback::Stamp{"A PROPER CONGA!", kGold};
            m.earn = economy::Earn{"A PROPER CONGA (TEN IN A LINE)", std::nullopt, 50, false};
            m.confetti = true;
            m.sound = common::Sfx::Success;
            break;
        case 20: m.notice = common::Notify{"TWENTY! THIS IS NOW A PARADE", 1}; break;
        case 30:
            m.stamp = feedback::Stamp{"CARNAVAL HAS BEEN NOTIFIED", kPink};
            m.earn = economy::Earn{"THE WHOLE TOWN'S IN THE CONGA", std::nullopt, 150, false};
            m.sound = common::Sfx::Fanfare;
            break;
        default: m.notice = common::Notify{fmt::format("{} joins the conga ({})", cow ? "A cow" : "Somebody", n), 2};
    }
    return m;
}

std::string stop_text(std::size_t members) {
    if (members == 0) return "THAT WAS A CONGA OF ONE. IT COUNTS. IT COUNTS TO YOU.";
    return fmt::format("WHAT A CONGA! ({} IN THE LINE)", members);
}

void end_conga(CongaLine& line, eng::MessageWriter<npc::Say>& says, eng::MessageWriter<common::Notify>& notices,
               eng::Commands& commands, const std::string& text) {
    for (std::size_t i = 0; i < line.members.size(); ++i) {
        const eng::Entity who = line.members[i];
        commands.entity(who).remove<Conger>();
        if (i < 3)
            says.write(chatter::say_line_ref(who, speaker_of(who), chatter::code(chatter::Topic::CongaDone), kBubbleHeight));
    }
    line.members.clear();
    line.active = false;
    line.trail.clear();
    notices.write(common::Notify{text, 1});
}

void CongaLinePlugin::build(eng::App& app) const {
    app.init_resource<CongaLine>().add_systems(
        eng::Update, eng::systems<update_conga, follow_conga>()
                         .after(player::PlayerSet)
                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace congaline
