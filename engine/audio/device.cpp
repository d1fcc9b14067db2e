#include "engine/audio.h"
#include "engine/log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace eng::audio {
namespace {

constexpr int wanted_rate = 48000;
constexpr std::uint16_t wanted_channels = 2;

void pull(void* user, Uint8* stream, int len) {
    static_cast<AudioOutput*>(user)->mixer().mix(std::span<float>(reinterpret_cast<float*>(stream), std::size_t(len) / sizeof(float)));
}

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open() {
    std::unique_ptr<AudioOutput> out(new AudioOutput());
    auto go_silent = [&](std::string_view why) {
        out->mixer_ = std::make_shared<Mixer>(wanted_rate, wanted_channels);
        eng::log_info("Audio: {}; playing silently", why);
        return std::move(out);
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return go_silent(std::string("no audio (") + SDL_GetError() + ")");
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::string_view(driver) == "dummy") {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return go_silent("dummy audio driver");
    }

    SDL_AudioSpec want{};
    want.freq = wanted_rate;
    want.format = AUDIO_F32SYS;
    want.channels = wanted_channels;
    want.samples = 1024;
    want.callback = pull;
    want.userdata = out.get();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        const std::string why = std::string("no audio device (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return go_silent(why);
    }
    // The device opens paused, so the mixer can be made for the rate it gave.
    out->mixer_ = std::make_unique<Mixer>(std::uint32_t(have.freq), wanted_channels);
    out->device_ = dev;
    SDL_PauseAudioDevice(dev, 0);
    eng::log_info("Audio: {} Hz on {}", have.freq, driver ? driver : "?");
    return out;
}

std::unique_ptr<AudioOutput> AudioOutput::capture(std::filesystem::path wav_at_exit, std::uint32_t sample_rate) {
    std::unique_ptr<AudioOutput> out(new AudioOutput());
    out->mixer_ = std::make_shared<Mixer>(sample_rate, wanted_channels);
    out->capturing_ = true;
    out->wav_at_exit_ = std::move(wav_at_exit);
    eng::log_info("Audio: capturing {} Hz into memory", out->mixer_->sample_rate());
    return out;
}

AudioOutput::~AudioOutput() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!wav_at_exit_.empty()) {
        if (Expected<void> written = write_wav(wav_at_exit_); !written)
            eng::log_warn("Audio: could not write the capture: {}", written.error());
        else
            eng::log_info("Audio: capture written to {}", wav_at_exit_.string());
    }
}

void AudioOutput::tick(double seconds) {
    if (device_ != 0 || !(seconds > 0)) return;
    pending_frames_ += seconds * mixer_->sample_rate();
    const auto whole = static_cast<std::size_t>(pending_frames_);
    pending_frames_ -= double(whole);
    if (whole == 0) return;
    if (!capturing_) {
        mixer_->advance(whole);
        return;
    }
    const std::size_t at = captured_.size();
    captured_.resize(at + whole * mixer_->channels());
    mixer_->mix(std::span<float>(captured_).subspan(at));
}

void AudioOutput::note_start(PlayerId id, std::string_view asset) {
    if (!capturing_) return;
    const double at = double(captured_.size() / mixer_->channels()) / mixer_->sample_rate();
    eng::log_info("Audio: player {} starts {} at {:.3f} s", id, asset, at);
    starts_.push_back(PlayerStart{at, id, std::string(asset)});
}

Expected<void> AudioOutput::write_wav(const std::filesystem::path& path) const {
    const std::uint16_t ch = mixer_->channels();
    const std::uint32_t rate = mixer_->sample_rate();
    const std::uint32_t data_bytes = std::uint32_t(std::min<std::size_t>(captured_.size(), 0x7FFFFFF0u / 2) * 2);
    std::vector<std::uint8_t> b;
    b.reserve(44 + data_bytes);
    auto u16 = [&](std::uint32_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    u32(36 + data_bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(ch);
    u32(rate);
    u32(rate * ch * 2);
    u16(ch * 2);
    u16(16);
    tag("data");
    u32(data_bytes);
    for (std::size_t i = 0; i < data_bytes / 2; ++i) {
        const float x = std::clamp(captured_[i], -1.0f, 1.0f);
        u16(std::uint16_t(std::int16_t(std::lround(x * 32767.0f))));
    }
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return make_error("cannot open " + path.string());
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0 || !ok) return make_error("cannot write " + path.string());
    return {};
}

}  // namespace eng::audio
