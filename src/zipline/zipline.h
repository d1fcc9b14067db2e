#pragma once
// The zipline ride: walking onto the top tower's boarding point hangs the player under a
// trolley that runs down the cable, faster on a steeper one, and flings them off near the
// bottom. The landmark fills each zipline's points from its two sites.
#include <glm/glm.hpp>

#include <optional>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "zipline_state/zipline_state.h"

namespace zipline {

inline constexpr float kBoardReach = 1.4f;
inline constexpr float kStartSpeed = 9.0f;
inline constexpr float kMinSpeed = 8.0f, kMaxSpeed = 26.0f;
inline constexpr float kHang = 2.1f;       // the rider's body below the cable
inline constexpr float kEndMargin = 1.5f;  // the ride stops this short of the end
inline constexpr float kRest = 3.0f;       // cooldown after a ride
inline constexpr float kMark = 6.0f;       // metres between the whirr of the trolley


struct Ride {
    eng::Entity zipline;
    eng::Entity rider;
    eng::Entity trolley;
    eng::CollisionLayers saved_layers{0u, 0u};
    float distance = 0.0f;  // metres along the cable from `start`
    float speed = kStartSpeed;
};

// The one ride in the world, and the trolley mesh every ride shares.
struct Riding {
    std::optional<eng::Handle<eng::Mesh>> trolley_mesh;
    std::optional<Ride> ride;
};

// One frame of sliding down a cable.
struct Slide {
    float distance = 0.0f;
    float speed = 0.0f;
    glm::vec3 trolley{0.0f};  // on the cable
    float yaw = 0.0f;         // turns the trolley's -z down the cable
    bool ends = false;        // within the margin of the end, or lost (NaN)
    bool mark = false;        // a 6 m mark was passed this frame
};
Slide slide(const Zipline& line, float distance, float speed, float dt);

// Carriage, hanger and handlebar; the origin sits on the cable.
meshgen::MeshBuilder trolley_mesh();

struct ZiplinePlugin {
    void build(eng::App& app) const;
};

}  // namespace zipline
