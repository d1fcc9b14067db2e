#include "engine/input.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/ui/nodes.h"
#include "engine/ui/painter.h"
#include "engine/ui/pointer_memory.h"
#include "engine/ui/render.h"
#include "engine/window.h"

namespace eng::ui {
namespace {

struct UiRenderState {
    std::unique_ptr<UiPainter> painter;
    GlyphAtlas atlas;
    bool failed = false;
    PickScratch pick;
    PointerMemory pointer;
};

// The UI lays out on the primary window, in its physical pixels (a minimised
// window keeps the last size).
void track_window_size(Query<const Window&, With<PrimaryWindow>> windows, ResMut<UiTarget> target) {
    for (const Window& win : windows)
        if (win.physical_size.x > 0 && win.physical_size.y > 0) {
            const glm::vec2 size(win.physical_size);
            const float factor = win.scale_factor > 0.0f ? win.scale_factor : 1.0f;
            if (target.read().size != size || target.read().scale_factor != factor) *target = UiTarget{size, factor};
        }
}

void track_pointer(World& w) {
    std::optional<glm::vec2> cursor;
    float scale = 1.0f;
    {
        auto q = w.query<const Window&, With<PrimaryWindow>>();
        q.each([&](const Window& win) { scale = win.scale_factor; });
    }
    if (const CursorPosition* c = w.resource<CursorPosition>(); c && c->position) cursor = *c->position * scale;
    const ButtonInput<MouseButton>* mouse = w.resource<ButtonInput<MouseButton>>();
    const bool held = mouse && mouse->pressed(MouseButton::Left);
    const bool just = mouse && mouse->just_pressed(MouseButton::Left);
    UiRenderState* st = w.resource_mut<UiRenderState>();
    if (!st) {
        update_interactions(w, cursor, held, just);
        return;
    }
    // The pass's own tick: its writes, and everything after it, come later.
    const Tick tick = w.change_tick() - 1;
    update_interactions_kept(w, cursor, held, just, st->pick, st->pointer, tick);
}

// Marked cameras draw the UI; without any, the last camera drawn into the window does.
bool draws_ui(World& w, Entity camera) {
    bool any_marked = false;
    Entity best = null_entity;
    int best_order = 0;
    auto q = w.query<Entity, const Camera&, const UiCamera*>();
    q.each([&](Entity e, const Camera& cam, const UiCamera* marked) {
        if (marked) any_marked = true;
        if (!cam.is_active || cam.target.kind != RenderTarget::Kind::Window) return;
        if (best.is_null() || cam.order >= best_order) {
            best = e;
            best_order = cam.order;
        }
    });
    if (any_marked) return w.get<UiCamera>(camera) != nullptr;
    return camera == best;
}

void draw_ui(World& w, Entity camera, const OverlayContext& ctx) {
    if (!draws_ui(w, camera)) return;
    UiRenderState* st = w.resource_mut<UiRenderState>();
    if (!st || st->failed) return;
    if (!st->painter) {
        st->painter = UiPainter::create();
        if (!st->painter) {
            st->failed = true;
            return;
        }
    }
    Renderer* r = app_renderer(w);
    const UiImageResolver images = [r](UiImageId id) -> std::optional<UiImageSource> {
        if (!r) return std::nullopt;
        const unsigned tex = r->gl_texture(id);
        if (tex == 0) return std::nullopt;
        return UiImageSource{tex, r->image_size(id)};
    };
    const float time = w.resource<RealTime>() ? w.resource<RealTime>()->elapsed_secs() : 0.0f;
    st->painter->set_draws(ctx.draws);
    st->painter->draw(collect_shapes(w), st->atlas, ctx.target_size, ctx.encode_srgb, images, time);
}

}  // namespace

void UiRenderPlugin::build(App& app) const {
    if (!app.has_plugin<UiPlugin>()) app.add_plugins(UiPlugin{});
    app.init_resource<UiRenderState>().init_resource<CameraOverlays>();
    app.world().resource_mut<CameraOverlays>()->hooks.push_back(draw_ui);
    app.add_systems(PreUpdate, systems<track_pointer>().after(InputSystems))
        .add_systems(PostUpdate, systems<track_window_size>().before<layout_ui>());
}

}  // namespace eng::ui
