// Using the street gadgets in a small headless street: the cans and the searches, ringing
// and answering phones, dares, the chips, the quick change, vending and retiring.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "difficulty/difficulty.h"
#include "engine/ui.h"
#include "gadgets/gadgets.h"
#include "support/app.h"

namespace {

namespace ui = eng::ui;
using eng::Entity;
using gadgets::GadgetState;
using gadgets::PhoneBooth;
using gadgets::Vending;

constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ull;

eng::GlobalTransform placed(glm::vec3 at, glm::quat turn = glm::quat(1, 0, 0, 0)) {
    eng::GlobalTransform t;
    t.m = glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(turn);
    return t;
}

template <typename T>
bool has_text(const std::vector<T>& items, std::string_view text) {
    return std::any_of(items.begin(), items.end(), [&](const T& m) { return m.text == text; });
}

// A street with the gadget systems, a player and whatever a test puts there.
struct Street {
    test::HeadlessApp app{std::chrono::milliseconds(16)};

    explicit Street(bool wanted = true) {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<npc::Say>();
        app.add_message<economy::Earn>();
        app.add_message<feedback::Stamp>();
        app.add_message<wardrobe::WardrobeRequest>();
        app.init_resource<economy::Stats>();
        app.init_resource<common::UiFocus>();
        app.init_resource<player::PlayerState>();
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        if (wanted) app.init_resource<chase::Wanted>();
        app.add_plugins(gadgets::GadgetsPlugin{});
        app.collect<common::Notify>()
            .collect<npc::Say>()
            .collect<economy::Earn>()
            .collect<common::PlaySfx>()
            .collect<feedback::Stamp>()
            .collect<wardrobe::WardrobeRequest>()
            .collect<events::DropCrate>()
            .collect<common::SpawnFx>();
        app.frames(1);
        // Nothing rings by itself unless a test asks.
        state().ring_timer = 1e9f;
    }

    eng::World& world() { return app.world(); }
    GadgetState& state() { return *world().resource_mut<GadgetState>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
    template <typename T>
    std::vector<T>& sent() {
        return app.collected<T>();
    }

    void with_soda() {
        GadgetState& s = state();
        s.soda_mesh = world().resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh{});
        s.soda_material = world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    }

    Entity thing(glm::vec3 at) {
        return world().spawn(eng::Transform{at}, placed(at));
    }
    Entity player_at(glm::vec3 at) {
        const Entity body = thing(at);
        world().resource_mut<player::PlayerState>()->body = body;
        return body;
    }
    void move(Entity e, glm::vec3 at) {
        world().get_mut<eng::Transform>(e)->translation = at;
        *world().get_mut<eng::GlobalTransform>(e) = placed(at);
    }
    void drive(Entity car) { world().resource_mut<player::PlayerState>()->vehicle = car; }

    Entity booth(glm::vec3 at, float ring = 0.0f) {
        const Entity lamp = world().spawn(eng::Visibility{eng::Visibility::Hidden});
        const Entity b = world()
                             .spawn(PhoneBooth{lamp, ring, 0.0f}, common::Hint{std::string(gadgets::kBoothQuiet)},
                                    eng::Transform{at}, placed(at));
        return b;
    }
    Entity machine(glm::vec3 at) {
        return world()
            .spawn(Vending{}, common::Interactable{}, common::Hint{std::string(gadgets::kVendingHint)},
                   eng::Transform{at}, placed(at));
    }
    Entity pedestrian(glm::vec3 at) {
        const Entity p = thing(at);
        world().insert(p, npc::Pedestrian{});
        return p;
    }

    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.frames(1);
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
    }
    void punch(Entity target) {
        world().resource_mut<eng::Messages<common::Punch>>()->write(common::Punch{target});
    }
    void hit(Entity target, float speed, glm::vec3 dir = {1, 0, 0}) {
        world().resource_mut<eng::Messages<common::Hit>>()->write(common::Hit{target, std::nullopt, {}, dir, speed});
    }
    std::size_t cans() {
        std::size_t n = 0;
        for (const auto& c : world().query<const gadgets::SodaCan&>()) n += c.age >= 0.0f;
        return n;
    }
    float ring(Entity booth) { return world().get<PhoneBooth>(booth)->ring; }
};

}  // namespace

// ---- cans and searches ----------------------------------------------------------------

TEST(GadgetsCans, TheSameStateThrowsTheSameCanAndTakesThreeDraws) {
    const eng::GlobalTransform machine = placed({3, 0, 4});
    for (std::uint64_t seed : {0ull, 1ull, 0xDEADBEEFull, ~0ull}) {
        std::uint64_t a = seed, b = seed;
        const auto first = gadgets::soda_launch(machine, a);
        const auto second = gadgets::soda_launch(machine, b);
        EXPECT_EQ(first, second);
        EXPECT_EQ(a, seed + 3 * kStep);
        // Upright: 0.55 m out of the front (-z), 0.35 m up, within 0.2 m of the centre line,
        // flying away from it and upwards.
        const glm::vec3 p = first.first - glm::vec3(3, 0, 4);
        EXPECT_FLOAT_EQ(p.z, -0.55f);
        EXPECT_FLOAT_EQ(p.y, 0.35f);
        EXPECT_LE(std::abs(p.x), 0.2f);
        EXPECT_LT(first.second.z, -1.49f);
        EXPECT_GT(first.second.y, 0.99f);
    }
}

TEST(GadgetsCans, AMachineOnItsBackThrowsStraightUp) {
    // Lying face up: its front points at the sky.
    const glm::quat on_back = glm::angleAxis(0.5f * std::numbers::pi_v<float>, glm::vec3(1, 0, 0));
    std::uint64_t state = 42;
    const auto [at, velocity] = gadgets::soda_launch(placed({0, 1, 0}, on_back), state);
    EXPECT_NEAR(at.y, 1.0f + 0.55f, 1e-5f);
    EXPECT_NEAR(at.z, 0.35f, 1e-5f);
    EXPECT_NEAR(velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(velocity.z, 0.0f, 1e-5f);
    EXPECT_GE(velocity.y, 2.5f - 1e-4f);
    EXPECT_LE(velocity.y, 6.0f + 1e-4f);
}

TEST(GadgetsCans, OnlyAVendorWhoSaysHouseGivesItAway) {
    EXPECT_TRUE(gadgets::is_on_the_house("On the house. For our local legend."));
    EXPECT_FALSE(gadgets::is_on_the_house("For you? Double."));
    EXPECT_FALSE(gadgets::is_on_the_house(""));
    EXPECT_FALSE(gadgets::is_on_the_house("HOUSE RULES")) << "case counts";
}

TEST(GadgetsQueries, SearchesTakeTheNearestStrictlyWithinReach) {
    Street s;
    const Entity far = s.machine({2.6f, 0, 0});
    auto machines = s.world().query<Entity, Vending&, const eng::GlobalTransform&, eng::Without<gadgets::Knocked>>();
    EXPECT_FALSE(gadgets::nearest_vending_machine(machines, glm::vec3(0.0f))) << "exactly 2.6 m is out of reach";
    const Entity near = s.machine({0, 0, 2.59f});
    auto again = s.world().query<Entity, Vending&, const eng::GlobalTransform&, eng::Without<gadgets::Knocked>>();
    const auto found = gadgets::nearest_vending_machine(again, glm::vec3(0.0f));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entity, near);
    (void)far;

    s.booth({1, 0, 0});
    const Entity ringing_far = s.booth({0, 0, 2.7f}, 10.0f);
    const Entity ringing_near = s.booth({0, 0, -2.5f}, 10.0f);
    auto booths = s.world().query<Entity, PhoneBooth&, common::Hint&, const eng::GlobalTransform&,
                                  eng::Without<gadgets::Knocked>>();
    const auto answered = gadgets::nearest_ringing_booth(booths, glm::vec3(0.0f));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->entity, ringing_near) << "the nearer of two ringing booths; the silent one at 1 m never";
    s.world().get_mut<PhoneBooth>(ringing_near)->ring = 0.0f;
    auto later = s.world().query<Entity, PhoneBooth&, common::Hint&, const eng::GlobalTransform&,
                                 eng::Without<gadgets::Knocked>>();
    EXPECT_EQ(gadgets::nearest_ringing_booth(later, glm::vec3(0.0f))->entity, ringing_far);
}

TEST(GadgetsQueries, EscapeTimeFollowsTheDifficulty) {
    struct Case {
        std::uint8_t difficulty;
        float level, seconds;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{1, 0.0f, 7.0f}, Case{1, 2.9f, 11.0f}, Case{1, 5.0f, 17.0f}, Case{1, 8.0f, 17.0f},
                          Case{2, 3.0f, 17.5f}, Case{0, 1.0f, 6.5f}, Case{1, -3.0f, 7.0f}, Case{1, nan, 7.0f},
                          Case{1, 1e30f, 17.0f}}) {
        difficulty::set_level(c.difficulty);
        EXPECT_FLOAT_EQ(gadgets::escape_time_for_level(c.level), c.seconds) << int(c.difficulty) << " " << c.level;
    }
    difficulty::set_level(1);
}

// ---- phones -------------------------------------------------------------------------------

TEST(GadgetsPhones, ABoothFrom20To170MetresRingsAndTheNoticeComesOnce) {
    Street s;
    s.player_at({0, 0, 0});
    const Entity close = s.booth({19.0f, 0, 0});
    s.state().ring_timer = 0.01f;
    s.app.frames(1);
    EXPECT_EQ(s.ring(close), 0.0f) << "under 20 m never rings";
    EXPECT_NEAR(s.state().ring_timer, 20.0f, 1e-4f) << "no booth in range: again in 20 s";

    // A booth whose lamp is gone still rings.
    const Entity far = s.booth({0, 0, 150.0f});
    s.world().despawn(s.world().get<PhoneBooth>(far)->light);
    s.state().ring_timer = 0.01f;
    s.app.frames(1);
    EXPECT_FLOAT_EQ(s.ring(far), 30.0f);
    EXPECT_EQ(s.world().get<common::Hint>(far)->text, gadgets::kBoothRinging);
    EXPECT_GE(s.state().ring_timer, 80.0f);
    EXPECT_LT(s.state().ring_timer, 200.0f);
    s.app.frames(1);
    EXPECT_TRUE(s.world().get<common::Interactable>(far));
    EXPECT_TRUE(s.state().ringing_at);
    std::size_t rings = 0;
    for (const common::PlaySfx& p : s.sent<common::PlaySfx>()) rings += p.sound == common::Sfx::PhoneRing;
    EXPECT_EQ(rings, 1u) << "the first ring sounds a frame later";

    s.state().ring_timer = 0.01f;
    s.app.frames(2);
    std::size_t told = 0;
    for (const common::Notify& n : s.sent<common::Notify>())
        told += n.text == "A phone booth is ringing somewhere nearby. Go on. Answer it (G).";
    EXPECT_EQ(told, 1u);
}

TEST(GadgetsPhones, ADareFreezesTheRingTimerWhileRingingBoothsFallQuiet) {
    Street s;
    s.player_at({0, 0, 0});
    const Entity b = s.booth({0, 0, 50.0f}, 0.02f);
    s.state().dare = gadgets::Dare{"Somewhere", 100, {500, 0, 500}, 60.0f};
    s.state().ring_timer = 5.0f;
    s.app.frames(3);
    EXPECT_FLOAT_EQ(s.state().ring_timer, 5.0f);
    EXPECT_EQ(s.ring(b), 0.0f);
    EXPECT_EQ(s.world().get<common::Hint>(b)->text, gadgets::kBoothQuiet);
    EXPECT_FALSE(s.world().get<common::Interactable>(b));
}

TEST(GadgetsPhones, TheCallTableAtItsEdges) {
    struct Case {
        float r;
        bool busy;
        gadgets::Call call;
    };
    using gadgets::Call;
    for (const Case& c : {Case{0.0f, false, Call::Prize}, Case{0.2f, false, Call::Crate}, Case{0.35f, false, Call::Dare},
                          Case{0.55f, false, Call::HushMoney}, Case{0.65f, false, Call::CowHotline},
                          Case{0.75f, false, Call::RoadRage}, Case{0.84f, false, Call::Police},
                          Case{0.84f, true, Call::Prank}, Case{0.89f, false, Call::Prank},
                          Case{0.999f, false, Call::Prank}})
        EXPECT_EQ(gadgets::call_for(c.r, c.busy), c.call) << c.r << " " << c.busy;

    // Every seed lands somewhere in the table; the prize stays within $60..$140.
    std::array<int, 8> seen{};
    for (std::uint64_t seed = 0; seed < 4000; ++seed) {
        const gadgets::CallOutcome out = gadgets::take_call(seed, {0, 0, 0}, {2, 0, 0}, {}, false);
        ++seen[std::size_t(out.call)];
        EXPECT_FALSE(out.line.empty());
        if (out.call == Call::Prize) {
            ASSERT_TRUE(out.earn);
            EXPECT_GE(out.earn->amount, 60);
            EXPECT_LE(out.earn->amount, 140);
        }
        if (out.call == Call::Dare) {
            EXPECT_EQ(out.line, "Hello? ...Hello? Is anyone there? I can hear you breathing.");
        }
        if (out.call == Call::Crate) {
            ASSERT_TRUE(out.crate);
            const float d = std::hypot(out.crate->x, out.crate->z);
            EXPECT_GE(d, 30.0f - 1e-3f);
            EXPECT_LT(d, 60.0f + 1e-3f);
        }
        if (out.call == Call::RoadRage) {
            ASSERT_TRUE(out.rager_at);
            EXPECT_NEAR(out.rager_at->x, -24.0f, 1e-4f) << "24 m on, away from the booth";
        }
    }
    for (int n : seen) EXPECT_GT(n, 0);
}

TEST(GadgetsPhones, ADare400MetresOffGets50SecondsAnd160Dollars) {
    EXPECT_FLOAT_EQ(gadgets::dare_seconds(400.0f), 50.0f);
    EXPECT_EQ(gadgets::dare_reward(400.0f), 160);
    EXPECT_EQ(gadgets::dare_reward(std::numeric_limits<float>::infinity()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(gadgets::dare_reward(std::numeric_limits<float>::quiet_NaN()), 80);
    std::uint64_t seed = 0;
    while (gadgets::take_call(seed, {}, {}, {}, false).call != gadgets::Call::Dare) ++seed;
    const gadgets::CallOutcome out =
        gadgets::take_call(seed, {0, 0, 0}, {1, 0, 0}, {{{100, 0, 0}, "Too Close"}, {{0, 9, 400}, "Dorvel Bay"}}, false);
    ASSERT_TRUE(out.dare);
    EXPECT_EQ(out.dare->destination, "Dorvel Bay");
    EXPECT_FLOAT_EQ(out.dare->time_left, 50.0f);
    EXPECT_EQ(out.dare->reward, 160);
    EXPECT_EQ(out.line, "Bet you can't get to Dorvel Bay in 50 seconds. Go! GO!");
    EXPECT_EQ(out.notice, "DARE: GET TO Dorvel Bay IN 50 SECONDS");
}

TEST(GadgetsPhones, GAtARingingBoothOnFootAndWithoutAStarTakesTheCall) {
    Street s;
    const Entity body = s.player_at({0, 0, 0});
    const Entity b = s.booth({2.9f, 0, 0}, 20.0f);
    s.press_g();
    EXPECT_GT(s.ring(b), 0.0f) << "2.9 m is too far";
    s.move(body, {0.2f, 0, 0});  // 2.7 m

    s.wanted().stars = 1.0f;
    s.press_g();
    EXPECT_GT(s.ring(b), 0.0f) << "with a star the booth is a changing room";
    s.wanted().stars = 0.9f;
    const Entity car = s.thing({0.2f, 0, 0});
    s.drive(car);
    s.press_g();
    EXPECT_GT(s.ring(b), 0.0f) << "not from a vehicle";
    s.world().resource_mut<player::PlayerState>()->vehicle.reset();

    s.press_g();
    EXPECT_EQ(s.ring(b), 0.0f);
    EXPECT_EQ(s.stats().calls, 1u);
    EXPECT_EQ(s.world().get<common::Hint>(b)->text, gadgets::kBoothQuiet);
    ASSERT_EQ(s.sent<npc::Say>().size(), 1u);
    EXPECT_EQ(s.sent<npc::Say>()[0].text.rfind("PHONE: ", 0), 0u);
    EXPECT_EQ(s.sent<npc::Say>()[0].speaker, b);
    EXPECT_TRUE(has_text(s.sent<common::Notify>(), s.sent<npc::Say>()[0].text));
}

// Calls until `line` is heard, at most `tries`; whether it was.
bool call_until(Street& s, Entity booth, std::string_view line, int tries) {
    for (int i = 0; i < tries; ++i) {
        s.world().get_mut<PhoneBooth>(booth)->ring = 20.0f;
        s.sent<common::Notify>().clear();
        s.press_g();
        for (const common::Notify& n : s.sent<common::Notify>())
            if (n.text.find(line) != std::string::npos) return true;
    }
    return false;
}

TEST(GadgetsPhones, ThePoliceCallGivesACleanPlayerAStarUnlessTheyAreBusy) {
    constexpr std::string_view kPolice = "This is the police.";
    {
        Street s;
        s.player_at({5, 0, 7});
        const Entity b = s.booth({5, 0, 8});
        s.wanted().grace = 3.0f;  // just after an arrest: a prank instead
        EXPECT_FALSE(call_until(s, b, kPolice, 150));
        EXPECT_EQ(s.wanted().stars, 0.0f);
        s.wanted().grace = 0.0f;
        ASSERT_TRUE(call_until(s, b, kPolice, 300));
        EXPECT_FLOAT_EQ(s.wanted().stars, 1.2f);
        EXPECT_EQ(s.wanted().last_seen, glm::vec3(5, 0, 7));
    }
    {
        // No police in the game at all: the call only speaks.
        Street s(false);
        s.player_at({0, 0, 0});
        const Entity b = s.booth({1, 0, 0});
        EXPECT_TRUE(call_until(s, b, kPolice, 300));
    }
}

TEST(GadgetsPhones, ADareCallSetsTheDareAndItsHeadline) {
    Street s;
    s.player_at({0, 0, 0});
    landmarks::LandmarkSites sites;
    sites.sites.push_back({{}, {0, 0, 400}, 0.0f, 10.0f, landmarks::LandmarkKind::Donut});
    s.world().insert_resource(std::move(sites));
    s.wanted().grace = 1e9f;  // the police stay busy: no star to stop the calls
    const Entity b = s.booth({1, 0, 0});
    ASSERT_TRUE(call_until(s, b, "DARE: GET TO The Giant Donut (not edible) IN 50 SECONDS", 300));
    ASSERT_TRUE(s.state().dare);
    EXPECT_EQ(s.state().dare->reward, 160);
}

TEST(GadgetsDares, ArrivalPaysEvenOnTheLastFrameAndHeightDoesNotCount) {
    Street s;
    const Entity body = s.player_at({0, 0, 0});
    s.state().dare = gadgets::Dare{"The Old Windmill (still grinding)", 160, {0, 0, 300}, 0.01f};
    s.move(body, {0, 50, 266});  // 34 m short, 50 m up
    s.app.frames(1);
    EXPECT_FALSE(s.state().dare);
    ASSERT_EQ(s.sent<economy::Earn>().size(), 1u);
    EXPECT_EQ(s.sent<economy::Earn>()[0].reason, "DARE: MADE IT TO The Old Windmill (still grinding)");
    EXPECT_EQ(s.sent<economy::Earn>()[0].amount, 160);
    EXPECT_TRUE(has_text(s.sent<feedback::Stamp>(), "DARE DONE!"));
    EXPECT_EQ(s.stats().dares, 1u);

    // Without a body the clock still runs out.
    s.world().resource_mut<player::PlayerState>()->body.reset();
    s.state().dare = gadgets::Dare{"Nowhere", 90, {0, 0, 0}, 0.05f};
    s.app.frames(5);
    EXPECT_FALSE(s.state().dare);
    EXPECT_TRUE(has_text(s.sent<common::Notify>(), "DARE FAILED. THE PHONE IS LAUGHING AT YOU."));
}

// ---- chips ---------------------------------------------------------------------------------

TEST(GadgetsChips, EveryLabelStackGetsBothChipsAndTheyFollowTheBoothAndTheDare) {
    Street s;
    s.world().spawn(ui::Node{}, hud::LabelStack{});
    s.app.frames(1);
    s.world().spawn(ui::Node{}, hud::LabelStack{});  // the HUD built again
    s.app.frames(1);
    const auto texts = [&](auto marker) {
        std::vector<std::string> out;
        for (const auto& t : s.world().query<const ui::Text&, eng::With<decltype(marker)>>()) out.push_back(t.text);
        return out;
    };
    const auto shown = [&](auto marker) {
        std::size_t n = 0;
        for (const auto& node : s.world().query<const ui::Node&, eng::With<decltype(marker)>>())
            n += node.display == ui::Display::Flex;
        return n;
    };
    ASSERT_EQ(texts(gadgets::PhoneChipText{}).size(), 2u);
    ASSERT_EQ(texts(gadgets::DareText{}).size(), 2u);
    EXPECT_EQ(shown(gadgets::PhoneChip{}), 0u);

    const Entity body = s.player_at({0, 0, 0});
    s.booth({0, 0, 250.0f}, 25.0f);
    s.app.frames(2);
    EXPECT_EQ(shown(gadgets::PhoneChip{}), 0u) << "250 m: too far for the chip";
    s.move(body, {0, 0, 31.0f});
    s.app.frames(2);
    EXPECT_EQ(shown(gadgets::PhoneChip{}), 2u);
    EXPECT_EQ(texts(gadgets::PhoneChipText{})[1], "A PHONE IS RINGING  219 m");

    s.state().dare = gadgets::Dare{"Dorvel Bay", 100, {0, 0, 31.0f + 120.0f}, 0.4f};
    s.app.frames(1);
    EXPECT_EQ(shown(gadgets::DareChip{}), 2u);
    EXPECT_EQ(texts(gadgets::DareText{})[0], "DARE: Dorvel Bay   0s   120 m");
}

TEST(GadgetsChips, TextsNearTheBoothAndUnchangedTextsAreLeftAlone) {
    std::string out;
    gadgets::write_phone_chip(2.0f, out);
    EXPECT_EQ(out, "G: ANSWER THE PHONE");
    gadgets::write_phone_chip(119.6f, out);
    EXPECT_EQ(out, "A PHONE IS RINGING  120 m");

    Street s;
    s.world().spawn(ui::Node{}, hud::LabelStack{});
    s.player_at({0, 0, 0});
    s.booth({0, 0, 100.0f}, 25.0f);
    s.app.frames(3);
    std::optional<eng::Tick> before;
    for (const auto& text : s.world().query<eng::Ref<ui::Text>, eng::With<gadgets::PhoneChipText>>())
        before = text.last_changed();
    s.app.frames(3);
    for (const auto& text : s.world().query<eng::Ref<ui::Text>, eng::With<gadgets::PhoneChipText>>())
        EXPECT_EQ(text.last_changed(), before) << "the same distance writes nothing";
}

// ---- the quick change ------------------------------------------------------------------------

TEST(GadgetsQuickChange, OutOfSightItDropsAStarAndBringsTheEscapeNear) {
    struct Case {
        float level, after;
        std::string_view notice;
    };
    for (const Case& c : {Case{3.4f, 2.4f, "THEY'RE LOOKING FOR SOMEBODY ELSE NOW"},
                          Case{1.5f, 1.0f, "NEW LOOK: THEY'RE NOT SURE IT'S YOU"}}) {
        Street s;
        s.player_at({0, 0, 0});
        s.booth({1, 0, 0});
        const Entity witness = s.pedestrian({10, 0, 0});
        s.wanted().stars = c.level;
        s.wanted().unseen = 2.0f;
        s.press_g();
        EXPECT_FLOAT_EQ(s.wanted().stars, c.after);
        EXPECT_GE(s.wanted().unseen, 0.6f * gadgets::escape_time_for_level(c.after));
        EXPECT_TRUE(has_text(s.sent<common::Notify>(), c.notice));
        EXPECT_TRUE(has_text(s.sent<feedback::Stamp>(), "QUICK CHANGE!"));
        EXPECT_EQ(s.stats().quickchanges, 1u);
        ASSERT_EQ(s.sent<wardrobe::WardrobeRequest>().size(), 1u);
        EXPECT_EQ(s.sent<wardrobe::WardrobeRequest>()[0].kind,
                  static_cast<std::uint8_t>(wardrobe::RequestKind::QuickChange));
        ASSERT_EQ(s.sent<npc::Say>().size(), 1u);
        EXPECT_EQ(s.sent<npc::Say>()[0].speaker, witness);
    }
}

TEST(GadgetsQuickChange, InSightOnlyTheRemarkAndEachBoothWorksOncePerPursuit) {
    Street s;
    const Entity body = s.player_at({0, 0, 0});
    s.booth({1, 0, 0});
    s.wanted().stars = 2.5f;
    s.wanted().unseen = 0.5f;
    s.press_g();
    EXPECT_FLOAT_EQ(s.wanted().stars, 2.5f);
    EXPECT_TRUE(has_text(s.sent<common::Notify>(), "QUICK CHANGE! ...THEY SAW THAT, THOUGH"));
    EXPECT_TRUE(s.sent<npc::Say>().empty()) << "nobody about to remark on it";

    s.wanted().unseen = 5.0f;
    s.sent<common::Notify>().clear();
    s.press_g();
    s.app.frames(300);
    EXPECT_FLOAT_EQ(s.wanted().stars, 2.5f) << "a used booth does nothing";
    EXPECT_TRUE(s.sent<common::Notify>().empty()) << "and offers nothing";

    s.booth({-2, 0, 0});
    s.move(body, {-2, 0, 1});
    s.app.frames(1);
    EXPECT_TRUE(has_text(s.sent<common::Notify>(), "G: QUICK CHANGE IN THE PHONE BOOTH!"));
    s.press_g();
    EXPECT_FLOAT_EQ(s.wanted().stars, 1.5f) << "another booth works";

    // From a car nothing, not even the prompt.
    s.sent<common::Notify>().clear();
    s.booth({0, 0, -0.5f});  // fresh and nearest
    s.move(body, {0, 0, 0});
    s.drive(s.thing({0, 0, 0}));
    s.press_g();
    s.app.frames(10);
    EXPECT_TRUE(s.sent<common::Notify>().empty());
}

// ---- vending ---------------------------------------------------------------------------------

TEST(GadgetsVending, TheSixthPunchHitsTheJackpotAndTheSeventhIsIgnored) {
    Street s;
    s.with_soda();
    const Entity m = s.machine({0, 0, 0});
    for (int i = 0; i < 5; ++i) {
        s.punch(m);
        s.app.frames(1);
    }
    const std::size_t loose = s.cans();
    EXPECT_EQ(s.world().get<Vending>(m)->hits, 5);
    // The sixth and a seventh in the same frame: both count, the seventh finds it sold out.
    s.punch(m);
    s.punch(m);
    s.app.frames(1);
    EXPECT_EQ(s.cans(), loose + 8);
    EXPECT_EQ(s.world().get<Vending>(m)->hits, 0);
    EXPECT_GT(s.world().get<Vending>(m)->sold_out, 89.0f);
    EXPECT_TRUE(has_text(s.sent<npc::Say>(), "*CLUNK CLUNK CLUNK CLUNK*"));
    std::size_t jackpots = 0;
    for (const economy::Earn& e : s.sent<economy::Earn>()) jackpots += e.reason == "VENDING MACHINE JACKPOT";
    EXPECT_EQ(jackpots, 1u);

    s.player_at({0, 0, -1.5f});
    s.press_g();
    EXPECT_TRUE(has_text(s.sent<npc::Say>(), "SOLD OUT. (Somebody punched it.)"));
    EXPECT_EQ(s.cans(), loose + 8);
}

TEST(GadgetsVending, TwoDollarsBuyASodaOneDollarBuysAStare) {
    struct Case {
        std::int64_t money;
        float distance;
        bool sold;
    };
    for (const Case& c : {Case{2, 2.5f, true}, Case{1, 2.5f, false}, Case{50, 2.7f, false}}) {
        Street s;
        s.with_soda();
        s.machine({0, 0, 0});
        s.player_at({0, 0, -c.distance});
        s.stats().money = c.money;
        s.press_g();
        EXPECT_EQ(s.cans(), c.sold ? 1u : 0u) << c.money << " " << c.distance;
        EXPECT_EQ(s.stats().money, c.sold ? c.money - 2 : c.money);
        EXPECT_EQ(has_text(s.sent<common::Notify>(), "You can't afford a soda. The machine judges you silently."),
                  c.money < 2 && c.distance < 2.6f);
    }
}

TEST(GadgetsVending, AVendorWhoKnowsYouGivesASecondCanAfterTheRoll) {
    economy::Stats stats;
    stats.money = 10;
    std::vector<std::uint64_t> thrown;
    const auto dispense = [&](std::uint64_t& state) {
        thrown.push_back(state);
        state += 3 * kStep;
    };
    std::uint64_t state = 7;
    const auto legend = [](std::int64_t, const economy::Stats&, float) -> culture::PriceAnswer {
        return {0, "On the house. For our local legend."};
    };
    EXPECT_EQ(gadgets::sell_soda(Vending{}, stats, state, dispense, legend), gadgets::SaleResult::SoldTwo);
    ASSERT_EQ(thrown.size(), 2u);
    EXPECT_EQ(thrown[1], 7 + 4 * kStep) << "three steps for the can, one for the vendor's roll";
    EXPECT_EQ(stats.money, 8);
    std::uint64_t plain = 7;
    EXPECT_EQ(gadgets::sell_soda(Vending{}, stats, plain, dispense), gadgets::SaleResult::Sold);
    EXPECT_EQ(plain, 7 + 4 * kStep) << "nobody knows you, but the roll is still taken";
    EXPECT_EQ(gadgets::sell_soda(Vending{1.0f, 0}, stats, plain, dispense), gadgets::SaleResult::SoldOut);
}

TEST(GadgetsVending, AFamousHeroGetsTheSecondCanAndAMenacePaysTheSame) {
    const auto dispense = [](std::uint64_t& state) { state += 3 * kStep; };
    // The state whose roll, after the can's three steps, falls below the giveaway chance or not.
    auto state_rolling = [](bool lucky) {
        for (std::uint64_t s = 1;; ++s) {
            SplitMix64 rng{s + 3 * kStep};
            if ((rng.next_unit() < 0.35f) == lucky) return s;
        }
    };
    struct Case {
        const char* who;
        float fame, standing;
        bool lucky;
        gadgets::SaleResult result;
    };
    for (const Case& c : {Case{"a nobody", 2.0f, 80.0f, true, gadgets::SaleResult::Sold},
                          Case{"a hero on a lucky roll", 30.0f, 50.0f, true, gadgets::SaleResult::SoldTwo},
                          Case{"a hero on an ordinary roll", 30.0f, 50.0f, false, gadgets::SaleResult::Sold},
                          Case{"a menace", 30.0f, -50.0f, true, gadgets::SaleResult::Sold}}) {
        SCOPED_TRACE(c.who);
        economy::Stats stats;
        stats.money = 10;
        stats.fame = c.fame;
        stats.standing = c.standing;
        std::uint64_t state = state_rolling(c.lucky);
        EXPECT_EQ(gadgets::sell_soda(Vending{}, stats, state, dispense), c.result);
        EXPECT_EQ(stats.money, 8) << "the machine's price is the machine's";
    }
}

// ---- cans ---------------------------------------------------------------------------------------

TEST(GadgetsCans, ACanStoppedHardAfterItsFirstMomentBurstsAndBurstsPayOnceASecond) {
    Street s;
    s.with_soda();
    const auto can = [&](float age, glm::vec3 was) {
        return s.world()
            .spawn(gadgets::SodaCan{was, age}, eng::LinearVelocity{glm::vec3(0.0f)}, eng::Transform{}, placed({}));
    };
    can(0.1f, {12, 0, 0});  // still leaving the machine
    can(1.0f, {0, -8.9f, 0});
    for (int i = 0; i < 8; ++i) can(1.0f, {9.5f, 0, 0});
    s.app.frames(1);
    EXPECT_EQ(s.cans(), 2u);
    std::size_t paid = 0;
    for (const economy::Earn& e : s.sent<economy::Earn>()) paid += e.reason == "SODA BURST";
    EXPECT_EQ(paid, 1u) << "eight bursts in one frame pay once";
}

TEST(GadgetsCans, FortyCansStayAndTheOldestOfMoreGoesFirst) {
    Street s;
    s.with_soda();
    std::vector<Entity> cans;
    for (int i = 0; i < 41; ++i)
        cans.push_back(s.world()
                           .spawn(gadgets::SodaCan{glm::vec3(0.0f), i == 17 ? 50.0f : 1.0f},
                                  eng::LinearVelocity{glm::vec3(0.0f)}, eng::Transform{}, placed({})));
    s.app.frames(1);
    EXPECT_EQ(s.cans(), 40u);
    EXPECT_FALSE(s.world().alive(cans[17]));
    s.app.frames(3);
    EXPECT_EQ(s.cans(), 40u);
    s.world().get_mut<gadgets::SodaCan>(cans[3])->age = 179.99f;
    s.app.frames(2);
    EXPECT_FALSE(s.world().alive(cans[3])) << "gone after 180 s";
}

// ---- retiring -------------------------------------------------------------------------------------

TEST(GadgetsRetire, SevenMetresASecondTearsAGadgetLooseOnce) {
    Street s;
    s.with_soda();
    const Entity m = s.machine({0, 0, 0});
    const Entity b = s.booth({5, 0, 0}, 10.0f);
    s.hit(m, 6.9f);
    s.hit(b, 6.99f);
    s.app.frames(1);
    EXPECT_FALSE(s.world().get<gadgets::Knocked>(m));
    s.hit(m, 7.0f, {0, 0, 1});
    s.hit(m, 12.0f);
    s.hit(b, 9.0f);
    s.app.frames(1);
    EXPECT_TRUE(s.world().get<gadgets::Knocked>(m));
    EXPECT_TRUE(s.world().get<gadgets::Knocked>(b));
    EXPECT_EQ(s.cans(), 5u) << "two hits, one retirement";
    EXPECT_EQ(s.world().get<common::Hint>(m)->text, gadgets::kFormerGadget);
    EXPECT_FALSE(s.world().get<common::Interactable>(m));
    EXPECT_EQ(*s.world().get<eng::RigidBody>(m), eng::RigidBody::Dynamic);
    EXPECT_EQ(s.world().get<eng::LinearVelocity>(m)->value, glm::vec3(0.0f, 1.5f, 2.8f));
    EXPECT_FLOAT_EQ(s.world().get<eng::Mass>(b)->value, 250.0f);
    EXPECT_EQ(s.ring(b), 0.0f) << "a torn-off booth rings no more";
    std::vector<std::string> paid;
    for (const economy::Earn& e : s.sent<economy::Earn>()) paid.push_back(e.reason);
    EXPECT_EQ(paid, (std::vector<std::string>{"VENDING MACHINE: RETIRED", "PHONE BOOTH: DISCONNECTED"}));

    s.hit(m, 20.0f);
    s.app.frames(2);
    EXPECT_EQ(s.sent<economy::Earn>().size(), 2u) << "retired for good";
}

TEST(GadgetsRetire, WithoutSodaAMachineStillRetiresAndPays) {
    Street s;
    const Entity m = s.machine({0, 0, 0});
    s.hit(m, 8.0f);
    s.app.frames(1);
    EXPECT_TRUE(s.world().get<gadgets::Knocked>(m));
    EXPECT_EQ(s.cans(), 0u);
    ASSERT_EQ(s.sent<economy::Earn>().size(), 1u);
    EXPECT_EQ(s.sent<economy::Earn>()[0].amount, 30);
}
