#pragma once
// Pictures in tests: a camera that draws into one, its pixels as linear 0..1 colours, how
// much of a spot changed between two of them, and keeping one to look at.
#include <glm/glm.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"

namespace test {

// A switched-off camera drawing into a new picture of `size` over `sky`; `image` keeps the
// picture alive, since the camera names it by id only.
template <typename... Extra>
eng::Entity spawn_picture_camera(eng::World& world, glm::uvec2 size, glm::vec4 sky, eng::Handle<eng::Image>& image,
                                 Extra&&... extra) {
    image = world.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(size.x, size.y));
    eng::Camera cam;
    cam.target = eng::RenderTarget::to_image(image.id());
    cam.clear_color = {eng::ClearKind::Custom, sky};
    cam.is_active = false;
    eng::Perspective lens;
    lens.fov_y = 0.8f;
    lens.far = 1000.0f;
    return world.spawn(cam, eng::Camera3d{}, lens, eng::Tonemapping::AcesFitted, eng::RenderLayers::layer(0),
                       std::forward<Extra>(extra)...);
}

struct Picture {
    const eng::Screenshot& shot;
    glm::vec3 at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
        return glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f;
    }
    bool inside(glm::vec2 p) const { return p.x >= 0 && p.y >= 0 && p.x < float(shot.width) && p.y < float(shot.height); }
};

// How many pixels of the box from `min` to `max` (pixels from the top left) pass `test`.
template <typename Test>
int pixels_where(const Picture& pic, glm::vec2 min, glm::vec2 max, Test&& test) {
    int n = 0;
    for (int y = int(min.y); y < int(max.y); ++y)
        for (int x = int(min.x); x < int(max.x); ++x)
            if (pic.inside({float(x), float(y)}) && test(pic.at(x, y))) ++n;
    return n;
}

// Pixels within `radius` of `centre` that differ clearly between two pictures of one size.
inline std::size_t changed_near(const Picture& a, const Picture& b, glm::vec2 centre, int radius) {
    const int w = int(a.shot.width), h = int(a.shot.height);
    std::size_t changed = 0;
    for (int y = std::max(0, int(centre.y) - radius); y <= std::min(h - 1, int(centre.y) + radius); ++y)
        for (int x = std::max(0, int(centre.x) - radius); x <= std::min(w - 1, int(centre.x) + radius); ++x) {
            const glm::vec3 d = glm::abs(a.at(x, y) - b.at(x, y));
            changed += d.r + d.g + d.b > 0.25f;
        }
    return changed;
}

// Keeps the picture as NAME.png in the folder QUILL_SHOT_DIR names, when it is set; without it
// nothing is written, so a run never leaves pictures where it was started (the source tree).
inline void keep_picture(const eng::Screenshot& shot, std::string_view name) {
    if (const char* dir = std::getenv("QUILL_SHOT_DIR")) {
        std::filesystem::create_directories(dir);
        (void)eng::save_screenshot(shot, std::filesystem::path(dir) / (std::string(name) + ".png"));
    }
}

// The mean colour (0..255 a channel) of the square of side 2 half + 1 about a point; pixels
// past the picture's edge count as its nearest edge pixel.
inline glm::vec3 mean_around(const eng::Screenshot& s, glm::vec2 at, int half) {
    glm::vec3 sum{0.0f};
    int n = 0;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx, ++n) {
            const int x = std::clamp(int(at.x) + dx, 0, int(s.width) - 1);
            const int y = std::clamp(int(at.y) + dy, 0, int(s.height) - 1);
            const std::size_t i = (std::size_t(y) * s.width + std::size_t(x)) * 4;
            sum += glm::vec3(float(s.rgba[i]), float(s.rgba[i + 1]), float(s.rgba[i + 2]));
        }
    return sum / float(n);
}

// The mean per-pixel difference of two pictures round `p` (0..1), by the
// largest channel.
inline float mean_difference(const eng::Screenshot& a, const eng::Screenshot& b, glm::vec2 p, int half) {
    double sum = 0.0;
    int n = 0;
    for (int y = std::max(int(p.y) - half, 0); y < std::min(int(p.y) + half, int(a.height)); ++y)
        for (int x = std::max(int(p.x) - half, 0); x < std::min(int(p.x) + half, int(a.width)); ++x) {
            const std::size_t i = (std::size_t(y) * a.width + std::size_t(x)) * 4;
            int d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])));
            sum += d / 255.0;
            ++n;
        }
    return n ? float(sum / n) : 0.0f;
}

}  // namespace test
