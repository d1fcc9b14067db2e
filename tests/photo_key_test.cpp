#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/common.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "photo/photo.h"
#include "postcards/postcards.h"
#include "support/app.h"
#include "support/saves.h"
#include "zerorivazi/zerorivazi.h"

namespace {

// The photo key alone, playing, with the HUD's flag and the input focus, and the queues of
// the photo app and the postcards to receive its frames.
struct PhotoApp {
    test::TempSaves saves;
    test::HeadlessApp app;

    explicit PhotoApp(eng::Duration frame = test::kFrame) : app(frame) {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.insert_resource(hud::HudState{});
        app.insert_resource(common::UiFocus{});
        app.init_resource<zerorivazi::Profile>();
        app.init_resource<postcards::Album>();
        app.add_message<postcards::PhotoTaken>();
        app.collect<postcards::PhotoTaken>().collect<common::Notify>().collect<common::PlaySfx>();
        app.add_plugins(photo::PhotoPlugin{});
    }
    // One frame with P just pressed.
    void press_p() {
        app.keys().press(eng::KeyCode::KeyP);
        app.update();
        app.keys().release(eng::KeyCode::KeyP);
        app.keys().clear();
    }
    photo::PhotoState& state() { return *app.world().resource_mut<photo::PhotoState>(); }
    bool hud_hidden() { return app.world().resource<hud::HudState>()->hidden; }
    std::vector<eng::Entity> requests() {
        std::vector<eng::Entity> out;
        app.world().query<eng::Entity, const eng::ScreenshotRequest&>().each(
            [&](eng::Entity e, const eng::ScreenshotRequest&) { out.push_back(e); });
        return out;
    }
    std::size_t flashes() { return app.world().query<const photo::Flash&>().count(); }
    std::size_t polaroids() { return app.world().query<const photo::Polaroid&>().count(); }
};

TEST(PhotoKey, TheShotComesTheFrameAfterThePressAndTheHudThreeFramesLater) {
    PhotoApp t;
    t.app.update();
    t.press_p();
    EXPECT_TRUE(t.hud_hidden());
    EXPECT_TRUE(t.requests().empty());
    EXPECT_EQ(t.state().shot_countdown, 1);

    t.app.update();  // the shot
    EXPECT_EQ(t.requests().size(), 1u);
    EXPECT_EQ(t.app.collected<postcards::PhotoTaken>().size(), 1u);
    const auto& sounds = t.app.collected<common::PlaySfx>();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].sound, common::Sfx::Click);
    EXPECT_FLOAT_EQ(sounds[0].volume, 1.2f);
    EXPECT_FLOAT_EQ(sounds[0].pitch, 0.6f);
    EXPECT_EQ(sounds[1].sound, common::Sfx::Pop);
    EXPECT_FLOAT_EQ(sounds[1].volume, 0.6f);
    EXPECT_FLOAT_EQ(sounds[1].pitch, 1.8f);
    EXPECT_FALSE(sounds[0].at);
    ASSERT_EQ(t.app.collected<common::Notify>().size(), 1u);
    const common::Notify& notice = t.app.collected<common::Notify>()[0];
    EXPECT_EQ(notice.kind, 2);
    EXPECT_EQ(notice.text.rfind("Photo saved: ", 0), 0u);
    EXPECT_NE(notice.text.find("/screenshots/photo_"), std::string::npos);
    EXPECT_TRUE(notice.text.ends_with("_1.png"));
    EXPECT_TRUE(std::filesystem::is_directory(t.saves.root / "screenshots"));

    t.app.frames(2);
    EXPECT_TRUE(t.hud_hidden());
    EXPECT_EQ(t.flashes(), 0u);
    t.app.update();
    EXPECT_FALSE(t.hud_hidden());
    EXPECT_EQ(t.flashes(), 1u);
    EXPECT_EQ(t.polaroids(), 1u);
}

TEST(PhotoKey, PressesAreIgnoredUnderFocusAndWhileAPhotoIsUnderWay) {
    PhotoApp t;
    t.app.update();
    t.app.world().resource_mut<common::UiFocus>()->ui_open = true;
    t.press_p();
    t.app.frames(5);
    EXPECT_FALSE(t.hud_hidden());
    EXPECT_TRUE(t.app.collected<postcards::PhotoTaken>().empty());
    EXPECT_TRUE(t.app.collected<common::Notify>().empty());

    t.app.world().resource_mut<common::UiFocus>()->ui_open = false;
    t.press_p();
    // Every press from the key-press frame until the HUD is back does nothing.
    for (int i = 0; i < 4; ++i) t.press_p();
    EXPECT_EQ(t.app.collected<postcards::PhotoTaken>().size(), 1u);
    EXPECT_FALSE(t.hud_hidden());

    // Held, P is not pressed again.
    t.app.keys().press(eng::KeyCode::KeyP);
    t.app.update();
    t.app.keys().clear();
    t.app.frames(6);
    EXPECT_EQ(t.app.collected<postcards::PhotoTaken>().size(), 2u);
}

TEST(PhotoKey, AHudHiddenByF2StaysHidden) {
    PhotoApp t;
    t.app.world().resource_mut<hud::HudState>()->hidden = true;
    t.press_p();
    t.app.frames(6);
    EXPECT_TRUE(t.hud_hidden());
    EXPECT_EQ(t.flashes() + t.polaroids(), 2u);
}

TEST(PhotoKey, PhotosOfOneSecondAreNumbered) {
    PhotoApp t;
    for (int i = 0; i < 2; ++i) {
        t.press_p();
        t.app.frames(4);
    }
    const auto& notices = t.app.collected<common::Notify>();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[0].text.ends_with("_1.png"));
    EXPECT_TRUE(notices[1].text.ends_with("_2.png"));
    EXPECT_EQ(t.state().photos_taken, 2u);
    EXPECT_EQ(photo::photo_path(1766966400, 3).filename(), "photo_1766966400_3.png");
}

TEST(PhotoKey, TheCaptureIsSavedAndQueuedForTheAppAndThePostcards) {
    PhotoApp t;
    t.press_p();
    t.app.update();
    const std::vector<eng::Entity> requests = t.requests();
    ASSERT_EQ(requests.size(), 1u);
    eng::Screenshot shot{1, eng::RenderTarget::window(), 64, 36,
                         eng::Picture::filled(64, 36, {10, 20, 30, 255}).pixels};
    t.app.world().trigger(requests[0], eng::ScreenshotCaptured{requests[0], shot});
    const std::string text = t.app.collected<common::Notify>().at(0).text;
    const std::filesystem::path path = text.substr(std::string("Photo saved: ").size());

    for (auto* q : {&t.app.world().resource_mut<zerorivazi::Profile>()->frames,
                    &t.app.world().resource_mut<postcards::Album>()->frames}) {
        ASSERT_EQ(q->size(), 1u);
        EXPECT_EQ(q->front()->width, 64u);
        EXPECT_EQ(q->front()->pixel(3, 3)[2], 30);
    }
    EXPECT_EQ(t.app.world().resource<zerorivazi::Profile>()->frames.front(),
              t.app.world().resource<postcards::Album>()->frames.front())
        << "one copy of the frame for both";
    // Written on a worker; the frames go on meanwhile.
    for (int i = 0; i < 200 && !t.app.world().resource<photo::PhotoWrites>()->jobs.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        t.app.update();
    }
    EXPECT_TRUE(t.app.world().resource<photo::PhotoWrites>()->jobs.empty());
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST(PhotoKey, FlashAndPolaroidRunOnTheWallClockCappedPerFrame) {
    struct Offset { float t, x; };
    for (const Offset& o : {Offset{0.0f, 260.0f}, Offset{0.45f, 0.0f}, Offset{1.0f, 0.0f}, Offset{2.39f, 0.0f},
                            Offset{2.4f, 0.0f}, Offset{2.75f, 260.0f}, Offset{3.5f, 260.0f}}) {
        EXPECT_NEAR(photo::polaroid_offset(o.t), o.x, 1e-3f) << o.t;
    }
    EXPECT_LT(photo::polaroid_offset(0.4f), 0.0f);  // overshoots past its place
    EXPECT_LT(photo::polaroid_offset(2.5f), 0.0f);  // dips before sliding out
    EXPECT_FLOAT_EQ(photo::flash_alpha(0.0f), 0.85f);
    EXPECT_FLOAT_EQ(photo::flash_alpha(0.3f), 0.0f);

    // Long frames of 0.2 s advance only 0.05 s each, so the flash outlives a second of them;
    // a menu that stops the game clock right after the shot does not hold it up.
    for (const bool menu_opens : {false, true}) {
        SCOPED_TRACE(menu_opens ? "a menu stops the game" : "playing on");
        PhotoApp t(std::chrono::milliseconds(200));
        t.press_p();
        t.app.frames(4);  // shot, two frames of waiting, then the flash: 0.05 s old
        ASSERT_EQ(t.flashes(), 1u);
        if (menu_opens) t.app.world().resource_mut<eng::VirtualTime>()->pause();
        t.app.frames(4);  // 0.25 s
        EXPECT_EQ(t.flashes(), 1u);
        t.app.frames(2);  // 0.35 s
        EXPECT_EQ(t.flashes(), 0u);
        EXPECT_EQ(t.polaroids(), 1u);
        t.app.frames(50);  // 2.85 s
        EXPECT_EQ(t.polaroids(), 0u);
    }
}

}  // namespace
