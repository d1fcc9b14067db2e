#pragma once
// The module's systems, shared between its files and its plugin.
#include <optional>

#include "common/common.h"
#include "engine/app.h"
#include "engine/diagnostics.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "save/save.h"
#include "settings/settings.h"
#include "sky/sky.h"

namespace settings {

// Reads the settings file once at start-up; a missing or unreadable file keeps the defaults.
void load_settings(eng::ResMut<Settings> settings, eng::ResMut<audio::AudioSettings> audio,
                   eng::ResMut<SettingsFile> file);

// While playing: adopts a loaded save's line once when no file was read, publishes the line
// for the save writer, and rewrites the file whenever a change alters the line.
struct SaveSettingsState {
    bool adopted = false;
    bool published = false;
};
void save_settings(std::optional<eng::Res<eng::State<common::AppState>>> state, eng::ResMut<Settings> settings,
                   eng::ResMut<audio::AudioSettings> audio, eng::ResMut<SettingsFile> file,
                   std::optional<eng::Res<save::LoadedSave>> loaded, eng::Local<SaveSettingsState> done);

// Once the renderer is known: a software rasteriser draws this game at a frame a second or
// so, so when no settings file chose a level the graphics start at FAST; either way the log
// says once that it is slow.
void suit_software_renderer(std::optional<eng::Res<eng::RendererInfo>> renderer, eng::ResMut<Settings> settings,
                            eng::Res<SettingsFile> file, eng::Local<bool> done);

struct AppliedLevel {
    bool applied = false;
    std::uint8_t level = 0;
    bool fitted = false;  // fitted to a software renderer
};
void apply_graphics(eng::Res<Settings> settings, std::optional<eng::Res<eng::RendererInfo>> renderer,
                    std::optional<eng::Res<StandardLevels>> standard, eng::Local<AppliedLevel> applied,
                    eng::ResMut<GraphicsFit> fit, eng::Commands commands,
                    eng::Query<eng::Entity, const eng::Msaa*, const eng::Bloom*, const eng::RenderScale*,
                               const KeptEffects*, eng::With<common::MainCamera>>
                        cameras,
                    eng::Query<eng::Entity, eng::CascadeShadowConfig*, eng::DirectionalLight*, eng::With<sky::SunLight>>
                        suns,
                    eng::Query<eng::Entity, eng::With<sky::SunLight>, eng::Added<sky::SunLight>> new_suns,
                    std::optional<eng::ResMut<eng::DirectionalLightShadowMap>> shadow_map,
                    eng::Query<eng::Entity, eng::Mut<eng::VisibilityRange>, eng::Without<BaseRange>> unscaled,
                    eng::Query<eng::Mut<eng::VisibilityRange>, const BaseRange&> scaled);

void apply_look(eng::Res<Settings> settings, eng::Local<std::optional<std::uint8_t>> written,
                eng::Query<eng::Mut<eng::ColorGrading>, eng::With<common::MainCamera>> cameras);

void spawn_fps_text(eng::Commands commands);
void update_fps_text(eng::Res<Settings> settings, eng::Res<eng::Time> time,
                     std::optional<eng::Res<eng::FrameTimeDiagnostics>> diagnostics, eng::Local<float> countdown,
                     eng::Query<eng::Mut<eng::ui::Node>, eng::Mut<eng::ui::Text>, eng::With<FpsText>> texts);

}  // namespace settings
