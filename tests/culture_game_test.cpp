// The dressed towns in the whole game on seed 1337: the Dutch village's bike racks, tulips
// and lettered stroopwafel stand by day, the Japanese town's torii gate and lit lanterns at
// night, a Caribbean village's bridge of bulbs at night, a flower pot picked up with E
// and thrown with a click, a stroopwafel bought with G beside a bench knocked over, and the
// Caribbean village's carnival parade by day (its signs, its march, a honk, its end into
// traffic) and lit after dark. With QUILL_SHOT_DIR set the pictures are kept there as
// culture_*.png and carnaval_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "carnaval/carnaval.h"
#include "common/common.h"
#include "culture/culture.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/unicode.h"
#include "happenings/happenings.h"
#include "happenings_state/happenings_state.h"
#include "koningsdag/koningsdag.h"
#include "npc/traffic.h"
#include "park/park.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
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
// The floats of the running parade, the lead first.
std::vector<std::pair<eng::Entity, glm::vec3>> floats_of(eng::World& w) {
    std::vector<std::tuple<float, eng::Entity, glm::vec3>> found;
    w.query<eng::Entity, const carnaval::Float&, const eng::GlobalTransform&>().each(
        [&](eng::Entity e, const carnaval::Float& f, const eng::GlobalTransform& g) {
            found.emplace_back(f.offset, e, g.translation());
        });
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    std::vector<std::pair<eng::Entity, glm::vec3>> out;
    for (const auto& [offset, e, at] : found) out.emplace_back(e, at);
    return out;
}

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
    // the snack moves the money: no welcome to the village pays on arrival. A bench knocked
    // over a step behind the player is nearer, but nobody sits on a bench on its back: the one
    // press is the stand's.
    test::quiet_progress(w);
    const economy::Stats before = *w.resource<economy::Stats>();
    ASSERT_EQ(before.snacks & 1u, 0u);
    w.get_mut<eng::Transform>(body)->translation =
        stand->at + stand->turn * glm::vec3(0.0f, 0.0f, -2.0f) + glm::vec3(0.0f, 1.0f, 0.0f);
    eng::Transform fallen{stand->at + stand->turn * glm::vec3(0.0f, 0.0f, -3.0f),
                          stand->turn * glm::angleAxis(glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f))};
    const eng::Entity bench =
        w.spawn(props::StreetProp{3}, props::kBenchUse, fallen, eng::GlobalTransform{fallen.matrix()});
    game.seconds(0.5f);
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    const economy::Stats& after = *w.resource<economy::Stats>();
    EXPECT_EQ(after.snacks & 1u, 1u) << "a stroopwafel tasted";
    EXPECT_EQ(after.money, before.money - 2) << "for $2";
    EXPECT_EQ(w.get<park::Seated>(body), nullptr) << "and no seat taken";
    w.despawn(bench);

    // King's Day beside the stand, asked for as other code asks for it: blankets along the
    // street, the headline and the log line, and G at a blanket buys a piece of junk.
    {
        log.clear();
        test::Heard<common::Notify> heard;
        heard.take(w);
        game.each_frame = [&] { heard.take(w); };
        w.resource_mut<happenings::Happenings>()->forced = happenings::kKingsDay;
        game.frames(3);
        ASSERT_EQ(w.resource<happenings::Happenings>()->current, happenings::kKingsDay) << "a street within 50 m";
        const std::string& town = w.resource<koningsdag::Market>()->town;
        EXPECT_EQ(town, layout.towns[*dutch].name);
        EXPECT_TRUE(heard.any([&](const common::Notify& n) {
            return n.kind == 0 && n.text == "KONINGSDAG IN " + eng::unicode::to_upper(town) + "! THE VRIJMARKT IS ON";
        }));
        bool market_logged = false;
        for (const eng::LogRecord& r : log.records())
            if (r.text.rfind("[koningsdag] ", 0) == 0 && r.text.find(" blankets on road ") != std::string::npos &&
                r.text.ends_with(" in " + town)) {
                std::printf("%s\n", r.text.c_str());
                market_logged = true;
            }
        EXPECT_TRUE(market_logged);
        std::size_t shoppers = 0;
        w.query<const koningsdag::Shopper&>().each([&](const koningsdag::Shopper&) { ++shoppers; });
        EXPECT_EQ(shoppers, 10u);
        game.seconds(1.0f);  // the people find their feet

        // A blanket away from the stand, seen from the street: its cloth and orange balloons.
        std::optional<Placed> blanket;
        glm::vec3 out{1.0f, 0.0f, 0.0f};  // from the road to the blanket
        for (const Placed& b : named_near(w, "Vrijmarkt blanket", glm::vec2(stand->at.x, stand->at.z))) {
            if (glm::distance(b.at, stand->at) < 6.0f) continue;
            const eng::Entity seller = w.get<koningsdag::Blanket>(b.entity)->seller;
            const glm::vec3 s = w.get<eng::GlobalTransform>(seller)->translation();
            out = glm::normalize(glm::vec3(s.x - b.at.x, 0.0f, s.z - b.at.z));
            blanket = b;
            break;
        }
        ASSERT_TRUE(blanket) << "a blanket clear of the stand";
        const glm::vec3 balloons = blanket->at + blanket->turn * glm::vec3(0.75f, 2.1f, 0.55f);
        game.look(blanket->at - 6.0f * out + glm::vec3(0.0f, 2.4f, 0.0f), blanket->at + glm::vec3(0.0f, 1.0f, 0.0f));
        game.frames(2);
        const std::optional<eng::Screenshot> market_shot = game.shot("koningsdag_market");
        ASSERT_TRUE(market_shot);
        {
            const test::Picture pic{*market_shot};
            const float r = float(market_shot->height) * 0.12f;
            const std::optional<glm::vec2> cloth = game.pixel_of(blanket->at);
            const std::optional<glm::vec2> up = game.pixel_of(balloons);
            ASSERT_TRUE(cloth && up);
            const auto orange = [](glm::vec3 c) { return c.r > 0.6f && c.g > 0.15f && c.g < 0.65f && c.b < 0.25f; };
            const auto chequer = [](glm::vec3 c) {
                const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
                return hi > 0.35f && hi - lo > 0.3f;
            };
            EXPECT_GT(test::pixels_where(pic, *up - glm::vec2(r), *up + glm::vec2(r), orange), 30) << "the balloons";
            EXPECT_GT(test::pixels_where(pic, *cloth - glm::vec2(r), *cloth + glm::vec2(r), chequer), 30)
                << "the coloured squares of the cloth";
        }

        // On the street side of it, G: two dollars for whatever the seller points at.
        if (w.resource<economy::Stats>()->money < 2) w.resource_mut<economy::Stats>()->money = 10;
        const economy::Stats ready = *w.resource<economy::Stats>();
        w.get_mut<eng::Transform>(body)->translation = blanket->at - 1.6f * out + glm::vec3(0.0f, 1.0f, 0.0f);
        game.seconds(0.5f);
        game.tap(eng::KeyCode::KeyG);
        game.frames(3);
        const economy::Stats& bought = *w.resource<economy::Stats>();
        EXPECT_EQ(bought.money, ready.money - 2);
        EXPECT_EQ(bought.vrijmarkt, ready.vrijmarkt + 1);
        EXPECT_EQ(w.get<koningsdag::Blanket>(blanket->entity)->sold, 1u);
        const koningsdag::Pick pick =
            koningsdag::purchase_pick(w.get<eng::GlobalTransform>(blanket->entity)->translation().x, bought.vrijmarkt);
        const std::string item(koningsdag::kGoods[pick.goods].name);
        EXPECT_TRUE(heard.any([&](const common::Notify& n) { return n.text == "You bought " + item + " for $2. It's perfect. (E picks it up.)"; }));
        EXPECT_FALSE(named_near(w, koningsdag::item_name(item), glm::vec2(blanket->at.x, blanket->at.z)).empty())
            << "the item lies beside the blanket";
        game.each_frame = nullptr;

        // The market packs up: blankets gone, the item stays.
        w.resource_mut<happenings::Happenings>()->time_left = 0.001f;
        game.frames(3);
        EXPECT_TRUE(named_near(w, "Vrijmarkt blanket", glm::vec2(0.0f)).empty());
        EXPECT_FALSE(named_near(w, koningsdag::item_name(item), glm::vec2(0.0f)).empty());
    }

    // The Gran Marcha by day in the Caribbean village, asked for as other code asks for it.
    const std::optional<std::size_t> caribbean = town_of(layout, 4);
    ASSERT_TRUE(caribbean);
    const glm::vec2 cc = layout.towns[*caribbean].centre;
    w.get_mut<eng::Transform>(body)->translation = glm::vec3(cc.x, game.ground(cc.x, cc.y) + 1.2f, cc.y);
    clock.time = 0.5f;
    game.seconds(0.5f);
    log.clear();
    test::Heard<common::Notify> notices;
    test::Heard<economy::Earn> earned;
    notices.take(w);
    earned.take(w);
    // Read every frame: a message lasts only two frames.
    game.each_frame = [&] {
        notices.take(w);
        earned.take(w);
    };
    w.resource_mut<happenings::Happenings>()->forced = happenings::kCarnival;
    game.frames(3);
    const carnaval::Parade& parade = *w.resource<carnaval::Parade>();
    ASSERT_GE(parade.route.size(), 2u) << "a route through the village";
    const auto heard = [&](std::string_view text) {
        return notices.any([&](const common::Notify& n) { return n.text.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(heard("KARNAVAL! THE GRAN MARCHA IS COMING THROUGH " + parade.town));
    EXPECT_TRUE(heard("Honk for them, or get out and dance along with them."));
    bool route_logged = false;
    for (const eng::LogRecord& r : log.records())
        if (r.text.find("[carnaval] ") != std::string::npos && r.text.find(" m of route through " + parade.town + ", by day") !=
                                                                   std::string::npos) {
            std::printf("%s\n", r.text.c_str());
            route_logged = true;
        }
    EXPECT_TRUE(route_logged);
    std::vector<std::pair<eng::Entity, glm::vec3>> floats = floats_of(w);
    ASSERT_EQ(floats.size(), 3u);
    std::size_t revellers = 0;
    w.query<const carnaval::Reveller&>().each([&](const carnaval::Reveller&) { ++revellers; });
    EXPECT_EQ(revellers, 17u);
    game.seconds(1.0f);  // the floats settle on their wheels

    // The middle float's sign from the kerb, then again 3 s on: the procession has moved.
    const auto side_view = [&](const char* name) {
        floats = floats_of(w);
        const glm::vec3 at = floats[1].second;
        const glm::quat turn = w.get<eng::GlobalTransform>(floats[1].first)->rotation();
        const glm::vec3 right = turn * glm::vec3(1.0f, 0.0f, 0.0f);
        const glm::vec3 sign = at + turn * glm::vec3(1.02f, 0.25f, 0.75f);
        game.look(at + right * 9.0f + glm::vec3(0.0f, 1.5f, 0.0f), sign);
        game.frames(1);
        std::optional<eng::Screenshot> shot = game.shot(name);
        return std::make_tuple(shot, game.pixel_of(sign), at);
    };
    const auto [first_shot, sign_px, first_at] = side_view("carnaval_day_sign");
    ASSERT_TRUE(first_shot);
    ASSERT_TRUE(sign_px);
    EXPECT_GT(spread(*first_shot, *sign_px, 30).second - spread(*first_shot, *sign_px, 30).first, 60.0f)
        << "lettering on the float's side";
    const float head_before = parade.head;
    game.draw_world(false);
    game.seconds(3.0f);
    game.draw_world(true);
    const auto [later_shot, later_px, later_at] = side_view("carnaval_day_later");
    ASSERT_TRUE(later_shot);
    std::printf("the head went %.1f m and the middle float %.1f m in 3 s\n", parade.head - head_before,
                glm::distance(later_at, first_at));
    EXPECT_GT(parade.head - head_before, 3.0f);
    EXPECT_GT(glm::distance(later_at, first_at), 2.0f) << "the float drives with it";

    // A honk beside the revellers.
    std::optional<glm::vec3> someone;
    w.query<const carnaval::Reveller&, const eng::GlobalTransform&>().each(
        [&](const carnaval::Reveller&, const eng::GlobalTransform& g) {
            if (!someone) someone = g.translation();
        });
    ASSERT_TRUE(someone);
    game.send(common::GameEvent{common::event::Honk{*someone + glm::vec3(3.0f, 0.0f, 0.0f), true}});
    game.frames(2);
    EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "THE CROWD LOVES YOU" && e.amount == 15; }));

    // The end of the route comes a few metres on: the floats join the traffic.
    {
        carnaval::Parade& p = *w.resource_mut<carnaval::Parade>();
        std::size_t keep = 1;
        while (keep < p.route.size() && p.route_dist[keep - 1] < p.head + 4.0f) ++keep;
        p.route.resize(keep);
        p.route_dist.resize(keep);
    }
    floats = floats_of(w);
    game.draw_world(false);
    for (int i = 0; i < 40 && !w.resource<carnaval::Parade>()->route.empty(); ++i) game.seconds(0.25f);
    EXPECT_TRUE(w.resource<carnaval::Parade>()->route.empty());
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[carnaval] over"));
    EXPECT_EQ(w.resource<happenings::Happenings>()->current, happenings::kNone);
    std::size_t in_traffic = 0;
    for (const auto& [e, at] : floats)
        if (w.alive(e) && w.get<npc::TrafficAi>(e) && !w.get<happenings::Part>(e)) ++in_traffic;
    EXPECT_GT(in_traffic, 0u) << "the floats drive on as traffic";

    // After dark a second parade, all lit up.
    clock.time = 0.95f;
    w.resource_mut<happenings::Happenings>()->forced = happenings::kCarnival;
    game.frames(3);
    ASSERT_GE(w.resource<carnaval::Parade>()->route.size(), 2u);
    EXPECT_TRUE(w.resource<carnaval::Parade>()->night);
    EXPECT_TRUE(heard("KARNAVAL! THE MARCHA DI DESPEDIDA, ALL LIT UP, IN "));
    game.seconds(1.0f);
    game.draw_world(true);
    float brightest = 0.0f;
    w.query<const carnaval::FloatLight&, const eng::PointLight&>().each(
        [&](const carnaval::FloatLight&, const eng::PointLight& l) { brightest = std::max(brightest, l.intensity); });
    EXPECT_GT(brightest, 100000.0f) << "the float lights pulse at night";
    floats = floats_of(w);
    ASSERT_EQ(floats.size(), 3u);
    {
        const glm::vec3 at = floats[0].second;
        const glm::quat turn = w.get<eng::GlobalTransform>(floats[0].first)->rotation();
        const glm::vec3 bulb = at + turn * glm::vec3(0.93f, 0.6f, 1.45f);
        game.look(at + turn * glm::vec3(8.0f, 3.0f, 4.0f), at + turn * glm::vec3(0.0f, 1.2f, 0.8f));
        game.frames(1);
        const std::optional<eng::Screenshot> night_shot = game.shot("carnaval_night_lit");
        ASSERT_TRUE(night_shot);
        const std::optional<glm::vec2> px = game.pixel_of(bulb);
        ASSERT_TRUE(px);
        EXPECT_GT(spread(*night_shot, *px, 8).second, 170.0f) << "the bulbs glow in the dark";
    }

    // The carnival over, a street party in the village after dark: the stage with its circling
    // lights and mirror ball, and the dance floor pays once.
    w.resource_mut<happenings::Happenings>()->time_left = 0.001f;
    game.frames(3);
    ASSERT_EQ(w.resource<happenings::Happenings>()->current, happenings::kNone);
    notices.take(w);
    earned.take(w);
    game.each_frame = [&] {
        notices.take(w);
        earned.take(w);
    };
    w.resource_mut<happenings::Happenings>()->forced = happenings::kStreetParty;
    game.frames(3);
    ASSERT_EQ(w.resource<happenings::Happenings>()->current, happenings::kStreetParty) << "room for a stage";
    EXPECT_TRUE(heard("STREET PARTY IN "));
    std::optional<std::pair<glm::vec3, glm::quat>> stage;
    w.query<const happenings::Stage&, const eng::GlobalTransform&>().each(
        [&](const happenings::Stage&, const eng::GlobalTransform& g) { stage = {g.translation(), g.rotation()}; });
    ASSERT_TRUE(stage);
    std::size_t dancers = 0;
    w.query<const happenings::Dancer&>().each([&](const happenings::Dancer&) { ++dancers; });
    EXPECT_EQ(dancers, 12u);
    game.seconds(0.5f);
    float lit = 0.0f;
    w.query<const happenings::DiscoLight&, const eng::PointLight&>().each(
        [&](const happenings::DiscoLight&, const eng::PointLight& l) { lit = std::max(lit, l.intensity); });
    EXPECT_GT(lit, 0.0f) << "the disco lights on after dark";
    {
        const glm::vec3 floor = stage->first + stage->second * glm::vec3(0.0f, 0.0f, -4.7f);
        game.look(stage->first + stage->second * glm::vec3(2.0f, 4.0f, -13.0f), floor + glm::vec3(0.0f, 1.5f, 0.0f));
        game.frames(2);
        const std::optional<eng::Screenshot> party_shot = game.shot("street_party_night");
        ASSERT_TRUE(party_shot);
        const std::optional<glm::vec2> px = game.pixel_of(stage->first + glm::vec3(0.0f, 3.6f, 0.0f));
        ASSERT_TRUE(px);
        const test::Picture pic{*party_shot};
        const float r = float(party_shot->height) * 0.2f;
        const int bright = test::pixels_where(pic, *px - glm::vec2(r), *px + glm::vec2(r), [](glm::vec3 c) {
            return std::max({c.r, c.g, c.b}) > 0.55f;
        });
        std::printf("%d bright pixels round the stage at night\n", bright);
        EXPECT_GT(bright, 40) << "the stage lit in the dark";
        w.get_mut<eng::Transform>(body)->translation = floor + glm::vec3(0.0f, 1.2f, 0.0f);
        game.frames(4);
        EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "YOU DANCED (BADLY)" && e.amount == 20; }));
    }

    // By day a wedding convoy down the nearest road: a honk by the limo wishes them luck.
    w.resource_mut<happenings::Happenings>()->time_left = 0.001f;
    game.frames(3);
    clock.time = 0.5f;
    w.resource_mut<happenings::Happenings>()->forced = happenings::kWeddingConvoy;
    game.frames(3);
    ASSERT_EQ(w.resource<happenings::Happenings>()->current, happenings::kWeddingConvoy) << "a road within 150 m";
    EXPECT_TRUE(heard("A WEDDING CONVOY IS COMING THROUGH"));
    game.seconds(0.5f);
    std::optional<std::pair<glm::vec3, glm::quat>> limo;
    w.query<const happenings::Convoy&, const eng::GlobalTransform&>().each(
        [&](const happenings::Convoy& c, const eng::GlobalTransform& g) {
            if (c.lead) limo = {g.translation(), g.rotation()};
        });
    ASSERT_TRUE(limo);
    {
        game.look(limo->first + limo->second * glm::vec3(7.0f, 4.0f, 2.0f), limo->first);
        game.frames(2);
        const std::optional<eng::Screenshot> convoy_shot = game.shot("wedding_convoy");
        ASSERT_TRUE(convoy_shot);
        const std::optional<glm::vec2> px = game.pixel_of(limo->first);
        ASSERT_TRUE(px);
        const test::Picture pic{*convoy_shot};
        const float r = float(convoy_shot->height) * 0.15f;
        const int white = test::pixels_where(pic, *px - glm::vec2(r), *px + glm::vec2(r), [](glm::vec3 c) {
            return std::min({c.r, c.g, c.b}) > 0.7f;
        });
        EXPECT_GT(white, 100) << "the white limo";
    }
    std::optional<glm::vec3> lead_now;
    w.query<const happenings::Convoy&, const eng::GlobalTransform&>().each(
        [&](const happenings::Convoy& c, const eng::GlobalTransform& g) {
            if (c.lead) lead_now = g.translation();
        });
    game.send(common::GameEvent{common::event::Honk{*lead_now + glm::vec3(0.0f, 0.0f, 5.0f), true}});
    game.frames(2);
    EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "WEDDING WELL-WISHER" && e.amount == 25; }));
    w.resource_mut<happenings::Happenings>()->time_left = 0.001f;
    game.frames(2);
    game.each_frame = nullptr;
}
