// Meshes on the GPU: their vertices packed, small ones in the shared pools, lists that many share held once.
#include "engine/render/renderer_impl.h"

#include <glm/gtc/packing.hpp>

#include <algorithm>
#include <cstring>

namespace eng {
using namespace gpu;
namespace {

// Meshes up to this many vertices live in the shared pools (the props, parts and pieces that
// make most of a frame's batches). Bigger ones keep buffers of their own, the nearest ground
// chunks among them: in a pool their colour lists, which every chunk of a level shares, would
// each take room of their own.
constexpr std::size_t kPooledVertices = 4096;
// A pool's first buffers, in vertices and indices; each growth adds half again.
constexpr std::uint32_t kPoolVertices = 1u << 16, kPoolIndices = 1u << 18;
static_assert(kPooledVertices <= 65536, "a pool's indices are 16-bit");
// A mesh of up to this many vertices sends its indices in 16 bits: half the room a software
// GL keeps of them in this process.
constexpr std::size_t kShortIndexVertices = 65536;

// A unit normal in 10 bits a component (GL_INT_2_10_10_10_REV, normalised): a third of the
// three floats, and the shaders normalise what they read anyway.
std::uint32_t pack_normal(glm::vec3 n) {
    const float length = glm::length(n);
    if (!(length > 0.0f)) return 0;
    n /= length;
    const auto component = [](float x, int shift) {
        const int c = static_cast<int>(std::lround(std::clamp(x, -1.0f, 1.0f) * 511.0f));
        return (static_cast<std::uint32_t>(c) & 0x3ffu) << shift;
    };
    return component(n.x, 0) | component(n.y, 10) | component(n.z, 20);
}

glm::u16vec4 half_colour(glm::vec4 c) {
    return {glm::packHalf1x16(c.r), glm::packHalf1x16(c.g), glm::packHalf1x16(c.b), glm::packHalf1x16(c.a)};
}

void interleave_vertices(const Mesh& mesh, std::vector<GpuVertex>& v) {
    const std::size_t n = mesh.positions.size();
    // Half as much again as asked: meshes of a few more vertices than the last come in play.
    if (v.capacity() < n) v.reserve(n + n / 2);
    v.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = {mesh.positions[i], pack_normal(i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0))};
}

// A scratch list past this many bytes goes after use: the big ground chunks come seldom. A
// quarter of it is kept in its place, for the meshes in play that come after.
constexpr std::size_t kKeptScratchBytes = std::size_t(1) << 20;
template <typename T>
void trim_scratch(std::vector<T>& v) {
    if (v.capacity() * sizeof(T) <= kKeptScratchBytes) return;
    std::vector<T> kept;
    kept.reserve(kKeptScratchBytes / 4 / sizeof(T));
    v.swap(kept);
}

// FNV-1a over 32-bit words: indices and floats.
std::uint64_t hash_words(std::span<const std::byte> data) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
        std::uint32_t w;
        std::memcpy(&w, data.data() + i, 4);
        h = (h ^ w) * 0x100000001b3ull;
    }
    return h;
}

// Whether the buffer holds `data` from byte `at` on.
bool buffer_holds(GLuint id, std::size_t at, std::span<const std::byte> data) {
    if (data.empty()) return true;
    glBindBuffer(GL_COPY_READ_BUFFER, id);
    const void* held =
        glMapBufferRange(GL_COPY_READ_BUFFER, GLintptr(at), GLsizeiptr(data.size()), GL_MAP_READ_BIT);
    const bool same = held && std::memcmp(held, data.data(), data.size()) == 0;
    if (held) glUnmapBuffer(GL_COPY_READ_BUFFER);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return same;
}

}  // namespace

SharedRef SharedBuffers::acquire(std::span<const std::byte> data) {
    const std::uint64_t hash = hash_words(data);
    const auto [first, last] = by_hash_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second.bytes != data.size() || !buffer_holds(it->second.id, 0, data)) continue;
        ++it->second.users;
        return {it->second.id, hash};
    }
    Entry e{0, data.size(), 1};
    glGenBuffers(1, &e.id);
    // Not the element binding: that belongs to whichever vertex array is bound.
    glBindBuffer(GL_COPY_WRITE_BUFFER, e.id);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    by_hash_.emplace(hash, e);
    return {e.id, hash};
}

void SharedBuffers::release(SharedRef ref) {
    const auto [first, last] = by_hash_.equal_range(ref.hash);
    for (auto it = first; it != last; ++it) {
        if (it->second.id != ref.id) continue;
        if (--it->second.users == 0) {
            glDeleteBuffers(1, &it->second.id);
            by_hash_.erase(it);
        }
        return;
    }
}

void SharedBuffers::free_all() {
    for (auto& [hash, e] : by_hash_) glDeleteBuffers(1, &e.id);
    by_hash_.clear();
}

void gpu::free_gpu(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
}

void Renderer::set_mesh(MeshId id, const Mesh& mesh) {
    impl_->forget_mesh(id);
    impl_->fill_mesh_scratch(mesh);
    impl_->place_mesh(id, mesh);
    trim_scratch(impl_->scratch_vertices);
    trim_scratch(impl_->scratch_colours);
    trim_scratch(impl_->scratch_uvs);
    trim_scratch(impl_->scratch_indices);
    trim_scratch(impl_->scratch_short_indices);
}

// What set_mesh sends, in the lists the renderer keeps for it.
void Renderer::Impl::fill_mesh_scratch(const Mesh& mesh) {
    const std::size_t n = mesh.positions.size();
    interleave_vertices(mesh, scratch_vertices);
    // A mesh without colours or uvs gets no buffer of them: the attribute's constant value
    // (white, zero; set each frame) reads the same as a buffer filled with it would. Colours
    // go as half floats, finer than the 8-bit picture can show.
    scratch_colours.clear();
    if (!mesh.colors.empty()) {
        scratch_colours.assign(n, glm::u16vec4(glm::packHalf1x16(1.0f)));
        for (std::size_t i = 0; i < std::min(n, mesh.colors.size()); ++i)
            scratch_colours[i] = half_colour(mesh.colors[i]);
    }
    scratch_uvs.clear();
    if (!mesh.uv0.empty()) {
        scratch_uvs.assign(n, glm::vec2(0));
        std::copy_n(mesh.uv0.begin(), std::min(n, mesh.uv0.size()), scratch_uvs.begin());
    }
    // Indices past the vertex list would read outside the buffer on some drivers.
    std::vector<std::uint32_t>& idx = scratch_indices;
    idx.clear();
    idx.reserve(mesh.indices.size());
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        if (mesh.indices[i] < n && mesh.indices[i + 1] < n && mesh.indices[i + 2] < n)
            idx.insert(idx.end(), {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
    std::vector<std::uint16_t>& short_idx = scratch_short_indices;
    short_idx.clear();
    if (n <= kShortIndexVertices) short_idx.assign(idx.begin(), idx.end());
}

void Renderer::Impl::place_mesh(MeshId id, const Mesh& mesh) {
    GpuMesh& g = meshes[id];
    const std::size_t n = mesh.positions.size();
    const std::vector<GpuVertex>& v = scratch_vertices;
    const std::vector<glm::u16vec4>& colours = scratch_colours;
    const std::vector<glm::vec2>& uvs = scratch_uvs;
    const std::vector<std::uint32_t>& idx = scratch_indices;
    const std::vector<std::uint16_t>& short_idx = scratch_short_indices;
    if (multi_draw && !idx.empty() && n <= kPooledVertices) {
        // Its own buffers go: the pool holds it now.
        if (g.vao) {
            free_gpu(g);
            g.vao = g.vbo = 0;
            for (const SharedRef& r : {g.indices, g.colours, g.uvs})
                if (r.id) shared_buffers.release(r);
            g.indices = g.colours = g.uvs = {};
        }
        const int pool_index = (colours.empty() ? 0 : 2) + (uvs.empty() ? 0 : 1);
        if (g.pool >= 0 && (g.pool != pool_index || g.vertex_count != n)) leave_pool(g);
        const bool placed = g.pool >= 0;
        if (!placed) {
            g.vertex_count = n;
            take_vertices(g, pool_index);
        }
        // The new list taken before the old one goes, so a list the mesh alone holds is not
        // made again.
        MeshPool& pool_of_mesh = pool(pool_index);
        const std::uint64_t hash = hash_words(std::as_bytes(std::span(short_idx)));
        const std::uint32_t first = acquire_indices(pool_of_mesh, short_idx, hash);
        if (placed) release_indices(pool_of_mesh, g.index_hash, g.first_index);
        g.first_index = first;
        g.index_hash = hash;
        g.index_count = GLsizei(idx.size());
        MeshPool& p = pool(g.pool);
        const auto write = [](GLuint buffer, std::size_t at, const auto& data) {
            using T = typename std::decay_t<decltype(data)>::value_type;
            glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
            glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(at * sizeof(T)), GLsizeiptr(data.size() * sizeof(T)),
                            data.data());
        };
        write(p.vbo, g.base_vertex, v);
        if (p.colours) write(p.colours, g.base_vertex, colours);
        if (p.uvs) write(p.uvs, g.base_vertex, uvs);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        g.aabb = mesh.aabb().value_or(Aabb{});
        g.has_colors = !mesh.colors.empty();
        return;
    }
    leave_pool(g);
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
    }
    // Taken before the old ones go, so a list the mesh alone holds is not made again.
    SharedBuffers& shared = shared_buffers;
    const SharedRef old[] = {g.indices, g.colours, g.uvs};
    const bool short_indices = n <= kShortIndexVertices;
    g.indices = shared.acquire(short_indices ? std::as_bytes(std::span(short_idx)) : std::as_bytes(std::span(idx)));
    g.index_type = short_indices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    g.colours = colours.empty() ? SharedRef{} : shared.acquire(std::as_bytes(std::span(colours)));
    g.uvs = uvs.empty() ? SharedRef{} : shared.acquire(std::as_bytes(std::span(uvs)));
    for (const SharedRef& r : old)
        if (r.id) shared.release(r);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(GpuVertex)), v.data(), GL_STATIC_DRAW);
    const GLsizei stride = GLsizei(sizeof(GpuVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, normal)));
    const auto per_vertex = [](GLuint attribute, const SharedRef& buffer, GLint components, GLenum type,
                               GLsizei bytes) {
        if (!buffer.id) {
            glDisableVertexAttribArray(attribute);
            return;
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, components, type, GL_FALSE, bytes, nullptr);
    };
    per_vertex(2, g.colours, 4, GL_HALF_FLOAT, GLsizei(sizeof(glm::u16vec4)));
    per_vertex(3, g.uvs, 2, GL_FLOAT, GLsizei(sizeof(glm::vec2)));
    glBindBuffer(GL_ARRAY_BUFFER, instance_stream.id());
    for (GLuint a = 4; a <= 10; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    if (base_instance) bind_instances(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices.id);
    glBindVertexArray(0);
    g.index_count = GLsizei(idx.size());
    g.vertex_count = n;
    g.aabb = mesh.aabb().value_or(Aabb{});
    g.has_colors = !mesh.colors.empty();
}

void Renderer::update_mesh_vertices(MeshId id, const Mesh& mesh) {
    const auto it = impl_->meshes.find(id);
    if (it == impl_->meshes.end() || it->second.vertex_count != mesh.positions.size()) {
        set_mesh(id, mesh);
        return;
    }
    GpuMesh& g = it->second;
    std::vector<GpuVertex>& v = impl_->scratch_vertices;
    interleave_vertices(mesh, v);
    const bool pooled = g.pool >= 0;
    glBindBuffer(GL_COPY_WRITE_BUFFER, pooled ? impl_->pool(g.pool).vbo : g.vbo);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(pooled ? std::size_t(g.base_vertex) * sizeof(GpuVertex) : 0),
                    GLsizeiptr(v.size() * sizeof(GpuVertex)), v.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    g.aabb = mesh.aabb().value_or(Aabb{});
    impl_->forget_mesh(id);
    trim_scratch(v);
}

void Renderer::remove_mesh(MeshId id) {
    auto it = impl_->meshes.find(id);
    if (it == impl_->meshes.end()) return;
    impl_->leave_pool(it->second);
    free_gpu(it->second);
    for (const SharedRef& r : {it->second.indices, it->second.colours, it->second.uvs})
        if (r.id) impl_->shared_buffers.release(r);
    impl_->meshes.erase(it);
    impl_->forget_mesh(id);
}

// 0: neither colours nor uvs, 1: uvs, 2: colours, 3: both.
MeshPool& Renderer::Impl::pool(int index) {
    MeshPool& p = pools[std::size_t(index)];
    if (!p.vao) {
        glGenVertexArrays(1, &p.vao);
        p.has_colours = index >= 2;
        p.has_uvs = index % 2 == 1;
    }
    return p;
}

namespace {

// A bigger buffer with the old one's bytes at its start, in its place.
void grow_gl_buffer(GLuint& buffer, std::size_t old_bytes, std::size_t new_bytes) {
    GLuint fresh = 0;
    glGenBuffers(1, &fresh);
    glBindBuffer(GL_COPY_WRITE_BUFFER, fresh);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(new_bytes), nullptr, GL_STATIC_DRAW);
    if (buffer) {
        glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        if (old_bytes > 0) glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(old_bytes));
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glDeleteBuffers(1, &buffer);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    buffer = fresh;
}

std::uint32_t grown(std::uint32_t capacity, std::uint32_t needed, std::uint32_t first) {
    return std::max({capacity + capacity / 2, capacity + needed, first});
}

}  // namespace

// Points the pool's vertex array at its buffers (again, after one grew).
void Renderer::Impl::arrange_pool(MeshPool& p) {
    glBindVertexArray(p.vao);
    glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
    const GLsizei stride = GLsizei(sizeof(GpuVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, normal)));
    if (p.colours) {
        glBindBuffer(GL_ARRAY_BUFFER, p.colours);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_HALF_FLOAT, GL_FALSE, GLsizei(sizeof(glm::u16vec4)), nullptr);
    } else {
        glDisableVertexAttribArray(2);
    }
    if (p.uvs) {
        glBindBuffer(GL_ARRAY_BUFFER, p.uvs);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, GLsizei(sizeof(glm::vec2)), nullptr);
    } else {
        glDisableVertexAttribArray(3);
    }
    for (GLuint a = 4; a <= 10; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    bind_instances(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.ebo);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// A range of the pool for the mesh's vertex_count vertices, the pool grown if need be.
void Renderer::Impl::take_vertices(GpuMesh& g, int pool_index) {
    MeshPool& p = pool(pool_index);
    const auto n = std::uint32_t(g.vertex_count);
    std::optional<std::uint32_t> at = p.vertices.take(n);
    if (!at) {
        const std::uint32_t old = p.vertices.capacity(), cap = grown(old, n, kPoolVertices);
        grow_gl_buffer(p.vbo, std::size_t(old) * sizeof(GpuVertex), std::size_t(cap) * sizeof(GpuVertex));
        if (p.has_colours)
            grow_gl_buffer(p.colours, std::size_t(old) * sizeof(glm::u16vec4), std::size_t(cap) * sizeof(glm::u16vec4));
        if (p.has_uvs) grow_gl_buffer(p.uvs, std::size_t(old) * sizeof(glm::vec2), std::size_t(cap) * sizeof(glm::vec2));
        p.vertices.grow(cap);
        at = p.vertices.take(n);
        arrange_pool(p);
    }
    g.pool = pool_index;
    g.base_vertex = *at;
}

std::uint32_t Renderer::Impl::acquire_indices(MeshPool& p, std::span<const std::uint16_t> idx, std::uint64_t hash) {
    const auto bytes = std::as_bytes(idx);
    const auto count = std::uint32_t(idx.size());
    const auto [first, last] = p.index_lists.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        MeshPool::IndexList& l = it->second;
        if (l.count != count || !buffer_holds(p.ebo, std::size_t(l.first) * sizeof(std::uint16_t), bytes)) continue;
        ++l.users;
        return l.first;
    }
    std::optional<std::uint32_t> at = p.indices.take(count);
    if (!at) {
        const std::uint32_t old = p.indices.capacity(), cap = grown(old, count, kPoolIndices);
        grow_gl_buffer(p.ebo, std::size_t(old) * sizeof(std::uint16_t), std::size_t(cap) * sizeof(std::uint16_t));
        p.indices.grow(cap);
        at = p.indices.take(count);
        arrange_pool(p);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, p.ebo);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(std::size_t(*at) * sizeof(std::uint16_t)), GLsizeiptr(bytes.size()),
                    bytes.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    p.index_lists.emplace(hash, MeshPool::IndexList{*at, count, 1});
    return *at;
}

void Renderer::Impl::release_indices(MeshPool& p, std::uint64_t hash, std::uint32_t first) {
    const auto [begin, end] = p.index_lists.equal_range(hash);
    for (auto it = begin; it != end; ++it) {
        if (it->second.first != first) continue;
        if (--it->second.users == 0) {
            p.indices.give(first, it->second.count);
            p.index_lists.erase(it);
        }
        return;
    }
}

void Renderer::Impl::leave_pool(GpuMesh& g) {
    if (g.pool < 0) return;
    MeshPool& p = pools[std::size_t(g.pool)];
    p.vertices.give(g.base_vertex, std::uint32_t(g.vertex_count));
    release_indices(p, g.index_hash, g.first_index);
    g.pool = -1;
}

}  // namespace eng
