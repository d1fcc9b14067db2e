#pragma once
// Weather around the camera: rain streaks while it rains, and the player's breath in the cold.
#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "sky/sky.h"

namespace effects {

inline constexpr std::uint32_t kMaxStreaksPerFrame = 24;

// Whether rain reaches a camera at `eye`: not down in the levels beneath the island, nor over
// the snowy north.
bool rain_reaches(glm::vec3 eye);
// Adds a frame of rain to `carried` and takes out the whole streaks due, keeping the fraction;
// at most `kMaxStreaksPerFrame` of them are made, the rest are lost.
std::uint32_t streaks_due(float& carried, float rain, float dt);
SplitMix64 rain_draws(float elapsed_secs);
common::SpawnFx rain_streak(glm::vec3 eye, SplitMix64& rng);

// Whether the player breathes out visibly: far enough into the north, out of the tunnel, on foot.
bool breath_shows(const sky::SkyTint& tint, bool in_vehicle);
// The puff in front of a person at `at` facing along `forward` (any length, any height).
common::SpawnFx breath_puff(glm::vec3 at, glm::vec3 forward);

void spawn_rain(std::optional<eng::Res<sky::Weather>> weather, eng::Res<eng::Time> time,
                eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras, eng::Local<float> carried,
                eng::MessageWriter<common::SpawnFx> fx);
void spawn_breath(eng::Res<eng::Time> time, std::optional<eng::Res<sky::SkyTint>> tint,
                  std::optional<eng::Res<player::PlayerState>> state,
                  eng::Query<const eng::GlobalTransform&, const characters::Character*> bodies, eng::Local<float> timer,
                  eng::MessageWriter<common::SpawnFx> fx);

}  // namespace effects
