// The nightly fireworks: the schedule over the big wheel, bursts and their colours, who
// cheers, the flash, and the shooting stars.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "common/common.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "fireworks/fireworks.h"
#include "landmark_sites/landmark_sites.h"
#include "npc/traffic.h"
#include "say/say.h"
#include "sky/sky.h"
#include "support/app.h"

namespace {

using eng::Entity;

// The plugin in play with the wheel at the origin (unless told otherwise) and the main camera.
struct Night : test::HeadlessApp {
    Entity camera;

    explicit Night(float day_fraction, bool wheel = true) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<npc::Say>();
        collect<npc::Say>().collect<common::PlaySfx>();
        init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        sky::TimeOfDay clock;
        clock.time = day_fraction;
        insert_resource(clock);
        landmarks::LandmarkSites sites;
        landmarks::LandmarkSite lighthouse;
        lighthouse.position = {500.0f, 0.0f, 0.0f};
        sites.sites.push_back(lighthouse);
        if (wheel) {
            landmarks::LandmarkSite w;
            w.kind = landmarks::LandmarkKind::FerrisWheel;
            w.position = {0.0f, 10.0f, 0.0f};
            sites.sites.push_back(w);
        }
        insert_resource(std::move(sites));
        add_plugins(fireworks::FireworksPlugin{});
        camera = world().spawn(eng::GlobalTransform{}, common::MainCamera{});
        // The showroom's idle studio camera is a second 3D camera: it counts for nothing here.
        eng::GlobalTransform studio;
        studio.m[3] = glm::vec4(5000.0f, 0.0f, 5000.0f, 1.0f);
        world().spawn(studio, eng::Camera3d{});
    }
    fireworks::Show& show() { return *world().resource_mut<fireworks::Show>(); }
    template <typename T>
    std::vector<Entity> all() {
        std::vector<Entity> out;
        for (Entity e : world().query<Entity, eng::With<T>>()) out.push_back(e);
        return out;
    }
    void camera_at(glm::vec3 at) { world().get_mut<eng::GlobalTransform>(camera)->m[3] = glm::vec4(at, 1.0f); }
    // A rocket of `colour` about to burst at `at`.
    Entity rocket(glm::vec3 at, std::uint32_t colour) {
        return world().spawn(fireworks::Rocket{colour, glm::vec3(0.0f), 0.001f, 1.0f}, eng::Transform::from_translation(at));
    }
};

}  // namespace

TEST(Fireworks, ShowsStartOnlyAtNightFromTheWheel) {
    {
        Night n(0.5f);
        n.show().cooldown = 30.0f;
        n.frames(20);
        EXPECT_LE(n.show().cooldown, 8.0f);
        EXPECT_EQ(n.show().rockets_left, 0u);
        EXPECT_TRUE(n.all<fireworks::Rocket>().empty());
    }
    {
        Night n(0.9f);
        n.show().cooldown = 0.001f;
        n.update();
        // Six to nine rockets, the first of them up in this very frame.
        ASSERT_EQ(n.all<fireworks::Rocket>().size(), 1u);
        EXPECT_GE(n.show().rockets_left, 5u);
        EXPECT_LE(n.show().rockets_left, 8u);
        EXPECT_EQ(n.show().cooldown, 50.0f);
        EXPECT_GE(n.show().next_rocket, 0.4f);
        EXPECT_LT(n.show().next_rocket, 1.3f);
        const glm::vec3 at = n.world().get<eng::Transform>(n.all<fireworks::Rocket>()[0])->translation;
        EXPECT_LE(std::abs(at.x), 12.0f + 1.0f);
        EXPECT_LE(std::abs(at.z), 12.0f + 1.0f);
        ASSERT_FALSE(n.collected<common::PlaySfx>().empty());
        EXPECT_EQ(n.collected<common::PlaySfx>()[0].sound, common::Sfx::Whoosh);
        // Pending rockets go up whatever the hour.
        n.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
        n.frames(800);
        EXPECT_EQ(n.show().rockets_left, 0u);
    }
    for (const float t : {0.5f, 0.9f}) {
        Night n(t, false);
        n.show().rockets_left = 30;
        n.show().cooldown = 0.0f;
        n.frames(60);
        EXPECT_TRUE(n.all<fireworks::Rocket>().empty()) << t;
        EXPECT_EQ(n.show().rockets_left, 30u);
    }
}

TEST(Fireworks, TheSecondColourIsNeverTheRocketsOwn) {
    for (std::uint32_t colour = 0; colour < 6; ++colour) {
        std::set<std::uint32_t> seen;
        for (std::uint64_t draw = 0; draw < 6; ++draw) {
            const std::uint32_t second = fireworks::second_colour(colour, draw);
            EXPECT_NE(second, colour);
            EXPECT_LT(second, 6u);
            seen.insert(second);
        }
        EXPECT_EQ(seen.size(), 3u) << colour;
    }
}

TEST(Fireworks, ABurstThrowsSeventySparksNearTheCameraAndThirtyFarAway) {
    struct Case {
        float camera_off;
        std::size_t sparks, second;
    };
    for (const Case& c : {Case{100.0f, 70, 24}, Case{400.5f, 30, 10}}) {
        Night n(0.9f);
        n.camera_at({0.0f, 80.0f, c.camera_off});
        const std::uint32_t colour = 2;
        n.rocket({0.0f, 80.0f, 0.0f}, colour);
        n.update();
        ASSERT_TRUE(n.all<fireworks::Rocket>().empty());
        const fireworks::ShowAssets assets = *n.show().assets;
        std::size_t sparks = 0, own = 0;
        std::set<eng::AssetId> others;
        for (const auto& [spark, material, place] :
             n.world().query<const fireworks::Spark&, const eng::MeshMaterial3d<eng::StandardMaterial>&, const eng::Transform&>()) {
            if (spark.size != 0.9f) continue;
            ++sparks;
            // Already one frame old: a little slower and smaller than thrown.
            EXPECT_LE(place.scale.x, 0.9f);
            EXPECT_GE(glm::length(spark.velocity), 12.0f);
            EXPECT_LT(glm::length(spark.velocity), 18.0f);
            if (material.material.id() == assets.colour_materials[colour].id())
                ++own;
            else
                others.insert(material.material.id());
        }
        EXPECT_EQ(sparks, c.sparks);
        EXPECT_EQ(sparks - own, c.second);
        EXPECT_EQ(others.size(), 1u);
        ASSERT_FALSE(n.collected<common::PlaySfx>().empty());
        EXPECT_EQ(n.collected<common::PlaySfx>().back().sound, common::Sfx::Explosion);
    }
}

TEST(Fireworks, TheFlashKeepsItsScaleAndFadesLinearly) {
    Night n(0.9f);
    n.rocket({0.0f, 80.0f, 0.0f}, 0);
    n.update();
    std::vector<Entity> flashes;
    for (const auto& [e, spark, light] : n.world().query<Entity, const fireworks::Spark&, const eng::PointLight&>())
        flashes.push_back(e);
    ASSERT_EQ(flashes.size(), 1u);
    const Entity flash = flashes[0];
    for (int i = 0; i < 30; ++i) {
        n.update();
        if (!n.world().alive(flash)) break;
        const fireworks::Spark& s = *n.world().get<fireworks::Spark>(flash);
        EXPECT_EQ(n.world().get<eng::Transform>(flash)->scale, glm::vec3(1.0f));
        EXPECT_NEAR(n.world().get<eng::PointLight>(flash)->intensity, s.life / 0.35f * fireworks::kFlashLumens, 1e-4f * fireworks::kFlashLumens);
    }
    EXPECT_FALSE(n.world().alive(flash));
}

TEST(Fireworks, AtMostTwoOnlookersCheerAndNoneFrom160Metres) {
    for (const float off : {100.0f, 160.0f}) {
        Night n(0.9f);
        for (int i = 0; i < 300; ++i) {
            eng::GlobalTransform at;
            at.m[3] = glm::vec4(off, 80.0f, 0.0f, 1.0f);
            n.world().spawn(npc::Pedestrian{}, at);
        }
        for (int k = 0; k < 3; ++k) {
            n.collected<npc::Say>().clear();
            n.rocket({0.0f, 80.0f, 0.0f}, 1);
            n.update();
            const std::size_t cheers = n.collected<npc::Say>().size();
            EXPECT_EQ(cheers, off < 160.0f ? 2u : 0u) << off;
            for (const npc::Say& s : n.collected<npc::Say>()) EXPECT_EQ(s.height, 2.2f);
        }
    }
}

TEST(Fireworks, PendingShootingStarsWaitForTheNightThenComeAQuarterSecondApart) {
    Night n(0.5f);
    n.show().stars_pending = 60;
    n.show().next_star = 0.01f;
    n.frames(60);
    EXPECT_TRUE(n.all<fireworks::ShootingStar>().empty());
    EXPECT_EQ(n.show().stars_pending, 60u);
    n.world().resource_mut<sky::TimeOfDay>()->time = 0.95f;
    n.update();
    ASSERT_EQ(n.all<fireworks::ShootingStar>().size(), 1u);
    EXPECT_EQ(n.show().stars_pending, 59u);
    EXPECT_EQ(n.show().next_star, 0.25f);
    // 16 ms frames: the next one on the 16th frame after.
    n.frames(15);
    EXPECT_EQ(n.show().stars_pending, 59u);
    n.update();
    EXPECT_EQ(n.show().stars_pending, 58u);
    // Ahead of the main camera (looking along -z from the origin), high up, crossing the view.
    for (const auto& [star, place] : n.world().query<const fireworks::ShootingStar&, const eng::Transform&>()) {
        EXPECT_LT(place.translation.z, -600.0f);
        EXPECT_GE(place.translation.y, 200.0f);
        EXPECT_NEAR(std::abs(star.velocity.x), 450.0f * std::cos(std::atan(0.35f)), 1.0f);
    }
    n.show().stars_pending = 0;
    n.show().next_star = 0.001f;
    n.update();
    EXPECT_GE(n.show().next_star, 18.0f);
    EXPECT_LT(n.show().next_star, 45.0f);
}

TEST(Fireworks, TheNightBeginsWhereTheSunIsFarEnoughDown) {
    struct Case {
        float t;
        bool night;
    };
    for (const Case& c : {Case{0.5f, false}, Case{0.809f, false}, Case{0.812f, true}, Case{0.0f, true}, Case{0.188f, true},
                          Case{0.191f, false}})
        EXPECT_EQ(fireworks::is_night(c.t), c.night) << c.t;
}
