#pragma once
// Landmarks: the lighthouse, turbines, windmill, big wheel, cannon and zipline as meshes,
// the test whether a spot has room for one, the foghorn, and the sign lettering (raised
// block letters of a 5 x 7 pixel font) that every board, livery and painted word uses.
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/kind.h"
#include "engine/render.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "common/common.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "meshgen/meshgen.h"
#include "props/props.h"
#include "sky/sky.h"
#include "worldgen/layout.h"
#include "worldgen/pristine.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace landmarks {

// One line of lettering ready to be built; a cell is one font pixel, a character is
// 5 cells wide and 7 tall and advances 6.
struct SignLine {
    std::string text;
    float cell_size = 0.0f;
};

// Each line's cell size so that it fits the width, capped at `max_cell`. Characters are
// counted as Unicode scalar values; a stray byte of broken UTF-8 counts as one.
std::vector<SignLine> sign_line_sizes(const std::vector<std::string>& lines, float width, float max_cell);

// Fits the lines to a board: widths first, then all shrunk together when too tall.
std::vector<SignLine> layout_sign_lines(const std::vector<std::string>& lines, float width, float height,
                                        float max_cell);

// The seven rows of a character's glyph, top first; bit 4 is the leftmost cell.
std::array<std::uint8_t, 7> glyph_rows(char32_t c);

// Appends the lines as boxes (one per run of lit cells) centred on `origin`, reading along
// `right` with `up` up the text, standing `depth` out on the side of right x up. Line j
// takes colours[j mod count]; an empty colour list builds nothing. A far builder carries runs
// down the rows that light them alike, and letters thin lettering with its fronts alone, or,
// with `far_sides` (lettering a far twin shows from near enough that its sides show), with its
// fronts and sides: everything but the backs against the face it stands on.
void add_block_text(meshgen::MeshBuilder& builder, const std::vector<SignLine>& lines, glm::vec3 origin,
                    glm::vec3 right, glm::vec3 up, float depth, const std::vector<glm::vec4>& colours,
                    bool far_sides = false);

// ---- landmark meshes ----------------------------------------------------------------

using MeshHandles = std::vector<eng::Handle<eng::Mesh>>;

// One row per kind asked for, in the order asked; all sites of a kind share its meshes.
struct MeshSetCache {
    std::vector<std::pair<std::uint8_t, MeshHandles>> rows;
};

// The kind's meshes, built the first time a kind is asked for and handed out again after.
// Kinds without meshes of their own (4, 5, 6, 9 and up) give an empty list, cached too.
MeshHandles build_landmark_meshes(MeshSetCache& cache, std::uint8_t kind, eng::Assets<eng::Mesh>& meshes);

// A big-wheel gondola in a linear colour, hanging below its pivot.
meshgen::MeshBuilder build_gondola_mesh(glm::vec4 colour);
// One finished gondola per colour, appended in order.
void gondola_meshes(std::vector<eng::Mesh>& out, const std::vector<glm::vec4>& colours);

// White, glowing in `emissive` (linear), roughness 0.4.
eng::Handle<eng::StandardMaterial> glow_material(eng::Assets<eng::StandardMaterial>& materials, glm::vec4 emissive);

// ---- room for a landmark ------------------------------------------------------------

// The roads and round places of a layout sorted into cells once, so that "is this spot
// near a road?" looks at a handful of segments instead of every road. Answers exactly as
// the full scan does for margins up to `max_margin`, and falls back to it beyond.
class RoadGrid {
public:
    RoadGrid(const worldgen::IslandLayout& layout, float max_margin);
    // worldgen::near_road's answer.
    bool near_road(float x, float z, float margin) const;
    // Closer than half width + margin to a road's centre line (round places not counted).
    bool near_road_line(float x, float z, float margin) const;

private:
    std::vector<std::uint32_t> cells_at(float x, float z) const;
    const worldgen::IslandLayout* layout_;
    float max_margin_;
    float origin_x_ = 0.0f, origin_z_ = 0.0f;
    std::int64_t columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> starts_;    // per cell, into `segments_`, plus one
    std::vector<std::uint64_t> segments_;  // road << 32 | first point of the segment
};

struct PlacedItem {
    glm::vec2 position{0.0f};  // (x, z)
    float radius = 0.0f;
};

// Whether a round spot of radius r at (x, z) is level, dry, off the roads and clear of
// towns, lots, the reserved footprints, points of interest, `placed` and `points`.
// `step` is the most the ground may differ from the centre; `margin` the road margin.
bool site_is_clear(const worldgen::IslandLayout& layout, const RoadGrid& roads, std::span<const glm::vec2> points,
                   std::span<const PlacedItem> placed, float x, float z, float r, float step, float margin);

// ---- planning the sites -------------------------------------------------------------

// Every landmark of the world, in the order they were placed: the island's own from
// `island` (the island before the regions were added), then the regions' welcome signs
// and the north's zipline from `world`. The same layouts always give the same list.
// Logs the island's counts.
std::vector<LandmarkSite> plan_sites(const worldgen::IslandLayout& island, const worldgen::IslandLayout& world);
// The same, keeping clear of the gnomes as they stand on `gnome_ground` (the island as generated).
std::vector<LandmarkSite> plan_sites(const worldgen::IslandLayout& island, const worldgen::IslandLayout& world,
                                     const worldgen::IslandLayout& gnome_ground);

// Whether a cannon on the ground at (x, z) aimed along `angle` (from +x towards +z) lands
// its passenger after more than 2 s on open, level land inside the island, clear of towns.
bool cannon_shot_lands_well(const worldgen::IslandLayout& layout, glm::vec2 from, float angle);

// One zipline: from the top, `length` metres along the unit `direction` (x, z).
struct ZiplineRun {
    glm::vec2 top{0.0f};
    float top_height = 0.0f;
    glm::vec2 direction{1.0f, 0.0f};
    float length = 0.0f;
    float bottom_height = 0.0f;
};
// Its top, its bottom and a marker every 9 m along the cable short of the last whole
// 9 m, each claiming the room under the line.
std::vector<LandmarkSite> zipline_sites(const worldgen::IslandLayout& ground, const ZiplineRun& run);

// On entering play: replaces the sites with a fresh plan.
void plan_landmark_sites(eng::Res<worldgen::IslandOnly> island, eng::Res<worldgen::IslandLayout> world,
                         std::optional<eng::Res<worldgen::PristineIsland>> pristine,
                         std::optional<eng::Res<worldgen::PristineCells>> cells, eng::ResMut<LandmarkSites> sites);

// ---- the foghorn ----------------------------------------------------------------------

struct FoghornTimer {
    float seconds = 0.0f;
};

// One frame of the horn's timer: where to sound it, if it sounds now.
std::optional<glm::vec3> foghorn_step(float& timer, float dt, float fog, const LandmarkSites& sites);

// In fog the first lighthouse sounds a deep horn every 11 s; a clear frame winds the
// wait back to 3 s.
void lighthouse_foghorn(eng::Res<eng::Time> time, eng::Res<sky::Weather> weather, eng::Res<LandmarkSites> sites,
                        eng::Local<FoghornTimer> timer, eng::MessageWriter<common::PlaySfx> sounds);

// ---- the landmarks in play ------------------------------------------------------------

// A steady turn, in rad/s about the entity's own x, y and z axes.
struct Spin {
    glm::vec3 rate{0.0f};
};
// The lighthouse's sweeping beam.
struct Beam {};
// A point light that is dark by day and lit at night.
struct LanternLight {};
// The big wheel's turn so far, radians.
struct Wheel {
    float angle = 0.0f;
};
// A gondola's fixed place on the wheel, radians.
struct Gondola {
    float angle = 0.0f;
};
// Where a rider gets on the big wheel, in the world.
struct Boarding {
    glm::vec3 at{0.0f};        // 2.6 m in front of the wheel, 1 m up
    glm::vec3 approach{0.0f};  // 4.2 m in front, 1 m up
    glm::vec3 facing{0.0f};    // level, from the front toward the wheel
};

// The glows the night lights change; one of each role for every landmark.
struct LandmarkMaterials {
    eng::Handle<eng::StandardMaterial> lamp;
    eng::Handle<eng::StandardMaterial> beam;
    eng::Handle<eng::StandardMaterial> wheel_lights_a;
    eng::Handle<eng::StandardMaterial> wheel_lights_b;
    eng::Handle<eng::StandardMaterial> warning_light;
};

// Builds every site as entities (through `commands`) and inserts `LandmarkMaterials`, which
// it also returns. `white` is the vertex-colour material every plain landmark mesh shares.
LandmarkMaterials spawn_sites(eng::Commands& commands, const LandmarkSites& sites,
                              const eng::Handle<eng::StandardMaterial>& white, eng::Assets<eng::Mesh>& meshes,
                              eng::Assets<eng::StandardMaterial>& materials);

// The giant donut's sprinkles for the site at `index`: centre and axes (x along the sprinkle,
// y off the icing) in the donut's frame, and the colour's place in the sprinkle palette.
struct Sprinkle {
    glm::vec3 centre{0.0f};
    glm::vec3 along{0.0f};
    glm::vec3 normal{0.0f};
    std::uint8_t colour = 0;
};
std::vector<Sprinkle> donut_sprinkles(std::size_t index);

// How dark it is for the lights: 0 in clear daylight, 1 at night or in thick fog.
float night_weight(float time_of_day, float fog);

// What the lights show; they are rewritten only when this changes.
struct LightState {
    std::int32_t level = 0;  // the night weight in steps of 1/50
    bool phase = false;      // the half second in which the first bulbs are bright
    bool flash = false;      // the turbines' warning flash
    bool operator==(const LightState&) const = default;
};
LightState light_state(float weight, double elapsed_secs);

struct LastLights {
    std::optional<LightState> applied;
};
struct SightseeingTimer {
    float seconds = 0.0f;
};

void spawn_landmarks(eng::Commands commands, eng::Res<LandmarkSites> sites, eng::Res<props::PropAssets> props,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);
void spin_parts(eng::Res<eng::Time> time, eng::Query<const Spin&, eng::Mut<eng::Transform>> parts);
void turn_big_wheel(eng::Res<eng::Time> time,
                    eng::Query<Wheel&, eng::Transform&, eng::Without<Gondola>> wheels,
                    eng::Query<const Gondola&, eng::Transform&, eng::Without<Wheel>> gondolas);
void light_landmarks(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock, eng::Res<sky::Weather> weather,
                     std::optional<eng::Res<LandmarkMaterials>> landmark_materials,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                     eng::Query<eng::Mut<eng::Visibility>, eng::With<Beam>> beams,
                     eng::Query<eng::PointLight&, eng::With<LanternLight>> lanterns, eng::Local<LastLights> last);
void count_sightseeing(eng::Res<eng::Time> time, eng::Res<LandmarkSites> sites, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&> placed, eng::ResMut<economy::Stats> stats,
                       eng::Local<SightseeingTimer> timer, eng::MessageWriter<feedback::Stamp> stamps,
                       eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                       eng::MessageWriter<common::SpawnFx> effects);

// The display name of a famous landmark kind (0 to 4); empty for the others.
std::string_view famous_name(LandmarkKind kind);

// A name for every planned landmark, for clues that point at places.
struct NamedPlace {
    float x = 0.0f;
    float z = 0.0f;
    std::string name;
};
std::vector<NamedPlace> landmark_names(const std::vector<LandmarkSite>& sites);

// Owns the site list; builds the sites on entering play and keeps them turning and lit.
struct LandmarksPlugin {
    void build(eng::App& app) const;
};

}  // namespace landmarks
