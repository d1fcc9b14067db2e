// Turning circles, footprint markings, country-road kerbs, the road colliders
// and the static collider entities.
#include "engine/ecs/name.h"
#include "engine/ecs/world.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "terrain/road_extras.h"
#include "worldgen/generator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace terrain;

namespace {

worldgen::Road road(std::vector<glm::vec3> points, float half_width) {
    worldgen::Road r;
    r.points = std::move(points);
    r.lengths = worldgen::running_lengths(r.points);
    r.half_width = half_width;
    return r;
}

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

bool same_colour(glm::vec4 a, glm::vec4 b) { return glm::length(a - b) < 1e-5f; }

// Runs of four vertices of a colour that only quads use, by their first vertex.
std::vector<std::size_t> quads_of(const meshgen::MeshBuilder& m, glm::vec4 colour) {
    std::vector<std::size_t> out;
    for (std::size_t v = 0; v + 3 < m.positions.size();) {
        bool all = true;
        for (std::size_t k = 0; k < 4; ++k) all = all && same_colour(m.colours[v + k], colour);
        if (all) {
            out.push_back(v);
            v += 4;
        } else {
            ++v;
        }
    }
    return out;
}

// Every triangle of the builder faces up.
void expect_all_face_up(const meshgen::MeshBuilder& m) {
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
        EXPECT_GE(glm::cross(b - a, c - a).y, 0.0f) << "triangle " << t / 3;
    }
}

}  // namespace

TEST(TerrainRoadExtras, TurningCircleLineLeavesTheMouthOpen) {
    worldgen::IslandLayout layout;
    layout.runway = {{0.0f, 0.0f}, {1.0f, 0.0f}, 400.0f, 60.0f, 2.0f};
    // An airport road ending 50 m from the runway's centre, coming from -z.
    layout.roads.push_back(road({{0, 2, -200}, {0, 2, -50}}, 4.0f));
    meshgen::MeshBuilder mesh;
    add_turning_circles(mesh, layout);
    const glm::vec4 asphalt = srgb(0.19f, 0.19f, 0.20f);
    const glm::vec4 white = srgb(0.92f, 0.92f, 0.90f);
    // 32 triangles and 32 skirts, and the line on all but the mouth's four segments.
    EXPECT_EQ(quads_of(mesh, white).size(), 28u);
    const glm::vec3 centre{0.0f, 2.0f, -40.0f};
    const float mouth = std::cos(std::asin(4.6f / 10.0f));
    for (const std::size_t v : quads_of(mesh, white)) {
        const glm::vec3 mid = (mesh.positions[v] + mesh.positions[v + 1] + mesh.positions[v + 2] + mesh.positions[v + 3]) * 0.25f;
        const glm::vec2 d = glm::normalize(glm::vec2{mid.x - centre.x, mid.z - centre.z});
        EXPECT_LT(glm::dot(d, glm::vec2{0.0f, -1.0f}), mouth);
        const float r = glm::length(glm::vec2{mid.x - centre.x, mid.z - centre.z});
        EXPECT_GT(r, 9.45f);
        EXPECT_LT(r, 9.6f);
        EXPECT_FLOAT_EQ(mid.y, 2.04f);
        EXPECT_GT(mesh.normals[v].y, 0.99f);
    }
    std::size_t asphalt_vertices = 0, up_triangles = 0, outward_skirts = 0;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) asphalt_vertices += same_colour(mesh.colours[v], asphalt);
    EXPECT_EQ(asphalt_vertices, 32u * 3 + 32u * 4);
    for (std::size_t v = 0; v < mesh.normals.size(); ++v) {
        if (!same_colour(mesh.colours[v], asphalt)) continue;
        const glm::vec3 n = mesh.normals[v];
        up_triangles += n.y > 0.99f;
        outward_skirts += std::fabs(n.y) < 1e-4f && glm::dot(glm::vec2{n.x, n.z}, glm::vec2{mesh.positions[v].x - centre.x, mesh.positions[v].z - centre.z}) > 0.0f;
    }
    EXPECT_EQ(up_triangles, 32u * 3);
    EXPECT_EQ(outward_skirts, 32u * 4);

    // A town road, a street or a road far from any footprint has no circle.
    layout.roads[0].to = 0;
    meshgen::MeshBuilder none;
    add_turning_circles(none, layout);
    EXPECT_TRUE(none.positions.empty());
}

TEST(TerrainRoadExtras, FootprintDashesOnlyOnLongFootprints) {
    const glm::vec4 paint = srgb(0.90f, 0.90f, 0.88f);
    const glm::vec4 stands = srgb(0.95f, 0.75f, 0.10f);
    struct Case { float length; std::size_t dashes; };
    for (const Case c : {Case{40.0f, 0}, Case{64.0f, 1}, Case{100.0f, 3}, Case{400.0f, 15}}) {
        worldgen::IslandLayout layout;  // no main footprint
        layout.footprints.push_back({{100.0f, 50.0f}, {0.0f, 1.0f}, c.length, 60.0f, 3.0f});
        meshgen::MeshBuilder mesh;
        add_footprint_markings(mesh, layout);
        // Dashes, eight end bars at each end and two side lines.
        EXPECT_EQ(quads_of(mesh, paint).size(), c.dashes + 16 + 2) << "length " << c.length;
        EXPECT_EQ(quads_of(mesh, stands).size(), 6u);
        expect_all_face_up(mesh);
        for (const std::size_t v : quads_of(mesh, paint)) EXPECT_FLOAT_EQ(mesh.positions[v].y, 3.05f);
    }
    // The surface spans W along the axis (here z) and D across it.
    worldgen::IslandLayout layout;
    layout.runway = {{0.0f, 0.0f}, {0.0f, 1.0f}, 300.0f, 60.0f, 1.0f};
    meshgen::MeshBuilder mesh;
    add_footprint_markings(mesh, layout);
    ASSERT_GE(mesh.positions.size(), 4u);
    float min_x = 1e9f, max_x = -1e9f, min_z = 1e9f, max_z = -1e9f;
    for (int i = 0; i < 4; ++i) {
        min_x = std::min(min_x, mesh.positions[i].x);
        max_x = std::max(max_x, mesh.positions[i].x);
        min_z = std::min(min_z, mesh.positions[i].z);
        max_z = std::max(max_z, mesh.positions[i].z);
        EXPECT_FLOAT_EQ(mesh.positions[i].y, 1.035f);
    }
    EXPECT_FLOAT_EQ(max_z - min_z, 300.0f);
    EXPECT_FLOAT_EQ(max_x - min_x, 60.0f);
    // The apron lies in front: across is (-axis.z, axis.x) = -x here.
    const glm::vec4 apron = srgb(0.50f, 0.50f, 0.48f);
    ASSERT_EQ(quads_of(mesh, apron).size(), 1u);
    EXPECT_LT(mesh.positions[quads_of(mesh, apron)[0]].x, -30.0f);
    // No airport: nothing.
    meshgen::MeshBuilder empty;
    add_footprint_markings(empty, worldgen::IslandLayout{});
    EXPECT_TRUE(empty.positions.empty());
}

TEST(TerrainRoadExtras, KerbsQualifyByRegionAndSkipByTheirTests) {
    struct Expect { std::size_t stretches, colliders, by_places, at_junctions, in_banks; };
    struct Case {
        const char* name;
        float x;  // where the road starts; it runs 100 m along +x at z = 0 in two segments
        void (*extra)(worldgen::IslandLayout&);
        Expect expect;
    };
    const auto nothing = [](worldgen::IslandLayout&) {};
    const Case cases[] = {
        {"island", 0.0f, nothing, {0, 0, 0, 0, 0}},
        {"mainland", 2000.0f, nothing, {4, 1, 0, 0, 0}},
        {"north", 4000.0f, nothing, {0, 0, 0, 0, 0}},
        {"woods band, no woods", 6000.0f, nothing, {4, 1, 0, 0, 0}},
        {"inside the woods", 6000.0f,
         [](worldgen::IslandLayout& l) { l.woods_area = worldgen::WoodsArea{{6050.0f, 0.0f}, {400.0f, 400.0f}, 0.0f}; },
         {0, 0, 0, 0, 0}},
        {"paved street", 2000.0f, [](worldgen::IslandLayout& l) { l.roads[0].has_pavement = 1; }, {0, 0, 0, 0, 0}},
        {"by a town", 2000.0f,
         [](worldgen::IslandLayout& l) {
             l.towns.push_back({"T", {2025.0f, 0.0f}, 15.0f, 0.0f, 0.0f, worldgen::TownKind::Capital, 0});
         },
         {2, 1, 2, 0, 0}},
        {"by a lot", 2000.0f,
         [](worldgen::IslandLayout& l) {
             l.lots.push_back({{2075.0f, 20.0f}, {10.0f, 10.0f}, -1, 0.0f, worldgen::BuildingKind::Tower});
         },
         {2, 1, 2, 0, 0}},
        {"at a junction", 2000.0f,
         [](worldgen::IslandLayout& l) {
             worldgen::Road cross = road({{2025, 0, -30}, {2025, 0, 30}}, 4.0f);
             cross.has_pavement = 1;  // no kerbs of its own
             l.roads.push_back(cross);
         },
         {2, 1, 0, 2, 0}},
        {"in a tunnel", 2000.0f,
         [](worldgen::IslandLayout& l) { l.tunnels.push_back({{2010, 0, 0}, {2040, 0, 0}, 5.0f, 5.0f}); },
         {2, 1, 0, 0, 0}},
        {"over a bank", 2000.0f,
         [](worldgen::IslandLayout& l) {
             // Two rows: the ground depends on x alone. From x = 2060 on it rises to 5 m.
             l.grid_width = worldgen::world_columns;
             l.grid_rows = 2;
             l.heights.assign(l.grid_width * 2, 0.0f);
             for (std::size_t c = (2060 + 1024) / 2; c < l.grid_width; ++c) l.heights[c] = l.heights[l.grid_width + c] = 5.0f;
         },
         {2, 1, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout layout;
        layout.roads.push_back(road({{c.x, 0, 0}, {c.x + 50, 0, 0}, {c.x + 100, 0, 0}}, 3.0f));
        c.extra(layout);
        const RoadSegmentIndex index = road_segment_index(layout.roads);
        eng::LogCapture log;
        const VergeOutput out = build_verges(layout, index);
        EXPECT_EQ(out.stretches, c.expect.stretches) << c.name;
        EXPECT_EQ(out.colliders.size(), c.expect.colliders) << c.name;
        EXPECT_EQ(out.by_places, c.expect.by_places) << c.name;
        EXPECT_EQ(out.at_junctions, c.expect.at_junctions) << c.name;
        EXPECT_EQ(out.in_banks, c.expect.in_banks) << c.name;
        EXPECT_EQ(out.kerbs.positions.size(), 12 * out.stretches) << c.name;
        EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                                 fmt::format("Verges: {} stretches of kerb along {} roads (not by towns, lots and "
                                             "landmarks: {}, at junctions: {}, in banks or over drops: {})",
                                             c.expect.stretches, c.expect.colliders, c.expect.by_places,
                                             c.expect.at_junctions, c.expect.in_banks)))
            << c.name;
    }
}

TEST(TerrainRoadExtras, KerbsLeaveRoomForLandmarkSites) {
    // A mainland road along +x at z = 0: the outer edges' middles lie at (2025, +-4.5) and
    // (2075, +-4.5). A site keeps the kerb 1.5 radii + 5 m away.
    struct Case { const char* what; float radius, gap; std::size_t stretches, by_places; };
    for (const Case& c : {Case{"welcome sign, inside", 3.5f, -0.05f, 3, 1}, Case{"welcome sign, beyond", 3.5f, 0.05f, 4, 0},
                          Case{"big wheel, inside", 17.0f, -0.05f, 3, 1}, Case{"big wheel, beyond", 17.0f, 0.05f, 4, 0}}) {
        worldgen::IslandLayout layout;
        layout.roads.push_back(road({{2000, 0, 0}, {2050, 0, 0}, {2100, 0, 0}}, 3.0f));
        const landmarks::LandmarkSite site{{"WELCOME TO", "Dampwick", "POP: YES"},
                                           {2025.0f, 0.0f, 4.5f + 1.5f * c.radius + 5.0f + c.gap},
                                           0.0f,
                                           c.radius,
                                           landmarks::LandmarkKind::Welcome};
        const VergeOutput out = build_verges(layout, road_segment_index(layout.roads), std::span(&site, 1));
        EXPECT_EQ(out.stretches, c.stretches) << c.what;
        EXPECT_EQ(out.by_places, c.by_places) << c.what;
    }
}

TEST(TerrainRoadExtras, KerbStretchShape) {
    worldgen::IslandLayout layout;
    layout.roads.push_back(road({{2000, 1, 0}, {2050, 1, 0}}, 3.0f));
    const VergeOutput out = build_verges(layout, road_segment_index(layout.roads));
    ASSERT_EQ(out.stretches, 2u);
    // Per stretch: front, top, outer face. Side +1 of a road along +x lies at +z.
    const meshgen::MeshBuilder& m = out.kerbs;
    for (std::size_t stretch = 0; stretch < 2; ++stretch) {
        const float s = stretch == 0 ? 1.0f : -1.0f;
        const std::size_t front = 12 * stretch, top = front + 4, face = front + 8;
        EXPECT_GT(m.normals[front].y, 0.0f);
        EXPECT_LT(m.normals[front].z * s, 0.0f);  // towards the road
        EXPECT_GT(m.normals[top].y, 0.9f);
        EXPECT_GT(m.normals[face].z * s, 0.9f);  // away from it
        float lo = 1e9f, hi = -1e9f, near = 1e9f, far = -1e9f;
        for (std::size_t v = front; v < front + 12; ++v) {
            lo = std::min(lo, m.positions[v].y);
            hi = std::max(hi, m.positions[v].y);
            near = std::min(near, std::fabs(m.positions[v].z));
            far = std::max(far, std::fabs(m.positions[v].z));
        }
        EXPECT_FLOAT_EQ(hi, 1.14f);          // the nose: road top + 0.1
        EXPECT_NEAR(lo, 0.0f - 0.3f, 1e-5f);  // under the ground at 0
        EXPECT_FLOAT_EQ(near, 3.02f);
        EXPECT_FLOAT_EQ(far, 4.5f);
        EXPECT_TRUE(same_colour(m.colours[top], srgb(0.72f, 0.71f, 0.68f)));
    }
}

TEST(TerrainRoadExtras, RoadColliderOfATwoPointRoad) {
    const worldgen::Road r = road({{0, 1, 0}, {20, 1, 0}}, 4.0f);
    const RoadColliderMesh mesh = road_collider_mesh(r);
    // Lead-in, the start sample, the end sample and lead-out: four records of four vertices,
    // three bands of two triangles between each pair.
    ASSERT_EQ(mesh.vertices.size(), 16u);
    ASSERT_EQ(mesh.indices.size(), 3u * 3 * 2 * 3);
    const glm::vec3 lead_in_inner = mesh.vertices[1], start_inner = mesh.vertices[5], start_outer = mesh.vertices[4];
    EXPECT_FLOAT_EQ(lead_in_inner.x, -1.6f);
    EXPECT_FLOAT_EQ(lead_in_inner.y, 1.03f - 0.12f);
    EXPECT_FLOAT_EQ(start_inner.y, 1.03f);
    EXPECT_FLOAT_EQ(start_outer.y, 1.03f - 0.12f);
    EXPECT_FLOAT_EQ(std::fabs(start_inner.z), 4.0f);
    EXPECT_FLOAT_EQ(std::fabs(start_outer.z), 5.6f);
    EXPECT_FLOAT_EQ(mesh.vertices[13].x, 21.6f);
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const glm::vec3 a = mesh.vertices[mesh.indices[t]], b = mesh.vertices[mesh.indices[t + 1]],
                        c = mesh.vertices[mesh.indices[t + 2]];
        EXPECT_GT(glm::cross(b - a, c - a).y, 0.0f);
    }
    eng::LogCapture log;
    const std::optional<eng::Collider> c = road_collider(r);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind(), eng::ColliderKind::TriMesh);
    EXPECT_TRUE(log.records().empty());
    // A degenerate end segment steps out along z alone.
    const RoadColliderMesh still = road_collider_mesh(road({{5, 0, 5}, {5, 0, 5}}, 4.0f));
    // Its side falls back to (-1, 0, 0).
    EXPECT_FLOAT_EQ(still.vertices[1].z, 5.0f - 1.6f);
    EXPECT_FLOAT_EQ(still.vertices[1].x, 5.0f - 4.0f);
    EXPECT_FALSE(road_collider(road({{0, 0, 0}}, 4.0f)));
}

TEST(TerrainRoadExtras, RoadColliderFallsBackWithoutFixUps) {
    // Out and back along one line: the returning strip lies on the first one, so
    // edges are shared by more than two triangles and the fix-ups are refused.
    const worldgen::Road r = road({{0, 0, 0}, {20, 0, 0}, {40, 0, 0}, {20, 0, 0}, {0, 0, 0}}, 4.0f);
    eng::LogCapture log;
    const std::optional<eng::Collider> c = road_collider(r);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind(), eng::ColliderKind::TriMesh);
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn,
                             "[roads] a road's collider has no edge fix-ups (5 points from Some(Vec3(0.0, 0.0, 0.0))): "
                             "a car can catch on its seams"));
}

TEST(TerrainRoadExtras, StaticColliderEntity) {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    const eng::Entity e = spawn_static_collider(commands, "RoadCollider", *road_collider(road({{0, 0, 0}, {9, 0, 0}}, 3.0f)), 1.0f);
    queue.apply(world);
    ASSERT_TRUE(world.get<eng::Name>(e));
    EXPECT_EQ(world.get<eng::Name>(e)->text, "RoadCollider");
    ASSERT_TRUE(world.get<eng::RigidBody>(e));
    EXPECT_EQ(*world.get<eng::RigidBody>(e), eng::RigidBody::Static);
    ASSERT_TRUE(world.get<eng::Friction>(e));
    EXPECT_FLOAT_EQ(world.get<eng::Friction>(e)->coefficient, 1.0f);
    ASSERT_TRUE(world.get<eng::CollisionLayers>(e));
    EXPECT_EQ(world.get<eng::CollisionLayers>(e)->memberships, 1u);
    EXPECT_EQ(world.get<eng::CollisionLayers>(e)->filters, 0xFFFFFFFFu);
    ASSERT_TRUE(world.get<eng::Transform>(e));
    EXPECT_EQ(world.get<eng::Transform>(e)->translation, glm::vec3(0.0f));
    EXPECT_TRUE(world.get<eng::Collider>(e));
}

TEST(TerrainRoadExtras, CarsStandOnTheRoadAndKerbColliders) {
    eng::PhysicsWorld world;
    const worldgen::Road r = road({{0, 1, 0}, {30, 2, 0}}, 4.0f);
    eng::BodyDesc body;
    body.kind = eng::RigidBody::Static;
    body.collider = *road_collider(r);
    world.add_body(eng::Entity{1, 0}, body);
    // The top is 3 cm above the centre line, the shoulder falls away beyond the edge.
    const std::optional<eng::RayHit> mid = world.raycast({15, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->point.y, 1.53f, 1e-3f);
    const std::optional<eng::RayHit> shoulder = world.raycast({15, 10, 4.8f}, {0, -1, 0}, 20);
    ASSERT_TRUE(shoulder);
    EXPECT_NEAR(shoulder->point.y, 1.53f - 0.06f, 1e-3f);
    EXPECT_FALSE(world.raycast({15, 10, 6.0f}, {0, -1, 0}, 20));

    worldgen::IslandLayout layout;
    layout.roads.push_back(road({{2000, 1, 0}, {2050, 1, 0}}, 3.0f));
    const VergeOutput kerbs = build_verges(layout, road_segment_index(layout.roads));
    ASSERT_EQ(kerbs.colliders.size(), 1u);
    body.collider = kerbs.colliders[0];
    world.add_body(eng::Entity{2, 0}, body);
    const std::optional<eng::RayHit> top = world.raycast({2025, 10, -4.5f + 0.01f}, {0, -1, 0}, 20);
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->point.y, 1.04f + 0.07f, 1e-3f);
}
