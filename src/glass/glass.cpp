#include "glass/glass.h"

#include <array>
#include <string>

#include "engine/render.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "trailer_mode/trailer_mode.h"

extern const unsigned char quill_glass_glsl[];
extern const std::size_t quill_glass_glsl_size;

namespace glass {

namespace {

namespace ui = eng::ui;

// The scene image's size while the trailer films.
constexpr glm::uvec2 kFilmingSize{2560, 1440};

struct StyleValues {
    glm::vec4 tint;
    glm::vec4 params;  // blur px, lens px, brightness, grain
    float cap;
};

constexpr std::array<StyleValues, kStyleCount> kStyles = {{
    {{0.04f, 0.05f, 0.1f, 0.5f}, {16.0f, 16.0f, 0.74f, 0.035f}, 0.24f},
    {{0.05f, 0.4f, 0.2f, 0.5f}, {14.0f, 16.0f, 0.85f, 0.035f}, 0.3f},
    {{0.45f, 0.05f, 0.4f, 0.5f}, {14.0f, 16.0f, 0.85f, 0.05f}, 0.3f},
    {{0.45f, 0.14f, 0.05f, 0.5f}, {14.0f, 16.0f, 0.85f, 0.035f}, 0.3f},
    {{0.3f, 0.34f, 0.45f, 0.22f}, {18.0f, 22.0f, 0.95f, 0.03f}, 0.36f},
}};

const std::string& glass_source() {
    static const std::string source(reinterpret_cast<const char*>(quill_glass_glsl), quill_glass_glsl_size);
    return source;
}

// The primary window's physical size; the renderer sizes camera views from their
// target, so the scale factor needs no passing on.
struct WindowSize {
    glm::uvec2 physical;
};

std::optional<WindowSize> primary_window(eng::World& world) {
    std::optional<WindowSize> found;
    auto q = world.query<const eng::Window&, eng::With<eng::PrimaryWindow>>();
    q.each([&](const eng::Window& win) {
        found = WindowSize{win.physical_size};
    });
    return found;
}

void put_scene_image(eng::World& world, glm::uvec2 size) {
    world.resource_mut<eng::Assets<eng::Image>>()->insert_pinned(kSceneImage, eng::Image::target(size.x, size.y));
}

bool is_ui_camera(eng::World& world, eng::Entity e) {
    const eng::Name* name = world.get<eng::Name>(e);
    return name && name->text == "UiCamera";
}

// Points every world camera at the scene image; `order` moves them before the UI when set.
// A camera drawing into a picture of its own (the studio's) keeps it.
void target_world_cameras(eng::World& world, std::optional<int> order) {
    auto q = world.query<eng::Entity, eng::Camera&>();
    std::vector<eng::Entity> cameras;
    q.each([&](eng::Entity e, eng::Camera& cam) {
        const bool own_picture = cam.target.kind == eng::RenderTarget::Kind::Image && cam.target.image != kSceneImage;
        if (!own_picture) cameras.push_back(e);
    });
    for (eng::Entity e : cameras) {
        if (is_ui_camera(world, e)) continue;
        eng::Camera* cam = world.get_mut<eng::Camera>(e);
        cam->target = eng::RenderTarget::to_image(kSceneImage);
        if (order) cam->order = *order;
    }
}

}  // namespace

std::shared_ptr<const ui::UiMaterial> style_material(std::size_t style) {
    static const std::array<std::shared_ptr<const ui::UiMaterial>, kStyleCount> materials = [] {
        std::array<std::shared_ptr<const ui::UiMaterial>, kStyleCount> out;
        for (std::size_t i = 0; i < kStyleCount; ++i) {
            const StyleValues& v = kStyles[i];
            out[i] = std::make_shared<const ui::UiMaterial>(
                ui::UiMaterial{"GlassMaterial", glass_source(), {v.tint, v.params, glm::vec4(v.cap, 0.0f, 0.0f, 0.0f)},
                               {kSceneImage, 0, 0, 0}});
        }
        return out;
    }();
    return materials[style < kStyleCount ? style : 0];
}

void setup_glass(eng::World& world) {
    glm::uvec2 size{1600, 900};
    if (const std::optional<WindowSize> win = primary_window(world)) size = glm::max(win->physical, glm::uvec2(1));
    // The trailer's frames are this size whatever the window is.
    if (trailer::trailer_mode()) size = kFilmingSize;
    put_scene_image(world, size);
    world.resource_mut<eng::Assets<eng::Shader>>()->insert_pinned(kGlassShader,
                                                                  eng::Shader{kGlassShaderPath, glass_source()});
    for (std::size_t i = 0; i < kStyleCount; ++i) style_material(i);
    target_world_cameras(world, -1);

    eng::Camera ui_camera;
    ui_camera.order = 1;
    world.spawn(ui_camera, ui::UiCamera{}, eng::Transform{}, eng::Name{"UiCamera"});
    ui::Node full;
    full.width = ui::Val::percent(100.0f);
    full.height = ui::Val::percent(100.0f);
    world.spawn(full, ui::ImageNode{.image = kSceneImage}, ui::GlobalZIndex{-1000}, eng::Name{"World"});
}

void resize_scene_target(eng::World& world) {
    if (trailer::trailer_mode()) return;
    const std::optional<WindowSize> win = primary_window(world);
    if (!win || win->physical.x == 0 || win->physical.y == 0) return;
    const eng::Image* current = world.resource<eng::Assets<eng::Image>>()->get(kSceneImage);
    if (current && current->width == win->physical.x && current->height == win->physical.y) return;
    put_scene_image(world, win->physical);
    target_world_cameras(world, std::nullopt);
}

void GlassPlugin::build(eng::App& app) const {
    app.init_resource<eng::Assets<eng::Image>>().init_resource<eng::Assets<eng::Shader>>();
    app.add_systems(eng::PostStartup, eng::systems<setup_glass>())
        .add_systems(eng::PreUpdate, eng::systems<resize_scene_target>());
}

}  // namespace glass
