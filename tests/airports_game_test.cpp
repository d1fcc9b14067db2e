// The airports and the helicopter in the whole game on seed 1337: the build's two lines, the
// strait airport at dusk with its lit edge lights, the helipad with its helicopter, the strip's
// closed end (its X and sign) and its PAPI lamps seen from the glide path, the flight display's
// panel in a tree of its own, the helicopter boarded by key presses, taken off (the help), set
// over landing pad 1 to settle (TOUCHDOWN! and $150) and heard, and the private jet flown off the
// strip (the tower's call, the display at a bank), cleared to land and set down (SMOOTH, $80).
// Then the strait airport's traffic: an arrival sent and an overflight, an airliner at its stand
// trading passengers with suitcases, and the shuttle bought at the kiosk, chased and set down
// on the strip. Last the sports: the mini golf course and its turning sails, a round begun, a
// car through a time trial's gate with the ring ahead, and a kick-off in the pitch's ring. With
// QUILL_SHOT_DIR set the pictures are kept there as airports_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "airports/airports.h"
#include "camera/camera.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "characters/characters.h"
#include "flight/flight.h"
#include "golf/golf.h"
#include "races/trials.h"
#include "soccer/match.h"
#include "heli/heli.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

float brightness(glm::vec3 c) { return c.r + c.g + c.b; }

// The brightest pixel of a square about a point, as the sum of its channels (0..3).
float brightest(const eng::Screenshot& s, glm::vec2 at, int half) {
    float best = 0.0f;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx) {
            const glm::ivec2 p = glm::ivec2(at) + glm::ivec2(dx, dy);
            best = std::max(best, brightness(test::mean_colour(s, p, p + glm::ivec2(1))));
        }
    return best;
}

// Every message of a kind written since the last look, kept across frames.
template <typename T>
struct Seen {
    std::uint64_t next = 0;
    std::vector<T> items;
    void look(eng::World& w) {
        const auto& m = *w.resource<eng::Messages<T>>();
        for (std::uint64_t id = std::max(next, m.oldest_id()); id < m.end_id(); ++id) items.push_back(m.at(id));
        next = m.end_id();
    }
};

constexpr float kHalfTurn = 3.14159265f;

std::optional<eng::Entity> named_lamp(eng::World& w, std::uint32_t index) {
    std::optional<eng::Entity> found;
    w.query<eng::Entity, const flight::PapiLamp&>().each([&](eng::Entity e, const flight::PapiLamp& l) {
        if (l.index == index) found = e;
    });
    return found;
}

std::optional<eng::Entity> named(eng::World& w, std::string_view name) {
    std::optional<eng::Entity> found;
    w.query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& n) {
        if (n.text == name) found = e;
    });
    return found;
}

// The sports beside the island's towns and on its roads, on the same afternoon: the mini golf
// course by day with its sails turning between two pictures, a round begun at its sign, and a
// car driven through a time trial's start gate with the ring waiting at the first checkpoint.
void play_the_sports(test::Game& game, eng::LogCapture& log, Seen<feedback::Stamp>& stamps) {
    eng::World& w = game.world();
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[golf] a course at ["));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "], par 16"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, " time trials"));
    for (const eng::LogRecord& r : log.records())
        if (r.text.starts_with("[golf]") || r.text.ends_with(" time trials")) std::printf("%s\n", r.text.c_str());
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
    ASSERT_TRUE(w.resource<golf::Golf>()->course);
    const golf::GolfCourse course = *w.resource<golf::Golf>()->course;
    std::optional<eng::Entity> sails;
    w.query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& n) {
        if (n.text == "Windmill sails") sails = e;
    });
    ASSERT_TRUE(sails);
    // The player on the deck by the sign: the physics far from the player stands still.
    ASSERT_TRUE(w.resource<player::PlayerState>()->body);
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    const glm::vec3 stand = course.sign + course.rotation * glm::vec3(1.5f, 1.0f, 1.0f);
    w.get_mut<eng::Transform>(body)->translation = stand;
    if (auto* p = w.get_mut<eng::Position>(body)) p->value = stand;
    game.draw_world(true);
    game.look(golf::to_world(course, {-4.0f, 7.0f, -9.0f}), golf::to_world(course, {-6.0f, 0.8f, 0.0f}));
    game.frames(3);
    const glm::quat turned_from = w.get<eng::Transform>(*sails)->rotation;
    const std::optional<eng::Screenshot> before = game.shot("airports_golf_course");
    ASSERT_TRUE(before);
    game.frames(8);
    const glm::quat turned_to = w.get<eng::Transform>(*sails)->rotation;
    const std::optional<eng::Screenshot> after = game.shot("airports_golf_sails");
    ASSERT_TRUE(after);
    const float turn = 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(turned_from, turned_to))));
    std::printf("the sails turned %.2f rad between the pictures\n", turn);
    EXPECT_GT(turn, 0.2f);
    // Felt on the first lane, rails white beside it.
    const std::optional<glm::vec2> felt = game.pixel_of(golf::to_world(course, {golf::lane_x(0), 0.01f, 0.0f}));
    ASSERT_TRUE(felt);
    const glm::vec3 green = test::mean_colour(*before, glm::ivec2(*felt) - 2, glm::ivec2(*felt) + 3);
    std::printf("the first lane's felt: (%.2f, %.2f, %.2f)\n", green.r, green.g, green.b);
    EXPECT_GT(green.g, green.r + 0.15f);
    EXPECT_GT(green.g, green.b + 0.1f);
    // Round the hub the blades have moved: the pictures differ there and hardly anywhere else.
    const std::optional<glm::vec2> hub = game.pixel_of(golf::to_world(course, {golf::lane_x(1), 1.1f, -0.6f}));
    const std::optional<glm::vec2> rim = game.pixel_of(golf::to_world(course, {golf::lane_x(1), 2.15f, -0.6f}));
    ASSERT_TRUE(hub && rim);
    const int reach = std::max(6, static_cast<int>(glm::length(*rim - *hub)));
    float changed = 0.0f;
    for (int dy = -reach; dy <= reach; dy += 2)
        for (int dx = -reach; dx <= reach; dx += 2) {
            const glm::ivec2 p = glm::ivec2(*hub) + glm::ivec2(dx, dy);
            changed += glm::length(test::mean_colour(*before, p, p + 1) - test::mean_colour(*after, p, p + 1));
        }
    std::printf("the picture round the sails changed by %.2f\n", changed);
    EXPECT_GT(changed, 3.0f);

    // A round: G on foot at the sign, the first hole's stamp and the chip.
    w.resource_mut<economy::Stats>()->money = 50;
    stamps.items.clear();
    game.each_frame = [&] { stamps.look(w); };
    game.frames(3);
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    EXPECT_TRUE(std::any_of(stamps.items.begin(), stamps.items.end(), [](const feedback::Stamp& s) {
        return s.text == "HOLE 1: A GENTLE START  (PAR 2)";
    }));
    EXPECT_EQ(w.resource<economy::Stats>()->money, 47);
    EXPECT_TRUE(w.resource<golf::Golf>()->round);
    for (auto [node, text] : w.query<const ui::Node&, const ui::Text&, eng::With<golf::GolfText>>()) {
        (void)node;
        EXPECT_TRUE(text.text.starts_with("MINI GOLF  hole 1 (par 2)")) << text.text;
    }
    for (const ui::Node& n : w.query<const ui::Node&, eng::With<golf::GolfChip>>()) EXPECT_EQ(n.display, ui::Display::Flex);

    // A time trial: a car put behind the first gate, then through it: GO!, the chip's clock, the ring.
    const races::Races& trials = *w.resource<races::Races>();
    ASSERT_FALSE(trials.tracks.empty());
    const races::RaceTrack track = trials.tracks[0];
    const glm::vec3 dir = track.start_dir;
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::BeigeSedan, track.start - 6.0f * dir, track.start.y,
                                         std::atan2(-dir.x, -dir.z));
    game.frames(2);
    game.drive(car);
    game.frames(4);
    EXPECT_FALSE(w.resource<golf::Golf>()->round) << "getting in a car gives the round up";
    const auto put_car = [&](glm::vec3 at) {
        at.y = w.get<eng::Transform>(car)->translation.y;
        w.get_mut<eng::Transform>(car)->translation = at;
        if (auto* p = w.get_mut<eng::Position>(car)) p->value = at;
    };
    put_car(track.start - 2.0f * dir);
    game.frames(2);
    stamps.items.clear();
    put_car(track.start + 2.0f * dir);
    game.frames(3);
    game.each_frame = nullptr;
    EXPECT_TRUE(std::any_of(stamps.items.begin(), stamps.items.end(), [](const feedback::Stamp& s) { return s.text == "GO!"; }));
    ASSERT_TRUE(w.resource<races::Races>()->run) << track.name;
    for (const ui::Text& t : w.query<const ui::Text&, eng::With<races::RaceText>>())
        EXPECT_TRUE(t.text.starts_with("RACE  0:0")) << t.text;
    const glm::vec3 across{-dir.z, 0.0f, dir.x};
    game.look(track.start - 22.0f * dir + glm::vec3(0.0f, 5.0f, 0.0f), track.start + glm::vec3(0.0f, 3.0f, 0.0f));
    game.frames(3);
    const std::optional<eng::Screenshot> gate = game.shot("airports_race_gate");
    ASSERT_TRUE(gate);
    float pink = -1.0f;
    for (float s : {-1.0f, 1.0f}) {
        const std::optional<glm::vec2> post = game.pixel_of(track.start + 7.5f * s * across + glm::vec3(0.0f, 2.5f, 0.0f));
        ASSERT_TRUE(post);
        const glm::vec3 c = test::mean_colour(*gate, glm::ivec2(*post) - 2, glm::ivec2(*post) + 3);
        std::printf("a gate post's pink block: (%.2f, %.2f, %.2f)\n", c.r, c.g, c.b);
        pink = std::max(pink, c.r - c.g);
    }
    EXPECT_GT(pink, 0.25f) << "pink blocks in the posts";
    // The ring at the first checkpoint, standing across the road and glowing.
    const auto [point, heading] = track.checkpoints[0];
    const glm::vec3 ring = point + glm::vec3(0.0f, 4.8f, 0.0f);
    const glm::vec3 ahead = glm::normalize(glm::vec3(heading.x, 0.0f, heading.z));
    game.look(ring - 30.0f * ahead + glm::vec3(0.0f, 1.0f, 0.0f), ring);
    game.frames(3);
    const std::optional<eng::Screenshot> ring_shot = game.shot("airports_race_ring");
    ASSERT_TRUE(ring_shot);
    const glm::vec3 flank{-ahead.z, 0.0f, ahead.x};
    const std::optional<glm::vec2> side_px = game.pixel_of(ring + 7.75f * flank);
    const std::optional<glm::vec2> inside = game.pixel_of(ring + 5.0f * flank);
    ASSERT_TRUE(side_px && inside);
    // The tube is a few pixels across and the ring breathes: the bluest pixel near its side.
    glm::vec3 glow{0.0f};
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx) {
            const glm::ivec2 p = glm::ivec2(*side_px) + glm::ivec2(dx, dy);
            const glm::vec3 c = test::mean_colour(*ring_shot, p, p + 1);
            if (c.g + c.b - 2.0f * c.r > glow.g + glow.b - 2.0f * glow.r) glow = c;
        }
    const glm::vec3 behind = test::mean_colour(*ring_shot, glm::ivec2(*inside) - 1, glm::ivec2(*inside) + 2);
    std::printf("the ring's side: (%.2f, %.2f, %.2f), through it: (%.2f, %.2f, %.2f)\n", glow.r, glow.g, glow.b, behind.r,
                behind.g, behind.b);
    EXPECT_GT(glow.b, glow.r + 0.1f) << "the ring's blue";
    EXPECT_GT(brightness(glow), brightness(behind) + 0.3f) << "glowing over what it frames";

    // The same car put down in the pitch's green ring kicks off a match.
    const soccer::Soccer pitch = *w.resource<soccer::Soccer>();
    ASSERT_TRUE(pitch.spawned && pitch.ball);
    stamps.items.clear();
    game.each_frame = [&] { stamps.look(w); };
    const glm::vec3 spot = pitch.centre + glm::vec3(2.0f, 1.0f, 0.0f);
    w.get_mut<eng::Transform>(car)->translation = spot;
    if (auto* p = w.get_mut<eng::Position>(car)) p->value = spot;
    game.frames(4);
    game.each_frame = nullptr;
    EXPECT_TRUE(std::any_of(stamps.items.begin(), stamps.items.end(), [](const feedback::Stamp& s) { return s.text == "KICK OFF!"; }));
    EXPECT_TRUE(w.resource<soccer::Soccer>()->time_left);
}

}  // namespace

TEST(AirportsGameGl, TheStraitAirportAndTheHelicoptersPadTourPlay) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    eng::LogCapture log;
    test::Game game;
    ASSERT_TRUE(game.playing());
    eng::World& w = game.world();
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Airports: 2 runways, 1 with terminals"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Helicopter: the helipad at ["));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "], 8 landing pads"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Runway end 0: "));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Runway end 1: "));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Runway glide paths: "));
    for (const eng::LogRecord& r : log.records())
        if (r.text.starts_with("Airports: ") || r.text.starts_with("Helicopter: ") || r.text.starts_with("Runway "))
            std::printf("%s\n", r.text.c_str());
    test::empty_streets(w);
    test::quiet_progress(w);
    // The tower's flights land on their timers in game time, which the start's frames decide:
    // one rolling past an edge light would light the tarmac it is judged against.
    {
        std::vector<eng::Entity> flying;
        w.query<eng::Entity, eng::With<airports::Aircraft>>().each([&](eng::Entity e) { flying.push_back(e); });
        w.query<eng::Entity, eng::With<airports::Passenger>>().each([&](eng::Entity e) { flying.push_back(e); });
        for (const eng::Entity e : flying) w.despawn(e);
        airports::Tower& tower = *w.resource_mut<airports::Tower>();
        for (auto& slots : tower.stands) std::fill(slots.begin(), slots.end(), std::nullopt);
        std::fill(tower.timers.begin(), tower.timers.end(), std::numeric_limits<float>::max());
        tower.overflight_timer = std::numeric_limits<float>::max();
    }
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    ASSERT_EQ(layout.footprints.size(), 1u);
    EXPECT_TRUE(w.has_resource<airports::AirportAssets>());
    std::size_t pads = 0;
    w.query<const heli::Pad&>().each([&](const heli::Pad&) { ++pads; });
    EXPECT_EQ(pads, 8u);

    // ---- the strait airport at 20:00 ----
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 20.0f / 24.0f;
    clock.speed = 0.0f;
    const airports::RunwayFrame f = airports::frame_of(layout.footprints[0]);
    const float side = f.width * 0.5f;
    const glm::vec3 eye = f.point(-60.0f, -70.0f) + glm::vec3(0.0f, 30.0f, 0.0f);
    const glm::vec3 terminal = f.point(0.0f, side + 141.0f) + glm::vec3(0.0f, 9.0f, 0.0f);
    game.draw_world(true);
    // The world alone is judged here: the near lights lie where the radio's card, the hints
    // and a new town's coins come and go over the screen, at times the frames' pace decides.
    w.resource_mut<hud::HudState>()->hidden = true;
    game.look(eye, terminal);
    game.frames(4);
    const std::optional<eng::Screenshot> dusk = game.shot("airports_strait_dusk");
    ASSERT_TRUE(dusk);
    // The nearest edge lights on the near side glow over the dark runway beside them.
    int lit = 0, seen = 0;
    for (int k = 4; k <= 6; ++k) {
        const float a = -f.length * 0.5f + 60.0f * static_cast<float>(k);
        const glm::vec3 light = f.point(a, -(side + 1.5f)) + glm::vec3(0.0f, 0.25f, 0.0f);
        const glm::vec3 tarmac = f.point(a + 20.0f, -side + 6.0f);
        const std::optional<glm::vec2> pl = game.pixel_of(light);
        const std::optional<glm::vec2> pt = game.pixel_of(tarmac);
        const auto on_screen = [&](glm::vec2 p) { return p.x >= 4 && p.y >= 4 && p.x < dusk->width - 4 && p.y < dusk->height - 4; };
        if (!pl || !pt || !on_screen(*pl) || !on_screen(*pt)) continue;
        ++seen;
        const float glow = brightest(*dusk, *pl, 3);
        const float ground = brightness(test::mean_colour(*dusk, glm::ivec2(*pt) - 2, glm::ivec2(*pt) + 3));
        std::printf("edge light %d: %.2f against the runway's %.2f\n", k, glow, ground);
        lit += glow > ground + 0.6f;
    }
    EXPECT_GE(seen, 2);
    EXPECT_GE(lit, 2) << "the edge lights glow at dusk";
    // The terminal stands against the sky: its sign board is pale over the glass and walls.
    const std::optional<glm::vec2> board = game.pixel_of(f.point(0.0f, side + 141.0f - 13.4f) + glm::vec3(0, 18.2f, 0));
    ASSERT_TRUE(board);
    const glm::vec3 sign = test::mean_colour(*dusk, glm::ivec2(*board) - glm::ivec2(30, 4), glm::ivec2(*board) + glm::ivec2(30, 4));
    std::printf("the terminal's sign: (%.2f, %.2f, %.2f)\n", sign.r, sign.g, sign.b);
    EXPECT_GT(sign.b, sign.r) << "the blue letters on the white board";
    w.resource_mut<hud::HudState>()->hidden = false;
    EXPECT_TRUE(named(w, "Dorvel Intercontinental terminal") && named(w, "Control tower") && named(w, "Hangar"));

    // ---- the helipad with its helicopter, at noon ----
    clock.time = 0.5f;
    const std::optional<eng::Entity> helipad = named(w, "Kestrove Air helipad");
    ASSERT_TRUE(helipad);
    const glm::vec3 pad_at = w.get<eng::Transform>(*helipad)->translation;
    std::optional<eng::Entity> helicopter;
    w.query<eng::Entity, const vehicles::Vehicle&, const eng::Transform&>().each(
        [&](eng::Entity e, const vehicles::Vehicle& v, const eng::Transform& t) {
            if (v.kind == vehicles::VehicleKind::Helicopter && glm::distance(t.translation, pad_at) < 4.0f) helicopter = e;
        });
    ASSERT_TRUE(helicopter) << "parked on its pad";
    game.look(pad_at + glm::vec3(14.0f, 9.0f, 14.0f), pad_at);
    game.frames(3);
    const std::optional<eng::Screenshot> pad_shot = game.shot("airports_helipad");
    ASSERT_TRUE(pad_shot);
    // The pad's yellow shows on the near edge of its centre disc.
    const std::optional<glm::vec2> rim = game.pixel_of(pad_at + glm::vec3(3.5f, 0.17f, 3.5f));
    ASSERT_TRUE(rim);
    const glm::vec3 yellow = test::mean_colour(*pad_shot, glm::ivec2(*rim) - 3, glm::ivec2(*rim) + 4);
    std::printf("the helipad's centre: (%.2f, %.2f, %.2f)\n", yellow.r, yellow.g, yellow.b);
    EXPECT_GT(yellow.r, yellow.b + 0.25f);
    EXPECT_GT(yellow.g, yellow.b + 0.15f);

    // ---- the strip's closed end 0: the X on the runway and the sign beside it ----
    const flight::RunwayEnds strip = flight::runway_ends(layout.runway);
    std::printf("the strip: %.0f m x %.0f m at %.1f m, runways %02u and %02u\n", strip.length, strip.width,
                strip.elevation, strip.end[0].designator, strip.end[1].designator);
    // The jet flown last stands at end 1 from now on, settled on its wheels by the time the
    // player boards it (a dropped jet's first frames would count as a hop into the air).
    const glm::vec2 in1 = strip.end[1].inward;
    const glm::vec3 along{in1.x, 0.0f, in1.y};
    const float heading_yaw = std::atan2(-in1.x, -in1.y);
    const eng::Entity jet = game.vehicle(vehicles::VehicleKind::PrivateJet, strip.end[1].position + along * 40.0f,
                                         strip.elevation, heading_yaw);
    const auto ground_point = [](glm::vec2 xz, float y) { return glm::vec3(xz.x, y, xz.y); };
    const auto xz = [](glm::vec3 p) { return glm::vec2(p.x, p.z); };
    const glm::vec2 in0 = strip.end[0].inward;
    const glm::vec2 left0{in0.y, -in0.x};
    const glm::vec2 x_mid = xz(strip.end[0].position) + in0 * 45.0f;
    const glm::vec2 sign_xz = xz(strip.end[0].position) - in0 * 12.0f + left0 * (strip.width * 0.5f + 10.0f);
    const glm::vec3 sign_board = ground_point(sign_xz, std::max(game.ground(sign_xz.x, sign_xz.y), 0.0f) + 3.6f);
    game.look(ground_point(x_mid + in0 * 40.0f + left0 * 8.0f, strip.elevation + 16.0f),
              ground_point(x_mid - in0 * 20.0f + left0 * 12.0f, strip.elevation));
    game.frames(3);
    const std::optional<eng::Screenshot> cross = game.shot("airports_closed_x");
    ASSERT_TRUE(cross);
    const std::optional<glm::vec2> x_px = game.pixel_of(ground_point(x_mid, strip.elevation + 0.1f));
    ASSERT_TRUE(x_px);
    const glm::vec3 paint = test::mean_colour(*cross, glm::ivec2(*x_px) - 2, glm::ivec2(*x_px) + 3);
    std::printf("the X where its bars cross: (%.2f, %.2f, %.2f)\n", paint.r, paint.g, paint.b);
    EXPECT_GT(paint.r, paint.b + 0.3f) << "yellow paint";
    EXPECT_GT(paint.g, paint.b + 0.2f);
    // The sign from 14 m in front of its face: the red board with its two white lines.
    game.look(sign_board + glm::vec3(in0.x, 0.0f, in0.y) * 14.0f, sign_board);
    game.frames(3);
    const std::optional<eng::Screenshot> sign_shot = game.shot("airports_closed_sign");
    ASSERT_TRUE(sign_shot);
    const std::optional<glm::vec2> top = game.pixel_of(sign_board + glm::vec3(0.0f, 0.85f, 0.0f));
    const std::optional<glm::vec2> mid = game.pixel_of(sign_board);
    ASSERT_TRUE(top && mid);
    const glm::vec3 red = test::mean_colour(*sign_shot, glm::ivec2(*top) - 3, glm::ivec2(*top) + 4);
    std::printf("the sign's board: (%.2f, %.2f, %.2f)\n", red.r, red.g, red.b);
    EXPECT_GT(red.r, red.g + 0.3f);
    // The lettering: light pixels across the middle of the board.
    int light = 0;
    const float half_board = std::abs(game.pixel_of(sign_board + glm::vec3(-left0.x, 0.0f, -left0.y) * 2.7f)->x - mid->x);
    for (int y = int(mid->y) - 25; y <= int(mid->y) + 25; ++y)
        for (int x = int(mid->x - half_board); x <= int(mid->x + half_board); ++x) {
            const glm::vec3 c = test::mean_colour(*sign_shot, {x, y}, {x + 1, y + 1});
            light += c.r > 0.8f && c.g > 0.8f && c.b > 0.7f;
        }
    std::printf("light pixels of the lettering: %d\n", light);
    EXPECT_GT(light, 400) << "RUNWAY " << strip.end[0].designator << " CLOSED / CAR SOCCER IN PROGRESS";

    // ---- end 1's PAPI lamps from its glide path, 30 m out: two red, two white ----
    std::vector<std::pair<flight::PapiLamp, glm::vec3>> lamps;
    w.query<const flight::PapiLamp&, const eng::GlobalTransform&>().each(
        [&](const flight::PapiLamp& l, const eng::GlobalTransform& g) { lamps.emplace_back(l, g.translation()); });
    ASSERT_EQ(lamps.size(), 4u);
    std::sort(lamps.begin(), lamps.end(), [](const auto& a, const auto& b) { return a.first.index < b.first.index; });
    glm::vec3 bar{0.0f};
    for (const auto& [l, at] : lamps) bar += at * 0.25f;
    const float glide = lamps[0].first.glide;
    const glm::vec3 back{-strip.end[1].inward.x, 0.0f, -strip.end[1].inward.y};
    game.look(bar + back * 30.0f + glm::vec3(0.0f, 30.0f * std::tan(glm::radians(glide)), 0.0f), bar);
    game.frames(4);
    const std::optional<eng::Screenshot> papi = game.shot("airports_papi");
    ASSERT_TRUE(papi);
    for (const auto& [l, at] : lamps) {
        const bool white = w.get<flight::PapiLamp>(*named_lamp(w, l.index))->white;
        EXPECT_EQ(white, l.index >= 2) << "lamp " << l.index;
        const std::optional<glm::vec2> p = game.pixel_of(at);
        ASSERT_TRUE(p);
        const glm::vec3 c = test::mean_colour(*papi, glm::ivec2(*p) - 1, glm::ivec2(*p) + 2);
        std::printf("PAPI lamp %u: (%.2f, %.2f, %.2f)\n", l.index, c.r, c.g, c.b);
        // A red lamp is red through (it once glowed pale orange); a white lamp is white through.
        if (l.index >= 2) {
            EXPECT_GT(c.g, 0.9f) << "white";
            EXPECT_GT(c.b, 0.9f) << "white";
        } else {
            EXPECT_GT(c.r, c.b + 0.3f) << "red";
            EXPECT_LT(c.b, 0.75f) << "red";
        }
    }

    // ---- the flight display's panel in a tree of its own ----
    ui::Node holder;
    holder.position_type = ui::PositionType::Absolute;
    holder.left = ui::Val::px(100.0f);
    holder.top = ui::Val::px(100.0f);
    holder.flex_direction = ui::FlexDirection::Row;
    holder.align_items = ui::AlignItems::Start;
    // Not the display's own root (that one hides while nobody flies): a holder of its children.
    const eng::Entity root = w.spawn(holder, ui::GlobalZIndex{50});
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        flight::fill_pfd(commands, root);
        queue.apply(w);
    }
    game.frames(2);
    const std::optional<eng::Screenshot> panel = game.shot("airports_flight_panel");
    ASSERT_TRUE(panel);
    const glm::vec3 ground = test::mean_colour(*panel, {100 + 92 + 20, 100 + 110}, {100 + 92 + 40, 100 + 130});
    const glm::vec3 wing = test::mean_colour(*panel, {100 + 92 + 40, 100 + 75}, {100 + 92 + 60, 100 + 77});
    std::printf("the horizon's ground (%.2f, %.2f, %.2f), the wing bar (%.2f, %.2f, %.2f)\n", ground.r, ground.g,
                ground.b, wing.r, wing.g, wing.b);
    EXPECT_NEAR(ground.r, 0.45f, 0.06f);
    EXPECT_NEAR(ground.g, 0.28f, 0.06f);
    EXPECT_NEAR(ground.b, 0.12f, 0.06f);
    EXPECT_GT(wing.r, 0.85f);
    EXPECT_GT(wing.g, 0.7f);
    EXPECT_LT(wing.b, 0.45f);
    w.despawn(root);

    // ---- boarding by key presses and taking off ----
    game.draw_world(false);
    Seen<common::Notify> notices;
    Seen<economy::Earn> earned;
    Seen<feedback::Stamp> stamps;
    Seen<common::HoldSfx> held;
    game.each_frame = [&] {
        notices.look(w);
        earned.look(w);
        stamps.look(w);
        held.look(w);
    };
    player::PlayerState& state = *w.resource_mut<player::PlayerState>();
    ASSERT_TRUE(state.body);
    const eng::Transform parked = *w.get<eng::Transform>(*helicopter);
    const float beside = w.get<vehicles::Vehicle>(*helicopter)->half_extents.x + 1.0f;
    w.get_mut<eng::Transform>(*state.body)->translation =
        glm::vec3(parked.translation.x, pad_at.y + 1.2f, parked.translation.z) + parked.rotation * glm::vec3(beside, 0, 0);
    game.frames(4);
    game.tap(eng::KeyCode::KeyF);
    game.frames(3);
    ASSERT_TRUE(state.vehicle && *state.vehicle == *helicopter) << "F beside the helicopter gets in";
    const std::uint32_t flights = w.resource<economy::Stats>()->heli_flights;
    // Shift lifts it: held until it stands 3 m above its pad.
    game.key(eng::KeyCode::ShiftLeft, true);
    const auto height = [&] { return w.get<eng::Transform>(*helicopter)->translation.y; };
    for (int i = 0; i < 320 && height() < parked.translation.y + 3.0f; ++i) game.frames(1);
    game.key(eng::KeyCode::ShiftLeft, false);
    EXPECT_GE(height(), parked.translation.y + 3.0f) << "off the pad";
    EXPECT_GE(w.resource<economy::Stats>()->heli_flights, flights + 1);
    EXPECT_EQ(std::count_if(notices.items.begin(), notices.items.end(),
                            [](const common::Notify& n) { return n.text == heli::kFirstFlightHelp; }),
              1);
    EXPECT_TRUE(std::any_of(notices.items.begin(), notices.items.end(),
                            [](const common::Notify& n) { return n.text == heli::kFirstFlightHelp && n.kind == 2; }))
        << "the first take-off shows the controls";
    EXPECT_TRUE(std::any_of(held.items.begin(), held.items.end(), [&](const common::HoldSfx& h) {
        return h.owner == *helicopter && h.sound == common::Sfx::HeliRotor;
    })) << "the rotor is heard";

    // ---- set above landing pad 1, it settles ----
    std::optional<glm::vec3> pad_one;
    w.query<const heli::Pad&>().each([&](const heli::Pad& p) {
        if (p.index == 0) pad_one = p.point;
    });
    ASSERT_TRUE(pad_one);
    const std::int64_t money = w.resource<economy::Stats>()->money;
    w.get_mut<eng::Transform>(*helicopter)->translation = *pad_one + glm::vec3(0.0f, 3.0f, 0.0f);
    w.get_mut<eng::LinearVelocity>(*helicopter)->value = glm::vec3(0.0f);
    game.key(eng::KeyCode::ControlLeft, true);
    for (int i = 0; i < 320 && stamps.items.empty(); ++i) game.frames(1);
    game.key(eng::KeyCode::ControlLeft, false);
    game.frames(4);
    game.each_frame = nullptr;
    ASSERT_EQ(stamps.items.size(), 1u) << "the touchdown";
    EXPECT_EQ(stamps.items[0].text, "TOUCHDOWN!");
    ASSERT_TRUE(std::any_of(earned.items.begin(), earned.items.end(),
                            [](const economy::Earn& e) { return e.reason == "LANDING PAD 1/8" && e.amount == 150; }));
    EXPECT_EQ(w.resource<economy::Stats>()->heli_pads & 1u, 1u);
    EXPECT_GE(w.resource<economy::Stats>()->money, money + 150);

    // ---- the private jet off the strip from end 1 by Shift and S ----
    w.resource_mut<camera::CamRig>()->override_pose.reset();
    ASSERT_GT(w.get<vehicles::Vehicle>(jet)->grounded_wheels, 0u) << "on its wheels";
    game.drive(jet);
    game.frames(2);
    ASSERT_TRUE(state.vehicle && *state.vehicle == jet);
    EXPECT_FALSE(w.resource<flight::Flight>()->flying);
    notices.items.clear();
    earned.items.clear();
    stamps.items.clear();
    game.each_frame = [&] {
        notices.look(w);
        earned.look(w);
        stamps.look(w);
    };
    const auto flying = [&] { return w.resource<flight::Flight>()->flying; };
    // A rolling start near flying speed, as if down the strip already; Shift opens the throttle
    // and S pulls the nose up.
    w.get_mut<eng::LinearVelocity>(jet)->value = along * 55.0f;
    game.key(eng::KeyCode::ShiftLeft, true);
    game.key(eng::KeyCode::KeyS, true);
    int rolled = 0;
    for (; rolled < 200 && !flying(); ++rolled) game.frames(1);
    ASSERT_TRUE(flying()) << "off the strip";
    const glm::vec3 lift_off = w.get<eng::GlobalTransform>(jet)->translation();
    std::printf("off the strip after %d frames, %.0f m in from end 1\n", rolled,
                glm::dot(lift_off - strip.end[1].position, along));

    game.frames(4);
    game.key(eng::KeyCode::KeyS, false);
    const std::string takeoff = fmt::format(
        "DORVEL TOWER: Dorvel Jet One, cleared for take-off, runway {:02}. Try not to hit the windmill.",
        strip.end[1].designator);
    EXPECT_TRUE(std::any_of(notices.items.begin(), notices.items.end(),
                            [&](const common::Notify& n) { return n.text == takeoff && n.kind == 2; }))
        << takeoff;

    // ---- held 2 km out on end 1's approach at a 30 degree right bank: the display ----
    const glm::vec3 out = strip.end[1].position - along * 2000.0f +
                          glm::vec3(0.0f, 2000.0f * std::tan(glm::radians(glide)), 0.0f);
    const glm::quat level = glm::angleAxis(heading_yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    float bank = 30.0f, sink = 0.0f;
    const auto hold = [&] {
        if (auto* t = w.get_mut<eng::Transform>(jet)) {
            t->translation = out;
            t->rotation = level * glm::angleAxis(glm::radians(-bank), glm::vec3(0.0f, 0.0f, 1.0f));
        }
        w.get_mut<eng::LinearVelocity>(jet)->value = along * 70.0f + glm::vec3(0.0f, -sink, 0.0f);
        w.get_mut<eng::AngularVelocity>(jet)->value = glm::vec3(0.0f);
    };
    game.key(eng::KeyCode::ShiftLeft, false);
    game.each_frame = [&] {
        notices.look(w);
        earned.look(w);
        stamps.look(w);
        hold();
    };
    game.frames(6);
    EXPECT_NEAR(w.resource<flight::Flight>()->roll, 30.0f, 0.5f);
    std::optional<eng::Entity> pfd;
    w.query<eng::Entity, const ui::Node&, eng::With<flight::Pfd>>().each([&](eng::Entity e, const ui::Node& n) {
        if (n.display == ui::Display::Flex) pfd = e;
    });
    ASSERT_TRUE(pfd) << "the display shows in flight";
    const std::optional<eng::Screenshot> display = game.shot("airports_flight_display");
    ASSERT_TRUE(display);
    std::optional<ui::ComputedNode> pane;
    w.query<const flight::HorizonCell&, const eng::ChildOf&>().each(
        [&](const flight::HorizonCell& c, const eng::ChildOf& row) {
            if (c.row == 0 && !c.ground) pane = *w.get<ui::ComputedNode>(w.get<eng::ChildOf>(row.parent)->parent);
        });
    ASSERT_TRUE(pane);
    const glm::vec2 corner = pane->position();
    std::printf("the horizon pane at (%.0f, %.0f), %.0f px\n", corner.x, corner.y, pane->size().x);
    // Banked right, the horizon tilts: ground high on the right, sky low on the left.
    const glm::vec3 low_left = test::mean_colour(*display, glm::ivec2(corner + glm::vec2(10.0f, 90.0f)),
                                                 glm::ivec2(corner + glm::vec2(20.0f, 96.0f)));
    const glm::vec3 high_right = test::mean_colour(*display, glm::ivec2(corner + glm::vec2(126.0f, 50.0f)),
                                                   glm::ivec2(corner + glm::vec2(136.0f, 56.0f)));
    std::printf("the horizon at a bank: low left (%.2f, %.2f, %.2f), high right (%.2f, %.2f, %.2f)\n", low_left.r,
                low_left.g, low_left.b, high_right.r, high_right.g, high_right.b);
    EXPECT_GT(low_left.b, low_left.r + 0.3f) << "sky";
    EXPECT_GT(high_right.r, high_right.b + 0.15f) << "ground";

    // ---- level and sinking on the centreline after 10 s aloft: cleared to land ----
    bank = 0.0f;
    sink = 4.0f;
    const std::string landing = fmt::format(
        "DORVEL TOWER: Dorvel Jet One, wind calm, cleared to land runway {:02}. Cows on the runway: probably none. "
        "Watch the lights: two red, two white.",
        strip.end[1].designator);
    const auto cleared = [&] {
        return std::any_of(notices.items.begin(), notices.items.end(),
                           [&](const common::Notify& n) { return n.text == landing; });
    };
    // Ten seconds aloft in the game's longest frames (it caps a frame at 50 ms).
    w.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(50)));
    for (int i = 0; i < 260 && !cleared(); ++i) game.frames(1);
    w.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(
        std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(test::Game::kFrameSecs))));
    EXPECT_TRUE(cleared()) << landing;
    EXPECT_GT(w.resource<flight::Flight>()->air_time, 10.0f);

    // ---- set down on end 1's aim point at 1.5 m/s: SMOOTH, $80 and the welcome ----
    const glm::vec3 aim = strip.end[1].position + along * (0.15f * strip.length) + glm::vec3(0.0f, 4.5f, 0.0f);
    if (auto* t = w.get_mut<eng::Transform>(jet)) {
        t->translation = aim;
        t->rotation = level;
    }
    w.insert(jet, eng::GravityScale{0.0f});
    game.each_frame = [&] {
        notices.look(w);
        earned.look(w);
        stamps.look(w);
        w.get_mut<eng::LinearVelocity>(jet)->value = glm::vec3(0.0f, -1.5f, 0.0f);
        w.get_mut<eng::AngularVelocity>(jet)->value = glm::vec3(0.0f);
    };
    const auto touchdown = [&] {
        return std::find_if(stamps.items.begin(), stamps.items.end(),
                            [](const feedback::Stamp& s) { return s.text.starts_with("LANDING: "); });
    };
    for (int i = 0; i < 200 && touchdown() == stamps.items.end(); ++i) game.frames(1);
    game.each_frame = nullptr;
    w.insert(jet, eng::GravityScale{1.0f});
    game.frames(2);
    notices.look(w);
    earned.look(w);
    ASSERT_NE(touchdown(), stamps.items.end()) << "the touchdown";
    EXPECT_EQ(touchdown()->text, "LANDING: SMOOTH  1.5 M/S");
    EXPECT_TRUE(std::any_of(earned.items.begin(), earned.items.end(),
                            [](const economy::Earn& e) { return e.reason == "LANDING" && e.amount == 80; }));
    EXPECT_TRUE(std::any_of(notices.items.begin(), notices.items.end(), [](const common::Notify& n) {
        return n.text ==
               "DORVEL TOWER: Welcome to Dorvel International, Dorvel Jet One. That was SMOOTH (1.5 m/s). Taxi to "
               "wherever. The duty free sells cheese.";
    }));
    ASSERT_TRUE(w.resource<flight::Flight>()->last_landing);
    EXPECT_TRUE(w.resource<flight::Flight>()->last_landing->on_runway);
    // ---- the strait airport's traffic: an airliner at a stand trading passengers ----
    game.reset();
    game.frames(2);
    eng::set_log_debug(true);
    airports::Tower& tower = *w.resource_mut<airports::Tower>();
    ASSERT_EQ(tower.stands.size(), 2u);
    // The player by the strait terminal's kiosk: the tower sends runway 1 its next arrival.
    const glm::vec3 kiosk_at = f.point(12.0f, side + 165.0f);
    const auto stand_by_kiosk = [&] {
        w.get_mut<eng::Transform>(*state.body)->translation =
            glm::vec3(kiosk_at.x, game.ground(kiosk_at.x, kiosk_at.z) + 1.0f, kiosk_at.z);
        w.get_mut<eng::LinearVelocity>(*state.body)->value = glm::vec3(0.0f);
    };
    stand_by_kiosk();
    tower.timers[1] = 0.1f;
    tower.overflight_timer = 0.1f;
    game.frames(4);
    EXPECT_TRUE(log.contains(eng::LogLevel::Debug, "on approach to runway 1")) << "an arrival to the strait";
    std::size_t overflights = 0;
    w.query<const airports::Aircraft&>().each(
        [&](const airports::Aircraft& a) { overflights += a.phase == airports::AircraftPhase::Overflight; });
    EXPECT_GE(overflights, 1u) << "an airliner high overhead";
    // An airliner already in at stand 2, its passengers coming off.
    const std::vector<airports::Stand> stands = airports::apron_stands(layout.footprints[0], side + 70.0f, 2, 3);
    ASSERT_EQ(stands.size(), 1u);
    tower.stands[1][2].reset();
    std::optional<eng::Entity> parked_airliner;
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        const glm::vec2 d = f.d;
        airports::Aircraft a;
        a.runway = 1;
        a.stand = 2;
        a.heading = -d;
        a.phase = airports::AircraftPhase::AtStand;
        a.timer = 50.0f;
        a.pax_timer = 0.0f;
        a.deplaning = a.boarding = 9;
        // Nose to the terminal, as it taxied in.
        a.yaw = f.terminal_heading() + kHalfTurn;
        const eng::Entity e = airports::spawn_aircraft(commands, *w.resource<airports::AirportAssets>(),
                                                       *w.resource<props::PropAssets>(), airports::AircraftType::Airliner,
                                                       1, stands[0].stand, -d.x, -d.y);
        commands.entity(e).insert(std::move(a));
        queue.apply(w);
        parked_airliner = e;
        tower.stands[1][2] = e;
    }
    w.get_mut<eng::Transform>(*parked_airliner)->rotation =
        glm::angleAxis(w.get<airports::Aircraft>(*parked_airliner)->yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    game.draw_world(false);
    game.frames(100);
    std::vector<eng::Entity> walkers;
    w.query<eng::Entity, const airports::Passenger&>().each([&](eng::Entity e, const airports::Passenger&) { walkers.push_back(e); });
    std::printf("passengers off the airliner: %zu\n", walkers.size());
    EXPECT_GE(walkers.size(), 2u) << "one every 0.8 to 1.6 s";
    const airports::Aircraft& at_stand = *w.get<airports::Aircraft>(*parked_airliner);
    EXPECT_EQ(at_stand.phase, airports::AircraftPhase::AtStand);
    const glm::vec3 door = stands[0].stand +
                           glm::vec3(-std::sin(at_stand.yaw), 0.0f, -std::cos(at_stand.yaw)) * 11.2f +
                           glm::vec3(-std::cos(at_stand.yaw), 0.0f, std::sin(at_stand.yaw)) * 5.75f;
    const glm::vec3 terminal_side = f.point(glm::dot(glm::vec2(door.x, door.z) - f.centre, f.d), side + 124.0f);
    game.draw_world(true);
    game.look(door + (terminal_side - door) * 0.45f + glm::vec3(f.d.x, 0.0f, f.d.y) * 26.0f + glm::vec3(0.0f, 7.0f, 0.0f),
              door + (terminal_side - door) * 0.2f + glm::vec3(0.0f, 1.0f, 0.0f));
    game.frames(3);
    const std::optional<eng::Screenshot> apron = game.shot("airports_stand_passengers");
    ASSERT_TRUE(apron);
    // The airliner's white side and the people walking off it stand out from the grey apron.
    const std::optional<glm::vec2> hull = game.pixel_of(stands[0].stand + glm::vec3(0.0f, 3.2f, 0.0f));
    ASSERT_TRUE(hull);
    const glm::vec3 white = test::mean_colour(*apron, glm::ivec2(*hull) - 2, glm::ivec2(*hull) + 3);
    std::printf("the airliner's side: (%.2f, %.2f, %.2f)\n", white.r, white.g, white.b);
    int seen_walkers = 0, with_cases = 0;
    const auto& cases = w.resource<airports::AirportAssets>()->suitcases;
    for (const eng::Entity p : walkers) {
        const characters::Character* c = w.get<characters::Character>(p);
        if (!c) continue;
        if (const eng::Children* kids = w.get<eng::Children>(c->visual))
            for (const eng::Entity k : kids->list)
                if (const eng::Mesh3d* m = w.get<eng::Mesh3d>(k))
                    with_cases += std::find(cases.begin(), cases.end(), m->mesh) != cases.end();
        const glm::vec3 at = w.get<eng::GlobalTransform>(p)->translation();
        const std::optional<glm::vec2> px = game.pixel_of(at + glm::vec3(0.0f, 0.3f, 0.0f));
        if (!px || px->x < 3 || px->y < 3 || px->x > apron->width - 4 || px->y > apron->height - 4) continue;
        const glm::vec3 body = test::mean_colour(*apron, glm::ivec2(*px) - 1, glm::ivec2(*px) + 2);
        const std::optional<glm::vec2> beside = game.pixel_of(at + glm::vec3(f.d.x, 0.0f, f.d.y) * 2.5f - glm::vec3(0, 0.8f, 0));
        if (!beside) continue;
        const glm::vec3 ground = test::mean_colour(*apron, glm::ivec2(*beside) - 1, glm::ivec2(*beside) + 2);
        seen_walkers += glm::length(body - ground) > 0.08f;
    }
    std::printf("walkers seen against the apron: %d, suitcases carried: %d\n", seen_walkers, with_cases);
    EXPECT_GT(brightness(white), 2.0f) << "the livery's white";
    EXPECT_GE(seen_walkers, 1);
    EXPECT_EQ(with_cases, static_cast<int>(walkers.size())) << "everyone has a suitcase";

    // ---- the shuttle from the strait: G at the kiosk with $250 ----
    game.draw_world(false);
    stand_by_kiosk();
    game.frames(3);
    stamps.items.clear();
    notices.items.clear();
    game.each_frame = [&] {
        stamps.look(w);
        notices.look(w);
    };
    w.resource_mut<economy::Stats>()->money = 250;
    const std::uint32_t flown = w.resource<economy::Stats>()->flights;
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    ASSERT_TRUE(std::any_of(stamps.items.begin(), stamps.items.end(),
                            [](const feedback::Stamp& s) { return s.text == "BOARDING: DORVEL AIR SHUTTLE"; }));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[shuttle] off from runway 1 to runway 0"));
    EXPECT_EQ(w.resource<economy::Stats>()->money, 210);
    EXPECT_FALSE(state.body) << "aboard";
    std::optional<eng::Entity> shuttle;
    w.query<eng::Entity, const airports::Charter&>().each([&](eng::Entity e, const airports::Charter&) { shuttle = e; });
    ASSERT_TRUE(shuttle);
    game.frames(30);
    game.draw_world(true);
    game.frames(2);
    ASSERT_TRUE(w.resource<camera::CamRig>()->override_pose) << "the chase view";
    const std::optional<eng::Screenshot> chase = game.shot("airports_shuttle_chase");
    ASSERT_TRUE(chase);
    const glm::vec3 jet_at = w.get<eng::GlobalTransform>(*shuttle)->translation();
    const std::optional<glm::vec2> jet_px = game.pixel_of(jet_at + glm::vec3(0.0f, 1.85f, 0.0f));
    ASSERT_TRUE(jet_px);
    const glm::vec3 jet_white = test::mean_colour(*chase, glm::ivec2(*jet_px) - 2, glm::ivec2(*jet_px) + 3);
    std::printf("the shuttle in its chase view at (%.0f, %.0f): (%.2f, %.2f, %.2f)\n", jet_px->x, jet_px->y, jet_white.r,
                jet_white.g, jet_white.b);
    EXPECT_NEAR(jet_px->x, chase->width * 0.5f, chase->width * 0.1f) << "straight ahead of the eye";
    EXPECT_GT(jet_white.b, jet_white.r + 0.25f) << "DORVEL AIR's blue tail over the grey runway";
    // Over the strait and down the strip's approach in a moment: rolling out past its touchdown.
    {
        airports::Charter& c = *w.get_mut<airports::Charter>(*shuttle);
        c.phase = airports::CharterPhase::Rollout;
        c.speed = 8.0f;
        const airports::RunwayEnd end = airports::primary_runway_end(layout);
        c.heading = glm::vec3(end.landing.x, 0.0f, end.landing.y);
        w.get_mut<eng::Transform>(*shuttle)->translation = c.touchdown;
    }
    game.draw_world(false);
    for (int i = 0; i < 200 && !state.body; ++i) game.frames(1);
    game.frames(3);
    game.each_frame = nullptr;
    ASSERT_TRUE(state.body) << "set down";
    EXPECT_TRUE(std::any_of(stamps.items.begin(), stamps.items.end(),
                            [](const feedback::Stamp& s) { return s.text == "WELCOME TO DORVEL INTERNATIONAL"; }));
    EXPECT_EQ(w.resource<economy::Stats>()->money, 210);
    EXPECT_EQ(w.resource<economy::Stats>()->flights, flown + 1);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[shuttle] landed at runway 0, off at ["));
    EXPECT_LT(glm::distance(game.player_position(), w.get<eng::GlobalTransform>(*shuttle)->translation()), 9.0f)
        << "beside the jet";
    eng::set_log_debug(false);
    play_the_sports(game, log, stamps);
}
