// What the first town says: the whole game on seed 1337, the player strolling about its first
// town for a minute of play with its traffic and people, unseen: every few seconds they step up
// to another of its people, as a player walking the streets would. Every "[said]" line of the
// log is kept; the town talks through more than one kind of speaker, and most of what is said is
// not a repeat of something said before. The cars parked along its streets over that minute are
// counted too. The figures are printed. The stroll is made as somebody the town knows and likes:
// the HUD's chip reads the title, a City pedestrian shouts at the player, and a minute in, the
// first trophy's card slides in and rests at the right edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chatter/chatter.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "npc/traffic.h"
#include "parked/parked.h"
#include "player_state/player_state.h"
#include "status/status.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "support/saves.h"
#include "trophies/trophies.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

constexpr float kPlayMinutes = 1.0f;
constexpr float kStep = 0.05f;  // s a frame: a minute of the town in few frames
constexpr float kStrollSecs = 4.0f;  // s beside one person before stepping up to the next

struct Said {
    std::string kind;  // empty for a plain text line
    std::string sentence;
};

// "[said] <Kind/Topic> sentence" or "[said] sentence".
std::vector<Said> said_lines(const std::vector<eng::LogRecord>& records) {
    constexpr std::string_view kMark = "[said] ";
    std::vector<Said> out;
    for (const eng::LogRecord& r : records) {
        const std::size_t at = r.text.find(kMark);
        if (at == std::string::npos) continue;
        std::string_view rest = std::string_view(r.text).substr(at + kMark.size());
        Said s;
        if (rest.starts_with('<')) {
            const std::size_t slash = rest.find('/'), close = rest.find("> ");
            if (slash == std::string_view::npos || close == std::string_view::npos) continue;
            s.kind = std::string(rest.substr(1, slash - 1));
            rest = rest.substr(close + 2);
        }
        s.sentence = std::string(rest);
        out.push_back(std::move(s));
    }
    return out;
}

// The laid-out box of the text node reading `text`, if one is on screen.
std::optional<eng::ui::ComputedNode> text_box(eng::World& w, std::string_view text) {
    std::optional<eng::ui::ComputedNode> found;
    w.query<const eng::ui::Text&, const eng::ui::ComputedNode&>().each(
        [&](const eng::ui::Text& t, const eng::ui::ComputedNode& n) {
            if (t.text == text && n.size().x > 0.0f) found = n;
        });
    return found;
}

// Pixels of the box that pass `test`.
template <typename Test>
int pixels_in(const eng::Screenshot& shot, const eng::ui::ComputedNode& box, Test&& test) {
    const test::Picture pic{shot};
    int n = 0;
    for (int y = int(box.position().y); y < int(box.position().y + box.size().y); ++y)
        for (int x = int(box.position().x); x < int(box.position().x + box.size().x); ++x)
            if (pic.inside({float(x), float(y)}) && test(test::mean_colour(shot, {x, y}, {x + 1, y + 1}))) ++n;
    return n;
}

bool golden(glm::vec3 c) { return c.r > 0.4f && c.g > c.b + 0.1f && c.r > c.b + 0.25f; }

// The reddest-against-blue pixel of the box, for a failure to name.
glm::vec3 warmest(const eng::Screenshot& shot, const eng::ui::ComputedNode& box) {
    glm::vec3 best(0.0f);
    pixels_in(shot, box, [&](glm::vec3 c) {
        if (c.r - c.b > best.r - best.b) best = c;
        return false;
    });
    return best;
}
bool mint(glm::vec3 c) { return c.g > 0.45f && c.g > c.r + 0.25f; }

// Locals, the personalities the people are given, the drivers of the traffic, or others.
std::string_view group_of(std::string_view kind) {
    using chatter::SpeakerKind;
    const std::optional<std::uint8_t> code = chatter::kind_by_name(kind);
    if (!code) return "plain";
    if (*code == chatter::code(SpeakerKind::Local)) return "locals";
    if (*code >= chatter::code(SpeakerKind::Elder) && *code <= chatter::code(SpeakerKind::Worker)) return "personalities";
    if (*code >= chatter::code(SpeakerKind::Driver) && *code <= chatter::code(SpeakerKind::HitRun)) return "drivers";
    return "others";
}

TEST(NpcChatterGameGl, TheFirstTownTalksThroughSeveralKindsOfSpeakerWithFewRepeats) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;  // a fresh island: no save from another run moves the player
    test::Game game(test::small_window(), kStep);  // it reads the log, no pixels
    ASSERT_TRUE(game.playing());
    game.draw_world(false);
    eng::World& w = game.world();

    // On the road nearest the first town's centre, where its cars and people pass.
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    ASSERT_FALSE(layout.towns.empty());
    const glm::vec2 centre = layout.towns.front().centre;
    glm::vec3 stand(0.0f);
    float best = std::numeric_limits<float>::max();
    for (const worldgen::Road& road : layout.roads)
        for (const glm::vec3& p : road.points)
            if (const float d = glm::distance(glm::vec2(p.x, p.z), centre); d < best) best = d, stand = p;
    ASSERT_LT(best, layout.towns.front().radius) << "a road through the town";
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    w.get_mut<eng::Transform>(body)->translation = stand + glm::vec3(0.0f, 1.2f, 0.0f);
    game.seconds(1.0f);  // landed, before anything is listened to

    // Known and liked: the chip wakes with the title.
    economy::Stats& stats = *w.resource_mut<economy::Stats>();
    stats.fame = 25.0f;
    stats.standing = 30.0f;
    game.frames(4);
    {
        const std::optional<eng::Screenshot> shot = game.shot("status_chip");
        ASSERT_TRUE(shot);
        const std::optional<eng::ui::ComputedNode> title = text_box(w, "THE LOCAL HERO");
        ASSERT_TRUE(title) << "the chip's title is laid out";
        ASSERT_TRUE(text_box(w, "YOU'RE"));
        EXPECT_GT(pixels_in(*shot, *title, mint), 8) << "the title in the hero's green at " << title->position().x
                                                     << ", " << title->position().y;
    }

    // The first trophy's card, once it rests: looked at once.
    bool card_seen = false;
    const auto watch_card = [&] {
        if (card_seen) return;
        bool resting = false;
        w.query<const trophies::TrophyToast&>().each(
            [&](const trophies::TrophyToast& t) { resting = resting || (t.age > 0.7f && t.age < 3.0f); });
        if (!resting || !text_box(w, "Hello, World")) return;
        card_seen = true;
        const std::optional<eng::Screenshot> shot = game.shot("trophy_card");
        ASSERT_TRUE(shot);
        const std::optional<eng::ui::ComputedNode> header = text_box(w, "TROPHY UNLOCKED  1/197");
        ASSERT_TRUE(header) << "the first trophy of a fresh world";
        const glm::vec3 peak = warmest(*shot, *header);
        EXPECT_GT(pixels_in(*shot, *header, golden), 8)
            << "the gold header at " << header->position().x << ", " << header->position().y << " size "
            << header->size().x << " x " << header->size().y << ", warmest " << peak.r << " " << peak.g << " " << peak.b;
        const float right = header->position().x + header->size().x;
        EXPECT_LT(right, float(shot->width)) << "at rest within the window";
        EXPECT_GT(right, float(shot->width) * 0.6f) << "at its right edge";
        const std::optional<eng::ui::ComputedNode> name = text_box(w, "Hello, World");
        ASSERT_TRUE(name);
        // The gold cup stands on the card left of the texts.
        std::optional<eng::ui::ComputedNode> card;
        w.query<const eng::ui::ComputedNode&, eng::With<trophies::TrophyToast>>().each(
            [&](const eng::ui::ComputedNode& n) { card = n; });
        ASSERT_TRUE(card);
        eng::ui::ComputedNode cup = *card;
        cup.layout.size.x = header->position().x - card->position().x;
        EXPECT_GT(pixels_in(*shot, cup, golden), 30) << "the lit trophy icon";
    };

    eng::LogCapture log;
    std::size_t next = 0, strolls = 0;
    std::unordered_map<eng::Entity, vehicles::VehicleKind> parked_seen;
    const std::uint64_t cycles_before = w.resource<parked::ParkedCars>()->spawned;
    for (float t = 0.0f; t < kPlayMinutes * 60.0f; t += kStrollSecs) {
        w.query<eng::Entity, const vehicles::Vehicle&, eng::With<parked::Parked>>().each(
            [&](eng::Entity e, const vehicles::Vehicle& v) { parked_seen.emplace(e, v.kind); });
        std::vector<glm::vec3> people;
        w.query<const npc::Pedestrian&, const eng::GlobalTransform&>().each(
            [&](const npc::Pedestrian&, const eng::GlobalTransform& at) { people.push_back(at.translation()); });
        // The body the player has now: a fall or a car can have put them in another.
        const std::optional<eng::Entity> now = w.resource<player::PlayerState>()->body;
        eng::Transform* walker = now ? w.get_mut<eng::Transform>(*now) : nullptr;
        if (!people.empty() && walker) {
            walker->translation = people[next++ % people.size()] + glm::vec3(2.5f, 1.2f, 0.0f);
            ++strolls;
        }
        for (int half = 0; half < int(kStrollSecs * 2.0f); ++half) {
            game.seconds(0.5f);
            watch_card();
        }
    }
    for (int i = 0; i < 40 && !card_seen; ++i) {
        game.seconds(0.25f);
        watch_card();
    }
    EXPECT_TRUE(card_seen) << "a minute in, the Hello, World card rests on screen";
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Said> lines = said_lines(log.records());
    const std::uint64_t cycles = w.resource<parked::ParkedCars>()->spawned - cycles_before;
    std::map<std::string_view, std::size_t> parked_kinds;
    for (const auto& [e, kind] : parked_seen) ++parked_kinds[vehicles::vehicle_spec(kind).name];
    std::printf("stepped up to %zu people\n", strolls);
    std::printf("%zu cars parked, %llu parking cycles tried:", parked_seen.size(),
                static_cast<unsigned long long>(cycles));
    for (const auto& [name, n] : parked_kinds) std::printf(" %.*s %zu,", int(name.size()), name.data(), n);
    std::printf("\n");
    EXPECT_FALSE(parked_seen.empty()) << "cars stand parked in the town's streets";

    std::set<std::string> heard;
    std::size_t repeats = 0;
    std::map<std::string_view, std::size_t> groups;
    std::map<std::string, std::size_t> kinds;
    for (const Said& s : lines) {
        repeats += !heard.insert(s.sentence).second;
        ++groups[group_of(s.kind)];
        ++kinds[s.kind.empty() ? "(plain)" : s.kind];
    }
    const double share = lines.empty() ? 0.0 : double(repeats) / double(lines.size());
    std::printf("%.0f minutes in %s: %zu sentences said, %zu repeat an earlier one (%.0f %%)\n", kPlayMinutes,
                layout.towns.front().name.c_str(), lines.size(), repeats, 100.0 * share);
    for (const auto& [group, n] : groups) std::printf("  %.*s: %zu\n", int(group.size()), group.data(), n);
    for (const auto& [kind, n] : kinds) std::printf("    %s: %zu\n", kind.c_str(), n);

    ASSERT_GE(lines.size(), 5u) << "the town talks";
    const std::size_t speaking = std::count_if(groups.begin(), groups.end(), [](const auto& g) {
        return g.first != "plain" && g.first != "others" && g.second > 0;
    });
    EXPECT_GE(speaking, 2u) << "at least two of locals, personalities and drivers spoke";
    EXPECT_LT(share, 0.5) << "most of what is said is new";

    // Somebody knew the player and said so.
    const std::string& shout = w.resource<status::Status>()->last_shout;
    std::printf("a fan shouted: %s\n", shout.c_str());
    EXPECT_FALSE(shout.empty()) << "a City pedestrian shouted at the local hero";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const Said& l) { return l.sentence == shout; }))
        << "and was heard";
}

}  // namespace
