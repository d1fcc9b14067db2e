#include <gtest/gtest.h>

#include <string>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "chatter/say.h"
#include "common/common.h"
#include "encounters/encounters.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "talk/talk.h"
#include "tasks/tasks.h"

namespace {

eng::GlobalTransform translated_to(glm::vec3 at) {
    eng::GlobalTransform g;
    g.m[3] = glm::vec4(at, 1.0f);
    return g;
}

struct GiverApp {
    test::HeadlessApp app{std::chrono::milliseconds(100)};
    eng::Entity body;

    explicit GiverApp(bool in_town = true, bool task_list = true) {
        app.with_shared_messages().in_state(common::AppState::Playing);
        app.add_message<npc::Say>();
        app.collect<npc::Say>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        worldgen::IslandLayout layout;
        worldgen::Town town;
        town.centre = in_town ? glm::vec2(0.0f) : glm::vec2(5000.0f, 0.0f);
        town.radius = 100.0f;
        layout.towns.push_back(town);
        app.insert_resource(std::move(layout));
        if (task_list) app.init_resource<tasks::Tasks>();
        app.add_plugins(encounters::EncountersPlugin{});
        body = app.world().spawn(translated_to({0.0f, 0.0f, 0.0f}));
        player::PlayerState p;
        p.body = body;
        app.insert_resource(std::move(p));
        state().giver_timer = 0.0f;
    }
    encounters::EncounterState& state() { return *app.world().resource_mut<encounters::EncounterState>(); }
    eng::Entity person(glm::vec3 at) {
        return app.world().spawn(npc::Pedestrian{}, characters::Character{}, translated_to(at));
    }
    std::vector<eng::Entity> givers() {
        std::vector<eng::Entity> out;
        app.world().query<eng::Entity, eng::With<encounters::QuestGiver>>().each(
            [&](eng::Entity e) { out.push_back(e); });
        return out;
    }
};

}  // namespace

TEST(EncountersGivers, SeedsAndTowns) {
    EXPECT_EQ(encounters::roll_seed(1, 3301, 0), 3301u ^ 0x9E3779B97F4A7C15ull);
    SplitMix64 rng{encounters::roll_seed(1, 3301, 0)};
    const float delay = 200.0f + 160.0f * rng.next_unit();
    EXPECT_GE(delay, 200.0f);
    EXPECT_LT(delay, 360.0f);

    worldgen::Town t;
    t.centre = {100.0f, 0.0f};
    t.radius = 50.0f;
    EXPECT_TRUE(encounters::near_town({t}, {30.1f, 40.0f, 0.0f}));
    EXPECT_FALSE(encounters::near_town({t}, {30.0f, -40.0f, 0.0f}));
    EXPECT_FALSE(encounters::near_town({}, {0.0f, 0.0f, 0.0f}));
}

TEST(EncountersGivers, TheNearestPedestrianInTheRingBecomesTheOneGiver) {
    GiverApp g;
    g.person({60.0f, 0.0f, 0.0f});  // just out of the ring
    g.person({0.0f, 0.0f, 11.9f});  // too close
    const eng::Entity at_twelve = g.person({0.0f, 0.0f, -12.0f});
    g.person({20.0f, 0.0f, 0.0f});
    g.app.world().spawn(npc::Pedestrian{}, characters::Character{}, brawl::Brawler{}, translated_to({0.0f, 0.0f, 13.0f}));
    g.app.update();
    ASSERT_EQ(g.givers(), std::vector<eng::Entity>{at_twelve});
    auto& w = g.app.world();
    const encounters::QuestGiver& giver = *w.get<encounters::QuestGiver>(at_twelve);
    EXPECT_LT(giver.kind, 3);
    EXPECT_FALSE(giver.called);
    EXPECT_NE(w.get<encounters::Bang>(giver.mark), nullptr);
    EXPECT_EQ(w.get<eng::ChildOf>(giver.mark)->parent, at_twelve);
    EXPECT_EQ(w.get<common::Hint>(at_twelve)->text, talk::npc_name(at_twelve.bits()) + " has a favour to ask (G)");
    EXPECT_NE(w.get<common::Interactable>(at_twelve), nullptr);
    EXPECT_EQ(w.get<npc::PedNav>(at_twelve)->chat_timer, 9999.0f);
    EXPECT_EQ(w.get<npc::Pedestrian>(at_twelve)->target, glm::vec2(0.0f, -12.0f));
    EXPECT_EQ(g.state().roll_count, 1u);
    EXPECT_GE(g.state().giver_timer, 200.0f);

    // The timer running out again makes no second giver while the first one asks.
    g.state().giver_timer = 0.0f;
    g.app.frames(3);
    EXPECT_EQ(g.givers().size(), 1u);
    EXPECT_EQ(g.state().roll_count, 1u);
}

TEST(EncountersGivers, NoGiverOffTownWithoutPeopleOrWithoutATaskList) {
    {
        GiverApp g(false);
        g.state().giver_timer = 0.05f;
        g.person({20.0f, 0.0f, 0.0f});
        g.app.frames(5);
        EXPECT_TRUE(g.givers().empty());
        EXPECT_FLOAT_EQ(g.state().giver_timer, 0.05f);  // frozen while off town
    }
    {
        GiverApp g;
        g.person({5.0f, 0.0f, 0.0f});
        g.app.update();
        EXPECT_TRUE(g.givers().empty());
        EXPECT_FLOAT_EQ(g.state().giver_timer,
                        20.0f);  // nobody in the ring: ask again soon
    }
    {
        GiverApp g(true, false);
        g.person({20.0f, 0.0f, 0.0f});
        g.app.frames(3);
        EXPECT_TRUE(g.givers().empty());
    }
}

TEST(EncountersGivers, AGiverCallsOnceAndGivesUpUnlessItsFavourIsOn) {
    for (const bool accepted : {false, true}) {
        GiverApp g;
        const eng::Entity who = g.person({0.0f, 0.0f, 30.0f});
        g.app.update();
        ASSERT_EQ(g.givers().size(), 1u);
        auto& w = g.app.world();
        const eng::Entity mark = w.get<encounters::QuestGiver>(who)->mark;
        EXPECT_FLOAT_EQ(w.get<characters::Character>(who)->wave,
                        0.0f);  // waving starts next frame
        g.app.update();
        EXPECT_FLOAT_EQ(w.get<characters::Character>(who)->wave, 0.4f);
        EXPECT_TRUE(g.app.collected<npc::Say>().empty());  // 30 m: not yet

        // Within 22 m it shouts, once.
        *w.get_mut<eng::GlobalTransform>(who) = translated_to({0.0f, 0.0f, 21.0f});
        g.app.frames(2);
        ASSERT_EQ(g.app.collected<npc::Say>().size(), 1u);
        EXPECT_EQ(g.app.collected<npc::Say>()[0].text, encounters::giver_shout(who));
        EXPECT_FLOAT_EQ(w.get<characters::Character>(who)->wave, 0.0f);

        if (accepted) g.state().favour = encounters::FavourRecord{.giver = who};
        w.get_mut<encounters::QuestGiver>(who)->age = 100.05f;
        g.app.update();
        if (accepted) {
            EXPECT_NE(w.get<encounters::QuestGiver>(who), nullptr);
            EXPECT_TRUE(w.alive(mark));
            continue;
        }
        EXPECT_EQ(g.app.collected<npc::Say>().back().text, "NEVER MIND. I'LL ASK A COW.");
        EXPECT_EQ(w.get<encounters::QuestGiver>(who), nullptr);
        EXPECT_EQ(w.get<common::Interactable>(who), nullptr);
        EXPECT_EQ(w.get<common::Hint>(who), nullptr);
        EXPECT_EQ(w.get<npc::PedNav>(who)->chat_timer, 0.0f);  // it walks on
        EXPECT_FALSE(w.alive(mark));
    }
}

TEST(EncountersGivers, TheMarkBobsAndSpins) {
    const eng::Transform rest = encounters::bang_pose(0.0);
    EXPECT_FLOAT_EQ(rest.translation.y, 2.7f);
    EXPECT_NEAR(glm::angle(rest.rotation), 0.0f, 1e-6f);
    const double top = std::numbers::pi / 6.0;  // sin(3t) = 1
    EXPECT_NEAR(encounters::bang_pose(top).translation.y, 2.82f, 1e-5f);
}

TEST(EncountersGivers, DareDestinationsKeepToTheirRing) {
    std::vector<encounters::NamedPlace> places{{{249.9f, 0.0f, 0.0f}, "near"},
                                               {{0.0f, 99.0f, 250.0f}, "edge"},
                                               {{899.0f, 0.0f, 0.0f}, "far"},
                                               {{0.0f, 0.0f, -900.0f}, "too far"}};
    encounters::keep_destinations_in_range(places, glm::vec3(0.0f, 50.0f, 0.0f));
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].name, "edge");
    EXPECT_EQ(places[1].name, "far");
    std::vector<encounters::NamedPlace> none;
    encounters::keep_destinations_in_range(none, glm::vec3(0.0f));
    EXPECT_TRUE(none.empty());
}
