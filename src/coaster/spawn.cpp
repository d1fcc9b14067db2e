// The one-time build: the site, the circuit, the station with its sign and ticket prompt, the
// train with eyes, and the "R" on the map once the map is up.
#include <fmt/format.h>

#include <glm/gtc/constants.hpp>

#include "coaster/systems.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "landmarks/landmarks.h"
#include "meshgen/taken.h"
#include "site_search/site_search.h"

namespace coaster {
namespace {

namespace ui = eng::ui;

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

constexpr glm::vec3 kPlatformCentre{5.0f, 0.6f, -2.2f};
constexpr glm::vec3 kPlatformHalf{6.0f, 0.6f, 1.4f};
constexpr glm::vec3 kTicketAt{5.0f, 2.2f, -2.2f};
constexpr float kMarkerSide = 13.0f;
constexpr glm::vec4 kMarkerCoral{1.0f, 0.4f, 0.32f, 1.0f};

}  // namespace

meshgen::MeshBuilder station_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, kPlatformCentre, kPlatformHalf, kNoTurn, lin(0.6f, 0.6f, 0.62f), 1.0f);
    for (const float x : {0.0f, 10.0f})
        for (const float z : {-3.4f, 1.2f})
            meshgen::add_box(b, {x, 2.6f, z}, {0.12f, 2.0f, 0.12f}, kNoTurn, lin(0.9f, 0.3f, 0.2f), 1.0f);
    meshgen::add_box(b, {5.0f, 4.7f, -1.1f}, {6.5f, 0.15f, 3.0f}, kNoTurn, lin(0.2f, 0.45f, 0.85f), 1.0f);
    meshgen::add_box(b, {5.0f, 5.6f, -4.1f}, {4.0f, 0.7f, 0.08f}, kNoTurn, lin(1.0f, 0.85f, 0.2f), 1.0f);
    const std::vector<landmarks::SignLine> lines =
        landmarks::layout_sign_lines({"THE ZOREREDUDA", fmt::format("${} A GO", kFare)}, 7.2f, 1.1f, 0.12f);
    landmarks::add_block_text(b, lines, {5.0f, 5.6f, -4.19f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.02f,
                              {lin(0.8f, 0.15f, 0.2f), lin(0.2f, 0.2f, 0.3f)});
    return b;
}

meshgen::MeshBuilder train_mesh() {
    meshgen::MeshBuilder b;
    const glm::quat axle = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0.0f, 0.0f, 1.0f));
    for (int k = 0; k < 2; ++k) {
        const float z = 2.3f * float(k);
        meshgen::add_rounded_box(b, {0.0f, 0.45f, z}, {0.65f, 0.35f, 1.0f}, kNoTurn, 0.12f, 2,
                                 k == 0 ? lin(0.95f, 0.2f, 0.2f) : lin(1.0f, 0.75f, 0.15f), 1.0f, glm::vec3(0.0f));
        meshgen::add_box(b, {0.0f, 0.9f, z + 0.2f}, {0.6f, 0.12f, 0.1f}, kNoTurn, lin(0.15f, 0.15f, 0.2f), 1.0f);
        for (const float x : {-0.55f, 0.55f})
            for (const float dz : {-0.7f, 0.7f}) {
                const glm::vec4 c = lin(0.2f, 0.2f, 0.22f);
                meshgen::add_cylinder(b, {x, 0.05f, z + dz}, axle, 0.14f, 0.14f, 0.06f, 8, c, c, true);
            }
    }
    for (const float x : {-0.25f, 0.25f}) {
        meshgen::add_ellipsoid(b, {x, 0.6f, -1.02f}, glm::vec3(0.12f), 4, 8, lin(1.0f, 1.0f, 1.0f),
                               lin(0.9f, 0.9f, 0.9f), 0.0f, 0);
        const glm::vec4 pupil = lin(0.05f, 0.05f, 0.05f);
        meshgen::add_ellipsoid(b, {x, 0.6f, -1.12f}, glm::vec3(0.05f), 3, 6, pupil, pupil, 0.0f, 0);
    }
    return b;
}

float track_height(const Track& track) {
    float top = 0.0f;
    for (const glm::vec3& p : track.points) top = std::max(top, p.y - track.base_height);
    return top;
}

void build_coaster(eng::Commands& commands, Coaster& c, const Site& site, const worldgen::IslandLayout& layout,
                   eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    Track track = build_track(site.origin, site.rotation);
    const GroundHeight ground = [&](float x, float z) { return worldgen::height_at(layout, x, z); };
    eng::StandardMaterial paint;
    paint.base_color = glm::vec4(1.0f);
    paint.perceptual_roughness = 0.6f;
    paint.metallic = 0.1f;
    const eng::Handle<eng::StandardMaterial> material = materials.add(paint);

    commands.spawn(eng::Name{"The Zorereduda (track)"},
                   eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(build_track_mesh(track, ground)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform{});
    commands.spawn(eng::Name{"The Zorereduda (station)"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(station_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material},
                   eng::Transform{site.origin, site.rotation}, eng::RigidBody::Static,
                   eng::Collider::compound({{kPlatformCentre, kNoTurn,
                                             eng::Collider::cuboid(2.0f * kPlatformHalf.x, 2.0f * kPlatformHalf.y,
                                                                   2.0f * kPlatformHalf.z)}}),
                   eng::CollisionLayers{1u, 0xFFFFFFFFu}, common::Hint{ticket_prompt()});
    commands.spawn(eng::Name{"The Zorereduda (ticket)"}, common::Hint{ticket_prompt()},
                   eng::Transform::from_translation(site.origin + site.rotation * kTicketAt));
    commands.spawn(kBoardUse, eng::Transform::from_translation(track.boarding_spot));
    const TrackPose at = sample_track(track, kStartDistance);
    c.train = commands
                  .spawn(eng::Name{"The Zorereduda (train)"},
                         eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(train_mesh()))},
                         eng::MeshMaterial3d<eng::StandardMaterial>{material},
                         eng::Transform{at.position + 0.1f * at.up, track_rotation(at.tangent, at.up)})
                  .id();
    eng::log_info("[coaster] the Zorereduda at [{:.0f}, {:.0f}, {:.0f}]: {:.0f} m of track, {:.0f} m high",
                  site.origin.x, site.origin.y, site.origin.z, track.length, track_height(track));
    c.track = std::move(track);
}

std::string ticket_prompt() { return fmt::format("The Zorereduda: G to ride (${})", kFare); }

void spawn_coaster(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                   std::optional<eng::Res<eng::PhysicsWorld>> physics,
                   site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                   std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                   site_search::Bodies bodies, eng::ResMut<Coaster> coaster,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    Coaster& c = *coaster;
    if (c.spawned || !layout || (*layout)->towns.empty()) return;
    c.spawn_timer += time->delta_secs();
    if (c.spawn_timer < kSpawnDelay) return;
    // Once, whatever comes of it: a coaster that finds no room now never looks again.
    c.spawned = true;
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const landmarks::LandmarkSites none;
    const std::optional<Site> site =
        find_site(**layout, sites ? **sites : none, [&](glm::vec3 half, glm::vec3 centre, glm::quat turn) {
            return room.blocked(half, centre, turn);
        });
    if (!site) {
        eng::log_info("[coaster] no room for a coaster on this island");
        return;
    }
    build_coaster(commands, c, *site, **layout, *meshes, *materials);
}

void mark_coaster_on_map(eng::ResMut<Coaster> coaster, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                         eng::Commands commands) {
    Coaster& c = *coaster;
    if (!c.spawned || c.marker_posted) return;
    std::optional<eng::Entity> panel;
    for (eng::Entity e : maps) {
        panel = e;
        break;
    }
    if (!panel) return;
    c.marker_posted = true;
    if (!c.track) return;
    post_map_marker(commands, *panel, c.track->boarding_spot);
}

void post_map_marker(eng::Commands& commands, eng::Entity panel, glm::vec3 b) {
    const glm::vec2 uv = hud::map_uv(b.x, b.z, hud::MAP_REGION.load());
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::percent(uv.x * 100.0f);
    n.top = ui::Val::percent(uv.y * 100.0f);
    n.width = n.height = ui::Val::px(kMarkerSide);
    n.margin.left = n.margin.top = ui::Val::px(-kMarkerSide / 2.0f);
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    if (!(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f)) n.display = ui::Display::None;
    const eng::Entity marker =
        commands
            .spawn(eng::Name{"The Zorereduda (roller coaster)"}, n, ui::BackgroundColor{kMarkerCoral},
                   ui::BorderRadius::all(ui::Val::px(2.0f)), hud::MapPin{b.x, b.z, 0.0f, 0.0f},
                   hud::MapLabel{"The Zorereduda (roller coaster)"}, eng::ChildOf{panel})
            .id();
    const glm::vec4 ink{glm::vec3(kMarkerCoral) * glm::vec3(0.16f, 0.16f, 0.18f), 1.0f};
    commands.spawn(ui::Node{}, ui::Text{"R"}, ui::TextFont{nullptr, 9.0f}, ui::TextColor{ink}, eng::ChildOf{marker});
}

}  // namespace coaster
