// The dressed towns in the whole game on seed 1337: the Dutch village's bike racks, tulips
// and lettered stroopwafel stand by day, the Japanese town's torii gate and lit lanterns at
// night, a Caribbean village's bridge of bulbs at night, a flower pot picked up with E
// and thrown with a click, and a stroopwafel bought with G. With QUILL_SHOT_DIR set the
// pictures are kept there as culture_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "culture/culture.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
#include "worldgen/layout.h"

namespace {

struct Placed {
    eng::Entity entity;
    glm::vec3 at;
    glm::quat turn;
};

// Entities of a name, nearest the point first.
std::vector<Placed> named_near(eng::World& w, std::string_view name, glm::vec2 near) {
    std::vector<Placed> out;
    w.query<eng::Entity, const eng::Name&, const eng::Transform&>().each(
        [&](eng::Entity e, const eng::Name& n, const eng::Transform& t) {
            if (n.text == name) out.push_back({e, t.translation, t.rotation});
        });
    std::sort(out.begin(), out.end(), [&](const Placed& a, const Placed& b) {
        return glm::distance(glm::vec2(a.at.x, a.at.z), near) < glm::distance(glm::vec2(b.at.x, b.at.z), near);
    });
    return out;
}

std::optional<std::size_t> town_of(const worldgen::IslandLayout& l, std::uint8_t culture) {
    for (std::size_t i = 0; i < l.towns.size(); ++i)
        if (l.towns[i].culture == culture) return i;
    return std::nullopt;
}

float luminance(const eng::Screenshot& s, int x, int y) {
    const std::size_t i = (std::size_t(y) * s.width + std::size_t(x)) * 4;
    return 0.2126f * s.rgba[i] + 0.7152f * s.rgba[i + 1] + 0.0722f * s.rgba[i + 2];
}

// The darkest and brightest pixel of a square about a point of the picture.
std::pair<float, float> spread(const eng::Screenshot& s, glm::vec2 at, int half) {
    float lo = 255.0f, hi = 0.0f;
    for (int y = int(at.y) - half; y <= int(at.y) + half; ++y)
        for (int x = int(at.x) - half; x <= int(at.x) + half; ++x) {
            if (x < 0 || y < 0 || x >= int(s.width) || y >= int(s.height)) continue;
            lo = std::min(lo, luminance(s, x, y));
            hi = std::max(hi, luminance(s, x, y));
        }
    return {lo, hi};
}

}  // namespace

TEST(CultureGameGl, TheTownsAreDressedLitAndThrowable) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;  // a fresh island: no save from another run moves the player
    eng::LogCapture log;
    test::Game game;
    ASSERT_TRUE(game.playing());
    eng::World& w = game.world();
    bool logged = false;
    for (const eng::LogRecord& r : log.records())
        if (r.text.find("Decorated the towns with a culture: ") != std::string::npos) {
            std::printf("%s\n", r.text.c_str());
            logged = true;
        }
    EXPECT_TRUE(logged);
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    game.frames(4);
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();

    // The Dutch village by day: its stroopwafel stand from the street, then racks and tulips.
    const std::optional<std::size_t> dutch = town_of(layout, 3);
    ASSERT_TRUE(dutch);
    const glm::vec2 dutch_centre = layout.towns[*dutch].centre;
    std::optional<Placed> stand;
    w.query<eng::Entity, const culture::SnackStand&, const eng::Transform&>().each(
        [&](eng::Entity e, const culture::SnackStand& s, const eng::Transform& t) {
            if (s.sign == "STROOPWAFELS") stand = Placed{e, t.translation, t.rotation};
        });
    ASSERT_TRUE(stand) << "the Dutch village sells stroopwafels";
    {
        const glm::vec3 front = stand->turn * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec3 board = stand->at + stand->turn * glm::vec3(0.0f, 2.72f, 0.44f);
        game.look(stand->at + front * 5.0f + glm::vec3(0.0f, 2.3f, 0.0f), board);
        game.frames(2);
        const std::optional<eng::Screenshot> shot = game.shot("culture_dutch_stand");
        ASSERT_TRUE(shot);
        const std::optional<glm::vec2> px = game.pixel_of(board);
        ASSERT_TRUE(px);
        const auto [lo, hi] = spread(*shot, *px, 40);
        EXPECT_GT(hi - lo, 90.0f) << "dark letters on a light board";
    }
    const std::vector<Placed> racks = named_near(w, "Bike rack", dutch_centre);
    const std::vector<Placed> tulips = named_near(w, "Tulips", dutch_centre);
    ASSERT_FALSE(racks.empty());
    ASSERT_FALSE(tulips.empty());
    {
        const Placed& rack = racks.front();
        const glm::vec3 front = rack.turn * glm::vec3(0.0f, 0.0f, -1.0f);
        game.look(rack.at + front * 9.0f + glm::vec3(0.0f, 5.0f, 0.0f), rack.at + glm::vec3(0.0f, 0.5f, 0.0f));
        game.frames(2);
        ASSERT_TRUE(game.shot("culture_dutch_rack"));
        const Placed& bed = tulips.front();
        const glm::vec3 bed_front = bed.turn * glm::vec3(-1.0f, 0.0f, 0.0f);
        game.look(bed.at + bed_front * 7.0f + glm::vec3(0.0f, 4.0f, 0.0f), bed.at + glm::vec3(0.0f, 0.4f, 0.0f));
        game.frames(2);
        ASSERT_TRUE(game.shot("culture_dutch_tulips"));
    }

    // The Japanese town at night: a torii gate and a lantern glowing under its roof.
    clock.time = 0.0f;
    const std::optional<std::size_t> japanese = town_of(layout, 1);
    ASSERT_TRUE(japanese);
    const glm::vec2 jp_centre = layout.towns[*japanese].centre;
    const std::vector<Placed> gates = named_near(w, "Torii gate", jp_centre);
    const std::vector<Placed> lanterns = named_near(w, "Stone lantern", jp_centre);
    ASSERT_FALSE(gates.empty());
    ASSERT_FALSE(lanterns.empty());
    {
        const Placed& gate = gates.front();
        const glm::vec3 along = gate.turn * glm::vec3(0.0f, 0.0f, 1.0f);
        game.look(gate.at + along * 20.0f + glm::vec3(0.0f, 4.0f, 0.0f), gate.at + glm::vec3(0.0f, 4.0f, 0.0f));
        game.frames(4);
        ASSERT_TRUE(game.shot("culture_japanese_torii_night"));
        const Placed& lantern = lanterns.front();
        const glm::vec3 front = lantern.turn * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec3 light = lantern.at + glm::vec3(0.0f, 1.49f, 0.0f);
        game.look(lantern.at + front * 3.5f + glm::vec3(0.0f, 1.7f, 0.0f), light);
        game.frames(2);
        const std::optional<eng::Screenshot> shot = game.shot("culture_japanese_lantern_night");
        ASSERT_TRUE(shot);
        const std::optional<glm::vec2> px = game.pixel_of(light);
        ASSERT_TRUE(px);
        EXPECT_GT(spread(*shot, *px, 6).second, 150.0f) << "the lantern glows in the dark";
    }

    // A Caribbean village's bridge at night, when there is one by the water.
    std::optional<eng::Entity> bridge;
    w.query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& n) {
        if (n.text == "Reina Emma Dorvel (floating bridge)") bridge = e;
    });
    std::size_t bulb_sets = 0;
    w.query<const eng::Name&>().each([&](const eng::Name& n) { bulb_sets += n.text == "Bridge bulbs"; });
    if (bridge) {
        EXPECT_EQ(bulb_sets, 4u);
        const eng::Mesh* mesh = w.resource<eng::Assets<eng::Mesh>>()->get(w.get<eng::Mesh3d>(*bridge)->mesh);
        ASSERT_TRUE(mesh);
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (const glm::vec3& p : mesh->positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
        const glm::vec3 mid = (lo + hi) * 0.5f;
        const glm::vec3 span = hi - lo;
        const glm::vec3 across = glm::normalize(span.x > span.z ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0));
        game.look(mid + across * 45.0f + glm::vec3(0.0f, 12.0f, 0.0f), mid + glm::vec3(0.0f, 2.0f, 0.0f));
        game.frames(4);
        ASSERT_TRUE(game.shot("culture_caribbean_bridge_night"));
    } else {
        EXPECT_EQ(bulb_sets, 0u);
        std::printf("no Caribbean village lies near water on this island: no bridge to see\n");
    }

    // By day in the Mediterranean town: a flower pot picked up and thrown.
    clock.time = 0.5f;
    const std::optional<std::size_t> med = town_of(layout, 2);
    ASSERT_TRUE(med);
    const std::vector<Placed> pots = named_near(w, "flower pot", layout.towns[*med].centre);
    ASSERT_FALSE(pots.empty());
    const Placed pot = pots.front();
    const glm::vec3 facing = pot.turn * glm::vec3(0.0f, 0.0f, -1.0f);  // towards the road
    const glm::vec3 stand_at = pot.at + facing * 1.6f;
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    w.get_mut<eng::Transform>(body)->translation = stand_at + glm::vec3(0.0f, 1.0f, 0.0f);
    game.seconds(1.0f);
    const glm::vec3 aim_at = pot.at + glm::vec3(0.0f, 0.4f, 0.0f);
    const glm::vec3 eye = stand_at + facing * 1.8f + glm::vec3(0.0f, 1.9f, 0.0f);
    game.look(eye, aim_at);
    game.click(eng::MouseButton::Left);  // takes the mouse
    game.frames(2);
    game.tap(eng::KeyCode::KeyE);
    game.frames(3);
    ASSERT_EQ(w.resource<player::PlayerState>()->held, std::optional<eng::Entity>(pot.entity)) << "the pot is in hand";
    // Out over the street, away from the houses.
    game.look(eye, eye + facing * 10.0f + glm::vec3(0.0f, 1.0f, 0.0f));
    game.frames(2);
    game.click(eng::MouseButton::Left);
    game.frames(6);
    const glm::vec3 flying = w.get<eng::Transform>(pot.entity)->translation;
    game.look(stand_at - facing * 2.0f + glm::vec3(0.0f, 3.0f, 0.0f), flying);
    ASSERT_TRUE(game.shot("culture_pot_thrown"));
    game.frames(30);
    EXPECT_FALSE(w.resource<player::PlayerState>()->held);
    const float moved = glm::distance(w.get<eng::Transform>(pot.entity)->translation, pot.at);
    std::printf("the pot came down %.1f m from where it stood\n", moved);
    EXPECT_GT(moved, 2.0f) << "thrown off its spot";

    // Back in the Dutch village, two steps in front of the stand: G buys a stroopwafel. Only
    // the snack moves the money: no welcome to the village pays on arrival.
    test::quiet_progress(w);
    const economy::Stats before = *w.resource<economy::Stats>();
    ASSERT_EQ(before.snacks & 1u, 0u);
    w.get_mut<eng::Transform>(body)->translation =
        stand->at + stand->turn * glm::vec3(0.0f, 0.0f, -2.0f) + glm::vec3(0.0f, 1.0f, 0.0f);
    game.seconds(0.5f);
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    const economy::Stats& after = *w.resource<economy::Stats>();
    EXPECT_EQ(after.snacks & 1u, 1u) << "a stroopwafel tasted";
    EXPECT_EQ(after.money, before.money - 2) << "for $2";
}
