// Carving, debris, and letting go of what no longer holds on.
#include <algorithm>
#include <cmath>
#include <limits>
#include <bit>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "engine/ecs.h"
#include "voxel/helpers.h"
#include "voxel/scratch.h"
#include "voxel/voxel.h"

namespace voxel {
namespace {

constexpr std::size_t kMaxDebrisPerHit = 18;
constexpr std::size_t kMaxRubbleCells = 5;
constexpr std::size_t kGroundedSearch = 90001;  // visited cells at which a piece counts as grounded
constexpr float kRubbleMass = 40.0f;

// Saturating float → int: NaN gives 0.
std::int32_t to_cell(float v) {
    if (!(v == v)) return 0;
    if (v <= float(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

glm::vec3 random_direction(std::uint64_t& rng) {
    for (;;) {
        const float x = 2.0f * unit_draw(rng) - 1.0f;
        const float y = 2.0f * unit_draw(rng) - 1.0f;
        const float z = 2.0f * unit_draw(rng) - 1.0f;
        const glm::vec3 d{x, y, z};
        const float l2 = glm::dot(d, d);
        if (l2 > 0.0001f && l2 <= 1.0f) return d / std::sqrt(l2);
    }
}

glm::vec3 cell_centre(const VoxelBody& body, const eng::GlobalTransform& world, glm::ivec3 c) {
    return world.transform_point(body.offset + body.voxel_size * (glm::vec3(c) + 0.5f));
}

void spawn_cube(DamageContext& ctx, glm::vec3 at, glm::quat rotation, float voxel_size, std::uint8_t material,
                float mass, glm::vec3 velocity, glm::vec3 spin, bool named) {
    const float c = 0.92f * voxel_size;
    // Entry 0 is the magenta of a number outside the palette.
    const std::size_t m = material < ctx.materials.palette.size() ? material : 0;
    eng::EntityCommands cube = ctx.commands.spawn(
        eng::Mesh3d{ctx.materials.cube}, eng::MeshMaterial3d<eng::StandardMaterial>{ctx.materials.palette[m]},
        eng::Transform{at, rotation, glm::vec3(c)}, eng::Visibility{}, eng::RigidBody::Dynamic,
        eng::Collider::cuboid(1.0f, 1.0f, 1.0f), eng::Mass{mass}, eng::LinearVelocity{velocity},
        eng::AngularVelocity{spin}, eng::CollisionLayers{kLooseLayer, 0xFFFFFFFFu},
        common::Lifetime{60.0f, 1.5f, glm::vec3(1.0f), false}, common::Grabbable{"rubble"});
    if (named) cube.insert(eng::Name{"Debris"});
    ctx.debris.entities.push_back(cube.id());
}

common::GameEvent demolished(std::uint32_t blocks, glm::vec3 at, std::uint8_t kind) {
    return common::event::Demolished{blocks, at, kind, kind != 0};
}

// Cells that let go together, in the order they were found, with where each stands.
struct Piece {
    std::vector<std::size_t> cells;
    std::vector<glm::ivec3> at;
    glm::ivec3 lo{std::numeric_limits<std::int32_t>::max()};
    glm::ivec3 hi{std::numeric_limits<std::int32_t>::min()};

    void add(std::size_t i, glm::ivec3 p) {
        cells.push_back(i);
        at.push_back(p);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
};

// The open cells of a grounding search at one bit each, handed out lowest layer first and
// by index within a layer: the order of a heap of (layer, index), without the heap.
class LayerQueue {
public:
    void reset(std::size_t layers, std::size_t layer_cells) {
        words_ = (layer_cells + 63) / 64;
        if (bits_.size() != layers * words_) bits_.assign(layers * words_, 0);
        count_.assign(layers, 0);
        first_.assign(layers, words_);
        low_ = layers;
        high_ = 0;
        size_ = 0;
    }
    bool empty() const { return size_ == 0; }
    void push(std::size_t y, std::size_t offset) {
        bits_[y * words_ + offset / 64] |= std::uint64_t(1) << (offset & 63);
        ++count_[y];
        first_[y] = std::min(first_[y], offset / 64);
        low_ = std::min(low_, y);
        high_ = std::max(high_, y);
        ++size_;
    }
    // The lowest open cell: its layer and its offset within the layer.
    std::pair<std::size_t, std::size_t> pop() {
        while (count_[low_] == 0) ++low_;
        std::size_t& w = first_[low_];
        std::uint64_t* row = bits_.data() + low_ * words_;
        while (row[w] == 0) ++w;
        const std::size_t offset = w * 64 + std::size_t(std::countr_zero(row[w]));
        row[w] &= row[w] - 1;
        --count_[low_];
        --size_;
        return {low_, offset};
    }
    // Drops what a search left open, so the bits are clear for the next one.
    void clear() {
        for (std::size_t y = low_; y <= high_ && y < count_.size(); ++y) {
            if (count_[y] != 0)
                std::fill(bits_.begin() + std::ptrdiff_t(y * words_ + first_[y]),
                          bits_.begin() + std::ptrdiff_t((y + 1) * words_), 0);
            count_[y] = 0;
            first_[y] = words_;
        }
        low_ = count_.size();
        high_ = 0;
        size_ = 0;
    }

private:
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> count_;
    std::vector<std::size_t> first_;  // no open cell below this word of the layer
    std::size_t words_ = 0, low_ = 0, high_ = 0, size_ = 0;
};

// The search's working memory, kept between removals: on a busy machine fresh pages cost
// more than the search.
struct SearchScratch {
    std::vector<std::uint8_t> mark;
    LayerQueue open;
    std::vector<Piece> pieces;  // the first `found` are what lets go; the next one is the search's
    std::size_t found = 0;
};

ScratchPool<SearchScratch>& search_scratch() {
    static ScratchPool<SearchScratch> pool;
    return pool;
}

// The floating pieces among the cells next to the emptied ones of an anchored body: each
// search heads for the ground lowest cell first and gives up as grounded when it grows huge.
void cut_off_pieces(const VoxelGrid& g, const glm::ivec3* cells, std::size_t count, SearchScratch& scratch) {
    enum : std::uint8_t { Unseen = 0, Grounded = 1, Open = 2, Floating = 3 };
    std::vector<std::uint8_t>& mark = scratch.mark;
    mark.assign(g.cells.size(), Unseen);
    LayerQueue& open = scratch.open;
    const std::size_t sx = std::size_t(g.sx), layer = sx * std::size_t(g.sz);
    open.reset(std::size_t(g.sy), layer);
    scratch.found = 0;
    static constexpr glm::ivec3 kSides[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::size_t r = 0; r < count; ++r)
        for (const glm::ivec3& side : kSides) {
            const glm::ivec3 start = cells[r] + side;
            if (!g.inside(start.x, start.y, start.z)) continue;
            const std::size_t si = g.index(start.x, start.y, start.z);
            if (g.cells[si] == 0 || mark[si] != Unseen) continue;
            if (scratch.pieces.size() <= scratch.found) scratch.pieces.emplace_back();
            Piece& visited = scratch.pieces[scratch.found];
            visited.cells.clear();
            visited.at.clear();
            visited.lo = glm::ivec3(std::numeric_limits<std::int32_t>::max());
            visited.hi = glm::ivec3(std::numeric_limits<std::int32_t>::min());
            mark[si] = Open;
            visited.add(si, start);
            open.push(std::size_t(start.y), si - std::size_t(start.y) * layer);
            bool grounded = false;
            while (!open.empty() && !grounded) {
                if (visited.cells.size() >= kGroundedSearch) {
                    grounded = true;
                    break;
                }
                const auto [y, offset] = open.pop();
                const glm::ivec3 p{std::int32_t(offset % sx), std::int32_t(y), std::int32_t(offset / sx)};
                if (p.y == 0) {
                    grounded = true;
                    break;
                }
                for (const glm::ivec3& s : kSides) {
                    const glm::ivec3 q = p + s;
                    if (!g.inside(q.x, q.y, q.z)) continue;
                    const std::size_t qi = g.index(q.x, q.y, q.z);
                    if (g.cells[qi] == 0) continue;
                    if (mark[qi] == Grounded) {
                        grounded = true;
                        break;
                    }
                    if (mark[qi] == Unseen) {
                        mark[qi] = Open;
                        visited.add(qi, q);
                        open.push(std::size_t(q.y), qi - std::size_t(q.y) * layer);
                    }
                }
            }
            open.clear();
            for (std::size_t i : visited.cells) mark[i] = grounded ? Grounded : Floating;
            if (!grounded) ++scratch.found;
        }
}

// 6-connected components in cell-index order; a loose body keeps its largest (the last of
// equal ones), an anchored one whatever touches layer 0.
std::vector<Piece> components_to_drop(const VoxelGrid& g, bool anchored) {
    std::vector<std::uint8_t> seen(g.cells.size(), 0);
    std::vector<Piece> comps;
    std::vector<bool> grounded;
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
        if (g.cells[i] == 0 || seen[i]) continue;
        Piece comp;
        comp.add(i, g.coords(i));
        seen[i] = 1;
        bool ground = false;
        for (std::size_t k = 0; k < comp.cells.size(); ++k) {
            const glm::ivec3 p = comp.at[k];
            if (p.y == 0) ground = true;
            static constexpr glm::ivec3 kSides[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            for (const glm::ivec3& s : kSides) {
                const glm::ivec3 q = p + s;
                if (!g.inside(q.x, q.y, q.z)) continue;
                const std::size_t qi = g.index(q.x, q.y, q.z);
                if (g.cells[qi] != 0 && !seen[qi]) {
                    seen[qi] = 1;
                    comp.add(qi, q);
                }
            }
        }
        comps.push_back(std::move(comp));
        grounded.push_back(ground);
    }
    std::vector<Piece> out;
    if (anchored) {
        for (std::size_t k = 0; k < comps.size(); ++k)
            if (!grounded[k]) out.push_back(std::move(comps[k]));
        return out;
    }
    std::size_t keep = 0;
    for (std::size_t k = 1; k < comps.size(); ++k)
        if (comps[k].cells.size() >= comps[keep].cells.size()) keep = k;
    for (std::size_t k = 0; k < comps.size(); ++k)
        if (k != keep) out.push_back(std::move(comps[k]));
    return out;
}

}  // namespace

std::vector<RemovedVoxel> carve_segment(VoxelBody& body, glm::vec3 a, glm::vec3 b, float radius, float strength,
                                        std::uint64_t& rng) {
    std::vector<RemovedVoxel> out;
    VoxelGrid& g = body.grid;
    const float s = body.voxel_size;
    if (!finite(a) || !finite(b) || !std::isfinite(radius) || !(s > 0.0f)) return out;
    const glm::vec3 A = (a - body.offset) / s, B = (b - body.offset) / s;
    const float R = radius / s, pad = R + 1.0f;
    const glm::vec3 lo = glm::min(A, B) - pad, hi = glm::max(A, B) + pad;
    const std::int32_t y0 = std::max(0, to_cell(std::floor(lo.y))), y1 = std::min(g.sy - 1, to_cell(std::ceil(hi.y)));
    const std::int32_t z0 = std::max(0, to_cell(std::floor(lo.z))), z1 = std::min(g.sz - 1, to_cell(std::ceil(hi.z)));
    const std::int32_t x0 = std::max(0, to_cell(std::floor(lo.x))), x1 = std::min(g.sx - 1, to_cell(std::ceil(hi.x)));
    const float chance = std::clamp(strength, 0.3f, 1.0f);
    const glm::vec3 ab = B - A;
    const float L = glm::dot(ab, ab);
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t z = z0; z <= z1; ++z)
            for (std::int32_t x = x0; x <= x1; ++x) {
                const std::size_t i = g.index(x, y, z);
                const std::uint8_t m = g.cells[i];
                if (m == 0) continue;
                const glm::vec3 P = glm::vec3(float(x), float(y), float(z)) + 0.5f;
                const float t = L > 0.000001f ? std::clamp(glm::dot(P - A, ab) / L, 0.0f, 1.0f) : 0.0f;
                const float d = glm::length(P - (A + t * ab));
                const float k = is_glass(m) ? 1.5f : std::clamp(22.0f / material_strength(m), 0.6f, 1.4f);
                const float e = k * R;
                if (d >= e) continue;
                if (d >= 0.6f * e && !(chance > unit_draw(rng))) continue;
                if (y == 0 && body.anchored && strength < 1.5f) continue;
                g.cells[i] = 0;
                body.removed.push_back(std::uint32_t(i));
                out.push_back(RemovedVoxel{x, y, z, m});
            }
    if (!out.empty()) body.dirty = true;
    return out;
}

void crumble_into_debris(DamageContext& ctx, eng::Entity entity, VoxelBody& body, const eng::GlobalTransform& world,
                         std::vector<RemovedVoxel> removed, glm::vec3 velocity, std::uint64_t& rng) {
    if (removed.empty()) return;
    const float s = body.voxel_size;
    const float c = 0.92f * s;
    const glm::quat rotation = world.decompose().rotation;
    glm::vec3 sum{0.0f};
    std::uint32_t glass = 0;
    std::optional<glm::vec3> tank;
    std::vector<glm::ivec3> cells;
    cells.reserve(removed.size());
    for (std::size_t i = 0; i < removed.size(); ++i) {
        const RemovedVoxel& r = removed[i];
        const glm::ivec3 cell{r.x, r.y, r.z};
        cells.push_back(cell);
        const glm::vec3 p = cell_centre(body, world, cell);
        sum += p;
        if (r.material == kGasTank && !tank) tank = p;
        if (is_glass(r.material)) {
            ++glass;
            continue;
        }
        if (i >= kMaxDebrisPerHit) continue;
        const float f = 0.3f + 0.5f * unit_draw(rng);
        const glm::vec3 d1 = random_direction(rng);
        const glm::vec3 d2 = random_direction(rng);
        spawn_cube(ctx, p, rotation, s, r.material, std::max(4.0f, 60.0f * c * c * c),
                   velocity * f + 3.0f * d1 + glm::vec3(0.0f, 2.0f, 0.0f), 5.0f * d2, true);
    }
    const auto n = std::uint32_t(removed.size());
    const glm::vec3 centroid = sum / float(n);
    if (glass > 0) {
        ctx.fx.write(common::SpawnFx{centroid, velocity * 0.4f, std::min(4 * glass, 60u), 1.0f, common::FxKind::Glass});
        ctx.sounds.write(common::PlaySfx{centroid, 0.7f, 1.0f, common::Sfx::Shatter});
    }
    ctx.fx.write(common::SpawnFx{centroid, glm::vec3(0.0f), std::min(2 * n, 40u), 1.5f * s, common::FxKind::Dust});
    ctx.fx.write(common::SpawnFx{centroid, velocity * 0.3f, std::min(n, 30u), s, common::FxKind::Debris});
    ctx.events.write(demolished(n, centroid, body.kind));
    if (tank) queue_gas_tank_blast(ctx.blasts, *tank);
    remove_and_split(ctx, entity, body, world, velocity, centroid, cells.data(), cells.size());
}

void remove_and_split(DamageContext& ctx, eng::Entity entity, VoxelBody& body, const eng::GlobalTransform& world,
                      glm::vec3 velocity, glm::vec3 impact_position, const glm::ivec3* cells, std::size_t count) {
    VoxelGrid& g = body.grid;
    const float s = body.voxel_size;
    std::unique_ptr<SearchScratch> scratch = search_scratch().take();
    if (body.anchored && count > 0) {
        cut_off_pieces(g, cells, count, *scratch);
    } else {
        scratch->pieces = components_to_drop(g, body.anchored);
        scratch->found = scratch->pieces.size();
    }
    const std::span<const Piece> pieces(scratch->pieces.data(), scratch->found);
    const eng::Transform frame = world.decompose();
    std::size_t total = 0;
    for (const Piece& piece : pieces) {
        const glm::ivec3 lo = piece.lo, hi = piece.hi;
        VoxelGrid part = VoxelGrid::sized(hi.x - lo.x + 1, hi.y - lo.y + 1, hi.z - lo.z + 1);
        for (std::size_t k = 0; k < piece.cells.size(); ++k) {
            const std::size_t i = piece.cells[k];
            const glm::ivec3 p = piece.at[k] - lo;
            part.cells[part.index(p.x, p.y, p.z)] = g.cells[i];
            g.cells[i] = 0;
            body.removed.push_back(std::uint32_t(i));
        }
        total += piece.cells.size();
        if (piece.cells.size() <= kMaxRubbleCells) {
            for (std::int32_t x = 0; x < part.sx; ++x)
                for (std::int32_t y = 0; y < part.sy; ++y)
                    for (std::int32_t z = 0; z < part.sz; ++z) {
                        const std::uint8_t m = part.cells[part.index(x, y, z)];
                        if (m == 0) continue;
                        spawn_cube(ctx, cell_centre(body, world, lo + glm::ivec3(x, y, z)), frame.rotation, s, m,
                                   kRubbleMass, glm::vec3(0.0f), glm::vec3(0.0f), false);
                    }
            continue;
        }
        const glm::vec3 corner = world.transform_point(body.offset + s * glm::vec3(lo));
        spawn_voxel_body(ctx.commands, ctx.meshes, ctx.materials, std::move(part), s, glm::vec3(0.0f),
                         eng::Transform{corner, frame.rotation, glm::vec3(1.0f)}, body.kind, false, -1,
                         body.name + " (chunk)", velocity * 0.15f, {});
    }
    if (total > 20) {
        ctx.sounds.write(common::PlaySfx{impact_position, 1.2f, 0.6f, common::Sfx::BigCrash});
        ctx.events.write(demolished(std::uint32_t(total / 2), impact_position, body.kind));
    }
    search_scratch().give(std::move(scratch));
    // Event objects (a meteor's rock) and the other realities' bodies are made afresh every run:
    // never saved, or a mined rock would leave an entry behind for the next meteor of its id.
    if (body.anchored && body.structure_id != -1 && body.kind != 1 && body.kind != 3)
        ctx.edits.structures[std::uint32_t(body.structure_id)] = body.removed;

    const std::size_t left = g.solid_count();
    if (left > 0) {
        if (std::optional<eng::Collider> collider = body_collider(g, s, body.offset))
            ctx.commands.entity(entity).insert(std::move(*collider));
        if (!body.anchored) ctx.commands.entity(entity).insert(eng::Mass{std::max(20.0f, 90.0f * float(left) * s * s * s)});
        body.dirty = true;
    } else if (regular_building(body)) {
        // An emptied building stays for its renovation; its meshes go on the next refresh.
        ctx.commands.entity(entity).remove<eng::Collider>();
        body.dirty = true;
    } else {
        body.dirty = false;
        ctx.commands.entity(entity).despawn();
    }
}

bool PendingBlasts::push(Blast blast) const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->blasts.size() >= kMaxPendingBlasts) return false;
    shared_->blasts.push_back(blast);
    return true;
}

std::vector<Blast> PendingBlasts::take() const {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->blasts, {});
}

void queue_gas_tank_blast(const PendingBlasts& blasts, glm::vec3 position) { blasts.push(Blast{position, kGasTankRadius}); }

void drain_debris_queue(eng::ResMut<DebrisQueue> queue, eng::Commands commands) {
    if (queue.read().entities.size() <= kMaxDebris) return;
    std::deque<eng::Entity>& q = queue->entities;
    while (q.size() > kMaxDebris) {
        const eng::Entity e = q.front();
        q.pop_front();
        // Its lifetime may have taken it already.
        commands.queue([e](eng::World& w) {
            if (w.alive(e)) w.despawn(e);
        });
    }
}

}  // namespace voxel
