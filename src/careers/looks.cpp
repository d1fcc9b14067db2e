// What a shift looks like: the ON SHIFT chip, the uniform over the player's own clothes, and
// the work vehicles left behind, cleared away once nobody is near them.
#include <iterator>

#include <fmt/format.h>

#include "careers/careers.h"

namespace careers {

void chip_text(std::string& out, const Shift& shift, const economy::Stats& stats) {
    out.assign("ON SHIFT  ");
    out.append(career_name(shift.career));
    fmt::format_to(std::back_inserter(out), "  call {}/{}  ${}  (", std::min(shift.calls + 1, kCallsPerShift),
                   kCallsPerShift, shift.earned);
    out.append(rank_title(shift.career, stats));
    out.push_back(')');
}

void clear_left_work_vehicles(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
                              eng::Query<eng::Entity, WorkVehicle&, const eng::GlobalTransform&> vehicles,
                              eng::Query<const eng::GlobalTransform&> placed,
                              eng::MessageWriter<common::SpawnFx> effects) {
    const float dt = time->delta_secs();
    const std::optional<eng::Entity> who = state->vehicle ? state->vehicle : state->body;
    const eng::GlobalTransform* player_at = who ? placed.get(*who) : nullptr;
    for (auto&& [e, work, at] : vehicles) {
        if (!work.left || state->vehicle == e) continue;
        work.idle += dt;
        const glm::vec3 here = at.translation();
        const bool gone = player_at ? work.idle > 25.0f || (work.idle > 3.0f &&
                                                            glm::distance(here, player_at->translation()) > 14.0f)
                                    : work.idle > 3.0f;
        if (!gone) continue;
        effects.write(common::SpawnFx{here + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 16, 1.0f,
                                      common::FxKind::Smoke});
        commands.entity(e).despawn();
    }
}

void on_hud_column_added(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) { build_added_ui(commands, column); });
}

void show_shift_chip(eng::Res<Careers> careers, eng::Res<economy::Stats> stats,
                     eng::Query<eng::Mut<eng::ui::Node>, eng::With<ShiftChip>> chips,
                     eng::Query<eng::Mut<eng::ui::Text>, eng::Mut<eng::ui::TextColor>, eng::With<ShiftText>> texts,
                     eng::Local<std::string> scratch) {
    const std::optional<Shift>& shift = careers->shift;
    const eng::ui::Display want = shift ? eng::ui::Display::Flex : eng::ui::Display::None;
    chips.each([&](eng::Mut<eng::ui::Node> node) {
        if (node->display != want) node.write().display = want;
    });
    if (!shift) return;
    std::string& text = *scratch;
    chip_text(text, *shift, *stats);
    const glm::vec4 colour = hex_colour(CAREERS[shift->career].colour);
    texts.each([&](eng::Mut<eng::ui::Text> shown, eng::Mut<eng::ui::TextColor> tint) {
        if (shown->text == text) return;
        shown.write().text = text;
        tint.write().color = colour;
    });
}

void wear_uniform(eng::Res<Careers> careers, eng::Res<economy::Stats> stats,
                  eng::ResMut<characters::CharacterAssets> assets, eng::ResMut<wardrobe::LookDirty> dirty,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::Local<std::optional<std::uint8_t>> last) {
    const std::optional<std::uint8_t> now =
        careers->shift ? std::optional(careers->shift->career) : std::optional<std::uint8_t>();
    if (*last == now) return;
    *last = now;
    wardrobe::store_player_look(now ? std::optional(CAREERS[*now].uniform) : std::nullopt);
    assets->player_look = wardrobe::player_look(*stats);
    dirty->dirty = true;
    if (now) stamps.write(feedback::Stamp{"UNIFORM ON: " + std::string(CAREERS[*now].name), hex_colour(CAREERS[*now].colour)});
}

}  // namespace careers
