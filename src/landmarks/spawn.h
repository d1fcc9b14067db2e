#pragma once
// What the landmark builders share while the sites are spawned: the run's commands, assets,
// materials and mesh cache, the site frame and the common static body.
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "landmarks/landmarks.h"
#include "landmarks/spawners.h"

namespace landmarks {

// One spawner run; the mesh cache and the materials live as long as it does.
struct SpawnRun {
    eng::Commands& commands;
    eng::Assets<eng::Mesh>& meshes;
    eng::Assets<eng::StandardMaterial>& materials;
    eng::Handle<eng::StandardMaterial> white;  // shared by every vertex-coloured mesh
    LandmarkMaterials glows;
    MeshSetCache cache;
};

// An sRGB colour with alpha 1, in linear.
glm::vec4 linear_colour(float r, float g, float b);

// The kind's shared meshes, from the run's cache.
MeshHandles kind_meshes(SpawnRun& run, LandmarkKind kind);

// The named static body at the site: its mesh, material, transform and a compound collider of
// `parts` (offsets in the site frame), on the default collision layers.
eng::Entity spawn_landmark_body(SpawnRun& run, std::string name, const eng::Handle<eng::Mesh>& mesh,
                                const eng::Handle<eng::StandardMaterial>& material, const LandmarkSite& site,
                                std::vector<eng::ColliderPart> parts);

// A mesh child of `parent`, placed in its frame.
eng::Entity spawn_part(SpawnRun& run, eng::Entity parent, const eng::Handle<eng::Mesh>& mesh,
                       const eng::Handle<eng::StandardMaterial>& material, eng::Transform at);

// The builders of the kinds, each for the site at `index` of the list.
void spawn_lighthouse(SpawnRun& run, const LandmarkSite& site);
void spawn_turbine(SpawnRun& run, const LandmarkSite& site, std::size_t index);
void spawn_windmill(SpawnRun& run, const LandmarkSite& site);
void spawn_big_wheel(SpawnRun& run, const LandmarkSite& site);
void spawn_donut(SpawnRun& run, const LandmarkSite& site, std::size_t index);

}  // namespace landmarks
