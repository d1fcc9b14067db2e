#include "menu/handler.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "difficulty/difficulty.h"
#include "engine/physics.h"
#include "menu/actions.h"
#include "menu/garage.h"
#include "menu/unstick.h"
#include "menu/update_prompt.h"
#include "menu/web.h"
#include "settings/settings.h"
#include "worldgen/queries.h"

namespace menu {
namespace {

using K = MenuAction::Kind;

constexpr float kMapZoom = 2.0f;

void handler_play(ActionContext& ctx, common::Sfx sound) { ctx.sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, sound}); }

void close(MenuState& menu) { menu.screen = MenuState::Closed; }

void open_worlds(ActionContext& ctx) {
    MenuState& m = ctx.menu;
    if (m.current() == MenuState::Title) m.from_title = true;
    m.world_slots = save::list_slots();
    m.armed_delete.reset();
    m.screen = MenuState::Worlds;
    m.message.clear();
}

void open_map(ActionContext& ctx) {
    close(ctx.menu);
    if (!ctx.hud) return;
    // As the HUD's own map key opens it.
    ctx.hud->map_open = true;
    ctx.hud->map_zoom = kMapZoom;
    ctx.hud->map_center = ctx.hud->player_map_pos;
}

void go_to(const MenuAction& action, ActionContext& ctx) {
    if (!ctx.board || action.first >= ctx.board->entries.size()) return;
    const activities::BoardEntry& entry = ctx.board->entries[action.first];
    if (!entry.target) return;
    ctx.waypoint.name = entry.target->name;
    ctx.waypoint.target = entry.target->position;
    close(ctx.menu);
}

void take_job(const MenuAction& action, ActionContext& ctx) {
    if (action.first > careers::kLastCareer) return;
    ctx.jobs.write(careers::JobRequest{action.first});
    close(ctx.menu);
    ctx.menu.message.clear();
}

void unstick(ActionContext& ctx) {
    const Whereabouts& p = ctx.player;
    // At the wheel it is the vehicle that is stuck, even when it cannot be found.
    const bool driving = p.vehicle.has_value();
    const std::optional<glm::vec3> from = driving ? p.vehicle_at : p.body ? p.body_at : std::nullopt;
    if (!from || !ctx.layout) return;
    const std::optional<RoadSpot> spot = nearest_road_point(ctx.layout->roads, from->x, from->z);
    if (!spot) return;
    const worldgen::RoadPoint at = worldgen::road_point_at(ctx.layout->roads[spot->road], spot->s);
    if (driving) {
        const glm::vec3 to = at.point + glm::vec3(0.0f, kUnstickVehicleLift, 0.0f);
        ctx.resets.write(vehicles::ResetVehicle{*p.vehicle, std::pair{to, heading_along(at.direction)}});
    } else if (ctx.commands) {
        const glm::vec3 to = at.point + glm::vec3(0.0f, kUnstickBodyLift, 0.0f);
        // The physics body and the transform both, as any teleport of the character does.
        ctx.commands->queue("unstick", [body = *p.body, to](eng::World& w) {
            if (auto* position = w.get_mut<eng::Position>(body)) position->value = to;
            if (auto* transform = w.get_mut<eng::Transform>(body)) transform->translation = to;
            if (auto* velocity = w.get_mut<eng::LinearVelocity>(body)) velocity->value = glm::vec3(0.0f);
        });
    } else {
        return;
    }
    close(ctx.menu);
}

void new_world(ActionContext& ctx) {
    MenuState& m = ctx.menu;
    const std::uint8_t playing = ctx.difficulty == 0 || ctx.difficulty == 2 ? ctx.difficulty : 1;
    const std::uint8_t level = m.new_world_difficulty.value_or(playing);
    const std::optional<std::string> made = save::create_world_file(m.world_slots.size(), level);
    if (!made) {
        m.message = "Couldn't make a new world (is saves/ writable?)";
        return;
    }
    m.message = "A brand new island is being made...";
    ctx.switches.write(save::SwitchWorld{*made});
}

void play_world(const MenuAction& action, ActionContext& ctx) {
    MenuState& m = ctx.menu;
    if (action.first >= m.world_slots.size()) return;
    const save::SaveSlot& slot = m.world_slots[action.first];
    if (slot.is_current) return;
    m.message = fmt::format("Off to {}... (saving this one first)", slot.display_name);
    ctx.switches.write(save::SwitchWorld{slot.file_name});
}

void delete_world(const MenuAction& action, ActionContext& ctx) {
    MenuState& m = ctx.menu;
    if (m.armed_delete != action.first) {
        m.armed_delete = action.first;
        return;
    }
    m.armed_delete.reset();
    if (action.first < m.world_slots.size()) {
        const save::SaveSlot& slot = m.world_slots[action.first];
        m.message = save::delete_slot(slot.file_name)
                        ? fmt::format("{} is gone (it's in saves/deleted/ if you change your mind).", slot.display_name)
                        : std::string("Couldn't delete that one.");
    }
    m.world_slots = save::list_slots();
}

void skip_update(ActionContext& ctx) {
    if (ctx.pending_update) {
        if (const std::optional<updates::UpdateOffer> offer = ctx.pending_update(ctx.settings)) {
            const std::optional<Version> v = parse_version(offer->version);
            ctx.settings.skipped_version = v ? encode_version(*v) : 0;
        }
    }
    ctx.menu.rebuild = true;
}

}  // namespace

void handle_action(const MenuAction& action, ActionContext& ctx) {
    MenuState& m = ctx.menu;
    handler_play(ctx, common::Sfx::Click);
    m.rebuild = true;
    m.pulse = action;
    if (apply_menu_only(action, m)) return;

    switch (action.kind) {
    case K::OpenWorlds: open_worlds(ctx); break;
    case K::OpenMap: open_map(ctx); break;
    case K::BuildHouse:
        close(m);
        ctx.houses.write(BuildHouseRequest{});
        break;

    case K::SaveGame:
        ctx.saves.write(SaveRequest{});
        // The notice waits for the save's outcome, so a failed save is never called a success.
        m.awaiting_save = true;
        break;
    case K::QuitToTitle:
        ctx.saves.write(SaveRequest{});
        m.awaiting_save = false;
        m.from_title = false;
        m.screen = MenuState::Title;
        m.message.clear();
        break;
    case K::Quit:
        ctx.saves.write(SaveRequest{});
        ctx.exits.write(eng::AppExit::success());
        break;

    case K::CycleRadio: {
        const RadioDial next = next_station({ctx.radio.radio_station, ctx.radio.radio_on});
        ctx.radio.radio_station = next.station;
        ctx.radio.radio_on = next.on;
        break;
    }
    case K::AdjustSetting: settings::adjust_setting(action.second, action.step(), ctx.settings, ctx.radio); break;
    case K::ChangeLook: ctx.looks.write(wardrobe::WardrobeRequest{action.first, action.second}); break;

    case K::GoTo: go_to(action, ctx); break;
    case K::ForgetWaypoint: ctx.waypoint.target.reset(); break;
    case K::TakeJob: take_job(action, ctx); break;
    case K::EndShift: ctx.jobs.write(careers::JobRequest{careers::JobRequest::kEndShift}); break;
    case K::Unstick: unstick(ctx); break;

    case K::NewWorld: new_world(ctx); break;
    case K::PlayWorld: play_world(action, ctx); break;
    case K::DeleteWorld: delete_world(action, ctx); break;

    case K::OpenPrivacyPage:
        if (ctx.open_page && !ctx.privacy_page.empty()) ctx.open_page(ctx.privacy_page);
        m.message = "The privacy notice is open in your browser (the terms are linked from it).";
        break;
    case K::OpenDownloadPage:
        if (ctx.open_download_page) ctx.open_download_page();
        m.message = "The download page is open in your browser: the new installer's there.";
        break;
    case K::SkipUpdate: skip_update(ctx); break;

    // The garage's presses go on to apply_garage_action; the toys', the furniture's and the
    // known-issue page's are handle_catalogue_presses' own. Here they click, pulse and rebuild.
    default: break;
    }
}

void handle_menu_actions(
    eng::Query<const eng::ui::Interaction&, const MenuAction&, eng::Changed<eng::ui::Interaction>> buttons,
    eng::ResMut<MenuState> menu, eng::ResMut<settings::Settings> settings, eng::ResMut<audio::AudioSettings> radio,
    eng::ResMut<activities::Waypoint> waypoint, eng::Res<player::PlayerState> player,
    std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<activities::Board>> board,
    std::optional<eng::ResMut<hud::HudState>> hud, std::optional<eng::Res<updates::UpdateSite>> site,
    eng::Query<const eng::GlobalTransform&> transforms, eng::Commands commands,
    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<SaveRequest> saves,
    eng::MessageWriter<eng::AppExit> exits, eng::MessageWriter<vehicles::ResetVehicle> resets,
    eng::MessageWriter<wardrobe::WardrobeRequest> looks, eng::MessageWriter<save::SwitchWorld> switches,
    eng::MessageWriter<careers::JobRequest> jobs, eng::MessageWriter<BuildHouseRequest> houses,
    std::optional<eng::ResMut<economy::Stats>> stats,
    std::optional<eng::ResMut<industry::Industry>> works, eng::Query<eng::Mut<vehicles::Vehicle>> cars,
    eng::MessageWriter<delivery::OrderVehicle> orders, eng::MessageWriter<vehicles::RepairVehicle> repairs,
    eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<events::TriggerEvent> disasters,
    eng::MessageWriter<pets::WhistleForPet> whistles) {
    std::vector<MenuAction> pressed;
    buttons.each([&](const eng::ui::Interaction& interaction, const MenuAction& action) {
        if (interaction == eng::ui::Interaction::Pressed) pressed.push_back(action);
    });
    // Most frames press nothing; only a press marks the resources it may write changed.
    if (pressed.empty()) return;

    const auto where = [&](std::optional<eng::Entity> e) -> std::optional<glm::vec3> {
        if (!e) return std::nullopt;
        if (const eng::GlobalTransform* g = transforms.get(*e)) return g->translation();
        return std::nullopt;
    };
    Whereabouts at{player->vehicle, where(player->vehicle), player->body, where(player->body)};
    ActionContext ctx{
        *menu,
        *settings,
        *radio,
        *waypoint,
        layout ? &**layout : nullptr,
        board ? &**board : nullptr,
        hud ? &**hud : nullptr,
        std::move(at),
        &commands,
        difficulty::level(),
        site ? (*site)->base + "/privacy" : std::string(),
        sounds,
        saves,
        exits,
        resets,
        looks,
        switches,
        jobs,
        houses,
        pending_update,
        [](std::string_view address) { open_web_page(address); },
        open_update_page,
    };
    std::optional<GarageContext> garage;
    if (stats) {
        garage.emplace(GarageContext{
            *menu,
            **stats,
            works ? &**works : nullptr,
            layout ? (*layout)->seed : 0,
            ctx.difficulty,
            player->vehicle,
            player->last_vehicle,
            [&cars](eng::Entity e) -> vehicles::Vehicle* {
                std::optional<eng::Mut<vehicles::Vehicle>> car = cars.get(e);
                return car ? &car->write() : nullptr;
            },
            sounds,
            orders,
            repairs,
            earnings,
            disasters,
            whistles,
        });
    }
    for (const MenuAction& action : pressed) {
        handle_action(action, ctx);
        if (garage && is_garage_action(action.kind)) apply_garage_action(action, *garage);
    }
}

std::string save_notice(const save::SaveOutcome& outcome) {
    return outcome.saved ? std::string(kSavedNotice) : "Could not save: " + outcome.reason;
}

void show_save_outcome(eng::MessageReader<save::SaveOutcome> outcomes, eng::ResMut<MenuState> menu) {
    std::optional<save::SaveOutcome> last;
    for (const save::SaveOutcome& o : outcomes.read()) last = o;
    if (!last || !menu.read().awaiting_save) return;
    menu->awaiting_save = false;
    menu->message = save_notice(*last);
    menu->rebuild = true;
}

}  // namespace menu
