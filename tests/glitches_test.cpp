// The glitch layer: the mods it switches, known issues and their card, hotfixes, living
// wheels, flops, noodles, duplicated cows, T poses, helicopters and sightings.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "characters/animation.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "glitches/glitches.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "support/app.h"
#include "support/placed.h"

namespace {

using eng::Entity;
using glitches::Glitches;

using test::placed_at;

// The layer's plugin in a playing game without a window, its messages kept.
struct Layer : test::HeadlessApp {
    explicit Layer(eng::Duration frame = test::kFrame) : test::HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<characters::CharacterMods>();
        add_message<economy::Earn>().add_message<common::Shake>();
        add_plugins(glitches::GlitchesPlugin{});
        collect<common::Notify>().collect<economy::Earn>().collect<common::PlaySfx>().collect<npc::Say>();
        collect<common::GameEvent>().collect<glitches::FeatureSeen>().collect<common::HoldSfx>();
    }
    Glitches& g() { return *world().resource_mut<Glitches>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    template <typename T>
    void send(T m) {
        world().resource_mut<eng::Messages<T>>()->write(std::move(m));
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    bool noticed(std::string_view text) {
        for (const common::Notify& n : collected<common::Notify>())
            if (n.text == text) return true;
        return false;
    }
    std::int64_t earned(std::string_view reason = {}) {
        std::int64_t sum = 0;
        for (const economy::Earn& e : collected<economy::Earn>())
            if (reason.empty() || e.reason == reason) sum += e.amount;
        return sum;
    }
    std::vector<std::uint8_t> seen() {
        std::vector<std::uint8_t> out;
        for (const glitches::FeatureSeen& f : collected<glitches::FeatureSeen>()) out.push_back(f.id);
        return out;
    }
    std::size_t glitch_events() {
        std::size_t n = 0;
        for (const common::GameEvent& e : collected<common::GameEvent>())
            n += std::holds_alternative<common::event::GlitchSeen>(e);
        return n;
    }
    void clear_collected() {
        collected<common::Notify>().clear();
        collected<economy::Earn>().clear();
        collected<common::PlaySfx>().clear();
        collected<npc::Say>().clear();
        collected<common::GameEvent>().clear();
        collected<glitches::FeatureSeen>().clear();
        collected<common::HoldSfx>().clear();
    }
    // The player on foot at `p`.
    Entity walker(glm::vec3 p) {
        const Entity e = world().spawn(player::Player{}, characters::Character{}, placed_at(p), eng::LinearVelocity{});
        player().body = e;
        return e;
    }
    Entity pedestrian(glm::vec3 p) {
        return world().spawn(npc::Pedestrian{}, characters::Character{}, placed_at(p), eng::LinearVelocity{});
    }
    template <typename T>
    bool has(Entity e) {
        return world().get<T>(e) != nullptr;
    }
};

// ---- character mods

TEST(GlitchesMods, BigHeadsAndNoodlesFollowTheTogglesTheConsoleAndTheHotfix) {
    struct Case {
        std::uint32_t toggles;
        std::uint8_t hotfix;
        bool noodle_mode;
        bool big, noodle;
    };
    const Case cases[] = {
        {0x200, 255, false, false, false},  // a new world: big heads off
        {0x000, 255, false, true, false},   // switched on in the menu
        {0x200, 1, false, true, false},     // the head hotfix beats the toggle
        {0x200, 2, false, false, true},     // the bones hotfix
        {0x200, 255, true, false, true},    // the console's noodle mode
        {0x200, 2, true, false, true},      // either holds the noodles on
        {0x000, 2, true, true, true},
        {0x200, 3, false, false, false},    // an unrelated hotfix changes nothing
    };
    for (const Case& c : cases) {
        Layer app;
        glitches::feature_toggles(app.stats()) = c.toggles;
        app.g().active_hotfix = c.hotfix;
        app.g().hotfix_time_left = 1000.0f;
        app.g().noodle_mode = c.noodle_mode;
        app.frames(1);
        const auto& mods = *app.world().resource<characters::CharacterMods>();
        EXPECT_EQ(mods.big_heads, c.big) << c.toggles << " hotfix " << int(c.hotfix);
        EXPECT_EQ(mods.noodle_limbs, c.noodle) << c.toggles << " hotfix " << int(c.hotfix);
    }
}

TEST(GlitchesMods, AFrameWithoutAChangeLeavesTheModsUnmarked) {
    Layer app;
    app.frames(2);
    const eng::Tick before = app.world().resource_slot(eng::type_id<characters::CharacterMods>())->changed;
    app.frames(3);
    EXPECT_EQ(app.world().resource_slot(eng::type_id<characters::CharacterMods>())->changed, before);
    app.g().noodle_mode = true;
    app.frames(1);
    EXPECT_NE(app.world().resource_slot(eng::type_id<characters::CharacterMods>())->changed, before);
}


// ---- known issues and the card

TEST(GlitchesIssues, TwoFoundInOneFramePayTwiceAndQueueAShortCardThenALongOne) {
    Layer app;
    app.frames(1);
    app.send(glitches::FeatureSeen{0});
    app.send(glitches::FeatureSeen{6});
    app.send(glitches::FeatureSeen{0});  // the same again changes nothing
    app.frames(1);
    EXPECT_EQ(glitches::features_seen(app.stats()), 0b1000001u);
    ASSERT_EQ(app.collected<economy::Earn>().size(), 2u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "KNOWN ISSUE #001");
    EXPECT_EQ(app.collected<economy::Earn>()[1].reason, "KNOWN ISSUE #007");
    EXPECT_EQ(app.earned(), 300);
    EXPECT_FALSE(app.collected<economy::Earn>()[0].chaos);
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 4u);
    EXPECT_GE(app.g().glitch_flash, 0.4f);
    // The first card shares the screen with a waiting one: 2.6 s; the second has it alone: 5.0 s.
    int first = 1, second = 0;
    while (app.g().issue_queue.size() == 2 && first < 1000) app.frames(1), ++first;
    while (!app.g().issue_queue.empty() && second < 1000) app.frames(1), ++second;
    EXPECT_NEAR(first * 0.016f, 2.6f, 0.05f);
    EXPECT_NEAR(second * 0.016f, 5.0f, 0.05f);
}

TEST(GlitchesIssues, TheFirstFindHintsAtThePageAndTheEleventhMakesTheHeadOfQa) {
    const std::string hint = "Found a bug? No you didn't. It's a feature. (Pause menu > Known Issues)";
    const std::string qa = "EVERY KNOWN ISSUE FOUND. YOU ARE NOW HEAD OF QA.";
    {
        Layer app;
        app.send(glitches::FeatureSeen{10});
        app.frames(1);
        EXPECT_TRUE(app.noticed(hint));
        app.clear_collected();
        app.send(glitches::FeatureSeen{3});
        app.frames(1);
        EXPECT_FALSE(app.noticed(hint));
    }
    {
        Layer app;
        glitches::features_seen(app.stats()) = glitches::kAllFeatures & ~(1u << 4);
        app.send(glitches::FeatureSeen{4});
        app.frames(1);
        EXPECT_EQ(app.earned(), 5150);
        EXPECT_EQ(app.collected<economy::Earn>().back().reason, "100% FEATURE COMPLETE");
        EXPECT_TRUE(app.noticed(qa));
        EXPECT_FALSE(app.noticed(hint));
    }
}

// The card's root and its four lines, as the layer spawned them on entering play.
struct Card {
    Layer& app;
    bool shown() {
        for (const eng::Visibility& v : app.world().query<const eng::Visibility&, eng::With<glitches::ToastRoot>>())
            return v.mode != eng::Visibility::Hidden;
        return false;
    }
    std::string line(std::uint8_t role) {
        for (auto [l, t] : app.world().query<const glitches::ToastLine&, const eng::ui::Text&>())
            if (l.role == role) return t.text;
        return "?";
    }
    glm::vec4 colour(std::uint8_t role) {
        for (auto [l, c] : app.world().query<const glitches::ToastLine&, const eng::ui::TextColor&>())
            if (l.role == role) return c.color;
        return glm::vec4(-1.0f);
    }
    float scale() {
        for (const eng::ui::UiTransform& t :
             app.world().query<const eng::ui::UiTransform&, eng::With<glitches::ToastRoot>>())
            return t.scale.x;
        return -1.0f;
    }
    std::size_t bars_shown() {
        std::size_t n = 0;
        for (auto [b, v] : app.world().query<const glitches::GlitchBar&, const eng::Visibility&>())
            n += v.mode != eng::Visibility::Hidden;
        return n;
    }
};

TEST(GlitchesCard, WaitsWhileAPageIsOpenButRunsOverTheConsole) {
    for (const std::uint8_t screen : {std::uint8_t{menu::MenuState::Pause}, std::uint8_t{menu::MenuState::Closed},
                                      std::uint8_t{menu::MenuState::Console}}) {
        Layer app;
        app.init_resource<menu::MenuState>();
        app.world().resource_mut<menu::MenuState>()->screen = screen;
        Card card{app};
        app.frames(1);
        app.send(glitches::FeatureSeen{10});
        app.frames(20);
        const bool runs = screen != menu::MenuState::Pause;
        EXPECT_EQ(card.shown(), runs) << int(screen);
        EXPECT_EQ(app.g().issue_card_time > 0.0f, runs) << int(screen);
        EXPECT_EQ(app.g().issue_queue.size(), 1u);
    }
}

// The console stops the game clock; the card found there still pops in, plays out and goes.
TEST(GlitchesCard, PlaysOutOverTheConsoleWhileTheGameClockStands) {
    Layer app;
    app.init_resource<menu::MenuState>();
    app.world().resource_mut<menu::MenuState>()->screen = menu::MenuState::Console;
    Card card{app};
    app.frames(1);
    app.world().resource_mut<eng::VirtualTime>()->pause();
    app.send(glitches::FeatureSeen{10});
    app.frames(30);
    EXPECT_TRUE(card.shown());
    EXPECT_GT(app.g().issue_card_time, 0.4f) << "past the pop, not frozen at half size";
    app.frames(int(5.0f / 0.016f));
    EXPECT_TRUE(app.g().issue_queue.empty()) << "five seconds later it is gone";
    EXPECT_FALSE(card.shown());
}

TEST(GlitchesCard, TheTextsAreWrittenOnceWithTheCountOfThatMoment) {
    Layer app;
    Card card{app};
    app.frames(1);
    app.send(glitches::FeatureSeen{0});
    app.frames(2);
    EXPECT_TRUE(card.shown());
    EXPECT_EQ(card.line(0), "KNOWN ISSUE #001 DISCOVERED        1/11");
    EXPECT_EQ(card.line(1), "VOLUNTARY RAGDOLL");
    EXPECT_EQ(card.line(2), "Press R on foot to fall over. On purpose. Long flops pay money.");
    // The card promises $250; the find pays $150.
    EXPECT_EQ(card.line(3), "STATUS: WORKING AS INTENDED        +$250");
    EXPECT_EQ(app.earned(), 150);
    // A second find while the first card shows: the header keeps its count.
    app.send(glitches::FeatureSeen{7});
    app.frames(3);
    EXPECT_EQ(card.line(0), "KNOWN ISSUE #001 DISCOVERED        1/11");
    while (app.g().issue_queue.size() == 2) app.frames(1);
    app.frames(2);
    EXPECT_EQ(card.line(0), "KNOWN ISSUE #008 DISCOVERED        2/11");
    EXPECT_EQ(card.line(1), "SENTIENT WHEELS");
    EXPECT_EQ(card.line(3), "STATUS: UNDER INVESTIGATION        +$250");
}

TEST(GlitchesCard, PopsInWithAnOvershootAndFadesAndShrinksAtTheEnd) {
    struct Case {
        float t, duration, scale, alpha;
    };
    const Case cases[] = {
        {0.0f, 5.0f, 0.5f, 1.0f},      {0.35f, 5.0f, 1.0f, 1.0f},    {2.0f, 5.0f, 1.0f, 1.0f},
        {4.6f, 5.0f, 1.0f, 1.0f},      {4.8f, 5.0f, 1.0f, 0.5f},     {5.0f, 5.0f, 0.001f, 0.0f},
        {2.6f, 2.6f, 0.001f, 0.0f},    {2.35f, 2.6f, 1.0f, 0.625f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(glitches::card_scale(c.t, c.duration), c.scale, 1e-4f) << c.t << " of " << c.duration;
        EXPECT_NEAR(glitches::card_alpha(c.t, c.duration), c.alpha, 1e-4f) << c.t << " of " << c.duration;
    }
    // The pop's overshoot is cut at full size by the way out: it is full before 0.35 s and
    // never above it, and never below half.
    float top = 0.0f, low = 2.0f;
    for (float t = 0.0f; t <= 5.0f; t += 0.005f) {
        top = std::max(top, glitches::card_scale(t, 5.0f));
        if (t < 4.75f) low = std::min(low, glitches::card_scale(t, 5.0f));
    }
    EXPECT_FLOAT_EQ(top, 1.0f);
    EXPECT_GE(low, 0.5f - 1e-5f);
    EXPECT_FLOAT_EQ(glitches::card_scale(0.25f, 5.0f), 1.0f);
}

TEST(GlitchesCard, BarsShowInAboutSevenFramesOfTenAndHideWithoutAFlash) {
    std::size_t shown = 0, total = 0;
    std::vector<float> tops;
    for (std::uint32_t k = 1; k <= 2000; ++k)
        for (std::uint32_t i = 0; i < 9; ++i) {
            const glitches::BarLook b = glitches::glitch_bar(i, k);
            ++total;
            if (!b.shown) continue;
            ++shown;
            EXPECT_GE(b.top_percent, 30.0f);
            EXPECT_LE(b.top_percent, 100.0f);
            EXPECT_GE(b.height_px, 2.0f + 0.3f * 26.0f - 1e-3f);
            if (i == 0 && tops.size() < 5) tops.push_back(b.top_percent);
        }
    EXPECT_NEAR(static_cast<float>(shown) / static_cast<float>(total), 0.7f, 0.03f);
    EXPECT_TRUE(std::adjacent_find(tops.begin(), tops.end()) == tops.end()) << "a bar stands still";
    // The frame counter wraps without harm.
    EXPECT_EQ(glitches::glitch_bar(3, 0xFFFFFFFFu).shown, glitches::glitch_bar(3, 0xFFFFFFFFu).shown);

    Layer app;
    Card card{app};
    app.frames(3);
    EXPECT_EQ(card.bars_shown(), 0u);
    app.g().glitch_flash = 10.0f;
    std::size_t lit = 0;
    for (int i = 0; i < 40; ++i) {
        app.frames(1);
        lit += card.bars_shown();
    }
    EXPECT_NEAR(static_cast<float>(lit) / (40.0f * 9.0f), 0.7f, 0.12f);
}

TEST(GlitchesCard, TheTitleFlickersCyanOnlyWhileTheCardJitters) {
    Layer app;
    Card card{app};
    app.frames(1);
    app.send(glitches::FeatureSeen{2});
    bool cyan_early = false, cyan_late = false;
    for (int i = 0; i < 120; ++i) {
        app.frames(1);
        const bool cyan = card.colour(1).r < 0.5f;
        (app.g().issue_card_time < 0.55f ? cyan_early : cyan_late) |= cyan;
    }
    EXPECT_TRUE(cyan_early);
    EXPECT_FALSE(cyan_late);
    EXPECT_NEAR(card.scale(), 1.0f, 1e-4f);
}

// ---- hotfixes

TEST(GlitchesHotfix, ARandomPickNeverRepeatsTheLastKind) {
    for (std::uint8_t last = 0; last < 6; ++last)
        for (std::uint64_t s = 0; s < 200; ++s) {
            ::SplitMix64 rng{s};
            const std::uint8_t k = glitches::random_hotfix(rng, last);
            EXPECT_NE(k, last);
            EXPECT_LT(k, 6);
        }
    // The first of a run may be any kind.
    std::uint32_t kinds = 0;
    for (std::uint64_t s = 0; s < 200; ++s) {
        ::SplitMix64 rng{s};
        kinds |= 1u << glitches::random_hotfix(rng, glitches::kNoHotfix);
    }
    EXPECT_EQ(kinds, 0x3Fu);
}

TEST(GlitchesHotfix, TwoInAFrameAnnounceConsecutiveBuildsAndTheSecondStands) {
    Layer app;
    app.send(glitches::StartHotfix{3});
    app.send(glitches::StartHotfix{4});
    app.frames(1);
    const std::vector<std::string> n = app.notices();
    ASSERT_GE(n.size(), 4u);
    EXPECT_EQ(n[0], "HOTFIX v1.0.3 DEPLOYED");
    EXPECT_EQ(n[1], "Patch notes: Cows now support multiplayer. Hit one to find out.");
    EXPECT_EQ(n[2], "HOTFIX v1.0.4 DEPLOYED");
    EXPECT_EQ(n[3], "Patch notes: Upgraded the physics engine to v0.0.1-kraken.");
    EXPECT_EQ(app.g().active_hotfix, 4);
    // The kraken's own countdown may already have run this frame.
    EXPECT_NEAR(app.g().kraken_timer, 2.0f - 0.008f, 0.0081f);
    // The countdown already ran this frame.
    EXPECT_NEAR(app.g().hotfix_time_left, 40.0f - 0.016f, 1e-4f);
    EXPECT_GE(app.g().glitch_flash, 0.3f);
}

TEST(GlitchesHotfix, RunsItsTimeAndIsRolledBackWithAShrug) {
    struct Case {
        std::uint8_t kind;
        float lasts;
        const char* rollback;
    };
    const Case cases[] = {
        {4, 40.0f, "Hotfix v1.0.3 has been rolled back. Nobody knows why."},
        {0, 60.0f, "Hotfix v1.0.3 has been rolled back. Nobody knows why."},
        {5, 60.0f, "Hotfix rolled back. The wheels remain at large."},
    };
    for (const Case& c : cases) {
        Layer app(std::chrono::milliseconds(50));
        app.send(glitches::StartHotfix{c.kind});
        app.frames(static_cast<int>(c.lasts / 0.05f) - 2);
        EXPECT_EQ(app.g().active_hotfix, c.kind);
        app.frames(4);
        EXPECT_EQ(app.g().active_hotfix, glitches::kNoHotfix) << int(c.kind);
        EXPECT_TRUE(app.noticed(c.rollback)) << int(c.kind);
    }
}

TEST(GlitchesHotfix, AKindWithoutANoteIsIgnoredAfterTheCounterStep) {
    Layer app;
    app.frames(1);
    const std::uint64_t before = app.g().rng_counter;
    app.frames(1);
    const std::uint64_t quiet = app.g().rng_counter - before;  // the frame's own draws
    app.send(glitches::StartHotfix{9});
    app.frames(1);
    EXPECT_EQ(app.g().rng_counter - before, 2 * quiet + 1);
    EXPECT_EQ(app.g().active_hotfix, glitches::kNoHotfix);
    EXPECT_EQ(app.g().hotfix_build, 2u);
    EXPECT_TRUE(app.notices().empty());
}

TEST(GlitchesHotfix, TheHeadHotfixCountsAsSeeingBigHeads) {
    Layer app;
    app.send(glitches::StartHotfix{1});
    app.frames(2);
    EXPECT_EQ(app.seen(), std::vector<std::uint8_t>{9});
    EXPECT_TRUE(app.world().resource<characters::CharacterMods>()->big_heads);
}

TEST(GlitchesHotfix, EscapedWheelsStandOffTheGroundOrOffTheSea) {
    Layer app;
    app.walker({0.0f, 3.0f, 0.0f});  // no island: the ground is the sea
    app.send(glitches::StartHotfix{5});
    app.frames(1);
    std::size_t n = 0;
    for (auto [t, s, w] : app.world().query<const eng::Transform&, const glitches::Sentient&,
                                            const glitches::RunawayWheel&>()) {
        ++n;
        EXPECT_FLOAT_EQ(t.translation.y, 1.2f);
        const float r = glm::length(glm::vec2(t.translation.x, t.translation.z));
        EXPECT_GE(r, 18.0f - 1e-3f);
        EXPECT_LE(r, 30.0f + 1e-3f);
        EXPECT_FLOAT_EQ(s.age, 1.0f);
        EXPECT_GE(s.life, 35.0f);
        EXPECT_FLOAT_EQ(w.radius, 0.42f);
    }
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(app.noticed("Patch notes: Wheels are now sold separately. Some of them escaped."));
}


// ---- living wheels

// A wheel awake at `p` and heading for the origin.
Entity living_wheel(Layer& app, glm::vec3 p, bool found = false) {
    glitches::Sentient s;
    s.age = 5.0f;
    s.heading = glm::normalize(glm::vec3(-p.x, 0.0f, -p.z));
    s.life = 100.0f;
    s.awake = true;
    s.found_player = found;
    return app.world().spawn(s, glitches::RunawayWheel{0.42f}, eng::Position{p}, eng::Rotation{},
                             eng::LinearVelocity{}, eng::AngularVelocity{}, placed_at(p));
}

TEST(GlitchesWheels, ASwitchedOffFeatureStillSpendsADrawPerLooseWheel) {
    for (const bool off : {false, true}) {
        Layer app;
        app.frames(1);
        if (off) glitches::feature_toggles(app.stats()) |= 1u << 7;
        const std::uint64_t counter = app.g().rng_counter;
        for (int i = 0; i < 40; ++i) app.world().spawn(glitches::RunawayWheel{0.4f});
        app.frames(1);
        // One draw a frame goes to the T poses; one more per wheel.
        EXPECT_EQ(app.g().rng_counter - counter, 41u);
        const std::size_t alive = app.world().query<const glitches::Sentient&>().count();
        if (off) {
            EXPECT_EQ(alive, 0u);
        } else {
            EXPECT_GT(alive, 4u);   // about one in three
            EXPECT_LT(alive, 26u);
        }
        // Each wheel is considered once.
        app.frames(2);
        EXPECT_EQ(app.g().rng_counter - counter, 43u);
    }
}

TEST(GlitchesWheels, AWheelBornAliveKeepsItsLifeAndItsOneFaceOfEyes) {
    Layer app;
    app.init_resource<characters::CharacterAssets>();
    app.frames(1);
    eng::CommandQueue queue;
    eng::Commands commands(app.world(), queue);
    SplitMix64 rng{7};
    glitches::spawn_free_range_wheel(commands, nullptr, app.world().resource<characters::CharacterAssets>(),
                                     {3.0f, 1.2f, 0.0f}, rng);
    queue.apply(app.world());
    app.frames(2);
    std::size_t eyes = 0, pupils = 0;
    for (const eng::Name& n : app.world().query<const eng::Name&>()) {
        eyes += n.text == "Googly eye";
        pupils += n.text == "Googly pupil";
    }
    EXPECT_EQ(eyes, 4u);
    EXPECT_EQ(pupils, 4u);
    // Without a body here it does not roll on, so its age stays where it was born.
    for (const glitches::Sentient& s : app.world().query<const glitches::Sentient&>()) {
        EXPECT_FLOAT_EQ(s.age, 1.0f);
        EXPECT_GE(s.life, 35.0f);
    }
}

TEST(GlitchesWheels, AWakingWheelIsAnnouncedWithinEightyMetresButCatchesWithinOnePointEight) {
    struct Case {
        glm::vec3 wheel;
        bool announced;
        bool caught;
    };
    const Case cases[] = {
        {{79.0f, 0.0f, 0.0f}, true, false},
        {{60.0f, 60.0f, 0.0f}, false, false},  // straight-line distance for the words
        {{1.7f, 0.0f, 0.0f}, true, true},
        {{1.7f, 30.0f, 0.0f}, true, true},    // horizontal distance for the catch
        {{1.9f, 0.0f, 0.0f}, true, false},
    };
    for (const Case& c : cases) {
        Layer app;
        const Entity me = app.walker(glm::vec3(0.0f));
        glitches::Sentient s;
        s.age = 1.19f;
        s.life = 100.0f;
        const Entity w = app.world().spawn(s, glitches::RunawayWheel{0.42f}, eng::Position{c.wheel}, eng::Rotation{},
                                           eng::LinearVelocity{}, eng::AngularVelocity{});
        app.frames(1);
        EXPECT_TRUE(app.world().get<glitches::Sentient>(w)->awake);
        EXPECT_FLOAT_EQ(app.world().get<eng::LinearVelocity>(w)->value.y, 4.5f);
        ASSERT_FALSE(app.collected<npc::Say>().empty());
        const std::string first = app.collected<npc::Say>()[0].text;
        EXPECT_TRUE(first == "FREEDOM!" || first == "I remember you." || first == "Where is my car?" ||
                    first == "Rolling. Rolling. Rolling.")
            << first;
        const auto seen = app.seen();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 7) > 0, c.announced) << c.wheel.x << "," << c.wheel.y;
        EXPECT_EQ(app.has<characters::Ragdoll>(me), c.caught) << c.wheel.x << "," << c.wheel.y;
        EXPECT_EQ(app.noticed("THE WHEEL HAS FOUND YOU"), c.caught);
    }
}

TEST(GlitchesWheels, AFallenOrFlyingPlayerIsNotCaughtAndTheWheelTriesAgain) {
    for (const bool flying : {false, true}) {
        Layer app;
        const Entity me = app.walker(glm::vec3(0.0f));
        if (flying)
            app.world().insert(me, glitches::Helicopter{});
        else
            app.world().insert(me, characters::Ragdoll{5.0f});
        const Entity w = living_wheel(app, {1.0f, 0.0f, 0.0f});
        app.frames(2);
        EXPECT_FALSE(app.world().get<glitches::Sentient>(w)->found_player);
        EXPECT_EQ(app.g().wheel_cooldown, 0.0f);
        if (flying)
            app.world().remove<glitches::Helicopter>(me);
        else
            app.world().remove<characters::Ragdoll>(me);
        app.frames(1);
        EXPECT_TRUE(app.world().get<glitches::Sentient>(w)->found_player);
    }
}

TEST(GlitchesWheels, TwoWheelsAtThePlayerCatchHimOnce) {
    Layer app;
    app.walker(glm::vec3(0.0f));
    const Entity a = living_wheel(app, {1.0f, 0.0f, 0.0f});
    const Entity b = living_wheel(app, {-1.0f, 0.0f, 0.0f});
    app.frames(1);
    const bool fa = app.world().get<glitches::Sentient>(a)->found_player;
    const bool fb = app.world().get<glitches::Sentient>(b)->found_player;
    EXPECT_NE(fa, fb);
    EXPECT_NEAR(app.g().wheel_cooldown, 8.0f, 1e-4f);
    std::size_t found = 0;
    for (const std::string& n : app.notices()) found += n == "THE WHEEL HAS FOUND YOU";
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].text, "HELLO.");
}

TEST(GlitchesWheels, ADriverIsTailedNotKnockedOver) {
    Layer app;
    const Entity car = app.world().spawn(placed_at(glm::vec3(0.0f)));
    app.player().vehicle = car;
    const Entity w = living_wheel(app, {1.0f, 0.0f, 1.0f});
    app.frames(1);
    EXPECT_TRUE(app.world().get<glitches::Sentient>(w)->found_player);
    EXPECT_TRUE(app.noticed("A WHEEL IS TAILGATING YOU"));
    EXPECT_FALSE(app.noticed("THE WHEEL HAS FOUND YOU"));
}

TEST(GlitchesWheels, RollsAtThePlayerThenCirclesAndLeavesToFindItself) {
    Layer app;
    app.walker(glm::vec3(0.0f));
    const Entity w = living_wheel(app, {20.0f, 0.0f, 0.0f});
    app.frames(30);
    const auto& v = app.world().get<eng::LinearVelocity>(w)->value;
    EXPECT_LT(v.x, -5.0f);  // rolling toward the player at 8.5 m/s
    EXPECT_GT(std::abs(app.world().get<eng::AngularVelocity>(w)->value.z), 5.0f);
    // Found and circling: the heading turns across the line to the player.
    app.world().get_mut<glitches::Sentient>(w)->found_player = true;
    app.world().get_mut<eng::Position>(w)->value = {6.0f, 0.0f, 0.0f};
    app.frames(60);
    const glm::vec3 h = app.world().get<glitches::Sentient>(w)->heading;
    EXPECT_LT(std::abs(h.x), 0.3f);
    EXPECT_NEAR(glm::length(h), 1.0f, 1e-4f);
    app.world().get_mut<glitches::Sentient>(w)->age = 101.0f;
    app.clear_collected();
    app.frames(1);
    EXPECT_FALSE(app.has<glitches::Sentient>(w));
    EXPECT_TRUE(app.world().alive(w));
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].text, "I need to go find myself.");
}

// ---- flops

// The player tumbling as a ragdoll, moved by `step` each frame for `frames` frames, then standing up.
struct Tumble {
    Layer app;
    Entity me;
    Tumble() { me = app.walker(glm::vec3(0.0f)); app.world().insert(me, characters::Ragdoll{9.0f}); }
    void move(glm::vec3 step, int frames) {
        for (int i = 0; i < frames; ++i) {
            auto* t = app.world().get_mut<eng::GlobalTransform>(me);
            t->m = glm::translate(t->m, step);
            app.frames(1);
        }
    }
    std::vector<common::event::Flop> flops() {
        std::vector<common::event::Flop> out;
        for (const common::GameEvent& e : app.collected<common::GameEvent>())
            if (const auto* f = std::get_if<common::event::Flop>(&e)) out.push_back(*f);
        return out;
    }
};

TEST(GlitchesFlops, OnlyATumbleOfMoreThanFiveMetresIsNewsAndOnlyOnceHeIsUp) {
    for (const float length : {5.0f, 5.01f}) {
        Tumble t;
        t.app.frames(1);
        t.move({length / 4.0f, 0.0f, 0.0f}, 4);
        EXPECT_TRUE(t.flops().empty());
        t.app.world().remove<characters::Ragdoll>(t.me);
        t.app.frames(1);
        const auto flops = t.flops();
        if (length <= 5.0f) {
            EXPECT_TRUE(flops.empty());
            continue;
        }
        ASSERT_EQ(flops.size(), 1u);
        EXPECT_NEAR(flops[0].height, 5.01f, 1e-3f);
        EXPECT_NEAR(flops[0].style, 4 * 0.016f, 1e-4f);
        EXPECT_NEAR(flops[0].at.x, 5.01f, 1e-3f);
        EXPECT_FALSE(t.app.g().flop);
    }
}

TEST(GlitchesFlops, AVehicleOrAJumpOfOverTwentyMetresDropsTheMeasure) {
    {
        Tumble t;
        t.app.frames(1);
        t.move({2.0f, 0.0f, 0.0f}, 4);
        t.app.player().vehicle = t.app.world().spawn(placed_at(glm::vec3(0.0f)));
        t.app.frames(1);
        EXPECT_FALSE(t.app.g().flop);
        t.app.player().vehicle.reset();
        t.app.world().remove<characters::Ragdoll>(t.me);
        t.app.frames(2);
        EXPECT_TRUE(t.flops().empty());
    }
    {
        Tumble t;
        t.app.frames(1);
        t.move({2.0f, 0.0f, 0.0f}, 4);
        t.move({20.5f, 0.0f, 0.0f}, 1);
        EXPECT_FALSE(t.app.g().flop);
        t.app.world().remove<characters::Ragdoll>(t.me);
        t.app.frames(1);
        EXPECT_TRUE(t.flops().empty());
    }
}

TEST(GlitchesFlops, RFlopsThePlayerOnFootOnlyWithACaptionByHisX) {
    struct Case {
        const char* what;
        bool vehicle, focus, ragdoll, heli;
        bool flops;
    };
    const Case cases[] = {
        {"on foot", false, false, false, false, true},   {"driving", true, false, false, false, false},
        {"in a menu", false, true, false, false, false}, {"fallen", false, false, true, false, false},
        {"flying", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        Layer app;
        app.init_resource<common::UiFocus>();
        const Entity me = app.walker({0.25f, 0.0f, 7.0f});
        if (c.vehicle) app.player().vehicle = app.world().spawn(placed_at(glm::vec3(0.0f)));
        app.world().resource_mut<common::UiFocus>()->ui_open = c.focus;
        if (c.ragdoll) app.world().insert(me, characters::Ragdoll{9.0f});
        if (c.heli) app.world().insert(me, glitches::Helicopter{});
        app.frames(1);
        app.keys().press(eng::KeyCode::KeyR);
        app.frames(1);
        EXPECT_EQ(app.seen() == std::vector<std::uint8_t>{0}, c.flops) << c.what;
        EXPECT_EQ(app.noticed("I MEANT TO DO THAT"), c.flops) << c.what;
        if (c.flops) {
            EXPECT_TRUE(app.has<characters::Ragdoll>(me)) << c.what;
        }
    }
    // trunc(10 |x|) mod 4; only x counts.
    struct Caption {
        float x;
        const char* text;
    };
    for (const Caption& c : {Caption{0.05f, "*FLOP*"}, Caption{-0.15f, "GRAVITY CHECK"}, Caption{0.25f, "I MEANT TO DO THAT"},
                             Caption{3.9f, "TACTICAL FLOP"}, Caption{std::numeric_limits<float>::quiet_NaN(), "*FLOP*"},
                             Caption{1e30f, "TACTICAL FLOP"}})
        EXPECT_EQ(glitches::flop_caption(c.x), c.text) << c.x;
}

// ---- noodles

TEST(GlitchesNoodles, FastPeopleGoFloppyAndTheFlagMakesEveryMoverANoodle) {
    struct Case {
        bool flag, bit5;
        float speed;
        bool noodle;
    };
    const Case cases[] = {
        {false, false, 13.5f, true}, {false, false, 12.9f, false}, {false, true, 30.0f, false},
        {true, true, 0.5f, true},    {true, false, 0.5f, true},
    };
    for (const Case& c : cases) {
        Layer app;
        app.frames(1);
        if (c.bit5) glitches::feature_toggles(app.stats()) |= 1u << 5;
        app.g().noodle_mode = c.flag;
        const Entity p = app.pedestrian(glm::vec3(0.0f));
        app.world().get_mut<eng::LinearVelocity>(p)->value = {c.speed, 0.0f, 0.0f};
        const Entity fallen = app.pedestrian(glm::vec3(0.0f));
        app.world().insert(fallen, characters::Ragdoll{3.0f}, eng::LinearVelocity{{30.0f, 0.0f, 0.0f}});
        app.frames(2);
        EXPECT_EQ(app.has<characters::Noodle>(p), c.noodle) << c.speed << " flag " << c.flag << " bit5 " << c.bit5;
        EXPECT_FALSE(app.has<characters::Noodle>(fallen));
    }
}

// ---- cows

struct Herd {
    Layer app;
    std::vector<Entity> cows;
    explicit Herd(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            cows.push_back(app.world().spawn(props::Cow{}, eng::Transform::from_xyz(3.0f * i, 0.0f, 0.0f),
                                             eng::LinearVelocity{}));
        app.frames(1);
    }
    std::size_t duplicated() {
        std::size_t n = 0;
        for (const std::string& s : app.notices()) n += s == "COW DUPLICATED (THE ECONOMY IS FINE)";
        return n;
    }
};

TEST(GlitchesCows, TheCapCountsTheCopiesOfTheSameFrame) {
    Herd herd(58);
    herd.app.g().active_hotfix = 3;
    herd.app.g().hotfix_time_left = 100.0f;
    for (int i = 0; i < 5; ++i) herd.app.send(common::Punch{herd.cows[i], {}, {}, {1.0f, 0.0f, 0.0f}, 1.0f});
    herd.app.frames(1);
    EXPECT_EQ(herd.duplicated(), 2u);
    Herd full(60);
    full.app.g().active_hotfix = 3;
    full.app.g().hotfix_time_left = 100.0f;
    full.app.send(common::Punch{full.cows[0], {}, {}, {1.0f, 0.0f, 0.0f}, 1.0f});
    full.app.frames(1);
    EXPECT_EQ(full.duplicated(), 0u);
}

TEST(GlitchesCows, AGentleBumpNeverSplitsACowAndTheHotfixBeatsTheSwitch) {
    struct Case {
        const char* what;
        bool hotfix, off;
        float hit_strength;  // 0: a punch
        std::size_t blows;
        bool some, all;
    };
    const Case cases[] = {
        {"gentle hits", true, false, 8.0f, 50, false, false},
        {"hard hits under the hotfix", true, true, 8.5f, 20, true, true},
        {"punches under the hotfix", true, true, 0.0f, 20, true, true},
        {"punches, switched off", false, true, 0.0f, 50, false, false},
        {"punches at 8 %", false, false, 0.0f, 50, true, false},
    };
    for (const Case& c : cases) {
        Herd herd(1);
        if (c.hotfix) herd.app.g().active_hotfix = 3, herd.app.g().hotfix_time_left = 100.0f;
        if (c.off) glitches::feature_toggles(herd.app.stats()) |= 1u << 6;
        std::size_t made = 0;
        for (std::size_t i = 0; i < c.blows; ++i) {
            if (c.hit_strength > 0.0f)
                herd.app.send(common::Hit{herd.cows[0], std::nullopt, {}, {0.0f, 0.0f, 1.0f}, c.hit_strength});
            else
                herd.app.send(common::Punch{herd.cows[0], {}, {}, {0.0f, 0.0f, 1.0f}, 1.0f});
            herd.app.frames(1);
            made = herd.duplicated();
        }
        EXPECT_EQ(made > 0, c.some) << c.what;
        EXPECT_EQ(made == c.blows, c.all) << c.what;
    }
}

TEST(GlitchesCows, ACopyStandsBesideTheBlowAndFliesOffAnnounced) {
    Herd herd(1);
    herd.app.g().active_hotfix = 3;
    herd.app.g().hotfix_time_left = 100.0f;
    herd.app.init_resource<props::PropAssets>();
    herd.app.send(common::Punch{herd.cows[0], {}, {}, {0.0f, 0.0f, 1.0f}, 1.0f});
    herd.app.frames(1);
    EXPECT_EQ(herd.app.seen(), std::vector<std::uint8_t>{6});
    std::size_t copies = 0;
    for (auto [e, t, life, v] : herd.app.world().query<Entity, const eng::Transform&, const common::Lifetime&,
                                                       const eng::LinearVelocity&, eng::With<props::Cow>>()) {
        ++copies;
        EXPECT_NEAR(std::abs(t.translation.x), 1.8f, 1e-4f);  // to the side of a blow along z
        EXPECT_NEAR(t.translation.y, 0.6f, 1e-4f);
        EXPECT_FLOAT_EQ(life.secs, 240.0f);
        EXPECT_NEAR(v.value.y, 3.0f, 1e-4f);
        EXPECT_NEAR(std::abs(v.value.x), 4.0f, 1e-4f);
    }
    EXPECT_EQ(copies, 1u);
    EXPECT_EQ(herd.app.glitch_events(), 1u);
}


// ---- T poses

TEST(GlitchesTPose, OneAtATimeForTwentyToThirtyTwoSecondsWithALineEachWay) {
    Layer app(std::chrono::milliseconds(250));
    std::vector<Entity> people;
    for (int i = 0; i < 60; ++i) people.push_back(app.pedestrian({i * 2.0f, 0.0f, 0.0f}));
    glitches::feature_toggles(app.stats()) |= 1u << 4;  // no lift-offs here
    std::vector<float> held;
    std::vector<float> since(people.size(), -1.0f);
    std::size_t most = 0;
    for (int f = 0; f < 40000 && held.size() < 4; ++f) {
        app.frames(1);
        std::size_t now = 0;
        for (std::size_t i = 0; i < people.size(); ++i) {
            const bool posed = app.has<characters::TPose>(people[i]);
            now += posed;
            if (posed && since[i] < 0.0f) since[i] = 0.0f;
            if (posed) since[i] += 0.25f;
            if (!posed && since[i] >= 0.0f) held.push_back(since[i]), since[i] = -1.0f;
        }
        most = std::max(most, now);
    }
    ASSERT_GE(held.size(), 4u) << "nobody froze";
    EXPECT_EQ(most, 1u);
    for (float h : held) {
        EXPECT_GE(h, 20.0f - 0.5f);
        EXPECT_LE(h, 32.0f + 0.5f);
    }
    std::size_t posing = 0, restored = 0;
    for (const npc::Say& s : app.collected<npc::Say>()) {
        posing += s.text == chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Glitched),
                                                   chatter::code(chatter::Topic::TPose));
        restored += s.text == chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Glitched),
                                                     chatter::code(chatter::Topic::Restored));
        EXPECT_FLOAT_EQ(s.height, 2.2f);
    }
    EXPECT_GE(posing, held.size());
    EXPECT_GT(restored, 0u);
    EXPECT_LE(restored, held.size());
}

TEST(GlitchesTPose, TheEpidemicHotfixFreezesManyAndLiftsOffOnlyInTheLastSixteenSeconds) {
    Layer app(std::chrono::milliseconds(250));
    std::vector<Entity> people;
    for (int i = 0; i < 30; ++i) people.push_back(app.pedestrian({i * 2.0f, 0.0f, 0.0f}));
    app.send(glitches::StartHotfix{0});
    std::size_t most = 0, lifted = 0;
    for (int f = 0; f < 200; ++f) {
        app.frames(1);
        std::size_t now = 0;
        for (const Entity p : people) {
            const auto* pose = app.world().get<characters::TPose>(p);
            now += pose != nullptr;
            if (app.has<glitches::Helicopter>(p) && pose && !app.has<glitches::SeenH>(p)) {
                // Caught on its lift-off frame, or since: never with more than 16 s of pose left.
                EXPECT_LT(pose->seconds, 16.0f);
                const auto& h = *app.world().get<glitches::Helicopter>(p);
                EXPECT_GE(h.altitude, 9.0f);
                EXPECT_LE(h.altitude, 22.0f);
                ++lifted;
            }
        }
        most = std::max(most, now);
    }
    EXPECT_GT(most, 3u);
    EXPECT_GT(lifted, 0u);
}

TEST(GlitchesTPose, AKnockedOverPoserLosesPoseAndFlightAtOnceWithoutAWord) {
    Layer app;
    const Entity p = app.pedestrian(glm::vec3(0.0f));
    app.world().insert(p, characters::TPose{25.0f}, glitches::Helicopter{}, glitches::SeenT{}, glitches::SeenH{},
                       characters::Ragdoll{3.0f});
    app.frames(1);
    EXPECT_FALSE(app.has<characters::TPose>(p));
    EXPECT_FALSE(app.has<glitches::Helicopter>(p));
    EXPECT_FALSE(app.has<glitches::SeenT>(p));
    EXPECT_FALSE(app.has<glitches::SeenH>(p));
    EXPECT_TRUE(app.collected<npc::Say>().empty());
}

TEST(GlitchesTPose, ThePlayersOwnPoseRunsOutSilentlyAndAForeverPoseStays) {
    Layer app;
    const Entity me = app.walker(glm::vec3(0.0f));
    app.world().insert(me, characters::TPose{0.1f});
    const Entity statue = app.world().spawn(characters::Character{}, characters::TPose{}, placed_at(glm::vec3(5.0f)));
    app.frames(10);
    EXPECT_FALSE(app.has<characters::TPose>(me));
    EXPECT_FALSE(app.has<glitches::Helicopter>(me));
    EXPECT_TRUE(app.collected<npc::Say>().empty());
    EXPECT_EQ(app.world().get<characters::TPose>(statue)->seconds, std::numeric_limits<float>::max());
}

// ---- helicopters

struct Flight {
    Layer app;
    Entity me, heli;
    explicit Flight(glm::vec3 heli_at, bool engaged = true) {
        me = app.walker(glm::vec3(0.0f));
        glitches::Helicopter h;
        h.engaged = engaged;
        h.spin = engaged ? 26.0f : 0.0f;
        h.altitude = 12.0f;
        h.countdown = 100.0f;
        heli = app.pedestrian(heli_at);
        app.world().insert(heli, h, characters::TPose{20.0f});
    }
};

TEST(GlitchesHelicopters, ADownedHelicopterPaysOnlyWhenEngagedNearAndNotThePlayers) {
    struct Case {
        const char* what;
        glm::vec3 at;
        bool engaged, player_controlled;
        bool pays;
    };
    const Case cases[] = {
        {"near and flying", {10.0f, 10.0f, 0.0f}, true, false, true},
        {"not yet engaged", {10.0f, 10.0f, 0.0f}, false, false, false},
        {"too far", {46.0f, 0.0f, 0.0f}, true, false, false},
        {"the player's own", {10.0f, 10.0f, 0.0f}, true, true, false},
    };
    for (const Case& c : cases) {
        Flight f(c.at, c.engaged);
        f.app.world().get_mut<glitches::Helicopter>(f.heli)->player_controlled = c.player_controlled;
        f.app.world().insert(f.heli, characters::Ragdoll{3.0f});
        f.app.frames(1);
        EXPECT_EQ(f.app.earned("PEDESTRIAN HELICOPTER DOWNED"), c.pays ? 150 : 0) << c.what;
        for (const economy::Earn& e : f.app.collected<economy::Earn>())
            if (e.reason == "PEDESTRIAN HELICOPTER DOWNED") {
                EXPECT_TRUE(e.chaos);
            }
        EXPECT_FALSE(f.app.has<glitches::Helicopter>(f.heli)) << c.what;
        EXPECT_FALSE(f.app.has<characters::TPose>(f.heli)) << c.what;
    }
}

TEST(GlitchesHelicopters, SpinsUpAnnouncesOnceAndTheRotorRisesInPitch) {
    Flight f({0.0f, 0.0f, 5.0f}, false);
    std::size_t lines = 0;
    float last_pitch = 0.0f;
    for (int i = 0; i < 300; ++i) {
        f.app.frames(1);
        const auto& h = *f.app.world().get<glitches::Helicopter>(f.heli);
        for (const common::HoldSfx& s : f.app.collected<common::HoldSfx>()) {
            EXPECT_GE(s.pitch, last_pitch);
            EXPECT_FLOAT_EQ(s.volume, 1.0f);
            EXPECT_EQ(s.sound, common::Sfx::HeliRotor);
            last_pitch = s.pitch;
        }
        if (h.spin <= 5.0f) {
            EXPECT_TRUE(f.app.collected<common::HoldSfx>().empty()) << h.spin;
        }
        f.app.collected<common::HoldSfx>().clear();
        lines += f.app.collected<npc::Say>().size();
        f.app.collected<npc::Say>().clear();
    }
    EXPECT_EQ(lines, 1u);
    EXPECT_NEAR(last_pitch, 1.2f, 1e-4f);
    const float spun = f.app.world().get<characters::Character>(f.heli)->arm_spin;
    EXPECT_GT(spun, 20.0f);
}

TEST(GlitchesHelicopters, HoversOverTheSeaLevelAndThePlayerStaysBetweenThreeAndNinety) {
    // No island: the ground under the sea counts as sea level, so a hover at 12 m aims for y = 12.
    Flight f({0.0f, 2.0f, 0.0f});
    f.app.frames(1);
    const glm::vec3 v = f.app.world().get<eng::LinearVelocity>(f.heli)->value;
    EXPECT_NEAR(v.y, std::clamp((12.0f - 2.0f) * 1.6f, -7.0f, 9.0f) + 0.5f * std::sin(3.0f * 0.016f), 1e-3f);

    for (const bool up : {true, false}) {
        Layer app(std::chrono::milliseconds(50));
        const Entity me = app.walker(glm::vec3(0.0f));
        glitches::Helicopter h;
        h.engaged = true;
        h.spin = 26.0f;
        h.altitude = 50.0f;
        h.countdown = 1000.0f;
        h.player_controlled = true;
        app.world().insert(me, h);
        app.keys().press(up ? eng::KeyCode::Space : eng::KeyCode::ControlLeft);
        app.frames(200);
        EXPECT_FLOAT_EQ(app.world().get<glitches::Helicopter>(me)->altitude, up ? 90.0f : 3.0f);
        for (const common::HoldSfx& s : app.collected<common::HoldSfx>()) EXPECT_FLOAT_EQ(s.volume, 0.7f);
    }
}

TEST(GlitchesHelicopters, TheRotorFailsIntoATumble) {
    Flight f({0.0f, 10.0f, 0.0f});
    f.app.world().get_mut<glitches::Helicopter>(f.heli)->countdown = 0.01f;
    f.app.frames(1);
    EXPECT_FALSE(f.app.has<glitches::Helicopter>(f.heli));
    EXPECT_TRUE(f.app.has<characters::Ragdoll>(f.heli));
    ASSERT_EQ(f.app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(f.app.collected<npc::Say>()[0].text, "ROTOR FAILURE");
}

TEST(GlitchesHelicopters, TheMoveKeysTurnWithTheCamera) {
    struct Case {
        glm::vec2 move;
        float yaw;
        glm::vec2 dir;
    };
    const float q = glm::half_pi<float>();
    for (const Case& c : {Case{{0.0f, 1.0f}, 0.0f, {0.0f, -1.0f}}, Case{{1.0f, 0.0f}, 0.0f, {1.0f, 0.0f}},
                          Case{{0.0f, 1.0f}, q, {-1.0f, 0.0f}}, Case{{3.0f, 4.0f}, 0.0f, {0.6f, -0.8f}},
                          Case{{0.0f, 0.0f}, 1.0f, {0.0f, 0.0f}}}) {
        const glm::vec2 d = glitches::helicopter_direction(c.move, c.yaw);
        EXPECT_NEAR(d.x, c.dir.x, 1e-5f);
        EXPECT_NEAR(d.y, c.dir.y, 1e-5f);
    }
}

// ---- sightings

TEST(GlitchesSightings, EachKindCountsWithinItsReachOnceOnTheFirstFrame) {
    Layer app;
    app.walker(glm::vec3(0.0f));
    const Entity posed_near = app.pedestrian({29.0f, 0.0f, 0.0f});
    const Entity posed_far = app.pedestrian({31.0f, 0.0f, 0.0f});
    app.world().insert(posed_near, characters::TPose{25.0f});
    app.world().insert(posed_far, characters::TPose{25.0f});
    const Entity posed_not_a_pedestrian = app.world().spawn(characters::TPose{}, placed_at({1.0f, 0.0f, 0.0f}));
    glitches::Helicopter flying;
    flying.engaged = true;
    flying.spin = 26.0f;
    flying.altitude = 10.0f;
    flying.countdown = 100.0f;
    glitches::Helicopter grounded = flying;
    grounded.engaged = false;
    grounded.spin = 0.0f;
    const Entity heli = app.world().spawn(flying, characters::Character{}, eng::LinearVelocity{}, placed_at({79.0f, 0.0f, 0.0f}));
    const Entity heli_idle = app.world().spawn(grounded, characters::Character{}, eng::LinearVelocity{}, placed_at({5.0f, 0.0f, 0.0f}));
    const Entity noodle = app.world().spawn(characters::Noodle{0.7f, 0.0f}, placed_at({44.0f, 0.0f, 0.0f}));
    const Entity limp = app.world().spawn(characters::Noodle{0.6f, 0.0f}, placed_at({4.0f, 0.0f, 0.0f}));
    app.frames(1);
    EXPECT_EQ(app.seen(), (std::vector<std::uint8_t>{3, 4, 5}));
    EXPECT_EQ(app.glitch_events(), 3u);
    EXPECT_TRUE(app.has<glitches::SeenT>(posed_near));
    EXPECT_FALSE(app.has<glitches::SeenT>(posed_far));
    EXPECT_FALSE(app.has<glitches::SeenT>(posed_not_a_pedestrian));
    EXPECT_TRUE(app.has<glitches::SeenH>(heli));
    EXPECT_FALSE(app.has<glitches::SeenH>(heli_idle));
    EXPECT_TRUE(app.has<glitches::SeenN>(noodle));
    EXPECT_FALSE(app.has<glitches::SeenN>(limp));
    // Later checks count only the new: the limp one once it flops further.
    app.clear_collected();
    app.world().get_mut<characters::Noodle>(limp)->stretch = 0.9f;
    app.frames(40);
    EXPECT_EQ(app.seen(), std::vector<std::uint8_t>{5});
    EXPECT_TRUE(app.has<glitches::SeenN>(limp));
}

TEST(GlitchesSightings, ThePlayersOwnHelicopterIsNeverASighting) {
    Layer app;
    const Entity me = app.walker(glm::vec3(0.0f));
    glitches::Helicopter h;
    h.engaged = true;
    h.spin = 26.0f;
    h.player_controlled = true;
    h.countdown = 100.0f;
    app.world().insert(me, h);
    app.frames(3);
    EXPECT_TRUE(app.seen().empty());
}

}  // namespace
