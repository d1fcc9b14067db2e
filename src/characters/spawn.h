#pragma once
// Putting a person together from a look: a capsule body that never turns, a visual child that
// carries the facing, and the parts on it, all shared meshes and palette materials.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/render.h"

namespace characters {

// Queues a whole person at `position` (the capsule's centre, 0.83 m above the feet), facing
// `yaw` about +Y, and returns the root; the entities exist from the next command flush on,
// and `Character` arrives last.
eng::Entity spawn_character(eng::Commands& commands, const CharacterAssets& assets, glm::vec3 position, float yaw,
                            const Look& look);

// Queues the look's glasses and face piece on `head` and its back piece on `body`, each an
// `AccessorySlot` in its parent's frame; with `layers`, each is drawn on those layers only.
void spawn_accessories(eng::Commands& commands, const CharacterAssets& assets, const Look& look, eng::Entity head,
                       eng::Entity body, std::optional<eng::RenderLayers> layers);

// ---- the body's layout, shared by a person and the wardrobe's model ----

// A colour number wraps round its palette.
const eng::Handle<eng::StandardMaterial>& palette_entry(const std::vector<eng::Handle<eng::StandardMaterial>>& palette,
                                                        std::uint64_t colour);

// The mesh of a hat style; null for none and for styles the set lacks (a saved look may
// carry any number), which show no hat.
const eng::Handle<eng::Mesh>* hat_mesh(const CharacterAssets& assets, std::uint8_t style);

// How far above the head's centre a hat of this style sits.
float hat_height(std::uint8_t style);

// Where the parts sit, in the frame of the feet (arms and legs at their shoulder and hip).
namespace layout {
inline constexpr glm::vec3 kTorso{0.0f, 1.1f, 0.0f};
inline constexpr glm::vec3 kHead{0.0f, 1.62f, 0.0f};
inline constexpr glm::vec3 kNeck{0.0f, 1.34f, 0.0f};
inline constexpr glm::vec3 kLeftLeg{-0.13f, 0.82f, 0.0f};
inline constexpr glm::vec3 kRightLeg{0.13f, 0.82f, 0.0f};
inline constexpr glm::vec3 kLeftArm{-0.36f, 1.36f, 0.0f};
inline constexpr glm::vec3 kRightArm{0.36f, 1.36f, 0.0f};
// In the head's frame.
inline constexpr glm::vec3 kLeftEye{-0.085f, 0.022f, -0.175f};
inline constexpr glm::vec3 kLeftPupil{-0.085f, 0.022f, -0.21f};
inline constexpr glm::vec3 kRightEye{0.085f, 0.022f, -0.175f};
inline constexpr glm::vec3 kRightPupil{0.085f, 0.022f, -0.21f};
// In the arm's frame.
inline constexpr glm::vec3 kHand{0.0f, -0.62f, 0.0f};
}  // namespace layout

}  // namespace characters
