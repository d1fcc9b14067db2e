// The meteor: it falls straight at its impact point, tumbling and trailing fire, and leaves a
// glowing rock of alien goo in the crater.
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/numeric.h"
#include "events/events.h"

namespace events {
namespace {

constexpr float kVoxel = 0.7f;
constexpr float kWhooshEvery = 1.2f;

}  // namespace

std::array<std::uint8_t, 343> rock_cells(std::uint64_t rolls) {
    ::SplitMix64 rng{(3ull * rolls + 1ull) ^ 0x9E3779B97F4A7C15ull};
    std::array<std::uint8_t, 343> cells{};
    for (int i = 0; i < 343; ++i) {
        const float a = static_cast<float>(i / 49) - 3.0f;
        const float b = static_cast<float>((i / 7) % 7) - 3.0f;
        const float c = static_cast<float>(i % 7) - 3.0f;
        const float d = std::sqrt(a * a + b * b + c * c) / 3.5f;
        if (!(0.88f + 0.17f * rng.next_unit() > d)) continue;
        if (d < 0.55f) {
            cells[i] = 20;
        } else {
            cells[i] = rng.next_unit() < 0.14f ? 20 : 21;
        }
    }
    return cells;
}

voxel::VoxelGrid rock_grid(std::uint64_t rolls) {
    voxel::VoxelGrid grid = voxel::VoxelGrid::sized(7, 7, 7);
    // Storage order is the grid's own: the first index slowest, the third fastest.
    const std::array<std::uint8_t, 343> cells = rock_cells(rolls);
    grid.cells.assign(cells.begin(), cells.end());
    return grid;
}

bool meteor_arrived(glm::vec3 at, glm::vec3 target) {
    return at.y <= target.y + 2.0f || glm::distance(at, target) < 4.0f;
}

void meteor_flight(eng::Res<eng::Time> time, eng::Query<eng::Entity, const Meteor&, eng::Transform&> meteors,
                   eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Explosion> explosions,
                   eng::MessageWriter<common::GameEvent> happenings, eng::MessageWriter<common::PlaySfx> sounds,
                   eng::MessageWriter<common::Notify> notices, eng::Res<EventDirector> director,
                   OptMut<eng::Assets<eng::Mesh>> mesh_store, Opt<voxel::VoxelMaterials> voxel_materials,
                   eng::Query<eng::Entity, FreshRock&> fresh, eng::Local<float> whoosh, eng::Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, rock] : fresh) {
        if (rock.frames > 0) --rock.frames;
        if (rock.frames == 0) commands.entity(e).remove<eng::RigidBodyDisabled, FreshRock>();
    }
    *whoosh -= dt;
    const glm::quat tumble = glm::angleAxis(2.0f * dt, glm::vec3(1.0f, 0.0f, 0.0f)) *
                             glm::angleAxis(1.3f * dt, glm::vec3(0.0f, 1.0f, 0.0f));
    for (auto [e, meteor, at] : meteors) {
        at.translation += meteor.velocity * dt;
        at.rotation = at.rotation * tumble;
        effects.write(common::SpawnFx{at.translation, -0.05f * meteor.velocity, 3, 2.5f, common::FxKind::Fire});
        effects.write(common::SpawnFx{at.translation, glm::vec3(0.0f), 1, 2.0f, common::FxKind::BlackSmoke});
        if (*whoosh <= 0.0f) {
            *whoosh = kWhooshEvery;
            sounds.write(common::PlaySfx{at.translation, 2.0f, 0.5f, common::Sfx::Whoosh});
        }
        if (!meteor_arrived(at.translation, meteor.target)) continue;

        const glm::vec3 target = meteor.target;
        commands.entity(e).despawn();
        explosions.write(common::Explosion{target + glm::vec3(0.0f, 1.0f, 0.0f), 24.0f, 2.2f, true});
        happenings.write(common::GameEvent{common::event::MeteorLanded{target}});
        notices.write(common::Notify{"The meteor has landed. The crater is now a tourist attraction.", 2});
        if (!mesh_store || !voxel_materials) continue;
        const std::uint32_t id = static_cast<std::uint32_t>(director->rolls) + kRockIdBase;
        const std::optional<eng::Entity> rock = voxel::spawn_voxel_body(
            commands, **mesh_store, **voxel_materials, rock_grid(director->rolls), kVoxel, glm::vec3(-2.45f),
            eng::Transform{target + glm::vec3(0.0f, -3.0f, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f)},
            1, true, eng::saturating_cast<std::int32_t>(double(id)), "Meteor", glm::vec3(0.0f), {});
        if (!rock) continue;
        commands.entity(*rock).insert(eng::RigidBodyDisabled{}, FreshRock{});
        const glm::vec4 green = eng::srgb_to_linear(glm::vec4(0.3f, 1.0f, 0.4f, 1.0f));
        commands.spawn(eng::Transform{{0.0f, 4.0f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f)},
                       eng::Visibility{}, eng::PointLight{glm::vec3(green), 1'500'000.0f, 30.0f, 0.0f},
                       eng::ChildOf{*rock});
    }
}

}  // namespace events
