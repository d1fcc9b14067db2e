// Frames of the scene image through the real ffmpeg: a moving box filmed into the shot's
// MP4, read back by ffprobe and decoded again to compare with what was captured.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "glass/glass.h"
#include "support/gl.h"
#include "support/scratch.h"
#include "trailer/trailer.h"

namespace {

constexpr int kFrames = 12;

// The standard output of a command the test itself wrote (fixed words, scratch paths).
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

TEST(TrailerCaptureGl, AMovingSceneBecomesAnH264VideoOfItsFrames) {
    ASSERT_TRUE(test::has_gl());
    if (output_of("command -v ffmpeg").empty() || output_of("command -v ffprobe").empty())
        GTEST_SKIP() << "ffmpeg is not installed (tools/setup installs it)";
    const std::filesystem::path dir = test::scratch_dir() / "trailer_gl";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    test::gl_window()->make_current();
    std::unique_ptr<eng::Renderer> renderer = eng::Renderer::create();
    ASSERT_TRUE(renderer);
    const eng::ImageId scene = glass::kSceneImage;
    renderer->set_image(scene, eng::Image::target(trailer::kFrameWidth, trailer::kFrameHeight));
    renderer->set_mesh(1, eng::Mesh::cuboid(glm::vec3(1.0f)));
    eng::Material red;
    red.standard.base_color = glm::vec4(0.9f, 0.2f, 0.1f, 1.0f);
    red.standard.unlit = true;
    renderer->set_material(1, red);

    eng::World world;
    world.insert_resource(trailer::real_capture_source());
    trailer::Director director;
    trailer::FRAMES_BACK = 0;
    ASSERT_TRUE(trailer::start_encoder(world, director, 4));

    std::vector<std::vector<std::uint8_t>> captured;
    for (int frame = 0; frame < kFrames + 20 && static_cast<int>(trailer::FRAMES_BACK.load()) < kFrames; ++frame) {
        eng::FrameData f;
        f.items.push_back(test::draw_item(1, 1, glm::vec3(-2.0f + 0.35f * static_cast<float>(frame), 0.0f, 0.0f)));
        eng::CameraView cam;
        cam.target = eng::RenderTarget::to_image(scene);
        cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 1, 6), glm::vec3(0), glm::vec3(0, 1, 0)));
        cam.tonemapping = eng::Tonemapping::None;
        cam.clear = {eng::ClearKind::Custom, glm::vec4(0.1f, 0.3f, 0.6f, 1.0f)};
        f.cameras.push_back(cam);
        renderer->render(f);
        if (frame < kFrames) {
            renderer->request_screenshot(cam.target);
            ++director.filmed;
        }
        for (eng::Screenshot& shot : renderer->take_screenshots()) {
            captured.push_back(shot.rgba);
            trailer::deliver_frame(shot);
        }
    }
    ASSERT_EQ(captured.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(captured[0].size(), trailer::kFrameBytes) << "packed RGBA8 of the whole scene image";
    EXPECT_NE(captured[0], captured[kFrames - 1]) << "the box moved";
    ASSERT_TRUE(trailer::finish_encoder(director, "launch"));
    EXPECT_FALSE(director.failed);

    const std::string video = "screenshots/trailer/shots/04_launch.mp4";
    ASSERT_TRUE(std::filesystem::exists(video));
    const std::string probe = output_of(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames -of default=nw=1 " + video);
    for (const char* want : {"codec_name=h264", "width=2560", "height=1440", "pix_fmt=yuv420p", "r_frame_rate=30/1",
                             "nb_read_frames=12"})
        EXPECT_NE(probe.find(want), std::string::npos) << want << " in\n" << probe;

    // Frame 5 decoded back: the codec's error, not another picture.
    const std::string raw = "frame5.rgba";
    (void)output_of("ffmpeg -v error -y -i " + video + " -vf 'select=eq(n\\,5)' -frames:v 1 -f rawvideo -pix_fmt rgba " + raw);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<std::uint8_t> back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(back.size(), trailer::kFrameBytes);
    double error = 0.0, other = 0.0;
    for (std::size_t i = 0; i < back.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            error += std::abs(int{back[i + c]} - int{captured[5][i + c]});
            other += std::abs(int{back[i + c]} - int{captured[0][i + c]});
        }
    const double pixels = static_cast<double>(back.size() / 4) * 3.0;
    EXPECT_LT(error / pixels, 2.0) << "mean error per channel";
    EXPECT_LT(error, other) << "closer to its own capture than to another frame's";
    std::filesystem::current_path(old);
}

}  // namespace
