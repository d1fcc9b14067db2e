#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace eng::audio {

namespace {

// Sounds at once a busy street plays, and of them ending in one frame: room taken at the start, so
// a louder moment than any before takes no memory.
constexpr std::size_t kPlayersRoom = 64;

}  // namespace

Mixer::Mixer(std::uint32_t sample_rate, std::uint16_t channels)
    : rate_(std::max<std::uint32_t>(1, sample_rate)), channels_(channels == 1 ? 1 : 2) {
    players_.reserve(kPlayersRoom);
    finished_.reserve(kPlayersRoom);
}

PlayerId Mixer::play(std::shared_ptr<const Sound> sound, PlaybackSettings settings) {
    std::lock_guard lock(mutex_);
    const PlayerId id = next_id_++;
    const bool empty = !sound || sound->frames() == 0;
    players_.push_back(Player{id, std::move(sound), settings, 0.0, false});
    // Nothing to play: a one-shot is over at once; an empty loop stays silent.
    if (empty && settings.mode == PlayMode::Once) {
        players_.back().ended = true;
        sweep_ended();
    }
    return id;
}

Mixer::Player* Mixer::find(PlayerId id) {
    for (Player& p : players_)
        if (p.id == id) return &p;
    return nullptr;
}

const Mixer::Player* Mixer::find(PlayerId id) const {
    for (const Player& p : players_)
        if (p.id == id) return &p;
    return nullptr;
}

void Mixer::set_volume(PlayerId id, float volume) {
    std::lock_guard lock(mutex_);
    if (Player* p = find(id)) p->settings.volume = volume;
}

void Mixer::set_speed(PlayerId id, float speed) {
    std::lock_guard lock(mutex_);
    if (Player* p = find(id)) p->settings.speed = speed;
}

void Mixer::set_paused(PlayerId id, bool paused) {
    std::lock_guard lock(mutex_);
    if (Player* p = find(id)) p->settings.paused = paused;
}

void Mixer::stop(PlayerId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(players_, [id](const Player& p) { return p.id == id; });
}

bool Mixer::is_playing(PlayerId id) const {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr;
}

std::size_t Mixer::playing_count() const {
    std::lock_guard lock(mutex_);
    return players_.size();
}

std::vector<PlayerId> Mixer::take_finished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
}

void Mixer::take_finished(std::vector<PlayerId>& out) {
    out.clear();
    // The two lists trade places: both keep as much room.
    if (out.capacity() < kPlayersRoom) out.reserve(kPlayersRoom);
    std::lock_guard lock(mutex_);
    std::swap(out, finished_);
}

void Mixer::sweep_ended() {
    for (const Player& p : players_)
        if (p.ended) finished_.push_back(p.id);
    std::erase_if(players_, [](const Player& p) { return p.ended; });
}

// Adds one player's next `frames` into `out`, or only moves it on when `out` is null.
void Mixer::run(Player& p, float* out, std::size_t frames) {
    if (p.settings.paused || !p.sound || p.sound->frames() == 0) return;
    if (p.sound->pcm16.empty()) run_samples(p, p.sound->samples.data(), out, frames);
    else run_samples(p, p.sound->pcm16.data(), out, frames);
}

template <typename Sample>
void Mixer::run_samples(Player& p, const Sample* src, float* out, std::size_t frames) {
    const Sound& s = *p.sound;
    const std::size_t len = s.frames();
    const bool loop = p.settings.mode == PlayMode::Loop;
    const double speed = std::clamp<double>(std::isfinite(p.settings.speed) ? p.settings.speed : 1.0, 0.0, 64.0);
    const double step = speed * s.sample_rate / rate_;
    // 16-bit samples are scaled once with the gain rather than one by one.
    constexpr float unit = std::is_same_v<Sample, float> ? 1.0f : 1.0f / 32768.0f;
    const float volume = std::isfinite(p.settings.volume) ? std::max(p.settings.volume, 0.0f) : 0.0f;
    const float gain = volume * unit;
    const std::size_t ch = s.channels;

    if (!out) {
        p.position += step * double(frames);
        if (p.position >= double(len)) {
            if (loop) p.position = std::fmod(p.position, double(len));
            else p.ended = true;
        }
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t i = std::size_t(p.position);
        const float t = float(p.position - double(i));
        // The frame after the last is the first again in a loop, so the seam is smooth.
        const std::size_t j = i + 1 < len ? i + 1 : (loop ? 0 : i);
        const float a = float(src[i * ch]);
        float left = a + (float(src[j * ch]) - a) * t;
        float right = left;
        if (ch == 2) {
            const float b = float(src[i * 2 + 1]);
            right = b + (float(src[j * 2 + 1]) - b) * t;
        }
        if (channels_ == 2) {
            out[f * 2] += left * gain;
            out[f * 2 + 1] += right * gain;
        } else {
            out[f] += 0.5f * (left + right) * gain;
        }
        p.position += step;
        if (p.position >= double(len)) {
            if (!loop) {
                p.ended = true;
                return;
            }
            p.position = std::fmod(p.position, double(len));
        }
    }
}

void Mixer::mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t frames = out.size() / channels_;
    std::lock_guard lock(mutex_);
    for (Player& p : players_) run(p, out.data(), frames);
    for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
    sweep_ended();
}

void Mixer::advance(std::size_t frames) {
    std::lock_guard lock(mutex_);
    for (Player& p : players_) run(p, nullptr, frames);
    sweep_ended();
}

}  // namespace eng::audio
