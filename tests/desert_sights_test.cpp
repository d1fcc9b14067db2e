// The desert's per-frame sights, driven by a car on a straight desert road: the roadrunner's
// race and the mirage.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

#include "common/common.h"
#include "desert/desert.h"
#include "desert/systems.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/desert_world.h"

namespace {

using namespace std::chrono_literals;

constexpr float kRoadX = 2000.0f;
constexpr float kRoadStart = -1000.0f;  // z at s = 0; the road runs along +z for 2000 m
constexpr float kRoadY = 10.0f;

// A car on the desert road of a small desert at noon; `step` seconds a frame.
struct DesertDrive : test::HeadlessApp {
    eng::Entity car;
    eng::Entity walker;
    float step;
    float now = 0.0f;
    glm::vec3 at{kRoadX, kRoadY + 0.5f, -800.0f};
    glm::vec3 velocity{0.0f, 0.0f, 20.0f};
    bool moving = false;  // the car moves by its velocity each frame

    explicit DesertDrive(float frame_secs, std::function<void(worldgen::IslandLayout&)> change = {},
                         std::uint64_t seed = 1337)
        : test::HeadlessApp(std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(frame_secs))),
          step(frame_secs) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<economy::Earn>();
        collect<economy::Earn>().collect<common::Notify>().collect<common::PlaySfx>().collect<common::SpawnFx>();
        worldgen::IslandLayout l = test::desert_world(kRoadY - 0.5f, seed);
        l.roads.push_back(test::road_along_z(kRoadX, kRoadStart, -kRoadStart, kRoadY));
        if (change) change(l);
        insert_resource(std::move(l));
        init_resource<economy::Stats>().init_resource<sky::SkyTint>().init_resource<sky::Weather>();
        init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(props::PropAssets{});
        sky::TimeOfDay day;
        day.time = 0.5f;
        day.speed = 0.0f;
        insert_resource(day);
        car = world().spawn(eng::GlobalTransform{}, eng::LinearVelocity{});
        walker = world().spawn(eng::GlobalTransform{});
        player::PlayerState state;
        state.vehicle = car;
        insert_resource(state);
        place();
    }

    void place() {
        world().get_mut<eng::GlobalTransform>(car)->m = eng::Transform::from_translation(at).matrix();
        world().get_mut<eng::LinearVelocity>(car)->value = velocity;
    }
    void hour(float h) { world().resource_mut<sky::TimeOfDay>()->time = h / 24.0f; }
    void leave_car() {
        auto* p = world().resource_mut<player::PlayerState>();
        p->vehicle.reset();
        p->body = walker;
    }
    void frame() {
        if (moving) at += velocity * step;
        place();
        frames(1);
        now += step;
    }
    void run(float secs) {
        for (int i = 0, n = static_cast<int>(std::lround(secs / step)); i < n; ++i) frame();
    }
    // Frames until `done` holds, at most `secs`; the seconds it took, or none.
    std::optional<float> until(float secs, const std::function<bool()>& done) {
        const float from = now;
        for (int i = 0, n = static_cast<int>(std::lround(secs / step)); i < n; ++i) {
            frame();
            if (done()) return now - from;
        }
        return std::nullopt;
    }
    std::size_t birds() { return world().query<const desert::Roadrunner&>().count(); }
};

// ---- the roadrunner ---------------------------------------------------------------------

struct RaceDrive : DesertDrive {
    explicit RaceDrive(float frame_secs, std::function<void(worldgen::IslandLayout&)> change = {})
        : DesertDrive(frame_secs, std::move(change)) {
        add_systems(eng::Update, eng::systems<desert::roadrunner_race>());
    }
};

TEST(DesertRoadrunner, ABirdComesOnlyByDayInClearAirAtRacingSpeedOnACountryRoad) {
    struct Case {
        const char* what;
        float hour, sandstorm, speed;
        bool walking, street, bird;
    };
    for (const Case& c : {Case{"noon at 20 m/s", 12, 0, 20, false, false, true},
                          Case{"06:54", 6.9f, 0, 20, false, false, false}, Case{"07:01", 7.01f, 0, 20, false, false, true},
                          Case{"18:59", 18.99f, 0, 20, false, false, true}, Case{"19:00", 19, 0, 20, false, false, false},
                          Case{"sandstorm 0.05", 12, 0.05f, 20, false, false, true},
                          Case{"sandstorm 0.06", 12, 0.06f, 20, false, false, false},
                          Case{"12 m/s", 12, 0, 12, false, false, true}, Case{"11.9 m/s", 12, 0, 11.9f, false, false, false},
                          Case{"44.9 m/s", 12, 0, 44.9f, false, false, true}, Case{"45 m/s", 12, 0, 45, false, false, false},
                          Case{"on foot", 12, 0, 20, true, false, false}, Case{"a town street", 12, 0, 20, false, true, false}}) {
        RaceDrive app(0.5f, [&](worldgen::IslandLayout& l) { l.roads[0].has_pavement = c.street ? 1 : 0; });
        app.hour(c.hour);
        app.world().resource_mut<sky::SkyTint>()->sandstorm = c.sandstorm;
        app.velocity = {0.0f, 0.0f, c.speed};
        if (c.walking) app.leave_car();
        app.run(89.5f);
        EXPECT_EQ(app.birds(), 0u) << c.what << ": not before 90 s";
        app.run(1.0f);
        EXPECT_EQ(app.birds(), c.bird ? 1u : 0u) << c.what;
    }
}

TEST(DesertRoadrunner, ItStartsTwentyFourMetresAheadOnlyWhereTheRoadLeavesRoom) {
    struct Case {
        float s;
        float dir;
        bool bird;
    };
    // The road is 2000 m long: a start must lie 10 m .. L - 60 m along it.
    for (const Case& c : {Case{1915.5f, 1, true}, Case{1916.5f, 1, false}, Case{34.5f, -1, true},
                          Case{33.5f, -1, false}, Case{500.0f, -1, true}}) {
        RaceDrive app(0.5f);
        app.at.z = kRoadStart + c.s;
        app.velocity = {0.0f, 0.0f, 20.0f * c.dir};
        // Looked at as it comes out: one starting near an end runs off it soon after.
        EXPECT_EQ(app.until(91.0f, [&] { return app.birds() == 1; }).has_value(), c.bird)
            << c.s << " m, heading " << c.dir;
    }
}

TEST(DesertRoadrunner, LaterBirdsComeTwoAndAHalfToFiveMinutesAfterTheLastAndShareTheModel) {
    RaceDrive app(0.5f);
    app.run(91.0f);
    ASSERT_EQ(app.birds(), 1u);
    const std::size_t meshes = app.world().resource<eng::Assets<eng::Mesh>>()->len();
    EXPECT_EQ(meshes, 2u);
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u) << "the first bird explains itself";
    // Slowing to a stop, the bird gives up and wanders off.
    app.velocity = {0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(app.until(10.0f, [&] { return app.birds() == 0; }));
    app.velocity = {0.0f, 0.0f, 20.0f};
    const std::optional<float> next = app.until(400.0f, [&] { return app.birds() == 1; });
    ASSERT_TRUE(next);
    EXPECT_GE(*next, 140.0f);
    EXPECT_LE(*next, 300.5f);
    EXPECT_EQ(app.world().resource<eng::Assets<eng::Mesh>>()->len(), meshes) << "the second bird builds no meshes";
    EXPECT_EQ(app.collected<common::Notify>().size(), 1u) << "explained once a run";
    EXPECT_TRUE(app.collected<economy::Earn>().empty());
}

TEST(DesertRoadrunner, ACarHoldingThirtyMetresASecondOutrunsIt) {
    RaceDrive app(1.0f / 64.0f);
    app.at.z = -900.0f;
    app.velocity = {0.0f, 0.0f, 30.0f};
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
    ASSERT_TRUE(app.until(95.0f, [&] { return app.birds() == 1; }));
    app.moving = true;
    const std::optional<float> won = app.until(22.0f, [&] { return !app.collected<economy::Earn>().empty(); });
    ASSERT_TRUE(won) << "outrun before the bird's 22 s are up";
    EXPECT_GT(*won, 2.5f);
    const economy::Earn& earn = app.collected<economy::Earn>().front();
    EXPECT_EQ(earn.reason, "FASTER THAN A BIRD");
    EXPECT_EQ(earn.amount, 30);
    EXPECT_EQ(app.world().resource<economy::Stats>()->desert & desert::kRoadrunnerOutrun, desert::kRoadrunnerOutrun);
    EXPECT_EQ(app.collected<common::Notify>().back().text, "YOU OUTRAN THE ROADRUNNER");
    // Beaten, it wanders off within 8 s.
    EXPECT_TRUE(app.until(8.5f, [&] { return app.birds() == 0; }));
    EXPECT_EQ(app.collected<economy::Earn>().size(), 1u);
}

TEST(DesertRoadrunner, AtTwentyMetresASecondTheBirdWinsAtTwentyTwoSecondsAndTootsTwice) {
    RaceDrive app(1.0f / 64.0f);
    app.at.z = -900.0f;
    ASSERT_TRUE(app.until(95.0f, [&] { return app.birds() == 1; }));
    app.moving = true;
    const std::size_t notices = app.collected<common::Notify>().size();
    const std::optional<float> won = app.until(23.0f, [&] { return app.collected<common::Notify>().size() > notices; });
    ASSERT_TRUE(won);
    EXPECT_NEAR(*won, 22.0f, 2.0f / 64.0f);
    EXPECT_EQ(app.collected<common::Notify>().back().kind, 2);
    std::vector<float> toots;
    const float win = app.now;
    while (app.now - win < 1.0f) {
        const std::size_t before = app.collected<common::PlaySfx>().size();
        app.frame();
        for (std::size_t i = before; i < app.collected<common::PlaySfx>().size(); ++i) {
            const common::PlaySfx& s = app.collected<common::PlaySfx>()[i];
            EXPECT_EQ(s.sound, common::Sfx::ClownHorn);
            EXPECT_FLOAT_EQ(s.pitch, 2.3f);
            toots.push_back(app.now - win);
        }
    }
    ASSERT_EQ(toots.size(), 2u);
    EXPECT_LE(toots[0], 1.5f / 64.0f) << "at once";
    EXPECT_GT(toots[1], 0.35f);
    EXPECT_LT(toots[1], 0.35f + 1.5f / 64.0f);
    EXPECT_TRUE(app.until(8.0f, [&] { return app.birds() == 0; })) << "gone into the desert";
    EXPECT_TRUE(app.collected<economy::Earn>().empty());
}

TEST(DesertRoadrunner, LeavingTheCarRemovesTheBirdAtOnce) {
    RaceDrive app(0.5f);
    app.run(91.0f);
    ASSERT_EQ(app.birds(), 1u);
    EXPECT_EQ(app.world().query<const desert::RoadrunnerLeg&>().count(), 2u);
    app.leave_car();
    app.run(1.0f);
    EXPECT_EQ(app.birds(), 0u);
    EXPECT_EQ(app.world().query<const desert::RoadrunnerLeg&>().count(), 0u) << "its legs go with it";
}

// ---- the mirage ---------------------------------------------------------------------------

struct MirageDrive : DesertDrive {
    eng::LogCapture log;
    explicit MirageDrive(std::function<void(worldgen::IslandLayout&)> change = {}, std::uint64_t seed = 1337)
        : DesertDrive(1.0f / 64.0f, std::move(change), seed) {
        add_systems(eng::Update, eng::systems<desert::run_mirage>());
    }
    bool sheet_visible() {
        bool shown = false;
        world().query<const eng::Visibility&, const desert::Mirage&>().each(
            [&](const eng::Visibility& v, const desert::Mirage&) { shown = v.mode != eng::Visibility::Hidden; });
        return shown;
    }
    std::size_t sightings() {
        std::size_t n = 0;
        for (const eng::LogRecord& r : log.records()) n += r.text.starts_with("[mirage] one on the road ahead at ");
        return n;
    }
    bool real_sighting() { return log.contains(eng::LogLevel::Info, "(real)"); }
};

// A world seed whose first sighting, in the run's first second, is a real puddle.
std::uint64_t seed_of_a_real_first_sighting() {
    for (std::uint64_t seed = 1;; ++seed) {
        SplitMix64 draw{7919u ^ seed ^ 0x9E3779B97F7B587Bull};
        if (draw.next_unit() < 0.1f) return seed;
    }
}

TEST(DesertMirage, ItShowsOnlyOnClearAfternoonsAheadOfAFastCarOnAStraightLevelRoad) {
    struct Case {
        const char* what;
        std::function<void(MirageDrive&)> set;
        bool shown;
    };
    const std::vector<Case> cases{
        {"noon at 20 m/s", [](MirageDrive&) {}, true},
        {"10:30", [](MirageDrive& a) { a.hour(10.5f); }, true},
        {"10:29", [](MirageDrive& a) { a.hour(10.49f); }, false},
        {"16:59", [](MirageDrive& a) { a.hour(16.99f); }, true},
        {"17:00", [](MirageDrive& a) { a.hour(17.0f); }, false},
        {"rain", [](MirageDrive& a) { a.world().resource_mut<sky::Weather>()->rain = 0.05f; }, false},
        {"sandstorm", [](MirageDrive& a) { a.world().resource_mut<sky::SkyTint>()->sandstorm = 0.05f; }, false},
        {"8 m/s", [](MirageDrive& a) { a.velocity.z = 8.0f; }, false},
        {"8.5 m/s", [](MirageDrive& a) { a.velocity.z = 8.5f; }, true},
        {"161 m from the end", [](MirageDrive& a) { a.at.z = 1000.0f - 161.0f; }, true},
        {"159 m from the end", [](MirageDrive& a) { a.at.z = 1000.0f - 159.0f; }, false},
        {"toward the start, 159 m from it", [](MirageDrive& a) { a.at.z = -1000.0f + 159.0f; a.velocity.z = -20.0f; }, false},
        {"9.9 m above the road ahead", [](MirageDrive& a) { a.at.y = kRoadY + 9.9f; }, true},
        {"10 m above it", [](MirageDrive& a) { a.at.y = kRoadY + 10.0f; }, false},
        {"on foot", [](MirageDrive& a) { a.leave_car(); }, false},
    };
    for (const Case& c : cases) {
        MirageDrive app;
        c.set(app);
        app.run(1.0f);
        EXPECT_EQ(app.sheet_visible(), c.shown) << c.what;
    }
    MirageDrive street([](worldgen::IslandLayout& l) { l.roads[0].has_pavement = 1; });
    street.run(1.0f);
    EXPECT_FALSE(street.sheet_visible()) << "a town street";
}

TEST(DesertMirage, ARoadBendingOffTheLineOfTravelHoldsASheetThatShowsButShowsNoNewOne) {
    // Straight along z, then bending so that 140 m ahead of the car, 40 m before the bend,
    // lies about 32 degrees off the line of travel (a dot product of 0.85).
    auto bent = [](worldgen::IslandLayout& l) {
        worldgen::Road& r = l.roads[0];
        r = test::road_along_z(kRoadX, kRoadStart, 0.0f, kRoadY);
        const float turn = 0.742f;  // rad
        const glm::vec3 d{std::sin(turn), 0.0f, std::cos(turn)};
        for (int i = 1; i <= 100; ++i) {
            r.points.push_back(glm::vec3{kRoadX, kRoadY, 0.0f} + d * (6.0f * static_cast<float>(i)));
            r.lengths.push_back(1000.0f + 6.0f * static_cast<float>(i));
        }
    };
    MirageDrive fresh(bent);
    fresh.at.z = -40.0f;
    fresh.run(2.0f);
    EXPECT_FALSE(fresh.sheet_visible()) << "no sheet starts off the line";

    MirageDrive held(bent);
    held.at.z = -400.0f;
    held.run(1.0f);
    ASSERT_TRUE(held.sheet_visible());
    held.at.z = -40.0f;
    held.run(2.0f);
    EXPECT_TRUE(held.sheet_visible()) << "a showing sheet holds to 0.8";
    EXPECT_EQ(held.sightings(), 1u);
}

TEST(DesertMirage, EachRiseCountsOneSightingAndTheFirstOfASaveIsExplainedOnce) {
    {
        MirageDrive app;
        app.run(3.0f);
        EXPECT_EQ(app.sightings(), 1u) << "a sheet held up counts once";
        ASSERT_FALSE(app.real_sighting()) << "the first sighting of this world is only a mirage";
        app.hour(17.0f);
        app.run(1.5f + 2.0f / 64.0f);
        EXPECT_FALSE(app.sheet_visible()) << "faded out within 1.5 s";
        app.hour(12.0f);
        app.run(2.0f);
        EXPECT_EQ(app.sightings(), 2u);
        std::size_t explained = 0;
        for (const common::Notify& n : app.collected<common::Notify>()) explained += n.text.starts_with("There's water");
        EXPECT_EQ(explained, 1u);
        EXPECT_EQ(app.world().resource<economy::Stats>()->desert & desert::kMirageExplained, desert::kMirageExplained);
    }

    MirageDrive loaded;
    loaded.world().resource_mut<economy::Stats>()->desert = desert::kMirageExplained;
    loaded.run(2.0f);
    EXPECT_EQ(loaded.sightings(), 1u);
    EXPECT_TRUE(loaded.collected<common::Notify>().empty()) << "a save that saw one is not told again";
}

TEST(DesertMirage, ARealPuddleStaysPutAndDriesAsItShould) {
    const std::uint64_t seed = seed_of_a_real_first_sighting();
    struct Case {
        const char* what;
        std::function<void(MirageDrive&)> then;
        float lasts_at_least, gone_by;
    };
    const std::vector<Case> cases{
        {"the car waits within 420 m", [](MirageDrive&) {}, 30.0f, 1e9f},
        {"the driver gets out", [](MirageDrive& a) { a.leave_car(); }, 2.9f, 3.1f},
        {"the car is 421 m off", [](MirageDrive& a) { a.at.z -= 421.0f - 140.0f; }, 2.9f, 3.1f},
    };
    for (const Case& c : cases) {
        MirageDrive app({}, seed);
        app.run(1.0f);
        ASSERT_TRUE(app.real_sighting()) << c.what;
        c.then(app);
        app.run(c.lasts_at_least);
        EXPECT_TRUE(app.sheet_visible()) << c.what;
        if (c.gone_by < 1e8f) {
            app.run(c.gone_by - c.lasts_at_least);
            EXPECT_FALSE(app.sheet_visible()) << c.what;
        }
    }

    // Driven through: one splash and one payout, then dry 12 s later.
    MirageDrive app({}, seed);
    app.run(1.0f);
    ASSERT_TRUE(app.real_sighting());
    app.moving = true;
    ASSERT_TRUE(app.until(10.0f, [&] { return !app.collected<economy::Earn>().empty(); }));
    // Slowed below the mirage's speed, so that no new sheet rises on the road ahead.
    app.moving = false;
    app.velocity.z = 5.0f;
    const economy::Earn earn = app.collected<economy::Earn>().front();
    EXPECT_EQ(earn.reason, "IT WAS REAL");
    EXPECT_EQ(earn.amount, 25);
    EXPECT_TRUE(earn.chaos);
    EXPECT_EQ(app.collected<common::SpawnFx>().size(), 1u);
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].kind, common::FxKind::Splash);
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.world().resource<economy::Stats>()->desert & desert::kMirageSplashed, desert::kMirageSplashed);
    app.run(11.8f);
    EXPECT_TRUE(app.sheet_visible());
    EXPECT_EQ(app.collected<economy::Earn>().size(), 1u) << "one splash a puddle";
    app.run(0.4f);
    EXPECT_FALSE(app.sheet_visible());
}

}  // namespace
