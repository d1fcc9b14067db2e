#include "support/hash.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "engine/transform.h"

namespace test {
namespace {

using namespace worldgen;

// How many fields an aggregate has: the most initialisers its braces take.
struct AnyField {
    template <typename T>
    operator T() const;
};
template <typename T, std::size_t... I>
constexpr bool braces_take(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyField{})...}; };
}
template <typename T, std::size_t N = 0>
constexpr std::size_t field_count() {
    if constexpr (braces_take<T>(std::make_index_sequence<N + 1>{}))
        return field_count<T, N + 1>();
    else
        return N;
}

// A failing field count means a field was added or removed: hash it below, then update the count.
static_assert(field_count<Town>() == 8);
void hash(Fnv& h, const Town& t) {
    h.s(t.name), h.v2(t.centre), h.f(t.radius), h.f(t.base_height), h.f(t.angle), h.u(t.kind), h.u(t.culture),
        h.u(t.ground_style);
}

static_assert(field_count<Road>() == 6);
void hash(Fnv& h, const Road& r) {
    h.u(r.points.size());
    for (const glm::vec3& p : r.points) h.v3(p);
    h.u(r.lengths.size());
    for (const float x : r.lengths) h.f(x);
    h.i(r.from), h.i(r.to), h.f(r.half_width), h.u(r.has_pavement);
}

static_assert(field_count<Lot>() == 5);
void hash(Fnv& h, const Lot& x) { h.v2(x.centre), h.v2(x.size), h.i(x.town), h.f(x.angle), h.u(x.kind); }

static_assert(field_count<Place>() == 3);
void hash(Fnv& h, const Place& p) { h.s(p.name), h.v2(p.position), h.u(p.kind); }

static_assert(field_count<Islet>() == 8);
void hash(Fnv& h, const Islet& i) {
    h.u(i.ring_road.has_value()), h.u(i.ring_road.value_or(0)), h.v2(i.centre), h.v2(i.bridge_start), h.v2(i.landing),
        h.u(i.bridge_road), h.f(i.radius), h.f(i.base_height), h.u(i.kind);
}

static_assert(field_count<Tunnel>() == 4);
void hash(Fnv& h, const Tunnel& t) { h.v3(t.start), h.v3(t.end), h.f(t.half_width), h.f(t.clear_height); }

static_assert(field_count<Footprint>() == 5);
void hash(Fnv& h, const Footprint& p) { h.v2(p.centre), h.v2(p.axis), h.f(p.length), h.f(p.width), h.f(p.level); }

static_assert(field_count<RoundPlace>() == 5);
void hash(Fnv& h, const RoundPlace& r) { h.u(r.road), h.u(r.at_end), h.v3(r.centre), h.v3(r.direction), h.f(r.radius); }

static_assert(field_count<WoodsArea>() == 3);
void hash(Fnv& h, const WoodsArea& w) { h.v2(w.centre), h.v2(w.radii), h.f(w.level); }
static_assert(field_count<FrozenLake>() == 5);
void hash(Fnv& h, const FrozenLake& f) {
    h.f(f.centre_x), h.f(f.centre_z), h.f(f.half_length), h.f(f.half_width), h.f(f.ice_level);
}

template <typename T>
void hash_list(Fnv& h, const std::vector<T>& list) {
    h.u(list.size());
    for (const T& x : list) hash(h, x);
}

template <typename T>
void hash_grid(Fnv& h, const std::vector<T>& grid) {
    h.u(grid.size());
    h.bytes(grid.data(), grid.size() * sizeof(T));
}

}  // namespace

static_assert(field_count<IslandLayout>() == 24);
std::uint64_t layout_hash(const IslandLayout& l) {
    Fnv h;
    hash_grid(h, l.heights);
    hash_grid(h, l.ground_kinds);
    hash_list(h, l.towns);
    hash_list(h, l.roads);
    hash_list(h, l.lots);
    hash_list(h, l.places);
    hash_list(h, l.islets);
    hash_list(h, l.tunnels);
    hash_list(h, l.footprints);
    hash_list(h, l.round_places);
    hash_grid(h, l.occupancy);
    h.u(l.woods_area.has_value());
    if (l.woods_area) hash(h, *l.woods_area);
    h.u(l.marked_segments.size());
    for (const auto& [road, segment] : l.marked_segments) h.u(road), h.u(segment);
    h.u(l.seed), h.u(l.grid_width), h.u(l.grid_rows), h.u(l.island_town_count), h.u(l.island_road_count),
        h.u(l.island_lot_count), h.u(l.gen);
    hash(h, l.runway);
    h.v3(l.spawn_point), h.f(l.spawn_yaw);
    // Last and only when there is one, so that layouts without a north hash as they did.
    if (l.frozen_lake) h.u(1), hash(h, *l.frozen_lake);
    return h.h;
}

static_assert(field_count<meshgen::MeshBuilder>() == 5);
std::uint64_t mesh_hash(const meshgen::MeshBuilder& m) {
    Fnv h;
    h.bytes(m.positions.data(), m.positions.size() * sizeof(glm::vec3));
    h.bytes(m.normals.data(), m.normals.size() * sizeof(glm::vec3));
    h.bytes(m.colours.data(), m.colours.size() * sizeof(glm::vec4));
    h.bytes(m.indices.data(), m.indices.size() * sizeof(std::uint32_t));
    // Only a far builder hashes its detail, so that near meshes hash as they did.
    if (m.detail != meshgen::Detail::Near) h.u(static_cast<std::uint64_t>(m.detail));
    return h.h;
}

std::uint64_t spawned_hash(eng::World& world, const eng::Assets<eng::Mesh>& meshes) {
    std::vector<eng::Entity> spawned;
    world.query<eng::Entity>().each([&](eng::Entity e) { spawned.push_back(e); });
    std::sort(spawned.begin(), spawned.end(), [](eng::Entity a, eng::Entity b) { return a.index < b.index; });
    std::map<eng::AssetId, std::uint64_t> seen;
    Fnv h;
    h.u(spawned.size());
    for (const eng::Entity e : spawned) {
        const eng::Name* name = world.get<eng::Name>(e);
        h.s(name ? name->text : std::string{});
        if (const eng::Transform* t = world.get<eng::Transform>(e)) {
            h.v3(t->translation);
            h.f(t->rotation.w), h.f(t->rotation.x), h.f(t->rotation.y), h.f(t->rotation.z);
            h.v3(t->scale);
        }
        const eng::Mesh3d* shown = world.get<eng::Mesh3d>(e);
        if (!shown) continue;
        const auto [at, first] = seen.try_emplace(shown->mesh.id(), seen.size());
        h.u(at->second);
        const eng::Mesh* m = first ? meshes.get(shown->mesh) : nullptr;
        if (!m) continue;
        h.bytes(m->positions.data(), m->positions.size() * sizeof(glm::vec3));
        h.bytes(m->normals.data(), m->normals.size() * sizeof(glm::vec3));
        h.bytes(m->colors.data(), m->colors.size() * sizeof(glm::vec4));
        h.bytes(m->indices.data(), m->indices.size() * sizeof(std::uint32_t));
    }
    return h.h;
}

}  // namespace test
