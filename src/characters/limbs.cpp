#include "characters/limbs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "characters/animation.h"
#include "characters/helpers.h"
#include "engine/numeric.h"

namespace characters {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTPoseRate = 40.0f;
constexpr float kSwimRate = 14.0f;
constexpr float kLimbRate = 18.0f;

glm::quat rz(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 0.0f, 1.0f)); }

bool is_leg(std::uint8_t kind) { return kind < 2; }
bool is_left(std::uint8_t kind) { return kind % 2 == 0; }

// The arms stretch out sideways; `spin` whirls them about the body's up axis like rotor blades.
glm::quat t_pose_target(std::uint8_t kind, float spin) {
    if (is_leg(kind)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::angleAxis(spin, glm::vec3(0.0f, 1.0f, 0.0f)) * rz(is_left(kind) ? -kPi / 2.0f : kPi / 2.0f);
}

glm::quat swim_target(std::uint8_t kind, const PoseRecord& p, float t) {
    const bool moving = p.speed > 0.8f;
    const float side = is_left(kind) ? 1.0f : -1.0f;
    if (is_leg(kind)) return rx(side * (moving ? 0.35f * std::sin(5.0f * p.walk_phase) : 0.4f * std::sin(3.0f * t)));
    // A crawl stroke while moving, sculling while treading water.
    if (moving) return rx(-1.2f * p.walk_phase + (is_left(kind) ? 0.0f : kPi));
    return rz(side * (-0.95f + 0.35f * std::sin(4.0f * t)));
}

bool reaching(const PoseRecord& p) { return p.arms_forward > 0.0f && !p.ragdolled; }

glm::quat base_target(std::uint8_t kind, const PoseRecord& p, float t) {
    const float amplitude = std::min(p.speed / 5.0f, 1.3f) * 0.75f;
    const float swing = amplitude * std::sin(p.walk_phase);
    const float flail = p.ragdolled || p.airborne ? 0.9f * std::sin(18.0f * t) : 0.0f;
    const float wobble = 0.14f * std::sin(7.0f * t);
    switch (kind) {
        case 0: return rx(swing + 0.4f * flail);
        case 1: return rx(-swing - 0.4f * flail);
        case 2:
            if (reaching(p)) return rx(1.3f + wobble) * rz(0.45f);
            if (p.arms_up > 0.0f) return rz(-2.6f + 0.4f * std::sin(20.0f * t));
            return rx(-0.9f * swing - flail) * rz(-0.8f * std::abs(flail) - 0.12f);
        default:
            if (reaching(p) && p.punch <= 0.0f) return rx(1.3f - wobble) * rz(-0.45f);
            // The punch swings up and back down as it runs from 1 to 0.
            if (p.punch > 0.0f) return rx(0.2f + 1.6f * std::sin(kPi * p.punch));
            if (p.wave > 0.0f) return rz(2.5f + 0.35f * std::sin(12.0f * t));
            if (p.arms_up > 0.0f) return rz(2.6f + 0.4f * std::cos(20.0f * t));
            if (p.ragdolled || !p.holds_umbrella) return rx(0.9f * swing + flail) * rz(0.8f * std::abs(flail) + 0.12f);
            return rx(2.75f + 0.05f * swing) * rz(-0.3f);
    }
}

glm::quat seated_target(std::uint8_t kind) {
    switch (kind) {
        case 0: return rx(1.15f) * rz(-0.05f);
        case 1: return rx(1.15f) * rz(0.05f);
        case 2: return rx(0.5f) * rz(-0.1f);
        default: return rx(0.5f) * rz(0.1f);
    }
}

// The arms of a musician or the like; codes past the table play pose 2.
glm::quat performance_target(bool left, std::uint8_t pose, float t) {
    switch (pose) {
        case 0:
            return left ? rx(0.95f) * rz(-0.3f) : rx(0.75f + 0.22f * std::sin(11.0f * t)) * rz(0.5f);
        case 1:
            return left ? rx(1.15f + 0.1f * std::sin(17.0f * t)) * rz(-0.15f)
                        : rx(0.95f + 0.35f * std::cos(5.0f * t)) * rz(0.2f + 0.18f * std::sin(5.0f * t));
        case 3: {
            const float sway = 1.45f + 0.05f * std::sin(3.5f * t);
            return left ? rx(sway) * rz(0.42f) : rx(sway) * rz(-0.42f);
        }
        case 4:
            return left ? rx(0.85f) * rz(0.5f) : rx(0.95f) * rz(-0.45f);
        case 5:
            return left ? rx(0.7f) * rz(0.35f) : rx(0.55f + 0.6f * std::max(std::sin(5.45f * t), 0.0f)) * rz(-0.2f);
        default:
            return left ? rx(0.75f + 0.4f * std::max(std::sin(9.0f * t), 0.0f)) * rz(0.25f)
                        : rx(0.75f + 0.4f * std::max(std::sin(-9.0f * t), 0.0f)) * rz(-0.25f);
    }
}

bool idles(const PoseRecord& p) {
    return p.speed < 0.3f && p.pose_weight < 0.5f && !p.ragdolled && p.arms_up <= 0.0f && !p.airborne &&
           !reaching(p) && p.wave <= 0.0f && p.punch <= 0.0f && p.swim < 0.4f;
}

// Eases an arm's target toward the character's idle gesture, when one is playing. Each
// character keeps its own schedule: a gesture of 1.8 s in every 11 to 15 s.
glm::quat idle_gesture(std::uint8_t kind, const PoseRecord& p, float t, glm::quat target) {
    constexpr float kGesture = 1.8f;
    const float u = static_cast<float>(p.index % 997) * 0.61f + t;
    const float period = static_cast<float>(p.index % 5) + 11.0f;
    const float e = std::fmod(u, period);
    if (e >= kGesture) return target;
    const float weight = std::sin(e * kPi / kGesture);
    const std::uint32_t n = eng::saturating_cast<std::uint32_t>(u / period) + p.index;
    // Seated people only lift a hand or wave.
    const std::uint32_t gesture = p.sit > 0.5f ? 2 * (n % 2) : n % 4;
    const bool left = is_left(kind);
    switch (gesture) {
        case 0: return left ? ease_rotation(target, rx(1.2f) * rz(0.5f), weight) : target;
        case 1: return ease_rotation(target, rz(left ? -2.9f : 2.9f), weight);
        case 2: return left ? target : ease_rotation(target, rz(2.3f + 0.12f * std::sin(14.0f * t)) * rx(0.4f), weight);
        default: return ease_rotation(target, rz(left ? -0.7f : 0.7f) * rx(-0.25f), weight);
    }
}

}  // namespace

PoseRecord pose_record(const Character& c, float stretch, eng::Entity visual, bool ragdolled, bool t_pose) {
    return PoseRecord{.speed = c.speed,
                      .walk_phase = c.walk_phase,
                      .punch = c.punch,
                      .wave = c.wave,
                      .arms_up = c.arms_up,
                      .arms_forward = c.arms_forward,
                      .stretch = stretch,
                      .swim = c.swim,
                      .sit = c.sit,
                      .pose_weight = c.pose_weight,
                      .arm_spin = c.arm_spin,
                      .index = visual.index,
                      .pose = c.pose,
                      .airborne = !c.grounded,
                      .ragdolled = ragdolled,
                      .t_pose = t_pose,
                      .holds_umbrella = c.holds_umbrella};
}

LimbTarget limb_target(std::uint8_t kind, const PoseRecord& p, float t) {
    if (p.t_pose && !p.ragdolled) return {t_pose_target(kind, p.arm_spin), kTPoseRate};
    if (p.swim > 0.4f && !p.ragdolled && p.arms_forward <= 0.0f) return {swim_target(kind, p, t), kSwimRate};
    glm::quat target = base_target(kind, p, t);
    if (p.sit > 0.01f && !p.ragdolled) {
        const bool keeps = kind == 3 && (p.punch > 0.0f || p.wave > 0.0f);
        if (!keeps) target = ease_rotation(target, seated_target(kind), std::min(p.sit, 1.0f));
    }
    if (is_leg(kind)) return {target, kLimbRate};
    if (p.pose_weight > 0.01f && !p.ragdolled)
        target = ease_rotation(target, performance_target(is_left(kind), p.pose, t), std::min(p.pose_weight, 1.0f));
    if (idles(p)) target = idle_gesture(kind, p, t, target);
    return {target, kLimbRate};
}

void pose_limb(eng::Transform& limb, std::uint8_t kind, const PoseRecord& p, float t, float dt) {
    limb.scale = glm::vec3(1.0f, 1.0f + p.stretch, 1.0f);
    const LimbTarget target = limb_target(kind, p, t);
    limb.rotation = ease_rotation(limb.rotation, target.rotation, ease_factor(target.rate, dt));
}

void PoseMap::clear() {
    for (Slot& s : slots_) s.key = eng::null_entity;
    size_ = 0;
}

std::size_t PoseMap::home(eng::Entity e) const {
    // A 64-bit finaliser, so neighbouring indices spread over the table.
    std::uint64_t h = e.bits();
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
}

void PoseMap::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    size_ = 0;
    for (const Slot& s : old)
        if (!s.key.is_null()) insert(s.key, s.pose);
}

void PoseMap::insert(eng::Entity visual, const PoseRecord& pose) {
    if (visual.is_null()) return;  // marks a free slot; no limb hangs from a null parent
    // Kept at most half full, so probes stay short.
    if (2 * (size_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(visual);; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.key.is_null()) {
            s.key = visual;
            ++size_;
        } else if (s.key != visual) {
            continue;
        }
        s.pose = pose;
        return;
    }
}

const PoseRecord* PoseMap::find(eng::Entity visual) const {
    if (slots_.empty() || visual.is_null()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(visual);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.key.is_null()) return nullptr;
        if (s.key == visual) return &s.pose;
    }
}

void pose_limbs(const PoseMap& poses, LimbQuery& limbs, float t, float dt) {
    limbs.each([&](const Limb& limb, eng::Mut<eng::Transform> transform, const eng::ChildOf& parent) {
        const PoseRecord* pose = poses.find(parent.parent);
        if (!pose) return;
        eng::Transform posed = *transform;
        pose_limb(posed, limb.kind, *pose, t, dt);
        set_transform(transform, posed);
    });
}

}  // namespace characters
