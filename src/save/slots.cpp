// The worlds: the pointer to the current one, their headers, new and deleted worlds.
#include <algorithm>
#include <chrono>

#include "difficulty/difficulty.h"
#include "engine/os.h"
#include "save/save.h"
#include "save/text.h"

namespace save {
namespace {

constexpr std::string_view kDefaultFile = "quillmoor.sav";
constexpr std::string_view kFirstIslandName = "The First Island";
constexpr std::string_view kPointerFile = "current_world.txt";
constexpr std::string_view kMagic = "QUILLMOOR_SAVE";
constexpr std::uint32_t kNewWorldGeneration = 2;

std::string file_name_of(const std::filesystem::path& path) { return path.filename().string(); }

std::string default_display_name(std::string_view file_name) {
    if (file_name == kDefaultFile) return std::string(kFirstIslandName);
    std::string_view stem = file_name;
    while (stem.ends_with(".sav")) stem.remove_suffix(4);
    std::string out(stem);
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

std::string first_settings_line(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view line = text::next_line(rest);
        if (line.starts_with("settings ")) return std::string(line);
    }
    return {};
}

}  // namespace

std::uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

bool is_valid_slot_name(std::string_view name) {
    return name.size() >= 4 && name.size() < 80 && name.ends_with(".sav") &&
           name.find_first_of("/\\") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

const CurrentWorld& Context::current_world() {
    std::call_once(current_once_, [this] {
        std::string file(kDefaultFile);
        if (auto pointer = eng::os::read_file(saves_dir / kPointerFile)) {
            const std::string_view name = text::trim(*pointer);
            if (is_valid_slot_name(name)) file = std::string(name);
        }
        current_.path = saves_dir / file;
        const std::optional<SaveSlot> header = read_save_header(current_.path);
        current_.display_name = header ? header->display_name : std::string(kFirstIslandName);
    });
    return current_;
}

const CurrentWorld& current_world() { return context().current_world(); }

std::optional<SaveSlot> read_save_header(const std::filesystem::path& path) {
    const eng::Expected<std::string> bytes = eng::os::read_file(path);
    if (!bytes || !text::valid_utf8(*bytes) || !bytes->starts_with(kMagic)) return std::nullopt;
    SaveSlot slot;
    slot.file_name = file_name_of(path);
    if (slot.file_name.empty()) return std::nullopt;
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const std::string_view line = text::next_line(rest);
        const std::size_t space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        const std::string_view raw = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        const std::string_view value = text::trim(raw);
        if (key == "seed") slot.seed = text::read_u64(value).value_or(0);
        else if (key == "name") slot.display_name = std::string(value);
        else if (key == "money") slot.money = text::read_s64(value).value_or(0);
        else if (key == "saved_at") slot.saved_at = text::read_u64(value).value_or(0);
        else if (key == "difficulty") slot.difficulty = text::read_u8(value).value_or(1);
        else if (key == "counter" && raw.starts_with("playtime "))
            slot.play_time = text::read_f32(text::trim(raw.substr(9))).value_or(0.0f);
    }
    if (slot.display_name.empty()) slot.display_name = default_display_name(slot.file_name);
    return slot;
}

std::optional<SaveSlot> read_slot_header(std::string_view file_name) {
    return read_save_header(context().saves_dir / file_name);
}

std::vector<SaveSlot> list_slots() {
    Context& ctx = context();
    std::vector<SaveSlot> rows;
    if (auto entries = eng::os::list_dir(ctx.saves_dir)) {
        for (const eng::os::DirEntry& entry : *entries) {
            if (!is_valid_slot_name(entry.name)) continue;
            if (std::optional<SaveSlot> slot = read_slot_header(entry.name)) rows.push_back(std::move(*slot));
        }
    }
    const CurrentWorld& current = ctx.current_world();
    const std::string current_file = file_name_of(current.path);
    bool found = false;
    for (SaveSlot& row : rows) {
        row.is_current = row.file_name == current_file;
        found = found || row.is_current;
    }
    if (!found) {
        SaveSlot row;
        row.file_name = current_file;
        row.display_name = current.display_name;
        row.is_current = true;
        const std::uint8_t level = difficulty::level();
        row.difficulty = level == 0 || level == 2 ? level : 1;
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SaveSlot& a, const SaveSlot& b) {
        if (a.is_current != b.is_current) return a.is_current;
        return a.saved_at > b.saved_at;
    });
    return rows;
}

std::optional<std::string> create_world_file(std::size_t world_count, std::uint8_t difficulty) {
    Context& ctx = context();
    const std::uint64_t seed = ((unix_now() ^ 0x9e3779b9ull) % 1'000'000) + 1;
    std::string settings;
    if (auto current = eng::os::read_file(ctx.current_world().path)) settings = first_settings_line(*current);

    std::string out(kMagic);
    out += " 1\nseed ";
    text::append_uint(out, seed);
    out += "\ngen ";
    text::append_uint(out, kNewWorldGeneration);
    out += "\nname Island ";
    text::append_uint(out, world_count + 1);
    out += "\ndifficulty ";
    text::append_uint(out, std::min<std::uint8_t>(difficulty, 2));
    out += '\n';
    if (!settings.empty()) out += settings + '\n';

    if (!eng::os::create_dirs(ctx.saves_dir)) return std::nullopt;
    // Two worlds made in one second (or any before 1970) would share a name: the later
    // one takes the next free second rather than replace the other.
    for (std::uint64_t stamp = unix_now();; ++stamp) {
        const std::string name = "world_" + std::to_string(stamp) + ".sav";
        const eng::Expected<bool> written = eng::os::write_file_new(ctx.saves_dir / name, out);
        if (!written) return std::nullopt;
        if (*written) return name;
    }
}

bool delete_slot(std::string_view file_name) {
    if (!is_valid_slot_name(file_name)) return false;
    Context& ctx = context();
    const std::filesystem::path from = ctx.saves_dir / file_name;
    if (from == ctx.current_world().path) return false;
    const std::filesystem::path deleted = ctx.saves_dir / "deleted";
    (void)eng::os::create_dirs(deleted);
    const bool moved = eng::os::rename_path(from, deleted / file_name).ok();
    std::filesystem::path bak = from;
    bak += ".bak";
    std::filesystem::path bak_to = deleted / file_name;
    bak_to += ".bak";
    (void)eng::os::rename_path(bak, bak_to);
    return moved;
}

}  // namespace save
