#include "engine/render/shaders.h"
#include "engine/log.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>

// The GLSL sources of engine/render/glsl, compiled into the program.
extern const unsigned char glsl_bloom_down_fragment[];
extern const std::size_t glsl_bloom_down_fragment_size;
extern const unsigned char glsl_bloom_up_fragment[];
extern const std::size_t glsl_bloom_up_fragment_size;
extern const unsigned char glsl_dof_fragment[];
extern const std::size_t glsl_dof_fragment_size;
extern const unsigned char glsl_dof_blur[];
extern const std::size_t glsl_dof_blur_size;
extern const unsigned char glsl_fragment_main[];
extern const std::size_t glsl_fragment_main_size;
extern const unsigned char glsl_finite_fragment[];
extern const std::size_t glsl_finite_fragment_size;
extern const unsigned char glsl_fragment_prelude[];
extern const std::size_t glsl_fragment_prelude_size;
extern const unsigned char glsl_fullscreen_vertex[];
extern const std::size_t glsl_fullscreen_vertex_size;
extern const unsigned char glsl_linear_depth[];
extern const std::size_t glsl_linear_depth_size;
extern const unsigned char glsl_mesh_vertex[];
extern const std::size_t glsl_mesh_vertex_size;
extern const unsigned char glsl_motion_blur_fragment[];
extern const std::size_t glsl_motion_blur_fragment_size;
extern const unsigned char glsl_quad_fragment[];
extern const std::size_t glsl_quad_fragment_size;
extern const unsigned char glsl_quad_vertex[];
extern const std::size_t glsl_quad_vertex_size;
extern const unsigned char glsl_shadow_vertex[];
extern const std::size_t glsl_shadow_vertex_size;
extern const unsigned char glsl_ssao_blur_fragment[];
extern const std::size_t glsl_ssao_blur_fragment_size;
extern const unsigned char glsl_ssao_fragment[];
extern const std::size_t glsl_ssao_fragment_size;
extern const unsigned char glsl_taa_fragment[];
extern const std::size_t glsl_taa_fragment_size;
extern const unsigned char glsl_tonemap_fragment[];
extern const std::size_t glsl_tonemap_fragment_size;
extern const unsigned char glsl_vertex_main[];
extern const std::size_t glsl_vertex_main_size;
extern const unsigned char glsl_vertex_prelude[];
extern const std::size_t glsl_vertex_prelude_size;
extern const unsigned char glsl_view_block[];
extern const std::size_t glsl_view_block_size;

namespace eng::shaders {
namespace {

std::string glsl(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// Shared by every mesh stage; the layout matches pack_view() in camera_pass.cpp.
const std::string kViewBlock = glsl(glsl_view_block, glsl_view_block_size);

const std::string kVertexPrelude = glsl(glsl_vertex_prelude, glsl_vertex_prelude_size);

const std::string kVertexMain = glsl(glsl_vertex_main, glsl_vertex_main_size);

const std::string kFragmentPrelude = glsl(glsl_fragment_prelude, glsl_fragment_prelude_size);

const std::string kFragmentMain = glsl(glsl_fragment_main, glsl_fragment_main_size);

std::string with_hook(const char* define, const std::string& hook) {
    if (hook.empty()) return {};
    return std::string("#define ") + define + "\n#line 1 1\n" + hook + "\n#line 1 0\n";
}

// The driver's message for a shader or program, without its trailing blanks.
template <typename GetIv, typename GetLog>
std::string info_log(GLuint id, GetIv get_iv, GetLog get_log) {
    GLint len = 0;
    get_iv(id, GL_INFO_LOG_LENGTH, &len);
    std::string log(std::size_t(std::max(len, 1)), '\0');
    get_log(id, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

GLuint compile(GLenum kind, const std::string& src, const std::string& name, const char* stage) {
    GLuint s = glCreateShader(kind);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        log_warn("Shader `{}` failed to compile ({} stage): {}", name, stage,
                 info_log(s, glGetShaderiv, glGetShaderInfoLog));
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

std::string mesh_vertex(const std::string& hook) {
    return std::string("#version 330 core\n") + kViewBlock + kVertexPrelude + kVertexMain +
           with_hook("MATERIAL_VERTEX", hook) + glsl(glsl_mesh_vertex, glsl_mesh_vertex_size);
}

std::string mesh_fragment(const std::string& hook, unsigned leave_out) {
    return std::string("#version 330 core\n") + (leave_out & kSunAlone ? "#define SUN_ALONE\n" : "") +
           (leave_out & kUncoated ? "#define UNCOATED\n" : "") + kViewBlock + kFragmentPrelude + with_hook("MATERIAL_FRAGMENT", hook) +
           kFragmentMain;
}

// The shadow pass moves vertices exactly as the main pass does, so swaying things
// cast swaying shadows.
std::string shadow_vertex(const std::string& hook) {
    return std::string("#version 330 core\n") + kViewBlock + kVertexPrelude + kVertexMain +
           with_hook("MATERIAL_VERTEX", hook) + glsl(glsl_shadow_vertex, glsl_shadow_vertex_size);
}

std::string shadow_fragment() {
    return "#version 330 core\nvoid main() {}\n";
}

std::string fullscreen_vertex() {
    return glsl(glsl_fullscreen_vertex, glsl_fullscreen_vertex_size);
}

std::string tonemap_fragment() {
    return glsl(glsl_tonemap_fragment, glsl_tonemap_fragment_size);
}

std::string finite_fragment() {
    return glsl(glsl_finite_fragment, glsl_finite_fragment_size);
}

std::string ssao_fragment() {
    return glsl(glsl_ssao_fragment, glsl_ssao_fragment_size);
}

// Linear depth (metres in front of the camera) from the depth buffer.
const std::string kLinearDepth = glsl(glsl_linear_depth, glsl_linear_depth_size);

std::string dof_fragment() {
    return glsl(glsl_dof_fragment, glsl_dof_fragment_size) + kLinearDepth + glsl(glsl_dof_blur, glsl_dof_blur_size);
}

std::string taa_fragment() {
    return glsl(glsl_taa_fragment, glsl_taa_fragment_size);
}

std::string motion_blur_fragment() {
    return glsl(glsl_motion_blur_fragment, glsl_motion_blur_fragment_size);
}

std::string ssao_blur_fragment() {
    return glsl(glsl_ssao_blur_fragment, glsl_ssao_blur_fragment_size);
}

std::string bloom_down_fragment() {
    return glsl(glsl_bloom_down_fragment, glsl_bloom_down_fragment_size);
}

std::string bloom_up_fragment() {
    return glsl(glsl_bloom_up_fragment, glsl_bloom_up_fragment_size);
}

std::string quad_vertex() {
    return glsl(glsl_quad_vertex, glsl_quad_vertex_size);
}

std::string quad_fragment() {
    return glsl(glsl_quad_fragment, glsl_quad_fragment_size);
}

unsigned link_program(const std::string& vertex, const std::string& fragment, const std::string& name) {
    GLuint v = compile(GL_VERTEX_SHADER, vertex, name, "vertex");
    GLuint f = v ? compile(GL_FRAGMENT_SHADER, fragment, name, "fragment") : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        return 0;
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, v);
    glAttachShader(id, f);
    glLinkProgram(id);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        log_warn("Shader `{}` failed to link: {}", name, info_log(id, glGetProgramiv, glGetProgramInfoLog));
        glDeleteProgram(id);
        return 0;
    }
    return id;
}

}  // namespace eng::shaders
