#pragma once
// The developer console: its line editor, its panel text and the interpreter of its commands,
// apart from the systems so that they are tried without a window.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "events_state/events_state.h"
#include "glitches/glitches.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "worldgen/layout.h"

namespace glitches {

inline constexpr std::size_t kConsoleLineBytes = 40;
inline constexpr std::size_t kConsoleLogLines = 40;
inline constexpr std::size_t kConsoleShownLines = 8;
inline constexpr std::string_view kConsoleHeader =
    "DEVELOPER CONSOLE (DO NOT USE)      Enter: run    Esc: close    Try: help";

// One pressed key on the input line: typed letters, digits, space, '-', '_' and '?' go in
// (lower case, while the line is under 40 bytes), Backspace takes one out. True for Enter.
bool edit_console_line(std::string& line, const eng::KeyboardInput& key);

// The cursor shows on even half-seconds of real time.
bool console_cursor_on(double real_secs);

// The panel's text: the header, the last eight log lines, the prompt with its cursor.
void console_panel_text(const std::deque<std::string>& log, std::string_view input, bool cursor, std::string& out);

using ConsolePlaced = eng::Query<const eng::GlobalTransform&>;
using ConsolePedestrians = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>>;
using ConsoleCows = eng::Query<const eng::Transform&, eng::With<props::Cow>>;
using ConsoleRagdolls = eng::Query<eng::Entity, eng::With<characters::Ragdoll>>;

// What the interpreter reads and writes; the optional parts are null when the game lacks them.
struct ConsoleContext {
    Glitches& glitches;
    economy::Stats& stats;
    const player::PlayerState* player = nullptr;
    menu::MenuState* menu = nullptr;
    const worldgen::IslandLayout* layout = nullptr;
    const props::PropAssets* props = nullptr;
    const GlitchAssets* assets = nullptr;
    const characters::CharacterAssets* people = nullptr;
    ConsolePlaced& placed;
    ConsolePedestrians& pedestrians;
    ConsoleCows& cows;
    ConsoleRagdolls& ragdolls;
    eng::Commands& commands;
    eng::MessageWriter<FeatureSeen>& seen;
    eng::MessageWriter<common::Notify>& notices;
    eng::MessageWriter<events::TriggerEvent>& world_events;
    eng::MessageWriter<StartHotfix>& hotfixes;
    eng::MessageWriter<EnterDevRoom>& trips;
};

// Runs one submitted line and gives the lines to log under it.
std::vector<std::string> run_console_command(std::string_view line, ConsoleContext& ctx);

}  // namespace glitches
