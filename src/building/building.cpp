#include "building/building.h"
#include "building/systems.h"

#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "characters/spawn.h"
#include "common/common.h"
#include "engine/ui.h"
#include "menu_widgets/menu_widgets.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "ui_kit/ui_kit.h"

namespace building {
namespace {

namespace ui = eng::ui;
namespace palette = menu::palette;

constexpr glm::vec4 kBadge{0.96f, 0.96f, 0.99f, 1.0f};
constexpr glm::vec4 kBadgeInk{0.12f, 0.12f, 0.18f, 1.0f};

struct ActionButton {
    std::uint8_t action;
    const char* label;
    glm::vec4 colour;
};
constexpr std::array<ActionButton, 3> kButtons{{
    {0, "TURN IT (R)", {0.38f, 0.82f, 1.0f, 1.0f}},
    {1, "BUILD HERE (CLICK)", {0.32f, 0.93f, 0.64f, 1.0f}},
    {2, "DONE (U)", {1.0f, 0.4f, 0.32f, 1.0f}},
}};

glm::vec4 dark_label(glm::vec4 c) { return {c.r * 0.16f, c.g * 0.16f, c.b * 0.18f, 1.0f}; }

ui::TextFont font(float size) { return ui::TextFont{nullptr, size, 1.0f}; }

template <typename... Extra>
eng::Entity shadowed_text(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour,
                          Extra&&... extra) {
    return commands
        .spawn(ui::Node{}, ui::Text{std::move(text)}, font(size), ui::TextColor{colour}, menu::text_shadow(),
               std::forward<Extra>(extra)..., eng::ChildOf{parent})
        .id();
}

eng::Entity plain_text(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour) {
    return commands
        .spawn(ui::Node{}, ui::Text{std::move(text)}, font(size), ui::TextColor{colour}, eng::ChildOf{parent})
        .id();
}

eng::Entity row(eng::Commands& commands, eng::Entity parent, float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Row;
    n.align_items = ui::AlignItems::Center;
    n.column_gap = ui::Val::px(gap);
    return commands.spawn(n, eng::ChildOf{parent}).id();
}

void spawn_card(eng::Commands& commands, eng::Entity parent, std::size_t i) {
    const HouseDesign& design = HOUSE_DESIGNS[i];
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Column;
    n.width = ui::Val::px(140.0f);
    n.padding = ui::UiRect::all(ui::Val::px(8.0f));
    n.border = ui::UiRect::all(ui::Val::px(2.0f));
    n.row_gap = ui::Val::px(2.0f);
    const eng::Entity card =
        commands
            .spawn(n, ui::BorderColor::all({1.0f, 1.0f, 1.0f, 0.12f}), ui::BorderRadius::all(ui::Val::px(12.0f)),
                   ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.06f}}, BuildCard{i}, ui::Button{}, ui::Interaction::None,
                   eng::ChildOf{parent})
            .id();

    const eng::Entity name_line = row(commands, card, 6.0f);
    ui::Node badge;
    badge.padding.left = badge.padding.right = ui::Val::px(5.0f);
    badge.padding.bottom = ui::Val::px(2.0f);
    const eng::Entity badge_node = commands
                                       .spawn(badge, ui::BorderRadius::all(ui::Val::px(5.0f)),
                                              ui::BackgroundColor{kBadge}, eng::ChildOf{name_line})
                                       .id();
    plain_text(commands, badge_node, std::to_string(i + 1), 11.0f, kBadgeInk);
    shadowed_text(commands, name_line, std::string(design.name), 12.0f, palette::kNearWhite);

    shadowed_text(commands, card, price_line(design), 13.0f, palette::kMint, CardCost{i, 0});
    const eng::Entity materials = row(commands, card, 6.0f);
    shadowed_text(commands, materials, wood_line(design), 11.0f, palette::kMint, CardCost{i, 1});
    shadowed_text(commands, materials, stone_line(design), 11.0f, palette::kMint, CardCost{i, 2});
}

// Builds the mesh of each design in `indices` and keeps the handles in design order.
void make_meshes(std::span<const std::size_t> indices, const ModelFn& model, eng::Assets<eng::Mesh>& meshes,
                 std::vector<eng::Handle<eng::Mesh>>& out, const std::source_location& where) {
    for (const std::size_t i : indices) out.push_back(meshes.add(meshgen::finish_mesh(model(i), where)));
}

}  // namespace

std::string price_line(const HouseDesign& design) { return fmt::format("${}", design.price); }
std::string wood_line(const HouseDesign& design) { return fmt::format("{} wood", design.wood); }
std::string stone_line(const HouseDesign& design) {
    return design.stone == 0 ? std::string("no stone") : fmt::format("{} stone", design.stone);
}

void fill_build_panel(eng::Commands& commands, eng::Entity panel) {
    const eng::Entity header = row(commands, panel, 12.0f);
    shadowed_text(commands, header, "BUILD A HOUSE", 18.0f, palette::kGold);
    shadowed_text(commands, header, std::string(), 13.0f, palette::kNearWhite, BuildText{});

    // The cards with the buttons stacked beside them: the panel stays low.
    const eng::Entity middle = row(commands, panel, 10.0f);
    const eng::Entity cards = row(commands, middle, 6.0f);
    for (std::size_t i = 0; i < HOUSE_DESIGNS.size(); ++i) spawn_card(commands, cards, i);

    ui::Node stack;
    stack.flex_direction = ui::FlexDirection::Column;
    stack.row_gap = ui::Val::px(4.0f);
    const eng::Entity buttons = commands.spawn(stack, eng::ChildOf{middle}).id();
    for (const ActionButton& b : kButtons) {
        ui::Node n;
        n.padding = ui::UiRect::axes(ui::Val::px(12.0f), ui::Val::px(4.0f));
        const eng::Entity button = std::apply(
            [&](auto&&... parts) {
                return commands
                    .spawn(std::move(parts)..., BuildButton{b.action}, ui::Button{}, ui::Interaction::None,
                           eng::ChildOf{buttons})
                    .id();
            },
            ui_kit::panel_node(n, 12.0f, eng::srgb_to_linear(b.colour)));
        plain_text(commands, button, b.label, 13.0f, dark_label(b.colour));
    }

    shadowed_text(commands, panel, "Alt frees the mouse to click. You aim with the camera.", 11.0f, palette::kMuted);
}

void make_house_meshes(std::span<const std::size_t> indices, const ModelFn& model, eng::Assets<eng::Mesh>& meshes,
                       std::vector<eng::Handle<eng::Mesh>>& out) {
    make_meshes(indices, model, meshes, out, std::source_location::current());
}

void make_scaffold_meshes(std::span<const std::size_t> indices, const ModelFn& model, eng::Assets<eng::Mesh>& meshes,
                          std::vector<eng::Handle<eng::Mesh>>& out) {
    make_meshes(indices, model, meshes, out, std::source_location::current());
}

std::vector<float> ground_heights(std::span<const glm::vec3> points, const worldgen::IslandLayout& layout) {
    std::vector<float> out;
    out.reserve(points.size());
    for (const glm::vec3& p : points) out.push_back(worldgen::height_at(layout, p.x, p.z));
    return out;
}

BuilderSpot builder_spot(glm::vec2 corner, glm::vec3 site, glm::quat rotation, float half_width, float half_depth) {
    const glm::vec3 v{(half_width + 1.8f) * corner.x, 1.0f, (half_depth + 1.8f) * corner.y};
    const glm::vec3 p = site + rotation * v;
    const glm::vec2 d{p.x - site.x, p.z - site.z};
    const float length = glm::length(d);
    // Forward is -z, so atan2 of the way out from the site turns the face toward it.
    if (!(length > 0.0f) || !std::isfinite(length)) return {p, std::atan2(-0.0f, -1.0f)};
    const glm::vec2 u = d / length;
    return {p, std::atan2(u.x, u.y)};
}

characters::Look builder_look(std::uint64_t& rng) {
    SplitMix64 gen{rng};
    const std::uint64_t first = gen.next_u64();
    const std::uint64_t second = gen.next_u64();
    rng = gen.state;
    // Everyone on the crew wears the same hard hat, vest and colours.
    return characters::Look{first % 5, 3, 2, 1, 0, static_cast<std::uint8_t>(second % 3), 0, 0, true};
}

void spawn_builders(std::span<const glm::vec2> corners, glm::vec3 site, glm::quat rotation, float half_width,
                    float half_depth, eng::Commands& commands, const characters::CharacterAssets& assets,
                    std::uint64_t& rng, std::vector<eng::Entity>& out) {
    for (const glm::vec2 corner : corners) {
        const BuilderSpot spot = builder_spot(corner, site, rotation, half_width, half_depth);
        const characters::Look look = builder_look(rng);
        const eng::Entity builder = characters::spawn_character(commands, assets, spot.position, spot.yaw, look);
        const glm::vec2 home{spot.position.x, spot.position.z};
        commands.entity(builder).insert(npc::Pedestrian{home, home, 30.0f, 60.0f, 0.0f, 6.0f});
        out.push_back(builder);
    }
}

void BuildingPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<BuildMode>().init_resource<BuiltHouses>().add_message<menu::BuildHouseRequest>();
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<setup_build_mode, rebuild_saved_houses>().chain());
    app.add_systems(
        eng::Update,
        eng::systems<build_mode, press_build_buttons, advance_construction, update_build_panel, sleep_in_own_bed>()
            .in_set(common::UseThings)
            .chain()
            .after(player::PlayerSet)
            .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_house_bed>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace building
