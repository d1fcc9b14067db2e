#include <gtest/gtest.h>

#include <memory>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "coaster/coaster.h"
#include "common/common.h"
#include "cowrousel/cowrousel.h"
#include "economy/economy.h"
#include "engine/image.h"
#include "engine/os.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "garden/garden.h"
#include "gnomes/gnomes.h"
#include "kites/kites.h"
#include "pets/pets.h"
#include "postcards/postcards.h"
#include "props/props.h"
#include "sandcastles/sandcastles.h"
#include "storms/storms.h"
#include "support/app.h"
#include "support/saves.h"
#include "zerorivazi/zerorivazi.h"

namespace {

using zerorivazi::ProfilePost;

TEST(ZerorivaziPosts, LinesReadOrAreSkipped) {
    struct Case { std::string line; bool reads; std::uint32_t number, likes; std::string caption; };
    for (const Case& c : {Case{"12|340|two cows", true, 12, 340, "two cows"},
                          Case{"+12|+340|two cows", true, 12, 340, "two cows"},
                          Case{"1|2|a|b", true, 1, 2, "a|b"},
                          Case{"7|0|", true, 7, 0, ""},
                          Case{"4294967295|4294967295|max", true, 4294967295u, 4294967295u, "max"},
                          Case{"x|340|two cows", false, 0, 0, ""},
                          Case{"12|340", false, 0, 0, ""},
                          Case{"12", false, 0, 0, ""},
                          Case{"++12|3|c", false, 0, 0, ""},
                          Case{"-1|3|c", false, 0, 0, ""},
                          Case{"12 |3|c", false, 0, 0, ""},
                          Case{"|3|c", false, 0, 0, ""},
                          Case{"4294967296|3|c", false, 0, 0, ""},
                          Case{"12|+|c", false, 0, 0, ""}}) {
        SCOPED_TRACE(c.line);
        const std::optional<ProfilePost> post = zerorivazi::parse_post_line(c.line);
        ASSERT_EQ(post.has_value(), c.reads);
        if (!post) continue;
        EXPECT_EQ(post->number, c.number);
        EXPECT_EQ(post->likes, c.likes);
        EXPECT_EQ(post->caption, c.caption);
        EXPECT_FALSE(post->picture);
    }
}

TEST(ZerorivaziPosts, LinesRoundTripWithLineFeedsBlanked) {
    const std::vector<ProfilePost> posts{{"two\ncows\n", std::nullopt, 340, 12}, {"me + golden hour", std::nullopt, 5, 11}};
    const std::vector<std::string> lines = zerorivazi::post_lines(posts);
    EXPECT_EQ(lines, (std::vector<std::string>{"12|340|two cows ", "11|5|me + golden hour"}));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<ProfilePost> back = zerorivazi::parse_post_line(lines[i]);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->number, posts[i].number);
        EXPECT_EQ(back->likes, posts[i].likes);
    }
}

TEST(ZerorivaziPosts, SponsorsPayForEveryThresholdCrossed) {
    struct Case { std::uint32_t old, now; std::vector<std::uint32_t> paid; };
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    for (const Case& c : {Case{95, 520, {100, 500}}, Case{0, 99, {}}, Case{99, 100, {100}}, Case{100, 499, {}},
                          Case{0, kMax, {100, 500, 1000, 5000, 10000}}, Case{10000, kMax, {}}}) {
        std::vector<std::uint32_t> paid;
        for (const zerorivazi::Sponsor& s : zerorivazi::sponsors_crossed(c.old, c.now)) paid.push_back(s.threshold);
        EXPECT_EQ(paid, c.paid) << c.old << " to " << c.now;
    }
}

TEST(ZerorivaziPosts, LikesColourAndCardSlide) {
    const glm::vec4 gold{1.0f, 0.83f, 0.26f, 1.0f}, pink{1.0f, 0.42f, 0.7f, 1.0f}, pale{0.97f, 0.97f, 1.0f, 1.0f};
    struct Colour { std::uint32_t likes; glm::vec4 colour; };
    for (const Colour& c : {Colour{0, pale}, Colour{199, pale}, Colour{200, pink}, Colour{999, pink},
                            Colour{1000, gold}, Colour{4000000000u, gold}}) {
        EXPECT_EQ(zerorivazi::likes_colour(c.likes), c.colour) << c.likes;
    }
    struct Offset { float t, x; };
    for (const Offset& o : {Offset{0.0f, -380.0f}, Offset{0.5f, 0.0f}, Offset{3.0f, 0.0f}, Offset{6.99f, 0.0f},
                            Offset{7.0f, 0.0f}, Offset{7.4f, -380.0f}, Offset{9.0f, -380.0f}}) {
        EXPECT_NEAR(zerorivazi::card_offset(o.t), o.x, 1e-3f) << o.t;
    }
    EXPECT_GT(zerorivazi::card_offset(0.4f), 0.0f);   // overshoots on the way in
    EXPECT_GT(zerorivazi::card_offset(7.1f), 0.0f);   // draws back before leaving
}

TEST(ZerorivaziPosts, PicturesFitTheirBoxRoundedToTheNearestPixel) {
    struct Case { std::uint32_t w, h, box_w, box_h, out_w, out_h; };
    for (const Case& c : {Case{1600, 900, 256, 144, 256, 144}, Case{1000, 1000, 256, 144, 144, 144},
                          Case{1366, 768, 256, 144, 256, 144}, Case{1600, 900, 384, 216, 384, 216},
                          Case{100, 50, 256, 144, 100, 50}, Case{4000, 1, 256, 144, 256, 1},
                          Case{1, 4000, 384, 216, 1, 216}}) {
        SCOPED_TRACE(fmt::format("{} x {} in {} x {}", c.w, c.h, c.box_w, c.box_h));
        EXPECT_EQ(postcards::fit_size(c.w, c.h, c.box_w, c.box_h), glm::uvec2(c.out_w, c.out_h));
        const eng::Picture fitted =
            postcards::fit_picture(eng::Picture::filled(c.w, c.h, {10, 20, 30, 0}), c.box_w, c.box_h);
        EXPECT_EQ(glm::uvec2(fitted.width, fitted.height), glm::uvec2(c.out_w, c.out_h));
        EXPECT_EQ(fitted.pixel(0, 0)[3], 255);  // kept opaque
    }
}

// The photo app alone, playing.
struct PhotoApp {
    test::HeadlessApp app{std::chrono::milliseconds(100)};

    PhotoApp() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.insert_resource(economy::Stats{});
        app.init_resource<eng::Assets<eng::Image>>();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<postcards::PhotoTaken>();
        app.collect<economy::Earn>().collect<feedback::Stamp>().collect<common::PlaySfx>();
        app.add_plugins(zerorivazi::ZerorivaziPlugin{});
    }
    zerorivazi::Zerorivazi& photo_app() { return *app.world().resource_mut<zerorivazi::Zerorivazi>(); }
    zerorivazi::Profile& profile() { return *app.world().resource_mut<zerorivazi::Profile>(); }
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }

    // A judged photo, as the judge leaves it, with `dg_posts` already raised.
    void arm(std::string caption, std::uint32_t likes, std::uint32_t new_followers, bool themed = false) {
        stats().dg_posts += 1;
        zerorivazi::Zerorivazi& z = photo_app();
        z.pending_card = zerorivazi::Card{std::move(caption), {}, {{"@oma_dorvel", "lovely, dear"}}};
        z.card_timer = 3.0f;
        z.likes = likes;
        z.new_followers = new_followers;
        z.themed = themed;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        app.world().query<const eng::ui::Text&>().each([&](const eng::ui::Text& t) { out.push_back(t.text); });
        return out;
    }
    std::size_t cards() { return app.world().query<const zerorivazi::PostCard&>().count(); }

    // The camera at eye height over the origin, looking along -z.
    void add_camera() {
        app.world().spawn(common::MainCamera{},
                          eng::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.0f, 0.0f))});
    }
    void photo() { app.world().resource_mut<eng::Messages<postcards::PhotoTaken>>()->write({}); }
};

struct OwnSaves {
    test::TempSaves saves;
};

// The photo app on a saves folder of its own, playing the first world.
struct PostsApp : OwnSaves, PhotoApp {
    std::filesystem::path dir() const { return saves.dir / "zerorivazi" / "quillmoor"; }
};

eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

void write_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
    std::filesystem::create_directories(path.parent_path());
    const auto png = eng::encode_png(eng::Picture::filled(w, h, {200, 10, 10, 255}), eng::PngChannels::Rgb);
    ASSERT_TRUE(png);
    ASSERT_TRUE(eng::os::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
}

std::vector<std::string> file_lines(const std::filesystem::path& path) {
    const auto text = eng::os::read_file(path);
    std::vector<std::string> out;
    if (!text) return out;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        out.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return out;
}

TEST(ZerorivaziPosts, SavedPostsLoadBackAtTheFirstFrame) {
    PostsApp t;
    std::string text = "12|340|two cows\nx|1|bad\n11|5\n+10|+7|plus signs\n";
    for (int i = 9; i >= 1; --i) text += fmt::format("{}|1|old {}\n", i, i);
    ASSERT_TRUE(eng::os::create_dirs(t.dir()));
    ASSERT_TRUE(eng::os::write_file_atomic(t.dir() / "posts.txt", text));
    write_png(t.dir() / "post_12.png", 256, 144);
    ASSERT_TRUE(eng::os::write_file_atomic(t.dir() / "post_10.png", "not a png"));
    t.app.update();

    const zerorivazi::Profile& p = t.profile();
    EXPECT_TRUE(p.loaded);
    // Nine lines are read, the bad ones among them skipped.
    std::vector<std::uint32_t> numbers;
    for (const ProfilePost& post : p.posts) numbers.push_back(post.number);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{12, 10, 9, 8, 7, 6, 5}));
    EXPECT_EQ(p.posts[0].likes, 340u);
    EXPECT_EQ(p.posts[0].caption, "two cows");
    EXPECT_TRUE(p.posts[0].picture);
    EXPECT_FALSE(p.posts[1].picture);  // not a PNG
    EXPECT_FALSE(p.posts[2].picture);  // no file

    // It works once.
    t.profile().posts.clear();
    t.app.frames(2);
    EXPECT_TRUE(t.profile().posts.empty());
}

TEST(ZerorivaziPosts, MissingFileLeavesAnEmptyProfile) {
    PostsApp t;
    t.app.update();
    EXPECT_TRUE(t.profile().loaded);
    EXPECT_TRUE(t.profile().posts.empty());
}

TEST(ZerorivaziPosts, PublishingThreeSecondsLaterWritesThePostAndItsPicture) {
    PostsApp t;
    t.app.update();
    t.arm("a cow. that's it. that's the post", 1000, 125, true);
    t.profile().frames.push_back(std::make_shared<const eng::Picture>(eng::Picture::filled(800, 450, {1, 2, 3, 4})));
    t.profile().frames.push_back(std::make_shared<const eng::Picture>(eng::Picture::filled(1600, 900, {50, 60, 70, 255})));
    t.app.frames(29);
    EXPECT_EQ(t.cards(), 0u) << "not yet: 3 s on the game clock";
    t.app.frames(3);
    ASSERT_EQ(t.cards(), 1u);

    const zerorivazi::Profile& p = t.profile();
    ASSERT_EQ(p.posts.size(), 1u);
    EXPECT_EQ(p.posts[0].number, 1u);
    EXPECT_TRUE(p.posts[0].picture);
    EXPECT_TRUE(p.frames.empty());
    EXPECT_EQ(file_lines(t.dir() / "posts.txt"), (std::vector<std::string>{"1|1000|a cow. that's it. that's the post"}));
    const auto bytes = eng::os::read_file(t.dir() / "post_1.png");
    ASSERT_TRUE(bytes);
    const auto picture =
        eng::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 256u);
    EXPECT_EQ(picture->height, 144u);
    EXPECT_EQ(picture->pixel(10, 10)[0], 50);  // the newest frame

    EXPECT_EQ(t.stats().followers, 125u);
    EXPECT_EQ(t.app.collected<feedback::Stamp>().size(), 1u);
    ASSERT_EQ(t.app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(t.app.collected<common::PlaySfx>()[0].sound, common::Sfx::Pop);
    const std::vector<std::string> texts = t.texts();
    for (const std::string& wanted : {std::string("ZERORIVAZI"), std::string("@you"),
                                     std::string("a cow. that's it. that's the post"), std::string("1000 LIKES"),
                                     std::string("+125 followers (125)"), std::string("@oma_dorvel"),
                                     std::string("lovely, dear")}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << wanted;
    }
    const bool theme_line = std::any_of(texts.begin(), texts.end(),
                                        [](const std::string& s) { return s.rfind("TODAY'S THEME: ", 0) == 0; });
    EXPECT_TRUE(theme_line);

    // The card goes after 7.5 s on screen, at most 0.05 s a frame.
    t.app.frames(140);
    EXPECT_EQ(t.cards(), 1u);
    t.app.frames(12);
    EXPECT_EQ(t.cards(), 0u);
}

TEST(ZerorivaziPosts, WithoutAFrameThePostHasNoPicture) {
    PostsApp t;
    t.app.update();
    t.arm("is this... the floor?", 2, 0);
    t.app.frames(32);
    ASSERT_EQ(t.profile().posts.size(), 1u);
    EXPECT_FALSE(t.profile().posts[0].picture);
    EXPECT_FALSE(std::filesystem::exists(t.dir() / "post_1.png"));
    EXPECT_EQ(file_lines(t.dir() / "posts.txt").size(), 1u);
}

TEST(ZerorivaziPosts, TheTenthPostDropsTheOldestAndItsPicture) {
    PostsApp t;
    t.app.update();
    for (int i = 0; i < 10; ++i) {
        t.arm(fmt::format("post {}", i + 1), 10, 1);
        t.profile().frames.push_back(std::make_shared<const eng::Picture>(eng::Picture::filled(320, 180, {9, 9, 9, 255})));
        t.app.frames(32);
    }
    ASSERT_EQ(t.profile().posts.size(), 9u);
    EXPECT_EQ(t.profile().posts.front().number, 10u);
    EXPECT_EQ(t.profile().posts.back().number, 2u);
    EXPECT_FALSE(std::filesystem::exists(t.dir() / "post_1.png"));
    EXPECT_TRUE(std::filesystem::exists(t.dir() / "post_2.png"));
    const std::vector<std::string> lines = file_lines(t.dir() / "posts.txt");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.front(), "10|10|post 10");
    EXPECT_EQ(t.cards(), 1u) << "a new post replaces the card on screen";
}

// One run of the game on one world: a world switch starts the game anew, so each run gets
// a fresh save context on the same folder.
struct WorldRun : PhotoApp {
    WorldRun(const test::TempSaves& saves, const std::string& file, std::uint32_t made) {
        saves.write("current_world.txt", file);
        save::reset_context(saves.dir);
        stats().dg_posts = made;
        app.update();
    }
    // Posts a photo whose picture is filled with `red`.
    void post(std::string caption, std::uint8_t red) {
        arm(std::move(caption), 10, 1);
        profile().frames.push_back(std::make_shared<const eng::Picture>(eng::Picture::filled(320, 180, {red, 7, 7, 255})));
        app.frames(32);
    }
    // Caption and the red of the picture shown, newest first; -1 without a picture.
    std::vector<std::pair<std::string, int>> shown() {
        std::vector<std::pair<std::string, int>> out;
        const auto& images = *app.world().resource<eng::Assets<eng::Image>>();
        for (const ProfilePost& p : profile().posts) {
            const eng::Image* image = p.picture ? images.get(*p.picture) : nullptr;
            out.emplace_back(p.caption, image && !image->data.empty() ? image->data[0] : -1);
        }
        return out;
    }
};

using Shown = std::vector<std::pair<std::string, int>>;

TEST(ZerorivaziPosts, EachWorldKeepsItsOwnPicturesAcrossSwitches) {
    test::TempSaves saves;
    {
        WorldRun first(saves, "quillmoor.sav", 0);
        first.post("first one", 200);
        first.post("first two", 201);
    }
    {
        // A new world counts its posts from 1 again: the same numbers, other files.
        WorldRun second(saves, "world_1700000000.sav", 0);
        EXPECT_TRUE(second.shown().empty()) << "a new world starts with an empty profile";
        second.post("second one", 50);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            WorldRun first(saves, "quillmoor.sav", 2);
            EXPECT_EQ(first.shown(), (Shown{{"first two", 201}, {"first one", 200}}));
        }
        {
            WorldRun second(saves, "world_1700000000.sav", 1 + round);
            if (round == 0) {
                EXPECT_EQ(second.shown(), (Shown{{"second one", 50}}));
                second.post("second two", 51);
            } else {
                EXPECT_EQ(second.shown(), (Shown{{"second two", 51}, {"second one", 50}}));
            }
        }
    }
    for (const char* file : {"quillmoor/post_1.png", "quillmoor/post_2.png", "world_1700000000/post_1.png",
                             "world_1700000000/post_2.png"}) {
        EXPECT_TRUE(saves.exists(std::string("zerorivazi/") + file)) << file;
    }
}

TEST(ZerorivaziPosts, PostsFromTheSharedFolderAreCopiedToTheWorldsThatMadeThem) {
    test::TempSaves saves;
    // The one folder of old: one world's posts 3..1 and a post 7 only a busier world made.
    saves.write("zerorivazi/posts.txt", "7|1|busy seven\n3|1|old three\n2|1|old two\n1|1|old one");
    for (const auto& [number, red] : {std::pair{7, 70}, std::pair{3, 30}, std::pair{2, 20}, std::pair{1, 10}}) {
        const auto png = eng::encode_png(eng::Picture::filled(256, 144, {std::uint8_t(red), 0, 0, 255}),
                                         eng::PngChannels::Rgb);
        ASSERT_TRUE(png);
        saves.write(fmt::format("zerorivazi/post_{}.png", number),
                    std::string(reinterpret_cast<const char*>(png->data()), png->size()));
    }
    const std::string shared_list = saves.read("zerorivazi/posts.txt");
    {
        WorldRun fresh(saves, "world_1800000000.sav", 0);
        EXPECT_TRUE(fresh.shown().empty()) << "a world that never posted owns none of them";
    }
    {
        WorldRun old(saves, "quillmoor.sav", 3);
        EXPECT_EQ(old.shown(), (Shown{{"old three", 30}, {"old two", 20}, {"old one", 10}}));
        // Its own posts push its copies out, never the shared pictures.
        for (int i = 0; i < 9; ++i) old.post(fmt::format("new {}", i), 99);
        EXPECT_EQ(old.profile().posts.back().caption, "new 0");
        EXPECT_FALSE(saves.exists("zerorivazi/quillmoor/post_3.png"));
    }
    {
        WorldRun busy(saves, "world_1600000000.sav", 9);
        EXPECT_EQ(busy.shown(), (Shown{{"busy seven", 70}, {"old three", 30}, {"old two", 20}, {"old one", 10}}));
    }
    {
        WorldRun old(saves, "quillmoor.sav", 12);
        EXPECT_EQ(old.shown().size(), 9u) << "its own list, not the shared one again";
        EXPECT_EQ(old.shown().front(), (std::pair<std::string, int>{"new 8", 99}));
    }
    EXPECT_EQ(saves.read("zerorivazi/posts.txt"), shared_list);
    for (int number : {7, 3, 2, 1}) EXPECT_TRUE(saves.exists(fmt::format("zerorivazi/post_{}.png", number))) << number;
}

TEST(ZerorivaziPosts, FollowersPaySponsorsAndNeverWrap) {
    struct Case { std::uint32_t before, gained, after; std::vector<std::int64_t> paid; };
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    for (const Case& c : {Case{95, 425, 520, {50, 150}}, Case{10, 80, 90, {}}, Case{kMax - 3, 10, kMax, {}}}) {
        SCOPED_TRACE(c.before);
        PostsApp t;
        t.app.update();
        t.stats().followers = c.before;
        t.arm("x", 8 * c.gained, c.gained);
        t.app.frames(32);
        EXPECT_EQ(t.stats().followers, c.after);
        std::vector<std::int64_t> paid;
        for (const economy::Earn& e : t.app.collected<economy::Earn>()) {
            EXPECT_EQ(e.reason, "ZERORIVAZI SPONSOR");
            paid.push_back(e.amount);
        }
        EXPECT_EQ(paid, c.paid);
        const auto& stamps = t.app.collected<feedback::Stamp>();
        ASSERT_EQ(stamps.size(), c.paid.size());
        if (!stamps.empty()) {
            EXPECT_EQ(stamps[0].text, "100 FOLLOWERS! SPONSORED BY DORVEL COLA");
        }
    }
}

// The judge reads what the world holds: the herds' cows, the trees on fire and the storm's
// lightning and rainbow, each only when it is really there.
TEST(ZerorivaziPosts, TheJudgeSeesTheWorldsCowsFiresAndStorm) {
    const auto strike = [](float age) {
        storms::Storm s;
        s.clock = 100.0f;
        s.last_strike = 100.0f - age;
        return s;
    };
    // 400 m ahead, its top well inside the cone.
    const auto rainbow = [](float left) {
        storms::Storm s;
        s.rainbow = storms::RainbowState{{0.0f, 0.0f, -400.0f}, {1.0f, 0.0f, 0.0f}, storms::kRainbowRadius, left};
        return s;
    };
    struct Case {
        std::string name;
        std::function<void(eng::World&)> set;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases{
        {"nothing", [](eng::World&) {}, {}},
        {"a cow", [](eng::World& w) { w.spawn(props::Cow{}, at({0.0f, 1.0f, -30.0f})); }, {"COWS"}},
        {"a burning tree", [](eng::World& w) { w.spawn(fires::Burning{}, at({5.0f, 4.0f, -60.0f})); }, {"FIRE"}},
        {"a tree not burning", [](eng::World& w) { w.spawn(at({5.0f, 4.0f, -60.0f})); }, {}},
        {"a strike just now", [&](eng::World& w) { w.insert_resource(strike(0.3f)); }, {"LIGHTNING"}},
        {"a strike a while ago", [&](eng::World& w) { w.insert_resource(strike(5.0f)); }, {}},
        {"a rainbow up", [&](eng::World& w) { w.insert_resource(rainbow(100.0f)); }, {"RAINBOW"}},
        {"a rainbow still due", [&](eng::World& w) { w.insert_resource(rainbow(-1.0f)); }, {}},
        {"all at once",
         [&](eng::World& w) {
             w.spawn(props::Cow{}, at({0.0f, 1.0f, -30.0f}));
             w.spawn(fires::Burning{}, at({5.0f, 4.0f, -60.0f}));
             storms::Storm s = rainbow(100.0f);
             s.clock = 100.0f;
             s.last_strike = 99.9f;
             w.insert_resource(s);
         },
         {"COWS", "FIRE", "LIGHTNING", "RAINBOW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostsApp t;
        t.add_camera();
        c.set(t.app.world());
        t.photo();
        t.app.update();
        ASSERT_EQ(t.photo_app().recent.size(), 1u);
        EXPECT_EQ(t.photo_app().recent.back(), c.labels);
    }
}

// The pet, the gnomes and the island's attractions come from their own modules: each counts
// once it is really there and in view, and not before.
TEST(ZerorivaziPosts, TheJudgeSeesThePetTheGnomesAndTheAttractions) {
    const auto kite = [](bool up) {
        kites::Kite k;
        k.kite_pos = glm::vec3(10.0f, 30.0f, -80.0f);
        if (up) k.flying = std::make_pair(eng::Entity{}, eng::Entity{});
        return k;
    };
    // A circuit behind the camera but for the point `ahead`, 100 m in front: only the first
    // point and every 20th after it are looked at. None: the coaster is not set up yet.
    const auto coaster = [](std::uint32_t ride_state, std::optional<std::size_t> ahead) {
        coaster::Coaster c;
        c.ride_state = ride_state;
        if (ahead) {
            coaster::Track track;
            track.points.assign(41, glm::vec3(0.0f, 2.0f, 100.0f));
            track.points[*ahead] = glm::vec3(0.0f, 8.0f, -100.0f);
            c.track = std::move(track);
        }
        return c;
    };
    const auto beach = [](std::uint8_t stage) {
        sandcastles::Sandcastles s;
        sandcastles::Castle far;
        far.position = {0.0f, 0.0f, -40.0f};  // finished, but beyond 25 m
        far.stage = 5;
        sandcastles::Castle near;
        near.position = {1.0f, 1.6f, -12.0f};
        near.stage = stage;
        s.castles = {far, near};
        return s;
    };
    const auto garden = [](std::optional<std::uint8_t> stage) {
        garden::Garden g;
        garden::Bed bed;
        bed.position = {0.0f, 1.4f, -15.0f};
        if (stage) bed.plant = garden::Plant{4, 0.0f, *stage, false, false};
        g.beds = {bed};
        return g;
    };
    const auto carousel = [](bool built) {
        cowrousel::Cowrousel c;
        if (built) c.position = glm::vec3(0.0f, -0.5f, -25.0f);
        return c;
    };
    struct Case {
        std::string name;
        std::function<void(eng::World&)> set;
        std::vector<std::string> labels;
        std::string caption;
    };
    const std::string floor = "is this... the floor?";
    const std::vector<Case> cases{
        {"the pet ahead", [](eng::World& w) { w.spawn(pets::Pet{}, at({2.0f, 1.0f, -12.0f})); }, {"PET"}, "the best one"},
        {"the pet too far", [](eng::World& w) { w.spawn(pets::Pet{}, at({0.0f, 1.0f, -40.0f})); }, {}, floor},
        {"a gnome ahead", [](eng::World& w) { w.spawn(gnomes::Gnome{}, at({0.0f, 0.0f, -20.0f})); }, {"GNOME"},
         "found him. he knows"},
        {"a gnome behind", [](eng::World& w) { w.spawn(gnomes::Gnome{}, at({0.0f, 0.0f, 20.0f})); }, {}, floor},
        {"a kite up", [&](eng::World& w) { w.insert_resource(kite(true)); }, {"KITE"}, "go fly a kite (I did)"},
        {"a kite on the ground", [&](eng::World& w) { w.insert_resource(kite(false)); }, {}, floor},
        {"the coaster mid-ride", [&](eng::World& w) { w.insert_resource(coaster(1, 20)); }, {"COASTER"},
         "mid-ride selfie. regret nothing"},
        {"the coaster at the station", [&](eng::World& w) { w.insert_resource(coaster(2, 40)); }, {"COASTER"},
         "the dorvelator. it's not dorvel"},
        {"the coaster between looked-at points", [&](eng::World& w) { w.insert_resource(coaster(1, 19)); }, {},
         floor},
        {"the coaster not set up", [&](eng::World& w) { w.insert_resource(coaster(1, std::nullopt)); }, {}, floor},
        {"a sandcastle with its walls", [&](eng::World& w) { w.insert_resource(beach(3)); }, {"SANDCASTLE"},
         "built this. no regrets. the sea has regrets"},
        {"a sandcastle just begun", [&](eng::World& w) { w.insert_resource(beach(2)); }, {}, floor},
        {"a ripe crop", [&](eng::World& w) { w.insert_resource(garden(4)); }, {"GIANT VEG"},
         "grew this myself. no, it's not photoshopped. yes, it's heavy"},
        {"a crop still growing", [&](eng::World& w) { w.insert_resource(garden(3)); }, {}, floor},
        {"an empty bed", [&](eng::World& w) { w.insert_resource(garden(std::nullopt)); }, {}, floor},
        {"the carousel standing", [&](eng::World& w) { w.insert_resource(carousel(true)); }, {"CAROUSEL"},
         "the cows go round. i go round. we're all going round"},
        {"the carousel not built", [&](eng::World& w) { w.insert_resource(carousel(false)); }, {}, floor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostsApp t;
        t.add_camera();
        c.set(t.app.world());
        t.photo();
        t.app.update();
        ASSERT_EQ(t.photo_app().recent.size(), 1u);
        EXPECT_EQ(t.photo_app().recent.back(), c.labels);
        ASSERT_TRUE(t.photo_app().pending_card);
        EXPECT_EQ(t.photo_app().pending_card->caption, c.caption);
        ASSERT_EQ(t.photo_app().pending_card->scores.size(), c.labels.size());
        for (const auto& [label, points] : t.photo_app().pending_card->scores) EXPECT_GT(points, 0u) << label;
    }
}

}  // namespace
