// The start-up cache of every kind's model and the shared vehicle materials.
#include <gtest/gtest.h>

#include <set>

#include "engine/render.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/vehicles.h"

namespace {

using vehicle_models::MaterialSlot;
using vehicles::VehicleKind;

struct CacheApp : test::HeadlessApp {
    CacheApp() {
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        frames(1);
    }
    const vehicles::VehicleModelCache& cache() { return *world().resource<vehicles::VehicleModelCache>(); }
    const eng::StandardMaterial& material(const eng::Handle<eng::StandardMaterial>& h) {
        return *world().resource<eng::Assets<eng::StandardMaterial>>()->get(h);
    }
};

TEST(VehiclesCache, HoldsEveryKindWithGlassExactlyWhereThereAreWindows) {
    CacheApp app;
    const vehicles::VehicleModelCache& cache = app.cache();
    const std::set<int> windowless{8, 9, 12, 13, 14, 15, 18, 19, 26, 28};
    for (VehicleKind kind : vehicles::all_kinds) {
        const int k = static_cast<int>(kind);
        const vehicle_models::VehicleModel& model = cache.model(kind);
        EXPECT_EQ(cache.glass_of(kind).has_value(), !windowless.contains(k)) << k;
        // Slot meshes keep the model's order, leaving out only the empty ones.
        std::vector<MaterialSlot> want;
        for (const auto& s : model.slot_meshes)
            if (!s.mesh.indices.empty()) want.push_back(s.slot);
        std::vector<MaterialSlot> got;
        for (const auto& s : cache.slot_meshes_of(kind)) got.push_back(s.slot);
        EXPECT_EQ(got, want) << k;
        EXPECT_EQ(cache.spinners_of(kind).size(), model.spinners.size()) << k;
        const eng::Mesh* tyre = app.world().resource<eng::Assets<eng::Mesh>>()->get(cache.wheels_of(kind).tyre);
        ASSERT_NE(tyre, nullptr) << k;
        EXPECT_FALSE(tyre->indices.empty()) << k;  // hidden wheels are built all the same
        EXPECT_FALSE(model.body.indices.empty()) << k;  // the body stays a builder for each vehicle
    }
    // The washing machine's propeller and the helicopter's rotor spin.
    EXPECT_EQ(cache.spinners_of(VehicleKind::WashingMachine).size(), 1u);
    EXPECT_EQ(cache.spinners_of(VehicleKind::Helicopter).size(), 1u);
}

TEST(VehiclesCache, TwentyOneMaterialsWithBothIndicatorsOnOne) {
    CacheApp app;
    const vehicles::VehicleModelCache& cache = app.cache();
    EXPECT_EQ(cache.material(MaterialSlot::IndicatorLeft), cache.material(MaterialSlot::IndicatorRight));
    std::set<eng::AssetId> ids;
    for (const auto& m : cache.materials) ids.insert(m.id());
    for (const auto* m : {&cache.charred, &cache.brake_lit, &cache.reverse_lit, &cache.indicator_lit}) ids.insert(m->id());
    EXPECT_EQ(ids.size(), 21u);
    EXPECT_EQ(app.world().resource<eng::Assets<eng::StandardMaterial>>()->len(), 21u);

    struct Case {
        MaterialSlot slot;
        glm::vec3 base_srgb;
        glm::vec3 emissive;
        float roughness, metallic;
    };
    const Case cases[] = {
        {MaterialSlot::Paint, {1.0f, 1.0f, 1.0f}, {0, 0, 0}, 0.4f, 0.1f},
        {MaterialSlot::Chrome, {0.86f, 0.87f, 0.9f}, {0, 0, 0}, 0.16f, 1.0f},
        {MaterialSlot::Headlamp, {1.0f, 1.0f, 1.0f}, {6.0f, 5.8f, 4.8f}, 0.5f, 0.0f},
        {MaterialSlot::SirenBlue, {0.1f, 0.3f, 1.0f}, {1.0f, 5.0f, 32.0f}, 0.5f, 0.0f},
        {MaterialSlot::Cherry, {0.85f, 0.05f, 0.08f}, {0, 0, 0}, 0.25f, 0.0f},
        {MaterialSlot::IndicatorRight, {0.95f, 0.5f, 0.08f}, {0.25f, 0.1f, 0.0f}, 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        const eng::StandardMaterial& m = app.material(cache.material(c.slot));
        const glm::vec4 base = eng::srgb_to_linear(glm::vec4(c.base_srgb, 1.0f));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.base_color[i], base[i], 1e-6f) << int(c.slot);
        EXPECT_EQ(glm::vec3(m.emissive), c.emissive) << int(c.slot);  // emission is linear as written
        EXPECT_EQ(m.perceptual_roughness, c.roughness) << int(c.slot);
        EXPECT_EQ(m.metallic, c.metallic) << int(c.slot);
    }
    EXPECT_EQ(app.material(cache.material(MaterialSlot::Water)).reflectance, 1.0f);
    EXPECT_EQ(app.material(cache.charred).perceptual_roughness, 1.0f);
    EXPECT_EQ(glm::vec3(app.material(cache.brake_lit).emissive), glm::vec3(22.0f, 0.9f, 0.5f));
}

TEST(VehiclesCache, AnEmptySlotMeshIsLeftOutButAnEmptySpinnerKept) {
    eng::Assets<eng::Mesh> meshes;
    vehicles::VehicleModelCache cache;
    vehicle_models::VehicleModel model;
    model.slot_meshes.push_back({});  // vertices, no triangles
    model.slot_meshes.front().mesh.positions.push_back(glm::vec3(1.0f));
    model.slot_meshes.front().mesh.normals.push_back(glm::vec3(0.0f, 1.0f, 0.0f));
    model.slot_meshes.front().mesh.colours.push_back(glm::vec4(1.0f));
    model.spinners.push_back({});
    vehicles::cache_kind(cache, VehicleKind::Sofa, std::move(model), {}, meshes);
    EXPECT_TRUE(cache.slot_meshes_of(VehicleKind::Sofa).empty());
    EXPECT_FALSE(cache.glass_of(VehicleKind::Sofa).has_value());
    EXPECT_EQ(cache.spinners_of(VehicleKind::Sofa).size(), 1u);
}

}  // namespace
