#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "menu/handler.h"
#include "save/save.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/saves.h"
#include "support/sent.h"
#include "terrain/terrain.h"

namespace {

using menu::MenuAction;
using menu::MenuState;
using K = MenuAction::Kind;

using test::sent;

worldgen::Road straight(glm::vec3 a, glm::vec3 b) {
    worldgen::Road r;
    r.points = {a, b};
    r.lengths = {0.0f, glm::length(b - a)};
    return r;
}

std::string header(const std::string& name, std::uint64_t saved_at) {
    return "QUILLMOOR_SAVE 1\nsaved_at " + std::to_string(saved_at) + "\nname " + name + "\n";
}

// The resources and message stores a press reaches, with the saves in a folder of the test's own.
struct Fixture {
    test::TempSaves saves;
    MenuState menu;
    settings::Settings settings;
    audio::AudioSettings radio;
    activities::Waypoint waypoint;
    worldgen::IslandLayout layout;
    activities::Board board;
    hud::HudState hud;
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    eng::Messages<common::PlaySfx> sounds;
    eng::Messages<menu::SaveRequest> saves_asked;
    eng::Messages<eng::AppExit> exits;
    eng::Messages<vehicles::ResetVehicle> resets;
    eng::Messages<wardrobe::WardrobeRequest> looks;
    eng::Messages<save::SwitchWorld> switches;
    eng::Messages<careers::JobRequest> jobs;
    eng::Messages<menu::BuildHouseRequest> houses;
    std::optional<updates::UpdateOffer> offer;
    std::vector<std::string> pages;
    menu::ActionContext ctx{menu,
                            settings,
                            radio,
                            waypoint,
                            &layout,
                            &board,
                            &hud,
                            {},
                            &commands,
                            1,
                            "https://example.org/privacy",
                            eng::MessageWriter<common::PlaySfx>(&sounds),
                            eng::MessageWriter<menu::SaveRequest>(&saves_asked),
                            eng::MessageWriter<eng::AppExit>(&exits),
                            eng::MessageWriter<vehicles::ResetVehicle>(&resets),
                            eng::MessageWriter<wardrobe::WardrobeRequest>(&looks),
                            eng::MessageWriter<save::SwitchWorld>(&switches),
                            eng::MessageWriter<careers::JobRequest>(&jobs),
                            eng::MessageWriter<menu::BuildHouseRequest>(&houses),
                            [this](const settings::Settings&) { return offer; },
                            [this](std::string_view address) { pages.emplace_back(address); },
                            [this] { pages.emplace_back("download"); }};

    Fixture() { menu.screen = MenuState::Pause; }

    void press(MenuAction action) {
        menu::handle_action(action, ctx);
        queue.apply(world);
    }
    // The current world and two others, the older one listed last.
    void three_worlds() {
        saves.write("quillmoor.sav", header("Home Island", 30));
        saves.write("world_new.sav", header("Island New", 20));
        saves.write("world_old.sav", header("Island Old", 10));
        menu.world_slots = save::list_slots();
        ASSERT_EQ(menu.world_slots.size(), 3u);
        ASSERT_TRUE(menu.world_slots[0].is_current);
        ASSERT_EQ(menu.world_slots[2].file_name, "world_old.sav");
    }
};

}  // namespace

TEST(MenuHandler, EveryPressClicksRebuildsAndPulsesEvenWhenItsArgumentIsIgnored) {
    struct Case { const char* what; MenuAction action; };
    for (const Case& c : {Case{"a career above 10", {K::TakeJob, 11, 0}},
                          Case{"a board entry beyond the board", {K::GoTo, 3, 0}},
                          Case{"a board entry with nowhere to go", {K::GoTo, 1, 0}},
                          Case{"a world beyond the list", {K::PlayWorld, 9, 0}},
                          Case{"a garage button, for later", {K::BuyVehicle, 4, 0}}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.three_worlds();
        f.board.entries.resize(2);
        f.board.entries[0].target = activities::BoardTarget{{1.0f, 2.0f, 3.0f}, "a stunt jump"};
        f.menu.message = "earlier";
        f.press(c.action);

        const std::vector<common::PlaySfx> sounds = sent(f.sounds);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].sound, common::Sfx::Click);
        EXPECT_FALSE(sounds[0].at);
        EXPECT_EQ(sounds[0].volume, 1.0f);
        EXPECT_EQ(sounds[0].pitch, 1.0f);
        EXPECT_TRUE(f.menu.rebuild);
        EXPECT_EQ(f.menu.pulse, c.action);

        EXPECT_EQ(f.menu.screen, MenuState::Pause);
        EXPECT_EQ(f.menu.message, "earlier");
        EXPECT_TRUE(sent(f.jobs).empty());
        EXPECT_TRUE(sent(f.switches).empty());
        EXPECT_FALSE(f.waypoint.target);
    }
}

TEST(MenuHandler, GoToSetsTheWaypointAndJobsAskTheCareers) {
    Fixture f;
    f.board.entries.resize(2);
    f.board.entries[1].target = activities::BoardTarget{{1.0f, 2.0f, 3.0f}, "the soccer pitch"};
    f.press({K::GoTo, 1, 0});
    EXPECT_EQ(f.waypoint.target, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(f.waypoint.name, "the soccer pitch");
    EXPECT_EQ(f.menu.screen, MenuState::Closed);

    f.menu.screen = MenuState::ThingsToDo;
    f.press({K::ForgetWaypoint, 0, 0});
    EXPECT_FALSE(f.waypoint.target);
    EXPECT_EQ(f.menu.screen, MenuState::ThingsToDo);

    f.ctx.board = nullptr;
    f.press({K::GoTo, 1, 0});
    EXPECT_FALSE(f.waypoint.target) << "no board, nowhere to go";

    f.menu.screen = MenuState::Jobs;
    f.menu.message = "old";
    f.press({K::EndShift, 0, 0});
    EXPECT_EQ(f.menu.screen, MenuState::Jobs);
    f.press({K::TakeJob, 10, 0});
    const std::vector<careers::JobRequest> jobs = sent(f.jobs);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].career, careers::JobRequest::kEndShift);
    EXPECT_EQ(jobs[1].career, 10);
    EXPECT_EQ(f.menu.screen, MenuState::Closed);
    EXPECT_EQ(f.menu.message, "");
}

TEST(MenuHandler, DeleteArmsFirstAndDeletesOnlyOnASecondPressOfTheSameWorld) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> presses;
        std::vector<std::string> left;  // the worlds listed after
        std::optional<std::uint8_t> armed;
        std::string message;
    };
    const std::vector<std::string> all{"quillmoor.sav", "world_new.sav", "world_old.sav"};
    for (const Case& c : {
             Case{"one press arms", {1}, all, 1, "earlier"},
             Case{"another world re-arms", {1, 2}, all, 2, "earlier"},
             Case{"the armed world again goes", {1, 2, 2}, {"quillmoor.sav", "world_new.sav"}, std::nullopt,
                  "Island Old is gone (it's in saves/deleted/ if you change your mind)."},
             Case{"never the world being played", {0, 0}, all, std::nullopt, "Couldn't delete that one."},
             Case{"a world no longer listed only disarms", {7, 7}, all, std::nullopt, "earlier"},
         }) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.three_worlds();
        f.menu.screen = MenuState::Worlds;
        f.menu.message = "earlier";
        // A stale row: the list after the presses must come from the folder again.
        f.menu.world_slots.push_back(save::SaveSlot{"gone.sav", "Gone", 0, 0, 0, 0.0f, false, 1});
        for (std::uint8_t slot : c.presses) f.press({K::DeleteWorld, slot, 0});

        EXPECT_EQ(f.menu.armed_delete, c.armed);
        EXPECT_EQ(f.menu.message, c.message);
        if (c.armed) continue;  // only arming lists nothing anew
        std::vector<std::string> listed;
        for (const save::SaveSlot& s : f.menu.world_slots) listed.push_back(s.file_name);
        EXPECT_EQ(listed, c.left);
        EXPECT_EQ(f.saves.exists("world_old.sav"), c.left.size() == 3);
        EXPECT_EQ(f.saves.exists("deleted/world_old.sav"), c.left.size() == 2);
    }
}

TEST(MenuHandler, PlayWorldSwitchesOnlyToAnotherWorld) {
    Fixture f;
    f.three_worlds();
    f.menu.message = "earlier";
    f.press({K::PlayWorld, 0, 0});
    EXPECT_TRUE(sent(f.switches).empty()) << "the world being played";
    EXPECT_EQ(f.menu.message, "earlier");

    f.press({K::PlayWorld, 2, 0});
    const std::vector<save::SwitchWorld> switches = sent(f.switches);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].file_name, "world_old.sav");
    EXPECT_EQ(f.menu.message, "Off to Island Old... (saving this one first)");
}

TEST(MenuHandler, TheWorldsPageGoesBackWhereItWasOpened) {
    struct Case { std::uint8_t from; std::uint8_t back_to; };
    for (const Case& c : {Case{MenuState::Title, MenuState::Title}, Case{MenuState::Pause, MenuState::Pause}}) {
        Fixture f;
        f.three_worlds();
        f.menu.world_slots.clear();
        f.menu.screen = c.from;
        f.menu.armed_delete = 1;
        f.menu.message = "earlier";
        f.press({K::OpenWorlds, 0, 0});
        EXPECT_EQ(f.menu.screen, MenuState::Worlds);
        EXPECT_EQ(f.menu.from_title, c.from == MenuState::Title);
        EXPECT_EQ(f.menu.world_slots.size(), 3u);
        EXPECT_FALSE(f.menu.armed_delete);
        EXPECT_EQ(f.menu.message, "");

        f.menu.message = "a notice";
        f.press({K::Back, 0, 0});
        EXPECT_EQ(f.menu.screen, c.back_to);
        EXPECT_FALSE(f.menu.from_title);
        EXPECT_EQ(f.menu.message, "");
    }
}

TEST(MenuHandler, ANewWorldTakesTheChosenDifficultyElseThePlayingOne) {
    struct Case {
        const char* what;
        std::optional<std::uint8_t> chosen;  // through ChooseDifficulty
        std::uint8_t playing;
        std::uint8_t expect;
    };
    for (const Case& c : {Case{"easy world, none chosen", std::nullopt, 0, 0},
                          Case{"hard world, none chosen", std::nullopt, 2, 2},
                          Case{"an unknown level counts as the middle one", std::nullopt, 7, 1},
                          Case{"chosen easy in a hard world", 0, 2, 0},
                          Case{"a choice above hard is hard", 9, 0, 2}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.three_worlds();
        f.ctx.difficulty = c.playing;
        if (c.chosen) f.press({K::ChooseDifficulty, *c.chosen, 0});
        f.press({K::NewWorld, 0, 0});
        EXPECT_EQ(f.menu.message, "A brand new island is being made...");
        const std::vector<save::SwitchWorld> switches = sent(f.switches);
        ASSERT_EQ(switches.size(), 1u);
        const std::optional<save::SaveSlot> made = save::read_slot_header(switches[0].file_name);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->difficulty, c.expect);
        EXPECT_EQ(made->display_name, "Island 4") << "named after the worlds listed";
    }
}

TEST(MenuHandler, ANewWorldThatCannotBeWrittenSaysSoAndGoesNowhere) {
    Fixture f;
    // A file where the saves folder should be.
    ASSERT_TRUE(eng::os::write_file_atomic(f.saves.dir, "not a folder").ok());
    f.press({K::NewWorld, 0, 0});
    EXPECT_EQ(f.menu.message, "Couldn't make a new world (is saves/ writable?)");
    EXPECT_TRUE(sent(f.switches).empty());
}

TEST(MenuHandler, TheRadioGoesOffThenThroughTheStationsAndOffAgain) {
    Fixture f;
    f.radio.radio_on = false;
    f.radio.radio_station = 3;
    struct Dial { std::uint64_t station; bool on; };
    for (const Dial& want : {Dial{0, true}, Dial{1, true}, Dial{2, true}, Dial{3, true}, Dial{4, true},
                             Dial{4, false}, Dial{0, true}}) {
        f.press({K::CycleRadio, 0, 0});
        EXPECT_EQ(f.radio.radio_station, want.station);
        EXPECT_EQ(f.radio.radio_on, want.on);
    }
}

TEST(MenuHandler, ASettingStepsBothWays) {
    Fixture f;
    constexpr std::uint8_t kFieldOfView = 5;
    f.press(MenuAction{K::AdjustSetting, 0xFF, kFieldOfView});
    EXPECT_EQ(f.settings.field_of_view, 65.0f) << "0xFF is a step of -1";
    f.press(MenuAction::adjust_setting(1, kFieldOfView));
    f.press(MenuAction::adjust_setting(1, kFieldOfView));
    EXPECT_EQ(f.settings.field_of_view, 75.0f);
}

TEST(MenuHandler, LaterStoresTheOfferedVersionAndAlwaysRebuilds) {
    struct Case { const char* what; std::optional<std::string> version; std::uint32_t expect; };
    for (const Case& c : {Case{"an offer", "v1.2.3", 1002003},
                          Case{"each part capped", "5000.1000.1000", 4000999999},
                          Case{"a version that does not read", "one point two", 0},
                          Case{"no offer keeps what was skipped", std::nullopt, 77}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.settings.skipped_version = 77;
        if (c.version) f.offer = updates::UpdateOffer{*c.version, "https://example.org/get", ""};
        f.press({K::SkipUpdate, 0, 0});
        EXPECT_EQ(f.settings.skipped_version, c.expect);
        EXPECT_TRUE(f.menu.rebuild);
    }
}

TEST(MenuHandler, WebPagesOpenAndSaySo) {
    Fixture f;
    f.press({K::OpenPrivacyPage, 0, 0});
    EXPECT_EQ(f.menu.message, "The privacy notice is open in your browser (the terms are linked from it).");
    f.press({K::OpenDownloadPage, 0, 0});
    EXPECT_EQ(f.menu.message, "The download page is open in your browser: the new installer's there.");
    EXPECT_EQ(f.pages, (std::vector<std::string>{"https://example.org/privacy", "download"}));
}

TEST(MenuHandler, TheMapOpensAsTheHudsOwnKeyOpensIt) {
    Fixture f;
    f.hud.map_zoom = 1.0f;
    f.hud.map_center = {0.9f, 0.9f};
    f.hud.player_map_pos = {0.25f, 0.75f};
    f.press({K::OpenMap, 0, 0});
    EXPECT_TRUE(f.hud.map_open);
    EXPECT_EQ(f.hud.map_zoom, 2.0f);
    EXPECT_EQ(f.hud.map_center, glm::vec2(0.25f, 0.75f));
    EXPECT_EQ(f.menu.screen, MenuState::Closed);

    f.ctx.hud = nullptr;
    f.menu.screen = MenuState::Pause;
    f.press({K::OpenMap, 0, 0});
    EXPECT_EQ(f.menu.screen, MenuState::Closed) << "the menu closes without a HUD too";
}

TEST(MenuHandler, StuckOnFootGoesToTheNearestRoadAndAtTheWheelTheCarIsPutBack) {
    Fixture f;
    f.layout.roads = {straight({0, 2, 100}, {100, 2, 100}), straight({0, 4, 0}, {100, 4, 0})};
    const eng::Entity body = f.world.spawn(eng::Position{{30, 9, 40}}, eng::Transform::from_translation({30, 9, 40}),
                                           eng::LinearVelocity{{5, 5, 5}});
    f.ctx.player.body = body;
    f.ctx.player.body_at = glm::vec3(30, 9, 40);
    f.press({K::Unstick, 0, 0});
    const glm::vec3 road(30.0f, 4.0f + menu::kUnstickBodyLift, 0.0f);
    EXPECT_LT(glm::distance(f.world.get<eng::Position>(body)->value, road), 1e-4f);
    EXPECT_LT(glm::distance(f.world.get<eng::Transform>(body)->translation, road), 1e-4f);
    EXPECT_EQ(f.world.get<eng::LinearVelocity>(body)->value, glm::vec3(0.0f));
    EXPECT_EQ(f.menu.screen, MenuState::Closed);
    EXPECT_TRUE(sent(f.resets).empty());

    f.menu.screen = MenuState::Pause;
    const eng::Entity car = f.world.spawn(eng::Transform{});
    f.ctx.player.vehicle = car;
    f.ctx.player.vehicle_at = glm::vec3(70, 0, 90);
    f.press({K::Unstick, 0, 0});
    const std::vector<vehicles::ResetVehicle> resets = sent(f.resets);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].vehicle, car);
    ASSERT_TRUE(resets[0].target);
    EXPECT_LT(glm::distance(resets[0].target->first, glm::vec3(70.0f, 2.0f + menu::kUnstickVehicleLift, 100.0f)), 1e-4f);
    EXPECT_FLOAT_EQ(resets[0].target->second, -std::numbers::pi_v<float> / 2.0f) << "facing along +x";
    EXPECT_LT(glm::distance(f.world.get<eng::Position>(body)->value, road), 1e-4f) << "the car moves, not the body";
    EXPECT_EQ(f.menu.screen, MenuState::Closed);
}

TEST(MenuHandler, StuckWithNoRoadsOrNobodyDoesNothing) {
    struct Case { const char* what; bool roads; bool body; bool lost_car; };
    for (const Case& c : {Case{"no roads", false, true, false}, Case{"nobody to move", true, false, false},
                          Case{"a car that is nowhere, not the body instead", true, true, true}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.roads) f.layout.roads = {straight({0, 4, 0}, {100, 4, 0})};
        const eng::Entity body = f.world.spawn(eng::Position{{30, 9, 40}}, eng::Transform::from_translation({30, 9, 40}));
        if (c.body) {
            f.ctx.player.body = body;
            f.ctx.player.body_at = glm::vec3(30, 9, 40);
        }
        if (c.lost_car) f.ctx.player.vehicle = f.world.spawn(eng::Transform{});
        f.press({K::Unstick, 0, 0});
        EXPECT_EQ(f.world.get<eng::Position>(body)->value, glm::vec3(30, 9, 40));
        EXPECT_EQ(f.menu.screen, MenuState::Pause);
        EXPECT_TRUE(sent(f.resets).empty());
    }
}

TEST(MenuHandler, BuildAHouseClosesTheMenuAndAsksForBuildMode) {
    Fixture f;
    f.press({K::BuildHouse, 0, 0});
    EXPECT_EQ(f.menu.screen, MenuState::Closed);
    EXPECT_EQ(sent(f.houses).size(), 1u);
}

TEST(MenuHandler, LeavingAsksForASave) {
    Fixture f;
    f.menu.from_title = true;
    f.menu.message = "earlier";
    f.press({K::QuitToTitle, 0, 0});
    EXPECT_EQ(f.menu.screen, MenuState::Title);
    EXPECT_FALSE(f.menu.from_title);
    EXPECT_EQ(f.menu.message, "");
    EXPECT_TRUE(sent(f.exits).empty());
    f.press({K::Quit, 0, 0});
    EXPECT_EQ(sent(f.saves_asked).size(), 2u);
    ASSERT_EQ(sent(f.exits).size(), 1u);
    EXPECT_TRUE(sent(f.exits)[0].is_success());
}

namespace {

// The save plugin and the menu's press handling in a small game.
struct MenuSaveApp : test::HeadlessApp {
    test::TempSaves saves;

    MenuSaveApp() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<eng::WindowCloseRequested>();
        add_message<items::PlaceItem>();
        add_message<vehicles::ResetVehicle>();
        add_message<wardrobe::WardrobeRequest>();
        add_message<careers::JobRequest>();
        add_message<menu::SaveRequest>();  // the menu's, which asks for saves
        add_message<menu::BuildHouseRequest>();
        // What the garage's presses send.
        add_message<delivery::OrderVehicle>();
        add_message<vehicles::RepairVehicle>();
        add_message<economy::Earn>();
        add_message<events::TriggerEvent>();
        add_message<pets::WhistleForPet>();
        insert_resource(test::flat_layout(65, 65, 3.0f));
        init_resource<economy::Stats>();
        init_resource<sky::TimeOfDay>();
        init_resource<player::PlayerState>();
        init_resource<terrain::TerrainEdits>();
        init_resource<MenuState>();
        init_resource<settings::Settings>();
        init_resource<audio::AudioSettings>();
        init_resource<activities::Waypoint>();
        add_plugins(save::SavePlugin{});
        insert_resource(save::Relaunch{[]() -> eng::Expected<void> { return {}; }});
        // After the save plugin's systems, so an ordering by chance would run it last.
        add_systems(eng::Update, eng::systems<menu::handle_menu_actions, menu::show_save_outcome>());
        collect<eng::AppExit>();
    }
    MenuState& menu() { return *world().resource_mut<MenuState>(); }
    void press(MenuAction action) {
        const eng::Entity button = world().spawn(eng::ui::Interaction::Pressed, action);
        update();
        world().despawn(button);
    }
};

}  // namespace

TEST(MenuHandlerSaving, QuitLeavesTheWorldSavedBeforeTheGameCloses) {
    MenuSaveApp app;
    app.update();
    app.press({K::Quit, 0, 0});
    ASSERT_EQ(app.collected<eng::AppExit>().size(), 1u);
    EXPECT_TRUE(app.saves.exists("quillmoor.sav")) << "saved in the frame that asked the game to close";
}

TEST(MenuHandlerSaving, SaveGameTellsHowTheSaveWent) {
    struct Case { const char* what; bool disabled; bool saved; };
    for (const Case& c : {Case{"saved", false, true}, Case{"saving is off this run", true, false}}) {
        SCOPED_TRACE(c.what);
        MenuSaveApp app;
        app.update();
        save::context().saving_disabled = c.disabled;
        app.menu().screen = MenuState::Pause;
        app.menu().message = "earlier";
        app.press({K::SaveGame, 0, 0});
        app.menu().rebuild = false;
        app.update();
        EXPECT_EQ(app.saves.exists("quillmoor.sav"), c.saved);
        if (c.saved) {
            EXPECT_EQ(app.menu().message, menu::kSavedNotice);
        } else {
            EXPECT_TRUE(app.menu().message.starts_with("Could not save: ")) << app.menu().message;
            EXPECT_GT(app.menu().message.size(), std::string_view("Could not save: ").size()) << "with a reason";
        }
        EXPECT_TRUE(app.menu().rebuild);
        app.menu().message = "later";
        app.frames(2);
        EXPECT_EQ(app.menu().message, "later") << "one save, one notice";
    }
}

TEST(MenuHandlerSaving, OnlySaveGameShowsTheOutcome) {
    MenuSaveApp app;
    app.update();
    app.menu().screen = MenuState::Pause;
    app.press({K::QuitToTitle, 0, 0});
    app.frames(2);
    EXPECT_TRUE(app.saves.exists("quillmoor.sav"));
    EXPECT_EQ(app.menu().screen, MenuState::Title);
    EXPECT_EQ(app.menu().message, "") << "no save notice on the title";
}
