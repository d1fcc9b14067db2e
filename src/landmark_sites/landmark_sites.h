#pragma once
// Where the landmarks stand: planned by the landmarks module on entering play and read
// by everything that must keep clear of them; its own header so those can read it
// without the meshes.
#include "engine/ecs.h"
#include "engine/kind.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace landmarks {

enum class LandmarkKind : std::uint8_t {
    Lighthouse = 0,
    Turbine = 1,
    Windmill = 2,
    FerrisWheel = 3,
    Donut = 4,
    Billboard = 5,
    Welcome = 6,
    Cannon = 7,
    ZiplineTop = 8,
    ZiplineBottom = 9,
    Clearance = 10,
};

constexpr bool known_kind(LandmarkKind k) { return eng::code_of(k) <= eng::code_of(LandmarkKind::Clearance); }
// The kind a byte names, or none for a byte no landmark has.
inline std::optional<LandmarkKind> landmark_kind(std::uint8_t byte) { return eng::kind_from<LandmarkKind>(byte); }

// One planned landmark.
struct LandmarkSite {
    std::vector<std::string> lines;  // a billboard's or welcome sign's text, top first
    glm::vec3 position{0.0f};        // the ground point
    float yaw = 0.0f;
    float radius = 0.0f;  // the room the site claims
    LandmarkKind kind = LandmarkKind::Lighthouse;
};

// Where every landmark stands, in the planner's order.
struct LandmarkSites {
    std::vector<LandmarkSite> sites;
};

// Whether (x, z) lies strictly inside the room some site claims: no pole, wire or tree
// stands there.
inline bool inside_any_site(const LandmarkSites& sites, float x, float z) {
    for (const LandmarkSite& site : sites.sites) {
        const float dx = x - site.position.x;
        const float dz = z - site.position.z;
        if (dx * dx + dz * dz < site.radius * site.radius) return true;
    }
    return false;
}

// Planning and spawning the sites run in this set on entering play; what must see
// them placed orders itself after it.
inline constexpr eng::SystemSet LandmarkSet{"Landmarks"};

}  // namespace landmarks
