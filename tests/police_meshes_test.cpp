// The spike strip: its plate, its two rows of spikes leaning apart, its caps, and how it is
// laid across the road.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <vector>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "police_state/spike_strip.h"

namespace {

const glm::vec4 kSteel = eng::srgb_to_linear(glm::vec4{0.72f, 0.74f, 0.78f, 1.0f});
const glm::vec4 kPlate = eng::srgb_to_linear(glm::vec4{0.08f, 0.08f, 0.09f, 1.0f});
const glm::vec4 kCap = eng::srgb_to_linear(glm::vec4{1.0f, 0.8f, 0.1f, 1.0f});
constexpr std::size_t kBoxVertices = 24;

std::vector<glm::vec3> coloured(const meshgen::MeshBuilder& m, glm::vec4 colour) {
    std::vector<glm::vec3> out;
    for (std::size_t v = 0; v < m.positions.size(); ++v)
        if (m.colours[v] == colour) out.push_back(m.positions[v]);
    return out;
}

TEST(SpikeStripMesh, SpikesEveryQuarterMetreInTwoRowsUnlessTooShort) {
    struct Case {
        float half_length;
        std::size_t spikes;  // per row
    };
    // From 0.12 − L by 0.24 while below L − 0.1.
    for (const Case c : {Case{0.11f, 0}, Case{0.1f, 0}, Case{0.2f, 1}, Case{1.0f, 8}, Case{3.4f, 28}}) {
        SCOPED_TRACE(c.half_length);
        const meshgen::MeshBuilder m = police::build_spike_strip_mesh(c.half_length);
        EXPECT_EQ(coloured(m, kSteel).size(), 2 * c.spikes * kBoxVertices);
        EXPECT_EQ(coloured(m, kPlate).size(), kBoxVertices);
        EXPECT_EQ(coloured(m, kCap).size(), 2 * kBoxVertices);
    }
}

TEST(SpikeStripMesh, TheRowsLeanAwayFromEachOther) {
    const std::vector<glm::vec3> steel = coloured(police::build_spike_strip_mesh(1.0f), kSteel);
    float top_back = 0.0f, top_front = 0.0f, low_back = 0.0f, low_front = 0.0f;
    for (const glm::vec3 p : steel) {
        const bool back = p.z < 0.0f;
        if (p.y > 0.07f) (back ? top_back : top_front) += p.z;
        else (back ? low_back : low_front) += p.z;
    }
    // Each spike's top sits farther out than its foot.
    EXPECT_LT(top_back, low_back);
    EXPECT_GT(top_front, low_front);
    const float lean = std::sin(0.35f) * 0.05f;  // of the top face's centre
    float sum = 0.0f;
    int n = 0;
    for (const glm::vec3 p : steel)
        if (p.z > 0.0f && p.y > 0.07f) {
            sum += p.z;
            ++n;
        }
    EXPECT_NEAR(sum / static_cast<float>(n), 0.08f + lean, 1e-4f);
}

struct Spawned {
    police::SpikeStrip strip;
    eng::Transform place;
    std::string name;
};

Spawned spawn(glm::vec3 road_direction, float half_length = 2.5f) {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    const eng::Entity e =
        police::spawn_spike_strip(commands, meshes, materials.add(eng::StandardMaterial{}), {4, 1, -3}, road_direction,
                                  half_length);
    queue.apply(world);
    EXPECT_EQ(meshes.len(), 1u);
    return {*world.get<police::SpikeStrip>(e), *world.get<eng::Transform>(e), world.get<eng::Name>(e)->text};
}

TEST(SpikeStrip, LiesAcrossTheRoadTurnedOntoItsAxis) {
    struct Case {
        const char* what;
        glm::vec3 road;
        glm::vec3 along;
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {"a road along +z", {0, 0, 3}, {0, 0, 1}},
        {"a road along -x, sloping", {-2, 5, 0}, {-1, 0, 0}},
        {"a diagonal road", {1, 0, -1}, {r, 0, -r}},
        {"no direction at all: along the x axis", {0, 0, 0}, {0, 0, 1}},
        {"a broken direction", {NAN, 0, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Spawned s = spawn(c.road);
        EXPECT_EQ(s.name, "Spike strip");
        EXPECT_NEAR(glm::distance(s.strip.along, c.along), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(s.strip.axis, glm::vec3(-c.along.z, 0, c.along.x)), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(s.place.rotation * glm::vec3(1, 0, 0), s.strip.axis), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(s.place.translation, glm::vec3(4, 1.02f, -3)), 0.0f, 1e-6f);
        EXPECT_EQ(s.strip.half_length, 2.5f);
        EXPECT_EQ(s.strip.life, 40.0f);
        EXPECT_FALSE(s.strip.hit);
    }
    EXPECT_NEAR(std::abs(spawn({0, 0, 0}).strip.axis.x), 1.0f, 1e-6f);
}

}  // namespace
