#pragma once
// Road carriageways and everything painted on them, appended road by road to the
// one "Roads" mesh builder. Distances run along a road from its first point; the
// side vector (-dz, 0, dx) of a direction of travel points right, so a positive
// lateral offset lies right of travel, and traffic keeps right.
#include "meshgen/meshgen.h"
#include "terrain/road_index.h"
#include "worldgen/layout.h"
#include "worldgen/road_crossings.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace terrain {

// The crossings are worldgen's too; the markings are laid out round them.
using worldgen::CrossingStretch;
using worldgen::road_crossings;

// Where a country road's carriageway narrows: toward min(hw, 4) at the places where it
// runs onto or off a town street.
struct RoadWidthProfile {
    const worldgen::Road* road = nullptr;
    float half_width = 0.0f;
    std::vector<float> toggles;  // distances where the town-street flag changes
    float taper = 20.0f;
};

struct DashPattern {
    std::uint8_t dashed = 0;
    float dash = 0.0f;
    float gap = 0.0f;
};

// What the line painter needs of one road; built once per road.
struct RoadPaintContext {
    std::size_t n = 0;
    std::vector<float> lengths;     // horizontal length of each segment
    std::vector<float> cumulative;  // horizontal distance at each point
    const worldgen::Road* road = nullptr;
    const worldgen::IslandLayout* layout = nullptr;  // the road list and the tunnels
    std::size_t index = 0;
    const RoadSegmentIndex* segments = nullptr;
    RoadWidthProfile profile;
    float lift = 0.0f;
};

struct RoadRectContext {
    const worldgen::Road* road = nullptr;
    float length = 0.0f;
    float lift = 0.0f;
};

// Lateral offset at a distance along the road.
using OffsetRule = std::function<float(float)>;
// Whether a line may be drawn at (distance, east of x = 5120).
using VisibilityRule = std::function<bool(float, bool)>;

// --- the shared per-road data -------------------------------------------------------

// The two-stage hash behind every procedural choice along road `road`: 0 .. 1.
float road_hash(std::uint32_t counter, std::uint32_t salt, std::uint64_t road);
// The one-stage hash of road `road` and a salt alone, 0 .. 1: where a run of choices starts.
float road_start_hash(std::uint32_t salt, std::uint64_t road);
// Height of the carriageway above the centre line at point k: the lift plus up to 1 mm.
float road_jitter(float lift, std::size_t k, std::uint64_t road);
// 0.036 for a town street, else 0.042 .. 0.052 by road index.
float road_lift(const worldgen::Road& road, std::uint64_t index);
// The northern region outside a tunnel.
bool on_snowy_stretch(const worldgen::IslandLayout& layout, glm::vec3 point);
// First point equal to the last, with three points or more.
bool closed_loop(const worldgen::Road& road);
// The town of a `from`/`to` index, when the index names one.
const worldgen::Town* town_of(const std::vector<worldgen::Town>& towns, std::int64_t index);

// A town street (not `excluded`) whose carriageway, less the margin, covers the point.
// A point beyond a street's first or last point does not count.
bool town_street_near(const RoadSegmentIndex& index, const std::vector<worldgen::Road>& roads,
                      std::size_t excluded, glm::vec3 point, float margin);
// One byte per segment: 1 where a country road runs on a town street.
std::vector<std::uint8_t> town_street_flags(const worldgen::Road& road, std::size_t index,
                                            const std::vector<worldgen::Road>& roads,
                                            const RoadSegmentIndex& segments);
std::vector<float> flag_toggle_positions(const std::vector<std::uint8_t>& flags,
                                         const std::vector<float>& cumulative);
float local_half_width(const RoadWidthProfile& profile, float s);
std::vector<float> tapered_half_widths(const std::vector<float>& cumulative, const RoadWidthProfile& profile);
// Horizontal distances between points a + k and a + k + 1, k = 0 .. b - a - 1.
std::vector<float> segment_lengths(const worldgen::Road& road, std::size_t a, std::size_t b);

// The painter's view of one road, with its town-street flags.
RoadPaintContext road_paint_context(const worldgen::Road& road, std::size_t index,
                                    const worldgen::IslandLayout& layout, const RoadSegmentIndex& segments,
                                    const std::vector<std::uint8_t>& flags);

// --- the painters -------------------------------------------------------------------

// A line along the whole road in pieces of at most 3 m, broken where other roads cross,
// where it would run onto a side road at the edge, and on (or off) snowy stretches.
void paint_road_line(const RoadPaintContext& ctx, meshgen::MeshBuilder& builder, const OffsetRule& offset,
                     float half_width, glm::vec4 colour, DashPattern pattern, bool snowy_only,
                     const VisibilityRule& visible, float extra_lift);
// One rectangle between distances s0, s1 and laterals l0, l1.
void paint_road_rect(const RoadRectContext& ctx, meshgen::MeshBuilder& builder, float s0, float s1, float l0,
                     float l1, glm::vec4 colour);

// --- rural rules --------------------------------------------------------------------

bool in_cycle_lane_zone(const worldgen::Road& road, float half_width, const std::vector<worldgen::Town>& towns,
                        float s);
// `junctions` are the distances at which another road touches this one.
bool no_overtaking_at(const worldgen::Road& road, float length, const std::vector<float>& junctions,
                      const std::vector<worldgen::Town>& towns, float s);
bool road_wear_allowed(const worldgen::Road& road, float length, const std::vector<worldgen::Town>& towns, float a,
                       float b);

// --- the entry point ----------------------------------------------------------------

// Appends road `index`'s carriageway, skirts, aprons and markings. Fewer than two
// points add nothing.
void add_road_and_markings(meshgen::MeshBuilder& builder, const worldgen::Road& road, std::size_t index,
                           const worldgen::IslandLayout& layout, const RoadSegmentIndex& segments);
// The same along the road's road_strip_samples, worked out once by a caller that needs
// them again (the set-up's road colliders).
void add_road_and_markings(meshgen::MeshBuilder& builder, const worldgen::Road& road, std::size_t index,
                           const worldgen::IslandLayout& layout, const RoadSegmentIndex& segments,
                           std::span<const RoadStripSample> samples);

}  // namespace terrain
