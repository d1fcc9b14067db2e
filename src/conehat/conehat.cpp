#include "conehat/conehat.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/transform.h"
#include "chatter/say.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"

namespace conehat {
namespace {

constexpr float kCatchStrength = 7.0f;
constexpr float kCatchChance = 0.25f;
constexpr float kShedImpact = 6.0f;
constexpr float kOnItsSide = 0.2f;  // the car's up axis points less upward than this
constexpr float kStackStep = 0.12f;
constexpr glm::vec4 kStampColour{1.0f, 0.83f, 0.26f, 1.0f};
constexpr std::uint32_t kConeLayer = 16;
constexpr float kComplimentSpeed = 14.0f;
constexpr float kEarshot = 9.0f;
constexpr float kComplimentCooldown = 7.0f;
constexpr float kTownFringe = 40.0f;
constexpr float kBubbleHeight = 2.2f;
constexpr std::size_t kTallStack = 3;

constexpr std::array<std::string_view, 3> kStackLines{"How many cones IS that?", "That's not a hat, that's a tower!",
                                                      "Somebody stop them. Or don't."};
constexpr std::array<std::string_view, 3> kCulture4Lines{"Bon sombré!", "Mira! E outo tin sombré!", "Dushi sombré!"};
constexpr std::array<std::string_view, 3> kCulture3Lines{"Mooie hoed!", "Is dat een pion?", "Nou, nou. Stijlvol hoor."};
constexpr std::array<std::string_view, 6> kPlainLines{"Nice hat!",
                                                      "Is that... a cone?",
                                                      "Very fashionable.",
                                                      "That's a traffic cone. On a car.",
                                                      "Love the hat. Hate the driving.",
                                                      "Bold look."};

std::size_t cones_on(eng::Query<eng::Entity, const ConeHat&>& worn, eng::Entity car) {
    std::size_t n = 0;
    worn.each([&](eng::Entity, const ConeHat& c) { n += c.car == car; });
    return n;
}

// The catch's first step: a car that shed its stack waits out its bare head before the next cone.
void count_down_bareheaded(eng::Commands commands, eng::Res<eng::Time> time,
                           eng::Query<eng::Entity, Bareheaded&> bare) {
    const float dt = time->delta_secs();
    bare.each([&](eng::Entity car, Bareheaded& b) {
        b.seconds_left -= dt;
        if (b.seconds_left <= 0.0f) commands.entity(car).remove<Bareheaded>();
    });
}

void shed_cones(eng::Commands commands, eng::MessageReader<vehicles::VehicleImpact> impacts,
                eng::Query<eng::Entity, const ConeHat&, const eng::GlobalTransform&> worn,
                eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*, eng::With<vehicles::Vehicle>> cars) {
    std::vector<eng::Entity> crashed;
    for (const vehicles::VehicleImpact& i : impacts.read())
        if (i.strength > kShedImpact) crashed.push_back(i.vehicle);
    worn.each([&](eng::Entity cone, const ConeHat& hat, const eng::GlobalTransform& at) {
        const auto car = cars.get(hat.car);
        bool off = std::find(crashed.begin(), crashed.end(), hat.car) != crashed.end();
        if (car) {
            const glm::vec3 up = glm::normalize(glm::vec3(std::get<0>(*car).m[1]));
            off = off || up.y < kOnItsSide;
        }
        if (!off) return;
        const glm::vec3 car_velocity = car && std::get<1>(*car) ? std::get<1>(*car)->value : glm::vec3(0.0f);
        const float s = static_cast<float>(hat.slot);
        const eng::Transform placed = at.decompose();
        const eng::Transform loose{placed.translation, placed.rotation};
        commands.entity(hat.car).insert(Bareheaded{kBareheadedFor});
        commands.entity(cone).remove<eng::ChildOf, ConeHat>();
        // The collider goes on only once the cone has left the car: on a child it would join the car's body.
        commands.entity(cone).insert(
            loose, eng::Position{loose.translation}, eng::Rotation{loose.rotation}, eng::RigidBody::Dynamic,
            eng::Collider::compound({eng::ColliderPart{{0.0f, 0.35f, 0.0f}, glm::quat(1, 0, 0, 0), eng::Collider::cone(0.22f, 0.7f)}}),
            eng::Mass{4.0f}, common::Grabbable{"traffic cone"},
            eng::LinearVelocity{car_velocity + glm::vec3(0.6f * s, 4.0f + 0.5f * s, 0.0f)},
            eng::AngularVelocity{{3.0f, 1.0f, -2.0f}}, eng::CollisionLayers{kConeLayer, 0xFFFFFFFFu});
    });
}

struct Remarks {
    float cooldown = 0.0f;
    std::uint64_t lines = 0;
};

void compliment_cones(eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
                      eng::Query<eng::Entity, const ConeHat&> worn,
                      eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*, eng::With<vehicles::Vehicle>>
                          cars,
                      eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>> people,
                      std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::MessageWriter<npc::Say> says,
                      eng::Local<Remarks> remarks) {
    remarks->cooldown -= time->delta_secs();
    if (!state->vehicle) return;
    const eng::Entity car = *state->vehicle;
    const std::size_t n = cones_on(worn, car);
    if (remarks->cooldown > 0.0f || n == 0) return;
    const auto found = cars.get(car);
    if (!found) return;
    const auto& [at, velocity] = *found;
    if (velocity && glm::length(velocity->value) > kComplimentSpeed) return;
    const glm::vec3 p = at.translation();
    std::optional<eng::Entity> nearest;
    float best = kEarshot;
    people.each([&](eng::Entity person, const eng::GlobalTransform& where) {
        const float d = glm::distance(where.translation(), p);
        if (d < best) best = d, nearest = person;
    });
    if (!nearest) return;
    remarks->cooldown = kComplimentCooldown;
    remarks->lines += 1;
    std::uint8_t culture = 0;
    if (layout) {
        const worldgen::Town* town = nullptr;
        float closest = std::numeric_limits<float>::infinity();
        for (const worldgen::Town& t : (*layout)->towns) {
            const float d = glm::distance(t.centre, glm::vec2(p.x, p.z));
            if (d < closest) closest = d, town = &t;
        }
        if (town && closest <= town->radius + kTownFringe) culture = town->culture;
    }
    says.write(npc::Say{std::string(compliment(n, culture, remarks->lines)), *nearest, kBubbleHeight});
}

// The player's car hitting cones: the first hit of a frame that passes the rule and the roll
// puts its cone on the roof.
void catch_cones(eng::Commands commands, eng::Local<std::uint64_t> rolls, eng::Res<player::PlayerState> state,
                 eng::MessageReader<common::Hit> hits, eng::ResMut<economy::Stats> stats,
                 eng::Query<const props::StreetProp&> props, eng::Query<eng::Entity, const ConeHat&> worn,
                 eng::Query<const vehicles::Vehicle&> vehicles, eng::Query<eng::Entity, eng::With<Bareheaded>> bare,
                 eng::MessageWriter<juice::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<common::PlaySfx> sounds) {
    bool caught = false;
    for (const common::Hit& hit : hits.read()) {
        const props::StreetProp* prop = props.get(hit.target);
        CatchHit h{state->vehicle, hit.by, caught, hit.strength,
                   prop && prop->kind == static_cast<std::uint8_t>(props::StreetKind::Cone), 0, false};
        if (h.driven && h.hitter == h.driven) {
            h.worn = cones_on(worn, *h.driven);
            h.bareheaded = bare.contains(*h.driven);
        }
        if (!catch_rule(h) || !roll_catches(*rolls, hit.target)) continue;
        const vehicles::Vehicle* vehicle = vehicles.get(*h.driven);
        if (!vehicle) continue;
        catch_cone(commands, hit.target, *h.driven, *vehicle, h.worn, *stats, stamps, notices, sounds);
        caught = true;
    }
}

}  // namespace

bool catch_rule(const CatchHit& hit) {
    return hit.driven && hit.hitter == hit.driven && !hit.caught_this_frame && hit.strength >= kCatchStrength &&
           hit.on_a_cone && hit.worn < kStackHeight && !hit.bareheaded;
}

bool roll_catches(std::uint64_t& rolls, eng::Entity cone) {
    rolls += 1;
    std::uint64_t x = (rolls * 0x9E3779B9ull) ^ 0x9E3779B97F4A7C15ull ^ cone.bits();
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<float>(static_cast<double>(x >> 40) / 16777216.0) < kCatchChance;
}

eng::Transform seat(vehicles::VehicleKind kind, glm::vec3 half_extents, std::uint64_t slot) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    float roof = half_extents.y, offset = -0.1f;
    if (spec.cabin) roof = spec.cabin->centre.y + spec.cabin->half_extents.y, offset = spec.cabin->centre.z - 0.1f;
    const float n = static_cast<float>(slot);
    const glm::quat turn = glm::angleAxis(0.6f + 0.4f * n, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat tilt = glm::angleAxis(0.08f, glm::vec3(0.0f, 0.0f, 1.0f));
    return eng::Transform{{0.12f, roof + kStackStep * n, offset}, tilt * turn};
}

void catch_cone(eng::Commands& commands, eng::Entity cone, eng::Entity car, const vehicles::Vehicle& vehicle,
                std::size_t worn, economy::Stats& stats, eng::MessageWriter<juice::Stamp>& stamps,
                eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<common::PlaySfx>& sounds) {
    // One batch: the loose body leaves before the cone joins the car, so its collider never joins the car's.
    commands.entity(cone)
        .remove<eng::RigidBody, eng::Collider, eng::Mass, common::Grabbable, eng::LinearVelocity, eng::AngularVelocity,
                eng::Position, eng::Rotation, eng::TransformInterpolation, common::Lifetime, props::StreetBody>()
        .insert(eng::ChildOf{car}, seat(vehicle.kind, vehicle.half_extents, worn), ConeHat{car, worn});
    stats.conehats += 1;
    stats.conestack = std::max<std::uint32_t>(stats.conestack, static_cast<std::uint32_t>(worn + 1));
    if (worn == 0) {
        stamps.write(juice::Stamp{"CONE HAT!", kStampColour});
        notices.write(common::Notify{"A traffic cone is wearing your car. Or the other way round.", 2});
    } else {
        stamps.write(juice::Stamp{"CONE STACK x" + std::to_string(worn + 1) + "!", kStampColour});
    }
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.3f + 0.1f * static_cast<float>(worn), common::Sfx::Boing});
}

std::string_view compliment(std::size_t cones, std::uint8_t culture, std::uint64_t line) {
    if (cones >= kTallStack) return kStackLines[line % kStackLines.size()];
    if (culture == 4) return kCulture4Lines[line % kCulture4Lines.size()];
    if (culture == 3) return kCulture3Lines[line % kCulture3Lines.size()];
    return kPlainLines[line % kPlainLines.size()];
}

void ConeHatPlugin::build(eng::App& app) const {
    // The countdown goes first, so a car shed this frame starts its wait with the full two seconds.
    app.add_systems(eng::Update, eng::systems<count_down_bareheaded, catch_cones, shed_cones, compliment_cones>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace conehat
