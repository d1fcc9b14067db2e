// Favours: G beside a quest giver, the cow, the lost cat and the ex's pink car to their ends,
// and what skipping a favour's task leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "characters/characters.h"
#include "common/common.h"
#include "encounters/encounters.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "props/props.h"
#include "support/encounter_world.h"
#include "talk/talk.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
using test::placed_at;

struct FavourWorld : test::EncounterWorld {
    using EncounterWorld::EncounterWorld;

    // A giver asking favour `kind`, as the givers make one, `distance` m along +z from the player.
    Entity giver(std::uint8_t kind, float distance = 2.0f) {
        const Entity who = world().spawn(npc::Pedestrian{}, characters::Character{}, npc::PedNav{},
                                         placed_at({0.0f, 5.0f, distance}));
        const Entity mark = world().spawn(encounters::Bang{}, eng::Transform{}, eng::ChildOf{who});
        world().insert(who, encounters::QuestGiver{mark, 42.0f, kind, true}, common::Interactable{},
                       common::Hint{"asks"});
        return who;
    }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.update();
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear_just_pressed(eng::KeyCode::KeyG);
    }
    const tasks::Task& favour_task() { return *task(state().favour->task); }
};

TEST(EncountersFavours, GAcceptsOnlyOnFootInFreePlayAndWithinReach) {
    const struct {
        const char* what;
        float distance;
        bool driving, menu;
        bool accepted;
    } cases[] = {
        {"beside the giver", 3.1f, false, false, true},
        {"3.2 m away", 3.2f, false, false, false},
        {"driving", 1.0f, true, false, false},
        {"a menu open", 1.0f, false, true, false},
    };
    for (const auto& c : cases) {
        FavourWorld w;
        const Entity who = w.giver(0, c.distance);
        if (c.driving) {
            w.drive(vehicles::VehicleKind::BeigeSedan, {0.0f, 5.0f, 0.0f});
            w.player().body = std::nullopt;
        }
        if (c.menu) w.app.insert_resource(common::UiFocus{true, false});
        w.press_g();
        EXPECT_EQ(w.state().favour.has_value(), c.accepted) << c.what;
        EXPECT_EQ(w.tasks().tasks.size(), c.accepted ? 1u : 0u) << c.what;
        EXPECT_EQ(w.world().get<common::Interactable>(who) == nullptr, c.accepted) << c.what;
    }

    // A favour running, G at another giver does nothing.
    FavourWorld w;
    w.giver(0);
    w.press_g();
    const Entity second = w.giver(1, -2.0f);
    w.press_g();
    EXPECT_NE(w.world().get<common::Interactable>(second), nullptr);
    EXPECT_EQ(w.tasks().tasks.size(), 1u);
}

TEST(EncountersFavours, TheCowFavourCompletesWithACowUnderSevenMetres) {
    FavourWorld w;
    const Entity who = w.giver(0);
    const Entity mark = w.world().get<encounters::QuestGiver>(who)->mark;
    w.press_g();
    const std::string name = talk::npc_name(who.bits());
    ASSERT_TRUE(w.state().favour);
    const encounters::FavourRecord favour = *w.state().favour;
    EXPECT_EQ(favour.giver, who);
    EXPECT_EQ(favour.kind, 0);
    EXPECT_FALSE(favour.target);
    EXPECT_EQ(w.state().roll_count, 1u);
    const tasks::Task& t = w.favour_task();
    EXPECT_EQ(t.title, "A Cow For " + name);
    EXPECT_EQ(t.description,
              name + " needs a cow, brought right to them. Carry one (E), push one, drive one over. Don't ask.");
    EXPECT_EQ(t.kind, tasks::code(tasks::TaskKind::Errand));
    EXPECT_EQ(t.reward, 120);
    EXPECT_FLOAT_EQ(t.radius, 7.0f);
    EXPECT_EQ(t.label, "Errand");
    EXPECT_EQ(t.giver, who);
    EXPECT_EQ(t.target, glm::vec3(0.0f, 5.0f, 2.0f));
    EXPECT_EQ(w.says().back().text, name + ": I need a cow. Any cow. Don't ask why. Bring one here?");
    EXPECT_FLOAT_EQ(w.says().back().height, 2.3f);
    EXPECT_FALSE(w.world().alive(mark));
    EXPECT_EQ(w.world().get<common::Hint>(who)->text, name + " (waiting for you)");
    EXPECT_FLOAT_EQ(w.world().get<encounters::QuestGiver>(who)->age, 0.0f);
    EXPECT_FLOAT_EQ(w.world().get<npc::PedNav>(who)->chat_timer, 9999.0f);

    const Entity cow = w.world().spawn(props::Cow{}, placed_at({7.0f, 5.0f, 2.0f}));
    w.app.frames(2);
    EXPECT_TRUE(w.state().favour) << "7 m is not there yet";
    w.move(cow, {6.9f, 5.0f, 2.0f});
    w.app.update();
    EXPECT_FALSE(w.state().favour);
    EXPECT_EQ(w.task(favour.task)->progress, w.task(favour.task)->goal);
    EXPECT_EQ(w.says().back().text, "A COW! PERFECT! DON'T ASK WHAT FOR.");
    ASSERT_EQ(w.app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(w.app.collected<feedback::Stamp>()[0].text, "FAVOUR DONE!");
    EXPECT_EQ(w.app.collected<feedback::Stamp>()[0].color, glm::vec4(0.32f, 0.93f, 0.64f, 1.0f));
    ASSERT_EQ(w.app.collected<common::SpawnFx>().size(), 1u);
    const common::SpawnFx fx = w.app.collected<common::SpawnFx>()[0];
    EXPECT_EQ(fx.kind, common::FxKind::Confetti);
    EXPECT_EQ(fx.count, 50u);
    EXPECT_EQ(fx.at, glm::vec3(0.0f, 6.5f, 2.0f));
    EXPECT_EQ(w.stats().errands, 1u);
    EXPECT_EQ(w.world().get<encounters::QuestGiver>(who), nullptr);
    EXPECT_EQ(w.world().get<common::Hint>(who), nullptr);
    EXPECT_FLOAT_EQ(w.world().get<npc::PedNav>(who)->chat_timer, 0.0f) << "it walks on";
}

TEST(EncountersFavours, TheExsCarCountsAsWreckedUnderAMeanOfTwentyFive) {
    const struct {
        bool wrecked;
        float body, engine;
        bool gone;
    } cases[] = {
        {false, 25.0f, 25.0f, false},  {false, 24.9f, 24.9f, true}, {false, 0.0f, 49.8f, true},
        {false, 150.0f, -100.0f, false},  // each kept to 0..100 first: 50
        {true, 100.0f, 100.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encounters::car_wrecked(c.wrecked, c.body, c.engine), c.gone) << c.body << " " << c.engine;

    // In play: a dented car waits, a wreck or a car taken away completes the favour.
    for (const bool towed : {false, true}) {
        FavourWorld w;
        const Entity who = w.giver(2);
        vehicles::Vehicle v;
        v.health = v.engine_health = 25.0f;
        const Entity car = w.world().spawn(v, placed_at({80.0f, 5.0f, 0.0f}));
        eng::CommandQueue queue;
        eng::Commands commands(w.world(), queue);
        const std::uint32_t id = encounters::add_errand(w.tasks(), commands, 28, "t", "d", who, {}, 10.0f, "Errand", 150);
        w.state().favour = encounters::FavourRecord{car, who, id, 2, encounters::FavourPhase::Asked};
        w.app.frames(2);
        ASSERT_TRUE(w.state().favour);
        if (towed)
            w.world().despawn(car);
        else
            w.vehicle(car).health = 24.8f;
        w.app.update();
        EXPECT_FALSE(w.state().favour) << towed;
        EXPECT_EQ(w.says().back().text, "OH NO. WHAT A TERRIBLE ACCIDENT. *wink*");
    }
}

TEST(EncountersFavours, TheExsCarIsParkedPinkOrSixtyMetresOnWhenNoGroundWillDo) {
    for (const float ground : {5.0f, 0.5f}) {
        FavourWorld w(ground);
        w.app.add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
        w.app.update();
        const Entity who = w.giver(2);
        w.move(who, {0.0f, ground, 2.0f});
        w.press_g();
        ASSERT_TRUE(w.state().favour);
        ASSERT_TRUE(w.state().favour->target);
        const Entity car = *w.state().favour->target;
        const vehicles::Vehicle& v = *w.world().get<vehicles::Vehicle>(car);
        EXPECT_EQ(v.controller, vehicles::kNobody);
        EXPECT_EQ(v.paint, eng::srgb_to_linear(glm::vec4(1.0f, 0.4f, 0.7f, 1.0f)));
        const vehicles::VehicleKind k = v.kind;
        EXPECT_TRUE(k == vehicles::VehicleKind::BeigeSedan || k == vehicles::VehicleKind::Hatchback ||
                    k == vehicles::VehicleKind::Limo || k == vehicles::VehicleKind::Supercar);
        const tasks::Task& t = w.favour_task();
        EXPECT_EQ(t.title, talk::npc_name(who.bits()) + "'s Ex's Car");
        EXPECT_EQ(t.description, "It's pink. It's parked. It's about to have a very bad day. Wreck it.");
        EXPECT_EQ(t.reward, 150);
        EXPECT_FLOAT_EQ(t.radius, 10.0f);
        if (ground < 1.0f) {
            EXPECT_EQ(*t.target, glm::vec3(60.0f, ground, 2.0f));
        } else {
            const float r = glm::distance(glm::vec2(t.target->x, t.target->z), glm::vec2(0.0f, 2.0f));
            EXPECT_GE(r, 50.0f);
            EXPECT_LT(r, 130.001f);
            EXPECT_FLOAT_EQ(t.target->y, ground + 1.4f);
        }
    }
}

TEST(EncountersFavours, TheCatIsFoundThenBroughtBack) {
    FavourWorld w;
    const Entity who = w.giver(1);
    w.press_g();
    const std::string name = talk::npc_name(who.bits());
    ASSERT_TRUE(w.state().favour && w.state().favour->target);
    const Entity cat = *w.state().favour->target;
    EXPECT_EQ(w.world().get<eng::Name>(cat)->text, "Lost Cat");
    EXPECT_NE(w.world().get<encounters::LostCat>(cat), nullptr);
    EXPECT_NEAR(w.world().get<eng::Transform>(cat)->scale.x, 1.4f, 1e-6f);
    const glm::vec3 at = w.world().get<eng::Transform>(cat)->translation;
    const float r = glm::distance(glm::vec2(at.x, at.z), glm::vec2(0.0f, 2.0f));
    EXPECT_GE(r, 140.0f);
    EXPECT_LT(r, 320.001f);
    const tasks::Task& t = w.favour_task();
    EXPECT_EQ(t.title, "Find " + name + "'s Cat");
    EXPECT_EQ(t.description,
              "Mr Whiskers is out there somewhere. Go and get him, then bring him back to " + name + ".");
    EXPECT_EQ(t.target, at);
    EXPECT_FLOAT_EQ(t.radius, 6.0f);
    EXPECT_EQ(t.reward, 150);

    // Walking up to the cat picks it up, and the objective moves to the giver.
    w.move(w.body, at + glm::vec3(4.0f, 0.0f, 0.0f));
    w.app.update();
    EXPECT_TRUE(w.world().alive(cat)) << "4 m is not in reach";
    w.move(w.body, at + glm::vec3(3.9f, 0.0f, 0.0f));
    w.app.update();
    EXPECT_FALSE(w.world().alive(cat));
    ASSERT_TRUE(w.state().favour);
    EXPECT_EQ(w.state().favour->phase, encounters::FavourPhase::CatInHand);
    EXPECT_FALSE(w.state().favour->target);
    EXPECT_EQ(w.favour_task().target, glm::vec3(0.0f, 5.0f, 2.0f));
    EXPECT_EQ(w.favour_task().description, "Got him! Mr Whiskers is not impressed. Back to " + name + ".");
    EXPECT_EQ(w.says().back().text, "MEOW. (It sounded sarcastic.)");
    EXPECT_EQ(w.says().back().speaker, w.body);

    // Delivered from a vehicle as well as on foot: within 8 m of the giver.
    const Entity car = w.drive(vehicles::VehicleKind::BeigeSedan, {8.0f, 5.0f, 2.0f});
    w.app.frames(2);
    EXPECT_TRUE(w.state().favour);
    w.move(car, {7.9f, 5.0f, 2.0f});
    w.app.update();
    EXPECT_FALSE(w.state().favour);
    EXPECT_EQ(w.says().back().text, "MR WHISKERS! OH, HE HATES YOU. THAT MEANS HE LIKES YOU.");
    EXPECT_EQ(w.stats().errands, 1u);
}

TEST(EncountersFavours, WithNoDryGroundTheCatWaitsAtTheGiversFeetAndIsFoundAtOnce) {
    FavourWorld w(0.5f);
    const Entity who = w.giver(1);
    w.move(who, {0.0f, 0.5f, 2.0f});
    w.press_g();
    ASSERT_TRUE(w.state().favour);
    EXPECT_EQ(w.state().favour->phase, encounters::FavourPhase::CatInHand);
    EXPECT_EQ(w.favour_task().target, glm::vec3(0.0f, 0.5f, 2.0f));
    EXPECT_EQ(w.says().back().text, "MEOW. (It sounded sarcastic.)");
}

TEST(EncountersFavours, SkippingTheTaskTakesTheCatAwayButLeavesTheCar) {
    for (const std::uint8_t kind : {1, 2}) {
        FavourWorld w;
        const Entity who = w.giver(kind);
        Entity target;
        if (kind == 1) {
            w.press_g();
            target = *w.state().favour->target;
        } else {
            target = w.world().spawn(vehicles::Vehicle{}, placed_at({80.0f, 5.0f, 0.0f}));
            eng::CommandQueue queue;
            eng::Commands commands(w.world(), queue);
            const std::uint32_t id = encounters::add_errand(w.tasks(), commands, 28, "t", "d", who, {}, 10, "Errand", 150);
            w.state().favour = encounters::FavourRecord{target, who, id, 2, encounters::FavourPhase::Asked};
        }
        w.app.update();
        w.tasks().tasks.clear();
        w.app.update();
        EXPECT_FALSE(w.state().favour);
        EXPECT_EQ(w.world().alive(target), kind == 2) << int(kind);
        EXPECT_EQ(w.world().get<encounters::QuestGiver>(who), nullptr);
        EXPECT_EQ(w.world().get<common::Hint>(who), nullptr);
        EXPECT_EQ(w.stats().errands, 0u);
    }
}

TEST(EncountersFavours, AGoneGiverKeepsTheFavourOpenUntilItsTaskGoes) {
    FavourWorld w;
    const Entity who = w.giver(0);
    w.press_g();
    w.world().despawn(who);
    w.world().spawn(props::Cow{}, placed_at({0.0f, 5.0f, 2.0f}));
    w.app.frames(3);
    EXPECT_TRUE(w.state().favour);
    w.tasks().tasks.clear();
    w.app.update();
    EXPECT_FALSE(w.state().favour);
}

}  // namespace
