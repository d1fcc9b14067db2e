#pragma once
// What the terrain adds around the roads besides carriageways and pavements:
// turning circles at dead ends, the markings on the airports' footprints, the
// kerbs along country roads, and the colliders every road drives on.
#include "engine/ecs/commands.h"
#include "engine/physics.h"
#include "landmarks/landmarks.h"
#include "meshgen/meshgen.h"
#include "terrain/road_index.h"
#include "worldgen/layout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace terrain {

// Asphalt discs ringed by a white line (open at the mouth) where a road ends
// at an airport or an outer islet.
void add_turning_circles(meshgen::MeshBuilder& road_builder, const worldgen::IslandLayout& layout);
// The surface, dashes, bars, apron, links and stand lines of the main
// footprint, then of every further footprint.
void add_footprint_markings(meshgen::MeshBuilder& road_builder, const worldgen::IslandLayout& layout);

struct VergeOutput {
    meshgen::MeshBuilder kerbs;
    std::vector<eng::Collider> colliders;  // one per road with kerb stretches
    std::size_t stretches = 0;
    // Segments left without a kerb, by the first reason that held.
    std::size_t by_places = 0;  // towns, lots and landmarks
    std::size_t at_junctions = 0;
    std::size_t in_banks = 0;   // banks or drops
};

// Kerbs along the country roads of the mainland and the woods, kept off the square each
// landmark site claims; logs "Verges: ...".
VergeOutput build_verges(const worldgen::IslandLayout& layout, const RoadSegmentIndex& segment_index,
                         std::span<const landmarks::LandmarkSite> sites = {});

// The collider's triangles before the physics engine sees them: a flat top
// 3 cm above the road with shoulders that fall away, and ramps at both ends.
struct RoadColliderMesh {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
};
RoadColliderMesh road_collider_mesh(const worldgen::Road& road);
// The same from the road's road_strip_samples, when the caller has them already.
RoadColliderMesh road_collider_mesh(const worldgen::Road& road, std::span<const RoadStripSample> samples);
// With internal-edge fix-ups, or plain (and a warning) when those are refused;
// nothing for a road of fewer than two points or a mesh refused both ways.
std::optional<eng::Collider> road_collider(const worldgen::Road& road);
std::optional<eng::Collider> road_collider(const worldgen::Road& road, std::span<const RoadStripSample> samples);

// A static collider at the origin with the default layers, e.g. "RoadCollider".
eng::Entity spawn_static_collider(eng::Commands& commands, std::string name, eng::Collider collider, float friction);

}  // namespace terrain
