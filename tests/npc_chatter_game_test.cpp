// What the first town says: the whole game on seed 1337, the player strolling about its first
// town for a minute of play with its traffic and people, unseen: every few seconds they step up
// to another of its people, as a player walking the streets would. Every "[said]" line of the
// log is kept; the town talks through more than one kind of speaker, and most of what is said is
// not a repeat of something said before. The cars parked along its streets over that minute are
// counted too. The figures are printed.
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
#include "engine/log.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "parked/parked.h"
#include "player_state/player_state.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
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
        game.seconds(kStrollSecs);
    }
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
}

}  // namespace
