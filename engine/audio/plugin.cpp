#include "engine/audio.h"

#include <algorithm>
#include <fmt/format.h>

namespace eng::audio {
namespace {

void start_audio_players(Commands commands, Res<Audio> audio, Res<Assets<AudioSource>> sources,
                         Query<Entity, const AudioPlayer&, const PlaybackSettings*, Without<AudioSink>> players) {
    if (!audio->output) return;
    const std::shared_ptr<Mixer>& mixer = audio->output->shared_mixer();
    for (auto [e, player, settings] : players) {
        const AudioSource* source = sources->get(player.source);
        const PlayerId id = mixer->play(source ? source->sound : nullptr, settings ? *settings : PlaybackSettings{});
        if (audio->output->capturing())
            audio->output->note_start(id, source && !source->name.empty()
                                              ? source->name
                                              : fmt::format("asset {}", player.source.id()));
        commands.entity(e).insert(AudioSink(mixer, id));
    }
}

void despawn_finished_players(Commands commands, Res<Audio> audio, Query<Entity, const AudioSink&> sinks,
                              Local<std::vector<PlayerId>> finished) {
    if (!audio->output) return;
    std::vector<PlayerId>& done = *finished;
    audio->output->mixer().take_finished(done);
    if (done.empty()) return;
    std::sort(done.begin(), done.end());
    for (auto [e, sink] : sinks)
        if (std::binary_search(done.begin(), done.end(), sink.id())) commands.entity(e).despawn();
}

// Without a device nothing pulls samples, so the players are moved on by real time.
void keep_silent_time(Res<Audio> audio, Res<RealTime> real) {
    if (audio->output) audio->output->tick(real->delta_secs_f64());
}

void drop_unused_sounds(ResMut<Assets<AudioSource>> sources) {
    sources->collect_garbage();
    (void)sources->drain_events();  // nobody uploads sounds anywhere
}

}  // namespace

Expected<AudioSource> AudioSource::from_wav(std::span<const std::uint8_t> bytes) {
    Expected<Sound> sound = decode_wav(bytes);
    if (!sound) return make_error(sound.error());
    return AudioSource{std::make_shared<const Sound>(std::move(*sound)), {}};
}

void AudioSink::on_remove(World& w, Entity e) {
    if (const AudioSink* sink = w.get<AudioSink>(e)) sink->mixer_->stop(sink->id_);
}

void AudioPlugin::build(App& app) const {
    app.insert_resource(Audio{capture ? AudioOutput::capture(capture_wav) : AudioOutput::open()})
        .init_resource<Assets<AudioSource>>()
        .add_systems(PostUpdate, systems<start_audio_players>())
        .add_systems(Last, systems<keep_silent_time, despawn_finished_players, drop_unused_sounds>().chain());
}

}  // namespace eng::audio
