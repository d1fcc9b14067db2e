// Deliveries in the whole game on seed 1337 at dusk, the player on foot where play begins in
// town: the supercar ordered, counted in on the chip, driven up beside the player and handed
// over with its driver, line, beam and label, which go when the player gets in; a pickup
// wedged against a wall short of the player handed over where it stands, marked all the same;
// and the helicopter set down at once. The work vehicles come the same way: the hospital's and the road
// depot's signs and pads glow at dusk, and a paramedic's shift is clocked in, dispatched and
// clocked out, its van gone once the player walks off; the road crew shovels three loads into
// its first hole. A contracts board is read, a contract signed, a second refused and the first
// completed; a placed Auto-Miner digs into the stock and reports.
// With QUILL_SHOT_DIR set the pictures are kept there as delivery_beam.png, careers_hospital.png
// careers_road_depot.png, careers_pothole_dug.png, careers_pothole_half.png, contracts_board.png
// and contracts_card_taken.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "careers/careers.h"
#include "chatter/say.h"
#include "common/common.h"
#include "contracts/contracts.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "industry/industry.h"
#include "delivery/delivery.h"
#include "feedback/feedback.h"
#include "mending/mending.h"
#include "terrain/terrain.h"
#include "engine/ui.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/game.h"
#include "tasks/tasks.h"
#include "support/picture.h"
#include "vehicles/vehicle.h"

namespace {

namespace ui = eng::ui;
using eng::Entity;

using test::Heard;

class DeliveryGameGl : public test::GameSuite {
protected:
    void SetUp() override {
        test::GameSuite::SetUp();
        if (HasFatalFailure()) return;
        eng::World& w = shared_game().world();
        test::empty_streets(w);
        test::quiet_progress(w);
        auto* clock = w.resource_mut<sky::TimeOfDay>();
        clock->time = 0.79f;  // dusk
        clock->speed = 0.0f;
    }
    eng::World& w() { return shared_game().world(); }
    std::optional<Entity> delivering() {
        for (const Entity e : w().query<Entity, eng::With<delivery::Delivering>>()) return e;
        return std::nullopt;
    }
    std::string chip_text() {
        for (const ui::Text& t : w().query<const ui::Text&, eng::With<delivery::InboundText>>()) return t.text;
        return {};
    }
    static float metres_on(const std::string& chip) {
        const std::size_t two = chip.rfind("  ");
        return two == std::string::npos ? -1.0f : std::stof(chip.substr(two + 2));
    }
    glm::vec3 where(Entity e) { return w().get<eng::GlobalTransform>(e)->translation(); }
    const eng::GlobalTransform& camera() {
        for (const eng::GlobalTransform& t : w().query<const eng::GlobalTransform&, eng::With<common::MainCamera>>())
            return t;
        static const eng::GlobalTransform none;
        return none;
    }
};

}  // namespace

TEST_F(DeliveryGameGl, TheSupercarIsDrivenInHandedOverAndMarkedUntilThePlayerGetsIn) {
    test::Game& game = shared_game();
    Heard<common::Notify> notices;
    Heard<npc::Say> says;
    game.each_frame = [&] {
        notices.take(w());
        says.take(w());
    };
    game.send(delivery::OrderVehicle{5});
    game.frames(2);
    const std::optional<Entity> car = delivering();
    ASSERT_TRUE(car);
    ASSERT_FALSE(notices.items.empty());
    EXPECT_EQ(notices.items.front().text, "Your Legally Distinct Supercar is on its way. Look out for it.");
    const std::string first = chip_text();
    EXPECT_EQ(first.rfind("YOUR LEGALLY DISTINCT SUPERCAR IS ON ITS WAY  ", 0), 0u) << first;
    const float start = metres_on(first);
    EXPECT_GE(start, 85.0f) << first;
    EXPECT_LE(start, 240.0f) << first;

    // Unseen, the driver brings it along the road.
    game.draw_world(false);
    game.seconds(4.0f);
    EXPECT_LT(metres_on(chip_text()), start - 10.0f) << "the chip counts down: " << chip_text();
    for (int i = 0; i < 120 && w().has<delivery::Delivering>(*car); ++i) game.seconds(1.0f);
    ASSERT_FALSE(w().has<delivery::Delivering>(*car)) << "still " << chip_text();
    game.frames(2);

    // Parked ahead and to the right of the player, as the camera sees it.
    const glm::vec3 player = game.player_position();
    const glm::vec3 parked = where(*car);
    const glm::vec3 right = glm::vec3(camera().m[0]), ahead = -glm::vec3(camera().m[2]);
    const glm::vec3 off = parked - player;
    EXPECT_LT(glm::length(glm::vec2(off.x, off.z)), 14.0f);
    EXPECT_GT(glm::dot(off, right), 0.0f);
    EXPECT_GT(glm::dot(off, ahead), -2.0f);
    EXPECT_EQ(w().get<vehicles::Vehicle>(*car)->controller, vehicles::kNobody);

    // The driver steps out, speaks and walks off.
    const auto line = std::find_if(says.items.begin(), says.items.end(), [](const npc::Say& s) {
        return std::find(delivery::kDriverLines.begin(), delivery::kDriverLines.end(), s.text) !=
               delivery::kDriverLines.end();
    });
    ASSERT_NE(line, says.items.end());
    const Entity driver = line->speaker;
    ASSERT_TRUE(w().has<npc::Pedestrian>(driver));
    const auto here = std::find_if(notices.items.begin(), notices.items.end(), [](const common::Notify& n) {
        return n.text == "YOUR LEGALLY DISTINCT SUPERCAR IS HERE";
    });
    EXPECT_NE(here, notices.items.end());
    EXPECT_EQ(w().resource<player::PlayerState>()->last_vehicle, *car);
    game.seconds(3.0f);
    if (w().alive(driver)) {
        const glm::vec3 walked = where(driver);
        EXPECT_GT(glm::distance(walked, player), glm::distance(parked, player)) << "walking off";
    }

    // The beam and the label over the car, seen from behind the player.
    const delivery::Highlight* marks = w().get<delivery::Highlight>(*car);
    ASSERT_NE(marks, nullptr);
    const Entity label = marks->label, beam = marks->beam;
    game.draw_world(true);
    const glm::vec3 back = glm::normalize(glm::vec3(player.x - parked.x, 0.0f, player.z - parked.z));
    game.look(parked + 24.0f * back + glm::vec3(0.0f, 6.0f, 0.0f), parked + glm::vec3(0.0f, 6.0f, 0.0f));
    game.frames(6);
    const std::optional<eng::Screenshot> shot = game.shot("delivery_beam");
    ASSERT_TRUE(shot);
    const test::Picture pic{*shot};
    const std::optional<glm::vec2> mid = game.pixel_of(parked + glm::vec3(0.0f, 14.0f, 0.0f));
    ASSERT_TRUE(mid && pic.inside(*mid));
    // The glow is green: inside the beam green leads red clearly, beside it the dusk does not.
    const glm::vec3 in = test::mean_colour(*shot, glm::ivec2(*mid) - glm::ivec2(3), glm::ivec2(*mid) + glm::ivec2(3));
    const glm::ivec2 aside = glm::ivec2(*mid) + glm::ivec2(int(shot->width) / 6, 0);
    const glm::vec3 out = test::mean_colour(*shot, aside - glm::ivec2(3), aside + glm::ivec2(3));
    EXPECT_GT(in.g - in.r, out.g - out.r + 0.05f)
        << "beam " << in.r << " " << in.g << ", sky " << out.r << " " << out.g;
    const ui::ComputedNode* box = w().get<ui::ComputedNode>(label);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(w().get<eng::Visibility>(label)->mode, eng::Visibility::Hidden);
    const glm::vec2 centre = box->center();
    const glm::vec2 tag = box->position() + glm::vec2(3.0f, box->size().y * 0.5f);
    const glm::vec3 panel = test::mean_colour(*shot, glm::ivec2(tag) - glm::ivec2(2), glm::ivec2(tag) + glm::ivec2(2));
    EXPECT_GT(panel.g, panel.r + 0.1f) << "the label's green panel at " << centre.x << ", " << centre.y;
    const std::optional<glm::vec2> above = game.pixel_of(parked + glm::vec3(0.0f, 3.2f, 0.0f));
    ASSERT_TRUE(above);
    EXPECT_NEAR(centre.x, above->x, 4.0f) << "centred over the car";

    // Getting in takes them away.
    game.drive(*car);
    game.frames(2);
    EXPECT_FALSE(w().has<delivery::Highlight>(*car));
    EXPECT_FALSE(w().alive(beam));
    EXPECT_FALSE(w().alive(label));
    game.each_frame = nullptr;
}

// The last stretch ends against a wall 16 m off, as one did against the truck parked at the
// start: too near for a fresh spot, too far to count as there. The driver leaves it there,
// and the beam and the label show the player where.
TEST_F(DeliveryGameGl, APickupWedgedShortOfThePlayerIsHandedOverWhereItStands) {
    test::Game& game = shared_game();
    Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w()); };
    game.draw_world(false);
    game.send(delivery::OrderVehicle{0});
    game.frames(2);
    const std::optional<Entity> car = delivering();
    ASSERT_TRUE(car);
    const glm::vec3 player = game.player_position();
    const glm::vec3 half = w().get<vehicles::Vehicle>(*car)->half_extents;

    // Somewhere ahead of the camera with room for the pickup and for a wall before it.
    const glm::vec3 a = -glm::vec3(camera().m[2]);
    const glm::vec2 ahead = glm::normalize(glm::vec2(a.x, a.z));
    const eng::PhysicsWorld& physics = *w().resource<eng::PhysicsWorld>();
    eng::QueryFilter others;
    others.excluded = {*car};
    const auto clear = [&](glm::vec3 at, glm::vec3 size, float yaw) {
        const glm::vec3 centre{at.x, game.ground(at.x, at.z) + 0.5f * size.y + 0.7f, at.z};
        return physics.overlap_box(size, centre, glm::angleAxis(yaw, glm::vec3(0, 1, 0)), others).empty();
    };
    std::optional<glm::vec3> dir;
    for (int k = 0; k < 20 && !dir; ++k) {
        const float turn = (k % 2 == 0 ? 1.0f : -1.0f) * 0.13f * static_cast<float>((k + 1) / 2);
        const glm::vec3 u{ahead.x * std::cos(turn) - ahead.y * std::sin(turn), 0.0f,
                          ahead.x * std::sin(turn) + ahead.y * std::cos(turn)};
        const float yaw = std::atan2(u.x, u.z);
        const glm::vec3 spot = player + 16.0f * u, wall = player + 12.0f * u;
        if (std::abs(game.ground(spot.x, spot.z) - game.ground(player.x, player.z)) > 1.5f) continue;
        if (clear(spot, 2.0f * half + glm::vec3(0.6f, 0.0f, 0.6f), yaw) && clear(wall, {8.0f, 3.0f, 0.6f}, yaw))
            dir = u;
    }
    ASSERT_TRUE(dir) << "no clear ground ahead";
    const float yaw = std::atan2(dir->x, dir->z);  // facing the player
    const glm::vec3 wall = player + 12.0f * *dir;
    game.box({wall.x, game.ground(wall.x, wall.z) + 1.5f, wall.z}, {8.0f, 3.0f, 0.6f}, {0.6f, 0.6f, 0.62f}, yaw);
    const glm::vec3 spot = player + 16.0f * *dir;
    const glm::vec3 put{spot.x, game.ground(spot.x, spot.z) + 1.4f, spot.z};
    const glm::quat turn = glm::angleAxis(yaw, glm::vec3(0, 1, 0));
    eng::Transform moved = eng::Transform::from_translation(put);
    moved.rotation = turn;
    w().insert(*car, moved, eng::Position{put}, eng::Rotation{turn}, eng::LinearVelocity{}, eng::AngularVelocity{});
    w().get_mut<delivery::Delivering>(*car)->on_road = false;

    for (int i = 0; i < 24 && w().has<delivery::Delivering>(*car); ++i) game.seconds(0.5f);
    game.each_frame = nullptr;
    ASSERT_FALSE(w().has<delivery::Delivering>(*car)) << "still " << chip_text();
    game.frames(2);
    const glm::vec3 parked = where(*car);
    const float off = glm::length(glm::vec2(parked.x - player.x, parked.z - player.z));
    EXPECT_GT(off, 12.0f) << "where it stood, behind the wall";
    EXPECT_LT(off, 20.0f);
    EXPECT_EQ(w().get<vehicles::Vehicle>(*car)->controller, vehicles::kNobody) << "free to take";
    EXPECT_EQ(w().resource<player::PlayerState>()->last_vehicle, *car);
    EXPECT_TRUE(test::heard(notices, "YOUR PICKUP TRUCK OF DESTINY IS HERE"));
    const delivery::Highlight* marks = w().get<delivery::Highlight>(*car);
    ASSERT_NE(marks, nullptr) << "the beam and the label show where";
    EXPECT_NE(w().get<eng::Visibility>(marks->label)->mode, eng::Visibility::Hidden) << "the label is on screen";
    EXPECT_FALSE(w().resource<delivery::Inbound>()->active);
}

TEST_F(DeliveryGameGl, TheHelicopterIsSetDownTwentyMetresToTheRight) {
    test::Game& game = shared_game();
    Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w()); };
    const glm::vec3 player = game.player_position();
    const glm::vec3 right = glm::normalize(glm::vec3(camera().m[0].x, 0.0f, camera().m[0].z));
    game.send(delivery::OrderVehicle{28});
    game.frames(3);
    game.each_frame = nullptr;
    std::optional<Entity> heli;
    for (auto [e, v] : w().query<Entity, const vehicles::Vehicle&>())
        if (v.kind == vehicles::VehicleKind::Helicopter && glm::distance(where(e), player) < 30.0f) heli = e;
    ASSERT_TRUE(heli);
    EXPECT_FALSE(w().has<delivery::Delivering>(*heli));
    const glm::vec3 off = where(*heli) - player;
    EXPECT_NEAR(glm::dot(off, right), 20.0f, 1.5f);
    EXPECT_NEAR(glm::length(glm::vec2(off.x, off.z)), 20.0f, 1.5f);
    ASSERT_EQ(notices.items.size(), 1u);
    EXPECT_EQ(notices.items[0].text,
              "Your helicopter's been set down beside you. By another helicopter. It's left now. Don't ask.");
    EXPECT_FALSE(w().resource<delivery::Inbound>()->active);
}

// The workplaces stand by the first town's roads, each sign's board in its career's colour
// with the emblem in front and the pad glowing beside it; G on the hospital's pad brings the
// white van with the player in it and the first casualty 1.5 s on.
TEST_F(DeliveryGameGl, TheHospitalAndTheRoadDepotGlowAtDuskAndAShiftRuns) {
    test::Game& game = shared_game();
    game.draw_world(false);  // only the two pictures are drawn
    for (int i = 0; i < 10 && !w().resource<careers::Careers>()->sites_built; ++i) game.seconds(0.5f);
    const careers::Careers& jobs = *w().resource<careers::Careers>();
    ASSERT_TRUE(jobs.sites_built);
    const auto site = [&](std::uint8_t career) -> std::optional<careers::JobSite> {
        for (const careers::JobSite& s : jobs.sites)
            if (s.career == career) return s;
        return std::nullopt;
    };
    const std::optional<careers::JobSite> hospital = site(careers::kParamedic), depot = site(careers::kRoadCrew);
    ASSERT_TRUE(hospital && depot) << jobs.sites.size() << " workplaces";

    struct Look {
        const careers::JobSite& at;
        const char* shot;
        glm::vec3 colour;
    };
    for (const Look& l : {Look{*hospital, "careers_hospital", glm::vec3(0.898f, 0.224f, 0.208f)},
                          Look{*depot, "careers_road_depot", glm::vec3(1.0f, 0.427f, 0.0f)}}) {
        // From the road, a little off to the side: the board faces it.
        const glm::vec3 pad = l.at.pad;
        const glm::vec3 o = glm::normalize(glm::vec3(pad.x - l.at.vehicle_spot.x, 0.0f, pad.z - l.at.vehicle_spot.z));
        const glm::vec3 side{-o.z, 0.0f, o.x};
        const glm::vec3 sign = pad - 1.6f * o;
        const glm::vec3 board = sign + glm::vec3(0.0f, 2.9f, 0.0f);
        game.look(sign - 8.0f * o + 2.0f * side + glm::vec3(0.0f, 2.6f, 0.0f), board - glm::vec3(0.0f, 0.9f, 0.0f));
        game.frames(2);
        const std::optional<eng::Screenshot> shot = game.shot(l.shot);
        ASSERT_TRUE(shot);
        const test::Picture pic{*shot};
        // The board beside the emblem: the sign's local x points along -side (it is turned to face -o).
        const std::optional<glm::vec2> plain = game.pixel_of(board - 1.2f * side + 0.09f * -o);
        const std::optional<glm::vec2> glow = game.pixel_of(pad + glm::vec3(0.0f, 0.1f, 0.0f));
        ASSERT_TRUE(plain && glow && pic.inside(*plain) && pic.inside(*glow)) << l.shot;
        const glm::vec3 b = test::mean_colour(*shot, glm::ivec2(*plain) - 2, glm::ivec2(*plain) + 2);
        const glm::vec3 g = test::mean_colour(*shot, glm::ivec2(*glow) - 2, glm::ivec2(*glow) + 2);
        std::printf("%s: board %.2f %.2f %.2f, pad %.2f %.2f %.2f\n", l.shot, b.r, b.g, b.b, g.r, g.g, g.b);
        EXPECT_GT(b.r, b.b + 0.08f) << l.shot << ": the board in the career's warm colour";
        EXPECT_GT(g.r, 0.6f) << l.shot << ": the pad glows";
        EXPECT_GT(g.r, g.b + 0.25f) << l.shot;
        if (l.colour.g > 0.3f) {
            EXPECT_GT(g.g, g.b + 0.1f) << l.shot << ": orange, not red";
        }
        const std::optional<glm::vec2> emblem = game.pixel_of(board + glm::vec3(0.0f, 0.05f, 0.0f) + 0.12f * -o);
        ASSERT_TRUE(emblem && pic.inside(*emblem));
        const glm::vec3 e = test::mean_colour(*shot, glm::ivec2(*emblem) - 1, glm::ivec2(*emblem) + 1);
        EXPECT_GT(glm::length(e - b), 0.08f) << l.shot << ": the emblem stands out of the board";
    }
    game.reset();

    // Clock in on the hospital's pad.
    Heard<common::Notify> notices;
    Heard<feedback::Stamp> stamps;
    game.each_frame = [&] {
        notices.take(w());
        stamps.take(w());
    };
    game.draw_world(false);
    const eng::Entity body = *w().resource<player::PlayerState>()->body;
    w().get_mut<eng::Transform>(body)->translation = hospital->pad + glm::vec3(0.0f, 1.0f, 0.0f);
    if (auto* v = w().get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    game.frames(3);
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    ASSERT_TRUE(w().resource<careers::Careers>()->shift);
    const eng::Entity van = w().resource<careers::Careers>()->shift->vehicle;
    EXPECT_EQ(w().resource<player::PlayerState>()->vehicle, van);
    EXPECT_EQ(w().get<vehicles::Vehicle>(van)->kind, vehicles::VehicleKind::DeliveryVan);
    const auto stamped = [&](const std::string& text) {
        return stamps.any([&](const feedback::Stamp& s) { return s.text == text; });
    };
    EXPECT_TRUE(stamped("CLOCKED IN: Paramedic"));
    EXPECT_TRUE(stamped("UNIFORM ON: Paramedic"));
    std::string chip;
    for (const ui::Text& t : w().query<const ui::Text&, eng::With<careers::ShiftText>>()) chip = t.text;
    EXPECT_EQ(chip, "ON SHIFT  Paramedic  call 1/4  $0  (Trainee Bandage Holder)");
    const auto told = [&](const std::string& text) {
        return notices.any([&](const common::Notify& n) { return n.text == text; });
    };
    game.seconds(1.7f);
    EXPECT_TRUE(told("DISPATCH: Call-out #1: a casualty"));
    const careers::Shift& shift = *w().resource<careers::Careers>()->shift;
    ASSERT_TRUE(shift.call && std::holds_alternative<careers::Pickup>(*shift.call));
    EXPECT_TRUE(w().has<careers::Patient>(std::get<careers::Pickup>(*shift.call).person));

    // G at the pad from the van clocks out; out of it and 15 m off, it goes.
    const glm::vec3 near_pad = where(van);
    EXPECT_LT(glm::distance(near_pad, hospital->pad), 7.0f);
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    EXPECT_TRUE(told("CLOCKED OUT. SEE YOU TOMORROW. OR NOT."));
    EXPECT_FALSE(w().resource<careers::Careers>()->shift);
    game.tap(eng::KeyCode::KeyF);
    game.frames(3);
    ASSERT_TRUE(w().resource<player::PlayerState>()->body);
    const eng::Entity walker = *w().resource<player::PlayerState>()->body;
    // 20 m from where the van stands, away from the pad: the van may have stopped past the pad.
    const glm::vec3 parked = where(van);
    glm::vec3 away = parked - hospital->vehicle_spot;
    away.y = 0.0f;
    away = glm::length(away) > 0.5f ? glm::normalize(away) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 off = parked + 20.0f * away;
    w().get_mut<eng::Transform>(walker)->translation = {off.x, game.ground(off.x, off.z) + 1.0f, off.z};
    game.seconds(3.5f);
    EXPECT_GT(glm::distance(where(walker), parked), 14.0f) << "the walker stayed away";
    EXPECT_FALSE(w().alive(van)) << "the left van is cleared away";
    game.each_frame = nullptr;
}

// The road crew's first call: a hole in a road, claimed from the mending crews; three loads
// shovelled standing in it bring the ground half back up.
TEST_F(DeliveryGameGl, TheRoadCrewShovelsThreeLoadsIntoItsHole) {
    test::Game& game = shared_game();
    game.draw_world(false);
    Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w()); };
    w().write_message(careers::JobRequest{careers::kRoadCrew});
    game.frames(3);
    ASSERT_TRUE(w().resource<careers::Careers>()->shift);
    game.seconds(2.0f);  // boarded, then the first call 1.5 s later
    const careers::Shift& shift = *w().resource<careers::Careers>()->shift;
    ASSERT_TRUE(shift.call && std::holds_alternative<careers::Pothole>(*shift.call));
    EXPECT_TRUE(notices.any([](const common::Notify& n) { return n.text.starts_with("DISPATCH: Hole #1: near "); }));
    const careers::Pothole hole = std::get<careers::Pothole>(*shift.call);
    const terrain::Crater crater{hole.at, hole.radius, hole.depth};
    EXPECT_EQ(w().resource<mending::Mending>()->claimed, crater);
    game.frames(3);  // listed, and the ground dug
    const auto& craters = w().resource<terrain::TerrainEdits>()->craters;
    ASSERT_NE(std::find(craters.begin(), craters.end(), crater), craters.end());
    const float before = game.ground(hole.at.x, hole.at.z);

    const glm::vec3 eye = hole.at + glm::vec3(5.0f, 5.0f, 5.0f);
    const auto picture = [&](const char* name) {
        game.look(eye, hole.at);
        game.frames(2);
        std::optional<eng::Screenshot> shot = game.shot(name);
        return shot;
    };
    const std::optional<eng::Screenshot> dug = picture("careers_pothole_dug");
    ASSERT_TRUE(dug);
    // The chunk under the hole, whose shown mesh is rebuilt as the hole fills.
    const auto chunk_of = [](float v) { return static_cast<std::uint64_t>(std::floor((v + 1024.0f) / terrain::chunk_size)); };
    const auto shown_mesh = [&] {
        std::optional<eng::Handle<eng::Mesh>> mesh;
        w().query<const terrain::TerrainChunk&, const eng::Mesh3d&>().each(
            [&](const terrain::TerrainChunk& c, const eng::Mesh3d& m) {
                if (c.cx == chunk_of(hole.at.x) && c.cz == chunk_of(hole.at.z)) mesh = m.mesh;
            });
        return mesh;
    };
    const std::optional<eng::Handle<eng::Mesh>> dug_mesh = shown_mesh();
    ASSERT_TRUE(dug_mesh);

    game.tap(eng::KeyCode::KeyF);
    game.frames(3);
    ASSERT_TRUE(w().resource<player::PlayerState>()->body);
    const eng::Entity body = *w().resource<player::PlayerState>()->body;
    const auto loads = [&] {
        const careers::Shift& s = *w().resource<careers::Careers>()->shift;
        return s.call ? std::get<careers::Pothole>(*s.call).shovels : 0u;
    };
    for (int i = 0; i < 60 && loads() < 3; ++i) {
        w().get_mut<eng::Transform>(body)->translation = hole.at + glm::vec3(0.0f, 1.0f, 0.0f);
        if (auto* v = w().get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
        game.frames(3);
    }
    ASSERT_EQ(loads(), 3u);
    const glm::vec3 off = hole.at + glm::vec3(0.0f, 0.0f, -12.0f);
    w().get_mut<eng::Transform>(body)->translation = {off.x, game.ground(off.x, off.z) + 1.0f, off.z};
    game.frames(6);
    const float after = game.ground(hole.at.x, hole.at.z);
    std::printf("pothole ground %.2f -> %.2f\n", before, after);
    EXPECT_GT(after, before + 0.3f) << "half of it is back";
    const std::optional<eng::Screenshot> half = picture("careers_pothole_half");
    ASSERT_TRUE(half);
    const std::optional<glm::vec2> centre = game.pixel_of(hole.at);
    ASSERT_TRUE(centre && test::Picture{*half}.inside(*centre));
    const glm::vec3 a = test::mean_colour(*dug, glm::ivec2(*centre) - 6, glm::ivec2(*centre) + 6);
    const glm::vec3 b = test::mean_colour(*half, glm::ivec2(*centre) - 6, glm::ivec2(*centre) + 6);
    // Its colour changes only once the ground's texture is repainted, which waits for the
    // next crater or half a minute; the shape is redrawn at once.
    std::printf("pothole centre %.2f %.2f %.2f -> %.2f %.2f %.2f\n", a.r, a.g, a.b, b.r, b.g, b.b);
    EXPECT_NE(shown_mesh(), dug_mesh) << "the half-filled hole is drawn anew";

    w().write_message(careers::JobRequest{255});
    game.frames(3);
    EXPECT_FALSE(w().resource<careers::Careers>()->shift);
    EXPECT_FALSE(w().resource<mending::Mending>()->claimed) << "the claim goes with the shift";
    game.each_frame = nullptr;
}

namespace {

// Events that finish a signed entry of this kind, or none for the kinds measured by driving.
std::vector<common::GameEvent> finishing(const tasks::Task& t) {
    namespace ev = common::event;
    using tasks::TaskKind;
    const glm::vec3 at{0.0f};
    const std::uint32_t n = static_cast<std::uint32_t>(std::ceil(t.goal));
    std::vector<common::GameEvent> out;
    const auto repeat = [&](const common::GameEvent& e) { out.assign(n, e); };
    switch (static_cast<TaskKind>(t.kind)) {
    case TaskKind::FellTrees: repeat(ev::TreeFelled{at, false}); break;
    case TaskKind::Explosions: repeat(ev::Exploded{at}); break;
    case TaskKind::Place: repeat(ev::Placed{"Block", at}); break;
    case TaskKind::LoseParts: repeat(ev::PartLost{at}); break;
    case TaskKind::Glitches: repeat(ev::GlitchSeen{at}); break;
    case TaskKind::TrafficJam: out.push_back(ev::TrafficJam{n, at}); break;
    case TaskKind::Demolition: out.push_back(ev::Demolished{n, at, 0, false}); break;
    case TaskKind::Airtime: out.push_back(ev::Airtime{t.goal + 0.1f, at}); break;
    case TaskKind::Crash: out.push_back(ev::Crash{t.goal + 1.0f, at}); break;
    case TaskKind::LaunchCow: out.push_back(ev::Launched{"cow", t.goal + 1.0f, at}); break;
    case TaskKind::RagdollFlight: out.push_back(ev::Flop{t.goal + 1.0f, 0.0f, at}); break;
    default:
        if (t.kind == 3) out.push_back(ev::Mined{n, at, 3});  // gold
        break;
    }
    return out;
}

}  // namespace

// The first board in the daylight, its lettered plate and pinned cards; G beside it brings up
// the card, 1 signs a contract, a second is refused with the card showing the first TAKEN, and
// the list's measuring of the test's events completes it. An Auto-Miner placed in town puffs a
// unit into the stock and reports.
TEST_F(DeliveryGameGl, AContractIsSignedAtABoardAndAMinerDigs) {
    test::Game& game = shared_game();
    w().resource_mut<sky::TimeOfDay>()->time = 0.5f;  // noon: back by less than a day's turn
    eng::LogCapture log;
    const bool placed_before = w().resource<contracts::Contracts>()->placed;
    game.draw_world(false);
    for (int i = 0; i < 10 && !w().resource<contracts::Contracts>()->placed; ++i) game.seconds(0.5f);
    game.frames(2);
    const contracts::Contracts& c = *w().resource<contracts::Contracts>();
    ASSERT_TRUE(c.placed);
    ASSERT_FALSE(c.boards.empty());
    const std::size_t towns = w().resource<worldgen::IslandLayout>()->towns.size();
    std::printf("[contracts] %zu boards up, in %zu towns\n", c.boards.size(), towns);
    if (!placed_before) {
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[contracts] " + std::to_string(c.boards.size()) +
                                                          " boards up, in " + std::to_string(towns) + " towns"));
    }
    contracts::Board board = c.boards[0];
    ASSERT_EQ(board.offers.size(), 3u);

    // The board from the road.
    std::optional<eng::Entity> entity;
    w().query<eng::Entity, const eng::GlobalTransform&, eng::With<contracts::ContractBoard>>().each(
        [&](eng::Entity e, const eng::GlobalTransform& t) {
            if (glm::distance(t.translation(), board.position) < 0.01f) entity = e;
        });
    ASSERT_TRUE(entity);
    const eng::GlobalTransform at = *w().get<eng::GlobalTransform>(*entity);
    game.draw_world(true);
    game.look(board.position + 4.5f * board.facing + glm::vec3(0.0f, 1.7f, 0.0f),
              board.position + glm::vec3(0.0f, 1.7f, 0.0f));
    game.frames(3);
    const std::optional<eng::Screenshot> front = game.shot("contracts_board");
    ASSERT_TRUE(front);
    const test::Picture pic{*front};
    const auto colour_at = [&](glm::vec3 local, int r) -> std::optional<glm::vec3> {
        const std::optional<glm::vec2> p = game.pixel_of(at.transform_point(local));
        if (!p || !pic.inside(*p)) return std::nullopt;
        return test::mean_colour(*front, glm::ivec2(*p) - r, glm::ivec2(*p) + r + 1);
    };
    const std::optional<glm::vec3> cork = colour_at({0.0f, 1.0f, 0.07f}, 2);
    const std::optional<glm::vec3> paper = colour_at({-0.66f, 1.3f, 0.08f}, 2);
    const std::optional<glm::vec3> post = colour_at({-1.05f, 0.6f, 0.08f}, 1);
    ASSERT_TRUE(cork && paper && post);
    std::printf("board: cork %.2f %.2f %.2f, card %.2f %.2f %.2f, post %.2f %.2f %.2f\n", cork->r, cork->g, cork->b,
                paper->r, paper->g, paper->b, post->r, post->g, post->b);
    EXPECT_GT(cork->r, cork->b + 0.1f) << "the cork is warm brown";
    EXPECT_GT(paper->b, cork->b + 0.15f) << "the paper card is pale on the cork";
    EXPECT_GT(cork->g, post->g) << "the posts are darker wood";
    // Along the plate the red letters break up the cream.
    int cream = 0, red = 0;
    for (int k = -40; k <= 40; ++k)
        for (const float y : {2.0f, 2.03f, 2.06f}) {
            const std::optional<glm::vec3> v = colour_at({0.02f * float(k), y, 0.08f}, 0);
            if (!v) continue;
            if (v->r > 0.55f && v->b > 0.45f) ++cream;
            if (v->r > v->g + 0.1f && v->r > v->b + 0.1f) ++red;
        }
    std::printf("plate: %d cream, %d red samples\n", cream, red);
    EXPECT_GT(cream, 3) << "the plate's cream";
    EXPECT_GT(red, 3) << "the lettering";
    game.reset();
    game.draw_world(false);
    // The reset puts the suite's first clock back, whose day may have new offers.
    game.frames(2);
    board = w().resource<contracts::Contracts>()->boards[0];

    // Stand beside it and read it.
    Heard<common::Notify> notices;
    Heard<feedback::Stamp> stamps;
    game.each_frame = [&] {
        notices.take(w());
        stamps.take(w());
    };
    const eng::Entity body = *w().resource<player::PlayerState>()->body;
    const glm::vec3 beside = board.position + 1.8f * board.facing;
    w().get_mut<eng::Transform>(body)->translation = {beside.x, game.ground(beside.x, beside.z) + 1.0f, beside.z};
    if (auto* v = w().get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    game.frames(3);
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    ASSERT_TRUE(w().resource<contracts::Contracts>()->reading);
    EXPECT_EQ((w().query<eng::Entity, eng::With<contracts::ContractCard>>().count()), 1u);

    // The first offer the test's events can finish.
    std::size_t pick = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        tasks::Task probe;
        probe.kind = board.offers[k].task_kind;
        probe.goal = board.offers[k].goal;
        if (!finishing(probe).empty()) {
            pick = k;
            break;
        }
    }
    const eng::KeyCode digits[] = {eng::KeyCode::Digit1, eng::KeyCode::Digit2, eng::KeyCode::Digit3};
    game.tap(digits[pick]);
    game.frames(2);
    const auto stamped = [&](const std::string& text) {
        return std::count_if(stamps.items.begin(), stamps.items.end(),
                             [&](const feedback::Stamp& s) { return s.text == text; });
    };
    EXPECT_EQ(stamped("CONTRACT SIGNED"), 1);
    const std::string title = "Contract: " + board.offers[pick].title;
    const tasks::Tasks& list = *w().resource<tasks::Tasks>();
    ASSERT_TRUE(list.contract);
    const auto entry = std::find_if(list.tasks.begin(), list.tasks.end(),
                                    [&](const tasks::Task& t) { return t.id == *list.contract; });
    ASSERT_NE(entry, list.tasks.end());
    EXPECT_EQ(entry->title, title);
    const tasks::Task signed_task = *entry;

    // Another: refused, and the card shows the first one TAKEN.
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    game.tap(digits[(pick + 1) % 3]);
    game.frames(2);
    EXPECT_TRUE(notices.any([&](const common::Notify& n) {
        return n.text == "ONE CONTRACT AT A TIME. FINISH '" + title + "' FIRST." && n.kind == 1;
    }));
    game.draw_world(true);
    game.seconds(0.6f);  // the card has popped in
    const std::optional<eng::Screenshot> card = game.shot("contracts_card_taken");
    ASSERT_TRUE(card);
    std::optional<eng::Entity> taken;
    w().query<eng::Entity, const ui::Text&>().each([&](eng::Entity e, const ui::Text& t) {
        if (t.text == "TAKEN") taken = e;
    });
    ASSERT_TRUE(taken) << "one row says TAKEN";
    const ui::ComputedNode* box = w().get<ui::ComputedNode>(*taken);
    ASSERT_NE(box, nullptr);
    int coral = 0;
    for (int y = int(box->position().y); y < int(box->position().y + box->size().y); ++y)
        for (int x = int(box->position().x); x < int(box->position().x + box->size().x); ++x) {
            const glm::vec3 v = test::mean_colour(*card, {x, y}, {x + 1, y + 1});
            if (v.r > v.g + 0.2f && v.r > v.b + 0.2f) ++coral;
        }
    EXPECT_GT(coral, 10) << "TAKEN in red at " << box->position().x << ", " << box->position().y;
    game.draw_world(false);
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    EXPECT_FALSE(w().resource<contracts::Contracts>()->reading);

    // The test's events finish it; the list pays and it is announced once.
    const std::uint32_t before = w().resource<economy::Stats>()->contracts;
    std::vector<common::GameEvent> events = finishing(signed_task);
    if (events.empty()) {
        // None of the three can be finished by events: the list's progress is set instead.
        for (tasks::Task& t : w().resource_mut<tasks::Tasks>()->tasks)
            if (t.id == signed_task.id) t.progress = t.goal;
    }
    for (const common::GameEvent& e : events) game.send(e);
    game.seconds(1.0f);
    EXPECT_EQ(stamped("CONTRACT COMPLETE"), 1);
    EXPECT_EQ(w().resource<economy::Stats>()->contracts, before + 1);
    game.seconds(0.5f);
    EXPECT_EQ(stamped("CONTRACT COMPLETE"), 1) << "once";

    // An Auto-Miner in town digs Stone or Stuff into the stock, and reports.
    const economy::Stats& stats = *w().resource<economy::Stats>();
    const std::uint32_t stock = stats.resources[1] + stats.resources[5];
    w().resource_mut<industry::Industry>()->report_timer = 0.0f;
    const glm::vec3 spot = board.position + 6.0f * board.facing;
    game.send(items::PlaceItem{{spot.x, game.ground(spot.x, spot.z) + 1.4f, spot.z}, 0.0f,
                               static_cast<std::uint8_t>(props::ItemKind::AutoMiner), false, false});
    game.frames(3);
    std::optional<eng::Entity> miner;
    w().query<eng::Entity, props::AutoMiner&>().each([&](eng::Entity e, props::AutoMiner& m) {
        miner = e;
        m.timer = 8.7f;  // most of its first 9 s already dug
    });
    ASSERT_TRUE(miner) << "the Auto-Miner stands";
    game.seconds(0.5f);
    EXPECT_EQ(w().resource<industry::Industry>()->miners, 1u);
    EXPECT_GE(w().resource<industry::Industry>()->produced, 1u);
    EXPECT_EQ(stats.resources[1] + stats.resources[5], stock + 1) << "a unit into the stock";
    // The 45 s shortened to what is left of them.
    w().resource_mut<industry::Industry>()->report_timer = 44.5f;
    game.seconds(0.7f);
    EXPECT_TRUE(notices.any([](const common::Notify& n) {
        return n.text == "Industrial report: 1 Auto-Miner(s) running (0 on real ore). The empire grows.";
    }));
    game.each_frame = nullptr;
}
