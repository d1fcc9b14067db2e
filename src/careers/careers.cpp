#include "careers/careers.h"

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "characters/look.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "engine/numeric.h"
#include "ui_kit/ui_kit.h"

namespace careers {
namespace {

namespace ui = eng::ui;

constexpr glm::vec4 kChipText{0.97f, 0.97f, 1.0f, 1.0f};
constexpr ui::TextShadow kShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}};

}  // namespace

const CareerRow* career_row(std::uint8_t career) { return career < CAREERS.size() ? &CAREERS[career] : nullptr; }

glm::vec4 hex_colour(std::uint32_t rgb) {
    return {float((rgb >> 16) & 0xFFu) / 255.0f, float((rgb >> 8) & 0xFFu) / 255.0f, float(rgb & 0xFFu) / 255.0f, 1.0f};
}

std::uint8_t rank_index(std::uint32_t completed) {
    if (completed > 99) return 5;
    if (completed > 54) return 4;
    if (completed > 27) return 3;
    if (completed > 11) return 2;
    if (completed > 3) return 1;
    return 0;
}

float pay_multiplier(std::uint8_t rank) { return 1.5f * (1.0f + 0.15f * static_cast<float>(rank)); }

std::int64_t whole_dollars(float amount) { return eng::saturating_cast<std::int64_t>(std::floor(amount)); }

std::int64_t shift_bonus(std::uint8_t rank) {
    return whole_dollars(pay_multiplier(rank) * (40.0f + 15.0f * static_cast<float>(rank)));
}

std::uint32_t& job_counter(economy::Stats& stats, std::uint8_t career) {
    std::uint32_t* const counters[kCareerCount] = {&stats.jobmedic, &stats.jobicecream, &stats.jobtaxi,
                                                   &stats.jobfire,  &stats.jobcop,      &stats.jobbus,
                                                   &stats.jobpizza, &stats.jobfarm,     &stats.jobwreck,
                                                   &stats.jobpilot, &stats.jobroad};
    return *counters[career];
}

std::uint32_t job_counter(const economy::Stats& stats, std::uint8_t career) {
    return job_counter(const_cast<economy::Stats&>(stats), career);
}

std::string_view career_name(std::uint8_t career) { return CAREERS[career].name; }

std::string_view rank_title(std::uint8_t career, const economy::Stats& stats) {
    return CAREERS[career].ranks[rank_index(job_counter(stats, career))];
}

glm::vec4 dark_shade(glm::vec4 colour) { return {colour.r * 0.16f, colour.g * 0.16f, colour.b * 0.18f, 1.0f}; }

eng::Entity spawn_map_pin(eng::Commands& commands, eng::Entity map, glm::vec3 at, const PinLook& look,
                          std::string label) {
    const hud::MapPin mark{at.x, at.z, 0.0f, 0.0f};
    const glm::vec2 uv = hud::pin_uv(mark, hud::MAP_REGION.load(std::memory_order_relaxed));
    const glm::vec2 spot = uv * 100.0f;
    ui::Node n;
    // As the map's region tracker does: a pin off the region shown waits hidden.
    n.display = hud::pin_on_map(uv) ? ui::Display::Flex : ui::Display::None;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::percent(spot.x);
    n.top = ui::Val::percent(spot.y);
    n.width = n.height = ui::Val::px(look.side);
    n.border = ui::UiRect::all(ui::Val::px(1.5f));
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    const float half = look.side / 2.0f;
    const eng::Entity pin =
        commands
            .spawn(n, look.corners, ui::BackgroundColor{look.background}, ui::BorderColor::all(look.border),
                   ui::UiTransform{ui::Val::px(-half), ui::Val::px(-half)}, ui::Pickable{false, true}, mark,
                   hud::MapLabel{std::move(label)}, eng::ChildOf{map})
            .id();
    commands.spawn(ui::Node{}, ui::Text{look.letter}, ui::TextFont{nullptr, 9.0f, 1.0f},
                   ui::TextColor{look.letter_colour}, eng::ChildOf{pin});
    return pin;
}

std::string job_pin_label(const CareerRow& row) {
    return "Job: " + std::string(row.name) + " (" + std::string(row.workplace) + ")";
}

PinLook job_pin_look(const CareerRow& row) {
    const glm::vec4 colour = hex_colour(row.colour);
    return {14.0f,
            ui::BorderRadius::all(ui::Val::px(3.0f)),
            colour,
            {1.0f, 1.0f, 1.0f, 0.85f},
            std::string(row.letter),
            dark_shade(colour)};
}

void add_job_pins(eng::ResMut<Careers> careers, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                  eng::Commands commands) {
    if (!careers->sites_built || careers->sites_mapped) return;
    if (maps.count() != 1) return;  // not built yet, or being rebuilt: try again next frame
    const eng::Entity map = *maps.begin();
    careers->sites_mapped = true;
    for (const JobSite& site : careers->sites) {
        const CareerRow* row = career_row(site.career);
        if (!row) continue;
        const eng::Entity pin = spawn_map_pin(commands, map, site.pad, job_pin_look(*row), job_pin_label(*row));
        commands.entity(pin).insert(hud::MapMark{hud::legend::kJob});
    }
}

std::vector<std::size_t> towns_in_reach(const worldgen::IslandLayout& layout, glm::vec3 point,
                                        std::optional<std::size_t> skip) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        if (skip && *skip == i) continue;
        const float d = glm::distance(layout.towns[i].centre, glm::vec2(point.x, point.z));
        if (d >= 200.0f && d < 1800.0f) out.push_back(i);
    }
    return out;
}

std::optional<DemolitionCandidate> as_demolition_candidate(eng::Entity entity, const voxel::VoxelBody& body,
                                                           const eng::GlobalTransform& at, glm::vec3 player) {
    if (!voxel::regular_building(body)) return std::nullopt;
    const glm::vec3 position = at.translation();
    const float d = glm::distance(position, player);
    if (!(d >= 150.0f && d < 800.0f)) return std::nullopt;
    const std::uint64_t cells = body.grid.solid_count();
    if (cells < 150 || cells > 39999) return std::nullopt;
    return DemolitionCandidate{entity, cells, position, body.name};
}

void spawn_riders(glm::vec3 stop, glm::vec3 side, glm::vec3 along, std::size_t count, eng::Commands& commands,
                  const characters::CharacterAssets& assets, std::uint64_t& rng, std::vector<eng::Entity>& out) {
    const float length = glm::length(along);
    const glm::vec3 u = length > 0.0f && std::isfinite(length) ? along / length : glm::vec3(0.0f);
    // The character's forward (-z) faces the road.
    const float yaw = std::atan2(side.x, side.z);
    for (std::size_t i = 0; i < count; ++i) {
        const float f = 0.9f * float(i) - 1.2f;
        const glm::vec3 p = stop + 0.8f * side + f * u + glm::vec3(0.0f, 1.13f, 0.0f);
        const characters::Look look = characters::random_look(rng);
        const eng::Entity rider = characters::spawn_character(commands, assets, p, yaw, look);
        commands.entity(rider).insert(Rider{});
        out.push_back(rider);
    }
}

void build_added_ui(eng::Commands& commands, eng::Entity anchor) {
    ui::Node n;
    n.display = ui::Display::None;
    n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., ShiftChip{}, eng::ChildOf{anchor}).id(); },
        ui_kit::glass_panel(n, 12.0f, 0));
    commands.spawn(ui::Node{}, ui::Text{std::string()}, ui::TextFont{nullptr, 12.0f, 1.0f}, ui::TextColor{kChipText},
                   kShadow, ShiftText{}, eng::ChildOf{chip});
}

void CareersPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Careers>().add_message<JobRequest>();
    app.add_systems(
        eng::Update,
        eng::systems<place_job_sites, add_job_pins, clock_in_out, dispatch_call_out, follow_call_out, road_crew_shift,
                     clear_left_work_vehicles, on_hud_column_added, show_shift_chip, wear_uniform>()
            .in_set(common::UseThings)
            .chain()
            .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_pad>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace careers
