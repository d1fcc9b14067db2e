// What the director and the shots' camera work share: depth of field, a shot's clock and
// weather, and the player back on foot.
#include <algorithm>
#include <vector>

#include "camera/camera.h"
#include "characters/characters.h"
#include "engine/transform.h"
#include "player/boarding.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "trailer/trailer.h"

namespace trailer {

namespace {

std::vector<eng::Entity> main_cameras(eng::World& world) {
    std::vector<eng::Entity> out;
    world.query<eng::Entity, eng::With<common::MainCamera>>().each([&](eng::Entity e) { out.push_back(e); });
    return out;
}

}  // namespace

void set_depth_of_field(eng::World& world, const DepthOfFieldRequest& request) {
    const std::vector<eng::Entity> cameras = main_cameras(world);
    for (const eng::Entity e : cameras) {
        if (!request.enabled) {
            if (world.get<eng::DepthOfField>(e)) world.remove<eng::DepthOfField>(e);
            continue;
        }
        eng::DepthOfField dof;
        dof.mode = eng::DepthOfFieldMode::Bokeh;
        dof.focal_distance = std::max(request.focus, 0.3f);
        dof.sensor_height = 0.05f;
        dof.aperture_f_stops = request.f_stops;
        dof.max_circle_of_confusion_diameter = 64.0f;
        dof.max_depth = std::numeric_limits<float>::infinity();
        world.insert(e, dof);
    }
}

void apply_shot_environment(eng::World& world, const ShotSpec& spec) {
    if (auto* clock = world.resource_mut<sky::TimeOfDay>()) {
        clock->time = spec.time_of_day;
        clock->speed = 0.0f;
    }
    if (auto* weather = world.resource_mut<sky::Weather>()) {
        weather->rain = 0.0f;
        weather->rain_target = 0.0f;
        weather->fog = spec.fog;
        weather->fog_target = spec.fog;
    }
}

void reset_player_on_foot(eng::World& world) {
    auto* state = world.resource_mut<player::PlayerState>();
    auto* rig = world.resource_mut<camera::CamRig>();
    const auto* assets = world.resource<characters::CharacterAssets>();
    if (!state || !rig || !assets) return;
    glm::vec3 at{3.0f, 1.5f, 0.0f};
    const std::optional<eng::Entity> controlled = state->vehicle ? state->vehicle : state->body;
    if (controlled && world.alive(*controlled))
        if (const auto* global = world.get<eng::GlobalTransform>(*controlled))
            at = global->translation() + glm::vec3(3.0f, 1.5f, 0.0f);
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    player::exit_to_foot(commands, *state, *rig, *assets, at, 0.0f, glm::vec3(0.0f));
    queue.apply(world);
}

}  // namespace trailer
