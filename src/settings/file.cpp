// The settings line: reading its values, writing it, and the file that keeps it.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/os.h"
#include "engine/unicode.h"
#include "settings/systems.h"
#include "trailer_mode/trailer_mode.h"

namespace settings {
namespace {

constexpr std::string_view kKey = "settings ";
constexpr std::size_t kValueCount = 21;

// Whether a number too big or too small for a float is too big (else it is too small).
bool beyond_float_is_huge(std::string_view token) {
    double wide = 0.0;
    if (std::from_chars(token.data(), token.data() + token.size(), wide, std::chars_format::general).ec ==
        std::errc{})
        return std::abs(wide) >= 1.0;
    // Beyond a double too: the exponent's sign, or without one, digits before the point.
    const std::size_t e = token.find_first_of("eE");
    if (e != std::string_view::npos) return token.substr(e + 1).find('-') == std::string_view::npos;
    return token.find_first_not_of("-0.") < token.find('.');
}

// One value token as a 32-bit float, or none when it is not a number.
std::optional<float> read_float(std::string_view token) {
    // from_chars takes a "-" but no "+".
    if (token.starts_with('+')) {
        token.remove_prefix(1);
        if (token.starts_with('+') || token.starts_with('-')) return std::nullopt;
    }
    if (token.empty()) return std::nullopt;
    const char* const end = token.data() + token.size();
    float value = 0.0f;
    const auto [stop, ec] = std::from_chars(token.data(), end, value, std::chars_format::general);
    if (stop != end) return std::nullopt;
    if (ec == std::errc{}) return value;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    const float magnitude = beyond_float_is_huge(token) ? std::numeric_limits<float>::infinity() : 0.0f;
    return token.starts_with('-') ? -magnitude : magnitude;
}

float ranged(std::optional<float> v, float lo, float hi, float fallback) {
    if (!v || std::isnan(*v)) return fallback;
    return std::clamp(*v, lo, hi);
}

bool flag(std::optional<float> v, bool fallback) { return v ? *v != 0.0f : fallback; }

std::uint8_t level(std::optional<float> v, std::uint8_t fallback, std::uint8_t highest) {
    return v ? std::min(eng::saturating_cast<std::uint8_t>(*v), highest) : fallback;
}

template <std::integral I>
I whole(std::optional<float> v) {
    return v ? eng::saturating_cast<I>(*v) : I{0};
}

char digit(bool b) { return b ? '1' : '0'; }

// The game writes only numbers. A line with anything else among its values is garbage (a
// foreign or mangled file), whose numbers would land in the wrong places, so none is taken.
bool readable(std::span<const std::string_view> tokens) {
    for (std::size_t i = 0; i < kValueCount && i < tokens.size(); ++i) {
        const std::optional<float> v = read_float(tokens[i]);
        if (!v || std::isnan(*v)) return false;
    }
    return true;
}

// What becomes of the settings is told once it is known: a world's save may still bring its own.
void warn_unreadable(std::string_view where) { eng::log_warn("[settings] The settings in {} could not be read", where); }

}  // namespace

save::TextSlot& current_line() { return save::context().settings_line; }

std::filesystem::path settings_path() { return save::context().saves_dir / "settings.cfg"; }

void apply_values(std::span<const std::string_view> tokens, Settings& s, audio::AudioSettings& a) {
    const Settings d;
    const audio::AudioSettings ad;
    std::optional<float> v[kValueCount];
    for (std::size_t i = 0; i < kValueCount && i < tokens.size(); ++i) v[i] = read_float(tokens[i]);

    s.mouse_sensitivity = ranged(v[0], 0.2f, 3.0f, d.mouse_sensitivity);
    s.field_of_view = ranged(v[1], 55.0f, 110.0f, d.field_of_view);
    s.screen_shake = ranged(v[2], 0.0f, 1.0f, d.screen_shake);
    s.reduced_motion = flag(v[3], d.reduced_motion);
    s.invert_mouse_y = flag(v[4], d.invert_mouse_y);
    s.show_fps = flag(v[5], d.show_fps);
    a.master_volume = ranged(v[6], 0.0f, 1.0f, ad.master_volume);
    a.music_volume = ranged(v[7], 0.0f, 1.0f, ad.music_volume);
    a.effects_volume = ranged(v[8], 0.0f, 1.0f, ad.effects_volume);
    a.radio_on = flag(v[9], ad.radio_on);
    s.guide_arrow = flag(v[10], d.guide_arrow);
    a.radio_station = std::min<std::uint64_t>(whole<std::uint64_t>(v[11]), 4);
    s.graphics = level(v[12], d.graphics, 3);
    s.traffic = level(v[13], d.traffic, 2);
    s.notice_seen = whole<std::uint32_t>(v[14]);
    s.island_memory = level(v[15], d.island_memory, 2);
    s.reserved = flag(v[16], d.reserved);
    s.seasons = flag(v[17], d.seasons);
    s.look = static_cast<std::uint8_t>(whole<std::uint64_t>(v[18]) % 6);
    s.skipped_version = whole<std::uint32_t>(v[19]);
    s.ask_for_updates = flag(v[20], d.ask_for_updates);
}

std::string format_float(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Fixed notation without a precision is the shortest text that reads back the same.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, ec == std::errc{} ? end : buffer);
}

std::string format_line(const Settings& s, const audio::AudioSettings& a) {
    return fmt::format("settings {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}",
                       format_float(s.mouse_sensitivity), format_float(s.field_of_view),
                       format_float(s.screen_shake), digit(s.reduced_motion), digit(s.invert_mouse_y),
                       digit(s.show_fps), format_float(a.master_volume), format_float(a.music_volume),
                       format_float(a.effects_volume), digit(a.radio_on), digit(s.guide_arrow), a.radio_station,
                       s.graphics, s.traffic, s.notice_seen, s.island_memory, digit(s.reserved), digit(s.seasons),
                       s.look, s.skipped_version, digit(s.ask_for_updates));
}

void load_settings(eng::ResMut<Settings> settings, eng::ResMut<audio::AudioSettings> audio,
                   eng::ResMut<SettingsFile> file) {
    const std::filesystem::path path = settings_path();
    const eng::Expected<std::string> text = eng::os::read_file(path);
    if (!text) return;
    if (!eng::unicode::is_valid_utf8(*text)) {
        warn_unreadable(path.string());
        file->unreadable = true;
        return;
    }
    std::string_view rest = *text;
    std::optional<std::string_view> line;
    while (!line) {
        const std::size_t end = rest.find('\n');
        const std::string_view candidate = rest.substr(0, end);
        if (candidate.starts_with(kKey)) line = candidate;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (!line) {
        if (!text->empty()) {
            warn_unreadable(path.string());
            file->unreadable = true;
        }
        return;
    }
    std::vector<std::string_view> tokens = eng::unicode::split_white_space(line->substr(kKey.size()));
    if (!readable(tokens)) {
        warn_unreadable(path.string());
        file->unreadable = true;
        return;
    }
    apply_values(tokens, *settings, *audio);
    file->loaded = true;
    file->text = format_line(settings.read(), audio.read());
    eng::log_info("Settings from {}", path.string());
}

void save_settings(std::optional<eng::Res<eng::State<common::AppState>>> state, eng::ResMut<Settings> settings,
                   eng::ResMut<audio::AudioSettings> audio, eng::ResMut<SettingsFile> file,
                   std::optional<eng::Res<save::LoadedSave>> loaded, eng::Local<SaveSettingsState> done) {
    if (!state || (*state)->current != common::AppState::Playing) return;
    if (!done->adopted && !file.read().loaded) {
        // No settings file to go by: the world's save is the next best, else the defaults.
        const std::vector<std::string>* values = loaded && (*loaded)->save.settings ? &*(*loaded)->save.settings : nullptr;
        const std::vector<std::string_view> tokens = values ? std::vector<std::string_view>(values->begin(), values->end())
                                                            : std::vector<std::string_view>{};
        if (values && readable(tokens)) {
            apply_values(tokens, *settings, *audio);
            eng::log_info("[settings] Settings from the world's save");
        } else {
            if (values) warn_unreadable("the save");
            if (file.read().unreadable || values) eng::log_info("[settings] Every setting stays at its default");
        }
        done->adopted = true;
    }
    const bool changed = settings.is_changed() || audio.is_changed();
    // The first publication comes unasked, or a run that changes nothing would save no line.
    if (!changed && done->published) return;
    const std::string line = format_line(settings.read(), audio.read());
    current_line().publish(line + "\n");
    done->published = true;
    if (!changed || line == file.read().text) return;
    // Filming sets PRETTY and quiet radio in memory only; the player's own choices stay on disk.
    if (trailer::trailer_mode()) return;

    const std::filesystem::path path = settings_path();
    (void)eng::os::create_dirs(path.parent_path());
    // Through a temporary file: a write that fails half-way must not empty the old one.
    if (const eng::Expected<void> written = eng::os::write_file_atomic(path, line + "\n"); !written) {
        eng::log_warn("Could not save the settings: {}", written.error());
        return;
    }
    file->text = line;
}

}  // namespace settings
