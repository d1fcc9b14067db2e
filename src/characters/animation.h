#pragma once
// Body animation: no skeleton and no clips. Every frame each person's pose is worked out from
// a few numbers in `Character` and the root's velocity and written as plain transforms: the
// body eases to its facing, bobs, breathes, leans, squashes on landing; the head turns toward
// a point and may grow big, the neck stretches to meet it; a noodle stretches while it flies.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <limits>
#include <optional>

#include "characters/characters.h"
#include "characters/limbs.h"
#include "characters/ragdoll.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "settings/settings.h"

namespace characters {

// A rubbery person, put on the root by others (the glitch layer): neck and limbs stretch
// while the knocked-over body flies.
struct Noodle {
    float stretch = 0.0f;  // the neck's and limbs' extra length, as a fraction
    float stretch_speed = 0.0f;
};

// Put on the root by others: the limbs snap into a T and the walking bob stops, for
// `seconds` (the largest float holds it for ever); the glitch layer counts it down.
struct TPose {
    float seconds = std::numeric_limits<float>::max();
};

struct CharacterMods {
    bool big_heads = false;     // every head grows to 2.4 times its size
    bool noodle_limbs = false;  // whoever moves goes floppy
};

// The share of the way a value eases toward its target in one frame: 1 - e^(-rate dt).
float ease_factor(float rate, float dt);

// Eases `from` toward `to` by `k`, the short way round; a normalised blend where the two
// nearly coincide, where the spherical one would divide by almost nothing.
glm::quat ease_rotation(glm::quat from, glm::quat to, float k);

// One frame of the noodle's spring; answers the stretch.
float stretch_noodle(Noodle& noodle, glm::vec3 velocity, bool ragdolled, float dt);

// The head's turn, in the body's frame, toward the world point `look_at` for a person whose
// root is at `root`, facing `yaw`: at most 1.2 rad aside, 0.5 up and 0.4 down. Straight ahead
// without a point.
glm::quat head_target(const std::optional<glm::vec3>& look_at, glm::vec3 root, float yaw);

// One frame of the head: its size eases toward normal or big, it rides up with the stretch
// and its size, and turns toward `target`.
void pose_head(eng::Transform& head, float stretch, bool big_heads, glm::quat target, float dt);

// The neck's length, so the unit-tall tube reaches from its base to just below the head's centre.
float neck_length(float head_height);

// One frame of a person's own numbers: speed and stride from `velocity`, the punch, wave
// and reach running down, the turn toward `target_yaw`, a landing (unless `landing_squash`
// is off), and the squash's spring.
void advance_character(Character& c, glm::vec3 velocity, bool ragdolled, float dt, bool landing_squash = true);

// The visual's transform for the person as it is now; `visual_bits` sets its breathing apart
// from its neighbours', `t` is the game clock's elapsed seconds.
eng::Transform body_transform(const Character& c, bool ragdolled, bool t_pose, std::uint64_t visual_bits, float t);

// One frame of a pupil, from the body's velocity in its own frame: it sags, lags and bounces
// off the eye's rim.
void jiggle_pupil(Pupil& pupil, glm::vec3 body_velocity, float dt);

using CharacterRoots = eng::Query<Character&, const eng::LinearVelocity&, const eng::GlobalTransform&,
                                  Noodle*, const Ragdoll*, const TPose*>;
using CharacterParts = eng::Query<eng::Mut<eng::Transform>, eng::Without<Limb>>;

// Reduced motion in the settings turns the landing squash off.
void animate_characters(eng::Res<eng::Time> time, eng::Res<CharacterMods> mods,
                        std::optional<eng::Res<settings::Settings>> settings, CharacterRoots roots,
                        CharacterParts parts, LimbQuery limbs, eng::Local<PoseMap> poses);

void jiggle_pupils(eng::Res<eng::Time> time, eng::Query<Pupil&, eng::Mut<eng::Transform>> pupils,
                   eng::Query<const eng::Position&, eng::Mut<Character>> roots);

}  // namespace characters
