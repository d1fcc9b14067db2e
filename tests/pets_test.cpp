// The pet cow: its pace and catching up, where it turns up, the moo and horn mixes, its hat,
// and who answers the player's horn, on small headless apps.
#include "pets/pets.h"

#include <gtest/gtest.h>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "support/app.h"

namespace {

worldgen::IslandLayout flat_island(float height) {
    worldgen::IslandLayout l;
    l.heights.assign(worldgen::island_cells * worldgen::island_cells, height);
    l.ground_kinds.assign(worldgen::island_cells * worldgen::island_cells, worldgen::GroundKind::Grass);
    l.seed = 1337;
    return l;
}

TEST(PetsFollow, PaceByDistance) {
    struct Case { float d, speed; };
    for (const Case& c : {Case{5.0f, 0.0f}, Case{5.1f, 3.06f}, Case{3.0f, 0.0f}, Case{6.0f, 3.6f},
                          Case{20.0f, 7.0f}, Case{25.0f, 7.0f}, Case{25.1f, 12.0f}})
        EXPECT_NEAR(pets::wanted_speed(c.d), c.speed, 1e-5f) << c.d;
}

TEST(PetsFollow, CatchesUpOnlyWithTheLeaderSlow) {
    const worldgen::IslandLayout l = flat_island(3.0f);
    pets::Pet pet;
    pets::PetBody body{{0.0f, 3.3f, 0.0f}};
    // 141 m behind a car doing 10 m/s: it runs, it does not jump ahead.
    pets::Leader car{{141.0f, 3.0f, 0.0f}, false, true};
    EXPECT_FALSE(pets::follow_step(body, pet, car, &l, 0.016f).caught_up);
    EXPECT_GT(body.velocity.x, 0.0f);
    car.slow = true;
    EXPECT_EQ(pets::follow_step(body, pet, car, &l, 0.016f).caught_up, std::optional(glm::vec3(141.0f, 3.4f, -5.0f)));
    EXPECT_EQ(body.velocity, glm::vec3(0.0f));
    pets::PetBody walker{{0.0f, 3.3f, 0.0f}};
    const pets::Leader on_foot{{0.0f, 3.0f, 141.0f}, true, false};
    EXPECT_EQ(pets::follow_step(walker, pet, on_foot, &l, 0.016f).caught_up, std::optional(glm::vec3(5.0f, 3.4f, 141.0f)));
    // 140 m is not far enough.
    pets::PetBody near{{0.0f, 3.3f, 0.0f}};
    EXPECT_FALSE(pets::follow_step(near, pet, {{140.0f, 3.0f, 0.0f}, true, false}, &l, 0.016f).caught_up);
}

TEST(PetsFollow, TurnsHopsAndRightsItself) {
    pets::Pet pet;
    pet.hop_timer = 0.0f;
    pets::PetBody body{{1.5f, 0.0f, 0.0f}};
    // The leader 6 m to the +x side: the pet's front (its -z) should swing to +x.
    pets::follow_step(body, pet, {{7.5f, 0.0f, 0.0f}, true, false}, nullptr, 0.016f);
    EXPECT_FLOAT_EQ(body.velocity.y, 3.2f);
    EXPECT_FLOAT_EQ(pet.hop_timer, 1.5f + 4.0f);
    EXPECT_NEAR(body.spin.y, 2.0f * (-1.5707963f - 0.0f), 1e-4f);
    // On its side it neither runs nor turns but rolls back about its front.
    pets::PetBody tipped{{0.0f, 0.0f, 0.0f}, glm::angleAxis(1.5707963f, glm::vec3(0.0f, 0.0f, 1.0f))};
    pets::follow_step(tipped, pet, {{30.0f, 0.0f, 0.0f}, true, false}, nullptr, 0.1f);
    EXPECT_EQ(tipped.velocity, glm::vec3(0.0f));
    EXPECT_EQ(tipped.spin.y, 0.0f);
    EXPECT_NEAR(tipped.spin.z, -0.25f, 1e-5f);
}

TEST(PetsArrival, TheFirstFreeSpot) {
    const worldgen::IslandLayout l = flat_island(2.0f);
    std::vector<glm::vec3> asked;
    const pets::SpotFree all = [&](glm::vec3 c) {
        asked.push_back(c);
        return true;
    };
    const auto near = [](glm::vec3 a, glm::vec3 b) { return glm::length(a - b) < 1e-4f; };
    EXPECT_TRUE(near(pets::arrival_spot(l, {10.0f, 20.0f}, all), {14.5f, 2.3f, 20.0f}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(near(asked[0], {14.5f, 3.7f, 20.0f})) << "the box is asked 1.4 m over the spot";
    const pets::SpotFree none = [&](glm::vec3) { return false; };
    EXPECT_TRUE(near(pets::arrival_spot(l, {10.0f, 20.0f}, none), {14.0f, 2.3f, 20.0f}));
    // The seventh spot, half a turn round, is on the wider ring.
    int n = 0;
    const pets::SpotFree seventh = [&](glm::vec3) { return ++n == 7; };
    EXPECT_TRUE(near(pets::arrival_spot(l, {10.0f, 20.0f}, seventh), {10.0f - 7.5f, 2.3f, 20.0f}));
    // Under the sea the pet stands on the water line.
    EXPECT_FLOAT_EQ(pets::arrival_spot(flat_island(-4.0f), {0.0f, 0.0f}, all).y, 0.3f);
}

TEST(PetsLines, TheMixesAndTheName) {
    EXPECT_EQ(pets::moo_mix(0), 0x420dbee2u);
    EXPECT_EQ(pets::moo_mix(1), 0x6dcc1041u);
    EXPECT_EQ(pets::horn_mix(1), 0x6889f849u);
    EXPECT_EQ(pets::horn_mix(2), 0xd113f092u);
    std::uint32_t counter = 0;
    const pets::Moo first = pets::next_moo(counter);
    EXPECT_EQ(counter, 1u);
    EXPECT_NEAR(first.wait, 24.4506f, 1e-3f);
    EXPECT_EQ(first.line, "I love you (moo)");
    EXPECT_EQ(pets::next_moo(counter).line, "MOO!");
    EXPECT_EQ(pets::pet_name(0x5EED), "Moozart");
    EXPECT_EQ(pets::pet_name(0x5EED ^ 9), "Captain Moo");
}

TEST(PetsHats, TheTableFollowsTheWardrobe) {
    struct Case { std::uint8_t choice; std::uint8_t kind; std::optional<float> height; };
    for (const Case& c : {Case{0, 0, 1.645f}, Case{1, 3, std::nullopt}, Case{6, 2, 1.7075f}, Case{8, 10, 1.62f},
                          Case{13, 13, 1.6325f}, Case{14, 13, 1.6325f}, Case{255, 13, 1.6325f}}) {
        EXPECT_EQ(pets::hat_for(c.choice).kind, c.kind) << int(c.choice);
        EXPECT_EQ(pets::hat_for(c.choice).height, c.height) << int(c.choice);
    }
    EXPECT_EQ(pets::hat_for(2).name, "A Bucket");
    EXPECT_EQ(pets::hat_for(2).material, 5);
}

// The pets plugin with a player standing at (10, 2, 20) on a flat island.
struct PetApp {
    test::HeadlessApp app;
    eng::Entity body;

    explicit PetApp(bool owned = true) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<pets::WhistleForPet>().add_message<npc::Say>();
        app.collect<npc::Say>().collect<common::PlaySfx>();
        app.add_plugins(pets::PetsPlugin{});
        economy::Stats stats;
        stats.pet = owned;
        stats.hat = 1;
        app.insert_resource(std::move(stats));
        app.insert_resource(flat_island(2.0f));
        app.insert_resource(props::PropAssets{});
        body = app.world().spawn(eng::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 2.0f, 20.0f))});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(std::move(p));
    }
    std::vector<eng::Entity> pets() {
        std::vector<eng::Entity> out;
        app.world().query<eng::Entity, eng::With<pets::Pet>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    }
    glm::vec3 at(eng::Entity e) { return app.world().get<eng::Transform>(e)->translation; }
};

TEST(PetsSummon, ArrivesOnceAndComesWhenWhistled) {
    PetApp a;
    a.app.update();
    std::vector<eng::Entity> pets = a.pets();
    ASSERT_EQ(pets.size(), 1u);
    const eng::Entity pet = pets[0];
    EXPECT_EQ(a.at(pet), glm::vec3(14.5f, 2.3f, 20.0f));
    EXPECT_FALSE(a.app.world().get<props::Cow>(pet)) << "the pet is still a herd cow";
    EXPECT_EQ(a.app.world().get<eng::Name>(pet)->text, pets::pet_name(1337));
    a.app.frames(3);
    EXPECT_EQ(a.pets().size(), 1u);
    // Two metres off, a whistle still puts it on the spot.
    a.app.world().get_mut<eng::Transform>(pet)->translation = {12.0f, 2.3f, 20.0f};
    a.app.world().resource_mut<eng::Messages<pets::WhistleForPet>>()->write({});
    a.app.update();
    EXPECT_EQ(a.at(pet), glm::vec3(14.5f, 2.3f, 20.0f));
    bool appeared = false;
    for (const npc::Say& s : a.app.collected<npc::Say>()) appeared = appeared || s.text == "*appears* moo.";
    EXPECT_TRUE(appeared);
    // Without the cow bought nothing comes.
    PetApp none(false);
    none.app.frames(2);
    EXPECT_TRUE(none.pets().empty());
}

TEST(PetsHats, PutOnOnceAndTakenOff) {
    PetApp a;
    characters::CharacterAssets people;
    people.hat_materials.resize(6);
    people.hat_meshes[13] = eng::Handle<eng::Mesh>{};
    a.app.insert_resource(std::move(people));
    a.app.world().resource_mut<economy::Stats>()->hat = 255;
    const auto hats = [&] {
        std::size_t n = 0;
        a.app.world().query<eng::Entity, eng::With<pets::PetHat>>().each([&](eng::Entity) { ++n; });
        return n;
    };
    a.app.frames(4);
    EXPECT_EQ(hats(), 1u);
    const eng::Entity pet = a.pets().at(0);
    EXPECT_EQ(a.app.world().get<pets::Pet>(pet)->hat, 13);
    a.app.world().resource_mut<economy::Stats>()->hat = 1;  // No Hat (Brave)
    a.app.frames(2);
    EXPECT_EQ(hats(), 0u);
    // A kind without a mesh, or no materials at all, gives no hat but is remembered.
    a.app.world().resource_mut<economy::Stats>()->hat = 6;
    a.app.frames(2);
    EXPECT_EQ(hats(), 0u);
    EXPECT_EQ(a.app.world().get<pets::Pet>(pet)->hat, 2);
}

TEST(PetsHorn, CowsMooAndPeopleAnswer) {
    PetApp a;
    a.app.update();  // the pet arrives, 4.5 m from the horn
    auto& w = a.app.world();
    const auto place = [](glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; };
    std::vector<eng::Entity> cows;
    for (int i = 0; i < 5; ++i) cows.push_back(w.spawn(props::Cow{}, place({10.0f + 5.0f * i, 2.0f, 20.0f})));
    w.spawn(props::Cow{}, place({10.0f, 2.0f, 50.0f}));
    const eng::Entity near = w.spawn(npc::Pedestrian{}, place({10.0f, 2.0f, 37.9f}));
    const eng::Entity edge = w.spawn(npc::Pedestrian{}, place({28.0f, 2.0f, 20.0f}));
    w.spawn(npc::Pedestrian{}, characters::Ragdoll{}, place({11.0f, 2.0f, 20.0f}));
    a.app.collected<common::PlaySfx>().clear();
    a.app.collected<npc::Say>().clear();
    auto& events = *w.resource_mut<eng::Messages<common::GameEvent>>();
    events.write(common::event::Honk{{10.0f, 2.0f, 20.0f}, false});
    events.write(common::event::Honk{{10.0f, 2.0f, 20.0f}, true});
    events.write(common::event::Honk{{10.0f, 2.0f, 20.0f}, true});
    a.app.update();
    std::size_t moos = 0;
    for (const common::PlaySfx& s : a.app.collected<common::PlaySfx>()) moos += s.sound == common::Sfx::Moo;
    EXPECT_EQ(moos, 4u) << "five cows in reach, one horn answered";
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w.get<eng::LinearVelocity>(cows[i])->value.y, 2.5f) << i;
    EXPECT_FALSE(w.get<eng::LinearVelocity>(cows[4]));
    std::vector<eng::Entity> answered;
    for (const npc::Say& s : a.app.collected<npc::Say>())
        if (s.height == 2.2f) answered.push_back(s.speaker);
    EXPECT_EQ(answered, std::vector<eng::Entity>{near});
    EXPECT_FALSE(w.get<eng::LinearVelocity>(edge));
    EXPECT_FALSE(w.get<eng::LinearVelocity>(a.pets().at(0)) && w.get<eng::LinearVelocity>(a.pets().at(0))->value.y > 2.0f)
        << "the pet hopped at the horn like a herd cow";
}

}  // namespace
