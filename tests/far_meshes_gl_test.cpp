// The far meshes: a car, trees and a person drawn with their near and far meshes at the
// distance where one hands over to the other, in the game's camera, must show the same
// silhouette within a pixel or two, from fewer triangles.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "props/props.h"
#include "support/gl.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicle_models/model.h"
#include "vehicle_models/wheels.h"
#include "vehicles/cache.h"

namespace {

// The game's window height and its camera's vertical field of view.
constexpr std::uint32_t kSide = 720;
constexpr float kFovY = 1.2217305f;
constexpr eng::MeshId kNear = 1, kFar = 2;
constexpr eng::MaterialId kWhiteUnlit = 1;

using meshgen::Detail;
using meshgen::MeshBuilder;

// The whole car in one builder: body, slot meshes, parts, glass, and its wheels hanging at
// their mounts.
MeshBuilder whole_car(vehicles::VehicleKind kind, Detail detail) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    const vehicle_models::VehicleModel model = vehicle_models::build_vehicle_model(kind, detail);
    const vehicle_models::WheelMeshes wheels =
        vehicle_models::build_wheel_meshes(spec.wheel_radius, spec.wheel_width, kind, detail);
    MeshBuilder out;
    const glm::mat3 same(1.0f);
    meshgen::append_transformed(out, model.body, same, glm::vec3(0.0f));
    meshgen::append_transformed(out, model.glass, same, glm::vec3(0.0f));
    for (const vehicle_models::SlotMesh& s : model.slot_meshes) meshgen::append_transformed(out, s.mesh, same, {});
    for (const vehicle_models::ModelPart& p : model.parts) meshgen::append_transformed(out, p.mesh, same, {});
    for (const vehicles::WheelSpec& w : spec.wheels) {
        const glm::vec3 at = w.mount - glm::vec3(0.0f, 0.5f * spec.handling.suspension_length, 0.0f);
        meshgen::append_transformed(out, wheels.tyre, same, at);
        meshgen::append_transformed(out, wheels.rim, same, at);
    }
    return out;
}

MeshBuilder tree(std::uint8_t species, std::uint32_t seed, Detail detail) {
    return props::build_tree_mesh(species, seed, detail).builder;
}

struct Silhouettes {
    std::size_t near_area = 0;  // pixels the near mesh covers
    std::size_t differing = 0;  // pixels only one of them covers
    int worst = 0;              // the farthest, in pixels, a differing pixel lies from the other silhouette
};

class FarMeshesGl : public test::RendererFixture {
protected:
    FarMeshesGl() : RendererFixture(kSide) {}
    void SetUp() override {
        RendererFixture::SetUp();
        if (HasFatalFailure()) return;
        eng::Material m;
        m.standard.base_color = glm::vec4(1.0f);
        m.standard.unlit = true;
        renderer->set_material(kWhiteUnlit, m);
    }

    // Which pixels the mesh covers, seen from `distance` metres along `from` at its centre.
    std::vector<bool> coverage(eng::MeshId mesh, glm::vec3 centre, glm::vec3 from, float distance) {
        eng::FrameData f;
        eng::CameraView c;
        c.target = eng::RenderTarget::to_image(kTarget);
        c.world_from_view =
            glm::inverse(glm::lookAt(centre + distance * glm::normalize(from), centre, glm::vec3(0, 1, 0)));
        c.projection.fov_y = kFovY;
        c.projection.far = 2000.0f;
        c.tonemapping = eng::Tonemapping::None;
        c.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
        f.cameras.push_back(c);
        f.items.push_back(test::draw_item(mesh, kWhiteUnlit, glm::vec3(0.0f)));
        f.ambient.brightness = 0;
        const std::vector<std::uint8_t> px = draw(f);
        std::vector<bool> covered(std::size_t(kSide) * kSide);
        for (std::size_t i = 0; i < covered.size(); ++i) covered[i] = px[4 * i] + px[4 * i + 1] + px[4 * i + 2] > 90;
        return covered;
    }

    Silhouettes compare(const MeshBuilder& near, const MeshBuilder& far, glm::vec3 from, float distance) {
        renderer->set_mesh(kNear, meshgen::finish_mesh(near));
        renderer->set_mesh(kFar, meshgen::finish_mesh(far));
        const std::optional<eng::Aabb> box = meshgen::finish_mesh(near).aabb();
        const glm::vec3 centre = box ? box->center() : glm::vec3(0.0f);
        const std::vector<bool> a = coverage(kNear, centre, from, distance);
        const std::vector<bool> b = coverage(kFar, centre, from, distance);
        Silhouettes s;
        const int n = int(kSide);
        // How far the nearest pixel that `mask` covers lies from (x, y), up to 8 pixels.
        const auto reach = [&](const std::vector<bool>& mask, int x, int y) {
            for (int r = 1; r <= 8; ++r)
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int u = x + dx, v = y + dy;
                        if (u >= 0 && v >= 0 && u < n && v < n && mask[std::size_t(v) * kSide + std::size_t(u)])
                            return r;
                    }
            return 9;
        };
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t i = std::size_t(y) * kSide + std::size_t(x);
                s.near_area += a[i];
                if (a[i] == b[i]) continue;
                ++s.differing;
                s.worst = std::max(s.worst, reach(a[i] ? b : a, x, y));
            }
        return s;
    }

    // Near and far at the switch, from the front corner, the side and above: the outlines
    // meet within two pixels and differ in a few per cent of the near one's pixels at most,
    // and the far mesh has at most `share` of the near one's triangles.
    void expect_alike(const std::string& what, const MeshBuilder& near, const MeshBuilder& far, float distance,
                      float share) {
        EXPECT_LE(far.indices.size(), std::size_t(share * float(near.indices.size())))
            << what << ": " << near.indices.size() / 3 << " near triangles, " << far.indices.size() / 3 << " far";
        for (const glm::vec3 from : {glm::vec3(1.0f, 0.3f, -1.2f), glm::vec3(1.0f, 0.05f, 0.0f),
                                     glm::vec3(-0.3f, 1.0f, 0.6f)}) {
            const Silhouettes s = compare(near, far, from, distance);
            ASSERT_GT(s.near_area, 60u) << what << " is drawn big enough to judge";
            EXPECT_LE(s.worst, 2) << what << " seen from (" << from.x << ", " << from.y << ", " << from.z << ")";
            EXPECT_LE(double(s.differing), 0.08 * double(s.near_area))
                << what << " seen from (" << from.x << ", " << from.y << ", " << from.z << "): " << s.differing
                << " of " << s.near_area << " pixels differ";
        }
    }
};

TEST_F(FarMeshesGl, ACarAndTreesKeepTheirSilhouettesAtTheSwitchFromFewerTriangles) {
    for (const vehicles::VehicleKind kind :
         {vehicles::VehicleKind::BeigeSedan, vehicles::VehicleKind::DeliveryVan, vehicles::VehicleKind::PickupTruck})
        expect_alike(std::string(vehicles::vehicle_spec(kind).name), whole_car(kind, Detail::Near),
                     whole_car(kind, Detail::Far), vehicles::kFarModelFrom, 0.45f);
    struct Tree {
        const char* what;
        std::uint8_t species;
    };
    for (const Tree& t : {Tree{"conifer", 0}, Tree{"broadleaf", 1}, Tree{"birch", 2}, Tree{"palm", 3},
                          Tree{"autumn tree", 8}})
        expect_alike(t.what, tree(t.species, 10u * t.species, Detail::Near), tree(t.species, 10u * t.species, Detail::Far),
                     props::kTreeFarFrom, 0.75f);
}

}  // namespace
