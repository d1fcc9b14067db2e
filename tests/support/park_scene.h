#pragma once
// The park plugin in a small app on a flat island (a city at the origin unless `with_city` is
// false), the player standing at `at`; with `physics`, on a wide slab of ground.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "feedback/feedback.h"
#include "npc/traffic.h"
#include "park/park.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/person.h"

namespace test {

inline worldgen::IslandLayout park_city_layout() {
    worldgen::IslandLayout l = flat_layout(16, 16, 0.0f);
    worldgen::Town t;
    t.name = "Quillmoor City";
    t.radius = 165.0f;
    t.kind = worldgen::TownKind::Capital;
    l.towns.push_back(t);
    l.seed = 1337;
    return l;
}

struct ParkScene {
    HeadlessApp app;
    TestCharacterAssets characters;
    eng::Entity body;

    explicit ParkScene(glm::vec3 at, bool with_city = true, eng::Duration frame = kFrame, bool physics = false)
        : app(frame) {
        if (physics) {
            entry::add_game_physics(app);
            // The ground: a wide slab with its top at 0.
            app.world().spawn(eng::Transform::from_xyz(22.0f, -0.5f, 22.0f), eng::RigidBody::Static,
                              eng::Collider::cuboid(200.0f, 1.0f, 200.0f), eng::CollisionLayers{1, 0xFFFFFFFFu});
        }
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<npc::Say>();
        app.collect<common::Notify>().collect<common::HoldSfx>().collect<common::SpawnFx>().collect<common::PlaySfx>();
        app.collect<npc::Say>().collect<feed::Post>().collect<feedback::Stamp>();
        app.init_resource<economy::Stats>().init_resource<common::UiFocus>().init_resource<common::StreetMusic>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        sky::TimeOfDay clock;
        clock.time = 0.5f;
        app.insert_resource(clock);
        app.insert_resource(with_city ? park_city_layout() : flat_layout(4, 4, 0.0f));
        props::PropAssets props;
        for (const std::uint8_t k : {1, 5}) props.tree_variants.push_back({{}, 0.3f, k, 2.5f, {}});
        app.insert_resource(std::move(props));
        app.insert_resource(characters.set);
        app.add_plugins(eng::TransformPlugin{}, park::ParkPlugin{});
        body = spawn_person(app.world(), at).root;
        app.world().insert(body, player::Player{});
        player::PlayerState state;
        state.body = body;
        app.insert_resource(std::move(state));
        app.update();
    }
    eng::World& world() { return app.world(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    void move_player(glm::vec3 at) {
        world().get_mut<eng::Transform>(body)->translation = at;
        world().get_mut<eng::Position>(body)->value = at;
    }
    glm::vec3 park_centre() { return {22.0f, 0.0f, 22.0f}; }
    template <typename T>
    std::size_t count() {
        return world().query<const T&>().count();
    }
    void press(eng::KeyCode k) {
        app.keys().press(k);
        app.update();
        app.keys().release(k);
        app.keys().clear();
    }
    void press_g() { press(eng::KeyCode::KeyG); }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>()) out.push_back(n.text);
        app.collected<common::Notify>().clear();
        return out;
    }
    // Runs frames until one more would pass `t` game seconds.
    void run_until(float t) {
        const float dt = world().resource<eng::Time>()->delta_secs();
        while (world().resource<eng::Time>()->elapsed_secs() + std::max(dt, 0.016f) < t) app.update();
    }
    std::size_t said(std::string_view text) {
        std::size_t n = 0;
        for (const npc::Say& s : app.collected<npc::Say>()) n += s.text == text;
        return n;
    }
    float clock(float hour, std::uint32_t day = 0) {
        auto* c = world().resource_mut<sky::TimeOfDay>();
        c->time = hour / 24.0f;
        c->day = day;
        return hour;
    }
    eng::Entity bench(glm::vec3 at, float yaw = 0.0f, glm::quat tilt = {1, 0, 0, 0}) {
        return world().spawn(props::StreetProp{3}, props::kBenchUse,
                             eng::Transform{at, tilt * glm::angleAxis(yaw, glm::vec3(0, 1, 0))});
    }
    park::Seated* seated() { return world().get_mut<park::Seated>(body); }
};

}  // namespace test
