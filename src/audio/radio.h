#pragma once
// The car radio: five stations stepped with Y (or the HUD's radio button), each an endless
// loop of its songs, with a RADIO card on tuning in and a NOW PLAYING card at every new song.
// It plays on foot and in every vehicle alike; its loudness is the mixer's radio loop.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include <glm/glm.hpp>

#include "audio/audio_settings.h"
#include "audio/bank.h"
#include "audio/mixer.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "hud/hud.h"

namespace audio {

struct RadioStation {
    std::string_view name;
    std::string_view blurb;
    std::array<std::string_view, 4> songs;  // in the order they play in the station's loop
    std::size_t song_count = 0;
};

inline constexpr std::array<RadioStation, kStationCount> RADIO_STATIONS{{
    {"DORVEL FM",
     "Music for doing something useful. Four songs, one about Sunday, none about anything happening.",
     {"Doing Something Useful", "Sunday Drive", "Scenic Route", "Nothing Much Happening"},
     4},
    {"SMOOTH MOO JAZZ", "All cows. All the time. Mostly saxophone, sometimes bossa nova.",
     {"Take the Moo Train", "Moo-ssa Nova"}, 2},
    {"CHIPTUNE CHAOS", "Eight bits. Zero chill. Any% speedrun in progress.",
     {"Eight Bits, Zero Chill", "Any% Speedrun"}, 2},
    {"RADIO DUSHI", "Bon bini na Radio Dushi! Tumba i wals, henter dia. Poko poko.",
     {"Tumba Dushi", "Wals pa Punda"}, 2},
    {"RADIO GEZELLIG", "Draaiorgel, de hele dag. Gezellig, hè?",
     {"Vader Jacob (draaiorgel)", "Altijd is Kortjakje ziek (draaiorgel)"}, 2},
}};

inline constexpr std::string_view kRadioOffNotice = "Radio off. Silence is also a vibe.";
inline constexpr glm::vec4 kRadioAccent{0.7f, 0.48f, 1.0f, 1.0f};      // sRGB
inline constexpr glm::vec4 kNowPlayingAccent{0.32f, 0.93f, 0.64f, 1.0f};

// A radio card's root: it pops in, holds `hold` seconds, then shrinks away.
struct RadioToast {
    float age = 0.0f;
    float hold = 2.25f;
};

// The card's size at `age`: a pop with overshoot, a hold at 1, a swell and a shrink to 0.
float toast_scale(float age, float hold);
// Which song of a station's loop plays `seconds` after the stream started.
std::size_t song_at(const StationInfo& station, double seconds);

// The card tree: accent pill with its label, the title and the subtitle, on a glass panel
// across the bottom of the window. `accent` is sRGB.
eng::Entity build_radio_card(eng::Commands& commands, std::string_view label, std::string_view title,
                             std::string_view subtitle, glm::vec4 accent);
eng::Entity spawn_now_playing_card(eng::Commands& commands, std::string_view title, std::string_view station);

struct TuneState {
    std::optional<bool> last_on;
    std::size_t last_station = 0;
};
struct NowPlayingState {
    std::optional<bool> last_on;  // unset until the first frame
    std::size_t station = 0;
    double tune_in = 0.0;     // real seconds when the stream (re)started: the song clock
    double wait_from = 0.0;   // real seconds the first card waits from: tuning in, or an on/off
    std::optional<std::size_t> shown;
};

// Y and the HUD's radio button step the stations 0 … 4, then off, then 0 again.
void switch_radio_station(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, std::optional<eng::ResMut<hud::HudState>> hud,
                          std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<AudioSettings> settings,
                          eng::MessageWriter<common::Notify> notices);
// Follows the radio fields: a new station restarts its stream at the level the radio played
// at; tuning in shows the RADIO card.
void tune_radio(std::optional<eng::Res<SfxBank>> bank, eng::Res<AudioSettings> settings, eng::Local<TuneState> state,
                eng::Query<eng::Entity, const LoopKind&, const eng::audio::PlaybackSettings*> loops,
                eng::Query<eng::Entity, eng::With<RadioToast>> toasts, eng::Commands commands);
void show_now_playing(std::optional<eng::Res<SfxBank>> bank, eng::Res<AudioSettings> settings,
                      eng::Res<eng::RealTime> real, std::optional<eng::Res<common::UiFocus>> focus,
                      std::optional<eng::Res<hud::HudState>> hud, eng::Local<NowPlayingState> state,
                      eng::Query<eng::Entity, eng::With<RadioToast>> toasts, eng::Commands commands);
void animate_radio_toasts(eng::Res<eng::RealTime> real, std::optional<eng::Res<hud::HudState>> hud,
                          eng::Query<eng::Entity, RadioToast&, eng::ui::UiTransform&> toasts, eng::Commands commands);

}  // namespace audio
