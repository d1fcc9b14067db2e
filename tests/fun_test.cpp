// The touches of game feel in a small app: stars over the fallen player, rings on the sea,
// bystanders who speak up, dust behind the sprinter and the exhaust's pop.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "characters/ragdoll.h"
#include "fun/fun.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/person.h"
#include "vehicles/vehicle.h"

namespace {

eng::GlobalTransform placed(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

struct Fun {
    test::HeadlessApp app;

    explicit Fun(eng::Duration frame = test::kFrame) : app(frame) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<npc::Say>();
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(player::PlayerState{});
        app.add_plugins(fun::FunPlugin{});
        app.collect<npc::Say>().collect<common::SpawnFx>().collect<common::PlaySfx>();
    }
    eng::World& w() { return app.world(); }
    void event(common::GameEvent e) { w().write_message(std::move(e)); }
    template <typename C>
    std::size_t count() {
        return w().query<const C&>().count();
    }
    std::vector<common::SpawnFx> fx(common::FxKind kind) {
        std::vector<common::SpawnFx> out;
        for (const common::SpawnFx& f : app.collected<common::SpawnFx>())
            if (f.kind == kind) out.push_back(f);
        return out;
    }
    eng::Entity pedestrian(glm::vec3 at) {
        return w().spawn(npc::Pedestrian{}, characters::Character{}, placed(at));
    }
};

std::string utf8(char32_t c) {
    return {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
}

}  // namespace

TEST(FunStars, OneRingCirclesTheFallenPlayersHeadAndGoesWhenUp) {
    Fun f;
    const test::Person p = test::spawn_person(f.w(), {3.0f, 1.0f, 4.0f});
    const glm::vec3 head{3.0f, 2.6f, 4.0f};
    f.w().insert(p.head, placed(head));
    f.w().resource_mut<player::PlayerState>()->body = p.root;
    f.app.frames(3);
    EXPECT_EQ(f.count<fun::DizzyStars>(), 0u) << "standing";

    f.w().insert(p.root, characters::Ragdoll{2.0f});
    f.app.frames(1);
    ASSERT_EQ(f.count<fun::DizzyStars>(), 1u);
    const eng::Entity ring = *eng::find_by_name(f.w(), "Dizzy stars");
    EXPECT_EQ(f.w().get<eng::Children>(ring)->size(), 3u);
    EXPECT_EQ(f.w().get<eng::Transform>(ring)->translation, head);
    f.app.frames(1);
    const float dt = 0.016f;
    EXPECT_NEAR(f.w().get<eng::Transform>(ring)->translation.y, head.y + 0.45f + 0.05f * std::sin(3.0f * dt), 1e-5f);
    f.app.frames(30);
    EXPECT_EQ(f.count<fun::DizzyStars>(), 1u) << "one ring however long the player lies";
    const std::size_t meshes = f.w().resource<eng::Assets<eng::Mesh>>()->len();
    const std::size_t materials = f.w().resource<eng::Assets<eng::StandardMaterial>>()->len();

    f.w().remove<characters::Ragdoll>(p.root);
    f.app.frames(1);
    EXPECT_EQ(f.count<fun::DizzyStars>(), 0u) << "gone the frame the player stands";
    EXPECT_FALSE(f.w().alive(ring));

    f.w().insert(p.root, characters::Ragdoll{2.0f});
    f.app.frames(2);
    EXPECT_EQ(f.count<fun::DizzyStars>(), 1u);
    EXPECT_EQ(f.w().resource<eng::Assets<eng::Mesh>>()->len(), meshes) << "no second star mesh";
    EXPECT_EQ(f.w().resource<eng::Assets<eng::StandardMaterial>>()->len(), materials);
    // No head to circle, no stars.
    f.w().despawn(p.head);
    f.app.frames(1);
    EXPECT_EQ(f.count<fun::DizzyStars>(), 0u);
}

TEST(FunRings, EachSplashSpreadsThreeRingsThatGrowFadeAndGo) {
    Fun f(std::chrono::milliseconds(200));
    f.event(common::event::Crash{120.0f, {0, 0, 0}});
    f.event(common::event::Exploded{{0, 0, 0}});
    f.event(common::event::Airtime{3.0f, {0, 0, 0}});
    f.app.frames(1);
    EXPECT_EQ(f.count<fun::Ring>(), 0u) << "only splashes";
    f.event(common::event::Splash{{5.0f, -2.0f, 7.0f}});
    f.app.frames(1);
    ASSERT_EQ(f.count<fun::Ring>(), 3u);
    std::vector<float> ages;
    f.w().query<const fun::Ring&, const eng::Transform&>().each([&](const fun::Ring& r, const eng::Transform& t) {
        ages.push_back(r.age);
        EXPECT_EQ(t.translation, glm::vec3(5.0f, 0.08f, 7.0f)) << "on the water, whatever the splash's height";
        EXPECT_EQ(t.scale, glm::vec3(0.01f));
    });
    std::sort(ages.begin(), ages.end());
    EXPECT_EQ(ages, (std::vector<float>{-0.5f, -0.25f, 0.0f}));

    f.app.frames(4);  // the first ring 0.8 s old
    const auto& materials = *f.w().resource<eng::Assets<eng::StandardMaterial>>();
    bool seen = false;
    f.w().query<const fun::Ring&, const eng::Transform&, const eng::MeshMaterial3d<eng::StandardMaterial>&>().each(
        [&](const fun::Ring& r, const eng::Transform& t, const eng::MeshMaterial3d<eng::StandardMaterial>& m) {
            if (std::abs(r.age - 0.8f) > 1e-4f) return;
            seen = true;
            EXPECT_NEAR(t.scale.x, 5.95f, 1e-3f);
            const eng::StandardMaterial* fade = materials.get(m.material);
            ASSERT_NE(fade, nullptr);
            EXPECT_NEAR(fade->base_color.a, 0.275f, 1e-5f) << "the fourth of six";
            EXPECT_TRUE(fade->double_sided);
        });
    EXPECT_TRUE(seen);
    f.app.frames(3);
    EXPECT_EQ(f.count<fun::Ring>(), 3u) << "1.4 s";
    f.app.frames(1);
    EXPECT_EQ(f.count<fun::Ring>(), 2u) << "the first goes at 1.6 s";
    f.app.frames(3);
    EXPECT_EQ(f.count<fun::Ring>(), 0u);

    f.event(common::event::Splash{{0.0f, 0.0f, 0.0f}});
    f.event(common::event::Splash{{40.0f, 0.0f, 0.0f}});
    f.app.frames(1);
    EXPECT_EQ(f.count<fun::Ring>(), 6u);
}

TEST(FunBystanders, EachPersonSpeaksInItsOwnFixedGroup) {
    struct Case {
        std::uint32_t index;
        std::uint8_t group;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 9}, Case{2, 3}, Case{7, 0}, Case{1000, 0}, Case{123456, 8},
                          Case{0xFFFFFFFEu, 7}}) {
        EXPECT_EQ(fun::speaker_group(eng::Entity{c.index, 1}), c.group) << c.index;
        EXPECT_EQ(fun::speaker_group(eng::Entity{c.index, 9}), c.group) << "the generation plays no part";
    }
    int zero = 0;
    for (std::uint32_t i = 0; i < 10000; ++i) {
        const std::uint8_t g = fun::speaker_group(eng::Entity{i, 1});
        ASSERT_LE(g, 11u);
        zero += g == 0 ? 1 : 0;
    }
    EXPECT_NEAR(zero / 10000.0, 0.45, 0.02);
}

TEST(FunBystanders, LongJumpsAndRollOversStartleUpToThreeWithin45Metres) {
    Fun f;
    const glm::vec3 at{100.0f, 0.0f, 0.0f};
    std::vector<eng::Entity> people;
    for (float d : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) people.push_back(f.pedestrian(at + glm::vec3(d, 0.0f, 0.0f)));
    const eng::Entity far = f.pedestrian(at + glm::vec3(0.0f, 0.0f, 45.0f));
    struct Case {
        const char* what;
        common::GameEvent event;
        std::size_t says;
    };
    for (const Case& c : {Case{"1.5 s of air", common::event::Airtime{1.5f, at}, 0},
                          Case{"1.51 s of air", common::event::Airtime{1.51f, at}, 3},
                          Case{"a roll-over", common::event::Flip{at}, 3},
                          Case{"a hard crash", common::event::Crash{200.0f, at + glm::vec3(0, 0, 200)}, 0}}) {
        f.app.collected<npc::Say>().clear();
        f.event(c.event);
        f.app.frames(1);
        EXPECT_EQ(f.app.collected<npc::Say>().size(), c.says) << c.what;
    }
    // Two jumps in a frame: three each; at 44.9 m one more person is in reach.
    f.app.collected<npc::Say>().clear();
    f.w().get_mut<eng::GlobalTransform>(far)->m[3].z = 44.9f;
    for (const eng::Entity e : {people[1], people[2], people[3], people[4]}) f.w().despawn(e);
    f.event(common::event::Airtime{2.0f, at});
    f.event(common::event::Flip{at});
    f.app.frames(1);
    const auto& says = f.app.collected<npc::Say>();
    ASSERT_EQ(says.size(), 4u);
    EXPECT_EQ(std::count_if(says.begin(), says.end(), [&](const npc::Say& s) { return s.speaker == far; }), 2);
    EXPECT_FLOAT_EQ(f.w().get<characters::Character>(far)->startle, 2.5f);
    const std::uint8_t t = fun::speaker_group(far);
    for (const npc::Say& s : says) {
        if (s.speaker != far) continue;
        EXPECT_EQ(s.text, utf8(0xE000) + utf8(0xE100 + t) + utf8(0xE200 + 10)) << "the stored line, three code points";
        EXPECT_FLOAT_EQ(s.height, 2.2f);
    }
}

TEST(FunBystanders, HardCrashesBlastsAndBurnOutsMakeThreeGaspThenRest) {
    Fun f(std::chrono::milliseconds(500));
    const glm::vec3 at{0.0f, 0.0f, 0.0f};
    const eng::Entity near = f.pedestrian({0.0f, 0.0f, -34.9f});
    for (int i = 0; i < 3; ++i) f.pedestrian({float(i + 1), 0.0f, 0.0f});
    f.pedestrian({35.0f, 0.0f, 0.0f});
    f.event(common::event::Crash{80.0f, at});
    f.app.frames(1);
    EXPECT_TRUE(f.app.collected<npc::Say>().empty()) << "80 km/h is not hard";
    f.event(common::event::Crash{80.01f, at});
    f.event(common::event::Exploded{at});
    f.app.frames(1);
    const auto& says = f.app.collected<npc::Say>();
    ASSERT_EQ(says.size(), 3u) << "one reaction for the frame, three people";
    EXPECT_EQ(says[0].speaker, near);
    EXPECT_EQ(says[0].text, utf8(0xE000) + utf8(0xE100 + fun::speaker_group(near)) + utf8(0xE200 + 11));
    const auto flashes = f.fx(common::FxKind::Flash);
    ASSERT_EQ(flashes.size(), 3u);
    EXPECT_LT(glm::distance(flashes[0].at, glm::vec3(0.0f, 1.7f, -34.5f)), 1e-4f) << "over the head, toward the crash";
    EXPECT_FLOAT_EQ(flashes[0].size, 0.12f);
    // Resting 4 s: a blast 3.5 s on is never gasped at.
    for (int i = 0; i < 7; ++i) {
        f.event(common::event::TotalLoss{at});
        f.app.frames(1);
    }
    EXPECT_EQ(says.size(), 3u);
    f.event(common::event::TotalLoss{at});
    f.app.frames(1);
    EXPECT_EQ(says.size(), 6u) << "4 s on";
}

TEST(FunDust, SprintingOnNaturalGroundKicksUpDustAtMostEvery026Seconds) {
    struct Case {
        const char* what;
        glm::vec3 velocity;
        worldgen::GroundKind ground;
        bool knocked, driving;
        bool dust;
    };
    using G = worldgen::GroundKind;
    for (const Case& c : {Case{"8 m/s on grass", {8.0f, 0.0f, 0.0f}, G::Grass, false, false, true},
                          Case{"7.9 m/s", {0.0f, 0.0f, -7.9f}, G::Grass, false, false, false},
                          Case{"falling fast", {0.0f, -30.0f, 7.9f}, G::Grass, false, false, false},
                          Case{"sand", {6.0f, 5.0f, 6.0f}, G::Sand, false, false, true},
                          Case{"forest floor", {8.0f, 0.0f, 0.0f}, G::Dirt, false, false, true},
                          Case{"road", {8.0f, 0.0f, 0.0f}, G::Road, false, false, false},
                          Case{"rock", {8.0f, 0.0f, 0.0f}, G::Rock, false, false, false},
                          Case{"snow", {8.0f, 0.0f, 0.0f}, G::Snow, false, false, false},
                          Case{"knocked over", {8.0f, 0.0f, 0.0f}, G::Grass, true, false, false},
                          Case{"driving", {8.0f, 0.0f, 0.0f}, G::Grass, false, true, false}}) {
        SCOPED_TRACE(c.what);
        Fun f(std::chrono::milliseconds(100));
        worldgen::IslandLayout layout = test::flat_layout(8, 8, 0.0f);
        std::fill(layout.ground_kinds.begin(), layout.ground_kinds.end(), c.ground);
        f.app.insert_resource(std::move(layout));
        characters::Character ch;
        ch.grounded = true;
        const glm::vec3 p{0.0f, 1.0f, 0.0f};
        const eng::Entity body = f.w().spawn(ch, eng::LinearVelocity{c.velocity}, placed(p));
        if (c.knocked) f.w().insert(body, characters::Ragdoll{1.0f});
        f.w().resource_mut<player::PlayerState>()->body = body;
        if (c.driving) f.w().resource_mut<player::PlayerState>()->vehicle = f.w().spawn(eng::Transform{});
        f.app.frames(6);
        const auto dust = f.fx(common::FxKind::Dust);
        if (!c.dust) {
            EXPECT_TRUE(dust.empty());
            continue;
        }
        ASSERT_EQ(dust.size(), 2u) << "0.6 s: a puff at once and one 0.3 s later";
        EXPECT_LT(glm::distance(dust[0].at, glm::vec3(0.0f, 0.15f, 0.0f)), 1e-5f) << "at the feet";
        EXPECT_LT(glm::distance(dust[0].velocity, -0.15f * c.velocity), 1e-5f);
        EXPECT_EQ(dust[0].count, 2u);
    }
}

TEST(FunBackfire, ASharpLiftOffAtHighRevsPopsTheExhaust) {
    struct Case {
        const char* what;
        std::vector<float> throttle;  // one a frame, 0.1 s apart
        float revs;
        std::size_t pops;
    };
    for (const Case& c : {Case{"0.8 then 0.1", {0.8f, 0.1f}, 0.6f, 1}, Case{"0.8, 0.5, 0.1", {0.8f, 0.5f, 0.1f}, 0.6f, 0},
                          Case{"revs at 0.54", {0.8f, 0.1f}, 0.54f, 0}, Case{"revs at 0.55", {0.8f, 0.1f}, 0.55f, 1},
                          Case{"lift-offs 0.5 s apart", {0.8f, 0.1f, 0.1f, 0.1f, 0.1f, 0.8f, 0.1f}, 0.9f, 1},
                          Case{"lift-offs 0.8 s apart", {0.8f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.8f, 0.1f}, 0.9f, 2}}) {
        SCOPED_TRACE(c.what);
        Fun f(std::chrono::milliseconds(100));
        vehicles::Vehicle car;
        car.controller = vehicles::kPlayer;
        car.engine_level = c.revs;
        car.exhaust_point = {0.3f, 0.4f, 2.0f};
        const eng::Entity e = f.w().spawn(car, vehicles::VehicleInput{}, eng::LinearVelocity{{0.0f, 0.0f, -10.0f}},
                                          placed({10.0f, 0.0f, 0.0f}));
        for (const float t : c.throttle) {
            f.w().get_mut<vehicles::VehicleInput>(e)->throttle = t;
            f.app.frames(1);
        }
        EXPECT_EQ(f.fx(common::FxKind::Fire).size(), c.pops);
        const auto& sounds = f.app.collected<common::PlaySfx>();
        EXPECT_EQ(sounds.size(), 2 * c.pops);
        if (c.pops == 0) continue;
        const common::SpawnFx fire = f.fx(common::FxKind::Fire)[0];
        EXPECT_EQ(fire.at, glm::vec3(10.3f, 0.4f, 2.0f)) << "the exhaust in the world";
        EXPECT_LT(glm::distance(fire.velocity, glm::vec3(0.0f, 0.0f, -4.0f)), 1e-5f) << "blown out backwards";
        EXPECT_EQ(f.fx(common::FxKind::Smoke).size(), c.pops);
        EXPECT_EQ(sounds[0].sound, common::Sfx::Pop);
        EXPECT_FLOAT_EQ(sounds[0].pitch, 0.42f);
        EXPECT_FLOAT_EQ(sounds[1].pitch, 0.6f);
    }
}

TEST(FunBackfire, OnlyThePlayersLiveVehicleAndNeverANewOneInAnOldOnesPlace) {
    Fun f(std::chrono::milliseconds(100));
    vehicles::Vehicle car;
    car.controller = vehicles::kPlayer;
    car.engine_level = 0.9f;
    vehicles::Vehicle burnt = car;
    burnt.wrecked = true;
    vehicles::Vehicle theirs = car;
    theirs.controller = vehicles::kNobody;
    std::vector<eng::Entity> cars;
    for (const vehicles::Vehicle& v : {car, burnt, theirs})
        cars.push_back(f.w().spawn(v, vehicles::VehicleInput{0.8f}, eng::LinearVelocity{}, placed({})));
    f.app.frames(1);
    for (const eng::Entity e : {cars[1], cars[2]}) f.w().get_mut<vehicles::VehicleInput>(e)->throttle = 0.1f;
    // The player's car goes; another takes its slot with the throttle already off.
    f.w().despawn(cars[0]);
    const eng::Entity next = f.w().spawn(car, vehicles::VehicleInput{0.1f}, eng::LinearVelocity{}, placed({}));
    ASSERT_EQ(next.index, cars[0].index);
    f.app.frames(2);
    EXPECT_TRUE(f.app.collected<common::PlaySfx>().empty());
}
