#pragma once
// The island's photo app: every photo is judged by what the camera saw, captioned, liked and
// commented on, and three seconds later posted as a card; the last nine posts and their
// pictures are kept across runs, and followers bring sponsors.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/image.h"
#include "engine/render.h"
#include "postcards/scene.h"

namespace economy {
struct Stats;
}

namespace zerorivazi {

struct Theme {
    std::string_view label;
    std::string_view description;
};

inline constexpr std::array<Theme, 12> THEMES{{
    {"COWS", "cows"},
    {"GOLDEN HOUR", "golden hour"},
    {"LANDMARK", "a landmark"},
    {"NIGHT", "the night"},
    {"PEOPLE", "people"},
    {"SELFIE", "a selfie"},
    {"CARS", "traffic"},
    {"AERIAL", "the view from up high"},
    {"KITE", "a kite"},
    {"RAIN", "the rain"},
    {"COASTER", "the Zorereduda"},
    {"PET", "your pet"},
}};

// The theme row of a day number (whole UTC days since 1970).
constexpr std::size_t theme_of_day(std::uint64_t day) { return static_cast<std::size_t>((day * 7 + 3) % 12); }
// Today's, by the system clock.
std::size_t todays_theme();

struct Commenter {
    std::uint8_t speaker_kind;
    std::string_view handle;
};

inline constexpr std::array<Commenter, 10> COMMENTERS{{
    {1, "@oma_dorvel"},
    {2, "@xX_d0rvel_Xx"},
    {4, "@heard_it_first"},
    {9, "@not_impressed"},
    {5, "@cows_are_cameras"},
    {8, "@snack_review"},
    {10, "@sunset_lover88"},
    {3, "@here_for_a_week"},
    {0, "@dorvel_person41"},
    {7, "@but_why_tho"},
}};

struct Sponsor {
    std::uint32_t threshold;
    std::int64_t payment;
    std::string_view name;
};

inline constexpr std::array<Sponsor, 5> SPONSORS{{
    {100, 50, "DORVEL COLA"},
    {500, 150, "CHEZ DORVEL (THE RESTAURANT)"},
    {1000, 400, "THE DODARUDEVOREVI GIFT SHOP"},
    {5000, 1200, "KESTROVE AIR"},
    {10000, 3000, "THE COUNCIL (THEY'RE AS SURPRISED AS YOU)"},
}};

struct PhotoSubject {
    std::string_view label;
    std::string caption;
    float base = 0.0f;
};

struct Comment {
    std::string handle;
    std::string line;
};

struct Card {
    std::string caption;
    std::vector<std::pair<std::string, std::uint32_t>> scores;  // label and points, one per subject
    std::vector<Comment> comments;
};

struct Zerorivazi {
    std::optional<std::uint64_t> rng;
    std::vector<std::vector<std::string>> recent;  // the labels of the last six photos, oldest first
    float card_timer = 0.0f;
    std::optional<Card> pending_card;
    std::uint32_t likes = 0;
    std::uint32_t new_followers = 0;
    bool themed = false;
};

struct ProfilePost {
    std::string caption;
    std::optional<eng::Handle<eng::Image>> picture;
    std::uint32_t likes = 0;
    std::uint32_t number = 0;  // `dg_posts` when it was made; names its picture file
};

struct Profile {
    std::vector<ProfilePost> posts;   // newest first, at most nine
    std::vector<std::shared_ptr<const eng::Picture>> frames;  // captured by the photo key, newest last
    bool loaded = false;
};

// On the post card's root node.
struct PostCard {
    float elapsed = 0.0f;
};

inline constexpr std::size_t kMaxPosts = 9;
inline constexpr std::size_t kRecentPhotos = 6;
inline constexpr float kCardDelay = 3.0f;
inline constexpr std::uint32_t kPictureWidth = 256;
inline constexpr std::uint32_t kPictureHeight = 144;

// ---- judging ----

// What the camera saw, in the order of the tests; `theme` is today's row.
std::vector<PhotoSubject> find_subjects(const postcards::PhotoScene& scene);

// A comment line for a speaker kind in a culture, or none.
using CommentSource = std::function<std::optional<std::string>(std::uint8_t speaker_kind, std::uint8_t culture)>;

struct Judgement {
    Card card;
    std::vector<std::string> labels;
    std::uint32_t likes = 0;
    std::uint32_t new_followers = 0;
    bool themed = false;
};

// Scores, captions, likes and comments; draws from (and seeds) the app's generator.
Judgement judge(const postcards::PhotoScene& scene, Zerorivazi& app, const economy::Stats& stats, std::size_t theme,
                const CommentSource& comments);
// Counts the photo in the stats and arms its card.
void record(Judgement judgement, Zerorivazi& app, economy::Stats& stats);

// The culture of the town nearest (x, z); 0 with no towns.
std::uint8_t nearest_culture(const postcards::PhotoScene& scene);

// ---- posts ----

// A line of "posts.txt": number, likes and caption; none for a line that does not read.
std::optional<ProfilePost> parse_post_line(std::string_view line);
std::vector<std::string> post_lines(const std::vector<ProfilePost>& posts);

// This world's posts and pictures.
std::filesystem::path posts_dir();
// Where every world's posts lay together before each world had a folder of its own.
std::filesystem::path shared_posts_dir();
// A world from before the split that has made `made` posts and has no list of its own yet
// takes copies of its posts (numbers 1..made) from the shared folder; true when it did.
bool adopt_shared_posts(std::uint32_t made);
std::filesystem::path post_picture_path(std::uint32_t number);

// A captured frame as a post keeps it: fitted into 256 x 144, opaque, and as PNG bytes
// (empty when it could not be encoded).
struct PostPicture {
    eng::Picture picture;
    std::vector<std::uint8_t> png;
};
PostPicture post_picture(const eng::Picture& frame);

// The sponsors whose thresholds lie in (old, now], in table order.
std::vector<Sponsor> sponsors_crossed(std::uint32_t old, std::uint32_t now);

// The likes' colour on the card.
glm::vec4 likes_colour(std::uint32_t likes);

// The card's contents under its root node.
void build_post_card(eng::Commands& commands, eng::Entity card, const Card& post, std::uint32_t likes,
                     std::uint32_t new_followers, std::uint32_t followers, bool themed, std::size_t theme);

// The card's horizontal offset in px, `t` s after it appeared.
float card_offset(float t);

struct ZerorivaziPlugin {
    void build(eng::App& app) const;
};

}  // namespace zerorivazi
