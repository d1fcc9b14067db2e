// The HUD in the whole game: a crash that knocks a wheel off the player's car sends the wheel's
// popup rising up the screen, and a payment flies coins into the money counter, which rolls up
// as they land. With QUILL_SHOT_DIR set the pictures are kept there: hud_popup_low.png,
// hud_popup_high.png, hud_money_before.png, hud_coins_flying.png and hud_money_after.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <variant>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "camera/camera.h"
#include "debug/tools.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "support/game.h"
#include "support/hud_game.h"
#include "support/gl.h"
#include "support/scratch.h"
#include "ui_kit/ui_kit.h"
#include "vehicles/parts.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"

namespace {

namespace ui = eng::ui;
using vehicles::VehicleKind;

constexpr const char* kWheelGone = "A WHEEL HAS LEFT THE CHAT";

std::optional<ui::Rect> popup_rect(test::Game& game) {
    std::optional<ui::Rect> found;
    game.world().query<const hud::Popup&, const ui::Text&, const ui::ComputedNode&>().each(
        [&](const hud::Popup&, const ui::Text& text, const ui::ComputedNode& node) {
            if (text.text == kWheelGone) found = node.layout.rect();
        });
    return found;
}

// Whether the wheel's popup is still popping in.
bool popping_in(test::Game& game) {
    bool popping = false;
    game.world().query<const hud::Popup&, const ui::Text&, const ui_kit::Anim&>().each(
        [&](const hud::Popup&, const ui::Text& text, const ui_kit::Anim&) { popping |= text.text == kWheelGone; });
    return popping;
}

// Warm yellow letters, as the popups that are no gain are drawn.
int yellow_pixels(const eng::Screenshot& shot, const ui::Rect& r) {
    int n = 0;
    for (int y = std::max(int(r.min.y), 0); y < std::min(int(r.max.y), int(shot.height)); ++y)
        for (int x = std::max(int(r.min.x), 0); x < std::min(int(r.max.x), int(shot.width)); ++x) {
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            n += shot.rgba[i] > 200 && shot.rgba[i + 1] > 170 && shot.rgba[i + 2] < 140;
        }
    return n;
}

// Pixels of a coin's gold: much red and green, little blue.
int gold_pixels(const eng::Screenshot& shot) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < shot.rgba.size(); i += 4)
        n += shot.rgba[i] > 178 && shot.rgba[i + 1] > 115 && shot.rgba[i + 1] < 235 && shot.rgba[i + 2] < 102;
    return n;
}

std::string money_text(test::Game& game) {
    std::string shown;
    game.world().query<const ui::Text&, eng::With<hud::TopLeftMoney>>().each(
        [&](const ui::Text& t) { shown = t.text; });
    return shown;
}

struct Flying {
    std::size_t coins = 0;
    std::size_t mid_flight = 0;
    std::vector<ui::Rect> rects;
};

Flying coins_in_the_air(test::Game& game) {
    Flying f;
    game.world().query<const juice::Coin&, const ui::ComputedNode&>().each(
        [&](const juice::Coin& c, const ui::ComputedNode& node) {
            ++f.coins;
            if (c.t > 0.05f && c.t < 0.95f) {
                ++f.mid_flight;
                f.rects.push_back(node.layout.rect());
            }
        });
    return f;
}

TEST_F(HudGameGl, AWheelOffRisesItsPopupAndAPaymentFliesCoinsIntoTheCounter) {
    test::Game& game = shared_game();
    // Only the crash's money and the payment's: no starter task done at the wheel, no town's welcome.
    test::quiet_progress(game.world());
    const glm::vec3 spawn = game.player_position();
    const glm::vec3 at = spawn + glm::vec3(6.0f, 0.0f, 0.0f);
    const eng::Entity car = game.vehicle(VehicleKind::BeigeSedan, at, game.ground(at.x, at.z), 0.0f);
    game.frames(2);
    game.drive(car);
    game.seconds(3.5f);  // settled, and past the quiet start in which no coins fly

    // The hardest contact of a crash, by the front left wheel, until that wheel comes off.
    const vehicles::Vehicle* veh = game.world().get<vehicles::Vehicle>(car);
    ASSERT_TRUE(veh);
    ASSERT_FALSE(veh->wheels.empty());
    const glm::vec3 wheel = veh->wheels.front().mount - glm::vec3(0.0f, 0.3f, 0.0f);
    const auto wheel_gone = [&] { return game.world().get<vehicles::Vehicle>(car)->wheels.front().detached; };
    // No blow after the wheel's: the popups of the parts they knock off would queue after the
    // wheel's, and a queue past its length lets its oldest go.
    for (int i = 0; i < 20 && !wheel_gone(); ++i) {
        game.send(vehicles::VehicleImpact{car, wheel, glm::normalize(-wheel), 20.0f});
        game.frames(2);
    }
    ASSERT_TRUE(wheel_gone());
    // Crumpled, the car shows its dents as far off as it is drawn: no far twin of a whole body
    // stands in for a dented mesh.
    game.frames(1);
    int dented = 0;
    game.world().query<eng::Entity, const vehicles::Deformable&, const eng::Mesh3d&>().each(
        [&](eng::Entity e, const vehicles::Deformable& d, const eng::Mesh3d& mesh) {
            if (d.current == d.rest) return;
            ++dented;
            const eng::DrawnMeshes far_off = eng::drawn_meshes(mesh, game.world().get<eng::FarMesh>(e),
                                                               game.world().get<eng::VisibilityRange>(e), 150.0f);
            EXPECT_EQ(far_off.near, mesh.mesh.id()) << "a dented mesh 150 m off";
            EXPECT_EQ(far_off.far, 0u);
        });
    EXPECT_GE(dented, 1) << "the blows dented the car";
    // The blows that took the wheel leave the car burning: mended, it doesn't go up a few
    // seconds later and pay its wreck into the counter while the payment's coins fly.
    vehicles::Vehicle& hit = *game.world().get_mut<vehicles::Vehicle>(car);
    hit.health = hit.engine_health = 100.0f;
    hit.fire_time = 0.0f;
    // The parts and the wheel knocked off lie against the car, and one striking it again knocks
    // off more: their popups, and their pay's, would push the wheel's out of the lane's four.
    std::vector<eng::Entity> loose;
    game.world().query<eng::Entity, eng::With<vehicles::DetachedPart>>().each(
        [&](eng::Entity e) { loose.push_back(e); });
    for (const eng::Entity e : loose) game.world().despawn(e);
    game.world().query<vehicles::VehiclePart&>().each([&](vehicles::VehiclePart& part) {
        if (part.vehicle == car && !part.detached) part.hp = vehicles::part_max_hp(part.id);
    });
    // The popups of the hood and the mirror knocked off first may stand in the lane: the wheel's
    // waits until they have risen out of its way.
    for (int i = 0; i < 100 && !popup_rect(game); ++i) game.frames(1);
    // Its pop-in runs on the clock of the wall, which frames under the sanitizers outrun or lag.
    for (int i = 0; i < 200 && popping_in(game); ++i) game.frames(1);
    game.frames(1);
    const std::optional<ui::Rect> low = popup_rect(game);
    ASSERT_TRUE(low) << "the wheel's popup";
    const std::optional<eng::Screenshot> first = game.shot("hud_popup_low");
    ASSERT_TRUE(first);
    game.seconds(1.0f);
    const std::optional<ui::Rect> high = popup_rect(game);
    ASSERT_TRUE(high) << "still up a second later";
    const std::optional<eng::Screenshot> second = game.shot("hud_popup_high");
    ASSERT_TRUE(second);
    // Six per cent of the 900 px layer a second.
    EXPECT_NEAR(low->min.y - high->min.y, 54.0f, 12.0f);
    EXPECT_GT(yellow_pixels(*first, *low), 40) << "its letters, low";
    EXPECT_GT(yellow_pixels(*second, *high), 40) << "its letters, higher";
    game.seconds(2.5f);  // the crash's money has landed and the popups are gone

    const std::string before = money_text(game);
    const std::int64_t money = game.world().resource<economy::Stats>()->money;
    const std::optional<eng::Screenshot> still = game.shot("hud_money_before");
    ASSERT_TRUE(still);
    game.send(economy::Earn{"DELIVERY", spawn + glm::vec3(0.0f, 1.0f, 0.0f), 401, false});
    game.frames(6);
    const Flying flying = coins_in_the_air(game);
    const std::optional<eng::Screenshot> mid = game.shot("hud_coins_flying");
    ASSERT_TRUE(mid);
    EXPECT_GE(flying.coins, 5u) << "a burst of coins";
    ASSERT_GE(flying.mid_flight, 1u);
    EXPECT_GT(game.world().resource<economy::Stats>()->money, money);
    const std::string rolling = money_text(game);
    // A coin in the air shows gold: much red and green, little blue. Counted over the whole
    // picture, as the coins fly on by the real clock while the picture is taken.
    EXPECT_GT(gold_pixels(*mid), gold_pixels(*still) + 150) << "gold coins on the screen";
    game.seconds(3.0f);
    EXPECT_EQ(coins_in_the_air(game).coins, 0u) << "all landed";
    const std::string after = money_text(game);
    EXPECT_NE(after, before) << "the counter rolled up";
    EXPECT_NE(rolling, after) << "held back while coins were in the air";
    const std::optional<eng::Screenshot> done = game.shot("hud_money_after");
    ASSERT_TRUE(done);
    const std::int64_t paid = game.world().resource<economy::Stats>()->money;
    EXPECT_NE(after.find(std::to_string(paid % 1000)), std::string::npos) << after << " shows " << paid;
}

// F10 in play: free flight, and back to the very mode the camera had.
TEST_F(HudGameGl, F10FliesTheCameraFreeAndBack) {
    test::Game& game = shared_game();
    const camera::CamMode before = game.world().resource<camera::CamRig>()->mode;
    ASSERT_TRUE(std::holds_alternative<camera::OnFoot>(before));
    game.tap(eng::KeyCode::F10);
    game.frames(1);
    EXPECT_TRUE(std::holds_alternative<camera::Free>(game.world().resource<camera::CamRig>()->mode));
    game.tap(eng::KeyCode::F10);
    game.frames(1);
    const auto* back = std::get_if<camera::OnFoot>(&game.world().resource<camera::CamRig>()->mode);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->target, std::get<camera::OnFoot>(before).target);
}

// A plan of three viewpoints: three pictures in "screenshots", a log line each, then the exit.
TEST_F(HudGameGl, AThreeViewpointPlanSavesThreePicturesAndQuits) {
    test::Game& game = shared_game();
    // A folder of this run's own: another run of the suite at the same time clears its own.
    const std::filesystem::path dir = test::scratch_dir() / ("autoshot_game_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    eng::LogCapture log;
    const glm::vec3 p = game.player_position();
    debug::AutoshotPlan plan;
    plan.shots = {{p + glm::vec3(0, 30, 40), p, "harbour"}, {p + glm::vec3(40, 20, 0), p, "side"},
                  {p + glm::vec3(0, 120, 1), p, "above"}};
    plan.capture_at = 2;
    plan.quit_when_done = true;
    game.world().insert_resource(plan);
    test::Heard<eng::AppExit> exits;
    for (int i = 0; i < 3 * 11 + 8; ++i) game.frames(1);  // the shots, and time for the last picture
    game.draw_world(false);
    for (int i = 0; i < 60 && exits.items.empty(); ++i) {
        game.frames(1);
        exits.take(game.world());
    }
    game.world().remove_resource<debug::AutoshotPlan>();
    std::filesystem::current_path(old);
    for (const char* name : {"00_harbour.png", "01_side.png", "02_above.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / "screenshots" / name)) << name;
    for (const char* name : {"[autoshot] harbour: camera at ", "[autoshot] side: camera at ", "[autoshot] above: camera at "})
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, name)) << name;
    ASSERT_FALSE(exits.items.empty()) << "the plan asked to quit";
    EXPECT_TRUE(exits.items.front().is_success());
    EXPECT_FALSE(game.world().resource<camera::CamRig>()->override_pose) << "the camera is the rig's again";
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace

