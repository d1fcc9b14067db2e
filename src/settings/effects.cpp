// What the module turns settings into itself: graphics quality, the look, the frame counter.
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/common.h"
#include "engine/log.h"
#include "settings/systems.h"
#include "trailer_mode/trailer_mode.h"

namespace settings {
namespace {

constexpr std::array<GraphicsLevel, 4> kLevels{{
    {"FAST", 0.6f, 2, 140.0f, 18.0f, 2048},
    {"BALANCED", 0.85f, 3, 280.0f, 22.0f, 4096},
    {"PRETTY", 1.0f, 4, 420.0f, 24.0f, 4096},
    {"GORGEOUS", 1.25f, 4, 560.0f, 26.0f, 4096},
}};
constexpr std::uint8_t kFast = 0;
constexpr std::uint8_t kGorgeous = 3;

// A software renderer pays for every pixel and every sample on the CPU: with a graphics
// card's FAST it draws this game at a frame a second. There FAST and BALANCED draw one
// sample a pixel and no bloom, the world in fewer pixels stretched to the window (the HUD
// stays sharp), FAST without sun shadows and BALANCED with one small cascade near the camera,
// and both see less far.
struct SoftwareFit {
    GraphicsLevel level;
    bool bloom;
    float render_scale;  // of each side of the window
};
constexpr std::array<SoftwareFit, 2> kSoftwareFits{{
    {{"FAST", 0.45f, 0, 140.0f, 18.0f, 1024}, false, 0.5f},
    {{"BALANCED", 0.6f, 1, 60.0f, 60.0f, 1024}, false, 0.7f},
}};
// The window's rows the far twins were fitted in at FAST (the default window at its render
// scale), and the narrowest view the default field of view gives: 70 degrees, less 2 in a
// vehicle at rest.
constexpr float kFittedWindowRows = 900.0f;
constexpr float kFittedFovDegrees = 68.0f;
// Filming: long shadows on a big map and far sight, whatever the player chose.
constexpr GraphicsLevel kFilming{"PRETTY", 1.8f, 4, 650.0f, 28.0f, 8192};
constexpr float kFpsInterval = 0.25f;

struct Look {
    float exposure, temperature, tint, post_saturation;
    float shadows_saturation, shadows_contrast, shadows_lift;
    float midtones_saturation, midtones_contrast;
    float highlights_saturation, highlights_gain;
};
constexpr std::array<Look, 6> kLooks{{
    {0.0f, 0.0f, 0.0f, 1.1f, 1.0f, 1.0f, 0.0f, 1.04f, 1.04f, 1.0f, 1.0f},          // DORVEL
    {0.06f, 0.05f, -0.012f, 1.15f, 1.0f, 1.0f, 0.03f, 1.15f, 1.08f, 1.0f, 1.08f},  // GOLDEN HOUR
    {0.0f, 0.0f, 0.0f, 1.45f, 1.0f, 1.1f, 0.0f, 1.15f, 1.12f, 1.0f, 1.0f},         // POSTCARD
    {-0.05f, 0.0f, 0.0f, 0.0f, 1.0f, 1.2f, 0.0f, 1.0f, 1.25f, 1.0f, 1.08f},        // NOIR
    {0.0f, 0.09f, 0.004f, 0.4f, 1.0f, 1.0f, 0.025f, 0.85f, 0.92f, 1.0f, 0.96f},    // OLD PHOTO
    {0.18f, 0.0f, 0.0f, 1.6f, 1.2f, 1.0f, 0.04f, 1.3f, 0.9f, 1.1f, 1.0f},          // TOY BOX
}};

// GORGEOUS trades multisampling for temporal anti-aliasing and ambient occlusion.
void add_gorgeous_effects(eng::EntityCommands camera) {
    eng::ScreenSpaceAmbientOcclusion ssao;
    ssao.quality = eng::SsaoQuality::Medium;
    ssao.constant_object_thickness = 0.25f;
    camera.insert(eng::Msaa{1}, eng::TemporalAntiAliasing{}, ssao);
}

void drop_gorgeous_effects(eng::EntityCommands camera) {
    camera.remove<eng::TemporalAntiAliasing, eng::ScreenSpaceAmbientOcclusion>();
    camera.insert(eng::Msaa{4});
}

// The camera's own samples and bloom wait aside while a fitted level draws without them.
void fit_camera(eng::EntityCommands camera, const SoftwareFit& fit, KeptEffects own) {
    if (fit.bloom && own.bloom) camera.insert(*own.bloom);
    else camera.remove<eng::Bloom>();
    camera.insert(eng::Msaa{1}, eng::RenderScale{fit.render_scale}, std::move(own));
}

void unfit_camera(eng::EntityCommands camera, const KeptEffects& kept) {
    if (kept.msaa) camera.insert(*kept.msaa);
    else camera.remove<eng::Msaa>();
    if (kept.bloom) camera.insert(*kept.bloom);
    if (kept.scale) camera.insert(*kept.scale);
    else camera.remove<eng::RenderScale>();
    camera.remove<KeptEffects>();
}

}  // namespace

const GraphicsLevel& graphics_level(std::uint8_t graphics) { return kLevels[std::min(graphics, kGorgeous)]; }

const GraphicsLevel& software_graphics_level(std::uint8_t graphics) {
    return graphics < kSoftwareFits.size() ? kSoftwareFits[graphics].level : graphics_level(graphics);
}

eng::CascadeShadowConfig cascades_for(const GraphicsLevel& level) {
    eng::CascadeShadowConfig c;
    c.num_cascades = level.cascades;
    c.minimum_distance = 0.3f;
    c.maximum_distance = level.max_shadow_distance;
    c.first_cascade_far_bound = level.first_cascade_far_bound;
    c.overlap_proportion = 0.25f;
    return c;
}

eng::HandoverView fitted_handover_view() {
    return {kFittedWindowRows * kSoftwareFits[kFast].render_scale, kFittedFovDegrees * 3.14159265f / 180.0f};
}

eng::VisibilityRange scaled_range(const eng::VisibilityRange& base, float factor) {
    eng::VisibilityRange r = base;
    r.start_begin *= factor;
    r.start_end *= factor;
    r.end_begin *= factor;
    r.end_end *= factor;
    return r;
}

eng::ColorGrading look_grading(std::uint8_t look) {
    const Look& l = kLooks[look % kLooks.size()];
    eng::ColorGrading g;
    g.exposure = l.exposure;
    g.temperature = l.temperature;
    g.tint = l.tint;
    g.hue = 0.0f;
    g.post_saturation = l.post_saturation;
    g.midtones_range = glm::vec2(0.2f, 0.7f);
    g.shadows = {l.shadows_saturation, l.shadows_contrast, 1.0f, 1.0f, l.shadows_lift};
    g.midtones = {l.midtones_saturation, l.midtones_contrast, 1.0f, 1.0f, 0.0f};
    g.highlights = {l.highlights_saturation, 1.0f, 1.0f, l.highlights_gain, 0.0f};
    return g;
}

TextBundle text_bundle(std::string text, float size, glm::vec4 colour) {
    eng::ui::TextFont font;
    font.size = size;
    font.line_height = 1.0f;
    font.bold = false;
    return {eng::ui::Text{std::move(text)}, font, eng::ui::TextColor{colour},
            eng::ui::TextShadow{glm::vec2(0.0f, 1.5f), glm::vec4(0.0f, 0.0f, 0.05f, 0.55f)}};
}

void suit_software_renderer(std::optional<eng::Res<eng::RendererInfo>> renderer, eng::ResMut<Settings> settings,
                            eng::Res<SettingsFile> file, eng::Local<bool> done) {
    if (*done || !renderer) return;
    *done = true;
    if (!(*renderer)->software) return;
    // A level the player chose (the settings file's) stands; a first start is not left at a
    // frame a second with every click it takes.
    if (!file->loaded) {
        settings->graphics = kFast;
        eng::log_warn("[settings] {} is a software renderer, and slow: graphics start at FAST", (*renderer)->gl_renderer);
    } else {
        eng::log_warn("[settings] {} is a software renderer, and slow: FAST graphics suit it best",
                      (*renderer)->gl_renderer);
    }
}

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
                    eng::Query<eng::Mut<eng::VisibilityRange>, const BaseRange&> scaled) {
    const std::uint8_t level_index = std::min(settings->graphics, kGorgeous);
    // The trailer films its own levels whatever draws it.
    const bool fitted = !trailer::trailer_mode() && !standard && renderer && (*renderer)->software &&
                        level_index < kSoftwareFits.size();
    const GraphicsLevel& level = trailer::draft_filming() ? kLevels[0]
                                 : trailer::trailer_mode() ? kFilming
                                 : fitted                  ? kSoftwareFits[level_index].level
                                                           : kLevels[level_index];
    const bool level_changed = !applied->applied || applied->level != level_index || applied->fitted != fitted;

    auto apply_lights = [&] {
        const eng::CascadeShadowConfig config = cascades_for(level);
        suns.each([&](eng::Entity e, eng::CascadeShadowConfig* current, eng::DirectionalLight* light) {
            if (light) light->shadows = level.cascades > 0;
            if (current) *current = config;
            else commands.entity(e).insert(config);
        });
        if (shadow_map && (*shadow_map).read().size != level.shadow_map_size) (*shadow_map)->size = level.shadow_map_size;
    };
    // Ranges met for the first time keep their own as the base they are scaled from.
    auto scale_unscaled = [&] {
        unscaled.each([&](eng::Entity e, eng::Mut<eng::VisibilityRange> range) {
            const eng::VisibilityRange base = *range;
            commands.entity(e).insert(BaseRange{base});
            range.write() = scaled_range(base, level.range_factor);
        });
    };

    if (!level_changed) {
        if (new_suns.count() > 0) apply_lights();
        scale_unscaled();
        // A camera that comes while a fitted level stands is fitted too.
        if (fitted) {
            cameras.each([&](eng::Entity e, const eng::Msaa* msaa, const eng::Bloom* bloom, const eng::RenderScale* scale,
                              const KeptEffects* kept) {
                if (kept) return;
                fit_camera(commands.entity(e), kSoftwareFits[level_index],
                           KeptEffects{msaa ? std::optional(*msaa) : std::nullopt,
                                       bloom ? std::optional(*bloom) : std::nullopt,
                                       scale ? std::optional(*scale) : std::nullopt});
            });
        }
        return;
    }

    // While filming the trailer owns the camera's effects.
    if (!trailer::trailer_mode()) {
        const bool was_gorgeous = applied->applied && applied->level == kGorgeous;
        cameras.each([&](eng::Entity e, const eng::Msaa* msaa, const eng::Bloom* bloom, const eng::RenderScale* scale,
                              const KeptEffects* kept) {
            eng::EntityCommands camera = commands.entity(e);
            // What the camera has without a fit, a fitted level's own set aside.
            KeptEffects own = kept ? *kept
                                   : KeptEffects{msaa ? std::optional(*msaa) : std::nullopt,
                                                 bloom ? std::optional(*bloom) : std::nullopt,
                                                 scale ? std::optional(*scale) : std::nullopt};
            if (kept && !fitted) unfit_camera(camera, *kept);
            if (level_index >= kGorgeous) {
                add_gorgeous_effects(camera);
            } else if (was_gorgeous) {
                drop_gorgeous_effects(camera);
                own.msaa = eng::Msaa{4};
            }
            if (fitted) fit_camera(camera, kSoftwareFits[level_index], std::move(own));
        });
    }
    apply_lights();
    scaled.each([&](eng::Mut<eng::VisibilityRange> range, const BaseRange& base) {
        range.write() = scaled_range(base.range, level.range_factor);
    });
    scale_unscaled();
    applied->applied = true;
    applied->level = level_index;
    applied->fitted = fitted;
    if (fit.read().software != fitted) fit->software = fitted;
}

void apply_look(eng::Res<Settings> settings, eng::Local<std::optional<std::uint8_t>> written,
                eng::Query<eng::Mut<eng::ColorGrading>, eng::With<common::MainCamera>> cameras) {
    // The trailer films the plain look.
    const auto look = trailer::trailer_mode() ? std::uint8_t{0} : static_cast<std::uint8_t>(settings->look % kLooks.size());
    const std::size_t graded = cameras.count();
    if (*written == look && graded > 0) return;
    if (graded == 0) return;
    const eng::ColorGrading grading = look_grading(look);
    cameras.each([&](eng::Mut<eng::ColorGrading> g) { g.write() = grading; });
    *written = look;
}

void spawn_fps_text(eng::Commands commands) {
    eng::ui::Node node;
    node.display = eng::ui::Display::None;
    node.position_type = eng::ui::PositionType::Absolute;
    node.right = eng::ui::Val::px(18.0f);
    // Above the clock over the minimap, which leaves it no room below.
    node.bottom = eng::ui::Val::px(258.0f);
    auto [text, font, colour, shadow] = text_bundle("", 12.0f, glm::vec4(0.9f, 0.92f, 1.0f, 0.72f));
    commands.spawn(FpsText{}, std::move(text), font, colour, shadow, node, eng::ui::GlobalZIndex{30},
                   eng::ui::Pickable::ignore(), common::HudPiece{});
}

void update_fps_text(eng::Res<Settings> settings, eng::Res<eng::Time> time,
                     std::optional<eng::Res<eng::FrameTimeDiagnostics>> diagnostics, eng::Local<float> countdown,
                     eng::Query<eng::Mut<eng::ui::Node>, eng::Mut<eng::ui::Text>, eng::With<FpsText>> texts) {
    const eng::ui::Display wanted = settings->show_fps ? eng::ui::Display::Flex : eng::ui::Display::None;
    texts.each([&](eng::Mut<eng::ui::Node> node, eng::Mut<eng::ui::Text>) {
        if (node->display != wanted) node.write().display = wanted;
    });
    if (!settings->show_fps) return;
    *countdown -= time->delta_secs();
    if (*countdown > 0.0f) return;
    *countdown = kFpsInterval;
    if (!diagnostics || (*diagnostics)->frame_count == 0) return;
    const std::string fps = fmt::format("{} FPS", std::llround((*diagnostics)->smoothed_fps));
    texts.each([&](eng::Mut<eng::ui::Node>, eng::Mut<eng::ui::Text> text) {
        if (text->text != fps) text.write().text = fps;
    });
}

}  // namespace settings
