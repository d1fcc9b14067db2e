// The save file: its writer, which builds the whole text before it touches the disk, and
// its reader, which never fails loudly.
#include <algorithm>
#include <span>

#include "difficulty/difficulty.h"
#include "engine/numeric.h"
#include "engine/os.h"
#include "save/save.h"
#include "save/text.h"
#include "trailer_mode/trailer_mode.h"

namespace save {
namespace {

using text::append_double;
using text::append_float;
using text::append_int;
using text::append_uint;

constexpr std::uint32_t kBuildingsVersion = 3;
constexpr std::size_t kTreesPerLine = 64;

void key(std::string& out, std::string_view name) {
    out += name;
    out += ' ';
}

void sep(std::string& out) { out += ' '; }
void end(std::string& out) { out += '\n'; }

template <typename T>
void uints(std::string& out, const T& values) {
    bool first = true;
    for (auto v : values) {
        if (!first) sep(out);
        first = false;
        append_uint(out, v);
    }
}

template <typename T>
void floats(std::string& out, const T& values) {
    bool first = true;
    for (float v : values) {
        if (!first) sep(out);
        first = false;
        append_float(out, v);
    }
}

std::uint8_t flag(std::uint8_t v) { return v != 0 ? 1 : 0; }

void append_progress(std::string& out, const economy::Stats& s, const IndustryValues& industry) {
    key(out, "money"), append_int(out, s.money), end(out);
    key(out, "xp"), append_int(out, s.xp), end(out);
    key(out, "resources"), uints(out, s.resources), end(out);
    key(out, "owned"), uints(out, s.owned), end(out);
    key(out, "upgrades"), append_uint(out, s.upgrade_level);
    for (std::size_t i = 0; i < 4; ++i) sep(out), append_uint(out, flag(s.upgrades[i]));
    sep(out), append_uint(out, s.upgrades[4]), end(out);
    key(out, "industry"), append_uint(out, industry.first), sep(out), append_uint(out, industry.second), sep(out),
        append_uint(out, industry.third), sep(out), append_uint(out, industry.fourth), sep(out),
        append_int(out, industry.fifth), end(out);
    key(out, "features"), uints(out, s.features), sep(out), append_uint(out, flag(s.feature_flags)), end(out);
    key(out, "gnomes"), append_uint(out, s.gnomes), end(out);
    key(out, "trophies"), text::append_u128(out, s.trophies[0]), end(out);
    key(out, "trophies_hi"), text::append_u128(out, s.trophies[1]), end(out);
    key(out, "catchphrases"), uints(out, s.catchphrases), end(out);
    key(out, "bestcombo"), append_uint(out, s.bestcombo), end(out);
}

void append_person(std::string& out, const economy::Stats& s) {
    key(out, "wardrobe"), uints(out, std::array<std::uint32_t, 4>{s.owned_hats, s.hat, s.owned_paints, s.paint}),
        end(out);
    key(out, "look"),
        uints(out, std::array<std::uint32_t, 9>{s.skin, s.shirt, s.trousers, flag(s.hi_vis), s.glasses, s.face, s.back,
                                                s.owned_glasses, s.owned_back}),
        end(out);
    key(out, "carstyle"),
        uints(out, std::array<std::uint32_t, 4>{s.underglow, s.horn, s.owned_underglows, s.owned_horns}), end(out);
    key(out, "stunts"), append_uint(out, s.stunts), end(out);
    key(out, "pet"), append_uint(out, s.pet ? 1 : 0), end(out);
    key(out, "soccer"), append_uint(out, s.soccer), end(out);
    key(out, "bowling"), append_uint(out, s.bowling), end(out);
    key(out, "sights"), append_uint(out, s.sights), end(out);
    const economy::PersonalRecords& r = s.personal_records;
    key(out, "records"), append_uint(out, r.cannon_shots), sep(out), append_uint(out, r.bounties), sep(out),
        append_float(out, r.flop_height), sep(out), append_uint(out, r.fourth), sep(out), append_uint(out, r.fifth),
        end(out);
    key(out, "postcards"), append_uint(out, s.postcards), end(out);
    key(out, "races"), floats(out, s.races), end(out);
    for (const auto& [kind, levels] : s.tuning) {
        if (std::all_of(levels.begin(), levels.end(), [](std::uint8_t l) { return l == 0; })) continue;
        key(out, "tuning"), append_uint(out, kind), sep(out), uints(out, levels), end(out);
    }
}

void append_daily(std::string& out, const economy::DailyChallenge& d) {
    key(out, "daily"), append_uint(out, d.day), sep(out), append_uint(out, d.row), sep(out),
        append_double(out, d.baseline), sep(out), append_uint(out, d.done ? 1 : 0), sep(out), append_uint(out, d.streak),
        sep(out), append_uint(out, d.last_done), end(out);
}

void append_places(std::string& out, const SaveState& state, const std::vector<double>& crater_values) {
    key(out, "time"), append_float(out, state.time), end(out);
    key(out, "calendar"), append_uint(out, state.calendar), end(out);
    if (state.player) {
        const glm::vec3 p = *state.player;
        key(out, "player"), floats(out, std::array<float, 3>{p.x, p.y, p.z}), end(out);
    }
    if (state.craters) {
        for (std::size_t i = 0; i < state.craters->size(); ++i) {
            const terrain::Crater& c = (*state.craters)[i];
            key(out, "crater");
            floats(out, std::array<float, 5>{c.centre.x, c.centre.y, c.centre.z, c.radius, c.depth});
            if (i < crater_values.size()) sep(out), append_double(out, crater_values[i]);
            end(out);
        }
    }
}

void append_edits(std::string& out, const SaveState& state) {
    for (std::size_t i = 0; i < state.removed_trees.size(); i += kTreesPerLine) {
        const std::size_t n = std::min(kTreesPerLine, state.removed_trees.size() - i);
        key(out, "trees"), uints(out, std::span(state.removed_trees).subspan(i, n)), end(out);
    }
    for (const Building& b : state.damaged) {
        if (b.damage.empty()) continue;
        key(out, "building"), append_uint(out, b.structure), sep(out), uints(out, b.damage), end(out);
    }
    for (const Placed& p : state.placed) {
        key(out, "placed"), append_uint(out, p.kind), sep(out),
            floats(out, std::array<float, 4>{p.position.x, p.position.y, p.position.z, p.extra}), end(out);
    }
}

}  // namespace

std::vector<Building> damaged_structures(const voxel::StructureEdits& edits) {
    std::vector<Building> out;
    for (const auto& [structure, removed] : edits.structures)
        if (!removed.empty()) out.push_back(Building{structure, removed});
    return out;
}

std::string save_text(const SaveState& state) {
    static const economy::Stats kFresh;
    const economy::Stats& s = state.stats ? *state.stats : kFresh;
    Context& ctx = context();
    std::string out;
    out.reserve(64 * 1024);
    out += "QUILLMOOR_SAVE 1\n";
    key(out, "seed"), append_uint(out, state.seed), end(out);
    key(out, "gen"), append_uint(out, state.gen), end(out);
    key(out, "buildings_version"), append_uint(out, kBuildingsVersion), end(out);
    append_progress(out, s, state.industry);
    key(out, "saved_at"), append_uint(out, unix_now()), end(out);
    key(out, "name"), out += ctx.current_world().display_name, end(out);
    const std::uint8_t level = difficulty::level();
    key(out, "difficulty"), append_uint(out, level <= 2 ? level : 1), end(out);
    append_person(out, s);
    out += ctx.settings_line.copy();
    out += ctx.exploration.copy();
    out += ctx.houses.copy();
    append_daily(out, s.daily);
    append_counters(out, s);
    append_places(out, state, ctx.crater_values.copy());
    out += ctx.mending.copy();
    append_edits(out, state);
    return out;
}

eng::Expected<void> write_save_text(std::string_view bytes) {
    Context& ctx = context();
    if (ctx.saving_disabled.load())
        return eng::make_error("this run keeps its hands off the world file: it could not be read or moved aside");
    // Filming bends the world for the camera (every feature on, the clock stopped): none of
    // that may reach the player's island.
    if (trailer::trailer_mode()) return eng::make_error("the trailer is filming: the world file is left as it was");
    if (auto made = eng::os::create_dirs(ctx.saves_dir); !made) return made;
    const std::filesystem::path& path = ctx.current_world().path;
    // Only the run's first save keeps a backup, so it holds the world as the run found it.
    if (!ctx.first_save_done.exchange(true) && std::filesystem::is_regular_file(path)) {
        std::filesystem::path bak = path;
        bak += ".bak";
        (void)eng::os::copy_file(path, bak);
    }
    return eng::os::write_file_atomic(path, bytes);
}

eng::Expected<void> write_save(const SaveState& state) { return write_save_text(save_text(state)); }

namespace {

// The values after a line's key.
struct Values {
    const std::vector<std::string_view>& tokens;

    std::size_t size() const { return tokens.size() - 1; }
    // Value i counts from 1, as the key is value 0.
    std::string_view at(std::size_t i) const { return i < tokens.size() ? tokens[i] : std::string_view(); }
    std::uint32_t u32(std::size_t i) const { return text::read_u32(at(i)).value_or(0); }
    std::uint64_t u64(std::size_t i) const { return text::read_u64(at(i)).value_or(0); }
    std::int64_t s64(std::size_t i) const { return text::read_s64(at(i)).value_or(0); }
    float f32(std::size_t i) const { return text::read_f32(at(i)).value_or(0.0f); }
    double f64(std::size_t i) const { return text::read_f64(at(i)).value_or(0.0); }
    bool flag(std::size_t i) const { return text::read_u32(at(i)) == std::optional<std::uint32_t>(1); }
    std::uint8_t level(std::size_t i) const { return std::min<std::uint8_t>(text::read_u8(at(i)).value_or(0), 3); }

    std::vector<std::uint32_t> all_u32(std::size_t from = 1) const {
        std::vector<std::uint32_t> out;
        for (std::size_t i = from; i < tokens.size(); ++i)
            if (auto v = text::read_u32(tokens[i])) out.push_back(*v);
        return out;
    }
    template <std::size_t N>
    std::array<float, N> f32s(std::size_t from) const {
        std::array<float, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = f32(from + i);
        return out;
    }
};

// The repeated lines, most frequent first.
bool read_repeated(std::string_view k, const Values& v, SaveData& d) {
    if (k == "counter") {
        if (v.size() >= 2)
            if (auto value = text::read_f64(v.at(2))) d.counters.emplace_back(std::string(v.at(1)), *value);
    } else if (k == "trees") {
        for (std::size_t i = 1; i <= v.size(); ++i)
            if (auto t = text::read_u32(v.at(i))) d.trees.push_back(*t);
    } else if (k == "crater") {
        const auto c = v.f32s<5>(1);
        d.craters.push_back(terrain::Crater{{c[0], c[1], c[2]}, c[3], c[4]});
        d.crater_extras.push_back(text::read_f64(v.at(6)).value_or(-1.0));
    } else if (k == "building") {
        d.buildings.push_back(Building{v.u32(1), v.all_u32(2)});
    } else if (k == "placed") {
        const auto p = v.f32s<4>(2);
        d.placed.push_back(Placed{v.u32(1), {p[0], p[1], p[2]}, p[3]});
    } else if (k == "patch") {
        d.patches.push_back(v.f32s<4>(1));
    } else if (k == "house") {
        d.houses.push_back(House{v.u32(1), v.f32s<4>(2)});
    } else if (k == "tuning") {
        if (auto kind = text::read_u32(v.at(1)))
            d.tuning.push_back(Tuning{*kind, {v.level(2), v.level(3), v.level(4), v.level(5)}});
    } else {
        return false;
    }
    return true;
}

void read_scalar(std::string_view k, const Values& v, SaveData& d) {
    if (k == "seed") d.seed = text::read_u64(v.at(1));
    else if (k == "saved_at") d.saved_at = v.u64(1);
    else if (k == "gnomes") d.gnomes = v.u64(1);
    else if (k == "stunts") d.stunts = v.u64(1);
    else if (k == "visited") d.visited = v.u64(1);
    else if (k == "secrets") d.secrets = v.u64(1);
    else if (k == "sightings") d.sightings = v.u64(1);
    else if (k == "gen") d.gen = v.u32(1);
    else if (k == "buildings_version") d.buildings_version = v.u32(1);
    else if (k == "bestcombo") d.bestcombo = v.u32(1);
    else if (k == "soccer") d.soccer = v.u32(1);
    else if (k == "bowling") d.bowling = v.u32(1);
    else if (k == "sights") d.sights = v.u32(1);
    else if (k == "postcards") d.postcards = v.u32(1);
    else if (k == "calendar") d.calendar = v.u32(1);
    else if (k == "money") d.money = v.s64(1);
    else if (k == "xp") d.xp = v.s64(1);
    else if (k == "trophies") d.trophies = text::read_u128(v.at(1)).value_or(0);
    else if (k == "trophies_hi") d.trophies_hi = text::read_u128(v.at(1)).value_or(0);
    else if (k == "time") d.time = v.f32(1);
    else if (k == "difficulty") d.difficulty = text::read_u8(v.at(1));
    else if (k == "pet") d.pet = v.flag(1);
    else if (k == "resources") {
        for (std::size_t i = 0; i < 6; ++i) d.resources[i] = v.u32(i + 1);
    } else if (k == "owned") d.owned = v.all_u32();
    else if (k == "catchphrases") d.catchphrases = v.all_u32();
    else if (k == "races") {
        d.races.clear();
        for (std::size_t i = 1; i <= v.size(); ++i)
            if (auto r = text::read_f32(v.at(i))) d.races.push_back(*r);
    } else if (k == "upgrades") {
        d.upgrades.level = v.u32(1);
        for (std::size_t i = 0; i < 4; ++i) d.upgrades.owned[i] = v.flag(i + 2);
        d.upgrades.switched_off = static_cast<std::uint8_t>(v.u32(6));
    } else if (k == "industry") {
        d.industry = IndustryValues{v.u32(1), v.flag(2), v.flag(3), v.u64(4), v.s64(5)};
    } else if (k == "features") {
        d.features = Features{v.u32(1), v.u32(2), v.flag(3)};
    } else if (k == "wardrobe") {
        // The two choices are bytes; the owned sets whole words.
        d.wardrobe = std::array<std::uint32_t, 4>{v.u32(1), static_cast<std::uint8_t>(v.u32(2)), v.u32(3),
                                                  static_cast<std::uint8_t>(v.u32(4))};
    } else if (k == "look") {
        std::array<std::uint32_t, 9> look{};
        for (std::size_t i = 0; i < look.size(); ++i) look[i] = v.u32(i + 1);
        d.look = look;
    } else if (k == "carstyle") {
        d.carstyle = std::array<std::uint32_t, 4>{v.u32(1), v.u32(2), v.u32(3), v.u32(4)};
    } else if (k == "records") {
        d.records = economy::PersonalRecords{v.u32(1), v.u32(2), v.f32(3), v.u32(4), v.u32(5)};
    } else if (k == "player") {
        const auto p = v.f32s<3>(1);
        d.player = glm::vec3(p[0], p[1], p[2]);
    } else if (k == "daily") {
        d.daily = economy::DailyChallenge{eng::saturating_cast<std::uint64_t>(v.f64(1)), eng::saturating_cast<std::uint32_t>(v.f64(2)),
                        v.f64(3), v.f64(4) != 0.0, eng::saturating_cast<std::uint32_t>(v.f64(5)),
                        eng::saturating_cast<std::uint64_t>(v.f64(6))};
    } else if (k == "settings") {
        d.settings = std::vector<std::string>(v.tokens.begin() + 1, v.tokens.end());
    } else if (k == "explored") {
        if (v.size() == 0) d.explored.reset();
        else d.explored = std::string(v.at(1));
    }
}

}  // namespace

std::optional<SaveData> parse_save_text(std::string_view bytes) {
    if (!text::valid_utf8(bytes) || bytes.empty()) return std::nullopt;
    std::string_view rest = bytes;
    if (!text::next_line(rest).starts_with("QUILLMOOR_SAVE")) return std::nullopt;
    SaveData d;
    std::vector<std::string_view> tokens;
    while (!rest.empty()) {
        text::split_tokens(text::next_line(rest), tokens);
        if (tokens.empty()) continue;
        const Values values{tokens};
        if (!read_repeated(tokens[0], values, d)) read_scalar(tokens[0], values, d);
    }
    return d;
}

SaveHealth check_save_text(std::string_view bytes) {
    const std::optional<SaveData> d = parse_save_text(bytes);
    if (!d) return SaveHealth::Unreadable;
    // Every line the game writes ends in a line feed: a file without one was cut.
    if (!bytes.ends_with('\n')) return SaveHealth::Partial;
    bool header_only = true, has_difficulty = false, has_calendar = false;
    std::string_view rest = bytes;
    (void)text::next_line(rest);
    std::vector<std::string_view> tokens;
    while (!rest.empty()) {
        text::split_tokens(text::next_line(rest), tokens);
        if (tokens.empty()) continue;
        const std::string_view k = tokens[0];
        has_difficulty = has_difficulty || k == "difficulty";
        has_calendar = has_calendar || k == "calendar";
        if (k != "seed" && k != "gen" && k != "name" && k != "difficulty" && k != "settings") header_only = false;
    }
    // A new world's file ends with its difficulty and settings; of the lines every full save
    // has, the calendar comes last.
    if (!has_difficulty || (!header_only && !has_calendar)) return SaveHealth::Partial;
    return d->seed ? SaveHealth::Whole : SaveHealth::NoSeed;
}

std::optional<SaveData> parse_save() {
    const eng::Expected<std::string> bytes = eng::os::read_file(current_world().path);
    if (!bytes) return std::nullopt;
    return parse_save_text(*bytes);
}

}  // namespace save
