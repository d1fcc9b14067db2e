// The bounty's HUD chip, which names the target and counts the metres, and its map dot.
#include "bounty/helpers.h"
#include "bounty/systems.h"

namespace bounty {
namespace {

namespace ui = eng::ui;

constexpr float kChipNear = 300.0f;
constexpr float kChipHold = 8.0f;
constexpr float kDotSide = 16.0f;
const glm::vec4 kInk{kBountySrgb.r * 0.16f, kBountySrgb.g * 0.16f, kBountySrgb.b * 0.18f, 1.0f};

std::optional<glm::vec3> target_position(const Bounty& b, eng::Query<const eng::GlobalTransform&>& placed) {
    if (!b.target) return std::nullopt;
    const eng::GlobalTransform* g = placed.get(*b.target);
    if (!g) return std::nullopt;
    return g->translation();
}

}  // namespace

void build_bounty_hud(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns,
                      eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps) {
    columns.each([&](eng::Entity column) {
        ui::Node n;
        n.display = ui::Display::None;
        n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
        ui_kit::Calm calm;
        calm.hold = kChipHold;
        calm.shown = true;
        const eng::Entity chip = std::apply(
            [&](auto&&... parts) {
                return commands
                    .spawn(std::move(parts)..., ui::UiTransform{}, BountyChip{}, calm, eng::ChildOf{column})
                    .id();
            },
            ui_kit::panel_node(n, 12.0f, eng::srgb_to_linear(kBountySrgb)));
        commands.spawn(ui::Node{}, ui::Text{std::string()}, ui::TextFont{nullptr, 13.0f}, ui::TextColor{kInk},
                       BountyText{}, eng::ChildOf{chip});
    });
    maps.each([&](eng::Entity map) {
        ui::Node n;
        n.position_type = ui::PositionType::Absolute;
        n.width = n.height = ui::Val::px(kDotSide);
        n.border = ui::UiRect::all(ui::Val::px(1.5f));
        n.display = ui::Display::None;
        n.align_items = ui::AlignItems::Center;
        n.justify_content = ui::JustifyContent::Center;
        // Centred on its left and top point.
        const eng::Entity dot =
            commands
                .spawn(n, BountyDot{},
                       ui::UiTransform{ui::Val::px(-kDotSide / 2.0f), ui::Val::px(-kDotSide / 2.0f), glm::vec2(1.0f),
                                       0.0f},
                       ui::BackgroundColor{kBountySrgb}, ui::BorderColor::all(glm::vec4(0.0f, 0.0f, 0.05f, 0.7f)),
                       ui::GlobalZIndex{5}, ui::Pickable::ignore(), eng::ChildOf{map})
                .id();
        commands.spawn(ui::Node{}, ui::Text{"!"}, ui::TextFont{nullptr, 11.0f}, ui::TextColor{kInk},
                       ui::Pickable::ignore(), eng::ChildOf{dot});
    });
}

void update_bounty_chip(eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                        eng::Res<Bounty> bounty, eng::Query<ui_kit::Calm&, eng::With<BountyChip>> chips,
                        eng::Query<eng::Mut<ui::Text>, eng::With<BountyText>> texts, eng::Local<std::string> line) {
    const Bounty& b = *bounty;
    const std::optional<glm::vec3> target = target_position(b, placed);
    if (!target) {
        for (ui_kit::Calm& calm : chips) {
            calm.remaining = 0.0f;
            calm.always = false;
        }
        return;
    }
    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* seen_at = seen ? placed.get(*seen) : nullptr;
    // Unknown: read as right here, so the chip stays up rather than flicker.
    const float d = seen_at ? glm::distance(seen_at->translation(), *target) : 0.0f;
    chip_text(*line, b.title, b.reward, d);
    const std::uint64_t key = chip_key(b.title, b.reward);
    for (ui_kit::Calm& calm : chips) {
        calm.always = d < kChipNear;
        ui_kit::wake(calm, key);
    }
    texts.each([&](eng::Mut<ui::Text> text) {
        if (text->text != *line) text.write().text = *line;
    });
}

void move_bounty_dot(eng::Res<Bounty> bounty, eng::Query<const eng::GlobalTransform&> placed,
                     eng::Query<eng::Mut<ui::Node>, eng::With<BountyDot>> dots) {
    const std::optional<glm::vec3> target = target_position(*bounty, placed);
    if (!target) {
        dots.each([&](eng::Mut<ui::Node> node) {
            if (node->display != ui::Display::None) node.write().display = ui::Display::None;
        });
        return;
    }
    const std::uint32_t page = hud::MAP_REGION.load(std::memory_order_relaxed);
    const glm::vec2 uv = hud::map_uv(target->x, target->z, page);
    dots.each([&](eng::Mut<ui::Node> node) {
        const ui::Val left = ui::Val::percent(uv.x * 100.0f), top = ui::Val::percent(uv.y * 100.0f);
        if (node->display == ui::Display::Flex && node->left == left && node->top == top) return;
        ui::Node& n = node.write();
        n.display = ui::Display::Flex;
        n.left = left;
        n.top = top;
    });
}

}  // namespace bounty
