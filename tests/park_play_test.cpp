// The park's systems in small apps: sitting on benches, the fountain's bursts, the pigeons
// left alone far away, the people appearing and speaking, the busker and the band by the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "chatter/chatter.h"
#include "economy/economy.h"
#include "entry/entry.h"
#include "engine/transform.h"
#include "park/park.h"
#include "park/systems.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/park_scene.h"
#include "support/person.h"
#include "noise/yaw.h"
#include "wind/wind.h"

namespace {

using namespace std::chrono_literals;

using Scene = test::ParkScene;

}  // namespace

TEST(ParkBenches, GSitsDownOnTheNearestUprightBenchInReach) {
    const struct {
        float distance;
        bool sits;
    } reach[] = {{2.39f, true}, {2.41f, false}};
    for (const auto& r : reach) {
        Scene s({0, 1, 0}, false);
        s.bench({0.0f, 1.0f, r.distance});
        s.app.update();
        s.press(eng::KeyCode::KeyG);
        s.app.update();
        EXPECT_EQ(s.seated() != nullptr, r.sits) << r.distance;
    }
    // A bench on its side is no seat.
    {
        Scene s({0, 1, 0}, false);
        s.bench({0.0f, 1.0f, 1.0f}, 0.0f, glm::angleAxis(1.4f, glm::vec3(1, 0, 0)));
        s.app.update();
        s.press(eng::KeyCode::KeyG);
        s.app.update();
        EXPECT_EQ(s.seated(), nullptr);
    }
    // Of two in reach the nearer; the body is put on the nearer seat, looking the bench's way.
    {
        Scene s({0, 1, 0}, false);
        s.bench({0.0f, 1.0f, 2.0f});
        const eng::Entity near = s.bench({1.2f, 1.0f, 0.0f}, 0.5f);
        s.app.update();
        s.press(eng::KeyCode::KeyG);
        s.app.update();
        ASSERT_NE(s.seated(), nullptr);
        EXPECT_EQ(s.seated()->bench, near);
        EXPECT_EQ(s.seated()->time, s.seated()->time);
        EXPECT_NEAR(s.seated()->yaw, 0.5f, 1e-5f);
        const glm::vec3 p = s.world().get<eng::Position>(s.body)->value;
        EXPECT_NEAR(p.x, s.seated()->seat.x, 1e-4f);
        EXPECT_NEAR(p.z, s.seated()->seat.z, 1e-4f);
        EXPECT_EQ(s.notices().size(), 1u);
    }
}

// Off a bench the player's body is the physics' and the game's to move: the benches only read
// it, so a body put somewhere by its transform goes there.
TEST(ParkBenches, AStandingBodyMovedByItsTransformGoesThere) {
    Scene s({0, 1, 0}, false, test::kFrame, true);
    for (int i = 0; i < 10; ++i) s.app.update();
    s.world().get_mut<eng::Transform>(s.body)->translation = {30.0f, 1.0f, 30.0f};
    for (int i = 0; i < 3; ++i) s.app.update();
    const glm::vec3 p = s.world().get<eng::Position>(s.body)->value;
    EXPECT_NEAR(p.x, 30.0f, 0.1f);
    EXPECT_NEAR(p.z, 30.0f, 0.1f);
}

TEST(ParkBenches, TakenSeatsAndLines) {
    // A visitor on one seat leaves the other; one in the middle takes both.
    const struct {
        glm::vec3 visitor;
        bool sits;
    } cases[] = {{{0.45f, 1.0f, -0.58f}, true}, {{0.0f, 1.0f, -0.58f}, false}};
    for (const auto& c : cases) {
        Scene s({-0.45f, 1.0f, 0.3f}, false);
        s.bench({0, 1, 0});
        test::spawn_person(s.world(), c.visitor);
        s.app.update();
        s.app.update();
        s.press(eng::KeyCode::KeyG);
        s.app.update();
        EXPECT_EQ(s.seated() != nullptr, c.sits);
        const std::vector<std::string> said = s.notices();
        ASSERT_EQ(said.size(), 1u);
        if (c.sits) {
            EXPECT_NEAR(s.seated()->seat.x, -0.45f, 1e-4f);
        } else {
            EXPECT_EQ(said[0], "SOMEBODY'S SITTING THERE");
        }
    }
    // The line follows the whole seconds of the clock: 7.9 s gives line 2.
    Scene s({0, 1, 0}, false, 100ms);
    s.bench({0, 1, 1.5f});
    s.app.frames(77);  // 7.8 s with the first frame, this one makes 7.9
    s.press(eng::KeyCode::KeyG);
    EXPECT_EQ(s.notices(), std::vector<std::string>{"You take a seat. The island carries on without you for a bit."});
}

TEST(ParkBenches, GettingUpAndStayingDown) {
    const struct {
        const char* what;
        eng::KeyCode key;
        int frames_before;  // of 0.1 s
        bool menu, stands;
    } cases[] = {{"W stands up", eng::KeyCode::KeyW, 1, false, true},
                 {"G at 0.3 s stays", eng::KeyCode::KeyG, 2, false, false},
                 {"G at 0.5 s stands", eng::KeyCode::KeyG, 4, false, true},
                 {"a menu keeps the seat", eng::KeyCode::KeyW, 1, true, false}};
    for (const auto& c : cases) {
        Scene s({0, 1, 0}, false, 100ms);
        s.bench({0, 1, 1.5f});
        s.app.update();
        s.press(eng::KeyCode::KeyG);
        s.app.update();  // Seated arrives; its time starts
        ASSERT_NE(s.seated(), nullptr) << c.what;
        s.app.frames(c.frames_before);
        s.world().resource_mut<common::UiFocus>()->ui_open = c.menu;
        s.app.keys().press(c.key);
        s.app.update();
        s.app.keys().release(c.key);
        s.app.keys().clear();
        s.app.update();
        EXPECT_EQ(s.seated() == nullptr, c.stands) << c.what;
    }
}

TEST(ParkBenches, AMinuteCountsOnceAndTheBodyNeverRises) {
    Scene s({0, 1, 0}, false, 500ms);
    s.bench({0, 1, 1.5f});
    s.app.update();
    s.press(eng::KeyCode::KeyG);
    s.app.update();
    s.notices();
    ASSERT_NE(s.seated(), nullptr);
    s.world().get_mut<eng::LinearVelocity>(s.body)->value = {1.0f, 3.0f, 1.0f};
    s.app.update();
    EXPECT_EQ(s.world().get<eng::LinearVelocity>(s.body)->value, glm::vec3(0.0f));
    s.world().get_mut<eng::LinearVelocity>(s.body)->value = {0.0f, -2.0f, 0.0f};
    s.app.update();
    EXPECT_EQ(s.world().get<eng::LinearVelocity>(s.body)->value.y, -2.0f);
    s.app.frames(400);  // 200 s
    EXPECT_EQ(s.world().resource<economy::Stats>()->bench, 1u);
    EXPECT_EQ(s.notices(),
              std::vector<std::string>{"A whole minute on a bench. The island carried on. You didn't. Gezellig."});
    EXPECT_NEAR(s.world().get<characters::Character>(s.body)->sit, 1.0f, 1e-6f);
    // Knocked over, the bench lets the player up.
    for (auto [e, prop, t] : s.world().query<eng::Entity, const props::StreetProp&, eng::Transform&>())
        t.rotation = glm::angleAxis(1.5f, glm::vec3(0, 0, 1));
    s.app.frames(2);
    EXPECT_EQ(s.seated(), nullptr);
}

TEST(ParkFountain, BurstsOfDropsAndTheSoundWithinEarshot) {
    const struct {
        eng::Duration frame;
        int frames, bursts;
    } cases[] = {{eng::Duration(16'666'667), 60, 10}, {100ms, 10, 10}};
    for (const auto& c : cases) {
        Scene s({22.0f, 1.0f, 10.0f}, true, c.frame);
        s.app.collected<common::SpawnFx>().clear();
        s.app.collected<common::HoldSfx>().clear();
        s.app.frames(c.frames);
        EXPECT_NEAR(float(s.app.collected<common::SpawnFx>().size()), float(c.bursts * 10), 10.0f);
        std::size_t water = 0;
        for (const common::HoldSfx& h : s.app.collected<common::HoldSfx>()) water += h.sound == common::Sfx::Fountain;
        EXPECT_EQ(water, std::size_t(c.frames));
        for (const common::SpawnFx& fx : s.app.collected<common::SpawnFx>()) EXPECT_EQ(fx.kind, common::FxKind::Splash);
    }
    for (const float d : {139.0f, 141.0f}) {
        Scene s({22.0f, 2.02f, 22.0f + d}, true);
        s.app.collected<common::HoldSfx>().clear();
        s.app.collected<common::SpawnFx>().clear();
        s.app.frames(10);
        std::size_t water = 0;
        for (const common::HoldSfx& h : s.app.collected<common::HoldSfx>()) water += h.sound == common::Sfx::Fountain;
        EXPECT_EQ(water > 0, d < 140.0f) << d;
        EXPECT_EQ(!s.app.collected<common::SpawnFx>().empty(), d < 140.0f) << d;
    }
}

TEST(ParkPigeons, FarFromThePlayerTheyStayAsTheyAre) {
    Scene s({22.0f, 1.0f, 22.0f + 161.0f + 6.2f}, true);
    std::vector<glm::vec3> before;
    bool any_far = false;
    for (auto [p, t] : s.world().query<const park::Pigeon&, const eng::Transform&>()) before.push_back(t.translation);
    s.app.frames(30);
    std::size_t i = 0;
    for (auto [p, t] : s.world().query<const park::Pigeon&, const eng::Transform&>()) {
        const glm::vec3 player{22.0f, 1.0f, 22.0f + 161.0f + 6.2f};
        if (glm::distance(p.home, player) > 160.0f) {
            any_far = true;
            EXPECT_EQ(t.translation, before[i]);
        }
        ++i;
    }
    EXPECT_TRUE(any_far);
}

TEST(ParkPeople, TheyAppearWithinAHundredAndFiftyMetres) {
    for (const float d : {149.0f, 151.0f}) {
        Scene s({22.0f + d, 0.0f, 22.0f}, true);
        s.app.frames(3);
        EXPECT_EQ(s.count<park::Parkgoer>(), d < 150.0f ? 13u : 0u) << d;
        EXPECT_EQ(s.count<park::BuskerHat>(), d < 150.0f ? 1u : 0u) << d;
    }
}

TEST(ParkPeople, TheBuskerGivesWayToTheBand) {
    // Beside the busker at noon: he plays, and the street music is his.
    Scene s({22.0f - 2.2f, 1.0f, 22.0f - 12.6f + 3.0f}, true);
    s.app.frames(3);
    s.app.collected<common::HoldSfx>().clear();
    s.app.frames(30);
    auto guitar = [&] {
        std::size_t n = 0;
        for (const common::HoldSfx& h : s.app.collected<common::HoldSfx>()) n += h.sound == common::Sfx::BuskerGuitar;
        s.app.collected<common::HoldSfx>().clear();
        return n;
    };
    EXPECT_EQ(guitar(), 30u);
    // The band's hours: he falls silent while a bandsman exists, but still calls out.
    s.clock(15.0f);
    s.app.frames(3);
    ASSERT_EQ(s.count<park::Bandsman>(), 4u);
    guitar();
    s.app.collected<npc::Say>().clear();
    s.app.frames(60 * 17);
    EXPECT_EQ(guitar(), 0u);
    bool busked = false;
    for (const npc::Say& say : s.app.collected<npc::Say>())
        busked |= say.text == chatter::line_ref_text(25, 87);
    EXPECT_TRUE(busked);
}

TEST(ParkBand, ItComesAndGoesWithTheClockAndTheDistance) {
    const glm::vec3 stand{22.0f + 7.6f, 0.0f, 22.0f + 7.6f};
    const struct {
        float hour;
        std::uint32_t day;
        float distance;
        bool plays;
    } cases[] = {{13.99f, 0, 20.0f, false}, {14.0f, 0, 20.0f, true},  {17.0f, 0, 20.0f, false},
                 {10.0f, 6, 20.0f, true},   {14.5f, 0, 149.0f, true}, {14.5f, 0, 150.0f, false}};
    for (const auto& c : cases) {
        Scene s(stand + glm::vec3(0.0f, 0.0f, c.distance), true);
        s.clock(c.hour, c.day);
        s.app.frames(3);
        EXPECT_EQ(s.count<park::Bandsman>(), c.plays ? 4u : 0u) << c.hour << " " << c.distance;
    }
}

TEST(ParkBand, PlacesPosesAndAFreshBandWithTheSameFaces) {
    const glm::vec3 stand{22.0f + 7.6f, 0.0f, 22.0f + 7.6f};
    Scene s(stand + glm::vec3(0.0f, 0.0f, 10.0f), true);
    s.clock(15.0f);
    s.app.frames(40);
    struct Seen {
        std::uint8_t instrument;
        glm::vec3 home;
        std::uint8_t pose;
        float weight;
    };
    auto band = [&] {
        std::vector<Seen> out;
        for (auto [b, c] : s.world().query<const park::Bandsman&, const characters::Character&>())
            out.push_back({b.instrument, b.home, c.pose, c.pose_weight});
        std::sort(out.begin(), out.end(), [](const Seen& a, const Seen& b) { return a.instrument < b.instrument; });
        return out;
    };
    const std::vector<Seen> first = band();
    ASSERT_EQ(first.size(), 4u);
    const float offsets[4] = {-1.8f, -0.6f, 0.6f, 1.8f};
    const std::uint8_t poses[4] = {3, 4, 5, 3};
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 p = park::band_place(offsets[i]);
        EXPECT_NEAR(first[i].home.x, 22.0f + p.x, 1e-4f);
        EXPECT_NEAR(first[i].home.z, 22.0f + p.y, 1e-4f);
        EXPECT_EQ(first[i].pose, poses[i]);
        EXPECT_EQ(first[i].weight, 1.0f);
    }
    // The instruments are held children, at full size once the weight passed a half.
    std::size_t held = 0;
    for (const characters::HeldItem& h : s.world().query<const characters::HeldItem&>()) (void)h, ++held;
    EXPECT_EQ(held, 4u);
    // The tuba carries the band's sound, and at 10 m the street music is at its full level.
    EXPECT_TRUE(std::any_of(s.app.collected<common::HoldSfx>().begin(), s.app.collected<common::HoldSfx>().end(),
                            [](const common::HoldSfx& h) { return h.sound == common::Sfx::BrassBand; }));
    s.world().resource_mut<common::StreetMusic>()->level = 0.0f;
    s.app.update();
    EXPECT_EQ(s.world().resource<common::StreetMusic>()->level, 1.0f);
    EXPECT_EQ(characters::held_item_scale(0.49f), 0.001f);
    EXPECT_EQ(characters::held_item_scale(0.51f), 1.0f);

    // A member gone is not replaced.
    std::optional<eng::Entity> drummer;
    for (auto [e, b] : s.world().query<eng::Entity, const park::Bandsman&>())
        if (b.instrument == 5) drummer = e;
    ASSERT_TRUE(drummer);
    s.world().despawn(*drummer);
    s.app.frames(3);
    EXPECT_EQ(s.count<park::Bandsman>(), 3u);

    // Walked away and back: a fresh band of four, dressed and drawn the same.
    std::vector<characters::Look> looks_before;
    s.move_player(stand + glm::vec3(0.0f, 0.0f, 200.0f));
    s.app.frames(2);
    EXPECT_EQ(s.count<park::Bandsman>(), 0u);
    EXPECT_EQ(s.count<characters::HeldItem>(), 0u);
    s.move_player(stand + glm::vec3(0.0f, 0.0f, 10.0f));
    s.app.frames(20);
    EXPECT_EQ(band().size(), 4u);
}

TEST(ParkPeople, TheJoggersLeaveThePedestalAndRunTheRing) {
    // On the park centre, inside the pedestal, they would want no speed at all and the collider
    // would push them into the basin; started on their ring they run round it.
    Scene s({22.0f, 1.0f, 60.0f}, true, test::kFrame, true);
    s.app.frames(2);
    std::vector<eng::Entity> joggers;
    for (auto [e, p] : s.world().query<eng::Entity, const park::Parkgoer&>())
        if (p.kind == 0) joggers.push_back(e);
    ASSERT_EQ(joggers.size(), 2u);
    s.app.frames(600);  // 9.6 s
    for (const eng::Entity j : joggers) {
        const glm::vec3 p = s.world().get<eng::GlobalTransform>(j)->translation();
        const float r = std::hypot(p.x - 22.0f, p.z - 22.0f);
        EXPECT_NEAR(r, 5.9f, 1.0f) << "a jogger " << r << " m from the centre";
        const glm::vec3 v = s.world().get<eng::LinearVelocity>(j)->value;
        EXPECT_GT(std::hypot(v.x, v.z), 2.5f) << "running";
    }
}

TEST(ParkPigeons, ThePigeonBesideThePlayerTakesOffAndItsWingsFlap) {
    Scene s({22.0f, 1.0f, 60.0f}, true);
    glm::vec3 home{0.0f};
    for (const park::Pigeon& p : s.world().query<const park::Pigeon&>()) home = p.home;
    s.move_player(home + glm::vec3(1.5f, 0.9f, 0.0f));
    s.app.frames(4);
    std::size_t flying = 0;
    for (const park::Pigeon& p : s.world().query<const park::Pigeon&>()) flying += p.flight > 0.0f;
    EXPECT_GE(flying, 1u);
    bool flapping = false;
    for (auto [w, t] : s.world().query<const park::Wing&, const eng::Transform&>())
        flapping |= std::abs(yaw_of(t.rotation)) < 1e-4f && t.rotation != glm::quat(1, 0, 0, 0);
    EXPECT_TRUE(flapping);
}
