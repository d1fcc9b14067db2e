// The whole game's sky on a real window: noon, dusk and night seen from over the sea. Before
// the sky, the progress pieces that come in the first seconds of play: the welcome back of a
// world saved two hours ago, the day's challenge chip finished by one more task, and the
// Island Records board by the City's park.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "camera/camera.h"
#include "common/common.h"
#include "daily/daily.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "entry/entry.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "save/save.h"
#include "settings/settings.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "support/saves.h"
#include "trophies/trophies.h"
#include "ui_kit/ui_kit.h"

namespace {

struct Shot {
    eng::Screenshot shot;
    glm::ivec3 at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t(y) * shot.width + x) * 4;
        return {shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]};
    }
    // The mean colour of a band of rows, as fractions of the height.
    glm::vec3 band(float from, float to) const {
        glm::dvec3 sum(0.0);
        std::size_t n = 0;
        for (auto y = std::uint32_t(from * float(shot.height)); y < std::uint32_t(to * float(shot.height)); ++y)
            for (std::uint32_t x = 0; x < shot.width; x += 4, ++n) sum += glm::dvec3(at(x, y));
        return glm::vec3(sum / double(std::max<std::size_t>(n, 1)));
    }
};

std::string show(glm::vec3 c) { return fmt::format("({:.0f}, {:.0f}, {:.0f})", c.r, c.g, c.b); }

// The game from its own assembly, waited through loading, its camera held over the sea west
// of the island looking at the horizon, and the clock stopped.
class SkyGameGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::has_gl());
        entry::build_game(app);
        app.insert_resource(settings::StandardLevels{});
        // Every notice from the first frame on: the log shows only its last six for 9 s, and a
        // slow machine's play brings others in before the checks.
        app.init_resource<test::Collected<common::Notify>>();
        app.add_systems(eng::Last, eng::system("keep_notices", [](eng::MessageReader<common::Notify> sent,
                                                                   eng::ResMut<test::Collected<common::Notify>> kept) {
                            for (const common::Notify& n : sent.read()) kept->items.push_back(n);
                        }));
        // Loading waits for the sound bank too, which takes a while under the sanitizers.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!playing() && std::chrono::steady_clock::now() < until) app.update();
        test::software_shadows(app);
        ASSERT_TRUE(playing());
        // A world written two hours ago: the welcome back comes three seconds into play.
        save::LoadedSave loaded;
        loaded.save.saved_at = save::unix_now() - 7200;
        loaded.welcomed = true;
        app.insert_resource(std::move(loaded));
        test::leave_title(app);
        app.world().resource_mut<camera::CamRig>()->override_pose =
            std::pair{glm::vec3(-1500.0f, 25.0f, 0.0f), glm::vec3(-3000.0f, 25.0f, 0.0f)};
        app.world().resource_mut<sky::TimeOfDay>()->speed = 0.0f;
    }

    bool playing() {
        const auto* state = app.world().resource<eng::State<common::AppState>>();
        return state && state->get() == common::AppState::Playing;
    }

    // The window at a time of day, once the dome and the reflection have caught up.
    std::optional<Shot> at_time(float time) {
        app.world().resource_mut<sky::TimeOfDay>()->time = time;
        // Let the last picture's message age out, so the one taken next is this one.
        for (int i = 0; i < 3; ++i) app.update();
        const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 8, 40);
        if (!got) return std::nullopt;
        if (const char* dir = std::getenv("QUILL_SKY_SHOTS"))
            (void)eng::save_screenshot(got->shot, fmt::format("{}/sky_{:.2f}.png", dir, time));
        return Shot{got->shot};
    }

    // Steps until `done` holds, at most `frames` frames.
    template <typename F>
    bool step_until(F&& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) app.update();
        return done();
    }

    std::optional<eng::ui::Rect> rect_of(eng::Entity e) {
        const eng::ui::ComputedNode* n = app.world().get<eng::ui::ComputedNode>(e);
        if (!n || !n->layout.displayed) return std::nullopt;
        return n->layout.rect();
    }

    template <typename Marker>
    std::optional<eng::Entity> first() {
        std::optional<eng::Entity> out;
        app.world().query<eng::Entity, eng::With<Marker>>().each([&](eng::Entity e) { out = out ? out : e; });
        return out;
    }

    // Pixels of a rectangle that `pick` likes.
    template <typename F>
    static std::size_t count_in(const Shot& s, const eng::ui::Rect& r, F&& pick) {
        std::size_t n = 0;
        for (auto y = std::uint32_t(std::max(0.0f, r.min.y)); y < std::min<std::uint32_t>(s.shot.height, r.max.y); ++y)
            for (auto x = std::uint32_t(std::max(0.0f, r.min.x)); x < std::min<std::uint32_t>(s.shot.width, r.max.x);
                 ++x)
                n += pick(s.at(x, y)) ? 1 : 0;
        return n;
    }
    static bool gold(glm::ivec3 c) { return c.r > 200 && c.g > 150 && c.b < 130 && c.r > c.b + 90; }
    static bool mint(glm::ivec3 c) { return c.g > 180 && c.g > c.b + 30 && c.g > c.r + 60; }

    // The welcome back, at rest, with the day's chip under the rank panel; then its pay, and the
    // day's challenge finished by one more task.
    void welcome_and_daily() {
        economy::Stats& stats = *app.world().resource_mut<economy::Stats>();
        // As a save made today would have it: "Finish 4 tasks" with three done.
        stats.daily = economy::DailyChallenge{daily::day_number(), 3, double(stats.tasks) - 3.0, false, 0, 0};
        test::Heard<economy::Earn> earned;
        test::Heard<feedback::Stamp> stamped;
        const auto card_age = [&] {
            float age = -1.0f;
            app.world().query<const trophies::WelcomeCard&>().each(
                [&](const trophies::WelcomeCard& c) { age = c.age; });
            return age;
        };
        ASSERT_TRUE(step_until([&] { return card_age() >= 1.0f; }, 400)) << "no welcome back";
        // The chip fades when nothing moves; held up for the picture.
        const std::optional<eng::Entity> chip = first<daily::DailyChip>();
        ASSERT_TRUE(chip);
        app.world().get_mut<ui_kit::Calm>(*chip)->always = true;
        const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 2, 30);
        ASSERT_TRUE(got);
        test::keep_picture(got->shot, "welcome_back_and_daily_chip");
        const Shot shot{got->shot};
        ASSERT_GT(card_age(), 0.45f);
        ASSERT_LT(card_age(), 4.4f) << "the picture is of the panel at rest";

        std::string badge, line;
        app.world().query<const eng::ui::Text&>().each([&](const eng::ui::Text& t) {
            if (t.text.starts_with("+ $")) badge = t.text;
        });
        app.world().query<const eng::ui::Text&, eng::With<daily::DailyText>>().each(
            [&](const eng::ui::Text& t) { line = t.text; });
        EXPECT_EQ(badge, "+ $50");
        const std::vector<common::Notify>& notices = app.world().resource<test::Collected<common::Notify>>()->items;
        const auto told = std::find_if(notices.begin(), notices.end(), [](const common::Notify& n) {
            return n.text.starts_with("Today's absurd challenge: ");
        });
        ASSERT_NE(told, notices.end()) << "the day's notice";
        EXPECT_EQ(told->kind, 2) << "in the log";
        EXPECT_EQ(line, "DAILY  Finish 4 tasks  3/4");

        const std::optional<eng::Entity> card = first<trophies::WelcomeCard>();
        ASSERT_TRUE(card);
        const std::optional<eng::ui::Rect> panel = rect_of(app.world().get<eng::Children>(*card)->list.at(0));
        ASSERT_TRUE(panel);
        EXPECT_GT(count_in(shot, *panel, gold), 300u) << "the gold WELCOME BACK!";
        EXPECT_GT(count_in(shot, *panel, mint), 1500u) << "the green badge and bar";

        const std::optional<eng::ui::Rect> chip_rect = rect_of(*chip);
        const std::optional<eng::Entity> rank = first<hud::RankPanel>();
        ASSERT_TRUE(chip_rect && rank && rect_of(*rank));
        EXPECT_GE(chip_rect->min.y, rect_of(*rank)->max.y) << "the chip sits under the rank panel";
        EXPECT_GT(count_in(shot, *chip_rect, gold), 150u) << "three quarters of its bar filled in gold";

        // Paid at 3.1 s.
        const auto paid = [&] {
            earned.take(app.world());
            return earned.any([](const economy::Earn& e) { return e.reason == "WHILE YOU WERE AWAY"; });
        };
        ASSERT_TRUE(step_until(paid, 120));
        for (const economy::Earn& e : earned.items)
            if (e.reason == "WHILE YOU WERE AWAY") {
                EXPECT_EQ(e.amount, 50);
            }

        // One more task ends the day's challenge.
        stamped.take(app.world());
        earned.items.clear();
        app.world().resource_mut<economy::Stats>()->tasks += 1;
        const auto done = [&] {
            earned.take(app.world());
            stamped.take(app.world());
            return earned.any([](const economy::Earn& e) { return e.reason == "DAILY CHALLENGE (STREAK x1)"; });
        };
        ASSERT_TRUE(step_until(done, 10));
        for (const economy::Earn& e : earned.items)
            if (e.reason.starts_with("DAILY")) {
                EXPECT_EQ(e.amount, 310);
            }
        EXPECT_TRUE(stamped.any([](const feedback::Stamp& s) { return s.text == "DAILY DONE!  STREAK x1"; }));
        app.world().get_mut<ui_kit::Calm>(*chip)->always = false;
    }

    // The records board by the park, looked at from in front, with and without it.
    void records_board() {
        std::optional<eng::Entity> board;
        const auto placed = [&] {
            app.world().query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& n) {
                if (n.text == "Island Records board") board = e;
            });
            return board.has_value();
        };
        ASSERT_TRUE(step_until(placed, 300)) << "no records board";
        // The welcome panel and the day's stamps gone first, so the board is seen bare.
        const auto clear = [&] {
            return app.world().query<eng::Entity, eng::With<trophies::WelcomeCard>>().count() == 0 &&
                   app.world().query<eng::Entity, eng::With<juice::StampUi>>().count() == 0;
        };
        EXPECT_TRUE(step_until(clear, 200));
        EXPECT_TRUE(logs.contains(eng::LogLevel::Info, "[records] the records board at ["));
        const eng::Transform t = *app.world().get<eng::Transform>(*board);
        const glm::vec3 facing = t.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
        const glm::vec3 face = t.translation + glm::vec3(0.0f, 2.1f, 0.0f);
        app.world().resource_mut<camera::CamRig>()->override_pose = std::pair{face + facing * 6.0f, face};
        const auto look = [&](const char* name) -> std::optional<Shot> {
            for (int i = 0; i < 3; ++i) app.update();
            const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 4, 30);
            if (!got) return std::nullopt;
            test::keep_picture(got->shot, name);
            return Shot{got->shot};
        };
        const std::optional<Shot> with = look("records_board");
        ASSERT_TRUE(with);
        app.world().insert(*board, eng::Visibility{eng::Visibility::Hidden});
        const std::optional<Shot> without = look("records_board_hidden");
        app.world().insert(*board, eng::Visibility{eng::Visibility::Inherited});
        ASSERT_TRUE(without);
        // The middle of the view is the board: dark blue where the view behind it was not,
        // with pale letters on it.
        const std::uint32_t w = with->shot.width, h = with->shot.height;
        std::size_t changed = 0, blue = 0, letters = 0, n = 0;
        for (std::uint32_t y = h * 2 / 5; y < h * 3 / 5; ++y)
            for (std::uint32_t x = w * 2 / 5; x < w * 3 / 5; ++x, ++n) {
                const glm::ivec3 a = with->at(x, y), b = without->at(x, y);
                changed += glm::abs(a.r - b.r) + glm::abs(a.g - b.g) + glm::abs(a.b - b.b) > 40 ? 1 : 0;
                blue += a.b > a.r + 25 && a.r + a.g + a.b < 420 ? 1 : 0;
                letters += a.r > 170 && a.g > 170 && a.b > 160 ? 1 : 0;
            }
        EXPECT_GT(changed, n / 2) << "the board fills the middle of the view";
        EXPECT_GT(blue, n / 3);
        EXPECT_GT(letters, 20u) << "the records lettered on it";
    }

    eng::LogCapture logs;
    // A saves folder of its own: a save left by an earlier run, with today's challenge done
    // and welcomed back already, would change what play starts with.
    test::TempSaves saves;
    eng::App app;
};

TEST_F(SkyGameGl, NoonDuskAndNightEachHaveTheirLook) {
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
    welcome_and_daily();
    records_board();
    app.world().resource_mut<camera::CamRig>()->override_pose =
        std::pair{glm::vec3(-1500.0f, 25.0f, 0.0f), glm::vec3(-3000.0f, 25.0f, 0.0f)};

    // Noon: a blue sky over a lit sea.
    const std::optional<Shot> noon = at_time(0.5f);
    ASSERT_TRUE(noon);
    const glm::vec3 noon_sky = noon->band(0.05f, 0.3f), noon_sea = noon->band(0.7f, 0.95f);
    EXPECT_GT(noon_sky.b, noon_sky.r + 30.0f) << show(noon_sky);
    EXPECT_GT(noon_sky.b, 120.0f) << show(noon_sky);
    EXPECT_GT(noon_sea.b + noon_sea.g, 80.0f) << "the sea is lit: " << show(noon_sea);
    EXPECT_GE(noon_sea.b, noon_sea.r) << show(noon_sea);

    // Dusk: the sun sets ahead, and the horizon glows orange.
    const std::optional<Shot> dusk = at_time(0.79f);
    ASSERT_TRUE(dusk);
    const glm::vec3 horizon = dusk->band(0.38f, 0.5f);
    EXPECT_GT(horizon.r, horizon.g) << show(horizon);
    EXPECT_GT(horizon.g, horizon.b) << show(horizon);
    EXPECT_GT(horizon.r, horizon.b + 40.0f) << show(horizon);

    // Night: a dark sky with stars in it.
    const std::optional<Shot> night = at_time(0.95f);
    ASSERT_TRUE(night);
    const glm::vec3 night_sky = night->band(0.05f, 0.4f);
    EXPECT_LT(night_sky.r + night_sky.g + night_sky.b, 0.25f * (noon_sky.r + noon_sky.g + noon_sky.b))
        << show(night_sky);
    const int dark = int(night_sky.r + night_sky.g + night_sky.b);
    std::size_t stars = 0;
    for (std::uint32_t y = night->shot.height / 20; y < night->shot.height * 2 / 5; ++y)
        for (std::uint32_t x = 0; x < night->shot.width; ++x) {
            const glm::ivec3 c = night->at(x, y);
            stars += c.r + c.g + c.b > dark + 120;
        }
    EXPECT_GT(stars, 20u) << "bright points in the night sky";
}

}  // namespace
