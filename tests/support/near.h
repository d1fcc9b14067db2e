#pragma once
// Vectors compared component by component, each within a tolerance.
#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <string>

namespace test {

inline void expect_near(glm::vec3 got, glm::vec3 want, float tolerance = 1e-5f, const std::string& what = "") {
    EXPECT_NEAR(got.x, want.x, tolerance) << what << " x";
    EXPECT_NEAR(got.y, want.y, tolerance) << what << " y";
    EXPECT_NEAR(got.z, want.z, tolerance) << what << " z";
}

}  // namespace test
