// The renovation crews on a flat test island with one shop lot: when they come, what they
// put up, the order in which the building comes back, and what is recorded when they are done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "characters/characters.h"
#include "characters/look.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "repairs/repairs.h"
#include "say/say.h"
#include "settings_values/settings_values.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "voxel/voxel.h"
#include "wind/wind.h"
#include "support/prop_assets.h"

namespace {

TEST(RepairsRules, WaitsStepsAndTexts) {
    EXPECT_EQ(*repairs::renovation_wait(0), 30.0f);
    EXPECT_EQ(*repairs::renovation_wait(1), 75.0f);
    EXPECT_FALSE(repairs::renovation_wait(2));
    struct Case {
        std::size_t queued, step;
    };
    for (const Case& c : {Case{10, 2}, Case{1, 1}, Case{359, 2}, Case{360, 3}, Case{1000, 8}, Case{959, 7},
                          Case{4800, 40}, Case{100000, 40}})
        EXPECT_EQ(repairs::cells_per_step(c.queued), c.step) << c.queued;
    EXPECT_EQ(repairs::crew_arrival("Bob's Soup"), "A renovation crew has turned up at Bob's Soup. They've brought cones.");
    EXPECT_EQ(repairs::renovated_notice("Bob's Soup"), "RENOVATED: Bob's Soup. As good as new. Better, probably.");
    EXPECT_EQ(repairs::crew_line(1), "WHO KEEPS DOING THIS?");
}

TEST(RepairsRules, TheRestoreListKeepsSolidCellsInsideOnceBottomFirst) {
    voxel::VoxelGrid g = voxel::VoxelGrid::sized(3, 3, 3);
    for (auto& c : g.cells) c = 4;
    g.cells[g.index(1, 1, 1)] = 0;  // empty in the design
    const std::uint32_t top = std::uint32_t(g.index(2, 2, 0)), bottom = std::uint32_t(g.index(0, 0, 2));
    const std::uint32_t middle = std::uint32_t(g.index(0, 1, 0)), hole = std::uint32_t(g.index(1, 1, 1));
    const std::vector<std::uint32_t> removed{top, middle, 999, hole, bottom, top, middle};
    const std::vector<std::size_t> list = repairs::restore_list(g, removed);
    EXPECT_EQ(list, (std::vector<std::size_t>{bottom, middle, top}));
}

TEST(RepairsRules, ConesRingTheBuildingAtFifths) {
    const std::vector<glm::vec3> spots = repairs::cone_spots(10.0f, 5.0f);
    ASSERT_EQ(spots.size(), 20u);
    EXPECT_NEAR(spots[0].x, -8.0f, 1e-5f);
    EXPECT_NEAR(spots[0].z, -5.0f, 1e-5f);
    EXPECT_NEAR(spots[1].z, 5.0f, 1e-5f);
    EXPECT_NEAR(spots[2].x, -10.0f, 1e-5f);
    EXPECT_NEAR(spots[2].z, -4.0f, 1e-5f);
    EXPECT_NEAR(spots[8].x, 0.0f, 1e-5f);
    EXPECT_NEAR(spots[19].z, 4.0f, 1e-5f);
}

struct RepairApp : test::HeadlessApp {
    test::TestCharacterAssets people;
    eng::Entity player;

    // Frames of 1/64 s: the quarter-second steps and the checks fall on whole frames.
    explicit RepairApp(std::uint8_t memory = 0) : test::HeadlessApp(std::chrono::microseconds(15625)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        collect<common::Notify>().collect<npc::Say>().collect<common::PlaySfx>();
        worldgen::IslandLayout layout = test::flat_layout(512, 512, 0.0f);
        layout.seed = 1337;
        worldgen::Town town;
        town.centre = {0, 0};
        town.radius = 100;
        layout.towns.push_back(town);
        worldgen::Lot lot;
        lot.size = {30.0f, 24.0f};
        lot.town = 0;
        lot.kind = worldgen::BuildingKind::Shop;
        layout.lots.push_back(lot);
        insert_resource(std::move(layout));
        init_resource<voxel::StructureEdits>().init_resource<eng::Assets<eng::Mesh>>();
        settings::Settings s;
        s.island_memory = memory;
        insert_resource(s);
        insert_resource(people.set);
        insert_resource(test::prop_assets());
        player = world().spawn(eng::GlobalTransform{eng::Transform::from_translation({0, 0, 300}).matrix()});
        player::PlayerState on_foot;
        on_foot.body = player;
        insert_resource(on_foot);
        add_plugins(repairs::RepairsPlugin{});
    }
    voxel::VoxelGrid design() {
        const worldgen::IslandLayout& layout = *world().resource<worldgen::IslandLayout>();
        SplitMix64 rng = voxel::lot_stream(0, layout.seed);
        return voxel::plan_lot_building(layout.lots[0], voxel::lot_culture(layout, layout.lots[0]), rng).grid;
    }
    // The shop with `holes` solid cells of its design knocked out, lowest index first above layer 0.
    eng::Entity building(std::size_t holes, glm::vec3 at = {0, 0, 0}, float yaw = 0.0f) {
        voxel::VoxelBody body;
        body.grid = design();
        body.anchored = true;
        body.name = "Bob's Soup";
        body.structure_id = 7;
        body.offset = {-0.5f * float(body.grid.sx), -1.0f, -0.5f * float(body.grid.sz)};
        const std::size_t layer = std::size_t(body.grid.sx * body.grid.sz);
        for (std::size_t c = layer; c < body.grid.cells.size() && body.removed.size() < holes; ++c) {
            if (body.grid.cells[c] == 0) continue;
            body.grid.cells[c] = 0;
            body.removed.push_back(std::uint32_t(c));
        }
        world().resource_mut<voxel::StructureEdits>()->structures[7] = body.removed;
        const eng::Transform t{at, glm::angleAxis(yaw, glm::vec3(0, 1, 0))};
        return world().spawn(std::move(body), voxel::BuildingLot{0}, t, eng::GlobalTransform{t.matrix()});
    }
    repairs::Renovations& r() { return *world().resource_mut<repairs::Renovations>(); }
    voxel::VoxelBody& body(eng::Entity e) { return *world().get_mut<voxel::VoxelBody>(e); }
    void seconds(float s) { frames(static_cast<int>(std::lround(s * 64.0f))); }
    // Until the first crew turns up; false when none comes within two minutes.
    bool until_job() {
        for (int i = 0; i < 64 * 120 && r().jobs.empty(); ++i) frames(1);
        return !r().jobs.empty();
    }
    // Until the first job has run `secs`.
    void to_elapsed(float secs) {
        while (!r().jobs.empty() && r().jobs[0].elapsed < secs) frames(1);
    }
    void put_player(glm::vec3 at) { world().insert(player, eng::GlobalTransform{eng::Transform::from_translation(at).matrix()}); }
    std::size_t notices_starting(std::string_view head) {
        std::size_t n = 0;
        for (const common::Notify& x : collected<common::Notify>()) n += x.text.starts_with(head);
        return n;
    }
};

TEST(RepairsCrews, ACrewComesAfterThirtyOrSeventyFiveQuietChecks) {
    struct Case {
        std::uint8_t memory;
        float before, after;
    };
    for (const Case& c : {Case{0, 28.5f, 30.5f}, Case{1, 73.5f, 75.5f}}) {
        RepairApp app(c.memory);
        app.building(10);
        app.seconds(c.before);
        EXPECT_TRUE(app.r().jobs.empty()) << int(c.memory);
        app.seconds(c.after - c.before);
        EXPECT_EQ(app.r().jobs.size(), 1u) << int(c.memory);
        EXPECT_EQ(app.notices_starting("A renovation crew has turned up at Bob's Soup."), 1u);
    }
    RepairApp never(2);
    never.building(10);
    never.seconds(100.0f);
    EXPECT_TRUE(never.r().jobs.empty());
    EXPECT_TRUE(never.r().idle.empty());
}

TEST(RepairsCrews, NewDamageAndAPlayerNearbyKeepTheCrewAway) {
    RepairApp app;
    const eng::Entity b = app.building(10);
    app.seconds(20.0f);
    app.body(b).removed.push_back(app.body(b).removed.front());  // punched again
    app.seconds(20.0f);
    EXPECT_TRUE(app.r().jobs.empty()) << "the wait started over";
    app.put_player({0, 0, 20});
    app.seconds(15.0f);
    EXPECT_TRUE(app.r().jobs.empty());
    app.put_player({0, 0, 60});
    app.seconds(1.1f);
    EXPECT_EQ(app.r().jobs.size(), 1u);
}

TEST(RepairsCrews, ThreeJobsAtATimeFirstInQueryOrderAndEmptyListsRetried) {
    RepairApp app;
    std::vector<eng::Entity> shops;
    for (int i = 0; i < 4; ++i) shops.push_back(app.building(200, {float(i) * 60.0f, 0, -300}));
    const eng::Entity whole = app.building(0, {0, 0, 300 + 200});
    app.body(whole).removed = {0xFFFFFFu};  // outside the design: nothing to restore
    app.seconds(29.5f);
    ASSERT_EQ(app.r().jobs.size(), 1u);
    app.seconds(2.0f);
    ASSERT_EQ(app.r().jobs.size(), 3u);
    EXPECT_EQ(app.r().jobs[0].building, shops[0]);
    app.seconds(3.0f);
    EXPECT_EQ(app.r().jobs.size(), 3u) << "a fourth waits";
    EXPECT_TRUE(app.r().idle.contains(whole)) << "tried again every check";
}

TEST(RepairsCrews, ADesignOfAnotherSizeIsSkippedForGood) {
    RepairApp app;
    const eng::Entity b = app.building(4);
    app.body(b).grid = voxel::VoxelGrid::sized(3, 3, 3);
    app.body(b).removed = {1};
    app.seconds(31.0f);
    EXPECT_TRUE(app.r().jobs.empty());
    EXPECT_EQ(app.r().skipped, (std::vector<eng::Entity>{b}));
}

TEST(RepairsCrews, ConesSignAndWorkersStandRoundTheBuilding) {
    RepairApp app;
    const eng::Entity b = app.building(4, {100, 0, 0}, 1.5707963f);
    app.seconds(30.5f);
    ASSERT_EQ(app.r().jobs.size(), 1u);
    const repairs::RenovationJob& job = app.r().jobs[0];
    EXPECT_EQ(job.props.size(), 21u);
    ASSERT_EQ(job.crew.size(), 2u);
    const voxel::VoxelBody& body = app.body(b);
    const float hx = float(body.grid.sx) * 0.5f + 2.5f, hz = float(body.grid.sz) * 0.5f + 2.5f;
    // Turned by π/2 the front (-z) faces -x: the workers stand on that side, 1.5 m out.
    const glm::vec3 w0 = app.world().get<eng::Transform>(job.crew[0])->translation;
    const glm::vec3 w1 = app.world().get<eng::Transform>(job.crew[1])->translation;
    EXPECT_NEAR(w0.x, 100.0f - (hz - 1.0f), 1e-3f);
    EXPECT_NEAR(w0.z, 0.4f * hx, 1e-3f);
    EXPECT_NEAR(w1.z, -0.4f * hx, 1e-3f);
    EXPECT_NEAR(w0.y, 1.13f, 1e-5f);
    EXPECT_TRUE(app.world().get<repairs::Worker>(job.crew[0]));
    EXPECT_FALSE(app.world().get<planted::Worker>(job.crew[0]));
    const glm::vec3 sign = app.world().get<eng::Transform>(job.props[20])->translation;
    EXPECT_NEAR(sign.x, 100.0f - (hz + 1.5f), 1e-3f);
    EXPECT_NEAR(sign.z, 0.0f, 1e-3f);
}

TEST(RepairsCrews, TheSameBuildingGivesTheSameLooks) {
    const auto looks = [](std::uint64_t id) {
        std::uint64_t state = 0x9E3779B97F4ABCCBull ^ id;
        characters::Look a = characters::random_look(state);
        characters::Look b = characters::random_look(state);
        return std::pair{a, b};
    };
    EXPECT_EQ(looks(77), looks(77));
    EXPECT_NE(looks(77), looks(78));
}

TEST(RepairsWork, TenCellsComeBackTwoAStepFromFourSeconds) {
    RepairApp app;
    const eng::Entity b = app.building(10);
    const std::vector<std::uint32_t> holes = app.body(b).removed;
    ASSERT_TRUE(app.until_job());
    const auto empty_cells = [&] {
        std::size_t n = 0;
        for (const std::uint32_t c : holes) n += app.body(b).grid.cells[c] == 0;
        return n;
    };
    app.to_elapsed(4.0f - 1.0f / 64.0f);
    EXPECT_EQ(empty_cells(), 10u);
    app.frames(1);
    EXPECT_EQ(empty_cells(), 8u);
    app.to_elapsed(5.0f - 1.0f / 64.0f);
    EXPECT_EQ(empty_cells(), 2u);
    const std::size_t filled = app.r().jobs[0].queue[0];
    app.body(b).grid.cells[filled] = 9;  // filled meanwhile by something else: left alone
    app.frames(1);
    EXPECT_TRUE(app.r().jobs.empty());
    EXPECT_EQ(app.r().renovated, 1u);
    EXPECT_EQ(app.notices_starting("RENOVATED: Bob's Soup. As good as new. Better, probably."), 1u);
    EXPECT_TRUE(app.body(b).removed.empty());
    EXPECT_FALSE(app.world().resource<voxel::StructureEdits>()->structures.contains(7));
    voxel::VoxelGrid expect = app.design();
    expect.cells[filled] = 9;
    EXPECT_EQ(app.body(b).grid.cells, expect.cells);
    EXPECT_TRUE(app.body(b).dirty);
}

TEST(RepairsWork, AThousandCellsGoEightAStepThenSeven) {
    RepairApp app;
    const eng::Entity b = app.building(1000);
    ASSERT_EQ(app.body(b).removed.size(), 1000u);
    ASSERT_TRUE(app.until_job());
    app.to_elapsed(4.0f);
    EXPECT_EQ(app.r().jobs[0].queue.size(), 992u);
    app.to_elapsed(5.25f);
    EXPECT_EQ(app.r().jobs[0].queue.size(), 952u);
    app.to_elapsed(5.5f);
    EXPECT_EQ(app.r().jobs[0].queue.size(), 945u);
}

TEST(RepairsWork, HolesBrokenDuringTheWorkStayRecorded) {
    RepairApp app;
    const eng::Entity b = app.building(4);
    ASSERT_TRUE(app.until_job());
    // Punched during the work: a cell the queue never held.
    voxel::VoxelBody& body = app.body(b);
    const std::size_t late = body.grid.cells.size() - 1 - std::size_t(std::find_if(body.grid.cells.rbegin(), body.grid.cells.rend(),
                                                                                    [](std::uint8_t m) { return m != 0; }) -
                                                                       body.grid.cells.rbegin());
    body.grid.cells[late] = 0;
    body.removed.push_back(std::uint32_t(late));
    app.seconds(6.0f);
    EXPECT_TRUE(app.r().jobs.empty());
    EXPECT_EQ(app.body(b).removed, (std::vector<std::uint32_t>{std::uint32_t(late)}));
    EXPECT_EQ(app.world().resource<voxel::StructureEdits>()->structures.at(7),
              (std::vector<std::uint32_t>{std::uint32_t(late)}));
}

TEST(RepairsWork, WorkersSpeakEveryFourteenSecondsSevenApart) {
    RepairApp app;
    const eng::Entity b = app.building(600);
    ASSERT_TRUE(app.until_job());
    const std::vector<eng::Entity> crew = app.r().jobs[0].crew;
    app.collected<npc::Say>().clear();
    app.to_elapsed(21.5f);
    std::vector<std::pair<eng::Entity, std::string>> said;
    for (const npc::Say& s : app.collected<npc::Say>()) said.push_back({s.speaker, s.text});
    // At 7, 14 and 21 s: worker 1, worker 0, worker 1.
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0], (std::pair{crew[1], std::string("WHO KEEPS DOING THIS?")}));
    EXPECT_EQ(said[1], (std::pair{crew[0], std::string("WHO KEEPS DOING THIS?")}));
    EXPECT_EQ(said[2], (std::pair{crew[1], std::string("IT'S STRUCTURAL. PROBABLY.")}));
    (void)b;
}

TEST(RepairsWork, AVanishedBuildingEndsItsJobSilently) {
    RepairApp app;
    const eng::Entity b = app.building(40);
    app.seconds(30.5f);
    ASSERT_EQ(app.r().jobs.size(), 1u);
    const std::vector<eng::Entity> props = app.r().jobs[0].props;
    app.world().despawn(b);
    app.frames(2);
    EXPECT_TRUE(app.r().jobs.empty());
    EXPECT_EQ(app.r().renovated, 0u);
    EXPECT_EQ(app.notices_starting("RENOVATED"), 0u);
    EXPECT_FALSE(app.world().alive(props[0]));
}

}  // namespace
