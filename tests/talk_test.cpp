#include "talk/talk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bounty_state/bounty_state.h"
#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "chatter/chatter.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "explore/explore.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "secrets/secrets.h"
#include "support/app.h"

namespace {

eng::GlobalTransform placed_at(glm::vec3 at) {
    eng::GlobalTransform g;
    g.m[3] = glm::vec4(at, 1.0f);
    return g;
}

struct TalkApp {
    test::HeadlessApp app;
    eng::Entity body;

    TalkApp() {
        app.with_shared_messages().with_key_and_mouse_state().in_state(common::AppState::Playing);
        app.add_message<npc::Say>().add_message<economy::Earn>();
        app.collect<npc::Say>().collect<economy::Earn>().collect<common::PlaySfx>();
        app.add_plugins(talk::TalkPlugin{});
        body = app.world().spawn(player::Player{}, characters::Character{}, placed_at({0.0f, 1.0f, 0.0f}));
        player::PlayerState state;
        state.body = body;
        app.insert_resource(std::move(state));
        app.update();
    }
    eng::Entity person(glm::vec3 at) {
        npc::Pedestrian walker;
        walker.target = {50.0f, 50.0f};
        walker.dodge_timer = 2.0f;
        return app.world().spawn(std::move(walker), characters::Character{}, placed_at(at));
    }
    void aim_at(eng::Entity e) { app.world().resource_mut<player::PlayerState>()->aim = player::Aim{e}; }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.update();
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
    }
    std::vector<npc::Say>& says() { return app.collected<npc::Say>(); }
    std::vector<economy::Earn>& earnings() { return app.collected<economy::Earn>(); }
    double now() { return app.world().resource<eng::Time>()->elapsed_secs_f64(); }
    // Lets the clock run (the key up) until the next conversation with `who`
    // draws a first number that `wanted` accepts; the clock is what the test
    // steers, so the case is fixed.
    void wait_for_draw(eng::Entity who, std::uint64_t talks_before, bool (*wanted)(float)) {
        for (int i = 0; i < 20000; ++i) {
            // The press lands in the next frame, one frame's time on.
            const double then = now() + std::chrono::duration<double>(test::kFrame).count();
            SplitMix64 rng{talk::talk_seed(who, talks_before, then)};
            if (wanted(rng.next_unit())) return;
            app.update();
        }
        FAIL() << "no such draw came";
    }
    // The draws of the conversation the next press starts: W, Y and the one after
    // Y.
    struct Draws {
        float w;
        std::uint64_t y, third;
    };
    Draws next_draws(eng::Entity who, std::uint64_t talks_before) {
        const double then = now() + std::chrono::duration<double>(test::kFrame).count();
        SplitMix64 rng{talk::talk_seed(who, talks_before, then)};
        const float w = rng.next_unit();
        const std::uint64_t y = rng.next_u64();
        return {w, y, rng.next_u64()};
    }
};

bool fight_draw(float w) { return w < 0.05f; }
bool gift_draw(float w) { return w >= 0.05f && w < 0.13f; }
bool rumour_draw(float w) { return w >= 0.13f && w < 0.5f; }
bool deed_draw(float w) { return w >= 0.5f && w < 0.75f; }

// The secrets' state as the game keeps it: every site placed far off and found but `open`, which
// stands 200 m north of the origin.
void one_unfound_site(TalkApp& t, std::size_t open) {
    secrets::SecretSites sites;
    sites.positions.assign(secrets::kSiteCount, glm::vec3(secrets::kUnplaced));
    sites.positions[open] = {0.0f, 3.0f, -200.0f};
    sites.spawned = true;
    t.app.insert_resource(std::move(sites));
    explore::Discoveries found;
    found.secrets = ~(std::uint64_t(1) << open);
    t.app.insert_resource(std::move(found));
}

std::string rumour_of(std::size_t site) {
    return std::string("I heard a rumour. \"") + std::string(secrets::SITES[site].hint) + "\" Somewhere north, about 200 m.";
}

}  // namespace

TEST(Talk, NamesComeFromTheLowBitsOfTheEntity) {
    struct Case {
        std::uint64_t seed;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "Norman"}, Case{1, "Gladys"}, Case{3, "Maureen (Senior)"}, Case{42, "Barry Who Knows a Guy"},
          Case{1337, "Steve"}, Case{0xFFFFFFFFull, "Dave"}, Case{(7ull << 32) | 42, "Barry Who Knows a Guy"}})
        EXPECT_EQ(talk::npc_name(c.seed), c.name) << c.seed;
}

TEST(Talk, DeedRemarksAppearOnlyPastTheirThresholds) {
    struct Case {
        void (*set)(economy::Stats&);
        std::optional<std::string> line;
    };
    const std::string trees =
        "20 trees you've knocked down, they say. The "
        "squirrels have started a petition.";
    const std::string fire =
        "Somebody set the forest on fire. The trees are "
        "very upset. The fire department loved it.";
    const std::string rich = "Look at you, rich! Lend me a tenner? I'll pay you back in cows.";
    const std::string fan =
        "Wait, aren't you the " + economy::rank_title(3) + "? Can I have an autograph? On my forehead?";
    const Case cases[] = {
        {[](economy::Stats& s) { s.trees = 19; }, std::nullopt},
        {[](economy::Stats& s) { s.trees = 20; }, trees},
        {[](economy::Stats& s) { s.firerecord = 4; }, std::nullopt},
        {[](economy::Stats& s) { s.firerecord = 5; }, fire},
        {[](economy::Stats& s) { s.money = 4999; }, std::nullopt},
        {[](economy::Stats& s) { s.money = 5000; }, rich},
        {[](economy::Stats& s) { s.rank = 2; }, std::nullopt},
        {[](economy::Stats& s) { s.rank = 3; }, fan},
    };
    for (const Case& c : cases) {
        economy::Stats s;
        c.set(s);
        SplitMix64 rng{99};
        const std::uint64_t before = rng.state;
        EXPECT_EQ(talk::gossip_line(s, rng), c.line);
        // Nothing to say takes no draw; a remark takes one.
        EXPECT_EQ(rng.state != before, c.line.has_value());
    }

    // With several remarks earned, the draw picks among them in table order.
    economy::Stats s;
    s.crashes = 25;
    s.bestcombo = 12;
    SplitMix64 rng{5};
    SplitMix64 copy = rng;
    const std::uint64_t pick = copy.next_u64() % 2;
    EXPECT_EQ(*talk::gossip_line(s, rng), pick == 0 ? "25 crashes! Have you considered: the brake?"
                                                    : "They say your chaos combo went to x12. The chaos "
                                                      "union wants a word.");
}

TEST(Talk, PlaceholdersAndSeeds) {
    EXPECT_EQ(talk::fill_placeholder("${} for you. Don't spend it on anything dorvel.", "12"),
              "$12 for you. Don't spend it on anything dorvel.");
    EXPECT_EQ(talk::fill_placeholder("{}{} and {", "x"), "xx and {");

    const eng::Entity e = eng::Entity::from_bits(0x0000000300000011ull);
    // Two talks in the same tenth of a second still differ by the counter.
    EXPECT_NE(talk::talk_seed(e, 0, 12.34), talk::talk_seed(e, 1, 12.34));
    EXPECT_EQ(talk::talk_seed(e, 4, 12.31), talk::talk_seed(e, 4, 12.39));
    // A clock that makes no sense counts as 0; one past the largest saturates.
    EXPECT_EQ(talk::talk_seed(e, 0, std::nan("")), talk::talk_seed(e, 0, 0.0));
    EXPECT_EQ(talk::talk_seed(e, 0, -5.0), talk::talk_seed(e, 0, 0.0));
    EXPECT_EQ(talk::talk_seed(e, 0, 1e30), e.bits() ^ 40503u ^ 0x9E3779B97F4A7C15ull ^ ~0ull);
    // The counter wraps.
    EXPECT_EQ(talk::talk_seed(e, ~0ull, 0.0), e.bits() ^ (~0ull * 40503u + 40503u) ^ 0x9E3779B97F4A7C15ull);
}

TEST(Talk, TheAimedPersonWinsWithinFourMetresElseTheNearest) {
    struct Case {
        float aimed_at;
        bool aimed_chosen;
    };
    for (const Case& c : {Case{3.5f, true}, Case{4.0f, false}}) {
        TalkApp t;
        const eng::Entity far = t.person({c.aimed_at, 1.0f, 0.0f});
        const eng::Entity near = t.person({0.0f, 1.0f, 1.0f});
        t.person({0.0f, 1.0f, -2.0f});
        t.aim_at(far);
        t.press_g();
        ASSERT_EQ(t.says().size(), 1u);
        const eng::Entity chosen = c.aimed_chosen ? far : near;
        EXPECT_EQ(t.says()[0].speaker, chosen);
        EXPECT_EQ(t.says()[0].text.rfind(talk::npc_name(chosen.bits()) + ": ", 0), 0u);
        EXPECT_FLOAT_EQ(t.says()[0].height, 2.3f);

        // The chosen one stops where they stand and stands a while, facing the
        // player.
        auto& w = t.app.world();
        const npc::Pedestrian& walk = *w.get<npc::Pedestrian>(chosen);
        const glm::vec3 at = w.get<eng::GlobalTransform>(chosen)->translation();
        EXPECT_EQ(walk.target, glm::vec2(at.x, at.z));
        EXPECT_EQ(walk.dodge_timer, 0.0f);
        ASSERT_NE(w.get<npc::PedNav>(chosen), nullptr);
        EXPECT_EQ(w.get<npc::PedNav>(chosen)->chat_timer, 7.0f);
        const characters::Character& them = *w.get<characters::Character>(chosen);
        EXPECT_FLOAT_EQ(them.wave, 1.2f);
        const glm::vec2 to_player = glm::normalize(glm::vec2(-at.x, -at.z));
        EXPECT_NEAR(them.yaw, std::atan2(-to_player.x, -to_player.y), 1e-5f);
        EXPECT_EQ(them.target_yaw, them.yaw);
        const characters::Character& me = *w.get<characters::Character>(t.body);
        EXPECT_NEAR(me.yaw, std::atan2(to_player.x, to_player.y), 1e-5f);
    }
}

TEST(Talk, NothingHappensWhenGBelongsElsewhere) {
    struct Case {
        const char* why;
        float person_at;
        void (*set)(TalkApp&);
    };
    const Case cases[] = {
        {"an interactable in reach", 1.5f,
         [](TalkApp& t) {
             t.app.world().spawn(common::Interactable{}, placed_at({2.79f, 1.0f, 0.0f}));
         }},
        {"a screen open", 1.5f, [](TalkApp& t) { t.app.insert_resource(common::UiFocus{.ui_open = true}); }},
        {"driving", 1.5f,
         [](TalkApp& t) {
             t.app.world().resource_mut<player::PlayerState>()->vehicle = t.app.world().spawn(eng::Transform{});
         }},
        {"nobody within 3.2 m", 3.2f, [](TalkApp&) {}},
    };
    for (const Case& c : cases) {
        TalkApp t;
        t.person({c.person_at, 1.0f, 0.0f});
        c.set(t);
        t.press_g();
        EXPECT_TRUE(t.says().empty()) << c.why;
    }
    // An interactable just out of reach leaves the key to the talk.
    TalkApp t;
    t.person({1.5f, 1.0f, 0.0f});
    t.app.world().spawn(common::Interactable{}, placed_at({2.8f, 1.0f, 0.0f}));
    t.press_g();
    EXPECT_EQ(t.says().size(), 1u);
}

TEST(Talk, ALowDrawPicksAFightWhileNoOneElseFights) {
    TalkApp t;
    const eng::Entity who = t.person({1.0f, 1.0f, 0.0f});
    t.wait_for_draw(who, 0, fight_draw);
    const TalkApp::Draws d = t.next_draws(who, 0);
    t.press_g();
    ASSERT_EQ(t.says().size(), 1u);
    const char* challenges[] = {"You know what? You look like you want a fight. Let's go.",
                                "Talk, talk, talk. How about FISTS?",
                                "I've been waiting for someone to say that. PUT 'EM UP."};
    EXPECT_EQ(t.says()[0].text, talk::npc_name(who.bits()) + ": " + challenges[d.y % 3]);
    const brawl::Brawler* fighter = t.app.world().get<brawl::Brawler>(who);
    ASSERT_NE(fighter, nullptr);
    EXPECT_TRUE(fighter->line.empty());
    EXPECT_FALSE(fighter->down);
    EXPECT_TRUE(t.earnings().empty());
    ASSERT_EQ(t.app.collected<common::PlaySfx>().size(), 2u);
    EXPECT_EQ(t.app.collected<common::PlaySfx>()[0].sound, common::Sfx::Bell);
    // The closing sound's pitch takes the draw after the second.
    const common::PlaySfx& pop = t.app.collected<common::PlaySfx>()[1];
    EXPECT_EQ(pop.sound, common::Sfx::Pop);
    EXPECT_GE(pop.pitch, 1.3f);
    EXPECT_LT(pop.pitch, 1.9f);
}

TEST(Talk, GiftsComeOncePerPersonAndWhileSomeoneFightsAFightDrawGivesOne) {
    TalkApp t;
    t.app.world().spawn(brawl::Brawler{});  // a fight going on somewhere
    const eng::Entity who = t.person({1.0f, 1.0f, 0.0f});
    t.wait_for_draw(who, 0, fight_draw);
    const TalkApp::Draws d = t.next_draws(who, 0);
    t.press_g();
    ASSERT_EQ(t.earnings().size(), 1u);
    const economy::Earn& gift = t.earnings()[0];
    const std::int64_t amount = static_cast<std::int64_t>(d.y % 21) + 5;
    EXPECT_EQ(gift.amount, amount);
    EXPECT_EQ(gift.reason, "A GIFT FROM " + talk::npc_name(who.bits()));
    EXPECT_FALSE(gift.chaos);
    ASSERT_TRUE(gift.at.has_value());
    EXPECT_EQ(*gift.at, glm::vec3(1.0f, 1.0f, 0.0f));
    const std::string lines[] = {"Here, have ${}. You look like you need it.", "Take this. ${}. I found it in a cow.",
                                 "${} for you. Don't spend it on anything dorvel.", "Psst. ${}. For the hat fund."};
    EXPECT_EQ(t.says().back().text,
              talk::npc_name(who.bits()) + ": " + talk::fill_placeholder(lines[d.third % 4], std::to_string(amount)));
    EXPECT_EQ(t.app.world().get<brawl::Brawler>(who), nullptr);

    // The same person, asked twice more on gift draws, gives nothing more: small
    // talk it is.
    for (std::uint64_t talk = 1; talk <= 2; ++talk) {
        t.wait_for_draw(who, talk, gift_draw);
        t.press_g();
        EXPECT_EQ(t.earnings().size(), 1u);
        EXPECT_EQ(t.says().back().text, talk::npc_name(who.bits()) + ": " +
                                            chatter::line_ref_text(chatter::code(npc::personality_kind(who)),
                                                                   chatter::code(chatter::Topic::SmallTalk)));
    }
}

TEST(TalkRumours, AnUnfoundSiteIsPointedAtOnALowDraw) {
    TalkApp t;
    one_unfound_site(t, 3);
    economy::Stats stats;
    stats.trees = 40;  // a deed remark earned, which the rumour still goes before
    t.app.insert_resource(stats);
    const eng::Entity who = t.person({1.0f, 1.0f, 0.0f});
    t.wait_for_draw(who, 0, rumour_draw);
    const TalkApp::Draws d = t.next_draws(who, 0);
    t.press_g();
    ASSERT_EQ(t.says().size(), 1u);
    EXPECT_EQ(t.says()[0].text, talk::npc_name(who.bits()) + ": " + rumour_of(3));
    EXPECT_TRUE(t.earnings().empty());
    // The rumour took the second draw: the closing sound's pitch the third.
    ASSERT_EQ(t.app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_FLOAT_EQ(t.app.collected<common::PlaySfx>()[0].pitch,
                    1.3f + 0.6f * (static_cast<float>(d.third >> 40) * (1.0f / 16777216.0f)));

    // Between a half and three quarters the rumour is not asked: the deed remark it is.
    t.wait_for_draw(who, 1, deed_draw);
    t.press_g();
    ASSERT_EQ(t.says().size(), 2u);
    EXPECT_EQ(t.says()[1].text, talk::npc_name(who.bits()) + ": 40 trees you've knocked down, they say. The "
                                                             "squirrels have started a petition.");
}

TEST(TalkRumours, FoundSitesAreNotToldAndTheRestOfTheIslandIs) {
    // Every site found: nothing to point at, small talk.
    {
        TalkApp t;
        one_unfound_site(t, 3);
        t.app.world().resource_mut<explore::Discoveries>()->secrets = ~std::uint64_t(0);
        const eng::Entity who = t.person({1.0f, 1.0f, 0.0f});
        t.wait_for_draw(who, 0, rumour_draw);
        t.press_g();
        ASSERT_EQ(t.says().size(), 1u);
        EXPECT_EQ(t.says()[0].text, talk::npc_name(who.bits()) + ": " +
                                        chatter::line_ref_text(chatter::code(npc::personality_kind(who)),
                                                               chatter::code(chatter::Topic::SmallTalk)));
    }
    // The same, with the bounty running on someone 60 m east: they are pointed at.
    {
        TalkApp t;
        one_unfound_site(t, 3);
        t.app.world().resource_mut<explore::Discoveries>()->secrets = ~std::uint64_t(0);
        bounty::Bounty running;
        running.target = t.app.world().spawn(placed_at({61.0f, 1.0f, 0.0f}));
        t.app.insert_resource(running);
        const eng::Entity who = t.person({1.0f, 1.0f, 0.0f});
        t.wait_for_draw(who, 0, rumour_draw);
        t.press_g();
        ASSERT_EQ(t.says().size(), 1u);
        EXPECT_EQ(t.says()[0].text,
                  talk::npc_name(who.bits()) + ": That wanted person? I saw them east, about 50 m. Go get 'em. Gently.");

        // Gone (caught, despawned), the target is not told of any more.
        t.app.world().despawn(*running.target);
        t.wait_for_draw(who, 1, rumour_draw);
        t.press_g();
        ASSERT_EQ(t.says().size(), 2u);
        EXPECT_EQ(t.says()[1].text.find("wanted"), std::string::npos) << t.says()[1].text;
    }
}

TEST(TalkRumours, FightsAndGiftsNeverPointAnywhere) {
    const char* challenges[] = {"You know what? You look like you want a fight. Let's go.",
                                "Talk, talk, talk. How about FISTS?",
                                "I've been waiting for someone to say that. PUT 'EM UP."};
    TalkApp t;
    one_unfound_site(t, 3);
    const eng::Entity who = t.person({1.0f, 1.0f, 0.0f});
    t.wait_for_draw(who, 0, fight_draw);
    const TalkApp::Draws fight = t.next_draws(who, 0);
    t.press_g();
    ASSERT_EQ(t.says().size(), 1u);
    EXPECT_EQ(t.says()[0].text, talk::npc_name(who.bits()) + ": " + challenges[fight.y % 3]);

    const eng::Entity other = t.person({-1.0f, 1.0f, 0.0f});
    t.aim_at(other);
    t.wait_for_draw(other, 1, gift_draw);
    t.press_g();
    ASSERT_EQ(t.says().size(), 2u);
    ASSERT_EQ(t.earnings().size(), 1u);
    EXPECT_EQ(t.says()[1].text.find("rumour"), std::string::npos) << t.says()[1].text;
}
