// The fair's games: having a go at a stall, the High Striker's swings, the Duck Gallery's
// ducks and its end, and the HUD chip's line.
#include <gtest/gtest.h>

#include <string>

#include "fair/systems.h"
#include "support/app.h"

namespace {

using fair::Fair;

Fair striker_fair() {
    Fair f;
    f.striker_position = glm::vec3(10.0f, 2.0f, 5.0f);
    f.puck = eng::Entity{};
    return f;
}

Fair gallery_fair(std::vector<float> phases = {0.0f}, std::uint64_t row = 0) {
    Fair f;
    f.gallery_position = glm::vec3(0.0f);
    f.gallery_facing = {0.0f, 0.0f, 1.0f};
    f.gallery_time_left = 20.0f;
    for (const float p : phases) f.ducks.push_back({eng::Entity{}, row, p, true});
    return f;
}

// A ray from 10 m in front of where duck 0 will be after `dt`, turned `angle` off it.
std::pair<glm::vec3, glm::vec3> aim_off(const Fair& f, float dt, float angle) {
    const float elapsed = 20.0f - (*f.gallery_time_left - dt);
    const glm::vec3 target =
        fair::duck_spot(*f.gallery_position, f.gallery_facing, f.ducks[0], elapsed) + glm::vec3(0.0f, 0.2f, 0.0f);
    const glm::vec3 from = target + glm::vec3(0.0f, 0.0f, 10.0f);
    return {from, glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::vec3(0.0f, 0.0f, -1.0f)};
}

}  // namespace

TEST(FairStalls, PicksTheStallInReachAndTakesItsPrice) {
    Fair f = striker_fair();
    f.gallery_position = *f.striker_position + glm::vec3(7.0f, 0.0f, 0.0f);
    const glm::vec3 between = *f.striker_position + glm::vec3(3.5f, 5.0f, 0.0f);
    EXPECT_EQ(fair::stall_at(f, between), fair::Stall::Striker) << "3.5 m from both: the High Striker";
    EXPECT_EQ(fair::stall_at(f, *f.gallery_position + glm::vec3(0.0f, 0.0f, 3.5f)), fair::Stall::Gallery);
    EXPECT_EQ(fair::stall_at(f, *f.gallery_position + glm::vec3(0.0f, 0.0f, 3.6f)), fair::Stall::None);

    struct Case {
        const char* what;
        fair::Stall stall;
        std::int64_t money;
        fair::Go expect;
        std::int64_t left;
    };
    for (const Case& c : {Case{"the High Striker with $10", fair::Stall::Striker, 10, fair::Go::Started, 8},
                          Case{"the High Striker with $1", fair::Stall::Striker, 1, fair::Go::Refused, 1},
                          Case{"the gallery with exactly $3", fair::Stall::Gallery, 3, fair::Go::Started, 0},
                          Case{"the gallery with $2", fair::Stall::Gallery, 2, fair::Go::Refused, 2}}) {
        Fair g = f;
        economy::Stats stats;
        stats.money = c.money;
        EXPECT_EQ(fair::pay_for(g, stats, c.stall), c.expect) << c.what;
        EXPECT_EQ(stats.money, c.left) << c.what;
        const bool started = c.expect == fair::Go::Started;
        if (c.stall == fair::Stall::Striker) {
            EXPECT_EQ(g.striker_clock.has_value(), started) << c.what;
            if (started) {
                EXPECT_EQ(g.swings_left, 3u);
            }
        } else {
            EXPECT_EQ(g.gallery_time_left.has_value(), started) << c.what;
            EXPECT_EQ(stats.gallery_goes, started ? 1u : 0u) << c.what;
        }
    }

    // While a game runs or its puck still flies, neither stall takes a go.
    Fair flying = f;
    flying.puck_height = 2.0f;
    EXPECT_EQ(fair::stall_at(flying, between), fair::Stall::None);
    Fair shooting = f;
    shooting.gallery_time_left = 4.0f;
    EXPECT_EQ(fair::stall_at(shooting, between), fair::Stall::None);
}

TEST(FairStriker, StampsTheWordByTheWholeScoreAndTheRoundedNumber) {
    struct Case {
        float percent;
        const char* expect;
    };
    for (const Case& c : {Case{30.6f, "WEAKLING (31%)"}, Case{55.9f, "NOT BAD FOR A TOURIST (56%)"},
                          Case{56.0f, "STRONG-ISH (56%)"}, Case{80.99f, "STRONG-ISH (81%)"},
                          Case{81.0f, "SO CLOSE (81%)"}, Case{0.0f, "WEAKLING (0%)"}})
        EXPECT_EQ(fair::swing_stamp(static_cast<std::uint32_t>(c.percent), c.percent), c.expect) << c.percent;

    // A puck that tops out at 30.6 % scores 30.
    Fair f = striker_fair();
    f.swings_left = 3;
    f.puck_height = 0.306f * 6.0f;
    f.puck_speed = 0.0f;
    economy::Stats stats;
    const fair::StrikerStep s = fair::step_striker(f, stats, 0.0f, false);
    ASSERT_TRUE(s.ended);
    EXPECT_EQ(s.ended->score, 30u);
    EXPECT_EQ(s.ended->stamp, "WEAKLING (31%)");
    EXPECT_EQ(stats.striker_best, 30u);
    EXPECT_EQ(f.swings_left, 2u);
    EXPECT_TRUE(f.striker_clock.has_value()) << "the meter starts again";
}

TEST(FairStriker, SwingsRiseWithTheMeterAndTheBellEndsTheGame) {
    const float dt = 1.0f / 60.0f;
    struct Case {
        const char* what;
        float clock;  // the meter's time when the click lands
        bool bell;
        std::uint32_t score_at_least, score_at_most;
        bool ends_at_once;
    };
    for (const Case& c : {Case{"at the top of the meter", 0.9f, true, 100, 100, false},
                          Case{"at the top of its way back", 2.7f, true, 100, 100, false},
                          Case{"at the bottom", 0.0f, false, 0, 0, true},
                          Case{"half-way up", 0.45f, false, 49, 56, false}}) {
        Fair f = striker_fair();
        f.striker_clock = c.clock;
        f.swings_left = 3;
        economy::Stats stats;
        std::optional<fair::SwingEnd> end;
        fair::StrikerStep s = fair::step_striker(f, stats, 0.0f, true);
        EXPECT_TRUE(s.swung) << c.what;
        if (s.ended) end = s.ended;
        EXPECT_EQ(end.has_value(), c.ends_at_once) << c.what;
        float highest = 0.0f;
        for (int i = 0; i < 200 && !end; ++i) {
            s = fair::step_striker(f, stats, dt, false);
            highest = std::max(highest, s.puck_rise);
            if (s.ended) end = s.ended;
        }
        ASSERT_TRUE(end) << c.what;
        EXPECT_LE(highest, 6.0f) << "the puck never shows above the bell";
        EXPECT_EQ(end->bell, c.bell) << c.what;
        EXPECT_GE(end->score, c.score_at_least) << c.what;
        EXPECT_LE(end->score, c.score_at_most) << c.what;
        if (c.bell) {
            EXPECT_EQ(end->stamp, "DING DING DING! A PLUSH TOY!");
            EXPECT_TRUE(end->closing);
            EXPECT_EQ(f.swings_left, 0u) << "a bell ends the game with swings left";
            EXPECT_FALSE(f.striker_clock.has_value());
            EXPECT_EQ(stats.striker_bells, 1u);
            EXPECT_EQ(stats.plushies, 1u);
            EXPECT_EQ(stats.striker_best, 100u);
        } else {
            EXPECT_FALSE(end->closing) << c.what;
            EXPECT_EQ(f.swings_left, 2u);
        }
    }
}

TEST(FairStriker, ThreeSwingsThenOneClosingNotice) {
    Fair f = striker_fair();
    economy::Stats stats;
    stats.money = 2;
    ASSERT_EQ(fair::pay_for(f, stats, fair::Stall::Striker), fair::Go::Started);
    stats.striker_best = 77;
    int closing = 0, swings = 0;
    for (int frame = 0; frame < 2000 && (f.striker_clock || f.puck_height); ++frame) {
        const bool click = f.striker_clock && *f.striker_clock > 0.2f;
        const fair::StrikerStep s = fair::step_striker(f, stats, 1.0f / 60.0f, click);
        swings += s.swung ? 1 : 0;
        if (s.ended && s.ended->closing) ++closing;
    }
    EXPECT_EQ(swings, 3);
    EXPECT_EQ(closing, 1);
    EXPECT_EQ(f.swings_left, 0u);
    EXPECT_FALSE(f.striker_clock.has_value()) << "the meter stops";
    EXPECT_EQ(stats.striker_best, 77u) << "a weaker game keeps the best";
    EXPECT_EQ(fair::stall_at(f, *f.striker_position), fair::Stall::Striker) << "the next go costs $2 again";
}

TEST(FairStriker, GamesHoldThePunchOffWhileTheyRun) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.with_shared_messages();
    app.with_key_and_mouse_state();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<economy::Stats>();
    app.init_resource<common::UiFocus>();
    app.init_resource<camera::CamRig>();
    app.insert_resource(player::PlayerState{});
    app.insert_resource(worldgen::IslandLayout{});
    app.add_plugins(fair::FairPlugin{});
    for (const bool gallery : {false, true}) {
        Fair f = gallery ? gallery_fair() : striker_fair();
        if (!gallery) f.striker_clock = 0.0f;
        f.ducks.clear();
        app.world().insert_resource(f);
        app.world().resource_mut<player::PlayerState>()->punch_cooldown = 0.0f;
        app.frames(3);
        EXPECT_GE(app.world().resource<player::PlayerState>()->punch_cooldown, 0.3f) << (gallery ? "gallery" : "striker");
    }
}

TEST(FairGallery, DucksStartSpacedAlongTheirRails) {
    Fair f = gallery_fair({0.0f, 0.2f, 0.4f, 0.6f, 0.8f});
    const glm::vec3 r{1.0f, 0.0f, 0.0f};  // facing +z: the player's right is +x
    const float s[] = {-2.0f, -1.2f, -0.4f, 0.4f, 1.2f};
    for (std::uint64_t row = 0; row < 2; ++row)
        for (std::size_t j = 0; j < 5; ++j) {
            fair::TinDuck d = f.ducks[j];
            d.row = row;
            const glm::vec3 p = fair::duck_spot(glm::vec3(0.0f), f.gallery_facing, d, 0.0f);
            const glm::vec3 expect = -s[j] * r + glm::vec3(0.0f, row == 0 ? 2.17f : 1.27f, -0.6f);
            EXPECT_NEAR(glm::distance(p, expect), 0.0f, 1e-4f) << "row " << row << " duck " << j;
        }
    // The rows run opposite ways and wrap round their rails.
    const fair::TinDuck up{eng::Entity{}, 0, 0.9f, true}, down{eng::Entity{}, 1, 0.05f, true};
    const glm::vec3 a = fair::duck_spot(glm::vec3(0.0f), f.gallery_facing, up, 1.0f);
    const glm::vec3 b = fair::duck_spot(glm::vec3(0.0f), f.gallery_facing, down, 1.0f);
    EXPECT_GE(a.x, -2.0f);
    EXPECT_LE(a.x, 2.0f);
    EXPECT_GE(b.x, -2.0f);
    EXPECT_LE(b.x, 2.0f);
}

TEST(FairGallery, HitsOnlyWithinTheConeAndStandsThemAllUpAgain) {
    const float dt = 1.0f / 60.0f;
    struct Case {
        float angle;
        bool hit;
    };
    for (const Case& c : {Case{0.0f, true}, Case{0.034f, true}, Case{0.036f, false}, Case{-0.036f, false}}) {
        Fair f = gallery_fair({0.0f, 0.5f});
        economy::Stats stats;
        std::vector<glm::vec3> spots;
        const fair::GalleryStep s = fair::step_gallery(f, stats, dt, aim_off(f, dt, c.angle), spots);
        EXPECT_TRUE(s.shot);
        EXPECT_EQ(s.hit, c.hit) << c.angle;
        EXPECT_EQ(f.ducks_hit, c.hit ? 1u : 0u) << c.angle;
        EXPECT_EQ(f.ducks[0].standing, !c.hit) << c.angle;
    }
    // The last standing duck down: all stand again in the same frame.
    Fair f = gallery_fair({0.0f, 0.5f});
    f.ducks[1].standing = false;
    f.ducks_hit = 5;
    economy::Stats stats;
    std::vector<glm::vec3> spots;
    fair::step_gallery(f, stats, dt, aim_off(f, dt, 0.0f), spots);
    EXPECT_EQ(f.ducks_hit, 6u);
    EXPECT_TRUE(f.ducks[0].standing && f.ducks[1].standing);
}

TEST(FairGallery, EndsWithItsStampPayAndBest) {
    struct Case {
        std::uint32_t hit, best;
        const char* stamp;
        bool plush;
        std::int64_t pay;
        std::uint32_t best_after;
    };
    for (const Case& c : {Case{10, 0, "10 DUCKS! A PLUSH TOY!", true, 20, 10},
                          Case{9, 8, "9 DUCKS  NEW BEST", false, 18, 9}, Case{9, 9, "9 DUCKS", false, 18, 9},
                          Case{0, 0, "0 DUCKS", false, 0, 0}, Case{12, 30, "12 DUCKS! A PLUSH TOY!", true, 24, 30}}) {
        Fair f = gallery_fair();
        f.gallery_time_left = 0.01f;
        f.ducks_hit = c.hit;
        economy::Stats stats;
        stats.gallery_best = c.best;
        std::vector<glm::vec3> spots;
        const fair::GalleryStep s = fair::step_gallery(f, stats, 0.02f, std::nullopt, spots);
        ASSERT_TRUE(s.ended) << c.hit;
        EXPECT_EQ(s.ended->stamp, c.stamp);
        EXPECT_EQ(s.ended->plush, c.plush) << c.hit;
        EXPECT_EQ(s.ended->pay, c.pay) << c.hit;
        EXPECT_EQ(stats.gallery_best, c.best_after) << c.hit;
        EXPECT_EQ(stats.plushies, c.plush ? 1u : 0u) << c.hit;
        EXPECT_FALSE(f.gallery_time_left.has_value());
    }
}

TEST(FairGallery, AClickInTheLastFrameStillCounts) {
    const float dt = 1.0f / 60.0f;
    Fair f = gallery_fair({0.3f});
    f.gallery_time_left = 0.5f * dt;
    economy::Stats stats;
    std::vector<glm::vec3> spots;
    const fair::GalleryStep s = fair::step_gallery(f, stats, dt, aim_off(f, dt, 0.0f), spots);
    EXPECT_TRUE(s.hit);
    ASSERT_TRUE(s.ended);
    EXPECT_EQ(s.ended->hit, 1u);
    EXPECT_EQ(s.ended->pay, 2);
}

TEST(FairChip, ShowsTheMeterThePuckAndTheGallery) {
    economy::Stats stats;
    stats.gallery_best = 7;
    const std::string dashes(14, '-'), hashes(14, '#');
    struct Case {
        const char* what;
        std::function<void(Fair&)> set;
        std::optional<std::string> expect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"meter at 0", [](Fair& f) { f.striker_clock = 0.0f; },
              "HIGH STRIKER  [" + dashes + "]  left button!  (3 swings left)"},
             {"meter at 0.9 s", [](Fair& f) { f.striker_clock = 0.9f; },
              "HIGH STRIKER  [" + hashes + "]  left button!  (3 swings left)"},
             {"meter at 1.8 s", [](Fair& f) { f.striker_clock = 1.8f; },
              "HIGH STRIKER  [" + dashes + "]  left button!  (3 swings left)"},
             {"puck flying", [](Fair& f) { f.puck_height = 1.0f; }, std::string("HIGH STRIKER  ...")},
             {"ducks", [](Fair& f) {
                  f.gallery_time_left = 19.6f;
                  f.ducks_hit = 3;
              },
              std::string("DUCK GALLERY  3 ducks   20 s   best 7   (crosshair, click)")},
             {"the last frame", [](Fair& f) { f.gallery_time_left = -0.01f; },
              std::string("DUCK GALLERY  0 ducks   0 s   best 7   (crosshair, click)")},
             {"nothing running", [](Fair&) {}, std::nullopt}}) {
        Fair f;
        f.swings_left = 3;
        c.set(f);
        std::string line = "kept";
        EXPECT_EQ(fair::chip_line(f, stats, line), c.expect.has_value()) << c.what;
        EXPECT_EQ(line, c.expect.value_or("kept")) << c.what;
    }
}

namespace {

struct Touched {
    int nodes = 0, texts = 0;
};

void count_touches(eng::Query<eng::Entity, eng::Changed<eng::ui::Node>, eng::With<fair::FairChip>> nodes,
                   eng::Query<eng::Entity, eng::Changed<eng::ui::Text>, eng::With<fair::FairText>> texts,
                   eng::ResMut<Touched> touched) {
    touched->nodes += static_cast<int>(nodes.count());
    touched->texts += static_cast<int>(texts.count());
}

}  // namespace

TEST(FairChip, WritesTheUiOnlyWhenTheLineChanges) {
    test::HeadlessApp app;
    app.init_resource<economy::Stats>();
    app.init_resource<Fair>();
    app.init_resource<Touched>();
    app.add_systems(eng::Update, eng::systems<fair::update_fair_chip, count_touches>().chain());
    const eng::Entity chip = app.world().spawn(eng::ui::Node{}, fair::FairChip{});
    app.world().spawn(eng::ui::Text{std::string()}, fair::FairText{});
    app.world().get_mut<eng::ui::Node>(chip)->display = eng::ui::Display::None;
    app.frames(2);
    Touched& t = *app.world().resource_mut<Touched>();
    t = {};
    app.frames(3);
    EXPECT_EQ(t.nodes, 0) << "hidden stays hidden without a write";
    EXPECT_EQ(t.texts, 0);
    app.world().resource_mut<Fair>()->gallery_time_left = 19.6f;
    app.frames(1);
    EXPECT_EQ(t.nodes, 1);
    EXPECT_EQ(t.texts, 1);
    app.frames(3);
    EXPECT_EQ(t.nodes, 1) << "the same line writes nothing";
    EXPECT_EQ(t.texts, 1);
    app.world().resource_mut<Fair>()->gallery_time_left = 18.2f;
    app.frames(1);
    EXPECT_EQ(t.texts, 2);
    EXPECT_EQ(app.world().get<eng::ui::Node>(chip)->display, eng::ui::Display::Flex);
}
