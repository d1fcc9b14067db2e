#pragma once
// The OpenGL 3.3 renderer. It draws a frame from plain data: meshes, images and
// materials kept under caller-chosen ids, and per frame a list of cameras, lights
// and draw items. The ECS layer (RenderPlugin) extracts that data from components.
#include "engine/app.h"
#include "engine/expected.h"
#include "engine/asset.h"
#include "engine/image.h"
#include "engine/transform.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace eng {

using MeshId = std::uint64_t;
using ImageId = std::uint64_t;
using MaterialId = std::uint64_t;
using ShaderId = std::uint64_t;

// sRGB-encoded colour components to linear ones (what the shaders work in).
glm::vec4 srgb_to_linear(glm::vec4 srgb);
float srgb_to_linear(float c);
float linear_to_srgb(float c);
// A colour given as hue (degrees, any value: it wraps), saturation and lightness (0 to 1), as
// sRGB-encoded components with the given alpha.
glm::vec4 hsl_to_srgb(float hue_degrees, float saturation, float lightness, float alpha = 1.0f);

struct Aabb {
    glm::vec3 min{0}, max{0};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 half_extents() const { return (max - min) * 0.5f; }
};

// Whether the store keeps a mesh's vertices (an image's pixels) once the renderer has sent
// them to the GPU.
// A mesh that is only ever replaced whole, never read or edited in place, can drop them:
// under a software GL the GPU copy lives in this process too. A new GL context has
// nothing to send again of a dropped mesh.
enum class CpuCopy : std::uint8_t { Keep, DropAfterUpload };

struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;  // empty: flat up
    std::vector<glm::vec4> colors;   // linear RGBA; empty: white
    std::vector<glm::vec2> uv0;      // empty: zero
    std::vector<std::uint32_t> indices;  // triangle list
    CpuCopy cpu_copy = CpuCopy::Keep;
    // Set by a writer that moved vertices and changed nothing else (the same count, indices,
    // colours and uvs): only the positions, normals and bounds are sent again. A writer that
    // changes more clears it; the renderer clears it once it has the mesh.
    bool only_vertices_changed = false;

    std::optional<Aabb> aabb() const;

    static Mesh cuboid(glm::vec3 size);
    static Mesh plane(glm::vec2 size);  // in XZ, facing +Y
    static Mesh sphere(float radius, std::uint32_t sectors = 24, std::uint32_t stacks = 16);
    static Mesh icosphere(float radius, std::uint32_t subdivisions);
    static Mesh cylinder(float radius, float height, std::uint32_t resolution = 24);  // along Y, centred
    static Mesh torus(float minor_radius, float major_radius, std::uint32_t minor = 16, std::uint32_t major = 32);
};

// The lists of meshes dropped after upload, the roomiest few, kept for the next mesh built:
// ground detail made as the camera comes near then asks for no memory. Each kept mesh's lists
// are empty, with their room.
struct SpareMeshes {
    static constexpr std::size_t kKept = 4;
    std::vector<Mesh> meshes;  // at most kKept

    SpareMeshes() { meshes.reserve(kKept + 1); }
    // Keeps `m`'s lists, emptied, when they are among the roomiest; lets them go otherwise.
    void keep(Mesh&& m);
    // The roomiest kept mesh, emptied and set to keep its copy; a new mesh when none is kept.
    Mesh take();
};

enum class ImageFormat : std::uint8_t { Rgba8UnormSrgb, Rgba8Unorm, Rgba16Float, Rgba32Float };
std::size_t bytes_per_pixel(ImageFormat f);

struct ImageSampler {
    bool linear = true;
    bool repeat = false;
    std::uint8_t anisotropy = 1;
};

// A rectangle of an image's level 0, in pixels.
struct ImageRegion {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ImageRegion&) const = default;
};

// A rectangle of one mip level and its texels, rows top to bottom, tightly packed.
struct ImagePatch {
    std::uint32_t level = 0;
    ImageRegion region;
    std::vector<std::uint8_t> bytes;
};

// Pixels rows top to bottom. `data` holds every mip level in order, each half the
// size of the one before (at least 1 pixel); with one level GL builds no mips.
struct Image {
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::Rgba8UnormSrgb;
    std::uint32_t mip_levels = 1;
    std::vector<std::uint8_t> data;
    ImageSampler sampler;
    bool render_target = false;  // also usable as a camera's target
    // A cube map: `data` holds the six faces of level 0 in the order +X, -X, +Y, -Y,
    // +Z, -Z (each width x height); the mips are made on upload.
    bool cube = false;
    // Blocks of level 0 (and the matching texels of every mip) that were written since the
    // last upload. When the GPU already holds the image at this size, only they are sent
    // again; the renderer empties the list. Empty: the whole image is sent.
    std::vector<ImageRegion> changed_regions;
    // As for meshes: a dropped image keeps its size, format and levels but no pixels once
    // the GPU has it, and is changed after that only through `patches`.
    CpuCopy cpu_copy = CpuCopy::Keep;
    // Pixels to write into the GPU's copy of a dropped image, sent at the next upload and
    // then emptied by the renderer.
    std::vector<ImagePatch> patches;

    // One colour everywhere; 8-bit formats only (others give Rgba8UnormSrgb).
    static Image filled(std::uint32_t width, std::uint32_t height, glm::u8vec4 rgba,
                        ImageFormat format = ImageFormat::Rgba8UnormSrgb);
    static Image target(std::uint32_t width, std::uint32_t height, ImageFormat format = ImageFormat::Rgba8UnormSrgb);
    std::size_t level_offset(std::uint32_t level) const;
    std::size_t level_size(std::uint32_t level) const;
};

// A decoded picture as an sRGB image for the GPU.
Image to_gpu_image(const Picture& picture);

// The texels of mip `level` that a rectangle of level 0 touches, rounded outwards and
// kept inside that level (`width` x `height` being level 0's size); empty when none.
ImageRegion mip_region(const ImageRegion& region, std::uint32_t level, std::uint32_t width, std::uint32_t height);

// Add: the colour times alpha is added to what lies behind (glows, beams); like Blend it
// is drawn after the opaque world, sorted far to near with the blended items, writes no
// depth and casts no shadow.
enum class AlphaMode : std::uint8_t { Opaque, Mask, Blend, Add };
// Drawn in the back-to-front pass over the opaque world.
constexpr bool is_transparent(AlphaMode mode) { return mode == AlphaMode::Blend || mode == AlphaMode::Add; }

// The standard lit material; colours are linear.
struct StandardMaterial {
    glm::vec4 base_color{1};
    glm::vec4 emissive{0, 0, 0, 1};  // added after lighting, not scaled by exposure
    float perceptual_roughness = 0.5f;
    float metallic = 0;
    float reflectance = 0.5f;  // 0.5 is 4 % at normal incidence
    // A clear varnish over it (car paint): a second, sharper highlight; 0 for none.
    float clear_coat = 0;
    float clear_coat_perceptual_roughness = 0.5f;
    AlphaMode alpha_mode = AlphaMode::Opaque;
    float alpha_cutoff = 0.5f;
    bool unlit = false;
    bool double_sided = false;
    bool fog_enabled = true;
    float depth_bias = 0;  // pulls the surface towards the camera, in depth units
};

// GLSL (330 core) of our own that hooks into the standard shaders.
// The vertex part may define `void material_vertex(inout Vertex v)`, the fragment
// part `void material_fragment(inout Surface s)`; each is used when its source is
// not empty. What they see:
//  - Vertex: local_position, world_position, world_normal, color, has_color (false
//    when the mesh has no colours and color is white), uv, model (the instance's
//    world-from-local matrix); the hook moves world_position (the shadow pass runs
//    the same hook with the same view block, so shadows move along).
//  - Surface: base_color, emissive, perceptual_roughness, metallic, reflectance,
//    clear_coat, clear_coat_roughness, normal, world_position, uv, view_direction, unlit, fog. After the hook the
//    engine discards masked alpha, lights (unless unlit), adds emissive and fogs
//    (if fog; additive colour fades out instead); the hook may `discard` itself.
//  - `view` (uniform block): camera_position (w: time in seconds), view_proj and the
//    lights; functions pbr_lighting(Surface) and apply_fog(colour, world position).
//  - The material's own block: declare `layout(std140) uniform Material { ... } name;`
//    in each part that reads it; samplers material_tex0 .. material_tex3.
struct MaterialShader {
    std::string name;  // in log lines, e.g. "quillmoor/terrain.glsl"
    std::string vertex;
    std::string fragment;
};

// A standard material, optionally extended with our own shader, uniform block and textures.
struct Material {
    StandardMaterial standard;
    ShaderId shader = 0;  // 0: the standard shader
    std::vector<std::uint8_t> uniforms;  // std140 bytes of the `Material` block
    std::array<ImageId, 4> textures{};   // 0: none
};

// Packs values with the std140 layout rules into bytes for a uniform block.
class Std140Writer {
public:
    Std140Writer& f32(float v);
    Std140Writer& i32(std::int32_t v);
    Std140Writer& u32(std::uint32_t v);
    Std140Writer& vec2(glm::vec2 v);
    Std140Writer& vec3(glm::vec3 v);
    Std140Writer& vec4(glm::vec4 v);
    Std140Writer& mat4(const glm::mat4& m);
    // Arrays of scalars and vectors take 16 bytes per element under std140.
    Std140Writer& f32_array(std::span<const float> v);
    Std140Writer& vec4_array(std::span<const glm::vec4> v);
    // The block's size is rounded up to 16 bytes.
    std::vector<std::uint8_t> finish() const;
    // The same into `out`, in the memory it has: a block written every frame costs no heap.
    void finish_into(std::vector<std::uint8_t>& out) const;
    // Empty again for the next block, keeping its memory.
    void clear() { bytes_.clear(); }
    std::size_t offset() const { return bytes_.size(); }

private:
    void align(std::size_t a);
    void put(const void* p, std::size_t n);
    std::vector<std::uint8_t> bytes_;
};

// A set of layers; a camera sees an item when their sets share a layer.
struct RenderLayers {
    std::uint64_t bits = 1;  // layer 0 by default
    static RenderLayers layer(unsigned n) { return {std::uint64_t(1) << (n & 63)}; }
    static RenderLayers none() { return {0}; }
    static RenderLayers all() { return {~std::uint64_t(0)}; }
    RenderLayers with(unsigned n) const { return {bits | (std::uint64_t(1) << (n & 63))}; }
    bool intersects(RenderLayers o) const { return (bits & o.bits) != 0; }
    bool operator==(const RenderLayers&) const = default;
};

// Draw-distance band measured from the camera: fades in over start margin,
// out over end margin; invisible outside.
struct VisibilityRange {
    float start_begin = 0, start_end = 0;
    float end_begin = std::numeric_limits<float>::max(), end_end = std::numeric_limits<float>::max();
    bool use_aabb = false;  // measure to the bounding box's centre instead of the origin
    // A hand-over to or from a far twin inside the band: `Out` ends it over [from, from + margin],
    // `In` starts it there. Given for a view of hand-over scale 1; each camera moves it out by its
    // own scale (CameraView::handover_scale), so a twin takes over at one size on screen.
    enum class Handover : std::uint8_t { None, Out, In };
    Handover handover = Handover::None;
    float handover_from = 0, handover_margin = 0;
    // The plain band a view of hand-over scale `scale` sees: the band cut by its hand-over.
    VisibilityRange at_scale(float scale) const;
    // 0 when hidden, 1 when fully shown, between in the margins, at hand-over scale 1.
    float fade(float distance) const;
};

// The entity's far mesh: the same thing from fewer triangles, drawn from `from` metres on and
// shared between instances. The entity's own mesh fades out over `margin` as this one fades
// in, as the ends of a VisibilityRange fade, and the far mesh ends where the entity's range
// ends. A null mesh draws nothing past the switch (a part too small to see there). `from` and
// `margin` are for a view of hand-over scale 1 (HandoverView); each camera moves them by its own.
struct FarMesh;
// The bands of the distance the near and the far mesh are drawn in, within the entity's own
// range (null: none). Only the cross-fade between them holds both.
VisibilityRange near_part(const VisibilityRange* range, float from, float margin);
VisibilityRange far_part(const VisibilityRange* range, float from, float margin);

// The view the scene's hand-over distances were chosen for: the pixel rows its world is drawn
// in and its vertical field of view. A camera that shows a thing taller on screen (more rows,
// a narrower view) moves every hand-over out by as much, so each twin takes over where it
// looks as small as it did there; one that shows it smaller keeps the distances. Without this
// resource every camera's scale is 1.
struct HandoverView {
    float rows = 0;
    float fov_y = 0;  // radians
};
// A camera's hand-over scale: how much taller than in `fitted` a thing shows in `rows` pixel
// rows (its world's, after any render scale) under `fov_y`, and never below 1.
float handover_scale(const HandoverView& fitted, float rows, float fov_y);

struct RenderTarget {
    enum class Kind : std::uint8_t { Window, Image } kind = Kind::Window;
    ImageId image = 0;
    static RenderTarget window() { return {}; }
    static RenderTarget to_image(ImageId id) { return {Kind::Image, id}; }
    bool operator==(const RenderTarget&) const = default;
};

struct Perspective {
    float fov_y = 0.7853982f;  // radians
    float aspect = 1;          // replaced by the target's aspect when drawn
    float near = 0.1f;
    float far = 1000;
    glm::mat4 matrix(float aspect_ratio) const;
};

enum class FogFalloffKind : std::uint8_t { Linear, Exponential, ExponentialSquared };
struct DistanceFog {
    glm::vec4 color{1, 1, 1, 1};  // linear; alpha scales how much fog is mixed in
    glm::vec4 directional_light_color{0, 0, 0, 0};  // glow towards the sun; alpha = strength
    float directional_light_exponent = 8;
    FogFalloffKind falloff = FogFalloffKind::Linear;
    float start = 0, end = 100;  // linear
    float density = 0.01f;       // exponential kinds
    // The fraction of fog (0..1, before colour alpha) at a distance.
    float amount(float distance) const;
};

struct Bloom {
    float intensity = 0.15f;
    float low_frequency_boost = 0.7f;
    float low_frequency_boost_curvature = 0.95f;
    float high_pass_frequency = 1.0f;
    float threshold = 0;  // prefilter; 0 lets every pixel bloom
    float threshold_softness = 0;  // 0..1: how gently brightness crosses the threshold
    bool energy_conserving = true;
    std::uint32_t max_mip_dimension = 512;
    glm::vec2 scale{1};  // stretches the glow across (x) or up (y)
};

enum class SsaoQuality : std::uint8_t { Low, Medium, High, Ultra };
// Screen-space ambient occlusion: darkens creases and contact areas from the depth buffer.
struct ScreenSpaceAmbientOcclusion {
    SsaoQuality quality = SsaoQuality::High;
    float constant_object_thickness = 0.25f;  // metres an occluder is assumed to reach behind its surface
    float radius = 0.6f;                      // metres around a point that can occlude it
};

enum class DepthOfFieldMode : std::uint8_t { Gaussian, Bokeh };
// A thin-lens camera: sharp at the focal distance, blurred before and behind it.
struct DepthOfField {
    DepthOfFieldMode mode = DepthOfFieldMode::Bokeh;
    float focal_distance = 10;     // metres
    float sensor_height = 0.01866f;  // metres; with the field of view it gives the focal length
    float aperture_f_stops = 1.0f / 8.0f;
    float max_circle_of_confusion_diameter = 64;  // pixels
    float max_depth = std::numeric_limits<float>::infinity();  // nothing beyond is blurred more
};

// Temporal anti-aliasing: the view shifts by a fraction of a pixel every frame and the
// frames are blended, clamped to what each pixel's neighbourhood shows now.
struct TemporalAntiAliasing {
    bool reset = false;  // forget the history (a cut); cleared after the frame in the app
};

// Blur along the camera's own motion since the last frame (objects moving alone are sharp).
struct MotionBlur {
    float shutter_angle = 0.5f;  // fraction of the frame the shutter is open
    std::uint32_t samples = 1;   // per pixel, on each side
};

enum class Tonemapping : std::uint8_t { None, Reinhard, ReinhardLuminance, AcesFitted, Filmic };

struct ColorGradingSection {
    float saturation = 1, contrast = 1, gamma = 1, gain = 1, lift = 0;
};
struct ColorGrading {
    float exposure = 0, temperature = 0, tint = 0, hue = 0, post_saturation = 1;
    glm::vec2 midtones_range{0.2f, 0.8f};
    ColorGradingSection shadows, midtones, highlights;
};

enum class ClearKind : std::uint8_t { Default, Custom, None };
struct ClearColorConfig {
    ClearKind kind = ClearKind::Default;
    glm::vec4 color{0};  // linear, for Custom
};

// A textured, tinted rectangle drawn over a camera's output (after tone mapping).
struct ScreenQuad {
    glm::vec2 min{0}, max{0};  // target pixels, from the top left
    ImageId image = 0;         // 0: plain colour
    glm::vec4 uv{0, 0, 1, 1};  // min u, min v, max u, max v (v down)
    glm::vec4 color{1};        // linear tint
};

struct OverlayContext {
    glm::uvec2 target_size;
    unsigned framebuffer;  // bound when the hook runs
    bool encode_srgb;      // the target stores display values: shaders must encode
    bool top_down;         // row 0 of the target is its top (image targets); else its bottom
    bool draws = true;     // false: build and upload as ever, but issue no draw call (RenderOptions)
};

struct CameraView {
    int order = 0;
    bool active = true;
    RenderTarget target;
    ClearColorConfig clear;
    glm::mat4 world_from_view{1};  // the camera's global transform; it looks down -Z
    Perspective projection;
    RenderLayers layers;
    std::optional<DistanceFog> fog;
    std::optional<Bloom> bloom;
    std::optional<ScreenSpaceAmbientOcclusion> ssao;
    std::optional<DepthOfField> depth_of_field;
    std::optional<MotionBlur> motion_blur;
    std::optional<TemporalAntiAliasing> taa;
    std::uint64_t id = 0;  // tells cameras apart between frames (motion blur, TAA); the app uses the entity
    Tonemapping tonemapping = Tonemapping::AcesFitted;
    ColorGrading grading;
    float exposure_ev100 = 9.7f;  // the usual outdoor exposure
    std::uint8_t msaa_samples = 1;  // above 1 means 4 samples, resolved before the effects
    float render_scale = 1;         // the world's pixels per target pixel along each side
    float handover_scale = 1;       // how far out its far twins take over (see HandoverView)
    bool draws_world = true;        // false: a camera for quads and overlays only
    std::vector<ScreenQuad> quads;
    std::function<void(const OverlayContext&)> overlay;  // after quads (the UI draws here)
    // Light from a cube map of the surroundings (the sky), filtered by the renderer.
    ImageId environment_map = 0;
    float environment_intensity = 0;  // cd/m²
};

struct CascadeShadowConfig {
    std::uint32_t num_cascades = 4;
    float minimum_distance = 0.1f;
    float maximum_distance = 150;
    float first_cascade_far_bound = 10;
    float overlap_proportion = 0.2f;
    // Far bound of each cascade, nearest first.
    std::vector<float> far_bounds() const;
};

// In the app a CascadeShadowConfig component on the light's entity replaces `cascades`, and
// a RenderLayers component `layers`.
struct DirectionalLight {
    glm::vec3 color{1};
    float illuminance = 10000;  // lux
    glm::vec3 direction{0, -1, 0};  // the way the light travels; in the app, the entity's forward axis
    bool shadows = false;
    float shadow_depth_bias = 0.02f;
    float shadow_normal_bias = 1.8f;  // in shadow-map texels
    CascadeShadowConfig cascades;
    RenderLayers layers;
};

struct PointLight {
    glm::vec3 color{1};
    float intensity = 1000000;  // lumens
    float range = 20;
    float radius = 0;
    glm::vec3 position{0};  // in the app, from the entity's transform
    RenderLayers layers{};  // in the app, the entity's RenderLayers when it has them
};

struct SpotLight {
    glm::vec3 color{1};
    float intensity = 1000000;  // lumens
    float range = 20;
    float radius = 0;
    glm::vec3 position{0};
    glm::vec3 direction{0, -1, 0};
    float inner_angle = 0;
    float outer_angle = 0.7853982f;
    RenderLayers layers{};  // in the app, the entity's RenderLayers when it has them
};

// Light from everywhere: the sky above and the ground below, in cd/m².
struct AmbientLight {
    glm::vec3 color{1};
    float brightness = 80;
    glm::vec3 ground_color{-1};  // negative: same as `color`
};

struct DrawItem {
    MeshId mesh = 0;
    MaterialId material = 0;
    glm::mat4 model{1};
    RenderLayers layers;
    bool cast_shadows = true;
    // Drawn whatever its mesh bounds say: a shader places its vertices.
    bool no_frustum_culling = false;
    std::optional<VisibilityRange> range;
};

struct FrameData {
    std::vector<CameraView> cameras;
    std::vector<DrawItem> items;
    // A camera is lit by the first of these whose layers meet its own, and by the point and
    // spot lights on its layers: a second scene (a studio) brings its own sun without
    // taking the world's light slots.
    std::vector<DirectionalLight> directional_lights;
    std::vector<PointLight> point_lights;
    std::vector<SpotLight> spot_lights;
    AmbientLight ambient;
    glm::vec4 clear_color{0, 0, 0, 1};  // linear, for cameras that clear with the default
    glm::uvec2 window_size{0};          // physical pixels; 0 when there is no window
    float time = 0;                     // seconds, for shaders
    std::uint32_t shadow_map_size = 2048;
};

// The viewport position (pixels from the top left) of a world point, or none when
// it is behind the camera or outside the depth range.
std::optional<glm::vec2> world_to_viewport(const CameraView& camera, glm::uvec2 target_size, glm::vec3 world);

// Planes of a view-projection matrix; a box is outside when it is behind one plane.
struct Frustum {
    std::array<glm::vec4, 6> planes;
    static Frustum from_matrix(const glm::mat4& view_proj);
    bool intersects_sphere(glm::vec3 center, float radius) const;
    bool intersects_obb(const Aabb& local, const glm::mat4& model) const;
};

// The directional light that lights a view on `seen`: the first whose layers meet them; null
// when none does.
const DirectionalLight* directional_light_for(std::span<const DirectionalLight> lights, RenderLayers seen);

// The point lights a view on `seen` draws when it can draw only `chosen.size()`: the first ones
// on its layers, in list order. Writes their indices into `chosen` and returns how many.
std::size_t point_lights_for(std::span<const PointLight> lights, RenderLayers seen, std::span<std::uint32_t> chosen);

// The spot lights a view on `seen` draws when it can draw only `chosen.size()`: the lit ones
// (intensity above 0) on its layers, nearest to `eye` first, list order among equals. Writes
// their indices into `chosen` and returns how many there are.
std::size_t nearest_spot_lights(std::span<const SpotLight> lights, glm::vec3 eye, std::span<std::uint32_t> chosen,
                                RenderLayers seen = RenderLayers::all());
// The same choice among point lights: dark ones take no slot.
std::size_t nearest_point_lights(std::span<const PointLight> lights, glm::vec3 eye, std::span<std::uint32_t> chosen,
                                 RenderLayers seen = RenderLayers::all());

// One cascade of the sun's shadow: the slice of the camera's view it covers and
// the light-space matrix that renders it.
struct Cascade {
    float near, far;
    glm::mat4 light_view_proj;
    float texel_size;  // world units per shadow-map texel
};
std::vector<Cascade> compute_cascades(const CameraView& camera, float aspect, const DirectionalLight& light,
                                      std::uint32_t map_size);

// The sorted work of one camera, built on the CPU before any GL call.
struct DrawBatch {
    MeshId mesh;
    MaterialId material;
    std::uint32_t first_instance, instance_count;  // into DrawLists::instances
    std::uint32_t item;                            // the FrameData item of its first instance
};
struct InstanceData {
    glm::mat4 model;
    float fade;
};
struct DrawLists {
    std::vector<InstanceData> instances;
    std::vector<DrawBatch> opaque;       // grouped by shader, material, mesh
    std::vector<DrawBatch> transparent;  // one instance each, far to near
};
struct PreparedMesh {
    Aabb aabb;
    bool present = false;
};
struct MaterialInfo {
    ShaderId shader = 0;
    AlphaMode alpha = AlphaMode::Opaque;
    bool present = false;
};
// Looks up what extraction needs to know of meshes and materials.
struct SceneLookup {
    std::function<PreparedMesh(MeshId)> mesh;
    std::function<MaterialInfo(MaterialId)> material;
};
void build_draw_lists(const FrameData& frame, const CameraView& camera, float aspect, const SceneLookup& lookup,
                      DrawLists& out);

struct Screenshot {
    std::uint64_t id;
    RenderTarget target;
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgba;  // 8-bit RGBA, rows top to bottom, sRGB-encoded
};

// Needs a current GL 3.3 core context (see NativeWindow) for its whole life.
class Renderer {
public:
    // Null, with the reason logged, when the context lacks OpenGL 3.3 core.
    static std::unique_ptr<Renderer> create();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Set again to replace; the GPU copy follows on the next frame.
    void set_mesh(MeshId id, const Mesh& mesh);
    // As set_mesh for a mesh whose indices, colours and uvs are those last set: only its
    // vertex buffer is rewritten and its bounds recomputed. An unknown mesh, or one with
    // another vertex count, is set whole.
    void update_mesh_vertices(MeshId id, const Mesh& mesh);
    void remove_mesh(MeshId id);
    void set_image(ImageId id, const Image& image);
    void remove_image(ImageId id);
    void set_material(MaterialId id, const Material& material);
    void remove_material(MaterialId id);
    ShaderId register_shader(const MaterialShader& shader);  // ids start at 1

    void render(const FrameData& frame);

    // The capture is taken at the end of the next frame that draws `target` and
    // handed out by take_screenshots() a couple of frames later.
    std::uint64_t request_screenshot(RenderTarget target);
    std::vector<Screenshot> take_screenshots();
    // Reads an image target now (tests and tools): RGBA8 rows top to bottom.
    std::vector<std::uint8_t> read_image(ImageId id);

    // For other engine passes (the UI) that sample our images; 0 when unknown.
    unsigned gl_texture(ImageId id) const;
    glm::uvec2 image_size(ImageId id) const;

    struct Stats {
        std::uint32_t draw_calls = 0, instances = 0, shadow_draw_calls = 0;
        std::uint64_t triangles = 0;  // sent by the cameras' passes, every instance's, shadows apart
    };
    Stats last_frame_stats() const;
    // Off: passes run and count their draws, but no draw, clear or blit reaches GL (RenderOptions).
    void set_draws(bool on);
    // The driver's name for itself (GL_RENDERER), and whether it rasterises on the CPU.
    const std::string& gl_renderer() const;
    bool software() const;
    // What the renderer's own pictures hold, in bytes, about: the views' images, histories and
    // bloom chains, and the sun's shadow map. A part no camera has drawn with for kIdleFrames
    // frames is let go (the shadow map shrinks to a token one).
    std::uint64_t target_bytes() const;
    static constexpr std::uint32_t kIdleFrames = 60;

    // The working state, for engine/render's own files alone (the app's gather hands it what
    // it knows of the frame's items).
    struct Impl;
    Impl& internals() { return *impl_; }

private:
    Renderer();
    std::unique_ptr<Impl> impl_;
};

// ---- the renderer in the app ---------------------------------------------------------
// Assets<Mesh>, Assets<Image>, Assets<Shader> and one store per material type; each
// frame (in Last) the render plugin draws every camera from the components below.

// GLSL source registered under a fixed asset id; `path` names it in log lines.
struct Shader {
    std::string path;
    std::string source;
};

struct Mesh3d {
    Handle<Mesh> mesh;
};

struct FarMesh {
    Handle<Mesh> mesh;
    float from = 60;
    float margin = 6;
};

// The meshes an entity with these components draws `distance` metres from a camera of
// hand-over scale `scale`, chosen as the renderer chooses: its own (`near`), its far twin
// (`far`), both inside the cross-fade; 0 for none.
struct DrawnMeshes {
    AssetId near = 0, far = 0;
};
DrawnMeshes drawn_meshes(const Mesh3d& mesh, const FarMesh* far, const VisibilityRange* range, float distance,
                         float scale = 1);

template <typename M>
struct MeshMaterial3d {
    Handle<M> material;
};

// The entity casts no shadow.
struct NotShadowCaster {};

// The entity is never left out by the camera's frustum test: its shader moves the vertices
// away from where the mesh bounds put them.
struct NoFrustumCulling {};

// Linear colour the cameras clear to unless they say otherwise.
struct ClearColor {
    glm::vec4 color{0.05f, 0.05f, 0.05f, 1};
};

// With `draws` off every frame is extracted, culled, batched and submitted as ever, buffers and
// uniforms included, but the draw, clear and blit calls and the buffer swap are left out: what
// a frame costs our CPU, without the driver's rasterising (a software GL's above all).
struct RenderOptions {
    bool draws = true;
    // With `draws` off, still draw the frames a screenshot waits on: for runs on a software GL
    // that look at nothing but their screenshots.
    bool draws_for_screenshots = false;
};

// What draws the window, from the frame the renderer starts: for settings that suit it (a
// software rasteriser is slow). Not there headless or before the first frame.
struct RendererInfo {
    std::string gl_renderer;
    bool software = false;
};

struct DirectionalLightShadowMap {
    std::uint32_t size = 2048;
};

struct Camera {
    int order = 0;
    bool is_active = true;
    RenderTarget target;  // image targets name an Assets<Image> id
    ClearColorConfig clear_color;
    glm::uvec2 target_size{0};  // physical pixels of the target, kept by the renderer
};

// The camera draws the world (cameras without it draw only quads and overlays: the UI).
struct Camera3d {};

// Multisampling of a camera; a camera without this component gets the default 4.
// Samples 1 switch it off.
struct Msaa {
    std::uint8_t samples = 4;
};

struct Exposure {
    float ev100 = 9.7f;
};

// The camera draws its world at this fraction of its target's pixels (0.25 to 1) and the tone
// mapping stretches it over the target; quads and overlays keep the full size. For a software
// rasteriser, whose frame costs by its pixels.
struct RenderScale {
    float factor = 1;
};

// The camera lights its world with a cube map (an Assets<Image> with `cube` set),
// blurred by roughness.
struct GeneratedEnvironmentMapLight {
    Handle<Image> environment_map;
    float intensity = 1000;  // cd/m²
};

// Rectangles a camera draws over its output.
struct CameraQuads {
    std::vector<ScreenQuad> quads;
};

// Other engine passes that draw into a camera's target after it (the UI).
struct CameraOverlays {
    std::vector<std::function<void(World&, Entity camera, const OverlayContext&)>> hooks;
};

// The app's renderer once the primary window has its GL context; null before and when
// headless. Other engine passes (the UI) read textures through it.
Renderer* app_renderer(World& w);
// The frame last handed to the renderer; null before the first (for tests and tools).
const FrameData* last_extracted_frame(World& w);

// The viewport position of a world point seen by a camera entity (see Camera::target_size).
std::optional<glm::vec2> world_to_viewport(const Camera& camera, const GlobalTransform& transform,
                                           const Perspective& projection, glm::vec3 world);

// Spawn an entity with this to capture a target; a ScreenshotCaptured is triggered on
// the entity (and written as a message) a few frames later, then the entity goes.
struct ScreenshotRequest {
    RenderTarget target;
    static ScreenshotRequest primary_window() { return {RenderTarget::window()}; }
};
struct ScreenshotCaptured {
    Entity request;
    Screenshot shot;
};

// Writes a screenshot to `path`; the extension names the format (".png").
Expected<void> save_screenshot(const Screenshot& shot, const std::filesystem::path& path);
Expected<void> save_picture(const Picture& picture, const std::filesystem::path& path);
// An observer for a ScreenshotRequest entity that saves its capture to `path`.
inline auto save_to_disk(std::filesystem::path path) {
    return [path = std::move(path)](Trigger<ScreenshotCaptured> t, World&) -> Result {
        return save_screenshot(t.event.shot, path);
    };
}

// An extension of the standard material with shaders and uniforms of our own. E has
//   static AssetId vertex_shader(), fragment_shader()   (Assets<Shader> ids; 0: none)
//   void write_uniforms(Std140Writer&) const             (the `Material` block)
// and optionally std::array<AssetId, 4> textures() const (Assets<Image> ids).
template <typename E>
struct ExtendedMaterial {
    StandardMaterial base;
    E extension;
};

struct RenderFrameState;  // the renderer's per-app state

namespace detail {
std::uint32_t next_material_type();
ShaderId shader_for(RenderFrameState& r, World& w, AssetId vertex, AssetId fragment);
void set_material(RenderFrameState& r, MaterialId id, const Material& m);
void remove_material(RenderFrameState& r, MaterialId id);
void push_draw(RenderFrameState& r, const DrawItem& item);

// The terms of a draw item, in one list: the check's walk queries it, and the kept gather
// (render_plugin.cpp) finds each term's column by its name below, so a new term is its type here,
// its name below, its field in DrawRow and its type in the gather's list. DrawTerm names them in
// the list's order.
template <typename M>
using DrawTerms = std::tuple<const Mesh3d&, const MeshMaterial3d<M>&, const GlobalTransform&, const InheritedVisibility*,
                             const RenderLayers*, const NotShadowCaster*, const VisibilityRange*,
                             const NoFrustumCulling*, const FarMesh*>;
enum DrawTerm : std::size_t {
    kMeshTerm,
    kMaterialTerm,
    kTransformTerm,
    kVisibilityTerm,
    kLayersTerm,
    kNoShadowTerm,
    kRangeTerm,
    kNoCullTerm,
    kFarTerm,
    kDrawTermCount
};

// One entity's terms as the gather and the check read them (null: an optional term it lacks).
struct DrawRow {
    const Mesh3d* mesh = nullptr;
    AssetId material = 0;  // in the material type's own store
    const GlobalTransform* transform = nullptr;
    const InheritedVisibility* visibility = nullptr;
    const RenderLayers* layers = nullptr;
    bool casts_shadows = true;
    const VisibilityRange* range = nullptr;
    bool no_frustum_culling = false;
    const FarMesh* far = nullptr;
};

// A walk of every entity with a term list's terms, for the check.
template <typename Terms>
struct DrawQuery;
template <typename... Ps>
struct DrawQuery<std::tuple<Ps...>> {
    static auto walk(World& w) { return w.query<Ps...>(); }
};

// The id of row `row`'s material in a column of one material type's MeshMaterial3d.
using MaterialIdOf = AssetId (*)(const void* column, std::size_t row);
template <typename M>
AssetId material_id_of(const void* column, std::size_t row) {
    return static_cast<const MeshMaterial3d<M>*>(column)[row].material.id();
}

// One material type's draw rows, kept by table and row from frame to frame (render_plugin.cpp).
struct KeptGather;
std::shared_ptr<KeptGather> make_kept_gather();
// Lists the shown rows of the tables with the draw terms seen by this frame's cameras
// (push_draw's rule), refilling only the rows whose components changed, and all of a table's
// once rows came or went; each row's far twin, where an eye stands in its band, after every near
// one. `material` is the type's MeshMaterial3d, `base` its part of a MaterialId.
void gather_kept(World& w, RenderFrameState& r, KeptGather& k, TypeId material, MaterialId base,
                 MaterialIdOf material_of);
// Debug builds, now and then: whether the items a kept gather listed from `first` on are those
// a walk of every entity lists. Logs and stops at a difference.
bool kept_check_due(RenderFrameState& r);
std::size_t listed_items(const RenderFrameState& r);  // this frame's so far
// A walked entity's items, when shown: its near one into `near`, its far twin into `far`.
void list_walked(const DrawRow& row, MaterialId base, std::vector<DrawItem>& near, std::vector<DrawItem>& far);
void check_kept(RenderFrameState& r, std::size_t first, const std::vector<DrawItem>& walked);

void register_material_extractor(World& w, std::function<void(World&, RenderFrameState&)> fn,
                                 std::function<void(World&)> mark_all_changed);

// The renderer's form of `m`, written over `out` in the memory it and `block` hold, so a
// material changed every frame (the sea's colours) costs no heap.
template <typename M>
void to_material(const M& m, RenderFrameState& r, World& w, Material& out, Std140Writer& block) {
    if constexpr (std::is_same_v<M, StandardMaterial>) {
        out.standard = m;
        out.shader = 0;
        out.uniforms.clear();
        out.textures = {};
    } else {
        out.standard = m.base;
        using E = decltype(m.extension);
        out.shader = shader_for(r, w, E::vertex_shader(), E::fragment_shader());
        block.clear();
        m.extension.write_uniforms(block);
        block.finish_into(out.uniforms);
        out.textures = {};
        if constexpr (requires { m.extension.textures(); }) out.textures = m.extension.textures();
    }
}
}  // namespace detail

// Registers a material type: its asset store and the drawing of its entities.
template <typename M>
struct MaterialPlugin {
    void build(App& app) const;
};

// The window's frame: renderer, assets, cameras, lights. Needs WindowPlugin for a GL context.
struct RenderPlugin {
    void build(App& app) const;
};

inline constexpr SystemSet RenderSystems{"RenderSystems"};

template <typename M>
void MaterialPlugin<M>::build(App& app) const {
    app.init_resource<Assets<M>>();
    const std::uint32_t type = detail::next_material_type();
    using Terms = detail::DrawTerms<M>;
    static_assert(std::tuple_size_v<Terms> == detail::kDrawTermCount, "every draw term has its name in DrawTerm");
    static_assert(std::is_same_v<std::tuple_element_t<detail::kMaterialTerm, Terms>, const MeshMaterial3d<M>&>);
    struct Kept {
        std::shared_ptr<detail::KeptGather> gather = detail::make_kept_gather();
        Material material;    // the changed one being handed over
        Std140Writer block;   // its uniform block
    };
    auto kept = std::make_shared<Kept>();
    detail::register_material_extractor(app.world(), [type, kept](World& w, RenderFrameState& r) {
        Assets<M>& assets = *w.resource_mut<Assets<M>>();
        assets.collect_garbage();
        const auto& events = assets.drain_events();
        const MaterialId base = MaterialId(type) << 56;
        const MaterialId mask = (MaterialId(1) << 56) - 1;
        for (AssetId id : events.removed) detail::remove_material(r, base | (id & mask));
        for (AssetId id : events.changed)
            if (const M* m = assets.get(id)) {
                detail::to_material(*m, r, w, kept->material, kept->block);
                detail::set_material(r, base | (id & mask), kept->material);
            }

        const std::size_t listed_from = detail::listed_items(r);
        detail::gather_kept(w, r, *kept->gather, type_id<MeshMaterial3d<M>>(), base, &detail::material_id_of<M>);
        if (detail::kept_check_due(r)) {
            std::vector<DrawItem> walked, walked_far;
            detail::DrawQuery<Terms>::walk(w).each(
                [&](const Mesh3d& mesh, const MeshMaterial3d<M>& material, const GlobalTransform& transform,
                    const InheritedVisibility* visibility, const RenderLayers* layers, const NotShadowCaster* no_shadow,
                    const VisibilityRange* range, const NoFrustumCulling* no_cull, const FarMesh* far) {
                    detail::list_walked({&mesh, material.material.id(), &transform, visibility, layers,
                                         no_shadow == nullptr, range, no_cull != nullptr, far},
                                        base, walked, walked_far);
                });
            walked.insert(walked.end(), walked_far.begin(), walked_far.end());
            detail::check_kept(r, listed_from, walked);
        }
    }, [](World& w) { w.resource_mut<Assets<M>>()->mark_all_changed(); });
}

}  // namespace eng
