#pragma once
// A small world for fame and standing: the status systems, a town around the origin, the
// player on foot or at a wheel, and every message the systems send kept.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "chase_state/chase_state.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "feed/feed.h"
#include "feedback/feedback.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "status/status.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "worldgen/layout.h"

namespace test {

struct StatusWorld : HeadlessApp {
    TestCharacterAssets character_assets;

    explicit StatusWorld(eng::Duration frame = std::chrono::milliseconds(16), std::uint8_t culture = 3)
        : HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<chase::Wanted>();
        insert_resource(character_assets.set);
        worldgen::IslandLayout layout;
        layout.seed = 1337;
        worldgen::Town town;
        town.name = "Dorvelstad";
        town.radius = 120.0f;
        town.culture = culture;
        layout.towns.push_back(town);
        insert_resource(std::move(layout));
        add_plugins(status::StatusPlugin{});
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<common::SpawnFx>();
        collect<npc::Say>();
        collect<economy::Earn>();
        collect<feed::Post>();
        collect<feedback::Stamp>();
    }

    static eng::GlobalTransform placed(glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }

    eng::Entity walk(glm::vec3 at) {
        const eng::Entity e = world().spawn(placed(at));
        state().body = e;
        state().vehicle.reset();
        return e;
    }
    eng::Entity drive(glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f)) {
        const eng::Entity e = world().spawn(placed(at), eng::LinearVelocity{velocity});
        state().vehicle = e;
        state().body.reset();
        return e;
    }
    // A walker of the town with a body that can look and wave.
    eng::Entity pedestrian(glm::vec3 at) {
        return world().spawn(placed(at), npc::Pedestrian{{at.x, at.z}, {at.x, at.z}, 30.0f, 5.0f, 0.0f, 0.0f, 0.0f},
                             characters::Character{});
    }
    void move(eng::Entity e, glm::vec3 at) { world().get_mut<eng::GlobalTransform>(e)->m = placed(at).m; }

    void seconds(float s) {
        const float frame = std::chrono::duration<float>(world().resource<eng::TimeUpdateStrategy>()->manual).count();
        frames(static_cast<int>(std::lround(s / frame)));
    }

    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    status::Status& status() { return *world().resource_mut<status::Status>(); }
};

}  // namespace test
