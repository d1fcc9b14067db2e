// Putting an aircraft into the world from the prebuilt models: body, lights, spinning parts.
#include <cmath>

#include "airports/airports.h"
#include "airports/pieces.h"
#include "engine/physics.h"

namespace airports {
using namespace pieces;

namespace {

constexpr float kFanSpin = 20.0f;
constexpr float kPropellerSpin = 45.0f;

}  // namespace

const AircraftKind& kind_of(AircraftType type) {
    return kKinds[std::min<std::size_t>(static_cast<std::size_t>(type), kAircraftTypes - 1)];
}

std::size_t aircraft_entry(const AirportAssets& assets, AircraftType type, std::size_t livery) {
    std::size_t passed = 0;
    for (std::size_t i = 0; i < assets.aircraft.size(); ++i) {
        if (assets.aircraft[i].first != type) continue;
        if (passed == livery) return i;
        ++passed;
    }
    return 0;
}

eng::Entity spawn_aircraft(eng::Commands& commands, const AirportAssets& assets, const props::PropAssets& materials,
                           AircraftType type, std::size_t livery, glm::vec3 position, float dx, float dz) {
    const AircraftKind& f = kind_of(type);
    eng::Handle<eng::Mesh> mesh;
    if (!assets.aircraft.empty()) mesh = assets.aircraft[aircraft_entry(assets, type, livery)].second;
    const float lt = f.length;
    eng::Collider collider = eng::Collider::compound(
        {part({0.0f, 0.2f * lt + 1.0f, 0.0f}, {0.24f * lt, 0.24f * lt, 2.0f * lt}),
         part({0.0f, 0.14f * lt + 0.6f, 0.0f}, {2.0f * f.half_span, 0.4f, 0.3f * lt})});
    const eng::Entity body =
        commands
            .spawn(eng::Name{std::string{"Plane ("} + std::string{f.name} + ")"}, eng::Mesh3d{mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials.prop_material},
                   eng::Transform{position, about_y(std::atan2(-dx, -dz))}, eng::RigidBody::Kinematic,
                   std::move(collider), eng::CollisionLayers{1, kAllLayers})
            .id();
    const glm::vec3 lamps[3] = {f.red, f.green, f.white};
    for (std::size_t i = 0; i < 3; ++i) {
        eng::EntityCommands lamp =
            commands.spawn(eng::Mesh3d{assets.bulb}, eng::MeshMaterial3d<eng::StandardMaterial>{assets.lights[i]},
                           eng::Transform::from_translation(lamps[i]), eng::ChildOf{body});
        if (assets.far_bulb.mesh) lamp.insert(assets.far_bulb);
    }
    auto spinner = [&](const eng::Handle<eng::Mesh>& m, glm::vec3 at, float rate) {
        commands.spawn(eng::Mesh3d{m}, eng::MeshMaterial3d<eng::StandardMaterial>{materials.prop_material},
                       eng::Transform::from_translation(at), Spinner{rate}, eng::ChildOf{body});
    };
    if (type == AircraftType::Airliner) {
        spinner(assets.fan, {-5.6f, 1.0f, -2.7f}, kFanSpin);
        spinner(assets.fan, {5.6f, 1.0f, -2.7f}, kFanSpin);
    } else if (type == AircraftType::PropellerPlane) {
        spinner(assets.propeller, {0.0f, 1.3f, -3.15f}, kPropellerSpin);
    }
    return body;
}

}  // namespace airports
