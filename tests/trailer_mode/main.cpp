// The tests that need trailer mode on: a process of their own, since the switch is settled
// once per process and the game's tests run with it off. It is switched on before anything
// reads it, as the filming build does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/audio_settings.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/window.h"
#include "glass/glass.h"
#include "save/save.h"
#include "settings/settings.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/scratch.h"
#include "trailer/trailer.h"

namespace {

namespace fs = std::filesystem;

TEST(TrailerModeOn, TheSwitchStaysOnAndThePluginPlansItsShots) {
    EXPECT_TRUE(trailer::trailer_mode());
    EXPECT_TRUE(trailer::switch_on_trailer_mode()) << "switching on again changes nothing";
    eng::LogCapture log;
    test::HeadlessApp app;
    app.in_state(common::AppState::Loading).with_shared_messages();
    app.add_plugins(trailer::TrailerPlugin{{"launch", "not-a-shot"}});
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] filming 1 shots: [\"launch\"]"));
    ASSERT_TRUE(app.world().has_resource<trailer::Director>());
    EXPECT_EQ(app.world().resource<trailer::Director>()->shots, std::vector<std::uint8_t>{4});
    const eng::TimeUpdateStrategy& clock = *app.world().resource<eng::TimeUpdateStrategy>();
    EXPECT_EQ(clock.kind, eng::TimeUpdateStrategy::Kind::ManualDuration);
    EXPECT_EQ(clock.manual, std::chrono::nanoseconds(33'333'333));
    app.frames(3);
    EXPECT_EQ(app.world().resource<trailer::Director>()->frame, trailer::kNotStarted) << "nothing films while loading";
}

TEST(TrailerModeOn, TheSceneImageIsFilmSizedWhateverTheWindow) {
    eng::World world;
    world.init_resource<eng::Assets<eng::Image>>();
    world.init_resource<eng::Assets<eng::Shader>>();
    eng::Window win;
    win.physical_size = {1600, 900};
    world.spawn(win, eng::PrimaryWindow{});
    glass::setup_glass(world);
    glass::resize_scene_target(world);
    const eng::Image* scene = world.resource<eng::Assets<eng::Image>>()->get(glass::kSceneImage);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->width, 2560u);
    EXPECT_EQ(scene->height, 1440u);
}

struct FilmingSettingsApp : test::HeadlessApp {
    eng::Entity camera, sun, tree;
    FilmingSettingsApp() {
        in_state(common::AppState::Playing);
        insert_resource(audio::AudioSettings{});
        add_plugins(settings::SettingsPlugin{});
        init_resource<eng::DirectionalLightShadowMap>();
        camera = world().spawn(common::MainCamera{}, eng::Camera{}, eng::Camera3d{}, eng::ColorGrading{});
        sun = world().spawn(sky::SunLight{});
        eng::VisibilityRange range;
        range.end_begin = 100.0f;
        range.end_end = 110.0f;
        tree = world().spawn(range);
    }
};

TEST(TrailerModeOn, TheSettingsApplierFilmsLongShadowsFarSightAndThePlainLook) {
    for (const std::uint8_t graphics : {std::uint8_t{0}, std::uint8_t{3}}) {
        FilmingSettingsApp app;
        app.world().resource_mut<settings::Settings>()->graphics = graphics;
        app.world().resource_mut<settings::Settings>()->look = 3;
        app.frames(2);
        const auto* c = app.world().get<eng::CascadeShadowConfig>(app.sun);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->num_cascades, 4u);
        EXPECT_FLOAT_EQ(c->maximum_distance, 650.0f);
        EXPECT_FLOAT_EQ(c->first_cascade_far_bound, 28.0f);
        EXPECT_EQ(app.world().resource<eng::DirectionalLightShadowMap>()->size, 8192u);
        EXPECT_FLOAT_EQ(app.world().get<eng::VisibilityRange>(app.tree)->end_end, 110.0f * 1.8f);
        const eng::ColorGrading want = settings::look_grading(0);
        EXPECT_FLOAT_EQ(app.world().get<eng::ColorGrading>(app.camera)->post_saturation, want.post_saturation);
        EXPECT_FALSE(app.world().get<eng::TemporalAntiAliasing>(app.camera))
            << "the trailer, not the graphics level, picks the camera's effects";
    }
}

TEST(TrailerModeOn, ADraftFilmsOnTheCheapestPicture) {
    trailer::film_in_draft(true);
    FilmingSettingsApp app;
    app.frames(2);
    const auto* c = app.world().get<eng::CascadeShadowConfig>(app.sun);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->num_cascades, 2u);
    EXPECT_EQ(app.world().resource<eng::DirectionalLightShadowMap>()->size, 2048u);
    EXPECT_FLOAT_EQ(app.world().get<eng::VisibilityRange>(app.tree)->end_end, 110.0f * 0.6f);
    trailer::prepare_trailer_world(app.world());
    EXPECT_TRUE(app.world().get<eng::Msaa>(app.camera));
    EXPECT_FALSE(app.world().get<eng::TemporalAntiAliasing>(app.camera));
    EXPECT_FALSE(app.world().get<eng::ScreenSpaceAmbientOcclusion>(app.camera));
    trailer::film_in_draft(false);
    EXPECT_FALSE(trailer::draft_filming());
}

TEST(TrailerModeOn, NothingWritesTheSettingsFileOrTheSave) {
    const fs::path dir = test::scratch_dir() / "trailer_mode_saves";
    fs::remove_all(dir);
    fs::create_directories(dir);
    save::reset_context(dir);
    {
        FilmingSettingsApp app;
        app.frames(2);
        app.world().resource_mut<settings::Settings>()->graphics = 2;
        app.world().resource_mut<audio::AudioSettings>()->radio_on = false;
        app.frames(3);
    }
    EXPECT_FALSE(fs::exists(settings::settings_path())) << "filming changes settings in memory only";
    const eng::Expected<void> saved = save::write_save_text("save 1\n");
    EXPECT_FALSE(saved);
    EXPECT_TRUE(fs::is_empty(dir)) << "no world file, no backup";
    save::reset_context("saves");
}

}  // namespace

int main(int argc, char** argv) {
    trailer::switch_on_trailer_mode();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
