// Striding: walkers moved by their own casts through the fixed world, and far off in the open
// on rays alone with their bodies out of the world. The pedestrian systems' own header; only the
// striding's files and its tests include it.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/physics/kept_region.h"
#include "engine/transform.h"
#include "npc/pedestrians.h"

namespace npc {

// On a walker whose body skips the static world and floats (gravity 0) while every fixed step
// sets its velocity to where casts against that world let it go: sliding along walls, up and
// down kerbs, on the ground. Its body stays dynamic, so cars and everything else that pushes
// moving bodies still meet it; anything that moves it the steps did not, or knocks it over,
// ends the striding and gives gravity back.
// Far from the player, in the open and with nothing moving near, a walker lets its body go and
// walks on rays alone; the player or anything moving coming near, a wall ahead or a drop gives
// it back, where the capsule meets nothing.
struct Striding {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    glm::vec3 commanded{0.0f};  // the velocity the last fixed step was given
    std::optional<float> gravity_scale;  // what it falls with again; none for the usual
    // Steps past the next that the last casts swept `commanded` for: a walker far from the player
    // is cast for two steps at once, every other step, and the farthest bodiless ones for four;
    // one steered off `commanded` meanwhile is cast for again at once.
    std::uint8_t swept_ahead = 0;
    // Steps in a row its sweeps met nothing: only a walker in the open lets its body go.
    std::uint8_t open_steps = 0;
    bool bodiless = false;  // its body is out of the world
    glm::vec3 put{0.0f};    // where its last bodiless step put it
    eng::BodyId body{};     // its body as last found, found again only once that one is gone
};

// Everybody who walks on their own, as `Walkers`, and is not knocked over.
using FreeWalkers = eng::Query<eng::Entity, eng::With<Pedestrian>, eng::Without<characters::Ragdoll>,
                               eng::Without<police::Officer>, eng::Without<brawl::Brawler>,
                               eng::Without<crime::Thief>, eng::Without<congaline::Conger>,
                               eng::Without<carnaval::Reveller>, eng::Without<happenings::Runner>,
                               eng::Without<glitches::Helicopter>>;

// Rays cast a neighbourhood at a time: those starting in one cell share one walk of the
// broadphase, as a vehicle's wheels share theirs, and each answers what it would alone. The
// fixed world only (what a walker walks on and stops at); buffers kept from step to step.
// The fixed world round each neighbourhood is gathered once and kept from step to step while no
// static body changes there (`eng::kept_region_holds`): only when nothing moving stood in it
// then, and each ray is cast among what was kept only while nothing moving comes near that ray,
// so it answers what a fresh cast would.
struct NeighbourhoodRays {
    std::vector<eng::Ray> rays;                    // to cast, in any order
    std::vector<std::optional<eng::RayHit>> hits;  // their answers, in the same order
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;  // kept for their room
    std::vector<eng::Ray> batch;
    std::vector<std::optional<eng::RayHit>> batch_hits;
    std::vector<std::uint32_t> fresh;  // a batch's rays cast afresh, by their place in `rays`
    struct Kept {
        std::uint64_t epoch = 0;
        std::uint32_t mask = 0;
        eng::KeptRegion kept;
    };
    // Kept worlds with their keys and last uses in rows of their own: a world is looked for, or
    // the least used one found, without reading every world's.
    struct KeptWorlds {
        std::vector<Kept> slots;
        std::vector<std::uint64_t> keys;  // ~0 for none
        std::vector<std::uint32_t> uses;  // the last cast or step it served
        std::size_t find(std::uint64_t key) const;  // its slot, or `slots.size()`
        std::size_t least_used() const;
    };
    KeptWorlds kept;
    std::vector<const eng::MovingBody*> near;  // the movers round one neighbourhood
    std::uint32_t casts = 0;
    bool keep = true;             // off, every batch is gathered afresh
    std::uint64_t kept_rays = 0;  // rays answered among what was kept, all told
    std::uint64_t gathered = 0;   // kept worlds gathered, all told

    // Room for a street's rays and movers from the start, so the first casts in play ask for none.
    NeighbourhoodRays() {
        constexpr std::size_t room = 256;
        hits.reserve(room);
        order.reserve(room);
        batch.reserve(room);
        batch_hits.reserve(room);
        fresh.reserve(room);
        near.reserve(128);
    }
};
// Ways the striding saves work that answer as the plain way would. All are on; tests turn them
// off to compare the walkers' ways bit for bit.
struct StrideShortcuts {
    bool keep_fixed_world = true;  // `NeighbourhoodRays::keep`
};
StrideShortcuts& stride_shortcuts();

// `movers`: every body moving by itself, each box as far as it could reach meanwhile.
void cast_by_neighbourhood(const eng::PhysicsWorld& physics, const eng::QueryFilter& filter,
                           std::span<const eng::MovingBody> movers, NeighbourhoodRays& r);

// Values by cell key for one step: an open table kept from step to step and emptied by a new
// stamp, so a steady step asks for no memory (a map's nodes would, one a cell).
struct CellIndex {
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t value = 0;
        std::uint32_t stamp = 0;  // the slot is in use while this is the table's
    };
    std::vector<Slot> slots;
    std::uint32_t stamp = 1;
    std::uint32_t count = 0;
    std::size_t last = 0;  // the slot the last `find_or_add` found or filled
    void clear();
    // The value kept for `key`, and false; or `value`, newly kept for it, and true.
    std::pair<std::uint32_t, bool> find_or_add(std::uint64_t key, std::uint32_t value);
};

// The filter every cast of the striding reuses, so a steady step allocates nothing.
struct StrideScratch {
    eng::QueryFilter filter;
    // The fixed world round each cell walkers stand in, gathered once a step and shared by
    // everyone there; `own` is a walker's own, for a step too long for its cell's.
    std::vector<eng::QueryRegion> regions;
    // Cells' fixed worlds kept from step to step, as `NeighbourhoodRays` keeps its own: used
    // while nothing moving comes near the cell, gathered afresh into `regions` otherwise.
    NeighbourhoodRays::KeptWorlds kept;
    CellIndex cells;
    std::uint32_t used = 0;
    eng::QueryRegion own;
    std::uint32_t step = 0;
    // What moves by itself this step, each box swept over the next moments of its way, and the
    // bodiless walkers' steps and rays.
    std::vector<eng::MovingBody> movers;
    struct Pending {
        eng::Entity entity;
        Striding* striding;
        glm::vec3 at;
        eng::Mut<eng::LinearVelocity> v;
        glm::vec3 motion;  // over the horizon
        float horizon;     // s: one step or two
        std::uint32_t ray;  // its way ray; the ground ray follows
    };
    std::vector<Pending> pending;
    NeighbourhoodRays rays;
    eng::QueryFilter everything;
    std::vector<eng::OverlapHit> overlaps;

    // A walker's first step or body taken back in play asks for no memory.
    StrideScratch() {
        filter.excluded.reserve(4);
        everything.excluded.reserve(4);
        overlaps.reserve(16);
        // A busy street's cells with something moving near, each gathered afresh a step.
        constexpr std::size_t kRegions = 16, kCandidates = 256;
        regions.resize(kRegions);
        for (eng::QueryRegion& r : regions) r.make_room(kCandidates);
        own.make_room(kCandidates);
    }
};

// The fixed step of striding: free walkers standing calm on the ground start to stride, the
// striding move by casts, and those that stopped walking fall again.
void stride_walkers(eng::Res<eng::Time> time, eng::ResMut<eng::PhysicsWorld> physics,
                    eng::Query<eng::Entity, Striding&, const eng::Position&, eng::Mut<eng::LinearVelocity>,
                               const eng::ExternalForces*>
                        striders,
                    eng::Query<eng::Entity, const eng::Position&, const eng::LinearVelocity&, const eng::GravityScale*,
                               const eng::ExternalForces*, eng::With<Pedestrian>, eng::Without<Striding>>
                        others,
                    FreeWalkers free, std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands,
                    eng::Local<StrideScratch> scratch);

// Before a blast is felt, the bodiless walkers it could reach take their bodies back, so it
// throws them as it throws everyone.
void give_bodies_in_blasts(eng::MessageReader<common::Explosion> blasts, eng::ResMut<eng::PhysicsWorld> physics,
                           eng::Query<eng::Entity, eng::Mut<Striding>, const eng::Position&> striders,
                           eng::Local<StrideScratch> scratch);

}  // namespace npc
