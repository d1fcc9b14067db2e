#pragma once
// The look every screen shares: glass panels, gradient panels, shine bands, the
// UI font, the UI scale that follows the window, and the UI's animations, which
// run on real time so they keep moving while the game is paused.
#include <cstdint>
#include <tuple>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine/window.h"

namespace ui_kit {

// Index of a glass style; unknown values look like style 0.
using GlassStyle = std::uint32_t;

enum class AnimKind : std::uint32_t { PopIn = 0, SlideIn = 1, Wobble = 2, Bob = 3, Sway = 4, ShrinkOut = 5 };

// One animation of a node; inserting a new one restarts it.
struct Anim {
    AnimKind kind = AnimKind::PopIn;
    float a = 0.0f;  // slide-in: start offset x px; sway: vertical amplitude px
    float b = 0.0f;  // slide-in: start offset y px
    float delay = 0.0f;
    float t = 0.0f;
    float duration = 0.3f;
};

// A band sweeping across its parent; `phase` in sweep cycles.
struct Shine {
    float phase = 0.0f;
};

// Grows a button under the pointer, squashes it when pressed, wiggles it on entry.
struct ButtonFeel {
    float hover = 0.0f;
    float press = 0.0f;
    float wiggle = 0.0f;
    bool was_pressed = false;
};

// A node shown while `timer` runs or while `pinned`.
struct Popup {
    float timer = 0.0f;
    bool pinned = false;
    bool shown = false;
};

// A panel that stays up for a while after something it shows changed. Owners wake it
// with a key (a value they report); the kit counts `remaining` down and shows the
// node while time is left or while `always` is set.
struct Calm {
    static constexpr std::uint64_t kNeverSet = ~std::uint64_t(0);
    std::uint64_t key = kNeverSet;
    float hold = 0.0f;  // seconds a wake keeps it up
    float remaining = 0.0f;
    bool always = false;
    bool shown = false;
};

// Wakes a calm panel with a new key; the same key again does nothing. The first key
// reported while a start-up hold still runs only takes its place.
void wake(Calm& calm, std::uint64_t key);

struct GooglyPupil {
    glm::vec2 offset{0.0f};
    glm::vec2 velocity{0.0f};
    float size = 0.0f;
};

using GlassBundle = std::tuple<eng::ui::Node, eng::ui::BorderRadius, eng::ui::BorderGradient, eng::ui::MaterialNode,
                               eng::ui::BoxShadow>;
using PanelBundle = std::tuple<eng::ui::Node, eng::ui::BorderRadius, eng::ui::BackgroundGradient,
                               eng::ui::BorderGradient, eng::ui::BoxShadow>;

// Bundles are tuples of components: spawn them with std::apply.
GlassBundle glass_panel(eng::ui::Node node, float radius, GlassStyle style);
// `colour` is linear; it is turned into sRGB and its alpha is dropped.
PanelBundle panel_node(eng::ui::Node node, float radius, glm::vec4 colour);
// A node over the whole window: a layer for pieces placed within it.
eng::ui::Node whole_screen();
// Spawns a shine band under `parent`, which should clip its children.
eng::Entity gradient_bar(eng::Commands& commands, eng::Entity parent, float phase);

// The overshooting ease of pop-ins and slide-ins: 0 at 0, 1 at 1, above 1 between.
float overshoot(float p);
// The UI scale for a window's logical size, or none when a side is below 10.
std::optional<float> scale_for(glm::vec2 logical);

void ui_scale(eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
              eng::ResMut<eng::ui::UiScale> scale);
void animate_ui(eng::Res<eng::RealTime> time, eng::Query<eng::Entity, Anim&, eng::ui::UiTransform&> nodes,
                eng::Commands commands);
void sweep_shine(eng::Res<eng::RealTime> time, eng::Query<const Shine&, eng::Mut<eng::ui::Node>> bands);
void button_feedback(eng::Res<eng::RealTime> time,
                     eng::Query<ButtonFeel&, const eng::ui::Interaction&, eng::ui::UiTransform&> buttons);
void timed_popups(eng::Res<eng::RealTime> time, eng::Query<eng::Entity, Popup&, eng::Mut<eng::ui::Node>> popups,
                  eng::Commands commands);
void calm_panels(eng::Res<eng::RealTime> time, eng::Query<eng::Entity, Calm&, eng::Mut<eng::ui::Node>> panels,
                 eng::Commands commands);
void googly_eyes(eng::Res<eng::RealTime> time, std::optional<eng::Res<eng::CursorPosition>> cursor,
                 eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
                 eng::Query<GooglyPupil&, eng::Mut<eng::ui::Node>, const eng::ui::UiGlobalTransform&> pupils);

struct UiKitPlugin {
    void build(eng::App& app) const;
};

// Installs the font compiled into the program as the UI's default font.
struct FullFontPlugin {
    void build(eng::App& app) const;
};

}  // namespace ui_kit
