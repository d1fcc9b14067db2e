#include "support/gl.h"

namespace test {
namespace {

std::string& gl_error() {
    static std::string error;
    return error;
}

}  // namespace

eng::NativeWindow* gl_window() {
    static eng::NativeWindow* window = eng::open_hidden_gl_window({64, 64}, gl_error()).release();
    return window;
}

::testing::AssertionResult has_gl() {
    if (gl_window()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the pixel tests need a display with OpenGL 3.3 core (run them under xvfb-run): " << gl_error();
}

void RendererFixture::SetUp() {
    ASSERT_TRUE(has_gl());
    gl_window()->make_current();
    renderer = eng::Renderer::create();
    ASSERT_TRUE(renderer) << "no OpenGL 3.3 core renderer on this display";
    renderer->set_image(kTarget, eng::Image::target(size_, size_));
}

std::vector<std::uint8_t> RendererFixture::draw(const eng::FrameData& f) {
    renderer->render(f);
    return renderer->read_image(kTarget);
}

std::optional<eng::ScreenshotCaptured> capture_window(eng::App& app, int settle, int frames) {
    eng::World& w = app.world();
    std::optional<eng::ScreenshotCaptured> got;
    for (int i = 0; i < frames && !got; ++i) {
        if (i == settle) w.spawn(eng::ScreenshotRequest::primary_window());
        app.update();
        const auto& msgs = *w.resource<eng::Messages<eng::ScreenshotCaptured>>();
        for (std::uint64_t id = msgs.oldest_id(); id < msgs.end_id(); ++id) got = msgs.at(id);
    }
    return got;
}

std::optional<eng::Screenshot> capture_camera(eng::App& app, eng::Entity camera, int frames) {
    eng::World& w = app.world();
    std::optional<eng::Screenshot> shot;
    const eng::Entity request = w.spawn(eng::ScreenshotRequest{w.get<eng::Camera>(camera)->target});
    w.observe<eng::ScreenshotCaptured>(
        request, "keep_picture", [&shot](eng::Trigger<eng::ScreenshotCaptured>& t, eng::World&) { shot = t.event.shot; });
    for (int i = 0; i < frames && !shot; ++i) app.update();
    return shot;
}

}  // namespace test
