// The landmark spawner: which entities each site becomes, where their parts sit and what
// turns, glows and shines; and the plugin entering play.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "juice/juice.h"
#include "landmarks/landmarks.h"
#include "landmarks/spawn.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/near.h"

namespace {

using landmarks::LandmarkKind;
using landmarks::LandmarkSite;


LandmarkSite site(LandmarkKind kind, glm::vec3 at = glm::vec3(0.0f), float yaw = 0.0f) {
    LandmarkSite s;
    s.kind = kind;
    s.position = at;
    s.yaw = yaw;
    s.radius = 10.0f;
    return s;
}

// The sites spawned into a bare world, the commands applied.
struct Spawned {
    eng::World world;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    eng::Handle<eng::StandardMaterial> white;
    landmarks::LandmarkMaterials glows;

    explicit Spawned(std::vector<LandmarkSite> list) {
        white = materials.add(eng::StandardMaterial{});
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        glows = landmarks::spawn_sites(commands, landmarks::LandmarkSites{std::move(list)}, white, meshes, materials);
        queue.apply(world);
    }

    std::vector<eng::Entity> named(std::string_view name) {
        std::vector<eng::Entity> out;
        world.query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& n) {
            if (n.text == name) out.push_back(e);
        });
        return out;
    }
    template <typename C>
    std::vector<eng::Entity> with() {
        std::vector<eng::Entity> out;
        world.query<eng::Entity, eng::With<C>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    }
    std::size_t count() {
        std::size_t n = 0;
        world.query<eng::Entity>().each([&](eng::Entity) { ++n; });
        return n;
    }
    // The entity's placement in the world, through its parents.
    eng::Transform placed(eng::Entity e) {
        eng::Transform t = *world.get<eng::Transform>(e);
        while (const eng::ChildOf* up = world.get<eng::ChildOf>(e)) {
            e = up->parent;
            t = world.get<eng::Transform>(e)->mul(t);
        }
        return t;
    }
    eng::AssetId mesh_of(eng::Entity e) { return world.get<eng::Mesh3d>(e)->mesh.id(); }
};

using test::expect_near;

}  // namespace

TEST(LandmarksSpawn, PlayStartsWithNoSitesAndStillHasTheMaterials) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Loading).with_shared_messages();
    app.add_message<feedback::Stamp>().add_message<economy::Earn>();
    app.init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>()
        .init_resource<sky::TimeOfDay>()
        .init_resource<sky::Weather>()
        .init_resource<player::PlayerState>()
        .init_resource<economy::Stats>();
    props::PropAssets props;
    props.prop_material = app.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    app.insert_resource(props);
    app.add_plugins(landmarks::LandmarksPlugin{});
    app.collect<common::PlaySfx>();
    app.frames(2);
    EXPECT_TRUE(app.world().resource<landmarks::LandmarkSites>()->sites.empty());
    EXPECT_EQ(app.world().resource<landmarks::LandmarkMaterials>(), nullptr);

    app.set_state(common::AppState::Playing);
    app.frames(2);
    const auto* glows = app.world().resource<landmarks::LandmarkMaterials>();
    ASSERT_NE(glows, nullptr);
    const auto& materials = *app.world().resource<eng::Assets<eng::StandardMaterial>>();
    for (const auto* h : {&glows->lamp, &glows->beam, &glows->wheel_lights_a, &glows->wheel_lights_b, &glows->warning_light})
        EXPECT_NE(materials.get(*h), nullptr);
    EXPECT_NE(glows->wheel_lights_a.id(), glows->wheel_lights_b.id()) << "two sets of bulbs, two materials";

    // The horn is on the schedule: with a lighthouse listed it sounds 3 s into a fog bank.
    app.world().resource_mut<landmarks::LandmarkSites>()->sites.push_back(site(LandmarkKind::Lighthouse, {5, 2, 7}));
    app.world().resource_mut<sky::Weather>()->fog = 1.0f;
    app.frames(200);
    const auto& sounds = app.collected<common::PlaySfx>();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, common::Sfx::Horn);
    expect_near(*sounds[0].at, {5.0f, 20.0f, 7.0f}, 1e-5f, "the horn sounds from the lantern's height");
}

TEST(LandmarksSpawn, TurbinesTurnAtTheirIndexRatesFromTheirIndexAngles) {
    std::vector<LandmarkSite> list(4, site(LandmarkKind::Clearance));
    for (int i = 0; i < 3; ++i) list.push_back(site(LandmarkKind::Turbine, {40.0f * float(i), 0.0f, 0.0f}));
    Spawned s(list);
    ASSERT_EQ(s.named("Wind Turbine").size(), 3u);

    struct Case { float x, rate, start; };
    for (const Case c : {Case{0.0f, 0.63f, 4.0f}, Case{40.0f, 0.71f, 5.0f}, Case{80.0f, 0.55f, 6.0f}}) {
        bool found = false;
        s.world.query<const landmarks::Spin&, const eng::Transform&, const eng::ChildOf&>().each(
            [&](const landmarks::Spin& spin, const eng::Transform& t, const eng::ChildOf& up) {
                if (s.world.get<eng::Transform>(up.parent)->translation.x != c.x) return;
                found = true;
                EXPECT_NEAR(spin.rate.z, c.rate, 1e-6f) << c.x;
                EXPECT_EQ(spin.rate.x, 0.0f);
                EXPECT_EQ(spin.rate.y, 0.0f);
                const glm::quat start = glm::angleAxis(c.start, glm::vec3(0, 0, 1));
                EXPECT_NEAR(std::abs(glm::dot(t.rotation, start)), 1.0f, 1e-6f) << c.x;
                expect_near(t.translation, {0.0f, 30.6f, -1.75f}, 1e-6f, "the rotor on the nacelle");
            });
        EXPECT_TRUE(found) << c.x;
    }
    // Every turbine shares one tower, one rotor and one light mesh.
    const auto towers = s.named("Wind Turbine");
    EXPECT_EQ(s.mesh_of(towers[0]), s.mesh_of(towers[2]));
}

TEST(LandmarksSpawn, TheBeamAndLanternStandStraightUpWhateverTheYaw) {
    for (const float yaw : {0.0f, 1.3f, -2.7f}) {
        const glm::vec3 at{12.0f, 3.5f, -40.0f};
        Spawned s({site(LandmarkKind::Lighthouse, at, yaw), site(LandmarkKind::Windmill, {100, 1, 0}, yaw)});
        const auto beams = s.with<landmarks::Beam>();
        const auto lanterns = s.with<landmarks::LanternLight>();
        ASSERT_EQ(beams.size(), 1u);
        ASSERT_EQ(lanterns.size(), 1u);
        const std::string label = "yaw " + std::to_string(yaw);
        expect_near(s.placed(beams[0]).translation, at + glm::vec3(0, 18.4f, 0), 1e-4f, label);
        expect_near(s.placed(lanterns[0]).translation, at + glm::vec3(0, 18.4f, 0), 1e-4f, label);
        EXPECT_EQ(s.world.get<eng::Visibility>(beams[0])->mode, eng::Visibility::Hidden) << "dark until dusk";
        EXPECT_EQ(s.world.get<landmarks::Spin>(beams[0])->rate, glm::vec3(0, 0.8f, 0));
        EXPECT_EQ(s.world.get<eng::PointLight>(lanterns[0])->intensity, 0.0f);
        EXPECT_EQ(s.world.get<eng::PointLight>(lanterns[0])->range, 40.0f);

        // The windmill's sails stand 3.35 m out along the site's +z, 10.2 m up.
        bool sails = false;
        s.world.query<eng::Entity, const landmarks::Spin&>().each([&](eng::Entity e, const landmarks::Spin& spin) {
            if (spin.rate.z != -0.45f) return;
            sails = true;
            expect_near(s.placed(e).translation,
                        glm::vec3(100, 1, 0) + glm::vec3(3.35f * std::sin(yaw), 10.2f, 3.35f * std::cos(yaw)), 1e-4f,
                        label);
        });
        EXPECT_TRUE(sails) << label;
        ASSERT_EQ(s.named("The Lighthouse").size(), 1u);
        EXPECT_EQ(*s.world.get<eng::RigidBody>(s.named("The Lighthouse")[0]), eng::RigidBody::Static);
    }
}

TEST(LandmarksSpawn, GondolasHangOnTheCircleInSixColours) {
    Spawned s({site(LandmarkKind::FerrisWheel, {3, 1, 4}, 0.4f)});
    const auto gondolas = s.with<landmarks::Gondola>();
    ASSERT_EQ(gondolas.size(), 12u);
    ASSERT_EQ(s.with<landmarks::Wheel>().size(), 1u);
    EXPECT_EQ(s.world.get<eng::Transform>(s.with<landmarks::Wheel>()[0])->translation, glm::vec3(0, 14.5f, 0));
    EXPECT_EQ(s.with<landmarks::LanternLight>().size(), 1u);

    std::vector<eng::Entity> by_place(12);
    for (const eng::Entity g : gondolas) {
        const float a = s.world.get<landmarks::Gondola>(g)->angle;
        by_place[std::size_t(std::lround(a / (2.0f * glm::pi<float>()) * 12.0f)) % 12] = g;
    }
    struct Case { int k; float x, y; };
    for (const Case c : {Case{0, 11.0f, 14.5f}, Case{3, 0.0f, 25.5f}, Case{6, -11.0f, 14.5f}, Case{9, 0.0f, 3.5f},
                         Case{1, 9.526f, 20.0f}}) {
        const eng::Transform& t = *s.world.get<eng::Transform>(by_place[std::size_t(c.k)]);
        expect_near(t.translation, {c.x, c.y, 0.0f}, 1e-3f, "gondola " + std::to_string(c.k));
    }
    const landmarks::MeshHandles wheel_meshes = [&] {
        landmarks::MeshSetCache cache;
        return landmarks::build_landmark_meshes(cache, 3, s.meshes);
    }();
    // Opposite gondolas share a colour: 0 and 6 pink, 5 and 11 orange.
    EXPECT_EQ(s.mesh_of(by_place[0]), s.mesh_of(by_place[6]));
    EXPECT_EQ(s.mesh_of(by_place[5]), s.mesh_of(by_place[11]));
    EXPECT_NE(s.mesh_of(by_place[0]), s.mesh_of(by_place[5]));
    EXPECT_NE(wheel_meshes.size(), 0u);
}

TEST(LandmarksSpawn, RidersBoardInFrontOfTheWheel) {
    struct Case { float yaw; glm::vec3 at, approach, facing; };
    const glm::vec3 p{20.0f, 2.0f, -5.0f};
    for (const Case& c : {Case{0.0f, {0, 1, 2.6f}, {0, 1, 4.2f}, {0, 0, -1}},
                          Case{glm::pi<float>() / 2.0f, {2.6f, 1, 0}, {4.2f, 1, 0}, {-1, 0, 0}}}) {
        Spawned s({site(LandmarkKind::FerrisWheel, p, c.yaw)});
        const auto bases = s.named("The Wheel of Mild Fun");
        ASSERT_EQ(bases.size(), 1u);
        const landmarks::Boarding* b = s.world.get<landmarks::Boarding>(bases[0]);
        ASSERT_NE(b, nullptr);
        const std::string label = "yaw " + std::to_string(c.yaw);
        expect_near(b->at, p + c.at, 1e-5f, label);
        expect_near(b->approach, p + c.approach, 1e-5f, label);
        expect_near(b->facing, c.facing, 1e-6f, label);
    }
}

TEST(LandmarksSpawn, TheTurnOntoAnUpwardDirection) {
    const glm::vec3 up{0, 1, 0};
    EXPECT_EQ(landmarks::rotation_onto_y(up), glm::quat(1, 0, 0, 0));
    expect_near(landmarks::rotation_onto_y(-up) * up, -up, 1e-6f, "a half turn");
    // The wheel's front right leg leans in toward the axle at about 24.58 degrees.
    const glm::vec3 leg = glm::normalize(glm::vec3(-7.0f, 15.3f, 0.0f));
    const glm::vec3 turned = landmarks::rotation_onto_y(leg) * up;
    expect_near(turned, leg, 1e-6f, "the leg's long axis");
    EXPECT_NEAR(glm::degrees(std::acos(turned.y)), 24.58f, 0.01f);
    EXPECT_LT(turned.x, 0.0f) << "leaning toward x = 0";
    // Given a site's yaw, local +z lands on (sin yaw, 0, cos yaw).
    for (const float yaw : {0.0f, 0.7f, -2.0f})
        expect_near(landmarks::site_rotation(yaw) * glm::vec3(0, 0, 1), {std::sin(yaw), 0, std::cos(yaw)}, 1e-6f, "yaw");
}

TEST(LandmarksSpawn, DonutsAreIcedBySiteAndTurnAboveTheirSign) {
    const std::vector<landmarks::Sprinkle> first = landmarks::donut_sprinkles(3);
    ASSERT_EQ(first.size(), 140u);
    const std::vector<landmarks::Sprinkle> again = landmarks::donut_sprinkles(3);
    const std::vector<landmarks::Sprinkle> other = landmarks::donut_sprinkles(4);
    bool same = true, differs = false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        same = same && first[i].centre == again[i].centre && first[i].colour == again[i].colour;
        differs = differs || first[i].centre != other[i].centre;
    }
    EXPECT_TRUE(same) << "one index, one pattern";
    EXPECT_TRUE(differs) << "another index, another pattern";
    int colours[6] = {};
    for (const landmarks::Sprinkle& sp : first) {
        EXPECT_GE(std::abs(sp.centre.z), 1.075f * 0.5f) << "only on the iced faces";
        EXPECT_NEAR(glm::dot(sp.along, sp.normal), 0.0f, 1e-5f) << "lying flat";
        EXPECT_NEAR(glm::length(sp.along), 1.0f, 1e-5f);
        ASSERT_LT(sp.colour, 6);
        ++colours[sp.colour];
    }
    for (const int n : colours) EXPECT_GT(n, 0);

    // The board's two lines shrink together to fit 1.2 m.
    const auto lines = landmarks::layout_sign_lines({"DONUTS", "FRESH-ISH"}, 3.4f, 1.2f, 0.09f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].cell_size, 0.0871f, 1e-4f);
    EXPECT_NEAR(lines[1].cell_size, 0.0621f, 1e-4f);

    const glm::vec3 at{7.0f, 4.0f, 9.0f};
    Spawned s({site(LandmarkKind::Donut, at, 0.5f)});
    ASSERT_EQ(s.named("Giant Donut sign").size(), 1u);
    const auto donut = s.named("The Giant Donut");
    ASSERT_EQ(donut.size(), 1u);
    EXPECT_EQ(*s.world.get<eng::RigidBody>(donut[0]), eng::RigidBody::Kinematic);
    EXPECT_EQ(s.world.get<eng::AngularVelocity>(donut[0])->value, glm::vec3(0, 0.6f, 0));
    expect_near(s.world.get<eng::Transform>(donut[0])->translation, at + glm::vec3(0, 10.4f, 0), 1e-6f, "on the pole");
    EXPECT_EQ(s.world.get<eng::ChildOf>(donut[0]), nullptr) << "not a child of the sign";
}

TEST(LandmarksSpawn, SitesWithNothingOfTheirOwnBuildNothing) {
    LandmarkSite stray = site(LandmarkKind::Lighthouse);
    stray.kind = static_cast<LandmarkKind>(0xC8);
    Spawned s({site(LandmarkKind::ZiplineBottom), site(LandmarkKind::Clearance), stray});
    EXPECT_EQ(s.count(), 0u);

    // A zipline's top with no bottom after it builds nothing; the billboard after it stands.
    LandmarkSite board = site(LandmarkKind::Billboard, {30, 0, 0});
    board.lines = {"ONE", "TWO", "THREE"};
    Spawned t({site(LandmarkKind::ZiplineTop), board});
    EXPECT_TRUE(t.named("Zipline (top)").empty());
    EXPECT_TRUE(t.named("Zipline cable").empty());
    std::size_t boards = 0;
    t.world.query<const eng::Name&>().each([&](const eng::Name& n) { boards += n.text.rfind("Billboard: ", 0) == 0; });
    EXPECT_EQ(boards, 1u);
    EXPECT_FALSE(landmarks::landmark_kind(11));
    EXPECT_TRUE(landmarks::landmark_kind(10) == LandmarkKind::Clearance);
}
