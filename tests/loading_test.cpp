#include <gtest/gtest.h>

#include "common.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "entry.h"
#include "loading.h"
#include "terrain/terrain.h"
#include "worldgen/worldgen.h"

namespace {

using namespace std::chrono_literals;

// The loading plugin alone, in Loading, with the default seed.
struct LoadingApp : eng::App {
    LoadingApp() {
        insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(16ms));
        init_state(common::AppState::Loading);
        insert_resource(entry::DefaultWorldSeed{1337});
        add_plugins(loading::LoadingPlugin{});
    }
    template <typename Marker>
    std::size_t count() {
        return world().query<eng::Entity, eng::With<Marker>>().count();
    }
};

}  // namespace

TEST(Loading, TipsFollowTheGameClock) {
    for (auto [secs, tip] : {std::pair{0.0, 0u}, {0.6, 0u}, {0.7, 1u}, {12.4, 19u}, {12.5, 0u}, {-3.0, 0u}})
        EXPECT_EQ(loading::tip_index(secs), tip) << secs;
}

TEST(Loading, TheDriverBuildsTheWorldInTheFourthFrameThenPlayBegins) {
    eng::LogCapture cap;
    LoadingApp app;
    eng::World& w = app.world();
    auto generated = [&] {
        int n = 0;
        for (const auto& r : cap.records()) n += r.text.rfind("World generated in ", 0) == 0;
        return n;
    };
    for (int frame = 0; frame < 3; ++frame) app.update();
    EXPECT_EQ(generated(), 0);
    EXPECT_FALSE(w.has_resource<worldgen::IslandLayout>());
    EXPECT_EQ(app.count<loading::TipText>(), 1u);

    app.update();  // the fourth frame
    EXPECT_EQ(generated(), 1);
    ASSERT_TRUE(w.has_resource<worldgen::IslandLayout>());
    ASSERT_TRUE(w.has_resource<worldgen::IslandOnly>());
    EXPECT_EQ(w.resource<loading::PristineGroundKinds>()->kinds, w.resource<worldgen::IslandLayout>()->ground_kinds);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "towns, "));

    app.update();
    EXPECT_EQ(w.resource<eng::State<common::AppState>>()->get(), common::AppState::Playing);
    EXPECT_EQ(app.count<loading::LoadingUi>(), 0u);
    EXPECT_EQ(app.count<loading::TipText>(), 0u);
    for (int frame = 0; frame < 3; ++frame) app.update();
    EXPECT_EQ(generated(), 1);
}

TEST(Loading, KeptCratersAreDugIntoTheSnapshotOnly) {
    LoadingApp app;
    const terrain::Crater crater{{100.0f, 0.0f, -60.0f}, 5.0f, 2.0f};
    app.insert_resource(terrain::TerrainEdits{{crater}, {}, {}, {}});
    for (int frame = 0; frame < 4; ++frame) app.update();
    const eng::World& w = app.world();
    const auto& world = *w.resource<worldgen::IslandLayout>();
    const auto& snapshot = *w.resource<worldgen::IslandOnly>();
    // The world itself gets its craters from the save's apply step, not from the replay.
    EXPECT_NEAR(worldgen::height_at(snapshot, 100.0f, -60.0f), worldgen::height_at(world, 100.0f, -60.0f) - 2.0f,
                1e-3f);
    EXPECT_EQ(w.resource<terrain::TerrainEdits>()->craters.size(), 1u) << "the replay keeps the list as it was";
    EXPECT_TRUE(w.resource<terrain::TerrainEdits>()->dirty.empty());
}
