#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "daily/daily.h"
#include "economy/economy.h"
#include "postcards/scene.h"
#include "zerorivazi/zerorivazi.h"

namespace {

using postcards::PhotoScene;
using postcards::SceneVehicle;

// The camera at head height over flat ground at 0, looking along -z at noon.
PhotoScene scene() {
    PhotoScene s;
    s.camera = {0.0f, 2.0f, 0.0f};
    s.forward = {0.0f, 0.0f, -1.0f};
    s.time_of_day = 0.5f;
    return s;
}

// `d` m ahead of the camera at its height.
glm::vec3 ahead(float d) { return {0.0f, 2.0f, -d}; }

constexpr std::size_t kNoTheme = 11;  // PET: no pet below

std::vector<std::string> labels(const std::vector<zerorivazi::PhotoSubject>& subjects) {
    std::vector<std::string> out;
    for (const auto& s : subjects) out.emplace_back(s.label);
    return out;
}

zerorivazi::Judgement judge(const PhotoScene& s, zerorivazi::Zerorivazi& app, const economy::Stats& stats,
                            std::size_t theme = kNoTheme) {
    return zerorivazi::judge(s, app, stats, theme, nullptr);
}

TEST(ZerorivaziJudge, SubjectsCaptionsAndBasesOfFixtureScenes) {
    struct Case {
        const char* name;
        PhotoScene scene;
        std::vector<std::string> labels;
        std::vector<float> bases;
        std::string caption;
    };
    std::vector<Case> cases;
    {
        PhotoScene s = scene();
        cases.push_back({"nothing", s, {}, {}, "is this... the floor?"});
    }
    {
        PhotoScene s = scene();
        s.cows = {ahead(10.0f)};
        cases.push_back({"one cow", s, {"COWS"}, {68.0f}, "a cow. that's it. that's the post"});
    }
    {
        PhotoScene s = scene();
        for (int i = 0; i < 7; ++i) s.cows.push_back(ahead(10.0f + float(i)));
        cases.push_back({"seven cows, the score capped at six", s, {"COWS"}, {208.0f}, "7 cows, all looking at me"});
    }
    {
        PhotoScene s = scene();
        s.cows = {ahead(10.0f), ahead(71.0f), {0.0f, 2.0f, 10.0f}, {30.0f, 2.0f, -10.0f}};
        cases.push_back({"cows too far, behind and aside count not", s, {"COWS"}, {68.0f},
                         "a cow. that's it. that's the post"});
    }
    {
        PhotoScene s = scene();
        s.cows = {ahead(10.0f)};
        s.gnomes = {ahead(12.0f)};
        cases.push_back({"the gnome outscores the cow", s, {"COWS", "GNOME"}, {68.0f, 220.0f},
                         "found him. he knows + a cow. that's it. that's the post"});
    }
    {
        PhotoScene s = scene();
        for (int i = 0; i < 5; ++i) s.walkers.push_back(ahead(5.0f + float(i)));
        s.carousel = postcards::SceneCarousel{true, ahead(20.0f) - glm::vec3(0.0f, 2.5f, 0.0f)};
        cases.push_back({"equal points keep the order of the tests", s, {"PEOPLE", "CAROUSEL"}, {70.0f, 70.0f},
                         "5 strangers, candid + the cows go round. i go round. we're all going round"});
    }
    {
        PhotoScene s = scene();
        s.vehicles = {SceneVehicle{ahead(20.0f), {}, 0.3f, 2, 28}};
        cases.push_back({"a helicopter idling at 0.3 is traffic", s, {"CARS"}, {8.0f}, "traffic, artistically"});
    }
    {
        PhotoScene s = scene();
        s.vehicles = {SceneVehicle{ahead(20.0f), {}, 0.31f, 2, 28}};
        cases.push_back({"a spinning rotor is a helicopter", s, {"HELICOPTER"}, {120.0f}, "whirlybird"});
    }
    {
        PhotoScene s = scene();
        s.vehicles = {SceneVehicle{ahead(20.0f), {7.0f, 0.0f, 0.0f}, 0.0f, 0, 0},
                      SceneVehicle{ahead(60.0f), {0.0f, 7.0f, 0.0f}, 0.0f, 0, 3}};
        cases.push_back({"every car in the air is a subject", s, {"AIRBORNE", "AIRBORNE"}, {260.0f, 260.0f},
                         "cars can't fly. this one didn't know + cars can't fly. this one didn't know"});
    }
    {
        PhotoScene s = scene();
        float d = 20.0f;
        for (std::uint8_t kind : {11, 27, 28}) {
            s.vehicles.push_back(SceneVehicle{ahead(d), {7.0f, 0.0f, 0.0f}, 0.0f, 0, kind});
            d += 5.0f;
        }
        cases.push_back({"the flying kinds are not airborne", s, {"CARS"}, {24.0f}, "traffic, artistically"});
    }
    {
        PhotoScene s = scene();
        s.vehicles = {SceneVehicle{ahead(20.0f), {5.0f, 0.0f, 0.0f}, 0.0f, 0, 0},
                      SceneVehicle{ahead(50.0f), {}, 0.0f, 4, 0}};
        cases.push_back({"slow hops and far cars", s, {"CARS"}, {8.0f}, "traffic, artistically"});
    }
    {
        PhotoScene s = scene();
        s.sites = {{ahead(100.0f) - glm::vec3(0.0f, 8.0f, 0.0f), 5}, {ahead(50.0f), 0}};
        cases.push_back({"the first site in view names the post", s, {"LANDMARK"}, {90.0f}, "the billboard"});
    }
    {
        PhotoScene s = scene();
        s.sites = {{ahead(300.0f) - glm::vec3(0.0f, 8.0f, 0.0f), 0}};
        cases.push_back({"a famous landmark", s, {"LANDMARK"}, {90.0f}, "the lighthouse of mild concern"});
    }
    {
        PhotoScene s = scene();
        s.sites = {{ahead(100.0f), 8}};
        cases.push_back({"a zipline top", s, {"LANDMARK"}, {90.0f}, "the ziplinetop"});
    }
    {
        PhotoScene s = scene();
        s.controlled = ahead(5.0f) - glm::vec3(0.0f, 1.0f, 0.0f);
        cases.push_back({"the player in front of the lens", s, {"SELFIE"}, {60.0f}, "me"});
    }
    {
        PhotoScene s = scene();
        s.time_of_day = 0.0f;
        s.rain = 0.5f;
        s.camera.y = 61.0f;
        cases.push_back({"a wet night from high up", s, {"NIGHT", "RAIN", "AERIAL"}, {40.0f, 50.0f, 120.0f},
                         "from up here + moody weather"});
    }
    {
        PhotoScene s = scene();
        s.time_of_day = 0.21f;
        cases.push_back({"just after sunrise", s, {"GOLDEN HOUR"}, {100.0f}, "golden hour"});
    }
    {
        PhotoScene s = scene();
        s.look = 3;
        cases.push_back({"filter 3", s, {"NOIR"}, {60.0f}, "#noir #art #cow"});
    }
    {
        PhotoScene s = scene();
        s.look = 1;
        cases.push_back({"filter 1", s, {"FILTER"}, {25.0f}, "#goldenhour"});
    }
    {
        PhotoScene s = scene();
        s.look = 10;  // 4 once taken modulo 6
        cases.push_back({"filter 10", s, {"FILTER"}, {25.0f}, "#oldphoto"});
    }
    {
        PhotoScene s = scene();
        s.storm = postcards::SceneStorm{10.0f, 9.5f, 1, 0.5f, ahead(800.0f) - glm::vec3(0.0f, 90.0f, 0.0f), 100.0f};
        s.kite = postcards::SceneKite{true, ahead(50.0f)};
        s.coaster = postcards::SceneCoaster{{ahead(500.0f), ahead(400.0f), ahead(300.0f)}, 0};
        for (int i = 0; i < 20; ++i) s.coaster->track.push_back(ahead(150.0f));
        s.sandcastles = std::vector<postcards::SceneSandcastle>{{ahead(10.0f), 2}, {ahead(12.0f), 3}};
        s.plots = std::vector<postcards::ScenePlot>{{ahead(10.0f), 0, 9}, {ahead(10.0f), 1, 4}};
        cases.push_back({"the storm, the sports, the fair and the garden", s,
                         {"LIGHTNING", "RAINBOW", "KITE", "COASTER", "SANDCASTLE", "GIANT VEG"},
                         {320.0f, 220.0f, 110.0f, 180.0f, 110.0f, 160.0f},
                         "caught the lightning. on camera. unreal + a rainbow!! (double? no. single. still.)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<zerorivazi::PhotoSubject> found = zerorivazi::find_subjects(c.scene);
        EXPECT_EQ(labels(found), c.labels);
        std::vector<float> bases;
        for (const auto& s : found) bases.push_back(s.base);
        EXPECT_EQ(bases, c.bases);
        zerorivazi::Zerorivazi app;
        EXPECT_EQ(judge(c.scene, app, economy::Stats{}).card.caption, c.caption);
    }
}

TEST(ZerorivaziJudge, NoveltyFadesOverTheLastSixPhotos) {
    PhotoScene s = scene();
    s.cows = {ahead(10.0f)};
    zerorivazi::Zerorivazi app;
    economy::Stats stats;
    std::vector<std::uint32_t> points;
    for (int i = 0; i < 8; ++i) {
        zerorivazi::Judgement j = judge(s, app, stats);
        points.push_back(j.card.scores.at(0).second);
        zerorivazi::record(std::move(j), app, stats);
    }
    // 68, 40.8, 24.48, 14.69, 10.2, then 0.15 of 68 for as long as it stays in all six.
    EXPECT_EQ(points, (std::vector<std::uint32_t>{68, 40, 24, 14, 10, 10, 10, 10}));
    EXPECT_EQ(app.recent.size(), 6u);

    // Six photos of nothing and the cow is new again.
    for (int i = 0; i < 6; ++i) zerorivazi::record(judge(scene(), app, stats), app, stats);
    EXPECT_EQ(judge(s, app, stats).card.scores.at(0).second, 68u);
}

TEST(ZerorivaziJudge, TodaysThemeTriplesAndCounts) {
    PhotoScene s = scene();
    s.cows = {ahead(10.0f)};
    s.walkers = {ahead(8.0f)};
    zerorivazi::Zerorivazi app;
    economy::Stats stats;
    zerorivazi::Judgement j = judge(s, app, stats, 0);  // COWS
    EXPECT_TRUE(j.themed);
    EXPECT_EQ(j.card.scores, (std::vector<std::pair<std::string, std::uint32_t>>{{"COWS", 204}, {"PEOPLE", 14}}));
    zerorivazi::record(std::move(j), app, stats);
    EXPECT_EQ(stats.dg_themed, 1u);
    EXPECT_TRUE(app.themed);

    zerorivazi::Judgement off = judge(s, app, stats, 5);  // SELFIE
    EXPECT_FALSE(off.themed);
    zerorivazi::record(std::move(off), app, stats);
    EXPECT_EQ(stats.dg_themed, 1u);
    EXPECT_EQ(stats.dg_posts, 2u);
}

TEST(ZerorivaziJudge, TheThemeFollowsTheDay) {
    struct Case { std::int64_t seconds; std::size_t theme; };
    for (const Case& c : {Case{-86400 * 3, 3}, Case{0, 3}, Case{86399, 3}, Case{86400, 10}, Case{86400 * 2, 5},
                          Case{86400 * 20000, (20000ull * 7 + 3) % 12}}) {
        EXPECT_EQ(zerorivazi::theme_of_day(daily::day_number_at(c.seconds)), c.theme) << c.seconds;
    }
    EXPECT_EQ(zerorivazi::THEMES[zerorivazi::theme_of_day(0)].label, "NIGHT");
    EXPECT_EQ(daily::day_number_at(-1), 0u);
    EXPECT_EQ(daily::day_number_at(86400), 1u);
}

TEST(ZerorivaziJudge, LikesFollowersAndCommentsOnAFixedSeed) {
    struct Case { std::uint32_t posts, followers; std::uint32_t likes; const char* first; const char* second; };
    for (const Case& c : {Case{0, 0, 73, "@not_impressed", "@sunset_lover88"},
                          Case{4, 1000, 264, "@cows_are_cameras", "@sunset_lover88"}}) {
        SCOPED_TRACE(c.followers);
        PhotoScene s = scene();
        s.cows = {ahead(10.0f)};
        zerorivazi::Zerorivazi app;
        economy::Stats stats;
        stats.dg_posts = c.posts;
        stats.followers = c.followers;
        std::vector<std::uint8_t> kinds;
        const zerorivazi::CommentSource say = [&](std::uint8_t kind, std::uint8_t) -> std::optional<std::string> {
            kinds.push_back(kind);
            return "nice";
        };
        const zerorivazi::Judgement j = zerorivazi::judge(s, app, stats, kNoTheme, say);
        EXPECT_EQ(j.likes, c.likes);
        EXPECT_EQ(j.new_followers, c.likes / 8);
        ASSERT_EQ(j.card.comments.size(), 2u);
        EXPECT_EQ(j.card.comments[0].handle, c.first);
        EXPECT_EQ(j.card.comments[1].handle, c.second);
        EXPECT_NE(j.card.comments[0].handle, j.card.comments[1].handle);
        ASSERT_EQ(kinds.size(), 2u);
    }
}

TEST(ZerorivaziJudge, TheGeneratorIsSeededOnceFromTheCountersBeforeThePhoto) {
    constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ull;
    PhotoScene s = scene();
    s.cows = {ahead(10.0f)};
    zerorivazi::Zerorivazi app;
    economy::Stats stats;
    stats.dg_posts = 3;
    stats.followers = 2;
    zerorivazi::record(judge(s, app, stats), app, stats);
    // The fraction for the likes, the commenters' offset and two rows.
    const std::uint64_t seeded = 0x9E3779B97F4A7AB1ull ^ 3u ^ (std::uint64_t(2) << 20);
    ASSERT_TRUE(app.rng);
    EXPECT_EQ(*app.rng, seeded + 4 * kStep);
    stats.followers = 5000;  // read only while the generator is empty
    zerorivazi::record(judge(scene(), app, stats), app, stats);
    EXPECT_EQ(*app.rng, seeded + 7 * kStep);  // a photo of nothing draws no fraction
}

TEST(ZerorivaziJudge, EmptyPhotoDrawsNoFractionYetStillPostsAndComments) {
    zerorivazi::Zerorivazi app;
    economy::Stats stats;
    stats.followers = 1000;
    int asked = 0;
    const zerorivazi::CommentSource none = [&](std::uint8_t, std::uint8_t) -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
    };
    zerorivazi::Judgement j = zerorivazi::judge(scene(), app, stats, kNoTheme, none);
    EXPECT_EQ(j.likes, 22u);  // round(0.02 x 1000 + 2)
    EXPECT_EQ(j.new_followers, 2u);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(j.card.comments.empty());
    zerorivazi::record(std::move(j), app, stats);
    EXPECT_EQ(stats.dg_posts, 1u);
    EXPECT_EQ(stats.dg_likes, 22u);
    EXPECT_EQ(stats.dg_best, 22u);
    ASSERT_TRUE(app.pending_card);
    EXPECT_EQ(app.card_timer, 3.0f);
    EXPECT_EQ(app.recent, (std::vector<std::vector<std::string>>{{}}));
}

TEST(ZerorivaziJudge, CountersSaturateInsteadOfWrapping) {
    PhotoScene s = scene();
    for (int i = 0; i < 6; ++i) s.cows.push_back(ahead(10.0f));
    zerorivazi::Zerorivazi app;
    economy::Stats stats;
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    stats.followers = kMax;
    stats.dg_likes = kMax - 5;
    stats.dg_posts = kMax;
    zerorivazi::Judgement j = judge(s, app, stats, 0);
    EXPECT_EQ(j.likes, kMax);
    EXPECT_EQ(j.new_followers, kMax / 8);
    zerorivazi::record(std::move(j), app, stats);
    EXPECT_EQ(stats.dg_likes, kMax);
    EXPECT_EQ(stats.dg_best, kMax);
    EXPECT_EQ(stats.dg_posts, kMax);
}

TEST(ZerorivaziJudge, ANewJudgementReplacesAnUnpublishedCard) {
    zerorivazi::Zerorivazi app;
    economy::Stats stats;
    PhotoScene s = scene();
    s.cows = {ahead(10.0f)};
    zerorivazi::record(judge(s, app, stats), app, stats);
    app.card_timer = 1.0f;
    zerorivazi::record(judge(scene(), app, stats), app, stats);
    ASSERT_TRUE(app.pending_card);
    EXPECT_EQ(app.pending_card->caption, "is this... the floor?");
    EXPECT_EQ(app.card_timer, 3.0f);
}

TEST(ZerorivaziJudge, CommentsSpeakTheNearestTownsCulture) {
    worldgen::IslandLayout layout;
    worldgen::Town far;
    far.centre = {500.0f, 0.0f};
    far.culture = 4;
    worldgen::Town near;
    near.centre = {30.0f, -30.0f};
    near.culture = 7;
    worldgen::Town tie = near;
    tie.culture = 2;
    layout.towns = {far, near, tie};
    PhotoScene s = scene();
    EXPECT_EQ(zerorivazi::nearest_culture(s), 0);
    s.layout = &layout;
    EXPECT_EQ(zerorivazi::nearest_culture(s), 7);
}

}  // namespace
