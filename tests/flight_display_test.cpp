// The flight display: its root built once, the horizon's cells as a function of pitch and bank,
// the warnings, the texts, and the redraw from the flight on a headless app.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/common.h"
#include "engine/ecs.h"
#include "engine/ui.h"
#include "flight/flight.h"
#include "hud/hud.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;
namespace ui = eng::ui;

constexpr glm::vec4 kSky{0.25f, 0.55f, 0.95f, 1.0f};
constexpr glm::vec4 kGround{0.45f, 0.28f, 0.12f, 1.0f};

TEST(FlightHorizon, PitchAndBankSetEachRowsSkyAndGround) {
    struct Case {
        const char* what;
        float pitch, roll;
        std::uint8_t row;
        float width;
        bool sky_cell_ground, filler_ground;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"level, the top row", 0.0f, 0.0f, 0, 146.0f, false, true},
        {"level, row 24 on the centre reads sky", 0.0f, 0.0f, 24, 146.0f, false, true},
        {"level, row 25", 0.0f, 0.0f, 25, 0.0f, false, true},
        {"level, the bottom row", 0.0f, 0.0f, 48, 0.0f, false, true},
        {"40 up: all sky", 40.0f, 0.0f, 48, 146.0f, false, true},
        {"60 up is 40 up", 60.0f, 0.0f, 48, 146.0f, false, true},
        {"40 down: all ground", -40.0f, 0.0f, 0, 0.0f, false, true},
        {"10 up: the line 30 px under the centre", 10.0f, 0.0f, 34, 146.0f, false, true},
        {"10 up, the next row", 10.0f, 0.0f, 35, 0.0f, false, true},
        {"a bank under 0.001 is level", 0.0f, 0.05f, 25, 0.0f, false, true},
        {"30 right, the centre row halved", 0.0f, 30.0f, 24, 73.0f, false, true},
        {"30 right, the top row all sky", 0.0f, 30.0f, 0, 146.0f, false, true},
        {"30 right, the bottom row all ground", 0.0f, 30.0f, 48, 0.0f, false, true},
        {"30 left, the centre row", 0.0f, -30.0f, 24, 73.0f, true, false},
        {"30 left, the top row: the filler is the sky", 0.0f, -30.0f, 0, 0.0f, true, false},
        {"no pitch to read", nan, 30.0f, 10, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const flight::HorizonPaint sky = flight::horizon_cell(c.pitch, c.roll, c.row, false);
        const flight::HorizonPaint filler = flight::horizon_cell(c.pitch, c.roll, c.row, true);
        EXPECT_NEAR(sky.width, c.width, 1e-3f);
        EXPECT_EQ(sky.ground, c.sky_cell_ground);
        EXPECT_EQ(filler.ground, c.filler_ground);
    }
    // At 30 degrees right a row 20 px under the centre leaves the line 40 px left of the middle.
    const float y = 20.0f / std::cos(30.0f * 3.14159265f / 180.0f);
    const float row = (73.0f + y) * 49.0f / 146.0f - 0.5f;
    EXPECT_NEAR(flight::horizon_cell(0.0f, 30.0f, static_cast<std::uint8_t>(std::round(row)), false).width, 33.0f,
                1.6f);
}

TEST(FlightWarnings, TheFirstThatHoldsPullUpStallBankAngle) {
    struct Case {
        float agl, vs, kmh, roll;
        const char* warning;
    };
    const Case cases[] = {
        {300.0f, 0.0f, 300.0f, 60.0f, ""},
        {300.0f, 0.0f, 300.0f, 60.1f, "BANK ANGLE"},
        {300.0f, 0.0f, 300.0f, -61.0f, "BANK ANGLE"},
        {59.0f, -10.0f, 30.0f, 80.0f, "PULL UP"},
        {59.0f, -9.0f, 300.0f, 0.0f, ""},
        {60.0f, -10.0f, 30.0f, 0.0f, "STALL"},
        {5.0f, 0.0f, 30.0f, 0.0f, ""},
        {5.1f, 0.0f, 49.9f, 70.0f, "STALL"},
        {100.0f, 0.0f, 50.0f, 0.0f, ""},
    };
    for (const Case& c : cases) {
        flight::Flight f;
        f.height_agl = c.agl;
        f.vertical_speed = c.vs;
        f.speed_kmh = c.kmh;
        f.roll = c.roll;
        EXPECT_EQ(flight::cockpit_warning(f), c.warning) << c.agl << " m, " << c.vs << " m/s, " << c.kmh << " km/h";
    }
}

TEST(FlightTexts, WholeNumbersRoundHalfAwayFromZero) {
    struct Case {
        std::uint8_t kind;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0, 123.5f, "124"},         {0, 0.4f, "0"},
        {1, 99.5f, "100 m"},        {1, -3.5f, "-4 m"},
        {2, 0.0f, "UP 0.0 m/s"},    {2, -3.4f, "DOWN 3.4 m/s"},
        {2, 12.06f, "UP 12.1 m/s"}, {3, 5.4f, "HDG 005"},
        {3, 359.6f, "HDG 360"},     {3, 0.4f, "HDG 000"},
        {4, 0.0f, "STALL"},         {9, 0.0f, "STALL"},
    };
    std::string out = "left over";
    for (const Case& c : cases) {
        flight::Flight f;
        f.speed_kmh = f.height_agl = f.vertical_speed = f.heading = c.value;
        flight::write_pfd_text(c.kind, f, "STALL", out);
        EXPECT_EQ(out, c.text) << int(c.kind) << " at " << c.value;
    }
}

// The display under the flight, with a count of what each frame wrote.
struct Display {
    test::HeadlessApp app;
    struct Written {
        std::size_t texts = 0, nodes = 0, colours = 0;
    };
    explicit Display(eng::Duration frame = 16ms) : app(frame) {
        app.init_resource<flight::Flight>();
        app.init_resource<Written>();
        app.add_systems(eng::Update, eng::systems<flight::spawn_pfd, flight::update_pfd>().chain());
        app.add_systems(eng::Last, eng::system("count_writes",
                                               [](eng::ResMut<Written> w, eng::Query<eng::Entity, eng::Changed<ui::Text>> t,
                                                  eng::Query<eng::Entity, eng::Changed<ui::Node>> n,
                                                  eng::Query<eng::Entity, eng::Changed<ui::BackgroundColor>> c) {
                                                   *w = Written{t.count(), n.count(), c.count()};
                                               }));
        app.frames(1);
    }
    flight::Flight& flight() { return *app.world().resource_mut<flight::Flight>(); }
    Written written() { return *app.world().resource<Written>(); }
    std::vector<eng::Entity> roots() {
        std::vector<eng::Entity> r;
        app.world().query<eng::Entity, eng::With<flight::Pfd>>().each([&](eng::Entity e) { r.push_back(e); });
        return r;
    }
    bool shown() { return app.world().get<ui::Node>(roots().at(0))->display == ui::Display::Flex; }
    std::map<int, std::string> texts() {
        std::map<int, std::string> t;
        app.world().query<const flight::PfdText&, const ui::Text&>().each(
            [&](const flight::PfdText& k, const ui::Text& s) { t[k.kind] = s.text; });
        return t;
    }
    glm::vec4 climb_colour() {
        glm::vec4 c{0.0f};
        app.world().query<const flight::PfdText&, const ui::TextColor&>().each(
            [&](const flight::PfdText& k, const ui::TextColor& colour) {
                if (k.kind == 2) c = colour.color;
            });
        return c;
    }
    // Rows whose sky cell is wider than half the pane, and the colours of the filler cells.
    std::size_t sky_rows() {
        std::size_t n = 0;
        app.world().query<const flight::HorizonCell&, const ui::Node&>().each(
            [&](const flight::HorizonCell& c, const ui::Node& node) {
                if (!c.ground) n += node.width == ui::Val::px(146.0f);
            });
        return n;
    }
    void fly() {
        flight::Flight& f = flight();
        f.flying = true;
        f.speed_kmh = 300.0f;
        f.altitude = 812.4f;
        f.height_agl = 500.0f;
        f.vertical_speed = 2.0f;
        f.heading = 93.0f;
    }
};

TEST(FlightDisplay, OneRootBuiltHiddenAtTheBottomCentre) {
    Display d;
    d.app.frames(2);
    const std::vector<eng::Entity> roots = d.roots();
    ASSERT_EQ(roots.size(), 1u) << "built only while none exists";
    const ui::Node& n = *d.app.world().get<ui::Node>(roots[0]);
    EXPECT_EQ(n.display, ui::Display::None);
    EXPECT_EQ(n.position_type, ui::PositionType::Absolute);
    EXPECT_EQ(n.left, ui::Val::percent(50.0f));
    EXPECT_EQ(n.margin.left, ui::Val::px(-205.0f));
    EXPECT_EQ(n.bottom, ui::Val::px(118.0f));
    EXPECT_EQ(n.width, ui::Val::px(410.0f));
    EXPECT_EQ(n.flex_direction, ui::FlexDirection::Row);
    EXPECT_EQ(d.app.world().get<ui::GlobalZIndex>(roots[0])->value, 5);
    EXPECT_TRUE(d.app.world().has<ui::MaterialNode>(roots[0])) << "a glass panel";
    ASSERT_TRUE(d.app.world().get<eng::Children>(roots[0]));
    EXPECT_EQ(d.app.world().get<eng::Children>(roots[0])->list.size(), 3u);
}

TEST(FlightDisplay, ShownInFlightUnlessAScreenOrF2HidesIt) {
    Display d;
    d.fly();
    d.app.frames(1);
    EXPECT_TRUE(d.shown()) << "no HUD state, no focus: shown";
    d.app.insert_resource(common::UiFocus{true, false});
    d.app.frames(1);
    EXPECT_FALSE(d.shown()) << "a screen holds the input";
    d.app.insert_resource(common::UiFocus{false, true});
    hud::HudState hud;
    hud.hidden = true;
    d.app.insert_resource(hud);
    d.app.frames(1);
    EXPECT_FALSE(d.shown()) << "F2";
    d.app.world().resource_mut<hud::HudState>()->hidden = false;
    d.app.frames(1);
    EXPECT_TRUE(d.shown());
    d.flight().flying = false;
    d.app.frames(1);
    EXPECT_FALSE(d.shown());
}

TEST(FlightDisplay, RedrawnFromTheFlightAndWrittenOnlyOnAChange) {
    Display d;
    d.fly();
    d.app.frames(1);
    EXPECT_EQ(d.texts(), (std::map<int, std::string>{
                             {0, "300"}, {1, "500 m"}, {2, "UP 2.0 m/s"}, {3, "HDG 093"}, {4, ""}}));
    EXPECT_EQ(d.climb_colour(), glm::vec4(0.32f, 0.93f, 0.64f, 1.0f));
    EXPECT_EQ(d.sky_rows(), 25u) << "level: rows 0..24";
    EXPECT_EQ(d.written().texts, 4u) << "all but the empty warning";
    EXPECT_EQ(d.written().nodes, 25u + 1u) << "the sky cells that opened and the root";
    d.app.frames(1);
    EXPECT_EQ(d.written().texts, 0u);
    EXPECT_EQ(d.written().nodes, 0u);
    EXPECT_EQ(d.written().colours, 0u);

    d.flight().vertical_speed = -3.4f;
    d.flight().pitch = -40.0f;
    d.app.frames(1);
    EXPECT_EQ(d.texts()[2], "DOWN 3.4 m/s");
    EXPECT_EQ(d.climb_colour(), glm::vec4(1.0f, 0.83f, 0.26f, 1.0f));
    EXPECT_EQ(d.sky_rows(), 0u);
    EXPECT_EQ(d.written().texts, 1u);
    EXPECT_EQ(d.written().nodes, 25u);
    EXPECT_EQ(d.written().colours, 0u) << "level flight keeps each cell's colour";

    d.flight().roll = 30.0f;
    d.app.frames(1);
    std::size_t ground_fillers = 0, sky_cells = 0;
    d.app.world().query<const flight::HorizonCell&, const ui::BackgroundColor&>().each(
        [&](const flight::HorizonCell& c, const ui::BackgroundColor& b) {
            ground_fillers += c.ground && b.color == kGround;
            sky_cells += !c.ground && b.color == kSky;
        });
    EXPECT_EQ(ground_fillers, 49u);
    EXPECT_EQ(sky_cells, 49u);
}

TEST(FlightDisplay, TheWarningBlinksOnTheGameClock) {
    // sin(4 t) > 0 shows it: on at 2 s and 5 s, off at 3 s and 4 s.
    Display d(1000ms);  // the first frame ends at 1 s
    d.fly();
    d.flight().speed_kmh = 30.0f;
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        d.app.frames(1);
        seen.push_back(d.texts()[4]);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"STALL", "", "", "STALL"}));
}

}  // namespace
