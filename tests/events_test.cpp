// World events: the countdown, the choice of kind, the timed events' ends, the catalogue's
// starts, the meshes, the mystery crates, the meteor, the saucer and the tornado.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "events/events.h"
#include "feedback/feedback.h"
#include "glitches_state/glitches_state.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/prop_assets.h"
#include "tasks/tasks.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace {

using events::EventDirector;
using events::MysterySchedule;
using events::TriggerEvent;

constexpr eng::Duration kStep{31'250'000};  // 1/32 s
constexpr float kDt = 1.0f / 32.0f;

// The director in a playing game without a window; with `physics`, real bodies without gravity.
struct Events : test::HeadlessApp {
    explicit Events(worldgen::IslandLayout layout = test::flat_layout(64, 64, 10.0f), bool physics = false)
        : test::HeadlessApp(kStep) {
        in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<glitches::StartHotfix>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<player::PlayerState>();
        init_resource<sky::Weather>();
        init_resource<sky::TimeOfDay>();
        init_resource<sky::SkyTint>();
        init_resource<tasks::Tasks>();
        init_resource<economy::Stats>();
        init_resource<economy::Buffs>();
        init_resource<common::UiFocus>();
        init_resource<eng::Gravity>();
        insert_resource(std::move(layout));
        if (physics) {
            add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
            insert_resource(eng::Gravity{glm::vec3(0.0f)});
        }
        add_plugins(events::EventsPlugin{});
        collect<common::Notify>().collect<common::PlaySfx>().collect<TriggerEvent>().collect<economy::Earn>();
        collect<feedback::Stamp>().collect<common::Explosion>().collect<common::SpawnFx>();
        update();
        // Nothing on its own: each test starts what it looks at.
        director().countdown = std::numeric_limits<float>::max();
        crates().countdown = std::numeric_limits<float>::max();
    }
    EventDirector& director() { return *world().resource_mut<EventDirector>(); }
    MysterySchedule& crates() { return *world().resource_mut<MysterySchedule>(); }
    template <typename T>
    T& res() {
        return *world().resource_mut<T>();
    }
    void send(TriggerEvent e) { world().resource_mut<eng::Messages<TriggerEvent>>()->write(e); }
    std::vector<std::string> texts(std::uint8_t kind) {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>())
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }
    // The player standing at `at`.
    eng::Entity player_at(glm::vec3 at) {
        const eng::Entity e = world().spawn(eng::Transform{at}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
        res<player::PlayerState>().body = e;
        return e;
    }
    template <typename C>
    std::vector<eng::Entity> with() {
        std::vector<eng::Entity> out;
        world().query<eng::Entity, eng::With<C>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    }
};

// Heights by world x and z, over the whole island grid.
worldgen::IslandLayout island(float (*height)(float x, float z)) {
    return test::grid_layout(1025, 1025, [&](std::size_t c, std::size_t r) {
        const glm::vec2 p = test::cell_position(c, r);
        return height(p.x, p.y);
    });
}

}  // namespace

// ---- the countdown and the choice ----

TEST(EventsDirector, TheCountdownDrawsItsDelaysFromTheSharedCounter) {
    EXPECT_NEAR(events::next_countdown(100), 199.2356f, 1e-3f);
    EXPECT_NEAR(events::next_countdown(102), 217.9491f, 1e-3f);
    EXPECT_NEAR(events::next_countdown(101), 171.2385f, 1e-3f);

    // Played: the first expiry at 55 s, the director's own increment shifts the second.
    Events app;
    EventDirector& d = app.director();
    d.countdown = kDt;  // exactly 0 after one frame fires
    app.update();
    EXPECT_EQ(app.collected<TriggerEvent>().size(), 1u);
    EXPECT_EQ(app.director().rolls, 101u) << "the countdown's 100, the director's 101";
    EXPECT_NEAR(app.director().countdown, 199.2356f, 1e-3f);
    app.director().countdown = kDt;
    app.update();
    EXPECT_NEAR(app.director().countdown, 217.9491f, 1e-3f);

    // A long frame fires once and drops its overshoot.
    app.director().countdown = -500.0f;
    const std::size_t before = app.collected<TriggerEvent>().size();
    app.update();
    EXPECT_EQ(app.collected<TriggerEvent>().size(), before + 1);
    EXPECT_GE(app.director().countdown, 150.0f);
    EXPECT_LT(app.director().countdown, 260.0f);
}

TEST(EventsDirector, TheFirstRandomEventIsTheMeteorAndNoneRepeatsTheLast) {
    // The first random request: one draw thrown away, then the meteor.
    ::SplitMix64 rng{42}, skipped{42};
    (void)skipped.next_u64();
    EXPECT_EQ(events::choose_kind(TriggerEvent::kRandom, 1, 255, rng), 0);
    EXPECT_EQ(rng.state, skipped.state);
    // An explicit kind is taken as it is and draws nothing, whatever came before.
    ::SplitMix64 same{42};
    EXPECT_EQ(events::choose_kind(2, 5, 2, same), 2);
    EXPECT_EQ(same.state, 42u);
    // A random pick never repeats the last kind, whichever it was.
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        const auto last = static_cast<std::uint8_t>(seed % events::kKinds);
        ::SplitMix64 r{seed * 7919};
        const std::uint8_t k = events::choose_kind(TriggerEvent::kRandom, 2, last, r);
        EXPECT_LT(k, events::kKinds);
        EXPECT_NE(k, last) << seed;
    }
}

TEST(EventsDirector, RequestsAreHandledInTurnWithSeedsOfTheirOwn) {
    Events app;
    // A crate's cows first: the next random request is not forced to the meteor.
    app.send(TriggerEvent{1});
    app.send(TriggerEvent{TriggerEvent::kRandom});
    app.send(TriggerEvent{TriggerEvent::kRandom});
    app.update();
    EventDirector& d = app.director();
    EXPECT_EQ(d.started, 3u);
    EXPECT_EQ(d.rolls, 102u);
    // The golden sequence of seed 1 on this flat island: cows, then the kinds the stream picks.
    std::vector<std::uint8_t> kinds{1};
    std::uint8_t last = 1;
    for (std::uint64_t rolls = 101; rolls <= 102; ++rolls) {
        ::SplitMix64 rng = events::event_generator(rolls, app.world().resource<worldgen::IslandLayout>()->seed);
        last = events::choose_kind(TriggerEvent::kRandom, 2, last, rng);
        kinds.push_back(last);
    }
    EXPECT_NE(kinds[1], 1);
    EXPECT_NE(kinds[2], kinds[1]);
    EXPECT_EQ(d.last_kind, kinds[2]);

    // Kinds no sender uses are passed over, counters untouched.
    app.send(TriggerEvent{18});
    app.send(TriggerEvent{254});
    app.update();
    EXPECT_EQ(app.director().started, 3u);
    EXPECT_EQ(app.director().rolls, 102u);
}

TEST(EventsDirector, AGoldenRunOfKindsForAFixedSeed) {
    // Ten random requests after the meteor, seed 1337: pinned, so a change of the draw order shows.
    std::uint8_t last = 0;
    std::vector<int> kinds;
    for (std::uint64_t rolls = 101; rolls <= 110; ++rolls) {
        ::SplitMix64 rng = events::event_generator(rolls, 1337);
        last = events::choose_kind(TriggerEvent::kRandom, 2, last, rng);
        kinds.push_back(last);
    }
    const std::vector<int> golden{16, 12, 6, 0, 12, 2, 1, 6, 16, 4};
    EXPECT_EQ(kinds, golden);
}

TEST(EventsDirector, F5AsksForAnEventOnlyWhileTheGameHasTheKeys) {
    Events app;
    for (const bool menu : {true, false}) {
        app.res<common::UiFocus>().ui_open = menu;
        app.collected<TriggerEvent>().clear();
        app.keys().press(eng::KeyCode::F5);
        app.update();
        app.keys().clear();
        app.update();  // held: no second request
        EXPECT_EQ(app.collected<TriggerEvent>().size(), menu ? 0u : 1u) << menu;
        app.keys().release(eng::KeyCode::F5);
        app.keys().clear();
    }
}

TEST(EventsDirector, TimedEventsEndOnceWhenTheirLastStartRunsOut) {
    Events app;
    app.send(TriggerEvent{4});
    app.update();
    EXPECT_EQ(app.res<eng::Gravity>().value, glm::vec3(0.0f, -2.943f, 0.0f));
    app.frames(320);  // 10 s
    app.send(TriggerEvent{4});
    app.frames(32 * 35 - 2);
    EXPECT_EQ(app.res<eng::Gravity>().value.y, -2.943f) << "still low just before 35 s after the second";
    app.frames(4);
    EXPECT_EQ(app.res<eng::Gravity>().value, glm::vec3(0.0f, -9.81f, 0.0f));
    const std::vector<std::string> hints = app.texts(2);
    const auto restored = std::count(hints.begin(), hints.end(), "Gravity has been restored. Please remain on the ground.");
    EXPECT_EQ(restored, 1);

    // A saucer 20 s into a tornado takes the tint over: its colour, 50 s from its start.
    app.send(TriggerEvent{3});
    app.update();
    EXPECT_EQ(app.res<sky::SkyTint>().colour, glm::vec3(0.35f, 0.38f, 0.4f));
    app.frames(640);
    app.send(TriggerEvent{2});
    app.update();
    EXPECT_EQ(app.res<sky::SkyTint>().colour, glm::vec3(0.2f, 0.9f, 0.35f));
    EXPECT_FLOAT_EQ(app.res<sky::SkyTint>().target, 0.55f);
    app.frames(32 * 50 - 3);
    EXPECT_FLOAT_EQ(app.res<sky::SkyTint>().target, 0.55f);
    app.frames(4);
    EXPECT_EQ(app.res<sky::SkyTint>().target, 0.0f);

    // The sun: night at once, morning 50 s later with its headline.
    app.send(TriggerEvent{7});
    app.update();
    EXPECT_FLOAT_EQ(app.res<sky::TimeOfDay>().time, 0.9f);
    app.frames(32 * 50 + 2);
    EXPECT_FLOAT_EQ(app.res<sky::TimeOfDay>().time, 0.23f);
    const auto heads = app.texts(0);
    EXPECT_NE(std::find(heads.begin(), heads.end(), "A NEW SUN HAS BEEN INSTALLED. WARRANTY: 1 DAY."), heads.end());
}

TEST(EventsDirector, BigBallsRumbleAtMostEveryHalfSecondAndShrinkAwayAfterAMinute) {
    Events app;
    std::vector<eng::Entity> balls;
    for (int i = 0; i < 3; ++i)
        balls.push_back(app.world().spawn(events::BigBall{}, eng::Transform{glm::vec3(float(i) * 20.0f, 0.0f, 0.0f)},
                                          eng::LinearVelocity{glm::vec3(0.0f, 0.0f, 8.0f)}));
    app.frames(64);  // 2 s
    const auto rumbles = std::count_if(app.collected<common::PlaySfx>().begin(), app.collected<common::PlaySfx>().end(),
                                       [](const common::PlaySfx& s) { return s.sound == common::Sfx::Thud; });
    EXPECT_GE(rumbles, 3);
    EXPECT_LE(rumbles, 4) << "one every 0.6 s, whatever the number of balls";
    app.frames(32 * 58 + 2);  // past 60 s
    EXPECT_TRUE(app.world().has<common::Lifetime>(balls[0]));
    EXPECT_FLOAT_EQ(app.world().get<common::Lifetime>(balls[0])->secs, 3.0f);
}

// ---- the catalogue ----

TEST(EventsCatalogue, EachStartSaysItsLinesAndSetsItsWorld) {
    struct Case {
        std::uint8_t kind;
        std::string headline;  // empty: none
        std::string hint;
    };
    const Case cases[] = {
        {1, "IT IS RAINING COWS. THIS IS NOT A METAPHOR.", ""},
        {2, "UNIDENTIFIED FLYING OBJECT. PROBABLY FINE.", "Local cows advised to remain calm and grounded."},
        {3, "TORNADO WARNING. PLEASE SECURE YOUR COWS.", ""},
        {4, "PHYSICS DEPARTMENT ON LUNCH BREAK: GRAVITY 30%", "Now is a great time to jump off something."},
        {5, "DORVEL MART SALE: 90% OFF EVERYTHING. TRAFFIC EXPECTED.",
         "Every driver on the island is now heading somewhere urgently."},
        {6, "MYSTERIOUS CRATE INBOUND", ""},
        {8, "THE BIG BALL IS LOOSE", "Nobody knows where the Big Ball came from. Nobody asks."},
        {9, "WEATHER: RAIN. ROADS ARE NOW SLIPPERY. (THEY WERE BEFORE.)", "Handbrake turns are now 28% more dramatic."},
        {10, "", ""},
        {12, "", "A rubber duck armada got lost. (No sea nearby.)"},
        {13, "SEVERE WEATHER: THUNDERSTORM. LIGHTNING HAS BEEN SEEN TARGETING COWS.",
         "Stay away from cows. Or don't. It's your insurance."},
        {14, "BOUNCY DAY: THE GROUND HAS BEEN REPLACED WITH RUBBER",
         "Everything bounces for 45 seconds. Throw a cow. Drop a car. Science!"},
        {15, "", ""},  // no road on the test island: nothing at all
        {16, "FOG BANK ROLLING IN. THE LIGHTHOUSE IS FINALLY USEFUL.",
         "Visibility: about one cow. Drive carefully. (You won't.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        Events app(test::flat_layout(1025, 1025, 10.0f));
        app.insert_resource(test::prop_assets());
        app.insert_resource(spectacle::Storm{});
        app.insert_resource(spectacle::BouncyDay{});
        app.init_resource<npc::NpcDirector>();
        app.collect<glitches::StartHotfix>();
        app.player_at({10.0f, 10.0f, 10.0f});
        app.send(TriggerEvent{c.kind});
        app.update();
        const auto heads = app.texts(0), hints = app.texts(2);
        EXPECT_EQ(heads, c.headline.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.headline});
        EXPECT_EQ(hints, c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.hint});
        EXPECT_EQ(app.director().last_kind, c.kind);
        switch (c.kind) {
            case 1: EXPECT_EQ(app.with<props::Cow>().size(), 16u); break;
            case 5: EXPECT_EQ(app.res<npc::NpcDirector>().event_boost, 70.0f); break;
            case 6: EXPECT_EQ(app.with<events::MysteryCrate>().size(), 1u); break;
            case 8: EXPECT_EQ(app.with<events::BigBall>().size(), 1u); break;
            case 9: EXPECT_FLOAT_EQ(app.director().rain_timer, 80.0f - kDt); break;
            case 10: EXPECT_EQ(app.collected<glitches::StartHotfix>().size(), 1u); break;
            case 13: EXPECT_EQ(app.res<spectacle::Storm>().remaining, 70.0f); break;
            case 14: EXPECT_EQ(app.res<spectacle::BouncyDay>().remaining, 45.0f); break;
            case 16: EXPECT_FLOAT_EQ(app.director().fog_timer, 75.0f - kDt); break;
            default: break;
        }
    }
}

TEST(EventsCatalogue, RainingCowsFallFromSixtyToOneHundredAndTenAboveTheGroundOrTheSea) {
    for (const float ground : {20.0f, -5.0f}) {
        Events app(test::flat_layout(64, 64, ground));
        app.insert_resource(test::prop_assets());
        app.player_at({0.0f, ground, 0.0f});
        app.send(TriggerEvent{1});
        app.update();
        const auto cows = app.with<props::Cow>();
        ASSERT_EQ(cows.size(), 16u);
        for (eng::Entity cow : cows) {
            const glm::vec3 p = app.world().get<eng::Transform>(cow)->translation;
            EXPECT_GE(p.y, 60.0f + std::max(ground, 0.0f));
            EXPECT_LT(p.y, 110.0f + std::max(ground, 0.0f));
            EXPECT_LE(std::hypot(p.x, p.z), 45.0f);
            EXPECT_FLOAT_EQ(app.world().get<common::Lifetime>(cow)->secs, 150.0f);
            EXPECT_NEAR(glm::length(app.world().get<eng::AngularVelocity>(cow)->value), 2.0f, 1e-4f);
        }
    }
}

TEST(EventsCatalogue, TheMeteorsTextsAndSites) {
    EXPECT_EQ(events::meteor_headline({456.0f, 0.0f, 0.0f}, glm::vec3(0.0f)), "METEOR IMPACT DETECTED - 0.5 KM");
    EXPECT_EQ(events::meteor_headline({0.0f, 0.0f, 1234.0f}, glm::vec3(0.0f)), "METEOR IMPACT DETECTED - 1.2 KM");

    // All sea: no site in 40 tries, and the start is silent.
    Events sea(island([](float, float) { return -10.0f; }));
    sea.send(TriggerEvent{0});
    sea.update();
    EXPECT_TRUE(sea.collected<common::Notify>().empty());
    EXPECT_TRUE(sea.with<events::Meteor>().empty());
    EXPECT_EQ(sea.director().last_kind, 0);

    // Land everywhere but the roads: the site keeps off them and stands above 3 m.
    worldgen::IslandLayout land = island([](float, float) { return 12.0f; });
    for (std::size_t i = 0; i < land.ground_kinds.size(); ++i)
        if ((i / 7) % 2 == 0) land.ground_kinds[i] = worldgen::GroundKind::Road;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        ::SplitMix64 rng{seed};
        const std::optional<glm::vec3> site = events::meteor_site(land, glm::vec3(0.0f), rng);
        ASSERT_TRUE(site);
        EXPECT_NE(worldgen::ground_kind_at(land, site->x, site->z), worldgen::GroundKind::Road);
        const float d = std::hypot(site->x, site->z);
        EXPECT_GE(d, 150.0f - 1e-3f);
        EXPECT_LE(d, 480.0f + 1e-3f);
    }

    Events app(island([](float, float) { return 12.0f; }));
    app.player_at({0.0f, 12.0f, 0.0f});
    app.send(TriggerEvent{TriggerEvent::kRandom});  // the game's first: the meteor
    app.update();
    ASSERT_EQ(app.with<events::Meteor>().size(), 1u);
    const auto heads = app.texts(0);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("METEOR IMPACT DETECTED - 0.", 0), 0u);
    EXPECT_EQ(app.texts(2), std::vector<std::string>{"A meteor is inbound. It will contain Alien Goo. Probably safe to lick."});
    const auto& list = app.res<tasks::Tasks>().tasks;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "Space Rock Harvest");
    EXPECT_EQ(list[0].kind, 4);
    EXPECT_EQ(list[0].reward, 350);
    EXPECT_EQ(list[0].goal, 3.0f);
    EXPECT_TRUE(std::any_of(app.collected<common::PlaySfx>().begin(), app.collected<common::PlaySfx>().end(),
                            [](const common::PlaySfx& s) { return s.sound == common::Sfx::Alarm; }));
}

TEST(EventsCatalogue, CrossingAndShowerTextsByPlaceAndHour) {
    EXPECT_EQ(events::crossing_texts(5120.0f).first, "MOOSE CROSSING AHEAD. THE SIGNS WERE NOT A JOKE.");
    EXPECT_EQ(events::crossing_texts(5120.5f).first, "ALPINE COWS CROSSING. THEY HAVE BELLS. AND RIGHT OF WAY.");
    EXPECT_EQ(events::crossing_texts(3072.0f).first, "COW CROSSING AHEAD. THEY WILL NOT HURRY.");
    EXPECT_EQ(events::crossing_texts(3072.5f).first, "MOOSE CROSSING AHEAD. THE SIGNS WERE NOT A JOKE.");
    const std::string_view shower = "METEOR SHOWER! MAKE A WISH. (WISHES NOT GUARANTEED.)";
    const std::string_view forecast = "A METEOR SHOWER IS FORECAST FOR TONIGHT. LOOK UP LATER.";
    EXPECT_EQ(events::shower_headline(0.5f), forecast);
    EXPECT_EQ(events::shower_headline(0.9f), shower);
    EXPECT_EQ(events::shower_headline(0.19f), shower);

    Events app;
    app.init_resource<fireworks::Show>();
    app.res<sky::TimeOfDay>().time = 0.9f;
    app.send(TriggerEvent{17});
    app.update();
    EXPECT_EQ(app.res<fireworks::Show>().stars_pending, 60u);
    EXPECT_EQ(app.texts(0), std::vector<std::string>{std::string(shower)});
}

// ---- meshes ----

TEST(EventsMeshes, TheLooksAreBuiltAsDrawn) {
    const meshgen::MeshBuilder crate = events::crate_builder();
    EXPECT_EQ(crate.positions.size(), 58u * 24u) << "a body, twelve bands and 45 glyph pixels";
    // The top face's glyph stands 0.006 m proud of the lid; its pixels keep their glow above 1.
    const auto top = std::count_if(crate.positions.begin(), crate.positions.end(),
                                   [](glm::vec3 p) { return std::abs(p.y - 0.818f) < 1e-4f; });
    EXPECT_EQ(top, 9 * 12) << "nine pixels' outer faces, and the sides' top corners";
    EXPECT_TRUE(std::any_of(crate.colours.begin(), crate.colours.end(), [](glm::vec4 c) { return c.r > 2.5f; }));

    const meshgen::MeshBuilder chute = events::parachute_builder();
    ASSERT_EQ(chute.positions.size(), 48u);
    for (std::size_t t = 0; t < 16; t += 2) {
        // Each panel twice, once per winding: normals opposite.
        const glm::vec3 a = chute.normals[3 * t], b = chute.normals[3 * (t + 1)];
        EXPECT_NEAR(glm::dot(a, b), -1.0f, 1e-4f) << t;
    }

    const meshgen::MeshBuilder ufo = events::ufo_builder();
    EXPECT_TRUE(std::any_of(ufo.colours.begin(), ufo.colours.end(), [](glm::vec4 c) { return c.g > 1.1f; }))
        << "the dome's linear colour above 1 is kept";
    EXPECT_TRUE(std::any_of(ufo.colours.begin(), ufo.colours.end(), [](glm::vec4 c) { return c.r > 2.9f; }));

    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    const events::EventMeshes m = events::make_event_meshes(meshes, materials);
    EXPECT_EQ(meshes.len(), 8u);
    EXPECT_EQ(materials.len(), 6u);
    const eng::StandardMaterial* beam = materials.get(m.ufo_beam_material);
    ASSERT_TRUE(beam);
    EXPECT_TRUE(beam->unlit);
    EXPECT_EQ(beam->alpha_mode, eng::AlphaMode::Add);
    EXPECT_TRUE(beam->double_sided);
    EXPECT_FLOAT_EQ(beam->base_color.a, 0.3f);
    EXPECT_EQ(materials.get(m.meteor_material)->emissive, glm::vec4(3.0f, 1.0f, 0.2f, 1.0f));
    EXPECT_EQ(materials.get(m.funnel_material)->alpha_mode, eng::AlphaMode::Blend);
}

// ---- crates ----

TEST(EventsCrates, TheRewardRowsAndTheirAmounts) {
    using Row = events::Reward::Row;
    struct Case {
        float roll;
        std::uint32_t punch;
        Row row;
    };
    for (const Case& c : {Case{0.0f, 0, Row::Cash}, Case{27.99f, 0, Row::Cash}, Case{28.0f, 0, Row::Materials},
                          Case{46.0f, 0, Row::Cows}, Case{58.0f, 0, Row::DoubleMoney}, Case{70.0f, 0, Row::Vehicle},
                          Case{80.0f, 4, Row::PunchPower}, Case{80.0f, 5, Row::Empty}, Case{86.99f, 9, Row::Empty},
                          Case{87.0f, 0, Row::Empty}, Case{94.0f, 0, Row::Jackpot}, Case{99.99f, 0, Row::Jackpot}})
        EXPECT_EQ(events::reward_row(c.roll, c.punch), c.row) << c.roll << " " << c.punch;

    // The luck: rank 0 pays the jackpot's 1,500, rank 10 and above 3,000.
    std::optional<std::uint64_t> jackpot, cash;
    for (std::uint64_t s = 0; s < 2000 && (!jackpot || !cash); ++s) {
        const Row row = events::roll_reward(s, 10, 0).row;
        if (row == Row::Jackpot && !jackpot) jackpot = s;
        if (row == Row::Cash && !cash && events::roll_reward(s, 10, 0).dollars >= 1000) cash = s;
    }
    ASSERT_TRUE(jackpot && cash);
    EXPECT_EQ(events::roll_reward(*jackpot, 0, 0).stamp, "JACKPOT!  $1,500");
    EXPECT_EQ(events::roll_reward(*jackpot, 10, 0).dollars, 3000);
    EXPECT_EQ(events::roll_reward(*jackpot, 15, 0).dollars, 3000);
    const events::Reward suitcase = events::roll_reward(*cash, 10, 0);
    EXPECT_EQ(suitcase.stamp, "SUITCASE OF CASH  $" + format_thousands(suitcase.dollars));
    EXPECT_EQ(suitcase.stamp.substr(0, 21), "SUITCASE OF CASH  $1,");
    EXPECT_LE(suitcase.dollars, 1600);

    // Two openings in one frame: two seeds.
    EXPECT_NE(events::crate_seed(1, 100.0f), events::crate_seed(2, 100.0f));
    EXPECT_EQ(events::crate_seed(1, std::numeric_limits<float>::quiet_NaN()), events::crate_seed(1, 0.0f));
}

TEST(EventsCrates, PostingMakesRoomAsTheListAsks) {
    struct Case {
        const char* name;
        std::vector<float> shares;  // progress of the four tasks before, goal 1
        std::vector<bool> done;
        std::size_t after;
        std::size_t dropped;  // index of the task gone, or 4 for none
    };
    const Case cases[] = {
        {"the first barely started goes", {0.5f, 0.1f, 0.2f, 0.9f}, {false, false, false, false}, 4, 1},
        {"finished ones stay", {0.0f, 0.0f, 0.5f, 0.9f}, {true, false, false, false}, 4, 1},
        {"all well under way: it grows", {0.3f, 0.5f, 0.9f, 0.0f}, {false, false, false, true}, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::World w;
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        tasks::Tasks list;
        for (std::size_t i = 0; i < 4; ++i) {
            tasks::Task t;
            t.title = "T" + std::to_string(i);
            t.progress = c.shares[i];
            t.done = c.done[i];
            t.id = std::uint32_t(i);
            list.tasks.push_back(t);
        }
        list.next_id = 4;
        events::post_task(list, commands, 13, "Free Stuff?", "d", 1.0f, 150, glm::vec3(1.0f), "Crate");
        ASSERT_EQ(list.tasks.size(), c.after);
        for (std::size_t i = 0; i < 4; ++i) {
            const bool present = std::any_of(list.tasks.begin(), list.tasks.end(),
                                             [&](const tasks::Task& t) { return t.title == "T" + std::to_string(i); });
            EXPECT_EQ(present, i != c.dropped) << i;
        }
        const tasks::Task& posted = list.tasks.back();
        EXPECT_EQ(posted.id, 4u);
        EXPECT_EQ(posted.radius, 20.0f);
        EXPECT_EQ(posted.kind, 13);
        EXPECT_FALSE(posted.giver);
    }
}

TEST(EventsCrates, TheFreeDropKeepsToLandAndWaitsForTheLastCrate) {
    const worldgen::IslandLayout land = test::flat_layout(64, 64, 10.0f);
    const glm::vec2 c(3.0f, -4.0f);
    const glm::vec2 first = events::free_drop_point(land, c, 100.0f);
    EXPECT_LE(glm::distance(first, c + glm::vec2(15.0f)), 35.0f);
    // At sea every candidate fails: the 20th is used untested, drawn around the player.
    const worldgen::IslandLayout sea = test::flat_layout(64, 64, -4.0f);
    const glm::vec2 last = events::free_drop_point(sea, c, 100.0f);
    EXPECT_LE(glm::distance(last, c), 30.0f);
    EXPECT_NE(last, first);

    Events app;
    app.player_at({0.0f, 10.0f, 0.0f});
    app.crates().countdown = kDt;
    app.update();
    ASSERT_EQ(app.with<events::MysteryCrate>().size(), 1u);
    EXPECT_EQ(app.texts(0), std::vector<std::string>{"A MYSTERY CRATE IS FALLING FROM THE SKY"});
    EXPECT_FLOAT_EQ(app.crates().countdown, 240.0f);
    const tasks::Task& task = app.res<tasks::Tasks>().tasks.back();
    EXPECT_EQ(task.title, "Free Stuff?");
    EXPECT_EQ(task.radius, 0.0f) << "only the opening completes it";
    // With that crate still about, the next try comes half a minute later.
    app.crates().countdown = kDt;
    app.update();
    EXPECT_EQ(app.with<events::MysteryCrate>().size(), 1u);
    EXPECT_FLOAT_EQ(app.crates().countdown, 30.0f);
}

TEST(EventsCrates, ACrateLandsOnlyAfterFallingAndOpensOnceWhenTouched) {
    Events app;
    const eng::Entity player = app.player_at({500.0f, 10.0f, 500.0f});
    app.world().resource_mut<eng::Messages<events::DropCrate>>()->write(events::DropCrate{0.0f, 0.0f});
    app.world().resource_mut<eng::Messages<events::DropCrate>>()->write(events::DropCrate{40.0f, 0.0f});
    app.update();
    auto crates = app.with<events::MysteryCrate>();
    ASSERT_EQ(crates.size(), 2u);
    EXPECT_TRUE(app.texts(0).empty()) << "a dropped crate says nothing";
    const eng::Entity crate = crates[0];
    EXPECT_EQ(app.world().get<eng::Transform>(crate)->translation.y, 100.0f);
    // Hanging at rest at its spawn, 90 m up, it has not landed.
    app.frames(4);
    EXPECT_FALSE(app.world().get<events::MysteryCrate>(crate)->landed);
    const eng::Entity chute = *app.world().get<events::MysteryCrate>(crate)->parachute;
    const eng::Entity beam = *app.world().get<events::MysteryCrate>(crate)->beam;
    EXPECT_EQ(app.world().get<eng::Visibility>(beam)->mode, eng::Visibility::Hidden);

    // It falls, then comes to rest on the ground: landed, beam shown, parachute gone.
    app.world().get_mut<eng::LinearVelocity>(crate)->value = {0.0f, -6.0f, 0.0f};
    app.update();
    app.world().get_mut<eng::LinearVelocity>(crate)->value = glm::vec3(0.0f);
    app.world().get_mut<eng::GlobalTransform>(crate)->m = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 10.8f, 0.0f));
    app.update();
    app.update();
    EXPECT_TRUE(app.world().get<events::MysteryCrate>(crate)->landed);
    EXPECT_FALSE(app.world().alive(chute));
    EXPECT_EQ(app.world().get<eng::Visibility>(beam)->mode, eng::Visibility::Inherited);
    EXPECT_FLOAT_EQ(app.world().get<eng::LinearDamping>(crate)->value, 0.1f);

    // Touched: one reward, every crate task done, the beam gone, 20 s left to it.
    app.world().get_mut<eng::GlobalTransform>(player)->m = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 11.0f, 0.0f));
    app.update();
    app.frames(3);
    EXPECT_TRUE(app.world().get<events::MysteryCrate>(crate)->opened);
    EXPECT_EQ(app.crates().opened, 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    const auto hints = app.texts(2);
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.back().rfind("Mystery crate: ", 0), 0u);
    EXPECT_FALSE(app.world().alive(beam));
    EXPECT_TRUE(app.world().has<common::Lifetime>(crate));
    for (const tasks::Task& t : app.res<tasks::Tasks>().tasks) {
        if (t.title == "Free Stuff?") {
            EXPECT_EQ(t.progress, t.goal) << "both crates' tasks";
        }
    }
}

TEST(EventsCrates, ACrateTouchedInMidAirPaysAtOnceAndDropsItsParachuteOnceDown) {
    Events app;
    app.res<economy::Stats>().upgrade_level = 5;
    app.player_at({0.0f, 100.0f, 0.0f});
    app.world().resource_mut<eng::Messages<events::DropCrate>>()->write(events::DropCrate{0.0f, 0.0f});
    app.frames(3);
    const eng::Entity crate = app.with<events::MysteryCrate>()[0];
    const events::MysteryCrate& c = *app.world().get<events::MysteryCrate>(crate);
    EXPECT_TRUE(c.opened);
    EXPECT_FALSE(c.landed);
    ASSERT_TRUE(c.parachute);
    EXPECT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_NE(app.collected<feedback::Stamp>()[0].text, "+1 PUNCH POWER") << "punch power stops at 5";
}

// Opened while it hangs in the air and never landing, the crate goes when its time is up, and its
// parachute with it.
TEST(EventsCrates, AnOpenedCrateThatNeverLandsTakesItsParachuteWithIt) {
    Events app;
    app.add_systems(eng::Update, eng::systems<common::tick_lifetimes>());
    app.player_at({0.0f, 100.0f, 0.0f});
    app.world().resource_mut<eng::Messages<events::DropCrate>>()->write(events::DropCrate{0.0f, 0.0f});
    app.frames(3);
    const eng::Entity crate = app.with<events::MysteryCrate>()[0];
    ASSERT_TRUE(app.world().get<events::MysteryCrate>(crate)->opened);
    const eng::Entity chute = *app.world().get<events::MysteryCrate>(crate)->parachute;
    app.frames(int(21.0f / kDt));
    EXPECT_FALSE(app.world().alive(crate));
    EXPECT_FALSE(app.world().alive(chute));
}

// ---- the meteor ----

TEST(EventsMeteor, TheRockDependsOnTheCounterAlone) {
    const auto a = events::rock_cells(120), b = events::rock_cells(120), other = events::rock_cells(121);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a[3 * 49 + 3 * 7 + 3], 20) << "the core is goo";
    EXPECT_EQ(a[0], 0) << "the corners are empty";
    const auto goo = std::count(a.begin(), a.end(), std::uint8_t{20});
    const auto shell = std::count(a.begin(), a.end(), std::uint8_t{21});
    EXPECT_GT(goo, 19);
    EXPECT_GT(shell, goo);
    EXPECT_EQ(std::count(a.begin(), a.end(), std::uint8_t{0}) + goo + shell, 343);
}

TEST(EventsMeteor, ItLandsByHeightWhooshesOnceForAllAndLeavesNoLightWithoutARock) {
    EXPECT_TRUE(events::meteor_arrived({30.0f, 11.9f, 0.0f}, {0.0f, 10.0f, 0.0f})) << "2 m over, far off";
    EXPECT_TRUE(events::meteor_arrived({2.0f, 13.0f, 0.0f}, {0.0f, 10.0f, 0.0f})) << "3.6 m off";
    EXPECT_FALSE(events::meteor_arrived({4.0f, 12.1f, 0.0f}, {0.0f, 10.0f, 0.0f}));

    Events app;
    // Two meteors: both fly, one whoosh between them; the second lands on the second frame.
    app.world().spawn(events::Meteor{{0.0f, -140.0f, 0.0f}, {0.0f, 10.0f, 0.0f}}, eng::Transform{{0, 500, 0}});
    const eng::Entity low =
        app.world().spawn(events::Meteor{{0.0f, -140.0f, 0.0f}, {50.0f, 10.0f, 0.0f}}, eng::Transform{{60, 20, 0}});
    app.update();
    app.update();
    const auto whooshes = std::count_if(app.collected<common::PlaySfx>().begin(), app.collected<common::PlaySfx>().end(),
                                        [](const common::PlaySfx& s) { return s.sound == common::Sfx::Whoosh; });
    EXPECT_EQ(whooshes, 1);
    EXPECT_FALSE(app.world().alive(low));
    ASSERT_EQ(app.collected<common::Explosion>().size(), 1u);
    const common::Explosion& boom = app.collected<common::Explosion>()[0];
    EXPECT_EQ(boom.at, glm::vec3(50.0f, 11.0f, 0.0f));
    EXPECT_EQ(boom.radius, 24.0f);
    EXPECT_EQ(boom.power, 2.2f);
    EXPECT_TRUE(boom.crater);
    EXPECT_EQ(app.texts(2), std::vector<std::string>{"The meteor has landed. The crater is now a tourist attraction."});
    // No voxel materials here: no rock, so no light.
    std::size_t lights = 0;
    app.world().query<const eng::PointLight&>().each([&](const eng::PointLight&) { ++lights; });
    EXPECT_EQ(lights, 0u);
    EXPECT_TRUE(app.with<voxel::VoxelBody>().empty());
}

TEST(EventsMeteor, TheRockIsAnEventBodyWithALightAndSitsOutItsOwnBlast) {
    Events app;
    {
        eng::World& w = app.world();
        w.insert_resource(voxel::make_voxel_materials(*w.resource_mut<eng::Assets<eng::Mesh>>(),
                                                      *w.resource_mut<eng::Assets<eng::StandardMaterial>>()));
    }
    app.director().rolls = 123;
    app.world().spawn(events::Meteor{{0.0f, -140.0f, 0.0f}, {5.0f, 10.0f, 5.0f}}, eng::Transform{{5, 12.5f, 5}});
    app.update();
    std::optional<eng::Entity> rock;
    app.world().query<eng::Entity, const voxel::VoxelBody&>().each(
        [&](eng::Entity e, const voxel::VoxelBody&) { rock = e; });
    ASSERT_TRUE(rock);
    const voxel::VoxelBody& body = *app.world().get<voxel::VoxelBody>(*rock);
    EXPECT_EQ(body.name, "Meteor");
    EXPECT_EQ(body.kind, 1);
    EXPECT_TRUE(body.anchored);
    EXPECT_EQ(body.structure_id, 200123);
    const auto cells = events::rock_cells(123);
    EXPECT_EQ(body.grid.cells, std::vector<std::uint8_t>(cells.begin(), cells.end()));
    EXPECT_EQ(app.world().get<eng::Transform>(*rock)->translation, glm::vec3(5.0f, 7.0f, 5.0f));
    const auto* children = app.world().get<eng::Children>(*rock);
    ASSERT_TRUE(children);
    EXPECT_TRUE(std::any_of(children->list.begin(), children->list.end(),
                            [&](eng::Entity c) { return app.world().has<eng::PointLight>(c); }));
    // Out of the physics while its blast is read, then back in.
    EXPECT_TRUE(app.world().has<eng::RigidBodyDisabled>(*rock));
    app.frames(4);
    EXPECT_FALSE(app.world().has<eng::RigidBodyDisabled>(*rock));
}

// ---- the saucer ----

TEST(EventsUfo, TheBeamsPullIsCappedAndOnlyRunsItsWindow) {
    EXPECT_EQ(events::beam_pull({0.0f, 10.0f, 0.0f}), glm::vec3(0.0f, 9.0f, 0.0f));
    EXPECT_NEAR(glm::length(events::beam_pull({30.0f, 20.0f, 0.0f})), 14.0f, 1e-4f);
    EXPECT_FLOAT_EQ(events::beam_pull({0.0f, -20.0f, 0.0f}).y, 10.0f) << "a little faster above the saucer";

    Events app(test::flat_layout(64, 64, 0.0f), true);
    const auto cow = [&](glm::vec3 at) {
        return app.world().spawn(props::Cow{}, eng::Transform{at}, eng::RigidBody::Dynamic,
                                 eng::Collider::cuboid(1.0f, 1.0f, 1.0f), eng::LinearVelocity{});
    };
    events::Ufo ufo;
    ufo.centre = {0.0f, 55.0f, 0.0f};
    ufo.age = 10.0f;
    app.world().spawn(ufo, eng::Transform{{0.0f, 55.0f, 0.0f}});
    events::Ufo twin = ufo;
    app.world().spawn(twin, eng::Transform{{0.0f, 55.0f, 0.0f}});
    const eng::Entity near = cow({0.0f, 53.0f, 0.0f});  // under both saucers, 2 m below
    const eng::Entity far = cow({0.0f, 20.0f, 0.0f});
    const eng::Entity post = app.world().spawn(eng::Transform{{0.0f, 30.0f, 0.0f}}, eng::RigidBody::Kinematic,
                                               eng::Collider::cuboid(1.0f, 1.0f, 1.0f), eng::LinearVelocity{});
    app.update();
    app.update();
    EXPECT_FALSE(app.world().alive(near));
    std::uint32_t taken = 0;
    app.world().query<const events::Ufo&>().each([&](const events::Ufo& u) { taken += u.abducted; });
    EXPECT_EQ(taken, 1u) << "a cow under two saucers counts once";
    const auto abducted = app.texts(1);
    EXPECT_EQ(std::count(abducted.begin(), abducted.end(), "COW ABDUCTED"), 1) << "taken once, by one saucer";
    EXPECT_GT(app.world().get<eng::LinearVelocity>(far)->value.y, 0.0f);
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(post)->value, glm::vec3(0.0f)) << "kinematic: left alone";

    // Past 45 s the beam is off; the visit ends at 55 s with its count, 0 when none was taken.
    Events late(test::flat_layout(64, 64, 0.0f), true);
    events::Ufo leaving;
    leaving.centre = {0.0f, 55.0f, 0.0f};
    leaving.age = 46.0f;
    const eng::Entity gone = late.world().spawn(leaving, eng::Transform{{0.0f, 55.0f, 0.0f}});
    const eng::Entity under = late.world().spawn(props::Cow{}, eng::Transform{{0.0f, 53.0f, 0.0f}},
                                                 eng::RigidBody::Dynamic, eng::Collider::cuboid(1.0f, 1.0f, 1.0f),
                                                 eng::LinearVelocity{});
    late.frames(32 * 9 + 16);
    EXPECT_TRUE(late.world().alive(under));
    EXPECT_FALSE(late.world().alive(gone));
    EXPECT_EQ(late.texts(2), std::vector<std::string>{"The UFO left with 0 cow(s). They seemed happy."});
}

// ---- the tornado ----

TEST(EventsTornado, TheWhirlsPullByPlace) {
    const glm::vec3 axis = events::whirl_pull({0.0f, 10.0f, 0.0f});
    EXPECT_EQ(axis, glm::vec3(0.0f, 14.0f * (1.0f - 1.0f / 22.0f), 0.0f)) << "on the axis: in and up, no swirl";
    const glm::vec3 high = events::whirl_pull({10.0f, 50.0f, 0.0f});
    EXPECT_FLOAT_EQ(high.y, 14.0f * (1.0f - 10.0f / 22.0f) - 12.0f);
    EXPECT_FLOAT_EQ(high.z, 22.0f) << "the swirl at right angles";
    EXPECT_FLOAT_EQ(high.x, -8.0f);
    EXPECT_EQ(events::whirl_pull({30.0f, 0.0f, 0.0f}).y, 0.0f) << "beyond 22 m no lift";
}

TEST(EventsTornado, ItRunsOnTheSeaFlingsATreeOnceAndEndsAtTheEdge) {
    Events app(test::flat_layout(1025, 1025, -6.0f), true);
    events::Tornado t;
    t.velocity = {7.0f, 0.0f, 0.0f};
    const eng::Entity tornado = app.world().spawn(t, eng::Transform{{0.0f, -6.0f, 0.0f}}, eng::Visibility{});
    props::Tree tree;
    const eng::Entity trunk = app.world().spawn(tree, eng::Transform{{5.0f, 0.0f, 0.0f}}, eng::RigidBody::Static,
                                                eng::Collider::cuboid(1.0f, 6.0f, 1.0f));
    app.update();
    app.update();
    EXPECT_EQ(app.world().get<eng::Transform>(tornado)->translation.y, 0.0f) << "on the sea's surface";
    EXPECT_TRUE(app.world().get<props::Tree>(trunk)->fallen);
    EXPECT_EQ(*app.world().get<eng::RigidBody>(trunk), eng::RigidBody::Dynamic);

    // Across x = -1020 it ends at once, young as it is.
    app.world().get_mut<eng::Transform>(tornado)->translation.x = -1019.9f;
    app.world().get_mut<events::Tornado>(tornado)->velocity = {-7.0f, 0.0f, 0.0f};
    app.update();
    app.update();
    EXPECT_FALSE(app.world().alive(tornado));
    EXPECT_EQ(app.texts(2),
              std::vector<std::string>{"The tornado has dissipated. Your cows are wherever they are now."});
}
