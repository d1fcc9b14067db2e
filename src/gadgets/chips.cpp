// Two chips in the HUD's label stack: a rocking one while a booth rings within 220 m, and
// the dare's countdown.
#include <cmath>

#include <fmt/format.h>

#include "gadgets/gadgets.h"
#include "ui_kit/ui_kit.h"

namespace gadgets {
namespace {

namespace ui = eng::ui;

constexpr glm::vec3 kPhoneAccent{0.32f, 0.93f, 0.64f};
constexpr glm::vec3 kDareAccent{1.0f, 0.42f, 0.70f};
constexpr float kChipRange = 220.0f;
constexpr float kAnswerRange = 3.0f;

// A hidden chip with its one line of text, in the accent's dark ink.
template <typename Chip, typename Text, typename... Extra>
void build_chip(eng::Commands& commands, eng::Entity parent, glm::vec3 accent, Extra... extra) {
    ui::Node n;
    n.display = ui::Display::None;
    n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) {
            return commands.spawn(std::move(parts)..., extra..., Chip{}, eng::ChildOf{parent}).id();
        },
        ui_kit::panel_node(n, 12.0f, eng::srgb_to_linear(glm::vec4(accent, 1.0f))));
    const glm::vec4 ink{accent.r * 0.16f, accent.g * 0.16f, accent.b * 0.18f, 1.0f};
    commands.spawn(ui::Node{}, ui::Text{std::string()}, ui::TextFont{nullptr, 13.0f, 1.0f}, ui::TextColor{ink}, Text{},
                   eng::ChildOf{chip});
}

void show(eng::Mut<ui::Node>& node, bool shown) {
    const ui::Display display = shown ? ui::Display::Flex : ui::Display::None;
    if (node->display != display) node.write().display = display;
}

template <typename Texts>
void set_texts(Texts& texts, const std::string& text) {
    texts.each([&](eng::Mut<ui::Text> t) {
        if (t->text != text) t.write().text = text;
    });
}

}  // namespace

void build_phone_chip(eng::Commands& commands, eng::Entity parent) {
    build_chip<PhoneChip, PhoneChipText>(commands, parent, kPhoneAccent, ui::UiTransform{});
}

void build_dare_chip(eng::Commands& commands, eng::Entity parent) {
    build_chip<DareChip, DareText>(commands, parent, kDareAccent);
}

void write_phone_chip(float distance, std::string& out) {
    out.clear();
    if (distance < kAnswerRange)
        out += "G: ANSWER THE PHONE";
    else
        fmt::format_to(std::back_inserter(out), "A PHONE IS RINGING  {:.0f} m", distance);
}

void write_dare_chip(const Dare& dare, float distance, std::string& out) {
    out.clear();
    fmt::format_to(std::back_inserter(out), "DARE: {}   {:.0f}s   {:.0f} m", dare.destination,
                   std::max(dare.time_left, 0.0f), distance);
}

void add_phone_chip(eng::Query<eng::Entity, eng::Added<hud::LabelStack>> stacks, eng::Commands commands) {
    stacks.each([&](eng::Entity stack) { build_phone_chip(commands, stack); });
}

void add_dare_chip(eng::Query<eng::Entity, eng::Added<hud::LabelStack>> stacks, eng::Commands commands) {
    stacks.each([&](eng::Entity stack) { build_dare_chip(commands, stack); });
}

void update_phone_chip(eng::Res<GadgetState> state, Player player, Bodies bodies, eng::Res<eng::Time> time,
                       eng::Query<eng::Mut<ui::Node>, ui::UiTransform&, eng::With<PhoneChip>> chips,
                       eng::Query<eng::Mut<ui::Text>, eng::With<PhoneChipText>> texts, eng::Local<std::string> text) {
    const std::optional<glm::vec3> at = player_position(player, bodies);
    float d = 0.0f;
    bool shown = false;
    if (at && state->ringing_at) {
        d = glm::distance(*at, *state->ringing_at);
        shown = d < kChipRange;
    }
    // A gentle rock of two degrees either way.
    const float angle = shown ? 2.0f * std::sin(30.0f * time->elapsed_secs()) * 0.017453292f : 0.0f;
    chips.each([&](eng::Mut<ui::Node> node, ui::UiTransform& transform) {
        show(node, shown);
        transform.rotation = std::atan2(std::sin(angle), std::cos(angle));
    });
    if (!shown) return;
    write_phone_chip(d, *text);
    set_texts(texts, *text);
}

void update_dare_chip(eng::Res<GadgetState> state, Player player, Bodies bodies,
                      eng::Query<eng::Mut<ui::Node>, eng::With<DareChip>> chips,
                      eng::Query<eng::Mut<ui::Text>, eng::With<DareText>> texts, eng::Local<std::string> text) {
    if (!state->dare) {
        chips.each([&](eng::Mut<ui::Node> node) { show(node, false); });
        return;
    }
    const std::optional<glm::vec3> at = player_position(player, bodies);
    const glm::vec3 target = state->dare->target;
    const float distance = at ? std::hypot(at->x - target.x, at->z - target.z) : 0.0f;
    write_dare_chip(*state->dare, distance, *text);
    chips.each([&](eng::Mut<ui::Node> node) { show(node, true); });
    set_texts(texts, *text);
}

}  // namespace gadgets
