// The renderer's CPU side: uniform packing, culling, cascades, ranges, fog and draw lists.
#include "engine/render.h"
#include "engine/render/cull.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <tuple>
#include <vector>

namespace {

float float_at(const std::vector<std::uint8_t>& b, std::size_t off) {
    float f;
    std::memcpy(&f, &b[off], 4);
    return f;
}

TEST(RenderMath, Std140PackingFollowsTheAlignmentRules) {
    eng::Std140Writer w;
    w.f32(1);                   // 0
    w.vec3({2, 3, 4});          // aligned to 16
    w.f32(5);                   // fits in the vec3's last slot: 28
    w.vec2({6, 7});             // 32
    w.mat4(glm::mat4(8));       // 48, columns of 16
    const float arr[2] = {9, 10};
    w.f32_array(arr);           // 112 and 128: 16 bytes per element
    w.f32(11);                  // 144
    auto b = w.finish();
    EXPECT_EQ(b.size(), 160u) << "rounded up to 16 bytes";
    EXPECT_EQ(float_at(b, 0), 1);
    EXPECT_EQ(float_at(b, 16), 2);
    EXPECT_EQ(float_at(b, 24), 4);
    EXPECT_EQ(float_at(b, 28), 5);
    EXPECT_EQ(float_at(b, 32), 6);
    EXPECT_EQ(float_at(b, 48), 8);
    EXPECT_EQ(float_at(b, 48 + 16 + 4), 8) << "second column's diagonal";
    EXPECT_EQ(float_at(b, 112), 9);
    EXPECT_EQ(float_at(b, 128), 10);
    EXPECT_EQ(float_at(b, 144), 11);
}

TEST(RenderMath, CascadeBoundsAreGeometricUpToTheMaximum) {
    eng::CascadeShadowConfig c;
    c.num_cascades = 4;
    c.maximum_distance = 420;
    c.first_cascade_far_bound = 24;
    auto b = c.far_bounds();
    ASSERT_EQ(b.size(), 4u);
    float r = std::pow(420.0f / 24.0f, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(b[0], 24);
    EXPECT_NEAR(b[1], 24 * r, 1e-3);
    EXPECT_NEAR(b[2], 24 * r * r, 1e-2);
    EXPECT_FLOAT_EQ(b[3], 420);
    c.num_cascades = 1;
    EXPECT_EQ(c.far_bounds(), std::vector<float>{420});
}

TEST(RenderMath, EachCascadeCoversItsSliceOfTheView) {
    eng::CameraView cam;
    cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(10, 20, 30), glm::vec3(0), glm::vec3(0, 1, 0)));
    cam.projection.fov_y = glm::radians(70.0f);
    eng::DirectionalLight sun;
    sun.direction = glm::normalize(glm::vec3(-0.4f, -1, -0.3f));
    sun.cascades.num_cascades = 3;
    sun.cascades.minimum_distance = 0.3f;
    sun.cascades.maximum_distance = 280;
    sun.cascades.first_cascade_far_bound = 22;
    sun.cascades.overlap_proportion = 0.25f;
    float aspect = 16.0f / 9.0f;
    auto cs = eng::compute_cascades(cam, aspect, sun, 4096);
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_FLOAT_EQ(cs[0].near, 0.3f);
    EXPECT_FLOAT_EQ(cs[1].near, 22 * 0.75f) << "cascades overlap by the proportion";
    EXPECT_FLOAT_EQ(cs[2].far, 280);
    float t = std::tan(cam.projection.fov_y / 2);
    for (const eng::Cascade& c : cs) {
        EXPECT_GT(c.texel_size, 0);
        for (float d : {c.near, c.far})
            for (float sx : {-1.0f, 1.0f})
                for (float sy : {-1.0f, 1.0f}) {
                    glm::vec4 corner = cam.world_from_view * glm::vec4(sx * d * t * aspect, sy * d * t, -d, 1);
                    glm::vec4 p = c.light_view_proj * corner;
                    glm::vec3 ndc = glm::vec3(p) / p.w;
                    EXPECT_LE(std::abs(ndc.x), 1.0f);
                    EXPECT_LE(std::abs(ndc.y), 1.0f);
                    EXPECT_GE(ndc.z, -1.0f);
                    EXPECT_LE(ndc.z, 1.0f);
                }
    }
    EXPECT_LT(cs[0].texel_size, cs[2].texel_size) << "near cascades are sharper";
}

TEST(RenderMath, ShadowCastersAreKeptOnlyWhereTheirShadowCanBeSeen) {
    // The camera at the origin looks down -z with a 60-degree view; the slice runs 10 to 50 m out.
    eng::CameraView cam;
    cam.projection.fov_y = glm::radians(60.0f);
    auto box = [](glm::vec3 at) {
        return eng::detail::world_box(eng::Aabb{glm::vec3(-1), glm::vec3(1)}, glm::translate(glm::mat4(1), at));
    };
    struct Case {
        const char* what;
        glm::vec3 sun;  // the direction its light travels
        glm::vec3 at;
        bool kept;
    };
    const Case cases[] = {
        {"inside the slice", {0, -1, 0}, {0, 0, -30}, true},
        {"high above the slice, towards a midday sun", {0, -1, 0}, {0, 200, -30}, true},
        {"below the slice, away from the sun", {0, -1, 0}, {0, -80, -30}, false},
        {"far beside the slice", {0, -1, 0}, {200, 0, -30}, false},
        {"behind the camera", {0, -1, 0}, {0, 0, 40}, false},
        {"just outside the slice's edge, within the margin", {0, -1, 0}, {0, 0, -51.5f}, true},
        {"far towards a low sun: its long shadow falls in", {0.98f, -0.2f, 0}, {-300, 60, -30}, true},
        {"far away from a low sun: its shadow falls away", {0.98f, -0.2f, 0}, {300, 60, -30}, false},
    };
    for (const Case& c : cases) {
        const eng::detail::ShadowReach reach = eng::detail::shadow_reach(cam, 16.0f / 9.0f, c.sun, 10, 50, 1.0f);
        EXPECT_EQ(eng::detail::reaches(reach, box(c.at)), c.kept) << c.what;
    }
}

TEST(RenderMath, CastersBinnedByPlaceAreKeptExactlyAsTestedOneByOne) {
    // A field of casters of every size and turn, a few odd ones among them, under suns high and
    // low and cascades near and far: the cells' shortcuts keep and drop what the tests do.
    std::vector<eng::detail::WorldBox> boxes;
    std::uint32_t seed = 12345;
    const auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 3000; ++i) {
        const glm::vec3 at{rnd() * 800 - 400, rnd() * 30 - 5, rnd() * 800 - 400};
        glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1), at), rnd() * 6.3f, glm::normalize(glm::vec3(rnd(), 1, rnd())));
        m = glm::scale(m, glm::vec3(0.2f + rnd() * 3, 0.2f + rnd() * 12, 0.2f + rnd() * 3));
        boxes.push_back(eng::detail::world_box(eng::Aabb{glm::vec3(-1), glm::vec3(1)}, m));
    }
    // A long wall across many cells, a box at the far corner alone, and boxes no bounds hold.
    boxes.push_back(eng::detail::world_box(eng::Aabb{glm::vec3(-1), glm::vec3(1)},
                                           glm::scale(glm::translate(glm::mat4(1), {0, 2, -40}), {300, 2, 0.5f})));
    boxes.push_back(eng::detail::world_box(eng::Aabb{glm::vec3(-1), glm::vec3(1)}, glm::translate(glm::mat4(1), {2000, 0, 2000})));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    boxes.push_back(eng::detail::world_box(eng::Aabb{glm::vec3(-1), glm::vec3(1)}, glm::translate(glm::mat4(1), {nan, 0, 0})));
    boxes.push_back(eng::detail::world_box(eng::Aabb{glm::vec3(-1), glm::vec3(1)}, glm::scale(glm::mat4(1), {inf, 1, 1})));

    struct Case {
        const char* what;
        glm::vec3 eye, look, sun;
    };
    const Case cases[] = {
        {"midday, looking along the ground", {0, 2, 0}, {0, 2, -100}, {0.1f, -1, 0.2f}},
        {"a low evening sun behind the camera", {50, 3, 80}, {-100, 0, -50}, {0.9f, -0.15f, 0.3f}},
        {"a low sun ahead", {-120, 10, 0}, {200, 0, 10}, {-0.95f, -0.2f, -0.1f}},
        {"looking down from a height", {0, 150, 0}, {10, 0, -30}, {0.3f, -1, -0.4f}},
        {"at the field's edge, looking out", {390, 2, 390}, {1000, 2, 1000}, {0.2f, -1, 0.1f}},
    };
    eng::detail::CasterGrid grid;
    grid.build(boxes);
    std::vector<std::uint8_t> keep;
    for (const Case& c : cases) {
        eng::CameraView cam;
        cam.projection.fov_y = glm::radians(60.0f);
        cam.world_from_view = glm::inverse(glm::lookAt(c.eye, c.look, glm::vec3(0, 1, 0)));
        eng::DirectionalLight sun;
        sun.direction = glm::normalize(c.sun);
        sun.cascades.num_cascades = 4;
        sun.cascades.maximum_distance = 300;
        const std::vector<eng::Cascade> cascades = eng::compute_cascades(cam, 16.0f / 9.0f, sun, 2048);
        for (std::size_t k = 0; k < cascades.size(); ++k) {
            const eng::Frustum f = eng::Frustum::from_matrix(cascades[k].light_view_proj);
            const eng::detail::ShadowReach reach = eng::detail::shadow_reach(
                cam, 16.0f / 9.0f, sun.direction, k == 0 ? 0.0f : cascades[k].near, cascades[k].far, 1.0f);
            grid.cull(f, reach, boxes, keep);
            ASSERT_EQ(keep.size(), boxes.size());
            int kept = 0, wrong = 0;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const bool expected = eng::detail::intersects(f, boxes[i]) && eng::detail::reaches(reach, boxes[i]);
                kept += expected;
                wrong += bool(keep[i]) != expected;
            }
            EXPECT_EQ(wrong, 0) << c.what << ", cascade " << k;
            EXPECT_GT(kept, 0) << c.what << ", cascade " << k;  // the scene tests something
        }
    }
    // Built again on fewer boxes, nothing of the larger field is left over.
    boxes.resize(5);
    grid.build(boxes);
    eng::CameraView cam;
    cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 2, 0), glm::vec3(0, 2, -100), glm::vec3(0, 1, 0)));
    const eng::detail::ShadowReach reach = eng::detail::shadow_reach(cam, 1.0f, glm::vec3(0, -1, 0), 0, 500, 1.0f);
    const eng::Frustum f = eng::Frustum::from_matrix(glm::ortho(-1e4f, 1e4f, -1e4f, 1e4f, -1e4f, 1e4f));
    grid.cull(f, reach, boxes, keep);
    ASSERT_EQ(keep.size(), 5u);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(bool(keep[i]), eng::detail::intersects(f, boxes[i]) && eng::detail::reaches(reach, boxes[i])) << i;
}

TEST(RenderMath, FrustumKeepsWhatTheCameraCanSee) {
    glm::mat4 vp = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f) *
                   glm::lookAt(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    auto f = eng::Frustum::from_matrix(vp);
    struct Case {
        glm::vec3 c;
        float r;
        bool visible;
    };
    for (const Case& k : {Case{{0, 0, -10}, 1, true}, Case{{0, 0, 10}, 1, false}, Case{{0, 0, -150}, 1, false},
                          Case{{0, 0, -100.5f}, 1, true}, Case{{30, 0, -10}, 1, false}, Case{{7, 0, -10}, 2, true}})
        EXPECT_EQ(f.intersects_sphere(k.c, k.r), k.visible) << k.c.x << " " << k.c.z;
    eng::Aabb unit{glm::vec3(-0.5f), glm::vec3(0.5f)};
    // A long thin box beside the view, rotated so that it reaches into it.
    glm::mat4 rod = glm::rotate(glm::translate(glm::mat4(1), {8, 0, -10}), glm::radians(90.0f), {0, 1, 0});
    rod = glm::scale(rod, {1, 1, 30});
    EXPECT_TRUE(f.intersects_obb(unit, rod));
    EXPECT_FALSE(f.intersects_obb(unit, glm::translate(glm::mat4(1), {0, 0, 5})));
}

TEST(RenderMath, VisibilityRangeFadesInAndOut) {
    eng::VisibilityRange r{10, 20, 100, 120, false};
    struct Case {
        float d, fade;
    };
    for (const Case& c : {Case{5, 0}, Case{10, 0}, Case{15, 0.5f}, Case{20, 1}, Case{60, 1}, Case{100, 1},
                          Case{110, 0.5f}, Case{120, 0}, Case{500, 0}})
        EXPECT_NEAR(r.fade(c.d), c.fade, 1e-5) << "at " << c.d;
    eng::VisibilityRange hard{0, 0, 50, 50, false};
    EXPECT_EQ(hard.fade(49.9f), 1);
    EXPECT_EQ(hard.fade(50), 0) << "no margin: a hard cut";
}

TEST(RenderMath, AHandOverMovesOutWithTheViewsScaleAndTheRangesOwnEndsStay) {
    // A near mesh shown out to 200 m, handing over to its far twin from 40 m over 5: the twin's
    // band starts where the near one's ends, each moved by the view's scale; the range's own
    // end stands whatever the scale, and a hand-over past it leaves the twin nothing.
    const eng::VisibilityRange own{0, 0, 190, 200, false};
    const eng::VisibilityRange near = eng::near_part(&own, 40, 5), far = eng::far_part(&own, 40, 5);
    struct Case {
        float scale, d, near, far;
    };
    for (const Case& c : {Case{1, 39, 1, 0}, Case{1, 42.5f, 0.5f, 0.5f}, Case{1, 46, 0, 1}, Case{1, 195, 0, 0.5f},
                          Case{2, 46, 1, 0}, Case{2, 85, 0.5f, 0.5f}, Case{2, 91, 0, 1}, Case{2, 201, 0, 0},
                          Case{5, 195, 0.5f, 0}, Case{5, 199, 0.1f, 0}, Case{5, 201, 0, 0}}) {
        EXPECT_NEAR(near.at_scale(c.scale).fade(c.d), c.near, 1e-5) << "near, scale " << c.scale << " at " << c.d;
        EXPECT_NEAR(far.at_scale(c.scale).fade(c.d), c.far, 1e-5) << "far, scale " << c.scale << " at " << c.d;
    }
    EXPECT_EQ(near.fade(42.5f), near.at_scale(1).fade(42.5f)) << "a plain fade is the fitted view's";
    // No range of its own: the bands are open at their far ends.
    EXPECT_EQ(eng::far_part(nullptr, 40, 5).at_scale(3).fade(1e6f), 1);
    EXPECT_EQ(eng::near_part(nullptr, 40, 5).at_scale(3).fade(119), 1);

    // The scale: how much taller a thing shows than on the fitted picture, and never below 1.
    const eng::HandoverView fitted{450, glm::radians(68.0f)};
    struct View {
        float rows, fov_degrees, scale;
    };
    for (const View& v : {View{450, 68, 1}, View{900, 68, 2}, View{1080, 68, 2.4f}, View{450, 90, 1},
                          View{225, 68, 1}, View{450, 34.8f, 2.152f}, View{1080, 70, 2.312f}, View{0, 68, 1},
                          View{450, 0, 1}})
        EXPECT_NEAR(eng::handover_scale(fitted, v.rows, glm::radians(v.fov_degrees)), v.scale, 2e-3f)
            << v.rows << " rows at " << v.fov_degrees << " degrees";
    EXPECT_EQ(eng::handover_scale(eng::HandoverView{}, 1080, 1.2f), 1) << "no fitted view: every scale is 1";
}

TEST(RenderMath, AFadeFromASquaredDistanceIsTheFadeAtItsRoot) {
    // The culling's shortcut for points well inside a band must never tell them apart from the
    // fade itself, at the margins' edges above all.
    constexpr float kMax = std::numeric_limits<float>::max();
    const std::vector<eng::VisibilityRange> ranges = {
        {10, 20, 100, 120, false}, {0, 0, 50, 50, false},  {0, 0, kMax, kMax, false}, {60, 66, kMax, kMax, false},
        {0, 0, 60, 66, false},     {-5, -1, 30, 31, false}, {40, 40, 40, 40, false},   {0, 0, 0, 0, false},
        {25, 20, 10, 90, false}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> nudge(-1e-3f, 1e-3f);
    for (const eng::VisibilityRange& r : ranges) {
        std::vector<float> at = {0, 1e-3f, 0.5f, 3000, 1e30f};
        for (float edge : {r.start_begin, r.start_end, r.end_begin, r.end_end})
            for (float step : {-1.0f, -1e-2f, 0.0f, 1e-2f, 1.0f}) at.push_back(edge + step);
        for (int i = 0; i < 200; ++i) at.push_back(std::max(0.0f, at[std::size_t(i) % at.size()] * (1 + nudge(rng))));
        for (float d : at) {
            if (!(d >= 0) || !std::isfinite(d * d)) continue;
            const float d2 = d * d;
            EXPECT_EQ(eng::detail::fade_at(r, d2), r.fade(std::sqrt(d2)))
                << "range " << r.start_begin << ".." << r.start_end << ", " << r.end_begin << ".." << r.end_end
                << " at " << d;
        }
    }
}

TEST(RenderMath, FogAmountByFalloff) {
    eng::DistanceFog f;
    f.falloff = eng::FogFalloffKind::ExponentialSquared;
    f.density = 0.0006657f;
    EXPECT_NEAR(f.amount(2600), 0.95f, 0.002f) << "5 % visibility left at 2600 m";
    EXPECT_EQ(f.amount(0), 0);
    f.falloff = eng::FogFalloffKind::Linear;
    f.start = 10;
    f.end = 30;
    EXPECT_EQ(f.amount(5), 0);
    EXPECT_FLOAT_EQ(f.amount(20), 0.5f);
    EXPECT_EQ(f.amount(40), 1);
}

TEST(RenderMath, WorldPointsProjectToViewportPixels) {
    eng::CameraView cam;
    cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0), glm::vec3(0, 1, 0)));
    auto centre = eng::world_to_viewport(cam, {1600, 900}, glm::vec3(0));
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 800, 1e-3);
    EXPECT_NEAR(centre->y, 450, 1e-3);
    auto up = eng::world_to_viewport(cam, {1600, 900}, glm::vec3(0, 1, 0));
    EXPECT_LT(up->y, 450) << "up in the world is up on screen (smaller y)";
    EXPECT_FALSE(eng::world_to_viewport(cam, {1600, 900}, glm::vec3(0, 0, 20))) << "behind the camera";
    EXPECT_FALSE(eng::world_to_viewport(cam, {0, 0}, glm::vec3(0)));
}

TEST(RenderMath, SpotLightsDrawnAreTheLitOnesNearestTheEye) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> x;          // the lights stand along +x from the eye at the origin
        std::vector<float> intensity;  // empty: all lit
        std::size_t room;
        std::vector<std::uint32_t> expect;
    };
    const Case cases[] = {
        {"unlit lights listed first take no place", {1, 2, 3, 4}, {0, 0, 5, 5}, 2, {2, 3}},
        {"below zero counts as unlit", {1, 2}, {-1, 1}, 4, {1}},
        {"the nearest win, whatever the list order", {9, 3, 7, 1}, {}, 3, {3, 1, 2}},
        {"either side of the eye", {-2, 5, 1}, {}, 3, {2, 0, 1}},
        {"equal distances keep list order", {2, -2, 2}, {}, 3, {0, 1, 2}},
        {"a light at no place comes last", {nan, 5}, {}, 2, {1, 0}},
        {"no room", {1}, {}, 0, {}},
        {"nothing lit", {1, 2}, {0, 0}, 8, {}},
    };
    for (const Case& c : cases) {
        std::vector<eng::SpotLight> lights(c.x.size());
        for (std::size_t i = 0; i < lights.size(); ++i) {
            lights[i].position = {c.x[i], 0, 0};
            lights[i].intensity = c.intensity.empty() ? 1.0f : c.intensity[i];
        }
        std::vector<std::uint32_t> chosen(c.room, 99u);
        const std::size_t n = eng::nearest_spot_lights(lights, glm::vec3(0), chosen);
        chosen.resize(n);
        EXPECT_EQ(chosen, c.expect) << c.what;
    }
    // The eye is where distances are measured from.
    std::vector<eng::SpotLight> lights(2);
    lights[0].position = {0, 0, 0};
    lights[1].position = {10, 0, 0};
    std::uint32_t one = 0;
    ASSERT_EQ(eng::nearest_spot_lights(lights, {9, 0, 0}, std::span(&one, 1)), 1u);
    EXPECT_EQ(one, 1u);
}

TEST(RenderMath, PointLightsDrawnAreTheLitOnesNearestTheEye) {
    // The renderer has room for 16. Twenty dark beacons listed first, then twenty fires whose
    // distance from the eye runs 40, 39, ... 21 m; the eye stands at x = 100.
    std::vector<eng::PointLight> lights(40);
    for (std::size_t i = 0; i < 20; ++i) {
        lights[i].position = {100.0f + float(i), 0, 1};
        lights[i].intensity = 0.0f;
        lights[20 + i].position = {100.0f, 0, 40.0f - float(i)};
        lights[20 + i].intensity = 5000.0f;
    }
    std::vector<std::uint32_t> chosen(16, 99u);
    chosen.resize(eng::nearest_point_lights(lights, {100, 0, 0}, chosen));
    std::vector<std::uint32_t> expect;
    for (std::uint32_t i = 39; i >= 24; --i) expect.push_back(i);
    EXPECT_EQ(chosen, expect) << "the sixteen nearest fires, nearest first, no dark beacon";

    // Fewer lit ones than room: all of them, and nothing dark fills up the rest.
    for (std::size_t i = 20; i < 36; ++i) lights[i].intensity = 0.0f;
    chosen.assign(16, 99u);
    chosen.resize(eng::nearest_point_lights(lights, {100, 0, 0}, chosen));
    EXPECT_EQ(chosen, (std::vector<std::uint32_t>{39, 38, 37, 36}));
}

TEST(RenderMath, AViewIsLitOnlyByTheLightsOnItsLayers) {
    const eng::RenderLayers world = eng::RenderLayers::layer(0), studio = eng::RenderLayers::layer(7);
    const eng::RenderLayers both = world.with(7);
    std::vector<eng::DirectionalLight> suns(3);
    suns[0].layers = studio;
    suns[1].layers = world;
    suns[2].layers = both;
    EXPECT_EQ(eng::directional_light_for(suns, world), &suns[1]) << "the first on the layer, not the first listed";
    EXPECT_EQ(eng::directional_light_for(suns, studio), &suns[0]);
    EXPECT_EQ(eng::directional_light_for(suns, both), &suns[0]);
    EXPECT_EQ(eng::directional_light_for(suns, eng::RenderLayers::layer(3)), nullptr);
    EXPECT_EQ(eng::directional_light_for({}, world), nullptr);

    // The studio's lights take none of the world's slots, however many come first.
    std::vector<eng::PointLight> points(6);
    for (std::size_t i = 0; i < points.size(); ++i) points[i].layers = i < 4 ? studio : world;
    points[5].layers = both;
    std::vector<std::uint32_t> chosen(2, 99u);
    chosen.resize(eng::point_lights_for(points, world, chosen));
    EXPECT_EQ(chosen, (std::vector<std::uint32_t>{4, 5}));
    chosen.assign(3, 99u);
    chosen.resize(eng::point_lights_for(points, studio, chosen));
    EXPECT_EQ(chosen, (std::vector<std::uint32_t>{0, 1, 2})) << "list order, as many as there is room for";
    EXPECT_EQ(eng::point_lights_for(points, eng::RenderLayers::none(), chosen), 0u);

    std::vector<eng::SpotLight> spots(3);
    spots[0].position = {1, 0, 0};
    spots[0].layers = studio;
    spots[1].position = {5, 0, 0};
    spots[2].position = {3, 0, 0};
    chosen.assign(3, 99u);
    chosen.resize(eng::nearest_spot_lights(spots, glm::vec3(0), chosen, world));
    EXPECT_EQ(chosen, (std::vector<std::uint32_t>{2, 1})) << "the nearest of the view's own";
}

TEST(RenderMath, DrawListsCullGroupAndSort) {
    eng::FrameData f;
    eng::CameraView cam;
    cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0), glm::vec3(0, 1, 0)));
    auto put = [&](eng::MeshId mesh, eng::MaterialId mat, glm::vec3 at) {
        eng::DrawItem d;
        d.mesh = mesh;
        d.material = mat;
        d.model = glm::translate(glm::mat4(1), at);
        f.items.push_back(d);
        return &f.items.back();
    };
    put(1, 1, {0, 0, 0});
    put(2, 1, {1, 0, 0});
    put(1, 1, {-1, 0, 0});  // same mesh and material as the first: one batch of two
    put(1, 1, {0, 0, 30});  // behind the camera
    put(1, 1, {0, 0, 0})->layers = eng::RenderLayers::layer(2);
    put(1, 1, {0, 0, -50})->range = eng::VisibilityRange{0, 0, 20, 30, false};  // beyond its range
    put(1, 9, {0, 0, 0});   // unknown material
    put(1, 2, {0, 0, -5});  // blended, far
    put(1, 2, {0, 0, 5});   // blended, near
    put(1, 3, {0, 0, 0});   // additive: sorted among the blended
    eng::SceneLookup look{
        [](eng::MeshId id) {
            return id <= 2 ? eng::PreparedMesh{{glm::vec3(-0.5f), glm::vec3(0.5f)}, true} : eng::PreparedMesh{};
        },
        [](eng::MaterialId id) {
            if (id == 1) return eng::MaterialInfo{0, eng::AlphaMode::Opaque, true};
            if (id == 2) return eng::MaterialInfo{0, eng::AlphaMode::Blend, true};
            if (id == 3) return eng::MaterialInfo{0, eng::AlphaMode::Add, true};
            return eng::MaterialInfo{};
        }};
    eng::DrawLists lists;
    eng::build_draw_lists(f, cam, 1.0f, look, lists);
    ASSERT_EQ(lists.opaque.size(), 2u);
    EXPECT_EQ(lists.opaque[0].mesh, 1u);
    EXPECT_EQ(lists.opaque[0].instance_count, 2u);
    EXPECT_EQ(lists.opaque[1].mesh, 2u);
    ASSERT_EQ(lists.transparent.size(), 3u);
    EXPECT_FLOAT_EQ(lists.instances[lists.transparent[0].first_instance].model[3].z, -5) << "far first";
    EXPECT_EQ(lists.transparent[1].material, 3u);
    EXPECT_FLOAT_EQ(lists.instances[lists.transparent[2].first_instance].model[3].z, 5);
    EXPECT_EQ(lists.instances.size(), 6u);
}

}  // namespace

namespace {

TEST(RenderMath, ItemsMarkedUnculledAreDrawnFarOutsideTheirBounds) {
    // A shader moves these vertices: bounds behind the camera or off to the side mean nothing.
    eng::CameraView cam;
    cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0), glm::vec3(0, 1, 0)));
    eng::SceneLookup look{[](eng::MeshId) { return eng::PreparedMesh{{glm::vec3(0), glm::vec3(1)}, true}; },
                          [](eng::MaterialId id) {
                              return eng::MaterialInfo{0, id == 2 ? eng::AlphaMode::Blend : eng::AlphaMode::Opaque,
                                                       true};
                          }};
    struct Case {
        const char* name;
        glm::vec3 at;
        eng::MaterialId material;
        bool unculled;
        std::size_t opaque, transparent;
    };
    const Case cases[] = {
        {"behind the camera, culled", {0, 0, 500}, 1, false, 0, 0},
        {"behind the camera, marked", {0, 0, 500}, 1, true, 1, 0},
        {"far to the side, blended and marked", {5000, 0, 0}, 2, true, 0, 1},
        {"far to the side, blended", {5000, 0, 0}, 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        eng::FrameData f;
        eng::DrawItem d;
        d.mesh = 1;
        d.material = c.material;
        d.model = glm::translate(glm::mat4(1), c.at);
        d.no_frustum_culling = c.unculled;
        f.items.push_back(d);
        eng::DrawLists lists;
        eng::build_draw_lists(f, cam, 1.0f, look, lists);
        EXPECT_EQ(lists.opaque.size(), c.opaque) << c.name;
        EXPECT_EQ(lists.transparent.size(), c.transparent) << c.name;
    }
}

TEST(RenderMath, PrimitiveMeshesFaceOutwardWithMatchingNormals) {
    struct Case {
        const char* name;
        eng::Mesh mesh;
    };
    const Case cases[] = {{"cuboid", eng::Mesh::cuboid({1, 2, 3})},      {"plane", eng::Mesh::plane({4, 4})},
                          {"sphere", eng::Mesh::sphere(1.5f)},          {"icosphere", eng::Mesh::icosphere(1, 3)},
                          {"cylinder", eng::Mesh::cylinder(0.5f, 2)},   {"torus", eng::Mesh::torus(0.2f, 1)}};
    for (const Case& c : cases) {
        const eng::Mesh& m = c.mesh;
        ASSERT_EQ(m.indices.size() % 3, 0u) << c.name;
        ASSERT_EQ(m.normals.size(), m.positions.size()) << c.name;
        int wrong = 0;
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            std::uint32_t a = m.indices[i], b = m.indices[i + 1], d = m.indices[i + 2];
            ASSERT_LT(std::max({a, b, d}), m.positions.size()) << c.name;
            glm::vec3 face = glm::cross(m.positions[b] - m.positions[a], m.positions[d] - m.positions[a]);
            if (glm::length(face) < 1e-5f) continue;  // the poles' slivers
            if (glm::dot(face, m.normals[a] + m.normals[b] + m.normals[d]) <= 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << c.name << ": triangles wound against their normals";
    }
    EXPECT_EQ(eng::Mesh::icosphere(1, 3).indices.size(), 20u * 64u * 3u);
    auto box = eng::Mesh::cuboid({1, 2, 3}).aabb();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->max, glm::vec3(0.5f, 1, 1.5f));
    EXPECT_FALSE(eng::Mesh{}.aabb());
}

// The batches' order is kept from call to call while the runs of items keep their keys; each
// frame of this sequence changes the list the way spawning does, and the lists must come out
// as if sorted afresh: by shader, material and mesh, ties in item order.
TEST(RenderMath, DrawListsFollowTheItemsFromFrameToFrame) {
    eng::CameraView cam;
    cam.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 0, 40), glm::vec3(0), glm::vec3(0, 1, 0)));
    eng::SceneLookup look{[](eng::MeshId) { return eng::PreparedMesh{{glm::vec3(-0.5f), glm::vec3(0.5f)}, true}; },
                          [](eng::MaterialId id) {
                              // Material 5 draws with a shader of its own, which sorts it last.
                              return eng::MaterialInfo{id == 5 ? eng::ShaderId(1) : 0, eng::AlphaMode::Opaque, true};
                          }};
    struct Put {
        eng::MeshId mesh;
        eng::MaterialId material;
    };
    std::vector<std::vector<Put>> frames = {
        {{2, 1}, {2, 1}, {1, 1}, {2, 1}, {5, 5}, {1, 2}},
        {{2, 1}, {2, 1}, {2, 1}, {1, 1}, {2, 1}, {5, 5}, {1, 2}},  // a run grew: the same keys
        {{2, 1}, {1, 1}, {2, 1}, {5, 5}, {1, 2}},                  // and shrank
        {{2, 1}, {1, 1}, {3, 1}, {2, 1}, {5, 5}, {1, 2}},          // a new kind among them
        {{5, 5}, {1, 2}, {2, 1}, {1, 1}, {3, 1}, {2, 1}},          // tables in another order
        {{2, 1}, {1, 1}, {3, 1}, {2, 1}, {5, 5}, {1, 2}},
        // New kinds before, among and after the known ones, twice over in one frame.
        {{0, 1}, {2, 1}, {9, 2}, {1, 1}, {3, 1}, {0, 1}, {2, 1}, {5, 5}, {1, 2}, {4, 7}},
        {{4, 1}, {4, 1}, {0, 1}, {2, 1}, {6, 5}, {1, 2}, {9, 2}},
    };
    // Many kinds for a frame, then few with one more: most known kinds are gone.
    std::vector<Put> crowd;
    for (eng::MeshId m = 100; m < 1400; ++m) crowd.push_back({m, m % 3 == 0 ? 2u : 1u});
    frames.push_back(crowd);
    frames.push_back({{2, 1}, {1, 1}, {8, 2}, {1400, 1}, {2, 1}, {5, 5}, {150, 1}});
    frames.push_back({{2, 1}, {1, 1}, {3, 1}, {2, 1}, {5, 5}, {1, 2}});
    for (std::size_t n = 0; n < frames.size(); ++n) {
        eng::FrameData f;
        for (std::size_t i = 0; i < frames[n].size(); ++i) {
            eng::DrawItem d;
            d.mesh = frames[n][i].mesh;
            d.material = frames[n][i].material;
            d.model = glm::translate(glm::mat4(1), glm::vec3(float(i) * 0.01f, 0, 0));  // x tells the item
            f.items.push_back(d);
        }
        std::vector<std::size_t> expect(f.items.size());
        for (std::size_t i = 0; i < expect.size(); ++i) expect[i] = i;
        const auto shader = [&](std::size_t i) { return f.items[i].material == 5 ? 1 : 0; };
        std::stable_sort(expect.begin(), expect.end(), [&](std::size_t a, std::size_t b) {
            const eng::DrawItem& x = f.items[a];
            const eng::DrawItem& y = f.items[b];
            if (shader(a) != shader(b)) return shader(a) < shader(b);
            if (x.material != y.material) return x.material < y.material;
            return x.mesh < y.mesh;
        });
        eng::DrawLists lists;
        eng::build_draw_lists(f, cam, 1.0f, look, lists);
        ASSERT_EQ(lists.instances.size(), expect.size()) << "frame " << n;
        for (std::size_t k = 0; k < expect.size(); ++k)
            EXPECT_FLOAT_EQ(lists.instances[k].model[3].x, float(expect[k]) * 0.01f) << "frame " << n << ", instance " << k;
        std::size_t batched = 0;
        for (const eng::DrawBatch& b : lists.opaque) {
            EXPECT_EQ(b.first_instance, batched);
            EXPECT_EQ(f.items[b.item].mesh, b.mesh);
            EXPECT_EQ(f.items[b.item].material, b.material);
            batched += b.instance_count;
        }
        EXPECT_EQ(batched, expect.size());
    }
}

}  // namespace

TEST(RenderMath, AnOrderKeptAcrossFramesOfStreamingKindsIsTheSortOfEachFrame) {
    // Kinds stream in and out as a drive goes on: each frame brings new meshes among, before and
    // after the known ones, lets others go, and shuffles the runs. The order kept from earlier
    // frames (the ranks of its keys, moved up past new ones) must be the order a sort of this
    // frame alone gives, whether it walks the items one by one or stretch by stretch.
    std::mt19937 rng(1337);
    eng::detail::DrawOrder by_item, by_stretch;
    std::vector<std::uint32_t> got_by_item, got_by_stretch;
    for (int frame = 0; frame < 240; ++frame) {
        eng::FrameData f;
        std::vector<eng::detail::ResolvedItem> resolved;
        const eng::MeshId first_kind = eng::MeshId(frame) * 17;
        const int runs = 1 + int(rng() % 90);
        for (int r = 0; r < runs; ++r) {
            eng::DrawItem d;
            d.mesh = first_kind + rng() % 70;
            d.material = rng() % 4;
            eng::detail::ResolvedItem ri;
            ri.mesh.present = d.mesh % 13 != 0;  // some meshes not sent yet
            ri.material = {d.material == 3 ? eng::ShaderId(2) : 0, eng::AlphaMode::Opaque, true};
            ri.group = d.material;
            for (std::uint32_t k = 1 + rng() % 4; k > 0; --k) {
                f.items.push_back(d);
                resolved.push_back(ri);
            }
        }
        std::vector<std::uint32_t> starts, expect;
        for (std::uint32_t i = 0; i < f.items.size(); ++i) {
            if (i == 0 || f.items[i].mesh != f.items[i - 1].mesh || f.items[i].material != f.items[i - 1].material)
                starts.push_back(i);
            if (resolved[i].mesh.present) expect.push_back(i);
        }
        std::stable_sort(expect.begin(), expect.end(), [&](std::uint32_t a, std::uint32_t b) {
            const auto key = [&](std::uint32_t i) {
                return std::tuple(resolved[i].material.shader, resolved[i].group, f.items[i].mesh);
            };
            return key(a) < key(b);
        });
        by_item.update(resolved, f, got_by_item);
        by_stretch.update(resolved, f, got_by_stretch, starts);
        ASSERT_EQ(got_by_item, expect) << "frame " << frame;
        ASSERT_EQ(got_by_stretch, expect) << "frame " << frame;
    }
}

TEST(RenderMath, HslGivesTheHuesRoundTheWheel) {
    struct Case {
        float hue, saturation, lightness;
        glm::vec3 srgb;
    };
    for (const Case& c : {Case{0.0f, 1.0f, 0.5f, {1.0f, 0.0f, 0.0f}}, Case{120.0f, 1.0f, 0.5f, {0.0f, 1.0f, 0.0f}},
                          Case{240.0f, 1.0f, 0.5f, {0.0f, 0.0f, 1.0f}}, Case{60.0f, 1.0f, 0.25f, {0.5f, 0.5f, 0.0f}},
                          Case{300.0f, 0.5f, 0.5f, {0.75f, 0.25f, 0.75f}}, Case{90.0f, 0.0f, 0.3f, {0.3f, 0.3f, 0.3f}},
                          Case{-120.0f, 1.0f, 0.5f, {0.0f, 0.0f, 1.0f}}, Case{720.0f, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}}}) {
        const glm::vec4 got = eng::hsl_to_srgb(c.hue, c.saturation, c.lightness, 0.5f);
        EXPECT_NEAR(glm::distance(glm::vec3(got), c.srgb), 0.0f, 1e-5f) << c.hue << " " << c.saturation << " " << c.lightness;
        EXPECT_EQ(got.a, 0.5f);
    }
}
