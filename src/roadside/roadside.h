#pragma once
// Road furniture: once play begins every road of the island gets its signs, posts, rails,
// barriers, zebra crossings and power lines, each a static piece with a mesh built here.
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "landmark_sites/landmark_sites.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"
#include "worldgen/power_routes.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roadside {

// ---- spawning and the sign builders --------------------------------------------------

// Turns a piece's +z face along the ground direction (a, b).
glm::quat facing_rotation(float a, float b);

// A static smashable roadside piece: mesh, a clone of the material, turned to face (a, b),
// on the street-prop layer.
eng::Entity spawn_roadside_piece(const eng::Handle<eng::StandardMaterial>& material, eng::Commands& commands,
                                 eng::Handle<eng::Mesh> mesh, glm::vec3 position, float a, float b,
                                 eng::Collider collider, std::string name);

// "00" to "99"; anything past 99 throws std::out_of_range.
std::string_view two_digits(unsigned number);

// Characters of a text, not bytes: an accented name is as wide as a plain one.
std::size_t character_count(std::string_view text);

// The town sign's board for a name and culture: its lines, width and height.
struct TownBoard {
    std::vector<std::string> lines;
    float width = 0.0f;
    float height = 0.0f;
};
TownBoard town_board(const worldgen::Town& town);

// The signs take a detail: the far builder's lettering and poles are cut coarse.
meshgen::MeshBuilder town_sign_builder(const worldgen::Town& town, bool crossed,
                                       meshgen::Detail detail = meshgen::Detail::Near);
eng::Handle<eng::Mesh> town_sign_mesh(eng::Assets<eng::Mesh>& meshes, const worldgen::Town& town, bool crossed,
                                      meshgen::Detail detail = meshgen::Detail::Near);
meshgen::MeshBuilder round_speed_sign_mesh(unsigned number, meshgen::Detail detail = meshgen::Detail::Near);
meshgen::MeshBuilder speed_limit_panel_mesh(unsigned number, meshgen::Detail detail = meshgen::Detail::Near);
meshgen::MeshBuilder chevron_board_mesh(bool points_left);
meshgen::MeshBuilder dead_end_sign_mesh(bool diamond);

// ---- guardrails ---------------------------------------------------------------------

// The turn from +z onto a unit direction; the identity and the half turn about y near +z and -z.
glm::quat turn_onto(glm::vec3 direction);

struct GuardrailShape {
    meshgen::MeshBuilder mesh;
    std::vector<eng::ColliderPart> parts;
};
// Rails, posts and one collider box per span of a run of at least two points.
GuardrailShape guardrail_shape(const std::vector<glm::vec3>& run);

// Builds the run into a guardrail when it holds 3 points or more; always empties it.
void build_guardrail(const eng::Handle<eng::StandardMaterial>& material, eng::Commands& commands,
                     eng::Assets<eng::Mesh>& meshes, std::vector<glm::vec3>& run, std::uint32_t& counter);

// ---- town edges ---------------------------------------------------------------------

// "2.4 KM": kilometres with one decimal, never under 0.1.
std::string distance_label(float metres);

// Where a road end leaves its town: the edge sT and the direction-sign point sD.
struct TownEdge {
    float edge = 0.0f;
    float sign = 0.0f;
};
std::optional<TownEdge> find_town_edge(const worldgen::Road& road, const worldgen::Town& town, bool start_end);

// Offsets across the road of the zebra stripes' inner edges, for a road of half width hw.
std::vector<float> zebra_offsets(float half_width);

enum class EdgeSign : std::uint8_t { None, TownSign, CrossedTownSign, Panel50, Panel30, Round80, Round50 };
struct EdgeSigns {
    EdgeSign leaving = EdgeSign::None;   // the right slot
    EdgeSign arriving = EdgeSign::None;  // the left slot
    bool town_sign_behind = false;       // behind the arriving speed sign
};
EdgeSigns edge_signs(std::uint8_t culture);

meshgen::MeshBuilder direction_sign_mesh(const std::string& destination, float metres,
                                         meshgen::Detail detail = meshgen::Detail::Near);

// ---- power lines --------------------------------------------------------------------

// How low a wire of straight length `span` hangs at mid-span.
float wire_sag(float span);
// The wire from a to b at t in 0..1.
glm::vec3 wire_point(glm::vec3 a, glm::vec3 b, float t);
// The across direction of pole i: the arm's and the side wires' line.
glm::vec2 pole_across(const PoleRoute& route, std::size_t i);

struct PowerLineShape {
    meshgen::MeshBuilder mesh;
    std::vector<eng::ColliderPart> parts;
    std::uint32_t spans = 0;
};
PowerLineShape power_line_shape(const std::vector<PoleRoute>& routes);

// ---- junctions and dead ends --------------------------------------------------------

// At Detail::Far the same sign cut coarse, its plate still eight-sided, without its letters.
meshgen::MeshBuilder junction_sign_mesh(std::uint8_t culture, meshgen::Detail detail = meshgen::Detail::Near);

// The barrier across a street end: its full width and the rails' segments.
struct BarrierLayout {
    float width = 0.0f;
    std::uint32_t segments = 0;
    float segment_length = 0.0f;
};
// None for a street too narrow to stand a barrier in (no width left past the legs).
std::optional<BarrierLayout> barrier_layout(float half_width);
meshgen::MeshBuilder barrier_mesh(const BarrierLayout& layout);

// ---- regional furniture ----------------------------------------------------------------

// Whether points 0, step, 2 step, ... of a polyline come closer than `radius` to `centre`
// in the ground plane (x, z).
bool any_point_within(const std::vector<glm::vec3>& points, std::size_t step, glm::vec2 centre, float radius);
// The kilometre reading of a hectometer post `metres` along layout road `road`: "14,1".
std::string hectometer_reading(std::size_t road, std::int64_t metres);
// Whether bollard sample k (from 1) stands: three, then fours with gaps of three.
bool bollard_sample_kept(std::uint64_t k);

// ---- the pass -----------------------------------------------------------------------

// What the pass placed, in the order the summary names them, and the time each stage took.
struct Furniture {
    std::uint32_t direction_signs = 0;
    std::uint32_t speed_limits = 0;
    std::uint32_t guardrails = 0;
    std::uint32_t dead_end_barriers = 0;
    std::uint32_t junction_signs = 0;
    std::uint32_t dead_end_signs = 0;
    std::uint32_t snow_poles = 0;
    std::uint32_t leitpfosten = 0;
    std::uint32_t chevron_boards = 0;
    std::uint32_t hectometer_posts = 0;
    std::uint32_t amsterdammertjes = 0;
    std::uint32_t interstate = 0;
    std::uint32_t power_routes = 0;
    std::uint32_t power_spans = 0;
    // roads, power lines, posts, hectometers, interstate, bollards, junctions, zebras
    std::array<std::chrono::nanoseconds, 8> stage_times{};
};

std::string power_line_summary(const Furniture& placed);
std::string furniture_summary(const Furniture& placed);

// The whole pass, logging both lines; what it placed is returned for the callers that count.
Furniture dress_roads(eng::Commands& commands, const worldgen::IslandLayout& layout,
                      const landmarks::LandmarkSites& sites, eng::Assets<eng::Mesh>& meshes,
                      eng::Assets<eng::StandardMaterial>& materials);

void dress_road_network(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                        std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                        eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

struct RoadsidePlugin {
    void build(eng::App& app) const;
};

}  // namespace roadside
