// The GL side: the renderer made and let go, its programs, and the frame's order of passes.
// Its parts live beside it: meshes, images, materials, lookups, batches, shadows, targets,
// camera_pass, post and captures.
#include "engine/render/renderer_impl.h"
#include "engine/log.h"
#include "engine/render/sampling.h"
#include "engine/render/shaders.h"
#include "engine/render/window_pass.h"

#include <algorithm>

namespace eng {
using namespace gpu;
namespace {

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

const MaterialShader kStandardSource{"engine/standard", "", ""};

thread_local detail::BeforeWindowPass* before_window = nullptr;

}  // namespace

namespace detail {

BeforeWindowPass::BeforeWindowPass(void (*run)(void*), void* context)
    : run_(run), context_(context), outer_(before_window) {
    before_window = this;
}

BeforeWindowPass::~BeforeWindowPass() { before_window = outer_; }

void BeforeWindowPass::run_now() {
    if (!run_) return;
    void (*run)(void*) = run_;
    run_ = nullptr;
    run(context_);
}

void run_before_window_pass() {
    if (before_window) before_window->run_now();
}

}  // namespace detail

Renderer::Impl::~Impl() {
    for (auto& [id, m] : meshes) free_gpu(m);
    shared_buffers.free_all();
    for (auto& [id, i] : images) free_gpu(i);
    for (auto& [id, m] : materials)
        if (m.ubo) glDeleteBuffers(1, &m.ubo);
    for (ShaderEntry& s : shaders) {
        if (s.main.id) glDeleteProgram(s.main.id);
        for (const Program& p : s.lean.programs)
            if (p.id) glDeleteProgram(p.id);
        if (s.shadow.id) glDeleteProgram(s.shadow.id);
    }
    for (const Program& p : standard_lean.programs)
        if (p.id) glDeleteProgram(p.id);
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
    instance_stream.release();
    command_stream.release();
    for (MeshPool& p : pools) {
        glDeleteVertexArrays(1, &p.vao);
        for (GLuint b : {p.vbo, p.colours, p.uvs, p.ebo})
            if (b) glDeleteBuffers(1, &b);
    }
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
    // A part for each frame the GPU may still be drawing; a software GL has drawn the frame
    // before last by the time the next begins (its swap waits for it).
    const std::uint32_t parts = d.software ? 2 : 3;
    if (d.multi_draw) d.command_stream.create(GL_DRAW_INDIRECT_BUFFER, sizeof(DrawCommand), 64 << 10, parts);
    d.instance_stream.create(GL_ARRAY_BUFFER, sizeof(GpuInstance), std::size_t(8192) * sizeof(GpuInstance), parts);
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

const Program& Renderer::Impl::main_program(ShaderId id, bool coated) {
    const unsigned leave_out = (sun_alone ? shaders::kSunAlone : 0u) | (coated ? 0u : shaders::kUncoated);
    const bool own = id > 0 && id <= shaders.size() && shaders[id - 1].ok;
    Program& main = own ? shaders[id - 1].main : standard;
    if (!software) return main;
    const MaterialShader& s = own ? shaders[id - 1].source : kStandardSource;
    // Made in the middle of a pass: the pass's program stays bound.
    const auto made = [](const std::string& vs, const std::string& fs, const std::string& name) {
        GLint bound = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
        Program p = link(vs, fs, name);
        glUseProgram(GLuint(bound));
        return p;
    };
    if (leave_out != 0) {
        LeanPrograms& lean = own ? shaders[id - 1].lean : standard_lean;
        Program& p = lean.programs[leave_out - 1];
        if (!(lean.tried & (1u << leave_out))) {
            lean.tried |= 1u << leave_out;
            if (!(leave_out & shaders::kUncoated) || s.fragment.find("clear_coat") == std::string::npos)
                p = made(shaders::mesh_vertex(s.vertex), shaders::mesh_fragment(s.fragment, leave_out),
                         s.name + " (lean " + std::to_string(leave_out) + ")");
        }
        if (p.id) {
            p.used = frame_index;
            return p;
        }
    }
    // A material's own main program let go while idle (release_idle_programs).
    if (!main.id && own) main = made(shaders::mesh_vertex(s.vertex), shaders::mesh_fragment(s.fragment), s.name);
    if (!main.id) return standard;
    main.used = frame_index;
    return main;
}

void Renderer::Impl::release_idle_programs() {
    if (!software || frame_index % 64 != 0) return;
    const auto idle = [&](Program& p) {
        if (!p.id || frame_index - p.used <= kIdlePrograms) return false;
        glDeleteProgram(p.id);
        p = Program{};
        return true;
    };
    const auto release_lean = [&](LeanPrograms& lean) {
        for (std::size_t i = 0; i < lean.programs.size(); ++i)
            if (idle(lean.programs[i])) lean.tried &= ~(1u << (i + 1));
    };
    for (ShaderEntry& e : shaders) {
        if (!e.ok) continue;
        (void)idle(e.main);
        release_lean(e.lean);
    }
    release_lean(standard_lean);
}

Renderer::Stats Renderer::last_frame_stats() const { return impl_->stats; }

void Renderer::set_draws(bool on) { impl_->draws = on; }

const std::string& Renderer::gl_renderer() const { return impl_->gl_renderer; }

bool Renderer::software() const { return impl_->software; }

void Renderer::render(const FrameData& frame) {
    Impl& d = *impl_;
    d.stats = {};
    d.instance_stream.begin_frame(d.frame_index);
    d.command_stream.begin_frame(d.frame_index);
    d.resolve_items(frame);
    // What a mesh without colours or uvs reads (context state, not the vertex array's).
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib2f(3, 0.0f, 0.0f);
    std::vector<const CameraView*>& cams = d.frame_cameras;
    cams.clear();
    for (const CameraView& c : frame.cameras)
        if (c.active) cams.push_back(&c);
    // By order, ties as listed: a stable insertion sort of a few cameras, with no buffer as
    // std::stable_sort takes.
    for (std::size_t i = 1; i < cams.size(); ++i)
        for (std::size_t j = i; j > 0 && cams[j]->order < cams[j - 1]->order; --j) std::swap(cams[j], cams[j - 1]);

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
            // A software GL's threads draw the cascades while the camera's lists are made.
            if (d.software && d.draws) glFlush();
            break;
        }
    }
    if (!d.shadow_tex) d.ensure_shadow_map(64, 1);
    d.window_drawn = false;
    d.frame_index++;
    if (shadow_cam) d.shadow_used = d.frame_index;
    for (const CameraView* c : cams) {
        if (c->target.kind == RenderTarget::Kind::Window) detail::run_before_window_pass();
        d.camera_pass(frame, *c, cascades, c == shadow_cam);
    }
    d.release_idle_targets();
    d.release_idle_programs();
    d.forget_gone_cameras(frame);
    d.read_captures(frame);
    d.hand_out_captures();
    d.instance_stream.end_frame();
    d.command_stream.end_frame();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
}

}  // namespace eng
