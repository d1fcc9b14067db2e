#include <gtest/gtest.h>

#include <string>

#include "difficulty/difficulty.h"
#include "save/save.h"
#include "support/saves.h"

namespace {

std::string header(std::uint64_t saved_at, const std::string& extra = "") {
    return "QUILLMOOR_SAVE 1\nsaved_at " + std::to_string(saved_at) + "\n" + extra;
}

}  // namespace

TEST(SaveSlots, NamesThatMayBeWorlds) {
    struct Case { std::string name; bool valid; };
    for (const Case& c : {Case{"world_5.sav", true}, Case{".sav", true}, Case{"x.sav", true},
                          Case{"sav", false}, Case{"x.txt", false}, Case{"../x.sav", false}, Case{"a/b.sav", false},
                          Case{"a\\b.sav", false}, Case{"a..b.sav", false}, Case{std::string(75, 'w') + ".sav", true},
                          Case{std::string(76, 'w') + ".sav", false}, Case{"x.sav.bak", false}})
        EXPECT_EQ(save::is_valid_slot_name(c.name), c.valid) << c.name;
}

TEST(SaveSlots, ThePointerFileChoosesTheCurrentWorld) {
    struct Case { std::optional<std::string> pointer; std::string file; };
    for (const Case& c : {Case{std::nullopt, "quillmoor.sav"}, Case{"  world_5.sav\n", "world_5.sav"},
                          Case{"../x.sav", "quillmoor.sav"}, Case{"a/b.sav", "quillmoor.sav"},
                          Case{"x.txt", "quillmoor.sav"}, Case{std::string(80, 'w') + ".sav", "quillmoor.sav"},
                          Case{"", "quillmoor.sav"}}) {
        test::TempSaves saves;
        if (c.pointer) saves.write("current_world.txt", *c.pointer);
        EXPECT_EQ(save::current_world().path, saves.path(c.file)) << c.pointer.value_or("<none>");
        EXPECT_EQ(save::current_world().display_name, "The First Island");
    }
    test::TempSaves saves;
    saves.write("current_world.txt", "world_9.sav");
    saves.write("world_9.sav", header(5, "name Island 9\n"));
    EXPECT_EQ(save::current_world().display_name, "Island 9");
}

TEST(SaveSlots, HeadersShowWhatTheyCanAndFallBackForTheRest) {
    test::TempSaves saves;
    saves.write("my_big_island.sav", "QUILLMOOR_SAVE 1\nmoney 12\n");
    saves.write("twice.sav", "QUILLMOOR_SAVE 1\nname First\nname  Second  Name \r\nseed -5\ndifficulty 7\n"
                             "counter playtime 61.5\ncounter playtimer 3\nsaved_at x\n");
    saves.write("notes_2.sav", "hello\n");
    saves.write("world_12.sav", "QUILLMOOR_SAVE 1");

    const auto big = save::read_slot_header("my_big_island.sav");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->display_name, "my big island");
    EXPECT_EQ(big->money, 12);
    EXPECT_EQ(big->difficulty, 1);
    const auto twice = save::read_slot_header("twice.sav");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->display_name, "Second  Name");
    EXPECT_EQ(twice->seed, 0u);
    EXPECT_EQ(twice->difficulty, 7);
    EXPECT_EQ(twice->play_time, 61.5f);
    EXPECT_EQ(twice->saved_at, 0u);
    EXPECT_FALSE(save::read_slot_header("notes_2.sav"));
    EXPECT_FALSE(save::read_slot_header("missing.sav"));
    EXPECT_EQ(save::read_slot_header("world_12.sav")->display_name, "world 12");
}

TEST(SaveSlots, TheListPutsTheCurrentWorldFirstThenTheNewest) {
    {
        test::TempSaves saves;  // no folder at all
        difficulty::set_level(2);
        const auto rows = save::list_slots();
        difficulty::set_level(1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].file_name, "quillmoor.sav");
        EXPECT_EQ(rows[0].display_name, "The First Island");
        EXPECT_TRUE(rows[0].is_current);
        EXPECT_EQ(rows[0].difficulty, 2);
        EXPECT_FALSE(save::delete_slot("quillmoor.sav")) << "the live world stays";
    }
    for (const auto& [current, order] :
         {std::pair{std::string("world_300.sav"), std::vector<std::string>{"world_300.sav", "world_200.sav",
                                                                            "world_100.sav"}},
          std::pair{std::string("world_100.sav"), std::vector<std::string>{"world_100.sav", "world_300.sav",
                                                                            "world_200.sav"}}}) {
        test::TempSaves saves;
        saves.write("world_100.sav", header(100));
        saves.write("world_300.sav", header(300));
        saves.write("world_200.sav", header(200));
        saves.write("world_200.sav.bak", header(900));
        saves.write("notes.sav", "not a save");
        saves.write("current_world.txt", current);
        std::vector<std::string> names;
        for (const save::SaveSlot& row : save::list_slots()) names.push_back(row.file_name);
        EXPECT_EQ(names, order) << current;
    }
}

TEST(SaveSlots, ANewWorldCarriesTheSettingsAndNeverReplacesOne) {
    test::TempSaves saves;
    saves.write("quillmoor.sav", "QUILLMOOR_SAVE 1\nmoney 5\nsettings 1 2 3\r\nsettings 4\n");
    const auto made = save::create_world_file(4, 9);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->starts_with("world_") && made->ends_with(".sav"));
    const std::string text = saves.read(*made);
    EXPECT_NE(text.find("\ngen 2\nname Island 5\ndifficulty 2\nsettings 1 2 3\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("settings 1 2 3\n"));
    const auto seed = save::read_slot_header(*made)->seed;
    EXPECT_GE(seed, 1u);
    EXPECT_LE(seed, 1'000'000u);

    // Two more in the same second take the seconds after; the first stays as it was.
    const auto second = save::create_world_file(0, 0);
    const auto third = save::create_world_file(1, 1);
    ASSERT_TRUE(second && third);
    EXPECT_NE(*second, *made);
    EXPECT_NE(*third, *second);
    EXPECT_EQ(saves.read(*made), text);
    EXPECT_EQ(save::read_slot_header(*second)->display_name, "Island 1");
}

TEST(SaveSlots, ANewWorldWithoutACurrentFileHasFiveLines) {
    test::TempSaves saves;
    const auto made = save::create_world_file(0, 1);
    ASSERT_TRUE(made);
    const std::string text = saves.read(*made);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_TRUE(text.starts_with("QUILLMOOR_SAVE 1\nseed "));

    test::TempSaves blocked;
    ASSERT_TRUE(eng::os::write_file_atomic(blocked.root / "file", "x").ok());
    save::reset_context(blocked.root / "file" / "saves");
    EXPECT_FALSE(save::create_world_file(0, 1));
}

TEST(SaveSlots, DeletingMovesTheWorldAndItsBackupAside) {
    test::TempSaves saves;
    saves.write("world_9.sav", header(1, "money 1\n"));
    saves.write("world_9.sav.bak", "old");
    saves.write("world_8.sav", header(1));
    saves.write("deleted/world_9.sav", "an older deleted copy");
    EXPECT_TRUE(save::delete_slot("world_9.sav"));
    EXPECT_FALSE(saves.exists("world_9.sav"));
    EXPECT_EQ(saves.read("deleted/world_9.sav"), header(1, "money 1\n"));
    EXPECT_EQ(saves.read("deleted/world_9.sav.bak"), "old");
    EXPECT_TRUE(save::delete_slot("world_8.sav")) << "no backup is fine";
    EXPECT_FALSE(save::delete_slot("world_8.sav")) << "gone already";
    EXPECT_FALSE(save::delete_slot("../world_8.sav"));
}
