#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "postcards/postcards.h"
#include "save/save.h"
#include "zerorivazi/zerorivazi.h"

namespace zerorivazi {
namespace {

// An unsigned 32-bit decimal, one leading "+" allowed.
std::optional<std::uint32_t> read_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ProfilePost> parse_post_line(std::string_view line) {
    const std::size_t first = line.find('|');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = line.find('|', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> number = read_u32(line.substr(0, first));
    const std::optional<std::uint32_t> likes = read_u32(line.substr(first + 1, second - first - 1));
    if (!number || !likes) return std::nullopt;
    ProfilePost post;
    post.number = *number;
    post.likes = *likes;
    post.caption = std::string(line.substr(second + 1));
    return post;
}

std::vector<std::string> post_lines(const std::vector<ProfilePost>& posts) {
    std::vector<std::string> lines;
    lines.reserve(posts.size());
    for (const ProfilePost& p : posts) {
        std::string caption = p.caption;
        for (char& c : caption)
            if (c == '\n') c = ' ';
        lines.push_back(fmt::format("{}|{}|{}", p.number, p.likes, caption));
    }
    return lines;
}

std::filesystem::path posts_dir() { return save::context().saves_dir / "zerorivazi"; }

std::filesystem::path post_picture_path(std::uint32_t number) {
    return posts_dir() / fmt::format("post_{}.png", number);
}

PostPicture post_picture(const eng::Picture& frame) {
    PostPicture out{postcards::fit_picture(frame, kPictureWidth, kPictureHeight), {}};
    if (auto png = eng::encode_png(out.picture, eng::PngChannels::Rgb)) out.png = std::move(*png);
    return out;
}

std::vector<Sponsor> sponsors_crossed(std::uint32_t old, std::uint32_t now) {
    std::vector<Sponsor> out;
    for (const Sponsor& s : SPONSORS)
        if (old < s.threshold && s.threshold <= now) out.push_back(s);
    return out;
}

glm::vec4 likes_colour(std::uint32_t likes) {
    if (likes > 999) return {1.0f, 0.83f, 0.26f, 1.0f};
    if (likes >= 200) return {1.0f, 0.42f, 0.7f, 1.0f};
    return {0.97f, 0.97f, 1.0f, 1.0f};
}

float card_offset(float t) {
    if (t < 0.5f) {
        const float u = t / 0.5f - 1.0f;
        return -380.0f * (1.0f - (1.0f + 2.9f * u * u * u + 1.9f * u * u));
    }
    if (t < 7.0f) return 0.0f;
    const float v = std::min(1.0f, (t - 7.0f) / 0.4f);
    return -380.0f * (2.7f * v * v * v - 1.7f * v * v);
}

}  // namespace zerorivazi
