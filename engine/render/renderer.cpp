// The GL side: resources, the shadow pass, the camera passes, post-processing and readback.
#include "engine/log.h"
#include "engine/render.h"
#include "engine/render/cull.h"
#include "engine/render/sampling.h"
#include "engine/render/shaders.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <span>
#include <unordered_map>

namespace eng {
namespace {

// A capture is handed out this many frames after it was read, so the copy has
// left the GPU by then and mapping it does not stall.
constexpr int kScreenshotDelayFrames = 2;
// How long a screenshot waits for its copy before it is handed out empty.
constexpr GLuint64 kCopyWaitNs = 10'000'000'000;

// Meshes up to this many vertices live in the shared pools (the props, parts and pieces that
// make most of a frame's batches). Bigger ones keep buffers of their own, the nearest ground
// chunks among them: in a pool their colour lists, which every chunk of a level shares, would
// each take room of their own.
constexpr std::size_t kPooledVertices = 4096;
// A pool's first buffers, in vertices and indices; each growth adds half again.
constexpr std::uint32_t kPoolVertices = 1u << 16, kPoolIndices = 1u << 18;
// A software GL bins a pass's triangles faster than its threads rasterise them, and holds
// the bins of every one not drawn yet: a frame of the world kept a couple of hundred MiB of
// them at once. Every this many triangles sent, the pass waits until the stretch before the
// last is drawn, so that two stretches' bins are held at most and binning and drawing still
// overlap. A long run is cut at a stretch too: llvmpipe keeps a drawn stretch's bins until it
// bins into the same scene again, so a run that filled one to its limit (36 MiB) held that much
// in each of its idle scenes.
constexpr std::uint64_t kSoftwareTrianglesInFlight = 1u << 16;
constexpr GLuint64 kStretchWaitNs = 10'000'000'000;

struct Program {
    GLuint id = 0;
    GLint base_color = -1, emissive = -1, params = -1, flags = -1, clear_coat = -1, shadow_map = -1,
          light_view_proj = -1, environment = -1, mesh_colors = -1;
    std::array<GLint, 4> tex{-1, -1, -1, -1};
};

struct ShaderEntry {
    MaterialShader source;
    Program main, shadow;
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
    std::size_t vertex_count = 0;
    Aabb aabb;
    bool has_colors = false;
    // In a pool (see MeshPool) instead of buffers of its own: -1 when not.
    int pool = -1;
    std::uint32_t base_vertex = 0, first_index = 0;
    std::uint64_t index_hash = 0;  // of its index list, shared in the pool by content
};

// Free ranges of a pool's buffers, first fit, neighbours joined again when given back.
class RangeAllocator {
public:
    std::uint32_t capacity() const { return capacity_; }
    std::optional<std::uint32_t> take(std::uint32_t n) {
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second < n) continue;
            const std::uint32_t at = it->first, left = it->second - n;
            free_.erase(it);
            if (left > 0) free_.emplace(at + n, left);
            return at;
        }
        return std::nullopt;
    }
    void give(std::uint32_t at, std::uint32_t n) {
        if (n == 0) return;
        auto next = free_.lower_bound(at);
        if (next != free_.end() && next->first == at + n) {
            n += next->second;
            next = free_.erase(next);
        }
        if (next != free_.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == at) {
                prev->second += n;
                return;
            }
        }
        free_.emplace(at, n);
    }
    void grow(std::uint32_t to) {
        if (to <= capacity_) return;
        give(capacity_, to - capacity_);
        capacity_ = to;
    }

private:
    std::map<std::uint32_t, std::uint32_t> free_;  // first, count
    std::uint32_t capacity_ = 0;
};

// Small meshes share big buffers, one pool per kind of vertex (with or without colours and
// uvs), so that a run of batches of different meshes goes to GL as one multi-draw.
struct MeshPool {
    GLuint vao = 0, vbo = 0, colours = 0, uvs = 0, ebo = 0;
    bool has_colours = false, has_uvs = false;
    RangeAllocator vertices, indices;
    // Index lists are relative to a mesh's first vertex, so meshes with equal lists (every
    // ground chunk of one level) hold one.
    struct IndexList {
        std::uint32_t first, count, users;
    };
    std::unordered_multimap<std::uint64_t, IndexList> index_lists;
};

struct GpuImage {
    GLuint texture = 0, fbo = 0;
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::Rgba8UnormSrgb;
    bool render_target = false;
    bool cube = false;
    std::uint32_t mip_count = 1;
};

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

// Positions and packed normals, one vertex after the other, as the vertex buffer holds them.
struct GpuVertex {
    glm::vec3 position;
    std::uint32_t normal;
};
static_assert(sizeof(GpuVertex) == 16);

std::vector<GpuVertex> interleaved_vertices(const Mesh& mesh) {
    const std::size_t n = mesh.positions.size();
    std::vector<GpuVertex> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = {mesh.positions[i], pack_normal(i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0))};
    return v;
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

// The shared buffers are the renderer's to let go.
void free_gpu(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
}

// Buffers that several meshes share, found by their contents: index lists (every ground
// chunk of one level has the same), colour lists (so do the chunks' colours) and uv lists
// (all zero where a mesh has none). Under a software GL each copy would live in this process.
class SharedBuffers {
public:
    SharedRef acquire(std::span<const std::byte> data) {
        const std::uint64_t hash = hash_words(data);
        const auto [first, last] = by_hash_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (it->second.bytes != data.size() || !holds(it->second.id, data)) continue;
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
    void release(SharedRef ref) {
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
    void free_all() {
        for (auto& [hash, e] : by_hash_) glDeleteBuffers(1, &e.id);
        by_hash_.clear();
    }

private:
    struct Entry {
        GLuint id = 0;
        std::size_t bytes = 0;
        std::uint32_t users = 0;
    };
    static bool holds(GLuint id, std::span<const std::byte> data) { return buffer_holds(id, 0, data); }
    std::unordered_multimap<std::uint64_t, Entry> by_hash_;
};

void free_gpu(GpuImage& i) {
    glDeleteTextures(1, &i.texture);
    if (i.fbo) glDeleteFramebuffers(1, &i.fbo);
}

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

// The bytes of a material but for its colours: equal bytes, one group.
std::string group_key(const Material& m) {
    const StandardMaterial& s = m.standard;
    std::string key;
    const auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
    put(m.shader);
    put(s.perceptual_roughness);
    put(s.metallic);
    put(s.reflectance);
    put(s.clear_coat);
    put(s.clear_coat_perceptual_roughness);
    put(s.alpha_mode);
    put(s.alpha_cutoff);
    put(s.unlit);
    put(s.double_sided);
    put(s.fog_enabled);
    put(s.depth_bias);
    for (ImageId t : m.textures) put(t);
    key.append(reinterpret_cast<const char*>(m.uniforms.data()), m.uniforms.size());
    return key;
}

// One command of glMultiDrawElementsIndirect.
struct DrawCommand {
    GLuint count, instance_count, first_index;
    GLint base_vertex;
    GLuint base_instance;
};
static_assert(sizeof(DrawCommand) == 20);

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
};

void free_view_targets(ViewTargets& t) {
    glDeleteFramebuffers(1, &t.hdr_fbo);
    glDeleteTextures(1, &t.hdr_tex);
    glDeleteTextures(1, &t.hdr_depth);
    glDeleteFramebuffers(2, t.post_fbo);  // names never made are 0, which GL passes over
    glDeleteTextures(2, t.post_tex);
    if (t.ao_fbo) {
        glDeleteFramebuffers(1, &t.ao_fbo);
        glDeleteFramebuffers(1, &t.ao_blur_fbo);
        glDeleteTextures(1, &t.ao_tex);
        glDeleteTextures(1, &t.ao_blur_tex);
    }
    if (t.msaa_fbo) {
        glDeleteFramebuffers(1, &t.msaa_fbo);
        glDeleteRenderbuffers(1, &t.msaa_color);
        glDeleteRenderbuffers(1, &t.msaa_depth);
    }
    glDeleteTextures(GLsizei(t.bloom_tex.size()), t.bloom_tex.data());
    glDeleteFramebuffers(GLsizei(t.bloom_fbo.size()), t.bloom_fbo.data());
    glDeleteFramebuffers(1, &t.small_fbo);
    glDeleteTextures(1, &t.small_tex);
}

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

// The sun's cascades, at most as many as the map holds.
std::vector<Cascade> sun_cascades(const CameraView& cam, float aspect, const DirectionalLight& sun,
                                  std::uint32_t size) {
    DirectionalLight clamped = sun;
    clamped.cascades.num_cascades = std::clamp(sun.cascades.num_cascades, 1u, std::uint32_t(shaders::kMaxCascades));
    return compute_cascades(cam, aspect, clamped, size);
}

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

// A mesh or pass program with the standard uniforms found and its blocks and units bound.
Program link(const std::string& vs, const std::string& fs, const std::string& name) {
    Program p;
    const GLuint id = shaders::link_program(vs, fs, name);
    if (!id) return p;
    p.id = id;
    p.base_color = glGetUniformLocation(id, "u_base_color");
    p.emissive = glGetUniformLocation(id, "u_emissive");
    p.params = glGetUniformLocation(id, "u_params");
    p.flags = glGetUniformLocation(id, "u_flags");
    p.clear_coat = glGetUniformLocation(id, "u_clear_coat");
    p.shadow_map = glGetUniformLocation(id, "u_shadow_map");
    p.light_view_proj = glGetUniformLocation(id, "u_light_view_proj");
    p.environment = glGetUniformLocation(id, "u_environment");
    p.mesh_colors = glGetUniformLocation(id, "u_mesh_colors");
    for (int i = 0; i < 4; ++i) p.tex[i] = glGetUniformLocation(id, ("material_tex" + std::to_string(i)).c_str());
    GLuint view_block = glGetUniformBlockIndex(id, "View");
    if (view_block != GL_INVALID_INDEX) glUniformBlockBinding(id, view_block, shaders::kViewBinding);
    GLuint mat_block = glGetUniformBlockIndex(id, "Material");
    if (mat_block != GL_INVALID_INDEX) glUniformBlockBinding(id, mat_block, shaders::kMaterialBinding);
    glUseProgram(id);
    for (int i = 0; i < 4; ++i)
        if (p.tex[i] >= 0) glUniform1i(p.tex[i], i);
    if (p.shadow_map >= 0) glUniform1i(p.shadow_map, shaders::kShadowUnit);
    if (p.environment >= 0) glUniform1i(p.environment, shaders::kEnvironmentUnit);
    glUseProgram(0);
    return p;
}

// The level below a square RGBA8 face of `side` texels, each texel the mean of four: enough
// for a cube map of the sky, and much cheaper than asking a software GL to make the mips.
void halve_face(const std::uint8_t* src, std::uint32_t side, std::uint8_t* dst) {
    const std::uint32_t half = std::max(side / 2, 1u);
    for (std::uint32_t y = 0; y < half; ++y) {
        const std::uint8_t* top = src + std::size_t{std::min(2 * y, side - 1)} * side * 4;
        const std::uint8_t* bottom = src + std::size_t{std::min(2 * y + 1, side - 1)} * side * 4;
        for (std::uint32_t x = 0; x < half; ++x) {
            const std::size_t a = std::size_t{std::min(2 * x, side - 1)} * 4;
            const std::size_t b = std::size_t{std::min(2 * x + 1, side - 1)} * 4;
            for (std::size_t ch = 0; ch < 4; ++ch)
                dst[(std::size_t{y} * half + x) * 4 + ch] = static_cast<std::uint8_t>(
                    (unsigned{top[a + ch]} + unsigned{top[b + ch]} + unsigned{bottom[a + ch]} +
                     unsigned{bottom[b + ch]} + 2) >> 2);
        }
    }
}

struct FormatGl {
    GLint internal;
    GLenum format, type;
};
FormatGl gl_format(ImageFormat f) {
    switch (f) {
        case ImageFormat::Rgba8UnormSrgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case ImageFormat::Rgba8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case ImageFormat::Rgba16Float: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case ImageFormat::Rgba32Float: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// (Re)allocates a w x h texture for a pass to draw or read, clamped at its edges; it stays bound.
void alloc_texture(GLuint& tex, FormatGl f, std::uint32_t w, std::uint32_t h, GLint filter) {
    if (!tex) glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, GLsizei(w), GLsizei(h), 0, f.format, f.type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

constexpr FormatGl kHdrFormat{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
constexpr FormatGl kSrgbFormat{GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};

// A linearly filtered colour texture and the framebuffer that draws into it (left bound).
void alloc_color_target(GLuint& tex, GLuint& fbo, FormatGl f, std::uint32_t w, std::uint32_t h) {
    alloc_texture(tex, f, w, h, GL_LINEAR);
    if (!fbo) glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
}

// Reversed depth (near at 1, far at 0, in [0, 1]): floats keep their precision where
// the distances are large, so a 20 km far plane does not make near surfaces fight.
glm::mat4 reversed_depth(const Perspective& p, float aspect) {
    glm::mat4 m = p.matrix(aspect);
    m[2][2] = p.near / (p.far - p.near);
    m[3][2] = p.near * p.far / (p.far - p.near);
    return m;
}

float exposure_from_ev100(float ev100) { return 1.0f / (1.2f * std::exp2(ev100)); }

int tonemap_index(Tonemapping t) { return static_cast<int>(t); }

}  // namespace

struct Renderer::Impl {
    std::unordered_map<MeshId, GpuMesh> meshes;
    SharedBuffers shared_buffers;
    std::unordered_map<ImageId, GpuImage> images;
    std::unordered_map<MaterialId, GpuMaterial> materials;
    std::vector<ShaderEntry> shaders;  // index = id - 1
    std::vector<std::uint8_t> mip_scratch;  // a cube face's smaller levels, kept between uploads
    Program standard, standard_shadow, tonemap, bloom_down, bloom_up, quad, ssao, ssao_blur, dof, motion_blur, taa,
        finite;
    std::unordered_map<std::uint64_t, glm::mat4> prev_view_proj;  // by camera id, for motion blur
    struct History {
        GLuint tex = 0, fbo = 0;
        std::uint32_t width = 0, height = 0;
        glm::mat4 view_proj{1};  // without jitter
        bool valid = false;
    };
    std::unordered_map<std::uint64_t, History> taa_history;  // by camera id
    std::uint32_t frame_index = 0;
    GLint ao_depth = -1, ao_proj = -1, ao_inv_proj = -1, ao_reversed = -1, ao_samples = -1, ao_kernel = -1,
          ao_params = -1, tm_ao = -1, tm_ao_on = -1;
    GLint tm_scene = -1, tm_bloom = -1, tm_bloom_params = -1, tm_tonemap = -1, tm_encode = -1, tm_global = -1,
          tm_range = -1, tm_sections = -1;
    GLint bd_threshold = -1, bu_weight = -1;
    GLint q_rect = -1, q_uv = -1, q_size = -1, q_textured = -1, q_encode = -1, q_color = -1, q_flip = -1;
    GLuint empty_vao = 0, instance_vbo = 0, view_ubo = 0, white_tex = 0, black_cube = 0;
    GLuint shadow_tex = 0, shadow_fbo = 0;
    bool reversed_z = false;
    bool software = false;      // the GL rasterises on the CPU
    std::string gl_renderer;
    bool window_drawn = false;  // this frame
    bool draws = true;          // off: every call but the GPU's work (RenderOptions)
    std::uint32_t shadow_size = 0, shadow_layers = 0;
    std::map<std::tuple<std::uint32_t, std::uint32_t, int>, ViewTargets> view_targets;
    std::vector<PendingCapture> captures;
    std::vector<Screenshot> ready;
    std::uint64_t next_capture = 1;
    Stats stats;
    DrawLists lists;

    ~Impl();
    // The engine's own programs, every one needed.
    std::array<Program*, 12> own_programs() {
        return {&standard, &standard_shadow, &tonemap, &bloom_down, &bloom_up, &quad, &ssao, &ssao_blur, &dof,
                &motion_blur, &taa, &finite};
    }
    // Each item's mesh (none without indices) and material, once a frame for every pass.
    void resolve_items(const FrameData& frame);
    std::vector<detail::ResolvedItem> resolved;
    std::vector<detail::WorldBox> boxes;  // of the drawable items, for every pass's culling
    std::vector<std::uint32_t> stretches;  // where each stretch of items of one mesh and material starts
    // Each item's GPU mesh and material this frame (null when missing).
    struct ItemGpu {
        const GpuMesh* mesh = nullptr;
        const GpuMaterial* material = nullptr;
    };
    std::vector<ItemGpu> item_gpu;
    // Last frame's stretches as they resolved, by their place in the list. Most stand where they
    // stood: one whose mesh and material are those at its place last frame, neither set nor
    // removed since, resolves as it did without the lookups, a few cache misses each.
    struct StretchSeen {
        MeshId mesh;
        MaterialId material;
        ItemGpu gpu;
        detail::ResolvedItem resolved;
    };
    std::vector<StretchSeen> seen_stretches;
    // The lookups of the stretch that starts at item `first` (`it`).
    void resolve_stretch(std::uint32_t first, ItemGpu& g, detail::ResolvedItem& r, const DrawItem& it);
    // Ids set or removed since the last frame: a sieve of 64 bits before a short list. Past the
    // list's room every id counts as changed, and the frame looks everything up.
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
    // and go, so only an id that comes or goes itself is forgotten.
    template <typename V>
    struct Memo {
        static constexpr std::size_t kSlots = 16384;
        std::vector<std::pair<std::uint64_t, const V*>> slots;
        std::vector<bool> used;
        static std::size_t slot(std::uint64_t id) { return std::size_t((id * 0x9E3779B97F4A7C15ull) >> 50); }
        void forget(std::uint64_t id) {
            const std::size_t k = slot(id);
            if (!used.empty() && slots[k].first == id) used[k] = false;
        }
        template <typename Map>
        const V* find(const Map& map, std::uint64_t id) {
            if (used.empty()) {
                slots.assign(kSlots, {0, nullptr});
                used.assign(kSlots, false);
            }
            const std::size_t k = slot(id);
            if (used[k] && slots[k].first == id) return slots[k].second;
            auto it = map.find(id);
            const V* v = it == map.end() ? nullptr : &it->second;
            slots[k] = {id, v};
            used[k] = true;
            return v;
        }
    };
    Memo<GpuMesh> mesh_memo;
    Memo<GpuMaterial> material_memo;
    // What the culling reads of a mesh, by the mesh memo's slot: thousands of meshes lie all
    // over the heap, and reaching each one's entry cost more than the rest of the lookup.
    // Forgotten with the slot whenever the mesh is set, changed or removed.
    std::vector<PreparedMesh> mesh_views;
    std::vector<std::uint64_t> mesh_view_ids;  // 0: none in the slot
    // What a draw reads of a mesh, kept beside its view for the same reason: batches of a
    // frame name thousands of meshes, one cache miss each at their entries.
    struct MeshDraw {
        int pool = -1;
        GLuint index_count = 0, first_index = 0;
        GLint base_vertex = 0;
    };
    std::vector<MeshDraw> mesh_draws;
    static MeshDraw draw_of(const GpuMesh& m) {
        return {m.pool, GLuint(m.index_count), m.first_index, GLint(m.base_vertex)};
    }
    MeshDraw mesh_draw(MeshId id, const GpuMesh& mesh) const {
        const std::size_t k = Memo<GpuMesh>::slot(id);
        if (id != 0 && k < mesh_view_ids.size() && mesh_view_ids[k] == id) return mesh_draws[k];
        return draw_of(mesh);
    }
    void forget_mesh(MeshId id) {
        changed_meshes.note(id);
        mesh_memo.forget(id);
        const std::size_t k = Memo<GpuMesh>::slot(id);
        if (k < mesh_view_ids.size() && mesh_view_ids[k] == id) mesh_view_ids[k] = 0;
    }
    const PreparedMesh& mesh_view(MeshId id, const GpuMesh* mesh) {
        if (mesh_views.empty()) {
            mesh_views.assign(Memo<GpuMesh>::kSlots, PreparedMesh{});
            mesh_view_ids.assign(Memo<GpuMesh>::kSlots, 0);
            mesh_draws.assign(Memo<GpuMesh>::kSlots, MeshDraw{});
        }
        const std::size_t k = Memo<GpuMesh>::slot(id);
        if (id == 0 || mesh_view_ids[k] != id) {
            mesh_views[k] = mesh && mesh->index_count > 0 ? PreparedMesh{mesh->aabb, true} : PreparedMesh{};
            mesh_draws[k] = mesh ? draw_of(*mesh) : MeshDraw{};
            mesh_view_ids[k] = id;
        }
        return mesh_views[k];
    }
    // The drawable items in batch order.
    std::vector<std::uint32_t> drawable;
    detail::DrawOrder draw_order;
    std::vector<Caster> casters;
    // Each caster's box, placed once and binned once for all the cascades.
    std::vector<detail::WorldBox> caster_boxes;
    detail::CasterGrid caster_grid;
    std::vector<std::uint8_t> caster_kept;  // by caster, for the cascade at hand
    std::vector<CasterBatch> caster_batches;
    std::vector<GpuInstance> caster_instances;
    std::vector<GpuInstance> instances;        // a camera's, from `lists`
    std::vector<std::uint32_t> instance_items;  // the item of each of `lists.instances`
    // GL 4.2's base instance: the instance attributes point at the buffer's start once and
    // each batch names its first instance, instead of five pointers set again per batch.
    bool base_instance = false;
    // GL 4.3's indirect multi-draw: a run of batches on the meshes of one pool in one call.
    bool multi_draw = false;
    std::array<MeshPool, 4> pools;  // by colours and uvs: see pool()
    GLuint indirect_buffer = 0;
    std::vector<DrawCommand> commands;
    // Batches drawn by one call: [begin, end), their commands from `command` on (none: kNoCommand).
    struct Run {
        std::size_t begin, end;
        std::uint32_t command;
        int pool;
    };
    static constexpr std::uint32_t kNoCommand = ~0u;
    std::vector<Run> runs;
    struct Group {
        MaterialId id;
        std::uint32_t users;
    };
    std::unordered_map<std::string, Group> groups;
    MaterialId next_group = 1;
    MaterialId acquire_group(const Material& m);
    void release_group(const Material& m);
    MeshPool& pool(int index);
    void arrange_pool(MeshPool& p);
    void take_vertices(GpuMesh& g, int pool_index);
    // The first index of a list equal to `idx` in the pool, held once more (added when new).
    std::uint32_t acquire_indices(MeshPool& p, std::span<const std::uint32_t> idx, std::uint64_t hash);
    void release_indices(MeshPool& p, std::uint64_t hash, std::uint32_t first);
    void leave_pool(GpuMesh& g);
    // Splits batches 0..n into runs: neighbours whose meshes share a pool and whose state
    // `same(a, b)` says is one are drawn together; `at(i)` gives a batch's mesh, first
    // instance and count.
    template <typename At, typename Same>
    void plan_runs(std::size_t n, At at, Same same);
    // Draws a run of pooled meshes (bound by the caller's program) in one call.
    void draw_run(const Program& p, const Run& run, int& colours);
    const Program& main_program(ShaderId id) const {
        if (id > 0 && id <= shaders.size() && shaders[id - 1].ok) return shaders[id - 1].main;
        return standard;
    }
    const Program& shadow_program(ShaderId id) const {
        if (id > 0 && id <= shaders.size() && shaders[id - 1].ok && shaders[id - 1].shadow.id)
            return shaders[id - 1].shadow;
        return standard_shadow;
    }
    ShaderId effective_shader(ShaderId id) const {
        return id > 0 && id <= shaders.size() && shaders[id - 1].ok ? id : 0;
    }
    ViewTargets& targets_for(std::uint32_t w, std::uint32_t h, int samples);
    void ensure_bloom(ViewTargets& t, std::uint32_t max_dim);
    void ensure_shadow_map(std::uint32_t size, std::uint32_t layers);
    void upload_instances(std::span<const GpuInstance> inst);
    void bind_instances(std::uint32_t first);
    // Binds the mesh and draws `count` instances from `first`; `colours` is the mesh-colour flag
    // the program was last given (-1: none yet).
    void draw_instanced(const Program& p, const GpuMesh& mesh, int& colours, std::uint32_t first,
                        std::uint32_t count);
    void draw_batches(std::span<const DrawBatch> batches);
    // What bind_material last set within one run of batches, so that it sets only what differs.
    struct BoundState {
        std::array<GLuint, 4> textures{~0u, ~0u, ~0u, ~0u};
        int cull = -1;
        float depth_bias = std::numeric_limits<float>::quiet_NaN();
    };
    void bind_material(const Program& p, const GpuMaterial& m, BoundState& bound);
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
    std::optional<PassTarget> pass_target(const FrameData& frame, const CameraView& cam) const;
    void world_pass(const FrameData& frame, const CameraView& cam, const PassTarget& target, glm::vec4 clear,
                    const std::vector<Cascade>& cascades);
    glm::mat4 projection(const CameraView& cam, const PassTarget& target) const;
    glm::mat4 jittered(glm::mat4 proj, const PassTarget& target) const;
    void upload_view(const std::vector<std::uint8_t>& block);
    void bind_lighting(const CameraView& cam);
    void begin_scene(ViewTargets& t, const PassTarget& target, glm::vec4 clear);
    void opaque_pass();
    void transparent_pass();
    void end_scene();
    void resolve_samples(ViewTargets& t, const CameraView& cam);
    void post_process(ViewTargets& t, const CameraView& cam, const glm::mat4& proj, const glm::mat4& unjittered);
    void tonemap_pass(ViewTargets& t, const CameraView& cam, const PassTarget& target);
    void clear_pass(const PassTarget& target, glm::vec4 clear);
    void quad_pass(const CameraView& cam, const PassTarget& target);
    void overlay_pass(const CameraView& cam, const PassTarget& target);
    void bloom_pass(ViewTargets& t, const Bloom& bloom);
    void ssao_pass(ViewTargets& t, const ScreenSpaceAmbientOcclusion& ao, const glm::mat4& proj);
    GLuint begin_post_pass(ViewTargets& t, const Program& p);
    void finite_pass(ViewTargets& t);
    void dof_pass(ViewTargets& t, const DepthOfField& dof, const CameraView& cam, const glm::mat4& proj);
    void motion_blur_pass(ViewTargets& t, const MotionBlur& mb, const glm::mat4& view_proj, const glm::mat4& prev);
    void taa_pass(ViewTargets& t, const CameraView& cam, const glm::mat4& jittered_view_proj,
                  const glm::mat4& view_proj);
    void capture(RenderTarget target, GLuint fbo, std::uint32_t w, std::uint32_t h, bool flip);
    bool wait_for_copy(PendingCapture& c);
    std::vector<std::uint8_t> pack_view(const FrameData& frame, const CameraView& cam, const glm::mat4& proj,
                                        const std::vector<Cascade>& cascades);
};

Renderer::Impl::~Impl() {
    for (auto& [id, m] : meshes) free_gpu(m);
    shared_buffers.free_all();
    for (auto& [id, i] : images) free_gpu(i);
    for (auto& [id, m] : materials)
        if (m.ubo) glDeleteBuffers(1, &m.ubo);
    for (ShaderEntry& s : shaders) {
        if (s.main.id) glDeleteProgram(s.main.id);
        if (s.shadow.id) glDeleteProgram(s.shadow.id);
    }
    for (Program* p : own_programs())
        if (p->id) glDeleteProgram(p->id);
    for (auto& [key, t] : view_targets) free_view_targets(t);
    for (PendingCapture& c : captures) {
        if (c.pbo) glDeleteBuffers(1, &c.pbo);
        if (c.copied) glDeleteSync(c.copied);
    }
    for (auto& [id, h] : taa_history) {
        glDeleteTextures(1, &h.tex);
        glDeleteFramebuffers(1, &h.fbo);
    }
    glDeleteVertexArrays(1, &empty_vao);
    glDeleteBuffers(1, &instance_vbo);
    for (MeshPool& p : pools) {
        glDeleteVertexArrays(1, &p.vao);
        for (GLuint b : {p.vbo, p.colours, p.uvs, p.ebo})
            if (b) glDeleteBuffers(1, &b);
    }
    if (indirect_buffer) glDeleteBuffers(1, &indirect_buffer);
    glDeleteBuffers(1, &view_ubo);
    glDeleteTextures(1, &white_tex);
    glDeleteTextures(1, &black_cube);
    if (shadow_tex) glDeleteTextures(1, &shadow_tex);
    if (shadow_fbo) glDeleteFramebuffers(1, &shadow_fbo);
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::create() {
    if (epoxy_gl_version() < 33) {
        log_error("The renderer needs OpenGL 3.3 core; this context offers {}.{}", epoxy_gl_version() / 10,
                  epoxy_gl_version() % 10);
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    Impl& d = *r->impl_;
    d.standard = link(shaders::mesh_vertex(""), shaders::mesh_fragment(""), "engine/standard");
    d.standard_shadow = link(shaders::shadow_vertex(""), shaders::shadow_fragment(), "engine/shadow");
    d.tonemap = link(shaders::fullscreen_vertex(), shaders::tonemap_fragment(), "engine/tonemap");
    d.bloom_down = link(shaders::fullscreen_vertex(), shaders::bloom_down_fragment(), "engine/bloom_down");
    d.bloom_up = link(shaders::fullscreen_vertex(), shaders::bloom_up_fragment(), "engine/bloom_up");
    d.quad = link(shaders::quad_vertex(), shaders::quad_fragment(), "engine/quad");
    d.ssao = link(shaders::fullscreen_vertex(), shaders::ssao_fragment(), "engine/ssao");
    d.ssao_blur = link(shaders::fullscreen_vertex(), shaders::ssao_blur_fragment(), "engine/ssao_blur");
    d.dof = link(shaders::fullscreen_vertex(), shaders::dof_fragment(), "engine/depth_of_field");
    d.motion_blur = link(shaders::fullscreen_vertex(), shaders::motion_blur_fragment(), "engine/motion_blur");
    d.taa = link(shaders::fullscreen_vertex(), shaders::taa_fragment(), "engine/taa");
    d.finite = link(shaders::fullscreen_vertex(), shaders::finite_fragment(), "engine/finite");
    const auto programs = d.own_programs();
    if (std::any_of(programs.begin(), programs.end(), [](const Program* p) { return p->id == 0; })) {
        log_error("The renderer's own shaders did not build on this driver");
        return nullptr;
    }
    d.reversed_z = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    const auto* gl_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    d.gl_renderer = gl_renderer ? gl_renderer : "";
    d.software = software_rasterizer(d.gl_renderer);
    if (d.software) log_info("Drawing on a software rasteriser ({}): textures without anisotropic filtering", gl_renderer);
    d.base_instance = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
    d.multi_draw = d.base_instance && (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_multi_draw_indirect"));
    if (d.multi_draw) glGenBuffers(1, &d.indirect_buffer);
    GLuint tm = d.tonemap.id;
    d.tm_scene = glGetUniformLocation(tm, "u_scene");
    d.tm_bloom = glGetUniformLocation(tm, "u_bloom");
    d.tm_bloom_params = glGetUniformLocation(tm, "u_bloom_params");
    d.tm_tonemap = glGetUniformLocation(tm, "u_tonemap");
    d.tm_encode = glGetUniformLocation(tm, "u_encode_srgb");
    d.tm_global = glGetUniformLocation(tm, "u_grading_global");
    d.tm_range = glGetUniformLocation(tm, "u_grading_range");
    d.tm_sections = glGetUniformLocation(tm, "u_sections");
    d.tm_ao = glGetUniformLocation(tm, "u_ao");
    d.tm_ao_on = glGetUniformLocation(tm, "u_ao_on");
    GLuint ao = d.ssao.id;
    d.ao_depth = glGetUniformLocation(ao, "u_depth");
    d.ao_proj = glGetUniformLocation(ao, "u_proj");
    d.ao_inv_proj = glGetUniformLocation(ao, "u_inv_proj");
    d.ao_reversed = glGetUniformLocation(ao, "u_reversed");
    d.ao_samples = glGetUniformLocation(ao, "u_samples");
    d.ao_kernel = glGetUniformLocation(ao, "u_kernel");
    d.ao_params = glGetUniformLocation(ao, "u_params");
    d.bd_threshold = glGetUniformLocation(d.bloom_down.id, "u_threshold");
    d.bu_weight = glGetUniformLocation(d.bloom_up.id, "u_weight");
    GLuint q = d.quad.id;
    d.q_rect = glGetUniformLocation(q, "u_rect");
    d.q_uv = glGetUniformLocation(q, "u_uv");
    d.q_size = glGetUniformLocation(q, "u_target_size");
    d.q_textured = glGetUniformLocation(q, "u_textured");
    d.q_encode = glGetUniformLocation(q, "u_encode_srgb");
    d.q_color = glGetUniformLocation(q, "u_color");
    glGenVertexArrays(1, &d.empty_vao);
    glGenBuffers(1, &d.instance_vbo);
    glGenBuffers(1, &d.view_ubo);
    glGenTextures(1, &d.white_tex);
    glBindTexture(GL_TEXTURE_2D, d.white_tex);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Something valid to sit on the environment unit when a camera has no map.
    glGenTextures(1, &d.black_cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, d.black_cube);
    const std::uint8_t black[4] = {0, 0, 0, 255};
    for (GLenum face = 0; face < 6; ++face)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    return r;
}

void Renderer::set_mesh(MeshId id, const Mesh& mesh) {
    impl_->forget_mesh(id);
    GpuMesh& g = impl_->meshes[id];
    const std::size_t n = mesh.positions.size();
    const std::vector<GpuVertex> v = interleaved_vertices(mesh);
    // A mesh without colours or uvs gets no buffer of them: the attribute's constant value
    // (white, zero; set each frame) reads the same as a buffer filled with it would. Colours
    // go as half floats, finer than the 8-bit picture can show.
    std::vector<glm::u16vec4> colours;
    if (!mesh.colors.empty()) {
        colours.assign(n, glm::u16vec4(glm::packHalf1x16(1.0f)));
        for (std::size_t i = 0; i < std::min(n, mesh.colors.size()); ++i)
            colours[i] = half_colour(mesh.colors[i]);
    }
    std::vector<glm::vec2> uvs;
    if (!mesh.uv0.empty()) {
        uvs.assign(n, glm::vec2(0));
        std::copy_n(mesh.uv0.begin(), std::min(n, mesh.uv0.size()), uvs.begin());
    }
    // Indices past the vertex list would read outside the buffer on some drivers.
    std::vector<std::uint32_t> idx;
    idx.reserve(mesh.indices.size());
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        if (mesh.indices[i] < n && mesh.indices[i + 1] < n && mesh.indices[i + 2] < n)
            idx.insert(idx.end(), {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
    if (impl_->multi_draw && !idx.empty() && n <= kPooledVertices) {
        // Its own buffers go: the pool holds it now.
        if (g.vao) {
            free_gpu(g);
            g.vao = g.vbo = 0;
            for (const SharedRef& r : {g.indices, g.colours, g.uvs})
                if (r.id) impl_->shared_buffers.release(r);
            g.indices = g.colours = g.uvs = {};
        }
        const int pool_index = (colours.empty() ? 0 : 2) + (uvs.empty() ? 0 : 1);
        if (g.pool >= 0 && (g.pool != pool_index || g.vertex_count != n)) impl_->leave_pool(g);
        const bool placed = g.pool >= 0;
        if (!placed) {
            g.vertex_count = n;
            impl_->take_vertices(g, pool_index);
        }
        // The new list taken before the old one goes, so a list the mesh alone holds is not
        // made again.
        MeshPool& pool_of_mesh = impl_->pool(pool_index);
        const std::uint64_t hash = hash_words(std::as_bytes(std::span(idx)));
        const std::uint32_t first = impl_->acquire_indices(pool_of_mesh, idx, hash);
        if (placed) impl_->release_indices(pool_of_mesh, g.index_hash, g.first_index);
        g.first_index = first;
        g.index_hash = hash;
        g.index_count = GLsizei(idx.size());
        MeshPool& p = impl_->pool(g.pool);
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
    impl_->leave_pool(g);
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
    }
    // Taken before the old ones go, so a list the mesh alone holds is not made again.
    SharedBuffers& shared = impl_->shared_buffers;
    const SharedRef old[] = {g.indices, g.colours, g.uvs};
    g.indices = shared.acquire(std::as_bytes(std::span(idx)));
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
    glBindBuffer(GL_ARRAY_BUFFER, impl_->instance_vbo);
    for (GLuint a = 4; a <= 10; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    if (impl_->base_instance) impl_->bind_instances(0);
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
    const std::vector<GpuVertex> v = interleaved_vertices(mesh);
    const bool pooled = g.pool >= 0;
    glBindBuffer(GL_COPY_WRITE_BUFFER, pooled ? impl_->pool(g.pool).vbo : g.vbo);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(pooled ? std::size_t(g.base_vertex) * sizeof(GpuVertex) : 0),
                    GLsizeiptr(v.size() * sizeof(GpuVertex)), v.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    g.aabb = mesh.aabb().value_or(Aabb{});
    impl_->forget_mesh(id);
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

void Renderer::set_image(ImageId id, const Image& img) {
    GpuImage& g = impl_->images[id];
    if (g.texture && g.cube != img.cube) {
        glDeleteTextures(1, &g.texture);
        g.texture = 0;
    }
    if (!g.texture) glGenTextures(1, &g.texture);
    if (img.cube) {
        g.width = std::max(img.width, 1u);
        g.height = g.width;
        g.format = img.format;
        g.cube = true;
        g.render_target = false;
        FormatGl f = gl_format(img.format);
        std::size_t face_size = img.level_size(0);
        bool has_data = img.data.size() >= face_size * 6;
        glBindTexture(GL_TEXTURE_CUBE_MAP, g.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, f.internal, GLsizei(g.width), GLsizei(g.width), 0,
                         f.format, f.type, has_data ? img.data.data() + face * face_size : nullptr);
        const bool bytes = img.format == ImageFormat::Rgba8UnormSrgb || img.format == ImageFormat::Rgba8Unorm;
        if (has_data && bytes) {
            // Each level from the one above, texel means in the stored encoding.
            std::vector<std::uint8_t>& scratch = impl_->mip_scratch;
            for (GLenum face = 0; face < 6; ++face) {
                const std::uint8_t* above = img.data.data() + face * face_size;
                scratch.resize(face_size / 2 + 16);
                std::uint8_t* level_data = scratch.data();
                for (std::uint32_t side = g.width, level = 1; side > 1; side /= 2, ++level) {
                    std::uint8_t* out = level_data + (level % 2 ? 0 : face_size / 4 + 8);
                    halve_face(above, side, out);
                    const GLsizei half = GLsizei(std::max(side / 2, 1u));
                    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(level), f.internal, half, half, 0,
                                 f.format, f.type, out);
                    above = out;
                }
            }
        } else {
            glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        }
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        g.mip_count = 1 + std::uint32_t(std::floor(std::log2(float(g.width))));
        return;
    }
    std::uint32_t levels = std::max(img.mip_levels, 1u);
    bool has_data = img.data.size() >= img.level_offset(levels);
    // A dropped image the GPU holds as it is: its patches are all there is to send.
    if (!has_data && img.cpu_copy == CpuCopy::DropAfterUpload && !g.cube && g.width == std::max(img.width, 1u) &&
        g.height == std::max(img.height, 1u) && g.format == img.format && g.mip_count == levels &&
        g.render_target == img.render_target) {
        const FormatGl f = gl_format(img.format);
        const std::size_t bpp = bytes_per_pixel(img.format);
        glBindTexture(GL_TEXTURE_2D, g.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (const ImagePatch& patch : img.patches) {
            const ImageRegion& r = patch.region;
            const std::uint32_t lw = std::max(1u, g.width >> patch.level), lh = std::max(1u, g.height >> patch.level);
            if (patch.level >= levels || r.width == 0 || r.height == 0 || r.x + r.width > lw || r.y + r.height > lh ||
                patch.bytes.size() < std::size_t(r.width) * r.height * bpp)
                continue;
            glTexSubImage2D(GL_TEXTURE_2D, GLint(patch.level), GLint(r.x), GLint(r.y), GLsizei(r.width),
                            GLsizei(r.height), f.format, f.type, patch.bytes.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    if (!has_data) levels = 1;
    FormatGl f = gl_format(img.format);
    // Same storage as before and a list of changed blocks: send only those (a repainted
    // corner of a large texture need not resend the rest).
    const bool partial = has_data && !img.changed_regions.empty() && !g.cube && g.width == std::max(img.width, 1u) &&
                         g.height == std::max(img.height, 1u) && g.format == img.format && g.mip_count == levels &&
                         g.render_target == img.render_target;
    g.cube = false;
    g.width = std::max(img.width, 1u);
    g.height = std::max(img.height, 1u);
    g.format = img.format;
    g.render_target = img.render_target;
    g.mip_count = levels;
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (partial) {
        const std::size_t bpp = bytes_per_pixel(img.format);
        for (std::uint32_t l = 0; l < levels; ++l) {
            const std::uint32_t lw = std::max(1u, g.width >> l);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(lw));
            const std::uint8_t* level = img.data.data() + img.level_offset(l);
            for (const ImageRegion& changed : img.changed_regions) {
                const ImageRegion r = mip_region(changed, l, g.width, g.height);
                if (r.width == 0 || r.height == 0) continue;
                const std::uint8_t* first = level + (std::size_t(r.y) * lw + r.x) * bpp;
                glTexSubImage2D(GL_TEXTURE_2D, GLint(l), GLint(r.x), GLint(r.y), GLsizei(r.width), GLsizei(r.height),
                                f.format, f.type, first);
            }
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        for (std::uint32_t l = 0; l < levels; ++l) {
            GLsizei w = GLsizei(std::max(1u, g.width >> l)), h = GLsizei(std::max(1u, g.height >> l));
            glTexImage2D(GL_TEXTURE_2D, GLint(l), f.internal, w, h, 0, f.format, f.type,
                         has_data ? img.data.data() + img.level_offset(l) : nullptr);
        }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    GLint mag = img.sampler.linear ? GL_LINEAR : GL_NEAREST;
    GLint min = levels > 1 ? (img.sampler.linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    GLint wrap = img.sampler.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const std::uint8_t anisotropy = sampled_anisotropy(img.sampler.anisotropy, impl_->software);
    if (anisotropy > 1 && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(anisotropy));
    glBindTexture(GL_TEXTURE_2D, 0);
    if (img.render_target && !g.fbo) {
        glGenFramebuffers(1, &g.fbo);
    }
    if (g.fbo) {
        glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            log_warn("Image {} cannot be a render target in this format", id);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

void Renderer::remove_image(ImageId id) {
    auto it = impl_->images.find(id);
    if (it == impl_->images.end()) return;
    free_gpu(it->second);
    impl_->images.erase(it);
}

void Renderer::set_material(MaterialId id, const Material& material) {
    impl_->changed_materials.note(id);
    if (!impl_->materials.contains(id)) impl_->material_memo.forget(id);
    GpuMaterial& g = impl_->materials[id];
    // Taken before the old one goes, so a group the material alone is in keeps its id.
    const MaterialId group = impl_->acquire_group(material);
    if (g.group) impl_->release_group(g.material);
    g.group = group;
    g.material = material;
    if (!material.uniforms.empty()) {
        if (!g.ubo) glGenBuffers(1, &g.ubo);
        glBindBuffer(GL_UNIFORM_BUFFER, g.ubo);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(material.uniforms.size()), material.uniforms.data(),
                     GL_DYNAMIC_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
}

void Renderer::remove_material(MaterialId id) {
    auto it = impl_->materials.find(id);
    if (it == impl_->materials.end()) return;
    if (it->second.ubo) glDeleteBuffers(1, &it->second.ubo);
    impl_->release_group(it->second.material);
    impl_->materials.erase(it);
    impl_->material_memo.forget(id);
    impl_->changed_materials.note(id);
}

ShaderId Renderer::register_shader(const MaterialShader& shader) {
    ShaderEntry e;
    e.source = shader;
    e.main = link(shaders::mesh_vertex(shader.vertex), shaders::mesh_fragment(shader.fragment), shader.name);
    e.ok = e.main.id != 0;
    if (e.ok && !shader.vertex.empty())
        e.shadow = link(shaders::shadow_vertex(shader.vertex), shaders::shadow_fragment(), shader.name + " (shadow)");
    if (!e.ok) log_warn("Materials with shader `{}` are drawn with the standard shader", shader.name);
    impl_->shaders.push_back(std::move(e));
    impl_->changed_materials.all = true;  // a material may name the shader before it comes
    return impl_->shaders.size();
}

unsigned Renderer::gl_texture(ImageId id) const {
    auto it = impl_->images.find(id);
    return it == impl_->images.end() ? 0 : it->second.texture;
}

glm::uvec2 Renderer::image_size(ImageId id) const {
    auto it = impl_->images.find(id);
    return it == impl_->images.end() ? glm::uvec2(0) : glm::uvec2(it->second.width, it->second.height);
}

Renderer::Stats Renderer::last_frame_stats() const { return impl_->stats; }

void Renderer::set_draws(bool on) { impl_->draws = on; }

const std::string& Renderer::gl_renderer() const { return impl_->gl_renderer; }

bool Renderer::software() const { return impl_->software; }

void Renderer::Impl::resolve_items(const FrameData& frame) {
    const std::size_t n = frame.items.size();
    resolved.resize(n);
    item_gpu.resize(n);
    boxes.resize(n);
    stretches.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const DrawItem& it = frame.items[i];
        ItemGpu& g = item_gpu[i];
        detail::ResolvedItem& r = resolved[i];
        // Items come in runs of one mesh and material: the run's first lookup serves the rest.
        if (i > 0 && it.mesh == frame.items[i - 1].mesh && it.material == frame.items[i - 1].material) {
            g = item_gpu[i - 1];
            r = resolved[i - 1];
        } else {
            resolve_stretch(std::uint32_t(i), g, r, it);
        }
        // Boxed here, while the item is at hand: a walk in batch order jumps between stretches,
        // a cache miss or two each.
        if (r.mesh.present && r.material.present) boxes[i] = detail::world_box(r.mesh.aabb, it.model);
    }
    seen_stretches.resize(stretches.size());
    changed_meshes.clear();
    changed_materials.clear();
    draw_order.update(resolved, frame, drawable, stretches);
}

void Renderer::Impl::resolve_stretch(std::uint32_t first, ItemGpu& g, detail::ResolvedItem& r, const DrawItem& it) {
    const std::size_t place = stretches.size();
    stretches.push_back(first);
    if (place < seen_stretches.size()) {
        const StretchSeen& was = seen_stretches[place];
        if (was.mesh == it.mesh && was.material == it.material && !changed_meshes.has(it.mesh) &&
            !changed_materials.has(it.material)) {
            g = was.gpu;
            r = was.resolved;
            return;
        }
    }
    g.mesh = mesh_memo.find(meshes, it.mesh);
    g.material = material_memo.find(materials, it.material);
    // A material set again in place keeps its address: its note of the change sends it here.
    r.mesh = mesh_view(it.mesh, g.mesh);
    r.material = g.material ? MaterialInfo{effective_shader(g.material->material.shader),
                                           g.material->material.standard.alpha_mode, true}
                            : MaterialInfo{};
    r.group = g.material ? g.material->group : 0;
    const StretchSeen now{it.mesh, it.material, g, r};
    if (place < seen_stretches.size())
        seen_stretches[place] = now;
    else
        seen_stretches.push_back(now);
}

ViewTargets& Renderer::Impl::targets_for(std::uint32_t w, std::uint32_t h, int samples) {
    auto key = std::make_tuple(w, h, samples);
    auto it = view_targets.find(key);
    if (it != view_targets.end()) return it->second;
    // Sizes change with the window; keep few.
    if (view_targets.size() > 4) {
        for (auto& [k, t] : view_targets) free_view_targets(t);
        view_targets.clear();
    }
    ViewTargets& t = view_targets[key];
    t.width = w;
    t.height = h;
    t.samples = samples;
    alloc_texture(t.hdr_depth, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT}, w, h, GL_NEAREST);
    alloc_color_target(t.hdr_tex, t.hdr_fbo, kHdrFormat, w, h);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.hdr_depth, 0);
    if (samples > 1) {
        glGenRenderbuffers(1, &t.msaa_color);
        glBindRenderbuffer(GL_RENDERBUFFER, t.msaa_color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, GLsizei(w), GLsizei(h));
        glGenRenderbuffers(1, &t.msaa_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.msaa_depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT32F, GLsizei(w), GLsizei(h));
        glGenFramebuffers(1, &t.msaa_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.msaa_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.msaa_color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.msaa_depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return t;
}

void Renderer::Impl::ensure_bloom(ViewTargets& t, std::uint32_t max_dim) {
    if (!t.bloom_tex.empty() && t.bloom_max_dim == max_dim) return;
    glDeleteTextures(GLsizei(t.bloom_tex.size()), t.bloom_tex.data());
    glDeleteFramebuffers(GLsizei(t.bloom_fbo.size()), t.bloom_fbo.data());
    t.bloom_tex.clear();
    t.bloom_fbo.clear();
    t.bloom_size.clear();
    t.bloom_max_dim = max_dim;
    float scale = std::min(1.0f, float(std::max(max_dim, 8u)) / float(std::max(t.width, t.height)));
    glm::uvec2 size(std::max(1u, std::uint32_t(float(t.width) * scale)),
                    std::max(1u, std::uint32_t(float(t.height) * scale)));
    for (int level = 0; level < 7 && std::min(size.x, size.y) >= 4; ++level) {
        GLuint tex = 0, fbo = 0;
        alloc_color_target(tex, fbo, kHdrFormat, size.x, size.y);
        t.bloom_tex.push_back(tex);
        t.bloom_fbo.push_back(fbo);
        t.bloom_size.push_back(size);
        size = glm::max(size / 2u, glm::uvec2(1));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// One layer per cascade in use, not the most there can be: at 4096 texels a layer is 32 MiB,
// which a software GL keeps in this process.
void Renderer::Impl::ensure_shadow_map(std::uint32_t size, std::uint32_t layers) {
    layers = std::clamp(layers, 1u, std::uint32_t(shaders::kMaxCascades));
    if (shadow_tex && shadow_size == size && shadow_layers == layers) return;
    if (!shadow_tex) glGenTextures(1, &shadow_tex);
    if (!shadow_fbo) glGenFramebuffers(1, &shadow_fbo);
    shadow_size = size;
    shadow_layers = layers;
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadow_tex);
    // 16 bits hold a cascade's depth range to a few centimetres, finer than its texels and
    // the bias, at half the memory of 32.
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT16, GLsizei(size), GLsizei(size), GLsizei(layers), 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

void Renderer::Impl::upload_instances(std::span<const GpuInstance> inst) {
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    // Orphaning: the driver hands out fresh storage instead of waiting on the last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(std::max<std::size_t>(inst.size(), 1) * sizeof(GpuInstance)), nullptr,
                 GL_STREAM_DRAW);
    if (!inst.empty())
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(inst.size() * sizeof(GpuInstance)), inst.data());
}

void Renderer::Impl::bind_instances(std::uint32_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    const GLsizei stride = sizeof(GpuInstance);
    const std::size_t base = std::size_t(first) * sizeof(GpuInstance);
    const auto at = [base](std::size_t offset) { return reinterpret_cast<void*>(base + offset); };
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, model) + c * 16));
    glVertexAttribPointer(8, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, fade)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, base_color)));
    glVertexAttribPointer(10, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, emissive)));
}

MaterialId Renderer::Impl::acquire_group(const Material& m) {
    auto [it, fresh] = groups.try_emplace(group_key(m), Group{next_group, 0});
    if (fresh) ++next_group;
    ++it->second.users;
    return it->second.id;
}

void Renderer::Impl::release_group(const Material& m) {
    const auto it = groups.find(group_key(m));
    if (it != groups.end() && --it->second.users == 0) groups.erase(it);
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

std::uint32_t Renderer::Impl::acquire_indices(MeshPool& p, std::span<const std::uint32_t> idx, std::uint64_t hash) {
    const auto bytes = std::as_bytes(idx);
    const auto count = std::uint32_t(idx.size());
    const auto [first, last] = p.index_lists.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        MeshPool::IndexList& l = it->second;
        if (l.count != count || !buffer_holds(p.ebo, std::size_t(l.first) * sizeof(std::uint32_t), bytes)) continue;
        ++l.users;
        return l.first;
    }
    std::optional<std::uint32_t> at = p.indices.take(count);
    if (!at) {
        const std::uint32_t old = p.indices.capacity(), cap = grown(old, count, kPoolIndices);
        grow_gl_buffer(p.ebo, std::size_t(old) * sizeof(std::uint32_t), std::size_t(cap) * sizeof(std::uint32_t));
        p.indices.grow(cap);
        at = p.indices.take(count);
        arrange_pool(p);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, p.ebo);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(std::size_t(*at) * sizeof(std::uint32_t)), GLsizeiptr(bytes.size()),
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
            commands.push_back({b.mesh.index_count, b.count, b.mesh.first_index, b.mesh.base_vertex, b.first});
        }
    }
    if (commands.empty()) return;
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirect_buffer);
    glBufferData(GL_DRAW_INDIRECT_BUFFER, GLsizeiptr(commands.size() * sizeof(DrawCommand)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_DRAW_INDIRECT_BUFFER, 0, GLsizeiptr(commands.size() * sizeof(DrawCommand)), commands.data());
}

void Renderer::Impl::draw_run(const Program& p, const Run& run, int& colours) {
    const MeshPool& pool = pools[std::size_t(run.pool)];
    glBindVertexArray(pool.vao);
    if (colours != int(pool.has_colours)) {
        colours = int(pool.has_colours);
        glUniform1i(p.mesh_colors, colours);
    }
    if (draws)
        glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(std::size_t(run.command) * sizeof(DrawCommand)),
                                    GLsizei(run.end - run.begin), 0);
}

void Renderer::Impl::draw_instanced(const Program& p, const GpuMesh& mesh, int& colours, std::uint32_t first,
                                    std::uint32_t count) {
    glBindVertexArray(mesh.vao);
    if (colours != int(mesh.has_colors)) {
        colours = int(mesh.has_colors);
        glUniform1i(p.mesh_colors, colours);
    }
    if (base_instance) {
        if (draws)
            glDrawElementsInstancedBaseInstance(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr,
                                                GLsizei(count), first);
    } else {
        bind_instances(first);
        if (draws) glDrawElementsInstanced(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr, GLsizei(count));
    }
}

void Renderer::Impl::bind_material(const Program& p, const GpuMaterial& gm, BoundState& bound) {
    const StandardMaterial& m = gm.material.standard;
    glUniform4f(p.params, m.perceptual_roughness, m.metallic, m.reflectance, m.alpha_cutoff);
    glUniform4i(p.flags, m.unlit ? 1 : 0, int(m.alpha_mode), m.fog_enabled ? 1 : 0, m.double_sided ? 1 : 0);
    glUniform2f(p.clear_coat, m.clear_coat, m.clear_coat_perceptual_roughness);
    if (gm.ubo) glBindBufferBase(GL_UNIFORM_BUFFER, shaders::kMaterialBinding, gm.ubo);
    for (int i = 0; i < 4; ++i) {
        const ImageId image = gm.material.textures[std::size_t(i)];
        GLuint tex = white_tex;
        if (image != 0) {
            auto it = images.find(image);
            if (it != images.end() && !it->second.cube) tex = it->second.texture;
        }
        if (bound.textures[std::size_t(i)] == tex) continue;
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, tex);
        bound.textures[std::size_t(i)] = tex;
    }
    const int cull = m.double_sided ? 0 : 1;
    if (bound.cull != cull) {
        if (cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        bound.cull = cull;
    }
    // Compared by bits: NaN, the state before any, differs from every bias.
    if (std::memcmp(&bound.depth_bias, &m.depth_bias, sizeof(float)) != 0) {
        if (m.depth_bias != 0) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(0, reversed_z ? m.depth_bias : -m.depth_bias);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        bound.depth_bias = m.depth_bias;
    }
}

void Renderer::Impl::draw_batches(std::span<const DrawBatch> batches) {
    struct At {
        MeshDraw mesh;
        std::uint32_t first, count;
    };
    // Batches come sorted by shader and material group: a run shares both, so one binding.
    // A group is the material's bytes but for its colours, the shader's id among them.
    plan_runs(
        batches.size(),
        [&](std::size_t i) {
            const DrawBatch& b = batches[i];
            return At{mesh_draw(b.mesh, *item_gpu[b.item].mesh), b.first_instance, b.instance_count};
        },
        [&](std::size_t a, std::size_t b) { return batches[a].material == batches[b].material; });
    GLuint current = 0;
    MaterialId current_mat = ~MaterialId(0);
    int colours = -1;
    BoundState bound;
    std::uint64_t sent = 0;  // triangles since the last fence
    GLsync drawing = nullptr;  // the fence after the stretch before the last
    const auto pace = [&] {
        if (!software || !draws || sent < kSoftwareTrianglesInFlight) return;
        GLsync sent_so_far = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();  // to the rasteriser now, as it is
        if (drawing) {
            glClientWaitSync(drawing, 0, kStretchWaitNs);
            glDeleteSync(drawing);
        }
        drawing = sent_so_far;
        sent = 0;
    };
    for (const Run& run : runs) {
        const DrawBatch& b = batches[run.begin];
        const GpuMaterial& mat = *item_gpu[b.item].material;
        const Program& p = main_program(mat.material.shader);
        if (p.id != current) {
            glUseProgram(p.id);
            current = p.id;
            current_mat = ~MaterialId(0);
            colours = -1;
        }
        if (b.material != current_mat) {
            bind_material(p, mat, bound);
            current_mat = b.material;
        }
        if (run.command == kNoCommand) {
            draw_instanced(p, *item_gpu[b.item].mesh, colours, b.first_instance, b.instance_count);
            stats.draw_calls++;
            stats.instances += b.instance_count;
            sent += std::uint64_t(item_gpu[b.item].mesh->index_count / 3) * b.instance_count;
            pace();
            continue;
        }
        // On a software GL, a run of more than a stretch goes in a call for each stretch.
        std::size_t from = run.begin;
        for (std::size_t i = run.begin; i < run.end; ++i) {
            stats.instances += batches[i].instance_count;
            sent += std::uint64_t(commands[run.command + (i - run.begin)].count / 3) * batches[i].instance_count;
            const bool stretch = software && draws && sent >= kSoftwareTrianglesInFlight;
            if (i + 1 < run.end && !stretch) continue;
            draw_run(p, Run{from, i + 1, run.command + std::uint32_t(from - run.begin), run.pool}, colours);
            stats.draw_calls++;
            from = i + 1;
            pace();
        }
    }
    if (drawing) glDeleteSync(drawing);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

std::vector<std::uint8_t> Renderer::Impl::pack_view(const FrameData& frame, const CameraView& cam,
                                                    const glm::mat4& proj, const std::vector<Cascade>& cascades) {
    float exposure = exposure_from_ev100(cam.exposure_ev100);
    glm::mat4 view = glm::inverse(cam.world_from_view);
    Std140Writer w;
    w.mat4(proj * view).mat4(view);
    w.vec4(glm::vec4(glm::vec3(cam.world_from_view[3]), frame.time));
    // With a headlight on every vehicle and a beacon on every works truck, list order would
    // let unlit lamps far away crowd out the ones near the camera.
    std::array<std::uint32_t, shaders::kMaxPointLights> point_at{};
    const int points =
        int(nearest_point_lights(frame.point_lights, glm::vec3(cam.world_from_view[3]), point_at, cam.layers));
    std::array<std::uint32_t, shaders::kMaxSpotLights> spot_at{};
    const int spots =
        int(nearest_spot_lights(frame.spot_lights, glm::vec3(cam.world_from_view[3]), spot_at, cam.layers));
    w.vec4(glm::vec4(exposure, float(points), float(spots), float(cascades.size())));
    if (const DirectionalLight* sun = directional_light_for(frame.directional_lights, cam.layers)) {
        const DirectionalLight& s = *sun;
        w.vec4(glm::vec4(-glm::normalize(s.direction), s.shadow_depth_bias));
        w.vec4(glm::vec4(s.color * s.illuminance * exposure, s.shadow_normal_bias));
    } else {
        w.vec4(glm::vec4(0, 1, 0, 0)).vec4(glm::vec4(0));
    }
    const AmbientLight& a = frame.ambient;
    glm::vec3 ground = a.ground_color.x < 0 ? a.color : a.ground_color;
    w.vec4(glm::vec4(a.color * a.brightness * exposure, 0));
    w.vec4(glm::vec4(ground * a.brightness * exposure, 0));
    if (cam.fog) {
        const DistanceFog& f = *cam.fog;
        w.vec4(f.color).vec4(f.directional_light_color);
        float kind = float(static_cast<int>(f.falloff));
        float a1 = f.falloff == FogFalloffKind::Linear ? f.start : f.density;
        w.vec4(glm::vec4(kind, a1, f.end, f.directional_light_exponent));
    } else {
        w.vec4(glm::vec4(0)).vec4(glm::vec4(0)).vec4(glm::vec4(-1, 0, 0, 0));
    }
    for (int i = 0; i < shaders::kMaxCascades; ++i)
        w.vec4(i < int(cascades.size()) ? glm::vec4(cascades[std::size_t(i)].far, cascades[std::size_t(i)].texel_size, 0, 0)
                                        : glm::vec4(0));
    for (int i = 0; i < shaders::kMaxCascades; ++i)
        w.mat4(i < int(cascades.size()) ? cascades[std::size_t(i)].light_view_proj : glm::mat4(1));
    // Lumens to candela over the whole sphere.
    const float per_sr = 1.0f / (4.0f * 3.14159265f);
    for (int i = 0; i < shaders::kMaxPointLights; ++i)
        w.vec4(i < points ? glm::vec4(frame.point_lights[point_at[std::size_t(i)]].position,
                                      frame.point_lights[point_at[std::size_t(i)]].range)
                          : glm::vec4(0));
    for (int i = 0; i < shaders::kMaxPointLights; ++i) {
        if (i < points) {
            const PointLight& p = frame.point_lights[point_at[std::size_t(i)]];
            w.vec4(glm::vec4(p.color * p.intensity * per_sr * exposure, p.radius));
        } else {
            w.vec4(glm::vec4(0));
        }
    }
    for (int i = 0; i < shaders::kMaxSpotLights; ++i) {
        if (i < spots) {
            const SpotLight& s = frame.spot_lights[spot_at[std::size_t(i)]];
            w.vec4(glm::vec4(s.position, s.range));
        } else {
            w.vec4(glm::vec4(0));
        }
    }
    for (int i = 0; i < shaders::kMaxSpotLights; ++i) {
        if (i < spots) {
            const SpotLight& s = frame.spot_lights[spot_at[std::size_t(i)]];
            w.vec4(glm::vec4(glm::normalize(s.direction), std::cos(s.outer_angle)));
        } else {
            w.vec4(glm::vec4(0));
        }
    }
    for (int i = 0; i < shaders::kMaxSpotLights; ++i) {
        if (i < spots) {
            const SpotLight& s = frame.spot_lights[spot_at[std::size_t(i)]];
            w.vec4(glm::vec4(s.color * s.intensity * per_sr * exposure, std::cos(s.inner_angle)));
        } else {
            w.vec4(glm::vec4(0));
        }
    }
    auto env = images.find(cam.environment_map);
    if (cam.environment_map != 0 && env != images.end() && env->second.cube)
        w.vec4(glm::vec4(cam.environment_intensity * exposure, float(env->second.mip_count - 1), 1, 0));
    else
        w.vec4(glm::vec4(0));
    return w.finish();
}

// The sun's depth from each cascade's view, for the camera passes to look up.
void Renderer::Impl::shadow_pass(const FrameData& frame, const CameraView& cam, const DirectionalLight& sun,
                                 float aspect, std::vector<Cascade>& cascades) {
    const std::uint32_t size = std::clamp(frame.shadow_map_size, 64u, 8192u);
    cascades = sun_cascades(cam, aspect, sun, size);
    ensure_shadow_map(size, std::uint32_t(cascades.size()));
    // Vertex hooks read the view block (its time above all) here too; without this they
    // would see the last frame's, and swaying shadows would lag their casters.
    upload_view(pack_view(frame, cam, cam.projection.matrix(aspect), {}));
    shadow_casters(frame, cam, sun);
    begin_shadows(size);
    for (std::size_t c = 0; c < cascades.size(); ++c) {
        // Wide enough for the filter's footprint and for leaves that sway past their boxes.
        const float margin = std::max(1.0f, 8.0f * cascades[c].texel_size);
        const float near = c == 0 ? 0.0f : cascades[c].near;
        draw_cascade(frame, cascades[c], detail::shadow_reach(cam, aspect, sun.direction, near, cascades[c].far, margin),
                     c);
    }
    end_shadows();
}

// What casts into the sun's map, in batch order so that batches share shader, material and mesh.
void Renderer::Impl::shadow_casters(const FrameData& frame, const CameraView& cam, const DirectionalLight& sun) {
    const glm::vec3 eye = glm::vec3(cam.world_from_view[3]);
    casters.clear();
    caster_boxes.clear();
    for (const std::uint32_t i : drawable) {
        const DrawItem& it = frame.items[i];
        if (!it.cast_shadows || !it.layers.intersects(sun.layers)) continue;
        const PreparedMesh& m = resolved[i].mesh;
        const MaterialInfo& mi = resolved[i].material;
        if (is_transparent(mi.alpha)) continue;
        if (it.range) {
            glm::vec3 at = it.range->use_aabb ? glm::vec3(it.model * glm::vec4(m.aabb.center(), 1))
                                              : glm::vec3(it.model[3]);
            if (it.range->fade(glm::length(at - eye)) <= 0) continue;
        }
        // The shadow pass reads no colour or surface value: only the program and, for a hook
        // of our own, the material's block tell casters apart.
        const Program& p = shadow_program(mi.shader);
        const GLuint block = p.id == standard_shadow.id ? 0 : item_gpu[i].material->ubo;
        const std::uint64_t state = std::uint64_t(p.id) << 32 | block;
        casters.push_back({mi.shader, state, it.mesh, i});
        caster_boxes.push_back(boxes[i]);
    }
    caster_grid.build(caster_boxes);
}

void Renderer::Impl::begin_shadows(std::uint32_t size) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glViewport(0, 0, GLsizei(size), GLsizei(size));
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Both faces cast: thin and open meshes (leaves, walls) must darken too.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
}

// One cascade's layer of the map: the casters inside its frustum, instanced by mesh and material.
void Renderer::Impl::draw_cascade(const FrameData& frame, const Cascade& cascade, const detail::ShadowReach& reach,
                                  std::size_t layer) {
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadow_tex, 0, GLint(layer));
    if (draws) glClear(GL_DEPTH_BUFFER_BIT);
    batch_casters(frame, Frustum::from_matrix(cascade.light_view_proj), reach);
    upload_instances(caster_instances);
    struct At {
        MeshDraw mesh;
        std::uint32_t first, count;
    };
    plan_runs(
        caster_batches.size(),
        [&](std::size_t i) {
            const CasterBatch& b = caster_batches[i];
            const Caster& cs = casters[b.caster];
            return At{mesh_draw(cs.mesh, *item_gpu[cs.item].mesh), b.first, b.count};
        },
        [&](std::size_t a, std::size_t b) {
            return casters[caster_batches[a].caster].state == casters[caster_batches[b].caster].state;
        });
    GLuint current = 0, block = 0;
    int colours = -1;
    for (const Run& run : runs) {
        const CasterBatch& b = caster_batches[run.begin];
        const Caster& cs = casters[b.caster];
        const GpuMaterial& mat = *item_gpu[cs.item].material;
        const Program& p = shadow_program(mat.material.shader);
        if (p.id != current) {
            glUseProgram(p.id);
            current = p.id;
            colours = -1;
            glUniformMatrix4fv(p.light_view_proj, 1, GL_FALSE, glm::value_ptr(cascade.light_view_proj));
        }
        if (mat.ubo && mat.ubo != block) {
            glBindBufferBase(GL_UNIFORM_BUFFER, shaders::kMaterialBinding, mat.ubo);
            block = mat.ubo;
        }
        if (run.command == kNoCommand)
            draw_instanced(p, *item_gpu[cs.item].mesh, colours, b.first, b.count);
        else
            draw_run(p, run, colours);
        stats.shadow_draw_calls++;
    }
}

// Runs of neighbouring casters with the same mesh and shadow state, their models in the instances.
void Renderer::Impl::batch_casters(const FrameData& frame, const Frustum& frustum, const detail::ShadowReach& reach) {
    caster_instances.clear();
    caster_batches.clear();
    caster_grid.cull(frustum, reach, caster_boxes, caster_kept);
    for (std::size_t k = 0; k < casters.size(); ++k) {
        const Caster& cs = casters[k];
        if (!caster_kept[k]) continue;
        if (caster_batches.empty() || casters[caster_batches.back().caster].mesh != cs.mesh ||
            casters[caster_batches.back().caster].state != cs.state)
            caster_batches.push_back({k, std::uint32_t(caster_instances.size()), 0});
        caster_batches.back().count++;
        caster_instances.push_back({frame.items[cs.item].model, 1, glm::vec3(0), glm::vec4(1)});
    }
}

void Renderer::Impl::end_shadows() {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::Impl::ssao_pass(ViewTargets& t, const ScreenSpaceAmbientOcclusion& ao, const glm::mat4& proj) {
    if (!t.ao_fbo) {
        const FormatGl r8{GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        alloc_color_target(t.ao_tex, t.ao_fbo, r8, t.width, t.height);
        alloc_color_target(t.ao_blur_tex, t.ao_blur_fbo, r8, t.width, t.height);
    }
    // Fixed directions in the hemisphere; the shader spreads them out from the centre.
    static const std::vector<glm::vec3> kernel = [] {
        std::vector<glm::vec3> k;
        std::uint32_t seed = 0x9e3779b9u;
        auto rnd = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < 32; ++i) {
            glm::vec3 v(rnd() * 2 - 1, rnd() * 2 - 1, rnd() * 0.9f + 0.1f);
            k.push_back(glm::normalize(v) * (0.5f + 0.5f * rnd()));
        }
        return k;
    }();
    const int samples[] = {8, 16, 24, 32};
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(empty_vao);
    glViewport(0, 0, GLsizei(t.width), GLsizei(t.height));
    glBindFramebuffer(GL_FRAMEBUFFER, t.ao_fbo);
    glUseProgram(ssao.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.hdr_depth);
    glUniform1i(ao_depth, 0);
    glUniformMatrix4fv(ao_proj, 1, GL_FALSE, glm::value_ptr(proj));
    glm::mat4 inv = glm::inverse(proj);
    glUniformMatrix4fv(ao_inv_proj, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform1i(ao_reversed, reversed_z ? 1 : 0);
    glUniform1i(ao_samples, samples[static_cast<int>(ao.quality) & 3]);
    glUniform3fv(ao_kernel, 32, glm::value_ptr(kernel[0]));
    glUniform2f(ao_params, ao.radius, ao.constant_object_thickness);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, t.ao_blur_fbo);
    glUseProgram(ssao_blur.id);
    glBindTexture(GL_TEXTURE_2D, t.ao_tex);
    glUniform1i(glGetUniformLocation(ssao_blur.id, "u_source"), 0);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Binds the next ping-pong target and the program; the current picture and the depth
// sit on units 0 and 1.
GLuint Renderer::Impl::begin_post_pass(ViewTargets& t, const Program& p) {
    int next = t.scene_tex == t.post_tex[0] ? 1 : 0;
    // Each on first use: a camera with bloom alone only ever needs the first.
    if (!t.post_fbo[next]) alloc_color_target(t.post_tex[next], t.post_fbo[next], kHdrFormat, t.width, t.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, t.post_fbo[next]);
    glViewport(0, 0, GLsizei(t.width), GLsizei(t.height));
    glUseProgram(p.id);
    glBindVertexArray(empty_vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.scene_tex);
    glUniform1i(glGetUniformLocation(p.id, "u_scene"), 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, t.hdr_depth);
    glUniform1i(glGetUniformLocation(p.id, "u_depth"), 1);
    glUniform1i(glGetUniformLocation(p.id, "u_reversed"), reversed_z ? 1 : 0);
    return t.post_tex[next];
}

void Renderer::Impl::finite_pass(ViewTargets& t) {
    GLuint out = begin_post_pass(t, finite);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    t.scene_tex = out;
}

void Renderer::Impl::dof_pass(ViewTargets& t, const DepthOfField& dof, const CameraView& cam, const glm::mat4& proj) {
    GLuint out = begin_post_pass(t, this->dof);
    GLuint id = this->dof.id;
    glm::mat4 inv = glm::inverse(proj);
    glUniformMatrix4fv(glGetUniformLocation(id, "u_inv_proj"), 1, GL_FALSE, glm::value_ptr(inv));
    // Thin lens: the focal length follows from the sensor and the field of view.
    float focal_length = dof.sensor_height / (2 * std::tan(cam.projection.fov_y * 0.5f));
    float aperture = focal_length / std::max(dof.aperture_f_stops, 1e-4f);
    float to_pixels = float(t.height) / dof.sensor_height;
    glUniform4f(glGetUniformLocation(id, "u_lens"), std::max(dof.focal_distance, focal_length * 1.01f), focal_length,
                aperture, to_pixels);
    glUniform3f(glGetUniformLocation(id, "u_limits"), dof.max_circle_of_confusion_diameter,
                std::isfinite(dof.max_depth) ? dof.max_depth : 1e30f, dof.mode == DepthOfFieldMode::Bokeh ? 1.0f : 0.0f);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    t.scene_tex = out;
}

void Renderer::Impl::taa_pass(ViewTargets& t, const CameraView& cam, const glm::mat4& jittered_view_proj,
                              const glm::mat4& view_proj) {
    History& h = taa_history[cam.id];
    if (!h.tex || h.width != t.width || h.height != t.height) {
        alloc_color_target(h.tex, h.fbo, kHdrFormat, t.width, t.height);
        h.width = t.width;
        h.height = t.height;
        h.valid = false;
    }
    if (cam.taa->reset) h.valid = false;
    GLuint out = begin_post_pass(t, taa);
    GLuint id = taa.id;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, h.tex);
    glUniform1i(glGetUniformLocation(id, "u_history"), 2);
    glUniform1i(glGetUniformLocation(id, "u_has_history"), h.valid ? 1 : 0);
    glm::mat4 inv = glm::inverse(jittered_view_proj);
    glUniformMatrix4fv(glGetUniformLocation(id, "u_inv_view_proj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniformMatrix4fv(glGetUniformLocation(id, "u_prev_view_proj"), 1, GL_FALSE, glm::value_ptr(h.view_proj));
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    t.scene_tex = out;
    // The blended picture is the next frame's history.
    int src = out == t.post_tex[0] ? 0 : 1;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.post_fbo[src]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, h.fbo);
    if (draws) glBlitFramebuffer(0, 0, GLint(t.width), GLint(t.height), 0, 0, GLint(t.width), GLint(t.height),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    h.view_proj = view_proj;
    // A frame left undrawn wrote no history: the next drawn one starts afresh.
    h.valid = draws;
}

void Renderer::Impl::motion_blur_pass(ViewTargets& t, const MotionBlur& mb, const glm::mat4& view_proj,
                                      const glm::mat4& prev) {
    GLuint out = begin_post_pass(t, motion_blur);
    GLuint id = motion_blur.id;
    glm::mat4 inv = glm::inverse(view_proj);
    glUniformMatrix4fv(glGetUniformLocation(id, "u_inv_view_proj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniformMatrix4fv(glGetUniformLocation(id, "u_prev_view_proj"), 1, GL_FALSE, glm::value_ptr(prev));
    glUniform2f(glGetUniformLocation(id, "u_blur"), mb.shutter_angle, float(std::clamp(mb.samples, 1u, 16u)));
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    t.scene_tex = out;
}

void Renderer::Impl::bloom_pass(ViewTargets& t, const Bloom& bloom) {
    ensure_bloom(t, bloom.max_mip_dimension);
    if (t.bloom_tex.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(empty_vao);
    glUseProgram(bloom_down.id);
    glUniform1f(glGetUniformLocation(bloom_down.id, "u_softness"), bloom.threshold_softness);
    glUniform2f(glGetUniformLocation(bloom_down.id, "u_scale"), bloom.scale.x, bloom.scale.y);
    glActiveTexture(GL_TEXTURE0);
    GLuint source = t.scene_tex;
    for (std::size_t i = 0; i < t.bloom_tex.size(); ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, t.bloom_fbo[i]);
        glViewport(0, 0, GLsizei(t.bloom_size[i].x), GLsizei(t.bloom_size[i].y));
        glBindTexture(GL_TEXTURE_2D, source);
        glUniform1f(bd_threshold, i == 0 ? bloom.threshold : 0.0f);
        if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
        source = t.bloom_tex[i];
    }
    // Up the chain, each level mixed into the one above; the low-frequency boost
    // gives the wide levels more say.
    glUseProgram(bloom_up.id);
    glUniform2f(glGetUniformLocation(bloom_up.id, "u_scale"), bloom.scale.x, bloom.scale.y);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    std::size_t n = t.bloom_tex.size();
    for (std::size_t i = n - 1; i > 0; --i) {
        float frac = float(i) / float(n - 1);
        float curve = 1.0f / std::max(1.0f - bloom.low_frequency_boost_curvature, 0.05f);
        float boost = (1.0f - std::pow(1.0f - frac, curve)) * bloom.low_frequency_boost;
        float weight = std::clamp(0.5f * (1.0f + boost) * bloom.high_pass_frequency, 0.0f, 0.95f);
        glBindFramebuffer(GL_FRAMEBUFFER, t.bloom_fbo[i - 1]);
        glViewport(0, 0, GLsizei(t.bloom_size[i - 1].x), GLsizei(t.bloom_size[i - 1].y));
        glBindTexture(GL_TEXTURE_2D, t.bloom_tex[i]);
        glUniform1f(bu_weight, weight);
        if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glDisable(GL_BLEND);
}

// A camera's pass, stage by stage: its world (with its effects and tone mapping) or
// just its clear colour, then its screen quads, then its overlay hook.
void Renderer::Impl::camera_pass(const FrameData& frame, const CameraView& cam, const std::vector<Cascade>& cascades,
                                 bool shadow_camera) {
    const std::optional<PassTarget> target = pass_target(frame, cam);
    if (!target) return;
    const glm::vec4 clear = cam.clear.kind == ClearKind::Custom ? cam.clear.color : frame.clear_color;
    if (cam.draws_world)
        world_pass(frame, cam, *target, clear, shadow_camera ? cascades : std::vector<Cascade>{});
    else if (cam.clear.kind != ClearKind::None)
        clear_pass(*target, clear);
    if (!cam.quads.empty()) quad_pass(cam, *target);
    if (cam.overlay) overlay_pass(cam, *target);
    if (cam.target.kind == RenderTarget::Kind::Window) window_drawn = true;
}

std::optional<PassTarget> Renderer::Impl::pass_target(const FrameData& frame, const CameraView& cam) const {
    PassTarget t;
    if (cam.target.kind == RenderTarget::Kind::Window) {
        t.width = frame.window_size.x;
        t.height = frame.window_size.y;
    } else {
        auto it = images.find(cam.target.image);
        if (it == images.end() || !it->second.fbo) return std::nullopt;
        t.fbo = it->second.fbo;
        t.width = it->second.width;
        t.height = it->second.height;
        t.flip = true;  // image rows run top to bottom like every other image
        t.srgb = it->second.format == ImageFormat::Rgba8UnormSrgb;
        t.encode = it->second.format == ImageFormat::Rgba8Unorm;
    }
    if (t.width == 0 || t.height == 0) return std::nullopt;
    return t;
}

void Renderer::Impl::world_pass(const FrameData& frame, const CameraView& cam, const PassTarget& target,
                                glm::vec4 clear, const std::vector<Cascade>& cascades) {
    const int samples = cam.msaa_samples > 1 ? 4 : 1;
    const glm::uvec2 world_size = scaled_size({target.width, target.height}, cam.render_scale);
    ViewTargets& t = targets_for(world_size.x, world_size.y, samples);
    const float aspect = float(target.width) / float(target.height);
    const glm::mat4 unjittered = projection(cam, target);
    // The jitter moves by the world's own pixels.
    PassTarget world_target = target;
    world_target.width = t.width;
    world_target.height = t.height;
    const glm::mat4 proj = cam.taa ? jittered(unjittered, world_target) : unjittered;
    upload_view(pack_view(frame, cam, proj, cascades));
    bind_lighting(cam);
    detail::build_draw_lists(frame, cam, aspect, resolved, drawable, lists, &instance_items, boxes);
    instances.resize(lists.instances.size());
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const StandardMaterial& m = item_gpu[instance_items[i]].material->material.standard;
        instances[i] = {lists.instances[i].model, lists.instances[i].fade, glm::vec3(m.emissive), m.base_color};
    }
    upload_instances(instances);

    begin_scene(t, target, cam.clear.kind == ClearKind::None ? glm::vec4(0) : clear);
    opaque_pass();
    transparent_pass();
    end_scene();
    resolve_samples(t, cam);

    post_process(t, cam, proj, unjittered);
    // A world in fewer pixels than an sRGB image it fills is graded in its own pixels and then
    // stretched: the grading's many powers a pixel are a software GL's costliest full-screen work.
    // A camera drawn over what is there blends as it grades, so it grades at full size.
    if ((t.width != target.width || t.height != target.height) && target.srgb && cam.clear.kind != ClearKind::None) {
        if (!t.small_tex) {
            alloc_color_target(t.small_tex, t.small_fbo, kSrgbFormat, t.width, t.height);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        PassTarget small = target;
        small.fbo = t.small_fbo;
        small.width = t.width;
        small.height = t.height;
        tonemap_pass(t, cam, small);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.small_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.fbo);
        glEnable(GL_FRAMEBUFFER_SRGB);  // filtered in linear light, as the grading's input was
        if (draws)
            glBlitFramebuffer(0, 0, GLint(t.width), GLint(t.height), 0, 0, GLint(target.width), GLint(target.height),
                              GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        return;
    }
    tonemap_pass(t, cam, target);
}

glm::mat4 Renderer::Impl::projection(const CameraView& cam, const PassTarget& target) const {
    const float aspect = float(target.width) / float(target.height);
    glm::mat4 proj = reversed_z ? reversed_depth(cam.projection, aspect) : cam.projection.matrix(aspect);
    if (target.flip) proj = glm::scale(glm::mat4(1), glm::vec3(1, -1, 1)) * proj;
    return proj;
}

// Halton (2, 3) offsets inside the pixel, eight frames round.
glm::mat4 Renderer::Impl::jittered(glm::mat4 proj, const PassTarget& target) const {
    auto halton = [](std::uint32_t i, std::uint32_t b) {
        float f = 1, r = 0;
        for (; i > 0; i /= b) {
            f /= float(b);
            r += f * float(i % b);
        }
        return r;
    };
    std::uint32_t k = frame_index % 8 + 1;
    proj[2][0] -= (halton(k, 2) - 0.5f) * 2.0f / float(target.width);
    proj[2][1] -= (halton(k, 3) - 0.5f) * 2.0f / float(target.height);
    return proj;
}

void Renderer::Impl::upload_view(const std::vector<std::uint8_t>& block) {
    glBindBuffer(GL_UNIFORM_BUFFER, view_ubo);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(block.size()), block.data(), GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, shaders::kViewBinding, view_ubo);
}

// The shadow cascades and the camera's environment map on their own units.
void Renderer::Impl::bind_lighting(const CameraView& cam) {
    glActiveTexture(GL_TEXTURE0 + shaders::kShadowUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadow_tex);
    glActiveTexture(GL_TEXTURE0 + shaders::kEnvironmentUnit);
    auto env = images.find(cam.environment_map);
    glBindTexture(GL_TEXTURE_CUBE_MAP, env != images.end() && env->second.cube ? env->second.texture : black_cube);
}

// Clears the camera's HDR image and sets the depth test and winding the world is drawn with.
void Renderer::Impl::begin_scene(ViewTargets& t, const PassTarget& target, glm::vec4 clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.samples > 1 ? t.msaa_fbo : t.hdr_fbo);
    glViewport(0, 0, GLsizei(t.width), GLsizei(t.height));
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDepthMask(GL_TRUE);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    if (reversed_z) {
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glClearDepth(0.0);
    }
    if (draws) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(reversed_z ? GL_GREATER : GL_LESS);
    glFrontFace(target.flip ? GL_CW : GL_CCW);
    glCullFace(GL_BACK);
}

void Renderer::Impl::opaque_pass() {
    glDisable(GL_BLEND);
    draw_batches(lists.opaque);
}

// Blended and additive items over what is drawn, back to front in one order, without
// hiding each other in the depth buffer. Each run of one mode sets its own blend, so the
// items after an additive one blend as before.
void Renderer::Impl::transparent_pass() {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    auto additive = [this](const DrawBatch& b) {
        return item_gpu[b.item].material->material.standard.alpha_mode == AlphaMode::Add;
    };
    const std::span<const DrawBatch> all(lists.transparent);
    for (std::size_t first = 0, end = 0; first < all.size(); first = end) {
        const bool add = additive(all[first]);
        end = first + 1;
        while (end < all.size() && additive(all[end]) == add) ++end;
        if (add)
            // Colour times alpha, not the colour alone, so a material fades its glow with
            // alpha. The target's alpha (coverage for cameras drawn over others) is kept:
            // added light covers nothing.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        draw_batches(all.subspan(first, end - first));
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::Impl::end_scene() {
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    if (reversed_z) {
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glClearDepth(1.0);
        glDepthFunc(GL_LESS);
    }
}

void Renderer::Impl::resolve_samples(ViewTargets& t, const CameraView& cam) {
    if (t.samples > 1) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.msaa_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.hdr_fbo);
        // Depth only when an effect reads it.
        const bool reads_depth = cam.ssao || cam.depth_of_field || cam.motion_blur || cam.taa;
        if (draws) glBlitFramebuffer(0, 0, GLint(t.width), GLint(t.height), 0, 0, GLint(t.width), GLint(t.height),
                          GL_COLOR_BUFFER_BIT | (reads_depth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
    }
    t.scene_tex = t.hdr_tex;
}

// The HDR effects in their order, each reading the picture the last one left.
void Renderer::Impl::post_process(ViewTargets& t, const CameraView& cam, const glm::mat4& proj,
                                  const glm::mat4& unjittered) {
    // One pixel the scene's shaders left NaN or infinite would spread through every blur below;
    // it is cleaned once, before the first of them.
    const bool blurs = cam.taa || cam.depth_of_field || cam.motion_blur || (cam.bloom && cam.bloom->intensity > 0);
    if (blurs) finite_pass(t);
    if (cam.ssao) ssao_pass(t, *cam.ssao, proj);
    const glm::mat4 view = glm::inverse(cam.world_from_view);
    if (cam.taa) taa_pass(t, cam, proj * view, unjittered * view);
    if (cam.depth_of_field) dof_pass(t, *cam.depth_of_field, cam, proj);
    glm::mat4 view_proj = unjittered * view;
    if (cam.motion_blur) {
        auto prev = prev_view_proj.find(cam.id);
        // The first frame has nothing to blur from.
        if (prev != prev_view_proj.end()) motion_blur_pass(t, *cam.motion_blur, view_proj, prev->second);
    }
    prev_view_proj[cam.id] = view_proj;
    if (cam.bloom && cam.bloom->intensity > 0) bloom_pass(t, *cam.bloom);
}

// Tone mapping and grading into the target.
void Renderer::Impl::tonemap_pass(ViewTargets& t, const CameraView& cam, const PassTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    if (target.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (cam.clear.kind == ClearKind::None) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glUseProgram(tonemap.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.scene_tex);
    glUniform1i(tm_scene, 0);
    glActiveTexture(GL_TEXTURE1);
    bool bloom_on = cam.bloom && cam.bloom->intensity > 0 && !t.bloom_tex.empty();
    glBindTexture(GL_TEXTURE_2D, bloom_on ? t.bloom_tex[0] : white_tex);
    glUniform1i(tm_bloom, 1);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, cam.ssao && t.ao_blur_tex ? t.ao_blur_tex : white_tex);
    glUniform1i(tm_ao, 2);
    glUniform1i(tm_ao_on, cam.ssao && t.ao_blur_tex ? 1 : 0);
    glUniform4f(tm_bloom_params, bloom_on ? cam.bloom->intensity : 0.0f,
                bloom_on && cam.bloom->energy_conserving ? 1.0f : 0.0f, bloom_on ? 1.0f : 0.0f, 0);
    glUniform1i(tm_tonemap, tonemap_index(cam.tonemapping));
    glUniform1i(tm_encode, target.encode ? 1 : 0);
    const ColorGrading& g = cam.grading;
    glUniform4f(tm_global, g.exposure, g.temperature, g.tint, g.hue);
    glUniform4f(tm_range, g.post_saturation, g.midtones_range.x, g.midtones_range.y, 0);
    glm::vec4 sections[6];
    const ColorGradingSection* secs[3] = {&g.shadows, &g.midtones, &g.highlights};
    for (int i = 0; i < 3; ++i) {
        sections[i * 2] = {secs[i]->saturation, secs[i]->contrast, secs[i]->gamma, secs[i]->gain};
        sections[i * 2 + 1] = {secs[i]->lift, 0, 0, 0};
    }
    glUniform4fv(tm_sections, 6, glm::value_ptr(sections[0]));
    glBindVertexArray(empty_vao);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
    glDisable(GL_FRAMEBUFFER_SRGB);
}

// A camera without a world only clears its target.
void Renderer::Impl::clear_pass(const PassTarget& target, glm::vec4 clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    // The clear colour is linear; targets that store display values get it encoded.
    glm::vec4 c = clear;
    if (target.encode) c = glm::vec4(linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b), c.a);
    if (target.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glClearColor(c.r, c.g, c.b, c.a);
    if (draws) glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_FRAMEBUFFER_SRGB);
}

void Renderer::Impl::quad_pass(const CameraView& cam, const PassTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    if (target.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(quad.id);
    glBindVertexArray(empty_vao);
    glUniform2f(q_size, float(target.width), float(target.height));
    glUniform1i(q_encode, target.encode ? 1 : 0);
    glUniform1i(glGetUniformLocation(quad.id, "u_image"), 0);
    glActiveTexture(GL_TEXTURE0);
    const float h = float(target.height);
    for (const ScreenQuad& q : cam.quads) {
        glm::vec4 rect(q.min, q.max);
        // Row 0 of an image target is its top; of the window, its bottom.
        if (target.flip) rect = glm::vec4(q.min.x, h - q.min.y, q.max.x, h - q.max.y);
        glUniform4fv(q_rect, 1, glm::value_ptr(rect));
        glUniform4fv(q_uv, 1, glm::value_ptr(q.uv));
        glUniform4fv(q_color, 1, glm::value_ptr(q.color));
        auto it = images.find(q.image);
        bool textured = it != images.end() && !it->second.cube;
        glUniform1i(q_textured, textured ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, textured ? it->second.texture : white_tex);
        if (draws) glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDisable(GL_BLEND);
    glDisable(GL_FRAMEBUFFER_SRGB);
}

void Renderer::Impl::overlay_pass(const CameraView& cam, const PassTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    // Linear writes into an sRGB image are encoded by GL, as for our own passes.
    if (target.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    cam.overlay(OverlayContext{{target.width, target.height}, target.fbo, target.encode, target.flip, draws});
    // Whatever the hook left set must not leak into the next pass.
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
}

// Waits (a few seconds at most) for a capture's copy; false when it never came.
bool Renderer::Impl::wait_for_copy(PendingCapture& c) {
    if (!c.copied) return true;
    const GLenum waited = glClientWaitSync(c.copied, GL_SYNC_FLUSH_COMMANDS_BIT, kCopyWaitNs);
    glDeleteSync(c.copied);
    c.copied = nullptr;
    if (waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) return true;
    log_warn("Screenshot {}: the copy of its pixels did not finish; handed out empty", c.id);
    return false;
}

void Renderer::Impl::capture(RenderTarget target, GLuint fbo, std::uint32_t w, std::uint32_t h, bool flip) {
    for (PendingCapture& c : captures) {
        if (c.frames_left >= 0 || !(c.target == target)) continue;
        glGenBuffers(1, &c.pbo);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, c.pbo);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(std::size_t(w) * h * 4), nullptr, GL_STREAM_READ);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        if (fbo == 0) glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Mapping is meant to wait for the copy; the fence makes that wait ours, not left to how
        // the driver tracks what still writes the buffer (llvmpipe's tracking fails the read below).
        c.copied = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        c.width = w;
        c.height = h;
        c.flip = flip;
        c.frames_left = kScreenshotDelayFrames;
    }
}

void Renderer::render(const FrameData& frame) {
    Impl& d = *impl_;
    d.stats = {};
    d.resolve_items(frame);
    // What a mesh without colours or uvs reads (context state, not the vertex array's).
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib2f(3, 0.0f, 0.0f);
    std::vector<const CameraView*> cams;
    for (const CameraView& c : frame.cameras)
        if (c.active) cams.push_back(&c);
    std::stable_sort(cams.begin(), cams.end(), [](const CameraView* a, const CameraView* b) { return a->order < b->order; });

    // One map holds the first shadowed sun's cascades; they follow the first camera it lights,
    // so a studio drawing before the world on layers of its own leaves them to the world.
    std::vector<Cascade> cascades;
    const CameraView* shadow_cam = nullptr;
    const auto shadowed = std::find_if(frame.directional_lights.begin(), frame.directional_lights.end(),
                                       [](const DirectionalLight& l) { return l.shadows && l.illuminance > 0; });
    if (shadowed != frame.directional_lights.end()) {
        for (const CameraView* c : cams) {
            if (!c->draws_world || directional_light_for(frame.directional_lights, c->layers) != &*shadowed) continue;
            glm::uvec2 size = c->target.kind == RenderTarget::Kind::Window ? frame.window_size
                                                                             : image_size(c->target.image);
            if (size.x == 0 || size.y == 0) continue;
            shadow_cam = c;
            d.shadow_pass(frame, *c, *shadowed, float(size.x) / float(size.y), cascades);
            break;
        }
    }
    if (!d.shadow_tex) d.ensure_shadow_map(64, 1);
    d.window_drawn = false;
    d.frame_index++;
    for (const CameraView* c : cams) d.camera_pass(frame, *c, cascades, c == shadow_cam);
    // Captures see the finished frame, every camera drawn, so they wait for it: a read on its own
    // need not. llvmpipe maps the surface for a read-only copy and waits only on the first of its
    // queued scenes that names it, which may be the window's pass that merely samples the image
    // while the scene drawing the image still runs; the copy then takes a half-drawn picture.
    const bool reads = std::any_of(d.captures.begin(), d.captures.end(),
                                   [](const PendingCapture& c) { return c.frames_left < 0; });
    if (reads) glFinish();
    if (d.window_drawn) d.capture(RenderTarget::window(), 0, frame.window_size.x, frame.window_size.y, true);
    for (const PendingCapture& c : std::vector<PendingCapture>(d.captures)) {
        if (c.frames_left >= 0 || c.target.kind != RenderTarget::Kind::Image) continue;
        auto it = d.images.find(c.target.image);
        if (it != d.images.end() && it->second.fbo)
            d.capture(c.target, it->second.fbo, it->second.width, it->second.height, false);
    }

    // Hand out captures whose copy has had time to finish.
    for (auto it = d.captures.begin(); it != d.captures.end();) {
        if (it->frames_left < 0 || it->frames_left-- > 0) {
            ++it;
            continue;
        }
        Screenshot s{it->id, it->target, it->width, it->height, {}};
        const bool copied = d.wait_for_copy(*it);
        if (copied) s.rgba.resize(std::size_t(it->width) * it->height * 4);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, it->pbo);
        const void* p =
            copied ? glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(s.rgba.size()), GL_MAP_READ_BIT) : nullptr;
        if (p) {
            const auto* src = static_cast<const std::uint8_t*>(p);
            std::size_t row = std::size_t(it->width) * 4;
            for (std::uint32_t y = 0; y < it->height; ++y)
                std::memcpy(&s.rgba[y * row], &src[(it->flip ? it->height - 1 - y : y) * row], row);
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        } else {
            // Nothing read is handed out as nothing, never as a black picture.
            s.rgba.clear();
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glDeleteBuffers(1, &it->pbo);
        d.ready.push_back(std::move(s));
        it = d.captures.erase(it);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
}

std::uint64_t Renderer::request_screenshot(RenderTarget target) {
    PendingCapture c;
    c.id = impl_->next_capture++;
    c.target = target;
    impl_->captures.push_back(c);
    return c.id;
}

std::vector<Screenshot> Renderer::take_screenshots() {
    std::vector<Screenshot> out;
    out.swap(impl_->ready);
    return out;
}

std::vector<std::uint8_t> Renderer::read_image(ImageId id) {
    auto it = impl_->images.find(id);
    if (it == impl_->images.end() || !it->second.fbo) return {};
    const GpuImage& g = it->second;
    std::vector<std::uint8_t> out(std::size_t(g.width) * g.height * 4);
    // As for the captures: the copy must not start before the drawing is done.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(g.width), GLsizei(g.height), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
}

}  // namespace eng
