#pragma once
// The game's assembly: the framework with the game's window, clocks and physics step, the
// shared messages, every plugin in its order, and the entry point's own three systems.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "save/save.h"

namespace entry {

// How the game is built. The game itself takes the defaults; the listening build of the
// end-to-end test plays into a capture.
struct Options {
    // Play into memory instead of the sound device, log every sound that starts and write
    // what was heard to this WAV file on closing.
    std::optional<std::filesystem::path> capture_audio;
    // The window's size in logical pixels: a test that reads no pixels plays in a small one,
    // since a software renderer's frame costs by its pixels.
    glm::uvec2 window_size{1600, 900};
    // The calendar day the seasons read; none: today by the system clock.
    std::optional<std::chrono::year_month_day> date{};
    // In trailer mode, the shots to film by name (none: all of them); the game passes none.
    std::vector<std::string> trailer_shots{};
};

// The exit code of a start refused because another copy of the game plays in this folder.
inline constexpr int kAlreadyRunning = 3;

// Locks the saves folder for the life of the process. When another copy of the game holds
// it, says so (the log, and a message box where one can be shown) and gives none: the
// caller exits, having touched nothing.
std::optional<save::FolderClaim> claim_saves_folder();

// Builds the whole game into `app`; the caller runs it.
void build_game(eng::App& app, const Options& options = {});

// The passes whose systems may run side by side where they share nothing they write; the rest
// keep to one after another. build_game turns them on; off, every pass runs in plain order.
std::vector<eng::ScheduleLabel> side_by_side_passes();
void run_side_by_side(eng::App& app, bool on);

// Moving bodies are drawn between their last two steps; static ones carry no such state.
void mark_bodies_for_interpolation(eng::Query<eng::Entity, const eng::RigidBody&, eng::Changed<eng::RigidBody>> bodies,
                                   eng::Commands commands);

// Copies transforms that game code moved into the bodies, only when they really differ, so
// rewriting a transform with the same values neither moves nor wakes a body.
// The game's physics: its plugin in the fixed step at 64 Hz with its substeps, bodies moved
// through their transforms where the game moves them so.
void add_game_physics(eng::App& app);

void sync_moved_bodies(eng::Res<eng::PhysicsLengthUnit> unit, eng::Res<eng::PhysicsStepTick> step,
                       eng::Query<const eng::GlobalTransform&, eng::Mut<eng::Position>, eng::Mut<eng::Rotation>,
                                  eng::Changed<eng::GlobalTransform>>
                           bodies);

}  // namespace entry
