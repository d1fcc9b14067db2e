#pragma once
// Things people hold, such as a band's instruments.

namespace characters {

// A held thing: a child of a person's root, drawn where the visual is (the root never turns)
// and at full size only while the holder's pose weight is above one half, else shrunk to nothing.
struct HeldItem {};

// The scale of a held item for its holder's pose weight.
inline float held_item_scale(float pose_weight) { return pose_weight > 0.5f ? 1.0f : 0.001f; }

}  // namespace characters
