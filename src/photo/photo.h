#pragma once
// The photo key: P hides the HUD for a frame, captures the window to a PNG under
// "screenshots", hands the picture to the photo app and the postcards, and answers with a
// shutter, a white flash and a polaroid that slides in at the right.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/jobs.h"

namespace photo {

struct PhotoState {
    std::int32_t shot_countdown = 0;     // frames until the screenshot is asked for
    std::int32_t restore_countdown = 0;  // frames until the HUD comes back
    std::uint32_t photos_taken = 0;      // this run; part of each file name
    bool hud_was_hidden = false;
};

struct Flash {
    float elapsed = 0.0f;
};

struct Polaroid {
    float elapsed = 0.0f;
};

// The photos' PNG files being encoded and written beside the frames.
struct PhotoWrites {
    std::vector<std::unique_ptr<eng::BackgroundJob>> jobs;
};

// "screenshots/photo_{seconds}_{n}.png", beside the saves folder.
std::filesystem::path photo_path(std::uint64_t seconds, std::uint32_t number);

// A screenshot request of the window with its three receivers: the PNG file at `path`
// (written on a worker), the photo app's frames and the postcards' frames.
eng::Entity spawn_photo_request(eng::Commands& commands, std::filesystem::path path);

// The flash's alpha `t` s after it appeared.
float flash_alpha(float t);
// The polaroid's horizontal offset in px `t` s after it appeared.
float polaroid_offset(float t);

// The polaroid's picture area and caption.
void build_polaroid(eng::Commands& commands, eng::Entity polaroid);

struct PhotoPlugin {
    void build(eng::App& app) const;
};

}  // namespace photo
