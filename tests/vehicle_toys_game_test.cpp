// The vehicle toys in the whole game, on a concrete deck raised over the spawn of seed 1337 and
// played through the game's own input: H in the police cruiser flashes its light bar while
// the audio capture logs the siren; the fire truck's jet, right mouse button held, knocks over
// a man standing on a crate ahead of it; H in the ice-cream van calls the people about, who
// walk up to the van and buy ("ICE CREAM SOLD"). With QUILL_SHOT_DIR set the pictures are kept
// there as vehicle_toys_cruiser.png and vehicle_toys_van.png.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "entry/entry.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
#include "vehicle_toys/vehicle_toys.h"
#include "vehicles/vehicle.h"
#include "support/scratch.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr float kDeckLift = 25.0f;  // above the spawn's ground: clear of houses and trees

// A key the test taps: pressed for the game's systems of the next frame, after the input
// plugin has read the frame's events, and let go the frame after.
struct KeyTap {
    std::optional<eng::KeyCode> key;
    std::optional<eng::KeyCode> held;
};

void tap_keys(eng::ResMut<KeyTap> tap, eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys) {
    if (tap->held) keys->release(*tap->held);
    tap->held = tap->key;
    if (tap->key) keys->press(*tap->key);
    tap->key.reset();
}

// The van's sales, as the economy is asked to pay them.
struct Sales {
    std::size_t count = 0;
};

void count_sales(eng::MessageReader<economy::Earn> earnings, eng::ResMut<Sales> sales) {
    for (const economy::Earn& e : earnings.read()) sales->count += e.reason == "ICE CREAM SOLD";
}

struct Deck {
    test::TempSaves saves;
    test::Game game;
    glm::vec3 centre{0.0f};  // on the slab's top

    // Its pictures are for a person to look at: the checks read no pixels.
    explicit Deck(const std::filesystem::path& heard) : game(test::small_window(entry::Options{.capture_audio = heard})) {
        if (!game.playing()) return;
        game.app.init_resource<KeyTap>();
        game.app.add_systems(eng::PreUpdate, eng::systems<tap_keys>().after(eng::InputSystems));
        game.app.init_resource<Sales>();
        game.app.add_systems(eng::Last, eng::systems<count_sales>());
        const glm::vec3 spawn = game.player_position();
        centre = {spawn.x, game.ground(spawn.x, spawn.z) + kDeckLift, spawn.z};
        game.box(centre - glm::vec3(0.0f, 0.5f, 0.0f), {60.0f, 1.0f, 60.0f}, {0.5f, 0.5f, 0.52f});
    }
    void tap(eng::KeyCode key) {
        game.world().resource_mut<KeyTap>()->key = key;
        game.frames(2);
    }
    Entity take(VehicleKind kind, glm::vec3 offset) {
        const Entity v = game.vehicle(kind, centre + offset, centre.y, 0.0f);
        game.seconds(0.5f);  // down on its springs
        // The one left behind stands free, as getting out of it would leave it.
        if (const std::optional<Entity> old = game.world().resource<player::PlayerState>()->vehicle)
            game.world().get_mut<vehicles::Vehicle>(*old)->controller = vehicles::kNobody;
        game.drive(v);
        game.frames(2);
        return v;
    }
};

TEST(VehicleToysGameGl, TheSirenFlashesTheJetKnocksOverAndTheVanSells) {
    ASSERT_TRUE(test::has_gl());
    eng::LogCapture log;
    const std::filesystem::path heard = test::scratch_dir() / "quill_vehicle_toys_heard.wav";
    Deck deck(heard);
    test::Game& game = deck.game;
    ASSERT_TRUE(game.playing());

    // The cruiser: H switches the siren on; its two halves take turns and the siren loops.
    const Entity cruiser = deck.take(VehicleKind::PoliceCruiser, {-15.0f, 0.0f, 10.0f});
    deck.tap(eng::KeyCode::KeyH);
    ASSERT_TRUE(game.world().get<vehicles::Vehicle>(cruiser)->siren_on);
    bool red_alone = false, blue_alone = false;
    for (int i = 0; i < 24; ++i) {
        bool red = false, blue = false;
        game.world().query<const vehicles::SirenLamp&, const eng::Visibility&>().each(
            [&](const vehicles::SirenLamp& lamp, const eng::Visibility& v) {
                if (lamp.vehicle != cruiser || v.mode == eng::Visibility::Hidden) return;
                (lamp.blue ? blue : red) = true;
            });
        red_alone |= red && !blue;
        blue_alone |= blue && !red;
        game.frames(1);
    }
    EXPECT_TRUE(red_alone);
    EXPECT_TRUE(blue_alone);
    const glm::vec3 c = game.world().get<eng::GlobalTransform>(cruiser)->translation();
    game.look(c + glm::vec3(0.0f, 6.0f, -7.0f), c);
    (void)game.shot("vehicle_toys_cruiser");
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "starts Siren"));

    // The fire truck: a man on a crate ahead, at the height of the jet.
    deck.take(VehicleKind::FireTruck, {15.0f, 0.0f, 10.0f});
    game.world().resource_mut<eng::ButtonInput<eng::MouseButton>>()->press(eng::MouseButton::Right);
    game.frames(1);
    const vehicle_toys::WaterJet jet = *game.world().resource<vehicle_toys::WaterJet>();
    ASSERT_TRUE(jet.active);
    const glm::vec3 aim = jet.origin + 8.0f * jet.direction;
    const float feet = aim.y - 1.1f;
    game.box({aim.x, feet - 0.5f, aim.z}, {1.2f, 1.0f, 1.2f}, {0.6f, 0.45f, 0.3f});
    const Entity man = game.person({aim.x, feet, aim.z}, 0.0f);
    bool fell = false;
    for (int i = 0; i < 16 && !fell; ++i) {
        game.frames(1);
        fell = game.world().get<characters::Ragdoll>(man) != nullptr;
    }
    EXPECT_TRUE(fell) << "the jet knocks him off his crate";
    game.world().resource_mut<eng::ButtonInput<eng::MouseButton>>()->release(eng::MouseButton::Right);

    // The van: three people about; the horn calls them and each buys at the counter.
    const Entity van = deck.take(VehicleKind::IceCreamVan, {0.0f, 0.0f, -15.0f});
    const glm::vec3 v = game.world().get<eng::GlobalTransform>(van)->translation();
    for (const glm::vec2 off : {glm::vec2(9.0f, 2.0f), glm::vec2(-8.0f, 5.0f), glm::vec2(3.0f, 10.0f)}) {
        const glm::vec3 at(v.x + off.x, deck.centre.y, v.z + off.y);
        const Entity person = game.person(at, 0.0f);
        npc::Pedestrian walk;
        walk.home = glm::vec2(at.x, at.z);
        walk.target = walk.home;
        walk.roam_radius = 2.0f;
        walk.wander_timer = 60.0f;
        game.world().insert(person, walk);
        game.world().insert(person, npc::PedNav{});
    }
    game.seconds(0.5f);
    deck.tap(eng::KeyCode::KeyH);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "starts IceCreamJingle"));
    const auto sold = [&] { return game.world().resource<Sales>()->count; };
    for (int i = 0; i < 12 * 32 && sold() < 3; ++i) game.frames(1);
    EXPECT_EQ(sold(), 3u) << "each of the three buys once";
    bool popup = false;
    game.world().query<const eng::ui::Text&>().each([&](const eng::ui::Text& t) {
        popup |= t.text.find("ICE CREAM SOLD") != std::string::npos;
    });
    EXPECT_TRUE(popup) << "the sale shows";
    game.look(v + glm::vec3(0.0f, 8.0f, -10.0f), v);
    (void)game.shot("vehicle_toys_van");
    std::filesystem::remove(heard);
}

}  // namespace
