// Blown-off hats: the draught of a fast car beside pedestrians, the chase, the catch and the
// giving up.
#include <gtest/gtest.h>

#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "chatter/say.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "hats/hats.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/person.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;

// The player's car at the origin driving along +x, 2 m wide and 4.4 m long.
struct Street : test::HeadlessApp {
    Entity car;
    eng::Handle<eng::Mesh> hat_mesh;

    explicit Street(float speed) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<player::PlayerState>();
        add_message<npc::Say>();
        add_plugins(eng::TransformPlugin{}, hats::HatsPlugin{});
        collect<npc::Say>();
        collect<common::PlaySfx>();
        vehicles::Vehicle v;
        v.half_extents = {1.0f, 0.7f, 2.2f};
        car = world().spawn(std::move(v), eng::Transform{}, eng::LinearVelocity{{speed, 0.0f, 0.0f}});
        world().resource_mut<player::PlayerState>()->vehicle = car;
    }
    // A walker standing at (x, z), wearing a hat unless told not to.
    Entity walker(float x, float z, bool hat = true) {
        const test::Person p = test::spawn_person(world(), {x, 0.83f, z});
        world().insert(p.root, npc::Pedestrian{});
        if (hat)
            world().spawn(eng::Mesh3d{hat_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{}, eng::Transform::from_xyz(0, 0.14f, 0),
                          eng::ChildOf{p.head}, characters::HatSlot{});
        return p.root;
    }
    bool wears_hat(Entity person) {
        const Entity head = world().get<characters::Character>(person)->head;
        for (const eng::ChildOf& parent : world().query<const eng::ChildOf&, eng::With<characters::HatSlot>>())
            if (parent.parent == head) return true;
        return false;
    }
    const hats::ChasingHat* chase(Entity person) { return world().get<hats::ChasingHat>(person); }
    float now() { return world().resource<eng::Time>()->elapsed_secs(); }
};

// Walkers the dice always pick in this half second: they show the band, not the chance.
std::vector<Entity> lucky(Street& s, std::vector<glm::vec2> spots) {
    std::vector<Entity> out;
    for (glm::vec2 at : spots) {
        for (int tries = 0; tries < 40; ++tries) {
            const Entity e = s.walker(at.x, at.y);
            if (hats::loses_hat(e, s.now() + 0.016) && hats::loses_hat(e, s.now())) {
                out.push_back(e);
                break;
            }
            // Ids are reused with their low bits, which the dice read: move it out of the way instead.
            s.world().get_mut<eng::Transform>(e)->translation = {1000.0f, 0.83f, 1000.0f};
        }
    }
    return out;
}

}  // namespace

TEST(Hats, TheDraughtTakesHatsFromThirteenMetresASecondInTheBandBesideTheCar) {
    for (const float speed : {12.9f, 13.0f}) {
        Street s(speed);
        s.update();
        // In the band: beside either flank, up to the ends; outside: too near, too far, ahead.
        const std::vector<Entity> in = lucky(s, {{0.0f, 1.25f}, {2.65f, -6.0f}, {-2.6f, 3.0f}});
        const std::vector<Entity> out = lucky(s, {{0.0f, 1.1f}, {0.0f, 6.5f}, {2.8f, 3.0f}, {-3.0f, -2.0f}});
        ASSERT_EQ(in.size(), 3u);
        ASSERT_EQ(out.size(), 4u);
        s.update();
        for (const Entity e : in) EXPECT_EQ(s.wears_hat(e), speed < 13.0f) << speed;
        for (const Entity e : out) EXPECT_TRUE(s.wears_hat(e));
        if (speed < 13.0f) continue;
        EXPECT_EQ(s.collected<npc::Say>().size(), 3u);
        EXPECT_EQ(s.collected<npc::Say>()[0].text.substr(6),
                  chatter::line_ref_text(0, chatter::code(chatter::Topic::Hat)).substr(6));
        ASSERT_EQ(s.collected<common::PlaySfx>().size(), 3u);
        EXPECT_EQ(s.collected<common::PlaySfx>()[0].sound, common::Sfx::Whoosh);
        // Thrown away from the car: a third of its speed forward, 2.5 m/s sideways, 4.5 up.
        const eng::LinearVelocity* left = s.world().get<eng::LinearVelocity>(s.chase(in[0])->hat);
        EXPECT_NEAR(glm::distance(left->value, glm::vec3(0.35f * 13.0f, 4.5f, 2.5f)), 0.0f, 1e-4f);
        const eng::LinearVelocity* right = s.world().get<eng::LinearVelocity>(s.chase(in[1])->hat);
        EXPECT_NEAR(glm::distance(right->value, glm::vec3(0.35f * 13.0f, 4.5f, -2.5f)), 0.0f, 1e-4f);
        EXPECT_EQ(s.world().get<eng::Name>(s.chase(in[0])->hat)->text, "Blown hat");
    }
}

TEST(Hats, TheHatlessTheFallenAndTheChasersAreLeftAlone) {
    Street s(20.0f);
    s.update();
    const std::vector<Entity> people = lucky(s, {{0.0f, 2.0f}, {0.0f, -2.0f}, {1.0f, 2.0f}});
    ASSERT_EQ(people.size(), 3u);
    s.world().insert(people[0], characters::Ragdoll{1.0f});
    const Entity stranger = s.world().spawn(eng::Transform{});
    s.world().insert(people[1], hats::ChasingHat{eng::Transform{}, stranger, 0.0f});
    const Entity bare = s.walker(0.5f, 3.0f, false);
    s.update();
    EXPECT_TRUE(s.wears_hat(people[0]));
    EXPECT_TRUE(s.wears_hat(people[1]));
    EXPECT_FALSE(s.wears_hat(people[2]));
    EXPECT_EQ(s.chase(bare), nullptr);
}

TEST(Hats, AboutSevenInTenLoseTheirHatsAndEachKeepsItsAnswerForHalfASecond) {
    int lost = 0, steady = 0;
    const int n = 2000;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Entity e{i, 1};
        lost += hats::loses_hat(e, 10.0);
        steady += hats::loses_hat(e, 10.0) == hats::loses_hat(e, 10.49);
    }
    EXPECT_NEAR(lost / double(n), 0.7, 0.04);
    EXPECT_EQ(steady, n);
    int changed = 0;
    for (std::uint32_t i = 0; i < n; ++i) changed += hats::loses_hat({i, 1}, 10.0) != hats::loses_hat({i, 1}, 10.5);
    EXPECT_GT(changed, n / 5) << "a new half second rolls again";
}

TEST(Hats, TheChaserPicksUpAStillHatAfterAMomentAndGivesUpAfterTwentyFiveSeconds) {
    Street s(0.0f);
    const Entity person = s.walker(0.0f, 0.0f, false);
    const auto loose_hat = [&](glm::vec3 at, glm::vec3 v) {
        return s.world().spawn(hats::LooseHat{0.0f}, eng::Mesh3d{s.hat_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{},
                               eng::Transform::from_translation(at), eng::LinearVelocity{v});
    };
    const eng::Transform home = eng::Transform::from_xyz(0.0f, 0.15f, 0.0f);
    // Within reach and still, but only 0.5 s into the chase: not yet.
    const Entity hat = loose_hat({0.5f, 0.1f, 0.5f}, glm::vec3(0.0f));
    s.world().insert(person, hats::ChasingHat{home, hat, 0.5f - 0.016f});
    s.update();
    EXPECT_TRUE(s.world().alive(hat));
    EXPECT_EQ(s.world().get<npc::Pedestrian>(person)->target, glm::vec2(0.5f, 0.5f)) << "walking to it";
    EXPECT_GE(s.world().get<npc::Pedestrian>(person)->wander_timer, 1.0f);
    // Still rolling: not yet either.
    s.world().get_mut<hats::ChasingHat>(person)->chase_time = 1.0f;
    s.world().get_mut<eng::LinearVelocity>(hat)->value = {2.0f, 0.0f, 0.0f};
    s.update();
    EXPECT_TRUE(s.world().alive(hat));
    s.world().get_mut<eng::LinearVelocity>(hat)->value = {1.9f, 0.0f, 0.0f};
    s.update();
    EXPECT_FALSE(s.world().alive(hat));
    EXPECT_EQ(s.chase(person), nullptr);
    ASSERT_TRUE(s.wears_hat(person));
    EXPECT_EQ(s.collected<npc::Say>().back().text.substr(6),
              chatter::line_ref_text(0, chatter::code(chatter::Topic::HatBack)).substr(6));
    EXPECT_EQ(s.collected<npc::Say>().back().height, 2.3f);

    // Lying down far off, the count goes on and it ends at 25 s with the hat gone.
    const Entity other = s.walker(10.0f, 0.0f, false);
    const Entity far_hat = loose_hat({30.0f, 0.1f, 0.0f}, glm::vec3(0.0f));
    s.world().insert(other, hats::ChasingHat{home, far_hat, 24.99f}, characters::Ragdoll{5.0f});
    s.update();
    EXPECT_FALSE(s.world().alive(far_hat));
    EXPECT_EQ(s.chase(other), nullptr);
    EXPECT_FALSE(s.wears_hat(other));
    EXPECT_EQ(s.collected<npc::Say>().back().text.substr(6),
              chatter::line_ref_text(0, chatter::code(chatter::Topic::HatGone)).substr(6));
}

TEST(Hats, LostHatsEndTheChaseAndNobodysHatGoesAfterFortySeconds) {
    Street s(0.0f);
    const Entity a = s.walker(0.0f, 0.0f, false), b = s.walker(5.0f, 0.0f, false);
    const Entity below = s.world().spawn(hats::LooseHat{0.0f}, eng::Mesh3d{s.hat_mesh},
                                         eng::MeshMaterial3d<eng::StandardMaterial>{},
                                         eng::Transform::from_xyz(0.0f, -51.0f, 0.0f), eng::LinearVelocity{});
    s.world().insert(a, hats::ChasingHat{eng::Transform{}, below, 1.0f});
    const Entity vanished = s.world().spawn(eng::Transform{});
    s.world().insert(b, hats::ChasingHat{eng::Transform{}, vanished, 1.0f});
    s.world().despawn(vanished);
    const Entity unchased = s.world().spawn(hats::LooseHat{0.0f}, eng::Transform{});
    s.update();
    EXPECT_FALSE(s.world().alive(below));
    EXPECT_EQ(s.chase(a), nullptr);
    EXPECT_EQ(s.chase(b), nullptr);
    ASSERT_EQ(s.collected<npc::Say>().size(), 1u) << "a hat taken by something else ends the chase quietly";
    EXPECT_EQ(s.collected<npc::Say>()[0].speaker, a);
    EXPECT_TRUE(s.world().alive(unchased));
    s.world().get_mut<hats::LooseHat>(unchased)->since = s.now() - 40.5f;
    s.update();
    EXPECT_FALSE(s.world().alive(unchased));
    // An old hat somebody still runs after stays.
    const Entity runner = s.walker(-5.0f, 0.0f, false);
    const Entity chased = s.world().spawn(hats::LooseHat{s.now() - 41.0f}, eng::Mesh3d{s.hat_mesh},
                                          eng::MeshMaterial3d<eng::StandardMaterial>{},
                                          eng::Transform::from_xyz(-3.0f, 0.1f, 0.0f), eng::LinearVelocity{{3.0f, 0.0f, 0.0f}});
    s.world().insert(runner, hats::ChasingHat{eng::Transform{}, chased, 1.0f});
    s.update();
    EXPECT_TRUE(s.world().alive(chased));
    EXPECT_NE(s.chase(runner), nullptr);
}

TEST(Hats, AHeadWithTwoHatsLosesTheFirst) {
    Street s(20.0f);
    s.update();
    const std::vector<Entity> people = lucky(s, {{0.0f, 2.0f}});
    ASSERT_EQ(people.size(), 1u);
    const Entity head = s.world().get<characters::Character>(people[0])->head;
    eng::Assets<eng::Mesh> meshes;
    const eng::Handle<eng::Mesh> second_mesh = meshes.add(eng::Mesh{});
    const Entity second = s.world().spawn(eng::Mesh3d{second_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{},
                                          eng::Transform::from_xyz(0, 0.3f, 0), eng::ChildOf{head}, characters::HatSlot{});
    s.update();
    ASSERT_NE(s.chase(people[0]), nullptr);
    EXPECT_TRUE(s.world().alive(second)) << "one hat a gust";
    EXPECT_EQ(s.world().get<eng::Mesh3d>(s.chase(people[0])->hat)->mesh.id(), s.hat_mesh.id()) << "the first one went";
}

TEST(Hats, AHatHiddenUnderACostumeStaysOn) {
    Street s(20.0f);
    s.update();
    const std::vector<Entity> people = lucky(s, {{0.0f, 2.0f}, {0.0f, -2.0f}});
    ASSERT_EQ(people.size(), 2u);
    const Entity head = s.world().get<characters::Character>(people[0])->head;
    std::vector<Entity> on_head;
    for (auto [hat, parent] : s.world().query<Entity, const eng::ChildOf&, eng::With<characters::HatSlot>>())
        if (parent.parent == head) on_head.push_back(hat);
    ASSERT_EQ(on_head.size(), 1u);
    s.world().insert(on_head[0], eng::Visibility{eng::Visibility::Hidden});
    s.update();
    EXPECT_TRUE(s.wears_hat(people[0]));
    EXPECT_EQ(s.chase(people[0]), nullptr);
    EXPECT_FALSE(s.wears_hat(people[1]));
}
