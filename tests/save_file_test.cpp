#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "economy/economy.h"
#include "save/save.h"
#include "save/text.h"
#include "support/saves.h"

namespace {

using save::u128;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string f32_text(float v) {
    std::string s;
    save::text::append_float(s, v);
    return s;
}

std::string f64_text(double v) {
    std::string s;
    save::text::append_double(s, v);
    return s;
}

bool same_float(float a, float b) {
    return std::isnan(a) ? std::isnan(b) : (a == b && std::signbit(a) == std::signbit(b));
}

// Every line of `text` that begins with `prefix`.
std::vector<std::string> lines_of(const std::string& text, std::string_view prefix) {
    std::vector<std::string> out;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view line = save::text::next_line(rest);
        if (line.starts_with(prefix)) out.emplace_back(line);
    }
    return out;
}

save::SaveData parse(const std::string& body) {
    auto d = save::parse_save_text("QUILLMOOR_SAVE 1\n" + body);
    EXPECT_TRUE(d.has_value());
    return d.value_or(save::SaveData{});
}

// Every group of `Stats` away from its default, with the awkward floats in it.
economy::Stats busy_stats() {
    economy::Stats s;
    s.money = -9'000'000'000'000;
    s.xp = 450'000;
    s.resources = {1, 2, 3, 4, 5, 4'294'967'295u};
    s.owned = {0, 3, 28};
    s.upgrade_level = 4;
    s.upgrades = {1, 0, 1, 1, 0b1010};
    s.tuning[3] = {1, 2, 3, 0};
    s.tuning[7] = {0, 0, 0, 0};  // all zero: no line
    s.features = {0xdeadbeef, 7};
    s.feature_flags = 1;
    s.gnomes = (1ull << 49) | 1;
    s.trophies = {~u128(0), u128(1) << 127};
    s.catchphrases = {5, 0, 4'000'000'000u};
    s.bestcombo = 77;
    s.owned_hats = 70'000, s.hat = 255, s.owned_paints = 3, s.paint = 9;
    s.skin = 1, s.shirt = 2, s.trousers = 3, s.hi_vis = 1, s.glasses = 5, s.face = 6, s.back = 7;
    s.owned_glasses = 4'294'967'295u, s.owned_back = 12;
    s.underglow = 4, s.horn = 250, s.owned_underglows = 99, s.owned_horns = 100'000;
    s.stunts = ~0ull;
    s.pet = true;
    s.soccer = 11;
    s.bowling = 300;
    s.sights = 0b101;
    s.personal_records = {1, 2, 0.1f, 4, 5};
    s.postcards = 9;
    s.races = {0.1f, 16777216.0f, kNan, -0.0f, 1e20f, 1e-7f, kInf, -kInf, 3.0f, 1234.5f};
    s.daily = {18'446'744'073'709'551'615ull, 3, 0.1, true, 7, 12};
    s.distance = 0.1f;
    s.fame = kNan;
    s.standing = -0.0f;
    s.voxels = 1ull << 53;
    s.dug = 16'777'217;
    s.traps = {0, 0, 0, 65'535, 0, 0, 0, 1};
    s.drifts = {0, 0, 0, 7};
    return s;
}

}  // namespace

TEST(SaveText, FloatsAreShortestPlainDecimal) {
    struct Case { float v; std::string_view text; };
    for (const Case& c : {Case{0.1f, "0.1"}, Case{3.0f, "3"}, Case{1e-7f, "0.0000001"},
                          Case{1e20f, "100000000000000000000"}, Case{16777216.0f, "16777216"},
                          Case{-0.0f, "-0"}, Case{0.0f, "0"}, Case{kNan, "NaN"}, Case{kInf, "inf"},
                          Case{-kInf, "-inf"}, Case{-1234.5f, "-1234.5"}, Case{16777215.0f, "16777215"},
                          Case{0.00001f, "0.00001"}, Case{0.0000099f, "0.0000099"},
                          Case{std::numeric_limits<float>::denorm_min(),
                               "0.000000000000000000000000000000000000000000001"}}) {
        EXPECT_EQ(f32_text(c.v), c.text);
        EXPECT_TRUE(same_float(save::text::read_f32(c.text).value(), c.v)) << c.text;
    }
    // The counters widen to doubles: the float nearest a tenth shows its exact double.
    EXPECT_EQ(f64_text(static_cast<double>(0.1f)), "0.10000000149011612");
    EXPECT_EQ(f64_text(1234.5), "1234.5");
    EXPECT_EQ(f64_text(123456789.125), "123456789.125");
    EXPECT_EQ(f64_text(9007199254740992.0), "9007199254740992");
    EXPECT_EQ(f64_text(1e300).size(), 301u);
    EXPECT_EQ(f64_text(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(SaveText, NumbersReadOnlyInTheirOwnGrammar) {
    using namespace save::text;
    struct U { std::string_view t; std::optional<std::uint32_t> v; };
    for (const U& c : {U{"0", 0u}, U{"+7", 7u}, U{"4294967295", 4294967295u}, U{"4294967296", {}}, U{"-0", {}},
                       U{"", {}}, U{"+", {}}, U{"++1", {}}, U{"1.0", {}}, U{" 1", {}}, U{"0x10", {}},
                       U{"00012", 12u}})
        EXPECT_EQ(read_u32(c.t), c.v) << c.t;
    EXPECT_EQ(read_s64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(read_s64("+9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(read_s64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(read_s64("-9223372036854775809"), std::nullopt);
    EXPECT_EQ(read_u8("256"), std::nullopt);
    EXPECT_TRUE(read_u128("340282366920938463463374607431768211455") == std::optional<u128>(~u128(0)));
    EXPECT_EQ(read_u128("340282366920938463463374607431768211456"), std::nullopt);

    struct F { std::string_view t; std::optional<float> v; };
    for (const F& c : {F{"1.5", 1.5f}, F{"+1.5", 1.5f}, F{"-.5", -0.5f}, F{"5.", 5.0f}, F{"1e3", 1000.0f},
                       F{"1E+3", 1000.0f}, F{"2e-1", 0.2f}, F{"inf", kInf}, F{"-Infinity", -kInf},
                       F{"1e50", kInf}, F{"-1e50", -kInf}, F{"1e-50", 0.0f}, F{".", {}}, F{"e3", {}},
                       F{"1e", {}}, F{"1e+", {}}, F{"0x1p3", {}}, F{"nan(1)", {}}, F{"infin", {}},
                       F{"1,5", {}}, F{"", {}}, F{"--1", {}}})
        EXPECT_EQ(read_f32(c.t), c.v) << c.t;
    for (std::string_view t : {"nan", "NaN", "-nan", "+NAN"}) EXPECT_TRUE(std::isnan(read_f32(t).value())) << t;
    EXPECT_EQ(read_f64("1e400"), std::numeric_limits<double>::infinity());
}

TEST(SaveText, NumbersPastTheirRangeGoByTheirSizeNotTheirSpelling) {
    using namespace save::text;
    const std::string zeros(330, '0');
    const std::string tiny = "0." + zeros + "1";  // 1e-331: below either float's range
    const std::string huge = "1" + zeros;          // 1e330: above it
    struct Case { std::string t; int way; };        // way: -1 underflow, 1 overflow
    const Case cases[] = {
        {tiny, -1}, {"1e-400", -1}, {"-" + tiny, -1}, {"-1e-400", -1}, {"+" + tiny, -1}, {"." + zeros + "1", -1},
        {"000" + tiny, -1}, {huge + "e-1", 1}, {"10e-2" + zeros, -1}, {"1e-99999999999999999999999", -1},
        {huge, 1}, {"1e400", 1}, {"-" + huge, 1}, {"-1e400", 1}, {tiny + "e700", 1}, {huge + "." + zeros, 1},
        {"1e99999999999999999999999", 1}, {"0." + zeros + "1e+1", -1},
    };
    for (const Case& c : cases) {
        const bool negative = c.t.front() == '-';
        const auto f = read_f32(c.t);
        const auto d = read_f64(c.t);
        ASSERT_TRUE(f && d) << c.t;
        if (c.way < 0) {
            EXPECT_EQ(*f, 0.0f) << c.t;
            EXPECT_EQ(*d, 0.0) << c.t;
            EXPECT_EQ(std::signbit(*f), negative) << c.t;
            EXPECT_EQ(std::signbit(*d), negative) << c.t;
        } else {
            EXPECT_EQ(*f, negative ? -kInf : kInf) << c.t;
            EXPECT_EQ(*d, negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity())
                << c.t;
        }
        // The whole-number readers refuse them all: they do not fit, or are not whole.
        EXPECT_EQ(read_u8(c.t), std::nullopt) << c.t;
        EXPECT_EQ(read_u32(c.t), std::nullopt) << c.t;
        EXPECT_EQ(read_u64(c.t), std::nullopt) << c.t;
        EXPECT_EQ(read_s64(c.t), std::nullopt) << c.t;
        EXPECT_EQ(read_u128(c.t), std::nullopt) << c.t;
    }
    // Out of a float's range but inside a double's: each type decides for itself.
    EXPECT_EQ(read_f32("0." + std::string(50, '0') + "1"), 0.0f);
    EXPECT_EQ(read_f64("0." + std::string(50, '0') + "1"), 1e-51);
    EXPECT_EQ(read_f32("1" + std::string(50, '0')), kInf);
    EXPECT_EQ(read_f64("1" + std::string(50, '0')), 1e50);
}

TEST(SaveText, UnicodeSpacesSplitAndBadUtf8IsRefused) {
    using namespace save::text;
    std::vector<std::string_view> tokens;
    split_tokens("a\t b\xc2\xa0" "c\xe3\x80\x80" "d\xe2\x80\x83\x0b" "e\xc3\xa9", tokens);
    EXPECT_EQ(tokens, (std::vector<std::string_view>{"a", "b", "c", "d", "e\xc3\xa9"}));
    split_tokens(" \t ", tokens);
    EXPECT_TRUE(tokens.empty());
    for (std::string_view bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80", "abc\x80"})
        EXPECT_FALSE(valid_utf8(bad)) << bad.size();
    EXPECT_TRUE(valid_utf8("plain ascii \xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x84"));
}

TEST(SaveFile, EveryKeyAndFormReadsBackAsWritten) {
    test::TempSaves saves;
    save::Context& ctx = save::context();
    ctx.settings_line.publish("settings 1 0.5 2\n");
    ctx.exploration.publish("explored 00000000000000ff\nvisited 3\nsecrets 18446744073709551615\nsightings 2\n");
    ctx.houses.publish("house 18446744073709551615 1 2 3 4\n");
    ctx.mending.publish("patch 1 2 3 4.5\n");
    ctx.crater_values.publish({2.5});
    const economy::Stats stats = busy_stats();
    const std::vector<terrain::Crater> craters{{{1.5f, -2.0f, 3.0f}, 4.0f, 0.5f}, {{0.1f, 0.0f, 0.0f}, 1.0f, 0.0f}};
    save::SaveState state;
    state.seed = 18'446'744'073'709'551'615ull;
    state.gen = 2;
    state.stats = &stats;
    state.industry = {9, true, false, 123, -456};
    state.time = 0.1f;
    state.calendar = 41;
    state.player = glm::vec3(-0.0f, 1e20f, 0.1f);
    state.craters = &craters;
    for (std::uint32_t i = 0; i < 130; ++i) state.removed_trees.push_back(i * 1000);
    state.damaged = {{7, {1, 2, 16777217}}, {8, {}}};
    state.placed = {{3, {1.0f, 2.0f, 3.0f}, 0.1f}};

    const std::string text = save::save_text(state);
    // The wardrobe's named fields keep the lines older saves wrote.
    for (const char* line : {"\nwardrobe 70000 255 3 9\n", "\nlook 1 2 3 1 5 6 7 4294967295 12\n",
                             "\ncarstyle 4 250 99 100000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    const auto read = save::parse_save_text(text);
    ASSERT_TRUE(read);
    const save::SaveData& d = *read;
    EXPECT_EQ(d.seed, state.seed);
    EXPECT_EQ(d.gen, 2u);
    EXPECT_EQ(d.buildings_version, 3u);
    EXPECT_EQ(d.money, stats.money);
    EXPECT_EQ(d.xp, stats.xp);
    EXPECT_EQ(d.resources, stats.resources);
    EXPECT_EQ(d.owned, (std::vector<std::uint32_t>{0, 3, 28}));
    EXPECT_EQ(d.upgrades, (save::Upgrades{4, {true, false, true, true}, 0b1010}));
    EXPECT_EQ(d.industry, (save::IndustryValues{9, true, false, 123, -456}));
    EXPECT_EQ(d.features, (save::Features{0xdeadbeef, 7, true}));
    EXPECT_EQ(d.gnomes, stats.gnomes);
    EXPECT_TRUE(d.trophies == stats.trophies[0] && d.trophies_hi == stats.trophies[1]);
    EXPECT_EQ(d.catchphrases, stats.catchphrases);
    EXPECT_EQ(d.bestcombo, 77u);
    EXPECT_GT(d.saved_at, 1'600'000'000u);
    EXPECT_EQ(d.wardrobe, (std::array<std::uint32_t, 4>{70'000, 255, 3, 9}));
    EXPECT_EQ(d.look, (std::array<std::uint32_t, 9>{1, 2, 3, 1, 5, 6, 7, 4'294'967'295u, 12}));
    EXPECT_EQ(d.carstyle, (std::array<std::uint32_t, 4>{4, 250, 99, 100'000}));
    EXPECT_EQ(d.stunts, ~0ull);
    EXPECT_TRUE(d.pet);
    EXPECT_EQ(d.soccer, 11u);
    EXPECT_EQ(d.bowling, 300u);
    EXPECT_EQ(d.sights, 5u);
    EXPECT_EQ(d.records.flop_height, 0.1f);
    EXPECT_EQ(d.postcards, 9u);
    ASSERT_EQ(d.races.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_TRUE(same_float(d.races[i], stats.races[i])) << i;
    ASSERT_EQ(d.tuning.size(), 1u);
    EXPECT_EQ(d.tuning[0].kind, 3u);
    EXPECT_EQ(d.tuning[0].levels, (std::array<std::uint8_t, 4>{1, 2, 3, 0}));
    EXPECT_EQ(d.settings, (std::vector<std::string>{"1", "0.5", "2"}));
    EXPECT_EQ(d.explored, "00000000000000ff");
    EXPECT_EQ(d.visited, 3u);
    EXPECT_EQ(d.secrets, 18'446'744'073'709'551'615ull);
    EXPECT_EQ(d.sightings, 2u);
    ASSERT_EQ(d.houses.size(), 1u);
    EXPECT_EQ(d.houses[0].values, (std::array<float, 4>{1, 2, 3, 4}));
    ASSERT_TRUE(d.daily);
    EXPECT_EQ(d.daily->day, 18'446'744'073'709'551'615ull);
    EXPECT_EQ(d.daily->baseline, 0.1);
    EXPECT_TRUE(d.daily->done);
    EXPECT_EQ(d.daily->last_done, 12u);
    EXPECT_EQ(d.time, 0.1f);
    EXPECT_EQ(d.calendar, 41u);
    ASSERT_TRUE(d.player);
    EXPECT_TRUE(same_float(d.player->x, -0.0f) && d.player->y == 1e20f && d.player->z == 0.1f);
    ASSERT_EQ(d.craters, craters);
    EXPECT_EQ(d.crater_extras, (std::vector<double>{2.5, -1.0}));
    EXPECT_EQ(d.patches, (std::vector<std::array<float, 4>>{{1, 2, 3, 4.5f}}));
    EXPECT_EQ(d.trees, state.removed_trees);
    ASSERT_EQ(d.buildings.size(), 1u) << "a structure without damage has no line";
    EXPECT_EQ(d.buildings[0].damage, (std::vector<std::uint32_t>{1, 2, 16777217}));
    ASSERT_EQ(d.placed.size(), 1u);
    EXPECT_EQ(d.placed[0].kind, 3u);
    EXPECT_EQ(d.placed[0].extra, 0.1f);

    // The counters: all 208 names, the float ones exact, then only the non-zero indexed ones.
    const auto counters = lines_of(text, "counter ");
    EXPECT_EQ(counters.size(), 208u + 2 + 1);
    EXPECT_EQ(lines_of(text, "counter distance 0.10000000149011612").size(), 1u);
    EXPECT_EQ(lines_of(text, "counter fame NaN").size(), 1u);
    EXPECT_EQ(lines_of(text, "counter standing -0").size(), 1u);
    EXPECT_EQ(lines_of(text, "counter voxels 9007199254740992").size(), 1u);
    EXPECT_EQ(lines_of(text, "counter trap3 65535").size(), 1u);
    EXPECT_EQ(lines_of(text, "counter drift").size(), 1u);
    EXPECT_EQ(lines_of(text, "races ")[0],
              "races 0.1 16777216 NaN -0 100000000000000000000 0.0000001 inf -inf 3 1234.5");
    EXPECT_EQ(lines_of(text, "trophies ")[0], "trophies 340282366920938463463374607431768211455");
    EXPECT_EQ(lines_of(text, "player ")[0], "player -0 100000000000000000000 0.1");
    // Trees go 64 to a line.
    const auto trees = lines_of(text, "trees ");
    ASSERT_EQ(trees.size(), 3u);
    EXPECT_EQ(std::count(trees[2].begin(), trees[2].end(), ' '), 2);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(SaveFile, TheWriterOrdersKeysAndLeavesOutWhatIsNotThere) {
    test::TempSaves saves;
    const std::string text = save::save_text(save::SaveState{});
    std::vector<std::string> keys;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view line = save::text::next_line(rest);
        const std::string key(line.substr(0, line.find(' ')));
        if (keys.empty() || keys.back() != key) keys.push_back(key);
    }
    // No settings, slots, tuning, player, craters or edits: only the writer's own keys.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "QUILLMOOR_SAVE", "seed", "gen", "buildings_version", "money", "xp", "resources", "owned",
                        "upgrades", "industry", "features", "gnomes", "trophies", "trophies_hi", "catchphrases",
                        "bestcombo", "saved_at", "name", "difficulty", "wardrobe", "look", "carstyle", "stunts", "pet",
                        "soccer", "bowling", "sights", "records", "postcards", "races", "daily", "counter", "time",
                        "calendar"}));
    // A fresh `Stats`: 208 counters, each at 0, and no trap or drift line.
    const auto counters = lines_of(text, "counter ");
    EXPECT_EQ(counters.size(), 208u);
    for (const std::string& c : counters) EXPECT_TRUE(c.ends_with(" 0")) << c;
    EXPECT_EQ(lines_of(text, "name ")[0], "name The First Island");
    EXPECT_EQ(lines_of(text, "industry ")[0], "industry 0 0 0 0 0");
}

TEST(SaveFile, ReaderRulesForOddLines) {
    struct Case {
        std::string_view name;
        std::string body;
        std::function<void(const save::SaveData&)> check;
    };
    const std::vector<Case> cases{
        {"a later scalar wins", "money 5\nmoney 7\n", [](auto& d) { EXPECT_EQ(d.money, 7); }},
        {"lists are replaced", "owned 1 2\nowned 3\ncatchphrases 4\ncatchphrases\nraces 1\nraces 2 x\n",
         [](auto& d) {
             EXPECT_EQ(d.owned, std::vector<std::uint32_t>{3});
             EXPECT_TRUE(d.catchphrases.empty());
             EXPECT_EQ(d.races, std::vector<float>{2});
         }},
        {"repeated lines add up", "crater 1 2 3 4 5\ncrater 1 2 3 4 5 6\ntrees 1 2\ntrees 3\ntuning 4 9 1 0 2\n"
                                  "tuning x 1 1 1 1\nbuilding 5 1 x 2\n",
         [](auto& d) {
             EXPECT_EQ(d.crater_extras, (std::vector<double>{-1.0, 6.0}));
             EXPECT_EQ(d.trees, (std::vector<std::uint32_t>{1, 2, 3}));
             ASSERT_EQ(d.tuning.size(), 1u);
             EXPECT_EQ(d.tuning[0].kind, 4u);
             EXPECT_EQ(d.tuning[0].levels, (std::array<std::uint8_t, 4>{3, 1, 0, 2}));
             ASSERT_EQ(d.buildings.size(), 1u);
             EXPECT_EQ(d.buildings[0].damage, (std::vector<std::uint32_t>{1, 2}));
         }},
        {"bad values are skipped or read as 0", "owned 3 x 5\nmoney 12abc\nxp -4\ngen -1\npet 2\n",
         [](auto& d) {
             EXPECT_EQ(d.owned, (std::vector<std::uint32_t>{3, 5}));
             EXPECT_EQ(d.money, 0);
             EXPECT_EQ(d.xp, -4);
             EXPECT_EQ(d.gen, 0u);
             EXPECT_FALSE(d.pet);
         }},
        {"an empty explored set is absent", "explored abc\nexplored\n",
         [](auto& d) { EXPECT_FALSE(d.explored); }},
        {"counters need a name and a float", "counter trees\ncounter trees x\ncounter trees 1e3\ncounter odd nan\n",
         [](auto& d) {
             ASSERT_EQ(d.counters.size(), 2u);
             EXPECT_EQ(d.counters[0], (std::pair<std::string, double>{"trees", 1000.0}));
             EXPECT_TRUE(std::isnan(d.counters[1].second));
         }},
        {"upgrades keep the mask's low byte", "upgrades 9 1 2 1 0 300\n",
         [](auto& d) { EXPECT_EQ(d.upgrades, (save::Upgrades{9, {true, false, true, false}, 44})); }},
        {"daily values saturate", "daily 5 -3 0.5 nan 1e12 7\n",
         [](auto& d) {
             ASSERT_TRUE(d.daily);
             EXPECT_EQ(d.daily->day, 5u);
             EXPECT_EQ(d.daily->row, 0u);
             EXPECT_EQ(d.daily->baseline, 0.5);
             EXPECT_TRUE(d.daily->done);
             EXPECT_EQ(d.daily->streak, 4'294'967'295u);
             EXPECT_EQ(d.daily->last_done, 7u);
         }},
        {"tabs, runs of spaces and CRLF", "money\t\t 5  \r\nresources 1   2\t3\r\n",
         [](auto& d) {
             EXPECT_EQ(d.money, 5);
             EXPECT_EQ(d.resources, (std::array<std::uint32_t, 6>{1, 2, 3, 0, 0, 0}));
         }},
        {"keys are case-sensitive", "Seed 5\nMONEY 3\n",
         [](auto& d) {
             EXPECT_FALSE(d.seed);
             EXPECT_EQ(d.money, 0);
         }},
        {"a seed that does not read is absent", "seed 5\nseed -5\n", [](auto& d) { EXPECT_FALSE(d.seed); }},
        {"a difficulty that does not read is absent", "difficulty 300\n",
         [](auto& d) { EXPECT_FALSE(d.difficulty); }},
        {"optional groups are present with zeros", "features\nlook 1\nplayer 1 x\nwardrobe 1 300 2 511\n",
         [](auto& d) {
             EXPECT_EQ(d.features, save::Features{});
             EXPECT_EQ(d.look, (std::array<std::uint32_t, 9>{1}));
             EXPECT_EQ(d.player, glm::vec3(1, 0, 0));
             EXPECT_EQ(d.wardrobe, (std::array<std::uint32_t, 4>{1, 44, 2, 255}));
         }},
        {"no player line: no position", "money 1\n", [](auto& d) { EXPECT_FALSE(d.player); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parse(c.body));
    }
}

TEST(SaveFile, OnlyTextsThatBeginWithTheMagicAreSaves) {
    struct Case { std::string text; bool save; };
    for (const Case& c : {Case{"QUILLMOOR_SAVE 1\n", true}, Case{"QUILLMOOR_SAVE 7\nmoney 1", true},
                          Case{"QUILLMOOR_SAVEanything\n", true}, Case{"QUILLMOOR_SAVE", true},
                          Case{"QUILLMOOR SAVE 1\n", false}, Case{"", false}, Case{"\nQUILLMOOR_SAVE 1\n", false},
                          Case{" QUILLMOOR_SAVE 1\n", false}, Case{"QUILLMOOR_SAVE 1\nname \xff\n", false}})
        EXPECT_EQ(save::parse_save_text(c.text).has_value(), c.save) << c.text;
}

TEST(SaveFile, TwoThousandFiveHundredTreesTakeFortyLines) {
    test::TempSaves saves;
    save::SaveState state;
    for (std::uint32_t i = 0; i < 2500; ++i) state.removed_trees.push_back(i);
    const std::string text = save::save_text(state);
    const auto trees = lines_of(text, "trees ");
    ASSERT_EQ(trees.size(), 40u);
    EXPECT_EQ(std::count(trees[38].begin(), trees[38].end(), ' '), 64);
    EXPECT_EQ(trees[39], "trees 2496 2497 2498 2499");
    EXPECT_EQ(save::parse_save_text(text)->trees, state.removed_trees);
}

TEST(SaveFile, TheFirstSaveOfARunKeepsTheWorldAsItWasInTheBackup) {
    {
        test::TempSaves saves;
        ASSERT_TRUE(save::write_save(save::SaveState{}).ok());
        EXPECT_TRUE(saves.exists("quillmoor.sav"));
        EXPECT_FALSE(saves.exists("quillmoor.sav.bak")) << "a world saved for the first time has nothing to back up";
        ASSERT_TRUE(save::write_save(save::SaveState{}).ok());
        EXPECT_FALSE(saves.exists("quillmoor.sav.bak"));
        EXPECT_FALSE(saves.exists("quillmoor.sav.tmp"));
    }
    {
        test::TempSaves saves;
        saves.write("quillmoor.sav", "QUILLMOOR_SAVE 1\nmoney 17\n");
        save::SaveState state;
        state.seed = 1;
        ASSERT_TRUE(save::write_save(state).ok());
        state.seed = 2;
        ASSERT_TRUE(save::write_save(state).ok());
        EXPECT_EQ(saves.read("quillmoor.sav.bak"), "QUILLMOOR_SAVE 1\nmoney 17\n");
        EXPECT_EQ(save::parse_save()->seed, 2u);
    }
}

TEST(SaveFile, AFolderThatCannotBeMadeFailsTheSaveAndWritesNothing) {
    test::TempSaves saves;
    // Under root no permission stops a write: a file where the folder's parent should be does.
    ASSERT_TRUE(eng::os::write_file_atomic(saves.root / "blocker", "x").ok());
    save::reset_context(saves.root / "blocker" / "saves");
    const auto r = save::write_save(save::SaveState{});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("blocker"), std::string::npos) << r.error();
    EXPECT_FALSE(save::context().first_save_done) << "the backup step was never reached";
}
