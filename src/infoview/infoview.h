#pragma once
// The info view: how alive the island is. A "LIVE: ..." line of counts under the map and a
// dot on the big map for every vehicle (blue for police) and aircraft (white), refreshed
// about seven times a second while the HUD's info view switch (F3) is on, and hidden at once
// when it goes off.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.h"

namespace infoview {

inline constexpr std::size_t kDots = 96;  // per map layer
inline constexpr float kRefreshSecs = 0.15f;

struct TrafficDot {
    std::size_t index = 0;
};
struct CountsLabel {};

struct DotRecord {
    glm::vec2 at{0.0f};  // (x, z)
    glm::vec4 colour{1.0f};
};

struct Counts {
    std::size_t cars = 0, police = 0, people = 0, planes = 0;
};

inline constexpr glm::vec4 kPoliceDot{0.35f, 0.65f, 1.0f, 1.0f};
inline constexpr glm::vec4 kTrafficDot{1.0f, 0.95f, 0.75f, 0.85f};
inline constexpr glm::vec4 kAircraftDot{1.0f, 1.0f, 1.0f, 1.0f};

std::string counts_text(const Counts& counts);
// The same, appended to `out` (which keeps its room between refreshes).
void write_counts(std::string& out, const Counts& counts);

// A refresh's findings, kept between refreshes so that a refresh allocates nothing.
struct Survey {
    std::vector<DotRecord> dots;
    Counts counts;
    std::string text;
    float timer = 0.0f;  // s to the next refresh
};

struct InfoViewPlugin {
    void build(eng::App& app) const;
};

}  // namespace infoview
