#pragma once
// The player's settings: the resource every module reads, the one-line settings file that
// keeps them with the audio volumes, the effects the module turns them into itself
// (graphics quality, the look, the frame counter) and the settings screen's rows.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <glm/glm.hpp>

#include "audio/audio_settings.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "save/save.h"
#include "settings_values/settings_values.h"

namespace settings {

// The settings file's line (without its line end) as last read or written this run.
struct SettingsFile {
    std::string text;
    bool loaded = false;
    bool unreadable = false;  // a file was there, but held nothing the game could read
};

// An entity's own visibility range, kept the first time graphics quality scales it.
struct BaseRange {
    eng::VisibilityRange range;
};

// Keeps the standard graphics levels on a software renderer too, where the game would
// otherwise fit FAST and BALANCED to drawing on the CPU: for runs that look at the
// standard pictures there.
struct StandardLevels {};

// Whether the level drawn is one fitted to a software renderer: other modules leave out pixel
// work of their own there.
struct GraphicsFit {
    bool software = false;
};

// What a level fitted to a software renderer took from a camera, given back when it is left.
struct KeptEffects {
    std::optional<eng::Msaa> msaa;
    std::optional<eng::Bloom> bloom;
    std::optional<eng::RenderScale> scale;
};

// The frames-per-second text.
struct FpsText {};

// The latest settings line and its line feed, for the save writer; empty until published.
save::TextSlot& current_line();

// Where the settings live: "settings.cfg" in the saves folder.
std::filesystem::path settings_path();

// The file's values in order; missing positions take their defaults, tokens past the
// 21st are ignored, an unreadable token gives its value's default.
void apply_values(std::span<const std::string_view> tokens, Settings& settings, audio::AudioSettings& audio);

// "settings" and the 21 values, single-spaced, without a line end.
std::string format_line(const Settings& settings, const audio::AudioSettings& audio);

// The shortest plain decimal that reads back as the same float: 0.1, 70, 0.0000001, a
// one and twenty zeros for 1e20; NaN, inf, -inf and -0 as spelled.
std::string format_float(float value);

// Graphics levels, by `graphics` capped at 3.
struct GraphicsLevel {
    std::string_view label;
    float range_factor;
    std::uint32_t cascades;
    float max_shadow_distance;
    float first_cascade_far_bound;
    std::uint32_t shadow_map_size;
};
const GraphicsLevel& graphics_level(std::uint8_t graphics);
// The level a software renderer draws for `graphics`: FAST and BALANCED fitted to a CPU's
// rasteriser, the others as on a graphics card.
const GraphicsLevel& software_graphics_level(std::uint8_t graphics);
eng::CascadeShadowConfig cascades_for(const GraphicsLevel& level);
// The picture the far twins' hand-over distances were fitted to (a software renderer's FAST):
// cameras that draw the world bigger on screen hand over farther out.
eng::HandoverView fitted_handover_view();
eng::VisibilityRange scaled_range(const eng::VisibilityRange& base, float factor);

// The colour grading of a look, by `look` modulo 6.
eng::ColorGrading look_grading(std::uint8_t look);

// The settings screen: the text of row `row`'s value, and a change of it by `step` steps.
// Rows 1 to 3 are the volumes, 4 to 16 `Settings`, 0 (and any unknown row) the difficulty.
std::string value_label(std::uint8_t row, const Settings& settings, const audio::AudioSettings& audio);
void adjust_setting(std::uint8_t row, std::int8_t step, Settings& settings, audio::AudioSettings& audio);

// A text in the default font at `size` (regular weight, line height 1), coloured (sRGB),
// with a soft shadow 1.5 px below it.
using TextBundle = std::tuple<eng::ui::Text, eng::ui::TextFont, eng::ui::TextColor, eng::ui::TextShadow>;
TextBundle text_bundle(std::string text, float size, glm::vec4 colour);

struct SettingsPlugin {
    void build(eng::App& app) const;
};

}  // namespace settings
