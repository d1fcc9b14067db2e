#include "stunts/stunts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

using stunts::StuntRing;

StuntRing ring_at_origin() { return StuntRing{0, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 4.2f, 0.0f}; }

TEST(StuntsCrossing, OnlyForwardThroughTheDiscWithARealStep) {
    const StuntRing ring = ring_at_origin();
    struct Case {
        const char* what;
        glm::vec3 from, to;
        bool counts;
    };
    for (const Case& c : {Case{"straight through the middle", {0, 5, -2}, {0, 5, 2}, true},
                          Case{"against the axis", {0, 5, 2}, {0, 5, -2}, false},
                          Case{"outside the radius", {4.3f, 5, -1}, {4.3f, 5, 1}, false},
                          Case{"just inside the rim", {4.1f, 5, -1}, {4.1f, 5, 1}, true},
                          Case{"starting on the plane", {0, 5, 0}, {0, 5, 1}, true},
                          Case{"in the plane, d0 = d1", {0, 5, 0}, {1, 5, 0}, false},
                          Case{"standing still on it", {0, 5, 0}, {0, 5, 0}, false},
                          Case{"not reaching it", {0, 5, -3}, {0, 5, -1}, false}}) {
        EXPECT_EQ(stunts::crossing(ring, c.from, c.to).has_value(), c.counts) << c.what;
    }
    const auto at = stunts::crossing(ring, {2.0f, 5.0f, -1.0f}, {0.0f, 5.0f, 3.0f});
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->x, 1.5f, 1e-5f);
    EXPECT_NEAR(at->z, 0.0f, 1e-5f);
}

TEST(StuntsRings, ShapesBySizeAndTheRingFacesTheJump) {
    struct Case {
        float size, ahead, height, radius, tube;
    };
    for (const Case& c : {Case{1.0f, 19.0f, 3.9f, 4.2f, 0.35f}, Case{1.5f, 19.0f, 3.9f, 4.2f, 0.525f},
                          Case{3.0f, 50.0f, 13.0f, 7.5f, 0.7f}}) {
        const stunts::RingShape s = stunts::ring_shape(c.size);
        EXPECT_FLOAT_EQ(s.ahead, c.ahead);
        EXPECT_FLOAT_EQ(s.height, c.height);
        EXPECT_FLOAT_EQ(s.radius, c.radius);
        EXPECT_FLOAT_EQ(s.tube, c.tube);
    }
    const stunts::StuntSite site{{10.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1.0f};
    EXPECT_EQ(stunts::ring_centre(site), glm::vec3(29.0f, 5.9f, 0.0f));
    for (glm::vec3 dir : {glm::vec3(1, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0.6f, 0, 0.8f), glm::vec3(0, -1, 0)})
        EXPECT_LT(glm::length(stunts::facing(dir) * glm::vec3(0, 1, 0) - dir), 1e-5f) << dir.x << dir.z;
}

TEST(StuntsJumps, PayRisesWithEachJumpAndTheLastPaysTheBonus) {
    economy::Stats stats;
    stunts::JumpOutput out;
    for (std::size_t i = 0; i < 12; ++i) {
        out.clear();
        StuntRing ring = ring_at_origin();
        ring.stunt = i;
        stunts::count_jump(stats, ring, 12, {0.0f, 5.0f, 0.0f}, out);
        const std::string tally = std::to_string(i + 1) + "/12";
        ASSERT_FALSE(out.earnings.empty());
        EXPECT_EQ(out.earnings[0].amount, 600 + 100 * static_cast<std::int64_t>(i));
        EXPECT_EQ(out.earnings[0].reason, "UNIQUE STUNT JUMP " + tally);
        EXPECT_TRUE(out.earnings[0].chaos);
        EXPECT_EQ(out.stamps.at(0).text, "STUNT JUMP " + tally);
        EXPECT_EQ(out.effects.size(), 2u);
        EXPECT_EQ(out.notices.size(), i == 11 ? 1u : 0u);
    }
    ASSERT_EQ(out.earnings.size(), 2u);
    EXPECT_EQ(out.earnings[0].amount, 1700);
    EXPECT_EQ(out.earnings[1].amount, 5000);
    EXPECT_EQ(out.earnings[1].reason, "ALL STUNT JUMPS");
    EXPECT_EQ(stats.stunts, (1ull << 12) - 1);
    // Site 64 owns bit 0 with site 0.
    EXPECT_EQ(stunts::jump_bit(64), stunts::jump_bit(0));
    EXPECT_EQ(stunts::jump_bit(70), 1ull << 6);
}

// A small world with the stunts' systems, one car and the sites given.
struct JumpWorld {
    test::HeadlessApp app;
    eng::Entity car;
    JumpWorld(std::vector<stunts::StuntSite> sites, std::uint64_t done) {
        app.with_shared_messages().in_state(common::AppState::Playing);
        app.add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        economy::Stats stats;
        stats.stunts = done;
        app.insert_resource(stats).insert_resource(player::PlayerState{});
        app.add_plugins(stunts::StuntsPlugin{});
        app.world().resource_mut<stunts::StuntSites>()->sites = std::move(sites);
        app.collect<economy::Earn>();
        car = app.world().spawn(eng::GlobalTransform{}, vehicles::Vehicle{});
    }
    void drive_to(glm::vec3 at, float airtime) {
        app.world().get_mut<eng::GlobalTransform>(car)->m = glm::translate(glm::mat4(1.0f), at);
        app.world().get_mut<vehicles::Vehicle>(car)->airtime = airtime;
        app.frames(1);
    }
    std::size_t ghosts() {
        const auto* looks = app.world().resource<eng::Assets<eng::StandardMaterial>>();
        std::size_t n = 0;
        for (auto [ring, material] :
             app.world().query<const StuntRing&, const eng::MeshMaterial3d<eng::StandardMaterial>&>()) {
            const eng::StandardMaterial* m = looks->get(material.material);
            if (m && m->alpha_mode == eng::AlphaMode::Blend) ++n;
        }
        return n;
    }
};

std::vector<stunts::StuntSite> sites(std::size_t n) {
    std::vector<stunts::StuntSite> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({{100.0f * static_cast<float>(i), 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.0f});
    return out;
}

TEST(StuntsJumps, ASameIslandLoadWithThreeDoneBuildsThreeGhostsAndSaysSo) {
    JumpWorld world(sites(5), 0b1011);
    world.app.frames(2);
    EXPECT_EQ((world.app.world().query<const StuntRing&>().count()), 5u);
    EXPECT_EQ(world.ghosts(), 3u);
    EXPECT_EQ(stunts::rings_line(5, 0b1011), "5 stunt jumps (3 done)");
}

TEST(StuntsJumps, TheFirstFrameInACarAndALowHopCountNothingButAFlightDoes) {
    JumpWorld world(sites(65), 0);
    world.app.frames(1);
    const glm::vec3 centre = stunts::ring_centre(sites(1)[0]);
    world.app.world().resource_mut<player::PlayerState>()->vehicle = world.car;
    world.drive_to(centre + glm::vec3(0, 0, 1), 1.0f);  // first frame: only remembered
    world.drive_to(centre + glm::vec3(0, 0, -1), 1.0f);
    world.drive_to(centre + glm::vec3(0, 0, 1), 0.14f);  // through, but barely off the ground
    EXPECT_TRUE(world.app.collected<economy::Earn>().empty());
    world.drive_to(centre + glm::vec3(0, 0, -1), 1.0f);
    world.drive_to(centre + glm::vec3(0, 0, 1), 0.2f);
    ASSERT_EQ(world.app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(world.app.collected<economy::Earn>()[0].reason, "UNIQUE STUNT JUMP 1/65");
    world.app.frames(1);
    // Site 64 shares the bit: both rings turn to ghosts, and neither pays again.
    EXPECT_EQ(world.ghosts(), 2u);
    world.drive_to(centre + glm::vec3(0, 0, -1), 1.0f);
    world.drive_to(centre + glm::vec3(0, 0, 1), 1.0f);
    EXPECT_EQ(world.app.collected<economy::Earn>().size(), 1u);
}

}  // namespace
