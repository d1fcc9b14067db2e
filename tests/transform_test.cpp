// Transform and visibility propagation down the hierarchy.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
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

TEST(Transform, AStaticSubtreeFollowsItsMovingParentAndAMovedTwigLeavesItsCousinsAlone) {
    Scene app;
    eng::World& w = app.world();
    const eng::Entity town = w.spawn(eng::Transform::from_xyz(100, 0, 0));
    const eng::Entity cart = w.spawn(eng::Transform::from_xyz(5, 0, 0), eng::ChildOf{town});
    const eng::Entity crate = w.spawn(eng::Transform::from_xyz(0, 1, 0), eng::ChildOf{cart});
    const eng::Entity apple = w.spawn(eng::Transform::from_xyz(0, 0.5f, 0), eng::ChildOf{crate});
    const eng::Entity house = w.spawn(eng::Transform::from_xyz(-5, 0, 0), eng::ChildOf{town});
    const eng::Entity door = w.spawn(eng::Transform::from_xyz(0, 0, 2), eng::ChildOf{house});
    const eng::Entity knob = w.spawn(eng::Transform::from_xyz(0.4f, 1, 0), eng::ChildOf{door});
    const eng::Entity window = w.spawn(eng::Transform::from_xyz(1, 2, 2), eng::ChildOf{house});
    std::vector<eng::Entity> changed;
    app.add_systems(eng::Last, eng::system("watch", [&](eng::Query<eng::Entity, eng::Changed<eng::GlobalTransform>> q) {
                        for (eng::Entity e : q) changed.push_back(e);
                    }));
    app.update();
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        changed.clear();
        w.get_mut<eng::Transform>(cart)->translation.z = float(frame);
        // The door swings on alternate frames only.
        if (frame % 2) w.get_mut<eng::Transform>(door)->rotation = glm::angleAxis(0.3f * float(frame), glm::vec3(0, 1, 0));
        app.update();
        std::vector<eng::Entity> want{cart, crate, apple};
        if (frame % 2) want.insert(want.end(), {door, knob});
        std::sort(want.begin(), want.end());
        std::sort(changed.begin(), changed.end());
        EXPECT_EQ(changed, want);
        expect_near(app.at(apple), {105, 1.5f, float(frame)});
        for (eng::Entity e : {town, cart, crate, apple, house, door, knob, window}) {
            const glm::mat4 got = w.get<eng::GlobalTransform>(e)->m, expect = expected_global(w, e);
            for (int col = 0; col < 4; ++col)
                for (int row = 0; row < 4; ++row) EXPECT_NEAR(got[col][row], expect[col][row], 1e-4f);
        }
    }
}

namespace {

// The propagation passes told from first principles: which entities a walk from a root gets to,
// what each global transform and visibility must be there, and that nothing else is touched.
struct Forest {
    eng::World& w;
    std::vector<eng::Entity> all;

    eng::Entity parent_of(eng::Entity e) const {
        const eng::ChildOf* up = w.get<eng::ChildOf>(e);
        return up ? up->parent : eng::null_entity;
    }
    // Every entity on the line up from `e` has a transform: the walk from its root reaches it.
    bool placed(eng::Entity e) const {
        for (eng::Entity at = e; at != eng::null_entity; at = parent_of(at))
            if (!w.alive(at) || !w.has<eng::Transform>(at)) return false;
        return true;
    }
    // Every ancestor has a visibility and an inherited one, or has none and passes it on.
    bool seen(eng::Entity e) const {
        if (!w.has<eng::Visibility>(e) || !w.has<eng::InheritedVisibility>(e)) return false;
        for (eng::Entity at = parent_of(e); at != eng::null_entity; at = parent_of(at))
            if (!w.alive(at) || (w.has<eng::Visibility>(at) != w.has<eng::InheritedVisibility>(at))) return false;
        eng::Entity root = e;
        while (parent_of(root) != eng::null_entity) root = parent_of(root);
        return w.has<eng::Visibility>(root);
    }
    bool visible(eng::Entity e) const {
        const eng::Visibility::Mode mode = w.get<eng::Visibility>(e)->mode;
        if (mode != eng::Visibility::Inherited) return mode == eng::Visibility::Visible;
        for (eng::Entity at = parent_of(e); at != eng::null_entity; at = parent_of(at))
            if (w.has<eng::Visibility>(at)) return visible(at);
        return true;
    }
    bool in_subtree(eng::Entity e, eng::Entity top) const {
        for (eng::Entity at = e; at != eng::null_entity; at = parent_of(at))
            if (at == top) return true;
        return false;
    }
};

}  // namespace

TEST(Transform, PropagationMatchesTheHierarchyThroughRandomMovesRelinksSpawnsAndDespawns) {
    Scene app;
    eng::World& w = app.world();
    Forest f{w, {}};
    std::mt19937 rng(1337);
    auto pick = [&](std::size_t n) { return std::size_t(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)); };
    auto chance = [&](int percent) { return int(pick(100)) < percent; };
    auto random_transform = [&] {
        const float a = float(pick(628)) * 0.01f;
        return eng::Transform::from_xyz(float(pick(21)) - 10, float(pick(21)) - 10, float(pick(21)) - 10)
            .with_rotation(glm::angleAxis(a, glm::normalize(glm::vec3(1, float(pick(3)), 2))))
            .with_scale(glm::vec3(0.5f + float(pick(3)) * 0.5f));
    };
    auto random_mode = [&] { return eng::Visibility::Mode(pick(3)); };
    // Mostly whole entities; some without a transform (a walk stops there) or without a visibility
    // (they pass their parent's on).
    auto spawn = [&](eng::Entity parent) {
        const bool moves = !chance(10), shows = !chance(25);
        eng::Entity e = w.spawn_empty();
        if (moves) w.insert(e, random_transform());
        if (shows) w.insert(e, eng::Visibility{random_mode()});
        if (parent != eng::null_entity) w.insert(e, eng::ChildOf{parent});
        f.all.push_back(e);
        return e;
    };
    auto live = [&] {
        std::vector<eng::Entity> out;
        for (eng::Entity e : f.all)
            if (w.alive(e)) out.push_back(e);
        return out;
    };
    for (int i = 0; i < 80; ++i) {
        const std::vector<eng::Entity> now = live();
        spawn(now.empty() || chance(15) ? eng::null_entity : now[pick(now.size())]);
    }
    std::vector<eng::Entity> changed;
    app.add_systems(eng::Last, eng::system("watch", [&](eng::Query<eng::Entity, eng::Changed<eng::GlobalTransform>> q) {
                        for (eng::Entity e : q) changed.push_back(e);
                    }));
    app.update();

    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        std::vector<eng::Entity> dirty;  // whose own transform or link changed, or who is new
        std::vector<eng::Entity> spawned;
        for (int op = 0, ops = 1 + int(pick(6)); op < ops; ++op) {
            const std::vector<eng::Entity> now = live();
            if (now.empty()) {
                spawned.push_back(spawn(eng::null_entity));
                continue;
            }
            const eng::Entity e = now[pick(now.size())];
            switch (pick(6)) {
                case 0:
                case 1:
                    if (eng::Transform* t = w.get_mut<eng::Transform>(e)) {
                        *t = random_transform();
                        dirty.push_back(e);
                    }
                    break;
                case 2:
                    if (eng::Visibility* v = w.get_mut<eng::Visibility>(e)) v->mode = random_mode();
                    break;
                case 3: {
                    const eng::Entity to = now[pick(now.size())];
                    if (f.in_subtree(to, e)) break;  // no cycles
                    // One that passes a visibility on takes none of its own along to its new
                    // place: its children keep what they had until their own line changes.
                    if (!w.has<eng::Visibility>(e) && w.has<eng::Children>(e)) break;
                    w.insert(e, eng::ChildOf{to});
                    dirty.push_back(e);
                    break;
                }
                case 4:
                    if (now.size() > 30) w.despawn(e);
                    break;
                default:
                    spawned.push_back(spawn(chance(20) ? eng::null_entity : e));
                    dirty.push_back(spawned.back());
            }
        }
        std::vector<std::pair<eng::Entity, glm::mat4>> globals_before;
        std::vector<std::pair<eng::Entity, bool>> visible_before;
        for (eng::Entity e : live()) {
            if (const eng::GlobalTransform* g = w.get<eng::GlobalTransform>(e)) globals_before.emplace_back(e, g->m);
            if (const eng::InheritedVisibility* v = w.get<eng::InheritedVisibility>(e))
                visible_before.emplace_back(e, v->visible);
        }
        changed.clear();
        app.update();

        std::vector<eng::Entity> want_changed;
        for (auto& [e, before] : globals_before) {
            const glm::mat4& got = w.get<eng::GlobalTransform>(e)->m;
            bool under_dirty = false;
            for (eng::Entity d : dirty) under_dirty = under_dirty || (w.alive(d) && f.in_subtree(e, d));
            if (f.placed(e) && under_dirty) {
                want_changed.push_back(e);
                const glm::mat4 expect = expected_global(w, e);
                for (int col = 0; col < 4; ++col)
                    for (int row = 0; row < 4; ++row)
                        ASSERT_NEAR(got[col][row], expect[col][row], 1e-4f * (1.0f + std::abs(expect[col][row])));
            } else {
                ASSERT_TRUE(got == before) << "left alone: nothing on its line changed, or no walk gets to it";
                // A new one's global transform is new, walked to or not.
                if (std::find(spawned.begin(), spawned.end(), e) != spawned.end()) want_changed.push_back(e);
            }
        }
        std::sort(want_changed.begin(), want_changed.end());
        std::sort(changed.begin(), changed.end());
        changed.erase(std::remove_if(changed.begin(), changed.end(), [&](eng::Entity e) { return !w.alive(e); }),
                      changed.end());
        ASSERT_EQ(changed, want_changed);
        for (auto& [e, before] : visible_before) {
            if (f.seen(e))
                ASSERT_EQ(w.get<eng::InheritedVisibility>(e)->visible, f.visible(e));
            else
                ASSERT_EQ(w.get<eng::InheritedVisibility>(e)->visible, before);
        }
    }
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

TEST(Transform, AChildCutLooseStandsWhereItsOwnTransformAndVisibilitySay) {
    Scene app;
    eng::World& w = app.world();
    const eng::Entity parent = w.spawn(eng::Transform::from_xyz(10, 0, 0), eng::Visibility{eng::Visibility::Hidden});
    const eng::Entity child =
        w.spawn(eng::Transform::from_xyz(1, 2, 0), eng::Visibility{}, eng::ChildOf{parent});
    const eng::Entity grandchild = w.spawn(eng::Transform::from_xyz(0, 1, 0), eng::Visibility{}, eng::ChildOf{child});
    app.update();
    auto visible = [&](eng::Entity e) { return w.get<eng::InheritedVisibility>(e)->visible; };
    expect_near(app.at(grandchild), {11, 3, 0});
    EXPECT_FALSE(visible(grandchild));

    // Nothing of the child's own changes: only its link goes.
    w.remove<eng::ChildOf>(child);
    app.update();
    expect_near(app.at(child), {1, 2, 0});
    expect_near(app.at(grandchild), {1, 3, 0});
    EXPECT_TRUE(visible(child));
    EXPECT_TRUE(visible(grandchild));
    expect_near(app.at(parent), {10, 0, 0});
}

TEST(Transform, AChildWithoutAVisibilityPassesOnItsNewParentsWhenMoved) {
    Scene app;
    eng::World& w = app.world();
    const eng::Entity hidden = w.spawn(eng::Visibility{eng::Visibility::Hidden});
    const eng::Entity shown = w.spawn(eng::Visibility{});
    const eng::Entity plain = w.spawn(eng::ChildOf{hidden});  // a layout row, say
    const eng::Entity text = w.spawn(eng::Visibility{}, eng::ChildOf{plain});
    app.update();
    auto visible = [&](eng::Entity e) { return w.get<eng::InheritedVisibility>(e)->visible; };
    EXPECT_FALSE(visible(text));
    w.insert(plain, eng::ChildOf{shown});
    app.update();
    EXPECT_TRUE(visible(text));
    w.insert(plain, eng::ChildOf{hidden});
    app.update();
    EXPECT_FALSE(visible(text));
}

TEST(Transform, FindByNameMatchesTheExactText) {
    eng::World w;
    w.spawn(eng::Name{"UiCamera2"});
    const eng::Entity cam = w.spawn(eng::Name{"UiCamera"});
    EXPECT_EQ(eng::find_by_name(w, "UiCamera"), cam);
    EXPECT_EQ(eng::find_by_name(w, "uicamera"), std::nullopt);
}
