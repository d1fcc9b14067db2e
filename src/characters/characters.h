#pragma once
// The game's people: one noodle-limbed procedural body for the player and every pedestrian.
// A capsule root that never turns carries a visual tree of shared meshes and palette
// materials; the visual holds the facing, and the animation writes plain transforms.
//
// Frames: +Y up, a person faces -Z, so its right is +X.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"

namespace characters {

// What dresses a person. Colour numbers wrap round their palettes; an accessory number of 0,
// or past its list, shows nothing.
struct Look {
    std::uint64_t skin = 0;        // of 8 skin colours
    std::uint64_t shirt = 0;       // of 14 shirt colours
    std::uint64_t trousers = 0;    // of 8 trouser colours
    std::uint64_t hat_colour = 0;  // of 6 hat colours
    std::uint8_t glasses = 0;      // 1 sunglasses, 2 nerd, 3 3D, 4 monocle, 5 star
    std::uint8_t face_piece = 0;   // 1 moustache, 2 big beard, 3 handlebar, 4 clown nose
    // 1 backpack, 2 cape, 3 jetpack, 4 guitar, 5 angel wings, 6 to 8 feather fans
    std::uint8_t back_piece = 0;
    std::uint8_t hat = 3;  // a hat style; 3 is none
    bool vest = false;     // high-visibility, over the torso

    bool operator==(const Look&) const = default;
};

// The body palettes, 0xRRGGBB sRGB, that a look's colour numbers index; the wardrobe shows them
// as swatches. Their order is part of how a look is stored: append, never reorder.
inline constexpr std::array<std::uint32_t, 8> SKIN_COLOURS{0xf1c27d, 0xe0ac69, 0xc68642, 0x8d5524,
                                                           0xffdbac, 0x7fbf7f, 0x7fa8e0, 0xb48ae0};
inline constexpr std::array<std::uint32_t, 14> SHIRT_COLOURS{0x1565c0, 0xc62828, 0x2e7d32, 0xf9a825, 0x6a1b9a,
                                                             0x00838f, 0xeeeeee, 0x424242, 0xad1457, 0xef6c00,
                                                             0xff80ab, 0x76ff03, 0x18ffff, 0x795548};
inline constexpr std::array<std::uint32_t, 8> TROUSER_COLOURS{0x263238, 0x3e2723, 0x1a237e, 0x5d4037,
                                                              0x546e7a, 0xc62828, 0xe0e0e0, 0x2e7d32};

// Hat styles, the keys of `CharacterAssets::hat_meshes`.
namespace hat {
inline constexpr std::uint8_t kHardHat = 0, kBaseballCap = 1, kTopHat = 2, kNone = 3, kTrafficCone = 4, kCrown = 5,
                              kPropellerBeanie = 6, kChefsHat = 7, kPartyHat = 8, kVikingHelmet = 9,
                              kCowboyHat = 10, kBucket = 11, kGnomeHat = 12, kTyroleanHat = 13;
}

// The shared meshes and materials every person is put together from, built once at start-up.
// Only `player_look` changes afterwards.
struct CharacterAssets {
    std::vector<eng::Handle<eng::Mesh>> glasses;      // 5
    std::vector<eng::Handle<eng::Mesh>> face_pieces;  // 4
    std::vector<eng::Handle<eng::Mesh>> back_pieces;  // 8
    // Palettes; their lengths and order are part of how a look is encoded.
    std::vector<eng::Handle<eng::StandardMaterial>> skin_materials;     // 8
    std::vector<eng::Handle<eng::StandardMaterial>> shirt_materials;    // 14
    std::vector<eng::Handle<eng::StandardMaterial>> trouser_materials;  // 8
    std::vector<eng::Handle<eng::StandardMaterial>> hat_materials;      // 6
    eng::Handle<eng::Mesh> torso_mesh;
    eng::Handle<eng::Mesh> vest_mesh;
    eng::Handle<eng::Mesh> head_mesh;
    eng::Handle<eng::Mesh> neck_mesh;  // a unit tube, scaled as the neck
    eng::Handle<eng::Mesh> leg_mesh;
    eng::Handle<eng::Mesh> arm_mesh;
    eng::Handle<eng::Mesh> hand_mesh;
    eng::Handle<eng::Mesh> eye_mesh;
    eng::Handle<eng::Mesh> pupil_mesh;
    // The body's meshes cut coarse for the far view, shared by every far person; the eyes
    // have none and are not drawn there. Null when the set was put together without them.
    struct FarBody {
        eng::Handle<eng::Mesh> torso, vest, head, neck, leg, arm, hand;
    } far;
    eng::Handle<eng::StandardMaterial> accessory_material;
    eng::Handle<eng::StandardMaterial> eye_material;
    eng::Handle<eng::StandardMaterial> pupil_material;
    eng::Handle<eng::StandardMaterial> vest_material;
    // Every style but 3 (none). Look styles up with find: a saved look may carry any number.
    std::map<std::uint8_t, eng::Handle<eng::Mesh>> hat_meshes;
    Look player_look{.shirt = 3, .hat = hat::kHardHat, .vest = true};
};

// ---- the parts of a spawned person ----

// On the root, the capsule's centre.
struct Character {
    std::optional<glm::vec3> look_at;  // a world point the head turns toward
    eng::Entity visual;
    eng::Entity head;
    eng::Entity neck;
    float yaw = 0.0f;         // the facing now; the visual turns by it about +Y
    float target_yaw = 0.0f;  // the facing `yaw` eases toward
    float walk_phase = 0.0f;
    float speed = 0.0f;  // horizontal, m/s; written by the animation
    float punch = 0.0f;  // set to 1 by a puncher, runs down at 4 a second
    glm::vec3 last_position{0.0f};
    float wave = 0.0f;          // seconds of waving left
    float startle = 0.0f;       // seconds of being startled left
    float arms_up = 0.0f;       // lowered by whoever raised it
    float arms_forward = 0.0f;  // runs down at 2.5 a second
    float squash = 0.0f;        // landing squash, -0.5 to 1
    float squash_speed = 0.0f;
    float last_vertical_speed = 0.0f;
    float swim = 0.0f;         // 0 to 1
    float sit = 0.0f;          // 0 to 1
    float pose_weight = 0.0f;  // 0 to 1
    float tilt = 0.0f;         // radians about the body's own right axis
    float arm_spin = 0.0f;     // radians the T-posed arms have turned about the body's up axis
    bool grounded = true;      // false makes the limbs flail
    bool holds_umbrella = false;
    std::uint8_t pose = 0;  // a performance pose, 0 to 5
};

// The child of the root that carries the facing; its origin is at the feet.
struct CharacterVisual {};

struct Limb {
    // 0 left leg, 1 right leg, 2 left arm, 3 right arm
    std::uint8_t kind = 0;
};

struct Pupil {
    eng::Entity owner;  // the root
    glm::vec2 offset{0.0f};
    glm::vec2 velocity{0.0f};
    glm::vec3 home{0.0f};  // its translation at the spawn
};

// On the hat and on each accessory, so others can find, swap or knock them off.
struct HatSlot {};
struct AccessorySlot {};

struct CharactersPlugin {
    void build(eng::App& app) const;
};

}  // namespace characters
