// The sync between components and bodies looks only at what changed since its last pass: every
// change game code can make, at random frames, must still reach the body in the same frame.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/physics/shortcuts.h"
#include "engine/transform.h"
#include "support/app.h"

namespace {

using eng::Entity;
using eng::RigidBody;

constexpr int kSyncEntities = 200;
constexpr int kSyncFrames = 48;
constexpr int kSyncSubsteps = 4;
constexpr float kSyncSpacing = 12.0f;
constexpr float kSyncPartRadius = 0.4f;
constexpr std::uint32_t kSyncOtherLayer = 4;

// What game code does to an entity, each at most once, at a frame of its own.
enum SyncChange : int {
    DoKind, DoShape, DoMass, DoFriction, DoRestitution, DoGravityScale, DoLocked, DoDamping, DoLayers, DoSensor, DoCcd,
    DoDisable, DoSleep, DoMove, DoTurn, DoPush, DoSpin, DoAddPart, DoRemovePart, DoRemoveSettings, DoRemoveKind,
    DoDespawn, kSyncChanges
};

struct SyncSubject {
    Entity e;
    std::array<int, kSyncChanges> at{};  // the frame of each change, -1 for none
    Entity part{};
};

struct SyncApp : test::HeadlessApp {
    SyncApp() : HeadlessApp(eng::Duration(15'625'000)) {
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        insert_resource(eng::SubstepCount{kSyncSubsteps});
    }
    eng::PhysicsWorld& physics() { return *world().resource_mut<eng::PhysicsWorld>(); }
};

float sync_sphere_radius(const eng::Collider& c) { return std::cbrt(c.volume() * 3.0f / (4.0f * float(M_PI))); }

struct SyncBall {
    Entity entity;
    glm::vec3 centre;
    float radius;
};

// Which ball a ray straight down the column at `x, z` meets first, and how far below `top` its
// surface lies there; none where the column grazes a ball, which rays see to a few millimetres.
std::optional<std::pair<Entity, float>> first_ball_under(const std::vector<SyncBall>& balls, glm::vec2 column, float top) {
    std::optional<std::pair<Entity, float>> best;
    for (const SyncBall& b : balls) {
        const float d = glm::distance(column, glm::vec2(b.centre.x, b.centre.z));
        if (std::abs(d - b.radius) < 0.15f) return std::nullopt;
        if (d >= b.radius) continue;
        const float surface = b.centre.y + std::sqrt(b.radius * b.radius - d * d);
        if (!best || top - surface < best->second) best = std::pair{b.entity, top - surface};
    }
    return best;
}

// The body an entity's components ask for: there, of their kind, where they place it, moving as
// they say, with their shape and parts, seen by rays in their layers unless they take it out.
void expect_body_follows_components(SyncApp& app, const SyncSubject& s, const std::string& at) {
    eng::World& w = app.world();
    eng::PhysicsWorld& pw = app.physics();
    const Entity e = s.e;
    const eng::BodyId id = pw.find(e);
    ASSERT_TRUE(id.valid()) << at;
    const RigidBody kind = w.has<RigidBody>(e) ? *w.get<RigidBody>(e) : RigidBody::Static;
    const eng::MassProperties mp = pw.mass_properties(id);
    EXPECT_EQ(mp.inverse_mass > 0.0f, kind == RigidBody::Dynamic) << at;
    if (const eng::Mass* m = w.get<eng::Mass>(e)) {
        EXPECT_NEAR(mp.mass, m->value, 1e-4f * m->value) << at;
    }
    EXPECT_EQ(w.get<eng::MassProperties>(e)->mass, mp.mass) << at;

    const glm::vec3 p = pw.position(id);
    const glm::quat q = pw.rotation(id);
    EXPECT_LT(glm::distance(p, w.get<eng::Position>(e)->value), 1e-4f) << at;
    EXPECT_GT(std::abs(glm::dot(q, glm::normalize(w.get<eng::Rotation>(e)->value))), 1.0f - 1e-5f) << at;
    EXPECT_LT(glm::distance(p, w.get<eng::Transform>(e)->translation), 1e-4f) << at;
    if (kind != RigidBody::Static) {
        ASSERT_NE(w.get<eng::LinearVelocity>(e), nullptr) << at;
        EXPECT_LT(glm::distance(pw.linear_velocity(id), w.get<eng::LinearVelocity>(e)->value), 1e-5f) << at;
        EXPECT_LT(glm::distance(pw.angular_velocity(id), w.get<eng::AngularVelocity>(e)->value), 1e-5f) << at;
    }
    const bool off = w.has<eng::RigidBodyDisabled>(e);
    if (kind == RigidBody::Dynamic && !off) {
        EXPECT_EQ(pw.is_sleeping(id), w.has<eng::Sleeping>(e)) << at;
    }
    if (kind != RigidBody::Dynamic) {
        EXPECT_FALSE(w.has<eng::Sleeping>(e)) << at;
    }

    // A collider under a body is a part of it; under an entity of no kind, a static body of its own.
    std::vector<SyncBall> balls{{e, p, sync_sphere_radius(*w.get<eng::Collider>(e))}};
    const bool has_part = w.alive(s.part) && w.has<eng::Collider>(s.part);
    if (has_part) {
        EXPECT_EQ(pw.find(s.part).valid(), !w.has<RigidBody>(e)) << at;
    }
    if (has_part && w.has<RigidBody>(e))
        balls.push_back({s.part, p + q * w.get<eng::Transform>(s.part)->translation, kSyncPartRadius});

    const bool seen = !off && !w.has<eng::Sensor>(e);
    // A collider under an entity of no kind is a body of its own, over this one.
    const std::vector<Entity> others = has_part && !w.has<RigidBody>(e) ? std::vector<Entity>{s.part} : std::vector<Entity>{};
    const std::uint32_t layers = w.has<eng::CollisionLayers>(e) ? w.get<eng::CollisionLayers>(e)->memberships : 1u;
    const glm::vec3 down(0.0f, -1.0f, 0.0f);
    float top = p.y;
    for (const SyncBall& b : balls) top = std::max(top, b.centre.y);
    for (const SyncBall& b : balls) {
        const glm::vec3 from(b.centre.x, top + 30.0f, b.centre.z);
        const std::optional<eng::RayHit> hit = pw.raycast(from, down, 60.0f + top - p.y, eng::QueryFilter{layers, others}, false);
        const auto expected = first_ball_under(balls, {from.x, from.z}, from.y);
        if (!seen) {
            EXPECT_FALSE(hit && hit->body == e) << at << ": not in the simulation, or a sensor";
            continue;
        }
        ASSERT_TRUE(hit.has_value()) << at;
        EXPECT_EQ(hit->body, e) << at;
        const std::optional<eng::RayHit> other = pw.raycast(from, down, 60.0f + top - p.y, eng::QueryFilter{~layers, others}, false);
        EXPECT_FALSE(other && other->body == e) << at << ": outside its layers";
        if (!expected) continue;
        EXPECT_EQ(hit->entity, expected->first) << at;
        EXPECT_NEAR(hit->distance, expected->second, 5e-3f) << at;
    }
}

// Nothing touches the bodies: a free one speeds up by its gravity, slowed by its damping, along
// the axes it may move on (per substep, as the step spends them).
glm::vec3 free_fall_velocity(const eng::World& w, Entity e, glm::vec3 v, bool linear) {
    const float h = 0.015625f / float(kSyncSubsteps);
    const std::uint8_t bits = w.has<eng::LockedAxes>(e) ? w.get<eng::LockedAxes>(e)->bits : 0;
    const int shift = linear ? 0 : 3;
    const glm::vec3 factor((bits >> shift) & 1 ? 0.0f : 1.0f, (bits >> (shift + 1)) & 1 ? 0.0f : 1.0f,
                           (bits >> (shift + 2)) & 1 ? 0.0f : 1.0f);
    float damping = 0.0f;
    if (linear && w.has<eng::LinearDamping>(e)) damping = w.get<eng::LinearDamping>(e)->value;
    if (!linear && w.has<eng::AngularDamping>(e)) damping = w.get<eng::AngularDamping>(e)->value;
    const float scale = w.has<eng::GravityScale>(e) ? w.get<eng::GravityScale>(e)->value : 1.0f;
    for (int i = 0; i < kSyncSubsteps; ++i) {
        v *= factor;
        if (damping > 0.0f) v /= 1.0f + h * damping;
        if (linear) v += glm::vec3(0.0f, -9.81f * scale * h, 0.0f) * factor;
    }
    return v;
}

void apply_change(SyncApp& app, SyncSubject& s, SyncChange c, std::mt19937& rng) {
    eng::World& w = app.world();
    const Entity e = s.e;
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    switch (c) {
        case DoKind: {
            const RigidBody now = w.has<RigidBody>(e) ? *w.get<RigidBody>(e) : RigidBody::Static;
            w.insert(e, RigidBody((int(now) + 1 + int(rng() % 2)) % 3));
            break;
        }
        case DoShape: w.insert(e, eng::Collider::sphere(0.6f + 0.3f * std::abs(u(rng)))); break;
        case DoMass: w.insert(e, eng::Mass{2.5f}); break;
        case DoFriction: w.insert(e, eng::Friction{0.1f, eng::CombineRule::Min}); break;
        case DoRestitution: w.insert(e, eng::Restitution{0.8f, eng::CombineRule::Max}); break;
        case DoGravityScale: w.insert(e, eng::GravityScale{0.3f}); break;
        case DoLocked: w.insert(e, eng::LockedAxes{std::uint8_t(1u + rng() % 63u)}); break;
        case DoDamping: w.insert(e, eng::LinearDamping{0.6f}, eng::AngularDamping{0.9f}); break;
        case DoLayers: w.insert(e, eng::CollisionLayers{kSyncOtherLayer, 0xFFFFFFFFu}); break;
        case DoSensor: w.insert(e, eng::Sensor{}); break;
        case DoCcd: w.insert(e, eng::SweptCcd{}); break;
        case DoDisable: w.insert(e, eng::RigidBodyDisabled{}); break;
        case DoSleep: w.insert(e, eng::Sleeping{}); break;
        case DoMove: {
            const glm::vec3 p = w.get<eng::Position>(e)->value + glm::vec3(0.5f * u(rng), 0.5f * u(rng), 0.5f * u(rng));
            if (rng() % 2) w.get_mut<eng::Position>(e)->value = p;
            else w.get_mut<eng::Transform>(e)->translation = p;
            break;
        }
        case DoTurn: {
            const glm::quat q = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng) + 1.5f));
            if (rng() % 2) w.get_mut<eng::Rotation>(e)->value = q;
            else w.get_mut<eng::Transform>(e)->rotation = q;
            break;
        }
        case DoPush:
            if (auto* v = w.get_mut<eng::LinearVelocity>(e)) v->value = {0.8f * u(rng), 2.0f * u(rng), 0.8f * u(rng)};
            break;
        case DoSpin:
            if (auto* v = w.get_mut<eng::AngularVelocity>(e)) v->value = {1.5f * u(rng), 1.5f * u(rng), 1.5f * u(rng)};
            break;
        case DoAddPart:
            s.part = w.spawn(eng::Collider::sphere(kSyncPartRadius), eng::Transform::from_xyz(0.0f, 2.0f, 0.0f), eng::ChildOf{e});
            break;
        case DoRemovePart:
            if (!w.alive(s.part)) break;
            if (rng() % 2) w.despawn(s.part);
            else w.remove<eng::Collider>(s.part);
            break;
        case DoRemoveSettings:
            w.remove<eng::Mass, eng::Friction, eng::Restitution, eng::GravityScale, eng::LockedAxes, eng::LinearDamping,
                     eng::AngularDamping, eng::CollisionLayers, eng::Sensor, eng::SweptCcd, eng::RigidBodyDisabled>(e);
            break;
        case DoRemoveKind: w.remove<RigidBody>(e); break;
        case DoDespawn: w.despawn(e); break;
        case kSyncChanges: break;
    }
}

TEST(PhysicsSync, BodiesFollowEveryChangeTheFrameItIsMade) {
    SyncApp app;
    eng::World& w = app.world();
    std::mt19937 rng(20261231u);
    std::vector<SyncSubject> subjects(kSyncEntities);
    for (int i = 0; i < kSyncEntities; ++i) {
        SyncSubject& s = subjects[std::size_t(i)];
        const glm::vec3 at(float(i % 20 + 1) * kSyncSpacing, 0.0f, float(i / 20 + 1) * kSyncSpacing);
        s.e = w.spawn(eng::Collider::sphere(0.5f + 0.1f * float(i % 3)), RigidBody(i % 3), eng::Transform::from_translation(at));
        for (int c = 0; c < kSyncChanges; ++c) s.at[std::size_t(c)] = 1 + int(rng() % (kSyncFrames - 2));
        // Some never come, some come only after what they undo.
        if (rng() % 2) s.at[DoAddPart] = -1;
        if (s.at[DoRemovePart] <= s.at[DoAddPart] && rng() % 2) s.at[DoRemovePart] = s.at[DoAddPart] + 1;
        if (rng() % 3) s.at[DoRemoveKind] = -1;
        // A collider under a body of no kind is a body of its own, whose transform the plugin
        // writes in world terms: not a part to come back to.
        if (s.at[DoRemoveKind] >= 0) s.at[DoAddPart] = -1;
        if (rng() % 10) s.at[DoDespawn] = -1;
    }
    app.update();

    for (int frame = 1; frame < kSyncFrames; ++frame) {
        std::vector<char> quiet(subjects.size(), 1);
        std::vector<glm::vec3> before(subjects.size()), spin(subjects.size());
        std::vector<char> awake(subjects.size(), 0);
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            SyncSubject& s = subjects[i];
            if (!w.alive(s.e)) continue;
            for (int c = 0; c < kSyncChanges; ++c)
                if (s.at[std::size_t(c)] == frame) {
                    apply_change(app, s, SyncChange(c), rng);
                    quiet[i] = 0;
                }
            if (!w.alive(s.e)) continue;
            awake[i] = !w.has<eng::Sleeping>(s.e);
            if (const auto* v = w.get<eng::LinearVelocity>(s.e)) before[i] = v->value;
            if (const auto* v = w.get<eng::AngularVelocity>(s.e)) spin[i] = v->value;
        }
        app.update();
        std::size_t bodies = 0;
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            const SyncSubject& s = subjects[i];
            const std::string at = "entity " + std::to_string(i) + ", frame " + std::to_string(frame);
            if (!w.alive(s.e)) {
                EXPECT_FALSE(app.physics().find(s.e).valid()) << at << ": despawned";
                EXPECT_FALSE(app.physics().find(s.part).valid()) << at << ": its part despawned with it";
                continue;
            }
            ++bodies;
            if (w.alive(s.part) && w.has<eng::Collider>(s.part) && !w.has<RigidBody>(s.e)) ++bodies;
            expect_body_follows_components(app, s, at);
            const bool free = quiet[i] && awake[i] && w.has<RigidBody>(s.e) && *w.get<RigidBody>(s.e) == RigidBody::Dynamic &&
                              !w.has<eng::RigidBodyDisabled>(s.e) && !w.has<eng::Sleeping>(s.e);
            if (!free) continue;
            EXPECT_LT(glm::distance(w.get<eng::LinearVelocity>(s.e)->value, free_fall_velocity(w, s.e, before[i], true)), 1e-4f)
                << at << ": gravity scale, damping and locks as the components say";
            if (!w.alive(s.part)) {
                EXPECT_LT(glm::distance(w.get<eng::AngularVelocity>(s.e)->value, free_fall_velocity(w, s.e, spin[i], false)), 1e-4f)
                    << at;
            }
        }
        EXPECT_EQ(app.physics().body_count(), bodies) << "frame " << frame;
        if (HasFailure()) break;
    }
}


// What the copy of every body into its components leaves, frame by frame: each subject's pose,
// velocities and sleep marker.
using SyncFrames = std::vector<std::vector<float>>;

// A street's worth of bodies dropped on the ground, settling, falling asleep and woken again by
// every change game code makes through components, and by calls on the world itself (a teleport,
// a velocity, an impulse, a sleep, a body taken away behind the plugin's back).
SyncFrames run_resting_street(bool stirred) {
    eng::physics_detail::Shortcuts shortcuts;
    shortcuts.stirred_bodies = stirred;
    const eng::physics_detail::Shortcuts were = eng::physics_detail::shortcuts();
    eng::physics_detail::shortcuts() = shortcuts;
    constexpr int kFrames = 200;
    constexpr int kSubjects = 60;
    SyncApp app;
    eng::World& w = app.world();
    w.spawn(eng::Collider::cuboid(400.0f, 1.0f, 400.0f), eng::Transform::from_xyz(0.0f, -1.0f, 0.0f));
    std::mt19937 rng(20270103u);
    std::vector<SyncSubject> subjects(kSubjects);
    std::vector<int> direct(kSubjects);
    for (int i = 0; i < kSubjects; ++i) {
        SyncSubject& s = subjects[std::size_t(i)];
        const glm::vec3 at(float(i % 10) * 3.0f - 15.0f, 0.6f + 0.4f * float(i % 4), float(i / 10) * 3.0f - 9.0f);
        s.e = w.spawn(eng::Collider::cuboid(1.0f, 1.0f, 1.0f), RigidBody(i % 5 == 4 ? 2 : 1), eng::Transform::from_translation(at));
        // Half come while the bodies fall and settle, half once they have slept.
        for (int c = 0; c < kSyncChanges; ++c)
            s.at[std::size_t(c)] = rng() % 4 ? -1 : int(rng() % 2 ? 1 + rng() % 60 : 150 + rng() % 45);
        s.at[DoAddPart] = s.at[DoRemoveKind] = s.at[DoDespawn] = -1;
        direct[std::size_t(i)] = rng() % 2 ? int(150 + rng() % 45) : int(5 + rng() % 40);
    }
    SyncFrames frames;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            SyncSubject& s = subjects[i];
            for (int c = 0; c < kSyncChanges; ++c)
                if (s.at[std::size_t(c)] == frame) apply_change(app, s, SyncChange(c), rng);
            if (direct[i] != frame) continue;
            eng::PhysicsWorld& pw = app.physics();
            const eng::BodyId id = pw.find(s.e);
            switch (i % 7) {
                case 0: pw.set_position(id, pw.position(id) + glm::vec3(0.3f, 0.2f, 0.0f)); break;
                case 1: pw.set_linear_velocity(id, glm::vec3(0.0f, 2.0f, 0.5f)); break;
                case 2: pw.apply_impulse(id, glm::vec3(1.0f, 3.0f, 0.0f)); break;
                case 3: pw.set_sleeping(id, true); break;
                case 4: pw.set_angular_velocity(id, glm::vec3(0.0f)); break;
                case 5: pw.set_rotation(id, glm::angleAxis(0.4f, glm::vec3(0.0f, 1.0f, 0.0f))); break;
                default: pw.remove_body(id); break;
            }
        }
        app.update();
        std::vector<float>& row = frames.emplace_back();
        for (const SyncSubject& s : subjects) {
            const auto* p = w.get<eng::Position>(s.e);
            const auto* r = w.get<eng::Rotation>(s.e);
            const auto* v = w.get<eng::LinearVelocity>(s.e);
            const auto* av = w.get<eng::AngularVelocity>(s.e);
            for (float x : {p ? p->value.x : -1.0f, p ? p->value.y : -1.0f, p ? p->value.z : -1.0f, r ? r->value.w : -1.0f,
                            r ? r->value.x : -1.0f, r ? r->value.y : -1.0f, r ? r->value.z : -1.0f, v ? v->value.x : -1.0f,
                            v ? v->value.y : -1.0f, v ? v->value.z : -1.0f, av ? av->value.x : -1.0f,
                            av ? av->value.y : -1.0f, av ? av->value.z : -1.0f, w.has<eng::Sleeping>(s.e) ? 1.0f : 0.0f})
                row.push_back(x);
        }
    }
    eng::physics_detail::shortcuts() = were;
    return frames;
}

// Only the bodies the step or a setter stirred are copied into their components, not the
// resting ones: the components come out as a copy of every body leaves them, to the bit.
TEST(PhysicsSync, StirredBodiesAloneCopyAsEveryBodyWould) {
    const SyncFrames stirred = run_resting_street(true);
    const SyncFrames every = run_resting_street(false);
    ASSERT_EQ(stirred.size(), every.size());
    std::size_t asleep = 0;
    for (std::size_t f = 0; f < stirred.size(); ++f) {
        ASSERT_EQ(stirred[f], every[f]) << "frame " << f;
        for (std::size_t k = 13; k < stirred[f].size(); k += 14) asleep += stirred[f][k] > 0.0f;
    }
    EXPECT_GT(asleep, 1000u) << "the bodies should rest and fall asleep between the changes";
}

}  // namespace

namespace {

// A body's size written through its transform at one frame, while it moves or rests.
struct ScaledCase {
    const char* name;
    RigidBody kind;
    glm::vec3 velocity;  // given as it is made
    bool under_parent;   // a child of a plain entity, whose own scale is the one written
    glm::vec3 scale;     // written at frame kScaledAt
};

constexpr int kScaledFrames = 90;
constexpr int kScaledAt = 30;

const ScaledCase kScaledCases[] = {
    {"falling box grows", RigidBody::Dynamic, glm::vec3(0.0f), false, glm::vec3(2.0f)},
    {"sliding box stretches", RigidBody::Dynamic, glm::vec3(3.0f, 0.0f, 0.0f), false, glm::vec3(1.0f, 2.5f, 3.0f)},
    {"kinematic box shrinks", RigidBody::Kinematic, glm::vec3(0.0f, 0.0f, 1.5f), false, glm::vec3(0.5f)},
    {"resting box grows", RigidBody::Static, glm::vec3(0.0f), false, glm::vec3(1.5f)},
    {"box under a parent grows", RigidBody::Dynamic, glm::vec3(0.0f), true, glm::vec3(2.0f)},
};

// Each case's pose, velocities and mass, frame by frame, and a box dropped beside it that meets it.
SyncFrames run_scaled(const ScaledCase& c, bool placed) {
    eng::physics_detail::Shortcuts shortcuts;
    shortcuts.placed_bodies = placed;
    const eng::physics_detail::Shortcuts were = eng::physics_detail::shortcuts();
    eng::physics_detail::shortcuts() = shortcuts;
    SyncApp app;
    eng::World& w = app.world();
    w.spawn(eng::Collider::cuboid(100.0f, 1.0f, 100.0f), eng::Transform::from_xyz(0.0f, -1.0f, 0.0f));
    const Entity parent = c.under_parent ? w.spawn(eng::Transform::from_xyz(0.0f, 0.0f, 0.0f)) : Entity{};
    const Entity e = w.spawn(eng::Collider::cuboid(1.0f, 1.0f, 1.0f), c.kind, eng::Transform::from_xyz(0.0f, 1.2f, 0.0f));
    if (c.kind != RigidBody::Static) w.insert(e, eng::LinearVelocity{c.velocity});
    if (c.under_parent) w.insert(e, eng::ChildOf{parent});
    const Entity other = w.spawn(eng::Collider::cuboid(0.5f, 0.5f, 0.5f), RigidBody::Dynamic,
                                 eng::Transform::from_xyz(0.9f, 4.0f, 0.0f));
    SyncFrames frames;
    for (int frame = 0; frame < kScaledFrames; ++frame) {
        if (frame == kScaledAt) w.get_mut<eng::Transform>(c.under_parent ? parent : e)->scale = c.scale;
        app.update();
        std::vector<float>& row = frames.emplace_back();
        for (const Entity x : {e, other}) {
            const glm::vec3 p = w.get<eng::Position>(x)->value;
            const glm::quat r = w.get<eng::Rotation>(x)->value;
            const auto* v = w.get<eng::LinearVelocity>(x);
            const glm::vec3 lin = v ? v->value : glm::vec3(-1.0f);
            const auto* m = w.get<eng::MassProperties>(x);
            for (float f : {p.x, p.y, p.z, r.w, r.x, r.y, r.z, lin.x, lin.y, lin.z, m ? m->mass : -1.0f})
                row.push_back(f);
        }
        const eng::BodyId id = app.physics().find(e);
        const std::optional<eng::RayHit> top =
            app.physics().raycast(app.physics().position(id) + glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), 20.0f,
                                  eng::QueryFilter{1u, {other}}, false);
        row.push_back(top ? top->distance : -1.0f);
    }
    eng::physics_detail::shortcuts() = were;
    return frames;
}

// Bodies whose transforms changed only as their own step moved them are not handed their settings
// again; a size written through a transform, a body's own or its parent's, still reaches the body
// as it would through the full pass, to the bit, whether the body moves or rests.
TEST(PhysicsSync, PlacedBodiesTakeANewSizeAsTheFullPassWould) {
    for (const ScaledCase& c : kScaledCases) {
        SCOPED_TRACE(c.name);
        const SyncFrames passed = run_scaled(c, true);
        const SyncFrames full = run_scaled(c, false);
        ASSERT_EQ(passed.size(), full.size());
        for (std::size_t f = 0; f < passed.size(); ++f)
            if (passed[f] != full[f]) {
                ADD_FAILURE() << "frame " << f << " differs";
                break;
            }
        // The full pass did take the size: a ray from above the box's centre meets its top elsewhere.
        const std::size_t ray = full.front().size() - 1;
        EXPECT_NE(full[kScaledAt - 1][ray], full[kScaledAt + 1][ray]);
    }
}

}  // namespace
