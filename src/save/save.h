#pragma once
// The player's world between runs: one text file per world, read before the island is
// generated from its seed and applied after, written on request, every minute, on closing
// and before a world switch. What other modules keep in the file they hand over as text
// in the slots of the one process-wide context.
#include <glm/glm.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "economy/economy.h"
#include "engine/app.h"
#include "engine/expected.h"
#include "engine/transform.h"
#include "engine/os.h"
#include "industry_state/industry_state.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "save_slot/save_slot.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace save {

using u128 = unsigned __int128;

// A text that one module rewrites whole and the save writer copies whole, behind a lock.
class TextSlot {
public:
    void publish(std::string text);
    // Publishes `text` and hands back the text it replaces, so a writer rewriting it now and
    // then reuses its room.
    void exchange(std::string& text);
    // Room for a text of `bytes`, so the first text handed back by `exchange` holds the next.
    void reserve(std::size_t bytes);
    std::string copy() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The mending crews' value per crater index, behind its own lock.
class CraterValues {
public:
    void publish(std::vector<double> values);
    std::vector<double> copy() const;

private:
    mutable std::mutex mutex_;
    std::vector<double> values_;
};

// The world this run plays: fixed on first use.
struct CurrentWorld {
    std::filesystem::path path;  // the saves folder / the file name
    std::string display_name;
};

// The process-wide state of saving; tests make it fresh for a folder of their own.
struct Context {
    explicit Context(std::filesystem::path dir = "saves") : saves_dir(std::move(dir)) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    std::filesystem::path saves_dir;
    // The settings line and its "\n"; empty until the settings writer first publishes.
    TextSlot settings_line;
    TextSlot exploration;  // "explored", "visited", "secrets" and "sightings" lines
    TextSlot houses;       // one "house" line per built house
    TextSlot mending;      // one "patch" line per asphalt patch
    CraterValues crater_values;
    // Set by the first save of the run that got as far as the backup.
    std::atomic<bool> first_save_done{false};
    // An unreadable world that could not be moved aside: this run must not overwrite it.
    std::atomic<bool> saving_disabled{false};

    // From the pointer file, read once.
    const CurrentWorld& current_world();

private:
    std::once_flag current_once_;
    CurrentWorld current_;
};

Context& context();
// A fresh context for `saves_dir`; references to the old one are gone after this.
Context& reset_context(std::filesystem::path saves_dir);

struct Upgrades {
    std::uint32_t level = 0;  // Punch Power
    // Super Jump, Alien Engine, Rocket Boost, Auto-Repair.
    std::array<bool, 4> owned{};
    std::uint8_t switched_off = 0;
    bool operator==(const Upgrades&) const = default;
};

struct IndustryValues {
    std::uint32_t first = 0;
    bool second = false;
    bool third = false;
    std::uint64_t fourth = 0;
    std::int64_t fifth = 0;
    bool operator==(const IndustryValues&) const = default;
};

struct Features {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool flag = false;
    bool operator==(const Features&) const = default;
};



struct Tuning {
    std::uint32_t kind = 0;
    std::array<std::uint8_t, 4> levels{};  // engine, tyres, brakes, nitro: 0..3
};

struct House {
    std::uint32_t id = 0;
    std::array<float, 4> values{};
};


struct Building {
    std::uint32_t structure = 0;
    std::vector<std::uint32_t> damage;
};

struct Placed {
    std::uint32_t kind = 0;
    glm::vec3 position{0.0f};
    float extra = 0.0f;  // the fourth number kept with the item
};

// One world's save file as read; a key missing from the file leaves its default.
struct SaveData {
    std::optional<std::uint64_t> seed;  // none without a readable seed line
    std::uint32_t gen = 0;
    std::uint32_t buildings_version = 0;
    std::int64_t money = 0;
    std::int64_t xp = 0;
    std::array<std::uint32_t, 6> resources{};
    std::vector<std::uint32_t> owned;
    Upgrades upgrades;
    IndustryValues industry;
    std::optional<Features> features;
    std::uint64_t gnomes = 0;
    std::uint64_t stunts = 0;
    u128 trophies = 0;
    u128 trophies_hi = 0;
    std::vector<std::uint32_t> catchphrases;
    std::uint32_t bestcombo = 0;
    std::uint32_t soccer = 0;
    std::uint32_t bowling = 0;
    std::uint32_t sights = 0;
    std::uint32_t postcards = 0;
    std::uint32_t calendar = 0;
    std::uint64_t saved_at = 0;
    std::uint64_t visited = 0;
    std::uint64_t secrets = 0;
    std::uint64_t sightings = 0;
    std::optional<std::uint8_t> difficulty;
    std::optional<std::array<std::uint32_t, 4>> wardrobe;
    std::optional<std::array<std::uint32_t, 9>> look;
    std::optional<std::array<std::uint32_t, 4>> carstyle;
    bool pet = false;
    economy::PersonalRecords records;
    std::vector<float> races;
    std::vector<Tuning> tuning;
    // The settings line's values after the key.
    std::optional<std::vector<std::string>> settings;
    std::optional<std::string> explored;
    std::vector<House> houses;
    std::optional<economy::DailyChallenge> daily;
    std::vector<std::pair<std::string, double>> counters;
    float time = 0.0f;
    std::optional<glm::vec3> player;
    std::vector<terrain::Crater> craters;
    std::vector<double> crater_extras;  // one per crater; -1 where the line had none
    std::vector<std::array<float, 4>> patches;
    std::vector<std::uint32_t> trees;
    std::vector<Building> buildings;
    std::vector<Placed> placed;
};

// Whether this world was played: every save of a game in play keeps when it was written and
// where the player stood, while one made on the worlds page holds only its seed, name,
// difficulty and settings.
inline bool played_before(const SaveData& save) { return save.saved_at != 0 || save.player.has_value(); }

// The save read during loading, for the rest of the run; only present when one was read.
struct LoadedSave {
    SaveData save;
    bool towns_rebuilt = false;
    bool welcomed = false;
};

// ---- One game per saves folder ----

// The lock file in the saves folder; its content is the holder's process id.
inline constexpr std::string_view kLockFile = "quillmoor.lock";

struct FolderClaim {
    // Held for the life of the process; none when the folder could not be locked at all
    // (read-only, say), and the game then runs unguarded.
    std::optional<eng::os::FileLock> lock;
    bool busy = false;  // another game holds the folder
};

// Locks the saves folder for this process. The new process of a world switch finds its
// parent still holding it and waits up to `patience` for it to let go; any other holder
// makes the folder busy at once. A busy claim has touched nothing in the folder.
FolderClaim claim_saves_folder(const std::filesystem::path& dir, std::chrono::milliseconds patience);

// ---- Worlds ----

// Whole seconds since 1970 from the system clock; 0 before 1970.
std::uint64_t unix_now();
const CurrentWorld& current_world();
// Ends in ".sav", at least 4 and under 80 bytes, no "/", "\\" or "..".
bool is_valid_slot_name(std::string_view name);

// A world's row (SaveSlot) from its header.
std::optional<SaveSlot> read_save_header(const std::filesystem::path& path);
std::optional<SaveSlot> read_slot_header(std::string_view file_name);
// The current world first, then the newest saves.
std::vector<SaveSlot> list_slots();
// A new world's file holding only its header and the current world's settings line; its
// file name, or none when it could not be written. Never replaces a world.
std::optional<std::string> create_world_file(std::size_t world_count, std::uint8_t difficulty);
// Moves a world and its backup into the deleted folder; never the current world.
bool delete_slot(std::string_view file_name);

// ---- The file ----

// What the writer takes from the running game.
struct SaveState {
    std::uint64_t seed = 0;
    std::uint32_t gen = 0;
    const economy::Stats* stats = nullptr;
    IndustryValues industry;
    float time = 0.0f;  // the sky's day clock
    std::uint32_t calendar = 0;
    std::optional<glm::vec3> player;
    const std::vector<terrain::Crater>* craters = nullptr;
    std::vector<std::uint32_t> removed_trees;
    std::vector<Building> damaged;
    std::vector<Placed> placed;
};

// The whole save text, slots and crater values included.
std::string save_text(const SaveState& state);
// Writes the current world's file through its ".tmp" sibling; the run's first save keeps
// the old file as ".bak". The error of the folder, the write or the rename.
eng::Expected<void> write_save(const SaveState& state);
// Writes an already built text the same way.
eng::Expected<void> write_save_text(std::string_view text);

std::optional<SaveData> parse_save_text(std::string_view text);
// The current world's file, or none when it is missing, unreadable or no save.
std::optional<SaveData> parse_save();

// ---- Loading ----

// What a save file's text is worth to the loader.
enum class SaveHealth {
    Whole,
    Unreadable,  // not a save at all
    Partial,     // cut short: it would load only in part
    NoSeed,      // whole, but its island's seed does not read
};
SaveHealth check_save_text(std::string_view text);

// Before loading: a world file that is damaged is kept aside byte for byte (and never
// becomes the backup), and a whole backup takes its place; without one, a file whose seed
// alone is lost still brings its progress into a new island, anything else leaves a fresh
// one. The notice for the player, or none when the file was whole or missing. When the
// damaged file cannot be kept, this run saves nothing.
std::optional<std::string> recover_world();

// Applies the current world's save to the freshly generated island and the progress
// resources (the building damage goes to `structures.pending`, for the town build); none,
// touching nothing, without a save.
std::optional<LoadedSave> apply_loaded_save(worldgen::IslandLayout& world, terrain::TerrainEdits& edits,
                                            economy::Stats& stats, sky::TimeOfDay& clock,
                                            voxel::StructureEdits& structures);

// The industry line's five values, and back: a Miner Efficiency above the top level loads as the
// top one, with a warning (the miners' period would shrink toward a unit a frame).
IndustryValues industry_values(const industry::Industry& works);
void apply_industry(const IndustryValues& saved, industry::Industry& works);

// The damaged structures for the writer: those with removed cells, by structure number.
std::vector<Building> damaged_structures(const voxel::StructureEdits& edits);

// Copies the saved counters into `stats` by name, each converted to its field's type.
void apply_counters(const std::vector<std::pair<std::string, double>>& counters, economy::Stats& stats);
void append_counters(std::string& out, const economy::Stats& stats);

// Where a player saved at the wheel comes back on foot, since vehicles are not saved: beside
// the driver's door, or else another side of the vehicle that no building stands on, else
// where the vehicle stood; at the height of a body standing on the ground there.
glm::vec3 stand_beside_vehicle(const worldgen::IslandLayout& world, const eng::GlobalTransform& vehicle,
                               glm::vec3 half_extents, glm::vec3 seat);

// Where the welcome back puts the player: at least 1.7 m over the ground (or the sea),
// and half a metre above the saved height.
float restored_height(float saved_y, float floor_height);

// The placed items' lines for the writer: kind, point and yaw of each, in placing order.
std::vector<Placed> placed_lines(const props::PlacedItems& items);
// The quiet requests that put the saved items back. A line naming no item, or with a number
// that is not finite, builds nothing; one warning tells how many were left out.
std::vector<items::PlaceItem> replay_placed(const std::vector<Placed>& saved);

// Asks for the game to move to another world; a file name inside the saves folder.
struct SwitchWorld {
    std::string file_name;
};

// How a save asked for with `menu::SaveRequest` went: one for each frame's requests.
struct SaveOutcome {
    bool saved = false;
    std::string reason;  // why not, when not saved
};

// How a world switch starts the game anew; tests start nothing.
struct Relaunch {
    std::function<eng::Expected<void>()> start;
};

struct SavePlugin {
    void build(eng::App& app) const;
};

}  // namespace save
