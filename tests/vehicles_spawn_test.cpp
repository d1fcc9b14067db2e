// Spawning a vehicle: the paint, the entity tree of every kind, what is shared between two
// vehicles of a kind and what each owns.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "support/allocations.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicle_models::MaterialSlot;
using vehicle_models::PartId;
using vehicles::VehicleKind;

// A playing app whose model cache is built; `spawn` applies the spawning commands at once.
struct VehicleWorld : test::HeadlessApp {
    VehicleWorld() {
        in_state(common::AppState::Playing);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        frames(1);
    }
    Entity spawn(VehicleKind kind, std::optional<glm::vec4> paint = std::nullopt, std::uint64_t seed = 0,
                 glm::vec3 at = glm::vec3(0.0f), float yaw = 0.0f, std::uint8_t controller = vehicles::kNobody) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, cache(), meshes(), materials(), kind, at, yaw, paint,
                                                    controller, seed);
        queue.apply(world());
        return root;
    }
    const vehicles::VehicleModelCache& cache() { return *world().resource<vehicles::VehicleModelCache>(); }
    eng::Assets<eng::Mesh>& meshes() { return *world().resource_mut<eng::Assets<eng::Mesh>>(); }
    eng::Assets<eng::StandardMaterial>& materials() {
        return *world().resource_mut<eng::Assets<eng::StandardMaterial>>();
    }
    template <typename T>
    const T& of(Entity e) {
        const T* c = world().get<T>(e);
        // The test stops here, and gtest reports the throw.
        if (!c) throw std::runtime_error("a component is missing");
        return *c;
    }
    std::vector<Entity> children(Entity e) {
        const eng::Children* list = world().get<eng::Children>(e);
        return list ? list->list : std::vector<Entity>{};
    }
    // The root's children that carry T.
    template <typename T>
    std::vector<Entity> children_with(Entity root) {
        std::vector<Entity> found;
        for (Entity c : children(root))
            if (world().get<T>(c)) found.push_back(c);
        return found;
    }
    eng::AssetId mesh_of(Entity e) { return of<eng::Mesh3d>(e).mesh.id(); }
    eng::AssetId material_of(Entity e) { return of<eng::MeshMaterial3d<eng::StandardMaterial>>(e).material.id(); }
    bool hidden(Entity e) { return of<eng::Visibility>(e).mode == eng::Visibility::Hidden; }
};

glm::vec4 hex(std::uint32_t rgb) { return color_from_hex(rgb); }

// ---------------------------------------------------------------- paint

TEST(VehiclesPaint, PaletteBySeedFixedColoursAndGivenPaintWins) {
    struct Case {
        VehicleKind kind;
        std::optional<glm::vec4> given;
        std::uint64_t seed;
        glm::vec4 expect;
    };
    const glm::vec4 pink(1.0f, 0.2f, 0.6f, 1.0f);
    for (const Case& c : {
             Case{VehicleKind::BeigeSedan, std::nullopt, 0, hex(0x00838f)},
             Case{VehicleKind::BeigeSedan, std::nullopt, 1, hex(0x0b3d91)},
             Case{VehicleKind::BeigeSedan, std::nullopt, 42, hex(0x1b1b1b)},
             Case{VehicleKind::Hatchback, std::nullopt, 42, hex(0x1b1b1b)},  // the seed, not the kind, picks
             Case{VehicleKind::Supercar, pink, 42, pink},                     // the seed is ignored
             Case{VehicleKind::NotATaxi, std::nullopt, 0, hex(0xf2c300)},     // its own colour ...
             Case{VehicleKind::NotATaxi, std::nullopt, 42, hex(0xf2c300)},    // ... whatever the seed
             Case{VehicleKind::NotATaxi, pink, 1, pink},                      // and the taxi can be painted
         }) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " seed " << c.seed);
        EXPECT_EQ(vehicles::choose_paint(c.kind, c.given, c.seed), c.expect);
    }
}

TEST(VehiclesPaint, EachVehicleOwnsItsPaintMaterial) {
    VehicleWorld app;
    const Entity a = app.spawn(VehicleKind::BeigeSedan, std::nullopt, 1);
    const Entity b = app.spawn(VehicleKind::BeigeSedan, std::nullopt, 1);
    const vehicles::Vehicle& va = app.of<vehicles::Vehicle>(a);
    const vehicles::Vehicle& vb = app.of<vehicles::Vehicle>(b);
    EXPECT_EQ(va.paint, hex(0x0b3d91));
    EXPECT_EQ(vb.paint, va.paint);
    EXPECT_NE(va.paint_material.id(), vb.paint_material.id());
    const eng::StandardMaterial* m = app.materials().get(va.paint_material);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->base_color, va.paint);
    EXPECT_FLOAT_EQ(m->perceptual_roughness, 0.3f);
    EXPECT_FLOAT_EQ(m->metallic, 0.2f);
    EXPECT_FLOAT_EQ(m->clear_coat, 0.9f);  // a glossy lacquer over the paint
    EXPECT_FLOAT_EQ(m->clear_coat_perceptual_roughness, 0.12f);
    EXPECT_EQ(m->alpha_mode, eng::AlphaMode::Opaque);
    EXPECT_FALSE(m->unlit);
    EXPECT_FALSE(m->double_sided);

    // Repainting one in place leaves the other alone.
    app.materials().get_mut(va.paint_material)->base_color = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(app.materials().get(vb.paint_material)->base_color, hex(0x0b3d91));
}

// ---------------------------------------------------------------- the tree per kind

TEST(VehiclesSpawn, CompoundBoxesCabinsAndWings) {
    struct Case {
        VehicleKind kind;
        std::size_t boxes;
    };
    for (const Case& c : {Case{VehicleKind::WashingMachine, 3}, Case{VehicleKind::PrivateJet, 2}}) {
        const std::vector<eng::ColliderPart> boxes = vehicles::collision_boxes(c.kind);
        EXPECT_EQ(boxes.size(), c.boxes) << int(c.kind);
    }
    for (VehicleKind kind : vehicles::all_kinds) {
        SCOPED_TRACE(int(kind));
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const std::vector<eng::ColliderPart> boxes = vehicles::collision_boxes(kind);
        ASSERT_FALSE(boxes.empty());
        // The main box first, centred and level, the size of the body.
        EXPECT_EQ(boxes[0].position, glm::vec3(0.0f));
        EXPECT_FLOAT_EQ(boxes[0].collider.volume(), 8.0f * spec.half_extents.x * spec.half_extents.y * spec.half_extents.z);
        const bool winged = kind == VehicleKind::WashingMachine || kind == VehicleKind::PrivateJet;
        EXPECT_EQ(boxes.size(), 1u + (spec.cabin ? 1u : 0u) + (winged ? 1u : 0u));
        for (const eng::ColliderPart& b : boxes) {
            EXPECT_EQ(b.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            EXPECT_EQ(b.collider.kind(), eng::ColliderKind::Cuboid);
            EXPECT_TRUE(b.collider.is_valid());
        }
    }
    // The jet's wings span 15 m under and behind its middle.
    const std::vector<eng::ColliderPart> jet = vehicles::collision_boxes(VehicleKind::PrivateJet);
    EXPECT_EQ(jet.back().position, glm::vec3(0.0f, -0.35f, 1.2f));
    EXPECT_FLOAT_EQ(jet.back().collider.volume(), 15.0f * 0.2f * 2.4f);
}

TEST(VehiclesSpawn, CollisionBoundsHoldEveryBoxAndAreReadWithoutMemory) {
    for (VehicleKind kind : vehicles::all_kinds) (void)vehicles::collision_bounds(kind);
    std::vector<vehicles::CollisionBounds> bounds;
    bounds.reserve(vehicles::kKindCount);
    const std::uint64_t before = test::heap_allocations();
    for (VehicleKind kind : vehicles::all_kinds) bounds.push_back(vehicles::collision_bounds(kind));
    // Every far car's first look asks: a list of boxes each time took memory in a steady frame.
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    for (VehicleKind kind : vehicles::all_kinds) {
        SCOPED_TRACE(int(kind));
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const vehicles::CollisionBounds& b = bounds[eng::code_of(kind)];
        const auto holds = [&](glm::vec3 centre, glm::vec3 half) {
            return glm::all(glm::lessThanEqual(b.centre - b.half_extents, centre - half + 1e-5f)) &&
                   glm::all(glm::greaterThanEqual(b.centre + b.half_extents, centre + half - 1e-5f));
        };
        EXPECT_TRUE(holds(glm::vec3(0.0f), spec.half_extents));
        if (spec.cabin) {
            EXPECT_TRUE(holds(spec.cabin->centre, spec.cabin->half_extents));
        }
        if (!spec.cabin && kind != VehicleKind::WashingMachine && kind != VehicleKind::PrivateJet) {
            EXPECT_EQ(b.centre, glm::vec3(0.0f));
            EXPECT_EQ(b.half_extents, spec.half_extents);
        }
    }
}

TEST(VehiclesSpawn, TreeOfEveryKind) {
    VehicleWorld app;
    for (VehicleKind kind : vehicles::all_kinds) {
        const int k = static_cast<int>(kind);
        SCOPED_TRACE(k);
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const Entity root = app.spawn(kind);
        const vehicles::Vehicle& v = app.of<vehicles::Vehicle>(root);
        EXPECT_EQ(v.kind, kind);
        EXPECT_EQ(app.of<eng::Name>(root).text, spec.name);
        EXPECT_EQ(app.of<eng::Collider>(root).kind(), eng::ColliderKind::Compound);

        // Wheels: one entity and one record per catalogue wheel; hidden only where the body
        // model draws tracks or skids.
        const bool hidden_wheels = k == 10 || k == 23 || k == 26 || k == 28;
        const std::vector<Entity> wheels = app.children_with<vehicles::WheelVisual>(root);
        ASSERT_EQ(wheels.size(), spec.wheels.size());
        ASSERT_EQ(v.wheels.size(), spec.wheels.size());
        for (std::size_t i = 0; i < wheels.size(); ++i) {
            EXPECT_EQ(app.of<vehicles::WheelVisual>(wheels[i]).wheel, i);
            EXPECT_EQ(v.wheels[i].visual, wheels[i]);
            EXPECT_EQ(app.hidden(wheels[i]), hidden_wheels);
            EXPECT_EQ(app.material_of(wheels[i]), app.cache().material(MaterialSlot::Rubber).id());
            const std::vector<Entity> rim = app.children(wheels[i]);
            ASSERT_EQ(rim.size(), 1u);
            EXPECT_EQ(app.material_of(rim[0]), app.cache().material(MaterialSlot::WheelMetal).id());
        }

        // Wings: the model's left and right wing parts.
        const std::uint8_t wings = kind == VehicleKind::WashingMachine || kind == VehicleKind::PrivateJet ? 2 : 0;
        EXPECT_EQ(v.wings, wings);

        // Lamps by slot: the light bar's halves hidden until the siren is on.
        std::size_t tails = 0, lefts = 0, rights = 0, reds = 0, blues = 0;
        for (const vehicles::SlotMeshHandle& s : app.cache().slot_meshes_of(kind)) {
            tails += s.slot == MaterialSlot::TailLamp;
            lefts += s.slot == MaterialSlot::IndicatorLeft;
            rights += s.slot == MaterialSlot::IndicatorRight;
            reds += s.slot == MaterialSlot::SirenRed;
            blues += s.slot == MaterialSlot::SirenBlue;
        }
        EXPECT_EQ(app.children_with<vehicles::TailLights>(root).size(), tails);
        std::size_t left_blinkers = 0;
        for (Entity e : app.children_with<vehicles::Blinker>(root)) {
            EXPECT_EQ(app.of<vehicles::Blinker>(e).vehicle, root);
            left_blinkers += app.of<vehicles::Blinker>(e).side == 1;
        }
        EXPECT_EQ(app.children_with<vehicles::Blinker>(root).size(), lefts + rights);
        EXPECT_EQ(left_blinkers, lefts);
        std::size_t blue_lamps = 0;
        for (Entity e : app.children_with<vehicles::SirenLamp>(root)) {
            EXPECT_TRUE(app.hidden(e));
            blue_lamps += app.of<vehicles::SirenLamp>(e).blue;
        }
        EXPECT_EQ(app.children_with<vehicles::SirenLamp>(root).size(), reds + blues);
        EXPECT_EQ(blue_lamps, blues);

        EXPECT_EQ(app.children_with<vehicles::GlassPart>(root).size(), app.cache().glass_of(kind) ? 1u : 0u);
        EXPECT_EQ(app.children_with<vehicles::Spinner>(root).size(), app.cache().spinners_of(kind).size());
        EXPECT_EQ(app.children_with<vehicles::VehiclePart>(root).size(), app.cache().model(kind).parts.size());
        // The body and every part dent.
        EXPECT_EQ(app.children_with<vehicles::Deformable>(root).size(), app.cache().model(kind).parts.size() + 1);
    }
}

TEST(VehiclesSpawn, SirenLampsAndBlinkersOfThePoliceCruiser) {
    VehicleWorld app;
    const Entity root = app.spawn(VehicleKind::PoliceCruiser);
    const std::vector<Entity> lamps = app.children_with<vehicles::SirenLamp>(root);
    ASSERT_EQ(lamps.size(), 2u);
    std::vector<bool> blue;
    for (Entity e : lamps) blue.push_back(app.of<vehicles::SirenLamp>(e).blue);
    std::sort(blue.begin(), blue.end());
    EXPECT_EQ(blue, (std::vector<bool>{false, true}));
    EXPECT_EQ(app.children_with<vehicles::TailLights>(root).size(), 1u);
    EXPECT_EQ(app.children_with<vehicles::Blinker>(root).size(), 2u);
}

TEST(VehiclesSpawn, HeadlightOnTheCentreLineAheadOfTheLamps) {
    VehicleWorld app;
    for (VehicleKind kind : vehicles::all_kinds) {
        SCOPED_TRACE(int(kind));
        // The headlamp geometry, read from the model's own vertices: each side's box.
        struct Side {
            glm::vec3 lo{INFINITY}, hi{-INFINITY};
            bool any() const { return lo.x <= hi.x; }
            glm::vec3 centre() const { return 0.5f * (lo + hi); }
        } left, right;
        for (const vehicle_models::SlotMesh& s : app.cache().model(kind).slot_meshes)
            if (s.slot == MaterialSlot::Headlamp)
                for (const glm::vec3& p : s.mesh.positions) {
                    Side& side = p.x < 0.0f ? left : right;
                    side.lo = glm::min(side.lo, p);
                    side.hi = glm::max(side.hi, p);
                }
        const Entity root = app.spawn(kind);
        const std::vector<Entity> lights = app.children_with<vehicles::Headlight>(root);
        if (!left.any() && !right.any()) {
            EXPECT_TRUE(lights.empty());
            continue;
        }
        ASSERT_EQ(lights.size(), 1u);
        const float spacing = app.of<vehicles::Headlight>(lights[0]).spacing;
        std::vector<glm::vec3> centres;
        for (const Side* side : {&left, &right})
            if (side->any()) centres.push_back(side->centre());
        if (centres.size() == 2) {
            EXPECT_NEAR(spacing, right.centre().x - left.centre().x, 1e-5f);
        } else {
            EXPECT_EQ(spacing, 0.0f);
        }
        // On the centre line at the lamps' height, 3 cm ahead of the foremost lamp's middle.
        float y = 0.0f, z = INFINITY;
        for (const glm::vec3& c : centres) {
            y += c.y / static_cast<float>(centres.size());
            z = std::min(z, c.z);
        }
        const eng::Transform& at = app.of<eng::Transform>(lights[0]);
        EXPECT_EQ(at.translation.x, 0.0f);
        EXPECT_NEAR(at.translation.y, y, 1e-5f);
        EXPECT_NEAR(at.translation.z, z - 0.03f, 1e-5f);
        // Looking forward and a little down.
        const glm::vec3 ahead = at.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
        EXPECT_LT(ahead.z, -0.98f);
        EXPECT_NEAR(ahead.y / -ahead.z, -0.16f, 1e-4f);
        const eng::SpotLight& light = app.of<eng::SpotLight>(lights[0]);
        EXPECT_EQ(light.intensity, 0.0f);
        EXPECT_EQ(light.range, 70.0f);
        EXPECT_EQ(light.outer_angle, 0.62f);
        EXPECT_EQ(light.inner_angle, 0.3f);
    }
    // The sedan's lamps sit either side of the middle, as far apart as the lamps themselves.
    const Entity sedan = app.spawn(VehicleKind::BeigeSedan);
    const std::vector<Entity> light = app.children_with<vehicles::Headlight>(sedan);
    ASSERT_EQ(light.size(), 1u);
    EXPECT_GT(app.of<vehicles::Headlight>(light[0]).spacing, 0.8f);
    EXPECT_LT(app.of<vehicles::Headlight>(light[0]).spacing, 2.0f * vehicles::vehicle_spec(VehicleKind::BeigeSedan).half_extents.x);
}

// ---------------------------------------------------------------- shared and owned

TEST(VehiclesSpawn, ShareSlotMeshesButOwnBodyPartsAndPaint) {
    VehicleWorld app;
    const Entity a = app.spawn(VehicleKind::PoliceCruiser);
    const Entity b = app.spawn(VehicleKind::PoliceCruiser);
    // Entities whose mesh the two share, and those only one of them has.
    const auto mesh_ids = [&](Entity root) {
        std::vector<eng::AssetId> ids;
        for (Entity c : app.children(root))
            if (app.world().get<eng::Mesh3d>(c)) ids.push_back(app.mesh_of(c));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<eng::AssetId> ma = mesh_ids(a), mb = mesh_ids(b);
    std::vector<eng::AssetId> shared;
    std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(), std::back_inserter(shared));
    const std::size_t owned = 1 + app.cache().model(VehicleKind::PoliceCruiser).parts.size();
    EXPECT_EQ(shared.size(), ma.size() - owned);
    // What they own is what dents.
    for (Entity root : {a, b})
        for (Entity d : app.children_with<vehicles::Deformable>(root)) {
            EXPECT_FALSE(std::binary_search(shared.begin(), shared.end(), app.mesh_of(d)));
            const vehicles::Deformable& dent = app.of<vehicles::Deformable>(d);
            EXPECT_EQ(dent.mesh.id(), app.mesh_of(d));
            EXPECT_EQ(dent.rest, dent.current);
            EXPECT_EQ(dent.rest.size(), app.meshes().get(dent.mesh)->positions.size());
            EXPECT_FALSE(dent.dirty);
        }
    // Slot meshes drawn in the paint use each vehicle's own material.
    for (Entity root : {a, b}) {
        const eng::AssetId paint = app.of<vehicles::Vehicle>(root).paint_material.id();
        for (Entity c : app.children_with<vehicles::Deformable>(root)) {
            const vehicles::VehiclePart* part = app.world().get<vehicles::VehiclePart>(c);
            if (!part) {
                EXPECT_EQ(app.material_of(c), paint);  // the body
            }
        }
    }
}

TEST(VehiclesSpawn, PartsKeepTheirBoxesAndHitPoints) {
    VehicleWorld app;
    const Entity root = app.spawn(VehicleKind::BeigeSedan);
    const std::vector<vehicle_models::ModelPart>& model = app.cache().model(VehicleKind::BeigeSedan).parts;
    const std::vector<Entity> parts = app.children_with<vehicles::VehiclePart>(root);
    ASSERT_EQ(parts.size(), model.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const vehicles::VehiclePart& p = app.of<vehicles::VehiclePart>(parts[i]);
        EXPECT_EQ(p.vehicle, root);
        EXPECT_EQ(p.id, model[i].id);
        EXPECT_EQ(p.centre, model[i].centre);
        EXPECT_EQ(p.half_extents, model[i].half_extents);
        EXPECT_EQ(p.hp, vehicles::part_max_hp(p.id));
        EXPECT_FALSE(p.detached);
        EXPECT_FLOAT_EQ(app.of<vehicles::Deformable>(parts[i]).max_dent, 0.45f);
    }
    struct Hp {
        PartId id;
        float hp;
    };
    for (const Hp& h : {Hp{PartId::FrontBumper, 55}, Hp{PartId::LeftDoor, 75}, Hp{PartId::LeftMirror, 25},
                        Hp{PartId::Blade, 800}, Hp{PartId::RightWing, 160}, Hp{PartId::RearPlate, 20},
                        Hp{PartId::ExhaustPipe, 25}})
        EXPECT_EQ(vehicles::part_max_hp(h.id), h.hp) << int(h.id);
}

// ---------------------------------------------------------------- the root

TEST(VehiclesSpawn, RootBodyRecordAndInput) {
    VehicleWorld app;
    const float yaw = 0.7f;
    const Entity root = app.spawn(VehicleKind::Supercar, std::nullopt, 3, {10.0f, 2.0f, -4.0f}, yaw,
                                  vehicles::kNonPlayer);
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(VehicleKind::Supercar);
    const eng::Transform& t = app.of<eng::Transform>(root);
    EXPECT_EQ(t.translation, glm::vec3(10.0f, 2.0f, -4.0f));
    EXPECT_NEAR(t.rotation.y, std::sin(yaw / 2.0f), 1e-6f);
    EXPECT_NEAR(t.rotation.w, std::cos(yaw / 2.0f), 1e-6f);
    EXPECT_EQ(app.of<eng::RigidBody>(root), eng::RigidBody::Dynamic);
    EXPECT_EQ(app.of<eng::Mass>(root).value, spec.handling.mass);
    EXPECT_EQ(app.of<eng::CenterOfMass>(root).value, spec.body_centre);
    EXPECT_EQ(app.of<eng::Friction>(root).coefficient, 0.35f);
    EXPECT_EQ(app.of<eng::Friction>(root).combine, eng::CombineRule::Average);
    EXPECT_EQ(app.of<eng::Restitution>(root).coefficient, 0.05f);
    EXPECT_EQ(app.of<eng::AngularDamping>(root).value, 0.25f);
    EXPECT_EQ(app.of<eng::CollisionLayers>(root).memberships, 0b10u);
    EXPECT_EQ(app.of<eng::CollisionLayers>(root).filters, 0xFFFFFFFFu);

    const vehicles::VehicleInput& in = app.of<vehicles::VehicleInput>(root);
    EXPECT_EQ(in.throttle, 0.0f);
    EXPECT_FALSE(in.handbrake);

    const vehicles::Vehicle& v = app.of<vehicles::Vehicle>(root);
    EXPECT_EQ(v.controller, vehicles::kNonPlayer);
    EXPECT_EQ(v.handling, spec.handling);  // untuned until the player boards
    EXPECT_EQ(v.half_extents, spec.half_extents);
    EXPECT_EQ(v.seat, spec.seat);
    EXPECT_EQ(v.engine_point, app.cache().model(VehicleKind::Supercar).engine_at);
    EXPECT_EQ(v.exhaust_point, app.cache().model(VehicleKind::Supercar).exhaust_at);
    EXPECT_EQ(v.health, 100.0f);
    EXPECT_EQ(v.impact_cooldown, 0.5f);  // a vehicle dropped at spawn does not hurt itself
    EXPECT_EQ(v.boost_charge, 1.0f);
    EXPECT_FALSE(v.wrecked);

    // Each wheel hangs 60 % of its travel below its mount, its spring 40 % in.
    const float travel = spec.handling.suspension_length;
    for (std::size_t i = 0; i < v.wheels.size(); ++i) {
        const vehicles::WheelState& w = v.wheels[i];
        EXPECT_EQ(w.mount, spec.wheels[i].mount);
        EXPECT_EQ(w.steers, spec.wheels[i].steers);
        EXPECT_EQ(w.driven, spec.wheels[i].driven);
        EXPECT_EQ(w.rear, spec.wheels[i].rear);
        EXPECT_FLOAT_EQ(w.compression, 0.4f * travel);
        EXPECT_EQ(w.radius, spec.wheel_radius);
        EXPECT_EQ(w.ground_up, glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_FALSE(w.grounded);
        const glm::vec3 hung = app.of<eng::Transform>(w.visual).translation;
        EXPECT_NEAR(w.mount.y - hung.y, 0.6f * travel, 1e-6f);
    }
}

}  // namespace
