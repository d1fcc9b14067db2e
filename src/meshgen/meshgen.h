#pragma once
// The low-poly mesh builder nearly every module draws with: plain functions that append
// primitives to a builder. Vertex order, winding and colour rules are fixed, because
// hundreds of callers (and their tests) depend on the exact lists coming out.
//
// Space is right-handed, y up, metres. Every triangle is counter-clockwise seen from the
// side it faces. Colours are linear RGBA (callers convert from sRGB); "colour × k" scales
// r, g and b, never the alpha, which the wind material reads as the sway weight.
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render.h"

namespace meshgen {

// How finely a builder's curved primitives are cut. A far builder takes the same calls and
// draws the same shape from fewer segments, rings and sides (far_segments and its kin), so
// a model seen from afar is its near model made coarse, not a different thing.
enum class Detail : std::uint8_t { Near = 0, Far = 1 };

// Position, normal and colour per vertex, and a triangle list. The three vertex lists
// always have the same length; the index list's length is a multiple of three.
struct MeshBuilder {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colours;
    std::vector<std::uint32_t> indices;
    Detail detail = Detail::Near;
};

// An empty builder of that detail.
inline MeshBuilder builder_of(Detail detail) {
    MeshBuilder b;
    b.detail = detail;
    return b;
}

// The counts a far builder cuts with, from the counts asked for: a rounded box's edges
// (one segment where the radius is too small to see, two elsewhere), the sides of a
// cylinder, cone or torus ring, an ellipsoid's rings and segments. Near builders keep them.
std::uint32_t far_box_segments(std::uint32_t segments, float radius);
std::uint32_t far_sides(std::uint32_t sides);
std::uint32_t far_rings(std::uint32_t rings);

// Rotations are unit quaternions by the callers' contract; nothing checks or renormalises
// them. Segment and ring counts below 3 are treated as 3.

// 3 vertices with the face normal of (b − a) × (c − a) (zero when collinear).
void add_triangle(MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 colour);
// 4 vertices, triangles (a, b, c) and (a, c, d); the normal comes from a, b, c.
void add_quad(MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 colour);

// 24 vertices; every vertex on the bottom (local y = −1) gets colour × bottom_shade.
void add_box(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, glm::quat rotation, glm::vec4 colour,
             float bottom_shade);

// A ramp rising towards local +z: slope, upright back (× 0.8), bottom (× 0.55), sides (× 0.75).
void add_wedge(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, glm::quat rotation, glm::vec4 colour);

// A box with rounded edges and corners: six (segments+1)² grids (segments 0 counts as 1).
// The colour darkens from the middle height down to colour × bottom_shade at the bottom;
// taper narrows x and z towards the top (0.3 leaves 70 % of the width there).
void add_rounded_box(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, glm::quat rotation,
                     float radius, std::uint32_t segments, glm::vec4 colour, float bottom_shade,
                     glm::vec3 taper);

// A cylinder or frustum along local y, smooth-shaded sides with a duplicated seam column,
// optionally capped (a cap of radius 0.0001 or less is left out).
void add_cylinder(MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float bottom_radius, float top_radius,
                  float half_height, std::uint32_t segments, glm::vec4 bottom_colour, glm::vec4 top_colour,
                  bool caps);

// A cone standing on its base along local y, one apex vertex per side triangle, and a base
// disc in base colour × 0.6.
void add_cone(MeshBuilder& mesh, glm::vec3 base_centre, glm::quat rotation, float radius, float height,
              std::uint32_t segments, glm::vec4 base_colour, glm::vec4 tip_colour);

// An axis-aligned ellipsoid blending from the bottom colour (−y) to the top colour (+y).
// A bump above 0 displaces it with noise3 and gives it normals from its own triangles.
void add_ellipsoid(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 radii, std::uint32_t rings,
                   std::uint32_t segments, glm::vec4 top_colour, glm::vec4 bottom_colour, float bump,
                   std::uint32_t seed);

// A flattened ellipsoid from start to start + direction × length:
// base colour at the start, tip colour at the far end. A zero direction means +y.
void add_ellipsoid_along(MeshBuilder& mesh, glm::vec3 start, glm::vec3 direction, float length, float width,
                         glm::vec4 base_colour, glm::vec4 tip_colour);

// A torus whose ring lies in the local XY plane round local z before the turn:
// (ring + 1) × (tube + 1) vertices, the seams duplicated, 6 × ring × tube indices.
// Segment counts below 1 are treated as 1.
void add_torus(MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float ring_radius, float tube_radius,
               std::uint32_t ring_segments, std::uint32_t tube_segments, glm::vec4 colour);
// The same torus with a colour per ring of vertices: ring i (0 … ring_segments) takes
// ring_colour(i, ring_segments), so stripes and seams follow whole rings.
using RingColour = glm::vec4 (*)(std::uint32_t ring, std::uint32_t rings, glm::vec4 colour);
void add_torus(MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float ring_radius, float tube_radius,
               std::uint32_t ring_segments, std::uint32_t tube_segments, glm::vec4 colour, RingColour ring_colour);

// Appends all of other under p ↦ m·p + t; normals go through the inverse transpose and are
// renormalised (a singular m gives zero normals). Index order is kept, so a mirroring m
// leaves the copied triangles wound clockwise. other may be mesh itself.
void append_transformed(MeshBuilder& mesh, const MeshBuilder& other, const glm::mat3& m, glm::vec3 t);

// Area-weighted smooth normals for the vertices from first on, summed over every triangle
// touching that range. A vertex on zero-area triangles only keeps its normal.
void recompute_normals(MeshBuilder& mesh, std::uint32_t first);

// Fractal 3D value noise in −1 … 1 (the ellipsoid's bumps). 0 octaves gives NaN.
float noise3(glm::vec3 p, std::uint32_t octaves, std::uint32_t seed);

// ---- finishing -----------------------------------------------------------------------

// The builder's lists as a renderer mesh; with the overlap diagnostic on, the call site
// is checked first and named in its warning.
eng::Mesh finish_mesh(const MeshBuilder& mesh, std::source_location where = std::source_location::current());
// Copies of the four lists; nothing is validated (equal lengths are the caller's promise).
eng::Mesh into_mesh(std::span<const glm::vec3> positions, std::span<const glm::vec3> normals,
                    std::span<const glm::vec4> colours, std::span<const std::uint32_t> indices);

// Area-weighted normals, then averaged (one vote per vertex) over the vertices within
// the same 2 mm cell unless that bends a vertex's own normal by more than about 45°, so
// duplicated seams vanish and hard edges stay hard. One normal per position; a vertex on
// no area gets zero.
std::vector<glm::vec3> smooth_normals_welded(std::span<const glm::vec3> positions,
                                             std::span<const std::uint32_t> indices);

// The overlap diagnostic: warns once ("CLIPCHECK <label>: ...") about coplanar faces
// that overlap and so flicker against each other on screen. Off in every normal build;
// a developer compiles with QUILL_CLIP_CHECK defined to have finish_mesh run it.
bool clip_check_enabled();
void clip_check(const MeshBuilder& mesh, const std::string& label);
// "file:line:column" of a call site, the label finish_mesh gives the diagnostic.
std::string clip_check_label(const std::source_location& where);

}  // namespace meshgen
