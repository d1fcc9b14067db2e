#include "loading/loading.h"

#include <chrono>

#include "audio/audio.h"
#include "common/common.h"
#include "economy/economy.h"
#include "industry_state/industry_state.h"
#include "pad/pad.h"
#include "props/props.h"
#include "save/save.h"
#include "sky/sky.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/os.h"
#include "engine/ui.h"
#include "terrain/edits.h"
#include "terrain/terrain.h"
#include "voxel/voxel.h"
#include "worldgen/pristine.h"
#include "worldgen/worldgen.h"

namespace loading {

const std::string_view kLoadingTips[kTipCount] = {
    "Generating a completely dorvel world...",
    "Reclassifying bugs as features...",
    "Hiding the developer console. Badly.",
    "Un-teaching pedestrians the T-pose...",
    "Feeding the Kraken...",
    "Placing trees in suspicious locations...",
    "Teaching cows about gravity...",
    "Calibrating the washing machine's wings...",
    "Hiding the meteor schedule from the government...",
    "Inflating tires to structurally questionable pressures...",
    "Paving roads with good intentions...",
    "Convincing the physics engine to cooperate...",
    "Assigning every NPC a job they hate...",
    "Measuring the distance to the nearest fuel station (18 km)...",
    "Installing traffic jams...",
    "Reticulating splines. Yes, still.",
    "Filing the paperwork for your first industrial empire...",
    "Putting the 'dorvel' in PROJECT: QUILLMOOR...",
    "Reminding the sun to rise. It forgot once.",
    "Loading the concept of consequences... skipped.",
};

std::size_t tip_index(double elapsed_secs) {
    const std::uint64_t i = eng::saturating_cast<std::uint64_t>(static_cast<float>(elapsed_secs * 1.6));
    return std::size_t(i % kTipCount);
}

namespace {

namespace ui = eng::ui;

// The first three frames only draw the screen; the world is built in the fourth.
constexpr std::uint32_t kFramesBeforeWork = 3;
// The seed's island version for every new world.
constexpr std::uint32_t kCurrentGeneration = 2;
// The notice kind that greets the player.
constexpr std::uint8_t kUnreadableNotice = 2;
// Freed blocks this large or larger go back to the system in play: above the software GL's
// 64 KiB bins, which come and go every frame.
constexpr std::size_t kReturnedInPlay = 256u << 10;

// The UI takes its colours as sRGB, the way they are written here.
glm::vec4 srgb(float r, float g, float b) { return glm::vec4(r, g, b, 1.0f); }

void spawn_text(eng::Commands& commands, eng::Entity parent, std::string_view text, float size, glm::vec4 colour,
                ui::Node node = {}) {
    commands.spawn(node, ui::Text{std::string(text)}, ui::TextFont{nullptr, size}, ui::TextColor{colour},
                   eng::ChildOf{parent});
}

void spawn_loading_screen(eng::Commands commands) {
    ui::Node root;
    root.width = ui::Val::percent(100.0f);
    root.height = ui::Val::percent(100.0f);
    root.flex_direction = ui::FlexDirection::Column;
    root.justify_content = ui::JustifyContent::Center;
    root.align_items = ui::AlignItems::Center;
    root.row_gap = ui::Val::px(18.0f);
    const eng::Entity screen =
        commands.spawn(LoadingUi{}, root, ui::BackgroundColor{srgb(0.05f, 0.06f, 0.09f)}, ui::GlobalZIndex{100}).id();
    spawn_text(commands, screen, "PROJECT: QUILLMOOR™", 54.0f, srgb(1.0f, 0.82f, 0.2f));
    spawn_text(commands, screen, "a completely fictional game that has no business being this fun", 18.0f,
               srgb(0.7f, 0.72f, 0.78f));
    ui::Node tip;
    tip.margin.top = ui::Val::px(40.0f);
    commands.spawn(TipText{}, tip, ui::Text{std::string(kLoadingTips[0])}, ui::TextFont{nullptr, 22.0f},
                   ui::TextColor{srgb(0.9f, 0.9f, 0.95f)}, eng::ChildOf{screen});
}

void rotate_tips(eng::Res<eng::Time> time, eng::Query<eng::Mut<ui::Text>, eng::With<TipText>> tips) {
    const std::string_view tip = kLoadingTips[tip_index(time->elapsed_secs_f64())];
    tips.each([&](eng::Mut<ui::Text> text) {
        // Unchanged text stays untouched, so it is marked changed only when the tip changes.
        if (text->text != tip) text.write().text = std::string(tip);
    });
}

void build_world(const common::DefaultWorldSeed& seed, terrain::TerrainEdits& edits, economy::Stats& stats,
                 sky::TimeOfDay& clock, voxel::StructureEdits& structures, props::TreeEdits* trees,
                 industry::Industry* works, eng::MessageWriter<common::Notify>& notices, eng::Commands& commands) {
    const auto started = std::chrono::steady_clock::now();
    // A damaged world file is kept aside first, so the island never overwrites it, and a
    // whole backup takes its place.
    if (std::optional<std::string> notice = save::recover_world())
        notices.write(common::Notify{std::move(*notice), kUnreadableNotice});
    // Without a save (the usual first run) or its seed, the default seed and the current
    // island; a save from before generation numbers keeps the island of generation 1.
    const std::optional<save::SaveData> saved = save::parse_save();
    std::uint64_t world_seed = seed.value;
    std::uint32_t generation = kCurrentGeneration;
    if (saved && saved->seed) {
        world_seed = *saved->seed;
        generation = saved->gen == 0 ? 1 : saved->gen;
    }
    auto [world, island_only] = worldgen::generate_world(world_seed, generation);
    PristineGroundKinds kinds{world.ground_kinds};
    std::vector<float> heights = world.heights;
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    eng::log_info("World generated in {:.2f}s: {} towns, {} roads, {} lots", secs, world.towns.size(),
                  world.roads.size(), world.lots.size());
    if (std::optional<save::LoadedSave> loaded = save::apply_loaded_save(world, edits, stats, clock, structures)) {
        // The felled trees come back when the planting sees them; another world's ids mean nothing here.
        if (trees && loaded->save.seed && *loaded->save.seed == world.seed) trees->pending = loaded->save.trees;
        // The miners' upgrades and totals are progress, kept whatever island they come to.
        if (works) save::apply_industry(loaded->save.industry, *works);
        commands.insert_resource(std::move(*loaded));
    }
    // Only the cells the craters changed are kept: a second world would be tens of megabytes.
    commands.insert_resource(worldgen::changed_cells(heights, kinds.kinds, world));
    heights = {};
    commands.insert_resource(std::move(kinds));
    commands.insert_resource(worldgen::PristineIsland{island_only});
    // The snapshot gets the kept craters too; its own bookkeeping is thrown away.
    for (const terrain::Crater& crater : edits.craters) {
        terrain::TerrainEdits scratch;
        terrain::dig_crater(island_only, scratch, crater.centre, crater.radius, crater.depth);
    }
    commands.insert_resource(std::move(island_only));
    commands.insert_resource(std::move(world));
}

void loading_driver(eng::Local<std::uint32_t> runs, eng::Res<common::DefaultWorldSeed> seed,
                    eng::ResMut<terrain::TerrainEdits> edits, eng::ResMut<economy::Stats> stats,
                    eng::ResMut<sky::TimeOfDay> clock, eng::ResMut<eng::NextState<common::AppState>> next,
                    eng::MessageWriter<common::Notify> notices,
                    std::optional<eng::Res<audio::PendingBank>> bank_build,
                    std::optional<eng::ResMut<voxel::StructureEdits>> structures,
                    std::optional<eng::ResMut<props::TreeEdits>> trees,
                    std::optional<eng::ResMut<industry::Industry>> works, eng::Commands commands) {
    const std::uint32_t run = *runs;
    if (run <= kFramesBeforeWork) ++*runs;
    if (run == kFramesBeforeWork) {
        // A game without voxel bodies keeps no building damage.
        voxel::StructureEdits none;
        build_world(*seed, *edits, *stats, *clock, structures ? **structures : none, trees ? &**trees : nullptr,
                    works ? &**works : nullptr, notices,
                    commands);
    }
    // Play begins once the sound bank is in, so its first frame can already sound. A game
    // without the audio plugin builds no bank and waits for none.
    if (run >= kFramesBeforeWork && !bank_build) next->set(common::AppState::Playing);
}

void despawn_loading_screen(eng::Query<eng::Entity, eng::With<LoadingUi>> screens, eng::Commands commands) {
    screens.each([&](eng::Entity e) { commands.entity(e).despawn(); });
}

// Set once the memory line is written.
struct MemoryReported {};

// Once, after the first frame of play has sent the new world to the GPU: the set-up's
// scratch goes back to the system (the heap's and what the tables kept past their rows
// from the spawning), and a line says how much memory the game keeps. From then on a large
// block freed in play goes back as well: the set-up's big blocks raised the allocator's own
// bounds for that to tens of MiB, and blocks made and freed in play then stayed resident,
// about 80 MiB more after a few minutes.
void report_memory(eng::World& world) {
    if (world.has_resource<MemoryReported>()) return;
    world.insert_resource(MemoryReported{});
    world.release_unused_memory();
    eng::os::return_free_memory();
    eng::os::return_large_frees(kReturnedInPlay);
    if (const std::optional<eng::os::MemoryUse> use = eng::os::memory_use())
        eng::log_info("[memory] resident {} MiB at the start of play (peak {} MiB)", use->resident >> 20,
                      use->peak >> 20);
}

void trim_heap_now_and_then(eng::Res<eng::RealTime> time, eng::Local<HeapTrim> trim) { trim->tick(time->delta_secs()); }

// What the player pressed while the loading screen was up (the island is made in one long
// frame, and the world is spawned in the next) comes in all at once when play begins: a
// Space, an O and a P mashed in the wait would skip the title, open a page and take a photo
// of it. Play takes over input from the frame after its first one, when the player has seen
// it: until then every key, button and keyboard message is let go of unread. The gamepad's
// bridge presses its keys first, so a button held through the wait is let go of with them.
void hold_input_until_play(eng::Res<eng::State<common::AppState>> state, eng::Local<bool> handed_over,
                           std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                           std::optional<eng::ResMut<eng::ButtonInput<eng::MouseButton>>> buttons,
                           std::optional<eng::ResMut<eng::Messages<eng::KeyboardInput>>> typed,
                           std::optional<eng::ResMut<eng::Messages<eng::MouseWheel>>> wheels,
                           std::optional<eng::ResMut<eng::AccumulatedMouseScroll>> scrolled) {
    if (*handed_over) return;
    if (state->get() == common::AppState::Playing) *handed_over = true;
    if (keys) (*keys)->reset_all();
    if (buttons) (*buttons)->reset_all();
    if (typed) (*typed)->clear();
    if (wheels) (*wheels)->clear();
    if (scrolled) (*scrolled)->delta = glm::vec2(0.0f);
}

}  // namespace

void HeapTrim::tick(float secs) {
    since_ += secs;
    if (since_ < kHeapTrimInterval || trimming()) return;
    since_ = 0.0f;
    job_->start();
}

void LoadingPlugin::build(eng::App& app) const {
    app.add_systems(eng::Startup, eng::systems<spawn_loading_screen>())
        .add_systems(eng::PreUpdate,
                     eng::systems<hold_input_until_play>().after(eng::InputSystems).after<pad::pad_bridge>())
        .add_systems(eng::Update,
                     eng::systems<rotate_tips, loading_driver>().run_if(eng::in_state(common::AppState::Loading)))
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<despawn_loading_screen>())
        .add_systems(eng::Last, eng::systems<report_memory, trim_heap_now_and_then>()
                                    .after(eng::RenderSystems)
                                    .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace loading
