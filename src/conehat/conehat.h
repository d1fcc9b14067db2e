#pragma once
// Traffic cones caught on a car's roof, worn as its hat: a cone the player's car hits may
// land on the roof and stay, up to eight in a stack; a hard crash or a roll throws them off, and people nearby remark on
// the hat in their town's words.
//
// `catch_rule`, `roll_catches` and `catch_cone` are what the catching system calls for each hit
// on a cone.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "juice/juice.h"
#include "vehicles/vehicle.h"

namespace conehat {

// On a cone a car wears; slot 0 sits on the roof, each one up on the one below.
struct ConeHat {
    eng::Entity car;
    std::uint64_t slot = 0;
};

// On a car that just shed its cones: it catches none until the time runs out.
struct Bareheaded {
    float seconds_left = 0.0f;
};

inline constexpr std::size_t kStackHeight = 8;
inline constexpr float kBareheadedFor = 2.0f;

// What decides whether a hit puts a cone on a car, short of the roll.
struct CatchHit {
    std::optional<eng::Entity> driven;  // the player's vehicle
    std::optional<eng::Entity> hitter;
    bool caught_this_frame = false;
    float strength = 0.0f;
    bool on_a_cone = false;
    std::size_t worn = 0;  // cones already on that car
    bool bareheaded = false;
};

// The player's car hit a cone hard enough, with room on the roof, the first catch of its frame.
bool catch_rule(const CatchHit& hit);

// One hit in four: each roll advances `rolls`, so the same cone rolls anew next time.
bool roll_catches(std::uint64_t& rolls, eng::Entity cone);

// Puts `cone` on `car` as slot `worn` (deferred): off goes its loose body, on goes the roof
// seat; then the counters and the stamp, notice and sound.
void catch_cone(eng::Commands& commands, eng::Entity cone, eng::Entity car, const vehicles::Vehicle& vehicle,
                std::size_t worn, economy::Stats& stats, eng::MessageWriter<juice::Stamp>& stamps,
                eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<common::PlaySfx>& sounds);

// Where slot `slot` sits on a car of this kind and size.
eng::Transform seat(vehicles::VehicleKind kind, glm::vec3 half_extents, std::uint64_t slot);

// The remark about a stack of `cones` in a town of `culture`, for the `line`-th remark.
std::string_view compliment(std::size_t cones, std::uint8_t culture, std::uint64_t line);

struct ConeHatPlugin {
    void build(eng::App& app) const;
};

}  // namespace conehat
