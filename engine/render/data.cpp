// The renderer's plain data: colours, meshes, images, uniform packing, ranges and fog.
#include "engine/render.h"
#include "engine/render/sampling.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace eng {

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

glm::vec4 srgb_to_linear(glm::vec4 c) {
    return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b), c.a};
}

glm::vec4 hsl_to_srgb(float hue_degrees, float saturation, float lightness, float alpha) {
    const float h = std::fmod(std::fmod(hue_degrees, 360.0f) + 360.0f, 360.0f) / 60.0f;
    const float chroma = (1.0f - std::abs(2.0f * lightness - 1.0f)) * saturation;
    const float x = chroma * (1.0f - std::abs(std::fmod(h, 2.0f) - 1.0f));
    glm::vec3 rgb(0.0f);
    switch (static_cast<int>(h) % 6) {
        case 0: rgb = {chroma, x, 0.0f}; break;
        case 1: rgb = {x, chroma, 0.0f}; break;
        case 2: rgb = {0.0f, chroma, x}; break;
        case 3: rgb = {0.0f, x, chroma}; break;
        case 4: rgb = {x, 0.0f, chroma}; break;
        default: rgb = {chroma, 0.0f, x}; break;
    }
    return glm::vec4(rgb + (lightness - 0.5f * chroma), alpha);
}

namespace {

std::size_t room_of(const Mesh& m) { return m.positions.capacity(); }

}  // namespace

void SpareMeshes::keep(Mesh&& m) {
    if (room_of(m) == 0) return;
    m.positions.clear();
    m.normals.clear();
    m.colors.clear();
    m.uv0.clear();
    m.indices.clear();
    m.cpu_copy = CpuCopy::Keep;
    m.only_vertices_changed = false;
    if (meshes.size() < kKept) {
        meshes.push_back(std::move(m));
        return;
    }
    const auto least = std::min_element(meshes.begin(), meshes.end(),
                                        [](const Mesh& a, const Mesh& b) { return room_of(a) < room_of(b); });
    if (room_of(*least) < room_of(m)) *least = std::move(m);
}

Mesh SpareMeshes::take() {
    if (meshes.empty()) return Mesh{};
    const auto most = std::max_element(meshes.begin(), meshes.end(),
                                       [](const Mesh& a, const Mesh& b) { return room_of(a) < room_of(b); });
    Mesh out = std::move(*most);
    if (most != meshes.end() - 1) *most = std::move(meshes.back());
    meshes.pop_back();
    return out;
}

std::optional<Aabb> Mesh::aabb() const {
    if (positions.empty()) return std::nullopt;
    Aabb b{positions[0], positions[0]};
    for (const glm::vec3& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

Mesh Mesh::cuboid(glm::vec3 size) {
    Mesh m;
    glm::vec3 h = size * 0.5f;
    // One quad per face so each face has its own normal.
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        glm::vec3 v = glm::cross(n, u);
        auto base = std::uint32_t(m.positions.size());
        const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (glm::vec2 c : corners) {
            m.positions.push_back((n + u * c.x + v * c.y) * h);
            m.normals.push_back(n);
            m.uv0.push_back(c * 0.5f + 0.5f);
        }
        // Counter-clockwise seen from outside.
        glm::vec3 a = m.positions[base + 1] - m.positions[base], b = m.positions[base + 2] - m.positions[base];
        if (glm::dot(glm::cross(a, b), n) > 0)
            m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else
            m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    return m;
}

Mesh Mesh::plane(glm::vec2 size) {
    Mesh m;
    glm::vec2 h = size * 0.5f;
    m.positions = {{-h.x, 0, -h.y}, {h.x, 0, -h.y}, {h.x, 0, h.y}, {-h.x, 0, h.y}};
    m.normals.assign(4, glm::vec3(0, 1, 0));
    m.uv0 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m.indices = {0, 2, 1, 0, 3, 2};
    return m;
}

Mesh Mesh::sphere(float radius, std::uint32_t sectors, std::uint32_t stacks) {
    Mesh m;
    sectors = std::max(sectors, 3u);
    stacks = std::max(stacks, 2u);
    for (std::uint32_t i = 0; i <= stacks; ++i) {
        float phi = glm::pi<float>() * float(i) / float(stacks);
        for (std::uint32_t j = 0; j <= sectors; ++j) {
            float theta = glm::two_pi<float>() * float(j) / float(sectors);
            glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta));
            m.positions.push_back(n * radius);
            m.normals.push_back(n);
            m.uv0.push_back({float(j) / float(sectors), float(i) / float(stacks)});
        }
    }
    for (std::uint32_t i = 0; i < stacks; ++i)
        for (std::uint32_t j = 0; j < sectors; ++j) {
            std::uint32_t a = i * (sectors + 1) + j, b = a + sectors + 1;
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return m;
}

Mesh Mesh::icosphere(float radius, std::uint32_t subdivisions) {
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<glm::vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (glm::vec3& p : v) p = glm::normalize(p);
    std::vector<std::uint32_t> f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,
                                    11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8,
                                    3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    for (std::uint32_t s = 0; s < std::min(subdivisions, 8u); ++s) {
        std::unordered_map<std::uint64_t, std::uint32_t> mid;
        auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
            std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back(glm::normalize(v[a] + v[b]));
            return mid[key] = std::uint32_t(v.size() - 1);
        };
        std::vector<std::uint32_t> next;
        next.reserve(f.size() * 4);
        for (std::size_t i = 0; i < f.size(); i += 3) {
            std::uint32_t a = f[i], b = f[i + 1], c = f[i + 2];
            std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        f.swap(next);
    }
    Mesh m;
    for (const glm::vec3& p : v) {
        m.positions.push_back(p * radius);
        m.normals.push_back(p);
        m.uv0.push_back({0.5f + std::atan2(p.z, p.x) / glm::two_pi<float>(), 0.5f - std::asin(p.y) / glm::pi<float>()});
    }
    m.indices = std::move(f);
    return m;
}

Mesh Mesh::cylinder(float radius, float height, std::uint32_t resolution) {
    Mesh m;
    resolution = std::max(resolution, 3u);
    float h = height * 0.5f;
    // The side, then the two caps, each with its own normals.
    for (std::uint32_t i = 0; i <= resolution; ++i) {
        float a = glm::two_pi<float>() * float(i) / float(resolution);
        glm::vec3 n(std::cos(a), 0, -std::sin(a));
        for (float y : {-h, h}) {
            m.positions.push_back(n * radius + glm::vec3(0, y, 0));
            m.normals.push_back(n);
            m.uv0.push_back({float(i) / float(resolution), y < 0 ? 1.0f : 0.0f});
        }
    }
    for (std::uint32_t i = 0; i < resolution; ++i) {
        std::uint32_t a = i * 2, b = a + 2;
        m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
    for (float sign : {1.0f, -1.0f}) {
        auto centre = std::uint32_t(m.positions.size());
        m.positions.push_back({0, sign * h, 0});
        m.normals.push_back({0, sign, 0});
        m.uv0.push_back({0.5f, 0.5f});
        for (std::uint32_t i = 0; i < resolution; ++i) {
            float a = glm::two_pi<float>() * float(i) / float(resolution);
            m.positions.push_back({std::cos(a) * radius, sign * h, -std::sin(a) * radius});
            m.normals.push_back({0, sign, 0});
            m.uv0.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        for (std::uint32_t i = 0; i < resolution; ++i) {
            std::uint32_t a = centre + 1 + i, b = centre + 1 + (i + 1) % resolution;
            if (sign > 0)
                m.indices.insert(m.indices.end(), {centre, a, b});
            else
                m.indices.insert(m.indices.end(), {centre, b, a});
        }
    }
    return m;
}

Mesh Mesh::torus(float minor_radius, float major_radius, std::uint32_t minor, std::uint32_t major) {
    Mesh m;
    minor = std::max(minor, 3u);
    major = std::max(major, 3u);
    for (std::uint32_t i = 0; i <= major; ++i) {
        float u = glm::two_pi<float>() * float(i) / float(major);
        glm::vec3 ring(std::cos(u), 0, std::sin(u));
        for (std::uint32_t j = 0; j <= minor; ++j) {
            float v = glm::two_pi<float>() * float(j) / float(minor);
            glm::vec3 n = ring * std::cos(v) + glm::vec3(0, std::sin(v), 0);
            m.positions.push_back(ring * major_radius + n * minor_radius);
            m.normals.push_back(n);
            m.uv0.push_back({float(i) / float(major), float(j) / float(minor)});
        }
    }
    for (std::uint32_t i = 0; i < major; ++i)
        for (std::uint32_t j = 0; j < minor; ++j) {
            std::uint32_t a = i * (minor + 1) + j, b = a + minor + 1;
            m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    return m;
}

std::size_t bytes_per_pixel(ImageFormat f) {
    switch (f) {
        case ImageFormat::Rgba8UnormSrgb:
        case ImageFormat::Rgba8Unorm: return 4;
        case ImageFormat::Rgba16Float: return 8;
        case ImageFormat::Rgba32Float: return 16;
    }
    return 4;
}

bool software_rasterizer(std::string_view gl_renderer) {
    std::string lower(gl_renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    for (std::string_view name : {"llvmpipe", "softpipe", "software rasterizer", "basic render driver"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

std::uint8_t sampled_anisotropy(std::uint8_t wanted, bool software) {
    return software ? std::uint8_t{1} : std::max(wanted, std::uint8_t{1});
}

glm::uvec2 scaled_size(glm::uvec2 size, float scale) {
    const float s = std::isnan(scale) ? 1.0f : std::clamp(scale, 0.25f, 1.0f);
    if (s >= 1.0f) return size;
    const auto side = [s](std::uint32_t n) { return std::max(1u, std::uint32_t(std::lround(float(n) * s))); };
    return {side(size.x), side(size.y)};
}

Image Image::filled(std::uint32_t width, std::uint32_t height, glm::u8vec4 rgba, ImageFormat format) {
    Image img;
    img.width = width;
    img.height = height;
    img.format = ImageFormat::Rgba8UnormSrgb;
    img.data.resize(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < img.data.size(); i += 4) std::memcpy(&img.data[i], &rgba, 4);
    if (format == ImageFormat::Rgba8Unorm) img.format = format;
    return img;
}

Image Image::target(std::uint32_t width, std::uint32_t height, ImageFormat format) {
    Image img;
    img.width = width;
    img.height = height;
    img.format = format;
    img.render_target = true;
    return img;
}

std::size_t Image::level_size(std::uint32_t level) const {
    std::size_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
    return w * h * bytes_per_pixel(format);
}

std::size_t Image::level_offset(std::uint32_t level) const {
    std::size_t off = 0;
    for (std::uint32_t l = 0; l < level; ++l) off += level_size(l);
    return off;
}

ImageRegion mip_region(const ImageRegion& region, std::uint32_t level, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t w0 = std::max(width, 1u), h0 = std::max(height, 1u);
    const std::uint64_t x = region.x, y = region.y;
    const std::uint64_t right = std::min<std::uint64_t>(x + region.width, w0);
    const std::uint64_t bottom = std::min<std::uint64_t>(y + region.height, h0);
    if (region.width == 0 || region.height == 0 || x >= right || y >= bottom || level >= 64) return {};
    const std::uint64_t lw = std::max<std::uint64_t>(w0 >> level, 1), lh = std::max<std::uint64_t>(h0 >> level, 1);
    const std::uint64_t step = std::uint64_t(1) << level;
    // A level's last texel also stands for the odd texels past it that halving drops,
    // so a change out there still reaches it.
    const std::uint64_t x0 = std::min(x >> level, lw - 1), y0 = std::min(y >> level, lh - 1);
    const std::uint64_t x1 = std::clamp((right + step - 1) >> level, x0 + 1, lw);
    const std::uint64_t y1 = std::clamp((bottom + step - 1) >> level, y0 + 1, lh);
    return {std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
}

void Std140Writer::align(std::size_t a) {
    bytes_.resize((bytes_.size() + a - 1) / a * a, 0);
}
void Std140Writer::put(const void* p, std::size_t n) {
    auto b = static_cast<const std::uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
}
Std140Writer& Std140Writer::f32(float v) {
    align(4);
    put(&v, 4);
    return *this;
}
Std140Writer& Std140Writer::i32(std::int32_t v) {
    align(4);
    put(&v, 4);
    return *this;
}
Std140Writer& Std140Writer::u32(std::uint32_t v) {
    align(4);
    put(&v, 4);
    return *this;
}
Std140Writer& Std140Writer::vec2(glm::vec2 v) {
    align(8);
    put(&v, 8);
    return *this;
}
Std140Writer& Std140Writer::vec3(glm::vec3 v) {
    align(16);
    put(&v, 12);
    return *this;
}
Std140Writer& Std140Writer::vec4(glm::vec4 v) {
    align(16);
    put(&v, 16);
    return *this;
}
Std140Writer& Std140Writer::mat4(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) vec4(m[c]);
    return *this;
}
Std140Writer& Std140Writer::f32_array(std::span<const float> v) {
    for (float f : v) vec4(glm::vec4(f, 0, 0, 0));
    return *this;
}
Std140Writer& Std140Writer::vec4_array(std::span<const glm::vec4> v) {
    for (const glm::vec4& x : v) vec4(x);
    return *this;
}
std::vector<std::uint8_t> Std140Writer::finish() const {
    std::vector<std::uint8_t> out;
    finish_into(out);
    return out;
}
void Std140Writer::finish_into(std::vector<std::uint8_t>& out) const {
    out.assign(bytes_.begin(), bytes_.end());
    out.resize((out.size() + 15) / 16 * 16, 0);
}

VisibilityRange VisibilityRange::at_scale(float scale) const {
    VisibilityRange r = *this;
    if (handover == Handover::None) return r;
    r.handover = Handover::None;
    const float from = handover_from * scale, to = (handover_from + handover_margin) * scale;
    if (handover == Handover::Out) {
        r.end_begin = std::min(r.end_begin, from);
        r.end_end = std::min(r.end_end, to);
    } else {
        r.start_begin = std::max(r.start_begin, from);
        r.start_end = std::max(r.start_end, to);
    }
    return r;
}

float VisibilityRange::fade(float d) const {
    if (handover != Handover::None) return at_scale(1.0f).fade(d);
    if (d < start_begin || d >= end_end) return 0;
    float in = 1, out = 1;
    if (d < start_end) in = start_end > start_begin ? (d - start_begin) / (start_end - start_begin) : 1;
    if (d >= end_begin) out = end_end > end_begin ? 1 - (d - end_begin) / (end_end - end_begin) : 0;
    return std::clamp(std::min(in, out), 0.0f, 1.0f);
}

VisibilityRange near_part(const VisibilityRange* range, float from, float margin) {
    VisibilityRange r = range ? *range : VisibilityRange{};
    r.handover = VisibilityRange::Handover::Out;
    r.handover_from = from;
    r.handover_margin = margin;
    return r;
}

VisibilityRange far_part(const VisibilityRange* range, float from, float margin) {
    VisibilityRange r = range ? *range : VisibilityRange{};
    r.handover = VisibilityRange::Handover::In;
    r.handover_from = from;
    r.handover_margin = margin;
    return r;
}

DrawnMeshes drawn_meshes(const Mesh3d& mesh, const FarMesh* far, const VisibilityRange* range, float distance,
                         float scale) {
    DrawnMeshes drawn;
    const VisibilityRange near = far ? near_part(range, far->from, far->margin) : range ? *range : VisibilityRange{};
    if (near.at_scale(scale).fade(distance) > 0.0f) drawn.near = mesh.mesh.id();
    if (far && far->mesh && far_part(range, far->from, far->margin).at_scale(scale).fade(distance) > 0.0f)
        drawn.far = far->mesh.id();
    return drawn;
}

float handover_scale(const HandoverView& fitted, float rows, float fov_y) {
    // A thing's height on screen goes as rows / tan(fov / 2) over its distance.
    const float fitted_size = fitted.rows / std::tan(0.5f * fitted.fov_y);
    const float size = rows / std::tan(0.5f * fov_y);
    const float scale = size / fitted_size;
    return scale > 1.0f && std::isfinite(scale) ? scale : 1.0f;
}

float DistanceFog::amount(float d) const {
    switch (falloff) {
        case FogFalloffKind::Linear:
            return end > start ? std::clamp((d - start) / (end - start), 0.0f, 1.0f) : (d >= end ? 1.0f : 0.0f);
        case FogFalloffKind::Exponential: return 1 - std::exp(-d * density);
        case FogFalloffKind::ExponentialSquared: {
            float x = d * density;
            return 1 - std::exp(-x * x);
        }
    }
    return 0;
}

std::vector<float> CascadeShadowConfig::far_bounds() const {
    std::uint32_t n = std::max(num_cascades, 1u);
    if (n == 1) return {maximum_distance};
    // Geometric spacing from the first far bound to the maximum keeps texel density even.
    float base = std::pow(maximum_distance / first_cascade_far_bound, 1.0f / float(n - 1));
    std::vector<float> out(n);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = first_cascade_far_bound * std::pow(base, float(i));
    out[n - 1] = maximum_distance;
    return out;
}

}  // namespace eng
