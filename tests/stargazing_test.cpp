// The telescope without the world: the finder, stepping up to the eyepiece and back, the day
// and night line, and where the stars and figure lines land on a stub camera.
#include "stargazing/stargazing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using stargazing::CONSTELLATIONS;
using stargazing::Telescope;

Telescope aimed(float yaw, float pitch) {
    Telescope t;
    t.site = glm::vec3(0.0f);
    t.looking = true;
    t.yaw = yaw;
    t.pitch = pitch;
    return t;
}

TEST(StargazingFinder, TheEntryViewLocksNothing) {
    const auto [near, angle] = stargazing::nearest_constellation(stargazing::sky_direction(0.0f, 35.0f));
    EXPECT_EQ(CONSTELLATIONS[near].name, "THE TOP HAT");
    EXPECT_NEAR(angle, 12.3f, 0.05f);
    Telescope t = aimed(0.0f, 35.0f);
    std::uint32_t found = 0;
    EXPECT_FALSE(stargazing::step_finder(t, found, 0.016f));
    EXPECT_FALSE(t.locked);
}

TEST(StargazingFinder, AMidpointGoesToTheLowerIndex) {
    for (const auto& [a, b] : {std::pair{0u, 6u}, std::pair{1u, 7u}, std::pair{4u, 5u}}) {
        const glm::vec3 mid = glm::normalize(stargazing::sky_direction(CONSTELLATIONS[a].heading, CONSTELLATIONS[a].elevation) +
                                             stargazing::sky_direction(CONSTELLATIONS[b].heading, CONSTELLATIONS[b].elevation));
        EXPECT_EQ(stargazing::nearest_constellation(mid).first, a) << a << " and " << b;
    }
}

TEST(StargazingFinder, HoldingFindsAfterMoreThanTheHold) {
    const stargazing::Constellation& cow = CONSTELLATIONS[0];
    Telescope t = aimed(cow.heading + 3.0f, cow.elevation);
    std::uint32_t found = 0;
    EXPECT_FALSE(stargazing::step_finder(t, found, 0.5f));
    EXPECT_EQ(t.locked, std::optional<std::size_t>(0));
    EXPECT_EQ(t.held_for, 0.0f) << "the lock starts at 0 in the frame it is taken";
    EXPECT_FALSE(stargazing::step_finder(t, found, 0.5f));
    EXPECT_NEAR(t.held_for, 0.05f, 1e-6f) << "a long frame adds more than 0.05 s";
    for (int i = 0; i < 23; ++i) ASSERT_FALSE(stargazing::step_finder(t, found, 0.05f)) << i;
    EXPECT_NEAR(t.held_for, 1.2f, 1e-4f);
    // 1.2 s exactly is not enough (allowing the sum's rounding); the next frame finds it.
    t.held_for = 1.2f;
    EXPECT_FALSE(stargazing::step_finder(t, found, 0.0f));
    EXPECT_EQ(stargazing::step_finder(t, found, 0.01f), std::optional<std::size_t>(0));
    EXPECT_EQ(found, 1u);
    EXPECT_FALSE(t.locked);
    // A found constellation never locks again.
    EXPECT_FALSE(stargazing::step_finder(t, found, 0.05f));
    EXPECT_FALSE(t.locked);
    // Looking just past 6 degrees off locks nothing.
    Telescope off = aimed(cow.heading, cow.elevation + 6.05f);
    std::uint32_t none = 0;
    stargazing::step_finder(off, none, 0.05f);
    EXPECT_FALSE(off.locked);
}

TEST(StargazingView, DaytimeAndNight) {
    EXPECT_FALSE(stargazing::dark_enough(-0.01f));
    EXPECT_FALSE(stargazing::dark_enough(0.0f));
    EXPECT_TRUE(stargazing::dark_enough(-0.02f));
    Telescope t;
    t.site = glm::vec3(0.0f);
    std::uint32_t found = 0;
    stargazing::LookInput in;
    in.toggle = true;
    in.present = true;
    in.at = {2.0f, 0.0f, 1.0f};
    in.sun_y = -0.01f;
    in.fov = 1.0f;
    stargazing::LookOutput out;
    stargazing::step_telescope(t, found, in, out);
    EXPECT_FALSE(t.looking);
    EXPECT_FALSE(out.fov);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].kind, 1);
    // Out of reach nothing is said at all.
    out.clear();
    in.at = {2.5f, 0.0f, 0.0f};
    stargazing::step_telescope(t, found, in, out);
    EXPECT_TRUE(out.notices.empty());
}

TEST(StargazingView, EveryWayOutRestoresTheView) {
    struct Case { const char* what; bool g, escape, present; glm::vec3 at; bool leaves; };
    for (const Case& c : {Case{"G", true, false, true, {1, 0, 0}, true}, Case{"Escape", false, true, true, {1, 0, 0}, true},
                          Case{"walking 3.1 m off", false, false, true, {3.1f, 0, 0}, true},
                          Case{"3 m off", false, false, true, {3.0f, 0, 0}, false},
                          Case{"into a vehicle", false, false, false, {0, 0, 0}, true},
                          Case{"standing looking", false, false, true, {1, 0, 0}, false}}) {
        Telescope t;
        t.site = glm::vec3(0.0f);
        std::uint32_t found = 0;
        stargazing::LookInput in;
        in.toggle = true;
        in.present = true;
        in.sun_y = -0.5f;
        in.fov = 0.9f;
        stargazing::LookOutput out;
        stargazing::step_telescope(t, found, in, out);
        ASSERT_TRUE(t.looking) << c.what;
        EXPECT_EQ(out.fov, std::optional<float>(stargazing::kViewFov));
        EXPECT_EQ(t.yaw, 0.0f);
        EXPECT_EQ(t.pitch, 35.0f);
        EXPECT_EQ(t.saved_fov, std::optional<float>(0.9f));
        in = {};
        in.toggle = c.g;
        in.escape = c.escape;
        in.present = c.present;
        in.at = c.at;
        in.fov = stargazing::kViewFov;
        out.clear();
        stargazing::step_telescope(t, found, in, out);
        EXPECT_EQ(t.looking, !c.leaves) << c.what;
        EXPECT_EQ(out.release_view, c.leaves) << c.what;
        if (c.leaves) {
            EXPECT_EQ(out.fov, std::optional<float>(0.9f)) << c.what;
            EXPECT_FALSE(t.saved_fov) << c.what;
        } else {
            EXPECT_TRUE(out.pose) << c.what;
            EXPECT_TRUE(out.hold_punch) << c.what;
        }
    }
    // A view already kept is not overwritten by the zoomed one on re-entry.
    Telescope t;
    t.site = glm::vec3(0.0f);
    t.saved_fov = 0.8f;
    std::uint32_t found = 0;
    stargazing::LookInput in;
    in.toggle = in.present = true;
    in.sun_y = -0.5f;
    in.fov = stargazing::kViewFov;
    stargazing::LookOutput out;
    stargazing::step_telescope(t, found, in, out);
    EXPECT_EQ(t.saved_fov, std::optional<float>(0.8f));
}

TEST(StargazingView, TheMouseSweepsAndTheEighthFindPraises) {
    const stargazing::Constellation& fork = CONSTELLATIONS[7];
    Telescope t = aimed(fork.heading - 0.06f * 10.0f, fork.elevation);
    std::uint32_t found = 0x7Fu;
    stargazing::LookInput in;
    in.present = true;
    in.mouse = {10.0f, 0.0f};
    in.real_dt = 0.05f;
    stargazing::LookOutput out;
    stargazing::step_telescope(t, found, in, out);
    EXPECT_NEAR(t.yaw, fork.heading, 1e-3f);
    EXPECT_EQ(t.locked, std::optional<std::size_t>(7));
    in.mouse = {};
    for (int i = 0; i < 30 && out.stamps.empty(); ++i) {
        out.clear();
        stargazing::step_telescope(t, found, in, out);
    }
    ASSERT_EQ(out.stamps.size(), 1u);
    EXPECT_EQ(out.stamps[0].text, "THE SLIGHTLY BENT FORK! (8/8)");
    ASSERT_EQ(out.earnings.size(), 1u);
    EXPECT_EQ(out.earnings[0].amount, 60);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].kind, 0);
    // Heading wraps into [0, 360); elevation stops at 5 and 88.
    Telescope w = aimed(359.0f, 87.0f);
    in.mouse = {50.0f, -100.0f};
    out.clear();
    stargazing::step_telescope(w, found, in, out);
    EXPECT_NEAR(w.yaw, 2.0f, 1e-3f);
    EXPECT_EQ(w.pitch, 88.0f);
}

TEST(StargazingSky, StarsOnAStubCamera) {
    // The stub's screen is the view direction's x and y in a 1000 px frame.
    const stargazing::Projector stub = [](glm::vec3 p) { return std::optional<glm::vec2>(glm::vec2(p.x, p.y)); };
    std::vector<std::optional<glm::vec2>> points;
    const stargazing::Constellation& cow = CONSTELLATIONS[0];
    const glm::vec3 centre = stargazing::sky_direction(cow.heading, cow.elevation);
    stargazing::project_stars(cow, glm::vec3(0.0f), centre, stub, points);
    ASSERT_EQ(points.size(), cow.stars.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        ASSERT_TRUE(points[k]) << k;
        EXPECT_NEAR(points[k]->x, 1000.0f * stargazing::star_direction(cow, k).x, 1e-2f);
    }
    // A star more than about 78 degrees off the view (its dot with forward at most 0.2) is not drawn.
    for (const auto& [cut, drawn] : {std::pair{0.21f, true}, std::pair{0.19f, false}}) {
        const glm::vec3 d = stargazing::star_direction(cow, 0);
        glm::vec3 side = glm::normalize(glm::cross(d, glm::vec3(0.0f, 1.0f, 0.0f)));
        const glm::vec3 forward = cut * d + std::sqrt(1.0f - cut * cut) * side;
        stargazing::project_stars(cow, glm::vec3(0.0f), forward, stub, points);
        EXPECT_EQ(points[0].has_value(), drawn) << cut;
    }
    // Near the zenith a heading offset is divided by 0.3, not by cos 75 degrees.
    const stargazing::Constellation& fork = CONSTELLATIONS[7];
    const glm::vec3 want = stargazing::sky_direction(fork.heading - 2.0f / 0.3f, fork.elevation + 3.0f);
    EXPECT_NEAR(glm::length(stargazing::star_direction(fork, 2) - want), 0.0f, 1e-5f);
    const stargazing::Constellation& gnome = CONSTELLATIONS[1];
    const glm::vec3 wider = stargazing::sky_direction(gnome.heading - 1.5f / std::cos(glm::radians(55.0f)), 57.0f);
    EXPECT_NEAR(glm::length(stargazing::star_direction(gnome, 1) - wider), 0.0f, 1e-5f);
}

TEST(StargazingSky, FigureLinesNeedBothStars) {
    const stargazing::Constellation& cone = CONSTELLATIONS[2];  // lines 0-1 0-2 1-3 2-4 3-4 1-2
    std::vector<std::optional<glm::vec2>> points{glm::vec2(100, 100), glm::vec2(100, 140), std::nullopt,
                                                 glm::vec2(130, 180), glm::vec2(200, 200)};
    std::vector<stargazing::LinePiece> lines;
    stargazing::figure_lines(cone, points, lines);
    ASSERT_EQ(lines.size(), 3u);  // 0-1, 1-3, 3-4
    EXPECT_FLOAT_EQ(lines[0].length, 40.0f);
    EXPECT_NEAR(lines[0].angle, 1.5707963f, 1e-6f);
    EXPECT_EQ(lines[0].left_top, glm::vec2(80.0f, 119.0f));
    EXPECT_FLOAT_EQ(lines[1].length, 50.0f);
}

}  // namespace
