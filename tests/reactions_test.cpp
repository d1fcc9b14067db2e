// The street's answers to the player's driving, each system alone on fixture entities: car
// alarms on knocked parked cars, and the comments of people the player drives slowly past.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chase_state/chase_state.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "reactions/reactions.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

using chatter::Topic;
using eng::Entity;
using vehicles::VehicleKind;

eng::GlobalTransform standing_at(glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }

struct StreetWorld : test::HeadlessApp {
    StreetWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        add_message<economy::Earn>();
        add_message<vehicles::VehicleImpact>();
        init_resource<player::PlayerState>();
        init_resource<economy::Stats>();
        insert_resource(reactions::DriveByState{});
        collect<npc::Say>();
        collect<economy::Earn>();
        collect<common::PlaySfx>();
        collect<common::HoldSfx>();
    }
    void alarms() { add_systems(eng::Update, eng::systems<reactions::trigger_car_alarms, reactions::tick_car_alarms>()); }
    void comments() { add_systems(eng::Update, eng::systems<reactions::drive_by_comments>()); }

    Entity car(glm::vec3 at, VehicleKind kind, std::uint8_t controller = vehicles::kNobody, glm::vec3 velocity = {}) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.controller = controller;
        v.half_extents = {1.0f, 0.8f, 2.2f};
        return world().spawn(eng::Transform::from_translation(at), standing_at(at), v, eng::LinearVelocity{velocity});
    }
    Entity person(glm::vec3 at) {
        return world().spawn(eng::Transform::from_translation(at), standing_at(at), npc::Pedestrian{}, npc::PedNav{},
                             characters::Character{});
    }
    Entity player_on_foot(glm::vec3 at) {
        const Entity e = world().spawn(eng::Transform::from_translation(at), standing_at(at), player::Player{});
        player().body = e;
        return e;
    }
    void bump(Entity car) { world().resource_mut<eng::Messages<vehicles::VehicleImpact>>()->write({car, {}, {0, 0, 1}, 5.0f}); }

    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    vehicles::Vehicle& vehicle(Entity e) { return *world().get_mut<vehicles::Vehicle>(e); }
    reactions::DriveByState& drive_by() { return *world().resource_mut<reactions::DriveByState>(); }
    const reactions::CarAlarm* alarm(Entity e) { return world().get<reactions::CarAlarm>(e); }
    float lumens(Entity e) { return world().get<eng::PointLight>(alarm(e)->light)->intensity; }
    std::size_t lights() {
        std::size_t n = 0;
        world().query<const eng::PointLight&>().each([&](const eng::PointLight& l) { n += l.range == 10.0f ? 1 : 0; });
        return n;
    }
    std::vector<npc::Say>& says() { return collected<npc::Say>(); }
    std::vector<economy::Earn>& earnings() { return collected<economy::Earn>(); }
};

std::string line(Entity speaker, Topic topic) {
    return chatter::line_ref_text(chatter::code(npc::personality_kind(speaker)), chatter::code(topic));
}

// ---- car alarms ---------------------------------------------------------------------------

TEST(CarAlarms, OnlyAParkedCarOfAnAlarmKindThatIsNotThePlayersStarts) {
    struct Case {
        const char* what;
        VehicleKind kind;
        std::uint8_t controller;
        bool wrecked;
        bool players_own;
        bool alarms;
    };
    const Case cases[] = {
        {"a parked sedan", VehicleKind::BeigeSedan, vehicles::kNobody, false, false, true},
        {"a parked supercar", VehicleKind::Supercar, vehicles::kNobody, false, false, true},
        {"a parked limousine", VehicleKind::Limo, vehicles::kNobody, false, false, true},
        {"a parked school bus", VehicleKind::SchoolBus, vehicles::kNobody, false, false, false},
        {"a parked tractor", VehicleKind::Tractor, vehicles::kNobody, false, false, false},
        {"a parked go-kart", VehicleKind::GoKart, vehicles::kNobody, false, false, false},
        {"a parked helicopter", VehicleKind::Helicopter, vehicles::kNobody, false, false, false},
        {"a sedan in traffic", VehicleKind::BeigeSedan, vehicles::kNonPlayer, false, false, false},
        {"the sedan the player drives", VehicleKind::BeigeSedan, vehicles::kPlayer, false, false, false},
        {"a wrecked sedan", VehicleKind::BeigeSedan, vehicles::kNobody, true, false, false},
        {"the player's own pickup", VehicleKind::PickupTruck, vehicles::kNobody, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreetWorld app;
        app.alarms();
        const Entity car = app.car({0, 0, 0}, c.kind, c.controller);
        app.vehicle(car).wrecked = c.wrecked;
        if (c.players_own) app.player().last_vehicle = car;
        app.frames(1);
        app.bump(car);
        app.frames(1);
        EXPECT_EQ(app.alarm(car) != nullptr, c.alarms);
        EXPECT_EQ(app.lights(), c.alarms ? 1u : 0u);
    }
    for (std::uint8_t k = 0; k < vehicles::kKindCount; ++k) {
        const std::set<std::uint8_t> alarmed{0, 1, 2, 3, 4, 5, 7, 15, 16, 17, 20, 21};
        EXPECT_EQ(reactions::has_alarm(static_cast<VehicleKind>(k)), alarmed.contains(k)) << int(k);
    }
}

TEST(CarAlarms, TwoKnocksInOneFrameMakeOneAlarmOneLightAndOnePayment) {
    StreetWorld app;
    app.alarms();
    const Entity car = app.car({0, 0, 0}, VehicleKind::BeigeSedan);
    app.player_on_foot({3, 0, 0});
    app.frames(1);
    app.bump(car);
    app.bump(car);
    app.frames(1);
    EXPECT_EQ(app.lights(), 1u);
    ASSERT_EQ(app.earnings().size(), 1u);
    EXPECT_EQ(app.earnings()[0].reason, "CAR ALARM");
    EXPECT_EQ(app.earnings()[0].amount, 5);
    EXPECT_TRUE(app.earnings()[0].chaos);
    EXPECT_EQ(app.world().resource<economy::Stats>()->caralarms, 1u);
    ASSERT_EQ(app.says().size(), 1u);
    EXPECT_EQ(app.says()[0].text, "WEE-OO! WEE-OO! WEE-OO!");
    EXPECT_FLOAT_EQ(app.says()[0].height, 0.8f + 1.8f);
    // A knock while it howls changes nothing.
    app.bump(car);
    app.frames(1);
    EXPECT_EQ(app.lights(), 1u);
    EXPECT_EQ(app.earnings().size(), 1u);
}

TEST(CarAlarms, PayOnlyWhenThePlayerStandsWithinTheCarsSizePlusTenMetres) {
    // The fixture car's size is the length of (1, 0.8, 2.2), about 2.54 m.
    const float reach = glm::length(glm::vec3(1.0f, 0.8f, 2.2f)) + 10.0f;
    for (const float away : {reach - 0.1f, reach + 0.1f}) {
        SCOPED_TRACE(away);
        StreetWorld app;
        app.alarms();
        const Entity car = app.car({0, 0, 0}, VehicleKind::Hatchback);
        app.player_on_foot({away, 0, 0});
        app.frames(1);
        app.bump(car);
        app.frames(1);
        EXPECT_EQ(app.earnings().size(), away < reach ? 1u : 0u);
        // The alarm sounds either way.
        EXPECT_NE(app.alarm(car), nullptr);
    }
}

TEST(CarAlarms, TheNearestStandingPedestrianWithinThirtyMetresComplains) {
    StreetWorld app;
    app.alarms();
    const Entity car = app.car({0, 0, 0}, VehicleKind::BeigeSedan);
    app.person({29, 0, 0});
    const Entity near = app.person({12, 0, 0});
    const Entity knocked = app.person({4, 0, 0});
    app.world().insert(knocked, characters::Ragdoll{});
    app.frames(1);
    app.bump(car);
    app.frames(1);
    ASSERT_EQ(app.says().size(), 2u);
    EXPECT_EQ(app.says()[1].speaker, near);
    EXPECT_EQ(app.says()[1].text, line(near, Topic::Complain));
    EXPECT_FLOAT_EQ(app.says()[1].height, 2.3f);

    StreetWorld lonely;
    lonely.alarms();
    const Entity other = lonely.car({0, 0, 0}, VehicleKind::BeigeSedan);
    lonely.person({30, 0, 0});
    lonely.frames(1);
    lonely.bump(other);
    lonely.frames(1);
    EXPECT_EQ(lonely.says().size(), 1u) << "only the car's own shout";
    EXPECT_NE(lonely.alarm(other), nullptr);
}

TEST(CarAlarms, SirenCarsShoutTheirOwnTextAndSound) {
    struct Case {
        VehicleKind kind;
        const char* text;
        std::optional<common::Sfx> once;
        float pitch;
        std::optional<common::Sfx> held;
        float volume;
    };
    const Case cases[] = {
        {VehicleKind::PoliceCruiser, "OFFICER DOWN! (THE CAR, NOT THE OFFICER)", common::Sfx::Siren, 1.0f,
         common::Sfx::Siren, 0.7f},
        {VehicleKind::FireTruck, "NEE-NAW! NEE-NAW!", common::Sfx::Siren, 1.0f, common::Sfx::Siren, 0.7f},
        {VehicleKind::IceCreamVan, "*the ice cream tune, but angry*", common::Sfx::IceCreamJingle, 1.3f,
         std::nullopt, 0.0f},
        {VehicleKind::DeliveryVan, "WEE-OO! WEE-OO! WEE-OO!", std::nullopt, 0.0f, common::Sfx::Alarm, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StreetWorld app;
        app.alarms();
        const Entity car = app.car({0, 0, 0}, c.kind);
        app.frames(1);
        app.bump(car);
        app.frames(2);
        ASSERT_FALSE(app.says().empty());
        EXPECT_EQ(app.says()[0].text, c.text);
        const auto& sounds = app.collected<common::PlaySfx>();
        ASSERT_EQ(sounds.size(), c.once ? 1u : 0u);
        if (c.once) {
            EXPECT_EQ(sounds[0].sound, *c.once);
            EXPECT_FLOAT_EQ(sounds[0].pitch, c.pitch);
        }
        const auto& held = app.collected<common::HoldSfx>();
        if (!c.held) {
            EXPECT_TRUE(held.empty());
            continue;
        }
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held.back().owner, car);
        EXPECT_EQ(held.back().sound, *c.held);
        EXPECT_FLOAT_EQ(held.back().volume, c.volume);
    }
}

TEST(CarAlarms, TheLightGoesDarkFirstThenBlinksEveryPointFourSecondsForNineSeconds) {
    StreetWorld app;
    app.alarms();
    const Entity car = app.car({0, 0, 0}, VehicleKind::BeigeSedan);
    app.frames(1);
    app.bump(car);
    app.frames(2);
    const Entity light = app.alarm(car)->light;
    EXPECT_EQ(app.world().get<eng::ChildOf>(light)->parent, car);
    EXPECT_FLOAT_EQ(app.world().get<eng::Transform>(light)->translation.y, 0.8f + 0.5f);
    EXPECT_EQ(app.alarm(car)->blinks, 1u);
    EXPECT_EQ(app.lumens(car), 0.0f) << "dark on its first frame";
    // 0.4 s is 25 frames of 16 ms: lit from about frame 25 to 50, dark again after.
    struct Step {
        int frames;
        bool lit;
    };
    for (const Step s : {Step{20, false}, Step{10, true}, Step{12, true}, Step{10, false}}) {
        app.frames(s.frames);
        EXPECT_EQ(app.lumens(car), s.lit ? reactions::kAlarmLumens : 0.0f);
    }
    // 9 s in all (563 frames); the alarm and its light are gone after.
    app.frames(563 - 2 - 52 - 4);
    ASSERT_NE(app.alarm(car), nullptr);
    app.frames(6);
    EXPECT_EQ(app.alarm(car), nullptr);
    EXPECT_FALSE(app.world().alive(light));
    const std::size_t held = app.collected<common::HoldSfx>().size();
    app.frames(3);
    EXPECT_EQ(app.collected<common::HoldSfx>().size(), held) << "silent once over";
}

TEST(CarAlarms, ABurningOrBoardedCarFallsSilentOnTheNextFrame) {
    for (const bool boarded : {false, true}) {
        SCOPED_TRACE(boarded ? "boarded" : "burnt out");
        StreetWorld app;
        app.alarms();
        const Entity car = app.car({0, 0, 0}, VehicleKind::BeigeSedan);
        app.frames(1);
        app.bump(car);
        app.frames(3);
        const Entity light = app.alarm(car)->light;
        if (boarded)
            app.vehicle(car).controller = vehicles::kPlayer;
        else
            app.vehicle(car).wrecked = true;
        app.frames(1);
        EXPECT_EQ(app.alarm(car), nullptr);
        EXPECT_FALSE(app.world().alive(light));
        const std::size_t held = app.collected<common::HoldSfx>().size();
        app.frames(2);
        EXPECT_EQ(app.collected<common::HoldSfx>().size(), held);
        // It may howl again at the next knock once it is parked and whole.
        app.vehicle(car).controller = vehicles::kNobody;
        app.vehicle(car).wrecked = false;
        app.bump(car);
        app.frames(1);
        EXPECT_NE(app.alarm(car), nullptr);
    }
}

// ---- drive-by comments -------------------------------------------------------------------

// A generator state whose try speaks (its second draw is below 0.65) and whose third draw
// is `pick_low` (below 0.5) or not.
std::uint64_t speaking_seed(bool pick_low) {
    for (std::uint64_t seed = 1;; ++seed) {
        std::uint64_t rng = seed;
        reactions::draw_unit(rng);
        if (!(reactions::draw_unit(rng) < 0.65f)) continue;
        if ((reactions::draw_unit(rng) < 0.5f) == pick_low) return seed;
    }
}

// The player's car at the origin moving along +x, one walker 8 m away (or `walker_at`), and
// the next try due in the first frame.
struct DriveBy : StreetWorld {
    Entity car_;
    Entity walker;
    explicit DriveBy(float speed, VehicleKind kind = VehicleKind::BeigeSedan, bool pick_low = true,
                     glm::vec3 walker_at = {0, 0, 8}) {
        comments();
        car_ = car({0, 0, 0}, kind, vehicles::kPlayer, {speed, 0, 0});
        player().vehicle = car_;
        walker = person(walker_at);
        drive_by().cooldown = 0.0f;
        drive_by().rng = speaking_seed(pick_low);
    }
};

TEST(DriveByComments, OnlyASlowCarGetsComments) {
    struct Case {
        float speed;
        bool comment;
    };
    for (const Case& c : {Case{0.4f, false}, Case{0.5f, true}, Case{14.9f, true}, Case{15.0f, false}}) {
        SCOPED_TRACE(c.speed);
        DriveBy app(c.speed);
        app.frames(1);
        EXPECT_EQ(app.says().size(), c.comment ? 1u : 0u);
        if (!c.comment) {
            EXPECT_LE(app.drive_by().cooldown, 0.0f) << "it tries again next frame";
        }
    }
    // On foot nobody comments.
    DriveBy walking(5.0f);
    walking.player().vehicle.reset();
    walking.frames(2);
    EXPECT_TRUE(walking.says().empty());
}

TEST(DriveByComments, NobodyNearTriesAgainInASecondSomebodyInEightToSixteen) {
    DriveBy empty(5.0f, VehicleKind::BeigeSedan, true, {0, 0, 12});
    empty.frames(2);
    EXPECT_NEAR(empty.drive_by().cooldown, 1.0f - 0.016f, 1e-4f);

    // A talking pedestrian is no listener either.
    DriveBy chatting(5.0f);
    chatting.world().get_mut<npc::PedNav>(chatting.walker)->chat_timer = 2.0f;
    chatting.frames(1);
    EXPECT_NEAR(chatting.drive_by().cooldown, 1.0f, 1e-4f);

    for (std::uint64_t seed = 1; seed < 40; ++seed) {
        DriveBy app(5.0f);
        app.drive_by().rng = seed;
        app.drive_by().cooldown = 0.0f;
        app.frames(1);
        const float c = app.drive_by().cooldown;
        EXPECT_GE(c, 8.0f);
        EXPECT_LT(c, 16.0f);
    }
}

TEST(DriveByComments, TheWantedLevelThenTheSirenThenAWreckComeFirst) {
    struct Case {
        const char* what;
        float stars;
        bool siren;
        float health;  // both values
        std::optional<Topic> topic;
        float pause;
    };
    const Case cases[] = {
        {"wanted", 1.0f, true, 10.0f, Topic::Wanted, 3.0f},
        {"siren", 0.9f, true, 10.0f, Topic::Siren, 0.0f},
        {"a wreck at 34.9", 0.0f, false, 34.9f, Topic::Wreck, 0.0f},
        {"no wreck at 35", 0.0f, false, 35.0f, Topic::YourRide, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveBy app(5.0f);
        app.insert_resource(chase::Wanted{});
        app.world().resource_mut<chase::Wanted>()->stars = c.stars;
        app.vehicle(app.car_).siren_on = c.siren;
        app.vehicle(app.car_).health = c.health;
        app.vehicle(app.car_).engine_health = c.health;
        app.frames(1);
        ASSERT_EQ(app.says().size(), 1u);
        EXPECT_EQ(app.says()[0].speaker, app.walker);
        EXPECT_EQ(app.says()[0].text, line(app.walker, *c.topic));
        EXPECT_FLOAT_EQ(app.says()[0].height, 2.3f);
        const npc::Pedestrian& ped = *app.world().get<npc::Pedestrian>(app.walker);
        EXPECT_GE(ped.remark_cooldown, 8.0f);
        EXPECT_NEAR(app.world().get<npc::PedNav>(app.walker)->chat_timer, c.pause, 1e-5f);
        // Only the ride remark comes with a wave.
        EXPECT_EQ(app.world().get<characters::Character>(app.walker)->wave > 0.0f, *c.topic == Topic::YourRide);
    }
    EXPECT_EQ(reactions::serious_topic(NAN, false, NAN, NAN), std::nullopt) << "NaN is no wreck";
}

TEST(DriveByComments, ARideShoutFacesTheCarAndWavesExceptAtThePolice) {
    for (const VehicleKind kind : {VehicleKind::Tractor, VehicleKind::PoliceCruiser}) {
        SCOPED_TRACE(int(kind));
        DriveBy app(5.0f, kind, false);
        app.world().get_mut<npc::PedNav>(app.walker)->chat_timer = -1.0f;
        app.frames(1);
        ASSERT_EQ(app.says().size(), 1u);
        const auto shouts = reactions::ride_shouts(static_cast<std::uint8_t>(kind));
        EXPECT_NE(std::find(shouts.begin(), shouts.end(), app.says()[0].text), shouts.end());
        const characters::Character& c = *app.world().get<characters::Character>(app.walker);
        // The walker stands 8 m along +z from the car, so it turns to face -z.
        EXPECT_NEAR(c.yaw, std::atan2(0.0f, 8.0f), 1e-5f);
        const bool cruiser = kind == VehicleKind::PoliceCruiser;
        EXPECT_EQ(c.wave, cruiser ? 0.0f : 1.6f);
        EXPECT_NEAR(app.world().get<npc::PedNav>(app.walker)->chat_timer, cruiser ? 1.5f : 0.0f, 1e-5f);
    }
    // A pause timer that is not a number stays so.
    DriveBy odd(5.0f);
    odd.world().get_mut<npc::PedNav>(odd.walker)->chat_timer = NAN;
    odd.frames(1);
    EXPECT_TRUE(std::isnan(odd.world().get<npc::PedNav>(odd.walker)->chat_timer));
}

TEST(DriveByComments, KindsWithoutARowOfTheirOwnGetTheDefaultShouts) {
    const auto defaults = reactions::ride_shouts(0);
    ASSERT_EQ(defaults.size(), 4u);
    EXPECT_EQ(defaults[0], "NICE WHEELS!");
    for (const std::uint8_t kind : {0, 1, 2, 4, 22, 28, 255}) {
        const auto s = reactions::ride_shouts(kind);
        EXPECT_EQ(s.data(), defaults.data()) << int(kind);
    }
    EXPECT_EQ(reactions::ride_shouts(3)[0], "TAXI!");
    EXPECT_EQ(reactions::ride_shouts(21).back(), "WHERE'S THE FIRE?");
    for (std::uint8_t kind = 5; kind <= 21; ++kind) EXPECT_NE(reactions::ride_shouts(kind).data(), defaults.data());
}

}  // namespace
