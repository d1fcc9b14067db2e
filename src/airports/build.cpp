// The builds on entering play: the airports on the world's runways and the aircraft models.
#include "airports/airports.h"
#include "airports/pieces.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "vehicles/spawn.h"

namespace airports {
using namespace pieces;

namespace {

constexpr std::uint64_t kJetSeed = 2535;
constexpr std::uint32_t kKioskLayer = 1u << 4;

using Plain = eng::MeshMaterial3d<eng::StandardMaterial>;

struct Build {
    eng::Commands& commands;
    const worldgen::IslandLayout& layout;
    const props::PropAssets& props;
    const vehicles::VehicleModelCache& models;
    eng::Assets<eng::Mesh>& meshes;
    eng::Assets<eng::StandardMaterial>& materials;
};

void build_terminal_airport(Build& b, const worldgen::Footprint& runway, const eng::Handle<eng::StandardMaterial>& glass) {
    const RunwayFrame f = frame_of(runway);
    const float side = f.width * 0.5f;
    const Plain plain{b.props.prop_material};

    const eng::Entity terminal =
        b.commands
            .spawn(eng::Name{"Dorvel Intercontinental terminal"}, eng::Mesh3d{store(b.meshes, terminal_mesh())}, plain,
                   eng::Transform{f.point(0.0f, side + 141.0f), about_y(f.terminal_heading())}, eng::RigidBody::Static,
                   eng::Collider::compound(terminal_collider()), eng::CollisionLayers{1, kAllLayers})
            .id();
    b.commands.spawn(eng::Mesh3d{store(b.meshes, glass_front_mesh())}, eng::MeshMaterial3d<eng::StandardMaterial>{glass},
                     eng::Transform{}, eng::ChildOf{terminal});

    const eng::Entity tower =
        b.commands
            .spawn(eng::Name{"Control tower"}, eng::Mesh3d{store(b.meshes, tower_mesh())}, plain,
                   eng::Transform::from_translation(f.point(255.0f, side + 115.0f)), eng::RigidBody::Static,
                   eng::Collider::compound({{{0.0f, 16.0f, 0.0f}, kNoTurn, eng::Collider::cylinder(4.0f, 32.0f)}}),
                   eng::CollisionLayers{1, kAllLayers})
            .id();
    b.commands.spawn(eng::Mesh3d{store(b.meshes, radar_mesh())}, plain, eng::Transform::from_xyz(0.0f, 34.55f, 0.0f),
                     Radar{}, eng::ChildOf{tower});

    b.commands.spawn(eng::Name{"Hangar"}, eng::Mesh3d{store(b.meshes, hangar_mesh())}, plain,
                     eng::Transform{f.point(-260.0f, side + 105.0f), about_y(f.runway_heading())},
                     eng::RigidBody::Static, eng::Collider::compound(hangar_collider()),
                     eng::CollisionLayers{1, kAllLayers});

    const glm::vec3 jet = f.point(-194.0f, side + 93.0f) + glm::vec3{0.0f, 1.9f, 0.0f};
    vehicles::spawn_vehicle(b.commands, b.models, b.meshes, b.materials, vehicles::VehicleKind::PrivateJet, jet,
                            f.runway_heading(), std::nullopt, vehicles::kNobody, kJetSeed);

    b.commands.spawn(eng::Name{"Runway lights"}, eng::Mesh3d{store(b.meshes, runway_lights_mesh(runway))},
                     Plain{b.props.lamp_light_material}, eng::Transform{});
    b.commands.spawn(eng::Name{"Approach light posts"}, eng::Mesh3d{store(b.meshes, approach_posts_mesh(b.layout, runway))},
                     plain, eng::Transform{});
}

void spawn_kiosks(Build& b) {
    const std::vector<KioskPlacement> placements = kiosk_placements(b.layout);
    if (placements.empty()) return;
    const eng::Handle<eng::Mesh> mesh = store(b.meshes, kiosk_mesh());
    for (const KioskPlacement& k : placements)
        b.commands
            .spawn(eng::Name{"Ticket kiosk"}, Kiosk{k.airport}, common::Interactable{}, kKioskUse,
                   common::Hint{kiosk_prompt(k.airport)}, eng::Mesh3d{mesh}, Plain{b.props.prop_material},
                   eng::Transform{k.at, about_y(k.yaw)}, eng::RigidBody::Static)
            .insert(eng::Collider::compound({part({0.0f, 0.6f, 0.0f}, {1.4f, 1.2f, 0.9f})}),
                    eng::CollisionLayers{kKioskLayer, kAllLayers});
}

void spawn_windsocks(Build& b) {
    const eng::Handle<eng::Mesh> pole = store(b.meshes, windsock_pole_mesh());
    const eng::Handle<eng::Mesh> sock = store(b.meshes, windsock_sock_mesh());
    auto one = [&](const worldgen::Footprint& runway) {
        const glm::vec3 foot = windsock_foot(b.layout, runway);
        const eng::Entity e = b.commands
                                  .spawn(eng::Name{"Windsock"}, eng::Mesh3d{pole}, Plain{b.props.prop_material},
                                         eng::Transform::from_translation(foot))
                                  .id();
        b.commands.spawn(eng::Mesh3d{sock}, Plain{b.props.prop_material}, eng::Transform::from_xyz(0.0f, 5.8f, 0.0f),
                         Windsock{foot.x * 0.1f}, eng::ChildOf{e});
    };
    one(b.layout.runway);
    for (const worldgen::Footprint& r : b.layout.footprints) one(r);
}

}  // namespace

void put_up_airports(eng::Commands& commands, const worldgen::IslandLayout& layout, const props::PropAssets& props,
                     const vehicles::VehicleModelCache& models, eng::Assets<eng::Mesh>& meshes,
                     eng::Assets<eng::StandardMaterial>& materials, Tower& tower) {
    const std::size_t n = layout.footprints.size();
    reset_tower(tower, n);
    Build b{commands, layout, props, models, meshes, materials};
    if (n > 0) {
        const eng::Handle<eng::StandardMaterial> glass = materials.add(glass_material());
        for (std::size_t i = 0; i < n; ++i) {
            tower.stands[i + 1].assign(kStandsPerTerminal, std::nullopt);
            build_terminal_airport(b, layout.footprints[i], glass);
        }
    }
    spawn_kiosks(b);
    spawn_windsocks(b);
    eng::log_info("Airports: {} runways, {} with terminals", n + 1, n);
}

void build_airports(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout, eng::Res<props::PropAssets> props,
                    eng::Res<vehicles::VehicleModelCache> models, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<Tower> tower) {
    put_up_airports(commands, *layout, *props, *models, *meshes, *materials, *tower);
}

void build_aircraft_models(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                           eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    commands.insert_resource(make_airport_assets(*meshes, *materials));
}

void AirportsPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Tower>();
    app.add_message<feed::Post>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<build_airports, build_aircraft_models>());
    app.add_systems(eng::Update, eng::systems<schedule_traffic, fly_aircraft, walk_passengers, spin_spinners, turn_radar,
                                              swing_windsocks>()
                                     .chain()
                                     .run_if(eng::in_state(common::AppState::Playing)));
    // After the player's keys and moves of this frame.
    app.add_systems(eng::Update, eng::systems<sell_tickets, fly_charter>()
                                     .in_set(common::UseThings)
                                     .chain()
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_kiosk>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace airports
