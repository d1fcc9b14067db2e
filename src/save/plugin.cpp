// When the game saves (on request, every minute, on closing, before a world switch) and
// the welcome back after loading.
#include <cmath>

#include "common/common.h"
#include "engine/kind.h"
#include "engine/log.h"
#include "engine/os.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "industry_state/industry_state.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "save/save.h"
#include "settings_values/settings_values.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"
#include "worldgen/worldgen.h"

namespace save {
namespace {

constexpr float kAutosaveSecs = 60.0f;
constexpr std::uint8_t kWelcomeNotice = 2;

using Transforms = eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle*>;
using Structures = std::optional<eng::Res<voxel::StructureEdits>>;

using Felled = std::optional<eng::Res<props::TreeEdits>>;
using Placements = std::optional<eng::Res<props::PlacedItems>>;
using Works = std::optional<eng::Res<industry::Industry>>;

const voxel::StructureEdits* voxel_edits(const Structures& s) { return s ? &**s : nullptr; }
const props::TreeEdits* felled_trees(const Felled& f) { return f ? &**f : nullptr; }
const props::PlacedItems* placed_items(const Placements& p) { return p ? &**p : nullptr; }
const industry::Industry* works_of(const Works& w) { return w ? &**w : nullptr; }

// What a save reads of the running game.
struct Sources {
    const worldgen::IslandLayout& world;
    const economy::Stats& stats;
    const sky::TimeOfDay& clock;
    const player::PlayerState& player;
    const terrain::TerrainEdits& edits;
    Transforms& transforms;
    const voxel::StructureEdits* structures;  // none in a game without voxel bodies
    const props::TreeEdits* trees;            // none in a game without trees
    const props::PlacedItems* placed;         // none in a game without placed items
    const industry::Industry* industry;       // none in a game without the miners
};

// Where the player's character is, or, at the wheel, where they will stand on coming back.
std::optional<glm::vec3> player_position(const worldgen::IslandLayout& world, const player::PlayerState& player,
                                         Transforms& transforms) {
    const std::optional<eng::Entity> who = player.vehicle ? player.vehicle : player.body;
    if (!who) return std::nullopt;
    auto found = transforms.get(*who);
    if (!found) return std::nullopt;
    const auto& [transform, car] = *found;
    if (player.vehicle && car) return stand_beside_vehicle(world, transform, car->half_extents, car->seat);
    return transform.translation();
}

// Saves the current world; the log keeps the outcome, and the caller may pass it on.
SaveOutcome save_now(const Sources& s) {
    SaveState state;
    state.seed = s.world.seed;
    state.gen = s.world.gen;
    state.stats = &s.stats;
    state.time = s.clock.time;
    state.calendar = s.clock.day;
    state.player = player_position(s.world, s.player, s.transforms);
    state.craters = &s.edits.craters;
    if (s.structures) state.damaged = damaged_structures(*s.structures);
    if (s.trees) state.removed_trees = s.trees->felled;
    if (s.placed) state.placed = placed_lines(*s.placed);
    if (s.industry) state.industry = industry_values(*s.industry);
    const eng::Expected<void> written = write_save(state);
    if (!written) {
        eng::log_warn("Could not save: {}", written.error());
        return {false, written.error()};
    }
    eng::log_info("Game saved to {}", current_world().path.string());
    return {true, {}};
}

void autosave(eng::Res<eng::RealTime> real, eng::Res<eng::VirtualTime> game, eng::Local<float> timer,
              eng::Res<worldgen::IslandLayout> world, eng::Res<economy::Stats> stats, eng::Res<sky::TimeOfDay> clock,
              eng::Res<player::PlayerState> player, eng::Res<terrain::TerrainEdits> edits, Transforms transforms,
              Structures structures, Felled felled, Placements placements, Works works) {
    // A minute on the wall clock: a slow machine's frames each bring at most a twentieth of a
    // second of game time, and a minute of that could be a quarter of an hour of play.
    *timer += common::play_step(*real, *game);
    if (!(*timer > kAutosaveSecs)) return;
    // The excess is dropped, so saves stay a minute apart.
    *timer = 0.0f;
    save_now({*world, *stats, *clock, *player, *edits, transforms, voxel_edits(structures), felled_trees(felled), placed_items(placements), works_of(works)});
}

void save_on_request(eng::MessageReader<menu::SaveRequest> requests, eng::Res<worldgen::IslandLayout> world,
                     eng::Res<economy::Stats> stats, eng::Res<sky::TimeOfDay> clock,
                     eng::Res<player::PlayerState> player, eng::Res<terrain::TerrainEdits> edits,
                     Transforms transforms, Structures structures, Felled felled, Placements placements, Works works, eng::MessageWriter<SaveOutcome> outcomes) {
    bool asked = false;
    for ([[maybe_unused]] const menu::SaveRequest& r : requests.read()) asked = true;
    if (asked) outcomes.write(save_now({*world, *stats, *clock, *player, *edits, transforms, voxel_edits(structures), felled_trees(felled), placed_items(placements), works_of(works)}));
}

void switch_world(eng::MessageReader<SwitchWorld> switches, eng::Res<worldgen::IslandLayout> world,
                  eng::Res<economy::Stats> stats, eng::Res<sky::TimeOfDay> clock,
                  eng::Res<player::PlayerState> player, eng::Res<terrain::TerrainEdits> edits, Transforms transforms,
                  Structures structures, Felled felled, Placements placements, Works works, eng::Res<Relaunch> relaunch, eng::MessageWriter<eng::AppExit> exits) {
    std::optional<std::string> target;
    for (const SwitchWorld& s : switches.read()) target = s.file_name;
    if (!target || !is_valid_slot_name(*target)) return;
    // Leaving a world that could not be saved would lose it.
    if (!save_now({*world, *stats, *clock, *player, *edits, transforms, voxel_edits(structures), felled_trees(felled), placed_items(placements), works_of(works)}).saved) {
        eng::log_warn("[save] Not switching to {}: the world being left could not be saved", *target);
        return;
    }
    if (!eng::os::write_file_atomic(context().saves_dir / "current_world.txt", *target)) return;
    if (auto started = relaunch->start(); !started) {
        // The pointer already names the new world; it loads at the next start.
        eng::log_warn("[save] Could not start the game again on {}: {}", *target, started.error());
        return;
    }
    exits.write(eng::AppExit::success());
}

void save_on_close(eng::MessageReader<eng::WindowCloseRequested> closes,
                   std::optional<eng::Res<eng::State<common::AppState>>> state,
                   std::optional<eng::Res<worldgen::IslandLayout>> world, std::optional<eng::Res<economy::Stats>> stats,
                   std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<player::PlayerState>> player,
                   std::optional<eng::Res<terrain::TerrainEdits>> edits, Transforms transforms,
                   Structures structures, Felled felled, Placements placements, Works works) {
    bool closing = false;
    for ([[maybe_unused]] const eng::WindowCloseRequested& c : closes.read()) closing = true;
    if (!closing || !state || (*state)->current != common::AppState::Playing) return;
    if (!world || !stats || !clock || !player || !edits) return;
    save_now({**world, **stats, **clock, **player, **edits, transforms, voxel_edits(structures), felled_trees(felled), placed_items(placements), works_of(works)});
}

// The island that keeps what was broken forever is not working on it.
std::string_view welcome_text(bool towns_rebuilt, std::uint8_t island_memory) {
    if (towns_rebuilt)
        return "Welcome back. The towns were rebuilt while you were away. (And redecorated: some of them have a "
               "whole new culture.)";
    if (island_memory != settings::kIslandMemoryForever)
        return "Welcome back. Everything you broke is still broken. (The island's working on it.)";
    return "Welcome back. Everything you broke is still broken.";
}

}  // namespace

std::vector<Placed> placed_lines(const props::PlacedItems& items) {
    std::vector<Placed> out;
    out.reserve(items.items.size());
    for (const props::PlacedEntry& e : items.items) out.push_back(Placed{eng::code_of(e.kind), e.pos, e.yaw});
    return out;
}

std::vector<items::PlaceItem> replay_placed(const std::vector<Placed>& saved) {
    std::vector<items::PlaceItem> out;
    out.reserve(saved.size());
    std::size_t refused = 0;
    for (const Placed& p : saved) {
        const std::optional<props::ItemKind> kind = eng::kind_from<props::ItemKind>(p.kind);
        const bool finite = std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z) &&
                            std::isfinite(p.extra);
        if (!kind || !finite) {
            ++refused;
            continue;
        }
        out.push_back(items::PlaceItem{p.position, p.extra, eng::code_of(*kind), false, true});
    }
    if (refused > 0) eng::log_warn("[save] {} placed items of the save were not put back: unreadable lines", refused);
    return out;
}

namespace {

void welcome_back(std::optional<eng::ResMut<LoadedSave>> loaded, eng::Res<worldgen::IslandLayout> world,
                  eng::Res<player::PlayerState> player,
                  eng::Query<eng::Mut<eng::Position>, eng::Mut<eng::Transform>> bodies,
                  eng::MessageWriter<items::PlaceItem> place, eng::MessageWriter<common::Notify> notices,
                  std::optional<eng::Res<settings::Settings>> chosen) {
    if (!loaded || (*loaded)->welcomed) return;
    if (!player->body) return;
    (*loaded)->welcomed = true;
    const SaveData& save = (*loaded)->save;
    if (save.seed != world->seed) {
        // A seed that did not read at all was owned up to while loading.
        if (save.seed)
            notices.write(
                common::Notify{"Loaded your progress into a brand new world (different seed).", kWelcomeNotice});
        return;
    }
    // Nothing to come back to in a world never played.
    if (!played_before(save)) return;
    const bool sound = save.player && std::isfinite(save.player->x) && std::isfinite(save.player->y) &&
                       std::isfinite(save.player->z);
    if (sound) {
        if (auto found = bodies.get(*player->body)) {
            auto& [position, transform] = *found;
            const glm::vec3 p = *save.player;
            const glm::vec3 at(p.x, restored_height(p.y, worldgen::floor_height_at(*world, p)), p.z);
            position.write().value = at;
            transform.write().translation = at;
        }
    }
    for (const items::PlaceItem& item : replay_placed(save.placed)) place.write(item);
    const std::uint8_t memory = chosen ? (*chosen)->island_memory : settings::Settings{}.island_memory;
    notices.write(common::Notify{std::string(welcome_text((*loaded)->towns_rebuilt, memory)), kWelcomeNotice});
}

}  // namespace

void SavePlugin::build(eng::App& app) const {
    app.insert_resource(Relaunch{eng::os::restart_self})
        .add_message<SwitchWorld>()
        .add_message<SaveOutcome>()
        .add_systems(eng::Update, eng::systems<welcome_back, autosave, switch_world>().run_if(
                                      eng::in_state(common::AppState::Playing)))
        // In the frame's last pass, so a request sent with the application's exit (QUIT) is
        // saved before the application closes, whatever pass or order its sender ran in.
        .add_systems(eng::Last, eng::systems<save_on_request>().run_if(eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Last, eng::systems<save_on_close>());
}

}  // namespace save
