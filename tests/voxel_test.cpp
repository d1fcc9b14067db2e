#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <set>
#include <tuple>

#include "engine/ecs.h"
#include "voxel/voxel.h"

namespace {

using voxel::VoxelGrid;

VoxelGrid grid_of(std::int32_t sx, std::int32_t sy, std::int32_t sz, std::uint8_t fill) {
    VoxelGrid g = VoxelGrid::sized(sx, sy, sz);
    std::fill(g.cells.begin(), g.cells.end(), fill);
    return g;
}

std::size_t quads(const meshgen::MeshBuilder& b) { return b.indices.size() / 6; }

// A world to spawn bodies into, with every writer a damage call needs; commands are
// flushed by hand.
struct VoxelWorld {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> store;
    voxel::VoxelMaterials materials = voxel::make_voxel_materials(meshes, store);
    voxel::DebrisQueue debris;
    voxel::StructureEdits edits;
    voxel::PendingBlasts blasts;
    eng::Messages<common::SpawnFx> fx;
    eng::Messages<common::GameEvent> events;
    eng::Messages<common::PlaySfx> sounds;
    eng::MessageWriter<common::SpawnFx> fx_writer{&fx};
    eng::MessageWriter<common::GameEvent> event_writer{&events};
    eng::MessageWriter<common::PlaySfx> sound_writer{&sounds};
    voxel::DamageContext ctx{commands, meshes, materials, debris, edits, blasts, fx_writer, event_writer, sound_writer};
    std::uint64_t rng = 7;

    void flush() { queue.apply(world); }

    eng::Entity spawn(VoxelGrid grid, bool anchored, std::string name = "Shop", std::uint8_t kind = 0,
                      std::int32_t structure = 3, float size = 1.0f) {
        auto e = voxel::spawn_voxel_body(commands, meshes, materials, std::move(grid), size, glm::vec3(0.0f),
                                         eng::Transform{}, kind, anchored, structure, std::move(name), glm::vec3(0.0f), {});
        flush();
        EXPECT_TRUE(e.has_value());
        return *e;
    }
    voxel::VoxelBody& body(eng::Entity e) { return *world.get_mut<voxel::VoxelBody>(e); }

    template <typename T>
    std::vector<T> sent(const eng::Messages<T>& m) const {
        std::vector<T> out;
        for (std::uint64_t id = m.oldest_id(); id < m.end_id(); ++id) out.push_back(m.at(id));
        return out;
    }
    std::vector<common::SpawnFx> effects(common::FxKind kind) const {
        std::vector<common::SpawnFx> out;
        for (const common::SpawnFx& f : sent(fx))
            if (f.kind == kind) out.push_back(f);
        return out;
    }
    std::vector<eng::Entity> bodies_named(const std::string& name) {
        std::vector<eng::Entity> out;
        for (auto [e, b] : world.query<eng::Entity, const voxel::VoxelBody&>())
            if (b.name == name) out.push_back(e);
        return out;
    }

    void split(eng::Entity e, std::vector<glm::ivec3> cells, glm::vec3 velocity = glm::vec3(0.0f)) {
        voxel::VoxelBody& b = body(e);
        for (const glm::ivec3& c : cells) b.grid.cells[b.grid.index(c.x, c.y, c.z)] = 0;
        voxel::remove_and_split(ctx, e, b, eng::GlobalTransform{}, velocity, glm::vec3(0.0f), cells.data(), cells.size());
        flush();
    }
};

// ---- meshes and colliders ----

TEST(VoxelMesh, OneCubeIsSixQuadsOfItsGroupAndOneBox) {
    const struct {
        std::uint8_t material;
        std::size_t group;
    } cases[] = {{5, 0}, {13, 1}, {14, 2}, {16, 3}, {200, 0}};
    for (const auto& c : cases) {
        const voxel::BodyMeshes m = voxel::mesh_voxel_body(grid_of(1, 1, 1, c.material), 1.0f, glm::vec3(0.0f));
        for (std::size_t g = 0; g < m.size(); ++g)
            EXPECT_EQ(quads(m[g]), g == c.group ? 6u : 0u) << int(c.material) << " in group " << g;
    }
    const std::vector<voxel::CellBox> boxes = voxel::collider_boxes(grid_of(1, 1, 1, 5));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::tie(boxes[0].lx, boxes[0].ly, boxes[0].lz), std::make_tuple(1, 1, 1));
    EXPECT_FALSE(voxel::body_collider(VoxelGrid::sized(2, 2, 2), 1.0f, glm::vec3(0.0f)));
}

TEST(VoxelMesh, GlassHidesNoFaceOfWallBehindItButGlassMeetsGlassUnseen) {
    VoxelGrid wall = grid_of(2, 1, 1, 1);
    wall.cells[1] = 13;
    voxel::BodyMeshes m = voxel::mesh_voxel_body(wall, 1.0f, glm::vec3(0.0f));
    EXPECT_EQ(quads(m[0]), 6u);  // the concrete shows its face behind the pane
    EXPECT_EQ(quads(m[1]), 5u);

    VoxelGrid panes = grid_of(2, 1, 1, 13);
    panes.cells[1] = 14;
    m = voxel::mesh_voxel_body(panes, 1.0f, glm::vec3(0.0f));
    EXPECT_EQ(quads(m[1]), 5u);
    EXPECT_EQ(quads(m[2]), 5u);
}

TEST(VoxelMesh, OnlyEqualMaterialsMerge) {
    VoxelGrid striped = grid_of(4, 1, 1, 1);
    striped.cells[1] = striped.cells[3] = 2;
    EXPECT_EQ(quads(voxel::mesh_voxel_body(striped, 1.0f, glm::vec3(0.0f))[0]), 4u * 4u + 2u);
    EXPECT_EQ(quads(voxel::mesh_voxel_body(grid_of(4, 1, 1, 1), 1.0f, glm::vec3(0.0f))[0]), 6u);
    EXPECT_EQ(voxel::collider_boxes(striped).size(), 1u);  // the collider does not care about materials
}

TEST(VoxelMesh, UndersidesAreDarkAndWallsBrightenUpwardsButGlassKeepsItsColour) {
    const struct {
        std::uint8_t material;
        std::size_t group;
        float bottom, top;  // shade of the underside's and the top's vertices
    } cases[] = {{1, 0, 0.72f * 0.8f, 1.0f}, {14, 2, 0.72f, 1.0f}};
    for (const auto& c : cases) {
        const meshgen::MeshBuilder m = voxel::mesh_voxel_body(grid_of(1, 3, 1, c.material), 1.0f, glm::vec3(0.0f))[c.group];
        const glm::vec4 colour = voxel::palette_colour(c.material);
        for (std::size_t v = 0; v < m.positions.size(); ++v) {
            if (m.normals[v].y < -0.5f) {
                EXPECT_NEAR(m.colours[v].r, colour.r * c.bottom, 1e-5f);
            }
            if (m.normals[v].y > 0.5f) {
                EXPECT_NEAR(m.colours[v].r, colour.r * c.top, 1e-5f);
            }
            EXPECT_EQ(m.colours[v].a, 1.0f);
        }
    }
}

// On random grids: every solid cell in exactly one box and no empty cell in any; the quads
// tile exactly the faces the rule draws, each in its cell's group.
TEST(VoxelMesh, RandomGridsAreCoveredExactly) {
    const struct {
        std::int32_t sx, sy, sz;
        std::uint64_t seed;
    } cases[] = {{5, 6, 4, 1}, {7, 3, 9, 2}, {1, 8, 1, 3}, {32, 20, 32, 4}};  // the last one meshes on threads
    constexpr std::uint8_t kChoices[] = {0, 0, 0, 1, 1, 2, 13, 14, 16};
    for (const auto& c : cases) {
        std::uint64_t rng = c.seed;
        VoxelGrid g = VoxelGrid::sized(c.sx, c.sy, c.sz);
        for (std::uint8_t& cell : g.cells) cell = kChoices[voxel::next_draw(rng) % std::size(kChoices)];

        std::vector<int> cover(g.cells.size(), 0);
        for (const voxel::CellBox& b : voxel::collider_boxes(g))
            for (std::int32_t y = b.y; y < b.y + b.ly; ++y)
                for (std::int32_t z = b.z; z < b.z + b.lz; ++z)
                    for (std::int32_t x = b.x; x < b.x + b.lx; ++x) ++cover[g.index(x, y, z)];
        for (std::size_t i = 0; i < g.cells.size(); ++i) ASSERT_EQ(cover[i], g.cells[i] ? 1 : 0) << "cell " << i;

        using Face = std::tuple<std::size_t, int, int>;  // cell, axis, direction
        std::set<Face> expected;
        for (std::int32_t y = 0; y < g.sy; ++y)
            for (std::int32_t z = 0; z < g.sz; ++z)
                for (std::int32_t x = 0; x < g.sx; ++x) {
                    const std::uint8_t a = g.at(x, y, z);
                    if (!a) continue;
                    for (int d = 0; d < 3; ++d)
                        for (int s : {-1, 1}) {
                            glm::ivec3 q{x, y, z};
                            q[d] += s;
                            const std::uint8_t b = g.at(q.x, q.y, q.z);
                            const bool drawn = b == 0 || (voxel::is_glass(b) && !voxel::is_glass(a));
                            if (drawn) expected.insert({g.index(x, y, z), d, s});
                        }
                }
        std::set<Face> drawn;
        const voxel::BodyMeshes m = voxel::mesh_voxel_body(g, 1.0f, glm::vec3(0.0f));
        for (std::size_t group = 0; group < m.size(); ++group)
            for (std::size_t q = 0; q < m[group].positions.size(); q += 4) {
                const glm::vec3 n = m[group].normals[q];
                const int d = std::abs(n.x) > 0.5f ? 0 : std::abs(n.y) > 0.5f ? 1 : 2;
                const int s = n[d] > 0.0f ? 1 : -1;
                glm::vec3 lo = m[group].positions[q], hi = lo;
                for (int k = 1; k < 4; ++k) lo = glm::min(lo, m[group].positions[q + k]), hi = glm::max(hi, m[group].positions[q + k]);
                const int u = (d + 1) % 3, v = (d + 2) % 3;
                for (int i = int(lo[u]); i < int(hi[u]); ++i)
                    for (int j = int(lo[v]); j < int(hi[v]); ++j) {
                        glm::ivec3 cell;
                        cell[d] = int(lo[d]) - (s > 0 ? 1 : 0);
                        cell[u] = i;
                        cell[v] = j;
                        ASSERT_TRUE(g.inside(cell.x, cell.y, cell.z));
                        EXPECT_EQ(std::size_t(voxel::group_of(g.at(cell.x, cell.y, cell.z))), group);
                        EXPECT_TRUE(drawn.insert({g.index(cell.x, cell.y, cell.z), d, s}).second) << "a face drawn twice";
                    }
            }
        EXPECT_EQ(drawn, expected) << c.sx << "x" << c.sy << "x" << c.sz;
    }
}

// ---- grid helpers and signs ----

TEST(VoxelGrid, FillBoxClipsToTheGrid) {
    VoxelGrid g = VoxelGrid::sized(3, 3, 3);
    voxel::fill_box(g, -5, 2, -5, 10, 10, 0, 4);
    EXPECT_EQ(g.solid_count(), 3u);
    EXPECT_EQ(g.at(2, 2, 0), 4);
    voxel::fill_box(g, 2, 0, 0, 1, 2, 2, 4);  // an empty range
    EXPECT_EQ(g.solid_count(), 3u);
    const glm::ivec3 back = g.coords(g.index(2, 1, 0));
    EXPECT_EQ(back, glm::ivec3(2, 1, 0));
}

TEST(VoxelTextSign, LettersStandInFrontOfTheBacking) {
    const VoxelGrid empty = voxel::voxel_text_sign("", 16, 25);
    EXPECT_EQ(std::tie(empty.sx, empty.sy, empty.sz), std::make_tuple(1, 7, 2));
    EXPECT_EQ(empty.solid_count(), 7u);
    for (std::int32_t y = 0; y < 7; ++y) EXPECT_EQ(empty.at(0, y, 1), 25);

    EXPECT_EQ(voxel::voxel_text_sign("ab", 16, 25).cells, voxel::voxel_text_sign("AB", 16, 25).cells);
    const VoxelGrid spaced = voxel::voxel_text_sign("A B", 16, 25);
    EXPECT_EQ(spaced.sx, 13);
    for (std::int32_t x = 5; x <= 7; ++x)
        for (std::int32_t y = 1; y <= 5; ++y) EXPECT_EQ(spaced.at(x, y, 0), 0);
    for (std::string_view odd : {"?", "\xC3\xA9"}) {  // outside the font, and two bytes of one letter
        const VoxelGrid g = voxel::voxel_text_sign(odd, 16, 25);
        EXPECT_EQ(g.sx, 5);
        EXPECT_EQ(g.solid_count(), 5u * 7u);
    }

    // "L." read from the front: the L at the highest x, its upright on its left (the highest x
    // of its three), its foot along the bottom row; the full stop below and in the middle.
    const VoxelGrid l = voxel::voxel_text_sign("L.", 16, 25);
    for (std::int32_t y = 1; y <= 5; ++y) EXPECT_EQ(l.at(7, y, 0), 16);
    EXPECT_EQ(l.at(5, 1, 0), 16);
    EXPECT_EQ(l.at(5, 5, 0), 0);
    EXPECT_EQ(l.at(2, 1, 0), 16);
    EXPECT_EQ(l.at(2, 2, 0), 0);
}

// ---- carving ----

TEST(VoxelCarve, TheFoundationNeedsStrengthOneAndAHalf) {
    for (float strength : {1.0f, 1.5f}) {
        voxel::VoxelBody body;
        body.grid = grid_of(5, 3, 5, 1);
        body.anchored = true;
        std::uint64_t rng = 1;
        const auto removed = voxel::carve_segment(body, {2.5f, 0.5f, 2.5f}, {2.5f, 0.5f, 2.5f}, 1.5f, strength, rng);
        const auto at_foundation = std::count_if(removed.begin(), removed.end(), [](auto& r) { return r.y == 0; });
        EXPECT_EQ(at_foundation > 0, strength >= 1.5f) << strength;
        EXPECT_GT(removed.size(), 0u);
        EXPECT_TRUE(body.dirty);
        EXPECT_EQ(body.removed.size(), removed.size());
    }
}

// From the centre of the first cell of a row, radius 2: the cells a material always loses
// and the first one it never loses.
TEST(VoxelCarve, EachMaterialReachesItsOwnDistance) {
    const struct {
        std::uint8_t material;
        int always, never;
    } cases[] = {
        {13, 2, 3},  // glass: 1.5 R
        {1, 1, 2},   // concrete: 22 / 30 R
        {11, 2, 3},  // wood: capped at 1.4 R
        {19, 1, 2},  // gold: at least 0.6 R
    };
    for (const auto& c : cases)
        for (std::uint64_t seed = 1; seed < 20; ++seed) {
            voxel::VoxelBody body;
            body.grid = grid_of(8, 1, 1, c.material);
            std::uint64_t rng = seed;
            voxel::carve_segment(body, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 2.0f, 0.3f, rng);
            for (int x = 0; x < 8; ++x) {
                if (x < c.always) {
                    EXPECT_EQ(body.grid.at(x, 0, 0), 0) << int(c.material) << " at " << x;
                }
                if (x >= c.never) {
                    EXPECT_EQ(body.grid.at(x, 0, 0), c.material) << int(c.material) << " at " << x;
                }
            }
        }
}

TEST(VoxelCarve, NonFiniteOrFarOffSegmentsRemoveNothing) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        glm::vec3 a, b;
        float radius;
    } cases[] = {{{1, 1, 1}, {1, 1, 1}, nan}, {{1, 1, 1}, {inf, 1, 1}, 1.0f}, {{nan, 1, 1}, {1, 1, 1}, 1.0f},
                 {{1e30f, 1e30f, 1e30f}, {2e30f, 1e30f, 1e30f}, 3.0f}, {{1, 1, 1}, {1, 1, 1}, -1.0f}};
    for (const auto& c : cases) {
        voxel::VoxelBody body;
        body.grid = grid_of(3, 3, 3, 1);
        std::uint64_t rng = 1;
        EXPECT_TRUE(voxel::carve_segment(body, c.a, c.b, c.radius, 1.0f, rng).empty());
        EXPECT_EQ(body.grid.solid_count(), 27u);
    }
}

// ---- debris ----

TEST(VoxelDebris, TwentyCellsThrowEighteenPiecesAndGlassThrowsNone) {
    for (std::uint8_t material : {std::uint8_t(1), voxel::kDarkGlass}) {
        VoxelWorld w;
        const eng::Entity e = w.spawn(grid_of(20, 2, 1, material), true);
        std::vector<voxel::RemovedVoxel> removed;
        for (std::int32_t x = 0; x < 20; ++x) {
            w.body(e).grid.cells[w.body(e).grid.index(x, 1, 0)] = 0;
            removed.push_back({x, 1, 0, material});
        }
        voxel::crumble_into_debris(w.ctx, e, w.body(e), eng::GlobalTransform{}, removed, glm::vec3(0.0f), w.rng);
        w.flush();
        const bool glass = voxel::is_glass(material);
        EXPECT_EQ(w.debris.entities.size(), glass ? 0u : 18u);
        EXPECT_EQ(w.bodies_named("Shop").size(), 1u);
        ASSERT_EQ(w.effects(common::FxKind::Dust).size(), 1u);
        EXPECT_EQ(w.effects(common::FxKind::Dust)[0].count, 40u);
        EXPECT_EQ(w.effects(common::FxKind::Debris)[0].count, 20u);
        EXPECT_EQ(w.effects(common::FxKind::Glass).size(), glass ? 1u : 0u);
        if (glass) {
            EXPECT_EQ(w.effects(common::FxKind::Glass)[0].count, 60u);
        }
        const auto events = w.sent(w.events);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(std::get<common::event::Demolished>(events[0]).blocks, 20u);
        if (!glass) {
            const eng::Entity piece = w.debris.entities.front();
            EXPECT_EQ(w.world.get<eng::Name>(piece)->text, "Debris");
            EXPECT_NEAR(w.world.get<eng::Mass>(piece)->value, 60.0f * 0.92f * 0.92f * 0.92f, 1e-3f);
            EXPECT_EQ(w.world.get<common::Grabbable>(piece)->name, "rubble");
        }
    }
}

TEST(VoxelDebris, OnlyTheFirstGasTankQueuesABlast) {
    VoxelWorld w;
    const eng::Entity e = w.spawn(grid_of(3, 2, 1, voxel::kGasTank), true);
    std::vector<voxel::RemovedVoxel> removed;
    for (std::int32_t x : {2, 0}) {
        w.body(e).grid.cells[w.body(e).grid.index(x, 1, 0)] = 0;
        removed.push_back({x, 1, 0, voxel::kGasTank});
    }
    voxel::crumble_into_debris(w.ctx, e, w.body(e), eng::GlobalTransform{}, removed, glm::vec3(0.0f), w.rng);
    const std::vector<voxel::Blast> blasts = w.blasts.take();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].at, glm::vec3(2.5f, 1.5f, 0.5f));
    EXPECT_EQ(blasts[0].radius, 7.0f);
}

TEST(VoxelDebris, TheBlastQueueHoldsEight) {
    voxel::PendingBlasts blasts;
    for (int k = 0; k < 9; ++k) voxel::queue_gas_tank_blast(blasts, glm::vec3(float(k)));
    const std::vector<voxel::Blast> taken = blasts.take();
    ASSERT_EQ(taken.size(), 8u);
    EXPECT_EQ(taken.back().at, glm::vec3(7.0f));
    EXPECT_TRUE(blasts.take().empty());
}

// ---- splitting ----

// A one-cell column cut at layer 1: what stands above falls as rubble or as one chunk.
TEST(VoxelSplit, WhatACutColumnHeldFallsAsRubbleOrAChunk) {
    for (std::int32_t above : {5, 6}) {
        VoxelWorld w;
        const eng::Entity e = w.spawn(grid_of(1, 2 + above, 1, 1), true);
        w.split(e, {{0, 1, 0}}, glm::vec3(10.0f, 0.0f, 0.0f));
        const std::vector<eng::Entity> chunks = w.bodies_named("Shop (chunk)");
        if (above <= 5) {
            EXPECT_TRUE(chunks.empty());
            ASSERT_EQ(w.debris.entities.size(), std::size_t(above));
            EXPECT_EQ(w.world.get<eng::Mass>(w.debris.entities[0])->value, 40.0f);
            EXPECT_EQ(w.world.get<eng::Name>(w.debris.entities[0]), nullptr);
        } else {
            EXPECT_TRUE(w.debris.entities.empty());
            ASSERT_EQ(chunks.size(), 1u);
            const voxel::VoxelBody& chunk = w.body(chunks[0]);
            EXPECT_FALSE(chunk.anchored);
            EXPECT_EQ(chunk.structure_id, -1);
            EXPECT_EQ(chunk.grid.sy, above);
            EXPECT_EQ(w.world.get<eng::LinearVelocity>(chunks[0])->value, glm::vec3(1.5f, 0.0f, 0.0f));
            EXPECT_EQ(w.world.get<eng::Transform>(chunks[0])->translation, glm::vec3(0.0f, 2.0f, 0.0f));
            EXPECT_EQ(w.world.get<common::Lifetime>(chunks[0])->secs, 90.0f);
        }
        EXPECT_EQ(w.body(e).grid.solid_count(), 1u);
        // The saved record holds the cells that fell (the cut one is the caller's to add).
        EXPECT_EQ(w.edits.structures.at(3).size(), std::size_t(above));
    }
}

TEST(VoxelSplit, ALooseBodyCutInHalvesKeepsTheLaterHalf) {
    VoxelWorld w;
    const eng::Entity e = w.spawn(grid_of(5, 1, 1, 1), false, "Boulder", 2, -1);
    w.body(e).grid.cells[3] = w.body(e).grid.cells[4] = 2;
    w.split(e, {{2, 0, 0}});
    const VoxelGrid& g = w.body(e).grid;
    EXPECT_EQ(g.cells, (std::vector<std::uint8_t>{0, 0, 0, 2, 2}));
    EXPECT_EQ(w.debris.entities.size(), 2u);
    EXPECT_NEAR(w.world.get<eng::Mass>(e)->value, std::max(20.0f, 90.0f * 2.0f), 1e-3f);
}

TEST(VoxelSplit, AnEmptiedBuildingStaysButAnEmptiedSignOrPropGoes) {
    const struct {
        const char* name;
        std::uint8_t kind;
        bool stays;
    } cases[] = {{"Shop", 0, true}, {"Sign", 0, false}, {"Bench", 2, false}};
    for (const auto& c : cases) {
        VoxelWorld w;
        const eng::Entity e = w.spawn(grid_of(1, 2, 1, 1), true, c.name, c.kind);
        w.body(e).grid.cells[0] = 0;
        w.split(e, {{0, 1, 0}});
        EXPECT_EQ(w.world.alive(e), c.stays) << c.name;
        if (c.stays) {
            EXPECT_EQ(w.world.get<eng::Collider>(e), nullptr);
            EXPECT_TRUE(w.body(e).dirty);
        }
    }
}

// A piece must reach the ground or be small enough to search: past 90,000 cells it counts
// as grounded and stays.
TEST(VoxelSplit, AHugeFloatingPieceCountsAsGrounded) {
    for (std::int32_t side : {10, 100}) {
        VoxelWorld w;
        VoxelGrid g = grid_of(side, 11, side, 1);
        for (std::int32_t z = 0; z < side; ++z)
            for (std::int32_t x = 0; x < side; ++x)
                if (x || z) g.cells[g.index(x, 0, z)] = 0;
        const eng::Entity e = w.spawn(std::move(g), true);
        w.split(e, {{0, 1, 0}});
        EXPECT_EQ(w.bodies_named("Shop (chunk)").size(), side == 10 ? 1u : 0u) << side;
    }
}

// ---- the fast paths against a plain cell-by-cell walk ----

// The mesher one cell at a time, as plainly as it can be written.
voxel::BodyMeshes plain_mesh(const VoxelGrid& g, float size, glm::vec3 offset) {
    voxel::BodyMeshes out;
    const std::array<std::int32_t, 3> dims{g.sx, g.sy, g.sz};
    for (int d = 0; d < 3; ++d)
        for (int s : {-1, 1}) {
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            const std::int32_t nu = dims[u], nv = dims[v];
            std::vector<std::uint8_t> mask(std::size_t(nu) * std::size_t(nv));
            for (std::int32_t c = 0; c < dims[d]; ++c) {
                for (std::int32_t j = 0; j < nv; ++j)
                    for (std::int32_t i = 0; i < nu; ++i) {
                        glm::ivec3 p{0};
                        p[d] = c, p[u] = i, p[v] = j;
                        glm::ivec3 q = p;
                        q[d] += s;
                        const std::uint8_t a = g.at(p.x, p.y, p.z), b = g.at(q.x, q.y, q.z);
                        std::uint8_t e = 0;
                        if (a != 0 && (b == 0 || (voxel::is_glass(b) && !voxel::is_glass(a)))) e = a;
                        mask[std::size_t(i + nu * j)] = e;
                    }
                for (std::int32_t j = 0; j < nv; ++j)
                    for (std::int32_t i = 0; i < nu;) {
                        const std::uint8_t e = mask[std::size_t(i + nu * j)];
                        if (e == 0) {
                            ++i;
                            continue;
                        }
                        std::int32_t w = 1, h = 1;
                        while (i + w < nu && mask[std::size_t(i + w + nu * j)] == e) ++w;
                        for (bool row = true; row && j + h < nv;) {
                            for (std::int32_t k = 0; k < w && row; ++k) row = mask[std::size_t(i + k + nu * (j + h))] == e;
                            if (row) ++h;
                        }
                        for (std::int32_t jj = 0; jj < h; ++jj)
                            for (std::int32_t k = 0; k < w; ++k) mask[std::size_t(i + k + nu * (j + jj))] = 0;
                        meshgen::MeshBuilder& mb = out[std::size_t(voxel::group_of(e))];
                        const auto first = std::uint32_t(mb.positions.size());
                        glm::vec3 corners[4];
                        for (glm::vec3& k : corners) k[d] = float(s > 0 ? c + 1 : c);
                        corners[0][u] = float(i), corners[0][v] = float(j);
                        corners[1][u] = float(i + w), corners[1][v] = float(j);
                        corners[2][u] = float(i + w), corners[2][v] = float(j + h);
                        corners[3][u] = float(i), corners[3][v] = float(j + h);
                        glm::vec3 normal{0.0f};
                        normal[d] = float(s);
                        for (const glm::vec3& k : corners) {
                            float shade = (d == 1 && s < 0) ? 0.72f : 1.0f;
                            if (voxel::group_of(e) == voxel::Group::Main)
                                shade *= 0.8f + 0.2f * std::clamp(k.y / float(std::max(1, g.sy)), 0.0f, 1.0f);
                            mb.positions.push_back(offset + size * k);
                            mb.normals.push_back(normal);
                            mb.colours.push_back(glm::vec4(glm::vec3(voxel::palette_colour(e)) * shade, 1.0f));
                        }
                        for (std::uint32_t k : s > 0 ? std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 3}
                                                     : std::array<std::uint32_t, 6>{0, 3, 2, 0, 2, 1})
                            mb.indices.push_back(first + k);
                        i += w;
                    }
            }
        }
    return out;
}

std::vector<std::array<std::int32_t, 6>> plain_boxes(const VoxelGrid& g) {
    std::vector<std::uint8_t> covered(g.cells.size(), 0);
    const auto open = [&](std::int32_t x, std::int32_t y, std::int32_t z) {
        return g.cells[g.index(x, y, z)] != 0 && !covered[g.index(x, y, z)];
    };
    std::vector<std::array<std::int32_t, 6>> boxes;
    for (std::int32_t y = 0; y < g.sy; ++y)
        for (std::int32_t z = 0; z < g.sz; ++z)
            for (std::int32_t x = 0; x < g.sx; ++x) {
                if (!open(x, y, z)) continue;
                std::int32_t lx = 1, lz = 1, ly = 1;
                while (x + lx < g.sx && open(x + lx, y, z)) ++lx;
                for (bool row = true; row && z + lz < g.sz;) {
                    for (std::int32_t k = 0; k < lx && row; ++k) row = open(x + k, y, z + lz);
                    if (row) ++lz;
                }
                for (bool layer = true; layer && y + ly < g.sy;) {
                    for (std::int32_t c = 0; c < lz && layer; ++c)
                        for (std::int32_t k = 0; k < lx && layer; ++k) layer = open(x + k, y + ly, z + c);
                    if (layer) ++ly;
                }
                for (std::int32_t a = 0; a < ly; ++a)
                    for (std::int32_t c = 0; c < lz; ++c)
                        for (std::int32_t k = 0; k < lx; ++k) covered[g.index(x + k, y + a, z + c)] = 1;
                boxes.push_back({x, y, z, lx, ly, lz});
            }
    return boxes;
}

// Random grids wider than one 64-cell word, hollow ones, and ones big enough to mesh on threads.
std::vector<VoxelGrid> odd_grids() {
    const struct {
        std::int32_t sx, sy, sz;
        std::uint64_t seed;
        int solid_in_8;
    } cases[] = {{1, 1, 1, 1, 8}, {63, 3, 2, 2, 5}, {64, 4, 3, 3, 6}, {65, 3, 4, 4, 6}, {130, 5, 3, 5, 7},
                 {9, 70, 7, 6, 4}, {40, 20, 30, 7, 7}, {70, 9, 40, 8, 2}};
    constexpr std::uint8_t kSolid[] = {1, 1, 1, 2, 13, 14, 16, 38, 200};
    std::vector<VoxelGrid> out;
    for (const auto& c : cases) {
        std::uint64_t rng = c.seed;
        VoxelGrid g = VoxelGrid::sized(c.sx, c.sy, c.sz);
        for (std::uint8_t& cell : g.cells)
            if (int(voxel::next_draw(rng) % 8) < c.solid_in_8) cell = kSolid[voxel::next_draw(rng) % std::size(kSolid)];
        out.push_back(std::move(g));
    }
    return out;
}

TEST(VoxelMesh, BitRowsGiveTheSameQuadsAndBoxesAsACellByCellWalk) {
    for (const VoxelGrid& g : odd_grids()) {
        const glm::vec3 offset{-3.5f, 1.25f, 0.5f};
        const voxel::BodyMeshes fast = voxel::mesh_voxel_body(g, 0.4f, offset), plain = plain_mesh(g, 0.4f, offset);
        for (std::size_t group = 0; group < fast.size(); ++group) {
            EXPECT_EQ(fast[group].positions, plain[group].positions) << g.sx << " × " << g.sy << " × " << g.sz;
            EXPECT_EQ(fast[group].normals, plain[group].normals);
            EXPECT_EQ(fast[group].colours, plain[group].colours);
            EXPECT_EQ(fast[group].indices, plain[group].indices);
        }
        std::vector<std::array<std::int32_t, 6>> boxes;
        for (const voxel::CellBox& b : voxel::collider_boxes(g)) boxes.push_back({b.x, b.y, b.z, b.lx, b.ly, b.lz});
        EXPECT_EQ(boxes, plain_boxes(g)) << g.sx << " × " << g.sy << " × " << g.sz;
    }
}

// The grounding search with a heap, lowest (layer, index) first: the cells that fall, in order.
std::vector<std::uint32_t> plain_fall(const VoxelGrid& g, const std::vector<glm::ivec3>& cut) {
    enum : std::uint8_t { Unseen, Grounded, Open, Floating };
    std::vector<std::uint8_t> mark(g.cells.size(), Unseen);
    std::vector<std::uint32_t> fallen;
    const glm::ivec3 sides[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::ivec3& c : cut)
        for (const glm::ivec3& side : sides) {
            const glm::ivec3 start = c + side;
            if (!g.inside(start.x, start.y, start.z) || !g.at(start.x, start.y, start.z)) continue;
            if (mark[g.index(start.x, start.y, start.z)] != Unseen) continue;
            using Key = std::pair<std::int32_t, std::size_t>;
            std::priority_queue<Key, std::vector<Key>, std::greater<Key>> open;
            std::vector<std::size_t> visited{g.index(start.x, start.y, start.z)};
            mark[visited[0]] = Open;
            open.push({start.y, visited[0]});
            bool grounded = false;
            while (!open.empty() && !grounded && !(grounded = visited.size() >= 90001)) {
                const glm::ivec3 p = g.coords(open.top().second);
                open.pop();
                if ((grounded = p.y == 0)) break;
                for (const glm::ivec3& s : sides) {
                    const glm::ivec3 q = p + s;
                    if (!g.inside(q.x, q.y, q.z) || !g.at(q.x, q.y, q.z)) continue;
                    const std::size_t qi = g.index(q.x, q.y, q.z);
                    if ((grounded = mark[qi] == Grounded)) break;
                    if (mark[qi] == Unseen) {
                        mark[qi] = Open;
                        visited.push_back(qi);
                        open.push({q.y, qi});
                    }
                }
            }
            for (std::size_t i : visited) mark[i] = grounded ? Grounded : Floating;
            if (!grounded)
                for (std::size_t i : visited) fallen.push_back(std::uint32_t(i));
        }
    return fallen;
}

TEST(VoxelSplit, TheLayeredSearchLetsGoOfTheSameCellsInTheSameOrderAsAHeap) {
    // A lattice of thin struts over wide grids, cut in a few places: pieces of every size
    // hang on by a cell or come loose; the same grids again reuse the kept search memory.
    for (int round = 0; round < 2; ++round)
        for (const auto& [sx, sy, sz, seed] : {std::array<std::int32_t, 4>{12, 14, 9, 1}, {70, 8, 5, 2}, {33, 30, 3, 3}}) {
            std::uint64_t rng = std::uint64_t(seed);
            VoxelGrid g = VoxelGrid::sized(sx, sy, sz);
            for (std::size_t i = 0; i < g.cells.size(); ++i)
                if (voxel::next_draw(rng) % 8 < 3) g.cells[i] = 1;
            std::vector<glm::ivec3> cut;
            for (int k = 0; k < 6; ++k) {
                const glm::ivec3 c{std::int32_t(voxel::next_draw(rng) % std::uint64_t(sx)),
                                   1 + std::int32_t(voxel::next_draw(rng) % std::uint64_t(sy - 1)),
                                   std::int32_t(voxel::next_draw(rng) % std::uint64_t(sz))};
                g.cells[g.index(c.x, c.y, c.z)] = 0;
                cut.push_back(c);
            }
            const std::vector<std::uint32_t> expected = plain_fall(g, cut);
            VoxelWorld w;
            const eng::Entity e = w.spawn(g, true, "Shop", 0, -1);
            w.split(e, cut);
            EXPECT_EQ(w.body(e).removed, expected) << sx << " × " << sy << " × " << sz;
            EXPECT_FALSE(expected.empty());
        }
}

}  // namespace
