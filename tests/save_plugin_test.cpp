#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "save/save.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/saves.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"

namespace {

constexpr std::uint64_t kPluginSeed = 77;

// The save plugin in a small game: a flat island of seed 77, the resources a save reads, and
// a relaunch that only counts.
struct SaveApp : test::HeadlessApp {
    test::TempSaves saves;
    eng::LogCapture log;
    int relaunches = 0;
    bool relaunch_fails = false;

    explicit SaveApp(common::AppState state = common::AppState::Playing, eng::Duration frame = test::kFrame)
        : test::HeadlessApp(frame) {
        in_state(state);
        with_shared_messages();
        add_message<eng::WindowCloseRequested>();
        add_message<items::PlaceItem>();
        add_message<menu::SaveRequest>();  // the menu's, which asks for saves
        worldgen::IslandLayout world = test::flat_layout(65, 65, 3.0f);
        world.seed = kPluginSeed;
        world.gen = 2;
        insert_resource(std::move(world));
        init_resource<economy::Stats>();
        init_resource<sky::TimeOfDay>();
        init_resource<player::PlayerState>();
        init_resource<terrain::TerrainEdits>();
        add_plugins(save::SavePlugin{});
        insert_resource(save::Relaunch{[this]() -> eng::Expected<void> {
            ++relaunches;
            if (relaunch_fails) return eng::make_error("no such program");
            return {};
        }});
        collect<common::Notify>();
        collect<items::PlaceItem>();
        collect<eng::AppExit>();
    }

    int saves_logged() {
        int n = 0;
        for (const auto& r : log.records()) n += r.text.starts_with("Game saved to ");
        return n;
    }
    template <typename T>
    void send(T message) {
        world().write_message(std::move(message));
    }
    eng::Entity spawn_body(glm::vec3 at) {
        const eng::Entity body =
            world().spawn(eng::Position{at}, eng::Transform::from_translation(at), eng::GlobalTransform{});
        world().resource_mut<player::PlayerState>()->body = body;
        return body;
    }
};

}  // namespace

TEST(SavePlugin, RequestsInOneFrameMakeOneSave) {
    SaveApp app;
    for (int i = 0; i < 3; ++i) app.send(menu::SaveRequest{});
    app.update();
    EXPECT_EQ(app.saves_logged(), 1);
    EXPECT_TRUE(app.log.contains(eng::LogLevel::Info, "Game saved to " + app.saves.path("quillmoor.sav").string()));
    app.frames(3);
    EXPECT_EQ(app.saves_logged(), 1);
    const auto saved = save::parse_save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->seed, kPluginSeed);
    EXPECT_EQ(saved->gen, 2u);
    EXPECT_FALSE(saved->player) << "no character, no position";
}

TEST(SavePlugin, EachFrameOfRequestsIsAnsweredWithHowItWent) {
    struct Case { const char* what; bool disabled; bool saved; };
    for (const Case& c : {Case{"saved", false, true}, Case{"saving is off this run", true, false}}) {
        SCOPED_TRACE(c.what);
        SaveApp app;
        app.collect<save::SaveOutcome>();
        save::context().saving_disabled = c.disabled;
        app.send(menu::SaveRequest{});
        app.send(menu::SaveRequest{});
        app.frames(3);
        const std::vector<save::SaveOutcome>& outcomes = app.collected<save::SaveOutcome>();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].saved, c.saved);
        EXPECT_EQ(outcomes[0].reason.empty(), c.saved) << outcomes[0].reason;
        EXPECT_EQ(app.saves.exists("quillmoor.sav"), c.saved);
    }
}

TEST(SavePlugin, TheSaveKeepsWhereThePlayerStandsOrDrives) {
    SaveApp app;
    const eng::Entity body = app.spawn_body({1.0f, 2.0f, 3.0f});
    app.world().get_mut<eng::GlobalTransform>(body)->m[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    app.send(menu::SaveRequest{});
    app.update();
    EXPECT_EQ(save::parse_save()->player, glm::vec3(1.0f, 2.0f, 3.0f));

    eng::GlobalTransform car;
    car.m[3] = glm::vec4(-5.0f, 0.5f, 9.0f, 1.0f);
    app.world().resource_mut<player::PlayerState>()->vehicle = app.world().spawn(car);
    app.send(menu::SaveRequest{});
    app.update();
    EXPECT_EQ(save::parse_save()->player, glm::vec3(-5.0f, 0.5f, 9.0f)) << "something driven that is no vehicle";
}

TEST(SavePlugin, AtTheWheelTheSaveKeepsASpotBesideTheSeatOnTheGround) {
    // A car turned a quarter to the left, its driver's door facing +z: vehicles are not saved,
    // so the player must come back on foot beside it, not in mid-air where its roof was.
    vehicles::Vehicle car;
    car.half_extents = {1.0f, 0.8f, 2.2f};
    car.seat = {-0.4f, 0.3f, -0.3f};
    const glm::vec3 at(-5.0f, 4.6f, 9.0f);
    const glm::quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 door = at + turned * glm::vec3(-2.1f, 0.0f, -0.3f);
    const glm::vec3 other = at + turned * glm::vec3(2.1f, 0.0f, -0.3f);
    worldgen::Lot across_the_door;
    across_the_door.centre = {door.x, door.z};
    across_the_door.size = {4.0f, 4.0f};
    worldgen::Lot all_round;
    all_round.centre = {at.x, at.z};
    all_round.size = {30.0f, 30.0f};
    struct Case {
        const char* what;
        std::vector<worldgen::Lot> lots;
        glm::vec2 spot;
    };
    for (const Case& c : {Case{"the driver's door", {}, {door.x, door.z}},
                          Case{"a building at the door: the other side", {across_the_door}, {other.x, other.z}},
                          Case{"buildings all round: where the car stood", {all_round}, {at.x, at.z}}}) {
        SCOPED_TRACE(c.what);
        SaveApp app;
        app.world().resource_mut<worldgen::IslandLayout>()->lots = c.lots;
        eng::GlobalTransform placed;
        placed.m = glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(turned);
        app.world().resource_mut<player::PlayerState>()->vehicle = app.world().spawn(placed, car);
        app.send(menu::SaveRequest{});
        app.update();
        const std::optional<glm::vec3> saved = save::parse_save()->player;
        ASSERT_TRUE(saved);
        EXPECT_NEAR(saved->x, c.spot.x, 1e-4f);
        EXPECT_NEAR(saved->z, c.spot.y, 1e-4f);
        // The ground of the flat test island lies at 3 m; a standing body's centre 0.83 m above.
        EXPECT_NEAR(saved->y, 3.83f, 1e-4f);
        // Back on foot, the welcome puts the body just over that ground, not at the roof.
        EXPECT_NEAR(save::restored_height(saved->y, 3.0f), 4.7f, 1e-4f);
    }
}

TEST(SavePlugin, AutosaveRunsOnceAMinuteAndDropsTheExcess) {
    SaveApp app(common::AppState::Playing, std::chrono::nanoseconds(15'625'000));  // 1/64 s
    // 60 s is 3840 frames: the save comes in the first frame past it.
    app.frames(3840);
    EXPECT_EQ(app.saves_logged(), 0);
    app.update();
    EXPECT_EQ(app.saves_logged(), 1);
    app.frames(3840);
    EXPECT_EQ(app.saves_logged(), 1);
    app.update();
    EXPECT_EQ(app.saves_logged(), 2);
}

TEST(SavePlugin, AutosaveCountsTheMinuteOnTheWallClockWhileTheGameRuns) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        eng::Duration frame;
        bool paused;
        int quiet_frames;  // frames that save nothing
    };
    const Case cases[] = {
        // The game caps each frame at 50 ms, so a minute of these is only 6 s of game time.
        {"half-second frames", 500ms, false, 120},
        {"a menu holds the clock", 500ms, true, 400},
        // Each stall counts as two seconds of play, not as its own length.
        {"stalls of a minute and a half", 90s, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveApp app(common::AppState::Playing, c.frame);
        app.world().resource_mut<eng::VirtualTime>()->max_delta = 50ms;
        if (c.paused) app.world().resource_mut<eng::VirtualTime>()->pause();
        app.frames(c.quiet_frames);
        EXPECT_EQ(app.saves_logged(), 0);
        if (c.paused) continue;
        app.update();
        EXPECT_EQ(app.saves_logged(), 1);
        EXPECT_TRUE(app.saves.exists("quillmoor.sav"));
    }
}

TEST(SavePlugin, ClosingSavesOnlyWhilePlaying) {
    {
        SaveApp app(common::AppState::Loading);
        app.send(eng::WindowCloseRequested{});
        app.update();
        EXPECT_EQ(app.saves_logged(), 0);
        EXPECT_FALSE(app.saves.exists("quillmoor.sav"));
    }
    SaveApp app;
    app.send(eng::WindowCloseRequested{});
    app.send(eng::WindowCloseRequested{});
    app.update();
    EXPECT_EQ(app.saves_logged(), 1);
    EXPECT_TRUE(app.saves.exists("quillmoor.sav"));
}

TEST(SavePlugin, AFailedSaveIsAWarningAndPlayGoesOn) {
    SaveApp app;
    ASSERT_TRUE(eng::os::write_file_atomic(app.saves.root / "blocker", "x").ok());
    save::reset_context(app.saves.root / "blocker" / "saves");
    app.send(menu::SaveRequest{});
    app.update();
    EXPECT_TRUE(app.log.contains(eng::LogLevel::Warn, "Could not save: "));
    EXPECT_TRUE(app.collected<common::Notify>().empty()) << "a save shows the player nothing";
}

TEST(SavePlugin, ASwitchSavesPointsAtTheNewWorldAndRestarts) {
    SaveApp app;
    app.send(save::SwitchWorld{"world_1.sav"});
    app.send(save::SwitchWorld{"world_2.sav"});
    app.update();
    EXPECT_EQ(app.saves_logged(), 1);
    EXPECT_EQ(app.saves.read("current_world.txt"), "world_2.sav");
    EXPECT_EQ(app.relaunches, 1);
    ASSERT_EQ(app.collected<eng::AppExit>().size(), 1u);
    EXPECT_TRUE(app.collected<eng::AppExit>()[0].is_success());
    EXPECT_TRUE(app.saves.exists("quillmoor.sav")) << "the world left behind was saved";
}

TEST(SavePlugin, ASwitchThatCannotGoSafelyDoesNotGo) {
    {
        SCOPED_TRACE("a name outside the saves folder");
        SaveApp app;
        app.send(save::SwitchWorld{"../x.sav"});
        app.update();
        EXPECT_EQ(app.saves_logged(), 0);
        EXPECT_FALSE(app.saves.exists("current_world.txt"));
        EXPECT_EQ(app.relaunches, 0);
        EXPECT_TRUE(app.log.records().empty());
    }
    {
        SCOPED_TRACE("the world being left cannot be saved");
        SaveApp app;
        app.saves.write("current_world.txt", "quillmoor.sav");
        save::context().saving_disabled = true;
        app.send(save::SwitchWorld{"world_2.sav"});
        app.update();
        EXPECT_EQ(app.saves.read("current_world.txt"), "quillmoor.sav");
        EXPECT_EQ(app.relaunches, 0);
        EXPECT_TRUE(app.collected<eng::AppExit>().empty());
        EXPECT_TRUE(app.log.contains(eng::LogLevel::Warn, "Not switching to world_2.sav"));
    }
    {
        SCOPED_TRACE("the game cannot start again");
        SaveApp app;
        app.relaunch_fails = true;
        app.send(save::SwitchWorld{"world_2.sav"});
        app.update();
        EXPECT_EQ(app.saves.read("current_world.txt"), "world_2.sav") << "the next start goes there";
        EXPECT_TRUE(app.collected<eng::AppExit>().empty()) << "the run goes on rather than end in silence";
        EXPECT_TRUE(app.log.contains(eng::LogLevel::Warn, "Could not start the game again on world_2.sav"));
    }
}

TEST(SavePlugin, WelcomeBackWaitsForTheCharacterThenRunsOnce) {
    SaveApp app;
    save::LoadedSave loaded;
    loaded.save.seed = kPluginSeed;
    loaded.save.player = glm::vec3(4.0f, 1.0f, -2.0f);
    loaded.save.placed = {{3, {1, 2, 3}, 0.5f}, {200, {4, 5, 6}, 0.0f}};
    app.insert_resource(loaded);
    app.frames(3);
    EXPECT_TRUE(app.collected<common::Notify>().empty());
    EXPECT_FALSE(app.world().resource<save::LoadedSave>()->welcomed);

    const eng::Entity body = app.spawn_body({0.0f, 50.0f, 0.0f});
    app.frames(3);
    EXPECT_TRUE(app.world().resource<save::LoadedSave>()->welcomed);
    const float floor = worldgen::floor_height_at(*app.world().resource<worldgen::IslandLayout>(), {4, 1, -2});
    const glm::vec3 expect(4.0f, floor + 1.7f, -2.0f);
    EXPECT_EQ(app.world().get<eng::Position>(body)->value, expect);
    EXPECT_EQ(app.world().get<eng::Transform>(body)->translation, expect);
    const auto& placed = app.collected<items::PlaceItem>();
    ASSERT_EQ(placed.size(), 1u) << "a kind no item has builds nothing";
    EXPECT_EQ(placed[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(placed[0].yaw, 0.5f);
    EXPECT_EQ(placed[0].kind, 3);
    EXPECT_TRUE(placed[0].quiet);
    EXPECT_TRUE(app.log.contains(eng::LogLevel::Warn, "1 placed items of the save were not put back"));
    const auto& notices = app.collected<common::Notify>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, 2);
    EXPECT_EQ(notices[0].text, "Welcome back. Everything you broke is still broken. (The island's working on it.)");
}

TEST(SavePlugin, WelcomeBackSaysWhatBecameOfTheIsland) {
    constexpr std::string_view kRebuilt = "Welcome back. The towns were rebuilt while you were away. (And "
                                          "redecorated: some of them have a whole new culture.)";
    constexpr std::string_view kMending = "Welcome back. Everything you broke is still broken. (The island's working "
                                          "on it.)";
    constexpr std::string_view kForever = "Welcome back. Everything you broke is still broken.";
    constexpr std::string_view kElsewhere = "Loaded your progress into a brand new world (different seed).";
    // memory: the island memory setting (0 SHORT, 1 DORVEL, 2 FOREVER), none without settings.
    struct Case {
        std::optional<std::uint64_t> seed;
        bool rebuilt;
        std::optional<std::uint8_t> memory;
        std::string_view text;
    };
    for (const Case& c : {Case{kPluginSeed + 1, false, 2, kElsewhere}, Case{std::nullopt, false, {}, ""},
                          Case{kPluginSeed, true, {}, kRebuilt}, Case{kPluginSeed, true, 2, kRebuilt},
                          Case{kPluginSeed, false, 0, kMending}, Case{kPluginSeed, false, 1, kMending},
                          Case{kPluginSeed, false, {}, kMending}, Case{kPluginSeed, false, 2, kForever}}) {
        SaveApp app;
        if (c.memory) {
            settings::Settings chosen;
            chosen.island_memory = *c.memory;
            app.insert_resource(chosen);
        }
        save::LoadedSave loaded;
        loaded.save.seed = c.seed;
        loaded.save.player = glm::vec3(4.0f, 1.0f, -2.0f);
        loaded.save.placed = {{3, {1, 2, 3}, 0.5f}};
        loaded.towns_rebuilt = c.rebuilt;
        app.insert_resource(loaded);
        const eng::Entity body = app.spawn_body({0.0f, 50.0f, 0.0f});
        app.update();
        // A seed that did not read was owned up to while loading; nothing more to say here.
        ASSERT_EQ(app.collected<common::Notify>().size(), c.text.empty() ? 0u : 1u);
        if (!c.text.empty()) {
            EXPECT_EQ(app.collected<common::Notify>()[0].text, c.text);
        }
        const bool same = c.seed == kPluginSeed;
        EXPECT_EQ(app.collected<items::PlaceItem>().size(), same ? 1u : 0u);
        EXPECT_EQ(app.world().get<eng::Position>(body)->value.x, same ? 4.0f : 0.0f);
    }
}

TEST(SavePlugin, AWorldMadeOnTheWorldsPageIsNotWelcomedBack) {
    SaveApp app;
    const std::optional<std::string> made = save::create_world_file(1, 1);
    ASSERT_TRUE(made);
    std::optional<save::SaveData> fresh = save::parse_save_text(app.saves.read(*made));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(save::played_before(*fresh));
    fresh->seed = kPluginSeed;
    save::LoadedSave loaded;
    loaded.save = *fresh;
    app.insert_resource(loaded);
    app.spawn_body({0.0f, 50.0f, 0.0f});
    app.frames(2);
    EXPECT_TRUE(app.collected<common::Notify>().empty()) << "nothing broken yet, nothing to come back to";

    // Once played and saved, the same world is one to come back to.
    app.send(menu::SaveRequest{});
    app.update();
    const std::optional<save::SaveData> saved = save::parse_save();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(save::played_before(*saved));
}

TEST(SavePlugin, APositionThatIsNotANumberLeavesThePlayerWhereTheyStand) {
    for (const glm::vec3 p : {glm::vec3(NAN, 1, 1), glm::vec3(1, INFINITY, 1), glm::vec3(1, 1, -INFINITY)}) {
        SaveApp app;
        save::LoadedSave loaded;
        loaded.save.seed = kPluginSeed;
        loaded.save.player = p;
        app.insert_resource(loaded);
        const eng::Entity body = app.spawn_body({0.0f, 50.0f, 0.0f});
        app.update();
        EXPECT_EQ(app.world().get<eng::Position>(body)->value, glm::vec3(0, 50, 0));
        EXPECT_EQ(app.collected<common::Notify>().size(), 1u);
    }
}

TEST(SavePlugin, FelledTreesAreWrittenAndComeBackAsTheirIds) {
    SaveApp app;
    props::TreeEdits trees;
    trees.felled = {1234, 3'000'007, 2'000'005};
    app.insert_resource(std::move(trees));
    app.send(menu::SaveRequest{});
    app.update();
    const auto saved = save::parse_save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->trees, (std::vector<std::uint32_t>{1234, 3'000'007, 2'000'005}));
}
