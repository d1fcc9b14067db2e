#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "difficulty/difficulty.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "save/save.h"
#include "sky/sky.h"
#include "support/layout.h"
#include "support/saves.h"
#include "terrain/terrain.h"
#include "voxel/voxel.h"
#include "worldgen/queries.h"

namespace {

constexpr std::uint64_t kSeed = 4242;

// A save on disk and a small flat island of its seed to pour it into.
struct Load {
    test::TempSaves saves;
    worldgen::IslandLayout world = test::flat_layout(129, 129, 5.0f);
    terrain::TerrainEdits edits;
    economy::Stats stats;
    sky::TimeOfDay clock;
    voxel::StructureEdits structures;

    explicit Load(const std::string& body, std::uint64_t world_seed = kSeed) {
        world.seed = world_seed;
        saves.write("quillmoor.sav", "QUILLMOOR_SAVE 1\n" + body);
    }
    std::optional<save::LoadedSave> apply() { return save::apply_loaded_save(world, edits, stats, clock, structures); }
};

std::string seeded(const std::string& body) { return "seed " + std::to_string(kSeed) + "\n" + body; }

}  // namespace

TEST(SaveLoad, RankFollowsTheLoadedXp) {
    struct Case { std::string xp; std::uint64_t rank; };
    for (const Case& c : {Case{"399", 0}, Case{"400", 1}, Case{"300000", 14}, Case{"449999", 14}, Case{"450000", 15},
                          Case{"1500000", 22}, Case{"-5", 0}, Case{"9223372036854775807", 10000}}) {
        Load load("xp " + c.xp + "\n");
        ASSERT_TRUE(load.apply());
        EXPECT_EQ(load.stats.rank, c.rank) << c.xp;
    }
}

TEST(SaveLoad, OwnedAndTunedKindsStayInTheCatalogue) {
    struct Case { std::string line; std::vector<std::uint8_t> owned; };
    // An unknown kind becomes the starter car, which is then owned: nothing more goes in front.
    for (const Case& c : {Case{"owned 3 40 5", {3, 0, 5}}, Case{"owned 3 5", {0, 3, 5}}, Case{"owned ", {0}},
                          Case{"money 1", {0}}, Case{"owned 28 0 4294967295", {28, 0, 0}}}) {
        Load load(c.line + "\n");
        ASSERT_TRUE(load.apply());
        EXPECT_EQ(load.stats.owned, c.owned) << c.line;
    }
    Load load("tuning 31 1 1 1 1\ntuning 0 2 2 2 2\ntuning 5 3 0 0 0\n");
    load.stats.tuning[9] = {1, 1, 1, 1};
    ASSERT_TRUE(load.apply());
    EXPECT_EQ(load.stats.tuning.size(), 2u) << "the save's map replaces the old one";
    EXPECT_EQ(load.stats.tuning[0], (std::array<std::uint8_t, 4>{2, 2, 2, 2})) << "the later entry wins";
}

TEST(SaveLoad, CountersLandByNameInTheirOwnTypes) {
    Load load(
        "counter fame 250\ncounter standing -300\ncounter friend3 -2\ncounter trap9 5\ncounter drift7 5\n"
        "counter nosuch 5\ncounter trees 4294967296.5\ncounter crashes 7.9\ncounter voxels 1e30\ncounter dug -1\n"
        "counter distance 1e39\ncounter trap+2 70000\ncounter drift3 12\ncounter friend9 3\ncounter friend10 3\n"
        "counter trees 12\n");
    load.stats.drifts[0] = 4;
    ASSERT_TRUE(load.apply());
    const economy::Stats& s = load.stats;
    EXPECT_EQ(s.fame, 100.0f);
    EXPECT_EQ(s.standing, -100.0f);
    EXPECT_EQ(s.friend3, 0u);
    EXPECT_EQ(s.friend9, 3u);
    EXPECT_EQ(s.trees, 12u) << "a later line of a name wins";
    EXPECT_EQ(s.crashes, 7u);
    EXPECT_EQ(s.voxels, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(s.dug, 0u);
    EXPECT_TRUE(std::isinf(s.distance));
    EXPECT_EQ(s.traps, (std::array<std::uint16_t, 8>{0, 0, 65535, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.drifts, (std::array<std::uint32_t, 4>{4, 0, 0, 12}));

    Load nan("counter fame nan\ncounter standing NaN\ncounter airtime nan\n");
    nan.stats.fame = 50.0f;
    ASSERT_TRUE(nan.apply());
    EXPECT_EQ(nan.stats.fame, 0.0f);
    EXPECT_EQ(nan.stats.standing, 0.0f);
    EXPECT_TRUE(std::isnan(nan.stats.airtime)) << "the unclamped floats keep what was saved";
}

TEST(SaveLoad, ProgressCopiesWhateverTheSeedPlacesOnlyOnItsOwnIsland) {
    const std::string body =
        "money 900\nxp 500\nresources 1 2 3 4 5 6\nupgrades 9 1 1 0 0 5\ngnomes 7\nstunts 8\nsights 9\n"
        "races 1 2 3\ntime 0.75\ncalendar 3\nbuildings_version 3\ncrater -900 0 -900 5 2\ntrees 1 2 3\nbuilding 5 1 2\n"
        "look 1 2 3 7 5 6 7 8 9\ncarstyle 300 2 3 4\ndifficulty 0\ncounter cows 12\n";
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the save's own island" : "another island");
        eng::LogCapture log;
        Load load(seeded(body), same ? kSeed : kSeed + 1);
        load.stats.races[4] = 44.0f;
        const float ground = worldgen::height_at(load.world, -900.0f, -900.0f);
        const auto loaded = load.apply();
        ASSERT_TRUE(loaded);
        const economy::Stats& s = load.stats;
        EXPECT_EQ(s.money, 900);
        EXPECT_EQ(s.rank, 1u);
        EXPECT_EQ(s.resources, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(s.upgrade_level, 5u) << "Punch Power stops at 5";
        EXPECT_EQ(s.upgrades, (std::array<std::uint8_t, 5>{1, 1, 0, 0, 5}));
        struct Field { const char* name; std::uint32_t got, expect; };
        for (const Field& f : {Field{"skin", s.skin, 1}, Field{"shirt", s.shirt, 2}, Field{"trousers", s.trousers, 3},
                               Field{"hi_vis (only a stored 1 sets it)", s.hi_vis, 0}, Field{"glasses", s.glasses, 5},
                               Field{"face", s.face, 6}, Field{"back", s.back, 7},
                               Field{"owned_glasses", s.owned_glasses, 8}, Field{"owned_back", s.owned_back, 9},
                               Field{"underglow (a byte)", s.underglow, 44}, Field{"horn", s.horn, 2},
                               Field{"owned_underglows", s.owned_underglows, 3},
                               Field{"owned_horns", s.owned_horns, 4}})
            EXPECT_EQ(f.got, f.expect) << f.name;
        EXPECT_EQ(s.cows, 12u);
        EXPECT_EQ(difficulty::level(), 0);
        EXPECT_EQ(s.gnomes, same ? 7u : 0u);
        EXPECT_EQ(s.stunts, same ? 8u : 0u);
        EXPECT_EQ(s.sights, same ? 9u : 0u);
        EXPECT_EQ(s.races[2], same ? 3.0f : 0.0f);
        EXPECT_EQ(s.races[4], 44.0f) << "results past the saved ones keep theirs";
        EXPECT_EQ(load.clock.time, same ? 0.75f : sky::TimeOfDay{}.time);
        EXPECT_EQ(load.clock.day, same ? 3u : 0u);
        EXPECT_EQ(load.edits.craters.size(), same ? 1u : 0u);
        EXPECT_NEAR(worldgen::height_at(load.world, -900.0f, -900.0f), same ? ground - 2.0f : ground, 1e-3f);
        EXPECT_TRUE(load.edits.dirty.empty());
        EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                                 "Loaded save: $900 500 XP, 1 craters, 3 trees, 1 damaged structures"));
        EXPECT_FALSE(loaded->towns_rebuilt);
        EXPECT_FALSE(loaded->welcomed);
    }
    difficulty::set_level(1);
}

TEST(SaveLoad, FieldsMissingFromTheSaveTakeTheirDefaults) {
    Load load("money 3\n");
    load.stats.xp = 5000;
    load.stats.catchphrases = {1, 2};
    load.stats.features = {1, 2};
    difficulty::set_level(2);
    ASSERT_TRUE(load.apply());
    EXPECT_EQ(load.stats.xp, 0) << "missing keys read as zero and replace the start";
    EXPECT_TRUE(load.stats.catchphrases.empty());
    EXPECT_EQ(load.stats.features, (std::array<std::uint32_t, 2>{1, 2})) << "optional groups only when present";
    EXPECT_EQ(difficulty::level(), 1) << "a save without a difficulty is normal";
    EXPECT_EQ(load.stats.resources, (std::array<std::uint32_t, 6>{}));
}

TEST(SaveLoad, DamageFromOlderDesignsIsDroppedAsAWhole) {
    std::string buildings;
    for (int i = 0; i < 12; ++i) buildings += "building " + std::to_string(i) + " 1 2\n";
    struct Case { std::string version; bool rebuilt; };
    for (const Case& c : {Case{"1", true}, Case{"", true}, Case{"2", false}, Case{"3", false}}) {
        eng::LogCapture log;
        Load load(seeded((c.version.empty() ? "" : "buildings_version " + c.version + "\n") + buildings));
        const auto loaded = load.apply();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->towns_rebuilt, c.rebuilt) << c.version;
        EXPECT_EQ(log.contains(eng::LogLevel::Info, "Building damage from an older generation of designs (12 "
                                                    "structures): the towns were rebuilt"),
                  c.rebuilt);
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, c.rebuilt ? "0 damaged structures" : "12 damaged structures"));
    }
    Load none(seeded("buildings_version 1\n"));
    EXPECT_FALSE(none.apply()->towns_rebuilt) << "nothing to drop";
}

// The removed cells the writer takes from the voxel record come back as the town build's
// pending damage; a structure with nothing removed is left out.
TEST(SaveLoad, BuildingDamageComesBackForTheTownBuild) {
    voxel::StructureEdits broken;
    broken.structures = {{4, {7, 9, 11}}, {6, {}}, {0, {1}}};
    economy::Stats stats;
    save::SaveState state;
    state.seed = kSeed;
    state.stats = &stats;
    state.damaged = save::damaged_structures(broken);
    const std::string text = save::save_text(state);
    EXPECT_EQ(text.find("building 6"), std::string::npos);

    Load load("");
    load.saves.write("quillmoor.sav", text);
    load.structures.pending = {{99, {1}}};
    ASSERT_TRUE(load.apply());
    EXPECT_EQ(load.structures.pending, (decltype(broken.structures){{4, {7, 9, 11}}, {0, {1}}}));
    EXPECT_FALSE(load.structures.design_changed);

    Load older(seeded("buildings_version 2\nbuilding 3 5\nbuilding 3 8 9\n"));
    ASSERT_TRUE(older.apply());
    EXPECT_EQ(older.structures.pending, (decltype(broken.structures){{3, {8, 9}}})) << "the later line wins";
    EXPECT_TRUE(older.structures.design_changed);
}

TEST(SaveLoad, ValuesThatWouldBreakTheIslandAreLeftOut) {
    eng::LogCapture log;
    Load load(seeded("crater -900 0 -900 5 2\ncrater nan 0 -900 5 2\ncrater -900 inf -900 5 2\n"
                     "crater -900 0 -900 0 2\ncrater -900 0 -900 -1 2\ncrater -900 0 -900 100.5 2\n"
                     "crater -900 0 -900 5 -0.5\ncrater -900 0 -900 5 101\ncrater -880 0 -880 100 100\n"
                     "crater -870 0 -870 5 nan\ntime -0.25\ncalendar 2\n"));
    ASSERT_TRUE(load.apply());
    ASSERT_EQ(load.edits.craters.size(), 2u);
    EXPECT_EQ(load.edits.craters[1].radius, 100.0f) << "100 m is still a crater";
    for (float h : load.world.heights) ASSERT_TRUE(std::isfinite(h));
    EXPECT_EQ(load.clock.time, 0.75f) << "a finite time wraps into the day";
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "10 craters")) << "the log counts what the save holds";

    for (const std::string time : {"nan", "inf", "-inf"}) {
        Load bad(seeded("time " + time + "\ncalendar 2\n"));
        bad.clock.time = 0.5f;
        ASSERT_TRUE(bad.apply());
        EXPECT_EQ(bad.clock.time, 0.5f) << time;
        EXPECT_EQ(bad.clock.day, 2u);
    }
    Load whole(seeded("time 3\n"));
    ASSERT_TRUE(whole.apply());
    EXPECT_EQ(whole.clock.time, 0.0f);
    Load under(seeded("time -0.00000001\n"));
    ASSERT_TRUE(under.apply());
    EXPECT_GE(under.clock.time, 0.0f);
    EXPECT_LT(under.clock.time, 1.0f);
}

TEST(SaveLoad, ASaveWithoutASeedKeepsItsProgressAndWarns) {
    for (const std::string line : {"", "seed\n", "seed x\n", "seed -1\n"}) {
        eng::LogCapture log;
        Load load(line + "money 77\ngnomes 3\ncrater -900 0 -900 5 2\n", 0);
        const auto loaded = load.apply();
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(loaded->save.seed);
        EXPECT_EQ(load.stats.money, 77);
        EXPECT_EQ(load.stats.gnomes, 0u) << "island 0 is not the save's island";
        EXPECT_TRUE(load.edits.craters.empty());
        EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "has no readable seed")) << line;
    }
}

TEST(SaveLoad, NothingToReadChangesNothing) {
    test::TempSaves saves;
    worldgen::IslandLayout world = test::flat_layout(9, 9, 1.0f);
    terrain::TerrainEdits edits;
    economy::Stats stats;
    sky::TimeOfDay clock;
    voxel::StructureEdits structures;
    EXPECT_FALSE(save::apply_loaded_save(world, edits, stats, clock, structures));
    EXPECT_EQ(stats.money, economy::Stats{}.money);
    saves.write("quillmoor.sav", "not a save");
    EXPECT_FALSE(save::apply_loaded_save(world, edits, stats, clock, structures));
}

TEST(SaveLoad, TheWelcomeBackHeightClearsTheGroundAndTheSea) {
    struct Case { float saved, floor, expect; };
    for (const Case& c : {Case{7.0f, 10.0f, 11.7f}, Case{20.0f, 10.0f, 20.5f}, Case{0.5f, -4.0f, 1.7f},
                          Case{-30.0f, -4.0f, 1.7f}, Case{11.0f, 10.0f, 11.7f}})
        EXPECT_NEAR(save::restored_height(c.saved, c.floor), c.expect, 1e-5f) << c.saved << " over " << c.floor;
}
