// Entering play in trailer mode: the camera's picture settings, PRETTY with reduced motion,
// the radio and the HUD off, and the road happenings, world events and free crates held back.
#include <vector>

#include "audio/audio_settings.h"
#include "economy/economy.h"
#include "events/events.h"
#include "happenings_state/happenings_state.h"
#include "hud/hud.h"
#include "settings_values/settings_values.h"
#include "trailer/trailer.h"

namespace trailer {

namespace {

constexpr float kFarFuture = 1'000'000'000.0f;
constexpr std::uint8_t kPretty = 2;

eng::Bloom filming_bloom() {
    eng::Bloom b;
    b.intensity = 0.16f;
    b.low_frequency_boost = 0.7f;
    b.low_frequency_boost_curvature = 0.95f;
    b.high_pass_frequency = 1.0f;
    b.threshold = 0.0f;
    b.threshold_softness = 0.0f;
    b.energy_conserving = true;
    b.max_mip_dimension = 512;
    b.scale = glm::vec2(1.0f);
    return b;
}

}  // namespace

void prepare_trailer_world(eng::World& world) {
    std::vector<eng::Entity> cameras;
    world.query<eng::Entity, eng::With<common::MainCamera>>().each([&](eng::Entity e) { cameras.push_back(e); });
    eng::ScreenSpaceAmbientOcclusion ssao;
    ssao.quality = eng::SsaoQuality::High;
    ssao.constant_object_thickness = 0.25f;
    for (const eng::Entity e : cameras) {
        if (draft_filming()) world.insert(e, eng::Msaa{1});
        else
            world.insert(e, eng::Msaa{1}, eng::TemporalAntiAliasing{.reset = true}, ssao,
                         eng::MotionBlur{.shutter_angle = 0.5f, .samples = 4}, filming_bloom());
    }
    // In memory only: the settings file is left alone while filming.
    if (auto* settings = world.resource_mut<settings::Settings>()) {
        settings->graphics = kPretty;
        settings->reduced_motion = true;
        settings->guide_arrow = false;
    }
    if (auto* audio = world.resource_mut<audio::AudioSettings>()) audio->radio_on = false;
    if (auto* hud = world.resource_mut<hud::HudState>()) hud->hidden = true;
    if (auto* happenings = world.resource_mut<happenings::Happenings>()) happenings->wait = kFarFuture;
    if (auto* director = world.resource_mut<events::EventDirector>()) {
        for (float* timer : {&director->countdown, &director->gravity_timer, &director->sun_timer,
                             &director->tint_timer, &director->rain_timer, &director->fog_timer})
            *timer = kFarFuture;
    }
    if (auto* crates = world.resource_mut<events::MysterySchedule>()) crates->countdown = kFarFuture;
    if (auto* stats = world.resource_mut<economy::Stats>()) stats->features[1] = 0xFFFFFFFFu;  // every feature toggle
}

}  // namespace trailer
