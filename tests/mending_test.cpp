// The crater books, the road marks and road works, the crews, the healing and the works
// vehicles of the mending module, on a flat test island with one road along +x.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "npc/traffic.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "mending/mending.h"
#include "mending/systems.h"
#include "props/props.h"
#include "save/save.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/roads.h"
#include "support/saves.h"
#include "support/scratch.h"
#include "terrain/terrain.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "wind/wind.h"
#include "support/prop_assets.h"

namespace {

using mending::Crater;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Flat ground at 0 with a road of half width 4 along +x from -600 to 600 at z = 0; every
// cell counts as laid out, so only the road test decides.
worldgen::IslandLayout road_island() {
    worldgen::IslandLayout layout = test::flat_layout(1024, 1024, 0.0f);
    layout.occupancy.assign(layout.heights.size(), 1);
    layout.roads.push_back(test::road({{-600.0f, 0.0f, 0.0f}, {600.0f, 0.0f, 0.0f}}));
    layout.seed = 1337;
    return layout;
}

Crater crater_at(float x, float z, float radius = 3.0f, float depth = 1.2f) { return {{x, 0.0f, z}, radius, depth}; }

TEST(MendingBooks, RoadCratersBetweenTwoAndTenMetresNeedFilling) {
    const worldgen::IslandLayout layout = road_island();
    struct Case {
        Crater crater;
        bool on_road, needs;
    };
    for (const Case& c : {Case{crater_at(10, 0, 1.9f), true, false}, Case{crater_at(10, 0, 10.0f), true, false},
                          Case{crater_at(10, 0, 5.0f), true, true}, Case{crater_at(10, 5.5f, 3.0f), true, true},
                          Case{crater_at(10, 60.0f, 5.0f), false, false}}) {
        mending::Mending m;
        EXPECT_EQ(mending::crater_road(layout, c.crater.centre, c.crater.radius).on_road, c.on_road) << c.crater.radius;
        EXPECT_EQ(mending::crater_needs_filling(m, layout, c.crater), c.needs) << c.crater.radius;
        m.claimed = c.crater;
        EXPECT_FALSE(mending::crater_needs_filling(m, layout, c.crater)) << "the player's own job";
    }
    // A road 4 m above or below does not count; the answer is remembered.
    Crater high = crater_at(10, 0, 3.0f);
    high.centre.y = 4.0f;
    EXPECT_FALSE(mending::crater_road(layout, high.centre, high.radius).on_road);
    mending::Mending m;
    mending::cached_crater_road(m, layout, crater_at(10, 0));
    EXPECT_EQ(m.road_cache.size(), 1u);
}

TEST(MendingBooks, ForgettingKeepsCursorsOnTheSameCraters) {
    terrain::TerrainEdits edits;
    edits.craters = {crater_at(1, 0), crater_at(2, 0), crater_at(3, 0), crater_at(4, 0)};
    mending::Mending m;
    m.crater_ages = {1.0, 2.0, 3.0, 4.0};
    m.scorch_cursor = 4;
    m.restored_count = 2;
    m.claimed = crater_at(2, 0);
    m.stored_fill[mending::key_of(crater_at(2, 0))] = 0.5f;
    mending::forget_crater(m, edits, crater_at(2, 0));
    EXPECT_EQ(edits.craters.size(), 3u);
    EXPECT_EQ(m.crater_ages, (std::vector<double>{1.0, 3.0, 4.0}));
    EXPECT_EQ(m.scorch_cursor, 3u);
    EXPECT_EQ(m.restored_count, 1u);
    EXPECT_FALSE(m.claimed);
    EXPECT_TRUE(m.stored_fill.empty());
    // Past the restored count: that one stays.
    mending::forget_crater(m, edits, crater_at(4, 0));
    EXPECT_EQ(m.scorch_cursor, 2u);
    EXPECT_EQ(m.restored_count, 1u);
    // Not listed (any of the five numbers differs): nothing moves.
    mending::forget_crater(m, edits, crater_at(1, 0, 3.0f, 1.3f));
    EXPECT_EQ(edits.craters.size(), 2u);
    // The save sees the ages shifted with the list at once.
    EXPECT_EQ(save::context().crater_values.copy(), m.crater_ages);
}

TEST(MendingBooks, PatchesWriteShortestNumbersAndOnlySoundOnesAreKept) {
    EXPECT_EQ(mending::patch_text(std::vector<std::array<float, 4>>{{3.0f, 0.5f, -2.0f, 3.0f}, {0.1f, 100.0f, 1e-3f, 7.25f}}),
              "patch 3 0.5 -2 3\npatch 0.1 100 0.001 7.25\n");
    EXPECT_EQ(mending::patch_text({}), "");
    struct Case {
        std::array<float, 4> patch;
        bool sound;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{{1, 2, 3, 4}, true}, Case{{1, 2, 3, 100}, true}, Case{{1, 2, 3, 100.01f}, false},
                          Case{{1, 2, 3, 0}, false}, Case{{1, 2, 3, -1}, false}, Case{{kNaN, 2, 3, 4}, false},
                          Case{{1, inf, 3, 4}, false}, Case{{1, 2, 3, kNaN}, false}})
        EXPECT_EQ(mending::patch_is_sound(c.patch), c.sound) << c.patch[0] << " " << c.patch[3];
}

TEST(MendingBooks, LinesFollowTheCulture) {
    EXPECT_EQ(mending::shout_line(3, 3), "Zie je die pionnen niet?!");
    EXPECT_EQ(mending::shout_line(4, 0), "Kuidou! Nos ta traha akinan!");
    EXPECT_EQ(mending::shout_line(5, 4), "THOSE ARE CONES! FOR A REASON!");
    EXPECT_EQ(mending::work_line(0, 7), "Third one this week.");
    EXPECT_EQ(mending::work_line(4, 3), "Who keeps doing this?");
    EXPECT_EQ(mending::done_line(3), "Klaar. Netjes, hè?");
    EXPECT_EQ(mending::sign_text(4)[1], "UITVOERING") << "the Caribbean signs keep the Dutch text";
    EXPECT_EQ(mending::sign_text(1)[0], "ROAD WORKS");
}

// ---- road marks ----

TEST(MendingMarks, ScorchOutlineDependsOnTheIntegerParts) {
    for (std::uint32_t k = 0; k < 24; ++k) {
        EXPECT_EQ(mending::scorch_rim(3.2f, -4.9f, k), mending::scorch_rim(3.7f, -4.1f, k));
        const float f = mending::scorch_rim(3.2f, -4.9f, k);
        EXPECT_GE(f, 0.72f);
        EXPECT_LT(f, 1.0f);
    }
    int differ = 0;
    for (std::uint32_t k = 0; k < 24; ++k) differ += mending::scorch_rim(3.2f, 4.0f, k) != mending::scorch_rim(4.2f, 4.0f, k);
    EXPECT_GT(differ, 20);
    EXPECT_EQ(mending::scorch_rim(kNaN, 0.0f, 5), mending::scorch_rim(0.0f, 0.0f, 5));
    EXPECT_EQ(mending::scorch_rim(1e20f, 0.0f, 5), mending::scorch_rim(2147483647.0f, 0.0f, 5));
}

TEST(MendingMarks, MarksStayOnTheRoadAndFaceUp) {
    const worldgen::Road road = test::road({{-100, 0, 0}, {100, 0, 0}});
    // A crater beside the road still marks it, squashed 0.15 m inside the edge.
    for (const bool patch : {false, true}) {
        const auto mesh = mending::road_mark_mesh(road, {0.0f, 0.0f, 5.0f}, 4.0f, patch);
        ASSERT_TRUE(mesh);
        ASSERT_FALSE(mesh->positions.empty());
        for (const glm::vec3& p : mesh->positions) {
            EXPECT_LE(std::fabs(p.z), 3.85f + 1e-4f);
            EXPECT_GE(p.y, 0.075f - 1e-5f);
        }
        for (const glm::vec3& n : mesh->normals) EXPECT_GT(n.y, 0.99f);
    }
    // A road too narrow for a patch of 0.6 m: none.
    const worldgen::Road lane = test::road({{-100, 0, 0}, {100, 0, 0}}, 0.4f);
    EXPECT_FALSE(mending::road_mark_mesh(lane, {0, 0, 0}, 3.0f, true));
    EXPECT_TRUE(mending::road_mark_mesh(lane, {0, 0, 0}, 3.0f, false)) << "a scorch has no width limit";
    // A vertical road direction has no across direction: points stay on the centre line.
    const worldgen::Road shaft = test::road({{0, 0, 0}, {0, 50, 0}});
    const auto up = mending::road_mark_mesh(shaft, {1.0f, 0.0f, 1.0f}, 2.0f, false);
    ASSERT_TRUE(up);
    for (const glm::vec3& p : up->positions) EXPECT_FLOAT_EQ(p.x, 0.0f);
}

TEST(MendingMarks, ScorchShrinksToThreeTenthsAndPatchStripsFollowTheRadius) {
    struct Case {
        float remaining, size;
    };
    for (const Case& c : {Case{0.0f, 3.0f}, Case{-1.0f, 3.0f}, Case{1.0f, 10.0f}, Case{2.0f, 10.0f}, Case{0.5f, 6.5f}})
        EXPECT_FLOAT_EQ(mending::scorch_size(10.0f, c.remaining), c.size) << c.remaining;
    const worldgen::Road road = test::road({{-100, 0, 0}, {100, 0, 0}});
    // ⌈1.8 S⌉ strips, two layers of one quad each.
    const auto patch = mending::road_mark_mesh(road, {0, 0, 0}, 3.0f, true);
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->positions.size(), 2u * 6u * 4u);
}

TEST(MendingMarks, SignsStandBeforeAndAfterTheCraterFacingIt) {
    const mending::SignSpot first = mending::sign_spot({0, 0}, 3.0f, {1, 0}, 4.0f, 0);
    const mending::SignSpot second = mending::sign_spot({0, 0}, 3.0f, {1, 0}, 4.0f, 1);
    EXPECT_NEAR(first.at.x, -8.6f, 1e-5f);
    EXPECT_NEAR(first.at.y, 5.2f, 1e-5f);
    EXPECT_NEAR(second.at.x, 16.6f, 1e-5f);
    EXPECT_NEAR(second.at.y, -5.2f, 1e-5f);
    // The lettered side is the sign's -z.
    const auto facing = [](float yaw) { return glm::vec2(-std::sin(yaw), -std::cos(yaw)); };
    EXPECT_NEAR(facing(first.yaw).x, 1.0f, 1e-5f);
    EXPECT_NEAR(facing(second.yaw).x, -1.0f, 1e-5f);
}

// ---- the systems ----

// The module's systems on the road island at noon of day 10, the player on foot.
struct MendApp : test::HeadlessApp {
    test::TestCharacterAssets people;
    eng::Entity player;

    explicit MendApp(std::uint8_t memory = mending::kShort, bool plugin = true,
                     common::AppState state = common::AppState::Playing)
        : test::HeadlessApp(std::chrono::milliseconds(100)) {
        in_state(state);
        with_shared_messages();
        add_message<feed::Post>().add_message<npc::Say>().add_message<feedback::Stamp>().add_message<economy::Earn>();
        collect<common::Notify>().collect<npc::Say>().collect<feed::Post>().collect<economy::Earn>();
        insert_resource(road_island());
        init_resource<terrain::TerrainEdits>().init_resource<economy::Stats>().init_resource<props::TreeEdits>();
        init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        settings::Settings s;
        s.island_memory = memory;
        insert_resource(s);
        sky::TimeOfDay clock;
        clock.day = 10;
        clock.time = 0.5f;
        clock.speed = 0.0f;
        insert_resource(clock);
        insert_resource(people.set);
        insert_resource(test::prop_assets());
        add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
        player = world().spawn(eng::GlobalTransform{});
        player::PlayerState on_foot;
        on_foot.body = player;
        insert_resource(on_foot);
        if (plugin) add_plugins(mending::MendingPlugin{});
    }
    mending::Mending& m() { return *world().resource_mut<mending::Mending>(); }
    terrain::TerrainEdits& edits() { return *world().resource_mut<terrain::TerrainEdits>(); }
    void put_player(glm::vec3 at) { world().insert(player, eng::GlobalTransform{eng::Transform::from_translation(at).matrix()}); }
    void dig(const Crater& c) { edits().craters.push_back(c); }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / 0.1f))); }
    void age_craters(double days) {
        for (double& a : m().crater_ages) a -= days;
    }
    std::size_t notices_with(std::string_view text) {
        std::size_t n = 0;
        for (const common::Notify& x : collected<common::Notify>()) n += x.text == text;
        return n;
    }
    std::uint32_t mended() { return world().resource<economy::Stats>()->mended; }
};

TEST(MendingCrews, SizeAndForeverKeepCrewsAwayButRequestsStillFill) {
    for (const std::uint8_t memory : {mending::kShort, std::uint8_t{2}}) {
        MendApp app(memory);
        app.put_player({0, 0, 200});
        const std::vector<Crater> craters =
            memory == 2 ? std::vector<Crater>{crater_at(0, 0, 3.0f)} : std::vector<Crater>{crater_at(0, 0, 1.9f), crater_at(40, 0, 10.0f)};
        for (const Crater& c : craters) app.dig(c);
        app.frames(1);
        app.age_craters(5.0);
        app.seconds(6.0f);
        EXPECT_TRUE(app.m().crews.empty()) << int(memory);
        EXPECT_EQ(app.edits().craters.size(), craters.size());
        // Far off: still no fill at once.
        app.put_player({0, 0, 900});
        app.seconds(4.0f);
        EXPECT_EQ(app.edits().craters.size(), craters.size()) << int(memory);
        for (const Crater& c : craters) app.world().resource_mut<eng::Messages<mending::FillCrater>>()->write({c, 1.0f});
        app.frames(2);
        EXPECT_TRUE(app.edits().craters.empty()) << int(memory);
        EXPECT_EQ(app.mended(), craters.size());
    }
}

TEST(MendingCrews, CrewsComeFromRadiusPlus45To500MetresAndFarCratersFillAtOnce) {
    struct Case {
        float player_z;
        bool crew, filled;
    };
    // The crater has radius 3 at the origin: 48 m is too near, exactly 500 m gets a crew.
    for (const Case& c : {Case{48.0f, false, false}, Case{48.5f, true, false}, Case{500.0f, true, false},
                          Case{500.5f, false, true}}) {
        MendApp app;
        app.put_player({0, 0, c.player_z});
        app.dig(crater_at(0, 0));
        app.frames(1);
        app.age_craters(0.08);
        app.seconds(2.5f);
        EXPECT_EQ(app.m().crews.size(), c.crew ? 1u : 0u) << c.player_z;
        EXPECT_EQ(app.edits().craters.empty(), c.filled) << c.player_z;
        EXPECT_EQ(app.notices_with(mending::kCrewComing), c.crew ? 1u : 0u);
        if (c.filled) {
            EXPECT_EQ(app.m().patches.size(), 1u);
        }
    }
}

TEST(MendingCrews, YoungCratersWait) {
    MendApp app;
    app.put_player({0, 0, 100});
    app.dig(crater_at(0, 0));
    app.frames(1);
    app.age_craters(0.079);
    app.seconds(2.5f);
    EXPECT_TRUE(app.m().crews.empty());
}

TEST(MendingCrews, HalfFilledCraterStartsAtHalfAndTakesThreeSteps) {
    MendApp app;
    app.put_player({0, 0, 100});
    const Crater c = crater_at(0, 0);
    app.dig(c);
    app.world().resource_mut<eng::Messages<mending::FillCrater>>()->write({c, 0.5f});
    app.frames(1);
    app.age_craters(1.0);
    app.seconds(2.5f);
    ASSERT_EQ(app.m().crews.size(), 1u);
    EXPECT_FLOAT_EQ(app.m().crews[0].progress, 0.5f);
    while (app.m().crews[0].elapsed < 18.9f) app.frames(1);
    EXPECT_FLOAT_EQ(app.m().crews[0].progress, 0.5f);
    app.seconds(0.3f);
    EXPECT_NEAR(app.m().crews[0].progress, 0.5f + 1.0f / 6.0f, 1e-5f);
    app.seconds(10.0f);
    EXPECT_TRUE(app.m().crews[0].finished);
    EXPECT_TRUE(app.edits().craters.empty());
    EXPECT_EQ(app.mended(), 1u);
    EXPECT_EQ(app.m().patches.size(), 1u);
    EXPECT_EQ(app.notices_with(mending::kCrewDone), 1u);
    // 8 s later the crew packs up and the truck leaves.
    app.seconds(8.5f);
    EXPECT_TRUE(app.m().crews.empty());
    EXPECT_EQ(app.world().query<const mending::DriveOff&>().count(), 1u);
    EXPECT_EQ(app.world().query<const mending::Worker&>().count(), 0u);
}

TEST(MendingCrews, ThirdCraterWaitsForACrewToLeave) {
    MendApp app;
    app.put_player({0, 0, 100});
    for (const float x : {-30.0f, 0.0f, 30.0f}) app.dig(crater_at(x, 0));
    app.frames(1);
    app.age_craters(1.0);
    app.seconds(4.5f);
    ASSERT_EQ(app.m().crews.size(), 2u);
    // The first two finish together after 29 s and stand 8 s; the third comes only then.
    app.seconds(30.0f);
    EXPECT_EQ(app.m().crews.size(), 2u);
    EXPECT_EQ(app.edits().craters.size(), 1u);
    app.seconds(12.0f);
    ASSERT_EQ(app.m().crews.size(), 1u);
    EXPECT_EQ(app.m().crews[0].crater, crater_at(30, 0));
}

TEST(MendingCrews, ConesHitByThePlayersCarGetOneShoutPerSixSeconds) {
    MendApp app;
    app.put_player({0, 0, 100});
    app.dig(crater_at(0, 0));
    app.frames(1);
    app.age_craters(1.0);
    app.seconds(2.5f);
    ASSERT_EQ(app.m().crews.size(), 1u);
    const eng::Entity car = app.world().spawn(eng::GlobalTransform{});
    app.world().resource_mut<player::PlayerState>()->vehicle = car;
    const eng::Entity cone = app.m().crews[0].props[3];
    const auto hit = [&](std::optional<eng::Entity> by) {
        common::Hit h;
        h.target = cone;
        h.by = by;
        app.world().resource_mut<eng::Messages<common::Hit>>()->write(h);
        app.frames(1);
    };
    const auto shouts = [&] {
        std::size_t n = 0;
        for (const npc::Say& s : app.collected<npc::Say>())
            for (std::size_t i = 0; i < 3; ++i) n += s.text == mending::shout_line(0, i);
        return n;
    };
    hit(std::nullopt);
    EXPECT_EQ(shouts(), 0u) << "only the player's car";
    hit(car);
    EXPECT_EQ(shouts(), 1u);
    app.seconds(5.5f);
    hit(car);
    EXPECT_EQ(shouts(), 1u);
    app.seconds(0.6f);
    hit(car);
    EXPECT_EQ(shouts(), 2u);
}

TEST(MendingCrews, CraterFilledByRequestsMeanwhileIsNotMendedTwice) {
    MendApp app;
    app.put_player({0, 0, 100});
    const Crater c = crater_at(0, 0);
    app.dig(c);
    app.frames(1);
    app.age_craters(1.0);
    app.seconds(2.5f);
    ASSERT_EQ(app.m().crews.size(), 1u);
    app.seconds(6.0f);  // one sixth in
    const float raised = app.world().resource<worldgen::IslandLayout>()->heights[512 * 1024 + 512];
    app.world().resource_mut<eng::Messages<mending::FillCrater>>()->write({c, 1.0f});
    app.frames(2);
    EXPECT_TRUE(app.edits().craters.empty());
    EXPECT_EQ(app.mended(), 1u);
    const float full = app.world().resource<worldgen::IslandLayout>()->heights[512 * 1024 + 512];
    EXPECT_GT(full, raised);
    app.seconds(40.0f);
    EXPECT_EQ(app.mended(), 1u);
    EXPECT_EQ(app.m().patches.size(), 1u);
    EXPECT_EQ(app.m().patched_count, 1);
    EXPECT_FLOAT_EQ(app.world().resource<worldgen::IslandLayout>()->heights[512 * 1024 + 512], full) << "no mound";
    EXPECT_EQ(app.notices_with(mending::kCrewDone), 0u);
}

TEST(MendingCrews, NonsenseFillSharesFillNothing) {
    MendApp app;
    const Crater c = crater_at(0, 0);
    app.dig(c);
    for (const float amount : {kNaN, -0.5f, 0.0f, std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()})
        app.world().resource_mut<eng::Messages<mending::FillCrater>>()->write({c, amount});
    app.world().resource_mut<eng::Messages<mending::FillCrater>>()->write({crater_at(1, 0), 1.0f});
    app.frames(1);
    EXPECT_EQ(app.edits().craters.size(), 1u);
    EXPECT_TRUE(app.m().stored_fill.empty());
    EXPECT_EQ(app.mended(), 0u);
}

TEST(MendingCrews, MarksGoOnRoadCratersFromTwoMetres) {
    MendApp app;
    app.put_player({0, 0, 100});
    app.dig(crater_at(0, 0, 1.5f));
    app.dig(crater_at(40, 0, 12.0f));
    app.dig(crater_at(80, 60, 4.0f));
    app.frames(1);
    ASSERT_EQ(app.m().scorches.size(), 1u);
    EXPECT_EQ(app.m().scorches[0].crater.radius, 12.0f);
    EXPECT_EQ(app.m().scorch_cursor, 3u);
}

TEST(MendingCrews, NothingRunsWhileLoadingAndAFirstFrameRequestIsKept) {
    MendApp app(mending::kShort, false, common::AppState::Loading);
    mending::Mending before;
    before.patched_count = 7;
    app.insert_resource(before);
    app.add_plugins(mending::MendingPlugin{});
    EXPECT_EQ(app.m().patched_count, 7) << "an existing resource stays";
    const Crater c = crater_at(0, 0);
    app.dig(c);
    app.frames(3);
    EXPECT_TRUE(app.m().crater_ages.empty());
    EXPECT_FALSE(app.m().restored);
    app.world().resource_mut<eng::Messages<mending::FillCrater>>()->write({c, 1.0f});
    app.set_state(common::AppState::Playing);
    app.frames(2);
    EXPECT_TRUE(app.edits().craters.empty());
    EXPECT_TRUE(app.m().restored);
}

TEST(MendingCrews, SavedAgesAndPatchesComeBackAndBadOnesAreDropped) {
    MendApp app;
    app.put_player({0, 0, 100});
    for (const float x : {0.0f, 20.0f, 40.0f, 60.0f}) app.dig(crater_at(x, 0));
    save::LoadedSave loaded;
    loaded.save.seed = 1337;
    loaded.save.crater_extras = {3.0, -1.0, std::nan("")};
    loaded.save.patches = {{10, 0, 0, 3}, {10, 0, 80, 3}, {10, 0, 0, 0}, {kNaN, 0, 0, 3}, {20, 0, 0, 101}};
    app.insert_resource(loaded);
    app.frames(1);
    const double now = 10.5;
    ASSERT_EQ(app.m().crater_ages.size(), 4u);
    EXPECT_EQ(app.m().crater_ages[0], 3.0);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(app.m().crater_ages[i], now, 1e-6) << i;
    EXPECT_EQ(app.m().restored_count, 4u);
    ASSERT_EQ(app.m().patches.size(), 1u) << "the patch off the road and the broken ones are dropped";
    EXPECT_EQ(save::context().mending.copy(), "patch 10 0 0 3\n");
    EXPECT_EQ(save::context().crater_values.copy(), app.m().crater_ages);
}

TEST(MendingCrews, AgesAndPatchesComeBackThroughTheSaveFile) {
    const test::TempSaves saves;
    const Crater field = crater_at(0, 120);
    std::string text;
    std::vector<double> ages;
    std::string patches;
    {
        MendApp app;
        app.put_player({0, 0, 100});  // 20 m from the field crater: it stays open
        app.dig(crater_at(0, 0));
        app.dig(field);
        app.frames(1);
        app.world().resource_mut<eng::Messages<mending::FillCrater>>()->write({crater_at(0, 0), 1.0f});
        app.frames(1);
        ASSERT_EQ(app.m().patches.size(), 1u);
        ASSERT_EQ(app.edits().craters.size(), 1u);
        app.m().crater_ages[0] = 3.0;
        app.seconds(2.1f);  // the next scan publishes the ages
        ages = app.m().crater_ages;
        patches = save::context().mending.copy();
        save::SaveState state;
        state.seed = 1337;
        state.craters = &app.edits().craters;
        // The writer's text, and a patch from a file that lies about its road.
        text = save::save_text(state) + "patch 10 0 80 3\n";
    }
    EXPECT_NE(text.find("\ncrater 0 0 120 3 1.2 3\n"), std::string::npos) << "3.0 is written as 3";
    const std::optional<save::SaveData> read = save::parse_save_text(text);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->patches.size(), 2u);

    MendApp again;
    again.put_player({0, 0, 100});
    again.edits().craters = read->craters;  // as the loader digs them back
    again.insert_resource(save::LoadedSave{*read});
    again.frames(1);
    EXPECT_EQ(again.m().crater_ages, ages);
    ASSERT_EQ(again.m().patches.size(), 1u) << "the patch off the road is dropped";
    EXPECT_EQ(again.m().patches[0], (std::array<float, 4>{0, 0, 0, 3}));
    EXPECT_EQ(save::context().mending.copy(), patches);
    EXPECT_EQ(save::context().crater_values.copy(), ages);
}

TEST(MendingCrews, APatchTooNarrowForItsRoadIsNeitherLaidNorKept) {
    MendApp app;
    app.world().resource_mut<worldgen::IslandLayout>()->roads[0].half_width = 0.4f;
    const Crater c = crater_at(0, 0);
    app.dig(c);
    app.frames(1);
    ASSERT_EQ(app.m().scorches.size(), 1u) << "on the lane";
    const std::size_t meshes = app.world().query<const eng::Mesh3d&>().count();
    app.world().resource_mut<eng::Messages<mending::FillCrater>>()->write({c, 1.0f});
    app.frames(2);
    EXPECT_TRUE(app.edits().craters.empty());
    EXPECT_EQ(app.mended(), 1u);
    EXPECT_TRUE(app.m().patches.empty());
    EXPECT_EQ(save::context().mending.copy(), "");
    EXPECT_EQ(app.world().query<const eng::Mesh3d&>().count(), meshes - 1) << "the scorch went, no patch came";
}

TEST(MendingCrews, AnotherIslandsSaveIsIgnored) {
    MendApp app;
    app.dig(crater_at(0, 0));
    save::LoadedSave loaded;
    loaded.save.seed = 99;
    loaded.save.crater_extras = {3.0};
    loaded.save.patches = {{10, 0, 0, 3}};
    app.insert_resource(loaded);
    app.frames(1);
    EXPECT_NEAR(app.m().crater_ages.at(0), 10.5, 1e-6);
    EXPECT_TRUE(app.m().patches.empty());
}

// ---- healing ----

TEST(MendingHealing, RoadCratersNeverHealAndAWatchedCraterStandsStill) {
    MendApp app;
    app.put_player({0, 0, 300});
    app.dig(crater_at(0, 0));
    app.dig(crater_at(0, 250));
    app.frames(1);
    app.age_craters(1.0);
    app.put_player({0, 0, 200});  // 50 m from the open-ground crater
    app.seconds(3.5f);
    EXPECT_TRUE(app.m().healing.empty()) << "watched";
    app.put_player({0, 0, 150});
    app.seconds(3.2f);
    ASSERT_EQ(app.m().healing.size(), 1u);
    EXPECT_EQ(app.m().healing[0].crater, crater_at(0, 250));
    const float progress = app.m().healing[0].progress;
    app.put_player({0, 0, 200});
    app.seconds(9.5f);
    EXPECT_EQ(app.m().healing[0].progress, progress);
    for (const mending::CrewJob& j : app.m().crews) EXPECT_NE(j.crater, crater_at(0, 250));
    EXPECT_NE(std::find(app.edits().craters.begin(), app.edits().craters.end(), crater_at(0, 0)), app.edits().craters.end());
}

TEST(MendingHealing, SeventyMetresStillCountsAsWatched) {
    struct Case {
        float player_z;  // the crater is at z = 250
        bool heals;
    };
    for (const Case& c : {Case{180.5f, false}, Case{180.0f, false}, Case{179.5f, true}}) {
        MendApp app;
        app.put_player({0, 0, 0});
        app.dig(crater_at(0, 250));
        app.frames(1);
        app.age_craters(1.0);
        app.put_player({0, 0, c.player_z});
        app.seconds(3.2f);
        EXPECT_EQ(app.m().healing.size(), c.heals ? 1u : 0u) << 250.0f - c.player_z << " m";
    }
    // Once begun, a crater exactly 70 m off stands still.
    MendApp app;
    app.put_player({0, 0, 179.5f});
    app.dig(crater_at(0, 250));
    app.frames(1);
    app.age_craters(1.0);
    app.seconds(3.2f);
    ASSERT_EQ(app.m().healing.size(), 1u);
    const float progress = app.m().healing[0].progress;
    app.put_player({0, 0, 180.0f});
    app.seconds(6.5f);
    ASSERT_EQ(app.m().healing.size(), 1u);
    EXPECT_EQ(app.m().healing[0].progress, progress);
    app.put_player({0, 0, 179.5f});
    app.seconds(3.2f);
    ASSERT_EQ(app.m().healing.size(), 1u);
    EXPECT_GT(app.m().healing[0].progress, progress);
}

TEST(MendingHealing, MiddleChoiceTimelineFromDayTenAndAHalf) {
    MendApp app(mending::kMiddle);
    app.put_player({0, 0, 0});
    const Crater c = crater_at(0, 200);
    app.dig(c);
    app.frames(1);  // first seen on day 10 at 0.5
    ASSERT_EQ(app.m().crater_ages.at(0), 10.5);
    const auto at_day = [&](double days) {
        sky::TimeOfDay& clock = *app.world().resource_mut<sky::TimeOfDay>();
        clock.day = static_cast<std::uint32_t>(std::floor(days));
        clock.time = static_cast<float>(days - std::floor(days));
        app.seconds(3.1f);
    };
    at_day(12.49);
    EXPECT_TRUE(app.m().healing.empty());
    at_day(12.5);
    ASSERT_EQ(app.m().healing.size(), 1u);
    EXPECT_NEAR(app.m().healing[0].progress, 1.0f / 6.0f, 1e-5f);
    // One sixth per scan at most, up to the target of 5/6 by day 12.5 + 4/6.
    for (int i = 0; i < 6; ++i) at_day(12.5 + 4.0 / 6.0 + 0.001);
    ASSERT_EQ(app.m().healing.size(), 1u);
    EXPECT_NEAR(app.m().healing[0].progress, 5.0f / 6.0f, 1e-5f);
    at_day(12.5 + 5.0 / 6.0 + 0.001);
    EXPECT_TRUE(app.m().healing.empty());
    EXPECT_TRUE(app.edits().craters.empty());
    EXPECT_EQ(app.m().healed_count, 1);
}

TEST(MendingHealing, BeyondFiveHundredMetresACraterClosesInOneScan) {
    MendApp app;
    app.put_player({0, 0, 0});
    app.dig(crater_at(0, 600));
    app.frames(1);
    app.age_craters(0.4);
    app.seconds(3.1f);
    EXPECT_TRUE(app.m().healing.empty());
    EXPECT_TRUE(app.edits().craters.empty());
    EXPECT_EQ(app.m().healed_count, 1);
}

// ---- beacons and leaving ----

TEST(MendingVehicles, BeaconsBlinkTwiceASecondAndLightOnlyAtNight) {
    EXPECT_FALSE(mending::beacon_night(0.5f));
    EXPECT_FALSE(mending::beacon_night(0.25f));
    EXPECT_TRUE(mending::beacon_night(0.0f));
    EXPECT_TRUE(mending::beacon_night(0.9f));
    struct Case {
        double phase;
        bool on;
    };
    for (const Case& c : {Case{0.0, true}, Case{0.224, true}, Case{0.226, false}, Case{0.499, false}, Case{0.5, true},
                          Case{1e6 + 0.1, true}, Case{1e6 + 0.3, false}})
        EXPECT_EQ(mending::beacon_on(c.phase), c.on) << c.phase;

    for (const float time_of_day : {0.5f, 0.0f}) {
        MendApp app;
        app.world().resource_mut<sky::TimeOfDay>()->time = time_of_day;
        const eng::Entity truck = app.world().spawn(eng::Transform{}, eng::GlobalTransform{});
        {
            eng::CommandQueue queue;
            eng::Commands commands(app.world(), queue);
            mending::add_beacon_light(commands, *app.world().resource_mut<eng::Assets<eng::Mesh>>(),
                                      *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>(), truck,
                                      vehicles::VehicleKind::PickupTruck);
            queue.apply(app.world());
        }
        std::vector<std::pair<bool, float>> seen;  // lamp shown, light intensity
        for (int i = 0; i < 10; ++i) {
            const eng::Tick before = app.world().change_tick();
            app.frames(1);
            if (i == 1) {
                // Still on: neither the light nor the lamp is marked changed between blinks.
                auto lights = app.world().query<eng::Entity, eng::Changed<eng::PointLight>>(before);
                auto lamps = app.world().query<eng::Entity, eng::Changed<eng::Visibility>>(before);
                EXPECT_EQ(lights.count(), 0u);
                EXPECT_EQ(lamps.count(), 0u);
            }
            app.world().query<const mending::Beacon&, const eng::PointLight&>().each(
                [&](const mending::Beacon& b, const eng::PointLight& l) {
                    const eng::Visibility* v = app.world().get<eng::Visibility>(b.lamp);
                    seen.emplace_back(v && v->mode != eng::Visibility::Hidden, l.intensity);
                });
        }
        ASSERT_EQ(seen.size(), 10u);
        // 0.1 s frames: on at 0.1, 0.2 (u < 0.45), off at 0.3, 0.4, ...
        EXPECT_TRUE(seen[0].first);
        EXPECT_TRUE(seen[1].first);
        EXPECT_FALSE(seen[2].first);
        EXPECT_FALSE(seen[3].first);
        EXPECT_TRUE(seen[5].first);
        const float lit = time_of_day < 0.2f ? 260000.0f : 0.0f;
        EXPECT_EQ(seen[0].second, lit);
        EXPECT_EQ(seen[2].second, 0.0f);
    }
}

TEST(MendingVehicles, LeavingTrucksGoOnceNobodyLooks) {
    struct Case {
        float t, d;
        bool gone;
    };
    for (const Case& c : {Case{41, 91, true}, Case{41, 50, false}, Case{149, 50, false}, Case{151, 50, true},
                          Case{151, 29, false}, Case{41, std::numeric_limits<float>::infinity(), true}})
        EXPECT_EQ(mending::drive_off_done(c.t, c.d), c.gone) << c.t << " " << c.d;

    MendApp app;
    app.put_player({0, 0, 50});
    const auto truck_at = [&](glm::vec3 at) {
        return app.world().spawn(mending::DriveOff{}, vehicles::Vehicle{},
                                 eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
    };
    const eng::Entity watched = truck_at({0, 0, 0});
    const eng::Entity taken = truck_at({5, 0, 0});
    app.frames(1);
    EXPECT_TRUE(app.world().get<npc::TrafficAi>(watched));
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(watched)->controller, vehicles::kNonPlayer);
    EXPECT_EQ(app.world().get<npc::TrafficAi>(watched)->cruise_speed, 12.0f);
    app.world().resource_mut<player::PlayerState>()->vehicle = taken;
    app.world().resource_mut<player::PlayerState>()->body.reset();
    app.world().insert(taken, eng::GlobalTransform{eng::Transform::from_translation({0, 0, 50}).matrix()});
    app.frames(2);
    EXPECT_FALSE(app.world().get<mending::DriveOff>(taken)) << "the player has taken it";
    app.seconds(100.0f);
    EXPECT_TRUE(app.world().alive(watched)) << "watched from 50 m";
    app.seconds(51.0f);
    EXPECT_FALSE(app.world().alive(watched));
    EXPECT_TRUE(app.world().alive(taken));
}


// ---- street props going home ----

glm::quat yaw_quat(float yaw) { return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)); }
glm::quat tilt_quat(float a) { return glm::angleAxis(a, glm::vec3(1.0f, 0.0f, 0.0f)); }

TEST(MendingStreet, AwayMeansFarOffOrTurnedForTheMenderAndForTheHand) {
    const mending::Home home{glm::quat(1, 0, 0, 0), std::nullopt, {10, 0, 10}};
    struct Case {
        glm::vec3 at;
        float turn;
        bool mender, hand;
    };
    for (const Case& c : {Case{{10.5f, 0, 10}, 0.5236f, true, true}, Case{{10.7f, 0, 10}, 0.349f, false, false},
                          Case{{11.2f, 0, 10}, 0.0f, true, false}, Case{{10, 0, 10}, 0.45f, true, false},
                          Case{{11.6f, 0, 10}, 0.0f, true, true}, Case{{10, 0, 10}, 0.52f, true, true}}) {
        EXPECT_EQ(mending::away_for_mender(c.at, tilt_quat(c.turn), home), c.mender) << c.at.x << " " << c.turn;
        EXPECT_EQ(mending::away_for_hand(c.at, tilt_quat(c.turn), home), c.hand) << c.at.x << " " << c.turn;
    }
    // q and -q are the same turn; a dot a hair above 1 is no turn at all.
    EXPECT_NEAR(mending::turn_between(yaw_quat(0.3f), -yaw_quat(0.3f)), 0.0f, 1e-3f);
    const glm::quat q = glm::quat(1.0000001f, 0, 0, 0);
    EXPECT_EQ(mending::turn_between(q, q), 0.0f);
}

TEST(MendingStreet, SnapReachNamesAndFeedLines) {
    const mending::Home home{glm::quat(1, 0, 0, 0), std::nullopt, {0, 0, 0}};
    EXPECT_TRUE(mending::close_enough_to_snap({1.5f, 2.0f, 0}, home));
    EXPECT_FALSE(mending::close_enough_to_snap({1.7f, 0.0f, 0}, home));
    EXPECT_FALSE(mending::close_enough_to_snap({0.0f, -3.0f, 0}, home));
    EXPECT_EQ(mending::put_back_name(1), "HYDRANT");
    EXPECT_EQ(mending::put_back_fee(1), 10);
    EXPECT_EQ(mending::put_back_fee(0), 15);
    EXPECT_EQ(mending::put_back_fee(9), 0);
    const std::vector<std::uint8_t> log{3, 3, 2, 3, 4, 3};
    EXPECT_EQ(*mending::put_back_post(log, false),
              "somebody knocked the bench over AGAIN and the council put it back AGAIN. this is a war now");
    EXPECT_EQ(*mending::put_back_post(log, true),
              "iemand heeft het bankje WEER omvergereden en de gemeente heeft het WEER teruggezet. dit is oorlog");
    const std::vector<std::uint8_t> bins{4, 4, 4, 4};
    EXPECT_FALSE(mending::put_back_post(bins, false));
}

struct StreetApp : MendApp {
    using MendApp::MendApp;
    eng::Entity prop(std::uint8_t kind, glm::vec3 at, glm::quat q = glm::quat(1, 0, 0, 0)) {
        return world().spawn(props::StreetProp{kind}, eng::Transform{at, q}, eng::Position{at}, eng::Rotation{q},
                             eng::Mesh3d{}, common::Breakable{3.0f, 0.9f});
    }
    void move(eng::Entity e, glm::vec3 at, glm::quat q = glm::quat(1, 0, 0, 0)) {
        world().insert(e, eng::Transform{at, q}, eng::Position{at}, eng::Rotation{q});
    }
    void hold(std::optional<eng::Entity> e) { world().resource_mut<player::PlayerState>()->held = e; }
    std::size_t ghosts() {
        std::size_t n = 0;
        world().query<const mending::HomeGhost&>().each([&](const mending::HomeGhost&) { ++n; });
        return n;
    }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
};

TEST(MendingStreet, PuttingAHydrantBackByHandPaysAndFixesIt) {
    StreetApp app;
    app.put_player({0, 0, 0});
    const eng::Entity hydrant = app.prop(1, {10, 0, 10});
    const eng::Entity bench = app.prop(3, {20, 0, 10});
    app.seconds(6.5f);  // the homes are taken
    ASSERT_TRUE(app.world().get<mending::Home>(hydrant));

    // A bench picked up where it stands shows nothing and pays nothing wherever it lands.
    app.hold(bench);
    app.frames(1);
    EXPECT_EQ(app.ghosts(), 0u);
    app.move(bench, {40, 0, 40});
    app.hold(std::nullopt);
    app.frames(2);
    EXPECT_EQ(app.stats().putback, 0u);

    app.move(hydrant, {12, 0, 10}, tilt_quat(1.4f));
    app.hold(hydrant);
    app.frames(2);
    EXPECT_EQ(app.ghosts(), 1u);
    EXPECT_EQ(app.notices_with(mending::kPutBackHint), 1u);
    // Dropped 1.7 m off: it stays where it fell, still marked if it was.
    app.move(hydrant, {11.7f, 0, 10});
    app.hold(std::nullopt);
    app.frames(2);
    EXPECT_EQ(app.ghosts(), 0u);
    EXPECT_EQ(app.stats().putback, 0u);
    EXPECT_EQ(app.world().get<eng::Transform>(hydrant)->translation.x, 11.7f);

    app.hold(hydrant);
    app.frames(1);
    EXPECT_EQ(app.ghosts(), 1u);
    EXPECT_EQ(app.notices_with(mending::kPutBackHint), 1u) << "the hint comes once a run";
    app.move(hydrant, {11.5f, 2.0f, 10});
    app.hold(std::nullopt);
    app.frames(2);
    EXPECT_EQ(app.stats().putback, 1u);
    EXPECT_EQ(app.world().get<eng::Transform>(hydrant)->translation, glm::vec3(10, 0, 10));
    EXPECT_EQ(*app.world().get<eng::RigidBody>(hydrant), eng::RigidBody::Static);
    EXPECT_TRUE(app.world().get<common::Breakable>(hydrant));
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "HYDRANT PUT BACK");
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 10);
}

TEST(MendingStreet, ACarriedConeOnItsSideAndSwitchingProps) {
    StreetApp app;
    app.put_player({0, 0, 0});
    const eng::Entity cone = app.prop(2, {10, 0, 10});
    const eng::Entity bin = app.prop(4, {20, 0, 10});
    app.seconds(6.5f);
    app.move(cone, {10, 0, 10}, tilt_quat(1.5f));  // lying at home
    app.move(bin, {25, 0, 10});
    app.hold(cone);
    app.frames(1);
    EXPECT_EQ(app.ghosts(), 1u);
    // The cone's ghost goes (and the cone is checked: dropped at home it snaps upright) before the bin's comes.
    app.hold(bin);
    app.frames(2);
    EXPECT_EQ(app.ghosts(), 1u);
    EXPECT_EQ(app.stats().putback, 1u);
    EXPECT_EQ(app.world().get<eng::Transform>(cone)->rotation, glm::quat(1, 0, 0, 0));
}

TEST(MendingStreet, TheMenderWaitsSixSecondsAndStandsPropsBackWhenNobodyLooks) {
    StreetApp app;
    app.put_player({0, 0, 0});
    const eng::Entity lamp = app.prop(0, {200, 0, 0});
    app.seconds(5.5f);
    EXPECT_FALSE(app.world().get<mending::Home>(lamp));
    app.seconds(1.0f);
    ASSERT_TRUE(app.world().get<mending::Home>(lamp));
    // Turned 30° half a metre off: away, marked at the next pass.
    app.move(lamp, {200.5f, 0, 0}, tilt_quat(0.5236f));
    app.seconds(3.0f);
    ASSERT_TRUE(app.world().get<mending::Displaced>(lamp));
    // Seen from 100 m it waits however long it has been down.
    app.put_player({100, 0, 0});
    app.world().resource_mut<sky::TimeOfDay>()->time += 0.06f;
    app.seconds(6.0f);
    EXPECT_EQ(app.stats().tidied, 0u);
    app.put_player({0, 0, -200});
    app.seconds(3.0f);
    EXPECT_EQ(app.stats().tidied, 1u);
    EXPECT_EQ(app.world().get<eng::Transform>(lamp)->translation, glm::vec3(200, 0, 0));
    app.seconds(3.0f);
    EXPECT_FALSE(app.world().get<mending::Displaced>(lamp)) << "at home again: the mark goes";
}

TEST(MendingStreet, ForeverHeldAndTheBudget) {
    {
        StreetApp app(2);
        const eng::Entity bin = app.prop(4, {200, 0, 0});
        app.seconds(6.5f);
        EXPECT_TRUE(app.world().get<mending::Home>(bin)) << "FOREVER still records the homes";
        app.move(bin, {210, 0, 0});
        app.seconds(7.0f);
        EXPECT_FALSE(app.world().get<mending::Displaced>(bin));
    }
    StreetApp app;
    app.put_player({0, 0, -900});
    std::vector<eng::Entity> cones;
    for (int i = 0; i < 30; ++i) cones.push_back(app.prop(2, {float(i) * 3.0f, 0, 0}));
    app.seconds(6.5f);
    const eng::Entity held = cones.back();
    app.hold(held);
    for (int i = 0; i < 30; ++i) app.move(cones[std::size_t(i)], {float(i) * 3.0f, 0, 5});
    app.seconds(3.0f);
    EXPECT_FALSE(app.world().get<mending::Displaced>(held)) << "a held prop is never marked";
    app.world().resource_mut<sky::TimeOfDay>()->time += 0.06f;
    app.seconds(3.0f);
    EXPECT_EQ(app.stats().tidied, 24u);
    app.seconds(3.0f);
    EXPECT_EQ(app.stats().tidied, 29u);
}

TEST(MendingStreet, AParkedCarBlocksAHomeButNotThePropItself) {
    eng::PhysicsWorld physics;
    const eng::Entity car{1, 0}, bench{2, 0}, ground{3, 0};
    const auto add = [&](eng::Entity e, glm::vec3 at, glm::vec3 size) {
        eng::BodyDesc d;
        d.kind = eng::RigidBody::Static;
        d.collider = eng::Collider::cuboid(size.x, size.y, size.z);
        d.position = at;
        physics.add_body(e, d);
    };
    add(car, {0, 0.8f, 0}, {1.8f, 1.4f, 4.2f});
    add(bench, {20, 0.4f, 0}, {1.6f, 0.8f, 0.6f});
    add(ground, {40, -0.5f, 0}, {50.0f, 1.0f, 50.0f});
    physics.step(1.0f / 60.0f, 1);
    const auto is_ground = [&](eng::Entity e) { return e == ground; };
    EXPECT_FALSE(mending::spot_is_free(physics, {0.5f, 0, 1.0f}, std::nullopt, is_ground));
    EXPECT_TRUE(mending::spot_is_free(physics, {0.5f, 0, 3.0f}, std::nullopt, is_ground));
    EXPECT_FALSE(mending::spot_is_free(physics, {20, 0, 0}, std::nullopt, is_ground));
    EXPECT_TRUE(mending::spot_is_free(physics, {20, 0, 0}, bench, is_ground));
    EXPECT_TRUE(mending::spot_is_free(physics, {40, 0, 10}, std::nullopt, is_ground)) << "the ground is no obstacle";
}

TEST(MendingStreet, ALostGasPumpIsReplacedOnlyOutsideCraters) {
    StreetApp app;
    app.put_player({0, 0, -900});
    const eng::Entity pump = app.prop(5, {100, 0, 100}, yaw_quat(0.7f));
    app.seconds(6.5f);
    app.world().despawn(pump);
    app.dig(crater_at(101, 100, 3.0f));
    app.seconds(3.0f);  // noted missing
    app.world().resource_mut<sky::TimeOfDay>()->time += 0.06f;
    app.seconds(6.0f);
    EXPECT_EQ(app.stats().tidied, 0u) << "its home is in a crater";
    app.edits().craters.clear();
    app.seconds(3.0f);
    EXPECT_EQ(app.stats().tidied, 1u);
    std::size_t pumps = 0;
    app.world().query<const props::StreetProp&, const mending::Home&, const eng::Transform&>().each(
        [&](const props::StreetProp& p, const mending::Home& h, const eng::Transform& t) {
            if (p.kind != 5) return;
            ++pumps;
            EXPECT_EQ(h.position, glm::vec3(100, 0, 100));
            EXPECT_NEAR(t.translation.x, 100.0f, 1e-4f);
        });
    EXPECT_EQ(pumps, 1u);
}

TEST(MendingStreet, TheTimerStillPassesAfterDaysOfPlay) {
    // A float timer a few days in stops growing by 0.1 s: the pass would stall or fire each frame.
    mending::PropMender s;
    s.timer = 3.0 * 86400.0;
    int passes = 0;
    for (int i = 0; i < 60; ++i) {
        s.timer += 0.1;
        passes += std::fmod(s.timer, 3.0) <= 0.1;
    }
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 3);
}

// ---- tow trucks ----

struct TowApp : MendApp {
    using MendApp::MendApp;
    eng::Entity wreck(glm::vec3 at) {
        vehicles::Vehicle v;
        v.wrecked = true;
        v.half_extents = {1.0f, 0.8f, 2.2f};
        return world().spawn(v, eng::GlobalTransform{eng::Transform::from_translation(at).matrix()},
                             eng::Transform::from_translation(at), eng::Position{at}, eng::Rotation{},
                             eng::LinearVelocity{}, eng::AngularVelocity{});
    }
    void later(double days) { world().resource_mut<sky::TimeOfDay>()->time += static_cast<float>(days); }
    std::uint32_t towed() { return world().resource<economy::Stats>()->towed; }
};

TEST(MendingTows, DelaysDistanceAndThePlayersCars) {
    struct Case {
        std::uint8_t memory;
        double wait;
        bool fetched;
    };
    for (const Case& c : {Case{0, 0.029, false}, Case{0, 0.031, true}, Case{1, 0.099, false}, Case{1, 0.101, true},
                          Case{2, 0.3, false}}) {
        TowApp app(c.memory);
        app.put_player({0, 0, 100});
        app.wreck({0, 0, 0});
        app.frames(1);
        app.later(c.wait);
        app.seconds(2.1f);
        EXPECT_EQ(app.towed(), c.fetched ? 1u : 0u) << int(c.memory) << " " << c.wait;
    }
    TowApp app;
    app.put_player({0, 0, 44});
    const eng::Entity w = app.wreck({0, 0, 0});
    const eng::Entity mine = app.wreck({0, 0, 300});
    const eng::Entity kept = app.wreck({0, 0, -300});
    app.world().resource_mut<player::PlayerState>()->last_vehicle = kept;
    app.world().resource_mut<player::PlayerState>()->vehicle = mine;
    app.world().resource_mut<player::PlayerState>()->body.reset();
    app.world().insert(mine, eng::GlobalTransform{eng::Transform::from_translation({0, 0, 44}).matrix()});
    app.frames(1);
    EXPECT_FALSE(app.m().wrecks.contains(mine));
    EXPECT_FALSE(app.m().wrecks.contains(kept));
    app.later(0.5);
    app.seconds(10.0f);
    EXPECT_EQ(app.towed(), 0u) << "within 45 m the wreck waits";
    app.world().insert(mine, eng::GlobalTransform{eng::Transform::from_translation({0, 0, 46}).matrix()});
    app.seconds(2.1f);
    EXPECT_EQ(app.towed(), 1u);
    EXPECT_TRUE(app.world().get<mending::Towed>(w));
    EXPECT_EQ(app.notices_with(mending::kTowComing), 1u);
}

TEST(MendingTows, TwoDueWrecksGoInTwoRoundsAndAMendedOneStays) {
    TowApp app;
    app.put_player({0, 0, 200});
    const eng::Entity a = app.wreck({0, 0, 0}), b = app.wreck({40, 0, 0}), c = app.wreck({80, 0, 0});
    app.frames(1);
    // The player repairs one before its truck comes: it is no longer a wreck to tow.
    app.world().get_mut<vehicles::Vehicle>(c)->wrecked = false;
    app.later(0.05);
    app.seconds(2.0f);
    EXPECT_EQ(app.towed(), 1u);
    app.seconds(2.0f);
    EXPECT_EQ(app.towed(), 2u);
    app.world().get_mut<vehicles::Vehicle>(c)->wrecked = false;
    app.seconds(6.0f);
    EXPECT_EQ(app.towed(), 2u);
    EXPECT_TRUE(app.world().get<mending::Towed>(a) && app.world().get<mending::Towed>(b));
    EXPECT_FALSE(app.world().get<mending::Towed>(c));
    EXPECT_FALSE(app.m().wrecks.contains(c));
}

TEST(MendingTows, TheLiftRisesFromSecondOneToThree) {
    const glm::vec3 truck{0, 0, 0}, forward{0, 0, -1};
    const mending::TowPose still = mending::tow_target(truck, forward, 2.0f, 2.5f, 0.9f);
    EXPECT_NEAR(still.position.z, 5.1f, 1e-5f);
    EXPECT_NEAR(still.position.y, 0.05f, 1e-6f);
    const mending::TowPose half = mending::tow_target(truck, forward, 2.0f, 2.5f, 2.0f);
    EXPECT_NEAR(half.position.y, 0.05f + 0.2f, 1e-5f);
    const mending::TowPose up = mending::tow_target(truck, forward, 2.0f, 2.5f, 3.0f);
    EXPECT_NEAR(up.position.y, 0.05f + 0.4f, 1e-5f);
    const mending::TowPose later = mending::tow_target(truck, forward, 2.0f, 2.5f, 8.0f);
    EXPECT_NEAR(later.position.y, up.position.y, 1e-6f);
    // Nose up by 0.2 rad once lifted: the wreck's front (-z) points a little upward.
    EXPECT_GT((up.rotation * glm::vec3(0, 0, -1)).y, 0.15f);
    // Nearly equal rotations blend linearly and stay unit.
    const glm::quat q = mending::tow_slerp(glm::quat(1, 0, 0, 0), glm::angleAxis(1e-5f, glm::vec3(0, 1, 0)), 0.5f);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
    const glm::quat half_turn = mending::tow_slerp(glm::quat(1, 0, 0, 0), glm::angleAxis(1.0f, glm::vec3(0, 1, 0)), 0.5f);
    EXPECT_NEAR(glm::angle(half_turn), 0.5f, 1e-4f);
}

// ---- foresters and saplings ----

struct ForestApp : MendApp {
    using MendApp::MendApp;
    eng::Entity felled(glm::vec3 at, std::uint32_t id) {
        props::Tree t;
        t.id = id;
        t.fallen = true;
        world().resource_mut<props::TreeEdits>()->felled.push_back(id);
        return world().spawn(t, eng::Transform::from_translation(at), planted::Planted{at, 0.25f});
    }
    void later(double days) { world().resource_mut<sky::TimeOfDay>()->time += static_cast<float>(days); }
    std::size_t saplings() {
        std::size_t n = 0;
        world().query<const mending::Sapling&>().each([&](const mending::Sapling&) { ++n; });
        return n;
    }
};

TEST(MendingForesters, SaplingsGrowInHalfTheTimeToEightTenths) {
    EXPECT_NEAR(mending::sapling_scale(0.5, 1.0f), 0.8f, 1e-6f);
    EXPECT_NEAR(mending::sapling_scale(0.0, 2.0f), 0.4f, 1e-6f);
    EXPECT_NEAR(mending::sapling_scale(1.5, 2.0f), 2.0f, 1e-6f);
    EXPECT_EQ(*mending::sapling_grow_time(mending::kShort), 0.3);
    EXPECT_EQ(*mending::sapling_grow_time(mending::kMiddle), 1.5);
    EXPECT_FALSE(mending::sapling_grow_time(2));
}

TEST(MendingForesters, FarOffTreesComeBackAsSaplingsWithTheirIds) {
    ForestApp app;
    app.put_player({0, 0, 900});
    app.felled({0, 0, 300}, 41);
    app.felled({5, 0, 300}, 42);
    app.frames(1);
    app.later(0.11);
    app.seconds(2.6f);
    EXPECT_EQ(app.saplings(), 2u);
    EXPECT_TRUE(app.m().forester_jobs.empty()) << "beyond 500 m no crew";
    EXPECT_EQ(app.notices_with(mending::kForestersOut), 0u);
    EXPECT_EQ(app.world().resource<economy::Stats>()->replanted, 2u);
    EXPECT_TRUE(app.world().resource<props::TreeEdits>()->felled.empty()) << "the saplings stand after a reload";
    std::vector<std::uint32_t> ids;
    app.world().query<const props::Tree&, const eng::Transform&>().each(
        [&](const props::Tree& t, const eng::Transform& x) {
            ids.push_back(t.id);
            EXPECT_FALSE(t.fallen);
            EXPECT_NEAR(x.scale.x, 0.2f, 1e-6f);
        });
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{41, 42}));
}

TEST(MendingForesters, AGroveOfTwelveIsThinnedAndNearTreesWait) {
    ForestApp app;
    app.put_player({0, 0, 40});
    for (int i = 0; i < 12; ++i) app.felled({float(i), 0, 0}, std::uint32_t(100 + i));
    app.frames(1);
    app.later(0.11);
    app.seconds(5.0f);
    EXPECT_TRUE(app.m().forester_jobs.empty()) << "within 55 m the trees wait";
    app.put_player({0, 0, 100});
    app.seconds(2.6f);
    ASSERT_EQ(app.m().forester_jobs.size(), 1u);
    const mending::ForesterJob& job = app.m().forester_jobs[0];
    ASSERT_EQ(job.trees.size(), 12u);
    for (std::size_t i = 0; i < job.trees.size(); ++i) EXPECT_EQ(job.trees[i].second, i % 3 == 0) << i;
    EXPECT_EQ(app.notices_with(mending::kForestersOut), 1u);
    // A second grove waits while the first job runs.
    app.felled({200, 0, 0}, 300);
    app.frames(1);
    app.later(0.11);
    app.seconds(5.0f);
    EXPECT_EQ(app.m().forester_jobs.size(), 1u);
    app.seconds(6.0f);
    EXPECT_EQ(app.saplings(), 4u);
    // Trees only cleared stay felled: they come back as logs.
    EXPECT_EQ(app.world().resource<props::TreeEdits>()->felled.size(), 9u);
}

// ---- crater sights ----

TEST(MendingSights, SignTextsDaysPostsAndRemarks) {
    struct Case {
        std::uint8_t culture;
        glm::vec3 centre;
        double seen;
        std::string name, day;
    };
    for (const Case& c : {Case{0, {0, 0, 0}, 0.4, "THE BIG DENT", "EST. DAY 1"},
                          Case{0, {1.9f, 0, -1.2f}, 5.5, "SITE OF THE INCIDENT", "EST. DAY 6"},
                          Case{3, {1, 0, 0}, 5.5, "METEORIETKRATER", "SINDS DAG 6"},
                          Case{4, {7, 0, 0}, -2.0, "E BURAKU GRANDI", "EST. DAY 1"},
                          Case{0, {3e38f, 0, 0}, 0.0, "THE BIG DENT", "EST. DAY 1"}}) {
        const std::array<std::string, 2> text = mending::sight_sign_text(c.culture, c.centre, c.seen);
        EXPECT_EQ(text[0], c.name) << c.centre.x;
        EXPECT_EQ(text[1], c.day) << c.centre.x;
    }
    EXPECT_EQ(mending::sight_post({3, 0, 0}, 5.5), "tourists at the crater already?? it landed on day 6");
    EXPECT_EQ(mending::tourist_remark(3, 7), "Wat een gat!");
    EXPECT_EQ(mending::tourist_remark(3, 3), "Nou, nou. Een gat.");
    EXPECT_EQ(mending::tourist_remark(0, 6), "Where's the gift shop?");
}

struct SightApp : MendApp {
    using MendApp::MendApp;
    std::vector<const eng::Transform*> signs() {
        std::vector<const eng::Transform*> out;
        world().query<const eng::Name&, const eng::Transform&>().each([&](const eng::Name& n, const eng::Transform& t) {
            if (n.text == "Crater sight sign") out.push_back(&t);
        });
        return out;
    }
};

TEST(MendingSights, BigCratersBecomeSightsAfterAWhileWithThreeTourists) {
    SightApp app;
    app.put_player({0, 0, 100});
    app.dig(crater_at(0, 200, 9.99f, 3.0f));
    app.dig(crater_at(0, -200, 10.0f, 3.0f));
    app.frames(1);
    app.m().crater_ages.assign(2, 10.5 - 0.149);
    app.seconds(2.0f);
    EXPECT_TRUE(app.m().sights.empty());
    app.m().crater_ages.assign(2, 10.5 - 0.15);
    app.seconds(2.0f);
    ASSERT_EQ(app.m().sights.size(), 1u);
    EXPECT_EQ(app.m().sights[0].crater.radius, 10.0f);
    EXPECT_EQ(app.signs().size(), 1u);
    EXPECT_EQ(app.collected<feed::Post>().size(), 1u);
    // 300 m off: no tourists yet; walking up brings three and counts the visit.
    EXPECT_TRUE(app.m().sights[0].tourists.empty());
    EXPECT_EQ(app.world().resource<economy::Stats>()->cratervisits, 0u);
    app.put_player({0, 0, -200 + 20});
    app.seconds(2.0f);
    EXPECT_EQ(app.m().sights[0].tourists.size(), 3u);
    EXPECT_EQ(app.world().resource<economy::Stats>()->cratervisits, 1u);
    app.put_player({0, 0, 100});
    app.seconds(2.0f);
    app.put_player({0, 0, -200 + 20});
    app.seconds(2.0f);
    EXPECT_EQ(app.world().resource<economy::Stats>()->cratervisits, 1u);
    std::size_t remarks = 0;
    for (const npc::Say& s : app.collected<npc::Say>()) remarks += s.height == 2.2f;
    EXPECT_LE(remarks, 3u) << "at most one a tick";
    app.put_player({0, 0, 500});
    app.seconds(2.0f);
    EXPECT_TRUE(app.m().sights[0].tourists.empty());
}

TEST(MendingSights, ALoadedCraterIsSignedAtOnceAndWithoutRoadsTheSignStandsEast) {
    SightApp app;
    app.world().resource_mut<worldgen::IslandLayout>()->roads.clear();
    app.put_player({0, 0, 900});
    app.dig(crater_at(100, 100, 12.0f, 3.0f));
    app.m().restored_count = 1;
    app.m().crater_ages = {10.5};
    app.frames(1);
    const auto signs = app.signs();
    ASSERT_EQ(signs.size(), 1u);
    EXPECT_TRUE(app.collected<feed::Post>().empty());
    EXPECT_NEAR(signs[0]->translation.x, 100.0f + 1.45f * 12.0f + 2.0f, 1e-4f);
    EXPECT_NEAR(signs[0]->translation.z, 100.0f, 1e-4f);
    // The lettered face (-z) looks back west at the crater.
    EXPECT_NEAR((signs[0]->rotation * glm::vec3(0, 0, -1)).x, -1.0f, 1e-5f);
}

}  // namespace
