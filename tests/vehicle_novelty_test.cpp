// The novelty and special vehicles: the shapes that come in numbers, the wings and the
// blade, the two spinners, and the helicopter on the police module's airframe.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "landmarks/landmarks.h"
#include "support/mesh_probe.h"
#include "vehicle_models/model.h"
#include "support/near.h"

namespace {

using vehicle_models::MaterialSlot;
using vehicle_models::VehicleModel;
using vehicles::VehicleKind;

std::string model_name(VehicleKind kind) { return std::string(vehicles::vehicle_spec(kind).name); }

using test::expect_near;

const meshgen::MeshBuilder* slot_of(const VehicleModel& model, MaterialSlot slot) {
    for (const auto& entry : model.slot_meshes) {
        if (entry.slot == slot) return &entry.mesh;
    }
    return nullptr;
}

// The separate shapes of a mesh, in the order built: vertices joined by a triangle or by
// sharing a position belong to one shape.
std::vector<test::Bounds> pieces(const meshgen::MeshBuilder& mesh) {
    std::vector<std::size_t> parent(mesh.positions.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto find = [&](std::size_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    // The lower index stays the root, so roots come in build order.
    const auto join = [&](std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        join(mesh.indices[i], mesh.indices[i + 1]);
        join(mesh.indices[i], mesh.indices[i + 2]);
    }
    std::map<std::array<long, 3>, std::size_t> at;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        const glm::vec3 p = mesh.positions[v] * 1e4f;
        const auto [it, fresh] = at.emplace(std::array{std::lround(p.x), std::lround(p.y), std::lround(p.z)}, v);
        if (!fresh) join(it->second, v);
    }
    std::map<std::size_t, test::Bounds> by_root;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        const glm::vec3 p = mesh.positions[v];
        const auto [it, fresh] = by_root.emplace(find(v), test::Bounds{p, p});
        it->second.min = glm::min(it->second.min, p);
        it->second.max = glm::max(it->second.max, p);
    }
    std::vector<test::Bounds> out;
    for (const auto& [root, bounds] : by_root) out.push_back(bounds);
    return out;
}

// Every mesh the model draws, with its spinners placed at their pivots.
test::Bounds model_bounds(const VehicleModel& model) {
    test::Bounds b = test::bounds_of(model.body);
    const auto grow = [&](const meshgen::MeshBuilder& mesh, glm::vec3 offset) {
        for (const glm::vec3 p : mesh.positions) {
            b.min = glm::min(b.min, p + offset);
            b.max = glm::max(b.max, p + offset);
        }
    };
    for (const auto& entry : model.slot_meshes) grow(entry.mesh, glm::vec3(0.0f));
    for (const auto& part : model.parts) grow(part.mesh, glm::vec3(0.0f));
    for (const auto& spinner : model.spinners) grow(spinner.mesh, spinner.pivot);
    grow(model.glass, glm::vec3(0.0f));
    return b;
}

}  // namespace

TEST(VehicleNovelty, RepeatedShapesComeInTheirNumbersOnBothSides) {
    // Not slots: the model's glass and body meshes.
    constexpr MaterialSlot kGlass = static_cast<MaterialSlot>(0xff), kBody = static_cast<MaterialSlot>(0xfe);
    struct Case {
        std::string what;
        VehicleKind kind;
        MaterialSlot slot;
        glm::vec3 half_extents;  // of the shape's bounds; zero: every shape of the mesh
        std::size_t count, left, right;
    };
    const Case cases[] = {
        {"cart uprights", VehicleKind::ShoppingCart, MaterialSlot::Chrome, {0.012f, 0.285f, 0.012f}, 20, 9, 9},
        {"cart side rails", VehicleKind::ShoppingCart, MaterialSlot::Chrome, {0.015f, 0.015f, 0.62f}, 6, 3, 3},
        {"cart end rails", VehicleKind::ShoppingCart, MaterialSlot::Chrome, {0.42f, 0.0138f, 0.0138f}, 6, 0, 0},
        {"cart floor", VehicleKind::ShoppingCart, MaterialSlot::Chrome, {0.42f, 0.012f, 0.62f}, 1, 0, 0},
        {"cart tray", VehicleKind::ShoppingCart, MaterialSlot::Chrome, {0.3f, 0.02f, 0.62f}, 1, 0, 0},
        {"sofa cushions, in the paint", VehicleKind::Sofa, kBody, {}, 2, 1, 1},
        {"washing machine buttons", VehicleKind::WashingMachine, MaterialSlot::Amber, {}, 3, 2, 1},
        {"bath foam", VehicleKind::Bathtub, MaterialSlot::Headlamp, {}, 5, 3, 2},
        {"bath claw feet", VehicleKind::Bathtub, MaterialSlot::Chrome, {0.07f, 0.07f, 0.07f}, 4, 2, 2},
        {"mustard strokes", VehicleKind::WienerMobile, MaterialSlot::Amber, {}, 12, 0, 0},
        {"snowmobile cleats", VehicleKind::Snowmobile, MaterialSlot::Rubber, {0.25f, 0.02f, 0.025f}, 9, 0, 0},
        {"tank road wheels", VehicleKind::Tank, MaterialSlot::WheelMetal, {0.035f, 0.36f, 0.36f}, 12, 6, 6},
        {"tank headlamps", VehicleKind::Tank, MaterialSlot::Headlamp, {}, 2, 1, 1},
        {"jet cabin windows", VehicleKind::PrivateJet, kGlass, {0.04f, 0.2f, 0.22f}, 12, 6, 6},
        {"jet glass", VehicleKind::PrivateJet, kGlass, {}, 13, 6, 6},
        {"bulldozer screens", VehicleKind::Bulldozer, kGlass, {0.58f, 0.45f, 0.02f}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const VehicleModel model = vehicle_models::build_vehicle_model(c.kind);
        const meshgen::MeshBuilder* mesh =
            c.slot == kGlass ? &model.glass : c.slot == kBody ? &model.body : slot_of(model, c.slot);
        ASSERT_NE(mesh, nullptr) << c.what;
        std::size_t count = 0, left = 0, right = 0;
        for (const test::Bounds& piece : pieces(*mesh)) {
            const glm::vec3 d = glm::abs(piece.half_extents() - c.half_extents);
            if (c.half_extents != glm::vec3(0.0f) && std::max({d.x, d.y, d.z}) > 1e-4f) continue;
            ++count;
            left += piece.centre().x < -1e-4f;
            right += piece.centre().x > 1e-4f;
        }
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(right, c.right) << c.what;
    }
}

TEST(VehicleNovelty, TheCartsGripIsItsOnlyPaintedShapeAndTheFinItsOnlyPart) {
    const VehicleModel cart = vehicle_models::build_vehicle_model(VehicleKind::ShoppingCart);
    const std::vector<test::Bounds> body = pieces(cart.body);
    ASSERT_EQ(body.size(), 1u);
    expect_near(body[0].centre(), {0.0f, 0.87f, 0.74f}, 1e-5f, "grip");
    // The grip wraps the handle bar, which lies in the wire.
    EXPECT_GT(body[0].half_extents().y, 0.022f);
    // The fin stands on top of the jet engine, behind the basket.
    ASSERT_EQ(cart.parts.size(), 1u);
    EXPECT_EQ(cart.parts[0].slot, MaterialSlot::Paint);
    const test::Bounds fin = test::bounds_of(cart.parts[0].mesh);
    expect_near(fin.centre(), cart.parts[0].centre, 1e-5f, "fin");
    expect_near(fin.half_extents(), cart.parts[0].half_extents, 1e-5f, "fin");
    const test::Bounds engine = test::bounds_of(*slot_of(cart, MaterialSlot::Trim));
    EXPECT_LT(fin.min.y, engine.max.y);
    EXPECT_GT(fin.max.y, engine.max.y);
    EXPECT_GT(engine.min.z, 0.62f);  // behind the basket's back end
}

TEST(VehicleNovelty, OfficeChairLegsStepUpAndFanOutEvenly) {
    const VehicleModel chair = vehicle_models::build_vehicle_model(VehicleKind::OfficeChair);
    const meshgen::MeshBuilder& trim = *slot_of(chair, MaterialSlot::Trim);
    ASSERT_EQ(pieces(trim).size(), 5u + 4u);  // the legs, then the arms and their supports
    const float heights[] = {-0.27f, -0.266f, -0.262f, -0.258f, -0.254f};
    for (std::size_t i = 0; i < 5; ++i) {
        const test::BoxProbe leg = test::box_at(trim, 24 * i);
        EXPECT_NEAR(leg.centre.y, heights[i], 1e-5f) << i;
        expect_near(leg.half_extents, {0.17f, 0.025f, 0.035f}, 1e-5f, "leg " + std::to_string(i));
        // Each leg points out from the column a fifth of a turn after the one before,
        // from just inside the column's axis to 0.33 m out.
        const float along = 1.2566371f * static_cast<float>(i);
        EXPECT_NEAR(std::remainder(std::atan2(leg.axis_x.z, leg.axis_x.x) - along, 6.2831853f), 0.0f, 1e-4f) << i;
        EXPECT_NEAR(std::remainder(std::atan2(leg.centre.z, leg.centre.x) - along, 6.2831853f), 0.0f, 1e-4f) << i;
        EXPECT_NEAR(std::hypot(leg.centre.x, leg.centre.z) + leg.half_extents.x, 0.33f, 1e-5f) << i;
    }
}

TEST(VehicleNovelty, WienerMustardZigzagsFromNoseToTail) {
    const VehicleModel wiener = vehicle_models::build_vehicle_model(VehicleKind::WienerMobile);
    const meshgen::MeshBuilder& mustard = *slot_of(wiener, MaterialSlot::Amber);
    ASSERT_EQ(mustard.positions.size(), 12u * 24u);
    for (std::size_t i = 0; i < 12; ++i) {
        const test::BoxProbe stroke = test::box_at(mustard, 24 * i);
        expect_near(stroke.centre, {0.0f, 0.665f, -1.8f + 0.33f * static_cast<float>(i)}, 1e-5f,
                    "stroke " + std::to_string(i));
        expect_near(stroke.half_extents, {0.2f, 0.025f, 0.05f}, 1e-5f, "stroke " + std::to_string(i));
        // Even strokes turned +0.6 about Y: their length runs from front-right to back-left.
        const float turn = std::atan2(-stroke.axis_x.z, stroke.axis_x.x);
        EXPECT_NEAR(turn, i % 2 == 0 ? 0.6f : -0.6f, 1e-4f) << i;
    }
    EXPECT_NEAR(test::box_at(mustard, 24 * 11).centre.z, 1.83f, 1e-5f);
    // Squeezed along the top of the sausage, half sunk into it.
    const float top = test::bounds_of(wiener.body).max.y;
    EXPECT_LT(test::bounds_of(mustard).min.y, top);
    EXPECT_GT(test::bounds_of(mustard).max.y, top);
}

TEST(VehicleNovelty, WingsSpanTheAircraft) {
    struct Case {
        VehicleKind kind;
        float tip;  // |x| of the wing tips
        float eps;  // a thin rounded box barely reaches its edges
    };
    for (const Case& c : {Case{VehicleKind::PrivateJet, 7.5f, 1e-4f}, Case{VehicleKind::WashingMachine, 4.0f, 2e-3f}}) {
        const VehicleModel model = vehicle_models::build_vehicle_model(c.kind);
        const std::string name = model_name(c.kind);
        ASSERT_GE(model.parts.size(), 2u) << name;
        const test::Bounds left = test::bounds_of(model.parts[0].mesh), right = test::bounds_of(model.parts[1].mesh);
        EXPECT_NEAR(left.min.x, -c.tip, c.eps) << name;
        EXPECT_NEAR(right.max.x, c.tip, c.eps) << name;
        EXPECT_LT(left.max.x, 0.0f) << name;
        EXPECT_GT(right.min.x, 0.0f) << name;
        // Each part is painted, and its record box is its own shape's box.
        for (const auto& part : model.parts) {
            EXPECT_EQ(part.slot, MaterialSlot::Paint) << name;
            expect_near(test::bounds_of(part.mesh).centre(), part.centre, 1e-5f, name);
            expect_near(test::bounds_of(part.mesh).half_extents(), part.half_extents, c.eps, name);
        }
        // Nothing of the aircraft reaches further out than its wing tips.
        const test::Bounds all = model_bounds(model);
        EXPECT_NEAR(all.min.x, -c.tip, c.eps) << name;
        EXPECT_NEAR(all.max.x, c.tip, c.eps) << name;
    }
}

TEST(VehicleNovelty, BulldozerBladeLeadsWithThePlatesRecordBox) {
    const VehicleModel dozer = vehicle_models::build_vehicle_model(VehicleKind::Bulldozer);
    ASSERT_EQ(dozer.parts.size(), 1u);
    const auto& blade = dozer.parts[0];
    EXPECT_EQ(blade.slot, MaterialSlot::Trim);
    // Plate and push arms come off together; the record box is the plate's, a little deeper.
    expect_near(blade.centre, {0.0f, -0.3f, -2.25f}, 1e-6f, "blade");
    expect_near(blade.half_extents, {1.6f, 0.6f, 0.1f}, 1e-6f, "blade");
    EXPECT_EQ(pieces(blade.mesh).size(), 3u);
    const test::Bounds mesh = test::bounds_of(blade.mesh);
    EXPECT_NEAR(mesh.min.x, -1.6f, 1e-5f);
    EXPECT_NEAR(mesh.max.x, 1.6f, 1e-5f);
    // The arms reach back under the hull; the plate is the frontmost thing on the machine.
    EXPECT_GT(mesh.max.z, test::bounds_of(dozer.body).min.z);
    EXPECT_EQ(mesh.min.z, model_bounds(dozer).min.z);
    // The exhaust leaves at the top of the stack.
    const test::Bounds stack = pieces(*slot_of(dozer, MaterialSlot::Trim)).back();
    expect_near(dozer.exhaust_at, {stack.centre().x, stack.max.y, stack.centre().z}, 1e-5f, "exhaust");
}

TEST(VehicleNovelty, WashingMachinePropellerTurnsInFrontOfItsDoor) {
    const VehicleModel machine = vehicle_models::build_vehicle_model(VehicleKind::WashingMachine);
    ASSERT_EQ(machine.spinners.size(), 1u);
    const auto& propeller = machine.spinners[0];
    EXPECT_EQ(propeller.slot, MaterialSlot::Trim);
    expect_near(propeller.pivot, {0.0f, -0.05f, -0.82f}, 1e-6f, "pivot");
    expect_near(propeller.axis, {0.0f, 0.0f, 1.0f}, 1e-6f, "axis");
    // Built about its own hub: the blades span -1 to 1 in x and y there.
    const test::Bounds blades = test::bounds_of(propeller.mesh);
    EXPECT_NEAR(blades.min.x, -1.0f, 1e-5f);
    EXPECT_NEAR(blades.min.y, -1.0f, 1e-5f);
    EXPECT_NEAR(blades.max.x, 1.0f, 1e-5f);
    EXPECT_NEAR(blades.max.y, 1.0f, 1e-5f);
    // Placed at its pivot it turns on the door's axis, clear of the door's window.
    const float window_front = test::bounds_of(machine.glass).min.z;
    EXPECT_LT(propeller.pivot.z + blades.max.z, window_front);
    EXPECT_NEAR(propeller.pivot.y, test::bounds_of(machine.glass).centre().y, 1e-5f);
}

TEST(VehicleNovelty, HelicopterIsItsAirframeAndARotorAboutTheMast) {
    const VehicleModel heli = vehicle_models::build_vehicle_model(VehicleKind::Helicopter);
    ASSERT_EQ(heli.spinners.size(), 1u);
    const auto& rotor = heli.spinners[0];
    EXPECT_EQ(rotor.slot, MaterialSlot::Trim);
    expect_near(rotor.pivot, {0.0f, 1.55f, 0.0f}, 1e-6f, "pivot");
    expect_near(rotor.axis, {0.0f, 1.0f, 0.0f}, 1e-6f, "axis");
    const test::Bounds disc = test::bounds_of(rotor.mesh);
    EXPECT_NEAR(disc.max.x, 5.2f, 1e-5f);
    EXPECT_NEAR(disc.min.z, -5.2f, 1e-5f);
    EXPECT_NEAR(disc.centre().y, 0.0f, 1e-6f);
    // The hub sits on the top of the mast.
    EXPECT_NEAR(test::bounds_of(heli.body).max.y, rotor.pivot.y, 1e-5f);

    // White airframe with red trim and red lettering, converted from sRGB.
    const glm::vec4 white(0.89f, 0.89f, 0.9114f, 1.0f), red(0.6383f, 0.0134f, 0.01f, 1.0f);
    std::size_t whites = 0, reds = 0;
    for (const glm::vec4& c : heli.body.colours) {
        whites += glm::all(glm::lessThan(glm::abs(c - white), glm::vec4(1e-4f)));
        reds += glm::all(glm::lessThan(glm::abs(c - red), glm::vec4(1e-4f)));
    }
    EXPECT_GT(whites, 0u);
    EXPECT_GT(reds, 0u);

    // "KESTROVE AIR" on both flanks (nothing else stands out past x = ±0.875): one box per
    // run of lit cells in its glyphs, filling the 1.9 m board.
    std::size_t runs = 0;
    for (const char c : std::string("KESTROVE AIR")) {
        for (const std::uint8_t row : landmarks::glyph_rows(static_cast<char32_t>(c))) {
            for (int k = 0; k < 5; ++k) runs += (row & (0x10 >> k)) && (k == 0 || !(row & (0x10 >> (k - 1))));
        }
    }
    std::vector<glm::vec3> lettering;
    for (std::size_t v = 0; v < heli.body.positions.size(); ++v) {
        const glm::vec3 p = heli.body.positions[v];
        if (std::abs(p.x) > 0.875f) {
            lettering.push_back(p);
            EXPECT_NEAR(heli.body.colours[v].r, red.r, 1e-4f);
        }
    }
    EXPECT_EQ(lettering.size(), 2u * 24u * runs);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3 p : lettering) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Twelve characters of 5 cells and a gap across the board: cells of 1.9 / 71 m, 7 high.
    EXPECT_NEAR(hi.z - lo.z, 1.9f, 1e-4f);
    EXPECT_NEAR(hi.y - lo.y, 7.0f * 1.9f / 71.0f, 1e-4f);
}

