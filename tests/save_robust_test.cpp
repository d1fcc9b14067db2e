// Saves that come back broken, and writers that die halfway: nothing crashes, nothing is
// half-written, and the old world survives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "economy/economy.h"
#include "engine/log.h"
#include "save/save.h"
#include "save/text.h"
#include "sky/sky.h"
#include "support/layout.h"
#include "support/saves.h"
#include "terrain/terrain.h"

namespace {

constexpr std::uint64_t kRobustSeed = 99;

// A save with a little of everything, in the writer's own words.
std::string fixture() {
    economy::Stats stats;
    stats.owned = {0, 5, 12};
    stats.tuning[5] = {1, 2, 3, 1};
    stats.races = {1.5f, 2.5f};
    stats.fame = 40.0f;
    const std::vector<terrain::Crater> craters{{{-960.0f, 0.0f, -960.0f}, 6.0f, 1.0f},
                                               {{-930.0f, 0.0f, -940.0f}, 3.0f, 2.0f}};
    save::SaveState state;
    state.seed = kRobustSeed;
    state.gen = 2;
    state.stats = &stats;
    state.time = 0.5f;
    state.player = glm::vec3(1.0f, 2.0f, 3.0f);
    state.craters = &craters;
    state.removed_trees = {1, 2, 3};
    state.damaged = {{4, {1, 2}}};
    state.placed = {{2, {1, 1, 1}, 0.5f}};
    save::context().settings_line.publish("settings 1 2 3\n");
    return save::save_text(state);
}

// Puts `text` where the loader looks, without the atomic writer's flush: thousands of these run.
void put(const test::TempSaves& saves, const std::string& text) {
    std::ofstream(saves.path("quillmoor.sav"), std::ios::binary | std::ios::trunc) << text;
}

// Reads and applies what is there, then holds the island and the player's state to what
// must never come out of a save.
void load_and_check(const std::string& text, const std::string& what) {
    auto parsed = save::parse_save_text(text);
    worldgen::IslandLayout world = test::flat_layout(65, 65, 2.0f);
    world.seed = kRobustSeed;
    terrain::TerrainEdits edits;
    economy::Stats stats;
    sky::TimeOfDay clock;
    voxel::StructureEdits structures;
    const auto loaded = save::apply_loaded_save(world, edits, stats, clock, structures);
    ASSERT_EQ(parsed.has_value(), loaded.has_value()) << what;
    for (const terrain::Crater& c : edits.craters) {
        ASSERT_TRUE(std::isfinite(c.centre.x) && std::isfinite(c.centre.z)) << what;
        ASSERT_TRUE(c.radius > 0.0f && c.radius <= 100.0f && c.depth >= 0.0f && c.depth <= 100.0f) << what;
    }
    for (float h : world.heights) ASSERT_TRUE(std::isfinite(h)) << what;
    ASSERT_TRUE(std::isfinite(clock.time) && clock.time >= 0.0f && clock.time < 1.0f) << what;
    ASSERT_LE(stats.upgrade_level, 5u) << what;
    ASSERT_TRUE(stats.fame >= 0.0f && stats.fame <= 100.0f) << what;
    ASSERT_TRUE(stats.standing >= -100.0f && stats.standing <= 100.0f) << what;
    ASSERT_LE(stats.rank, economy::kMaxRank) << what;
    for (std::uint8_t kind : stats.owned) ASSERT_LE(kind, 28) << what;
}

// Every value token of the fixture replaced by `value`, one line at a time.
std::vector<std::string> each_value_as(const std::string& text, const std::string& value) {
    std::vector<std::string> out;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        const std::size_t end = text.find('\n', line_start);
        const std::string line = text.substr(line_start, end - line_start);
        const std::size_t space = line.find(' ');
        if (line_start > 0 && space != std::string::npos && !line.starts_with("name ")) {
            std::string changed = line.substr(0, space);
            std::size_t i = space;
            while (i < line.size()) {
                const std::size_t next = line.find(' ', i + 1);
                changed += ' ' + value;
                i = next == std::string::npos ? line.size() : next;
            }
            out.push_back(text.substr(0, line_start) + changed + text.substr(end));
        }
        line_start = end + 1;
    }
    return out;
}

}  // namespace

TEST(SaveRobust, BrokenTextsNeitherCrashNorBendTheIsland) {
    test::TempSaves saves;
    std::filesystem::create_directories(saves.dir);
    const std::string good = fixture();
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t n = 0; n <= good.size(); ++n) texts.emplace_back(good.substr(0, n), "prefix " + std::to_string(n));
    for (std::size_t i = 0; i < good.size(); i += 3) {
        for (const unsigned char flip : {0x01, 0x20, 0x80, 0xff}) {
            std::string t = good;
            t[i] = static_cast<char>(static_cast<unsigned char>(t[i]) ^ flip);
            texts.emplace_back(t, "flip " + std::to_string(flip) + " at " + std::to_string(i));
        }
    }
    for (const std::string& bad : {std::string("\xff"), std::string("\xc3"), std::string("\xed\xa0\x80"),
                                  std::string(1, '\0'), std::string("\0\0\0", 3)}) {
        for (std::size_t at : {std::size_t(0), std::size_t(20), good.size() / 2, good.size()}) {
            std::string t = good;
            t.insert(at, bad);
            texts.emplace_back(t, "inserted bytes at " + std::to_string(at));
        }
    }
    std::string crlf;
    for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    texts.emplace_back(crlf, "CRLF");
    texts.emplace_back(good + "crater 1 2 3 " + std::string(1 << 20, '9') + " 4\n", "a 1 MB number");
    texts.emplace_back(good + "trees " + std::string(1 << 20, ' ') + "5\n", "a 1 MB run of spaces");
    texts.emplace_back(good + "owned" + std::string(1 << 20, 'x') + "\n", "a 1 MB key");
    for (const std::string value : {"340282366920938463463374607431768211456", "18446744073709551616",
                                    "4294967296", "256", "-1", "-9223372036854775809", "1e39", "1e309", "-1e309",
                                    "nan", "-nan", "inf", "-inf", "-0", "1e-46"})
        for (std::string& t : each_value_as(good, value)) texts.emplace_back(std::move(t), "every value " + value);

    std::size_t parsed = 0;
    for (const auto& [text, what] : texts) {
        put(saves, text);
        load_and_check(text, what);
        if (HasFatalFailure()) return;
        parsed += save::parse_save_text(text).has_value();
    }
    EXPECT_GT(parsed, texts.size() / 2) << "most damage stays within a line";
    // The whole fixture still loads its craters, clock and position.
    put(saves, crlf);
    EXPECT_EQ(save::parse_save_text(crlf)->craters.size(), 2u);
    EXPECT_EQ(save::parse_save_text(crlf)->player, glm::vec3(1, 2, 3));
}

TEST(SaveRobust, AWriterKilledAtAnyMomentLeavesAWholeFile) {
    test::TempSaves saves;
    // Two big saves that differ all through: any mix of them would show.
    std::string a = "QUILLMOOR_SAVE 1\nseed 1\n", b = "QUILLMOOR_SAVE 1\nseed 2\n";
    for (int i = 0; i < 40'000; ++i) {
        a += "trees 1111111\n";
        b += "trees 2222222\n";
    }
    const std::string old = "QUILLMOOR_SAVE 1\nseed 0\n";
    saves.write("quillmoor.sav", old);
    for (const int micros : {0, 20, 100, 300, 700, 1500, 3000, 6000, 12000, 25000}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) (void)save::write_save_text(i % 2 ? b : a);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string now = saves.read("quillmoor.sav");
        EXPECT_TRUE(now == old || now == a || now == b) << "killed after " << micros << " us: " << now.size()
                                                        << " bytes";
        // The next save goes through whatever the dead writer left behind.
        const std::string next = "QUILLMOOR_SAVE 1\nseed " + std::to_string(micros) + "\n";
        ASSERT_TRUE(save::write_save_text(next).ok());
        EXPECT_EQ(save::parse_save()->seed, static_cast<std::uint64_t>(micros));
        saves.write("quillmoor.sav", old);
    }
}

TEST(SaveRobust, AnUnreadableWorldIsKeptAsideAndNeverSavedOver) {
    {
        test::TempSaves saves;
        saves.write("quillmoor.sav", "QUILLMOOR SAVE with a typo\nmoney 1000000\n");
        saves.write("quillmoor.sav.bak", "QUILLMOOR_SAVE 1\nmoney 5\n");
        eng::LogCapture log;
        const auto notice = save::recover_world();
        ASSERT_TRUE(notice);
        EXPECT_FALSE(saves.exists("quillmoor.sav"));
        std::string kept;
        for (const auto& e : std::filesystem::directory_iterator(saves.dir))
            if (e.path().filename().string().starts_with("quillmoor.sav.unreadable-")) kept = e.path().filename();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(saves.read(kept), "QUILLMOOR SAVE with a typo\nmoney 1000000\n");
        EXPECT_EQ(*notice, "Your save could not be read, so this is a fresh island. The old file is kept as " + kept +
                               ".");
        EXPECT_TRUE(log.contains(eng::LogLevel::Warn, kept));
        // The fresh island's first save leaves the good backup alone and never lists the kept file.
        ASSERT_TRUE(save::write_save(save::SaveState{}).ok());
        EXPECT_EQ(saves.read("quillmoor.sav.bak"), "QUILLMOOR_SAVE 1\nmoney 5\n");
        EXPECT_EQ(save::list_slots().size(), 1u);
    }
    {
        test::TempSaves saves;
        EXPECT_FALSE(save::recover_world()) << "no file: nothing to keep";
        saves.write("quillmoor.sav", "QUILLMOOR_SAVE 1\nseed 5\ngen 2\nname Island 2\ndifficulty 1\n");
        EXPECT_FALSE(save::recover_world()) << "a new world's file stays";
        EXPECT_TRUE(saves.exists("quillmoor.sav"));
    }
    {
        // A path so long that no longer name for it exists: the file cannot be moved.
        test::TempSaves saves;
        std::filesystem::path deep = saves.root;
        // The world file and its ".tmp" fit under the 4096-byte limit; ".unreadable-" and a time do not.
        constexpr std::size_t kLength = 4070;
        while (deep.string().size() + 1 < kLength)
            deep /= std::string(std::min<std::size_t>(200, kLength - deep.string().size() - 1), 'd');
        std::filesystem::create_directories(deep);
        save::reset_context(deep);
        ASSERT_LT((deep / "quillmoor.sav").string().size(), 4096u);
        ASSERT_TRUE(eng::os::write_file_atomic(deep / "quillmoor.sav", "not a save").ok());
        eng::LogCapture log;
        EXPECT_FALSE(save::recover_world());
        EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "this run will not save over it"));
        EXPECT_FALSE(save::write_save(save::SaveState{}).ok());
        EXPECT_EQ(*eng::os::read_file(deep / "quillmoor.sav"), "not a save");
    }
}

TEST(SaveRobust, OnlyAWholeFileCountsAsWhole) {
    const std::string good = fixture();
    EXPECT_EQ(save::check_save_text(good), save::SaveHealth::Whole);
    EXPECT_EQ(save::check_save_text("QUILLMOOR_SAVE 1\nseed 5\ngen 2\nname Island 2\ndifficulty 1\nsettings 1\n"),
              save::SaveHealth::Whole);
    EXPECT_EQ(save::check_save_text("QUILLMOOR_SAVE 1\nseed 5\ngen 2\n"), save::SaveHealth::Partial);
    EXPECT_EQ(save::check_save_text("QUILLMOOR SAVE 1\n"), save::SaveHealth::Unreadable);
    std::string seedless = good;
    seedless.replace(seedless.find("seed 99"), 7, "seed 9x");
    EXPECT_EQ(save::check_save_text(seedless), save::SaveHealth::NoSeed);
    // Cut anywhere before the calendar line is out, the file is never taken for whole: not
    // where a line is cut through, nor where a cut falls between lines.
    const std::size_t calendar = good.find("\ncalendar ") + 1;
    const std::size_t calendar_end = good.find('\n', calendar) + 1;
    for (std::size_t n = 0; n < good.size(); ++n) {
        const bool at_line_end = n > 0 && good[n - 1] == '\n';
        if (n >= calendar_end && at_line_end) continue;
        ASSERT_NE(save::check_save_text(good.substr(0, n)), save::SaveHealth::Whole) << "cut at " << n;
    }
}

TEST(SaveRobust, ADamagedWorldIsKeptAsideAndAWholeBackupTakesItsPlace) {
    const std::string good = fixture();
    std::string older = good;
    older.replace(older.find("money 250"), 9, "money 777");
    const std::string cut = good.substr(0, good.find("\ntime ") + 1);
    std::string seedless = good;
    seedless.replace(seedless.find("seed 99"), 7, "seed ??");
    const std::string broken_backup = older.substr(0, older.size() / 2);
    enum class After { Backup, Fresh, NewIsland };
    struct Case {
        const char* what;
        std::string main;
        std::optional<std::string> bak;
        After after;
    };
    for (const Case& c : {
             Case{"cut between lines, whole backup", cut, older, After::Backup},
             Case{"cut in a line, whole backup", good.substr(0, good.size() - 3), older, After::Backup},
             Case{"cut, no backup", cut, std::nullopt, After::Fresh},
             Case{"cut, the backup cut too", cut, broken_backup, After::Fresh},
             Case{"seed unreadable, whole backup", seedless, older, After::Backup},
             Case{"seed unreadable, no backup", seedless, std::nullopt, After::NewIsland},
             Case{"seed unreadable, the backup cut", seedless, broken_backup, After::NewIsland},
         }) {
        SCOPED_TRACE(c.what);
        test::TempSaves saves;
        saves.write("quillmoor.sav", c.main);
        if (c.bak) saves.write("quillmoor.sav.bak", *c.bak);
        eng::LogCapture log;
        const std::optional<std::string> notice = save::recover_world();
        ASSERT_TRUE(notice);
        std::string kept;
        for (const auto& e : std::filesystem::directory_iterator(saves.dir))
            if (e.path().filename().string().starts_with("quillmoor.sav.unreadable-")) kept = e.path().filename();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(saves.read(kept), c.main) << "kept byte for byte";
        EXPECT_TRUE(notice->ends_with("kept as " + kept + ".")) << *notice;
        EXPECT_TRUE(log.contains(eng::LogLevel::Warn, kept));
        switch (c.after) {
            case After::Backup:
                EXPECT_EQ(saves.read("quillmoor.sav"), older);
                EXPECT_EQ(save::parse_save()->money, 777);
                EXPECT_TRUE(notice->starts_with("Your save got mangled, so the island rewound to its backup"));
                break;
            case After::Fresh:
                EXPECT_FALSE(saves.exists("quillmoor.sav"));
                EXPECT_TRUE(notice->starts_with("Your save could not be read, so this is a fresh island."));
                break;
            case After::NewIsland:
                EXPECT_EQ(saves.read("quillmoor.sav"), c.main) << "its progress still loads";
                EXPECT_EQ(save::parse_save()->money, 250);
                EXPECT_FALSE(save::parse_save()->seed);
                EXPECT_TRUE(notice->starts_with("Your save's seed could not be read, so your progress moved into a "
                                                "brand new world."));
                break;
        }
        // The run's saves never make the damaged file the backup.
        ASSERT_TRUE(save::write_save_text(good).ok());
        ASSERT_TRUE(save::write_save_text(good).ok());
        if (c.after == After::Backup) EXPECT_EQ(saves.read("quillmoor.sav.bak"), older);
        else EXPECT_EQ(saves.read("quillmoor.sav.bak"), c.bak.value_or("<missing>"));
        EXPECT_EQ(saves.read("quillmoor.sav"), good);
    }
}
