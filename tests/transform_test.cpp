// Transform and visibility propagation down the hierarchy.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/app.h"
#include "engine/transform.h"
#include "support/app.h"

namespace {

struct Scene : test::HeadlessApp {
    Scene() { add_plugins(eng::TransformPlugin{}); }
    glm::vec3 at(eng::Entity e) { return world().get<eng::GlobalTransform>(e)->translation(); }
};

void expect_near(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

TEST(Transform, GlobalTransformsFollowParentsAndMarkOnlyWhatMoved) {
    Scene app;
    eng::World& w = app.world();
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    const eng::Entity root = w.spawn(eng::Transform::from_xyz(10, 0, 0).with_rotation(quarter));
    const eng::Entity arm = w.spawn(eng::Transform::from_xyz(0, 0, -2), eng::ChildOf{root});
    const eng::Entity hand = w.spawn(eng::Transform::from_xyz(1, 0, 0).with_scale(glm::vec3(2)), eng::ChildOf{arm});
    const eng::Entity bystander = w.spawn(eng::Transform::from_xyz(0, 5, 0));
    app.update();
    expect_near(app.at(root), {10, 0, 0});
    expect_near(app.at(arm), {8, 0, 0});   // -Z turned a quarter about +Y points along -X
    expect_near(app.at(hand), {8, 0, -1});

    // Moving the root moves the subtree; the bystander's global transform is not marked changed.
    std::vector<eng::Entity> changed;
    app.add_systems(eng::Last, eng::system("watch", [&](eng::Query<eng::Entity, eng::Changed<eng::GlobalTransform>> q) {
                                               for (eng::Entity e : q) changed.push_back(e);
                                           }));
    app.update();  // the watcher's first run sees everything
    changed.clear();
    w.get_mut<eng::Transform>(root)->translation.y = 3;
    app.update();
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<eng::Entity>{root, arm, hand}));
    expect_near(app.at(hand), {8, 3, -1});
    (void)bystander;

    // Re-parenting recomputes the moved child against its new parent.
    w.insert(hand, eng::ChildOf{bystander});
    app.update();
    expect_near(app.at(hand), {1, 5, 0});
}

namespace {

// What propagation should give: the ancestors' matrices times the entity's own.
glm::mat4 expected_global(eng::World& w, eng::Entity e) {
    glm::mat4 m = w.get<eng::Transform>(e)->matrix();
    for (const eng::ChildOf* up = w.get<eng::ChildOf>(e); up; up = w.get<eng::ChildOf>(up->parent))
        m = w.get<eng::Transform>(up->parent)->matrix() * m;
    return m;
}

}  // namespace

TEST(Transform, OnlyChangedHierarchiesAreRecomputedAndEveryGlobalStaysRight) {
    Scene app;
    eng::World& w = app.world();
    const glm::quat tilt = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    const eng::Entity body = w.spawn(eng::Transform::from_xyz(5, 0, 0).with_rotation(tilt));
    const eng::Entity wheel = w.spawn(eng::Transform::from_xyz(1, -1, 0), eng::ChildOf{body});
    const eng::Entity hub = w.spawn(eng::Transform::from_xyz(0, 0, 0.5f).with_scale(glm::vec3(2)), eng::ChildOf{wheel});
    const eng::Entity base = w.spawn(eng::Transform::from_xyz(-20, 0, 3));
    const eng::Entity roof = w.spawn(eng::Transform::from_xyz(0, 4, 0), eng::ChildOf{base});
    const eng::Entity loner = w.spawn(eng::Transform::from_xyz(0, 9, 9));
    std::vector<eng::Entity> changed;
    app.add_systems(eng::Last, eng::system("watch", [&](eng::Query<eng::Entity, eng::Changed<eng::GlobalTransform>> q) {
                        for (eng::Entity e : q) changed.push_back(e);
                    }));
    app.update();

    eng::Entity added = eng::null_entity;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<std::vector<eng::Entity>()> moved;
    };
    const Case cases[] = {
        {"a deep child moved", [&] { w.get_mut<eng::Transform>(hub)->translation.x = 3; },
         [&] { return std::vector{hub}; }},
        {"reparented into another hierarchy", [&] { w.insert(roof, eng::ChildOf{wheel}); },
         [&] { return std::vector{roof}; }},
        {"a root moved under a moved child", [&] {
             w.get_mut<eng::Transform>(body)->translation.z = -4;
             w.get_mut<eng::Transform>(hub)->rotation = tilt;
         },
         [&] { return std::vector{body, wheel, hub, roof}; }},
        {"a parent despawned with its children", [&] { w.despawn(wheel); }, [&] { return std::vector<eng::Entity>{}; }},
        {"a child spawned under a still root",
         [&] { added = w.spawn(eng::Transform::from_xyz(1, 1, 1), eng::ChildOf{base}); },
         [&] { return std::vector{added}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        changed.clear();
        c.change();
        app.update();
        std::vector<eng::Entity> want = c.moved();
        std::sort(want.begin(), want.end());
        std::sort(changed.begin(), changed.end());
        EXPECT_EQ(changed, want);
        for (eng::Entity e : {body, wheel, hub, base, roof, loner, added}) {
            if (!w.alive(e)) continue;
            const glm::mat4 got = w.get<eng::GlobalTransform>(e)->m, expect = expected_global(w, e);
            for (int col = 0; col < 4; ++col)
                for (int row = 0; row < 4; ++row) EXPECT_NEAR(got[col][row], expect[col][row], 1e-4f);
        }
    }
    EXPECT_FALSE(w.alive(hub));
    EXPECT_FALSE(w.alive(roof));
}

TEST(Transform, DecomposeKeepsAProperRotationForMirroredTransforms) {
    struct Case {
        glm::vec3 scale;
        float angle_deg;
    };
    for (const Case& c : {Case{{1, 1, 1}, 30}, Case{{2, 3, 4}, -120}, Case{{-1, 1, 1}, 45}, Case{{1, -2, 1}, 170}}) {
        const glm::quat r = glm::angleAxis(glm::radians(c.angle_deg), glm::normalize(glm::vec3(1, 2, 3)));
        eng::Transform t{{1, 2, 3}, r, c.scale};
        const eng::Transform back = eng::GlobalTransform{t.matrix()}.decompose();
        EXPECT_NEAR(glm::length(back.rotation), 1.0f, 1e-5f);
        // The same matrix comes back, whichever axis carried the mirroring.
        const glm::mat4 m = back.matrix(), want = t.matrix();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(m[i][j], want[i][j], 1e-4f) << c.angle_deg;
    }
}

TEST(Transform, LookingAtPointsForwardAtTheTarget) {
    const eng::Transform t = eng::Transform::from_xyz(1, 1, 1).looking_at({1, 1, 11});
    expect_near(t.forward(), {0, 0, 1});
    expect_near(t.up(), {0, 1, 0});
    const eng::Transform down = eng::Transform::from_xyz(0, 10, 0).looking_at({0, 0, 0});
    expect_near(down.forward(), {0, -1, 0});
}

TEST(Transform, VisibilityIsInheritedUnlessSetOnTheChild) {
    Scene app;
    eng::World& w = app.world();
    const eng::Entity root = w.spawn(eng::Visibility{eng::Visibility::Hidden});
    const eng::Entity inherits = w.spawn(eng::Visibility{}, eng::ChildOf{root});
    const eng::Entity forced = w.spawn(eng::Visibility{eng::Visibility::Visible}, eng::ChildOf{root});
    const eng::Entity grandchild = w.spawn(eng::Visibility{}, eng::ChildOf{inherits});
    app.update();
    auto visible = [&](eng::Entity e) { return w.get<eng::InheritedVisibility>(e)->visible; };
    EXPECT_FALSE(visible(root));
    EXPECT_FALSE(visible(inherits));
    EXPECT_TRUE(visible(forced));
    EXPECT_FALSE(visible(grandchild));
    w.get_mut<eng::Visibility>(root)->mode = eng::Visibility::Inherited;
    app.update();
    EXPECT_TRUE(visible(inherits));
    EXPECT_TRUE(visible(grandchild));
}

TEST(Transform, VisibilityPassesThroughChildrenWithoutOne) {
    Scene app;
    eng::World& w = app.world();
    const eng::Entity root = w.spawn(eng::Visibility{});
    const eng::Entity plain = w.spawn(eng::ChildOf{root});  // a layout row, say
    const eng::Entity panel = w.spawn(eng::Visibility{eng::Visibility::Hidden}, eng::ChildOf{plain});
    const eng::Entity row = w.spawn(eng::ChildOf{panel});
    const eng::Entity text = w.spawn(eng::Visibility{}, eng::ChildOf{row});
    const eng::Entity beside = w.spawn(eng::Visibility{}, eng::ChildOf{plain});
    app.update();
    auto visible = [&](eng::Entity e) { return w.get<eng::InheritedVisibility>(e)->visible; };
    EXPECT_FALSE(visible(panel));
    EXPECT_FALSE(visible(text));
    EXPECT_TRUE(visible(beside));
    w.get_mut<eng::Visibility>(panel)->mode = eng::Visibility::Inherited;
    app.update();
    EXPECT_TRUE(visible(panel));
    EXPECT_TRUE(visible(text));
    w.get_mut<eng::Visibility>(root)->mode = eng::Visibility::Hidden;
    app.update();
    EXPECT_FALSE(visible(text));
    EXPECT_FALSE(visible(beside));
}

TEST(Transform, VisibilityFollowsADeepChangeAndAMoveUnderAHiddenParent) {
    Scene app;
    eng::World& w = app.world();
    const eng::Entity shown_root = w.spawn(eng::Visibility{});
    const eng::Entity plain = w.spawn(eng::ChildOf{shown_root});
    const eng::Entity deep = w.spawn(eng::Visibility{}, eng::ChildOf{plain});
    const eng::Entity deeper = w.spawn(eng::Visibility{}, eng::ChildOf{deep});
    const eng::Entity hidden_root = w.spawn(eng::Visibility{eng::Visibility::Hidden});
    app.update();
    auto visible = [&](eng::Entity e) { return w.get<eng::InheritedVisibility>(e)->visible; };
    EXPECT_TRUE(visible(deeper));

    w.get_mut<eng::Visibility>(deep)->mode = eng::Visibility::Hidden;
    app.update();
    EXPECT_FALSE(visible(deep));
    EXPECT_FALSE(visible(deeper));
    EXPECT_TRUE(visible(shown_root));

    w.get_mut<eng::Visibility>(deep)->mode = eng::Visibility::Inherited;
    app.update();
    EXPECT_TRUE(visible(deeper));
    w.insert(deep, eng::ChildOf{hidden_root});
    app.update();
    EXPECT_FALSE(visible(deep));
    EXPECT_FALSE(visible(deeper));
}

TEST(Transform, FindByNameMatchesTheExactText) {
    eng::World w;
    w.spawn(eng::Name{"UiCamera2"});
    const eng::Entity cam = w.spawn(eng::Name{"UiCamera"});
    EXPECT_EQ(eng::find_by_name(w, "UiCamera"), cam);
    EXPECT_EQ(eng::find_by_name(w, "uicamera"), std::nullopt);
}
