// The lighthouse's horn in fog.
#include "landmarks/landmarks.h"

namespace landmarks {

std::optional<glm::vec3> foghorn_step(float& timer, float dt, float fog, const LandmarkSites& sites) {
    if (fog < 0.4f) {
        timer = 3.0f;
        return std::nullopt;
    }
    timer -= dt;
    if (timer > 0.0f) return std::nullopt;
    timer = 11.0f;
    for (const LandmarkSite& site : sites.sites)
        if (site.kind == LandmarkKind::Lighthouse) return site.position + glm::vec3(0.0f, 18.0f, 0.0f);
    return std::nullopt;
}

void lighthouse_foghorn(eng::Res<eng::Time> time, eng::Res<sky::Weather> weather, eng::Res<LandmarkSites> sites,
                        eng::Local<FoghornTimer> timer, eng::MessageWriter<common::PlaySfx> sounds) {
    // Low and loud: a third of the horn's pitch, carrying far past the playback's fall-off.
    if (const auto at = foghorn_step(timer->seconds, time->delta_secs(), weather->fog, *sites))
        sounds.write(common::PlaySfx{*at, 2.5f, 0.32f, common::Sfx::Horn});
}

}  // namespace landmarks
