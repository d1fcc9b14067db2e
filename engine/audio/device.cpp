#include "engine/audio.h"
#include "engine/log.h"

#include <SDL.h>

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
        out->mixer_ = std::make_unique<Mixer>(wanted_rate, wanted_channels);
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

AudioOutput::~AudioOutput() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOutput::tick(double seconds) {
    if (device_ != 0 || !(seconds > 0)) return;
    pending_frames_ += seconds * mixer_->sample_rate();
    const auto whole = static_cast<std::size_t>(pending_frames_);
    pending_frames_ -= double(whole);
    if (whole > 0) mixer_->advance(whole);
}

}  // namespace eng::audio
