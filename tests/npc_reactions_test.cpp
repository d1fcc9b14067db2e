// How people and traffic react, each system alone on fixture entities: knock-downs, drivers
// who lose their car, horn answers, jam reports and witnesses.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "brawl/brawl.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/npc.h"
#include "npc/reactions.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

police::Officer officer_of(eng::Entity car) {
    police::Officer o;
    o.car = car;
    return o;
}

using chatter::SpeakerKind;
using chatter::Topic;
using eng::Entity;

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

struct ReactWorld : test::HeadlessApp {
    ReactWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        init_resource<npc::NpcDirector>();
        init_resource<player::PlayerState>();
        collect<npc::Say>();
        collect<common::PlaySfx>();
        collect<common::SpawnFx>();
        collect<common::Notify>();
        collect<common::GameEvent>();
    }
    template <auto... S>
    void run() {
        add_systems(eng::Update, eng::systems<S...>());
    }
    template <typename T>
    void send(T message) {
        world().resource_mut<eng::Messages<T>>()->write(std::move(message));
    }
    // The game clock's reading in the frame just run.
    float now() { return world().resource<eng::Time>()->elapsed_secs(); }
    // Advances the clock before the next frame, so its systems see now() + `seconds`.
    void wait(float seconds) { frames(static_cast<int>(std::ceil(seconds / 0.016f))); }

    Entity pedestrian(glm::vec3 at, float knock_cooldown = 0.0f) {
        npc::Pedestrian p;
        p.knock_cooldown = knock_cooldown;
        return world().spawn(eng::Transform::from_translation(at), p);
    }
    Entity player_on_foot(glm::vec3 at) {
        const Entity e = world().spawn(eng::Transform::from_translation(at), player::Player{});
        world().resource_mut<player::PlayerState>()->body = e;
        return e;
    }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    npc::NpcDirector& director() { return *world().resource_mut<npc::NpcDirector>(); }

    std::vector<npc::Say>& says() { return collected<npc::Say>(); }
    std::vector<common::PlaySfx>& sounds() { return collected<common::PlaySfx>(); }
    std::vector<common::Notify>& notices() { return collected<common::Notify>(); }
};

void expect_line(const npc::Say& say, Entity speaker, SpeakerKind kind, Topic topic, float height) {
    EXPECT_EQ(say.speaker, speaker);
    EXPECT_EQ(say.text, chatter::line_ref_text(chatter::code(kind), chatter::code(topic)));
    EXPECT_FLOAT_EQ(say.height, height);
}

// ---- knock-downs ----------------------------------------------------------------------

TEST(KnockDown, PersonalitiesAreFixedPerPersonAndMostlyLocal) {
    std::set<std::uint8_t> kinds;
    int locals = 0;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        const Entity e{i, 7};
        const chatter::SpeakerKind k = npc::personality_kind(e);
        EXPECT_EQ(k, npc::personality_kind(Entity{i, 1})) << "the generation plays no part";
        kinds.insert(chatter::code(k));
        locals += k == SpeakerKind::Local ? 1 : 0;
    }
    // Locals and the eleven personalities, nobody else.
    EXPECT_EQ(kinds.size(), 12u);
    EXPECT_EQ(*kinds.rbegin(), chatter::code(SpeakerKind::Worker));
    EXPECT_NEAR(locals / 2000.0, 0.45, 0.04);
}

TEST(KnockDown, APedestrianTumblesCriesThudsAndPuffsOnceASecond) {
    struct Case {
        const char* what;
        bool punch;
        float strength;  // a hit's speed or a punch's force
        float cooldown;
        bool thrown;
        glm::vec3 push;
        float lies;
    };
    // Sideways along +x; the shove is capped at 25 m/s, the lift is not.
    const Case cases[] = {
        {"hit at 40 m/s", false, 40.0f, 0.0f, true, {20.0f, 15.0f, 0.0f}, 4.5f},
        {"hit at 3.6 m/s", false, 3.6f, 0.0f, true, {2.88f, 4.08f, 0.0f}, 2.68f},
        {"hit at 3.5 m/s", false, 3.5f, 0.0f, false, {}, 0.0f},
        {"a feeble punch still lands at 9", true, 0.0f, 0.0f, true, {7.2f, 5.7f, 0.0f}, 2.95f},
        {"a punch of 20", true, 20.0f, 0.0f, true, {12.0f, 7.5f, 0.0f}, 3.25f},
        {"thrown half a second ago", false, 20.0f, 0.5f, false, {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReactWorld app;
        app.run<npc::knock_down_struck>();
        const glm::vec3 at(10, 0, 5);
        const Entity person = app.pedestrian(at, c.cooldown);
        app.frames(1);
        if (c.punch)
            app.send(common::Punch{person, at, {0, 0, 1}, {1, 0, 0}, c.strength});
        else
            app.send(common::Hit{person, std::nullopt, at, {1, 0, 0}, c.strength, 1200.0f});
        app.frames(1);
        const characters::Ragdoll* ragdoll = app.world().get<characters::Ragdoll>(person);
        ASSERT_EQ(ragdoll != nullptr, c.thrown);
        if (!c.thrown) {
            EXPECT_TRUE(app.says().empty());
            EXPECT_TRUE(app.sounds().empty());
            EXPECT_TRUE(app.collected<common::SpawnFx>().empty());
            continue;
        }
        EXPECT_NEAR(ragdoll->timer, c.lies, 1e-5f);
        const glm::vec3 v = app.world().get<eng::LinearVelocity>(person)->value;
        EXPECT_NEAR(glm::distance(v, c.push), 0.0f, 1e-4f);
        EXPECT_FLOAT_EQ(app.world().get<npc::Pedestrian>(person)->knock_cooldown, 1.0f);

        ASSERT_EQ(app.says().size(), 1u);
        expect_line(app.says()[0], person, npc::personality_kind(person), Topic::Hurt, 2.3f);
        ASSERT_EQ(app.sounds().size(), 1u);
        const common::PlaySfx thud = app.sounds()[0];
        EXPECT_EQ(thud.sound, common::Sfx::Boing);
        ASSERT_TRUE(thud.at);
        EXPECT_EQ(*thud.at, at);
        SplitMix64 draws{eng::saturating_cast<std::uint64_t>(std::floor(app.now() * 997.0f)) ^ kGoldenGamma};
        EXPECT_FLOAT_EQ(thud.pitch, 0.8f + 0.4f * draws.next_unit());
        ASSERT_EQ(app.collected<common::SpawnFx>().size(), 1u);
        const common::SpawnFx puff = app.collected<common::SpawnFx>()[0];
        EXPECT_EQ(puff.kind, common::FxKind::Glitter);
        EXPECT_EQ(puff.at, at + glm::vec3(0, 1, 0));
        EXPECT_EQ(puff.count, 6u);
        EXPECT_EQ(puff.velocity, glm::vec3(0.0f));
    }
}

TEST(KnockDown, AnOfficerCriesOutAsThePoliceDo) {
    ReactWorld app;
    app.run<npc::knock_down_struck>();
    const Entity officer = app.pedestrian({0, 0, 0});
    app.world().insert(officer, officer_of(Entity{99, 1}));
    app.frames(1);
    app.send(common::Hit{officer, std::nullopt, {}, {1, 0, 0}, 12.0f, 1000.0f});
    app.frames(1);
    EXPECT_NE(app.world().get<characters::Ragdoll>(officer), nullptr);
    ASSERT_EQ(app.says().size(), 1u);
    expect_line(app.says()[0], officer, SpeakerKind::Cop, Topic::Hurt, 2.3f);
}

TEST(KnockDown, TwoHitsInAFrameThrowAPedestrianOnce) {
    ReactWorld app;
    app.run<npc::knock_down_struck>();
    const Entity person = app.pedestrian({0, 0, 0});
    app.frames(1);
    app.send(common::Hit{person, std::nullopt, {}, {1, 0, 0}, 12.0f, 1000.0f});
    app.send(common::Hit{person, std::nullopt, {}, {0, 0, 1}, 30.0f, 1000.0f});
    app.frames(1);
    EXPECT_EQ(app.says().size(), 1u);
    EXPECT_EQ(app.sounds().size(), 1u);
    EXPECT_FLOAT_EQ(app.world().get<characters::Ragdoll>(person)->timer, 2.5f + 0.05f * 12.0f);
}

TEST(KnockDown, ThePlayerTumblesOnlyFromAboveSevenMetresASecondAndOnceAFrame) {
    struct Case {
        const char* what;
        std::vector<float> hits;
        bool already_down;
        bool thrown;
    };
    const Case cases[] = {
        {"7 m/s", {7.0f}, false, false},
        {"8 m/s", {8.0f}, false, true},
        {"one crash, four contacts", {8.0f, 12.0f, 9.0f, 20.0f}, false, true},
        {"already tumbling", {20.0f}, true, false},
    };
    const glm::vec3 d = glm::normalize(glm::vec3(0.6f, 0.2f, -0.8f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReactWorld app;
        app.run<npc::knock_down_struck>();
        const Entity me = app.player_on_foot({0, 0, 0});
        if (c.already_down) app.world().insert(me, characters::Ragdoll{1.0f});
        app.frames(1);
        for (const float speed : c.hits) app.send(common::Hit{me, std::nullopt, {}, d, speed, 1000.0f});
        app.frames(1);
        EXPECT_TRUE(app.says().empty()) << "the player cries no line";
        EXPECT_TRUE(app.collected<common::SpawnFx>().empty());
        if (!c.thrown) {
            EXPECT_TRUE(app.notices().empty());
            EXPECT_TRUE(app.sounds().empty());
            if (!c.already_down) {
                EXPECT_EQ(app.world().get<characters::Ragdoll>(me), nullptr);
            }
            continue;
        }
        ASSERT_EQ(app.notices().size(), 1u);
        EXPECT_EQ(app.notices()[0].text, "YOU GOT HIT BY A CAR. YOU'RE FINE. PHYSICS SAYS SO.");
        EXPECT_EQ(app.notices()[0].kind, 1);
        ASSERT_EQ(app.sounds().size(), 1u);
        EXPECT_FALSE(app.sounds()[0].at);
        EXPECT_EQ(app.sounds()[0].sound, common::Sfx::Boing);
        EXPECT_FLOAT_EQ(app.sounds()[0].pitch, 1.0f);
        EXPECT_FLOAT_EQ(app.world().get<characters::Ragdoll>(me)->timer, 2.5f);
        // The first contact throws: 0.8 of its speed along d, and 5 m/s up.
        const float s = c.hits[0];
        const glm::vec3 v = app.world().get<eng::LinearVelocity>(me)->value;
        EXPECT_NEAR(glm::distance(v, 0.8f * s * d + glm::vec3(0, 5, 0)), 0.0f, 1e-4f);
    }
}

TEST(KnockDown, AnythingElseStaysPut) {
    ReactWorld app;
    app.run<npc::knock_down_struck>();
    const Entity post = app.world().spawn(eng::Transform::from_xyz(1, 0, 0));
    app.frames(1);
    app.send(common::Hit{post, std::nullopt, {}, {1, 0, 0}, 30.0f, 1000.0f});
    app.send(common::Punch{post, {}, {}, {1, 0, 0}, 50.0f});
    app.frames(1);
    EXPECT_EQ(app.world().get<characters::Ragdoll>(post), nullptr);
    EXPECT_TRUE(app.says().empty());
    EXPECT_TRUE(app.sounds().empty());
    EXPECT_TRUE(app.notices().empty());
}

// ---- drivers who lose their car -------------------------------------------------------

struct JackWorld : ReactWorld {
    JackWorld() {
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(characters::CharactersPlugin{});
        run<npc::eject_jacked_drivers>();
        frames(1);  // the people's meshes
    }
    // A car at `at` turned `yaw` about +Y, so its right side is not world +x.
    Entity car(glm::vec3 at, float yaw, vehicles::VehicleKind kind, bool traffic) {
        vehicles::Vehicle v;
        v.half_extents = {1.1f, 0.8f, 2.4f};
        v.kind = kind;
        v.controller = vehicles::kNonPlayer;
        const Entity e = world().spawn(eng::Transform{at, glm::angleAxis(yaw, glm::vec3(0, 1, 0))}, v);
        if (traffic) {
            npc::TrafficAi ai;
            ai.driver_look.hat = characters::hat::kTopHat;
            world().insert(e, ai);
        }
        return e;
    }
    std::vector<Entity> people() {
        std::vector<Entity> out;
        world().query<Entity, const characters::Character&>().each(
            [&](Entity e, const characters::Character&) { out.push_back(e); });
        return out;
    }
};

TEST(JackedDriver, GetsOutOnTheRightInTheLookAtTheWheelAndWalksOff) {
    struct Case {
        const char* what;
        vehicles::VehicleKind kind;
        SpeakerKind speaker;
        Topic topic;
    };
    const Case cases[] = {
        {"a sedan", vehicles::VehicleKind::BeigeSedan, SpeakerKind::Driver, Topic::Jacked},
        {"a police cruiser", vehicles::VehicleKind::PoliceCruiser, SpeakerKind::Cop, Topic::CarStolen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JackWorld app;
        const float yaw = 0.5f;
        const glm::vec3 at(40, 2, -10);
        const Entity car = app.car(at, yaw, c.kind, true);
        app.frames(1);
        app.send(common::CarJacked{car});
        app.frames(1);
        const std::vector<Entity> people = app.people();
        ASSERT_EQ(people.size(), 1u);
        const Entity driver = people[0];
        const glm::vec3 right = glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::vec3(1, 0, 0);
        const glm::vec3 door = at + (1.1f + 1.3f) * right + glm::vec3(0, 1, 0);
        EXPECT_LT(glm::distance(app.world().get<eng::Transform>(driver)->translation, door), 1e-4f);

        const npc::Pedestrian& p = *app.world().get<npc::Pedestrian>(driver);
        EXPECT_EQ(p.home, glm::vec2(door.x, door.z));
        SplitMix64 draws{eng::saturating_cast<std::uint64_t>(std::floor(app.now() * 1000.0f)) ^ kGoldenGamma};
        const float angle = 2.0f * std::numbers::pi_v<float> * draws.next_unit();
        const float distance = 20.0f * std::sqrt(draws.next_unit());
        EXPECT_NEAR(glm::distance(p.target, p.home + distance * glm::vec2(std::cos(angle), std::sin(angle))), 0.0f,
                    1e-4f);
        EXPECT_LE(glm::distance(p.target, p.home), 20.0f);
        EXPECT_EQ(p.roam_radius, 80.0f);
        EXPECT_EQ(p.wander_timer, 5.0f);
        EXPECT_EQ(p.dodge_timer, 0.0f);
        EXPECT_EQ(p.remark_cooldown, 5.0f);
        EXPECT_EQ(p.knock_cooldown, 0.0f);

        // The top hat worn at the wheel.
        const characters::CharacterAssets& assets = *app.world().resource<characters::CharacterAssets>();
        std::vector<eng::Handle<eng::Mesh>> hats;
        app.world().query<const characters::HatSlot&, const eng::Mesh3d&>().each(
            [&](const characters::HatSlot&, const eng::Mesh3d& m) { hats.push_back(m.mesh); });
        ASSERT_EQ(hats.size(), 1u);
        EXPECT_EQ(hats[0], *characters::hat_mesh(assets, characters::hat::kTopHat));

        ASSERT_EQ(app.says().size(), 1u);
        expect_line(app.says()[0], driver, c.speaker, c.topic, 2.2f);
        EXPECT_EQ(app.world().get<npc::TrafficAi>(car), nullptr) << "the traffic driver lets go";

        // A cruiser's driver goes after the player on foot, from its own car.
        const police::Officer* officer = app.world().get<police::Officer>(driver);
        ASSERT_EQ(officer != nullptr, c.kind == vehicles::VehicleKind::PoliceCruiser);
        if (officer) {
            EXPECT_EQ(officer->car, car);
            EXPECT_FALSE(officer->target_car);
            EXPECT_EQ(officer->shout_timer, 1.0f);
            EXPECT_EQ(officer->reach_time + officer->away_time + officer->tackle_cooldown + officer->hold_time, 0.0f);
            EXPECT_FALSE(officer->returning);
        }
    }
}

TEST(JackedDriver, ACarWithoutATrafficDriverLeavesNobodyBehind) {
    JackWorld app;
    const Entity car = app.car({0, 0, 0}, 0.0f, vehicles::VehicleKind::BeigeSedan, false);
    app.frames(1);
    app.send(common::CarJacked{car});
    app.send(common::CarJacked{Entity{9999, 3}});  // long gone
    app.frames(1);
    EXPECT_TRUE(app.people().empty());
    EXPECT_TRUE(app.says().empty());
}

// ---- horn answers ---------------------------------------------------------------------

// Happenings sent as a system of the frame sends them, so they outlive it by a frame.
struct Outbox {
    std::vector<common::GameEvent> events;
};

void post_events(eng::ResMut<Outbox> box, eng::MessageWriter<common::GameEvent> out) {
    for (common::GameEvent& e : box->events) out.write(std::move(e));
    box->events.clear();
}

struct HornWorld : ReactWorld {
    Entity mine;
    HornWorld() {
        init_resource<Outbox>();
        add_systems(eng::First, eng::systems<post_events>());
        run<npc::answer_horn>();
        // The player's car at the origin, heading -z.
        vehicles::Vehicle v;
        v.controller = vehicles::kPlayer;
        mine = world().spawn(eng::Transform::from_xyz(0, 0, 0), v);
        player().vehicle = mine;
    }
    // Traffic at `ahead` m in front of the player's car and `aside` to its right.
    Entity traffic(float ahead, float aside, float pulling_over = 0.0f) {
        vehicles::Vehicle v;
        v.controller = vehicles::kNonPlayer;
        v.half_extents = {0.9f, 0.75f, 2.3f};
        npc::TrafficAi ai;
        ai.pull_over_timer = pulling_over;
        return world().spawn(eng::Transform::from_xyz(aside, 0, -ahead), v, ai);
    }
    void honk(bool by_player) {
        world().resource_mut<Outbox>()->events.push_back(common::GameEvent{common::event::Honk{{0, 0, 0}, by_player}});
    }
    npc::TrafficAi& ai(Entity e) { return *world().get_mut<npc::TrafficAi>(e); }
};

TEST(HornAnswer, OnlyTrafficInTheBoxAheadAnswers) {
    struct Case {
        const char* what;
        float ahead, aside;
        bool reacts;
    };
    const Case cases[] = {
        {"2 m ahead", 2.0f, 0.0f, false},   {"3 m ahead", 3.0f, 0.0f, true},
        {"35 m ahead", 35.0f, 0.0f, false}, {"20 m ahead, 6 m aside", 20.0f, -6.0f, true},
        {"20 m ahead, 6.5 m aside", 20.0f, 6.5f, false}, {"behind", -10.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HornWorld app;
        const Entity car = app.traffic(c.ahead, c.aside);
        app.frames(1);
        app.honk(true);
        app.frames(1);
        SplitMix64 draws{eng::saturating_cast<std::uint64_t>(std::floor(app.now() * 3571.0f)) ^
                         0x9e3779b97f4a781eull};
        const float u1 = draws.next_unit();
        // Whatever the draw, a car outside the box neither pulls over nor speaks nor honks.
        const bool answered = app.ai(car).pull_over_timer > 0.0f || !app.says().empty() || !app.sounds().empty();
        EXPECT_EQ(answered, c.reacts && u1 < 0.85f);
    }
}

TEST(HornAnswer, PullOverHonkBackOrIgnoreByTheDraws) {
    // Three cars in a row ahead; the middle one is already pulling over and takes no draw.
    // Over many honks every answer turns up, each as the draws of that moment say.
    std::set<int> answers;
    HornWorld app;
    const Entity first = app.traffic(10.0f, 0.0f);
    const Entity busy = app.traffic(15.0f, 0.0f, 1.0f);
    const Entity last = app.traffic(20.0f, 1.0f);
    app.frames(1);
    for (int round = 0; round < 60; ++round) {
        app.ai(first).pull_over_timer = 0.0f;
        app.ai(last).pull_over_timer = 0.0f;
        app.ai(busy).pull_over_timer = 1.0f;
        app.says().clear();
        app.sounds().clear();
        app.honk(true);
        app.frames(1);
        SplitMix64 draws{eng::saturating_cast<std::uint64_t>(std::floor(app.now() * 3571.0f)) ^
                         0x9e3779b97f4a781eull};
        std::vector<npc::Say> expected_says;
        std::vector<float> expected_pitches;
        for (const Entity car : {first, last}) {
            const float u1 = draws.next_unit();
            if (u1 >= 0.85f) {
                answers.insert(2);
                EXPECT_EQ(app.ai(car).pull_over_timer, 0.0f);
                continue;
            }
            const float u2 = draws.next_unit();
            if (u1 < 0.7f) {
                answers.insert(0);
                EXPECT_EQ(app.ai(car).pull_over_timer, 3.5f);
                if (u2 < 0.35f)
                    expected_says.push_back(chatter::say_line_ref(car, chatter::code(SpeakerKind::Driver),
                                                                  chatter::code(Topic::PullOver), 0.75f + 1.8f));
            } else {
                answers.insert(1);
                EXPECT_EQ(app.ai(car).pull_over_timer, 0.0f);
                expected_pitches.push_back(0.85f + 0.25f * u2);
                expected_says.push_back(chatter::say_line_ref(car, chatter::code(SpeakerKind::Driver),
                                                              chatter::code(Topic::HonkBack), 0.75f + 1.8f));
            }
        }
        EXPECT_EQ(app.ai(busy).pull_over_timer, 1.0f);
        ASSERT_EQ(app.says().size(), expected_says.size());
        for (std::size_t i = 0; i < expected_says.size(); ++i) {
            EXPECT_EQ(app.says()[i].speaker, expected_says[i].speaker);
            EXPECT_EQ(app.says()[i].text, expected_says[i].text);
            EXPECT_FLOAT_EQ(app.says()[i].height, expected_says[i].height);
        }
        ASSERT_EQ(app.sounds().size(), expected_pitches.size());
        for (std::size_t i = 0; i < expected_pitches.size(); ++i) {
            EXPECT_EQ(app.sounds()[i].sound, common::Sfx::Honk);
            EXPECT_FLOAT_EQ(app.sounds()[i].pitch, expected_pitches[i]);
        }
    }
    EXPECT_EQ(answers.size(), 3u) << "pull over, honk back and ignore all turned up";
}

TEST(HornAnswer, TrafficHornsAndHornsOnFootChangeNothing) {
    {
        HornWorld app;
        const Entity car = app.traffic(10.0f, 0.0f);
        app.frames(1);
        for (int i = 0; i < 20; ++i) {
            app.honk(false);
            app.frames(1);
        }
        EXPECT_EQ(app.ai(car).pull_over_timer, 0.0f);
        EXPECT_TRUE(app.says().empty());
    }
    {
        HornWorld app;
        const Entity car = app.traffic(10.0f, 0.0f);
        app.player().vehicle.reset();
        app.frames(1);
        for (int i = 0; i < 20; ++i) {
            app.honk(true);
            app.frames(1);
        }
        EXPECT_EQ(app.ai(car).pull_over_timer, 0.0f);
        EXPECT_TRUE(app.says().empty());
        EXPECT_TRUE(app.sounds().empty());
    }
}

TEST(HornAnswer, ASecondHornInOneFrameWaitsForTheNext) {
    HornWorld app;
    // Far enough apart in the draws that some honk is answered: count the frames that answered.
    const Entity car = app.traffic(10.0f, 0.0f);
    app.frames(1);
    int answered_next = 0;
    for (int round = 0; round < 30; ++round) {
        app.ai(car).pull_over_timer = 0.0f;
        app.honk(false);
        app.honk(true);
        app.honk(true);
        app.frames(1);
        app.ai(car).pull_over_timer = 0.0f;
        app.says().clear();
        app.sounds().clear();
        app.frames(1);  // nothing new sent: the second horn is read now
        SplitMix64 draws{eng::saturating_cast<std::uint64_t>(std::floor(app.now() * 3571.0f)) ^
                         0x9e3779b97f4a781eull};
        const bool should = draws.next_unit() < 0.85f;
        const bool did = app.ai(car).pull_over_timer > 0.0f || !app.sounds().empty();
        EXPECT_EQ(did, should);
        answered_next += did ? 1 : 0;
        app.frames(1);  // and nothing is left for the one after
    }
    EXPECT_GT(answered_next, 0);
}

// ---- jam reports ----------------------------------------------------------------------

struct JamWorld : ReactWorld {
    JamWorld() {
        run<npc::report_traffic_jams>();
        player_on_foot({0, 0, 0});
    }
    Entity stuck(glm::vec3 at, float wait = 3.0f, bool abandoned = false) {
        npc::TrafficAi ai;
        ai.wait_time = wait;
        ai.abandoned = abandoned;
        return world().spawn(eng::Transform::from_translation(at), ai);
    }
    std::vector<std::uint32_t> jams() {
        std::vector<std::uint32_t> out;
        for (const common::GameEvent& e : collected<common::GameEvent>())
            if (const auto* jam = std::get_if<common::event::TrafficJam>(&e)) out.push_back(jam->cars);
        return out;
    }
    void report() {
        collected<common::GameEvent>().clear();
        notices().clear();
        director().report_timer = 0.0f;
        frames(1);
    }
};

TEST(JamReport, CountsStuckCarsNearThePlayerAndAnnouncesOnlyGrowth) {
    JamWorld app;
    app.stuck({10, 0, 0});
    // Not stuck: too short a wait, left, or 150 m off.
    app.stuck({20, 0, 0}, 2.0f);
    app.stuck({30, 0, 0}, 10.0f, true);
    app.stuck({0, 150, 0});
    app.report();
    EXPECT_TRUE(app.jams().empty()) << "one stuck car is no jam";

    app.stuck({0, 0, 40});
    app.report();
    EXPECT_EQ(app.jams(), std::vector<std::uint32_t>{2});
    EXPECT_TRUE(app.notices().empty());

    for (int i = 0; i < 3; ++i) app.stuck({-20.0f * static_cast<float>(i), 0, -20});
    app.report();
    EXPECT_EQ(app.jams(), std::vector<std::uint32_t>{5});
    ASSERT_EQ(app.notices().size(), 1u);
    EXPECT_EQ(app.notices()[0].text, "Traffic report: 5 cars are stuck near you. Civilisation is fraying.");
    EXPECT_EQ(app.notices()[0].kind, 2);

    app.report();
    EXPECT_EQ(app.jams(), std::vector<std::uint32_t>{5});
    EXPECT_TRUE(app.notices().empty()) << "the same jam again";

    app.stuck({5, 0, 5});
    app.report();
    ASSERT_EQ(app.notices().size(), 1u);
    EXPECT_EQ(app.notices()[0].text, "Traffic report: 6 cars are stuck near you. Civilisation is fraying.");
}

TEST(JamReport, ReportsEveryTwoSecondsAndRunsTheEventBoostDownEveryFrame) {
    JamWorld app;
    app.stuck({10, 0, 0});
    app.stuck({20, 0, 0});
    app.director().event_boost = 0.1f;
    app.frames(1);
    EXPECT_EQ(app.jams().size(), 1u);
    EXPECT_FLOAT_EQ(app.director().report_timer, 2.0f);
    app.frames(10);
    EXPECT_EQ(app.jams().size(), 1u) << "waiting for the next report";
    EXPECT_EQ(app.director().event_boost, 0.0f);
    app.frames(120);
    EXPECT_EQ(app.jams().size(), 2u);
    EXPECT_EQ(app.director().event_boost, 0.0f);
}

TEST(JamReport, WithoutAPlayerThePreviousCountStays) {
    JamWorld app;
    for (int i = 0; i < 5; ++i) app.stuck({static_cast<float>(i), 0, 0});
    app.report();
    ASSERT_EQ(app.notices().size(), 1u);
    const std::optional<Entity> body = app.player().body;
    app.player().body.reset();
    app.report();
    EXPECT_TRUE(app.jams().empty());
    app.player().body = body;
    app.report();
    EXPECT_TRUE(app.notices().empty()) << "still five, as before the gap";
}

// ---- witnesses ------------------------------------------------------------------------

struct WitnessWorld : ReactWorld {
    WitnessWorld() {
        init_resource<chatter::ChatterState>();
        run<npc::note_witnesses>();
        player_on_foot({0, 0, 0});
        wait(3.2f);  // past the first 3 s, in which nobody remarks
    }
    void deed(glm::vec3 at) { send(common::GameEvent{common::event::TreeFelled{at, false}}); }
    chatter::ChatterState& chatter() { return *world().resource_mut<chatter::ChatterState>(); }
};

TEST(Witnesses, BystandersRememberTheDeedAndTheNearestWithinTwentyFiveMetresSaysSo) {
    WitnessWorld app;
    const Entity close = app.pedestrian({20, 0, 0});
    const Entity closer = app.pedestrian({0, 0, 12});
    const Entity farther = app.pedestrian({30, 0, 0});
    const Entity beyond = app.pedestrian({36, 0, 0});
    app.world().spawn(eng::Transform::from_xyz(1, 0, 1));  // not a pedestrian
    const Entity officer = app.pedestrian({0, 0, 2});
    app.world().insert(officer, officer_of(Entity{99, 1}));  // the police are no witnesses
    // A fight's brawler right beside the deed has eyes only for the fight.
    const Entity brawler = app.pedestrian({1, 0, 0});
    eng::CommandQueue queue;
    eng::Commands commands(app.world(), queue);
    brawl::start_brawl(commands, brawler, "", false);
    queue.apply(app.world());
    app.frames(1);
    app.deed({0, 0, 0});
    app.frames(1);
    const chatter::ChatterState& s = app.chatter();
    for (const Entity e : {close, closer, farther}) {
        ASSERT_TRUE(s.witnesses.contains(e.bits()));
        EXPECT_EQ(s.witnesses.at(e.bits()).deed, chatter::code(chatter::Deed::TreeDown));
        EXPECT_FLOAT_EQ(s.witnesses.at(e.bits()).time, app.now());
    }
    EXPECT_FALSE(s.witnesses.contains(beyond.bits()));
    EXPECT_FALSE(s.witnesses.contains(officer.bits()));
    EXPECT_FALSE(s.witnesses.contains(brawler.bits()));
    EXPECT_EQ(s.witnesses.size(), 3u);
    ASSERT_EQ(app.says().size(), 1u);
    expect_line(app.says()[0], closer, npc::personality_kind(closer), Topic::SawThat, 2.3f);
}

TEST(Witnesses, OnlyDeedsNearThePlayerAndOneRemarkEveryThreeSeconds) {
    WitnessWorld app;
    const Entity far_one = app.pedestrian({70, 0, 0});
    const Entity near_one = app.pedestrian({5, 0, 0});
    app.frames(1);
    app.deed({61, 0, 0});
    app.frames(1);
    EXPECT_TRUE(app.chatter().witnesses.empty()) << "61 m from the player";
    EXPECT_TRUE(app.says().empty());

    app.deed({0, 0, 0});
    app.deed({1, 0, 0});
    app.frames(1);
    EXPECT_EQ(app.says().size(), 1u) << "two deeds in a frame, one remark";
    app.wait(2.0f);
    app.deed({0, 0, 0});
    app.frames(1);
    EXPECT_EQ(app.says().size(), 1u) << "2 s later: none";
    app.wait(2.0f);
    app.deed({0, 0, 0});
    app.frames(1);
    ASSERT_EQ(app.says().size(), 2u) << "4 s after the last remark";
    EXPECT_EQ(app.says()[1].speaker, near_one);
    EXPECT_FALSE(app.chatter().witnesses.contains(far_one.bits()));
}

}  // namespace
