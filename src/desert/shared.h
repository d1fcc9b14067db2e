#pragma once
// What the desert's files share among themselves.
#include <cstdint>
#include <optional>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "desert/desert.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "worldgen/layout.h"

namespace desert {

inline constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

// An sRGB colour as the linear vertex colour it is drawn with, alpha 1.
inline glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

// The shortest turn of unit vector `from` onto unit vector `to`: none when they (nearly) agree,
// a half turn about `flip_axis` when they (nearly) oppose.
inline glm::quat shortest_arc(glm::vec3 from, glm::vec3 to, glm::vec3 flip_axis) {
    const float c = glm::dot(from, to);
    if (c > 0.99999976f) return kNoTurn;
    if (c < -0.99999976f) return glm::angleAxis(std::numbers::pi_v<float>, flip_axis);
    return glm::normalize(glm::quat(1.0f + c, glm::cross(from, to)));
}
inline glm::quat arc_from_up(glm::vec3 d) { return shortest_arc(kUp, d, {1.0f, 0.0f, 0.0f}); }
inline glm::quat arc_from_z(glm::vec3 d) { return shortest_arc({0.0f, 0.0f, 1.0f}, d, kUp); }

inline glm::quat about_y(float yaw) { return glm::angleAxis(yaw, kUp); }

// A number of the log lines, rounded to a whole one.
inline std::int64_t whole(float v) { return eng::round_to<std::int64_t>(v); }
inline std::string whole_triple(glm::vec3 p) {
    return fmt::format("[{}, {}, {}]", whole(p.x), whole(p.y), whole(p.z));
}

// The player at the wheel: where the car is and how it moves; none on foot or while the car
// has no place or velocity.
struct Driver {
    glm::vec3 at{0.0f};
    glm::vec3 velocity{0.0f};
    float speed = 0.0f;
};
template <typename Vehicles>
std::optional<Driver> driver_of(const player::PlayerState& player, Vehicles& vehicles) {
    if (!player.vehicle) return std::nullopt;
    const auto seen = vehicles.get(*player.vehicle);
    if (!seen) return std::nullopt;
    const auto& [global, velocity] = *seen;
    return Driver{global.translation(), velocity.value, glm::length(velocity.value)};
}

// Whether the ground of the grid cell nearest to (x, z) is the desert's sand or dry ground.
bool desert_ground(const worldgen::IslandLayout& layout, float x, float z);

// Bounds of stretches of up to 16 segments of every road, for questions of the form "is any
// road within its half width + m of this point" asked thousands of times; the answers are those
// of measuring every segment.
class RoadReach {
public:
    explicit RoadReach(const worldgen::IslandLayout& layout);
    // `worldgen::near_road`: round places, then every road's segments.
    bool near_road(float x, float z, float margin) const;
    // Roads only, each first probed at every 8th point when it has nine or more and its first
    // point lies `probe` m or more away.
    bool road_within(float x, float z, float margin, float probe) const;

private:
    struct Span {
        glm::vec2 lo, hi;
        std::uint32_t first, last;  // segments first..last-1
    };
    struct Reach {
        glm::vec2 lo, hi;
        std::uint32_t first_span = 0, spans = 0;
    };
    bool road_near(std::size_t road, float x, float z, float reach) const;
    const worldgen::IslandLayout& layout_;
    std::vector<Span> spans_;
    std::vector<Reach> roads_;
};

}  // namespace desert
