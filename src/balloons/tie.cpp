// Tying: a placed balloon goes on the movable thing under it, or on the player.
#include <glm/glm.hpp>

#include "balloons/systems.h"

namespace balloons {
namespace {

constexpr float kReach = 0.7f;
const glm::vec3 kOnThePlayer{0.35f, 0.3f, 0.0f};

void make_assets(BalloonAssets& a, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    if (a.string) return;
    for (std::size_t c = 0; c < 6; ++c) a.balloons.push_back(meshes.add(meshgen::finish_mesh(build_balloon_mesh(c))));
    a.string = meshes.add(meshgen::finish_mesh(build_string_mesh()));
    eng::StandardMaterial rubber;
    rubber.perceptual_roughness = 0.25f;
    rubber.clear_coat = 1.0f;
    rubber.clear_coat_perceptual_roughness = 0.08f;
    eng::StandardMaterial cord;
    cord.base_color = eng::srgb_to_linear(glm::vec4(0.85f, 0.85f, 0.85f, 1.0f));
    cord.perceptual_roughness = 0.9f;
    a.balloon_material = materials.add(rubber);
    a.string_material = materials.add(cord);
}

}  // namespace

void tie_balloons(eng::MessageReader<items::PlaceItem> placed, eng::Res<player::PlayerState> player,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  eng::Query<const eng::RigidBody&, const eng::GlobalTransform&> bodies,
                  eng::Query<eng::Entity, const Balloon&> existing, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::Local<BalloonAssets> kept) {
    BalloonAssets& a = *kept;
    std::size_t count = existing.count();
    // Those gone this frame: replaced, their despawn still waiting.
    std::vector<eng::Entity> replaced;
    for (const items::PlaceItem& item : placed.read()) {
        if (item.kind != kBalloonItem) continue;
        std::optional<eng::Entity> anchor;
        glm::vec3 attach{0.0f};
        if (physics) {
            (*physics)->overlap_sphere(kReach, item.position, eng::QueryFilter{}, a.hits);
            for (const eng::OverlapHit& hit : a.hits) {
                const eng::Entity body = hit.body == eng::Entity{} ? hit.entity : hit.body;
                const auto found = bodies.get(body);
                if (!found) continue;
                const auto& [kind, at] = *found;
                if (kind != eng::RigidBody::Dynamic) continue;
                anchor = body;
                attach = glm::vec3(glm::inverse(at.m) * glm::vec4(item.position, 1.0f));
                break;
            }
        }
        if (!anchor) {
            if (!player->body || player->vehicle) continue;
            anchor = player->body;
            attach = kOnThePlayer;
            notices.write(common::Notify{"YOU TIED A BALLOON TO YOURSELF. BOLD. (CLICK TO POP ONE.)", 1});
        }
        if (count >= kMostBalloons) {
            std::optional<eng::Entity> oldest;
            const Balloon* oldest_balloon = nullptr;
            existing.each([&](eng::Entity e, const Balloon& b) {
                if (std::find(replaced.begin(), replaced.end(), e) != replaced.end()) return;
                if (oldest_balloon && b.age < oldest_balloon->age) return;
                oldest = e;
                oldest_balloon = &b;
            });
            if (oldest) {
                replaced.push_back(*oldest);
                commands.entity(oldest_balloon->string).despawn();
                commands.entity(*oldest).despawn();
            }
        } else {
            ++count;
        }
        make_assets(a, *meshes, *materials);
        a.tied += 1;
        const std::size_t colour = colour_of(a.tied);
        std::uint32_t n = 0;
        existing.each([&](eng::Entity, const Balloon& b) {
            if (b.anchor == *anchor) ++n;
        });
        const eng::Entity string = commands
                                       .spawn(eng::Name{"Balloon string"}, eng::Mesh3d{*a.string},
                                              eng::MeshMaterial3d<eng::StandardMaterial>{*a.string_material},
                                              eng::Transform::from_translation(item.position), eng::GlobalTransform{})
                                       .id();
        eng::Transform at = eng::Transform::from_translation(item.position + glm::vec3(0.0f, 1.0f, 0.0f));
        at.scale = glm::vec3(0.3f);
        commands.spawn(eng::Name{"Balloon"}, Balloon{*anchor, string, attach, balloon_offset(n), 0.0f, glm::vec3(0.0f)},
                       eng::Mesh3d{a.balloons[colour]},
                       eng::MeshMaterial3d<eng::StandardMaterial>{*a.balloon_material}, at, eng::GlobalTransform{});
        sounds.write(common::PlaySfx{item.position, 0.5f, 2.2f, common::Sfx::Whoosh});
        if (n == 2) stamps.write(feedback::Stamp{"UP, UP AND AWAY!", glm::vec4(0.38f, 0.82f, 1.0f, 1.0f)});
    }
}

}  // namespace balloons
