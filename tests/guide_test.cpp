#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "guide/guide.h"
#include "guide_pick/guide_pick.h"

namespace {

using Entry = tasks::Task;

Entry task(std::string title, std::optional<glm::vec3> target, std::uint32_t id, std::uint8_t kind) {
    Entry t;
    t.title = std::move(title);
    t.target = target;
    t.id = id;
    t.kind = kind;
    return t;
}

Entry at(std::uint32_t id, float x, std::uint8_t kind = 3, std::string name = "Errand") {
    return task(std::move(name), glm::vec3(x, 0.0f, 0.0f), id, kind);
}

// The list with `guided` as its pin when `pinned` is set.
tasks::Tasks list(std::vector<Entry> entries = {}, bool pinned = false, std::uint32_t pinned_id = 0) {
    tasks::Tasks t;
    t.tasks = std::move(entries);
    if (pinned) t.guided = pinned_id;
    return t;
}

}  // namespace

TEST(Guide, PicksThePinnedThenThePreferredThenTheNearestOpenTask) {
    Entry done = at(1, 5.0f);
    done.done = true;
    Entry nowhere = at(2, 0.0f);
    nowhere.target.reset();
    struct Case {
        const char* what;
        tasks::Tasks tasks;
        std::optional<std::uint32_t> expect;
    };
    const std::vector<Case> cases{
        {"empty list", list(), std::nullopt},
        {"empty list, pinned", list({}, true, 4), std::nullopt},
        {"nearest of any kind", list({at(1, 50.0f), at(2, 10.0f), at(3, -30.0f)}), 2},
        {"a fare far away beats an errand nearby", list({at(1, 10.0f), at(2, 900.0f, 27)}), 2},
        {"kind 29 counts too", list({at(1, 10.0f), at(2, 400.0f, 29), at(3, 500.0f, 27)}), 2},
        {"equally near: the earlier", list({at(1, 10.0f), at(2, -10.0f, 29), at(3, 10.0f, 29)}), 2},
        {"done and placeless tasks are skipped", list({done, nowhere, at(3, 80.0f)}), 3},
        {"a crate is never chosen by distance", list({at(1, 1.0f, 29, "Crate"), at(2, 70.0f)}), 2},
        {"only crates: nothing", list({at(1, 1.0f, 3, "Crate")}), std::nullopt},
        {"pinned wins over nearer and preferred", list({at(1, 1.0f, 27), at(2, 600.0f)}, true, 2), 2},
        {"a pinned crate still counts", list({at(1, 1.0f), at(2, 300.0f, 3, "Crate")}, true, 2), 2},
        {"pinned but done: the nearest instead", list({done, at(3, 20.0f)}, true, 1), 3},
        {"pinned but placeless: the nearest instead", list({nowhere, at(3, 20.0f)}, true, 2), 3},
        {"pinned id missing: the nearest instead", list({at(3, 20.0f)}, true, 9), 3},
        {"a pin that is not set is ignored", list({at(1, 1.0f), at(2, 50.0f)}, false, 2), 1},
    };
    for (const Case& c : cases) {
        const Entry* got = guide::pick_target(c.tasks, glm::vec3(0.0f));
        if (!c.expect) {
            EXPECT_EQ(got, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(got, nullptr) << c.what;
        EXPECT_EQ(got->id, *c.expect) << c.what;
    }
}

TEST(Guide, DistanceIsInThreeDimensions) {
    // Straight above is further than a little to the side.
    const tasks::Tasks tasks = list({task("High", glm::vec3(0.0f, 40.0f, 0.0f), 1, 3), task("Low", glm::vec3(30.0f, 0.0f, 0.0f), 2, 3)});
    ASSERT_NE(guide::pick_target(tasks, glm::vec3(0.0f)), nullptr);
    EXPECT_EQ(guide::pick_target(tasks, glm::vec3(0.0f))->id, 2u);
}

// ---- the chevrons ----

namespace {

guide::GuideView towards(glm::vec2 objective, bool driving = false) {
    guide::GuideView v;
    v.objective = objective;
    v.driving = driving;
    return v;
}

float route_length(const std::vector<glm::vec3>& pts) {
    float sum = 0.0f;
    for (std::size_t i = 1; i < pts.size(); ++i) sum += glm::length(pts[i] - pts[i - 1]);
    return sum;
}

}  // namespace

TEST(GuideChevrons, ShowFromTwentyTwoMetresAndOnlyWhenFreeToGuide) {
    struct Case {
        const char* what;
        guide::GuideView view;
        float bright;
    };
    guide::GuideView focused = towards({0, -300});
    focused.focus = true;
    guide::GuideView switched_off = towards({0, -300});
    switched_off.arrow_on = false;
    for (const Case& c : {Case{"21 m", towards({0, -21}), 0.0f}, Case{"22 m", towards({0, -22}), 1.0f},
                          Case{"another screen", focused, 0.0f}, Case{"the arrow off", switched_off, 0.0f},
                          Case{"nothing to guide to", guide::GuideView{}, 0.0f}}) {
        const auto places = guide::place_chevrons(c.view, {}, 0.0f);
        for (std::size_t i = 0; i < guide::kChevrons; ++i)
            EXPECT_EQ(places[i].target, i < guide::kBright ? c.bright : 0.0f) << c.what << " " << i;
    }
}

TEST(GuideChevrons, LeadAlongARouteStartingWithinFortyMetres) {
    const glm::vec2 east{300, 0};
    // A route that runs north past the player, starting 40 m off to the west or 39 m.
    auto route_from = [](float x) { return std::vector<glm::vec3>{{-x, 0, 0}, {-x, 0, -400}}; };
    for (float away : {45.0f, 40.0f}) {
        const auto places = guide::place_chevrons(towards(east, true), route_from(away), 400.0f + away);
        for (std::size_t i = 0; i < guide::kBright; ++i) {
            EXPECT_NEAR(places[i].at.x, 9.0f + 3.0f * float(i), 1e-4f) << away << " " << i;
            EXPECT_NEAR(places[i].at.z, 0.0f, 1e-4f);
            EXPECT_EQ(places[i].direction, glm::vec2(1, 0));
        }
        EXPECT_EQ(places[3].target, 0.0f);
        EXPECT_EQ(places[4].target, 0.0f);
    }
    const auto along = guide::place_chevrons(towards(east, true), route_from(39.0f), 439.0f);
    for (std::size_t i = 0; i < guide::kBright; ++i) {
        const float a = 9.0f + 3.0f * float(i);
        EXPECT_NEAR(along[i].at.x, -39.0f, 1e-4f);
        EXPECT_NEAR(along[i].at.z, -(a - a / 2.0f), 1e-3f) << "less up to half the way to the route";
        EXPECT_NEAR(glm::length(along[i].direction - glm::vec2(0, -1)), 0.0f, 1e-5f);
    }
}

TEST(GuideChevrons, OnFootTheyStepAlongTheRouteAndTheDimPairMarksTheBend) {
    // North from the player's feet for 20 m, then east.
    const std::vector<glm::vec3> route{{0, 0, 0}, {0, 0, -20}, {100, 0, -20}};
    const auto places = guide::place_chevrons(towards({100, -20}), route, route_length(route));
    const float expect[] = {2.2f, 3.4f, 4.6f};
    for (std::size_t i = 0; i < guide::kBright; ++i) {
        EXPECT_NEAR(places[i].at.z, -expect[i], 1e-4f) << i;
        EXPECT_EQ(places[i].target, 1.0f);
    }
    for (std::size_t i = guide::kBright; i < guide::kChevrons; ++i) {
        EXPECT_EQ(places[i].target, 1.0f) << i;
        EXPECT_NEAR(places[i].at.z, -20.0f, 1e-4f) << "just past the bend";
        EXPECT_GT(places[i].at.x, 0.0f);
        EXPECT_NEAR(glm::length(places[i].direction - glm::vec2(1, 0)), 0.0f, 1e-5f);
    }
    EXPECT_LT(places[3].at.x, places[4].at.x);

    // A straight route: no bend, the dim pair stays away.
    const std::vector<glm::vec3> straight{{0, 0, 0}, {0, 0, -200}};
    const auto plain = guide::place_chevrons(towards({0, -200}), straight, 200.0f);
    EXPECT_EQ(plain[3].target, 0.0f);
    EXPECT_EQ(plain[4].target, 0.0f);
}

TEST(GuideChevrons, LieOnBuildingsButNotOnCarsNorOnSteepFaces) {
    eng::PhysicsWorld w;
    const eng::Entity building{1, 0}, car{2, 0}, cliff{3, 0};
    auto box = [](glm::vec3 at, glm::vec3 size, glm::quat turn = glm::quat(1, 0, 0, 0)) {
        eng::BodyDesc d;
        d.kind = eng::RigidBody::Static;
        d.collider = eng::Collider::cuboid(size.x, size.y, size.z);
        d.position = at;
        d.rotation = turn;
        return d;
    };
    w.add_body(building, box({0, 3, 0}, {10, 6, 10}));
    w.add_body(car, box({30, 0.75f, 0}, {2, 1.5f, 4}));
    w.add_body(cliff, box({60, 0, 0}, {10, 10, 10}, glm::angleAxis(0.3f, glm::vec3(0, 0, 1))));
    auto not_car = [&](eng::Entity e, eng::Entity body) { return e != car && body != car; };
    struct Case {
        const char* what;
        glm::vec3 at;
        float height;
    };
    for (const Case& c : {Case{"a roof under the player", {1, 6, 1}, 6.0f}, Case{"a car roof", {30, 0, 0}, 0.0f},
                          Case{"a steep face", {64.5f, 0, 0}, 0.0f}, Case{"the sea", {200, 0, 0}, 0.0f}}) {
        const guide::Ground g = guide::ground_under(&w, nullptr, c.at, not_car);
        EXPECT_NEAR(g.height, c.height, 1e-3f) << c.what;
        EXPECT_NEAR(g.normal.y, 1.0f, 1e-4f) << c.what;
    }
}

TEST(GuideChevrons, RecolourOnlyWhenTheWaypointComesOrGoes) {
    eng::Assets<eng::StandardMaterial> assets;
    guide::ChevronMaterials looks{assets.add({}), assets.add({}), false};
    EXPECT_FALSE(guide::recolour(looks, false, assets));
    EXPECT_EQ(assets.get(looks.bright)->base_color, glm::vec4(1.0f)) << "untouched";
    ASSERT_TRUE(guide::recolour(looks, true, assets));
    const eng::StandardMaterial& bright = *assets.get(looks.bright);
    const eng::StandardMaterial& dim = *assets.get(looks.dim);
    EXPECT_GT(bright.base_color.b, bright.base_color.g) << "purple";
    EXPECT_FLOAT_EQ(bright.base_color.a, 0.7f);
    EXPECT_FLOAT_EQ(dim.base_color.a, 0.3f);
    EXPECT_FLOAT_EQ(bright.emissive.a, 1.0f);
    EXPECT_FLOAT_EQ(dim.emissive.a, 0.4f);
    EXPECT_NEAR(dim.emissive.b, 0.4f * bright.emissive.b, 1e-6f);
    EXPECT_FALSE(guide::recolour(looks, true, assets));
    ASSERT_TRUE(guide::recolour(looks, false, assets));
    EXPECT_GT(assets.get(looks.bright)->base_color.r, assets.get(looks.bright)->base_color.b) << "gold again";
}

TEST(GuideChevrons, PulseWithinTheirSizeAndLieAlongTheirWay) {
    for (float t = 0.0f; t < 3.0f; t += 0.1f)
        for (std::size_t i = 0; i < guide::kChevrons; ++i) {
            const float s = guide::chevron_scale(1.0f, i, t, 1.25f);
            EXPECT_GE(s, 0.8f * 1.25f - 1e-5f);
            EXPECT_LE(s, 1.15f * 1.25f + 1e-5f);
        }
    EXPECT_EQ(guide::chevron_scale(0.019f, 0, 1.0f, 1.0f), 0.001f);

    struct Case {
        glm::vec3 normal;
        glm::vec2 direction;
    };
    for (const Case& c : {Case{{0, 1, 0}, {0, -1}}, Case{{0, 1, 0}, {1, 0}}, Case{glm::normalize(glm::vec3(0.3f, 1, 0.2f)), {0, 1}},
                          Case{{0, -1, 0}, {1, 0}}}) {
        const glm::quat q = guide::lay_flat(c.normal, c.direction);
        EXPECT_NEAR(glm::length(q * glm::vec3(0, 1, 0) - c.normal), 0.0f, 1e-5f);
        const glm::vec3 ahead = q * glm::vec3(0, 0, -1);
        if (c.normal.y > 0.99f) {
            EXPECT_NEAR(glm::length(glm::vec2(ahead.x, ahead.z) - c.direction), 0.0f, 1e-5f);
        }
    }
}
