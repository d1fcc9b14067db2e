#pragma once
// A small world for hit and run and street crime: one straight road along x, the hit-and-run
// and crime systems, every message they send kept, and helpers that place cars and people.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "chase_state/chase_state.h"
#include "crime/crime.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "hitrun/hitrun.h"
#include "npc/traffic.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace test {

// A road from (−400, 0, 0) to (400, 0, 0), 4 m half width.
inline worldgen::Road straight_road(glm::vec3 from = {-400.0f, 0.0f, 0.0f}, glm::vec3 to = {400.0f, 0.0f, 0.0f}) {
    worldgen::Road road;
    road.points = {from, to};
    road.lengths = {0.0f, glm::distance(from, to)};
    road.half_width = 4.0f;
    return road;
}

struct HitRunWorld : HeadlessApp {
    TestCharacterAssets character_assets;

    enum class Plugins { HitRun, Crime };

    explicit HitRunWorld(Plugins plugins = Plugins::HitRun) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        add_message<economy::Earn>();
        add_message<feed::Post>();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<chase::Wanted>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        insert_resource(character_assets.set);
        worldgen::IslandLayout layout;
        layout.seed = 1337;
        layout.roads.push_back(straight_road());
        insert_resource(std::move(layout));
        if (plugins == Plugins::HitRun)
            add_plugins(hitrun::HitRunPlugin{});
        else
            add_plugins(crime::CrimePlugin{});
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<npc::Say>();
        collect<economy::Earn>();
        collect<feed::Post>();
    }

    // Facing −Z turned by `yaw` about +Y.
    static eng::GlobalTransform placed(glm::vec3 at, float yaw = 0.0f) {
        return eng::GlobalTransform{glm::rotate(glm::translate(glm::mat4(1.0f), at), yaw, glm::vec3(0.0f, 1.0f, 0.0f))};
    }

    eng::Entity car(vehicles::VehicleKind kind, glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f), float yaw = 0.0f,
                    std::uint8_t controller = vehicles::kNonPlayer) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.controller = controller;
        v.half_extents = {0.9f, 0.7f, 2.2f};
        return world().spawn(v, placed(at, yaw), eng::LinearVelocity{velocity}, vehicles::VehicleInput{});
    }
    // A car the traffic driver steers.
    eng::Entity traffic(glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f), float yaw = 0.0f,
                        vehicles::VehicleKind kind = vehicles::VehicleKind::BeigeSedan) {
        const eng::Entity e = car(kind, at, velocity, yaw);
        world().insert(e, npc::TrafficAi{});
        return e;
    }
    eng::Entity person(glm::vec3 at) { return world().spawn(npc::Pedestrian{}, placed(at)); }

    eng::Entity drive(glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f), float yaw = 0.0f) {
        const eng::Entity e = car(vehicles::VehicleKind::Hatchback, at, velocity, yaw, vehicles::kPlayer);
        state().vehicle = e;
        state().body.reset();
        return e;
    }
    eng::Entity walk(glm::vec3 at) {
        const eng::Entity e = world().spawn(player::Player{}, placed(at), eng::LinearVelocity{});
        state().body = e;
        state().vehicle.reset();
        return e;
    }
    void move(eng::Entity e, glm::vec3 at, float yaw = 0.0f) { world().get_mut<eng::GlobalTransform>(e)->m = placed(at, yaw).m; }
    void speed(eng::Entity e, glm::vec3 v) { world().get_mut<eng::LinearVelocity>(e)->value = v; }

    void hit(eng::Entity target, std::optional<eng::Entity> by, glm::vec3 dir, float strength) {
        world().write_message(common::Hit{target, by, glm::vec3(0.0f), dir, strength});
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / 0.016f))); }
    float elapsed() { return world().resource<eng::Time>()->elapsed_secs(); }

    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    hitrun::HitRunState& hits() { return *world().resource_mut<hitrun::HitRunState>(); }
    template <typename C>
    bool has(eng::Entity e) {
        return world().get<C>(e) != nullptr;
    }

    std::vector<std::string> notices(std::uint8_t kind) {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>())
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }
    std::vector<std::string> posts() {
        std::vector<std::string> out;
        for (const feed::Post& p : collected<feed::Post>()) out.push_back(p.text);
        return out;
    }
};

}  // namespace test
