#pragma once
// A crash on screen: a grey floor high above the sea, a wall ahead of the origin, noon sun, a
// sedan to drive at it on real physics and a camera that draws into an image for its pictures.
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "entry/entry.h"
#include "sky/sky.h"
#include "support/gl.h"
#include "support/picture.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/parts.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"

namespace test::crash {

using eng::Entity;
using vehicle_models::PartId;
using vehicles::VehicleKind;

constexpr eng::Duration kStep{15'625'000};  // one 64 Hz physics step a frame
constexpr int kHz = 64;
constexpr float kFloorY = 10.0f;  // high above the sea
constexpr float kWallZ = -24.0f;  // the wall's face towards the car
constexpr glm::vec4 kSky{0.35f, 0.5f, 0.8f, 1.0f};
// A magenta nothing else in the scene comes near: the sky is blue, the floor and wall grey.
constexpr glm::vec3 kPaintSrgb{0.85f, 0.1f, 0.6f};
constexpr glm::uvec2 kSize{640, 360};

struct Scene : eng::App {
    // `more` adds plugins of its own before the start-up pass runs.
    explicit Scene(const std::function<void(eng::App&)>& more = {}) {
        insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kStep));
        init_state(common::AppState::Playing);
        common::add_shared_messages(*this);
        eng::Window window;
        window.title = "vehicle crash scene";
        window.resolution = {64, 64};
        add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{}, eng::PhysicsPlugin{});
        insert_resource(eng::SubstepCount{4});
        insert_resource(eng::PhysicsTransformConfig{true, false, true, true});
        add_systems(eng::FixedPostUpdate,
                    eng::systems<entry::sync_moved_bodies>().in_set(eng::PhysicsTransformToPosition));
        add_plugins(vehicles::VehiclePlugin{});
        insert_resource(sky::TimeOfDay{0.5f, 1200.0f, 0.0f});  // noon, the clock stopped
        world().spawn(eng::Collider::heightfield(std::vector<float>(33 * 33, 0.0f), 33, 33, {400, 1, 400}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, kFloorY, 0));
        const auto grey = [&](float level) {
            eng::StandardMaterial m;
            m.base_color = eng::srgb_to_linear(glm::vec4(level, level * 1.05f, level * 1.03f, 1.0f));
            m.perceptual_roughness = 0.9f;
            return world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(m);
        };
        auto& meshes = *world().resource_mut<eng::Assets<eng::Mesh>>();
        world().spawn(eng::Mesh3d{meshes.add(eng::Mesh::plane({400, 400}))},
                      eng::MeshMaterial3d<eng::StandardMaterial>{grey(0.35f)}, eng::Transform::from_xyz(0, kFloorY, 0),
                      eng::Visibility{});
        const glm::vec3 wall(14.0f, 4.0f, 1.0f);
        world().spawn(eng::Collider::cuboid(wall.x, wall.y, wall.z), eng::RigidBody::Static,
                      eng::Mesh3d{meshes.add(eng::Mesh::cuboid(wall))},
                      eng::MeshMaterial3d<eng::StandardMaterial>{grey(0.55f)},
                      eng::Transform::from_xyz(0, kFloorY + 0.5f * wall.y, kWallZ - 0.5f * wall.z), eng::Visibility{});
        eng::DirectionalLight light;
        light.illuminance = 12000.0f;
        light.shadows = true;
        sun = world().spawn(light, eng::Transform{}.looking_at(glm::vec3(0.3f, -0.8f, 0.4f)), eng::Visibility{});
        world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 600.0f});
        world().insert_resource(eng::DirectionalLightShadowMap{1024});
        if (more) more(*this);
        update();  // the start-up pass builds the model cache
    }
    void seconds(float s) {
        for (int i = 0; i < static_cast<int>(std::lround(s * kHz)); ++i) update();
    }

    Entity spawn(glm::vec3 at) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(
            commands, *world().resource<vehicles::VehicleModelCache>(), *world().resource_mut<eng::Assets<eng::Mesh>>(),
            *world().resource_mut<eng::Assets<eng::StandardMaterial>>(), VehicleKind::BeigeSedan, at, 0.0f,
            eng::srgb_to_linear(glm::vec4(kPaintSrgb, 1.0f)), vehicles::kPlayer, 7);
        queue.apply(world());
        return root;
    }

    Entity camera() {
        return test::spawn_picture_camera(world(), kSize, kSky, image, common::MainCamera{}, eng::Transform{});
    }
    void aim(Entity cam, glm::vec3 from, glm::vec3 at) {
        *world().get_mut<eng::Transform>(cam) = eng::Transform::from_translation(from).looking_at(at);
        update();  // the global transform follows
    }

    // The camera draws only for its pictures: the seconds between need no drawing.
    eng::Screenshot picture(Entity cam, std::string_view name) {
        world().get_mut<eng::Camera>(cam)->is_active = true;
        std::optional<eng::Screenshot> shot = test::capture_camera(*this, cam);
        world().get_mut<eng::Camera>(cam)->is_active = false;
        EXPECT_TRUE(shot) << "the camera's picture arrives";
        if (!shot) return {};
        test::keep_picture(*shot, name);
        return *shot;
    }

    // Where a point of the world lands in the picture, in pixels from the top left.
    glm::vec2 on_screen(Entity cam, glm::vec3 p) {
        const auto at = eng::world_to_viewport(*world().get<eng::Camera>(cam), *world().get<eng::GlobalTransform>(cam),
                                               *world().get<eng::Perspective>(cam), p);
        return at.value_or(glm::vec2(-1.0e4f));
    }

    vehicles::Vehicle& vehicle(Entity e) { return *world().get_mut<vehicles::Vehicle>(e); }
    glm::vec3 world_point(Entity e, glm::vec3 local) { return world().get<eng::GlobalTransform>(e)->transform_point(local); }
    std::optional<Entity> part(Entity car, PartId id) {
        std::optional<Entity> out;
        world().query<Entity, const vehicles::VehiclePart&>().each([&](Entity e, const vehicles::VehiclePart& p) {
            if (p.vehicle == car && p.id == id) out = e;
        });
        return out;
    }
    std::optional<Entity> loose(std::string_view name) {
        std::optional<Entity> out;
        world().query<Entity, const vehicles::DetachedPart&>().each([&](Entity e, const vehicles::DetachedPart& d) {
            if (d.name == name) out = e;
        });
        return out;
    }
    // How far the body's most crumpled vertex has moved.
    float deepest_dent(Entity car) {
        float deepest = 0.0f;
        world().query<const vehicles::Deformable&, const eng::ChildOf&, eng::Without<vehicles::VehiclePart>>().each(
            [&](const vehicles::Deformable& d, const eng::ChildOf& link) {
                if (link.parent != car) return;
                for (std::size_t i = 0; i < d.rest.size() && i < d.current.size(); ++i)
                    deepest = std::max(deepest, glm::distance(d.rest[i], d.current[i]));
            });
        return deepest;
    }

    eng::Handle<eng::Image> image;
    Entity sun;
};

// Where a vehicle of `kind` stands on its wheels on the floor, `z` along the way to the wall.
inline glm::vec3 standing(VehicleKind kind, float z) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& w : spec.wheels) lowest = std::min(lowest, w.mount.y);
    return {0.0f, kFloorY + spec.handling.suspension_length + spec.wheel_radius - lowest + 0.05f, z};
}

}  // namespace test::crash
