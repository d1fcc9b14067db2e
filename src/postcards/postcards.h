#pragma once
// Seventeen sights to collect with the camera: the right photo of the right thing pays, is
// stamped and announced once per world, and keeps its picture for the album.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/image.h"
#include "engine/render.h"
#include "postcards/scene.h"

namespace postcards {

// One per photo, in the frame the screenshot is asked for.
struct PhotoTaken {};

inline constexpr std::size_t kPostcardCount = 17;

struct Postcard {
    std::string_view title;
    std::string_view hint;
};

// Row i is bit i of the `postcards` counter and slot i of the album.
inline constexpr std::array<Postcard, kPostcardCount> POSTCARDS{{
    {"The Lighthouse at Night", "Photograph the lighthouse after dark."},
    {"The Wheel of Mild Fun", "Photograph the Ferris wheel."},
    {"Windmill Country", "Photograph the old windmill."},
    {"It Farms Wind", "Photograph a wind turbine."},
    {"Donut Worry", "Photograph the giant donut."},
    {"Selfie From Orbit", "Take a photo more than 40 m up."},
    {"Cow, Airborne", "Photograph a cow on a balloon."},
    {"Foggy Day", "Take a photo in a fog bank."},
    {"Speed Demon", "Take a photo at over 120 km/h."},
    {"The Big Cow", "Photograph the Giant Cow."},
    {"Aurora Borealis", "Photograph the northern lights (a clear night up North; look up)."},
    {"The Very Big Dala Horse", "Photograph the Dala horse in the middle of Lagom."},
    {"Dodarudevorevi", "Photograph a mouth of the tunnel to the North."},
    {"The Very Big Cuckoo Clock", "Photograph the cuckoo clock in Bad Dorvel's square."},
    {"The Old Woods", "Take a photo from down among the old oaks."},
    {"Camping De Gewone Berg", "Photograph the campsite (the Dutch are on holiday)."},
    {"Dorvel Arch", "Photograph the natural arch over a desert road on the Mainland."},
}};

inline constexpr std::int64_t kPostcardPay = 150;
// Postcard pictures fit inside this.
inline constexpr std::uint32_t kPictureWidth = 384;
inline constexpr std::uint32_t kPictureHeight = 216;

struct Album {
    std::vector<std::uint32_t> collected_new;  // collected, picture not saved yet
    std::vector<std::shared_ptr<const eng::Picture>> frames;  // captured by the photo key, newest last
    std::array<std::optional<eng::Handle<eng::Image>>, kPostcardCount> pictures;
};

// Bit i set: the sight of postcard i is in this photo.
std::uint32_t sights_in_view(const PhotoScene& scene);

// The postcards newly collected from `sights`, in table order; their bits are set in `collected`.
std::vector<std::uint32_t> collect(std::uint32_t sights, std::uint32_t& collected);

// The size a w x h picture takes to fit inside max_w x max_h, each side rounded to the nearest
// pixel and at least 1; a picture that fits already keeps its size.
glm::uvec2 fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_w, std::uint32_t max_h);
// The picture scaled to fit and made opaque, the form pictures are kept in.
eng::Picture fit_picture(const eng::Picture& frame, std::uint32_t max_w, std::uint32_t max_h);

// "saves/postcards", under the game's saves folder.
std::filesystem::path postcards_dir();
std::filesystem::path picture_path(std::uint32_t postcard);

struct PostcardsPlugin {
    void build(eng::App& app) const;
};

}  // namespace postcards
