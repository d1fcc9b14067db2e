#pragma once
// GL for the pixel tests: one hidden window and context for the whole run, a fixture with a
// renderer drawing into an image target, and a capture of the app's window. Suites that use
// them end in "Gl", so they run without the leak checker (see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "engine/window.h"

namespace test {

// One mesh with one material, moved to `at`.
inline eng::DrawItem draw_item(eng::MeshId mesh, eng::MaterialId mat, glm::vec3 at) {
    eng::DrawItem d;
    d.mesh = mesh;
    d.material = mat;
    d.model = glm::translate(glm::mat4(1), at);
    return d;
}

// The run's hidden GL window, opened on first use. It is never closed: closing the last
// context unloads the driver, and the leak checker could no longer name what the driver keeps.
// Null without a display or GL 3.3 core.
eng::NativeWindow* gl_window();

// Whether there is a GL context to draw with; says how to get one when not.
::testing::AssertionResult has_gl();

// A renderer on the run's context, drawing into an image target of `size` x `size` as `kTarget`.
class RendererFixture : public ::testing::Test {
protected:
    static constexpr eng::ImageId kTarget = 1;

    explicit RendererFixture(std::uint32_t size) : size_(size) {}
    void SetUp() override;
    void TearDown() override { renderer.reset(); }

    // One frame, read back as RGBA8 rows from the top.
    std::vector<std::uint8_t> draw(const eng::FrameData& f);

    std::unique_ptr<eng::Renderer> renderer;

private:
    std::uint32_t size_;
};

// Asks for a picture of the primary window before frame `settle` and steps at most `frames`
// frames until it arrives.
std::optional<eng::ScreenshotCaptured> capture_window(eng::App& app, int settle, int frames);

// What the image target of a camera entity shows, asked for now and stepped at most `frames`
// frames until it arrives.
std::optional<eng::Screenshot> capture_camera(eng::App& app, eng::Entity camera, int frames = 8);

}  // namespace test
