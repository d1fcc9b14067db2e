#pragma once
// Limb poses: each limb is one rigid mesh hanging from its hip or shoulder, so a pose is one
// rotation and a stretch. The rotation is built in layers (walk, swim or T-pose; seated;
// performance; idle gestures), each easing the target further, and the limb eases toward it.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/transform.h"

namespace characters {

// What the limbs need of their character this frame, gathered by the body animation.
struct PoseRecord {
    float speed = 0.0f;
    float walk_phase = 0.0f;
    float punch = 0.0f;
    float wave = 0.0f;
    float arms_up = 0.0f;
    float arms_forward = 0.0f;
    float stretch = 0.0f;
    float swim = 0.0f;
    float sit = 0.0f;
    float pose_weight = 0.0f;
    float arm_spin = 0.0f;
    std::uint32_t index = 0;  // the visual's, so neighbours gesture at different moments
    std::uint8_t pose = 0;
    bool airborne = false;
    bool ragdolled = false;
    bool t_pose = false;
    bool holds_umbrella = false;
};

PoseRecord pose_record(const Character& c, float stretch, eng::Entity visual, bool ragdolled, bool t_pose);

// A limb's target rotation this frame and the rate its rotation eases there at.
struct LimbTarget {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float rate = 0.0f;
};

// `kind` as in `Limb`; `t` is the game clock's elapsed seconds.
LimbTarget limb_target(std::uint8_t kind, const PoseRecord& p, float t);

// One frame of a limb: its stretch and its rotation eased toward the target.
void pose_limb(eng::Transform& limb, std::uint8_t kind, const PoseRecord& p, float t, float dt);

// The frame's pose records by visual entity. Open addressing in one array that is cleared,
// not freed, between frames, so a crowd's frame allocates nothing once it has been seen.
class PoseMap {
public:
    void clear();
    void insert(eng::Entity visual, const PoseRecord& pose);
    const PoseRecord* find(eng::Entity visual) const;
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return slots_.size(); }

private:
    struct Slot {
        eng::Entity key;  // null when free
        PoseRecord pose;
    };
    std::size_t home(eng::Entity e) const;
    void grow();

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

using LimbQuery = eng::Query<const Limb&, eng::Mut<eng::Transform>, const eng::ChildOf&>;

// Poses every limb whose parent has a record; the others are left alone.
void pose_limbs(const PoseMap& poses, LimbQuery& limbs, float t, float dt);

}  // namespace characters
