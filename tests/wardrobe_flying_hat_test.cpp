// Hats knocked off: a ragdoll throws its hat as a loose "Flying Hat", and the player's comes
// back when they get up.
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics.h"
#include "support/wardrobe_world.h"

namespace {

using eng::Entity;

struct Flying {
    Entity entity;
    glm::vec3 velocity, spin;
};

std::vector<Flying> flying_hats(eng::World& w) {
    std::vector<Flying> out;
    for (auto [e, name, v, a] :
         w.query<Entity, const eng::Name&, const eng::LinearVelocity&, const eng::AngularVelocity&>())
        if (name.text == "Flying Hat") out.push_back({e, v.value, a.value});
    return out;
}

}  // namespace

TEST(WardrobeFlyingHat, AFallenPersonThrowsTheHatUpWithHalfTheirSpeed) {
    struct Case {
        glm::vec3 velocity, expect;
    };
    for (const Case& c : {Case{{0.0f, 0.0f, 0.0f}, {0.0f, 7.0f, 0.0f}}, Case{{10.0f, 0.0f, 0.0f}, {5.0f, 7.0f, 0.0f}},
                          Case{{0.0f, -4.0f, 2.0f}, {0.0f, 5.0f, 1.0f}}}) {
        test::WardrobeWorld app;
        const Entity person = app.with_commands([&](eng::Commands& cmd) {
            characters::Look look;
            look.hat = characters::hat::kCowboyHat;
            return characters::spawn_character(cmd, app.assets(), {4.0f, 1.0f, 0.0f}, 0.0f, look);
        });
        app.update();
        ASSERT_EQ(app.hats_on(person).size(), 1u);
        const eng::Handle<eng::Mesh> mesh = app.hats_on(person)[0].mesh;
        app.world().insert(person, eng::LinearVelocity{c.velocity}, characters::Ragdoll{2.0f});
        app.update();
        EXPECT_TRUE(app.hats_on(person).empty());
        const auto hats = flying_hats(app.world());
        ASSERT_EQ(hats.size(), 1u);
        EXPECT_NEAR(glm::distance(hats[0].velocity, c.expect), 0.0f, 1e-5f);
        EXPECT_EQ(hats[0].spin, glm::vec3(wardrobe::flying_hat_spin(1))) << "the first hat of the run";
        EXPECT_EQ(app.world().get<eng::Mesh3d>(hats[0].entity)->mesh, mesh);
        EXPECT_EQ(app.world().get<common::Lifetime>(hats[0].entity)->secs, 25.0f);
        EXPECT_EQ(app.world().get<eng::CollisionLayers>(hats[0].entity)->memberships, 0x8u);
        // Getting up brings nothing back to a pedestrian.
        app.world().remove<characters::Ragdoll>(person);
        app.frames(2);
        EXPECT_TRUE(app.hats_on(person).empty());
    }
}

TEST(WardrobeFlyingHat, SpinsDifferAndStayInTheirRange) {
    float lowest = 9.0f, highest = -9.0f;
    for (std::uint32_t n = 1; n < 2000; ++n) {
        const float s = wardrobe::flying_hat_spin(n);
        lowest = std::min(lowest, s), highest = std::max(highest, s);
    }
    EXPECT_GE(lowest, -9.0f);
    EXPECT_LT(highest, 9.0f);
    EXPECT_LT(lowest, -8.0f);
    EXPECT_GT(highest, 8.0f);
}

TEST(WardrobeFlyingHat, ABareheadedPersonThrowsNothingAndThePlayersHatComesBack) {
    for (const std::uint8_t hat : {std::uint8_t{0}, wardrobe::kNoHat}) {
        economy::Stats s;
        s.hat = hat;
        test::WardrobeWorld app(s);
        app.spawn_player();
        app.update();
        const Entity body = *app.state().body;
        app.world().insert(body, characters::Ragdoll{1.0f});
        app.update();
        EXPECT_EQ(flying_hats(app.world()).size(), hat == 0 ? 1u : 0u);
        EXPECT_TRUE(app.hats_on(body).empty());
        // Knocked over afresh while down: still lying there, still bareheaded.
        app.world().insert(body, characters::Ragdoll{1.0f});
        app.frames(2);
        EXPECT_TRUE(app.hats_on(body).empty());
        app.world().remove<characters::Ragdoll>(body);
        app.frames(2);
        const auto back = app.hats_on(body);
        if (hat == wardrobe::kNoHat) {
            EXPECT_TRUE(back.empty());
            continue;
        }
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].mesh, app.assets().hat_meshes.at(characters::hat::kHardHat));
    }
}
