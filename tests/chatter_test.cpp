#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chatter/chatter.h"
#include "support/chatter_rows.h"

namespace {

using chatter::ChatterState;
using chatter::code;
using chatter::LineRow;
using chatter::SpeakerKind;
using chatter::Topic;

using test::line_row;

// A small table of our own: the shipped lines change, the rules do not.
std::vector<LineRow> fixture_rows() {
    return {
        line_row(SpeakerKind::Local, Topic::Idle, {"Plain idle one.", "+Plain idle two."}),
        line_row(SpeakerKind::Local, Topic::Idle, {"Dutch idle."}, 3),
        line_row(SpeakerKind::Elder, Topic::Idle, {"Elder idle."}),
        line_row(SpeakerKind::Local, Topic::Idle, {"Have you seen my cow?"}, 255, 1),
        line_row(SpeakerKind::Passenger, Topic::RideAboard, {"Nice @ride."}),
        line_row(SpeakerKind::Local, Topic::Greet, {"@hi!"}),
        line_row(SpeakerKind::Cop, Topic::Freeze, {"Freeze!"}),
        line_row(SpeakerKind::Local, Topic::SawThat, {"Did you just @do?!"}),
        line_row(SpeakerKind::Local, Topic::TextDeed, {"You @deed."}),
        line_row(SpeakerKind::Local, Topic::YourRide, {"Nice @ride."}),
        line_row(SpeakerKind::Local, Topic::YourLook, {"Nice @look."}),
        line_row(SpeakerKind::Local, Topic::Sorry, {"sorry about that."}),
        line_row(SpeakerKind::Driver, Topic::Sorry, {"sorry, mate."}),
        line_row(SpeakerKind::Gary, Topic::Chat, {"can't stop. jogging."}),
        line_row(SpeakerKind::Local, Topic::Bye, {"Only line."}),
        line_row(SpeakerKind::Local, Topic::Thanks, {}),
        line_row(SpeakerKind::Cop, Topic::Freeze, {"You have the right to remain dorvel!"}, 255, 1),
        line_row(SpeakerKind::Cop, Topic::Chase, {"+You have the right to remain DORVEL!"}, 255, 1),
    };
}

ChatterState fixture_state(std::uint64_t seed = 42) { return chatter::build_chatter_state(fixture_rows(), seed); }

std::string line(ChatterState& s, SpeakerKind kind, Topic topic, std::uint8_t culture = 0) {
    return chatter::generate_line(s, code(kind), code(topic), culture).value_or("<none>");
}

std::string expand(ChatterState& s, std::string_view t, std::uint8_t culture = 0) {
    std::string out;
    chatter::expand_line(s, t, culture, out);
    return out;
}

TEST(Chatter, SipHashMatchesThePaperVectors) {
    std::array<std::uint8_t, 15> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const std::uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
    EXPECT_EQ(chatter::siphash(bytes, k0, k1, 2, 4), 0xa129ca6149be45e5ull);
    EXPECT_EQ(chatter::siphash(std::span(bytes).first(0), k0, k1, 2, 4), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(chatter::siphash(std::span(bytes).first(8), k0, k1, 2, 4), 0x93f5f5799a932462ull);
    // Fewer rounds is another function, not a different key.
    EXPECT_NE(chatter::siphash(bytes, k0, k1, 1, 3), 0xa129ca6149be45e5ull);
}

TEST(Chatter, LineHashIgnoresCaseSpacesAndPunctuationButNotLetters) {
    EXPECT_EQ(chatter::line_hash("Hi there!"), chatter::line_hash("hi there"));
    EXPECT_EQ(chatter::line_hash("GRÜSS GOTT"), chatter::line_hash("grüss gott"));
    EXPECT_EQ(chatter::line_hash(chatter::line_ref_text(3, 4) + "?!"), chatter::line_hash(""));
    EXPECT_NE(chatter::line_hash("Hi there"), chatter::line_hash("Hi their"));
    EXPECT_NE(chatter::line_hash("ab"), chatter::line_hash("ba"));
    // Lower case, not case folding: a sharp s is not "ss".
    EXPECT_NE(chatter::line_hash("STRASSE"), chatter::line_hash("straße"));
    // The zero-key 1-3 hash of the code points, little-endian; İ lowers to i and a combining dot.
    const std::array<std::uint8_t, 8> hi{'h', 0, 0, 0, 'i', 0, 0, 0};
    EXPECT_EQ(chatter::line_hash("H, i!"), chatter::siphash(hi, 0, 0, 1, 3));
    const std::array<std::uint8_t, 8> dotted{'i', 0, 0, 0, 0x07, 0x03, 0, 0};
    EXPECT_EQ(chatter::line_hash("İ"), chatter::siphash(dotted, 0, 0, 1, 3));
    EXPECT_NE(chatter::line_hash("İ"), chatter::line_hash("i"));
}

TEST(Chatter, IdentityHashIsFnvOverLowerCasedLettersAndDigits) {
    EXPECT_EQ(chatter::identity_hash(""), 0x811c9dc5u);
    EXPECT_EQ(chatter::identity_hash("?! ..."), 0x811c9dc5u);
    // FNV-1a of "a": (0x811c9dc5 ^ 0x61) * 16777619.
    EXPECT_EQ(chatter::identity_hash("A!"), 0xe40c292cu);
    EXPECT_EQ(chatter::identity_hash("You have the right to remain dorvel!"),
              chatter::identity_hash("you have the right to remain DORVEL"));
    EXPECT_NE(chatter::identity_hash("STRASSE"), chatter::identity_hash("straße"));
    const auto [known, id] = chatter::catchphrase_identity({chatter::identity_hash("yoink")}, "Yoink!");
    EXPECT_TRUE(known);
    EXPECT_EQ(id, chatter::identity_hash("yoink"));
}

TEST(Chatter, LineReferencesAreThreePrivateCharacters) {
    EXPECT_EQ(chatter::line_ref_text(17, 34), "\xEE\x80\x80\xEE\x84\x91\xEE\x88\xA2");
    // Out of range still encodes; the speech system drops it.
    EXPECT_EQ(chatter::line_ref_text(200, 250), "\xEE\x80\x80\xEE\x87\x88\xEE\x8B\xBA");
    const npc::Say say = chatter::say_line_ref(eng::Entity{5, 1}, 17, 34, 2.3f);
    EXPECT_EQ(say.text, chatter::line_ref_text(17, 34));
    EXPECT_EQ(say.speaker, (eng::Entity{5, 1}));
    EXPECT_EQ(say.height, 2.3f);
}

TEST(Chatter, KindsAndTopicsKeepTheirNumbersNamesAndLabels) {
    EXPECT_EQ(chatter::kind_name(17), "Cop");
    EXPECT_EQ(chatter::kind_label(17), "a police officer");
    EXPECT_EQ(chatter::kind_label(39), "DJ Wub");
    EXPECT_EQ(chatter::topic_name(34), "Freeze");
    EXPECT_EQ(chatter::topic_name(114), "Bandstand");
    EXPECT_EQ(chatter::topic_name(115), "");
    EXPECT_EQ(chatter::kind_label(40), "");
    EXPECT_EQ(chatter::parent_kind(code(SpeakerKind::Racer)), code(SpeakerKind::Driver));
    EXPECT_EQ(chatter::parent_kind(code(SpeakerKind::Getaway)), code(SpeakerKind::Crook));
    EXPECT_EQ(chatter::parent_kind(code(SpeakerKind::Wub)), code(SpeakerKind::Local));
    EXPECT_EQ(chatter::parent_kind(code(SpeakerKind::Local)), std::nullopt);
}

TEST(Chatter, LineFilesParseRowsAndStopAtTheFirstMalformedLine) {
    const std::string_view good =
        "# comment\n\n[Local/Idle any]\n+Hello.\r\n  \n[Cop/Freeze 3 catchphrase]\nStop!\n[Elder/Greet any]\n";
    std::vector<LineRow> rows;
    ASSERT_EQ(chatter::parse_line_file("good.txt", good, rows), std::nullopt);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].lines, std::vector<std::string_view>{"+Hello."});
    EXPECT_EQ(rows[0].culture, 255);
    EXPECT_EQ(rows[1].kind, code(SpeakerKind::Cop));
    EXPECT_EQ(rows[1].culture, 3);
    EXPECT_EQ(rows[1].catchphrase, 1);
    EXPECT_TRUE(rows[2].lines.empty());
    // Rows view the file's bytes.
    EXPECT_GE(rows[1].lines[0].data(), good.data());
    EXPECT_LT(rows[1].lines[0].data(), good.data() + good.size());

    struct Case {
        std::string_view text, where;
    };
    for (const Case& c : {Case{"Loose line\n", "bad.txt:1:"}, Case{"# x\n[Local/Idle]\n", "bad.txt:2:"},
                          Case{"[Nobody/Idle any]\n", "bad.txt:1: unknown speaker kind"},
                          Case{"[Local/Nothing any]\n", "bad.txt:1: unknown topic"},
                          Case{"[Local/Idle 9]\n", "bad.txt:1: culture"}, Case{"[Local/Idle 0]\n", "bad.txt:1:"},
                          Case{"[Local/Idle any catch]\n", "bad.txt:1:"}, Case{"[Local/Idle any\n", "bad.txt:1:"},
                          Case{"[LocalIdle any]\n", "bad.txt:1:"}, Case{"[Local/Idle any]\n\xFF\n", "bad.txt: not"}}) {
        std::vector<LineRow> out;
        const std::optional<std::string> error = chatter::parse_line_file("bad.txt", c.text, out);
        ASSERT_TRUE(error) << c.text;
        EXPECT_TRUE(error->starts_with(c.where)) << *error;
    }
}

TEST(Chatter, TheShippedLineFilesParse) {
    ASSERT_EQ(chatter::shipped_line_files().size(), 20u);
    EXPECT_EQ(chatter::shipped_line_files().front().name, "01-deeds.txt");
    EXPECT_EQ(chatter::shipped_line_files().back().name, "20-rain.txt");
    const auto rows = chatter::shipped_rows();
    ASSERT_FALSE(std::holds_alternative<std::string>(rows)) << std::get<std::string>(rows);
}

TEST(Chatter, TheStateIndexesRowsThatHoldTemplatesAndWeighsMarkedOnesThrice) {
    const ChatterState s = fixture_state();
    EXPECT_EQ(s.row_weights[0].weights, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(s.row_weights[0].total, 4u);
    EXPECT_EQ(s.general_index.at(chatter::row_key(0, 0)), (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(s.catchphrase_index.at(chatter::row_key(0, 0)), (std::vector<std::uint16_t>{3}));
    EXPECT_FALSE(s.general_index.contains(chatter::row_key(0, code(Topic::Thanks))));
    // The same catchphrase in two rows is one identity.
    EXPECT_EQ(s.catchphrase_ids.size(), 2u);
    const std::vector<chatter::Catchphrase> found = chatter::collect_overheard_lines(s.rows);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].text, "You have the right to remain dorvel!");
    EXPECT_EQ(s.hour, 12.0f);
    EXPECT_EQ(s.deed, chatter::kNoDeed);
    EXPECT_EQ(s.rumour_reply_deed, chatter::kNoDeed);
}

TEST(Chatter, CultureFiltersKeepOrderAndNeverMatchAnyCulture) {
    const ChatterState s = fixture_state();
    const std::vector<std::uint16_t> all{0, 1, 2, 3};
    EXPECT_EQ(chatter::rows_of_culture(all, s.rows, 3), (std::vector<std::uint16_t>{1}));
    EXPECT_TRUE(chatter::rows_of_culture(all, s.rows, 255).empty());
    EXPECT_EQ(chatter::rows_of_any_culture(all, s.rows), (std::vector<std::uint16_t>{0, 2, 3}));
}

TEST(Chatter, SameSeedSameLines) {
    ChatterState a = fixture_state(7), b = fixture_state(7), c = fixture_state(8);
    std::vector<std::string> seen_a, seen_b, seen_c;
    for (int i = 0; i < 40; ++i) {
        for (ChatterState* s : {&a, &b, &c}) s->now = float(i) * 10.0f;
        seen_a.push_back(line(a, SpeakerKind::Local, Topic::Idle, 3) + line(a, SpeakerKind::Local, Topic::Greet));
        seen_b.push_back(line(b, SpeakerKind::Local, Topic::Idle, 3) + line(b, SpeakerKind::Local, Topic::Greet));
        seen_c.push_back(line(c, SpeakerKind::Local, Topic::Idle, 3) + line(c, SpeakerKind::Local, Topic::Greet));
    }
    EXPECT_EQ(seen_a, seen_b);
    EXPECT_NE(seen_a, seen_c);
}

TEST(Chatter, KindsFallBackAlongTheirChain) {
    ChatterState s = fixture_state();
    s.ride = "bus";
    EXPECT_EQ(line(s, SpeakerKind::Hitchhiker, Topic::RideAboard), "Nice bus.");
    // A kind without rows of its own speaks as a local; a topic nobody has yields nothing.
    std::set<std::string> from_teen;
    for (int i = 0; i < 30; ++i) from_teen.insert(line(s, SpeakerKind::Teen, Topic::Bye));
    EXPECT_EQ(from_teen, std::set<std::string>{"Only line."});
    EXPECT_EQ(line(s, SpeakerKind::Cop, Topic::Snatch), "<none>");
    // An elder's one template gives way to the locals' most of the time.
    std::map<std::string, int> elder;
    for (int i = 0; i < 400; ++i) {
        s.now = float(i) * 200.0f;
        ++elder[line(s, SpeakerKind::Elder, Topic::Idle)];
    }
    EXPECT_GT(elder["Elder idle."], 0);
    EXPECT_GT(elder["Plain idle two."], elder["Elder idle."]);
}

TEST(Chatter, CultureZeroHearsOnlyRowsForAnyCulture) {
    ChatterState s = fixture_state();
    int dutch_in_plain = 0, dutch_in_dutch = 0;
    for (int i = 0; i < 300; ++i) {
        s.now = float(i) * 200.0f;
        dutch_in_plain += line(s, SpeakerKind::Local, Topic::Idle, 0) == "Dutch idle.";
        dutch_in_dutch += line(s, SpeakerKind::Local, Topic::Idle, 3) == "Dutch idle.";
        // Beyond 8 reads as no culture.
        dutch_in_plain += line(s, SpeakerKind::Local, Topic::Idle, 9) == "Dutch idle.";
    }
    EXPECT_EQ(dutch_in_plain, 0);
    EXPECT_GT(dutch_in_dutch, 50);
}

TEST(Chatter, ACatchphraseRestsThreeMinutesAndIsNeverSaidTwiceRunning) {
    int said_apart = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        ChatterState s = fixture_state(seed);
        std::optional<float> last_said;
        for (int i = 0; i < 200; ++i) {
            s.now = float(i) * 20.0f;
            if (line(s, SpeakerKind::Local, Topic::Idle) != "Have you seen my cow?") continue;
            if (last_said) {
                EXPECT_GT(s.now - *last_said, 180.0f) << "seed " << seed;
            }
            last_said = s.now;
        }
        // Long apart the rest never holds it back, but it is never said twice running.
        std::string previous;
        for (int i = 0; i < 200; ++i) {
            s.now = 10000.0f + float(i) * 200.0f;
            const std::string said = line(s, SpeakerKind::Local, Topic::Idle);
            if (said == "Have you seen my cow?") {
                EXPECT_NE(previous, said) << "seed " << seed;
                ++said_apart;
            }
            previous = said;
        }
    }
    EXPECT_GT(said_apart, 100);
}

TEST(Chatter, AfterTwentyFourRepeatsTheFirstIsSaidAnyway) {
    ChatterState s = fixture_state();
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::Bye), "Only line.");
    const std::uint64_t before = s.rng;
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::Bye), "Only line.");
    EXPECT_NE(s.rng, before);
    EXPECT_EQ(s.recent_hashes.size(), 2u);
    EXPECT_EQ(s.recent_hash_counts.at(chatter::line_hash("Only line.")), 2u);
    EXPECT_EQ(s.recent_picks.size(), 2u);
}

TEST(Chatter, GatesYieldNothingWithoutTheirSubject) {
    ChatterState s = fixture_state();
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::SawThat), "<none>");
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::TextDeed), "<none>");
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::YourRide), "<none>");
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::YourLook), "<none>");
    EXPECT_EQ(chatter::generate_line(s, 40, 0, 0), std::nullopt);
    EXPECT_EQ(chatter::generate_line(s, 0, 115, 0), std::nullopt);
    s.deed = code(chatter::Deed::TreeDown);
    s.ride = "tractor";
    s.look_words = {"crown"};
    EXPECT_TRUE(line(s, SpeakerKind::Local, Topic::SawThat).starts_with("DID YOU JUST "));
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::YourRide), "Nice tractor.");
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::YourLook), "Nice crown.");
}

TEST(Chatter, ShoutedTopicsAndTownsfolkComeOutInCapitals) {
    ChatterState s = fixture_state();
    std::set<std::string> freeze;
    for (int i = 0; i < 40; ++i) {
        s.now = float(i) * 200.0f;
        freeze.insert(line(s, SpeakerKind::Cop, Topic::Freeze));
    }
    EXPECT_TRUE(freeze.contains("FREEZE!"));
    EXPECT_EQ(line(s, SpeakerKind::Gary, Topic::Chat), "CAN'T STOP. JOGGING.");
    // A driver's one own line mostly gives way to the locals', shouted all the same.
    for (int i = 0; i < 10; ++i) {
        const std::string sorry = line(s, SpeakerKind::Driver, Topic::Sorry);
        EXPECT_TRUE(sorry == "SORRY, MATE." || sorry == "SORRY ABOUT THAT.") << sorry;
    }
    EXPECT_EQ(line(s, SpeakerKind::Local, Topic::Sorry), "Sorry about that.");
    EXPECT_TRUE(chatter::shouts(code(SpeakerKind::Vendor), code(Topic::Thanks)));
    EXPECT_FALSE(chatter::shouts(code(SpeakerKind::Local), code(Topic::Thanks)));
    EXPECT_TRUE(chatter::shouts(code(SpeakerKind::Local), code(Topic::Party)));
    EXPECT_FALSE(chatter::shouts(code(SpeakerKind::Local), code(Topic::TPose)));
}

TEST(Chatter, ExpansionFillsSlotsWithFallbacks) {
    ChatterState s = fixture_state();
    struct Case {
        std::string_view in, out;
    };
    for (const Case& c :
         {Case{"a @ride", "a car"}, Case{"I @deed", "I did something"}, Case{"@do it", "do something it"},
          Case{"nice @look", "nice hat"}, Case{"[@unknown]", "[]"}, Case{"at @ 5", "at  5"}, Case{"{one", "one"},
          Case{"x|y}", "x|y}"}, Case{"@@ride!", "car!"}, Case{"{{deep}}", "deep"}, Case{"@RIDE", "RIDE"}}) {
        EXPECT_EQ(expand(s, c.in), c.out) << c.in;
    }
    s.deed = code(chatter::Deed::TreeDown);
    s.deed_pick = 4;  // phrase 4 mod 3
    EXPECT_EQ(expand(s, "@deed / @do"), "punched a tree down / punch a tree down");
    s.ride = "sofa";
    EXPECT_EQ(expand(s, "my @ride_"), "my ");  // the name runs over the "_"
    EXPECT_EQ(expand(s, "my @ride."), "my sofa.");
}

TEST(Chatter, NestedAlternativesSplitTheOddsByLevel) {
    ChatterState s = fixture_state();
    std::map<std::string, int> n;
    const int trials = 24000;
    for (int i = 0; i < trials; ++i) ++n[expand(s, "{a|{b|c}}")];
    EXPECT_EQ(n.size(), 3u);
    EXPECT_NEAR(n["a"] / double(trials), 0.5, 0.02);
    EXPECT_NEAR(n["b"] / double(trials), 0.25, 0.02);
    EXPECT_NEAR(n["c"] / double(trials), 0.25, 0.02);
}

TEST(Chatter, GreetingsFollowTheHourAndTheCulture) {
    struct Case {
        std::uint8_t culture;
        float hour;
        std::string_view first;
    };
    for (const Case& c : {Case{0, 5.0f, "Good morning"}, Case{0, 4.99f, "Good evening"},
                          Case{0, 12.0f, "Good afternoon"}, Case{0, 18.0f, "Good evening"},
                          Case{3, 11.9f, "Goedemorgen"}, Case{7, 18.0f, "God kväll"}, Case{6, 13.0f, "Afternoon"}}) {
        EXPECT_EQ(chatter::hour_greetings(c.culture, c.hour).front(), c.first) << int(c.culture) << " " << c.hour;
    }
    ChatterState s = fixture_state();
    s.hour = 8.0f;
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) seen.insert(expand(s, "@hi", 0));
    const std::span<const std::string_view> plain = chatter::words("hi", 255);
    for (const std::string& g : seen)
        EXPECT_TRUE(g == "Good morning" || g == "Morning" || std::find(plain.begin(), plain.end(), g) != plain.end())
            << g;
    EXPECT_TRUE(seen.contains("Good morning"));
    EXPECT_TRUE(seen.contains("Ahoy"));
}

TEST(Chatter, WordListsByCulture) {
    EXPECT_TRUE(chatter::words("hi", 0).empty());
    EXPECT_EQ(chatter::words("hi", 255).size(), 10u);
    EXPECT_TRUE(chatter::words("fire", 5).empty());
    EXPECT_EQ(chatter::words("fire", 3).size(), 2u);
    EXPECT_EQ(chatter::words("food", 8).back(), "Käsespätzle");
    EXPECT_EQ(chatter::words("relative", 255).back(), "old PE teacher");
    for (std::uint8_t culture : {0, 1, 5, 8, 255}) {
        EXPECT_TRUE(chatter::words("", culture).empty());
        EXPECT_TRUE(chatter::words("unicorn", culture).empty());
    }
    // A culture's words come up, though not always.
    ChatterState s = fixture_state();
    std::set<std::string> names;
    for (int i = 0; i < 400; ++i) names.insert(expand(s, "@name", 3));
    EXPECT_TRUE(names.contains("Henk"));
    EXPECT_TRUE(names.contains("Brenda"));
}

TEST(Chatter, PolishMendsSpacingArticlesAndCapitals) {
    struct Case {
        std::string_view in, out;
    };
    for (const Case& c : {
             Case{"Hello , world . An umbrella", "Hello, world. An umbrella"},
             Case{"  it took a hour  ", "It took an hour"},
             Case{"see an unicorn", "See a unicorn"},
             Case{"A apple", "An apple"},
             Case{"an heirloom, an honest man and an european", "An heirloom, an honest man and a european"},
             Case{"a  ufo, a one-off and an once", "A ufo, a one-off and a once"},
             Case{"plan A is a \"idea\"", "Plan A is an \"idea\""},
             Case{"well ... then", "Well ... then"},
             Case{"no... way. yes", "No... way. Yes"},
             Case{"hi! 3 cows. *waves* ok", "Hi! 3 cows. *waves* ok"},
             Case{"ok. \"(yes)\" she said", "Ok. \"(Yes)\" she said"},
             Case{"über alles. ßo", "Über alles. SSo"},
             Case{"wow ! really ?", "Wow! Really?"},
             Case{"a", "A"},
         }) {
        EXPECT_EQ(chatter::polish_line(c.in), c.out) << c.in;
    }
}

TEST(Chatter, RecentHashesStayBoundedWithTheirCounts) {
    ChatterState s = fixture_state();
    for (std::uint64_t h = 0; h < 401; ++h) chatter::record_hash(s, h % 200);
    EXPECT_EQ(s.recent_hashes.size(), 400u);
    EXPECT_EQ(s.recent_hashes.front(), 1u);
    EXPECT_EQ(s.recent_hash_counts.at(0), 2u);  // one of its three went out
    EXPECT_EQ(s.recent_hash_counts.at(1), 2u);
    for (int i = 0; i < 400; ++i) chatter::record_hash(s, 1000);
    EXPECT_EQ(s.recent_hash_counts.size(), 1u);  // counts that reach 0 go
    EXPECT_EQ(s.recent_hash_counts.at(1000), 400u);
    std::size_t total = 0;
    for (const auto& [h, n] : s.recent_hash_counts) total += n;
    EXPECT_EQ(total, 400u);
}

TEST(Chatter, ShortMemoriesForgetOnTime) {
    std::vector<chatter::Utterance> said{{eng::Entity{1, 0}, {}, 7.0f}, {eng::Entity{2, 0}, {}, 7.1f}};
    chatter::prune_utterances(said, 10.0f);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].speaker, (eng::Entity{2, 0}));

    std::deque<chatter::OverheardLine> heard;
    for (int i = 0; i < 13; ++i) chatter::push_overheard(heard, std::to_string(i), "a local");
    ASSERT_EQ(heard.size(), 12u);
    EXPECT_EQ(heard.front().line, "12");
    EXPECT_EQ(heard.back().line, "1");
}

TEST(Chatter, HappeningsCountAsDeeds) {
    namespace ev = common::event;
    using chatter::Deed;
    const glm::vec3 p{1.0f, 2.0f, 3.0f};
    struct Case {
        common::GameEvent event;
        std::optional<Deed> deed;
    };
    const std::vector<Case> cases{
        {ev::TreeFelled{p, false}, Deed::TreeDown},
        {ev::Demolished{39, p, 0, false}, std::nullopt},
        {ev::Demolished{40, p, 0, false}, Deed::BuildingDown},
        {ev::Airtime{1.59f, p}, std::nullopt},
        {ev::Airtime{1.6f, p}, Deed::CarFlight},
        {ev::Crash{44.9f, p}, std::nullopt},
        {ev::Crash{45.0f, p}, Deed::BigCrash},
        {ev::Launched{"cowbell", 3.0f, p}, Deed::CowLaunch},
        {ev::Launched{"crate", 3.0f, p}, Deed::ThingLaunch},
        {ev::Flop{7.9f, 1.0f, p}, std::nullopt},
        {ev::Flop{8.0f, 1.0f, p}, Deed::BigFall},
        {ev::Honk{p, true}, std::nullopt},
        {ev::Mined{3, p, 0}, std::nullopt},
        {ev::RoadRageOver{p}, std::nullopt},
        {ev::WantedUp{1, p}, std::nullopt},
        {ev::WantedUp{2, p}, Deed::PoliceChase},
        {ev::GotAway{3, p}, Deed::PoliceEscape},
        {ev::Busted{1, p}, Deed::Arrested},
        {ev::FightWon{p}, Deed::FightWon},
        {ev::FightLost{p}, Deed::FightLost},
        {ev::ForestFire{p}, Deed::ForestFire},
        {ev::FireOut{p}, Deed::FireSaved},
        {ev::Stampede{p, 4}, Deed::Stampede},
        {ev::GlitchSeen{p}, Deed::IslandBroken},
        {ev::Splash{p}, Deed::CarInSea},
        {ev::TotalLoss{p}, Deed::CarWrecked},
    };
    for (const Case& c : cases) {
        const std::optional<chatter::DeedAt> got = chatter::deed_phrase_set(c.event);
        ASSERT_EQ(got.has_value(), c.deed.has_value()) << c.event.index();
        if (!got) continue;
        EXPECT_EQ(got->deed, *c.deed) << c.event.index();
        EXPECT_EQ(got->at, p);
    }
    // The new kinds stand at their numbers.
    EXPECT_EQ(common::GameEvent(ev::FightWon{p}).index(), 19u);
    EXPECT_EQ(common::GameEvent(ev::Stampede{p, 4}).index(), 27u);
    EXPECT_EQ(chatter::deed_phrases(code(Deed::Stampede)).size(), 2u);
    EXPECT_TRUE(chatter::deed_phrases(20).empty());
}

}  // namespace
