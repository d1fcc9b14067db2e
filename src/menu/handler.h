#pragma once
// What a menu button press does: the one place where pages change the rest of the game.
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "audio/audio_settings.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "delivery/delivery.h"
#include "economy/economy.h"
#include "events_state/events_state.h"
#include "hud/hud.h"
#include "industry_state/industry_state.h"
#include "job_request/job_request.h"
#include "menu_state/menu_state.h"
#include "pets/pets.h"
#include "player_state/player_state.h"
#include "save/save.h"
#include "settings_values/settings_values.h"
#include "updates/updates.h"
#include "vehicles/vehicle.h"
#include "wardrobe/wardrobe.h"
#include "waypoint/waypoint.h"
#include "worldgen/layout.h"

namespace menu {

// Where "I'M STUCK" finds the player: the vehicle driven, else the character on foot.
struct Whereabouts {
    std::optional<eng::Entity> vehicle;
    std::optional<glm::vec3> vehicle_at;
    std::optional<eng::Entity> body;
    std::optional<glm::vec3> body_at;
};

// Everything a press may touch. The optional parts are null when the game runs without them.
struct ActionContext {
    MenuState& menu;
    settings::Settings& settings;
    audio::AudioSettings& radio;
    activities::Waypoint& waypoint;
    const worldgen::IslandLayout* layout = nullptr;
    const activities::Board* board = nullptr;
    hud::HudState* hud = nullptr;
    Whereabouts player;
    // Places the character on foot; deferred, like any move of an entity from here.
    eng::Commands* commands = nullptr;
    std::uint8_t difficulty = 1;  // the world being played
    std::string privacy_page;     // empty when the game knows no website

    eng::MessageWriter<common::PlaySfx> sounds;
    eng::MessageWriter<SaveRequest> saves;
    eng::MessageWriter<eng::AppExit> exits;
    eng::MessageWriter<vehicles::ResetVehicle> resets;
    eng::MessageWriter<wardrobe::WardrobeRequest> looks;
    eng::MessageWriter<save::SwitchWorld> switches;
    eng::MessageWriter<careers::JobRequest> jobs;
    eng::MessageWriter<BuildHouseRequest> houses;

    // The browser and the update check, which tests replace.
    std::function<std::optional<updates::UpdateOffer>(const settings::Settings&)> pending_update;
    std::function<void(std::string_view)> open_page;
    std::function<void()> open_download_page;
};

// Where the on-foot "I'M STUCK" puts the character, above the road; a vehicle goes a little
// higher so its wheels clear the asphalt.
inline constexpr float kUnstickBodyLift = 1.3f;
inline constexpr float kUnstickVehicleLift = 1.5f;

// One pressed button: the click, a rebuild that pulses it, then what it does.
void handle_action(const MenuAction& action, ActionContext& ctx);

// Runs handle_action for every button that went to Pressed this frame, in query order, and
// the garage's presses on the player's money, vehicles, upgrades and industry.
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
    eng::MessageWriter<pets::WhistleForPet> whistles);

// The SAVE GAME notice, once the save module has said how the save went.
inline constexpr std::string_view kSavedNotice = "Game saved. Your chaos is preserved for posterity.";
std::string save_notice(const save::SaveOutcome& outcome);

// Shows the outcome of the save that SAVE GAME asked for; other saves stay quiet here.
void show_save_outcome(eng::MessageReader<save::SaveOutcome> outcomes, eng::ResMut<MenuState> menu);

}  // namespace menu
