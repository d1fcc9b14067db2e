#include "terrain/setup.h"

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "meshgen/meshgen.h"
#include "meshgen/tiles.h"
#include "terrain/chunks.h"
#include "terrain/colliders.h"
#include "terrain/ground_colours.h"
#include "terrain/material.h"
#include "terrain/pavements.h"
#include "terrain/road_extras.h"
#include "terrain/road_index.h"
#include "terrain/roads.h"
#include "terrain/surface_pieces.h"
#include "terrain/terrain.h"
#include "water/water.h"

namespace terrain {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The chunks' meshes and heightfields are pure functions of the layout: they are built
// on the workers and only handed to the stores and the world on this thread.
struct ChunkBuild {
    std::array<std::optional<eng::Mesh>, 4> lods;
    std::optional<eng::Collider> collider;
};

void spawn_chunks(eng::Commands& commands, const worldgen::IslandLayout& layout, eng::Assets<eng::Mesh>& meshes,
                  const eng::Handle<TerrainMaterial>& material, double& mesh_secs, double& collider_secs) {
    constexpr std::size_t count = std::size_t(chunk_columns) * chunk_rows;
    std::vector<ChunkBuild> built(count);
    const Clock::time_point m0 = Clock::now();
    eng::for_each_index("chunk meshes", count, eng::machine_worker_count(), [&](std::size_t i) {
        for (std::size_t level = 0; level < lod_steps.size(); ++level)
            built[i].lods[level] = build_chunk_mesh(layout, i % chunk_columns, i / chunk_columns, lod_steps[level]);
    });
    mesh_secs = seconds_since(m0);
    const Clock::time_point c0 = Clock::now();
    eng::for_each_index("chunk colliders", count, eng::machine_worker_count(), [&](std::size_t i) {
        eng::Expected<eng::Collider> field = chunk_heightfield(layout, i % chunk_columns, i / chunk_columns);
        if (field) built[i].collider = field.value();
    });
    collider_secs = seconds_since(c0);

    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t cx = i % chunk_columns;
        const std::uint64_t cz = i / chunk_columns;
        std::array<eng::Handle<eng::Mesh>, 4> lods;
        for (std::size_t level = 0; level < lods.size(); ++level) lods[level] = meshes.add(std::move(*built[i].lods[level]));
        eng::Transform at;
        at.translation = chunk_corner(cx, cz);
        commands.spawn(eng::Name{"Terrain " + std::to_string(cx) + "," + std::to_string(cz)}, eng::Mesh3d{lods[0]},
                       eng::MeshMaterial3d<TerrainMaterial>{material}, at, eng::GlobalTransform{at.matrix()},
                       TerrainChunk{lods, cx, cz, 0});
        if (built[i].collider) spawn_chunk_collider(commands, cx, cz, std::move(*built[i].collider));
    }
}

eng::StandardMaterial sea_floor_material() {
    eng::StandardMaterial floor;
    floor.base_color = srgb(0.08f, 0.16f, 0.20f);
    floor.perceptual_roughness = 1.0f;
    return floor;
}

void spawn_sea_floor(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                     const eng::Handle<eng::StandardMaterial>& material) {
    eng::Transform at;
    at.translation = {0.0f, -29.0f, 0.0f};
    eng::Mesh plane = eng::Mesh::plane({14000.0f, 14000.0f});
    plane.cpu_copy = eng::CpuCopy::DropAfterUpload;
    commands.spawn(eng::Name{"SeaFloor"}, eng::Mesh3d{meshes.add(std::move(plane))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, at, eng::GlobalTransform{at.matrix()});
}

// A surface across the island is spawned in tiles, so that the camera draws only those it sees.
std::vector<eng::Mesh> surface_tiles(const meshgen::MeshBuilder& builder) {
    eng::Mesh mesh = meshgen::finish_mesh(builder);
    mesh.cpu_copy = eng::CpuCopy::DropAfterUpload;  // only drawn; a rebuild makes a new one
    return meshgen::split_into_tiles(mesh);
}

void spawn_surface(eng::Commands& commands, const std::string& name, std::vector<eng::Mesh>& tiles,
                   eng::Assets<eng::Mesh>& meshes, const eng::Handle<eng::StandardMaterial>& material) {
    for (eng::Mesh& tile : tiles)
        commands.spawn(eng::Name{name}, eng::Mesh3d{meshes.add(std::move(tile))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform{},
                       eng::GlobalTransform{glm::mat4(1.0f)});
}

// The three surfaces' tiles and the roads' colliders, like the chunks', depend only on what
// was built before them: they are made on the workers and handed to the stores and the world
// on this thread, in the order they always were.
struct RoadWork {
    std::vector<eng::Mesh> sidewalks, verges, roads;
    std::vector<std::optional<eng::Collider>> colliders;  // by road
};

RoadWork finish_road_work(const worldgen::IslandLayout& layout, const meshgen::MeshBuilder& pavement,
                          const meshgen::MeshBuilder& kerbs, const meshgen::MeshBuilder& roads,
                          const std::vector<std::vector<RoadStripSample>>& strips) {
    RoadWork out;
    out.colliders.resize(layout.roads.size());
    constexpr std::size_t surfaces = 3;
    eng::for_each_task("road surfaces", surfaces + layout.roads.size(), eng::machine_worker_count(),
                       [&](std::size_t i) {
        if (i == 0) out.sidewalks = surface_tiles(pavement);
        else if (i == 1) {
            if (!kerbs.positions.empty()) out.verges = surface_tiles(kerbs);
        } else if (i == 2) {
            out.roads = surface_tiles(roads);
        } else {
            out.colliders[i - surfaces] = road_collider(layout.roads[i - surfaces], strips[i - surfaces]);
        }
    });
    return out;
}

}  // namespace

void setup_terrain(eng::World& world) {
    const worldgen::IslandLayout* found = world.resource<worldgen::IslandLayout>();
    if (!found) return;
    const worldgen::IslandLayout& layout = *found;
    auto& meshes = *world.resource_mut<eng::Assets<eng::Mesh>>();
    auto& images = *world.resource_mut<eng::Assets<eng::Image>>();
    auto& standard = *world.resource_mut<eng::Assets<eng::StandardMaterial>>();
    auto& terrain_materials = *world.resource_mut<eng::Assets<TerrainMaterial>>();
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);

    std::vector<glm::u8vec4> colours = compute_ground_colours(layout);

    const Clock::time_point t0 = Clock::now();
    eng::Image painted = paint_ground_texture(layout);
    // The GPU's copy is the one drawn; craters send their blocks as patches.
    painted.cpu_copy = eng::CpuCopy::DropAfterUpload;
    eng::Image top_levels = top_levels_of(painted);
    const eng::Handle<eng::Image> ground = images.add(std::move(painted));
    eng::log_info("Painted the ground in {:.2f}s", seconds_since(t0));

    const eng::Handle<TerrainMaterial> material = terrain_materials.add(terrain_material(ground, layout));
    commands.insert_resource(GroundTexture{ground, std::move(top_levels)});

    double mesh_secs = 0.0;
    double collider_secs = 0.0;
    spawn_chunks(commands, layout, meshes, material, mesh_secs, collider_secs);

    const Clock::time_point t1 = Clock::now();
    // The sea's mesh needs nothing else the set-up makes: it is made while this thread lays
    // out the roads, and the sea and its floor join the stores and the world after them, as
    // nothing else is added in between. Headless tools build the ground without the water's
    // material store.
    auto* water_materials = world.resource_mut<eng::Assets<water::WaterMaterial>>();
    std::future<std::vector<eng::Mesh>> sea;
    if (water_materials) sea = std::async(std::launch::async, [&layout] { return water::sea_tiles(layout); });
    const eng::Handle<eng::StandardMaterial> floor_material = standard.add(sea_floor_material());

    eng::StandardMaterial road;
    road.base_color = glm::vec4(1.0f);
    road.perceptual_roughness = 0.8f;
    road.reflectance = 0.3f;
    road.depth_bias = 8.0f;
    const eng::Handle<eng::StandardMaterial> road_material = standard.add(road);
    commands.insert_resource(RoadMaterial{road_material});

    meshgen::MeshBuilder roads;
    RoadSegmentIndex index = road_segment_index(layout.roads);
    // The carriageways and the road colliders follow the same samples.
    std::vector<std::vector<RoadStripSample>> strips;
    strips.reserve(layout.roads.size());
    for (const worldgen::Road& r : layout.roads) strips.push_back(road_strip_samples(r.points, r.half_width));
    for (std::size_t i = 0; i < layout.roads.size(); ++i)
        add_road_and_markings(roads, layout.roads[i], i, layout, index, strips[i]);
    add_turning_circles(roads, layout);
    add_footprint_markings(roads, layout);

    if (water_materials) water::spawn_sea_tiles(commands, meshes, *water_materials, sea.get());
    spawn_sea_floor(commands, meshes, floor_material);

    const Clock::time_point t2 = Clock::now();
    PavementOutput pavements = build_pavements(layout, index, roads);
    eng::log_info("[startup] terrain: meshes {:.2f}s, colliders {:.2f}s; the sea and the roads {:.2f}s; pavements {:.2f}s",
                  mesh_secs, collider_secs, std::chrono::duration<double>(t2 - t1).count(), seconds_since(t2));

    // Planned just before: the kerbs leave room for the roadside landmarks.
    const landmarks::LandmarkSites* planned = world.resource<landmarks::LandmarkSites>();
    VergeOutput verges = build_verges(layout, index, planned ? std::span(planned->sites) : std::span<const landmarks::LandmarkSite>{});
    RoadWork finished = finish_road_work(layout, pavements.pavement, verges.kerbs, roads, strips);

    spawn_surface(commands, "Sidewalks", finished.sidewalks, meshes, road_material);
    for (eng::Collider& c : pavements.colliders)
        commands.entity(spawn_static_collider(commands, "SidewalkCollider", std::move(c), 1.0f)).insert(RoadSurface{});

    spawn_surface(commands, "Verges", finished.verges, meshes, road_material);
    for (eng::Collider& c : verges.colliders)
        commands.entity(spawn_static_collider(commands, "VergeCollider", std::move(c), 1.0f)).insert(RoadSurface{});

    spawn_surface(commands, "Roads", finished.roads, meshes, road_material);
    for (std::optional<eng::Collider>& c : finished.colliders)
        if (c) commands.entity(spawn_static_collider(commands, "RoadCollider", std::move(*c), 1.0f)).insert(RoadSurface{});

    spawn_world_edges(commands, layout);
    commands.insert_resource(GroundColours{std::move(colours)});
    commands.insert_resource(TerrainMaterialHandle{material});
    commands.insert_resource(worldgen::RoadSegments{std::move(index), layout.roads.size()});
    queue.apply(world);
}

}  // namespace terrain
