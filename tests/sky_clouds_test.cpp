#include <gtest/gtest.h>

#include "sky/clouds.h"

namespace {

// Half a second of a 1 m/s wind along each case's axis carries the cloud to `moved`.
TEST(SkyClouds, ACloudLeavingTheSquareReentersOnTheFarSide) {
    struct Case {
        float moved;  // where the drift alone takes it, from the camera
        float expect;
    };
    const glm::vec2 camera{1234.25f, -517.5f};
    for (const Case& c : {Case{3300.5f, -3299.5f}, Case{3300.0f, 3300.0f}, Case{-3300.5f, 3299.5f},
                          Case{-3300.0f, -3300.0f}, Case{12.0f, 12.0f}}) {
        const glm::vec3 along_x =
            sky::drift_cloud({camera.x + c.moved - 0.5f, 400.0f, camera.y}, {1.0f, 2.0f, 0.0f}, 0.5f, camera);
        EXPECT_FLOAT_EQ(along_x.x - camera.x, c.expect) << c.moved;
        EXPECT_FLOAT_EQ(along_x.y, 401.0f) << "height drifts and never wraps";
        EXPECT_FLOAT_EQ(along_x.z, camera.y);
        const glm::vec3 along_z =
            sky::drift_cloud({camera.x, 400.0f, camera.y + c.moved - 0.5f}, {0.0f, 0.0f, 1.0f}, 0.5f, camera);
        EXPECT_FLOAT_EQ(along_z.z - camera.y, c.expect) << c.moved;
        EXPECT_FLOAT_EQ(along_z.x, camera.x);
    }
}

// A camera 10 km away: the clouds catch up one square's side per axis each frame.
TEST(SkyClouds, AfterATeleportTheCloudsCatchUpAJumpAFrame) {
    const glm::vec2 camera{10000.0f, -10000.0f};
    glm::vec3 at{0.0f, 500.0f, 0.0f};
    at = sky::drift_cloud(at, glm::vec3(0.0f), 0.016f, camera);
    EXPECT_EQ(at, glm::vec3(6600.0f, 500.0f, -6600.0f));
    at = sky::drift_cloud(at, glm::vec3(0.0f), 0.016f, camera);
    EXPECT_EQ(at, glm::vec3(13200.0f, 500.0f, -13200.0f));
    at = sky::drift_cloud(at, glm::vec3(0.0f), 0.016f, camera);
    EXPECT_EQ(at, glm::vec3(13200.0f, 500.0f, -13200.0f)) << "back within reach, it stays";
}

}  // namespace
