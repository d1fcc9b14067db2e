// One G press, one action: with two takers of G in reach at once, exactly one of them acts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "careers/careers.h"
#include "characters/characters.h"
#include "common/common.h"
#include "contracts/contracts.h"
#include "cowrousel/cowrousel.h"
#include "culture/culture.h"
#include "economy/economy.h"
#include "friends/friends.h"
#include "glider/glider.h"
#include "kites/kites.h"
#include "music/music.h"
#include "park/park.h"
#include "props/props.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "halloween/halloween.h"
#include "hideseek/hideseek.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "pastimes/pastimes.h"
#include "player_state/player_state.h"
#include "sandcastles/sandcastles.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/park_scene.h"
#include "support/prop_assets.h"
#include "talk/talk.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/worldgen.h"

namespace {

using namespace std::chrono;
using eng::Entity;

// A sandy beach at the origin looking north (-z): dry sand to z = -10, the sea beyond.
worldgen::IslandLayout beach() {
    worldgen::IslandLayout l =
        test::grid_layout(worldgen::island_cells, worldgen::island_cells, [](std::size_t c, std::size_t r) {
            const float z = test::cell_position(c, r).y;
            return z > -10.0f ? 0.5f : -2.0f;
        });
    for (worldgen::GroundKind& k : l.ground_kinds) k = worldgen::GroundKind::Sand;
    return l;
}

// Every taker this table puts side by side, on the beach, at noon on Halloween: too early for any
// passer-by to come trick-or-treating of their own accord, so only the treater set up has asked.
struct Takers : test::HeadlessApp {
    Entity body;

    Takers() {
        in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<npc::Say>().add_message<common::Shake>();
        init_resource<economy::Stats>().init_resource<common::UiFocus>().init_resource<camera::CamRig>();
        init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(settings::Settings{});
        insert_resource(test::prop_assets());
        insert_resource(sky::TimeOfDay{0.5f, 1200.0f, 0.0f});
        insert_resource(beach());
        insert_resource(worldgen::IslandOnly{});
        body = world().spawn(eng::Transform::from_xyz(0.0f, 0.5f, 0.0f),
                             eng::GlobalTransform{eng::Transform::from_xyz(0.0f, 0.5f, 0.0f).matrix()});
        player::PlayerState state;
        state.body = body;
        insert_resource(std::move(state));
        add_plugins(halloween::HalloweenPlugin{2026y / October / 31d}, culture::CulturePlugin{}, talk::TalkPlugin{},
                    sandcastles::SandcastlesPlugin{}, pastimes::PastimesPlugin{});
        update();
        world().resource_mut<economy::Stats>()->money = 100;
    }
    ~Takers() { halloween::SEASON_ON = false; }

    Entity walker(glm::vec3 off) {
        const glm::vec3 at = glm::vec3(0.0f, 0.5f, 0.0f) + off;
        return world().spawn(eng::Transform::from_translation(at),
                             eng::GlobalTransform{eng::Transform::from_translation(at).matrix()}, npc::Pedestrian{},
                             characters::Character{});
    }
    Entity treater(glm::vec3 off) {
        const Entity e = walker(off);
        world().insert(e, halloween::TrickOrTreater{2, 0.0f, 2});
        return e;
    }
    void stand(glm::vec3 off) {
        const glm::vec3 at = glm::vec3(0.0f, 0.5f, 0.0f) + off;
        world().spawn(culture::SnackStand{"STROOPWAFELS"}, common::Interactable{}, eng::Transform::from_translation(at),
                      eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
    }
    void press_g() {
        keys().press(eng::KeyCode::KeyG);
        update();
        keys().release(eng::KeyCode::KeyG);
        keys().clear();
    }

    // What each taker leaves behind when it acts.
    bool treated() { return world().resource<economy::Stats>()->treats > 0; }
    bool sold_snack() { return world().resource<economy::Stats>()->snacks > 0; }
    bool talked() {
        bool any = false;
        world().query<const npc::PedNav&>().each([&](const npc::PedNav& n) { any = any || n.chat_timer > 0.0f; });
        return any;
    }
    bool cast() { return world().resource<pastimes::Pastimes>()->fishing.has_value(); }
    bool castle() { return !world().resource<sandcastles::Sandcastles>()->castles.empty(); }
};

TEST(UseKey, WithTwoTakersInReachOnePressActsOnce) {
    struct Case {
        const char* name;
        std::function<void(Takers&)> set_up;
        const char* winner;
    };
    const std::vector<Case> cases = {
        {"a treater who asked, beside a walker",
         [](Takers& t) {
             t.treater({1.0f, 0.0f, 0.0f});
             t.walker({-1.5f, 0.0f, 0.0f});
         },
         "treat"},
        {"a treater who asked, beside a snack stand", [](Takers& t) {
             t.treater({1.0f, 0.0f, 0.0f});
             t.stand({0.0f, 0.0f, 3.0f});
         },
         "treat"},
        {"a snack stand, beside a walker",
         [](Takers& t) {
             t.stand({0.0f, 0.0f, 2.0f});
             t.walker({1.0f, 0.0f, 0.0f});
         },
         "snack"},
        {"a walker on the sand at the water's edge", [](Takers& t) { t.walker({1.0f, 0.0f, 0.0f}); }, "talk"},
        {"the water's edge on the sand", [](Takers&) {}, "cast"},
        {"a treater who asked, at the water's edge", [](Takers& t) { t.treater({1.0f, 0.0f, 0.0f}); }, "treat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Takers t;
        c.set_up(t);
        t.update();
        t.press_g();
        const std::vector<std::pair<std::string, bool>> acted = {{"treat", t.treated()}, {"snack", t.sold_snack()},
                                                                 {"talk", t.talked()},   {"cast", t.cast()},
                                                                 {"castle", t.castle()}};
        for (const auto& [who, did] : acted) EXPECT_EQ(did, who == c.winner) << who;
    }
}

TEST(UseKey, ALineOutTakesTheStrikeBeforeAWalkerAndAwayFromTheSeaTheSandTakesIt) {
    {
        Takers t;
        t.press_g();
        ASSERT_TRUE(t.cast());
        t.walker({1.0f, 0.0f, 0.0f});
        t.update();
        t.press_g();  // too early: the line comes in, and nobody is talked to
        EXPECT_FALSE(t.cast());
        EXPECT_FALSE(t.talked());
        EXPECT_FALSE(t.castle());
    }
    {
        Takers t;
        t.world().get_mut<eng::Transform>(t.body)->translation = {0.0f, 0.5f, 40.0f};
        t.world().get_mut<eng::GlobalTransform>(t.body)->m[3] = glm::vec4(0.0f, 0.5f, 40.0f, 1.0f);
        t.update();
        t.press_g();
        EXPECT_FALSE(t.cast());
        EXPECT_TRUE(t.castle()) << "on sand out of the water's reach the press raises a castle";
    }
}

// Places to use G at side by side, away from any town: benches, the paraglider stand, the kite
// stall, a contracts board, the hide-and-seek sign and one of the regulars, as the test puts them
// round the player.
struct Places {
    static constexpr glm::vec3 kAt{400.0f, 0.0f, 400.0f};
    test::ParkScene s{kAt, false};
    std::optional<eng::Entity> regular_at;

    Places() {
        s.app.add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<careers::JobRequest>();
        s.app.init_resource<camera::CamRig>().init_resource<fires::Fires>().init_resource<careers::Careers>();
        s.app.init_resource<vehicles::VehicleModelCache>();
        // The board's, the sign's, the jars', the ride's and the pads' takers go in before the
        // kite stall's, so that a press they took without asking for the nearest place would be
        // gone before the stall saw it.
        s.app.add_plugins(friends::FriendsPlugin{}, glider::GliderPlugin{}, contracts::ContractsPlugin{},
                          hideseek::HideSeekPlugin{}, music::MusicPlugin{}, cowrousel::CowrouselPlugin{});
        s.app.add_systems(eng::Update, eng::systems<careers::offer_pad>()
                                           .in_set(common::UseOffer)
                                           .run_if(eng::condition<common::use_key_down>()));
        s.app.add_systems(eng::Update, eng::systems<careers::clock_in_out>().in_set(common::UseThings));
        s.app.add_plugins(kites::KitesPlugin{});
        s.app.update();
    }
    void bench(glm::vec3 off) { s.bench(kAt + off); }
    void regular(glm::vec3 off) {
        regular_at = s.world().spawn(eng::Transform::from_translation(kAt + off), friends::RegularTag{0},
                                     characters::Character{}, common::Hint{}, common::Interactable{});
    }
    void glider_stand(glm::vec3 off) {
        s.world().resource_mut<glider::Glider>()->stand = kAt + off;
        s.world().spawn(glider::kStandUse, eng::Transform::from_translation(kAt + off));
    }
    void kite_stall(glm::vec3 off) {
        s.world().resource_mut<kites::Kite>()->stall = kAt + off;
        s.world().spawn(kites::kStallUse, eng::Transform::from_translation(kAt + off));
    }

    void board(glm::vec3 off) {
        contracts::Board b;
        b.position = kAt + off;
        s.world().resource_mut<contracts::Contracts>()->boards.push_back(b);
        s.world().spawn(contracts::kBoardUse, eng::Transform::from_translation(kAt + off));
    }
    void seek_sign(glm::vec3 off) {
        s.world().resource_mut<hideseek::HideSeek>()->sign = kAt + off;
        s.world().spawn(hideseek::kSignUse, eng::Transform::from_translation(kAt + off));
    }

    // A bench knocked onto its back.
    void toppled_bench(glm::vec3 off) {
        s.bench(kAt + off, 0.0f, glm::angleAxis(glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f)));
    }
    // A jar just tipped into: it takes the next tip a second later.
    void tipped_jar(glm::vec3 off) {
        s.world().spawn(music::TipJar{s.body, {}, 1.0f}, music::kJarUse, eng::Transform::from_translation(kAt + off));
    }
    void cowrousel(glm::vec3 off) {
        cowrousel::Cowrousel& c = *s.world().resource_mut<cowrousel::Cowrousel>();
        c.spawned = true;
        c.position = kAt + off;
        s.world().spawn(cowrousel::kCowrouselUse, eng::Transform::from_translation(kAt + off));
    }
    void pad(glm::vec3 off) {
        careers::JobSite site;
        site.pad = kAt + off;
        s.world().resource_mut<careers::Careers>()->sites.push_back(site);
        s.world().spawn(careers::kPadUse, eng::Transform::from_translation(kAt + off));
    }
    // The player leaves their body for a car where they stand.
    void in_a_car() {
        const eng::Transform at = eng::Transform::from_translation(kAt);
        const eng::Entity car = s.world().spawn(vehicles::Vehicle{}, at, eng::GlobalTransform{at.matrix()});
        player::PlayerState& state = *s.world().resource_mut<player::PlayerState>();
        state.vehicle = car;
        state.body.reset();
    }

    // What each taker leaves behind when it acts.
    bool sat() { return s.seated() != nullptr; }
    bool refused() {
        bool any = false;
        for (const common::Notify& n : s.app.collected<common::Notify>()) any = any || n.text == "SOMEBODY'S SITTING THERE";
        return any;
    }
    bool talked() {
        bool any = false;
        for (const npc::Say& say : s.app.collected<npc::Say>()) any = any || say.speaker == regular_at;
        return any;
    }
    bool glided() { return s.stats().glider != 0; }
    bool kited() { return s.stats().kite != 0; }
    bool read_board() { return s.world().resource<contracts::Contracts>()->reading; }
    bool seeking() {
        // With no trees about, the sign's press is answered that nobody wants to play.
        bool any = false;
        for (const common::Notify& n : s.app.collected<common::Notify>())
            any = any || n.text.starts_with("NOBODY WANTS");
        return any;
    }
    bool tipped() { return s.stats().tips != 0; }
    bool boarded() { return s.world().resource<cowrousel::Cowrousel>()->ride.has_value(); }
    bool clocked() {
        // No job at the pad from a car, but the press is the pad's.
        bool any = false;
        for (const common::Notify& n : s.app.collected<common::Notify>()) any = any || n.text.starts_with("PARK AND WALK IN");
        return any;
    }
    std::vector<std::pair<std::string, bool>> acted() {
        return {{"sit", sat()},       {"refuse", refused()},    {"talk", talked()}, {"glider", glided()},
                {"kite", kited()},    {"board", read_board()}, {"seek", seeking()}, {"tip", tipped()},
                {"cows", boarded()}, {"pad", clocked()}};
    }
};

// A scene, and the taker that must be the one to act at one G press in it.
struct Case {
    const char* name;
    std::function<void(Places&)> set_up;
    const char* winner;
};

void expect_winners(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Places p;
        c.set_up(p);
        p.s.app.update();
        p.s.press_g();
        p.s.app.update();  // the seat taken shows a frame later
        for (const auto& [who, did] : p.acted()) EXPECT_EQ(did, who == c.winner) << who;
    }
}

TEST(UseKey, OnePressOneActionAndTheNearestPlaceTakesIt) {
    const std::vector<Case> cases = {
        {"a bench beside a regular", [](Places& p) {
             p.bench({1.2f, 0.0f, 0.0f});
             p.regular({-1.0f, 0.0f, 0.0f});
         },
         "sit"},
        {"a full bench beside a regular: the regular sits in its middle", [](Places& p) {
             p.bench({1.2f, 0.0f, 0.0f});
             p.regular({1.2f, 0.0f, -0.58f});
         },
         "refuse"},
        {"a bench nearer than the paraglider stand", [](Places& p) {
             p.bench({1.2f, 0.0f, 0.0f});
             p.glider_stand({-2.5f, 0.0f, 0.0f});
         },
         "sit"},
        {"the paraglider stand nearer than a bench", [](Places& p) {
             p.bench({2.0f, 0.0f, 0.0f});
             p.glider_stand({-1.0f, 0.0f, 0.0f});
         },
         "glider"},
        {"the kite stall nearer than a bench", [](Places& p) {
             p.bench({0.0f, 0.0f, 2.2f});
             p.kite_stall({0.0f, 0.0f, -1.5f});
         },
         "kite"},
        {"the kite stall nearer than the paraglider stand", [](Places& p) {
             p.kite_stall({1.0f, 0.0f, 0.0f});
             p.glider_stand({-2.5f, 0.0f, 0.0f});
         },
         "kite"},
        {"a contracts board nearer than a bench", [](Places& p) {
             p.bench({2.0f, 0.0f, 0.0f});
             p.board({-1.0f, 0.0f, 0.0f});
         },
         "board"},
        {"the kite stall nearer than a contracts board", [](Places& p) {
             p.kite_stall({1.0f, 0.0f, 0.0f});
             p.board({-2.5f, 0.0f, 0.0f});
         },
         "kite"},
        {"the hide-and-seek sign nearer than the kite stall", [](Places& p) {
             p.kite_stall({0.0f, 0.0f, 2.5f});
             p.seek_sign({0.0f, 0.0f, -1.0f});
         },
         "seek"},
        {"the kite stall nearer than the hide-and-seek sign", [](Places& p) {
             p.kite_stall({0.0f, 0.0f, 1.0f});
             p.seek_sign({0.0f, 0.0f, -2.5f});
         },
         "kite"},
    };
    expect_winners(cases);
}

// A place whose taker would do nothing at this press takes it from nobody: with it nearer and
// a live place farther, the farther one acts.
TEST(UseKey, APlaceThatWouldDoNothingNowLeavesThePressToAFartherOne) {
    const std::vector<Case> cases = {
        {"a bench knocked over, nearer than the kite stall", [](Places& p) {
             p.toppled_bench({1.0f, 0.0f, 0.0f});
             p.kite_stall({-2.0f, 0.0f, 0.0f});
         },
         "kite"},
        {"a tip jar a moment after a tip, nearer than the kite stall", [](Places& p) {
             p.tipped_jar({1.0f, 0.0f, 0.0f});
             p.kite_stall({-2.0f, 0.0f, 0.0f});
         },
         "kite"},
        {"inside the Cow-rousel's ring, where no cow is boarded, nearer than the kite stall", [](Places& p) {
             p.cowrousel({1.5f, 0.0f, 0.0f});
             p.kite_stall({-2.5f, 0.0f, 0.0f});
         },
         "kite"},
        {"in a car: the kite stall beside it sells to nobody, a clock-in pad 5 m off answers", [](Places& p) {
             p.kite_stall({2.0f, 0.0f, 0.0f});
             p.pad({-5.0f, 0.0f, 0.0f});
             p.in_a_car();
         },
         "pad"},
    };
    expect_winners(cases);
}

TEST(UseKey, BesideABenchGSitsAndGetsUpAndARegularIsTalkedToOffTheBenchsReach) {
    Places p;
    p.bench({1.2f, 0.0f, 0.0f});
    p.regular({-1.0f, 0.0f, 0.0f});
    p.s.app.update();
    p.s.press_g();
    p.s.app.update();
    ASSERT_TRUE(p.sat());
    EXPECT_FALSE(p.talked()) << "the press that sat the player down";

    // A second G on the bench gets the player up, and is spent on that.
    p.s.run_until(p.s.world().resource<eng::Time>()->elapsed_secs() + 0.5f);
    p.s.press_g();
    p.s.app.update();
    EXPECT_FALSE(p.sat());
    EXPECT_FALSE(p.talked()) << "the press that got the player up";

    // Walked off out of the bench's reach, still by the regular: G talks.
    p.s.move_player(Places::kAt + glm::vec3(-2.0f, 0.0f, 0.0f));
    p.s.app.update();
    p.s.press_g();
    p.s.app.update();
    EXPECT_TRUE(p.talked());
    EXPECT_FALSE(p.sat());
}

}  // namespace
