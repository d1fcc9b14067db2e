#include <gtest/gtest.h>

#include <algorithm>

#include "common/common.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "sky/sky.h"
#include "support/app.h"
#include "voxel/voxel.h"

namespace {

using voxel::VoxelGrid;

VoxelGrid filled_grid(std::int32_t sx, std::int32_t sy, std::int32_t sz, std::uint8_t fill) {
    VoxelGrid g = VoxelGrid::sized(sx, sy, sz);
    std::fill(g.cells.begin(), g.cells.end(), fill);
    return g;
}

// The voxel plugin in a playing headless app with physics, every message it sends collected.
struct VoxelApp : test::HeadlessApp {
    VoxelApp() : HeadlessApp(eng::Duration(15'625'000)) {
        in_state(common::AppState::Playing).with_shared_messages();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{}, voxel::VoxelPlugin{});
        collect<common::Notify>().collect<common::PlaySfx>().collect<common::SpawnFx>();
        collect<common::GameEvent>().collect<common::Explosion>();
        update();
    }

    eng::Entity spawn(VoxelGrid grid, bool anchored, std::string name = "Shop", std::int32_t structure = 0,
                      std::uint8_t kind = 0) {
        eng::CommandQueue queue;
        eng::Commands commands{world(), queue};
        auto e = voxel::spawn_voxel_body(commands, *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                         *world().resource<voxel::VoxelMaterials>(), std::move(grid), 1.0f,
                                         glm::vec3(0.0f), eng::Transform{}, kind, anchored, structure, std::move(name),
                                         glm::vec3(0.0f), {});
        queue.apply(world());
        update();
        EXPECT_TRUE(e.has_value());
        return *e;
    }
    voxel::VoxelBody& body(eng::Entity e) { return *world().get_mut<voxel::VoxelBody>(e); }

    // A punch straight down on the top face of cell (x, y, z).
    void punch(eng::Entity e, glm::ivec3 cell, float damage, int times = 1) {
        for (int k = 0; k < times; ++k)
            world().write_message(common::Punch{e, glm::vec3(cell) + glm::vec3(0.5f, 1.0f, 0.5f), glm::vec3(0, 1, 0),
                                                glm::vec3(1, 0, 0), damage});
        update();
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    std::size_t sounds(common::Sfx s) {
        const auto& all = collected<common::PlaySfx>();
        return std::size_t(std::count_if(all.begin(), all.end(), [&](const common::PlaySfx& p) { return p.sound == s; }));
    }
    template <typename E>
    std::vector<E> events() {
        std::vector<E> out;
        for (const common::GameEvent& g : collected<common::GameEvent>())
            if (const E* e = std::get_if<E>(&g)) out.push_back(*e);
        return out;
    }
};

// ---- punches ----

TEST(VoxelPunch, WoodTakesTwoPunchesAndTheSecondBreaksIt) {
    VoxelApp app;
    VoxelGrid g = filled_grid(1, 2, 1, 1);
    g.cells[1] = 11;
    const eng::Entity e = app.spawn(std::move(g), true);
    app.punch(e, {0, 1, 0}, 10.0f);
    ASSERT_EQ(app.sounds(common::Sfx::Clank), 1u);
    EXPECT_NEAR(app.collected<common::PlaySfx>().back().pitch, 0.8f + 0.5f * 10.0f / 12.0f, 1e-5f);
    EXPECT_EQ(app.body(e).grid.cells[1], 11);
    EXPECT_EQ(app.body(e).damage.at(1), 10.0f);

    app.punch(e, {0, 1, 0}, 10.0f);
    EXPECT_EQ(app.body(e).grid.cells[1], 0);
    EXPECT_TRUE(app.body(e).damage.empty());
    EXPECT_EQ(app.body(e).removed, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(app.sounds(common::Sfx::Pop), 1u);
    const auto mined = app.events<common::event::Mined>();
    ASSERT_EQ(mined.size(), 1u);
    EXPECT_EQ(mined[0].resource, 0);
    EXPECT_TRUE(mined[0].amount == 1 || mined[0].amount == 2);
    EXPECT_EQ(app.notices().back(), "+" + std::to_string(mined[0].amount) + " Wood");
    EXPECT_EQ(app.events<common::event::Demolished>().size(), 1u);
    EXPECT_EQ(app.world().resource<voxel::StructureEdits>()->structures.at(0), (std::vector<std::uint32_t>{1}));
}

TEST(VoxelPunch, OnlyBodiesMadeFromTheSeedKeepTheirDamageForTheSave) {
    // A meteor's rock (kind 1) and the other realities' bodies (kind 3) are made afresh every
    // run: an entry for them would outlive the rock, and two meteors of one id would share it.
    for (const auto& [kind, saved] : {std::pair{0, true}, {1, false}, {2, true}, {3, false}}) {
        SCOPED_TRACE(kind);
        VoxelApp app;
        const eng::Entity e = app.spawn(filled_grid(1, 2, 1, 21), true, "Meteor", 200123, std::uint8_t(kind));
        app.punch(e, {0, 1, 0}, 100.0f);
        EXPECT_EQ(app.body(e).grid.cells[1], 0);
        EXPECT_EQ(app.world().resource<voxel::StructureEdits>()->structures.contains(200123), saved);
    }
}

TEST(VoxelPunch, EachMaterialYieldsItsOwn) {
    const struct {
        std::uint8_t material;
        const char* notice;  // empty: no yield
        common::FxKind fragments;
        bool glass;
    } cases[] = {
        {41, "", common::FxKind::Debris, false},          {43, "", common::FxKind::Debris, false},
        {19, "+1 Gold", common::FxKind::Debris, false},   {20, "+1 Alien Goo", common::FxKind::Slime, false},
        {13, "", common::FxKind::Debris, true},           {38, "", common::FxKind::Debris, false},
    };
    for (const auto& c : cases) {
        VoxelApp app;
        VoxelGrid g = filled_grid(1, 2, 1, 1);
        g.cells[1] = c.material;
        const eng::Entity e = app.spawn(std::move(g), true);
        app.punch(e, {0, 1, 0}, 40.0f);
        EXPECT_EQ(app.body(e).grid.cells[1], 0) << int(c.material);
        EXPECT_EQ(app.events<common::event::Mined>().size(), *c.notice ? 1u : 0u) << int(c.material);
        if (*c.notice) {
            EXPECT_EQ(app.notices().back(), c.notice);
        }
        const auto& fx = app.collected<common::SpawnFx>();
        EXPECT_TRUE(std::any_of(fx.begin(), fx.end(), [&](auto& f) { return f.kind == c.fragments && f.count == 10; }));
        EXPECT_EQ(app.sounds(common::Sfx::Shatter), c.glass ? 1u : 0u);
        EXPECT_EQ(app.events<common::event::Demolished>().size(), 1u);
    }
}

TEST(VoxelPunch, AnOutOfPaletteCellIsStuffOfToughnessTwenty) {
    VoxelApp app;
    VoxelGrid g = filled_grid(1, 2, 1, 1);
    g.cells[1] = 99;
    const eng::Entity e = app.spawn(std::move(g), true);
    app.punch(e, {0, 1, 0}, 19.0f);
    EXPECT_EQ(app.body(e).grid.cells[1], 99);
    app.punch(e, {0, 1, 0}, 1.0f);
    EXPECT_EQ(app.body(e).grid.cells[1], 0);
    EXPECT_NE(app.notices().back().find(" Stuff"), std::string::npos);
}

TEST(VoxelPunch, TheFoundationRefusesButALooseBodysBottomBreaks) {
    for (bool anchored : {true, false}) {
        VoxelApp app;
        const eng::Entity e = app.spawn(filled_grid(3, 1, 3, 41), anchored);
        app.punch(e, {1, 0, 1}, 50.0f);
        if (anchored) {
            EXPECT_EQ(app.notices(), (std::vector<std::string>{"FOUNDATION: TOO DORVEL TO BREAK"}));
            EXPECT_TRUE(app.body(e).damage.empty());
            EXPECT_EQ(app.sounds(common::Sfx::Clank), 0u);
            EXPECT_EQ(app.body(e).grid.solid_count(), 9u);
        } else {
            EXPECT_LT(app.body(e).grid.solid_count(), 9u);
        }
    }
}

TEST(VoxelPunch, TwoPunchesInOneFrameAddUp) {
    VoxelApp app;
    VoxelGrid g = filled_grid(1, 2, 1, 1);
    g.cells[1] = 11;
    const eng::Entity e = app.spawn(std::move(g), true);
    app.punch(e, {0, 1, 0}, 6.0f, 2);
    EXPECT_EQ(app.body(e).grid.cells[1], 0);
}

TEST(VoxelPunch, APunchAboveTheGridOrOnAnotherEntityBreaksNothing) {
    VoxelApp app;
    const eng::Entity e = app.spawn(filled_grid(1, 2, 1, 41), true);
    app.punch(e, {0, 44, 0}, 50.0f);
    app.punch(app.world().spawn_empty(), {0, 1, 0}, 50.0f);
    EXPECT_EQ(app.body(e).grid.solid_count(), 2u);
    EXPECT_EQ(app.collected<common::SpawnFx>().size(), 1u);  // the dust of the punch that reached a body
}

// ---- gas tanks ----

TEST(VoxelBlasts, APunchedGasTankGoesOffWithANoticeAtMostEverySixSeconds) {
    VoxelApp app;
    app.frames(390);  // past the first six seconds
    const eng::Entity e = app.spawn(filled_grid(4, 2, 1, voxel::kGasTank), true);
    app.punch(e, {0, 1, 0}, 10.0f);
    app.punch(e, {1, 1, 0}, 10.0f);
    app.update();
    const auto& blasts = app.collected<common::Explosion>();
    ASSERT_EQ(blasts.size(), 2u);
    EXPECT_EQ(blasts[0].radius, 7.0f);
    EXPECT_EQ(blasts[0].power, 1.3f);
    EXPECT_FALSE(blasts[0].crater);
    const auto n = app.notices();
    EXPECT_EQ(std::count(n.begin(), n.end(), "That was a gas tank. That WAS a gas tank."), 1);
}

TEST(VoxelBlasts, NineQueuedInAFrameGiveThreeBlasts) {
    VoxelApp app;
    const voxel::PendingBlasts& pending = *app.world().resource<voxel::PendingBlasts>();
    for (int k = 0; k < 9; ++k) voxel::queue_gas_tank_blast(pending, glm::vec3(float(k)));
    app.update();
    app.update();
    ASSERT_EQ(app.collected<common::Explosion>().size(), 3u);
    EXPECT_EQ(app.collected<common::Explosion>()[2].at, glm::vec3(2.0f));
    EXPECT_TRUE(app.notices().empty());  // not within the first six seconds
}

// ---- debris, remeshing ----

TEST(VoxelDebris, TheDrainKeepsTheNewest260) {
    VoxelApp app;
    std::deque<eng::Entity>& q = app.world().resource_mut<voxel::DebrisQueue>()->entities;
    for (int k = 0; k < 261; ++k) q.push_back(app.world().spawn_empty());
    const eng::Entity oldest = q.front(), second = q[1];
    app.world().despawn(second);  // gone already: it only keeps its place
    app.update();
    EXPECT_EQ(app.world().resource<voxel::DebrisQueue>()->entities.size(), 260u);
    EXPECT_FALSE(app.world().alive(oldest));
    EXPECT_TRUE(app.world().alive(app.world().resource<voxel::DebrisQueue>()->entities.back()));
}

TEST(VoxelRemesh, SixDirtyBodiesAFrameAndAGroupsChildComesAndGoes) {
    VoxelApp app;
    std::vector<eng::Entity> bodies;
    for (int k = 0; k < 8; ++k) bodies.push_back(app.spawn(filled_grid(1, 2, 1, 1), true));
    for (eng::Entity e : bodies) {
        app.body(e).grid.cells[1] = 14;
        app.body(e).dirty = true;
    }
    app.update();
    const auto dirty = [&] {
        return std::count_if(bodies.begin(), bodies.end(), [&](eng::Entity e) { return app.body(e).dirty; });
    };
    EXPECT_EQ(dirty(), 2);
    app.update();
    EXPECT_EQ(dirty(), 0);
    ASSERT_TRUE(app.body(bodies[0]).meshes[2]);
    const eng::Entity panes = *app.body(bodies[0]).meshes[2];
    EXPECT_TRUE(app.world().get<eng::NotShadowCaster>(panes));
    app.body(bodies[0]).grid.cells[1] = 1;
    app.body(bodies[0]).dirty = true;
    app.update();
    app.update();
    EXPECT_FALSE(app.body(bodies[0]).meshes[2]);
    EXPECT_FALSE(app.world().alive(panes));
}

// ---- hits and crumbling ----

TEST(VoxelHits, AFastHeavyHitTearsAGashAndCrumblesWhatIsAround) {
    const struct {
        float speed;
        bool gash;
    } cases[] = {{3.9f, false}, {20.0f, true}};
    for (const auto& c : cases) {
        VoxelApp app;
        const eng::Entity e = app.spawn(filled_grid(12, 8, 12, 5), true);
        app.world().write_message(common::Hit{e, std::nullopt, {6.0f, 4.0f, 0.0f}, {0, 0, 1}, c.speed, 1500.0f});
        app.update();
        app.update();
        EXPECT_EQ(app.body(e).grid.solid_count() < 12u * 8u * 12u, c.gash) << c.speed;
        if (c.gash) {
            EXPECT_FALSE(app.world().resource<voxel::DebrisQueue>()->entities.empty());
            EXPECT_FALSE(app.events<common::event::Demolished>().empty());
        }
    }
}

TEST(VoxelHits, AFullCrumbleQueueTakesNoMore) {
    VoxelApp app;
    const eng::Entity e = app.spawn(filled_grid(12, 8, 12, 5), true);
    std::vector<voxel::CrumbleEntry>& queue = app.world().resource_mut<voxel::Crumble>()->entries;
    queue.assign(901, voxel::CrumbleEntry{e, 0, 0, 0, 1e9f, 0.0f});
    app.world().write_message(common::Hit{e, std::nullopt, {6.0f, 4.0f, 0.0f}, {0, 0, 1}, 20.0f, 1500.0f});
    app.update();
    EXPECT_EQ(app.world().resource<voxel::Crumble>()->entries.size(), 901u);
    EXPECT_LT(app.body(e).grid.solid_count(), 12u * 8u * 12u);
}

TEST(VoxelCrumble, GlassAlwaysFallsAndAWeakCrumbleDoesNotSpread) {
    VoxelApp app;
    const eng::Entity e = app.spawn(filled_grid(3, 3, 3, voxel::kLightGlass), true);
    app.world().resource_mut<voxel::Crumble>()->entries = {
        {e, 1, 1, 1, 0.0f, 0.2f}, {e, 1, 2, 1, 0.0f, 0.2f}, {e, 5, 5, 5, 0.0f, 1.0f}, {app.world().spawn_empty(), 0, 1, 0, 0.0f, 1.0f}};
    app.update();
    EXPECT_EQ(app.body(e).grid.at(1, 1, 1), 0);
    EXPECT_EQ(app.body(e).grid.at(1, 2, 1), 0);
    EXPECT_TRUE(app.world().resource<voxel::Crumble>()->entries.empty());
}

// ---- signs ----

struct SignedBuilding {
    VoxelApp app;
    eng::Entity building;
    eng::Entity sign;
    SignedBuilding() {
        building = app.spawn(filled_grid(10, 3, 1, 1), true);
        sign = app.spawn(filled_grid(3, 2, 1, 16), true, "Sign", 1);
        voxel::SignOf of;
        for (std::int32_t x = 0; x < 10; ++x) of.support.push_back(app.body(building).grid.index(x, 2, 0));
        of.building = building;
        of.support_total = 10;
        app.world().insert(sign, std::move(of));
        app.update();
    }
    void break_supports(int n) {
        for (int x = 0; x < n; ++x) app.body(building).grid.cells[app.body(building).grid.index(x, 2, 0)] = 0;
        app.update();
    }
};

TEST(VoxelSigns, ASignFallsOnceFewerThanAThirdOfItsAnchorsStand) {
    SignedBuilding s;
    s.break_supports(6);
    EXPECT_TRUE(s.app.world().get<voxel::SignOf>(s.sign));
    s.break_supports(7);
    EXPECT_FALSE(s.app.world().get<voxel::SignOf>(s.sign));
    EXPECT_EQ(*s.app.world().get<eng::RigidBody>(s.sign), eng::RigidBody::Dynamic);
    EXPECT_EQ(s.app.world().get<common::Lifetime>(s.sign)->secs, 240.0f);
    EXPECT_EQ(s.app.world().get<eng::Mass>(s.sign)->value, 120.0f);
    s.app.update();
    EXPECT_FALSE(s.app.body(s.sign).anchored);
}

TEST(VoxelSigns, ASignFallsWhenItsBuildingIsGone) {
    SignedBuilding s;
    s.app.world().despawn(s.building);
    s.app.update();
    EXPECT_FALSE(s.app.world().get<voxel::SignOf>(s.sign));
}

// ---- night panes ----

TEST(VoxelNight, TheLighterPanesGlowAfterDusk) {
    const struct {
        float a;
        float low, high;
    } cases[] = {{0.5f, 0.0f, 0.0f},  {0.79f, 0.0f, 0.02f}, {0.80f, 0.02f, 1.0f}, {0.83f, 1.0f, 1.0f},
                 {0.0f, 1.0f, 1.0f},  {0.17f, 1.0f, 1.0f},  {0.21f, 0.0f, 0.02f}};
    for (const auto& c : cases) {
        const float f = voxel::night_factor(c.a);
        EXPECT_GE(f, c.low) << c.a;
        EXPECT_LE(f, c.high) << c.a;
    }

    VoxelApp app;
    app.init_resource<sky::TimeOfDay>();
    const auto glow = [&] {
        const auto& assets = *app.world().resource<eng::Assets<eng::StandardMaterial>>();
        return assets.get(app.world().resource<voxel::VoxelMaterials>()->night_glass)->emissive;
    };
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
    app.update();
    EXPECT_EQ(glow(), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.0f;
    app.update();
    EXPECT_EQ(glow(), glm::vec4(2.2f, 1.6f, 0.7f, 1.0f));
}

}  // namespace
