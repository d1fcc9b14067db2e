#pragma once
// Hashes that pin generated output for this toolchain: FNV-1a over every field, floats by
// their bits, in declaration order. Each hashed record's size is checked beside its hash, so
// a field added to one stops the build until the hash visits it too.
#include <glm/glm.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace test {

struct Fnv {
    std::uint64_t h = 0xCBF29CE484222325ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    }
    void u(std::uint64_t v) { bytes(&v, sizeof v); }
    // A kind is hashed by its number.
    template <typename E>
        requires std::is_enum_v<E>
    void u(E v) {
        u(static_cast<std::uint64_t>(v));
    }
    void i(std::int64_t v) { u(static_cast<std::uint64_t>(v)); }
    void f(float v) { u(std::bit_cast<std::uint32_t>(v)); }
    void v2(glm::vec2 v) { f(v.x), f(v.y); }
    void v3(glm::vec3 v) { f(v.x), f(v.y), f(v.z); }
    void s(const std::string& t) { u(t.size()), bytes(t.data(), t.size()); }
};

// Every field of the layout and of the records in it, list lengths included.
std::uint64_t layout_hash(const worldgen::IslandLayout& l);

// The four lists of the builder as raw bytes, one after the other.
std::uint64_t mesh_hash(const meshgen::MeshBuilder& m);

// What a population spawned, entity by entity in spawn order: the name, the transform and the
// mesh (its lists the first time a mesh is met, after that which one it was).
std::uint64_t spawned_hash(eng::World& world, const eng::Assets<eng::Mesh>& meshes);

}  // namespace test
