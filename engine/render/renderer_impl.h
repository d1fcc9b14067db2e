#pragma once
// The renderer's own parts, shared by its files: what the GPU holds for each mesh, image and
// material, the frame's working lists, and the caches that carry from frame to frame.
#include "engine/render.h"
#include "engine/render/cull.h"
#include "engine/render/shaders.h"
#include "engine/slab.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace eng {
namespace gpu {

struct Program {
    GLuint id = 0;
    GLint base_color = -1, emissive = -1, params = -1, flags = -1, clear_coat = -1, shadow_map = -1,
          light_view_proj = -1, environment = -1, mesh_colors = -1;
    std::array<GLint, 4> tex{-1, -1, -1, -1};
    // What the per-material uniforms were last set to in this program (none yet: `known` off):
    // a GL takes a while over each call, and the runs of a frame mostly set what they hold.
    struct Set {
        bool known = false;
        glm::vec4 params{0};
        glm::ivec4 flags{0};
        glm::vec2 clear_coat{0};
        int mesh_colors = -1;
    };
    mutable Set set;
    std::uint32_t used = 0;  // the frame that last drew with it
};

// A mesh shader's main program leaving out what shaders::mesh_fragment can, at its bits less
// one: each made when a pass on a software GL first asks for it (ids 0 elsewhere), none without
// the coat where the hook names it. Made ahead, they held some 30 MiB of the driver's.
struct LeanPrograms {
    std::array<Program, shaders::kLeanVariants> programs;
    unsigned tried = 0;  // by bits: made, or found not to be made
};

struct ShaderEntry {
    MaterialShader source;
    Program main, shadow;
    LeanPrograms lean;
    bool ok = false;
};

// A buffer that meshes with the same contents share (see SharedBuffers).
struct SharedRef {
    GLuint id = 0;
    std::uint64_t hash = 0;
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0;
    SharedRef indices, colours, uvs;
    GLsizei index_count = 0;
    GLenum index_type = GL_UNSIGNED_INT;  // of buffers of its own; a pool's are 16-bit
    std::size_t vertex_count = 0;
    Aabb aabb;
    bool has_colors = false;
    // In a pool (see MeshPool) instead of buffers of its own: -1 when not.
    int pool = -1;
    std::uint32_t base_vertex = 0, first_index = 0;
    std::uint64_t index_hash = 0;  // of its index list, shared in the pool by content
};

// Free ranges of a pool's buffers, first fit, neighbours joined again when given back. Kept in
// a sorted list rather than a tree: a mesh that comes or goes then asks for no memory.
class RangeAllocator {
public:
    RangeAllocator() { free_.reserve(256); }
    std::uint32_t capacity() const { return capacity_; }
    std::optional<std::uint32_t> take(std::uint32_t n) {
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->count < n) continue;
            const std::uint32_t at = it->first;
            it->first += n;
            it->count -= n;
            if (it->count == 0) free_.erase(it);
            return at;
        }
        return std::nullopt;
    }
    void give(std::uint32_t at, std::uint32_t n) {
        if (n == 0) return;
        auto next = std::lower_bound(free_.begin(), free_.end(), at,
                                     [](const Free& f, std::uint32_t first) { return f.first < first; });
        const bool joins_prev = next != free_.begin() && std::prev(next)->first + std::prev(next)->count == at;
        const bool joins_next = next != free_.end() && next->first == at + n;
        if (joins_prev && joins_next) {
            std::prev(next)->count += n + next->count;
            free_.erase(next);
        } else if (joins_prev) {
            std::prev(next)->count += n;
        } else if (joins_next) {
            next->first = at;
            next->count += n;
        } else {
            free_.insert(next, Free{at, n});
        }
    }
    void grow(std::uint32_t to) {
        if (to <= capacity_) return;
        give(capacity_, to - capacity_);
        capacity_ = to;
    }

private:
    struct Free {
        std::uint32_t first, count;
    };
    std::vector<Free> free_;  // by first, none touching another
    std::uint32_t capacity_ = 0;
};

// Small meshes share big buffers, one pool per kind of vertex (with or without colours and
// uvs), so that a run of batches of different meshes goes to GL as one multi-draw.
struct MeshPool {
    GLuint vao = 0, vbo = 0, colours = 0, uvs = 0, ebo = 0;
    bool has_colours = false, has_uvs = false;
    RangeAllocator vertices, indices;
    // Index lists are relative to a mesh's first vertex, so 16 bits hold them (a pooled mesh
    // has at most 4,096 vertices) and meshes with equal lists (every ground chunk of one
    // level) hold one. By the list's hash: where it starts in `ebo`, its
    // length and how many meshes use it; its range goes back to `indices` with its last user.
    struct IndexList {
        std::uint32_t first, count, users;
    };
    std::unordered_multimap<std::uint64_t, IndexList> index_lists;
};

// Positions and packed normals, one vertex after the other, as the vertex buffer holds them.
struct GpuVertex {
    glm::vec3 position;
    std::uint32_t normal;
};
static_assert(sizeof(GpuVertex) == 16);

struct GpuImage {
    GLuint texture = 0, fbo = 0;
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::Rgba8UnormSrgb;
    bool render_target = false;
    bool cube = false;
    std::uint32_t mip_count = 1;
};

// The shared buffers are the renderer's to let go.
void free_gpu(GpuMesh& m);
void free_gpu(GpuImage& i);

// Buffers that several meshes share, found by their contents: index lists (every ground
// chunk of one level has the same), colour lists (so do the chunks' colours) and uv lists
// (all zero where a mesh has none). Under a software GL each copy would live in this process.
// Holds each list once, by its hash and then its bytes, with a count of the meshes that use
// it: an entry is valid while that count is above 0, and goes (buffer and all) with its last user.
class SharedBuffers {
public:
    SharedRef acquire(std::span<const std::byte> data);
    void release(SharedRef ref);
    void free_all();

private:
    struct Entry {
        GLuint id = 0;
        std::size_t bytes = 0;
        std::uint32_t users = 0;
    };
    std::unordered_multimap<std::uint64_t, Entry> by_hash_;
};

struct GpuMaterial {
    Material material;
    GLuint ubo = 0;
    MaterialId group = 0;  // materials equal but for what instances carry share it
};

// What every instance hands the mesh shaders: its placement and fade, and the material's
// colours, so that materials which differ only in those draw in one batch.
struct GpuInstance {
    glm::mat4 model;
    float fade;
    glm::vec3 emissive;
    glm::vec4 base_color;
};
static_assert(sizeof(GpuInstance) == 96);

// One command of glMultiDrawElementsIndirect.
struct DrawCommand {
    GLuint count, instance_count, first_index;
    GLint base_vertex;
    GLuint base_instance;
};
static_assert(sizeof(DrawCommand) == 20);

// A buffer the frames stream into (instances, draw commands), written in stretches the GPU is
// done with rather than orphaned at every write: a software GL hands out fresh storage for an
// orphan, zeroed and faulted in, each time. The buffer is cut into a part for each frame in
// flight; a frame writes its part from the start, after the fence of the frame that last
// wrote it, and a frame that outgrows its part makes the buffer bigger (orphaned that once).
class StreamBuffer {
public:
    // `align`: every write starts at a multiple of it (an instance's size, so that a write's
    // first instance is a whole number).
    void create(GLenum target, std::size_t align, std::size_t first_part_bytes, std::uint32_t parts);
    void release();
    GLuint id() const { return id_; }
    void begin_frame(std::uint32_t frame);
    void end_frame();
    // The offset in bytes that `bytes` of `data` were written to; the buffer is left bound.
    std::size_t write(const void* data, std::size_t bytes);
    // Room for `bytes` taken as write() takes it, at offset `at`, and mapped to be written in
    // place (the buffer left bound): the caller writes it and unmaps it before drawing from it.
    // Null when nothing was mapped: then put() writes it.
    void* map(std::size_t bytes, std::size_t& at);
    void unmap();
    void put(std::size_t at, const void* data, std::size_t bytes);

private:
    GLuint id_ = 0;
    GLenum target_ = 0;
    std::size_t align_ = 1, part_ = 0, head_ = 0, end_ = 0;
    std::uint32_t parts_ = 1, current_ = 0;
    std::vector<GLsync> fences_;  // by part: passed once the frame that wrote it is drawn
};

// The HDR image a camera draws its world into, with the bloom chain.
struct ViewTargets {
    std::uint32_t width = 0, height = 0;
    int samples = 1;
    GLuint hdr_fbo = 0, hdr_tex = 0, hdr_depth = 0;  // the depth is a texture, for the occlusion pass
    GLuint ao_fbo = 0, ao_tex = 0, ao_blur_fbo = 0, ao_blur_tex = 0;
    GLuint post_fbo[2] = {0, 0}, post_tex[2] = {0, 0};  // ping-pong for the HDR effects
    GLuint scene_tex = 0;  // where this camera's HDR picture is now
    GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
    std::vector<GLuint> bloom_tex, bloom_fbo;
    std::vector<glm::uvec2> bloom_size;
    std::uint32_t bloom_max_dim = 0;
    GLuint small_fbo = 0, small_tex = 0;  // the tone-mapped world at its own size, when it is stretched
    // The frame each part was last drawn with: what rests for Renderer::kIdleFrames is let go.
    std::uint32_t used = 0, ao_used = 0, post_used = 0, bloom_used = 0, small_used = 0;
};

void free_view_targets(ViewTargets& t);

// A draw item that casts into the sun's shadow map.
struct Caster {
    ShaderId shader;
    std::uint64_t state;  // what the shadow pass binds for it: its program and uniform block
    MeshId mesh;
    std::uint32_t item;
};

// Casters drawn in one instanced call: from `caster` on, `count` instances from `first`.
struct CasterBatch {
    std::size_t caster;
    std::uint32_t first, count;
};

// Where a camera draws: the framebuffer, its size and how it keeps colour.
struct PassTarget {
    GLuint fbo = 0;
    std::uint32_t width = 0, height = 0;
    bool encode = true;  // it stores display values, so linear colour is encoded on the way
    bool flip = false;   // an image, whose row 0 is its top
    bool srgb = false;   // an sRGB image: GL encodes what is written
};

struct PendingCapture {
    std::uint64_t id;
    RenderTarget target;
    GLuint pbo = 0;
    std::uint32_t width = 0, height = 0;
    bool flip = false;
    int frames_left = -1;  // -1: not read yet
    GLsync copied = nullptr;  // passed once the copy into `pbo` is done
};

struct FormatGl {
    GLint internal;
    GLenum format, type;
};

// (Re)allocates a w x h texture for a pass to draw or read, clamped at its edges; it stays bound.
void alloc_texture(GLuint& tex, FormatGl f, std::uint32_t w, std::uint32_t h, GLint filter);
// A linearly filtered colour texture and the framebuffer that draws into it (left bound).
void alloc_color_target(GLuint& tex, GLuint& fbo, FormatGl f, std::uint32_t w, std::uint32_t h);

constexpr FormatGl kHdrFormat{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
constexpr FormatGl kSrgbFormat{GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};

}  // namespace gpu

struct Renderer::Impl {
    // What the GPU holds, by the ids the frame names. Setting an id again changes its entry in
    // place, so its address holds until the id is removed; either is noted for the lookups below.
    // Entries from slabs kept with the renderer: meshes placed in play (ground detail coming
    // near) take the memory of those removed before.
    std::shared_ptr<SlabPool> mesh_slabs = std::make_shared<SlabPool>();
    std::unordered_map<MeshId, gpu::GpuMesh, std::hash<MeshId>, std::equal_to<MeshId>,
                       SlabAllocator<std::pair<const MeshId, gpu::GpuMesh>>>
        meshes{0, std::hash<MeshId>{}, std::equal_to<MeshId>{},
               SlabAllocator<std::pair<const MeshId, gpu::GpuMesh>>(mesh_slabs)};
    gpu::SharedBuffers shared_buffers;
    std::unordered_map<ImageId, gpu::GpuImage> images;
    std::unordered_map<MaterialId, gpu::GpuMaterial> materials;
    std::vector<gpu::ShaderEntry> shaders;  // index = id - 1
    std::vector<std::uint8_t> mip_scratch;  // a cube face's smaller levels, kept between uploads
    // What set_mesh sends of a mesh, kept between uploads for their memory (fill_mesh_scratch),
    // then placed in a pool or buffers of the mesh's own (place_mesh).
    std::vector<gpu::GpuVertex> scratch_vertices;
    std::vector<glm::u16vec4> scratch_colours;
    std::vector<glm::vec2> scratch_uvs;
    std::vector<std::uint32_t> scratch_indices;
    std::vector<std::uint16_t> scratch_short_indices;  // the same, for a mesh of up to 65,536 vertices
    void fill_mesh_scratch(const Mesh& mesh);
    void place_mesh(MeshId id, const Mesh& mesh);
    gpu::LeanPrograms standard_lean;  // as a ShaderEntry's `lean`
    gpu::Program standard, standard_shadow, tonemap, bloom_down, bloom_up, quad, ssao, ssao_blur, dof, motion_blur, taa,
        finite;
    // By camera id, for motion blur: the view-projection (without jitter) each camera last drew
    // its world with, written every frame it does. A camera's first frame finds none and blurs nothing.
    // A camera gone from the frame's list is forgotten (forget_gone_cameras).
    std::unordered_map<std::uint64_t, glm::mat4> prev_view_proj;
    struct History {
        GLuint tex = 0, fbo = 0;
        std::uint32_t width = 0, height = 0;
        glm::mat4 view_proj{1};  // without jitter
        bool valid = false;
        std::uint32_t used = 0;  // the frame it was last blended with
    };
    // By camera id: the picture the camera's last frame left, to blend the next one with. Usable
    // (`valid`) only when that frame was drawn at this size and the camera asks no reset; a new
    // size makes the image again and starts afresh.
    std::unordered_map<std::uint64_t, History> taa_history;
    std::uint32_t frame_index = 0;
    GLint ao_depth = -1, ao_proj = -1, ao_inv_proj = -1, ao_reversed = -1, ao_samples = -1, ao_kernel = -1,
          ao_params = -1, tm_ao = -1, tm_ao_on = -1;
    GLint tm_scene = -1, tm_bloom = -1, tm_bloom_params = -1, tm_tonemap = -1, tm_encode = -1, tm_global = -1,
          tm_range = -1, tm_sections = -1;
    GLint bd_threshold = -1, bu_weight = -1;
    GLint q_rect = -1, q_uv = -1, q_size = -1, q_textured = -1, q_encode = -1, q_color = -1, q_flip = -1;
    GLuint empty_vao = 0, view_ubo = 0, white_tex = 0, black_cube = 0;
    // Every pass's instances, and each write's first instance in it (upload_instances).
    gpu::StreamBuffer instance_stream;
    std::uint32_t instance_base = 0;
    GLuint shadow_tex = 0, shadow_fbo = 0;
    bool reversed_z = false;
    bool software = false;      // the GL rasterises on the CPU
    std::string gl_renderer;
    bool window_drawn = false;  // this frame
    bool draws = true;          // off: every call but the GPU's work (RenderOptions)
    std::uint32_t shadow_size = 0, shadow_layers = 0;  // what shadow_tex was made for: another remakes it
    std::uint32_t shadow_used = 0;  // the frame a sun last cast into it
    // By size and samples: the images cameras draw their worlds into, made on first use and kept
    // while cameras draw with them (release_idle_targets), all let go at once when a sixth size
    // is asked for (the window was resized).
    std::map<std::tuple<std::uint32_t, std::uint32_t, int>, gpu::ViewTargets> view_targets;
    std::vector<gpu::PendingCapture> captures;
    std::vector<Screenshot> ready;
    std::uint64_t next_capture = 1;
    Stats stats;
    DrawLists lists;

    ~Impl();
    // The engine's own programs, every one needed.
    std::array<gpu::Program*, 12> own_programs() {
        return {&standard, &standard_shadow, &tonemap, &bloom_down, &bloom_up, &quad, &ssao, &ssao_blur, &dof,
                &motion_blur, &taa, &finite};
    }
    // The kept lookups (lookups.cpp). Each item's mesh (none without indices) and material,
    // once a frame for every pass: what follows up to `drawable` is remade by it each frame and
    // holds for that frame's items only.
    void resolve_items(const FrameData& frame);
    std::vector<detail::ResolvedItem> resolved;
    std::vector<detail::WorldBox> boxes;  // of the drawable items, for every pass's culling
    std::vector<detail::ItemCull> culls;  // of every item, for the cameras' culling
    std::vector<std::uint32_t> stretches;  // where each stretch of items of one mesh and material starts
    // What a draw reads of a mesh, resolved with its lookups: batches of a frame name thousands
    // of meshes, one cache miss each at their entries.
    struct MeshDraw {
        int pool = -1;
        GLuint index_count = 0, first_index = 0;
        GLint base_vertex = 0;
    };
    static MeshDraw draw_of(const gpu::GpuMesh& m) {
        return {m.pool, GLuint(m.index_count), m.first_index, GLint(m.base_vertex)};
    }
    // Each item's GPU mesh and material this frame (null when missing), and its mesh's draw.
    struct ItemGpu {
        const gpu::GpuMesh* mesh = nullptr;
        const gpu::GpuMaterial* material = nullptr;
        MeshDraw draw;
    };
    std::vector<ItemGpu> item_gpu;
    // Last frame's stretches as they resolved, in list order. Most come again in that order:
    // things spawned or gone shift the ones after them by a few places, no more. A stretch whose
    // mesh and material are those of one of the next few last frame's, neither set nor removed
    // since, resolves as that one did without the lookups, a few cache misses each; the walk
    // through last frame's goes on from there.
    struct StretchSeen {
        MeshId mesh;
        MaterialId material;
        ItemGpu gpu;
        detail::ResolvedItem resolved;
    };
    static constexpr std::size_t kSeenLookahead = 8;
    std::vector<StretchSeen> seen_stretches, next_seen;
    std::size_t seen_cursor = 0;
    // What the app's gather handed over of this frame (detail::hand_kept_items): the ranges of
    // items it left as its frame `kept_frame` listed them (its own list, read before render()
    // returns), and the frame the last items resolved were handed for (0: none).
    std::span<const std::pair<std::uint32_t, std::uint32_t>> kept_items;
    std::uint64_t kept_frame = 0, resolved_frame = 0;
    std::size_t placed = 0;  // items whose lookups, box and cull the last frame made afresh
    // The lookups of the stretch that starts at item `first` (`it`).
    void resolve_stretch(std::uint32_t first, ItemGpu& g, detail::ResolvedItem& r, const DrawItem& it);
    // Ids set or removed since the last frame: a sieve of 64 bits before a short list. Past the
    // list's room every id counts as changed, and the frame looks everything up. A shader
    // registered counts every material as changed. Cleared once the frame's lookups are made.
    struct Changes {
        std::uint64_t sieve = 0;
        std::vector<std::uint64_t> ids;
        bool all = false;
        static std::uint64_t bit(std::uint64_t id) { return std::uint64_t(1) << ((id * 0x9E3779B97F4A7C15ull) >> 58); }
        void note(std::uint64_t id) {
            if (all) return;
            if (ids.size() == 64) {
                all = true;
                return;
            }
            sieve |= bit(id);
            ids.push_back(id);
        }
        bool has(std::uint64_t id) const {
            return all || ((sieve & bit(id)) && std::find(ids.begin(), ids.end(), id) != ids.end());
        }
        void clear() {
            sieve = 0;
            ids.clear();
            all = false;
        }
    };
    Changes changed_meshes, changed_materials;
    // Recent lookups by id: items shift in the list from frame to frame as things spawn, but
    // name mostly the same meshes. The maps keep their values' addresses while others come
    // and go, so only an id that comes or goes itself is forgotten. A slot holds one id's entry
    // (null: the map had none), true until that id is set anew or removed: set_mesh,
    // update_mesh_vertices and remove_mesh forget a mesh; a material is forgotten when it first
    // comes and when it goes (set again in place, its address stands).
    static constexpr std::size_t kMemoSlots = 16384;
    static std::size_t memo_slot(std::uint64_t id) { return std::size_t((id * 0x9E3779B97F4A7C15ull) >> 50); }
    struct MaterialSlot {
        MaterialId id = 0;
        const gpu::GpuMaterial* material = nullptr;
        bool used = false;
    };
    std::vector<MaterialSlot> material_slots;
    const gpu::GpuMaterial* find_material(MaterialId id) {
        if (material_slots.empty()) material_slots.assign(kMemoSlots, MaterialSlot{});
        MaterialSlot& s = material_slots[memo_slot(id)];
        if (s.used && s.id == id) return s.material;
        auto it = materials.find(id);
        s = {id, it == materials.end() ? nullptr : &it->second, true};
        return s.material;
    }
    void forget_material(MaterialId id) {
        if (material_slots.empty()) return;
        MaterialSlot& s = material_slots[memo_slot(id)];
        if (s.id == id) s.used = false;
    }
    // A mesh's slot holds all the lookups read of it, the culling's view and the draw beside
    // its entry, in one line of the cache: thousands of meshes lie all over the heap, and
    // reaching each one's entry cost more than the rest of the lookup.
    struct alignas(64) MeshSlot {
        MeshId id = 0;
        const gpu::GpuMesh* mesh = nullptr;
        PreparedMesh view;
        MeshDraw draw;
        bool used = false;
    };
    std::vector<MeshSlot> mesh_slots;
    const MeshSlot& find_mesh(MeshId id) {
        if (mesh_slots.empty()) mesh_slots.assign(kMemoSlots, MeshSlot{});
        MeshSlot& s = mesh_slots[memo_slot(id)];
        if (s.used && s.id == id) return s;
        auto it = meshes.find(id);
        const gpu::GpuMesh* mesh = it == meshes.end() ? nullptr : &it->second;
        s.id = id;
        s.mesh = mesh;
        s.view = mesh && mesh->index_count > 0 ? PreparedMesh{mesh->aabb, true} : PreparedMesh{};
        s.draw = mesh ? draw_of(*mesh) : MeshDraw{};
        s.used = true;
        return s;
    }
    void forget_mesh(MeshId id) {
        changed_meshes.note(id);
        if (mesh_slots.empty()) return;
        MeshSlot& s = mesh_slots[memo_slot(id)];
        if (s.id == id) s.used = false;
    }
    // The drawable items in batch order, remade each frame by the batch ranking, which keeps
    // its runs' order from frame to frame while their keys stay (see DrawOrder).
    std::vector<std::uint32_t> drawable;
    detail::DrawOrder draw_order;
    // The shadow pass (shadows.cpp): this frame's casters, chosen and binned once for all
    // cascades in shadow_casters, and each cascade's batches from them.
    std::vector<gpu::Caster> casters;
    // Each caster's box, placed once and binned once for all the cascades.
    std::vector<detail::WorldBox> caster_boxes;
    detail::CasterGrid caster_grid;
    std::vector<std::uint8_t> caster_kept;  // by caster, for the cascade at hand
    std::vector<gpu::CasterBatch> caster_batches;
    std::vector<gpu::GpuInstance> caster_instances;
    // A camera's batches and their instances (camera_pass.cpp), made again for each camera.
    std::vector<gpu::GpuInstance> instances;        // from `lists`
    std::vector<std::uint32_t> instance_items;  // the item of each instance of `lists`' batches
    std::vector<float> instance_fades;          // and its fade (`lists.instances` is left empty)
    // GL 4.2's base instance: the instance attributes point at the buffer's start once and
    // each batch names its first instance, instead of five pointers set again per batch.
    bool base_instance = false;
    // GL 4.3's indirect multi-draw: a run of batches on the meshes of one pool in one call.
    bool multi_draw = false;
    std::array<gpu::MeshPool, 4> pools;  // by colours and uvs: see pool() (meshes.cpp)
    // The multi-draws' commands, and where plan_runs last wrote them, in bytes.
    gpu::StreamBuffer command_stream;
    std::size_t command_base = 0;
    std::vector<gpu::DrawCommand> commands;
    // Batches drawn by one call: [begin, end), their commands from `command` on (none: kNoCommand).
    struct Run {
        std::size_t begin, end;
        std::uint32_t command;
        int pool;
    };
    static constexpr std::uint32_t kNoCommand = ~0u;
    std::vector<Run> runs;
    std::vector<std::pair<float, std::uint32_t>> run_keys;
    std::vector<Run> sorted_runs;
    // Each batch's nearest reach from the eye, and the batches of each would-be run nearest first.
    std::vector<std::pair<float, std::uint32_t>> batch_keys;
    std::vector<DrawBatch> near_batches;
    // `near`, when it holds a key for every batch, gives them; else they are measured here.
    std::span<const DrawBatch> order_batches_near_first(std::span<const DrawBatch> batches, glm::vec3 eye,
                                                        std::span<const float> near = {});
    std::vector<float> opaque_near;  // each of `lists.opaque`'s keys, from build_draw_lists
    void order_runs_near_first();
    struct Group {
        MaterialId id;
        std::uint32_t users;
    };
    // By a material's bytes but for its colours (materials.cpp): each group's id and how many
    // materials are in it. A group goes with its last material; its id is never given again.
    std::unordered_map<std::string, Group> groups;
    std::string key_buf, old_key_buf;  // the group keys being looked up, kept for their memory
    MaterialId next_group = 1;
    MaterialId acquire_group(const Material& m);
    void release_group(const Material& m);
    // The group of a material set again, `was` before and `now` after: a material alone in
    // its group keeps it, rekeyed in place, so one whose uniforms change every frame (the
    // sea's) makes no group a frame.
    MaterialId regroup(const Material& was, const Material& now);
    gpu::MeshPool& pool(int index);
    void arrange_pool(gpu::MeshPool& p);
    void take_vertices(gpu::GpuMesh& g, int pool_index);
    // The first index of a list equal to `idx` in the pool, held once more (added when new).
    std::uint32_t acquire_indices(gpu::MeshPool& p, std::span<const std::uint16_t> idx, std::uint64_t hash);
    void release_indices(gpu::MeshPool& p, std::uint64_t hash, std::uint32_t first);
    void leave_pool(gpu::GpuMesh& g);
    // Splits batches 0..n into runs: neighbours whose meshes share a pool and whose state
    // `same(a, b)` says is one are drawn together; `at(i)` gives a batch's mesh, first
    // instance and count.
    template <typename At, typename Same>
    void plan_runs(std::size_t n, At at, Same same);
    // Tells the program whether the mesh has colours, unless `colours` (what this pass last
    // told it; -1: nothing yet) or the program's own note says it knows.
    void set_mesh_colours(const gpu::Program& p, int on, int& colours);
    // Draws a run of pooled meshes (bound by the caller's program) in one call.
    void draw_run(const gpu::Program& p, const Run& run, int& colours);
    // The pass's program for a shader and a material with a clear coat or without: one that
    // leaves out what neither the view nor the material has, where there is one.
    const gpu::Program& main_program(ShaderId id, bool coated);
    bool sun_alone = false;  // this camera's view has no shadow cascades, point or spot lights
    const gpu::Program& shadow_program(ShaderId id) const {
        if (id > 0 && id <= shaders.size() && shaders[id - 1].ok && shaders[id - 1].shadow.id)
            return shaders[id - 1].shadow;
        return standard_shadow;
    }
    ShaderId effective_shader(ShaderId id) const {
        return id > 0 && id <= shaders.size() && shaders[id - 1].ok ? id : 0;
    }
    gpu::ViewTargets& targets_for(std::uint32_t w, std::uint32_t h, int samples);
    void ensure_bloom(gpu::ViewTargets& t, std::uint32_t max_dim);
    void ensure_shadow_map(std::uint32_t size, std::uint32_t layers);
    // Lets go of the pictures, histories and the shadow map's size that no camera has drawn with
    // for kIdleFrames frames: a graphics level left, a photo's size, a camera gone.
    void release_idle_targets();
    // On a software GL, lets go of the mesh programs of materials no pass has drawn with for
    // kIdlePrograms frames (each holds some MiB of the driver's, and a session meets ever other
    // materials as it goes); main_program makes them again when asked.
    static constexpr std::uint32_t kIdlePrograms = 1800;
    void release_idle_programs();
    // Lets go of the views kept for motion blur by cameras no longer in the frame's list: the
    // game's cameras come and go (photos, studios, cut-aways), each with an id of its own.
    void forget_gone_cameras(const FrameData& frame);
    void upload_instances(std::span<const gpu::GpuInstance> inst);
    void bind_instances(std::uint32_t first);
    // Binds the mesh and draws `count` instances from `first`; `colours` is the mesh-colour flag
    // the program was last given (-1: none yet).
    void draw_instanced(const gpu::Program& p, const gpu::GpuMesh& mesh, int& colours, std::uint32_t first,
                        std::uint32_t count);
    // `eye`, when given, draws the runs by how near their items reach (see batches.cpp).
    void draw_batches(std::span<const DrawBatch> batches, const glm::vec3* eye = nullptr,
                      std::span<const float> near = {});
    // What bind_material last set within one run of batches, so that it sets only what differs.
    struct BoundState {
        std::array<GLuint, 4> textures{~0u, ~0u, ~0u, ~0u};
        GLuint block = ~0u;  // on the material binding
        int cull = -1;
        float depth_bias = std::numeric_limits<float>::quiet_NaN();
    };
    void bind_material(const gpu::Program& p, const gpu::GpuMaterial& m, BoundState& bound);
    void shadow_pass(const FrameData& frame, const CameraView& cam, const DirectionalLight& sun, float aspect,
                     std::vector<Cascade>& cascades);
    void shadow_casters(const FrameData& frame, const CameraView& cam, const DirectionalLight& sun);
    void begin_shadows(std::uint32_t size);
    void draw_cascade(const FrameData& frame, const Cascade& cascade, const detail::ShadowReach& reach,
                      std::size_t layer);
    void batch_casters(const FrameData& frame, const Frustum& frustum, const detail::ShadowReach& reach);
    void end_shadows();
    void camera_pass(const FrameData& frame, const CameraView& cam, const std::vector<Cascade>& cascades,
                     bool shadow_camera);
    std::optional<gpu::PassTarget> pass_target(const FrameData& frame, const CameraView& cam) const;
    void world_pass(const FrameData& frame, const CameraView& cam, const gpu::PassTarget& target, glm::vec4 clear,
                    const std::vector<Cascade>& cascades);
    glm::mat4 projection(const CameraView& cam, const gpu::PassTarget& target) const;
    glm::mat4 jittered(glm::mat4 proj, const gpu::PassTarget& target) const;
    void upload_view(const std::vector<std::uint8_t>& block);
    void bind_lighting(const CameraView& cam);
    void begin_scene(gpu::ViewTargets& t, const gpu::PassTarget& target, glm::vec4 clear);
    void opaque_pass(glm::vec3 eye);
    void transparent_pass();
    void end_scene();
    void resolve_samples(gpu::ViewTargets& t, const CameraView& cam);
    void post_process(gpu::ViewTargets& t, const CameraView& cam, const glm::mat4& proj, const glm::mat4& unjittered);
    void tonemap_pass(gpu::ViewTargets& t, const CameraView& cam, const gpu::PassTarget& target);
    void clear_pass(const gpu::PassTarget& target, glm::vec4 clear);
    void quad_pass(const CameraView& cam, const gpu::PassTarget& target);
    void overlay_pass(const CameraView& cam, const gpu::PassTarget& target);
    void bloom_pass(gpu::ViewTargets& t, const Bloom& bloom);
    void ssao_pass(gpu::ViewTargets& t, const ScreenSpaceAmbientOcclusion& ao, const glm::mat4& proj);
    GLuint begin_post_pass(gpu::ViewTargets& t, const gpu::Program& p);
    void finite_pass(gpu::ViewTargets& t);
    void dof_pass(gpu::ViewTargets& t, const DepthOfField& dof, const CameraView& cam, const glm::mat4& proj);
    void motion_blur_pass(gpu::ViewTargets& t, const MotionBlur& mb, const glm::mat4& view_proj, const glm::mat4& prev);
    void taa_pass(gpu::ViewTargets& t, const CameraView& cam, const glm::mat4& jittered_view_proj,
                  const glm::mat4& view_proj);
    void capture(RenderTarget target, GLuint fbo, std::uint32_t w, std::uint32_t h, bool flip);
    // After every camera: copies for the captures asked for, then those whose copy is done handed out.
    void read_captures(const FrameData& frame);
    void hand_out_captures();
    bool wait_for_copy(gpu::PendingCapture& c);
    // The view block, in `view_block`, which keeps its memory from pass to pass.
    const std::vector<std::uint8_t>& pack_view(const FrameData& frame, const CameraView& cam, const glm::mat4& proj,
                                               const std::vector<Cascade>& cascades);
    std::vector<std::uint8_t> view_block;
    std::vector<const CameraView*> frame_cameras;  // render()'s active cameras, in drawing order
};

template <typename At, typename Same>
void Renderer::Impl::plan_runs(std::size_t n, At at, Same same) {
    runs.clear();
    commands.clear();
    for (std::size_t i = 0; i < n;) {
        const MeshDraw mesh = at(i).mesh;
        std::size_t end = i + 1;
        if (mesh.pool < 0) {
            runs.push_back({i, end, kNoCommand, -1});
            i = end;
            continue;
        }
        while (end < n && at(end).mesh.pool == mesh.pool && same(i, end)) ++end;
        runs.push_back({i, end, std::uint32_t(commands.size()), mesh.pool});
        for (; i < end; ++i) {
            const auto b = at(i);
            commands.push_back(
                {b.mesh.index_count, b.count, b.mesh.first_index, b.mesh.base_vertex, instance_base + b.first});
        }
    }
    if (commands.empty()) return;
    command_base = command_stream.write(commands.data(), commands.size() * sizeof(gpu::DrawCommand));
}

}  // namespace eng
