#pragma once
// Building the lettered landmarks (billboards, welcome signs) and the ride stations (the
// human cannon, the zipline) from their sites. Each spawn function takes what it builds
// with; the pieces they are made of stand here too, so the numbers can be checked alone.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "cannon_state/cannon_state.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "meshgen/meshgen.h"
#include "zipline_state/zipline_state.h"

namespace landmarks {

// ---- shared by every landmark -----------------------------------------------------------

// The turn of a site about +y: its local +z ends up at (sin yaw, 0, cos yaw).
glm::quat site_rotation(float yaw);

// The turn that lays local +y along the unit direction d (straight up or down handled
// without dividing by nothing).
glm::quat rotation_onto_y(glm::vec3 d);

// A box of a landmark's collider, in the site frame.
struct BodyBox {
    glm::vec3 centre{0.0f};
    glm::vec3 half{0.0f};  // half extents
};

eng::Collider compound_of(std::span<const BodyBox> boxes);

// One static entity with a name, a mesh, a material and a compound collider of boxes, at
// the default collision layers.
eng::Entity spawn_static_landmark(eng::Commands& commands, std::string name, const eng::Handle<eng::Mesh>& mesh,
                                  const eng::Handle<eng::StandardMaterial>& material, glm::vec3 position,
                                  glm::quat rotation, eng::Collider collider);
eng::Entity spawn_static_landmark(eng::Commands& commands, std::string name, const eng::Handle<eng::Mesh>& mesh,
                                  const eng::Handle<eng::StandardMaterial>& material, glm::vec3 position,
                                  glm::quat rotation, std::span<const BodyBox> boxes);

// ---- billboards and welcome signs ---------------------------------------------------------

// The board's face colour for the site at `index` in the list, linear.
glm::vec4 billboard_face_colour(std::size_t index);

// The lines as the boards letter them.
std::vector<SignLine> billboard_lettering(const std::vector<std::string>& lines);
std::vector<SignLine> welcome_lettering(const std::vector<std::string>& lines);

// The far builder letters the boards coarse.
meshgen::MeshBuilder billboard_mesh(const LandmarkSite& site, std::size_t index,
                                    meshgen::Detail detail = meshgen::Detail::Near);
meshgen::MeshBuilder welcome_sign_mesh(const LandmarkSite& site, std::size_t index,
                                       meshgen::Detail detail = meshgen::Detail::Near);

// The welcome sign's nine flowers along its planter, for the site at `index`.
struct Flower {
    glm::vec3 centre{0.0f};
    glm::vec4 colour{1.0f};  // linear
};
std::vector<Flower> welcome_flowers(std::size_t index);

std::string billboard_name(const LandmarkSite& site);
std::string welcome_sign_name(const LandmarkSite& site);

std::span<const BodyBox> billboard_boxes();
std::span<const BodyBox> welcome_sign_boxes();

eng::Entity spawn_billboard(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                            const eng::Handle<eng::StandardMaterial>& white, const LandmarkSite& site,
                            std::size_t index);
eng::Entity spawn_welcome_sign(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                               const eng::Handle<eng::StandardMaterial>& white, const LandmarkSite& site,
                               std::size_t index);

// ---- the human cannon and the zipline -------------------------------------------------

std::span<const BodyBox> cannon_boxes();
// The ride's points for a cannon at p turned by q.
cannon::Cannon cannon_record(glm::vec3 p, glm::quat q);

eng::Entity spawn_cannon(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, MeshSetCache& cache,
                         const eng::Handle<eng::StandardMaterial>& white, const LandmarkSite& site);

std::span<const BodyBox> zipline_top_boxes();
std::span<const BodyBox> zipline_bottom_boxes();

// The ride's points for a zipline from the top site (turned by q) down to the bottom site.
zipline::Zipline zipline_record(glm::vec3 top, glm::vec3 bottom, glm::quat q);

// The cable stretched from `start` to `end`: its mesh is 1 m long along its own y.
eng::Transform cable_transform(glm::vec3 start, glm::vec3 end);

struct ZiplineEntities {
    eng::Entity top, bottom, cable;
};

// Builds the zipline when `next` (the site after the top in the list) is its bottom;
// anything else builds nothing.
std::optional<ZiplineEntities> spawn_zipline(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                                             MeshSetCache& cache, const eng::Handle<eng::StandardMaterial>& white,
                                             const LandmarkSite& top, const LandmarkSite* next);

}  // namespace landmarks
