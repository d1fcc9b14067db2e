// Deliveries in the whole game on seed 1337 at dusk, the player on foot where play begins in
// town: the supercar ordered, counted in on the chip, driven up beside the player and handed
// over with its driver, line, beam and label, which go when the player gets in; and the
// helicopter set down at once.
// With QUILL_SHOT_DIR set the picture is kept there as delivery_beam.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "chatter/say.h"
#include "common/common.h"
#include "delivery/delivery.h"
#include "engine/ui.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/picture.h"
#include "vehicles/vehicle.h"

namespace {

namespace ui = eng::ui;
using eng::Entity;

using test::Heard;

class DeliveryGameGl : public test::GameSuite {
protected:
    void SetUp() override {
        test::GameSuite::SetUp();
        if (HasFatalFailure()) return;
        eng::World& w = shared_game().world();
        test::empty_streets(w);
        test::quiet_progress(w);
        auto* clock = w.resource_mut<sky::TimeOfDay>();
        clock->time = 0.79f;  // dusk
        clock->speed = 0.0f;
    }
    eng::World& w() { return shared_game().world(); }
    std::optional<Entity> delivering() {
        for (const Entity e : w().query<Entity, eng::With<delivery::Delivering>>()) return e;
        return std::nullopt;
    }
    std::string chip_text() {
        for (const ui::Text& t : w().query<const ui::Text&, eng::With<delivery::InboundText>>()) return t.text;
        return {};
    }
    static float metres_on(const std::string& chip) {
        const std::size_t two = chip.rfind("  ");
        return two == std::string::npos ? -1.0f : std::stof(chip.substr(two + 2));
    }
    glm::vec3 where(Entity e) { return w().get<eng::GlobalTransform>(e)->translation(); }
    const eng::GlobalTransform& camera() {
        for (const eng::GlobalTransform& t : w().query<const eng::GlobalTransform&, eng::With<common::MainCamera>>())
            return t;
        static const eng::GlobalTransform none;
        return none;
    }
};

}  // namespace

TEST_F(DeliveryGameGl, TheSupercarIsDrivenInHandedOverAndMarkedUntilThePlayerGetsIn) {
    test::Game& game = shared_game();
    Heard<common::Notify> notices;
    Heard<npc::Say> says;
    game.each_frame = [&] {
        notices.take(w());
        says.take(w());
    };
    game.send(delivery::OrderVehicle{5});
    game.frames(2);
    const std::optional<Entity> car = delivering();
    ASSERT_TRUE(car);
    ASSERT_FALSE(notices.items.empty());
    EXPECT_EQ(notices.items.front().text, "Your Legally Distinct Supercar is on its way. Look out for it.");
    const std::string first = chip_text();
    EXPECT_EQ(first.rfind("YOUR LEGALLY DISTINCT SUPERCAR IS ON ITS WAY  ", 0), 0u) << first;
    const float start = metres_on(first);
    EXPECT_GE(start, 85.0f) << first;
    EXPECT_LE(start, 240.0f) << first;

    // Unseen, the driver brings it along the road.
    game.draw_world(false);
    game.seconds(4.0f);
    EXPECT_LT(metres_on(chip_text()), start - 10.0f) << "the chip counts down: " << chip_text();
    for (int i = 0; i < 120 && w().has<delivery::Delivering>(*car); ++i) game.seconds(1.0f);
    ASSERT_FALSE(w().has<delivery::Delivering>(*car)) << "still " << chip_text();
    game.frames(2);

    // Parked ahead and to the right of the player, as the camera sees it.
    const glm::vec3 player = game.player_position();
    const glm::vec3 parked = where(*car);
    const glm::vec3 right = glm::vec3(camera().m[0]), ahead = -glm::vec3(camera().m[2]);
    const glm::vec3 off = parked - player;
    EXPECT_LT(glm::length(glm::vec2(off.x, off.z)), 14.0f);
    EXPECT_GT(glm::dot(off, right), 0.0f);
    EXPECT_GT(glm::dot(off, ahead), -2.0f);
    EXPECT_EQ(w().get<vehicles::Vehicle>(*car)->controller, vehicles::kNobody);

    // The driver steps out, speaks and walks off.
    const auto line = std::find_if(says.items.begin(), says.items.end(), [](const npc::Say& s) {
        return std::find(delivery::kDriverLines.begin(), delivery::kDriverLines.end(), s.text) !=
               delivery::kDriverLines.end();
    });
    ASSERT_NE(line, says.items.end());
    const Entity driver = line->speaker;
    ASSERT_TRUE(w().has<npc::Pedestrian>(driver));
    const auto here = std::find_if(notices.items.begin(), notices.items.end(), [](const common::Notify& n) {
        return n.text == "YOUR LEGALLY DISTINCT SUPERCAR IS HERE";
    });
    EXPECT_NE(here, notices.items.end());
    EXPECT_EQ(w().resource<player::PlayerState>()->last_vehicle, *car);
    game.seconds(3.0f);
    if (w().alive(driver)) {
        const glm::vec3 walked = where(driver);
        EXPECT_GT(glm::distance(walked, player), glm::distance(parked, player)) << "walking off";
    }

    // The beam and the label over the car, seen from behind the player.
    const delivery::Highlight* marks = w().get<delivery::Highlight>(*car);
    ASSERT_NE(marks, nullptr);
    const Entity label = marks->label, beam = marks->beam;
    game.draw_world(true);
    const glm::vec3 back = glm::normalize(glm::vec3(player.x - parked.x, 0.0f, player.z - parked.z));
    game.look(parked + 24.0f * back + glm::vec3(0.0f, 6.0f, 0.0f), parked + glm::vec3(0.0f, 6.0f, 0.0f));
    game.frames(6);
    const std::optional<eng::Screenshot> shot = game.shot("delivery_beam");
    ASSERT_TRUE(shot);
    const test::Picture pic{*shot};
    const std::optional<glm::vec2> mid = game.pixel_of(parked + glm::vec3(0.0f, 14.0f, 0.0f));
    ASSERT_TRUE(mid && pic.inside(*mid));
    // The glow is green: inside the beam green leads red clearly, beside it the dusk does not.
    const glm::vec3 in = test::mean_colour(*shot, glm::ivec2(*mid) - glm::ivec2(3), glm::ivec2(*mid) + glm::ivec2(3));
    const glm::ivec2 aside = glm::ivec2(*mid) + glm::ivec2(int(shot->width) / 6, 0);
    const glm::vec3 out = test::mean_colour(*shot, aside - glm::ivec2(3), aside + glm::ivec2(3));
    EXPECT_GT(in.g - in.r, out.g - out.r + 0.05f)
        << "beam " << in.r << " " << in.g << ", sky " << out.r << " " << out.g;
    const ui::ComputedNode* box = w().get<ui::ComputedNode>(label);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(w().get<eng::Visibility>(label)->mode, eng::Visibility::Hidden);
    const glm::vec2 centre = box->center();
    const glm::vec2 tag = box->position() + glm::vec2(3.0f, box->size().y * 0.5f);
    const glm::vec3 panel = test::mean_colour(*shot, glm::ivec2(tag) - glm::ivec2(2), glm::ivec2(tag) + glm::ivec2(2));
    EXPECT_GT(panel.g, panel.r + 0.1f) << "the label's green panel at " << centre.x << ", " << centre.y;
    const std::optional<glm::vec2> above = game.pixel_of(parked + glm::vec3(0.0f, 3.2f, 0.0f));
    ASSERT_TRUE(above);
    EXPECT_NEAR(centre.x, above->x, 4.0f) << "centred over the car";

    // Getting in takes them away.
    game.drive(*car);
    game.frames(2);
    EXPECT_FALSE(w().has<delivery::Highlight>(*car));
    EXPECT_FALSE(w().alive(beam));
    EXPECT_FALSE(w().alive(label));
    game.each_frame = nullptr;
}

TEST_F(DeliveryGameGl, TheHelicopterIsSetDownTwentyMetresToTheRight) {
    test::Game& game = shared_game();
    Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w()); };
    const glm::vec3 player = game.player_position();
    const glm::vec3 right = glm::normalize(glm::vec3(camera().m[0].x, 0.0f, camera().m[0].z));
    game.send(delivery::OrderVehicle{28});
    game.frames(3);
    game.each_frame = nullptr;
    std::optional<Entity> heli;
    for (auto [e, v] : w().query<Entity, const vehicles::Vehicle&>())
        if (v.kind == vehicles::VehicleKind::Helicopter && glm::distance(where(e), player) < 30.0f) heli = e;
    ASSERT_TRUE(heli);
    EXPECT_FALSE(w().has<delivery::Delivering>(*heli));
    const glm::vec3 off = where(*heli) - player;
    EXPECT_NEAR(glm::dot(off, right), 20.0f, 1.5f);
    EXPECT_NEAR(glm::length(glm::vec2(off.x, off.z)), 20.0f, 1.5f);
    ASSERT_EQ(notices.items.size(), 1u);
    EXPECT_EQ(notices.items[0].text,
              "Your helicopter's been set down beside you. By another helicopter. It's left now. Don't ask.");
    EXPECT_FALSE(w().resource<delivery::Inbound>()->active);
}
