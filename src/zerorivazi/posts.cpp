#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "engine/os.h"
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

std::filesystem::path shared_posts_dir() { return save::context().saves_dir / "zerorivazi"; }

// Named after the world's save file, so each world numbers its own posts without touching
// another world's pictures.
std::filesystem::path posts_dir() { return shared_posts_dir() / save::context().current_world().path.stem(); }

bool adopt_shared_posts(std::uint32_t made) {
    const std::filesystem::path own = posts_dir();
    std::error_code ec;
    if (made == 0 || std::filesystem::exists(own / "posts.txt", ec)) return false;
    const eng::Expected<std::string> text = eng::os::read_file(shared_posts_dir() / "posts.txt");
    if (!text) return false;
    std::vector<ProfilePost> posts;
    std::string_view rest = *text;
    while (!rest.empty() && posts.size() < kMaxPosts) {
        const std::size_t end = rest.find('\n');
        std::optional<ProfilePost> post = parse_post_line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // A world that has made three posts never made post seven: that one is another world's.
        if (post && post->number >= 1 && post->number <= made) posts.push_back(std::move(*post));
    }
    if (!eng::os::create_dirs(own)) return false;
    // Copied, never moved: another world from before may still name the same files.
    for (const ProfilePost& post : posts) {
        const std::filesystem::path from = shared_posts_dir() / fmt::format("post_{}.png", post.number);
        if (std::filesystem::exists(from, ec)) (void)eng::os::copy_file(from, post_picture_path(post.number));
    }
    std::string lines;
    for (const std::string& line : post_lines(posts)) {
        if (!lines.empty()) lines += '\n';
        lines += line;
    }
    return eng::os::write_file_atomic(own / "posts.txt", lines).ok();
}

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
