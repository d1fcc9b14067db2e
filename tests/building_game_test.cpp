// Houses in the whole game on the default seed. Build mode: U shows the panel and a ghost,
// green where the villa may stand and red once the money is gone; paid for, it rises in its
// scaffolding and stands finished with a bed that sleeps the player to seven. Homes: three
// stand for sale, G at The Shed's sign buys it, and from inside at night the bed and the
// catalogue stand show under the lifted roof. With QUILL_SHOT_DIR set the pictures are kept
// there as building_game_*.png.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "building/building.h"
#include "building/systems.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "homes/homes.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"

namespace {

using eng::KeyCode;

class BuildingGameGl : public test::GameSuite {
protected:
    test::Game& game() { return shared_game(); }
    eng::World& w() { return game().world(); }
    building::BuildMode& mode() { return *w().resource_mut<building::BuildMode>(); }
    economy::Stats& stats() { return *w().resource_mut<economy::Stats>(); }

    void rich() {
        stats().money = 100000;
        stats().resources[0] = 500;
        stats().resources[1] = 500;
    }
    void stand(glm::vec3 at) {
        const eng::Entity body = *w().resource<player::PlayerState>()->body;
        w().get_mut<eng::Transform>(body)->translation = at;
        if (auto* p = w().get_mut<eng::Position>(body)) p->value = at;
        if (auto* v = w().get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    }
    // The mean colour round where a world point lands in a picture.
    std::optional<glm::vec3> colour_at(const eng::Screenshot& shot, glm::vec3 point, int half = 12) {
        const std::optional<glm::vec2> px = game().pixel_of(point);
        if (!px) return std::nullopt;
        const glm::ivec2 c(*px);
        return test::mean_colour(shot, c - glm::ivec2(half), c + glm::ivec2(half));
    }
    template <typename T>
    std::size_t count_of() {
        return w().query<eng::Entity, eng::With<T>>().count();
    }
    std::size_t stamped(std::string_view text, const test::Heard<feedback::Stamp>& stamps) {
        std::size_t n = 0;
        for (const feedback::Stamp& s : stamps.items) n += s.text == text;
        return n;
    }
};

TEST_F(BuildingGameGl, AVillaGoesUpGreenThenRedThenFinishedAndItsBedSleepsTheNight) {
    test::quiet_progress(w());
    test::empty_streets(w());
    rich();
    test::Heard<feedback::Stamp> stamps;
    game().each_frame = [&] { stamps.take(w()); };

    game().tap(KeyCode::KeyU);
    game().tap(KeyCode::Digit5);
    game().frames(2);
    ASSERT_TRUE(mode().active);
    EXPECT_EQ(mode().selected, 4u);

    // Look round the player until the villa's ghost finds flat, open, dry ground. The ghost
    // goes where the camera looks, flat: from high behind the player it shows whole.
    const glm::vec3 me = game().player_position();
    bool found = false;
    glm::vec3 eye{0.0f}, ahead{0.0f};
    game().draw_world(false);
    for (int i = 0; i < 24 && !found; ++i) {
        const float yaw = float(i) * std::numbers::pi_v<float> / 12.0f;
        const glm::vec3 d{std::sin(yaw), 0.0f, -std::cos(yaw)};
        eye = me - 12.0f * d + glm::vec3(0, 10, 0);
        ahead = me + 17.5f * d + glm::vec3(0, 2, 0);
        game().look(eye, ahead);
        game().frames(2);
        found = mode().valid;
    }
    ASSERT_TRUE(found) << "no spot for the villa round the start: " << mode().reason;
    game().draw_world(true);
    const std::optional<eng::Screenshot> green = game().shot("building_game_ghost_green");
    ASSERT_TRUE(green);

    stats().money = 10;
    game().frames(2);
    EXPECT_FALSE(mode().valid);
    EXPECT_EQ(mode().reason.back(), 't') << mode().reason;  // "$... short"
    const std::optional<eng::Screenshot> red = game().shot("building_game_ghost_red");
    ASSERT_TRUE(red);
    const glm::vec3 middle = mode().ghost_pos + glm::vec3(0, 3, 0);
    const std::optional<glm::vec3> g = colour_at(*green, middle), r = colour_at(*red, middle);
    ASSERT_TRUE(g && r);
    EXPECT_GT(g->g - g->r, r->g - r->r + 0.05f) << "green (" << g->r << ", " << g->g << ") red (" << r->r << ", " << r->g << ")";

    rich();
    game().frames(1);
    ASSERT_TRUE(mode().valid) << mode().reason;
    const glm::vec3 placed = mode().ghost_pos;
    mode().place_requested = true;
    game().frames(2);
    EXPECT_FALSE(mode().active);
    EXPECT_EQ(stamped("BUILDING: VILLA DORVELE (WITH POOL)", stamps), 1u);
    EXPECT_EQ(count_of<building::Construction>(), 1u);
    // It rises out of the ground; the rest of its 17 s goes by at once.
    game().draw_world(false);
    game().seconds(0.5f);
    std::optional<eng::Entity> body;
    w().query<eng::Entity, const building::Construction&>().each(
        [&](eng::Entity e, const building::Construction&) { body = e; });
    ASSERT_TRUE(body);
    EXPECT_LT(w().get<eng::Transform>(*body)->scale.y, 0.1f);
    building::Construction& c = *w().get_mut<building::Construction>(*body);
    EXPECT_NEAR(c.duration, 10.0f + 1.2f * 6.2f, 1e-4f);
    c.elapsed = c.duration - 0.5f;
    game().seconds(1.0f);
    game().draw_world(true);
    EXPECT_EQ(stamped("HOME SWEET HOME: VILLA DORVELE (WITH POOL)", stamps), 1u);
    ASSERT_EQ(w().resource<building::BuiltHouses>()->houses.size(), 1u);
    EXPECT_EQ(count_of<building::Construction>(), 0u);
    game().look(eye, ahead);
    game().frames(2);
    const std::optional<eng::Screenshot> villa = game().shot("building_game_villa");
    ASSERT_TRUE(villa);
    // The villa's white walls, where the sky or the grass stood before.
    const std::optional<glm::vec3> wall = colour_at(*villa, placed + glm::vec3(0, 3, 0), 8);
    ASSERT_TRUE(wall);
    EXPECT_GT(std::min({wall->r, wall->g, wall->b}), 0.45f) << wall->r << " " << wall->g << " " << wall->b;

    // G at its bed at 20:00: the night goes by.
    std::optional<glm::vec3> bed;
    w().query<const eng::GlobalTransform&, eng::With<building::HouseBed>>().each(
        [&](const eng::GlobalTransform& g) { bed = g.translation(); });
    ASSERT_TRUE(bed);
    stand(*bed + glm::vec3(0, 0.4f, 0));
    sky::TimeOfDay& clock = *w().resource_mut<sky::TimeOfDay>();
    clock.time = 20.0f / 24.0f;
    clock.speed = 0.0f;
    game().frames(2);
    game().tap(KeyCode::KeyG);
    game().frames(2);
    EXPECT_EQ(stamped("SLEPT IN YOUR OWN HOUSE", stamps), 1u);
    EXPECT_NEAR(w().resource<sky::TimeOfDay>()->time, 7.0f / 24.0f, 1e-6f);
    EXPECT_NE(save::context().houses.copy().find("house 4 "), std::string::npos);
}

TEST_F(BuildingGameGl, TheShedIsBoughtAtItsSignAndFurnishedInsideAtNight) {
    test::quiet_progress(w());
    test::empty_streets(w());
    if (!w().resource<homes::Homes>()->placed) game().seconds(3.0f);
    const homes::Homes& h = *w().resource<homes::Homes>();
    ASSERT_TRUE(h.placed);
    EXPECT_EQ(h.for_sale.size(), 3u);
    std::optional<homes::HomeForSale> shed;
    for (const homes::HomeForSale& home : h.for_sale)
        if (home.kind == 0) shed = home;
    ASSERT_TRUE(shed);
    test::Heard<feedback::Stamp> stamps;
    game().each_frame = [&] { stamps.take(w()); };

    stats().money = 2400;
    stand(shed->sign_pos + glm::vec3(0, 1.0f, 0));
    game().frames(3);
    game().tap(KeyCode::KeyG);
    game().frames(3);
    EXPECT_EQ(stamped("HOMEOWNER!", stamps), 1u);
    EXPECT_EQ(stats().money, 0);
    EXPECT_EQ(stats().homes & 1u, 1u);
    EXPECT_EQ(count_of<homes::Furniture>(), 2u);

    // A lamp, a sofa and a rug, and a look from the front corner inside at night.
    stats().furniture = (1u << 3) | (1u << 0) | (1u << 2);
    sky::TimeOfDay& clock = *w().resource_mut<sky::TimeOfDay>();
    clock.time = 0.92f;
    clock.speed = 0.0f;
    const glm::vec3 inside = homes::spot_in_home(*shed, -0.2f, 0.9f);
    stand(inside + glm::vec3(0, 1.0f, 0));
    const glm::vec3 bed = homes::spot_in_home(*shed, 0.7f, -0.62f);
    // Down through the lifted roof while the player stands inside, once the stamps have gone.
    game().look(homes::spot_in_home(*shed, 0.0f, 1.2f) + glm::vec3(0, 6.5f, 0), homes::spot_in_home(*shed, 0.0f, -0.1f));
    game().draw_world(false);
    game().seconds(4.0f);
    game().draw_world(true);
    game().frames(2);
    EXPECT_EQ(w().get<eng::Visibility>(shed->roof)->mode, eng::Visibility::Hidden);
    const std::optional<eng::Screenshot> night = game().shot("building_game_home_night");
    ASSERT_TRUE(night);
    const std::optional<glm::vec3> mattress = colour_at(*night, bed + glm::vec3(0, 0.55f, 0), 6);
    ASSERT_TRUE(mattress);
    // The blue mattress shows: blue above red.
    EXPECT_GT(mattress->b, mattress->r) << mattress->r << " " << mattress->g << " " << mattress->b;
}

}  // namespace
