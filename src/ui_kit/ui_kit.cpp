#include "ui_kit/ui_kit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/render.h"
#include "glass/glass.h"

namespace ui_kit {

namespace {

namespace ui = eng::ui;

constexpr float kPi = std::numbers::pi_v<float>;

ui::ColorStop stop(glm::vec4 colour, float percent) { return ui::ColorStop{colour, ui::Val::percent(percent), 0.5f}; }

ui::Node with_frame(ui::Node node) {
    node.border = ui::UiRect::all(ui::Val::px(1.5f));
    return node;
}

ui::BorderRadius rounded(float radius) { return ui::BorderRadius::all(ui::Val::px(radius)); }

ui::BoxShadow shadow(glm::vec4 colour, float y_offset, float blur) {
    return ui::BoxShadow{{ui::ShadowStyle{colour, ui::Val::px(0.0f), ui::Val::px(y_offset), ui::Val::px(0.0f),
                                          ui::Val::px(blur)}}};
}

float frame_delta(const eng::RealTime& time, float max) { return std::min(time.delta_secs(), max); }

}  // namespace

GlassBundle glass_panel(ui::Node node, float radius, GlassStyle style) {
    ui::BorderGradient border{{ui::LinearGradient{kPi,
                                                  {stop({1.0f, 1.0f, 1.0f, 0.8f}, 0.0f),
                                                   stop({1.0f, 1.0f, 1.0f, 0.1f}, 40.0f),
                                                   stop({0.75f, 0.88f, 1.0f, 0.3f}, 100.0f)}}}};
    return {with_frame(node), rounded(radius), std::move(border), ui::MaterialNode{glass::style_material(style)},
            shadow({0.0f, 0.0f, 0.06f, 0.42f}, 6.0f, 18.0f)};
}

ui::Node whole_screen() {
    ui::Node whole;
    whole.position_type = ui::PositionType::Absolute;
    whole.left = ui::Val::px(0.0f);
    whole.top = ui::Val::px(0.0f);
    whole.width = ui::Val::percent(100.0f);
    whole.height = ui::Val::percent(100.0f);
    return whole;
}

PanelBundle panel_node(ui::Node node, float radius, glm::vec4 colour) {
    const glm::vec3 c(eng::linear_to_srgb(colour.r), eng::linear_to_srgb(colour.g), eng::linear_to_srgb(colour.b));
    const glm::vec3 top = glm::min(c + 0.18f, glm::vec3(1.0f));
    const glm::vec3 bottom = c * 0.78f;
    ui::BackgroundGradient fill{{ui::LinearGradient{kPi, {stop({top, 1.0f}, 0.0f), stop({bottom, 1.0f}, 100.0f)}}}};
    ui::BorderGradient border{
        {ui::LinearGradient{kPi, {stop({1.0f, 1.0f, 1.0f, 0.85f}, 0.0f), stop({1.0f, 1.0f, 1.0f, 0.0f}, 55.0f)}}}};
    return {with_frame(node), rounded(radius), std::move(fill), std::move(border),
            shadow({0.0f, 0.0f, 0.05f, 0.35f}, 4.0f, 10.0f)};
}

eng::Entity gradient_bar(eng::Commands& commands, eng::Entity parent, float phase) {
    ui::Node band;
    band.position_type = ui::PositionType::Absolute;
    band.top = ui::Val::px(0.0f);
    band.bottom = ui::Val::px(0.0f);
    band.width = ui::Val::percent(22.0f);
    ui::BackgroundGradient fill{{ui::LinearGradient{kPi / 2.0f,
                                                    {stop({1.0f, 1.0f, 1.0f, 0.0f}, 0.0f),
                                                     stop({1.0f, 1.0f, 1.0f, 0.55f}, 50.0f),
                                                     stop({1.0f, 1.0f, 1.0f, 0.0f}, 100.0f)}}}};
    return commands.spawn(band, std::move(fill), Shine{phase}, eng::ChildOf{parent}).id();
}

float overshoot(float p) {
    const float q = p - 1.0f;
    return 1.0f + 2.9f * q * q * q + 1.9f * q * q;
}

std::optional<float> scale_for(glm::vec2 logical) {
    if (!(logical.x >= 10.0f && logical.y >= 10.0f)) return std::nullopt;
    return std::clamp(std::min(logical.x / 1600.0f, logical.y / 900.0f), 0.5f, 2.5f);
}

void ui_scale(eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
              eng::ResMut<ui::UiScale> scale) {
    windows.each([&](const eng::Window& win) {
        const float factor = win.scale_factor > 0.0f ? win.scale_factor : 1.0f;
        const std::optional<float> s = scale_for(glm::vec2(win.physical_size) / factor);
        // Sub-pixel resizes would only redo the layout for nothing.
        if (s && std::abs(scale.read().value - *s) > 0.01f) scale->value = *s;
    });
}

void animate_ui(eng::Res<eng::RealTime> time, eng::Query<eng::Entity, Anim&, ui::UiTransform&> nodes,
                eng::Commands commands) {
    const float real_dt = std::max(time->delta_secs(), 0.0f);
    const float capped_dt = std::min(real_dt, 0.05f);
    nodes.each([&](eng::Entity e, Anim& anim, ui::UiTransform& tf) {
        // An entrance is drawn on its way but pressed where it will rest.
        const bool entrance = anim.kind == AnimKind::PopIn || anim.kind == AnimKind::SlideIn;
        if (entrance) tf.transient = true;
        // An entrance takes its own length of real time at any frame rate: at a few frames a
        // second a capped step would keep a page arriving, half drawn, for seconds.
        float dt = entrance ? real_dt : capped_dt;
        if (anim.delay > 0.0f) {
            anim.delay -= dt;
            if (!entrance || anim.delay > 0.0f) {
                // Keep the node out of sight until its animation starts.
                if (anim.kind == AnimKind::PopIn) tf.scale = glm::vec2(0.001f);
                if (anim.kind == AnimKind::SlideIn) {
                    tf.x = ui::Val::px(anim.a);
                    tf.y = ui::Val::px(anim.b);
                }
                return;
            }
            // What the frame had left after the wait goes to the entrance itself.
            dt = -anim.delay;
            anim.delay = 0.0f;
        }
        anim.t += dt;
        const float p = anim.duration > 0.0f ? std::clamp(anim.t / anim.duration, 0.0f, 1.0f) : 1.0f;
        const float ease = overshoot(p);
        bool finished = false;
        switch (anim.kind) {
            case AnimKind::PopIn:
                tf.scale = glm::vec2(std::max(ease, 0.001f));
                finished = p >= 1.0f;
                break;
            case AnimKind::SlideIn:
                tf.x = ui::Val::px(anim.a * (1.0f - ease));
                tf.y = ui::Val::px(anim.b * (1.0f - ease));
                finished = p >= 1.0f;
                break;
            case AnimKind::Wobble: {
                const float f = std::sin(20.0f * p) * (1.0f - p) * 0.16f;
                tf.scale = glm::vec2(1.0f + f, 1.0f - f);
                finished = p >= 1.0f;
                break;
            }
            case AnimKind::Bob:
                tf.x = ui::Val::px(0.0f);
                tf.y = ui::Val::px(3.0f * std::sin(2.2f * anim.t));
                break;
            case AnimKind::Sway:
                tf.x = ui::Val::px(0.0f);
                tf.y = ui::Val::px(anim.a * std::sin(2.6f * anim.t));
                tf.rotation = 0.06f * std::sin(1.9f * anim.t);
                break;
            case AnimKind::ShrinkOut:
                tf.scale = glm::vec2(std::max(1.0f + 1.7f * p * p - 2.7f * p * p * p, 0.001f));
                if (p >= 1.0f) commands.entity(e).despawn();
                break;
        }
        if (finished) {
            tf.scale = glm::vec2(1.0f);
            tf.x = ui::Val::px(0.0f);
            tf.y = ui::Val::px(0.0f);
            tf.transient = false;
            commands.entity(e).remove<Anim>();
        }
    });
}

void sweep_shine(eng::Res<eng::RealTime> time, eng::Query<const Shine&, eng::Mut<ui::Node>> bands) {
    const double elapsed = time->elapsed_secs_f64();
    bands.each([&](const Shine& shine, eng::Mut<ui::Node> node) {
        const double v = double(shine.phase) + 0.45 * elapsed;
        const ui::Val left = ui::Val::percent(float(100.0 * (-0.4 + 1.8 * (v - std::floor(v)))));
        if (node->left != left) node.write().left = left;
    });
}

void button_feedback(eng::Res<eng::RealTime> time,
                     eng::Query<ButtonFeel&, const ui::Interaction&, ui::UiTransform&> buttons) {
    const float dt = frame_delta(*time, 0.05f);
    const float k = std::min(14.0f * dt, 1.0f);
    const float elapsed = float(time->elapsed_secs_f64());
    buttons.each([&](ButtonFeel& feel, const ui::Interaction& state, ui::UiTransform& tf) {
        const float before = feel.hover;
        feel.hover += ((state != ui::Interaction::None ? 1.0f : 0.0f) - feel.hover) * k;
        if (before < 0.5f && feel.hover >= 0.5f) feel.wiggle = 1.0f;
        const bool pressed = state == ui::Interaction::Pressed;
        if (pressed && !feel.was_pressed) feel.press = 1.0f;
        feel.was_pressed = pressed;
        feel.press = std::max(feel.press - 5.0f * dt, 0.0f);
        feel.wiggle = std::max(feel.wiggle - 2.5f * dt, 0.0f);
        const float g = 1.0f + 0.05f * feel.hover;
        const float q = 0.12f * std::sin(kPi * feel.press);
        tf.scale = glm::vec2(g * (1.0f + q), g * (1.0f - q));
        tf.rotation = feel.wiggle * 0.05f * std::sin(22.0f * elapsed);
    });
}

void timed_popups(eng::Res<eng::RealTime> time, eng::Query<eng::Entity, Popup&, eng::Mut<ui::Node>> popups,
                  eng::Commands commands) {
    const float dt = frame_delta(*time, 0.1f);
    popups.each([&](eng::Entity e, Popup& popup, eng::Mut<ui::Node> node) {
        popup.timer -= dt;
        const bool visible = popup.timer > 0.0f || popup.pinned;
        const ui::Display display = visible ? ui::Display::Flex : ui::Display::None;
        if (visible != popup.shown) {
            popup.shown = visible;
            if (visible) commands.entity(e).insert(Anim{AnimKind::PopIn, 0.0f, 0.0f, 0.0f, 0.0f, 0.45f});
        }
        if (node->display != display) node.write().display = display;
    });
}

void wake(Calm& calm, std::uint64_t key) {
    if (key == calm.key) return;
    if (!(calm.key == Calm::kNeverSet && calm.remaining > 0.0f)) calm.remaining = std::max(calm.remaining, calm.hold);
    calm.key = key;
}

void calm_panels(eng::Res<eng::RealTime> time, eng::Query<eng::Entity, Calm&, eng::Mut<ui::Node>> panels,
                 eng::Commands commands) {
    const float dt = frame_delta(*time, 0.1f);
    panels.each([&](eng::Entity e, Calm& calm, eng::Mut<ui::Node> node) {
        // Not held at 0: a long quiet spell is no different from a short one.
        calm.remaining -= dt;
        const bool visible = calm.remaining > 0.0f || calm.always;
        const ui::Display display = visible ? ui::Display::Flex : ui::Display::None;
        // A panel spawned hidden with `shown` already set pops in too when it first appears.
        if (visible && (!calm.shown || node->display != display))
            commands.entity(e).insert(Anim{AnimKind::PopIn, 0.0f, 0.0f, 0.0f, 0.0f, 0.45f});
        calm.shown = visible;
        if (node->display != display) node.write().display = display;
    });
}

void googly_eyes(eng::Res<eng::RealTime> time, std::optional<eng::Res<eng::CursorPosition>> cursor,
                 eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
                 eng::Query<GooglyPupil&, eng::Mut<ui::Node>, const ui::UiGlobalTransform&> pupils) {
    const eng::Window* window = nullptr;
    windows.each([&](const eng::Window& w) { window = &w; });
    if (!window) return;
    const float factor = window->scale_factor > 0.0f ? window->scale_factor : 1.0f;
    glm::vec2 target = glm::vec2(window->physical_size) * 0.5f;
    if (cursor && (*cursor)->position) target = *(*cursor)->position * factor;
    const float dt = std::clamp(time->delta_secs(), 0.0001f, 0.05f);
    pupils.each([&](GooglyPupil& eye, eng::Mut<ui::Node> node, const ui::UiGlobalTransform& tf) {
        const glm::vec2 rest = tf.transform_point(glm::vec2(0.0f)) - eye.offset * factor;
        const glm::vec2 d = target - rest;
        const float len = glm::length(d);
        const float reach = 0.2f * eye.size;
        const glm::vec2 wanted =
            len > 1.0f ? (d / len) * std::min(reach, 0.6f * reach + 0.05f * len / factor) : glm::vec2(0.0f);
        // y grows downwards: the last term lets the pupil sag.
        eye.velocity += (180.0f * (wanted - eye.offset) - 9.0f * eye.velocity + glm::vec2(0.0f, 60.0f)) * dt;
        eye.offset += eye.velocity * dt;
        const float out = glm::length(eye.offset);
        if (out > reach) {
            eye.offset *= reach / out;
            eye.velocity *= -0.35f;
        }
        const ui::Val left = ui::Val::px(eye.offset.x + 0.2f * eye.size);
        const ui::Val top = ui::Val::px(eye.offset.y + 0.2f * eye.size);
        if (node->left != left || node->top != top) {
            ui::Node& n = node.write();
            n.left = left;
            n.top = top;
        }
    });
}

void UiKitPlugin::build(eng::App& app) const {
    app.init_resource<ui::UiScale>();
    app.add_systems(eng::Update,
                    eng::systems<ui_scale, animate_ui, sweep_shine, button_feedback, timed_popups, calm_panels,
                                                   googly_eyes>());
}

void FullFontPlugin::build(eng::App& app) const {
    ui::UiFonts* fonts = app.world().resource_mut<ui::UiFonts>();
    // The engine has read the compiled-in font already (and warned if it could not).
    if (fonts && fonts->builtin) fonts->default_font = fonts->builtin;
}

}  // namespace ui_kit
