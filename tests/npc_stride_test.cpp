// Striding walkers: bodies that skip the static world and float, moved each fixed step by
// capsule casts. On real physics at the game's 64 Hz: they keep to the ground over kerbs and
// slopes, never pass walls, and whatever stops them walking gives them back to the simulation.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "congaline_state/congaline_state.h"
#include "crime_state/crime_state.h"
#include "engine/physics.h"
#include "engine/physics/fixed_epoch.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "glitches_state/glitches_state.h"
#include "happenings_state/happenings_state.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "npc/stride.h"
#include "npc/reactions.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "support/allocations.h"
#include "support/app.h"
#include "support/person.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;

constexpr eng::Duration kFrameStep{15'625'000};  // one fixed step a frame
constexpr int kHz = 64;
constexpr float kCentre = 0.83f;  // the capsule's centre above the feet

// The way a test walker walks, as the walking system would set it every frame.
struct Heading {
    glm::vec2 velocity{0.0f};
};

void keep_heading(eng::Query<const Heading&, eng::LinearVelocity&> walkers) {
    walkers.each([](const Heading& h, eng::LinearVelocity& v) {
        v.value.x = h.velocity.x;
        v.value.z = h.velocity.y;
    });
}

struct StrideWorld : test::HeadlessApp {
    StrideWorld() : HeadlessApp(kFrameStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        add_systems(eng::Update, eng::systems<keep_heading>());
        add_systems(eng::FixedUpdate, eng::systems<npc::stride_walkers>());
    }
    Entity block(glm::vec3 centre, glm::vec3 size, glm::quat turn = glm::quat(1, 0, 0, 0)) {
        return world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Static,
                             eng::Transform{centre, turn});
    }
    // A ground whose top lies at y = 0.
    void floor() { block({0, -0.5f, 0}, {200, 1, 200}); }
    // The player standing `away` off along z: far enough off, walkers sweep two steps at a time.
    void player_at(float away) {
        const glm::vec3 p(0.0f, 0.0f, away);
        player::PlayerState state;
        state.body = world().spawn(eng::Transform::from_translation(p),
                                   eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)});
        world().insert_resource(state);
    }
    Entity walker(glm::vec3 feet, glm::vec2 heading = glm::vec2(0.0f)) {
        const test::Person person = test::spawn_person(world(), feet + glm::vec3(0, kCentre, 0));
        world().insert(person.root, npc::Pedestrian{}, Heading{heading});
        return person.root;
    }
    glm::vec3 at(Entity e) { return world().get<eng::Position>(e)->value; }
    bool striding(Entity e) {
        const eng::PhysicsWorld& pw = *world().resource<eng::PhysicsWorld>();
        const bool marked = world().get<npc::Striding>(e) && world().get<eng::SkipStaticPairs>(e);
        EXPECT_EQ(marked, pw.skips_static_pairs(pw.find(e))) << "the marker and the body disagree";
        return marked;
    }
    float gravity_scale(Entity e) {
        const eng::GravityScale* gs = world().get<eng::GravityScale>(e);
        return gs ? gs->value : 1.0f;
    }
};

// Each case with the player near the walker and far off.
template <typename Case>
std::vector<std::pair<Case, float>> cases_near_and_far(const std::vector<Case>& cases) {
    std::vector<std::pair<Case, float>> out;
    for (const Case& c : cases)
        for (const float player : {5.0f, 300.0f}) out.emplace_back(c, player);
    return out;
}

TEST(PedestrianStride, KeepsToTheGroundOverKerbsAndSlopes) {
    struct Case {
        std::string name;
        std::function<void(StrideWorld&)> build;
        glm::vec3 start;                        // feet
        std::function<float(float x)> ground;  // height under x
        float edge;                             // where the ground bends or steps
        float end_x;                            // it gets at least this far in 3 s
    };
    const float slope = std::tan(glm::radians(12.0f));
    const std::vector<Case> cases{
        {"flat", [](StrideWorld&) {}, {0, 0, 0}, [](float) { return 0.0f; }, 1e9f, 4.5f},
        {"up a kerb", [](StrideWorld& w) { w.block({6, 0.1f, 0}, {8, 0.2f, 8}); }, {0, 0, 0},
         [](float x) { return x > 2.0f ? 0.2f : 0.0f; }, 2.0f, 4.5f},
        {"down a kerb", [](StrideWorld& w) { w.block({-3, 0.15f, 0}, {6, 0.3f, 8}); }, {-1, 0.3f, 0},
         [](float x) { return x < 0.0f ? 0.3f : 0.0f; }, 0.0f, 3.5f},
        // A ramp from x = 0 up; its top face passes through the origin.
        {"up a slope",
         [](StrideWorld& w) {
             const glm::quat tilt = glm::angleAxis(glm::radians(12.0f), glm::vec3(0, 0, 1));
             w.block(tilt * glm::vec3(10, -0.5f, 0), {20, 1, 8}, tilt);
         },
         {-1, 0, 0}, [slope](float x) { return std::max(x, 0.0f) * slope; }, 0.0f, 3.0f},
    };
    for (const auto& [c, player] : cases_near_and_far(cases)) {
        SCOPED_TRACE(c.name + (player > 100.0f ? ", far from the player" : ", near the player"));
        StrideWorld app;
        app.player_at(player);
        app.floor();
        c.build(app);
        const Entity e = app.walker(c.start, glm::vec2(1.7f, 0.0f));
        app.frames(4);
        ASSERT_TRUE(app.striding(e));
        EXPECT_EQ(app.gravity_scale(e), 0.0f);
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 3 * kHz; ++i) {
            app.frames(1);
            const glm::vec3 p = app.at(e);
            // Over an edge the round capsule rides the corner for a few steps; elsewhere, the ground.
            if (std::abs(p.x - c.edge) < 0.6f) continue;
            const float over = p.y - kCentre - c.ground(p.x);
            lowest = std::min(lowest, over);
            highest = std::max(highest, over);
        }
        EXPECT_TRUE(app.striding(e)) << "it stopped striding on the way";
        EXPECT_GT(app.at(e).x, c.end_x);
        EXPECT_GT(lowest, -0.03f) << "sank into the ground";
        EXPECT_LT(highest, 0.06f) << "floated off the ground";
        // Its body makes no pairs with the world it walks on.
        EXPECT_TRUE(app.world().resource<eng::PhysicsWorld>()->colliding_with(e).empty());
    }
}

TEST(PedestrianStride, SlidesAlongWallsAndNeverPassesThem) {
    struct Case {
        std::string name;
        glm::vec2 heading;
        glm::vec3 wall_size;  // centred at x = 2
        bool slides;          // moves on along z
        float start_x = 0.0f;
    };
    const float touching = 2.0f - 0.5f - 0.33f;
    const std::vector<Case> cases{Case{"straight at a building", {1.7f, 0.0f}, {1, 6, 20}, false},
                                  Case{"aslant along a building", {1.2f, 1.2f}, {1, 6, 20}, true},
                                  // A cast that starts touching meets the wall at once, however it turns.
                                  Case{"aslant along a building it leans on", {1.2f, 1.2f}, {1, 6, 20}, true, touching},
                                  Case{"nearly along a building it leans on", {0.2f, 1.7f}, {1, 6, 20}, true, touching},
                                  Case{"running at a thin fence", {5.5f, 0.0f}, {0.05f, 1.2f, 20}, false},
                                  Case{"at a step too high to climb", {1.7f, 0.0f}, {1, 0.5f, 20}, false}};
    for (const auto& [c, player] : cases_near_and_far(cases)) {
        SCOPED_TRACE(c.name + (player > 100.0f ? ", far from the player" : ", near the player"));
        StrideWorld app;
        app.player_at(player);
        app.floor();
        app.block({2, c.wall_size.y / 2, 0}, c.wall_size);
        const Entity e = app.walker({c.start_x, 0, 0}, c.heading);
        for (int i = 0; i < 3 * kHz; ++i) {
            app.frames(1);
            ASSERT_LT(app.at(e).x, 2.0f - c.wall_size.x / 2 - 0.33f + 0.02f) << "inside the wall at frame " << i;
        }
        EXPECT_TRUE(app.striding(e));
        EXPECT_NEAR(app.at(e).y, kCentre, 0.03f);
        if (c.slides)
            EXPECT_GT(app.at(e).z, 2.5f);
        else
            EXPECT_NEAR(app.at(e).z, 0.0f, 0.01f);
    }
}

TEST(PedestrianStride, EveryWayOutOfWalkingGivesTheBodyBack) {
    struct Case {
        std::string name;
        std::function<void(StrideWorld&, Entity)> act;
    };
    const std::vector<Case> cases{
        {"knocked over",
         [](StrideWorld& w, Entity e) {
             eng::CommandQueue queue;
             eng::Commands commands(w.world(), queue);
             characters::push_ragdoll(commands, e, {3, 4, 0}, 2.0f);
             queue.apply(w.world());
         }},
        {"made an officer", [](StrideWorld& w, Entity e) { w.world().insert(e, police::Officer{}); }},
        {"starts a fight", [](StrideWorld& w, Entity e) { w.world().insert(e, brawl::Brawler{}); }},
        {"snatches a bag", [](StrideWorld& w, Entity e) { w.world().insert(e, crime::Thief{}); }},
        {"joins the conga", [](StrideWorld& w, Entity e) { w.world().insert(e, congaline::Conger{}); }},
        {"dances in the parade", [](StrideWorld& w, Entity e) { w.world().insert(e, carnaval::Reveller{}); }},
        {"runs the marathon", [](StrideWorld& w, Entity e) { w.world().insert(e, happenings::Runner{}); }},
        {"flies on whirling arms", [](StrideWorld& w, Entity e) { w.world().insert(e, glitches::Helicopter{}); }},
        {"is no pedestrian any more", [](StrideWorld& w, Entity e) { w.world().remove<npc::Pedestrian>(e); }},
        // A whirlwind or a beam blends the velocity of loose bodies, a little each frame.
        {"lifted by a whirl", [](StrideWorld& w, Entity e) { w.world().get_mut<eng::LinearVelocity>(e)->value.y += 0.5f; }},
        {"pushed by a force",
         [](StrideWorld& w, Entity e) {
             eng::ExternalForces f;
             f.apply_impulse({0, 400, 0});
             w.world().insert(e, f);
         }},
        {"walks off a ledge", [](StrideWorld& w, Entity e) { w.world().get_mut<Heading>(e)->velocity = {3.0f, 0.0f}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrideWorld app;
        // A platform 2 m up with its edge at x = 1, over a floor far below.
        app.block({-9, 1, 0}, {20, 2, 20});
        app.block({0, -10.5f, 0}, {200, 1, 200});
        const Entity e = app.walker({0, 2, 0});
        app.frames(4);
        ASSERT_TRUE(app.striding(e));
        c.act(app, e);
        int frames = 0;
        while (app.striding(e) && frames < kHz) {
            app.frames(1);
            ++frames;
        }
        EXPECT_FALSE(app.striding(e));
        EXPECT_EQ(app.world().get<npc::Striding>(e), nullptr);
        EXPECT_EQ(app.world().get<eng::SkipStaticPairs>(e), nullptr);
        EXPECT_EQ(app.gravity_scale(e), 1.5f);
    }
}

TEST(PedestrianStride, StridesAgainOnceBackOnItsFeet) {
    StrideWorld app;
    app.floor();
    const Entity e = app.walker({0, 0, 0});
    app.frames(4);
    ASSERT_TRUE(app.striding(e));
    app.world().get_mut<eng::LinearVelocity>(e)->value.y = 4.0f;  // thrown up
    app.frames(2);
    ASSERT_FALSE(app.striding(e));
    EXPECT_GT(app.at(e).y, kCentre + 0.05f);
    app.frames(kHz);  // lands under gravity, on the floor
    EXPECT_TRUE(app.striding(e));
    EXPECT_NEAR(app.at(e).y, kCentre, 0.03f);
}

// Whether anything but its own body stands where a walker's capsule would be, just off the ground.
bool stands_in_something(const eng::PhysicsWorld& pw, Entity e, glm::vec3 centre) {
    std::vector<eng::OverlapHit> hits;
    pw.overlap_capsule(0.33f, 1.0f, centre + glm::vec3(0, 0.05f, 0), glm::quat(1, 0, 0, 0), eng::QueryFilter{0xFFFFFFFFu, {e}},
                       hits);
    return !hits.empty();
}

// Each of `rays` answered in `hits` as the world answers it cast alone, to the bit.
namespace {

void expect_answers_as_alone(const eng::PhysicsWorld& pw, const eng::QueryFilter& filter, std::span<const eng::Ray> rays,
                             std::span<const std::optional<eng::RayHit>> hits) {
    ASSERT_EQ(hits.size(), rays.size());
    for (std::size_t i = 0; i < rays.size(); ++i) {
        SCOPED_TRACE(i);
        const std::optional<eng::RayHit> alone =
            pw.raycast(rays[i].origin, rays[i].direction, rays[i].max_distance, filter, true);
        ASSERT_EQ(hits[i].has_value(), alone.has_value());
        if (!alone) continue;
        EXPECT_EQ(hits[i]->entity, alone->entity);
        EXPECT_EQ(hits[i]->distance, alone->distance);
        EXPECT_EQ(hits[i]->point, alone->point);
        EXPECT_EQ(hits[i]->normal, alone->normal);
    }
}

}  // namespace

TEST(PedestrianStride, ABatchedRayHitsWhatItWouldHitAlone) {
    StrideWorld app;
    app.floor();
    app.block({-9, 1, 30}, {20, 2, 20});       // a platform 2 m up, its edge at x = 1
    app.block({0, 3.2f, -30}, {8, 0.4f, 8});   // a bridge's deck over the floor, 3 to 3.4 m up
    app.block({20, 0.5f, 0}, {2, 1, 2});       // a crate
    const glm::quat tilt = glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 0, 1));
    app.block(glm::vec3(-20, 0, 0) + tilt * glm::vec3(0, -0.5f, 0), {6, 1, 6}, tilt);  // a ramp through (-20, 0, 0)
    app.frames(1);
    const glm::vec3 down(0, -1, 0);
    struct Case {
        std::string name;
        eng::Ray ray;
    };
    const std::vector<Case> cases{
        {"on the floor", {{3, kCentre, 3}, down, 1.33f}},
        {"its neighbour on the floor", {{4, kCentre, 2}, down, 1.33f}},
        {"on the platform", {{0, 2 + kCentre, 30}, down, 1.33f}},
        {"just past the ledge: the floor is too far down", {{1.05f, 2 + kCentre, 30}, down, 1.33f}},
        {"on the ledge's very edge", {{1.0f, 2 + kCentre, 30}, down, 1.33f}},
        {"under the bridge", {{1, kCentre, -30}, down, 1.33f}},
        {"on the bridge", {{1, 3.4f + kCentre, -30}, down, 1.33f}},
        {"just beside the bridge", {{4.01f, kCentre, -30}, down, 1.33f}},
        {"starting inside the crate", {{20, 0.5f, 0}, down, 1.33f}},
        {"on the crate", {{20.5f, 1 + kCentre, 0.5f}, down, 1.33f}},
        {"on the ramp", {{-19, 0.5f + kCentre, 0}, down, 1.33f}},
        {"at a kerb's height into the crate", {{17, 0.46f, 0}, {1, 0, 0}, 1.5f}},
        {"at a kerb's height along the crate", {{17, 0.46f, 1.0f}, {1, 0, 0}, 6}},
        {"under the bridge towards its side", {{0, 0.46f, -30}, {0, 0, 1}, 5}},
        {"a ray of no length", {{3, kCentre, 3}, down, 0}},
    };
    const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
    const eng::QueryFilter filter{~(4u | 8u), {}};
    npc::NeighbourhoodRays batched;
    // Backwards, so the batches are not simply the order given.
    std::vector<eng::Ray> rays;
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) rays.push_back(it->ray);
    batched.rays = rays;
    npc::cast_by_neighbourhood(pw, filter, {}, batched);
    expect_answers_as_alone(pw, filter, rays, batched.hits);
    // The cases say what they claim.
    EXPECT_FALSE(batched.hits[cases.size() - 1 - 3].has_value()) << "past the ledge";
    EXPECT_NEAR(batched.hits[cases.size() - 1 - 5]->point.y, 0.0f, 0.01f) << "under the bridge it finds the floor";
    EXPECT_EQ(batched.hits[cases.size() - 1 - 8]->distance, 0.0f) << "inside the crate";
}

// Walkers reach new neighbourhoods all through play: the kept worlds round them, more than are
// kept at once, take their room at the first cast.
TEST(PedestrianStride, RaysInNeighbourhoodsNeverMetBeforeAskForNoMemory) {
    StrideWorld app;
    app.floor();
    app.frames(1);
    const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
    const eng::QueryFilter filter{~(4u | 8u), {}};
    npc::NeighbourhoodRays r;
    std::vector<eng::MovingBody> movers;
    // 400 rays: four to a neighbourhood at first, then each in one never met before.
    const auto cast_grid = [&](glm::vec2 from, float apart) {
        r.rays.clear();
        for (int i = 0; i < 20; ++i)
            for (int k = 0; k < 20; ++k)
                r.rays.push_back({{from.x + apart * i, kCentre, from.y + apart * k}, {0, -1, 0}, 1.33f});
        npc::cast_by_neighbourhood(pw, filter, movers, r);
    };
    cast_grid({-79.5f, -79.5f}, 4.0f);
    const std::uint64_t before = test::heap_allocations();
    cast_grid({-79.5f, -79.5f}, 8.0f);
    cast_grid({80.5f, -79.5f}, 8.0f);
    EXPECT_EQ(test::heap_allocations(), before);
    EXPECT_TRUE(r.hits.front().has_value()) << "the floor under the first ray";
    EXPECT_FALSE(r.hits.back().has_value()) << "past the floor's edge";
}

TEST(PedestrianStride, RaysAmongTheKeptWorldAnswerAsFreshOnesWhateverCameOrWent) {
    StrideWorld app;
    app.floor();
    app.frames(1);
    const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
    const eng::QueryFilter filter{~(4u | 8u), {}};
    const glm::vec3 down(0, -1, 0);
    npc::NeighbourhoodRays kept;
    const std::vector<eng::Ray> rays{
        {{3, kCentre, 3}, down, 1.33f},       // ground where the crate comes
        {{4.5f, kCentre, 2}, down, 1.33f},    // its neighbour, beside it
        {{1, 0.46f, 3}, {1, 0, 0}, 1.5f},     // at a kerb's height towards the crate
        {{-6, 0.46f, 0}, {0, 0, 1}, 1.5f},    // across where the lift comes
        {{40, kCentre, 40}, down, 1.33f},     // another neighbourhood
    };
    std::vector<eng::MovingBody> movers;
    const auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        pw.moving_bodies(movers);
        kept.rays = rays;
        npc::cast_by_neighbourhood(pw, filter, movers, kept);
        expect_answers_as_alone(pw, filter, rays, kept.hits);
    };
    check("the floor alone");
    const std::uint64_t first = kept.kept_rays;
    check("the floor again");
    EXPECT_EQ(kept.kept_rays, first + rays.size()) << "the world kept round them was not used";

    const Entity crate = app.block({3, 0.2f, 3}, {1, 0.4f, 1});
    app.frames(1);
    check("a crate put down");
    EXPECT_NEAR(kept.hits[0]->point.y, 0.4f, 1e-4f) << "the crate is not under the ray";
    app.frames(4);
    check("the crate settled");
    app.world().get_mut<eng::Transform>(crate)->translation = {3.8f, 0.2f, 3};
    app.frames(1);
    check("the crate moved");
    app.world().despawn(crate);
    app.frames(1);
    check("the crate gone");
    EXPECT_NEAR(kept.hits[0]->point.y, 0.0f, 1e-4f);

    // A lift moving by itself: the kept world knows nothing of it, the rays near it are cast afresh.
    const glm::vec3 p(-6, 0.5f, 2.2f);
    app.world().spawn(eng::Collider::cuboid(1, 1, 1), eng::RigidBody::Kinematic, eng::Transform::from_translation(p),
                      eng::Position{p}, eng::Rotation{}, eng::LinearVelocity{{0, 0, -1}}, eng::AngularVelocity{});
    bool crossed = false;
    for (int i = 0; i < 80; ++i) {
        app.frames(1);
        check("the lift at step " + std::to_string(i));
        crossed = crossed || kept.hits[3].has_value();
    }
    EXPECT_TRUE(crossed) << "the lift never crossed the ray";
}

// A static body changed far off leaves the kept worlds elsewhere as they were; one changed
// among what a world holds, or moved out of it, has it gathered again.
TEST(PedestrianStride, AKeptWorldIsGatheredAgainOnlyWhenAChangeReachesIt) {
    StrideWorld app;
    app.floor();
    app.frames(1);
    const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
    const eng::QueryFilter filter{~(4u | 8u), {}};
    const glm::vec3 down(0, -1, 0);
    npc::NeighbourhoodRays kept;
    const std::vector<eng::Ray> rays{
        {{3, kCentre, 3}, down, 1.33f},    // ground where the crate comes
        {{1, 0.46f, 3}, {1, 0, 0}, 1.5f},  // at a kerb's height towards it
        {{40, kCentre, 40}, down, 1.33f},  // another neighbourhood
    };
    const auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        kept.rays = rays;
        npc::cast_by_neighbourhood(pw, filter, {}, kept);
        expect_answers_as_alone(pw, filter, rays, kept.hits);
    };
    check("the floor alone");
    const std::uint64_t first = kept.gathered;
    ASSERT_EQ(first, 2u) << "a world for each neighbourhood";
    struct Step {
        std::string name;
        std::function<void()> change;
        std::uint64_t gathered;  // again, since the last step
    };
    Entity crate{}, far_crate{};
    const std::vector<Step> steps{
        {"a crate put down far off", [&] { far_crate = app.block({-60, 0.2f, -60}, {1, 0.4f, 1}); }, 0},
        {"it moved, still far off", [&] { app.world().get_mut<eng::Transform>(far_crate)->translation = {-70, 0.2f, -60}; }, 0},
        {"a crate put down under the ray", [&] { crate = app.block({3, 0.2f, 3}, {1, 0.4f, 1}); }, 1},
        {"the far one gone", [&] { app.world().despawn(far_crate); }, 0},
        {"the crate carried off, far away", [&] { app.world().get_mut<eng::Transform>(crate)->translation = {-60, 0.2f, 60}; }, 1},
        {"it came back", [&] { app.world().get_mut<eng::Transform>(crate)->translation = {3, 0.2f, 3}; }, 1},
        {"it went for good", [&] { app.world().despawn(crate); }, 1},
    };
    for (const Step& step : steps) {
        const std::uint64_t before = kept.gathered;
        step.change();
        app.frames(1);
        check(step.name + ", at once");
        // A moved leaf takes its settled place a few steps on: looked at again then.
        app.frames(4);
        check(step.name + ", settled");
        EXPECT_LE(kept.gathered - before, 2 * step.gathered) << step.name;
        if (step.gathered == 0) EXPECT_EQ(kept.gathered, before) << step.name;
        else EXPECT_GE(kept.gathered - before, step.gathered) << step.name;
    }
}

TEST(PedestrianStride, AFarWalkerLetsItsBodyGoAndTakesItBackBeforeAnythingMeetsIt) {
    struct Case {
        std::string name;
        std::function<void(StrideWorld&, Entity walker)> come;  // something coming near
        bool crate_on_it;  // a crate dropped where the walker is: the body comes back beside it
    };
    const std::vector<Case> cases{
        {"the player walks up", [](StrideWorld& w, Entity e) { w.player_at(w.at(e).z + 10.0f); }, false},
        {"a crate slides at it",
         [](StrideWorld& w, Entity e) {
             const glm::vec3 p = w.at(e) + glm::vec3(12, 0, 0);
             w.world().spawn(eng::Collider::cuboid(1, 1, 1), eng::RigidBody::Dynamic, eng::Transform::from_translation(p),
                             eng::Position{p}, eng::Rotation{}, eng::LinearVelocity{{-6, 0, 0}}, eng::AngularVelocity{});
         },
         false},
        {"a crate dropped where it walks",
         [](StrideWorld& w, Entity e) {
             const glm::vec3 p = w.at(e) + glm::vec3(0.3f, 0.5f - kCentre, -0.3f);
             w.world().spawn(eng::Collider::cuboid(1, 1, 1), eng::RigidBody::Dynamic, eng::Transform::from_translation(p),
                             eng::Position{p}, eng::Rotation{}, eng::LinearVelocity{}, eng::AngularVelocity{});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrideWorld app;
        app.player_at(300.0f);
        app.floor();
        const Entity e = app.walker({0, 0, 0}, glm::vec2(0.0f, -1.0f));
        const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
        bool bodiless = false;
        for (int i = 0; i < kHz && !bodiless; ++i) {
            app.frames(1);
            bodiless = pw.is_disabled(pw.find(e));
        }
        ASSERT_TRUE(bodiless) << "a walker far off in the open keeps its body";
        ASSERT_TRUE(app.striding(e));
        app.frames(kHz / 2);
        ASSERT_TRUE(pw.is_disabled(pw.find(e)));
        EXPECT_NEAR(app.at(e).y, kCentre, 0.01f) << "walks on the floor without its body";
        EXPECT_LT(app.at(e).z, -1.0f) << "walks on without its body";
        c.come(app, e);
        bool back = false;
        for (int i = 0; i < 2 * kHz && !back; ++i) {
            app.frames(1);
            back = !pw.is_disabled(pw.find(e));
            if (back) {
                EXPECT_FALSE(stands_in_something(pw, e, app.at(e))) << "took its body back inside something";
                EXPECT_TRUE(app.striding(e));
            }
        }
        ASSERT_TRUE(back) << "never took its body back";
        // Whatever came has not met it yet: no contact, it strides on.
        app.frames(1);
        if (!c.crate_on_it) {
            EXPECT_TRUE(pw.colliding_with(e).empty());
        }
    }
}

TEST(PedestrianStride, AFarWalkerWithoutItsBodyTurnsTheStepItIsTurned) {
    // Far off and farther still, its steps are cast for two or four at a time; a new heading
    // still takes it the new way on the very next step.
    for (const float player : {60.0f, 300.0f}) {
        SCOPED_TRACE(player);
        StrideWorld app;
        app.player_at(player);
        app.floor();
        const Entity e = app.walker({0, 0, 0}, glm::vec2(0.0f, -1.7f));
        const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
        for (int i = 0; i < kHz && !pw.is_disabled(pw.find(e)); ++i) app.frames(1);
        ASSERT_TRUE(pw.is_disabled(pw.find(e))) << "a walker far off in the open keeps its body";
        const float dt = 1.0f / float(kHz);
        for (int turn = 0; turn < 12; ++turn) {
            const glm::vec2 heading(turn % 2 == 0 ? 1.2f : -1.2f, -1.2f);
            app.world().get_mut<Heading>(e)->velocity = heading;
            app.frames(1);  // the walking sets the new velocity after this frame's step
            const glm::vec3 from = app.at(e);
            app.frames(1);
            const glm::vec3 moved = app.at(e) - from;
            EXPECT_NEAR(moved.x, heading.x * dt, 1e-3f) << "turn " << turn;
            EXPECT_NEAR(moved.z, heading.y * dt, 1e-3f) << "turn " << turn;
            ASSERT_TRUE(pw.is_disabled(pw.find(e))) << "took its body back in the open";
        }
    }
}

// What a blast would find of a walker, looked for where the blast looks: after the set that
// comes before it, through the physics world's overlap.
struct BlastProbe {
    std::vector<Entity> found;
};

void probe_blasts(eng::MessageReader<common::Explosion> blasts, eng::Res<eng::PhysicsWorld> physics,
                  eng::ResMut<BlastProbe> probe) {
    for (const common::Explosion& blast : blasts.read())
        for (const Entity e : physics->overlap_sphere(blast.radius, blast.at)) probe->found.push_back(e);
}

TEST(PedestrianStride, WhatIsDoneToAWalkerFromOutsideReachesItWithOrWithoutItsBody) {
    struct Case {
        std::string name;
        std::function<void(StrideWorld&, Entity)> act;
        bool taken_over;  // the simulation has the body afterwards, striding ended
    };
    const glm::vec3 aside(10.0f, 0.0f, 0.0f);  // on the same floor
    // A roof put up over the walker, too low to stand under: nowhere near is clear for a capsule,
    // so a body given back has to come back where it stands.
    // Its body made a step before the push comes; the walking system no longer steers the
    // walker either, so only the push moves it.
    const auto low_roof = [](StrideWorld& w, Entity e) {
        w.block(w.at(e) + glm::vec3(0, 0.82f, 0), {3, 0.2f, 3});
        w.world().remove<Heading>(e);
        w.frames(1);
    };
    const std::vector<Case> cases{
        {"teleported by its transform",
         [&](StrideWorld& w, Entity e) { w.world().get_mut<eng::Transform>(e)->translation = w.at(e) + aside; }, false},
        {"teleported by its position",
         [&](StrideWorld& w, Entity e) { w.world().get_mut<eng::Position>(e)->value = w.at(e) + aside; }, false},
        {"knocked over under a low roof",
         [&](StrideWorld& w, Entity e) {
             low_roof(w, e);
             eng::CommandQueue queue;
             eng::Commands commands(w.world(), queue);
             characters::push_ragdoll(commands, e, {6, 1, 0}, 2.0f);
             queue.apply(w.world());
         },
         true},
        {"pushed by a force under a low roof",
         [&](StrideWorld& w, Entity e) {
             low_roof(w, e);
             eng::ExternalForces f;
             f.apply_impulse({500, 100, 0});
             w.world().insert(e, f);
         },
         true},
        {"caught in a blast",
         [](StrideWorld& w, Entity e) { w.world().write_message(common::Explosion{w.at(e) + glm::vec3(3, 0, 0), 5.0f}); },
         false},
    };
    for (const bool bodiless : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (bodiless ? ", bodiless" : ", with its body"));
            StrideWorld app;
            app.init_resource<BlastProbe>();
            app.add_systems(eng::Update, eng::systems<npc::give_bodies_in_blasts>().in_set(common::BeforeBlasts));
            app.add_systems(eng::Update, eng::systems<probe_blasts>().after(common::BeforeBlasts));
            app.player_at(bodiless ? 300.0f : 5.0f);
            app.floor();
            const Entity e = app.walker({0, 0, 0}, glm::vec2(0.0f, -1.0f));
            const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
            app.frames(kHz);
            ASSERT_TRUE(app.striding(e));
            ASSERT_EQ(pw.is_disabled(pw.find(e)), bodiless);
            const glm::vec3 before = app.at(e);
            c.act(app, e);
            app.frames(1);
            if (c.taken_over) {
                EXPECT_FALSE(pw.is_disabled(pw.find(e))) << "the simulation has no body to move";
                EXPECT_FALSE(app.striding(e));
            }
            app.frames(1);
            const glm::vec3 now = app.at(e);
            const glm::vec3 shown = app.world().get<eng::GlobalTransform>(e)->translation();
            EXPECT_LT(glm::distance(now, shown), 1e-4f) << "the transform shows where the walker is";
            if (c.name.starts_with("teleported")) {
                EXPECT_LT(glm::distance(glm::vec2(now.x, now.z), glm::vec2(before.x + aside.x, before.z)), 0.2f)
                    << "not where it was put: " << now.x << ", " << now.z;
                EXPECT_NEAR(now.y, kCentre, 0.02f);
            }
            if (c.taken_over) {
                EXPECT_GT(now.x, before.x + 0.01f) << "not thrown";  // a little: it tumbles against the roof
            }
            if (c.name == "caught in a blast") {
                const std::vector<Entity>& found = app.world().resource<BlastProbe>()->found;
                EXPECT_NE(std::find(found.begin(), found.end(), e), found.end()) << "the blast finds no body";
            }
        }
    }
}

TEST(PedestrianStride, APaddedBoxStaysWhileTheWalkerStridesInsideIt) {
    StrideWorld app;
    app.player_at(5.0f);
    app.floor();
    const Entity e = app.walker({0, 0, 0}, glm::vec2(1.7f, 0.0f));
    app.frames(8);
    ASSERT_TRUE(app.striding(e));
    const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
    const auto inside = [&](const std::pair<glm::vec3, glm::vec3>& box) {
        const glm::vec3 p = app.at(e);
        return glm::all(glm::lessThanEqual(box.first, p - glm::vec3(0.33f, 0.83f, 0.33f))) &&
               glm::all(glm::lessThanEqual(p + glm::vec3(0.33f, 0.83f, 0.33f), box.second));
    };
    // Made again wherever it stands now: from then on it holds the walker a while.
    std::optional<std::pair<glm::vec3, glm::vec3>> box = pw.broadphase_box(pw.find(e));
    for (int i = 0; i < kHz && box == pw.broadphase_box(pw.find(e)); ++i) app.frames(1);
    box = pw.broadphase_box(pw.find(e));
    ASSERT_TRUE(box);
    const float from = app.at(e).x;
    int kept = 0;
    while (app.at(e).x - from < 0.4f && kept < kHz) {
        app.frames(1);
        ++kept;
        ASSERT_EQ(pw.broadphase_box(pw.find(e)), box) << "made again after " << kept << " frames, "
                                                      << app.at(e).x - from << " m on";
        ASSERT_TRUE(inside(*box));
    }
    EXPECT_GT(kept, 10);
    // Beyond it, a new one round it.
    app.frames(kHz);
    ASSERT_TRUE(pw.broadphase_box(pw.find(e)));
    EXPECT_NE(pw.broadphase_box(pw.find(e)), box);
    EXPECT_TRUE(inside(*pw.broadphase_box(pw.find(e))));
}

// The car, the impacts and the knock-down of the game on a striding walker.
struct StreetWorld : StrideWorld {
    StreetWorld() {
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        add_systems(eng::Update, eng::systems<npc::knock_down_struck>());
        collect<npc::Say>();
        world().spawn(eng::Collider::heightfield(std::vector<float>(33 * 33, 0.0f), 33, 33, {400, 1, 400}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform{});
        frames(1);
    }
    Entity sedan(glm::vec3 at) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                                    *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                                    vehicles::VehicleKind::BeigeSedan, at, 0.0f, std::nullopt,
                                                    vehicles::kNonPlayer, 1);
        queue.apply(world());
        return root;
    }
};

TEST(PedestrianStride, ACarKnocksAStridingWalkerOverAsBefore) {
    StreetWorld app;
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(vehicles::VehicleKind::BeigeSedan);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& w : spec.wheels) lowest = std::min(lowest, w.mount.y);
    const float ride = spec.handling.suspension_length + spec.wheel_radius - lowest + 0.05f;
    const Entity car = app.sedan({0, ride, 0});
    const Entity e = app.walker({0, 0, -spec.half_extents.z - 6.0f});
    app.frames(kHz);  // everything settles
    ASSERT_TRUE(app.striding(e));
    app.world().get_mut<eng::LinearVelocity>(car)->value = {0, 0, -14};
    bool down = false;
    for (int i = 0; i < kHz && !down; ++i) {
        app.frames(1);
        down = app.world().get<characters::Ragdoll>(e) != nullptr;
    }
    ASSERT_TRUE(down) << "the car went through without a knock";
    EXPECT_GT(app.world().get<eng::LinearVelocity>(e)->value.y, 3.0f) << "thrown up";
    app.frames(1);
    EXPECT_FALSE(app.striding(e));
    EXPECT_EQ(app.gravity_scale(e), 1.5f);
    float highest = 0.0f;
    for (int i = 0; i < 2 * kHz; ++i) {
        app.frames(1);
        highest = std::max(highest, app.at(e).y);
    }
    EXPECT_GT(highest, 1.5f) << "flew as a thrown body does";
    EXPECT_GT(app.at(e).y, 0.2f) << "came down on the ground, not through it";
    EXPECT_LT(app.at(e).y, 1.2f);
}

// Far walkers on the kept world walk exactly as on fresh casts: over a kerb, past a crate that
// comes down in one's way mid-walk (it stops or turns there on the same step) and beside a lift.
TEST(PedestrianStride, FarWalkersWalkTheSameWaysOnTheKeptWorld) {
    struct Track {
        std::vector<glm::vec3> at;
        std::vector<bool> bodiless;
    };
    const auto walk = [](bool keep) {
        npc::stride_shortcuts().keep_fixed_world = keep;
        StrideWorld app;
        app.player_at(300.0f);
        app.floor();
        app.block({0, 0.1f, -12}, {30, 0.2f, 4});  // a kerb across two walkers' ways
        // A bumpy paved mesh, turned a little, under two others: met through its kept triangles.
        std::vector<glm::vec3> paving;
        std::vector<std::uint32_t> cells;
        for (int z = 0; z <= 16; ++z)
            for (int x = 0; x <= 8; ++x)
                paving.push_back({float(x), 0.12f + 0.04f * std::sin(float(3 * x + 7 * z)), -float(z)});
        for (std::uint32_t z = 0; z < 16; ++z)
            for (std::uint32_t x = 0; x < 8; ++x) {
                const std::uint32_t a = z * 9 + x, b = a + 1, c = a + 9, d = c + 1;
                cells.insert(cells.end(), {a, b, c, b, d, c});
            }
        app.world().spawn(eng::Collider::trimesh(paving, cells, true).value(), eng::RigidBody::Static,
                          eng::Transform{{4.5f, 0.0f, 1.0f}, glm::angleAxis(0.05f, glm::vec3(0, 1, 0))});
        std::vector<Entity> walkers;
        for (int i = 0; i < 6; ++i) {
            const float x = -10.0f + 4.0f * float(i);
            walkers.push_back(app.walker({x, 0, 0}, glm::vec2(0.1f * float(i % 3), -1.3f - 0.1f * float(i))));
        }
        // And one near the player, on a floor of its own, striding with its body all the way.
        app.block({0, -0.5f, 290}, {20, 1, 30});
        walkers.push_back(app.walker({2, 0, 294}, glm::vec2(0.0f, -1.3f)));
        const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
        std::vector<Track> tracks(walkers.size());
        for (int frame = 0; frame < 8 * kHz; ++frame) {
            if (frame == 3 * kHz) {
                // A crate comes down right ahead of the first walker, whatever it is doing.
                app.block(app.at(walkers[0]) + glm::vec3(0, 0.5f - kCentre, -1.2f), {2, 1, 1});
                app.block(app.at(walkers[6]) + glm::vec3(0, 0.5f - kCentre, -1.2f), {2, 1, 1});
            }
            if (frame == 4 * kHz) {
                const glm::vec3 p = app.at(walkers[3]) + glm::vec3(8, 0.5f - kCentre, -4);
                app.world().spawn(eng::Collider::cuboid(1, 1, 1), eng::RigidBody::Kinematic,
                                  eng::Transform::from_translation(p), eng::Position{p}, eng::Rotation{},
                                  eng::LinearVelocity{{-2, 0, 0}}, eng::AngularVelocity{});
            }
            if (frame == 5 * kHz) app.world().get_mut<Heading>(walkers[2])->velocity = glm::vec2(1.0f, 0.4f);
            app.frames(1);
            for (std::size_t i = 0; i < walkers.size(); ++i) {
                tracks[i].at.push_back(app.at(walkers[i]));
                tracks[i].bodiless.push_back(pw.is_disabled(pw.find(walkers[i])));
            }
        }
        npc::stride_shortcuts().keep_fixed_world = true;
        return tracks;
    };
    const std::vector<Track> fresh = walk(false), kept = walk(true);
    ASSERT_EQ(fresh.size(), kept.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE("walker " + std::to_string(i));
        if (i < 6) {
            EXPECT_TRUE(std::count(fresh[i].bodiless.begin(), fresh[i].bodiless.end(), true) > kHz)
                << "it kept its body: nothing was cast for it by rays";
        }
        for (std::size_t f = 0; f < fresh[i].at.size(); ++f) {
            ASSERT_EQ(fresh[i].at[f], kept[i].at[f]) << "frame " << f;
            ASSERT_EQ(fresh[i].bodiless[f], kept[i].bodiless[f]) << "frame " << f;
        }
    }
    // The crates stopped their walkers or sent them round: neither walked through.
    for (const std::size_t w : {std::size_t(0), std::size_t(6)}) {
        const glm::vec3 crate_at = fresh[w].at[3 * kHz - 1] + glm::vec3(0, 0, -1.2f);
        for (std::size_t f = 3 * kHz + 2; f < fresh[w].at.size(); ++f) {
            const glm::vec3 a = fresh[w].at[f];
            EXPECT_FALSE(std::abs(a.x - crate_at.x) < 1.0f && std::abs(a.z - crate_at.z) < 0.5f)
                << "walker " << w << " inside its crate at " << f;
        }
    }
}

}  // namespace
