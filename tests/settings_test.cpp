// The settings line and file, the settings screen's rows, and what the module applies itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/common.h"
#include "difficulty/difficulty.h"
#include "engine/diagnostics.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/unicode.h"
#include "save/save.h"
#include "settings/settings.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/saves.h"

namespace {

namespace fs = std::filesystem;
using audio::AudioSettings;
using settings::Settings;

constexpr std::string_view kDefaultLine = "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1";

std::string line_of(const Settings& s, const AudioSettings& a) { return settings::format_line(s, a); }

// The values after the key, as the file's reader splits them.
std::vector<std::string_view> values_of(std::string_view line) {
    std::vector<std::string_view> words = eng::unicode::split_white_space(line);
    words.erase(words.begin());
    return words;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tests of the settings file, each in a saves folder of its own.
class SavesFolder : public testing::Test {
protected:
    void write_settings_file(std::string_view text) const { saves_.write("settings.cfg", std::string(text)); }
    fs::path file() const { return saves_.path("settings.cfg"); }

    test::TempSaves saves_;
};

// The settings plugin in a headless app, in the given state.
struct SettingsApp : test::HeadlessApp {
    explicit SettingsApp(common::AppState state = common::AppState::Playing) {
        in_state(state);
        // The volumes are the audio plugin's resource; the settings load into it.
        insert_resource(AudioSettings{});
        add_plugins(settings::SettingsPlugin{});
    }
    Settings& settings() { return *world().resource_mut<Settings>(); }
    AudioSettings& audio() { return *world().resource_mut<AudioSettings>(); }
    const settings::SettingsFile& file() { return *world().resource<settings::SettingsFile>(); }
};

}  // namespace

TEST(SettingsLine, DefaultsReadAsTheKnownLine) {
    EXPECT_EQ(line_of(Settings{}, AudioSettings{}), kDefaultLine);
}

TEST(SettingsLine, FloatsAreTheShortestPlainDecimal) {
    struct Case {
        float value;
        std::string_view text;
    };
    // Where digits run past the float's precision, fixed notation writes the float's exact value.
    for (const Case& c : {Case{0.1f, "0.1"}, Case{0.9f, "0.9"}, Case{3.0f, "3"}, Case{70.0f, "70"},
                          Case{1.5f, "1.5"}, Case{0.0000001f, "0.0000001"}, Case{16777216.0f, "16777216"},
                          Case{1e20f, "100000002004087734272"}, Case{0.0f, "0"}, Case{-0.0f, "-0"},
                          Case{-2.25f, "-2.25"}, Case{std::numeric_limits<float>::quiet_NaN(), "NaN"},
                          Case{-std::numeric_limits<float>::quiet_NaN(), "NaN"},
                          Case{std::numeric_limits<float>::infinity(), "inf"},
                          Case{-std::numeric_limits<float>::infinity(), "-inf"}}) {
        EXPECT_EQ(settings::format_float(c.value), c.text) << c.value;
    }
    // Every float comes back bit for bit through its text, and none uses an exponent.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(f)) continue;
        const std::string text = settings::format_float(f);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        float back = 0;
        std::istringstream(text) >> back;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(f)) << text;
    }
}

TEST(SettingsLine, EveryValueTravelsThroughTheLine) {
    Settings s;
    s.mouse_sensitivity = 0.2f;
    s.field_of_view = 107.5f;
    s.screen_shake = 0.3f;
    s.reduced_motion = s.invert_mouse_y = s.show_fps = true;
    s.guide_arrow = false;
    s.graphics = 3;
    s.traffic = 0;
    s.notice_seen = 100;
    s.island_memory = 2;
    s.reserved = true;
    s.seasons = false;
    s.look = 5;
    s.skipped_version = 90001;
    s.ask_for_updates = false;
    AudioSettings a;
    a.radio_station = 4;
    a.master_volume = 0.123f;
    a.music_volume = 0.0f;
    a.effects_volume = 0.7f;
    a.radio_on = false;
    const std::string line = line_of(s, a);
    EXPECT_EQ(line, "settings 0.2 107.5 0.3 1 1 1 0.123 0 0.7 0 0 4 3 0 100 2 1 0 5 90001 0");

    Settings s2;
    AudioSettings a2;
    settings::apply_values(values_of(line), s2, a2);
    EXPECT_EQ(line_of(s2, a2), line);
    // Every sensitivity the screen can step to reads back as itself.
    for (float v = 0.2f; v <= 3.0f; v += 0.01f) {
        Settings one;
        one.mouse_sensitivity = v;
        Settings back;
        AudioSettings ignored;
        settings::apply_values(values_of(line_of(one, ignored)), back, ignored);
        ASSERT_EQ(back.mouse_sensitivity, v);
    }
}

TEST(SettingsLine, TokensAreReadWithDefaultsClampsAndCaps) {
    struct Case {
        std::vector<std::string_view> tokens;
        std::string_view line;
    };
    // Each line is what the tokens load as, written back.
    for (const Case& c : {
             Case{{}, kDefaultLine},
             Case{{"2"}, "settings 2 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             Case{{"9", "10", "-3"}, "settings 3 55 0 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             Case{{"0.1", "200", "0.5"}, "settings 0.2 110 0.5 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             // Words are unreadable and give each value its default, whatever it is.
             Case{{"fast", "x", "y", "true", "yes", "true", "a", "b", "c", "no", "no", "z", "q", "q", "q", "q", "q",
                   "off", "q", "q", "yes"},
                  kDefaultLine},
             // Unreadable number forms.
             Case{{"++2", "+-60", "1e", "0x1", ".", "-", "", "1,5"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             // A leading plus and the other number forms are readable.
             Case{{"+2", "6e1", ".5", "1.", "-0.0", "+0"}, "settings 2 60 0.5 1 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             // Not-a-number: ranged floats take their defaults, flags read as on, numbers as 0.
             Case{{"nan", "NaN", "-nan", "nan", "nan", "nan", "nan", "nan", "nan", "nan", "nan", "nan", "nan", "nan",
                   "nan", "nan", "nan", "nan", "nan", "nan", "nan"},
                  "settings 1 70 1 1 1 1 0.9 1 1 1 1 0 0 0 0 0 1 1 0 0 1"},
             // Infinities and numbers past a float's range clamp to the ends.
             Case{{"inf", "-infinity", "1e50", "", "", "", "-1e50", "1e-50", "-1e-50"},
                  "settings 3 55 1 0 0 0 0 0 -0 1 1 0 1 1 0 1 0 1 0 0 1"},
             Case{{"1e400", "-1e400", "1e-400"}, "settings 3 55 0 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             // Flags: any number but zero is on; minus zero is off.
             Case{{"1", "70", "1", "-0", "2", "-1", "0.9", "1", "1", "0.001", "0", "0", "1", "1", "0", "1", "-0.5"},
                  "settings 1 70 1 0 1 1 0.9 1 1 1 0 0 1 1 0 1 1 1 0 0 1"},
             // Levels drop the fraction and stop at their highest; look wraps by six.
             Case{{"1", "70", "1", "0", "0", "0", "0.9", "1", "1", "1", "1", "3.7", "2.9", "7", "0", "-4", "0", "1",
                   "7"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 3 2 2 0 0 0 1 1 0 1"},
             Case{{"1", "70", "1", "0", "0", "0", "0.9", "1", "1", "1", "1", "-1", "-2", "300", "0", "1e9", "0", "1",
                   "8"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 0 2 0 2 0 1 2 0 1"},
             Case{{"1", "70", "1", "0", "0", "0", "0.9", "1", "1", "1", "1", "9", "1", "1", "0", "1", "0", "1", "-1"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 4 1 1 0 1 0 1 0 0 1"},
             Case{{"1", "70", "1", "0", "0", "0", "0.9", "1", "1", "1", "1", "0", "1", "1", "0", "1", "0", "1", "5.99"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 5 0 1"},
             // The 32-bit numbers pass through a float, are capped and never negative.
             Case{{"1", "70", "1", "0", "0", "0", "0.9", "1", "1", "1", "1", "0", "1", "1", "16777217", "1", "0", "1",
                   "0", "4294967296"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 1 1 16777216 1 0 1 0 4294967295 1"},
             Case{{"1", "70", "1", "0", "0", "0", "0.9", "1", "1", "1", "1", "0", "1", "1", "-5", "1", "0", "1", "0",
                   "1e20"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 4294967295 1"},
             Case{{"1", "70", "1", "0", "0", "0", "0.9", "1", "1", "1", "1", "0", "1", "1", "99.9", "1", "0", "1", "0",
                   "90001.5"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 1 1 99 1 0 1 0 90001 1"},
             // Past the 21st value nothing is read.
             Case{{"1", "70", "1", "0", "0", "0", "0.9", "1", "1", "1", "1", "0", "1", "1", "0", "1", "0", "1", "0", "0",
                   "0", "3", "garbage", "1"},
                  "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 0"},
         }) {
        // From values that are not the defaults, so that a missing position is seen to reset.
        Settings s;
        s.mouse_sensitivity = 2.5f;
        s.graphics = 3;
        s.show_fps = true;
        AudioSettings a;
        a.radio_station = 3;
        a.master_volume = 0.2f;
        settings::apply_values(c.tokens, s, a);
        EXPECT_EQ(line_of(s, a), c.line) << testing::PrintToString(c.tokens);
    }
}

TEST_F(SavesFolder, TheFileIsReadFromItsFirstSettingsLine) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        bool loaded;
        std::string_view line;
    };
    const std::string bad_utf8 = "settings 2\n\xFF\n";
    for (const Case& c : {
             Case{"no file", std::nullopt, false, ""},
             Case{"one value", "settings 2\n", true, "settings 2 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             Case{"no line end", "settings 2 80", true, "settings 2 80 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             Case{"tabs, runs of spaces and CRLF", "settings 2\t  80 \t 0.5\r\n", true,
                  "settings 2 80 0.5 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             Case{"the second line", "# my settings\nsettings 0.5\n", true,
                  "settings 0.5 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             Case{"the first of two", "settings 0.5\nsettings 3\n", true,
                  "settings 0.5 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
             Case{"the key and one space", "settings \n", true, kDefaultLine},
             Case{"a capital S", "Settings 2\n", false, ""},
             Case{"the key alone", "settings\n", false, ""},
             Case{"a tab after the key", "settings\t2\n", false, ""},
             Case{"indented", " settings 2\n", false, ""},
             Case{"not UTF-8", bad_utf8, false, ""},
             Case{"empty", "", false, ""},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saves_.dir);
        if (c.file) write_settings_file(*c.file);
        eng::LogCapture log;
        SettingsApp app(common::AppState::Loading);
        app.update();
        EXPECT_EQ(app.file().loaded, c.loaded);
        EXPECT_EQ(app.file().text, c.line);
        const std::string expect = c.loaded ? std::string(c.line) : std::string(kDefaultLine);
        EXPECT_EQ(line_of(app.settings(), app.audio()), expect);
        EXPECT_EQ(log.contains(eng::LogLevel::Info, "Settings from " + file().string()), c.loaded);
    }
}

TEST_F(SavesFolder, AnUnreadableFileKeepsTheDefaults) {
    fs::create_directories(file());  // a folder where the file should be
    eng::LogCapture log;
    SettingsApp app(common::AppState::Loading);
    app.update();
    EXPECT_FALSE(app.file().loaded);
    EXPECT_EQ(line_of(app.settings(), app.audio()), kDefaultLine);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(SavesFolder, ChangesAreWrittenOnlyWhilePlayingAndOnlyWhenTheLineChanges) {
    SettingsApp app(common::AppState::Loading);
    app.frames(2);
    app.audio().master_volume = 0.5f;  // while loading: never written
    app.frames(2);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(save::context().settings_line.copy(), "");

    app.set_state(common::AppState::Playing);
    app.frames(2);
    // The first run in play publishes the line unasked, but writes no file.
    EXPECT_FALSE(fs::exists(file()));
    const std::string playing_line = "settings 1 70 1 0 0 0 0.5 1 1 1 1 0 1 1 0 1 0 1 0 0 1";
    EXPECT_EQ(save::context().settings_line.copy(), playing_line + "\n");

    app.settings().field_of_view = 90.0f;
    app.update();
    const std::string changed = "settings 1 90 1 0 0 0 0.5 1 1 1 1 0 1 1 0 1 0 1 0 0 1";
    EXPECT_EQ(read_text(file()), changed + "\n");
    EXPECT_EQ(app.file().text, changed);
    EXPECT_EQ(save::context().settings_line.copy(), changed + "\n");

    // A change that leaves the line as it was writes nothing.
    fs::remove(file());
    app.settings().field_of_view = 90.0f;
    app.update();
    EXPECT_FALSE(fs::exists(file()));
    app.audio().radio_on = false;
    app.update();
    EXPECT_EQ(read_text(file()), "settings 1 90 1 0 0 0 0.5 1 1 0 1 0 1 1 0 1 0 1 0 0 1\n");
}

TEST_F(SavesFolder, ASavedFileComesBackAfterARestart) {
    {
        SettingsApp app;
        app.update();
        app.settings().graphics = 3;
        app.audio().music_volume = 0.3f;
        app.update();
    }
    SettingsApp again(common::AppState::Loading);
    again.update();
    EXPECT_TRUE(again.file().loaded);
    EXPECT_EQ(again.settings().graphics, 3);
    EXPECT_EQ(again.audio().music_volume, 0.3f);
}

TEST_F(SavesFolder, TheFileIsReplacedWholeNeverRewrittenInPlace) {
    write_settings_file("settings 2\n");
    // A second name for the old file: rewriting it in place would show there too.
    fs::create_hard_link(file(), saves_.root / "old.cfg");
    SettingsApp app(common::AppState::Loading);
    app.update();
    app.set_state(common::AppState::Playing);
    app.frames(2);
    app.settings().look = 3;
    app.update();
    EXPECT_EQ(read_text(file()), "settings 2 70 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 3 0 1\n");
    EXPECT_EQ(read_text(saves_.root / "old.cfg"), "settings 2\n");
    EXPECT_FALSE(fs::exists(saves_.dir / "settings.cfg.tmp"));
}

TEST_F(SavesFolder, AFailedWriteWarnsOnEveryChangeAndKeepsTheLastText) {
    // A saves folder whose parent is a file cannot be made, even for root.
    std::ofstream(saves_.root / "blocker") << "x";
    save::reset_context(saves_.root / "blocker" / "saves");
    eng::LogCapture log;
    SettingsApp app(common::AppState::Loading);
    app.update();
    app.set_state(common::AppState::Playing);
    app.frames(2);
    for (const float fov : {80.0f, 85.0f}) {
        app.settings().field_of_view = fov;
        app.update();
    }
    int warnings = 0;
    for (const eng::LogRecord& r : log.records())
        warnings += r.level == eng::LogLevel::Warn && r.text.starts_with("Could not save the settings: ");
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(app.file().text, "");
    // The line still reaches the save.
    EXPECT_EQ(save::context().settings_line.copy(), "settings 1 85 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1\n");
}

TEST_F(SavesFolder, ALoadedSavesLineIsAdoptedOnceWhenNoFileWasRead) {
    struct Case {
        const char* what;
        bool settings_file;
        bool save_has_line;
        std::string_view file_after;
    };
    const std::string adopted = "settings 2.5 100 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1\n";
    for (const Case& c : {Case{"adopted and written at once", false, true, adopted},
                          Case{"a settings file wins", true, true, "settings 0.5\n"},
                          Case{"a save without a line", false, false, ""}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saves_.dir);
        save::reset_context(saves_.dir);
        if (c.settings_file) write_settings_file("settings 0.5\n");
        SettingsApp app(common::AppState::Loading);
        save::LoadedSave loaded;
        if (c.save_has_line) loaded.save.settings = std::vector<std::string>{"2.5", "100"};
        app.insert_resource(loaded);
        app.update();
        app.set_state(common::AppState::Playing);
        app.frames(2);
        const std::string on_disk = fs::exists(file()) ? read_text(file()) : "";
        EXPECT_EQ(on_disk, c.file_after);
        const std::string published = save::context().settings_line.copy();
        EXPECT_EQ(published, line_of(app.settings(), app.audio()) + "\n");

        // Only once: a later change is kept, not overwritten by the save's line again.
        app.settings().field_of_view = 60.0f;
        app.frames(2);
        EXPECT_EQ(app.settings().field_of_view, 60.0f);
    }
}

TEST_F(SavesFolder, AnUnreadableLineKeepsEveryDefaultWithOneWarning) {
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::vector<std::string>> save_line;
        bool warned;
        std::string_view line;
    };
    for (const Case& c : {
             // Words among the numbers would shift the rest onto other settings.
             Case{"words among the numbers", "settings 2 hello world 7 8 9 1\n", std::nullopt, true, kDefaultLine},
             Case{"not-a-number", "settings 1 70 1 nan nan\n", std::nullopt, true, kDefaultLine},
             Case{"noise without a settings line", "\x01\x02 zzz 1 1 1\n", std::nullopt, true, kDefaultLine},
             Case{"not UTF-8", "settings 1 70 1 1 1\n\xff\n", std::nullopt, true, kDefaultLine},
             Case{"no file, a save's mangled line", "", std::vector<std::string>{"2", "x", "1", "1"}, true,
                  kDefaultLine},
             Case{"numbers only", "settings 2 70 1 1 1\n", std::nullopt, false,
                  "settings 2 70 1 1 1 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1"},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saves_.dir);
        save::reset_context(saves_.dir);
        if (!c.file.empty()) write_settings_file(c.file);
        eng::LogCapture log;
        SettingsApp app(common::AppState::Loading);
        if (c.save_line) {
            save::LoadedSave loaded;
            loaded.save.settings = c.save_line;
            app.insert_resource(loaded);
        }
        app.update();
        app.set_state(common::AppState::Playing);
        app.frames(3);
        EXPECT_EQ(line_of(app.settings(), app.audio()), c.line);
        std::size_t warnings = 0;
        for (const eng::LogRecord& r : log.records()) warnings += r.level == eng::LogLevel::Warn;
        EXPECT_EQ(warnings, c.warned ? 1u : 0u);
    }
}

TEST_F(SavesFolder, WithAnUnreadableFileTheLogSaysWhereTheSettingsCameFrom) {
    constexpr std::string_view kFromSave = "[settings] Settings from the world's save";
    constexpr std::string_view kDefaults = "[settings] Every setting stays at its default";
    struct Case {
        const char* what;
        std::string file;
        bool save_line;
        std::string_view told;  // nothing when nothing needs telling
        std::string_view line;
    };
    const std::string from_save = "settings 2.5 100 1 0 0 0 0.9 1 1 1 1 0 1 1 0 1 0 1 0 0 1";
    for (const Case& c : {Case{"garbage, the save's line is taken", "settings x y z\n", true, kFromSave, from_save},
                          Case{"garbage and no line in the save", "settings x y z\n", false, kDefaults, kDefaultLine},
                          Case{"a first start: no file, nothing to say", "", false, "", kDefaultLine}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saves_.dir);
        save::reset_context(saves_.dir);
        if (!c.file.empty()) write_settings_file(c.file);
        eng::LogCapture log;
        SettingsApp app(common::AppState::Loading);
        save::LoadedSave loaded;
        if (c.save_line) loaded.save.settings = std::vector<std::string>{"2.5", "100"};
        app.insert_resource(loaded);
        app.update();
        app.set_state(common::AppState::Playing);
        app.frames(2);
        EXPECT_EQ(line_of(app.settings(), app.audio()), c.line);
        EXPECT_EQ(log.contains(eng::LogLevel::Info, std::string(kFromSave)), c.told == kFromSave);
        EXPECT_EQ(log.contains(eng::LogLevel::Info, std::string(kDefaults)), c.told == kDefaults);
        for (const eng::LogRecord& r : log.records())
            EXPECT_EQ(r.text.find("stays at its default") != std::string::npos, r.text == kDefaults) << r.text;
    }
}

TEST_F(SavesFolder, ASoftwareRendererStartsAFirstGameAtFastAndSaysOnceThatItIsSlow) {
    struct Case {
        const char* what;
        bool software;
        std::optional<std::string> file;
        std::uint8_t graphics;
        std::string_view told;
    };
    constexpr std::string_view kStarts = "[settings] llvmpipe is a software renderer, and slow: graphics start at FAST";
    constexpr std::string_view kSuits = "[settings] llvmpipe is a software renderer, and slow: FAST graphics suit it best";
    for (const Case& c : {Case{"a first start", true, std::nullopt, 0, kStarts},
                          Case{"the player chose PRETTY", true, "settings 1 70 1 0 0 0 0.9 1 1 1 1 0 2\n", 2, kSuits},
                          Case{"a graphics card", false, std::nullopt, 1, ""}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saves_.dir);
        save::reset_context(saves_.dir);
        if (c.file) write_settings_file(*c.file);
        eng::LogCapture log;
        SettingsApp app(common::AppState::Loading);
        app.update();  // the settings file is read at start-up, before the first frame is drawn
        app.insert_resource(eng::RendererInfo{"llvmpipe", c.software});
        app.frames(3);
        EXPECT_EQ(app.settings().graphics, c.graphics);
        std::size_t said = 0;
        for (const eng::LogRecord& r : log.records()) said += r.text.find("software renderer") != std::string::npos;
        EXPECT_EQ(said, c.told.empty() ? 0u : 1u) << "once";
        if (!c.told.empty()) {
            EXPECT_TRUE(log.contains(eng::LogLevel::Warn, std::string(c.told)));
        }
    }
}

TEST(SettingsRows, LabelsShowEachValue) {
    Settings s;
    AudioSettings a;
    struct Case {
        std::uint8_t row;
        std::function<void()> set;
        std::string_view label;
    };
    const Case cases[] = {
        {1, [&] { a.master_volume = 0.9f; }, "90%"},
        {2, [&] { a.music_volume = 0.0f; }, "0%"},
        {3, [&] { a.effects_volume = 1.0f; }, "100%"},
        {4, [&] { s.mouse_sensitivity = 1.0f; }, "1.0x"},
        {4, [&] { s.mouse_sensitivity = 2.5f; }, "2.5x"},
        {5, [&] { s.field_of_view = 75.0f; }, "75 deg"},
        {6, [&] { s.screen_shake = 0.25f; }, "25%"},
        {7, [&] { s.reduced_motion = true; }, "ON"},
        {8, [&] { s.invert_mouse_y = false; }, "OFF"},
        {9, [&] { s.show_fps = true; }, "ON"},
        {10, [&] { s.guide_arrow = true; }, "ON"},
        {11, [&] { s.graphics = 0; }, "FAST"},
        {11, [&] { s.graphics = 2; }, "PRETTY"},
        {11, [&] { s.graphics = 9; }, "GORGEOUS"},
        {12, [&] { s.traffic = 1; }, "DORVEL"},
        {12, [&] { s.traffic = 200; }, "BUSY"},
        {13, [&] { s.island_memory = 0; }, "SHORT"},
        {13, [&] { s.island_memory = 5; }, "FOREVER"},
        {14, [&] { s.seasons = false; }, "OFF"},
        {15, [&] { s.look = 1; }, "GOLDEN HOUR"},
        {15, [&] { s.look = 9; }, "NOIR"},
        {16, [&] { s.ask_for_updates = true; }, "ON"},
        {0, [] { difficulty::set_level(0); }, "EASY"},
        {0, [] { difficulty::set_level(2); }, "HARD"},
        {0, [] { difficulty::set_level(1); }, "DORVEL"},
        {0, [] { difficulty::set_level(7); }, "DORVEL"},
        {200, [] { difficulty::set_level(2); }, "HARD"},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(settings::value_label(c.row, s, a), c.label) << int(c.row);
    }
    difficulty::set_level(1);
}

// One page, one word for the middle choice: every named row says the island's own word for it,
// read from the stored number the save keeps.
TEST(SettingsRows, NamedRowsShowTheirWordForEveryStoredValue) {
    struct Case {
        std::uint8_t row;
        std::vector<std::string_view> words;  // by stored value 0, 1, ...
    };
    const Case cases[] = {
        {0, {"EASY", "DORVEL", "HARD"}},
        {12, {"LIGHT", "DORVEL", "BUSY"}},
        {13, {"SHORT", "DORVEL", "FOREVER"}},
        {15, {"DORVEL", "GOLDEN HOUR", "POSTCARD", "NOIR", "OLD PHOTO", "TOY BOX"}},
    };
    for (const Case& c : cases) {
        for (std::size_t v = 0; v < c.words.size(); ++v) {
            Settings s;
            AudioSettings a;
            const auto stored = static_cast<std::uint8_t>(v);
            if (c.row == 0) difficulty::set_level(stored);
            if (c.row == 12) s.traffic = stored;
            if (c.row == 13) s.island_memory = stored;
            if (c.row == 15) s.look = stored;
            EXPECT_EQ(settings::value_label(c.row, s, a), c.words[v]) << int(c.row) << " at " << v;
        }
    }
    // The defaults a new save starts from are the middle words.
    difficulty::set_level(1);
    const Settings fresh;
    const AudioSettings a;
    for (const std::uint8_t row : {0, 12, 13, 15}) EXPECT_EQ(settings::value_label(row, fresh, a), "DORVEL") << int(row);
}

TEST(SettingsRows, StepsMoveRoundClampAndWrap) {
    struct Case {
        const char* what;
        std::uint8_t row;
        std::int8_t step;
        std::function<void(Settings&, AudioSettings&)> before;
        std::string_view label;
    };
    const Case cases[] = {
        {"volume up to full", 1, 1, [](Settings&, AudioSettings& a) { a.master_volume = 0.9f; }, "100%"},
        {"volume stays full", 1, 1, [](Settings&, AudioSettings& a) { a.master_volume = 1.0f; }, "100%"},
        {"volume down past zero", 2, -3, [](Settings&, AudioSettings& a) { a.music_volume = 0.2f; }, "0%"},
        {"volume snaps to hundredths", 3, 1, [](Settings&, AudioSettings& a) { a.effects_volume = 0.333f; }, "43%"},
        {"sensitivity floor", 4, -5, [](Settings& s, AudioSettings&) { s.mouse_sensitivity = 0.5f; }, "0.2x"},
        {"sensitivity top", 4, 5, [](Settings& s, AudioSettings&) { s.mouse_sensitivity = 2.9f; }, "3.0x"},
        {"field of view up", 5, 1, [](Settings& s, AudioSettings&) { s.field_of_view = 70.0f; }, "75 deg"},
        {"field of view top", 5, 10, [](Settings& s, AudioSettings&) { s.field_of_view = 100.0f; }, "110 deg"},
        {"shake by quarters", 6, -1, [](Settings& s, AudioSettings&) { s.screen_shake = 1.0f; }, "75%"},
        {"a toggle ignores the step", 7, -4, [](Settings& s, AudioSettings&) { s.reduced_motion = false; }, "ON"},
        {"fps toggles", 9, 1, [](Settings& s, AudioSettings&) { s.show_fps = true; }, "OFF"},
        {"graphics stays GORGEOUS", 11, 1, [](Settings& s, AudioSettings&) { s.graphics = 3; }, "GORGEOUS"},
        {"graphics down", 11, -1, [](Settings& s, AudioSettings&) { s.graphics = 3; }, "PRETTY"},
        {"traffic floor", 12, -2, [](Settings& s, AudioSettings&) { s.traffic = 1; }, "LIGHT"},
        {"memory top", 13, 3, [](Settings& s, AudioSettings&) { s.island_memory = 0; }, "FOREVER"},
        {"seasons toggle", 14, 1, [](Settings& s, AudioSettings&) { s.seasons = true; }, "OFF"},
        {"look wraps down", 15, -1, [](Settings& s, AudioSettings&) { s.look = 0; }, "TOY BOX"},
        {"look wraps up", 15, 1, [](Settings& s, AudioSettings&) { s.look = 5; }, "DORVEL"},
        {"look far down", 15, -127, [](Settings& s, AudioSettings&) { s.look = 2; }, "GOLDEN HOUR"},
        {"updates toggle", 16, 1, [](Settings& s, AudioSettings&) { s.ask_for_updates = true; }, "OFF"},
    };
    for (const Case& c : cases) {
        Settings s;
        AudioSettings a;
        c.before(s, a);
        settings::adjust_setting(c.row, c.step, s, a);
        EXPECT_EQ(settings::value_label(c.row, s, a), c.label) << c.what;
    }
    Settings s;
    AudioSettings a;
    a.master_volume = 0.9f;
    settings::adjust_setting(1, 1, s, a);
    EXPECT_EQ(a.master_volume, 1.0f);  // exactly, not a hair beside it

    for (const auto& [from, step, to] : {std::tuple{1, 1, 2}, {2, 1, 2}, {0, -1, 0}, {2, -2, 0}, {1, -1, 0}}) {
        difficulty::set_level(static_cast<std::uint8_t>(from));
        settings::adjust_setting(0, static_cast<std::int8_t>(step), s, a);
        EXPECT_EQ(difficulty::level(), to) << from << " " << step;
    }
    difficulty::set_level(7);  // stored as 1
    settings::adjust_setting(99, 1, s, a);
    EXPECT_EQ(difficulty::level(), 2);
    difficulty::set_level(1);
}

namespace {

// The settings plugin playing from the levels given, with a main camera spawned as the rig
// spawns it (grading, no multisampling component of its own). No earlier app's file is read.
struct GraphicsApp : SettingsApp {
    explicit GraphicsApp(std::uint8_t graphics, std::uint8_t look = 0) {
        fs::remove_all(save::context().saves_dir);
        settings().graphics = graphics;
        settings().look = look;
        init_resource<eng::DirectionalLightShadowMap>();
        camera = world().spawn(common::MainCamera{}, eng::Camera{}, eng::Camera3d{}, eng::ColorGrading{});
    }
    template <typename C>
    bool camera_has() {
        return world().get<C>(camera) != nullptr;
    }
    const eng::VisibilityRange& range(eng::Entity e) { return *world().get<eng::VisibilityRange>(e); }
    eng::Entity camera;
};

eng::VisibilityRange band(float a, float b, float c, float d) {
    eng::VisibilityRange r;
    r.start_begin = a;
    r.start_end = b;
    r.end_begin = c;
    r.end_end = d;
    r.use_aabb = true;
    return r;
}

void expect_band(const eng::VisibilityRange& r, float a, float b, float c, float d) {
    EXPECT_FLOAT_EQ(r.start_begin, a);
    EXPECT_FLOAT_EQ(r.start_end, b);
    EXPECT_FLOAT_EQ(r.end_begin, c);
    EXPECT_FLOAT_EQ(r.end_end, d);
    EXPECT_TRUE(r.use_aabb);
}

}  // namespace

TEST_F(SavesFolder, GorgeousCameraEffectsComeAndGoWithTheirLevel) {
    {
        GraphicsApp app(3);
        app.update();
        ASSERT_TRUE(app.camera_has<eng::Msaa>());
        EXPECT_EQ(app.world().get<eng::Msaa>(app.camera)->samples, 1);
        EXPECT_TRUE(app.camera_has<eng::TemporalAntiAliasing>());
        ASSERT_TRUE(app.camera_has<eng::ScreenSpaceAmbientOcclusion>());
        EXPECT_EQ(app.world().get<eng::ScreenSpaceAmbientOcclusion>(app.camera)->quality, eng::SsaoQuality::Medium);
        EXPECT_FLOAT_EQ(app.world().get<eng::ScreenSpaceAmbientOcclusion>(app.camera)->constant_object_thickness, 0.25f);

        app.settings().graphics = 1;
        app.frames(2);
        EXPECT_FALSE(app.camera_has<eng::TemporalAntiAliasing>());
        EXPECT_FALSE(app.camera_has<eng::ScreenSpaceAmbientOcclusion>());
        EXPECT_EQ(app.world().get<eng::Msaa>(app.camera)->samples, 4);
    }
    for (const std::uint8_t start : {0, 1, 2}) {
        GraphicsApp app(start);
        app.update();
        // Below GORGEOUS the camera keeps what it was spawned with, also when moving between them.
        EXPECT_FALSE(app.camera_has<eng::Msaa>()) << int(start);
        app.settings().graphics = static_cast<std::uint8_t>(2 - start);
        app.frames(2);
        EXPECT_FALSE(app.camera_has<eng::Msaa>()) << int(start);
        EXPECT_FALSE(app.camera_has<eng::TemporalAntiAliasing>()) << int(start);
    }
}

TEST_F(SavesFolder, SunLightsTakeTheLevelsShadowsAlsoWhenSpawnedLater) {
    GraphicsApp app(0);
    const eng::Entity early = app.world().spawn(sky::SunLight{}, eng::DirectionalLight{});
    app.update();
    const eng::CascadeShadowConfig* c = app.world().get<eng::CascadeShadowConfig>(early);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->num_cascades, 2u);
    EXPECT_FLOAT_EQ(c->maximum_distance, 140.0f);
    EXPECT_FLOAT_EQ(c->first_cascade_far_bound, 18.0f);
    EXPECT_FLOAT_EQ(c->minimum_distance, 0.3f);
    EXPECT_FLOAT_EQ(c->overlap_proportion, 0.25f);
    EXPECT_EQ(app.world().resource<eng::DirectionalLightShadowMap>()->size, 2048u);

    app.settings().graphics = 3;
    app.update();
    EXPECT_EQ(app.world().get<eng::CascadeShadowConfig>(early)->num_cascades, 4u);
    EXPECT_FLOAT_EQ(app.world().get<eng::CascadeShadowConfig>(early)->maximum_distance, 560.0f);
    EXPECT_EQ(app.world().resource<eng::DirectionalLightShadowMap>()->size, 4096u);

    // A sun that arrives while the level stands still, with a configuration of its own.
    eng::CascadeShadowConfig own;
    own.maximum_distance = 9.0f;
    const eng::Entity late = app.world().spawn(sky::SunLight{}, eng::DirectionalLight{}, own);
    app.frames(2);
    EXPECT_FLOAT_EQ(app.world().get<eng::CascadeShadowConfig>(late)->maximum_distance, 560.0f);
    EXPECT_FLOAT_EQ(app.world().get<eng::CascadeShadowConfig>(late)->first_cascade_far_bound, 26.0f);
}

TEST_F(SavesFolder, ASoftwareRendererDrawsFittedLevelsUnlessTheStandardOnesAreAskedFor) {
    struct Case {
        const char* what;
        bool software;
        bool standard;  // StandardLevels there
        bool fitted;
    };
    for (const Case& c : {Case{"a graphics card", false, false, false}, Case{"a software renderer", true, false, true},
                          Case{"a software renderer kept standard", true, true, false}}) {
        SCOPED_TRACE(c.what);
        for (const std::uint8_t graphics : {0, 1, 2}) {
            GraphicsApp app(graphics);
            app.insert_resource(eng::RendererInfo{"llvmpipe", c.software});
            if (c.standard) app.insert_resource(settings::StandardLevels{});
            app.world().insert(app.camera, eng::Bloom{});
            eng::DirectionalLight light;
            light.shadows = true;
            const eng::Entity sun = app.world().spawn(sky::SunLight{}, light);
            const eng::Entity tree = app.world().spawn(band(0, 0, 100, 200));
            app.update();
            // A first start on a software renderer begins at FAST; the player picks again.
            app.settings().graphics = graphics;
            app.frames(2);
            const bool fitted = c.fitted && graphics < 2;
            const settings::GraphicsLevel& level =
                fitted ? settings::software_graphics_level(graphics) : settings::graphics_level(graphics);
            EXPECT_EQ(app.world().get<eng::CascadeShadowConfig>(sun)->num_cascades, level.cascades) << int(graphics);
            EXPECT_EQ(app.world().resource<eng::DirectionalLightShadowMap>()->size, level.shadow_map_size);
            EXPECT_EQ(app.world().get<eng::DirectionalLight>(sun)->shadows, level.cascades > 0) << int(graphics);
            EXPECT_FLOAT_EQ(app.range(tree).end_end, 200.0f * level.range_factor) << int(graphics);
            const eng::Msaa* msaa = app.world().get<eng::Msaa>(app.camera);
            EXPECT_EQ(msaa ? std::optional<std::uint8_t>(msaa->samples) : std::nullopt,
                      fitted ? std::optional<std::uint8_t>(1) : std::nullopt)
                << int(graphics);
            EXPECT_EQ(app.camera_has<eng::Bloom>(), !fitted) << int(graphics);
            EXPECT_EQ(app.world().resource<settings::GraphicsFit>()->software, fitted) << int(graphics);
            const eng::RenderScale* scale = app.world().get<eng::RenderScale>(app.camera);
            EXPECT_EQ(scale != nullptr, fitted) << int(graphics);
            if (scale) {
                EXPECT_GT(scale->factor, 0.25f);
                EXPECT_LT(scale->factor, 1.0f);
            }
        }
    }
    // The fitted levels draw less than the standard ones, and never more samples or cascades.
    for (const std::uint8_t graphics : {0, 1}) {
        const settings::GraphicsLevel& fit = settings::software_graphics_level(graphics);
        const settings::GraphicsLevel& standard = settings::graphics_level(graphics);
        EXPECT_EQ(fit.label, standard.label);
        EXPECT_LT(fit.range_factor, standard.range_factor);
        EXPECT_LT(fit.cascades, standard.cascades);
        EXPECT_LT(fit.shadow_map_size, standard.shadow_map_size);
    }
    EXPECT_EQ(&settings::software_graphics_level(3), &settings::graphics_level(3));
}

TEST_F(SavesFolder, MovingBetweenFittedAndStandardLevelsGivesTheCameraItsOwnBack) {
    GraphicsApp app(2);
    eng::Bloom own;
    own.intensity = 0.12f;
    own.max_mip_dimension = 512;
    app.world().insert(app.camera, own);
    eng::DirectionalLight light;
    light.shadows = true;
    const eng::Entity sun = app.world().spawn(sky::SunLight{}, light);
    app.update();
    // Known only from the first frame drawn: the level in play is fitted then.
    app.insert_resource(eng::RendererInfo{"llvmpipe", true});
    struct Step {
        std::uint8_t graphics;
        std::optional<std::uint8_t> samples;  // none: the camera's own default
        bool bloom, taa, shadows;
    };
    // PRETTY and GORGEOUS are the graphics card's; from GORGEOUS the camera keeps the four
    // samples that level leaves, as it does on a graphics card.
    for (const Step& s : {Step{0, 1, false, false, false}, Step{2, std::nullopt, true, false, true},
                          Step{1, 1, false, false, true}, Step{0, 1, false, false, false}, Step{3, 1, true, true, true},
                          Step{1, 1, false, false, true}, Step{2, 4, true, false, true}, Step{0, 1, false, false, false}}) {
        app.settings().graphics = s.graphics;
        app.frames(2);
        SCOPED_TRACE(int(s.graphics));
        const eng::Msaa* msaa = app.world().get<eng::Msaa>(app.camera);
        EXPECT_EQ(msaa ? std::optional<std::uint8_t>(msaa->samples) : std::nullopt, s.samples);
        ASSERT_EQ(app.camera_has<eng::Bloom>(), s.bloom);
        if (s.bloom) {
            EXPECT_FLOAT_EQ(app.world().get<eng::Bloom>(app.camera)->intensity, 0.12f);
            EXPECT_EQ(app.world().get<eng::Bloom>(app.camera)->max_mip_dimension, 512u);
        }
        EXPECT_EQ(app.camera_has<eng::TemporalAntiAliasing>(), s.taa);
        EXPECT_EQ(app.camera_has<eng::ScreenSpaceAmbientOcclusion>(), s.taa);
        EXPECT_EQ(app.world().get<eng::DirectionalLight>(sun)->shadows, s.shadows);
        // The fitted levels are those drawn with one sample.
        EXPECT_EQ(app.camera_has<eng::RenderScale>(), s.graphics < 2);
    }
    // A camera that comes while FAST stands is fitted as well; asking for the standard levels
    // gives both cameras theirs back.
    const eng::Entity late = app.world().spawn(common::MainCamera{}, eng::Camera{}, eng::Camera3d{}, own);
    app.frames(2);
    EXPECT_FALSE(app.world().get<eng::Bloom>(late));
    EXPECT_EQ(app.world().get<eng::Msaa>(late)->samples, 1);
    app.insert_resource(settings::StandardLevels{});
    app.frames(2);
    for (const eng::Entity camera : {app.camera, late}) {
        ASSERT_TRUE(app.world().get<eng::Bloom>(camera));
        EXPECT_FLOAT_EQ(app.world().get<eng::Bloom>(camera)->intensity, 0.12f);
        EXPECT_FALSE(app.world().get<settings::KeptEffects>(camera));
    }
    EXPECT_EQ(app.world().get<eng::Msaa>(app.camera)->samples, 4);  // GORGEOUS's, from before
    EXPECT_FALSE(app.world().get<eng::Msaa>(late));
    EXPECT_FALSE(app.world().get<eng::RenderScale>(late));
    EXPECT_TRUE(app.world().get<eng::DirectionalLight>(sun)->shadows);
    EXPECT_EQ(app.world().get<eng::CascadeShadowConfig>(sun)->num_cascades, 2u);
}

TEST_F(SavesFolder, VisibilityRangesScaleFromTheirOwnBaseWithoutCompounding) {
    GraphicsApp app(0);
    const eng::Entity early = app.world().spawn(band(10, 20, 100, 200));
    app.update();
    app.update();
    expect_band(app.range(early), 6, 12, 60, 120);
    ASSERT_TRUE(app.world().get<settings::BaseRange>(early));

    // Spawned while the level stands: scaled by the current factor once, then left alone.
    const eng::Entity tree = app.world().spawn(band(0, 0, 300, 350));
    app.frames(3);
    expect_band(app.range(tree), 0, 0, 180, 210);

    app.settings().graphics = 2;
    app.update();
    expect_band(app.range(early), 10, 20, 100, 200);
    expect_band(app.range(tree), 0, 0, 300, 350);
    app.settings().graphics = 0;
    app.update();
    expect_band(app.range(early), 6, 12, 60, 120);
    expect_band(app.range(tree), 0, 0, 180, 210);
    app.settings().graphics = 9;  // counts as GORGEOUS
    app.update();
    expect_band(app.range(tree), 0, 0, 375, 437.5f);
}

TEST_F(SavesFolder, TheLookGradesTheMainCameraOnceItExists) {
    struct Case {
        std::uint8_t look;
        float exposure, post_saturation, shadows_contrast, midtones_contrast, highlights_gain;
    };
    for (const Case& c : {Case{0, 0.0f, 1.1f, 1.0f, 1.04f, 1.0f}, Case{3, -0.05f, 0.0f, 1.2f, 1.25f, 1.08f},
                          Case{11, 0.18f, 1.6f, 1.0f, 0.9f, 1.0f}}) {
        SettingsApp app;
        app.update();
        app.settings().look = c.look;
        app.update();  // no camera yet: nothing to grade, nothing remembered
        const eng::Entity cam = app.world().spawn(common::MainCamera{}, eng::ColorGrading{});
        app.update();
        const eng::ColorGrading& g = *app.world().get<eng::ColorGrading>(cam);
        EXPECT_FLOAT_EQ(g.exposure, c.exposure) << int(c.look);
        EXPECT_FLOAT_EQ(g.post_saturation, c.post_saturation) << int(c.look);
        EXPECT_FLOAT_EQ(g.shadows.contrast, c.shadows_contrast) << int(c.look);
        EXPECT_FLOAT_EQ(g.midtones.contrast, c.midtones_contrast) << int(c.look);
        EXPECT_FLOAT_EQ(g.highlights.gain, c.highlights_gain) << int(c.look);
        EXPECT_EQ(g.midtones_range, glm::vec2(0.2f, 0.7f));
        EXPECT_FLOAT_EQ(g.shadows.gain, 1.0f);
        EXPECT_FLOAT_EQ(g.highlights.lift, 0.0f);
    }
    // The game camera's own grading is the DORVEL look, so that look changes no picture.
    const eng::ColorGrading normal = settings::look_grading(0);
    EXPECT_FLOAT_EQ(normal.post_saturation, 1.1f);
    EXPECT_FLOAT_EQ(normal.midtones.saturation, 1.04f);

    SettingsApp app;
    const eng::Entity cam = app.world().spawn(common::MainCamera{}, eng::ColorGrading{});
    app.update();
    app.settings().look = 4;
    app.update();
    EXPECT_FLOAT_EQ(app.world().get<eng::ColorGrading>(cam)->temperature, 0.09f);
    // Written once per change, not every frame.
    app.world().get_mut<eng::ColorGrading>(cam)->temperature = 0.5f;
    app.frames(2);
    EXPECT_FLOAT_EQ(app.world().get<eng::ColorGrading>(cam)->temperature, 0.5f);
}

TEST_F(SavesFolder, TheFrameCounterShowsOnlyWhenAskedAndRefreshesFourTimesASecond) {
    SettingsApp app;
    app.insert_resource(eng::FrameTimeDiagnostics{});
    app.add_systems(eng::First, eng::system("count_frames", [](eng::ResMut<eng::FrameTimeDiagnostics> d) {
                        d->frame_count += 1;
                        d->smoothed_fps += 1.0;
                    }));
    app.update();
    auto counter = [&] {
        auto q = app.world().query<const eng::ui::Node&, const eng::ui::Text&, eng::With<settings::FpsText>>();
        EXPECT_EQ(q.count(), 1u);
        const auto found = q.single();
        return std::pair{std::get<0>(*found).display, std::get<1>(*found).text};
    };
    EXPECT_EQ(counter().first, eng::ui::Display::None);
    app.frames(10);
    EXPECT_EQ(counter().second, "");

    app.settings().show_fps = true;
    app.update();
    EXPECT_EQ(counter().first, eng::ui::Display::Flex);
    EXPECT_EQ(counter().second, "12 FPS");
    // 16 ms frames: a new figure at most every 0.25 s of game time.
    int changes = 0;
    std::string last = counter().second;
    for (int i = 0; i < 62; ++i) {
        app.update();
        if (counter().second != last) ++changes, last = counter().second;
    }
    EXPECT_EQ(changes, 3);
    // While the game clock stands still the figure does too.
    app.world().resource_mut<eng::VirtualTime>()->pause();
    const std::string held = counter().second;
    app.frames(40);
    EXPECT_EQ(counter().second, held);

    app.settings().show_fps = false;
    app.update();
    EXPECT_EQ(counter().first, eng::ui::Display::None);
}
