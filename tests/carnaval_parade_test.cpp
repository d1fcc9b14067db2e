// The procession's places and draws, the floats' rules of the road, the lights and shouts, and
// the dance along: as plain functions, and in a small app with the happenings' chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "carnaval/carnaval.h"
#include "carnaval/meshes.h"
#include "characters/characters.h"
#include "characters/look.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "happenings/happenings.h"
#include "npc/traffic.h"
#include "support/app.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

// A straight route along +x from the origin, `length` metres, a point every 10 m.
carnaval::Parade straight_parade(float length) {
    carnaval::Parade p;
    for (float x = 0.0f; x <= length + 0.001f; x += 10.0f) p.route.emplace_back(x, 0.0f, 0.0f);
    p.route_dist = carnaval::cumulative(p.route);
    return p;
}

}  // namespace

TEST(CarnavalProcession, FloatsAndTroupesStandInTheirPlaces) {
    const carnaval::Parade p = straight_parade(300.0f);
    SplitMix64 rng{99};
    const carnaval::Procession plan = carnaval::plan_procession(p, rng);
    EXPECT_NEAR(plan.floats[2].position.x, 14.0f, 1e-4f) << "the last float 14 m along";
    EXPECT_NEAR(plan.floats[0].position.x, 52.0f, 1e-4f);
    EXPECT_NEAR(plan.floats[1].position.y, 1.4f, 1e-4f);
    EXPECT_NEAR(plan.floats[0].yaw, std::atan2(-1.0f, 0.0f), 1e-5f) << "facing along the route";
    ASSERT_EQ(plan.revellers.size(), 17u);
    struct Troupe {
        std::size_t first, size;
        float behind;
        std::uint8_t costume;
    };
    for (const Troupe& t : {Troupe{0, 6, 7.5f, 6}, Troupe{6, 6, 26.5f, 8}, Troupe{12, 5, 45.5f, 7}})
        for (std::size_t j = 0; j < t.size; ++j) {
            const carnaval::RevellerPlan& m = plan.revellers[t.first + j];
            const float behind = t.behind + float(j / 3) * 3.0f;
            EXPECT_FLOAT_EQ(m.mark.behind, behind) << t.first + j;
            EXPECT_EQ(m.look.back_piece, t.costume) << t.first + j;
            constexpr std::array<float, 3> lanes{-2.2f, 0.0f, 2.2f};
            EXPECT_NEAR(m.mark.lateral, lanes[j % 3], 0.3f) << t.first + j;
            // The route runs along +x, so its right-hand side (-d.z, d.x) is +z.
            EXPECT_NEAR(m.position.z, m.mark.lateral, 1e-4f);
            EXPECT_NEAR(m.position.x, 52.0f - behind, 1e-4f);
            EXPECT_NEAR(m.position.y, 1.13f, 1e-4f);
        }
    EXPECT_NEAR(plan.revellers[16].position.x, 3.5f, 1e-4f) << "the back row 3.5 m along";
    EXPECT_NEAR(plan.revellers[16].mark.lateral, 0.0f, 0.3f) << "a troupe of five: lanes -2.2 and 0 in its second row";
    EXPECT_NEAR(plan.revellers[15].mark.lateral, -2.2f, 0.3f);
}

TEST(CarnavalProcession, DrawsComeInTheirOrder) {
    const carnaval::Parade p = straight_parade(300.0f);
    SplitMix64 rng{4242};
    const carnaval::Procession plan = carnaval::plan_procession(p, rng);
    SplitMix64 g{4242};
    for (const carnaval::FloatPlan& f : plan.floats) EXPECT_EQ(f.seed, g.next_u64());
    for (const carnaval::RevellerPlan& r : plan.revellers) {
        const float jitter = g.next_unit();
        characters::Look look = characters::random_look(g.state);
        constexpr std::array<std::uint8_t, 4> hats{8, 5, 3, 3};
        look.hat = hats[g.next_u64() & 3];
        look.glasses = g.next_unit() < 0.3f ? 5 : 0;
        const float phase = g.next_unit() * 2.0f * 3.14159265f;
        const float shout = 2.0f + g.next_unit() * 10.0f;
        EXPECT_NEAR(r.mark.lateral - std::round(r.mark.lateral / 2.2f) * 2.2f, jitter * 0.6f - 0.3f, 1e-5f);
        EXPECT_EQ(r.look.hat, look.hat);
        EXPECT_EQ(r.look.glasses, look.glasses);
        EXPECT_EQ(r.look.skin, look.skin);
        EXPECT_NEAR(r.mark.phase, phase, 1e-4f);
        EXPECT_FLOAT_EQ(r.mark.shout_timer, shout);
    }
    EXPECT_EQ(rng.state, g.state) << "nothing more was drawn";
    EXPECT_EQ(carnaval::bulb_places(0).size(), 16u);
    EXPECT_EQ(carnaval::bulb_places(1).size(), 28u);
    EXPECT_EQ(carnaval::bulb_places(2).size(), 16u);
}

TEST(CarnavalDriving, ThrottleSteeringAndTheStuckWatch) {
    struct Pedal {
        float d, throttle;
    };
    for (const Pedal& c : {Pedal{1.0f, 0.35f}, Pedal{0.31f, 0.12f}, Pedal{5.0f, 0.8f}, Pedal{-1.0f, -0.25f},
                           Pedal{-0.4f, 0.0f}, Pedal{-6.0f, -1.0f}})
        EXPECT_NEAR(carnaval::throttle_for(3.0f + c.d, 3.0f).throttle, c.throttle, 1e-5f) << c.d;
    const carnaval::Drive stand = carnaval::throttle_for(0.0f, 0.2f);
    EXPECT_EQ(stand.throttle, 0.0f);
    EXPECT_TRUE(stand.handbrake) << "standing and wanting nothing";
    EXPECT_FALSE(carnaval::throttle_for(0.0f, 0.6f).handbrake);

    // Facing -z: an aim ahead and to the left (-x) steers left, that is negative.
    const carnaval::Steer left = carnaval::steer_toward({0.0f, -1.0f}, {-1.0f, -1.0f});
    EXPECT_GT(left.heading, 0.0f);
    EXPECT_LT(left.steer, 0.0f);
    const carnaval::Steer right = carnaval::steer_toward({0.0f, -1.0f}, {1.0f, -1.0f});
    EXPECT_GT(right.steer, 0.0f);
    EXPECT_EQ(carnaval::steer_toward({0.0f, -1.0f}, {-1.0f, 1.0f}).steer, -1.0f) << "clamped";

    struct Stuck {
        const char* what;
        float lag, speed, seconds;
        std::optional<float> player;
        bool moved, counting;
    };
    for (const Stuck& c : std::vector<Stuck>{
             {"1 m behind is not stuck", 1.0f, 0.0f, 20.0f, std::nullopt, false, false},
             {"1.01 m counts", 1.01f, 0.0f, 1.0f, std::nullopt, false, true},
             {"rolling is not stuck", 5.0f, 0.4f, 20.0f, std::nullopt, false, false},
             {"exactly 12 s stays", 5.0f, 0.0f, 12.0f, std::nullopt, false, true},
             {"beyond 12 s, player 41 m away", 5.0f, 0.0f, 12.5f, 41.0f, true, true},
             {"beyond 12 s, player 39 m away", 5.0f, 0.0f, 30.0f, 39.0f, false, true},
             {"beyond 12 s, no player", 5.0f, 0.0f, 12.5f, std::nullopt, true, true},
         }) {
        float stuck = 0.0f;
        bool moved = false;
        for (int i = 0; i < int(std::lround(c.seconds / 0.5f)); ++i) moved = carnaval::watch_stuck(stuck, c.lag, c.speed, 0.5f, c.player);
        EXPECT_EQ(moved, c.moved) << c.what;
        EXPECT_EQ(stuck > 0.0f, c.counting) << c.what;
    }
    struct Crash {
        float impact, distance;
        bool counts;
    };
    for (const Crash& c : {Crash{6.0f, 1.0f, false}, Crash{6.01f, 1.0f, true}, Crash{20.0f, 10.5f, true},
                           Crash{20.0f, 10.6f, false}})
        EXPECT_EQ(carnaval::crash_counts(c.impact, c.distance, 2.5f), c.counts) << c.impact << " at " << c.distance;
}

TEST(CarnavalDriving, ShoutsLightsAndMusicFollowTheClock) {
    EXPECT_EQ(carnaval::lead_shout(0.0), "BON BINI NA KARNAVAL!");
    EXPECT_EQ(carnaval::lead_shout(7.0), "MAKE SOME NOISE!");
    EXPECT_EQ(carnaval::lead_shout(27.9), "THE GRAN MARCHA! AT 8 KM/H!");
    EXPECT_EQ(carnaval::lead_shout(28.0), "BON BINI NA KARNAVAL!");
    EXPECT_EQ(carnaval::reveller_shout(5.5, 6), "LEFT, RIGHT, WIGGLE!");
    EXPECT_EQ(carnaval::reveller_shout(0.0, 12), "BAN GOZA!");
    EXPECT_EQ(carnaval::float_light(0, 10.0, false).intensity, 0.0f) << "dark by day";
    const carnaval::LightLook on_beat = carnaval::float_light(0, 0.0, true);
    EXPECT_NEAR(on_beat.intensity, 450000.0f, 1.0f);
    const carnaval::LightLook late = carnaval::float_light(0, carnaval::kBeatPeriod * 0.999, true);
    EXPECT_NEAR(late.intensity, (std::exp(-5.0f * 0.999f) * 0.6f + 0.4f) * 450000.0f, 50.0f);
    EXPECT_NE(carnaval::float_light(0, 1.0, true).colour, carnaval::float_light(1, 1.0, true).colour);
    EXPECT_EQ(carnaval::music_level(std::nullopt), 0.0f);
    EXPECT_EQ(carnaval::music_level(15.0f), 1.0f);
    EXPECT_EQ(carnaval::music_level(70.0f), 0.0f);
    EXPECT_NEAR(carnaval::music_level(42.5f), 0.5f, 1e-5f);
}

TEST(CarnavalDancing, TheWindowAndTheTimeThatAddsUp) {
    struct Case {
        float s, off;
        bool in;
    };
    const float head = 100.0f;
    for (const Case& c : {Case{103.0f, 0.0f, false}, Case{102.9f, 0.0f, true}, Case{47.0f, 0.0f, true},
                          Case{46.9f, 0.0f, false}, Case{80.0f, 7.0f, false}, Case{80.0f, 6.9f, true}})
        EXPECT_EQ(carnaval::in_the_march(head, c.s, c.off), c.in) << c.s << " / " << c.off;
    carnaval::Parade p;
    const carnaval::DanceNews first = carnaval::dance_frame(p, 10.0f);
    EXPECT_TRUE(first.joined);
    EXPECT_TRUE(first.keep_dancing);
    EXPECT_FALSE(first.done);
    // Away for a while: nothing is called and nothing is lost.
    EXPECT_FALSE(carnaval::dance_frame(p, 4.9f).done);
    const carnaval::DanceNews last = carnaval::dance_frame(p, 0.2f);
    EXPECT_TRUE(last.done);
    EXPECT_FALSE(last.joined || last.keep_dancing) << "each told once";
    EXPECT_FALSE(carnaval::dance_frame(p, 10.0f).done) << "paid once a parade";
}

namespace {

eng::GlobalTransform placed(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

// The happenings' chain with a running parade along +x, the player on foot at the origin.
struct ParadeScene {
    test::HeadlessApp app;
    eng::Entity body;
    ParadeScene() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>();
        app.collect<npc::Say>().collect<economy::Earn>().collect<common::Notify>().collect<feedback::Stamp>();
        app.add_plugins(happenings::HappeningsPlugin{});
        worldgen::IslandLayout layout;
        layout.roads = {test::road({{-50, 0, 0}, {400, 0, 0}})};
        app.insert_resource(std::move(layout));
        body = world().spawn(placed({1000, 0, 1000}), characters::Character{});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
        *world().resource_mut<carnaval::Parade>() = straight_parade(300.0f);
        parade().head = 100.0f;
        happenings::Happenings& h = *world().resource_mut<happenings::Happenings>();
        h.current = happenings::kCarnival;
        h.time_left = 400.0f;
        h.wait = 1000.0f;
    }
    eng::World& world() { return app.world(); }
    carnaval::Parade& parade() { return *world().resource_mut<carnaval::Parade>(); }
    void stand(glm::vec3 p) { *world().get_mut<eng::GlobalTransform>(body) = placed(p); }
    eng::Entity reveller(glm::vec3 p) {
        carnaval::Reveller r;
        r.behind = 100.0f - p.x;
        r.shout_timer = 1000.0f;
        return world().spawn(placed(p), characters::Character{}, eng::LinearVelocity{}, r, happenings::Part{});
    }
    eng::Entity float_at(glm::vec3 p, float offset) {
        vehicles::Vehicle v;
        v.controller = vehicles::kNonPlayer;
        v.half_extents = {1.0f, 1.0f, 2.5f};
        eng::GlobalTransform g{glm::translate(glm::mat4(1.0f), p) *
                               glm::mat4_cast(glm::angleAxis(-1.5707963f, glm::vec3(0, 1, 0)))};
        return world().spawn(g, v, vehicles::VehicleInput{}, eng::LinearVelocity{}, carnaval::Float{offset, 0.0f, false},
                             happenings::Part{});
    }
    void honk(glm::vec3 at) { world().write_message(common::GameEvent{common::event::Honk{at, true}}); }
    std::vector<std::string> says_of(eng::Entity e) {
        std::vector<std::string> out;
        for (const npc::Say& s : app.collected<npc::Say>())
            if (s.speaker == e) out.push_back(s.text);
        return out;
    }
    std::int64_t earned(const std::string& reason) {
        std::int64_t sum = 0;
        for (const economy::Earn& e : app.collected<economy::Earn>())
            if (e.reason == reason) sum += e.amount;
        return sum;
    }
    bool notice(const std::string& text) {
        for (const common::Notify& n : app.collected<common::Notify>())
            if (n.text == text) return true;
        return false;
    }
};

}  // namespace

TEST(CarnavalDancing, DancingAlongPaysAndTheFeathersAreToldOnce) {
    ParadeScene s;
    s.stand({90.0f, 1.0f, 1.0f});
    s.parade().dance_time = 14.99f;
    s.parade().joined_told = s.parade().keep_dancing_told = true;
    s.app.frames(2);
    const std::string feathers = "Bon bini na Karnaval! The feathers are yours: the Wardrobe has them (on your back).";
    EXPECT_TRUE(s.parade().danced);
    EXPECT_EQ(s.world().resource<economy::Stats>()->carnaval, 1u);
    EXPECT_EQ(s.earned("BAN GOZA! YOU DANCED IN THE GRAN MARCHA"), 60);
    EXPECT_TRUE(s.notice(feathers));
    // A later parade pays again, without the feathers notice.
    s.app.collected<common::Notify>().clear();
    s.parade().danced = false;
    s.parade().dance_time = 14.99f;
    s.app.frames(2);
    EXPECT_EQ(s.world().resource<economy::Stats>()->carnaval, 2u);
    EXPECT_EQ(s.earned("BAN GOZA! YOU DANCED IN THE GRAN MARCHA"), 120);
    EXPECT_FALSE(s.notice(feathers));
}

TEST(CarnavalDancing, OnlyOnFootInTheWindowCounts) {
    struct Case {
        const char* what;
        glm::vec3 at;
        bool in_car, counts;
    };
    for (const Case& c : std::vector<Case>{{"beside the floats", {90.0f, 1.0f, 3.0f}, false, true},
                                           {"7 m off", {90.0f, 1.0f, 7.0f}, false, false},
                                           {"3 m ahead of the moved head", {103.05f, 1.0f, 0.0f}, false, false},
                                           {"in a car", {90.0f, 1.0f, 1.0f}, true, false}}) {
        ParadeScene s;
        s.stand(c.at);
        if (c.in_car) {
            player::PlayerState& p = *s.world().resource_mut<player::PlayerState>();
            p.vehicle = s.world().spawn(placed(c.at), vehicles::Vehicle{});
        }
        s.app.frames(1);
        EXPECT_EQ(s.parade().dance_time > 0.0f, c.counts) << c.what;
        EXPECT_EQ(s.notice("You're in the Gran Marcha! Keep up with them (and dance, obviously)."), c.counts) << c.what;
    }
}

TEST(CarnavalDancing, AHonkNearThePeopleIsCheeredOnce) {
    ParadeScene s;
    const eng::Entity a = s.reveller({60.0f, 1.0f, 0.0f});
    const eng::Entity b = s.reveller({70.0f, 1.0f, 0.0f});
    s.float_at({100.0f, 1.4f, 0.0f}, 0.0f);
    // 26 m from the nearest reveller and 41 m from the float: unheard, and the answer is kept.
    s.honk({59.0f, 1.0f, 26.0f});
    s.app.frames(1);
    EXPECT_FALSE(s.parade().honk_answered);
    EXPECT_EQ(s.earned("THE CROWD LOVES YOU"), 0);
    s.honk({60.0f, 1.0f, 20.0f});
    s.app.frames(1);
    EXPECT_TRUE(s.parade().honk_answered);
    EXPECT_EQ(s.earned("THE CROWD LOVES YOU"), 15);
    EXPECT_EQ(s.says_of(a), std::vector<std::string>{"DUSHI!"}) << "the nearest first";
    EXPECT_EQ(s.says_of(b), std::vector<std::string>{"HONK HONK!"}) << "only two to cheer";
    s.honk({60.0f, 1.0f, 5.0f});
    s.app.frames(1);
    EXPECT_EQ(s.earned("THE CROWD LOVES YOU"), 15) << "once a parade";
}

TEST(CarnavalDriving, CrashTheftAndTheEndIntoTraffic) {
    {
        ParadeScene s;
        s.stand({101.0f, 1.0f, 4.0f});
        const eng::Entity near = s.reveller({95.0f, 1.0f, 0.0f});
        s.reveller({70.0f, 1.0f, 0.0f});
        const eng::Entity f = s.float_at({100.0f, 1.4f, 0.0f}, 0.0f);
        s.world().get_mut<vehicles::Vehicle>(f)->last_impact = 9.0f;
        s.app.frames(1);
        EXPECT_TRUE(s.parade().crashed);
        EXPECT_EQ(s.earned("CARNIVAL CRASHER"), 90);
        EXPECT_TRUE(s.world().get<brawl::Brawler>(near)) << "the nearest reveller turns on the player";
        EXPECT_FALSE(s.world().get<carnaval::Reveller>(near));
        EXPECT_EQ(s.says_of(near), std::vector<std::string>{"YOU HIT THE FLOAT!"});
        s.world().get_mut<vehicles::Vehicle>(f)->last_impact = 9.0f;
        s.app.frames(1);
        EXPECT_EQ(s.earned("CARNIVAL CRASHER"), 90) << "one crash a parade";
    }
    {
        ParadeScene s;
        const eng::Entity f = s.float_at({100.0f, 1.4f, 0.0f}, 0.0f);
        player::PlayerState& p = *s.world().resource_mut<player::PlayerState>();
        p.vehicle = f;
        s.app.frames(1);
        EXPECT_EQ(s.earned("GRAND THEFT FLOAT"), 150);
        EXPECT_FALSE(s.world().get<carnaval::Float>(f));
        EXPECT_FALSE(s.world().get<happenings::Part>(f));
        EXPECT_TRUE(s.world().get<vehicles::Vehicle>(f)) << "still a vehicle";
    }
    {
        // No floats left: the head walks on uncapped and the parade ends.
        ParadeScene s;
        s.parade().head = 299.0f - 0.02f;
        s.app.frames(1);
        EXPECT_NEAR(s.parade().head, 299.0f - 0.02f + 2.2f * 0.016f, 1e-4f);
        EXPECT_TRUE(s.parade().route.empty());
        EXPECT_EQ(s.world().resource<happenings::Happenings>()->current, happenings::kNone) << "ended the same frame";
    }
    {
        // A float handed to the traffic at the end is a car to the end step of the same frame.
        ParadeScene s;
        s.parade().head = 299.0f;
        const eng::Entity f = s.float_at({297.0f, 1.4f, 3.0f}, 0.0f);
        const eng::Entity r = s.reveller({250.0f, 1.0f, 0.0f});
        s.app.frames(1);
        ASSERT_TRUE(s.world().alive(f));
        const npc::TrafficAi* ai = s.world().get<npc::TrafficAi>(f);
        ASSERT_TRUE(ai);
        EXPECT_EQ(ai->road, 0u);
        EXPECT_NEAR(ai->along, 347.0f, 1e-3f);
        EXPECT_EQ(ai->direction, 1.0f) << "right of the road's direction (+x), so along it";
        EXPECT_EQ(ai->cruise_speed, 13.0f) << "ordinary traffic after the end";
        EXPECT_FALSE(s.world().get<carnaval::Float>(f));
        EXPECT_FALSE(s.world().get<happenings::Part>(f));
        EXPECT_FALSE(s.world().get<carnaval::Reveller>(r));
        EXPECT_EQ(s.world().resource<happenings::Happenings>()->current, happenings::kNone);
    }
}
