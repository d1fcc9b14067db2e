// Build mode: U on foot shows the cards and a ghost of the chosen house ahead, green where it
// can stand and red where it can't; a click pays and leaves the crew to it.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "building/helpers.h"
#include "building/systems.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/unicode.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/queries.h"

namespace building {
namespace {

namespace ui = eng::ui;

constexpr std::uint8_t kRefusal = 1, kLong = 2;
constexpr float kClickGuard = 0.4f;  // the click that builds neither punches nor places a block
constexpr glm::vec4 kSelected{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kShort{1.0f, 0.4f, 0.32f, 1.0f};
constexpr glm::vec4 kEnough{0.32f, 0.93f, 0.64f, 1.0f};
constexpr std::array<glm::vec2, 2> kCrewCorners{{{-1.0f, -1.0f}, {1.0f, 1.0f}}};

std::string mode_whole_position(glm::vec3 p) {
    return fmt::format("[{:.0f}, {:.0f}, {:.0f}]", p.x, p.y, p.z);
}

eng::StandardMaterial ghost_look(float r, float g, float b) {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f});
    m.base_color.a = 0.38f;
    m.alpha_mode = eng::AlphaMode::Blend;
    return m;
}

bool lacks(std::size_t design, std::uint8_t line, const economy::Stats& stats) {
    const HouseDesign& d = HOUSE_DESIGNS[design];
    switch (line) {
        case 0: return stats.money < 0 || static_cast<std::uint64_t>(stats.money) < d.price;
        case 1: return stats.resources[0] < d.wood;
        default: return stats.resources[1] < d.stone;
    }
}

}  // namespace

void setup_build_mode(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    BuildAssets assets;
    const std::array<std::size_t, 5> designs{0, 1, 2, 3, 4};
    make_house_meshes(designs, [](std::size_t i) { return house_mesh(i).mesh; }, *meshes, assets.house_meshes);
    make_scaffold_meshes(designs, scaffold_mesh, *meshes, assets.scaffold_meshes);
    assets.ghost_ok = materials->add(ghost_look(0.3f, 1.0f, 0.45f));
    assets.ghost_bad = materials->add(ghost_look(1.0f, 0.25f, 0.2f));
    commands.insert_resource(std::move(assets));

    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    // In the hotbar's place, which makes way while building, right of the shortcut strip and
    // low enough for a burst of popups to stack down the middle above it.
    n.left = ui::Val::px(424.0f);
    n.bottom = ui::Val::px(12.0f);
    n.padding = ui::UiRect::axes(ui::Val::px(12.0f), ui::Val::px(6.0f));
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = ui::Val::px(4.0f);
    n.display = ui::Display::None;
    const eng::Entity panel = std::apply(
        [&](auto&&... parts) {
            return commands.spawn(std::move(parts)..., BuildPanel{}, ui::GlobalZIndex{20}, common::HudPiece{}).id();
        },
        ui_kit::glass_panel(n, 18.0f, 0));
    fill_build_panel(commands, panel);
}

void build_mode(eng::Commands commands, KeyInput keys, MouseInput mouse, Focus focus, eng::Res<camera::CamRig> rig,
                eng::ResMut<player::PlayerState> player_state, eng::ResMut<economy::Stats> stats,
                eng::Res<worldgen::IslandLayout> layout, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                eng::Res<BuildAssets> assets, std::optional<eng::Res<characters::CharacterAssets>> characters,
                eng::ResMut<BuiltHouses> built, eng::ResMut<BuildMode> mode, eng::Local<OverlapScratch> scratch,
                eng::Query<const eng::GlobalTransform&> bodies, Ghosts ghosts,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageReader<menu::BuildHouseRequest> asked) {
    BuildMode& m = *mode;
    const bool menu_open = focus && (*focus)->ui_open;
    const auto pressed = [&](eng::KeyCode k) { return keys && (*keys)->just_pressed(k); };
    const bool done = std::exchange(m.done_requested, false);
    player::PlayerState& player = *player_state;
    // The menu's BUILD A HOUSE only ever starts the mode; U toggles it.
    const bool start = !asked.is_empty() && !m.active;
    asked.clear();

    if (done || start || (pressed(eng::KeyCode::KeyU) && !menu_open)) {
        if (m.active) {
            m.active = false;
        } else if (player.vehicle) {
            notices.write(common::Notify{"GET OUT AND WALK: BUILDING IS HANDS-ON", kRefusal});
        } else {
            m.active = true;
            notices.write(common::Notify{
                "BUILD MODE: pick a design on the cards (or 1-5), turn it (R), click to build. Money, wood and "
                "stone. DONE (or U) when you're done.",
                kLong});
        }
    }
    if (m.active && player.vehicle) m.active = false;
    if (!m.active) {
        if (m.ghost) commands.entity(*m.ghost).despawn();
        m.ghost.reset();
        return;
    }

    m.selected = picked_design({pressed(eng::KeyCode::Digit1), pressed(eng::KeyCode::Digit2),
                                pressed(eng::KeyCode::Digit3), pressed(eng::KeyCode::Digit4),
                                pressed(eng::KeyCode::Digit5)},
                               m.selected);
    player.hotbar.reset();
    player.punch_cooldown = std::max(player.punch_cooldown, kClickGuard);
    if (pressed(eng::KeyCode::KeyR)) m.quarter_turns = static_cast<std::uint8_t>((m.quarter_turns + 1) % 4);

    if (!player.body) return;
    const eng::GlobalTransform* body = bodies.get(*player.body);
    if (!body) return;
    const glm::vec3 me = body->translation();

    const HouseDesign& design = HOUSE_DESIGNS[m.selected];
    const glm::vec2 forward = view_direction(rig->eye, rig->look, rig->yaw);
    const GhostSpot spot = ghost_spot(m.selected, {me.x, me.z}, forward, m.quarter_turns);
    const glm::quat rotation = about_y(spot.yaw);

    SiteCheck site;
    const std::array<glm::vec3, 9> samples = footprint_samples(m.selected, spot.centre, rotation);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        site.heights[i] = worldgen::height_at(*layout, samples[i].x, samples[i].z);
        if (!site.on_road) {
            const worldgen::GroundKind kind = worldgen::ground_kind_at(*layout, samples[i].x, samples[i].z);
            site.on_road = kind == worldgen::GroundKind::Road || kind == worldgen::GroundKind::Runway;
        }
    }
    const float hi = *std::max_element(site.heights.begin(), site.heights.end());
    if (physics) {
        eng::QueryFilter filter;
        filter.excluded.push_back(*player.body);
        const glm::vec3 size{2.0f * design.half_width + 0.4f, design.height, 2.0f * design.half_depth + 0.4f};
        const glm::vec3 at{spot.centre.x, hi + 0.05f + design.height / 2.0f + 0.3f, spot.centre.z};
        (*physics)->overlap_box(size, at, rotation, filter, scratch->hits);
        site.blocked = !scratch->hits.empty();
    }
    const economy::Stats& have = *stats;
    m.reason = build_reason(m.selected, site, have.money, have.resources[0], have.resources[1]);
    m.valid = m.reason.empty();
    m.ghost_pos = {spot.centre.x, hi + 0.05f, spot.centre.z};
    m.ghost_yaw = spot.yaw;

    const eng::Handle<eng::Mesh>& mesh = assets->house_meshes[m.selected];
    const eng::Handle<eng::StandardMaterial>& look = m.valid ? assets->ghost_ok : assets->ghost_bad;
    if (auto found = m.ghost ? ghosts.get(*m.ghost) : std::nullopt) {
        auto& [transform, mesh3d, material] = *found;
        eng::Transform& t = transform.write();
        t.translation = m.ghost_pos;
        t.rotation = rotation;
        if (mesh3d->mesh != mesh) mesh3d.write().mesh = mesh;
        if (material->material != look) material.write().material = look;
    } else {
        m.ghost = commands
                      .spawn(eng::Name{"House ghost"}, HouseGhost{}, eng::Mesh3d{mesh},
                             eng::MeshMaterial3d<eng::StandardMaterial>{look},
                             eng::Transform{m.ghost_pos, rotation, glm::vec3{1.0f}})
                      .id();
    }

    const bool clicked = mouse && (*mouse)->just_pressed(eng::MouseButton::Left) && !menu_open &&
                         focus && (*focus)->mouse_look;
    const bool request = std::exchange(m.place_requested, false) || clicked;
    if (!request) return;
    if (!m.valid) {
        notices.write(common::Notify{"CAN'T BUILD HERE: " + eng::unicode::to_upper(m.reason), kRefusal});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
        return;
    }

    economy::Stats& pay = *stats;
    pay.money -= static_cast<std::int64_t>(design.price);
    if (pay.resources[0] >= design.wood) pay.resources[0] -= design.wood;
    if (pay.resources[1] >= design.stone) pay.resources[1] -= design.stone;
    std::uint64_t seed = crew_seed(m.ghost_pos.x, pay.money);

    const eng::Entity scaffold =
        commands
            .spawn(eng::Name{"Scaffolding"}, eng::Mesh3d{assets->scaffold_meshes[m.selected]},
                   eng::MeshMaterial3d<eng::StandardMaterial>{}, eng::Transform{m.ghost_pos, rotation, glm::vec3{1.0f}},
                   UsesVc{})
            .id();
    std::vector<eng::Entity> crew;
    if (characters)
        spawn_builders(kCrewCorners, m.ghost_pos, rotation, design.half_width, design.half_depth, commands,
                       **characters, seed, crew);
    const float duration = build_duration(m.selected);
    const eng::Entity body_entity =
        commands
            .spawn(eng::Name{"House (" + std::string(design.name) + ") going up"},
                   Construction{std::move(crew), scaffold, m.selected, 0.0f, duration, 0.0f}, eng::Mesh3d{mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{},
                   eng::Transform{m.ghost_pos, rotation, glm::vec3{1.0f, 0.02f, 1.0f}}, UsesVc{})
            .id();
    // Paid for: the save keeps it from now on, finished.
    built->going_up.emplace_back(body_entity,
                                    HouseRecord{m.selected, m.ghost_pos.x, m.ghost_pos.y, m.ghost_pos.z, spot.yaw});
    houses_save_text(*built);

    eng::log_info("[build] started a {} at {} ({:.0f} s)", design.name, mode_whole_position(m.ghost_pos), duration);
    stamps.write(feedback::Stamp{"BUILDING: " + eng::unicode::to_upper(design.name), {1.0f, 0.83f, 0.26f, 1.0f}});
    notices.write(common::Notify{fmt::format("The builders are on it: {}, about {:.0f} seconds. (${}, {} wood, {} "
                                                "stone.)",
                                                design.name, duration, design.price, design.wood, design.stone),
                                    kLong});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Blip});
    m.active = false;
}

void press_build_buttons(eng::ResMut<BuildMode> mode,
                         eng::Query<const BuildCard&, const ui::Interaction&, eng::Changed<ui::Interaction>> cards,
                         eng::Query<const BuildButton&, const ui::Interaction&, eng::Changed<ui::Interaction>> buttons,
                         eng::MessageWriter<common::PlaySfx> sounds) {
    if (!mode->active) return;
    const common::PlaySfx click{std::nullopt, 1.0f, 1.0f, common::Sfx::Click};
    cards.each([&](const BuildCard& card, const ui::Interaction& i) {
        if (i != ui::Interaction::Pressed) return;
        mode->selected = clamp_design(card.design);
        sounds.write(click);
    });
    buttons.each([&](const BuildButton& button, const ui::Interaction& i) {
        if (i != ui::Interaction::Pressed) return;
        sounds.write(click);
        if (button.action == 0) mode->quarter_turns = static_cast<std::uint8_t>((mode->quarter_turns + 1) % 4);
        if (button.action == 1) mode->place_requested = true;
        if (button.action == 2) mode->done_requested = true;
    });
}

std::string panel_status(const BuildMode& mode, const economy::Stats& stats) {
    const std::string name = eng::unicode::to_upper(HOUSE_DESIGNS[clamp_design(mode.selected)].name);
    std::string out = mode.valid ? name + ": HERE'S GOOD. CLICK TO BUILD." : name + ": CAN'T HERE, " + eng::unicode::to_upper(mode.reason);
    out += fmt::format("      (you've got ${}, {} wood, {} stone)", stats.money, stats.resources[0], stats.resources[1]);
    return out;
}

void update_build_panel(
    eng::Commands commands, eng::Res<BuildMode> mode, eng::Res<economy::Stats> stats, eng::Res<eng::Time> time,
    eng::Query<eng::Mut<ui::Node>, eng::With<BuildPanel>> panels, eng::Query<eng::Mut<ui::Text>, eng::With<BuildText>> status,
    eng::Query<eng::Entity, const BuildCard&, const ui::Interaction&, eng::Mut<ui::BorderColor>,
               eng::Mut<ui::BackgroundColor>, ui::UiTransform*, eng::Without<BuildButton>>
        cards,
    eng::Query<const CardCost&, eng::Mut<ui::TextColor>> costs,
    eng::Query<eng::Entity, const BuildButton&, const ui::Interaction&, ui::UiTransform*, eng::Without<BuildCard>> buttons,
    std::optional<eng::ResMut<hud::HudState>> hud) {
    // The panel stands in the hotbar's place (1-5 pick designs meanwhile): it shows once the
    // hotbar has had a frame to go, and the hotbar comes back as it goes.
    const bool room = !hud || hud->read().hotbar_away;
    if (hud && hud->read().hotbar_away != mode->active) (*hud)->hotbar_away = mode->active;
    const ui::Display shown = mode->active && room ? ui::Display::Flex : ui::Display::None;
    panels.each([&](eng::Mut<ui::Node> node) {
        if (node->display != shown) node.write().display = shown;
    });
    if (!mode->active) return;

    const std::string line = panel_status(*mode, *stats);
    status.each([&](eng::Mut<ui::Text> text) {
        if (text->text != line) text.write().text = line;
    });

    const float t = time->elapsed_secs();
    const auto scale_to = [&](eng::Entity e, ui::UiTransform* transform, float scale) {
        if (transform)
            transform->scale = glm::vec2(scale);
        else
            commands.entity(e).insert(ui::UiTransform{.scale = glm::vec2(scale)});
    };
    cards.each([&](eng::Entity e, const BuildCard& card, const ui::Interaction& i, eng::Mut<ui::BorderColor> border,
                   eng::Mut<ui::BackgroundColor> background, ui::UiTransform* transform) {
        const bool selected = card.design == mode->selected;
        const bool touched = i != ui::Interaction::None;
        glm::vec4 edge{1.0f, 1.0f, 1.0f, touched ? 0.45f : 0.12f};
        glm::vec4 fill{1.0f, 1.0f, 1.0f, touched ? 0.12f : 0.06f};
        if (selected) {
            edge = {kSelected.r, kSelected.g, kSelected.b, 1.0f};
            fill = {kSelected.r, kSelected.g, kSelected.b, 0.16f};
        }
        if (border->left != edge || border->right != edge || border->top != edge || border->bottom != edge)
            border.write() = ui::BorderColor::all(edge);
        if (background->color != fill) background.write().color = fill;
        scale_to(e, transform, selected ? 1.04f + 0.01f * std::sin(3.0f * t) : touched ? 1.02f : 1.0f);
    });
    costs.each([&](const CardCost& cost, eng::Mut<ui::TextColor> colour) {
        const glm::vec4 want = lacks(clamp_design(cost.design), cost.line, *stats) ? kShort : kEnough;
        if (colour->color != want) colour.write().color = want;
    });
    buttons.each([&](eng::Entity e, const BuildButton&, const ui::Interaction& i, ui::UiTransform* transform) {
        scale_to(e, transform, i == ui::Interaction::Pressed ? 0.95f : i == ui::Interaction::Hovered ? 1.05f : 1.0f);
    });
}

}  // namespace building
