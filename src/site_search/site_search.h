#pragma once
// What every one-time site search shares: the seeded draw, the ground-cell test, and the room
// test of a candidate, which sees the island as placed: the ground's own colliders never fail
// it, the street furniture and the tree trunks count whether their bodies are in the physics
// world or stowed away while nobody is near, and what walks or drives by need not count.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "props/props.h"
#include "terrain_parts/terrain_parts.h"
#include "worldgen/layout.h"

namespace site_search {

// The draws of one search: the world seed mixed with the attraction's own constant, so each
// attraction walks its own sequence on the same island.
inline SplitMix64 draws(std::uint64_t world_seed, std::uint64_t salt) { return SplitMix64{world_seed ^ salt}; }

// Whether the ground cell under (x, z) takes an attraction: not occupied (past the grid counts
// as free) and not road (kind 4).
bool cell_free(const worldgen::IslandLayout& layout, float x, float z);

// Whether ground samples lie level enough: highest minus lowest at most `limit` (m).
inline bool level_enough(float lowest, float highest, float limit) { return !(highest - lowest > limit); }

// ---- what stands where it was placed ----------------------------------------------------

// What a search reads to know the island as placed.
using Ground = eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>>;
// Read with their change ticks: a kept filing asks only what changed since it was last asked.
using Furniture =
    eng::Query<eng::Entity, eng::Ref<props::StreetProp>, eng::Ref<eng::Transform>, eng::With<props::StreetBody>>;
using Trunks = eng::Query<eng::Entity, eng::Ref<props::TrunkBody>, eng::Ref<eng::Transform>>;
using Bodies = eng::Query<eng::Entity, const eng::RigidBody&>;

// One standing thing as the round its body fills: `radius` about the axis from its foot `base`
// to `top`. An upright piece is that cylinder exactly; a leaning one counts as the capsule round
// its axis.
struct Piece {
    glm::vec3 base{0.0f};
    glm::vec3 top{0.0f};
    float radius = 0.0f;
};

// The street furniture and the trunks, filed by where they stand: a search asks many times, and
// the island holds tens of thousands of trees.
class Standing {
public:
    void add(eng::Entity e, Piece p);
    // Files what was added; asks before it see nothing.
    void index();
    // Puts the `i`th piece added where `p` stands, filing it anew only when it crossed into
    // other cells: as index() would have filed it there.
    void move(std::uint32_t i, const Piece& p);
    bool contains(eng::Entity e) const;
    std::size_t size() const { return pieces_.size(); }

    // Whether a piece reaches into the box of half extents `half` at `centre` turned by `rotation`.
    bool in_box(glm::vec3 half, glm::vec3 centre, glm::quat rotation) const;
    // The same for an upright cylinder of `radius` and full `height`.
    bool in_cylinder(float radius, float height, glm::vec3 centre) const;
    // Whether a ball of `radius` rolled from `from` along the unit `dir` for `distance` meets one.
    bool on_path(float radius, glm::vec3 from, glm::vec3 dir, float distance) const;

private:
    template <class Hit>
    bool any_in(glm::vec2 lo, glm::vec2 hi, const Hit& hit) const;

    std::vector<Piece> pieces_;
    std::vector<eng::Entity> entities_;                           // sorted by index()
    std::vector<std::pair<std::uint64_t, std::uint32_t>> cells_;  // (cell key, piece), sorted
};

// A street piece of `kind` standing at `at`, as its collider's upright round.
Piece street_piece(props::StreetKind kind, glm::vec3 at);
// A trunk as its tree stands (or lies, a saved log): its own cylinder by the tree's transform.
Piece trunk_piece(const props::TrunkBody& trunk, const eng::Transform& at);

Standing standing(Furniture& furniture, Trunks& trunks);

// What the last search filed, kept for the next one: filing the island's tens of thousands of
// trees was most of a search's time, and a dozen searches come one after another early in play,
// each in a frame of its own. The filing stands while the queries give the same pieces of the
// same entities, in whatever order (trees move between tables as their bodies come and go); a
// few that moved (a bin settling) are filed again where they stand, and anything more files
// them all again. While as many rows match as before, only those whose components changed since
// the last search are looked at: gathering every piece again cost each search half a millisecond.
struct KeptStanding {
    std::vector<eng::Entity> entities;
    std::vector<Piece> pieces;
    // By entity index: the place of its piece in `pieces` plus one, 0 for none.
    std::vector<std::uint32_t> place_of;
    std::vector<std::uint64_t> seen;  // by place: the search that last met the piece
    std::uint64_t searches = 0;
    std::vector<eng::Entity> fresh_entities;  // a search's gathering, kept for its room
    std::vector<Piece> fresh_pieces;
    std::vector<std::pair<std::uint32_t, Piece>> moved;  // by place: the pieces that moved since
    Standing standing;
    std::size_t rows = 0;      // the queries' rows when last gathered, pieces or not
    eng::Tick asked = 0;       // the search tick up to which every change is accounted for
    bool filed = false;
    std::uint64_t filings = 0;  // how many times the pieces were filed
    std::uint64_t gatherings = 0;  // how many times every piece was gathered to be compared
};

// `kept`'s filing, made again first when anything it was filed from has changed since.
const Standing& standing(Furniture& furniture, Trunks& trunks, KeptStanding& kept);

// ---- the room test -------------------------------------------------------------------------

// Whether anything but the ground's own colliders stands in a candidate's room. The ground's
// chunks are kept sorted and left out of the query before any shape is compared: a box against
// the ground's triangles is most of a try's cost. The standing pieces answer for themselves, so
// their live bodies are passed over. `hits` is kept between tries.
struct Clearance {
    const eng::PhysicsWorld* physics = nullptr;  // none: only the standing pieces block
    std::vector<eng::Entity> ground;              // sorted
    std::vector<eng::Entity> moving;              // sorted; bodies that never refuse a site
    Standing standing;
    const Standing* kept = nullptr;  // a kept filing, asked instead of `standing` while it stands
    mutable std::vector<eng::OverlapHit> hits;
    mutable eng::QueryFilter left_out;

    const Standing& pieces() const { return kept ? *kept : standing; }
    bool is_ground(eng::Entity e) const;
    const eng::QueryFilter& ground_left_out() const;
    // Whether a body the physics met refuses the site.
    bool counts(const eng::OverlapHit& h) const;

    // The box of half extents `half` at `centre`, turned by `rotation`.
    bool blocked(glm::vec3 half, glm::vec3 centre, glm::quat rotation) const;
    // An upright cylinder of `radius` and full `height`.
    bool blocked_cylinder(float radius, float height, glm::vec3 centre) const;
    // A ball of `radius` rolled from `from` along the unit `dir` for `distance`.
    bool path_blocked(float radius, glm::vec3 from, glm::vec3 dir, float distance) const;

    // From now on nothing but static bodies refuses a site: the player, the traffic, the walkers
    // and the cows are where they happen to be, and a seeded place must not depend on that.
    void leave_out_moving(Bodies& bodies);
};

// Gathers the ground's chunks and what stands, once per search; with `kept`, the standing
// pieces are filed only when they changed since the last search that kept them.
Clearance clearance(const eng::PhysicsWorld* physics, Ground& ground, Furniture& furniture, Trunks& trunks,
                    KeptStanding* kept = nullptr);

}  // namespace site_search
