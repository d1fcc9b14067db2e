// What follows the player every frame: the region's title card and the sky's regional weights,
// the wind under the tumbleweeds and the pumpjacks' nod.
#include <cmath>

#include "mainland/mainland.h"

namespace mainland {

RegionWeights region_targets(const worldgen::IslandLayout& layout, glm::vec3 at) {
    const float x = at.x;
    RegionWeights w;
    w.mainland = smoothstep((x - 1174.0f) / 400.0f) * (1.0f - smoothstep((x - 2622.0f) / 400.0f));
    w.woods = smoothstep((x - 4620.0f) / 700.0f);
    w.north = smoothstep((x - 2972.0f) / 520.0f) * (1.0f - w.woods);
    if (const std::optional<worldgen::WoodsArea>& woods = layout.woods_area) {
        const float e =
            glm::length(glm::vec2{(x - woods->centre.x) / woods->radii.x, (at.z - woods->centre.y) / woods->radii.y});
        const float inside = smoothstep((1.06f - e) / 0.16f);
        const float above = smoothstep((at.y - worldgen::height_at(layout, x, at.z) - 18.0f) / 22.0f);
        w.forest = inside * (1.0f - above);
    }
    return w;
}

Region region_at(std::optional<Region> known, float x) {
    if (!known) return static_cast<Region>(int(x > 1344.0f) + int(x > 3372.0f) + int(x > 5420.0f));
    const int r = static_cast<int>(*known);
    const float east = r == 0 ? 1344.0f : 1224.0f;
    const float north = r > 1 ? 3252.0f : 3372.0f;
    const float woods = r > 2 ? 5300.0f : 5420.0f;
    return static_cast<Region>(int(x > east) + int(x > north) + int(x > woods));
}

std::vector<common::Notify> region_cards(Region from, Region to) {
    switch (to) {
        case Region::Island: return {{"BACK ON THE ISLAND", 0}};
        case Region::Mainland:
            if (from == Region::North) return {{"BACK ON THE MAINLAND (IT'S WARMER)", 0}};
            return {
                {"THE MAINLAND (IT'S BIGGER)", 0},
                {"Welcome to the Mainland: a big city, a desert, and a road that goes all the way to the mountains.",
                 2}};
        case Region::North:
            if (from == Region::Woods) return {{"BACK IN THE NORTH (IT'S COLDER AGAIN)", 0}};
            return {
                {"THE NORTH (IT'S COLDER)", 0},
                {"The rest of the world has finished loading. It's snowing. It's always snowing a bit up here.", 2}};
        case Region::Woods:
            return {
                {"THE WOODS (IT'S AUTUMN)", 0},
                {"Welcome to the Woods, where it's always autumn. Mind the leaves. Mind the oaks. Mind the Dutch.", 2}};
    }
    return {};
}

float tumbleweed_wind(float sandstorm, float t) {
    return (2.2f * sandstorm + 1.0f) * (0.5f * std::sin(1.7f * t) + 2.5f * std::max(std::sin(0.23f * t), 0.0f) + 3.5f);
}

void push_tumbleweed(glm::vec3& velocity, glm::vec3& spin, std::uint64_t id, float wind, float t, float dt) {
    const glm::vec3 v0 = velocity;
    const float h = std::sqrt(v0.x * v0.x + v0.z * v0.z);
    const float k = std::min(0.9f * dt, 1.0f);
    if (h < 1.2f * wind) {
        velocity.x += (kWindWay.x * wind - velocity.x) * k;
        velocity.z += (kWindWay.y * wind - velocity.z) * k;
    }
    if (std::abs(v0.y) < 0.3f && std::sin(static_cast<float>(id % 97) * 0.37f + 0.9f * t) > 0.985f) velocity.y += 2.2f;
    spin = h == 0.0f ? glm::vec3{0.0f} : glm::vec3{v0.z, 0.0f, -v0.x} / 0.55f;
}

float pumpjack_angle(float phase, float t) { return 0.32f * std::sin(phase + 1.3f * t); }

}  // namespace mainland
