// Pictures of the planted props: an island grove whose crowns sway, an old oak near and far
// (its light stand-in takes over past 540 m), the large rock, and the far twins of trees and
// cars, lettered signs and street props against their near meshes at the switch, and a car and a
// walker whose twins take over farther out on bigger pictures. Kept under QUILL_SHOT_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "meshgen/meshgen.h"
#include "characters/assets.h"
#include "characters/spawn.h"
#include "culture/culture.h"
#include "culture/pass.h"
#include "horizon/road.h"
#include "landmarks/spawners.h"
#include "props/planting.h"
#include "props/props.h"
#include "records/records.h"
#include "roadside/roadside.h"
#include "roadside/shared.h"
#include "settings/settings.h"
#include "support/gl.h"
#include "support/picture.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicle_models/model.h"
#include "vehicle_models/wheels.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"
#include "wind/wind.h"

namespace {

struct GroveApp {
    eng::App app;
    eng::Handle<eng::Image> image;
    eng::Entity camera;

    GroveApp() {
        eng::Window window;
        window.title = "props pictures";
        window.resolution = {64, 64};
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::InputPlugin{}, eng::RenderPlugin{},
                        wind::WindPlugin{}, props::PropsPlugin{});
        app.update();  // the catalogue is built at start-up
        eng::World& w = app.world();
        eng::DirectionalLight sun;
        sun.illuminance = 9000.0f;
        w.spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.3f, -1.0f, 0.25f)), eng::Visibility{});
        w.insert_resource(eng::AmbientLight{glm::vec3(1.0f), 300.0f});
        eng::StandardMaterial grass;
        grass.base_color = glm::vec4(0.12f, 0.3f, 0.08f, 1.0f);
        auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
        const auto ground = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(grass);
        w.spawn(eng::Mesh3d{meshes.add(eng::Mesh::plane(glm::vec2(3000.0f)))},
                eng::MeshMaterial3d<eng::StandardMaterial>{ground}, eng::Transform{}, eng::Visibility{});
        const glm::vec4 sky{0.45f, 0.65f, 0.9f, 1.0f};
        camera = test::spawn_picture_camera(w, {320, 200}, sky, image, eng::Transform{});
        w.get_mut<eng::Camera>(camera)->is_active = true;
        w.get_mut<eng::Perspective>(camera)->far = 3000.0f;
    }
    const props::PropAssets& assets() { return *app.world().resource<props::PropAssets>(); }
    void plant(const props::TreePlan& plan) {
        eng::World& w = app.world();
        eng::CommandQueue queue;
        props::TreeEdits edits;
        {
            eng::Commands commands(w, queue);
            props::spawn_planted_trees(commands, plan, assets(), edits, *w.resource_mut<eng::Assets<eng::Mesh>>());
        }
        queue.apply(w);
    }
    std::optional<eng::Screenshot> look(glm::vec3 from, glm::vec3 at, const char* name) {
        *app.world().get_mut<eng::Transform>(camera) = eng::Transform::from_translation(from).looking_at(at);
        app.update();
        std::optional<eng::Screenshot> shot = test::capture_camera(app, camera);
        if (shot) test::keep_picture(*shot, name);
        return shot;
    }
    std::optional<glm::vec2> pixel_of(glm::vec3 p) {
        eng::World& w = app.world();
        return eng::world_to_viewport(*w.get<eng::Camera>(camera), *w.get<eng::GlobalTransform>(camera),
                                      *w.get<eng::Perspective>(camera), p);
    }
};

// Pixels near `p` that are not the sky's blue.
int not_sky(const eng::Screenshot& shot, glm::vec2 p, int half) {
    return test::pixels_where(test::Picture{shot}, p - glm::vec2(half), p + glm::vec2(half),
                              [](glm::vec3 c) { return !(c.b > c.r + 0.15f && c.b > c.g); });
}

props::TreePlant plant_at(const props::PropAssets& a, std::uint32_t id, std::uint8_t species, glm::vec3 at,
                          props::TreeRegion region, float core = 0.0f) {
    props::TreePlant t;
    t.id = id;
    t.at = at;
    for (std::size_t i = 0; i < a.tree_variants.size(); ++i)
        if (a.tree_variants[i].species == species) t.variant = static_cast<std::uint32_t>(i);
    t.yaw = 0.7f * static_cast<float>(id);
    t.species = species;
    t.region = region;
    t.core = core;
    return t;
}

TEST(PropsGroveGl, AGroveAtNoonSwaysAnOldOakHandsOverToItsStandInAndTheRockStands) {
    ASSERT_TRUE(test::has_gl());
    GroveApp g;
    ASSERT_FALSE(g.app.exit_requested()) << "no display: run the tests under xvfb-run";
    ASSERT_EQ(g.assets().tree_variants.size(), 33u);

    props::TreePlan plan;
    std::uint32_t id = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col, ++id)
            plan.island.push_back(plant_at(g.assets(), id, static_cast<std::uint8_t>(id % 5),
                                           {-24.0f + 12.0f * col, 0.0f, -12.0f * row}, props::TreeRegion::Island));
    plan.woods_ran = true;
    const glm::vec3 oak{0.0f, 0.0f, -400.0f};
    plan.woods.push_back(plant_at(g.assets(), 4'000'000, 9, oak, props::TreeRegion::Woods, 0.9f));
    g.plant(plan);
    const props::PropAssets& a = g.assets();
    const glm::vec3 rock{60.0f, 3.0f, -200.0f};
    g.app.world().spawn(eng::Mesh3d{a.boulder_variants[0].mesh},
                        eng::MeshMaterial3d<eng::StandardMaterial>{a.prop_material},
                        eng::Transform{rock, glm::quat(1, 0, 0, 0), {14.0f, 11.0f, 12.0f}}, eng::Visibility{});

    const glm::vec3 eye{0.0f, 9.0f, 28.0f}, centre{0.0f, 5.0f, -10.0f};
    const std::optional<eng::Screenshot> first = g.look(eye, centre, "props_grove_noon");
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    for (int i = 0; i < 3; ++i) g.app.update();
    const std::optional<eng::Screenshot> second = g.look(eye, centre, "props_grove_noon_later");
    ASSERT_TRUE(first && second);
    const std::optional<glm::vec2> crown = g.pixel_of({0.0f, 7.0f, 0.0f});
    ASSERT_TRUE(crown);
    EXPECT_GT(not_sky(*first, *crown, 20), 200) << "the grove stands";
    EXPECT_GT(test::changed_near(test::Picture{*first}, test::Picture{*second}, glm::vec2(160, 100), 160), 20u)
        << "the crowns sway in the wind";

    // The old oak near: the full tree; far: the giant is gone, the stand-in shows.
    const std::optional<eng::Screenshot> near = g.look(oak + glm::vec3(0.0f, 12.0f, 45.0f), oak + glm::vec3(0, 9, 0),
                                                       "props_old_oak_near");
    ASSERT_TRUE(near);
    EXPECT_GT(not_sky(*near, *g.pixel_of(oak + glm::vec3(0, 10, 0)), 30), 1000);
    const std::optional<eng::Screenshot> far = g.look(oak + glm::vec3(0.0f, 40.0f, 700.0f), oak + glm::vec3(0, 9, 0),
                                                      "props_old_oak_far");
    ASSERT_TRUE(far);
    EXPECT_GT(not_sky(*far, *g.pixel_of(oak + glm::vec3(0, 11, 0)), 4), 4) << "the far oak stands in";

    const std::optional<eng::Screenshot> big = g.look(rock + glm::vec3(-30.0f, 12.0f, 60.0f), rock, "props_large_rock");
    ASSERT_TRUE(big);
    EXPECT_GT(not_sky(*big, *g.pixel_of(rock + glm::vec3(0, 4, 0)), 20), 1200) << "the large rock fills the view";
}

}  // namespace

// The far meshes: cars and every kind of tree drawn with their near and far meshes at the
// distance where one hands over to the other, in the game's camera at FAST's resolution on a
// software GL, show the same silhouette but for a few pixels, from fewer triangles.
namespace far_twins {

// The rows FAST draws the world in on a software GL (the game's 900-row window at half scale),
// and the game camera's vertical field of view.
constexpr std::uint32_t kSide = 450;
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

// The metric: a pixel one mesh covers and the other does not is a stray when the other covers
// no pixel within one pixel of it (a 1-px band either side of the outline forgives the edge's
// own rounding). A few strays a view at most.
constexpr std::size_t kFewPixels = 4;

struct Silhouettes {
    std::size_t near_area = 0;  // pixels the near mesh covers
    std::size_t strays = 0;     // pixels only one covers, beyond the band round the other
    int worst = 0;              // the farthest, in pixels, a pixel only one covers lies from the other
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

    // The mesh in its own colours, unlit, seen from `distance` metres along `from` at `centre`.
    std::vector<std::uint8_t> picture(eng::MeshId mesh, glm::vec3 centre, glm::vec3 from, float distance) {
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
        return draw(f);
    }

    // Which pixels the mesh covers, seen from `distance` metres along `from` at its centre.
    std::vector<bool> coverage(eng::MeshId mesh, glm::vec3 centre, glm::vec3 from, float distance) {
        const std::vector<std::uint8_t> px = picture(mesh, centre, from, distance);
        std::vector<bool> covered(std::size_t(kSide) * kSide);
        for (std::size_t i = 0; i < covered.size(); ++i) covered[i] = px[4 * i] + px[4 * i + 1] + px[4 * i + 2] > 90;
        return covered;
    }

    Silhouettes compare(const eng::Mesh& near, const eng::Mesh& far, glm::vec3 from, float distance) {
        renderer->set_mesh(kNear, near);
        renderer->set_mesh(kFar, far);
        const std::optional<eng::Aabb> box = near.aabb();
        const glm::vec3 centre = box ? box->center() : glm::vec3(0.0f);
        return judge(coverage(kNear, centre, from, distance), coverage(kFar, centre, from, distance));
    }

    // Pixels `a` holds and `b` does not, or the other way, against the band round the other.
    static Silhouettes judge(const std::vector<bool>& a, const std::vector<bool>& b) {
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
                const int r = reach(a[i] ? b : a, x, y);
                s.strays += r > 1;
                s.worst = std::max(s.worst, r);
            }
        return s;
    }

    // Near and far at the switch, from the front corner, the side and above: a few strays at
    // most, and the far mesh has at most `share` of the near one's triangles.
    // A board is seen from in front of its face (+z), never edge on.
    static inline const std::array<glm::vec3, 3> kAround{glm::vec3(1.0f, 0.3f, -1.2f), glm::vec3(1.0f, 0.05f, 0.0f),
                                                      glm::vec3(-0.3f, 1.0f, 0.6f)};
    static inline const std::array<glm::vec3, 3> kFaceOn{glm::vec3(0.6f, 0.2f, 1.0f), glm::vec3(-0.5f, 0.1f, 1.0f),
                                                      glm::vec3(0.2f, 0.4f, 1.0f)};

    void expect_alike(const std::string& what, const MeshBuilder& near, const MeshBuilder& far, float distance,
                      float share, const std::array<glm::vec3, 3>& views = kAround) {
        expect_alike(what, meshgen::finish_mesh(near), meshgen::finish_mesh(far), distance, share, views);
    }
    void expect_alike(const std::string& what, const eng::Mesh& near, const eng::Mesh& far, float distance,
                      float share, const std::array<glm::vec3, 3>& views = kAround) {
        EXPECT_LE(far.indices.size(), std::size_t(share * float(near.indices.size())))
            << what << ": " << near.indices.size() / 3 << " near triangles, " << far.indices.size() / 3 << " far";
        for (const glm::vec3 from : views) {
            const Silhouettes s = compare(near, far, from, distance);
            const std::string seen = what + " seen from (" + std::to_string(from.x) + ", " + std::to_string(from.y) +
                                     ", " + std::to_string(from.z) + ")";
            ASSERT_GT(s.near_area, 8u) << what << " is drawn big enough to judge";
            EXPECT_LE(s.strays, kFewPixels) << seen << ": " << s.strays << " strays of " << s.near_area
                                            << " pixels, the farthest " << s.worst << " px off";
        }
    }
};

TEST_F(FarMeshesGl, ACarAndTreesKeepTheirSilhouettesAtTheSwitchFromFewerTriangles) {
    for (const vehicles::VehicleKind kind :
         {vehicles::VehicleKind::BeigeSedan, vehicles::VehicleKind::DeliveryVan, vehicles::VehicleKind::PickupTruck})
        expect_alike(std::string(vehicles::vehicle_spec(kind).name), whole_car(kind, Detail::Near),
                     whole_car(kind, Detail::Far), vehicles::kFarModelFrom, 0.45f);
    // A snowy fir's layers are flat stars: nothing of them to cut.
    struct Tree {
        const char* what;
        std::uint8_t species;
        float share;
    };
    for (const Tree& t : {Tree{"conifer", 0, 0.75f}, Tree{"broadleaf", 1, 0.75f}, Tree{"birch", 2, 0.75f},
                          Tree{"palm", 3, 0.7f}, Tree{"dead tree", 4, 0.85f}, Tree{"blossom", 5, 0.75f},
                          Tree{"olive", 6, 0.75f}, Tree{"snowy fir", 7, 1.0f}, Tree{"autumn tree", 8, 0.7f},
                          Tree{"old giant", 9, 0.75f}}) {
        props::TreeVariant variant;
        variant.species = t.species;
        expect_alike(t.what, tree(t.species, 10u * t.species, Detail::Near), tree(t.species, 10u * t.species, Detail::Far),
                     props::tree_far_mesh(variant).from, t.share);
    }
}

// The lettered boards and the street props that cost the most triangles: their far twins letter
// with the lit cells' fronts alone, and the machine shows its goods' fronts.
// The mesh all white: its outline, whatever its lettering's colours.
eng::Mesh white(eng::Mesh mesh) {
    std::fill(mesh.colors.begin(), mesh.colors.end(), glm::vec4(1.0f));
    return mesh;
}
eng::Mesh white(const MeshBuilder& b) { return white(meshgen::finish_mesh(b)); }

TEST_F(FarMeshesGl, LetteredSignsAndStreetPropsKeepTheirSilhouettesAtTheSwitchFromFewerTriangles) {
    worldgen::Town town;
    town.name = "Suspiciously Dorvel Dunes";
    town.culture = 3;
    const float sign = roadside::kSignFarFrom;
    expect_alike("direction sign", white(roadside::direction_sign_mesh(town.name, 4200.0f)),
                 white(roadside::direction_sign_mesh(town.name, 4200.0f, Detail::Far)), sign, 0.15f, kFaceOn);
    for (const bool crossed : {false, true})
        expect_alike(crossed ? "crossed town sign" : "town sign", white(roadside::town_sign_builder(town, crossed)),
                     white(roadside::town_sign_builder(town, crossed, Detail::Far)), sign, 0.15f, kFaceOn);
    expect_alike("round speed sign", white(roadside::round_speed_sign_mesh(80)),
                 white(roadside::round_speed_sign_mesh(80, Detail::Far)), sign, 0.3f, kFaceOn);
    expect_alike("speed limit panel", white(roadside::speed_limit_panel_mesh(30)),
                 white(roadside::speed_limit_panel_mesh(30, Detail::Far)), sign, 0.2f, kFaceOn);
    expect_alike("stop sign", white(roadside::junction_sign_mesh(2)),
                 white(roadside::junction_sign_mesh(2, Detail::Far)),
                 sign, 0.45f, kFaceOn);

    landmarks::LandmarkSite board;
    board.kind = landmarks::LandmarkKind::Billboard;
    board.lines = {"YOUR AD HERE", "NO, REALLY"};
    expect_alike("billboard", white(landmarks::billboard_mesh(board, 1)),
                 white(landmarks::billboard_mesh(board, 1, Detail::Far)),
                 sign, 0.25f, kFaceOn);
    landmarks::LandmarkSite welcome = board;
    welcome.kind = landmarks::LandmarkKind::Welcome;
    welcome.lines = {"WELCOME TO", "GEWOONDORP"};
    expect_alike("welcome sign", white(landmarks::welcome_sign_mesh(welcome, 2)),
                 white(landmarks::welcome_sign_mesh(welcome, 2, Detail::Far)), sign, 0.2f, kFaceOn);

    expect_alike("Dorvel board", white(horizon::board_mesh()), white(horizon::board_mesh(Detail::Far)), 60.0f, 0.2f,
                 kFaceOn);

    // The decor's own twins, as the towns are dressed with them.
    eng::Assets<eng::Mesh> meshes;
    const culture::pass::DecorMeshes decor = culture::pass::build_decor_meshes(meshes, 1337);
    const auto twin = [&](const char* what, const eng::Handle<eng::Mesh>& near, float share) {
        const auto far = decor.far.find(near.id());
        ASSERT_NE(far, decor.far.end()) << what << " has a far twin";
        expect_alike(what, white(*meshes.get(near)), white(*meshes.get(far->second)), culture::pass::kDecorFarFrom,
                     share);
    };
    twin("flower pot", decor.flower_pot, 0.5f);
    for (const eng::Handle<eng::Mesh>& machine : decor.vending) twin("vending machine", machine, 0.25f);
}

// A boulder at the biggest size one is planted at: the far cut's facets stay inside the band.
// The records board's outline is its panel whatever its lettering, and its far twin takes over
// near: at the switch it must draw the very picture the near board does, in its own colours.
TEST_F(FarMeshesGl, TheRecordsBoardDrawsTheSamePictureFromItsFarTwinAtTheSwitch) {
    const eng::Mesh near = meshgen::finish_mesh(records::build_board_mesh());
    const eng::Mesh far = meshgen::finish_mesh(records::build_board_mesh(Detail::Far));
    EXPECT_LE(far.indices.size(), near.indices.size() * 6 / 10)
        << near.indices.size() / 3 << " near triangles, " << far.indices.size() / 3 << " far";
    renderer->set_mesh(kNear, near);
    renderer->set_mesh(kFar, far);
    const glm::vec3 centre = near.aabb()->center();
    for (const glm::vec3 from : kFaceOn) {
        const std::vector<std::uint8_t> a = picture(kNear, centre, from, records::kBoardFarFrom);
        const std::vector<std::uint8_t> b = picture(kFar, centre, from, records::kBoardFarFrom);
        std::size_t lettered = 0, differ = 0;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            int gap = 0;
            for (std::size_t c = 0; c < 3; ++c) gap = std::max(gap, std::abs(int(a[i + c]) - int(b[i + c])));
            differ += gap > 24;
            lettered += a[i] > 120 && a[i + 2] > 120;  // the white rows
        }
        ASSERT_GT(lettered, 200u) << "the lettering is drawn big enough to judge";
        EXPECT_LE(differ, kFewPixels) << "seen from (" << from.x << ", " << from.y << ", " << from.z << "): "
                                      << differ << " pixels differ of " << lettered << " lettered";
    }
}

TEST_F(FarMeshesGl, BouldersKeepTheirSilhouettesAtTheSwitchFromFewerTriangles) {
    const auto biggest = [](const MeshBuilder& b) {
        eng::Mesh m = meshgen::finish_mesh(b);
        for (glm::vec3& p : m.positions) p *= glm::vec3(3.0f, 2.2f, 3.0f);
        return m;
    };
    for (std::uint32_t v = 0; v < 4; ++v)
        expect_alike("boulder " + std::to_string(v), biggest(props::build_boulder_mesh(v)),
                     biggest(props::build_boulder_mesh(v, Detail::Far)), props::kBoulderFarFrom, 0.35f);
}

}  // namespace far_twins

// Far twins hand over where a thing shows as small as on the picture they were fitted to (a
// software GL's FAST: the 900-row window at half scale): a sedan and a walker seen by the game's
// camera on a full 1920 x 1080 picture keep their near meshes, eyes, pupils and whole rims
// among them, well past the distances FAST keeps, which stay as they were.
namespace far_handover {

using eng::Entity;

constexpr float kFovY = 70.0f * 3.14159265f / 180.0f;  // the game's default field of view

struct Scene : eng::App {
    Scene() {
        eng::Window window;
        window.title = "far hand-over";
        window.resolution = {64, 64};
        add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{});
        // The lists and the triangles sent are what is read.
        insert_resource(eng::RenderOptions{false});
        insert_resource(settings::fitted_handover_view());
        add_systems(eng::Startup, eng::systems<vehicles::build_model_cache, characters::build_character_assets>());
        update();
    }

    // The camera at the origin, 1.5 m up, looking down -z, drawing `size` at `render_scale`.
    void look(glm::uvec2 size, float render_scale) {
        if (!camera.is_null()) world().despawn(camera);
        target = world().resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(size.x, size.y));
        eng::Camera cam;
        cam.target = eng::RenderTarget::to_image(target.id());
        eng::Perspective lens;
        lens.fov_y = kFovY;
        lens.far = 1000.0f;
        camera = world().spawn(cam, eng::Camera3d{}, lens, eng::RenderScale{render_scale},
                               eng::Transform::from_xyz(0.0f, 1.5f, 0.0f).looking_at(glm::vec3(0.0f, 1.5f, -1.0f)));
    }

    // A sedan and a walker side by side `distance` metres ahead.
    void place(float distance) {
        for (const Entity e : {car, walker})
            if (!e.is_null()) world().despawn(e);
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        car = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                      *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                      *world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                      vehicles::VehicleKind::BeigeSedan, glm::vec3(-2.5f, 0.8f, -distance), 0.5f,
                                      std::nullopt, vehicles::kNobody, 5);
        walker = characters::spawn_character(commands, *world().resource<characters::CharacterAssets>(),
                                             glm::vec3(2.0f, 0.83f, -distance), 0.0f, characters::Look{});
        queue.apply(world());
    }

    Entity root_of(Entity e) {
        while (const eng::ChildOf* up = world().get<eng::ChildOf>(e)) e = up->parent;
        return e;
    }

    // Every drawn part with a far twin (or a cut-off), by its root.
    std::vector<std::pair<Entity, eng::FarMesh>> twinned() {
        std::vector<std::pair<Entity, eng::FarMesh>> out;
        world().query<Entity, const eng::FarMesh&>().each(
            [&](Entity e, const eng::FarMesh& far) { out.emplace_back(e, far); });
        return out;
    }

    // One frame: the meshes its list holds and the triangles its camera sent.
    std::pair<std::multiset<eng::AssetId>, std::uint64_t> frame() {
        update();
        std::multiset<eng::AssetId> listed;
        for (const eng::DrawItem& d : eng::last_extracted_frame(world())->items) listed.insert(d.mesh);
        return {listed, eng::app_renderer(world())->last_frame_stats().triangles};
    }

    Entity camera = eng::null_entity, car = eng::null_entity, walker = eng::null_entity;
    eng::Handle<eng::Image> target;
};

TEST(FarHandoverGl, ACarAndAWalkerKeepTheirNearMeshesAsFarOutAsTheyShowAsBigAsOnFast) {
    ASSERT_TRUE(test::has_gl());
    Scene app;
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
    const auto& people = *app.world().resource<characters::CharacterAssets>();
    const auto& cache = *app.world().resource<vehicles::VehicleModelCache>();
    const eng::AssetId rim = cache.wheels_of(vehicles::VehicleKind::BeigeSedan).rim.id();
    const eng::AssetId far_rim = cache.far_of(vehicles::VehicleKind::BeigeSedan).wheels.rim.id();

    struct Case {
        const char* what;
        glm::uvec2 size;
        float render_scale;
        float distance;
        bool car_near, walker_near;  // else drawn far (or, for the eyes, not at all)
    };
    // FAST's switches stand at 45 to 50 m for the car and 30 to 34 m for a person; on the
    // full picture they lie some 2.3 times as far out.
    // Cases at one distance follow one another with the scene and the eye where they were: only
    // the picture changes, and what a frame kept of the last one's list must not stand.
    const Case cases[] = {
        {"GORGEOUS, 1920 x 1080, at 40 m", {1920, 1080}, 1.0f, 40.0f, true, true},
        {"FAST on a software GL, at 40 m", {1600, 900}, 0.5f, 40.0f, true, false},
        {"a small window at full scale, at 40 m", {800, 450}, 1.0f, 40.0f, true, false},
        {"GORGEOUS again, at 40 m", {1920, 1080}, 1.0f, 40.0f, true, true},
        {"GORGEOUS, 1920 x 1080, at 60 m", {1920, 1080}, 1.0f, 60.0f, true, true},
        {"FAST on a software GL, at 60 m", {1600, 900}, 0.5f, 60.0f, false, false},
        {"GORGEOUS, 1920 x 1080, at 150 m", {1920, 1080}, 1.0f, 150.0f, false, false},
    };
    float placed_at = -1.0f;
    for (const Case& c : cases) {
        app.look(c.size, c.render_scale);
        if (c.distance != placed_at) {
            app.place(c.distance);
            placed_at = c.distance;
        }
        app.update();  // the parts stand where they belong
        const auto [listed, triangles] = app.frame();
        const std::vector<std::pair<Entity, eng::FarMesh>> twins = app.twinned();
        ASSERT_FALSE(twins.empty()) << c.what;
        for (const auto& [e, far] : twins) {
            const bool of_car = app.root_of(e) == app.car;
            const bool near = of_car ? c.car_near : c.walker_near;
            const eng::AssetId own = app.world().get<eng::Mesh3d>(e)->mesh.id();
            EXPECT_EQ(listed.count(own) > 0, near) << c.what << ": the near mesh of the " << (of_car ? "car" : "walker");
            if (far.mesh) {
                EXPECT_EQ(listed.count(far.mesh.id()) > 0, !near)
                    << c.what << ": the far twin of the " << (of_car ? "car" : "walker");
            }
        }
        EXPECT_EQ(listed.count(people.eye_mesh.id()) == 2 && listed.count(people.pupil_mesh.id()) == 2, c.walker_near)
            << c.what << ": both eyes and pupils";
        EXPECT_EQ(listed.count(rim) == 4 && listed.count(far_rim) == 0, c.car_near) << c.what << ": the four whole rims";

        // The camera draws what the list holds: with no twin at all, it would send the same.
        for (const auto& [e, far] : twins) app.world().remove<eng::FarMesh>(e);
        const std::uint64_t near_only = app.frame().second;
        for (const auto& [e, far] : twins) app.world().insert(e, far);
        ASSERT_GT(triangles, 0u) << c.what;
        if (c.car_near && c.walker_near)
            EXPECT_EQ(triangles, near_only) << c.what << ": the near meshes' drawing";
        else
            EXPECT_LT(triangles, near_only) << c.what << ": fewer triangles from the far twins";
    }
}

}  // namespace far_handover
