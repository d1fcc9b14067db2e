// The developer console without a window: its line editor and panel text, opening, running
// and logging, every command's answer and effect; and the noclip trial against walls of a
// physics world of its own.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "characters/animation.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs/name.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "events_state/events_state.h"
#include "glitches/console.h"
#include "glitches/glitches.h"
#include "glitches/systems.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "support/app.h"
#include "support/placed.h"
#include "voxel/voxel.h"

namespace {

using eng::Entity;
using glitches::Glitches;

using test::placed_at;

eng::KeyboardInput typed(std::string text) {
    eng::KeyboardInput k;
    k.logical_key = eng::LogicalKey{eng::NamedKey::None, text};
    k.text = std::move(text);
    return k;
}
eng::KeyboardInput key_named(eng::NamedKey key, eng::KeyCode code, std::string text = {}) {
    eng::KeyboardInput k;
    k.key_code = code;
    k.logical_key = eng::LogicalKey{key, {}};
    k.text = std::move(text);
    return k;
}
const eng::KeyboardInput kEnter = key_named(eng::NamedKey::Enter, eng::KeyCode::Enter);
const eng::KeyboardInput kBackspace = key_named(eng::NamedKey::Backspace, eng::KeyCode::Backspace);

// The layer in a playing game without a window, with the menu's screen byte and the keys.
struct Console : test::HeadlessApp {
    Console() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<characters::CharacterMods>();
        init_resource<menu::MenuState>();
        init_resource<props::PropAssets>();
        add_message<economy::Earn>().add_message<common::Shake>().add_message<eng::KeyboardInput>();
        add_plugins(glitches::GlitchesPlugin{});
        collect<common::Notify>().collect<glitches::FeatureSeen>().collect<events::TriggerEvent>();
        collect<glitches::StartHotfix>().collect<glitches::EnterDevRoom>();
        frames(1);
        glitches::features_seen(stats()) = 0;
        g().kraken_timer = std::numeric_limits<float>::max();
    }
    Glitches& g() { return *world().resource_mut<Glitches>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    menu::MenuState& menu() { return *world().resource_mut<menu::MenuState>(); }
    bool open() { return world().resource<menu::MenuState>()->screen == menu::MenuState::Console; }
    void press(const std::vector<eng::KeyboardInput>& keys) {
        for (const eng::KeyboardInput& k : keys) world().resource_mut<eng::Messages<eng::KeyboardInput>>()->write(k);
        frames(1);
    }
    // Opens the console as the menu does, with the Enter that did it.
    void open_console() {
        // A frame passes with the console closed, as between any two presses that open it.
        frames(1);
        menu().open(menu::MenuState::Console);
        press({kEnter});
    }
    // Types the line and runs it; gives the log's lines from the "> " line on.
    std::vector<std::string> run(std::string_view line) {
        if (!open()) open_console();
        std::vector<eng::KeyboardInput> keys;
        for (const char c : line) keys.push_back(typed(std::string(1, c)));
        keys.push_back(kEnter);
        press(keys);
        // What follows the newest echo of the line.
        const auto& log = g().console_log;
        const std::string echo = "> " + std::string(line);
        for (std::size_t i = log.size(); i-- > 0;)
            if (log[i] == echo) return std::vector<std::string>(log.begin() + std::ptrdiff_t(i) + 1, log.end());
        return {};
    }
    // How far the line moves the layer's draw counter, beyond what a frame's other systems do.
    std::int64_t draws(std::string_view line) {
        open_console();
        std::uint64_t before = g().rng_counter;
        run("iddqd");
        const std::int64_t frame = std::int64_t(g().rng_counter - before);
        before = g().rng_counter;
        run(line);
        return std::int64_t(g().rng_counter - before) - frame;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    std::vector<std::uint8_t> seen() {
        std::vector<std::uint8_t> out;
        for (const glitches::FeatureSeen& f : collected<glitches::FeatureSeen>()) out.push_back(f.id);
        return out;
    }
    Entity walker(glm::vec3 p) {
        const Entity e = world().spawn(player::Player{}, characters::Character{}, placed_at(p), eng::LinearVelocity{});
        player().body = e;
        return e;
    }
    Entity car(glm::vec3 p) {
        const Entity e = world().spawn(placed_at(p));
        player().body.reset();
        player().vehicle = e;
        return e;
    }
    Entity pedestrian(glm::vec3 p) { return world().spawn(npc::Pedestrian{}, characters::Character{}, placed_at(p)); }
    Entity cow(glm::vec3 p) { return world().spawn(props::Cow{}, eng::Transform::from_translation(p)); }
    std::vector<Entity> named_entities(std::string_view name) {
        std::vector<Entity> out;
        world().query<Entity, const eng::Name&>().each([&](Entity e, const eng::Name& n) {
            if (n.text == name) out.push_back(e);
        });
        return out;
    }
};

// ---- the line editor

TEST(GlitchesConsole, TheLineTakesLettersDigitsAndThreeMarksInLowerCaseUpTo40Bytes) {
    using K = std::vector<eng::KeyboardInput>;
    const eng::KeyboardInput space_typed = key_named(eng::NamedKey::Space, eng::KeyCode::Space, " ");
    const eng::KeyboardInput space_bare = key_named(eng::NamedKey::Space, eng::KeyCode::Space);
    struct Case {
        const char* what;
        std::string start;
        K keys;
        std::string line;
        bool run;
    };
    const Case cases[] = {
        {"H e L p", "", {typed("H"), typed("e"), typed("L"), typed("p")}, "help", false},
        {"accents and stops dropped", "ab", {typed("\xC3\xA9"), typed("!"), typed("."), typed("-_?9")}, "ab-_?9", false},
        {"a space typed as text goes in once", "a", {space_typed}, "a ", false},
        {"a Space without text still spaces", "a", {space_bare}, "a ", false},
        {"the 41st byte is refused", std::string(39, 'x'), {typed("y"), typed("z")}, std::string(39, 'x') + "y", false},
        {"Backspace still works when full", std::string(40, 'x'), {kBackspace, typed("q")}, std::string(39, 'x') + "q",
         false},
        {"Backspace on an empty line", "", {kBackspace, kBackspace}, "", false},
        {"Enter asks for a run", "cows", {kEnter}, "cows", true},
        {"so does keypad Enter", "", {key_named(eng::NamedKey::Enter, eng::KeyCode::NumpadEnter)}, "", true},
        {"other keys do nothing", "a", {key_named(eng::NamedKey::ArrowLeft, eng::KeyCode::ArrowLeft),
                                        key_named(eng::NamedKey::Tab, eng::KeyCode::Tab, "\t")}, "a", false},
    };
    for (const Case& c : cases) {
        std::string line = c.start;
        bool run = false;
        for (const eng::KeyboardInput& k : c.keys) run = glitches::edit_console_line(line, k) || run;
        EXPECT_EQ(line, c.line) << c.what;
        EXPECT_EQ(run, c.run) << c.what;
    }
    // A release types nothing.
    std::string line;
    eng::KeyboardInput up = typed("a");
    up.state = eng::ButtonState::Released;
    EXPECT_FALSE(glitches::edit_console_line(line, up));
    EXPECT_EQ(line, "");
}

TEST(GlitchesConsole, ThePanelShowsTheHeaderTheLastEightLinesAndABlinkingCursor) {
    struct Blink {
        double t;
        bool on;
    };
    for (const Blink b : {Blink{0.0, true}, Blink{0.49, true}, Blink{0.5, false}, Blink{0.99, false}, Blink{1.0, true},
                          Blink{7.6, false}, Blink{1.0e300, true}, Blink{std::nan(""), true}})
        EXPECT_EQ(glitches::console_cursor_on(b.t), b.on) << b.t;

    std::deque<std::string> log;
    for (int i = 0; i < 12; ++i) log.push_back("line " + std::to_string(i));
    std::string text;
    glitches::console_panel_text(log, "mo", true, text);
    std::string want = "DEVELOPER CONSOLE (DO NOT USE)      Enter: run    Esc: close    Try: help\n";
    for (int i = 4; i < 12; ++i) want += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(text, want + "> mo_");
    glitches::console_panel_text({"only"}, "", false, text);
    EXPECT_EQ(text, "DEVELOPER CONSOLE (DO NOT USE)      Enter: run    Esc: close    Try: help\nonly\n>  ");
}

// ---- opening, running, logging

TEST(GlitchesConsole, OpeningReportsTheConsoleIgnoresItsKeyAndASecondEnterLogsAnEmptyLine) {
    Console c;
    c.g().console_input = "left over";
    // Closed, keys type nothing.
    c.press({typed("x"), kEnter});
    EXPECT_EQ(c.g().console_input, "left over");
    c.open_console();
    EXPECT_EQ(c.seen(), std::vector<std::uint8_t>{glitches::kConsoleFeature});
    EXPECT_EQ(c.g().console_input, "") << "opening empties the line";
    EXPECT_EQ(c.g().console_log.size(), 1u) << "the opening Enter ran nothing";
    c.press({kEnter});
    ASSERT_EQ(c.g().console_log.size(), 2u);
    EXPECT_EQ(c.g().console_log.back(), "> ");
    EXPECT_TRUE(c.open());

    // The panel: shown while open with the log and the prompt, hidden once closed.
    std::string shown;
    std::size_t roots = 0;
    c.world().query<const eng::Visibility&, eng::With<glitches::ConsoleRoot>>().each([&](const eng::Visibility& v) {
        ++roots;
        EXPECT_EQ(v.mode, eng::Visibility::Inherited);
    });
    c.world().query<const eng::ui::Text&, eng::With<glitches::ConsoleText>>().each(
        [&](const eng::ui::Text& t) { shown = t.text; });
    EXPECT_EQ(roots, 1u);
    EXPECT_TRUE(shown.find("Welcome, developer. (You are not a developer.)\n> \n> ") != std::string::npos) << shown;

    // Typed keys and a run in one frame, later keys first: the line runs after them.
    c.press({typed("m"), typed("o"), kEnter, typed("x")});
    EXPECT_EQ(c.g().console_log.back(), "'mox' is not recognised. This incident will be reported.");

    // Closing and reopening: the line is emptied and the console reported again.
    c.g().console_input = "half typed";
    c.menu().open(menu::MenuState::Closed);
    c.frames(1);
    c.world().query<const eng::Visibility&, eng::With<glitches::ConsoleRoot>>().each(
        [&](const eng::Visibility& v) { EXPECT_EQ(v.mode, eng::Visibility::Hidden); });
    c.collected<glitches::FeatureSeen>().clear();
    c.open_console();
    EXPECT_EQ(c.g().console_input, "");
    EXPECT_EQ(c.seen(), std::vector<std::uint8_t>{glitches::kConsoleFeature});
}

TEST(GlitchesConsole, TheLogKeepsItsNewest40Lines) {
    Console c;
    for (int i = 0; i < 25; ++i) c.run("x" + std::to_string(i));
    const auto& log = c.g().console_log;
    ASSERT_EQ(log.size(), 40u);
    EXPECT_EQ(log.front(), "> x5");
    EXPECT_EQ(log.back(), "'x24' is not recognised. This incident will be reported.");
}

// ---- the commands

TEST(GlitchesConsole, CommandsAnswerInTheGamesVoiceAndCloseWhenTheyActAtOnce) {
    struct Case {
        const char* line;
        std::vector<std::string> replies;
        bool closes;
    };
    const std::string help_first = "Commands: help, clear, exit, patch, gravity";
    const std::string help_last = "Other commands: classified. The pedestrians gossip. Listen to them.";
    const Case cases[] = {
        {"help", {help_first, help_last}, false},
        {"?", {help_first, help_last}, false},
        {"exit", {}, true},
        {"quit", {}, true},
        {"iddqd", {"You are already QUILLMOOR."}, false},
        {"godmode", {"You are already QUILLMOOR."}, false},
        {"sudo", {"Nice try."}, false},
        {"sudo make me a sandwich", {"Nice try."}, false},
        {"sudoku", {"Nice try."}, false},
        {"sud", {"'sud' is not recognised. This incident will be reported."}, false},
        {"gravity", {"Gravity has been set to 'optional'."}, true},
        {"hotfix", {"Deploying a hotfix to production on a Friday..."}, true},
        {"kraken", {"Releasing the Kraken..."}, true},
        {"noclipdev", {"'noclipdev' is not recognised. This incident will be reported."}, false},
        {"", {}, false},
    };
    for (const Case& k : cases) {
        Console c;
        EXPECT_EQ(c.run(k.line), k.replies) << k.line;
        EXPECT_EQ(c.open(), !k.closes) << k.line;
    }
}

TEST(GlitchesConsole, TheEffectsReachTheirOwners) {
    Console c;
    const std::int64_t money = c.stats().money;
    EXPECT_EQ(c.run("money"), std::vector<std::string>{"Added $1. Inflation has been prevented."});
    EXPECT_EQ(c.run("showmethemoney").size(), 1u);
    EXPECT_EQ(c.stats().money - money, 2);
    EXPECT_TRUE(c.open());

    c.run("gravity");
    ASSERT_EQ(c.collected<events::TriggerEvent>().size(), 1u);
    EXPECT_EQ(c.collected<events::TriggerEvent>()[0].kind, 4u);
    c.run("patch");
    ASSERT_EQ(c.collected<glitches::StartHotfix>().size(), 1u);
    EXPECT_EQ(c.collected<glitches::StartHotfix>()[0].kind, glitches::kAnyHotfix);
    c.run("kraken");
    // The kraken takes the request in the same frame: its timer, held off for ever, starts anew.
    EXPECT_FALSE(c.g().kraken_requested);
    EXPECT_LE(c.g().kraken_timer, 200.0f) << "the kraken tried at once";

    c.collected<glitches::FeatureSeen>().clear();
    EXPECT_EQ(c.run("noodle"), std::vector<std::string>{"Bones: OPTIONAL"});
    EXPECT_TRUE(c.g().noodle_mode);
    EXPECT_EQ(c.run("noodle"), std::vector<std::string>{"Bones: REQUIRED"});
    EXPECT_FALSE(c.g().noodle_mode);

    c.collected<common::Notify>().clear();
    // A new world has big heads off: the first bighead switches them on.
    ASSERT_TRUE(glitches::switched_off(c.stats(), glitches::kBigHeadFeature));
    EXPECT_EQ(c.run("bighead"), std::vector<std::string>{"Big Head Mode: ON"});
    EXPECT_FALSE(glitches::switched_off(c.stats(), glitches::kBigHeadFeature));
    EXPECT_EQ(c.run("bighead"), std::vector<std::string>{"Big Head Mode: OFF"});
    EXPECT_EQ(glitches::feature_toggles(c.stats()), 0x200u) << "only bit 9 moved";
    EXPECT_EQ(c.notices(), (std::vector<std::string>{"BIG HEAD MODE", "REGULAR HEAD MODE"}));
    EXPECT_EQ(c.seen(), (std::vector<std::uint8_t>{glitches::kConsoleFeature, 5, glitches::kConsoleFeature, 5,
                                                   glitches::kConsoleFeature, 9, glitches::kConsoleFeature, 9}));

    // Unicode white space around a line is trimmed off (the line is set past the editor).
    c.open_console();
    c.g().console_input = "\xE3\x80\x80money\t";
    c.press({kEnter});
    EXPECT_EQ(c.g().console_log.back(), "Added $1. Inflation has been prevented.");
}

TEST(GlitchesConsole, HelpListsWhatWasFoundAndClearEmptiesTheLogWithItsOwnLine) {
    Console c;
    EXPECT_EQ(c.run("help").size(), 2u);
    glitches::features_seen(c.stats()) |= 1u << glitches::kKrakenFeature;
    const std::vector<std::string> three = c.run("help");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1], "Unlocked: kraken");
    glitches::features_seen(c.stats()) |= (1u << glitches::kBigHeadFeature) | (1u << glitches::kOutOfBoundsFeature);
    EXPECT_EQ(c.run("help")[1], "Unlocked: bighead, kraken, noclip");

    c.run("cls");
    EXPECT_TRUE(c.g().console_log.empty());
    c.run("clear");
    EXPECT_TRUE(c.g().console_log.empty());
    c.run("exit");
    ASSERT_EQ(c.g().console_log.size(), 1u);
    EXPECT_EQ(c.g().console_log.back(), "> exit");
    EXPECT_FALSE(c.open());
}

TEST(GlitchesConsole, NoclipLeavesForTheNamedPlaceOnceOutOfBoundsWasFound) {
    struct Case {
        const char* line;
        bool found;
        glm::vec3 at;
        bool body;
        std::string reply;
        std::optional<std::uint8_t> sent;
    };
    const glm::vec3 island{20.0f, 4.0f, -8.0f};
    const std::string denied = "noclip: permission denied. Try it the old-fashioned way: walls. Or holes.";
    const std::string anywhere = "Leaving the game... (noclip backrooms / pool / void / synthwave: pick where)";
    const Case cases[] = {
        {"noclip dev", true, island, true, "Leaving the game for THE DEV ROOM...", 0},
        {"noclip level 0", true, island, true, "Leaving the game for THE BACKROOMS...", 1},
        {"noclip pools", true, island, true, "Leaving the game for THE POOL ROOMS...", 2},
        {"noclip void", true, island, true, "Leaving the game for THE VOID...", 3},
        {"noclip 1986", true, island, true, "Leaving the game for THE SYNTHWAVE ZONE...", 4},
        {"noclip xyz", true, island, true, anywhere, 255},
        {"noclip", true, island, true, anywhere, 255},
        {"noclip dev", false, island, true, denied, std::nullopt},
        {"noclip dev", true, island, false, denied, std::nullopt},
        {"noclip pool", true, {-300.0f, -418.0f, 10.0f}, true,
         "You are already out of bounds. Further out is just... more out.", std::nullopt},
    };
    for (const Case& k : cases) {
        Console c;
        if (k.body) c.walker(k.at);
        if (k.found) glitches::features_seen(c.stats()) |= 1u << glitches::kOutOfBoundsFeature;
        EXPECT_EQ(c.run(k.line), std::vector<std::string>{k.reply}) << k.line;
        const auto& trips = c.collected<glitches::EnterDevRoom>();
        ASSERT_EQ(trips.size(), k.sent ? 1u : 0u) << k.line;
        EXPECT_EQ(c.open(), !k.sent) << k.line;
        if (!k.sent) continue;
        EXPECT_EQ(trips[0].destination, *k.sent) << k.line;
        EXPECT_EQ(trips[0].from, k.at);
    }
}

TEST(GlitchesConsole, CowsDuplicateAtMostTwentyWithinNinetyMetres) {
    Console c;
    c.walker({0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 25; ++i) c.cow({3.0f * float(i), 1.0f, 10.0f});
    EXPECT_EQ(c.draws("cows"), 1);
    EXPECT_EQ(c.g().console_log.back(), "Duplicated 20 cow(s).");
    EXPECT_FALSE(c.open());
    std::size_t young = 0;
    c.world().query<const props::Cow&, const common::Lifetime&, const eng::Transform&, const eng::LinearVelocity&>().each(
        [&](const props::Cow&, const common::Lifetime& life, const eng::Transform& t, const eng::LinearVelocity& v) {
            ++young;
            EXPECT_EQ(life.secs, 240.0f);
            EXPECT_EQ(life.shrink, 2.0f);
            EXPECT_FLOAT_EQ(t.translation.y, 3.5f) << "2.5 m over the original";
            EXPECT_GE(v.value.y, 4.0f) << "tossed upward";
            EXPECT_NEAR(glm::length(v.value - glm::vec3(0.0f, 6.0f, 0.0f)), 2.0f, 1e-4f);
        });
    EXPECT_EQ(young, 20u);

    Console far;
    far.walker({0.0f, 0.0f, 0.0f});
    far.cow({95.0f, 0.0f, 0.0f});
    EXPECT_EQ(far.draws("moo"), 1) << "a draw even for nothing";
    EXPECT_EQ(far.g().console_log.back(),
              "No cows nearby. Cows cannot be duplicated from nothing. That would be absurd.");
    EXPECT_TRUE(far.open());
}

TEST(GlitchesConsole, TPoseFreezesTheTownWithinReachAndThePlayerOnlyOnFoot) {
    for (const bool driving : {false, true}) {
        Console c;
        const Entity me = driving ? c.car({0.0f, 0.0f, 0.0f}) : c.walker({0.0f, 0.0f, 0.0f});
        const Entity near = c.pedestrian({100.0f, 0.0f, 0.0f});
        const Entity far = c.pedestrian({0.0f, 0.0f, 151.0f});
        EXPECT_EQ(c.run("tpose"), std::vector<std::string>{"Animations unloaded for 1 citizen(s). And you."});
        EXPECT_FALSE(c.open());
        ASSERT_TRUE(c.world().get<characters::TPose>(near));
        EXPECT_NEAR(c.world().get<characters::TPose>(near)->seconds, 30.0f, 0.1f);
        EXPECT_FALSE(c.world().get<characters::TPose>(far));
        const characters::TPose* mine = c.world().get<characters::TPose>(me);
        EXPECT_EQ(mine != nullptr, !driving);
        if (mine) {
            EXPECT_NEAR(mine->seconds, 12.0f, 0.1f);
        }
    }
}

TEST(GlitchesConsole, HeliMakesAWalkerAHelicopterAndRefusesCarsAndRagdolls) {
    Console c;
    const Entity me = c.walker({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(c.draws("chopper"), 1);
    EXPECT_EQ(c.g().console_log.back(), "You are now a helicopter.");
    EXPECT_FALSE(c.open());
    const glitches::Helicopter* h = c.world().get<glitches::Helicopter>(me);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->player_controlled);
    EXPECT_EQ(h->altitude, 16.0f);
    EXPECT_GE(h->heading, 0.0f);
    EXPECT_LT(h->heading, 6.2832f);
    EXPECT_NEAR(h->countdown, 24.0f, 0.1f);
    ASSERT_TRUE(c.world().get<characters::TPose>(me));
    EXPECT_EQ(c.world().get<characters::TPose>(me)->seconds, std::numeric_limits<float>::max()) << "for ever";
    EXPECT_EQ(c.seen().back(), glitches::kHelicopterFeature);

    Console car;
    car.car({0.0f, 0.0f, 0.0f});
    Console down;
    const Entity flopped = down.walker({0.0f, 0.0f, 0.0f});
    down.world().insert(flopped, characters::Ragdoll{});
    struct Refusal {
        Console* app;
        std::string reply;
    };
    for (const Refusal& r : {Refusal{&car, "Get out of the vehicle first. Helicopters don't fit in cars."},
                             Refusal{&down, "You are currently a ragdoll. Please stand up to become a helicopter."}}) {
        EXPECT_EQ(r.app->draws("heli"), 0);
        EXPECT_EQ(r.app->g().console_log.back(), r.reply);
        EXPECT_TRUE(r.app->open());
    }
    EXPECT_FALSE(down.world().get<glitches::Helicopter>(flopped));
}

TEST(GlitchesConsole, WheelsComeThreeAroundThePlayerAndNeedABody) {
    struct Case {
        glm::vec3 at;
        float y;
    };
    for (const Case& k : {Case{{10.0f, 3.0f, 10.0f}, 1.2f}, Case{{0.0f, -419.0f, 0.0f}, -418.8f}}) {
        Console c;
        c.walker(k.at);
        EXPECT_EQ(c.draws("wheels"), 1);
        EXPECT_EQ(c.g().console_log.back(), "Three wheels have been released. They know where you live.");
        EXPECT_FALSE(c.open());
        const std::vector<Entity> wheels = c.named_entities("Free-range wheel");
        ASSERT_EQ(wheels.size(), 3u);
        for (const Entity w : wheels) {
            const glm::vec3 p = c.world().get<eng::Transform>(w)->translation;
            EXPECT_FLOAT_EQ(p.y, k.y);
            const float d = glm::length(glm::vec2(p.x - k.at.x, p.z - k.at.z));
            EXPECT_GE(d, 12.0f - 1e-3f);
            EXPECT_LE(d, 20.0f + 1e-3f);
        }
    }
    Console nobody;
    EXPECT_EQ(nobody.draws("wheels"), 0);
    EXPECT_EQ(nobody.g().console_log.back(), "> wheels") << "no answer at all";
    EXPECT_TRUE(nobody.open());
    EXPECT_TRUE(nobody.named_entities("Free-range wheel").empty());
}

// ---- the noclip trial

// A physics world of its own: the player's capsule placed_at (0, 1, 0) looking down -z, and walls.
struct Trial : test::HeadlessApp {
    Entity me;
    Trial() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<characters::CharacterMods>();
        init_resource<camera::CamRig>();
        init_resource<common::UiFocus>();
        insert_resource(eng::PhysicsWorld{});
        add_message<economy::Earn>().add_message<common::Shake>();
        add_plugins(glitches::GlitchesPlugin{});
        collect<common::Notify>().collect<glitches::FeatureSeen>().collect<common::SpawnFx>();
        collect<common::GameEvent>().collect<common::PlaySfx>();
        frames(1);
        glitches::features_seen(stats()) = glitches::kAllFeatures;
        glitches::feature_toggles(stats()) = 0;
        g().kraken_timer = std::numeric_limits<float>::max();
        me = world().spawn(player::Player{}, characters::Character{}, eng::Position{{0.0f, 1.0f, 0.0f}},
                           eng::LinearVelocity{}, placed_at({0.0f, 1.0f, 0.0f}));
        player().body = me;
        add_body(me, eng::Collider::capsule(0.33f, 1.0f), {0.0f, 1.0f, 0.0f});
        add_body(world().spawn(eng::Name{"Ground"}), eng::Collider::cuboid(200.0f, 1.0f, 200.0f), {0.0f, -0.5f, 0.0f});
    }
    Glitches& g() { return *world().resource_mut<Glitches>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    eng::PhysicsWorld& physics() { return *world().resource_mut<eng::PhysicsWorld>(); }
    void add_body(Entity owner, eng::Collider shape, glm::vec3 p) {
        eng::BodyDesc d;
        d.kind = eng::RigidBody::Static;
        d.collider = std::move(shape);
        d.position = p;
        physics().add_body(owner, d);
    }
    // A town building's wall across the way: `thick` metres deep from z = -0.6, 8 m wide.
    Entity wall(float thick, std::uint8_t kind = 0) {
        voxel::VoxelBody body;
        body.grid = voxel::VoxelGrid::sized(8, 4, 8);
        body.voxel_size = 1.0f;
        body.kind = kind;
        const Entity e = world().spawn(std::move(body), placed_at({100.0f, 100.0f, 100.0f}));
        add_body(e, eng::Collider::cuboid(8.0f, 4.0f, thick), {0.0f, 2.0f, -0.6f - thick / 2.0f});
        return e;
    }
    void walk(glm::vec2 input, float secs) {
        player().move_input = input;
        frames(int(std::ceil(secs / 0.016f)));
    }
    glm::vec3 where() { return world().get<eng::Position>(me)->value; }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
};

TEST(GlitchesNoclip, PushingIntoAWallPutsThePlayerThroughWithSparksAndTheCount) {
    Trial t;
    t.wall(1.0f);
    t.walk({0.0f, 0.0f}, 3.0f);
    EXPECT_EQ(t.g().noclip_push_time, 0.0f) << "standing still builds nothing";
    t.walk({0.0f, 1.0f}, 1.0f);
    EXPECT_NEAR(t.g().noclip_push_time, 1.0f, 0.02f);
    EXPECT_EQ(t.where(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(t.collected<common::SpawnFx>().empty()) << "sparks past half a second";
    t.walk({0.0f, 1.0f}, 0.82f);
    // The wall ends at z = -1.6; the first free capsule stands 0.33 m beyond, at 2.0 m.
    EXPECT_EQ(t.where(), glm::vec3(0.0f, 1.0f, -2.0f));
    EXPECT_EQ(t.world().get<eng::LinearVelocity>(t.me)->value, glm::vec3(0.0f, 0.0f, -3.0f));
    EXPECT_EQ(t.g().noclip_push_time, 0.0f);
    EXPECT_EQ(t.g().noclip_trial_uses, 98);
    EXPECT_EQ(t.notices(), std::vector<std::string>{"NOCLIP (TRIAL): 98 USES LEFT"});
    EXPECT_GE(t.g().glitch_flash, 0.2f);
    bool big = false;
    for (const common::SpawnFx& fx : t.collected<common::SpawnFx>()) big = big || fx.count == 24;
    EXPECT_TRUE(big);
    std::size_t sparks = 0;
    for (const common::SpawnFx& fx : t.collected<common::SpawnFx>()) sparks += fx.count == 1;
    EXPECT_GT(sparks, 5u);
    EXPECT_LT(sparks, 60u) << "in short bursts, not every frame";
    bool found = false;
    for (const glitches::FeatureSeen& f : t.collected<glitches::FeatureSeen>()) found = found || f.id == 1;
    EXPECT_TRUE(found);
}

TEST(GlitchesNoclip, ThingsThatAreNoWallOnlyLetThePushDecay) {
    struct Case {
        const char* what;
        std::uint8_t kind;  // of the voxel body, or 255 for a plain body
        glm::vec2 input;
        glm::vec3 velocity;
    };
    const Case cases[] = {
        {"a tree", 255, {0.0f, 1.0f}, glm::vec3(0.0f)},
        {"a prop built of voxels", 2, {0.0f, 1.0f}, glm::vec3(0.0f)},
        {"a wall, walking along it at speed", 0, {0.0f, 1.0f}, {1.3f, 0.0f, 0.0f}},
        {"a wall behind", 0, {0.0f, -1.0f}, glm::vec3(0.0f)},
    };
    for (const Case& c : cases) {
        Trial t;
        if (c.kind == 255)
            t.add_body(t.world().spawn(eng::Name{"Tree"}), eng::Collider::cylinder(0.4f, 6.0f), {0.0f, 3.0f, -0.8f});
        else
            t.wall(1.0f, c.kind);
        t.g().noclip_push_time = 1.0f;
        t.world().get_mut<eng::LinearVelocity>(t.me)->value = c.velocity;
        t.walk(c.input, 0.25f);
        EXPECT_NEAR(t.g().noclip_push_time, 0.5f, 0.04f) << c.what;
        EXPECT_EQ(t.where(), glm::vec3(0.0f, 1.0f, 0.0f)) << c.what;
    }
}

TEST(GlitchesNoclip, AWallTooThickStaysAndThePushStartsAgain) {
    Trial t;
    t.wall(13.0f);
    t.walk({0.0f, 1.0f}, 1.82f);
    EXPECT_EQ(t.notices(), std::vector<std::string>{"NOCLIP FAILED: WALL TOO THICC"});
    EXPECT_EQ(t.where(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_LT(t.g().noclip_push_time, 0.05f);
    EXPECT_EQ(t.g().noclip_trial_uses, 99);
    t.walk({0.0f, 1.0f}, 1.0f);
    EXPECT_NEAR(t.g().noclip_push_time, 1.0f, 0.05f) << "another 1.8 s to go";
}

TEST(GlitchesNoclip, TheHundredthPassageAndLaterOnesAreExtendedOutOfPity) {
    Trial t;
    t.wall(1.0f);
    t.g().noclip_trial_uses = 0;
    for (const std::int32_t after : {-1, -2}) {
        t.collected<common::Notify>().clear();
        t.world().get_mut<eng::Position>(t.me)->value = glm::vec3(0.0f, 1.0f, 0.0f);
        t.world().get_mut<eng::LinearVelocity>(t.me)->value = glm::vec3(0.0f);
        t.walk({0.0f, 1.0f}, 1.82f);
        EXPECT_EQ(t.g().noclip_trial_uses, after);
        EXPECT_EQ(t.notices(), std::vector<std::string>{"NOCLIP TRIAL EXPIRED. EXTENDED OUT OF PITY."});
    }
}

TEST(GlitchesNoclip, FocusVehicleRagdollAndHelicopterClearThePushAtOnce) {
    for (int which = 0; which < 5; ++which) {
        Trial t;
        t.wall(1.0f);
        t.g().noclip_push_time = 1.5f;
        switch (which) {
            case 0: t.world().resource_mut<common::UiFocus>()->ui_open = true; break;
            case 1: t.player().vehicle = t.world().spawn(placed_at({0.0f, 0.0f, 0.0f})); break;
            case 2: t.world().insert(t.me, characters::Ragdoll{}); break;
            case 3: t.world().insert(t.me, glitches::Helicopter{}); break;
            default: glitches::feature_toggles(t.stats()) = 1u << glitches::kNoclipFeature; break;
        }
        t.walk({0.0f, 1.0f}, 0.016f);
        EXPECT_EQ(t.g().noclip_push_time, 0.0f) << which;
    }
}

TEST(GlitchesNoclip, TheInsidesRemarkNeedsTheExitStrictlyInsideABuildingsGrid) {
    // A grid of 4 × 3 × 5 voxels of 2 m from the local corner (-4, 0, -5), turned a quarter about y
    // and put placed_at (10, 0, 0).
    voxel::VoxelBody body;
    body.grid = voxel::VoxelGrid::sized(4, 3, 5);
    body.voxel_size = 2.0f;
    body.offset = {-4.0f, 0.0f, -5.0f};
    const eng::GlobalTransform placed{glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)),
                                                  1.5707964f, glm::vec3(0.0f, 1.0f, 0.0f))};
    struct Case {
        glm::vec3 local;
        bool inside;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f}, true},
        {{-3.9f, 0.1f, -4.9f}, true},
        {{-4.0f, 1.0f, 0.0f}, false},  // on the grid's face: not strictly inside
        {{4.0f, 1.0f, 0.0f}, false},   // on the far face
        {{0.0f, 6.0f, 0.0f}, false},   // the top
        {{0.0f, 6.5f, 0.0f}, false},
        {{0.0f, 1.0f, 9.9f}, false},
        {{std::nanf(""), 1.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glitches::strictly_inside(body, placed, placed.transform_point(c.local)), c.inside)
            << c.local.x << " " << c.local.y << " " << c.local.z;

    // Through a wall into a building's grid box, and out into the open street.
    for (const bool into : {true, false}) {
        Trial t;
        t.wall(1.0f);
        voxel::VoxelBody room;
        room.grid = voxel::VoxelGrid::sized(6, 4, 6);
        t.world().spawn(std::move(room), placed_at({into ? -3.0f : 30.0f, 0.0f, -5.0f}));
        t.walk({0.0f, 1.0f}, 1.82f);
        const std::vector<std::string> said = t.notices();
        const bool remark =
            std::find(said.begin(), said.end(), "The buildings DO have insides. Mostly air and regret.") != said.end();
        EXPECT_EQ(remark, into);
    }
}

}  // namespace
