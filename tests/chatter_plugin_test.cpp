#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

#include "chatter/chatter.h"
#include "common.h"
#include "engine/transform.h"
#include "player_state.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

struct Happenings {
    std::vector<common::GameEvent> events;
};

void send_happenings(eng::ResMut<Happenings> pending, eng::MessageWriter<common::GameEvent> out) {
    for (common::GameEvent& e : pending->events) out.write(std::move(e));
    pending->events.clear();
}

struct ChatterApp : test::HeadlessApp {
    eng::Entity car;

    ChatterApp() {
        with_shared_messages().in_state(common::AppState::Playing);
        init_resource<player::PlayerState>();
        init_resource<Happenings>();
        add_systems(eng::First, eng::systems<send_happenings>());
        add_plugins(chatter::ChatterPlugin{});
        vehicles::Vehicle tractor;
        tractor.kind = vehicles::VehicleKind::Tractor;
        car = world().spawn(std::move(tractor), eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {100.0f, 0, 0})});
        world().resource_mut<player::PlayerState>()->vehicle = car;
    }
    chatter::ChatterState& state() { return *world().resource_mut<chatter::ChatterState>(); }
    void happen(common::GameEvent e) { world().resource_mut<Happenings>()->events.push_back(std::move(e)); }
};

}  // namespace

TEST(ChatterPlugin, TheStateHearsTheRideAndTheDeedsNearThePlayer) {
    ChatterApp app;
    EXPECT_EQ(app.state().hour, 12.0f);
    app.happen(common::event::Flip{{110.0f, 0.0f, 0.0f}});
    app.happen(common::event::Exploded{{161.0f, 0.0f, 0.0f}});  // 61 m off: unnoticed
    app.happen(common::event::Crash{20.0f, {100.0f, 0.0f, 5.0f}});  // too slow to count
    app.frames(2);
    EXPECT_EQ(app.state().ride, "tractor");
    ASSERT_EQ(app.state().deeds.size(), 1u);
    EXPECT_EQ(app.state().deeds[0].deed, chatter::code(chatter::Deed::CarFlip));

    // On foot, without a body to follow, nothing rides and deeds pass unnoticed.
    app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    app.happen(common::event::Flip{{100.0f, 0.0f, 0.0f}});
    app.frames(1);
    EXPECT_EQ(app.state().ride, std::nullopt);
    EXPECT_EQ(app.state().deeds.size(), 1u);
    // Deeds are forgotten after half a minute.
    app.frames(int(30.0f / 0.016f) + 2);
    EXPECT_TRUE(app.state().deeds.empty());
}
