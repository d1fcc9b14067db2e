#include <algorithm>
#include <cctype>

#include "engine/image.h"
#include "engine/os.h"
#include "engine/render.h"

namespace eng {

Image to_gpu_image(const Picture& picture) {
    Image img;
    img.width = picture.width;
    img.height = picture.height;
    img.format = ImageFormat::Rgba8UnormSrgb;
    img.data = picture.pixels;
    return img;
}

Expected<void> save_screenshot(const Screenshot& shot, const std::filesystem::path& path) {
    return save_picture(picture_from_rgba(shot.width, shot.height, shot.rgba), path);
}

Expected<void> save_picture(const Picture& picture, const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext != ".png") return Error{"cannot save a screenshot as \"" + ext + "\": only .png is known"};
    Expected<std::vector<std::uint8_t>> png = encode_png(picture);
    if (!png) return Error{png.error()};
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    const std::vector<std::uint8_t>& bytes = *png;
    return os::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace eng
