#include "audio/radio.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/common.h"
#include "engine/render.h"
#include "ui_kit/ui_kit.h"

namespace audio {
namespace {

namespace ui = eng::ui;
using eng::audio::PlaybackSettings;
using eng::audio::PlayMode;

constexpr std::size_t kLastStation = kStationCount - 1;
constexpr float kCardHold = 2.25f;
constexpr float kPopFor = 0.35f;
constexpr float kShrinkFor = 0.25f;
// Past its hold a card pops out and is gone after this: 2.9 s on screen in all.
constexpr float kGoneAfter = 0.65f;
// The first song card waits this long, so the RADIO card has its time on screen.
constexpr double kFirstSongAfter = 3.2;
constexpr float kNoScale = 0.001f;
// The card pops in and out an eighth larger than it rests: at that size it stays on screen and
// right of the popups' lane on the narrowest screen the UI has (1600 px).
constexpr float kCardRight = 28.0f;
constexpr float kCardWidest = 1600.0f * (100.0f - hud::kPopupLaneEnd) / 100.0f - 2.0f * kCardRight - 8.0f;
constexpr ui::TextShadow kCardShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}};

// The settings file may hold any number: past the last station reads as the last.
std::size_t station_of(const AudioSettings& s) { return std::size_t(std::min<std::uint64_t>(s.radio_station, kLastStation)); }

void clear_cards(eng::Query<eng::Entity, eng::With<RadioToast>>& toasts, eng::Commands& commands) {
    for (eng::Entity e : toasts) commands.entity(e).despawn();
}

ui::Node card_strip() {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    // At the right, above the frame counter and the clock, below the trophy cards: clear of
    // the popups stacking down the middle, however many come at once.
    n.right = ui::Val::px(kCardRight);
    n.bottom = ui::Val::px(290.0f);
    n.max_width = ui::Val::px(kCardWidest);
    n.justify_content = ui::JustifyContent::End;
    return n;
}

}  // namespace

float toast_scale(float age, float hold) {
    if (age < kPopFor) {
        const float k = age / kPopFor - 1.0f;
        return 1.0f + 2.9f * k * k * k + 1.9f * k * k;
    }
    if (age < hold + kPopFor) return 1.0f;
    const float k = std::min((age - kPopFor - hold) / kShrinkFor, 1.0f);
    return 1.0f - 2.7f * k * k * k + 1.7f * k * k;
}

std::size_t song_at(const StationInfo& station, double seconds) {
    const double x = std::fmod(seconds, std::max(double(station.length), 1.0));
    for (std::size_t i = station.song_starts.size(); i-- > 0;)
        if (double(station.song_starts[i]) <= x) return i;
    return 0;
}

eng::Entity build_radio_card(eng::Commands& commands, std::string_view label, std::string_view title,
                             std::string_view subtitle, glm::vec4 accent) {
    const eng::Entity root =
        commands
            .spawn(RadioToast{0.0f, kCardHold}, card_strip(),
                   ui::UiTransform{ui::Zero, ui::Zero, glm::vec2(kNoScale), 0.0f}, ui::GlobalZIndex{42},
                   ui::Pickable::ignore(), common::HudPiece{})
            .id();

    ui::Node row;
    row.flex_direction = ui::FlexDirection::Row;
    row.align_items = ui::AlignItems::Center;
    row.column_gap = ui::Val::px(10.0f);
    row.padding = ui::UiRect::axes(ui::Val::px(16.0f), ui::Val::px(8.0f));
    const eng::Entity panel = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{root}).id(); },
        ui_kit::glass_panel(row, 18.0f, 0));

    ui::Node pill_node;
    pill_node.padding = ui::UiRect::axes(ui::Val::px(8.0f), ui::Val::px(2.0f));
    const eng::Entity pill = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{panel}).id(); },
        ui_kit::panel_node(pill_node, 9.0f, eng::srgb_to_linear(accent)));
    // A dark shade of the accent reads on the bright pill.
    const glm::vec4 ink{accent.r * 0.16f, accent.g * 0.16f, accent.b * 0.18f, accent.a};
    commands.spawn(ui::Node{}, ui::Text{std::string(label)}, ui::TextFont{nullptr, 12.0f}, ui::TextColor{ink},
                   eng::ChildOf{pill});

    commands.spawn(ui::Node{}, ui::Text{std::string(title)}, ui::TextFont{nullptr, 17.0f},
                   ui::TextColor{{1.0f, 0.83f, 0.26f, 1.0f}}, kCardShadow, eng::ChildOf{panel});
    commands.spawn(ui::Node{}, ui::Text{std::string(subtitle)}, ui::TextFont{nullptr, 13.0f},
                   ui::TextColor{{0.9f, 0.92f, 1.0f, 0.72f}}, kCardShadow, eng::ChildOf{panel});
    return root;
}

eng::Entity spawn_now_playing_card(eng::Commands& commands, std::string_view title, std::string_view station) {
    return build_radio_card(commands, "NOW PLAYING", title, station, kNowPlayingAccent);
}

void switch_radio_station(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, std::optional<eng::ResMut<hud::HudState>> hud,
                          std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<AudioSettings> settings,
                          eng::MessageWriter<common::Notify> notices) {
    bool pressed = keys->just_pressed(eng::KeyCode::KeyY);
    // The button's click is taken every frame, so one made while a screen is open is forgotten.
    if (hud && hud->read().radio_request) {
        (*hud)->radio_request = false;
        pressed = true;
    }
    if (!pressed || (focus && (*focus)->ui_open)) return;
    AudioSettings& s = *settings;
    if (!s.radio_on) {
        s.radio_on = true;
        s.radio_station = 0;
    } else if (s.radio_station >= kLastStation) {
        s.radio_on = false;  // the station is kept
        notices.write(common::Notify{std::string(kRadioOffNotice), 2});
    } else {
        s.radio_station += 1;
    }
}

void tune_radio(std::optional<eng::Res<SfxBank>> bank, eng::Res<AudioSettings> settings, eng::Local<TuneState> state,
                eng::Query<eng::Entity, const LoopKind&, const PlaybackSettings*> loops,
                eng::Query<eng::Entity, eng::With<RadioToast>> toasts, eng::Commands commands) {
    const std::size_t s = station_of(*settings);
    const bool on = settings->radio_on;
    const std::size_t before = state->last_station;
    const bool unchanged = s == before && (!state->last_on || on == *state->last_on);
    state->last_on = on;
    state->last_station = s;
    if (!bank || unchanged) return;

    if (s != before) {
        // A new station always starts its loop from the top, at the level the old one played:
        // the mix sets it only from the next frame, and a slow frame would play that long silent.
        float level = 0.0f;
        for (auto [e, kind, playing] : loops) {
            if (kind != LoopKind::Radio) continue;
            if (playing) level = playing->volume;
            commands.entity(e).despawn();
        }
        if (s < (*bank)->stations.size())
            commands.spawn(LoopKind::Radio, eng::audio::AudioPlayer{(*bank)->stations[s]},
                           PlaybackSettings{PlayMode::Loop, level, 1.0f});
    }
    if (on) {
        clear_cards(toasts, commands);
        build_radio_card(commands, "RADIO", RADIO_STATIONS[s].name, RADIO_STATIONS[s].blurb, kRadioAccent);
    }
}

void show_now_playing(std::optional<eng::Res<SfxBank>> bank, eng::Res<AudioSettings> settings,
                      eng::Res<eng::RealTime> real, std::optional<eng::Res<common::UiFocus>> focus,
                      std::optional<eng::Res<hud::HudState>> hud, eng::Local<NowPlayingState> state,
                      eng::Query<eng::Entity, eng::With<RadioToast>> toasts, eng::Commands commands) {
    if (!bank || (*bank)->station_songs.empty()) return;
    const std::size_t s = station_of(*settings);
    const double now = real->elapsed_secs_f64();
    const bool on = settings->radio_on;
    NowPlayingState& st = *state;
    if (!st.last_on || s != st.station) {
        // The stream restarted with the station, and the song clock with it.
        st = NowPlayingState{on, s, now, now, std::nullopt};
    } else if (on != *st.last_on) {
        // Off and on at one station: the stream ran on silently, so its clock holds.
        st.last_on = on;
        st.wait_from = now;
        st.shown.reset();
    }
    const std::vector<StationInfo>& schedules = (*bank)->station_songs;
    if (s >= schedules.size() || !on) return;

    const std::size_t song = std::min(song_at(schedules[s], now - st.tune_in), RADIO_STATIONS[s].song_count - 1);
    // Not over a page or the big map: the song is named once the screen is the island's again.
    const bool covered = (focus && (*focus)->ui_open) || (hud && (*hud)->map_open);
    if (st.shown == song || (!st.shown && now - st.wait_from < kFirstSongAfter) || covered) return;
    st.shown = song;
    clear_cards(toasts, commands);
    spawn_now_playing_card(commands, RADIO_STATIONS[s].songs[song], RADIO_STATIONS[s].name);
}

void animate_radio_toasts(eng::Res<eng::RealTime> real, std::optional<eng::Res<hud::HudState>> hud,
                          eng::Query<eng::Entity, RadioToast&, ui::UiTransform&> toasts, eng::Commands commands) {
    const float t = std::min(real->delta_secs(), 0.05f);
    // The big map opened over the card: what it announced is old news when the map closes.
    const bool map_open = hud && (*hud)->map_open;
    for (auto [e, toast, transform] : toasts) {
        if (map_open) {
            commands.entity(e).despawn();
            continue;
        }
        toast.age += t;
        transform.scale = glm::vec2(std::max(toast_scale(toast.age, toast.hold), kNoScale));
        if (toast.age > toast.hold + kGoneAfter) commands.entity(e).despawn();
    }
}

}  // namespace audio
