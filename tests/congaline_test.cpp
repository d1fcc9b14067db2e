#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "congaline/congaline.h"
#include "cowstack_state/cowstack_state.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "glitches/glitches.h"
#include "glitches/systems.h"
#include "happenings/road_systems.h"
#include "happenings_state/happenings_state.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "props/play.h"
#include "props/props.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "worldgen/layout.h"

namespace {

using congaline::CongaLine;
using congaline::Conger;

eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

// The conga's systems alone, the player standing on foot at the origin.
struct CongaScene {
    test::HeadlessApp app;
    eng::Entity body;

    CongaScene() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>();
        app.collect<common::Notify>().collect<common::SpawnFx>().collect<npc::Say>().collect<common::PlaySfx>();
        app.collect<economy::Earn>().collect<feedback::Stamp>();
        app.add_plugins(congaline::CongaLinePlugin{});
        body = world().spawn(at(glm::vec3(0.0f)), characters::Character{}, player::Player{});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
    }
    eng::World& world() { return app.world(); }
    const CongaLine& line() { return *world().resource<CongaLine>(); }
    void press_h() {
        app.keys().press(eng::KeyCode::KeyH);
        app.frames(1);
        app.keys().release(eng::KeyCode::KeyH);
        app.keys().clear();
    }
    eng::Entity walker(glm::vec3 p) {
        return world().spawn(at(p), npc::Pedestrian{}, npc::PedNav{}, characters::Character{}, eng::LinearVelocity{});
    }
    eng::Entity cow(glm::vec3 p) {
        return world().spawn(at(p), props::Cow{}, eng::LinearVelocity{}, eng::AngularVelocity{});
    }
    std::vector<std::string> popups() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>())
            if (n.kind == 1) out.push_back(n.text);
        return out;
    }
    bool confetti() {
        for (const common::SpawnFx& f : app.collected<common::SpawnFx>())
            if (f.kind == common::FxKind::Confetti) return true;
        return false;
    }
};

}  // namespace

// H starts and stops the conga on foot; a vehicle ends it with its own popup; H in a car or
// with a menu open does nothing.
TEST(CongaLine, StartsAndStopsOnFootAndEndsInACar) {
    CongaScene s;
    s.press_h();
    EXPECT_TRUE(s.line().active);
    EXPECT_EQ(s.world().resource<economy::Stats>()->congas, 1u);
    EXPECT_NEAR(s.line().recruit_timer, 0.6f, 0.02f) << "the first try comes 0.6 s after the start";
    s.press_h();
    EXPECT_FALSE(s.line().active);
    EXPECT_EQ(s.popups(), (std::vector<std::string>{congaline::kStartText,
                                                    "THAT WAS A CONGA OF ONE. IT COUNTS. IT COUNTS TO YOU."}));
    EXPECT_FALSE(s.confetti()) << "no confetti for a line of nobody";

    // A menu has the keys: the conga neither starts nor stops.
    s.app.insert_resource(common::UiFocus{true, false});
    s.press_h();
    EXPECT_FALSE(s.line().active);
    s.app.insert_resource(common::UiFocus{});

    s.press_h();
    const eng::Entity car = s.world().spawn(at(glm::vec3(3.0f, 0.0f, 0.0f)));
    s.world().resource_mut<player::PlayerState>()->vehicle = car;
    s.app.frames(1);
    EXPECT_FALSE(s.line().active);
    EXPECT_EQ(s.popups().back(), congaline::kCarText);
    const std::size_t before = s.popups().size();
    s.press_h();
    EXPECT_FALSE(s.line().active) << "H in a car starts nothing";
    EXPECT_EQ(s.popups().size(), before);
}

TEST(CongaLine, StoppingALineCountsItWithConfettiAndTheFirstThreeSayGoodbye) {
    CongaScene s;
    std::vector<eng::Entity> people;
    for (int i = 0; i < 4; ++i) people.push_back(s.walker({1.0f + float(i), 0.0f, 0.0f}));
    s.press_h();
    s.app.frames(int(std::ceil((0.6f + 3 * 1.1f) / 0.016f)) + 2);
    ASSERT_EQ(s.line().members.size(), 4u);
    EXPECT_EQ(s.world().resource<economy::Stats>()->conga_crowd, 4u);
    s.app.collected<npc::Say>().clear();
    s.press_h();
    EXPECT_EQ(s.popups().back(), "WHAT A CONGA! (4 IN THE LINE)");
    bool big = false;
    for (const common::SpawnFx& f : s.app.collected<common::SpawnFx>()) big = big || f.count == 3 * 4 + 20;
    EXPECT_TRUE(big) << "3n + 20 confetti";
    EXPECT_EQ(s.app.collected<npc::Say>().size(), 3u);
    s.app.frames(1);
    for (eng::Entity p : people) EXPECT_FALSE(s.world().get<Conger>(p)) << "everyone is let go";
}

TEST(CongaLine, MilestonesCelebrateFiveTenTwentyAndThirty) {
    struct Case {
        std::size_t n;
        bool cow;
        std::optional<std::string> notice;
        std::uint8_t notice_kind;
        std::optional<std::string> stamp;
        std::int64_t pay;
        std::optional<common::Sfx> sound;
        bool confetti;
    };
    const std::vector<Case> cases{
        {5, false, "A CONGA LINE! FIVE OF YOU!", 1, std::nullopt, 0, std::nullopt, false},
        {10, true, std::nullopt, 0, "A PROPER CONGA!", 50, common::Sfx::Success, true},
        {20, false, "TWENTY! THIS IS NOW A PARADE", 1, std::nullopt, 0, std::nullopt, false},
        {30, false, std::nullopt, 0, "CARNAVAL HAS BEEN NOTIFIED", 150, common::Sfx::Fanfare, false},
        {7, false, "Somebody joins the conga (7)", 2, std::nullopt, 0, std::nullopt, false},
        {29, true, "A cow joins the conga (29)", 2, std::nullopt, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const congaline::Milestone m = congaline::milestone_for(c.n, c.cow);
        EXPECT_EQ(m.notice.has_value(), c.notice.has_value()) << c.n;
        if (m.notice && c.notice) {
            EXPECT_EQ(m.notice->text, *c.notice);
            EXPECT_EQ(m.notice->kind, c.notice_kind);
        }
        EXPECT_EQ(m.stamp ? m.stamp->text : std::string(), c.stamp.value_or("")) << c.n;
        EXPECT_EQ(m.earn ? m.earn->amount : 0, c.pay) << c.n;
        if (m.earn) {
            EXPECT_FALSE(m.earn->at || m.earn->chaos) << c.n;
        }
        EXPECT_EQ(m.sound, c.sound) << c.n;
        EXPECT_EQ(m.confetti, c.confetti) << c.n;
    }
}

// Who is never recruited: someone else's people, a runner, a flyer, a talker, the fallen,
// flying or frightened cows and anyone already dancing.
TEST(CongaLine, OnlyFreeWalkersAndCalmCowsJoin) {
    struct Case {
        const char* who;
        void (*make)(CongaScene&, glm::vec3);
        bool joins;
    };
    const std::vector<Case> cases{
        {"a walker", [](CongaScene& s, glm::vec3 p) { s.walker(p); }, true},
        {"a cow", [](CongaScene& s, glm::vec3 p) { s.cow(p); }, true},
        {"an officer", [](CongaScene& s, glm::vec3 p) { s.world().insert(s.walker(p), police::Officer{}); }, false},
        {"a brawler", [](CongaScene& s, glm::vec3 p) { s.world().insert(s.walker(p), brawl::Brawler{}); }, false},
        {"a ragdoll", [](CongaScene& s, glm::vec3 p) { s.world().insert(s.walker(p), characters::Ragdoll{}); }, false},
        {"a talker", [](CongaScene& s, glm::vec3 p) { s.world().get_mut<npc::PedNav>(s.walker(p))->chat_timer = 0.5f; },
         false},
        {"a pause that is no number",
         [](CongaScene& s, glm::vec3 p) {
             s.world().get_mut<npc::PedNav>(s.walker(p))->chat_timer = std::numeric_limits<float>::quiet_NaN();
         },
         false},
        {"a launched cow", [](CongaScene& s, glm::vec3 p) { s.world().insert(s.cow(p), props::Launched{}); }, false},
        {"a spooked cow", [](CongaScene& s, glm::vec3 p) { s.world().insert(s.cow(p), props::Spooked{}); }, false},
        {"a stacked cow", [](CongaScene& s, glm::vec3 p) { s.world().insert(s.cow(p), cowstack::Stacked{}); }, false},
        {"a dancer", [](CongaScene& s, glm::vec3 p) { s.world().insert(s.walker(p), Conger{}); }, false},
        {"a marathon runner", [](CongaScene& s, glm::vec3 p) { s.world().insert(s.walker(p), happenings::Runner{}); },
         false},
        {"a walker on whirling arms",
         [](CongaScene& s, glm::vec3 p) { s.world().insert(s.walker(p), glitches::Helicopter{}); }, false},
        {"a walker 18 m off", [](CongaScene& s, glm::vec3) { s.walker({18.0f, 0.0f, 0.0f}); }, false},
    };
    for (const Case& c : cases) {
        CongaScene s;
        c.make(s, {4.0f, 0.0f, 3.0f});
        s.press_h();
        s.app.frames(int(0.7f / 0.016f));
        EXPECT_EQ(s.line().members.size(), c.joins ? 1u : 0u) << c.who;
    }
}

TEST(CongaLine, TheNearestJoinsAndTheFirstFoundWinsATie) {
    using congaline::Candidate;
    const eng::Entity a = eng::Entity::from_bits(1), b = eng::Entity::from_bits(2);
    std::optional<Candidate> kept = congaline::nearer_candidate(std::nullopt, Candidate{a, 5.0f, false});
    kept = congaline::nearer_candidate(kept, Candidate{b, 5.0f, true});
    EXPECT_EQ(kept->who, a) << "a walker found first beats a cow as near";
    kept = congaline::nearer_candidate(kept, Candidate{b, 4.9f, true});
    EXPECT_EQ(kept->who, b);
    EXPECT_FALSE(congaline::nearer_candidate(std::nullopt, Candidate{a, 18.0f, false})) << "18 m is too far";

    // In the world: of two walkers, the nearer one to the player joins first.
    CongaScene s;
    s.walker({9.0f, 0.0f, 0.0f});
    const eng::Entity near = s.walker({0.0f, 0.0f, 6.0f});
    s.press_h();
    s.app.frames(int(0.7f / 0.016f));
    ASSERT_EQ(s.line().members.size(), 1u);
    EXPECT_EQ(s.line().members[0], near);
}

TEST(CongaLine, TheLongestLineOfCowsIsKeptForTheConga) {
    CongaScene s;
    for (int i = 0; i < 3; ++i) s.cow({1.0f + float(i), 0.0f, 0.0f});
    s.walker({0.0f, 0.0f, 2.0f});
    s.press_h();
    s.app.frames(int(std::ceil((0.6f + 3 * 1.1f) / 0.016f)) + 2);
    ASSERT_EQ(s.line().members.size(), 4u);
    EXPECT_EQ(s.world().resource<economy::Stats>()->conga_line, 3u) << "the walker is not a cow";
    EXPECT_EQ(s.world().resource<economy::Stats>()->conga_crowd, 4u);
    // A shorter line later leaves the record alone.
    s.press_h();
    s.press_h();
    s.app.frames(int(std::ceil(0.6f / 0.016f)) + 2);
    EXPECT_EQ(s.world().resource<economy::Stats>()->conga_line, 3u);
}

// A cow punched out of the line and taken back in is one cow of the line, not two.
TEST(CongaLine, ACowPunchedOutAndRecruitedAgainCountsOnce) {
    CongaScene s;
    s.app.init_resource<props::TreeEdits>();
    s.app.add_systems(eng::Update, eng::systems<props::punch_props, props::land_launched>());
    const eng::Entity first = s.cow({1.5f, 0.0f, 0.0f});
    const eng::Entity second = s.cow({3.0f, 0.0f, 0.0f});
    s.world().insert(first, eng::Transform::from_xyz(1.5f, 0.0f, 0.0f));
    s.press_h();
    s.app.frames(int(std::ceil((0.6f + 1.1f) / 0.016f)) + 2);
    ASSERT_EQ(s.line().members, (std::vector<eng::Entity>{first, second}));
    EXPECT_EQ(s.world().resource<economy::Stats>()->conga_line, 2u);

    s.world().resource_mut<eng::Messages<common::Punch>>()->write(
        common::Punch{first, {1.5f, 1.0f, 0.0f}, glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}, 5.0f});
    s.app.frames(2);
    ASSERT_TRUE(s.world().get<props::Launched>(first)) << "the punch sends the cow flying";
    EXPECT_EQ(s.line().members, std::vector<eng::Entity>{second}) << "a flying cow leaves the line";
    // It comes down and stands still (the physics would stop it), and the conga takes it back.
    s.world().get_mut<eng::LinearVelocity>(first)->value = glm::vec3(0.0f);
    s.app.frames(int(std::ceil((0.6f + 2 * 1.1f) / 0.016f)));
    ASSERT_FALSE(s.world().get<props::Launched>(first));
    ASSERT_EQ(s.line().members, (std::vector<eng::Entity>{second, first}));
    EXPECT_EQ(s.world().resource<economy::Stats>()->conga_line, 2u) << "two cows in the line, not three";
}

// The marathon's own runners and a walker the glitch layer lifted off stay out of the line, as
// spawned and lifted by their modules; a plain walker beyond them joins.
TEST(CongaLine, TheMarathonsRunnersAndAGlitchedFlyerStayOutOfTheLine) {
    CongaScene s;
    test::TestCharacterAssets people;
    s.app.add_plugins(eng::TransformPlugin{});
    s.app.insert_resource(people.set);
    worldgen::Road road;
    road.points = {{-15.0f, 0.0f, 3.0f}, {15.0f, 0.0f, 3.0f}};
    road.lengths = {0.0f, 30.0f};
    s.app.add_systems(eng::Startup,
                      eng::system("start_marathon", [road](eng::Commands commands,
                                                           eng::Res<characters::CharacterAssets> looks,
                                                           eng::MessageWriter<common::Notify> notices) {
                          happenings::RoadStart w{commands, nullptr, &*looks, nullptr, nullptr, notices};
                          SplitMix64 rng{7};
                          happenings::start_marathon(w, road, 0, 15.0f, rng);
                      }));
    // The glitch layer's epidemic freezes walkers and lifts some of them off.
    s.app.init_resource<glitches::Glitches>();
    s.world().resource_mut<glitches::Glitches>()->active_hotfix = 0;
    s.app.add_systems(eng::Update, eng::systems<glitches::tpose_pedestrians>());
    const eng::Entity flyer = s.walker({0.0f, 0.0f, -2.0f});
    for (int f = 0; f < 6000 && !s.world().get<glitches::Helicopter>(flyer); ++f) s.app.frames(1);
    ASSERT_TRUE(s.world().get<glitches::Helicopter>(flyer)) << "the epidemic lifts it off";
    s.world().resource_mut<glitches::Glitches>()->active_hotfix = glitches::kNoHotfix;

    std::vector<eng::Entity> runners;
    s.world().query<eng::Entity, const eng::GlobalTransform&, eng::With<happenings::Runner>>().each(
        [&](eng::Entity e, const eng::GlobalTransform& g) {
            EXPECT_LT(glm::length(g.translation()), 18.0f) << "within the conga's reach";
            runners.push_back(e);
        });
    ASSERT_EQ(runners.size(), happenings::kRunners);
    const eng::Entity plain = s.walker({0.0f, 0.0f, -16.0f});
    s.press_h();
    s.app.frames(int(std::ceil((0.6f + 1.1f) / 0.016f)) + 2);
    EXPECT_EQ(s.line().members, std::vector<eng::Entity>{plain}) << "nobody else was free to join";
}

TEST(CongaLine, RecruitingStopsAtThirty) {
    CongaScene s;
    for (int i = 0; i < 32; ++i) s.walker({float(i % 8) - 4.0f, 0.0f, float(i / 8) + 1.0f});
    s.press_h();
    s.app.frames(int((0.6f + 33 * 1.1f) / 0.016f));
    EXPECT_EQ(s.line().members.size(), congaline::kMaxMembers);
    EXPECT_EQ(s.world().resource<economy::Stats>()->conga_crowd, 30u);
    const std::vector<economy::Earn>& paid = s.app.collected<economy::Earn>();
    ASSERT_EQ(paid.size(), 2u);
    EXPECT_EQ(paid[1].amount, 150);
    for (const common::Notify& n : s.app.collected<common::Notify>())
        EXPECT_EQ(n.text.find("(30)"), std::string::npos) << "the thirtieth gets the stamp, not a log line";
}

TEST(CongaLine, TheTrailKeepsFourHundredPointsAndMembersBeyondItWaitAtTheOldest) {
    congaline::Trail trail;
    for (int i = 0; i < 401; ++i) trail.push_front({float(i), 0.0f, 0.0f});
    ASSERT_EQ(trail.size(), 400u);
    EXPECT_EQ(trail[0].x, 400.0f);
    EXPECT_EQ(trail[399].x, 1.0f) << "the 401st point dropped the oldest";

    const glm::vec3 head(401.0f, 0.0f, 0.0f);
    EXPECT_EQ(congaline::point_along(head, trail, 0.0f), head);
    EXPECT_EQ(congaline::point_along(head, trail, 2.5f), glm::vec3(398.5f, 0.0f, 0.0f));
    EXPECT_EQ(congaline::point_along(head, trail, 5000.0f), glm::vec3(1.0f, 0.0f, 0.0f)) << "clamped to the oldest";
    EXPECT_EQ(congaline::point_along(head, congaline::Trail{}, 3.0f), head) << "no trail: the player";
}

// A member too far from its place in the line, or knocked over, leaves it: people past 25 m,
// cows past 30 m.
TEST(CongaLine, MembersFarFromTheirPlaceOrFallenLeave) {
    struct Case {
        const char* what;
        bool cow;
        float off;  // m from its place along x
        bool ragdoll;
        bool stays;
    };
    const std::vector<Case> cases{
        {"a person 24.9 m off", false, 24.9f, false, true}, {"a person 25.1 m off", false, 25.1f, false, false},
        {"a cow 29.9 m off", true, 29.9f, false, true},     {"a cow 30.1 m off", true, 30.1f, false, false},
        {"a ragdoll", false, 1.0f, true, false},
    };
    for (const Case& c : cases) {
        CongaScene s;
        s.press_h();
        // With no trail yet the place is the player's own point, 1.15 m (or 2.1 m) along nothing.
        const glm::vec3 p(c.off, 0.0f, 0.0f);
        const eng::Entity m = c.cow ? s.cow(p) : s.walker(p);
        s.world().insert(m, Conger{c.cow, false});
        if (c.ragdoll) s.world().insert(m, characters::Ragdoll{});
        s.world().resource_mut<CongaLine>()->members.push_back(m);
        s.world().resource_mut<CongaLine>()->recruit_timer = 100.0f;
        s.app.frames(2);
        EXPECT_EQ(s.line().members.size(), c.stays ? 1u : 0u) << c.what;
        EXPECT_EQ(s.world().get<Conger>(m) != nullptr, c.stays) << c.what;
    }
}

// A person member heads for its place at up to 6.5 m/s, changing speed by at most 20 m/s²,
// and faces along the line.
TEST(CongaLine, APersonWalksToItsPlaceAndFacesAlongTheLine) {
    CongaScene s;
    s.press_h();
    const eng::Entity m = s.walker({10.0f, 0.0f, 0.0f});
    s.world().insert(m, Conger{});
    s.world().resource_mut<CongaLine>()->members.push_back(m);
    s.world().resource_mut<CongaLine>()->recruit_timer = 100.0f;
    s.app.frames(1);
    const glm::vec3 v = s.world().get<eng::LinearVelocity>(m)->value;
    EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), 20.0f * 0.016f, 1e-4f) << "the first frame's change is capped";
    EXPECT_LT(v.x, 0.0f) << "toward the player";
    // Facing the player (at -x from it): yaw atan2(-x, -z) of (-1, 0) is pi/2.
    EXPECT_NEAR(s.world().get<characters::Character>(m)->yaw, std::atan2(1.0f, 0.0f), 1e-4f);
}

// The herd's own walking leaves a dancing cow to the conga.
TEST(CongaLine, TheHerdLeavesItsDancersAlone) {
    test::HeadlessApp app;
    app.with_shared_messages();
    app.add_systems(eng::Update, eng::systems<props::drive_cows>());
    auto cow = [&](bool dancing) {
        const eng::Entity e = app.world().spawn(props::Cow{}, eng::Transform::from_xyz(dancing ? 10.0f : 0.0f, 0.0f, 0.0f),
                                                eng::LinearVelocity{{3.0f, 0.0f, 0.0f}}, eng::AngularVelocity{});
        if (dancing) app.world().insert(e, Conger{true, false});
        return e;
    };
    const eng::Entity grazing = cow(false), dancer = cow(true);
    app.frames(3);
    EXPECT_NE(app.world().get<eng::LinearVelocity>(grazing)->value, glm::vec3(3.0f, 0.0f, 0.0f)) << "the herd steers";
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(dancer)->value, glm::vec3(3.0f, 0.0f, 0.0f));
}

// A pile of three cows beside a dancing conga and the grazing herd: neither pulls a cow off the
// pile, while a loose cow beside it is taken into the line.
TEST(CongaLine, APileOfCowsStaysPiledWhileTheHerdGrazesAndTheCongaDances) {
    CongaScene s;
    s.app.add_systems(eng::Update, eng::systems<props::drive_cows>());
    const glm::vec3 still{0.0f, 0.0f, 0.0f};
    std::vector<eng::Entity> pile;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 p{4.0f, 0.8f + 1.4f * float(i), 3.0f};
        pile.push_back(s.world().spawn(at(p), eng::Transform::from_xyz(p.x, p.y, p.z), props::Cow{},
                                       eng::LinearVelocity{still}, eng::AngularVelocity{}, cowstack::Stacked{}));
    }
    const eng::Entity loose = s.world().spawn(at({-4.0f, 0.8f, 3.0f}), eng::Transform::from_xyz(-4.0f, 0.8f, 3.0f),
                                              props::Cow{}, eng::LinearVelocity{{2.0f, 0.0f, 0.0f}},
                                              eng::AngularVelocity{});
    s.press_h();
    s.app.frames(int(1.5f / 0.016f));
    ASSERT_EQ(s.line().members, std::vector<eng::Entity>{loose}) << "the conga is dancing";
    for (const eng::Entity cow : pile) {
        EXPECT_FALSE(s.world().get<Conger>(cow));
        EXPECT_EQ(s.world().get<eng::LinearVelocity>(cow)->value, still);
        EXPECT_EQ(s.world().get<eng::AngularVelocity>(cow)->value, glm::vec3(0.0f));
    }
}
