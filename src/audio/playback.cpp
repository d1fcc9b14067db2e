#include "audio/playback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/kind.h"

namespace audio {
namespace {

using eng::audio::PlaybackSettings;
using eng::audio::PlayMode;

// Below this a placed one-shot is not worth a player.
constexpr float kAudibleFloor = 0.015f;
// Owners repeat their request every frame; a loop not asked for this long is let go.
constexpr float kHoldFor = 0.25f;
constexpr float kRiseRate = 10.0f;
constexpr float kFallRate = 3.0f;
constexpr float kGoneLevel = 0.01f;
// A menu over the game keeps held loops down to this share; one-shots are left alone.
constexpr float kFocusShare = 0.2f;

glm::vec3 listener(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras) {
    const eng::GlobalTransform* cam = cameras.single();
    return cam ? cam->translation() : glm::vec3(0.0f);
}

// NaN asks for nothing: silence, and the sound's own speed.
float clean_volume(float v) { return std::isnan(v) ? 0.0f : v; }
float playback_speed(float pitch) { return std::isnan(pitch) ? 1.0f : std::min(3.0f, std::max(0.3f, pitch)); }

// The variant picker's start: the game clock in milliseconds.
std::uint64_t clock_seed(double seconds) {
    const double ms = std::floor(seconds * 1000.0);
    if (!(ms > 0.0)) return 0;
    if (ms >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

const std::vector<SoundHandle>* variants_of(const std::optional<eng::Res<SfxBank>>& bank, Sfx kind) {
    if (!bank) return nullptr;
    const auto it = (*bank)->sfx.find(kind);
    if (it == (*bank)->sfx.end() || it->second.empty()) return nullptr;
    return &it->second;
}

}  // namespace

float distance_gain(float metres) { return 1.0f / (std::pow(metres / 18.0f, 1.4f) + 1.0f); }

std::uint32_t one_shot_cap(Sfx kind) {
    switch (kind) {
        case Sfx::NoticeChime:
        case Sfx::HeliRotor:
        case Sfx::JetEngine:
        case Sfx::Babble: return 2;
        case Sfx::Moo:
        case Sfx::Honk: return 3;
        case Sfx::Punch:
        case Sfx::Clank:
        case Sfx::Click: return 6;
        default: return 4;
    }
}

void play_one_shots(eng::MessageReader<common::PlaySfx> requests, eng::Res<eng::Time> time,
                    eng::Res<AudioSettings> settings, std::optional<eng::Res<SfxBank>> bank,
                    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                    eng::Query<const SfxInstance&> playing, eng::Commands commands) {
    if (requests.is_empty()) return;
    const glm::vec3 ear = listener(cameras);
    // Rebuilt from the live players every frame, so a despawn needs no bookkeeping.
    std::array<std::uint32_t, 256> of_kind{};
    std::uint32_t total = 0;
    for (const SfxInstance& s : playing) {
        ++of_kind[eng::code_of(s.kind)];
        ++total;
    }
    std::uint64_t seed = clock_seed(time->elapsed_secs_f64());
    const float player_gain = settings->master_volume * settings->effects_volume;

    for (const common::PlaySfx& r : requests.read()) {
        std::uint32_t& count = of_kind[eng::code_of(r.sound)];
        if (count >= one_shot_cap(r.sound)) continue;
        // From five sounds on each new one is quieter, so a crowd does not add up to a roar.
        const float crowd = std::sqrt(float(total > 4 ? total - 4 : 0) / 6.0f + 1.0f);
        float v = clean_volume(r.volume) * player_gain / crowd;
        if (r.at) {
            v *= distance_gain(glm::distance(*r.at, ear));
            if (v < kAudibleFloor) continue;
        }
        ++count;
        ++total;
        const std::vector<SoundHandle>* variants = variants_of(bank, r.sound);
        if (!variants) continue;
        seed += 7;
        const SoundHandle& handle = (*variants)[seed % variants->size()];
        commands.spawn(SfxInstance{r.sound}, eng::audio::AudioPlayer{handle},
                       PlaybackSettings{PlayMode::Once, std::clamp(v, 0.0f, 1.0f), playback_speed(r.pitch)});
    }
}

void update_held_loops(eng::MessageReader<common::HoldSfx> requests, eng::Res<eng::RealTime> real,
                       eng::Res<AudioSettings> settings, std::optional<eng::Res<SfxBank>> bank,
                       std::optional<eng::Res<common::UiFocus>> focus,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::Query<const eng::GlobalTransform&> placed,
                       eng::Query<eng::Entity, HeldLoop&, PlaybackSettings&, const eng::audio::AudioSink*> loops,
                       eng::Commands commands, eng::Local<HeldLoopLists> lists) {
    const float t = std::min(real->delta_secs(), 0.1f);
    const glm::vec3 ear = listener(cameras);

    if (!requests.is_empty()) {
        std::vector<HeldLoop*>& held = lists->held;
        held.clear();
        for (auto [e, loop, playback, sink] : loops) held.push_back(&loop);
        // Loops started this frame exist only once the commands run, so later requests look here too.
        std::vector<HeldLoop>& started = lists->started;
        started.clear();
        for (const common::HoldSfx& r : requests.read()) {
            const auto same = [&](const HeldLoop* l) { return l->owner == r.owner && l->kind == r.sound; };
            HeldLoop* found = nullptr;
            if (auto it = std::find_if(held.begin(), held.end(), same); it != held.end()) found = *it;
            else if (auto jt = std::find_if(started.begin(), started.end(), [&](HeldLoop& l) { return same(&l); });
                     jt != started.end())
                found = &*jt;
            if (found) {
                found->age = 0.0f;
                found->volume = clean_volume(r.volume);
                found->pitch = r.pitch;
                continue;
            }
            const auto of_kind = [&](const HeldLoop& l) { return l.kind == r.sound; };
            const auto existing = std::count_if(held.begin(), held.end(), [&](const HeldLoop* l) { return of_kind(*l); }) +
                                  std::count_if(started.begin(), started.end(), of_kind);
            if (existing >= 3 || !variants_of(bank, r.sound)) continue;
            started.push_back(HeldLoop{r.owner, clean_volume(r.volume), r.pitch, 0.0f, 0.0f, r.sound});
        }
        for (const HeldLoop& l : started)
            commands.spawn(l, eng::audio::AudioPlayer{variants_of(bank, l.kind)->front()},
                           PlaybackSettings{PlayMode::Loop, 0.0f, playback_speed(l.pitch)});
    }

    const float player_gain =
        settings->master_volume * settings->effects_volume * (focus && (*focus)->ui_open ? kFocusShare : 1.0f);
    for (auto [e, loop, playback, sink] : loops) {
        loop.age += t;
        float target = 0.0f;
        const eng::GlobalTransform* at = placed.get(loop.owner);
        const bool held = at && loop.age < kHoldFor;
        if (held) target = loop.volume * distance_gain(glm::distance(at->translation(), ear));
        const float rate = loop.level < target ? kRiseRate : kFallRate;
        loop.level += std::min(rate * t, 1.0f) * (target - loop.level);
        if (!held && loop.level < kGoneLevel) {
            commands.entity(e).despawn();
            continue;
        }
        playback.volume = std::clamp(loop.level * player_gain, 0.0f, 1.0f);
        playback.speed = playback_speed(loop.pitch);
        if (sink) {
            sink->set_volume(playback.volume);
            sink->set_speed(playback.speed);
        }
    }
}

}  // namespace audio
