// The airports and the helicopter in the whole game on seed 1337: the build's two lines, the
// strait airport at dusk with its lit edge lights, the helipad with its helicopter, the flight
// display's panel in a tree of its own, and the helicopter boarded by key presses, taken off
// (the help), set over landing pad 1 to settle (TOUCHDOWN! and $150) and heard. With
// QUILL_SHOT_DIR set the pictures are kept there as airports_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "airports/airports.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "flight/flight.h"
#include "heli/heli.h"
#include "player_state/player_state.h"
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

std::optional<eng::Entity> named(eng::World& w, std::string_view name) {
    std::optional<eng::Entity> found;
    w.query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& n) {
        if (n.text == name) found = e;
    });
    return found;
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
    for (const eng::LogRecord& r : log.records())
        if (r.text.starts_with("Airports: ") || r.text.starts_with("Helicopter: ")) std::printf("%s\n", r.text.c_str());
    test::empty_streets(w);
    test::quiet_progress(w);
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

    // ---- the flight display's panel in a tree of its own ----
    ui::Node holder;
    holder.position_type = ui::PositionType::Absolute;
    holder.left = ui::Val::px(100.0f);
    holder.top = ui::Val::px(100.0f);
    holder.flex_direction = ui::FlexDirection::Row;
    holder.align_items = ui::AlignItems::Start;
    const eng::Entity root = w.spawn(holder, flight::Pfd{}, ui::GlobalZIndex{50});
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
}
