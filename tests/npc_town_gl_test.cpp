// The whole game on seed 1337 at the evening rush: after a minute of play, seen from high above
// the first town, the roads and streets move with traffic and people, and nothing else moves as
// much once they are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "camera/camera.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "entry/entry.h"
#include "glass/glass.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "settings/settings.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

// Whether the pixel at byte `i` moved by more than a shade in any channel.
bool moved(const eng::Screenshot& a, const eng::Screenshot& b, std::size_t i) {
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 24) return true;
    return false;
}

std::size_t changed_pixels(const eng::Screenshot& a, const eng::Screenshot& b) {
    if (a.width != b.width || a.height != b.height) return a.rgba.size() / 4;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) n += moved(a, b, i) ? 1 : 0;
    return n;
}

// Where the changed pixels lie, for a failure to say what moved.
std::string changed_box(const eng::Screenshot& a, const eng::Screenshot& b) {
    if (a.width != b.width || a.height != b.height) return "pictures of two sizes";
    std::uint32_t x0 = a.width, y0 = a.height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x) {
            if (!moved(a, b, (std::size_t(y) * a.width + x) * 4)) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x0 > x1) return "nowhere";
    return fmt::format("x {}-{}, y {}-{} of {} x {}", x0, x1, y0, y1, a.width, a.height);
}

class NpcTownGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::has_gl());
        entry::build_game(app);
        app.insert_resource(settings::StandardLevels{});
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!playing() && std::chrono::steady_clock::now() < until) app.update();
        test::software_shadows(app);
        ASSERT_TRUE(playing());
        test::leave_title(app);
        // The first world event is a meteor at the 55th second: its blast and the fire it lights
        // would move in the quiet pair of pictures.
        test::hold_back_surprises(app.world());
        // Game time by the frame, not the wall clock: a slow software frame still plays 50 ms.
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(50)));
        sky::TimeOfDay& clock = *app.world().resource_mut<sky::TimeOfDay>();
        clock.time = 0.72f;
        clock.speed = 0.0f;
        // F2's hidden HUD: the pictures are of the streets, and the jam reports that scroll
        // through the HUD's log would outlast the traffic they report.
        app.world().resource_mut<hud::HudState>()->hidden = true;
    }

    bool playing() {
        const auto* state = app.world().resource<eng::State<common::AppState>>();
        return state && state->get() == common::AppState::Playing;
    }

    void play(float seconds) {
        for (int i = 0; i < int(seconds / 0.05f); ++i) app.update();
    }

    // The world left undrawn while it plays unseen: a software frame costs far more than a step.
    void draw_world(bool on) {
        app.world().query<eng::Camera&, eng::With<common::MainCamera>>().each([&](eng::Camera& c) { c.is_active = on; });
    }

    // Only the streets: pop-up cards, trophies and the chatter feed come and go on clocks of their
    // own, past F2, and one up in a single picture outweighs the traffic.
    std::optional<eng::Screenshot> shot(const char* name) {
        eng::World& w = app.world();
        std::vector<std::pair<eng::Entity, eng::ui::Display>> shown;
        w.query<eng::Entity, const eng::ui::Node&, eng::Without<eng::ChildOf>>().each(
            [&](eng::Entity e, const eng::ui::Node& n) { shown.emplace_back(e, n.display); });
        // The world itself is a root too: the picture the scene is drawn into.
        std::erase_if(shown, [&](const auto& root) {
            const eng::ui::ImageNode* image = w.get<eng::ui::ImageNode>(root.first);
            return image && image->image == glass::kSceneImage;
        });
        for (const auto& [e, display] : shown) w.get_mut<eng::ui::Node>(e)->display = eng::ui::Display::None;
        draw_world(true);
        const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 2, 40);
        draw_world(false);
        for (const auto& [e, display] : shown)
            if (eng::ui::Node* n = w.alive(e) ? w.get_mut<eng::ui::Node>(e) : nullptr) n->display = display;
        if (!got) return std::nullopt;
        if (const char* dir = std::getenv("QUILL_SHOT_DIR"))
            (void)eng::save_screenshot(got->shot, fmt::format("{}/town_{}.png", dir, name));
        return got->shot;
    }

    // A traffic car thrown at the first walker in the streets; whether anybody went down.
    bool run_someone_over() {
        eng::World& w = app.world();
        std::optional<eng::Entity> person, car;
        glm::vec3 at{0.0f};
        w.query<eng::Entity, const npc::Pedestrian&, const eng::GlobalTransform&>().each(
            [&](eng::Entity e, const npc::Pedestrian&, const eng::GlobalTransform& g) {
                if (!person) person = e, at = g.translation();
            });
        // One driving with its body: a far car has none and takes one only where there is room.
        w.query<eng::Entity, const npc::TrafficAi&, const eng::RigidBody&>().each(
            [&](eng::Entity e, const npc::TrafficAi&, const eng::RigidBody&) {
                if (!car) car = e;
            });
        if (!person || !car) return false;
        w.remove<npc::TrafficAi>(*car);  // its driver would brake for the walker
        w.get_mut<eng::Transform>(*car)->translation = at + glm::vec3(0.0f, 0.9f, 7.0f);
        w.get_mut<eng::Transform>(*car)->rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < 30; ++i) {
            if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(*car)) v->value = {0.0f, 0.0f, -20.0f};
            app.update();
            if (w.get<characters::Ragdoll>(*person)) return true;
        }
        return false;
    }

    template <typename Marker>
    std::size_t count() {
        return app.world().query<const Marker&>().count();
    }

    // Everything the NPC module drives and every other vehicle gone, and nothing new allowed.
    // Cars without a driver still roll, the one thrown at the walker among them, and a car
    // dented in a crash smokes from its engine, or smoulders as a wreck, wherever it stopped:
    // which crash a minute of traffic brings differs from run to run.
    void clear_movers() {
        test::empty_streets(app.world());
        const player::PlayerState* player = app.world().resource<player::PlayerState>();
        std::vector<eng::Entity> cars;
        app.world().query<eng::Entity, const vehicles::Vehicle&>().each([&](eng::Entity e, const vehicles::Vehicle&) {
            if (!player || player->vehicle != e) cars.push_back(e);
        });
        for (const eng::Entity e : cars) app.world().despawn(e);
    }

    // What moves on its own beside the traffic, gone before either pair of pictures, so the
    // busy pair differs from the quiet one by the cars and the people alone.
    void clear_scenery() {
        // The trees' crowns sway in the wind.
        std::vector<eng::Entity> trees;
        app.world().query<eng::Entity, const props::Tree&>().each(
            [&](eng::Entity e, const props::Tree&) { trees.push_back(e); });
        for (const eng::Entity e : trees) app.world().despawn(e);
        // The landmarks turn and blink too: the wheel by the town would move more than any car.
        for (const char* name : {"The Lighthouse", "Wind Turbine", "The Old Windmill", "The Wheel of Mild Fun",
                                 "The Giant Donut", "Giant Donut sign"})
            while (const auto landmark = eng::find_by_name(app.world(), name)) app.world().despawn(*landmark);
    }

    test::TempSaves saves;  // a fresh island: no save from another run moves the player
    eng::App app;
};

TEST_F(NpcTownGl, TheTownMovesWithTrafficAndPeopleAtTheEveningRush) {
    const worldgen::IslandLayout& layout = *app.world().resource<worldgen::IslandLayout>();
    ASSERT_FALSE(layout.towns.empty());
    const worldgen::Town town = layout.towns.front();
    draw_world(false);
    play(60.0f);
    const std::size_t cars = count<npc::TrafficAi>();
    const std::size_t people = count<npc::Pedestrian>();
    EXPECT_GT(cars, 0u);

    // High above the town, looking down on it and the roads that leave it.
    const glm::vec3 centre(town.centre.x, worldgen::height_at(layout, town.centre.x, town.centre.y), town.centre.y);
    app.world().resource_mut<camera::CamRig>()->override_pose =
        std::pair{centre + glm::vec3(0.0f, 1.1f * town.radius + 60.0f, 0.9f * town.radius + 50.0f), centre};
    clear_scenery();
    const std::optional<eng::Screenshot> busy_a = shot("busy_a");
    play(3.0f);
    const std::optional<eng::Screenshot> busy_b = shot("busy_b");
    EXPECT_TRUE(run_someone_over()) << "a car driven into a pedestrian leaves a ragdoll";
    clear_movers();
    // The puffs already in the air thin out and go (smoke lives up to about 2.5 s).
    play(4.0f);
    const std::optional<eng::Screenshot> quiet_a = shot("quiet_a");
    play(3.0f);
    const std::optional<eng::Screenshot> quiet_b = shot("quiet_b");
    ASSERT_TRUE(busy_a && busy_b && quiet_a && quiet_b);
    EXPECT_GT(people, 0u);

    const std::size_t busy = changed_pixels(*busy_a, *busy_b);
    const std::size_t quiet = changed_pixels(*quiet_a, *quiet_b);
    std::printf("%zu cars and %zu people; %zu pixels changed in 3 s, %zu without them\n", cars, people, busy, quiet);
    EXPECT_GT(busy, 2 * quiet + 200) << cars << " cars and " << people << " people moved " << busy
                                     << " pixels; without them " << quiet << " changed, within "
                                     << changed_box(*quiet_a, *quiet_b);
}

}  // namespace
