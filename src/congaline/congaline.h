#pragma once
// The conga line: H on foot starts it, the player's path becomes a trail, and the nearest
// willing walker or cow joins every 1.1 s to dance along it on a 124 BPM beat. H again, a
// vehicle or a lost body ends it and lets everyone go.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "common/common.h"
#include "congaline_state/congaline_state.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "say/say.h"

namespace congaline {

inline constexpr std::size_t kTrailPoints = 400;
inline constexpr std::size_t kMaxMembers = 30;
inline constexpr double kBeatPeriod = 60.0 / 124.0;  // s
inline constexpr float kRecruitReach = 18.0f;       // m

// The player's path, newest first, in a fixed ring: it never allocates while the conga runs.
class Trail {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // 0 is the newest point.
    const glm::vec3& operator[](std::size_t i) const { return points_[(head_ + i) % kTrailPoints]; }
    // Adds the newest point; past 400 the oldest goes.
    void push_front(glm::vec3 p);
    void clear() { size_ = 0; }

private:
    std::array<glm::vec3, kTrailPoints> points_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

struct CongaLine {
    bool active = false;
    Trail trail;
    std::vector<eng::Entity> members;  // in line order, the first right behind the player
    float recruit_timer = 0.0f;        // s
};

// The point `s` metres along the polyline from `head` over the trail (newest to oldest);
// beyond its end the oldest point (`head` for an empty trail).
glm::vec3 point_along(glm::vec3 head, const Trail& trail, float s);

// A walker or cow that could join, with its distance to the end of the line or the player.
struct Candidate {
    eng::Entity who;
    float distance = 0.0f;
    bool cow = false;
};

// The recruiting search's fold step: the newcomer replaces the kept one only when it counts
// (nearer than 18 m) and is strictly nearer, so the first found wins a tie.
std::optional<Candidate> nearer_candidate(std::optional<Candidate> kept, const Candidate& next);

// What the n-th member's joining celebrates.
struct Milestone {
    std::optional<common::Notify> notice;
    std::optional<feedback::Stamp> stamp;
    std::optional<economy::Earn> earn;
    std::optional<common::Sfx> sound;
    bool confetti = false;
};
Milestone milestone_for(std::size_t n, bool cow);

// The popup of a conga stopped by H with `members` in the line.
std::string stop_text(std::size_t members);

inline constexpr const char* kStartText = "CONGA! WALK, AND THEY'LL FOLLOW (H AGAIN TO STOP)";
inline constexpr const char* kCarText = "THE CONGA'S OVER. NOBODY CONGAS IN A CAR.";

// Ends the conga: every member is let go (the first three say goodbye), the trail is cleared
// and the popup shows `text`.
void end_conga(CongaLine& line, eng::MessageWriter<npc::Say>& says, eng::MessageWriter<common::Notify>& notices,
               eng::Commands& commands, const std::string& text);

struct CongaLinePlugin {
    void build(eng::App& app) const;
};

}  // namespace congaline
