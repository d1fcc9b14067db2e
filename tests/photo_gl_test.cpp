// The photo key in a window: the flash, the polaroid, the post card three seconds later, the
// lighthouse's postcard and its picture on the album page; and a photo taken with the HUD, a
// trophy card, the frame counter and the radio's card up holds none of them. The pictures are
// kept (as QUILL_SHOT_DIR says) for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "audio/audio_settings.h"
#include "audio/radio.h"
#include "delivery/delivery.h"
#include "economy/economy.h"
#include "engine/diagnostics.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/os.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "feedback/feedback.h"
#include "glass/glass.h"
#include "glitches/glitches.h"
#include "glitches/systems.h"
#include "hud/hud.h"
#include "landmark_sites/landmark_sites.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"
#include "photo/photo.h"
#include "postcards/postcards.h"
#include "settings/settings.h"
#include "settings/systems.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/layout.h"
#include "support/picture.h"
#include "support/saves.h"
#include "trophies/trophies.h"
#include "ui_kit/ui_kit.h"
#include "zerorivazi/zerorivazi.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

// The window's picture of the next frame drawn.
std::optional<eng::Screenshot> snap(eng::App& app, int frames = 10) {
    eng::World& w = app.world();
    std::optional<eng::Screenshot> shot;
    const eng::Entity request = w.spawn(eng::ScreenshotRequest::primary_window());
    w.observe<eng::ScreenshotCaptured>(request, "keep_picture",
                                       [&shot](eng::Trigger<eng::ScreenshotCaptured>& t, eng::World&) { shot = t.event.shot; });
    for (int i = 0; i < frames && !shot; ++i) app.update();
    return shot;
}

// A key going down or up as the window would tell it.
void key(eng::App& app, eng::KeyCode code, bool down) {
    eng::KeyboardInput k;
    k.key_code = code;
    k.state = down ? eng::ButtonState::Pressed : eng::ButtonState::Released;
    app.world().resource_mut<eng::PlatformInput>()->injected.push_back(eng::input_event::Key{k});
}

float brightness(glm::vec3 c) { return (c.r + c.g + c.b) / 3.0f; }

// Pixels of the box from `min` to `max` whose colour is not `flat`'s.
int unlike(const eng::Picture& pic, glm::ivec2 min, glm::ivec2 max, const std::uint8_t* flat) {
    int n = 0;
    for (int y = std::max(min.y, 0); y < std::min(max.y, int(pic.height)); ++y)
        for (int x = std::max(min.x, 0); x < std::min(max.x, int(pic.width)); ++x) {
            const std::uint8_t* p = pic.pixel(std::uint32_t(x), std::uint32_t(y));
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(flat[c])) > 6) {
                    ++n;
                    break;
                }
        }
    return n;
}

template <typename Marker>
eng::Entity one(eng::World& w) {
    std::optional<eng::Entity> found;
    w.query<eng::Entity, eng::With<Marker>>().each([&](eng::Entity e) { found = e; });
    EXPECT_TRUE(found);
    return found.value_or(eng::Entity{});
}


// A window of the photos' size with the UI drawn on it, the app in `state`.
void open_photo_window(test::HeadlessApp& app, common::AppState state) {
    eng::Window win;
    win.resolution = {1600, 900};
    app.in_state(state).with_shared_messages();
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    ui::UiRenderPlugin{}, glass::GlassPlugin{}, ui_kit::UiKitPlugin{});
}

// A camera that sees orange over nothing, and play begun: a photo without the HUD is orange
// from corner to corner.
void play_before_orange(test::HeadlessApp& app) {
    eng::World& w = app.world();
    eng::Camera cam;
    cam.clear_color.kind = eng::ClearKind::Custom;
    cam.clear_color.color = glm::vec4(1.0f, 0.45f, 0.05f, 1.0f);
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, common::MainCamera{},
            eng::Transform::from_xyz(0.0f, 2.0f, 0.0f));
    w.insert_resource(test::flat_layout(2, 2, 4.0f));
    app.frames(2);
    app.set_state(common::AppState::Playing);
    app.frames(2);
}

}  // namespace

TEST(PhotoGl, FlashPolaroidPostCardAndTheLighthousePostcardInTheAlbum) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    test::HeadlessApp app{100ms};
    open_photo_window(app, common::AppState::Playing);
    app.insert_resource(economy::Stats{});
    app.insert_resource(hud::HudState{});
    app.insert_resource(common::UiFocus{});
    app.insert_resource(sky::TimeOfDay{0.0f});  // midnight
    app.insert_resource(sky::Weather{});
    app.insert_resource(menu::MenuState{});
    app.insert_resource(audio::AudioSettings{});
    app.insert_resource(settings::Settings{});
    landmarks::LandmarkSites sites;
    landmarks::LandmarkSite lighthouse;
    lighthouse.kind = landmarks::LandmarkKind::Lighthouse;
    lighthouse.position = {0.0f, -10.0f, -100.0f};
    sites.sites = {lighthouse};
    app.insert_resource(std::move(sites));
    app.add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.add_plugins(postcards::PostcardsPlugin{}, zerorivazi::ZerorivaziPlugin{}, photo::PhotoPlugin{});
    app.add_systems(eng::Update, eng::systems<menu::rebuild_menu>());
    app.collect<economy::Earn>().collect<feedback::Stamp>();

    // An orange night over nothing, so the photo is told apart from the page behind it.
    eng::World& w = app.world();
    eng::Camera cam;
    cam.clear_color.kind = eng::ClearKind::Custom;
    cam.clear_color.color = glm::vec4(1.0f, 0.45f, 0.05f, 1.0f);
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, common::MainCamera{},
            eng::Transform::from_xyz(0.0f, 2.0f, 0.0f));
    app.frames(3);

    key(app, eng::KeyCode::KeyP, true);
    app.update();
    key(app, eng::KeyCode::KeyP, false);
    app.frames(3);  // the shot and two frames of waiting

    const std::optional<eng::Screenshot> flash = snap(app);
    ASSERT_TRUE(flash);
    test::keep_picture(*flash, "photo_flash");
    const test::Picture flash_pic{*flash};
    EXPECT_GT(brightness(flash_pic.at(800, 450)), 0.85f) << "the whole window goes white";
    EXPECT_GT(brightness(flash_pic.at(100, 100)), 0.85f);

    app.frames(10);
    const std::optional<eng::Screenshot> polaroid = snap(app);
    ASSERT_TRUE(polaroid);
    test::keep_picture(*polaroid, "photo_polaroid");
    const test::Picture polaroid_pic{*polaroid};
    // The paper at the right, 28 px in and 250 px up, tilted a little; the orange elsewhere.
    const glm::vec3 paper = polaroid_pic.at(1472, 640);
    EXPECT_GT(paper.b, 0.85f);
    EXPECT_GT(paper.g, 0.85f);
    EXPECT_LT(polaroid_pic.at(800, 450).b, 0.3f);

    // The photo is on disk, whole and without the HUD.
    std::optional<std::filesystem::path> file;
    for (const auto& e : std::filesystem::directory_iterator(saves.root / "screenshots")) file = e.path();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->filename().string().substr(0, 6), "photo_");
    for (int i = 0; i < 100 && !w.resource<photo::PhotoWrites>()->jobs.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        app.update();
    }
    {
        const auto bytes = eng::os::read_file(*file);
        ASSERT_TRUE(bytes);
        const auto pic = eng::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(pic);
        EXPECT_EQ(glm::uvec2(pic->width, pic->height), glm::uvec2(1600, 900));
    }

    // The lighthouse at night: collected, paid and pictured.
    EXPECT_EQ(w.resource<economy::Stats>()->postcards, 1u);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "POSTCARD 1/17");
    ASSERT_FALSE(app.collected<economy::Earn>().empty());
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 150);
    EXPECT_TRUE(std::filesystem::exists(saves.dir / "postcards" / "postcard_0.png"));
    EXPECT_TRUE(w.resource<postcards::Album>()->pictures[0]);

    // Three seconds after the shot the post card slides in at the left.
    app.frames(30);
    const std::optional<eng::Screenshot> card = snap(app);
    ASSERT_TRUE(card);
    test::keep_picture(*card, "photo_post_card");
    EXPECT_EQ(w.query<const zerorivazi::PostCard&>().count(), 1u);
    EXPECT_GT(test::changed_near(test::Picture{*card}, polaroid_pic, {180.0f, 300.0f}, 40), 400u);
    EXPECT_TRUE(std::filesystem::exists(zerorivazi::posts_dir() / "post_1.png"));
    EXPECT_EQ(eng::os::read_file(zerorivazi::posts_dir() / "posts.txt").ok(), true);

    // The album shows the picture on the lighthouse's card.
    menu::MenuState& menu = *w.resource_mut<menu::MenuState>();
    menu.screen = menu::MenuState::PostcardAlbum;
    menu.rebuild = true;
    app.frames(20);  // the cards pop in
    const std::optional<eng::Screenshot> album = snap(app);
    ASSERT_TRUE(album);
    test::keep_picture(*album, "photo_album");
    std::optional<ui::Rect> picture;
    w.query<const ui::ImageNode&, const ui::ComputedNode&>().each(
        [&](const ui::ImageNode&, const ui::ComputedNode& n) { picture = n.layout.rect(); });
    ASSERT_TRUE(picture);
    const glm::vec2 centre = (picture->min + picture->max) * 0.5f;
    const glm::vec3 shown = test::Picture{*album}.at(int(centre.x), int(centre.y));
    EXPECT_GT(shown.r, 0.8f) << "the orange photo on the card";
    EXPECT_LT(shown.b, 0.3f);
}

TEST(PhotoGl, ThePhotoHoldsNoneOfTheHudNorTheTrophyCardTheFrameCounterOrTheRadioCard) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    test::HeadlessApp app{50ms};
    open_photo_window(app, common::AppState::Loading);
    app.add_plugins(eng::FrameTimeDiagnosticsPlugin{}, hud::HudPlugin{}, trophies::TrophiesPlugin{});
    app.insert_resource(economy::Stats{});
    app.insert_resource(common::UiFocus{});
    settings::Settings shown;
    shown.show_fps = true;
    app.insert_resource(shown);
    app.init_resource<postcards::Album>();
    app.add_message<postcards::PhotoTaken>();
    app.add_plugins(photo::PhotoPlugin{});
    app.add_systems(eng::Startup, eng::systems<settings::spawn_fps_text>());
    app.add_systems(eng::Update, eng::systems<settings::update_fps_text, audio::animate_radio_toasts>());

    eng::World& w = app.world();
    play_before_orange(app);
    w.resource_mut<trophies::TrophyQueue>()->ids.push_back(0);
    {
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        audio::spawn_now_playing_card(commands, "Sunday Drive", "DORVEL FM");
        queue.apply(w);
    }
    app.frames(14);  // the card has slid in, the radio's card has popped up, the counter counts

    // All three are up and drawn.
    const std::optional<eng::ScreenshotCaptured> before = test::capture_window(app, 0, 8);
    ASSERT_TRUE(before);
    test::keep_picture(before->shot, "photo_with_the_hud");
    const eng::Picture seen = eng::picture_from_rgba(before->shot.width, before->shot.height, before->shot.rgba);
    const std::uint8_t* orange = seen.pixel(800, 300);
    const auto drawn_at = [&](eng::Entity e) {
        const ui::Rect r = w.get<ui::ComputedNode>(e)->layout.rect();
        return unlike(seen, glm::ivec2(r.min), glm::ivec2(r.max), orange);
    };
    const eng::Entity toast = one<trophies::TrophyToast>(w);
    EXPECT_GT(drawn_at(w.get<eng::Children>(toast)->list.at(0)), 500) << "the trophy card";
    EXPECT_GT(drawn_at(one<settings::FpsText>(w)), 20) << "the frame counter";
    EXPECT_GT(drawn_at(w.get<eng::Children>(one<audio::RadioToast>(w))->list.at(0)), 500) << "the radio's card";
    EXPECT_FALSE(w.get<ui::Text>(one<settings::FpsText>(w))->text.empty());

    key(app, eng::KeyCode::KeyP, true);
    app.update();
    key(app, eng::KeyCode::KeyP, false);
    for (int i = 0; i < 10 && w.resource<postcards::Album>()->frames.empty(); ++i) app.update();
    ASSERT_EQ(w.resource<postcards::Album>()->frames.size(), 1u);
    const eng::Picture& photo = *w.resource<postcards::Album>()->frames[0];
    ASSERT_EQ(glm::uvec2(photo.width, photo.height), glm::uvec2(1600, 900));
    EXPECT_EQ(unlike(photo, {0, 0}, {1600, 900}, orange), 0) << "nothing of the HUD in the photo";
    if (const char* dir = std::getenv("QUILL_SHOT_DIR"))
        (void)eng::save_picture(photo, std::filesystem::path(dir) / "photo_without_the_hud.png");
    // The card and the counter are still there, and come back with the HUD.
    EXPECT_EQ(w.query<const trophies::TrophyToast&>().count(), 1u);
    EXPECT_EQ(w.query<const audio::RadioToast&>().count(), 1u);
    app.frames(4);
    EXPECT_FALSE(w.resource<hud::HudState>()->hidden);
    EXPECT_EQ(w.get<eng::Visibility>(toast)->mode, eng::Visibility::Inherited);
}

// The arrival label over a delivered vehicle and the known-issue card stand outside the HUD's
// tree; a photo taken with both up holds neither, and both come back with the HUD.
TEST(PhotoGl, ThePhotoHoldsNeitherTheArrivalLabelNorTheKnownIssueCard) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    test::HeadlessApp app{50ms};
    open_photo_window(app, common::AppState::Loading);
    app.add_plugins(hud::HudPlugin{});
    app.insert_resource(economy::Stats{});
    app.insert_resource(common::UiFocus{});
    app.init_resource<glitches::Glitches>();
    app.init_resource<postcards::Album>();
    app.add_message<postcards::PhotoTaken>();
    app.add_plugins(photo::PhotoPlugin{});
    app.add_systems(eng::Startup, eng::systems<glitches::spawn_glitch_ui>());
    app.add_systems(eng::Update, eng::systems<glitches::show_issue_cards>());

    eng::World& w = app.world();
    play_before_orange(app);
    // The label as a hand-over spawns it, placed where the highlight would put it; the card of
    // the first issue found.
    delivery::ArrivalLabel label{};
    {
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        label = delivery::spawn_arrival_label(commands, "SOFA");
        queue.apply(w);
    }
    w.get_mut<ui::Node>(label.label)->left = ui::Val::px(700.0f);
    w.get_mut<ui::Node>(label.label)->top = ui::Val::px(600.0f);
    w.get_mut<eng::Visibility>(label.label)->mode = eng::Visibility::Inherited;
    w.resource_mut<glitches::Glitches>()->issue_queue.push_back(0);
    app.frames(14);

    const std::optional<eng::ScreenshotCaptured> before = test::capture_window(app, 0, 8);
    ASSERT_TRUE(before);
    test::keep_picture(before->shot, "photo_with_label_and_card");
    const eng::Picture seen = eng::picture_from_rgba(before->shot.width, before->shot.height, before->shot.rgba);
    const std::uint8_t* orange = seen.pixel(1100, 420);
    const auto drawn_at = [&](eng::Entity e) {
        const ui::Rect r = w.get<ui::ComputedNode>(e)->layout.rect();
        return unlike(seen, glm::ivec2(r.min), glm::ivec2(r.max), orange);
    };
    const eng::Entity card = one<glitches::ToastRoot>(w);
    EXPECT_GT(drawn_at(label.label), 200) << "the arrival label";
    EXPECT_GT(drawn_at(card), 2000) << "the known-issue card";

    key(app, eng::KeyCode::KeyP, true);
    app.update();
    key(app, eng::KeyCode::KeyP, false);
    for (int i = 0; i < 10 && w.resource<postcards::Album>()->frames.empty(); ++i) app.update();
    ASSERT_EQ(w.resource<postcards::Album>()->frames.size(), 1u);
    const eng::Picture& photo = *w.resource<postcards::Album>()->frames[0];
    ASSERT_EQ(glm::uvec2(photo.width, photo.height), glm::uvec2(1600, 900));
    EXPECT_EQ(unlike(photo, {0, 0}, {1600, 900}, orange), 0) << "neither the label nor the card in the photo";
    if (const char* dir = std::getenv("QUILL_SHOT_DIR"))
        (void)eng::save_picture(photo, std::filesystem::path(dir) / "photo_without_label_and_card.png");

    // Both come back with the HUD, the label still where it was placed and the card still up.
    app.frames(4);
    EXPECT_FALSE(w.resource<hud::HudState>()->hidden);
    EXPECT_EQ(w.get<eng::Visibility>(label.layer)->mode, eng::Visibility::Inherited);
    EXPECT_EQ(w.get<eng::Visibility>(label.label)->mode, eng::Visibility::Inherited);
    EXPECT_EQ(w.get<eng::Visibility>(card)->mode, eng::Visibility::Inherited);
}
