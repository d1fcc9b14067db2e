// The weather in the whole game on seed 1337: a thunderstorm brought by its director, with its
// headline on the banner, a bolt that lights up the view and thunder played once its sound has
// travelled; the storm passing into a rainbow whose pot of gold pays when the player reaches it;
// a blizzard in the north at midnight under the northern lights; and a photo of those lights
// taken with the P key, judged, posted and kept as a postcard. With QUILL_SHOT_DIR set the
// pictures are kept there as weather_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audio/playback.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "photo/photo.h"
#include "player_state/player_state.h"
#include "postcards/postcards.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "storms/storms.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "worldgen/layout.h"
#include "zerorivazi/zerorivazi.h"

namespace {

using test::heard;

template <typename T>
std::vector<eng::Entity> weather_all(eng::World& w) {
    std::vector<eng::Entity> out;
    w.query<eng::Entity, eng::With<T>>().each([&](eng::Entity e) { out.push_back(e); });
    return out;
}

// Pixels of a screen rectangle (physical pixels, as the layout gives them) that `pick` likes.
template <typename Pick>
int weather_count_in(const eng::Screenshot& shot, const eng::ui::Rect& r, Pick&& pick) {
    return test::pixels_where(test::Picture{shot}, r.min, r.max, pick);
}

bool weather_gold(glm::vec3 c) { return c.r > 0.78f && c.g > 0.59f && c.b < 0.51f && c.r > c.b + 0.35f; }

std::optional<eng::ui::Rect> weather_rect_of(eng::World& w, eng::Entity e) {
    const eng::ui::ComputedNode* n = w.get<eng::ui::ComputedNode>(e);
    if (!n || !n->layout.displayed) return std::nullopt;
    return n->layout.rect();
}

// Every text under `root`, its own included.
std::vector<std::string> weather_texts_under(eng::World& w, eng::Entity root) {
    std::vector<std::string> out;
    std::vector<eng::Entity> open{root};
    while (!open.empty()) {
        const eng::Entity e = open.back();
        open.pop_back();
        if (const eng::ui::Text* t = w.get<eng::ui::Text>(e)) out.push_back(t->text);
        if (const eng::Children* kids = w.get<eng::Children>(e))
            for (const eng::Entity k : kids->list) open.push_back(k);
    }
    return out;
}

// One game for the suite, its weather calm and held between tests: no storm, spell or sandstorm
// comes on its own, and what a test left behind of the storms is cleared.
class WeatherGameGl : public test::GameSuite {
protected:
    void SetUp() override {
        GameSuite::SetUp();
        if (HasFatalFailure()) return;
        test::Game& game = shared_game();
        eng::World& w = game.world();
        test::quiet_progress(w);
        test::empty_streets(w);
        for (const eng::Entity e : weather_all<storms::Bolt>(w)) w.despawn(e);
        for (const eng::Entity e : weather_all<storms::FlashScreen>(w)) w.despawn(e);
        for (const eng::Entity e : weather_all<storms::RainbowArc>(w)) w.despawn(e);
        for (const eng::Entity e : weather_all<storms::Pot>(w)) w.despawn(e);
        storms::Storm& storm = *w.resource_mut<storms::Storm>();
        storm = storms::Storm{};
        storm.next_storm_in = std::numeric_limits<float>::max();
        *w.resource_mut<sky::Weather>() = sky::Weather{};
        snow::Snowfall& snow = *w.resource_mut<snow::Snowfall>();
        snow = snow::Snowfall{};
        snow.snow_timer = snow.sand_timer = std::numeric_limits<float>::max();
        hud::HudState& hud = *w.resource_mut<hud::HudState>();
        hud.banner.reset();
        hud.log.clear();
        sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
        clock.speed = 0.0f;
        clock.time = 0.45f;
        game.frames(2);
        // A stamp left from the test before runs on the wall clock, and one slamming down would
        // shade the pictures.
        const auto stamps_clear = [&] {
            return w.query<eng::Entity, eng::With<juice::StampUi>>().count() == 0 &&
                   w.resource<juice::StampQueue>()->pending.empty();
        };
        for (int i = 0; i < 32 * 20 && !stamps_clear(); ++i) game.frames(1);
        ASSERT_TRUE(stamps_clear());
    }

    eng::Entity body() { return *shared_game().world().resource<player::PlayerState>()->body; }

    // The player's body put down at `feet` (lifted a metre, to land), and a few steps to settle.
    void stand_at(glm::vec3 feet) {
        eng::World& w = shared_game().world();
        w.get_mut<eng::Transform>(body())->translation = feet + glm::vec3(0.0f, 1.0f, 0.0f);
        if (auto* v = w.get_mut<eng::LinearVelocity>(body())) v->value = glm::vec3(0.0f);
        shared_game().frames(4);
    }

    // Over Lagom, in the north, until the sky has taken the north's weight.
    void go_north() {
        test::Game& game = shared_game();
        eng::World& w = game.world();
        const worldgen::IslandLayout& l = *w.resource<worldgen::IslandLayout>();
        const auto lagom =
            std::find_if(l.towns.begin(), l.towns.end(), [](const worldgen::Town& t) { return t.name == "Lagom"; });
        ASSERT_NE(lagom, l.towns.end());
        stand_at({lagom->centre.x, game.ground(lagom->centre.x, lagom->centre.y), lagom->centre.y});
        for (int i = 0; i < 32 * 8 && w.resource<sky::SkyTint>()->north < 0.97f; ++i) game.frames(1);
        ASSERT_GT(w.resource<sky::SkyTint>()->north, 0.97f) << "the north's weight";
    }

    // The camera a little above the player, looking up at the first curtain of the northern
    // lights, 1.9 km off round -z and 380 to 800 m up.
    void look_at_the_lights() {
        const glm::vec3 eye = shared_game().player_position() + glm::vec3(0.0f, 3.0f, 0.0f);
        shared_game().look(eye, eye + glm::vec3(0.0f, 500.0f, -1900.0f));
        shared_game().frames(2);
    }
};

TEST_F(WeatherGameGl, AThunderstormBreaksWithItsHeadlineABoltAndThunder) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    test::Heard<common::PlaySfx> sounds;
    bool thunder_played = false;
    const auto listen = [&] {
        notices.take(w);
        sounds.take(w);
        w.query<const audio::SfxInstance&>().each(
            [&](const audio::SfxInstance& s) { thunder_played = thunder_played || s.kind == common::Sfx::Explosion; });
    };
    game.each_frame = listen;

    // The director's countdown runs out: the storm breaks with its headline and the rain.
    w.resource_mut<storms::Storm>()->next_storm_in = 0.01f;
    game.frames(2);
    EXPECT_TRUE(heard(notices, storms::kStormHeadline));
    ASSERT_TRUE(w.resource<storms::Storm>()->active);
    EXPECT_EQ(w.resource<sky::Weather>()->rain_target, 1.0f);
    ASSERT_TRUE(w.resource<hud::HudState>()->banner);
    EXPECT_EQ(w.resource<hud::HudState>()->banner->text, storms::kStormHeadline);

    // The banner slid in, its gold letters on screen.
    game.seconds(1.0f);
    const std::vector<eng::Entity> banners = weather_all<hud::Banner>(w);
    ASSERT_EQ(banners.size(), 1u);
    const std::vector<std::string> banner_texts = weather_texts_under(w, banners[0]);
    EXPECT_NE(std::find(banner_texts.begin(), banner_texts.end(), std::string(storms::kStormHeadline)),
              banner_texts.end());
    const std::optional<eng::Screenshot> headline = game.shot("weather_storm_headline");
    ASSERT_TRUE(headline);
    const std::optional<eng::ui::Rect> banner_rect = weather_rect_of(w, banners[0]);
    ASSERT_TRUE(banner_rect);
    EXPECT_GT(weather_count_in(*headline, *banner_rect, weather_gold), 150) << "the headline in gold";

    // The first bolt three seconds into the storm, with its flash, its light and its scorch.
    for (int i = 0; i < 32 * 4 && weather_all<storms::Bolt>(w).empty(); ++i) game.frames(1);
    const std::vector<eng::Entity> bolts = weather_all<storms::Bolt>(w);
    ASSERT_EQ(bolts.size(), 1u) << "a bolt";
    EXPECT_EQ(weather_all<storms::FlashScreen>(w).size(), 1u);
    EXPECT_EQ(weather_all<storms::BoltLight>(w).size(), 1u);
    const std::vector<eng::Entity> scorches = weather_all<storms::Scorch>(w);
    ASSERT_EQ(scorches.size(), 1u);
    const glm::vec3 foot = w.get<eng::Transform>(scorches[0])->translation - glm::vec3(0.0f, 0.04f, 0.0f);
    ASSERT_EQ(w.resource<storms::Storm>()->thunder.size(), 1u) << "thunder on its way";
    const float due = w.resource<storms::Storm>()->thunder[0].due;
    EXPECT_GT(due, w.resource<storms::Storm>()->clock) << "sound is slower than light";

    // The bolt and its flash held lit, no other strike, and the camera 60 m off its foot: the
    // foot of the bolt glows white where the same view without it does not.
    w.resource_mut<storms::Storm>()->next_bolt_in = std::numeric_limits<float>::max();
    game.each_frame = [&] {
        listen();
        for (const eng::Entity b : weather_all<storms::Bolt>(w)) w.get_mut<storms::Bolt>(b)->age = 0.0f;
        for (const eng::Entity f : weather_all<storms::FlashScreen>(w)) w.get_mut<storms::FlashScreen>(f)->age = 0.0f;
    };
    const glm::vec3 low = foot + glm::vec3(0.0f, 10.0f, 0.0f);
    game.look(low + glm::vec3(42.0f, 14.0f, 42.0f), low);
    game.frames(2);
    const std::optional<eng::Screenshot> lit = game.shot("weather_storm_bolt");
    ASSERT_TRUE(lit);
    const std::optional<glm::vec2> on_bolt = game.pixel_of(low);
    ASSERT_TRUE(on_bolt);
    const auto white = [](glm::vec3 c) { return std::min({c.r, c.g, c.b}) > 0.85f; };
    const glm::vec2 reach(30.0f);
    const int glowing = test::pixels_where(test::Picture{*lit}, *on_bolt - reach, *on_bolt + reach, white);
    const glm::vec3 flashed = test::mean_colour(*lit, {0, 0}, {int(lit->width), int(lit->height)});
    game.each_frame = listen;
    for (const eng::Entity b : weather_all<storms::Bolt>(w)) w.despawn(b);
    for (const eng::Entity f : weather_all<storms::FlashScreen>(w)) w.despawn(f);
    const std::optional<eng::Screenshot> dark = game.shot("weather_storm_no_bolt");
    ASSERT_TRUE(dark);
    EXPECT_GT(glowing, test::pixels_where(test::Picture{*dark}, *on_bolt - reach, *on_bolt + reach, white) + 20)
        << "the bolt glows white";
    const glm::vec3 plain = test::mean_colour(*dark, {0, 0}, {int(dark->width), int(dark->height)});
    EXPECT_GT(flashed.r + flashed.g + flashed.b, plain.r + plain.g + plain.b + 0.3f) << "the screen flashes";

    // The thunder, from the strike's foot, once its sound has come, and the mixer plays it.
    for (int i = 0; i < 32 * 2 && !thunder_played; ++i) game.frames(1);
    EXPECT_GE(w.resource<storms::Storm>()->clock, due);
    EXPECT_TRUE(w.resource<storms::Storm>()->thunder.empty());
    EXPECT_TRUE(sounds.any([&](const common::PlaySfx& s) {
        return s.sound == common::Sfx::Explosion && s.at && glm::distance(*s.at, foot) < 0.01f;
    })) << "the thunder's rumble from the strike";
    EXPECT_TRUE(sounds.any([&](const common::PlaySfx& s) { return s.sound == common::Sfx::Thud && s.at; }));
    EXPECT_TRUE(thunder_played) << "a player for the thunder";
}

TEST_F(WeatherGameGl, TheStormPassesIntoARainbowWhosePotOfGoldPays) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    test::Heard<economy::Earn> earned;
    test::Heard<feedback::Stamp> stamps;
    test::Heard<common::PlaySfx> sounds;
    std::int64_t coins = 0;  // the most dollars seen flying at once
    game.each_frame = [&] {
        notices.take(w);
        earned.take(w);
        stamps.take(w);
        sounds.take(w);
        std::int64_t flying = 0;
        w.query<const juice::Coin&>().each([&](const juice::Coin& c) { flying += c.value; });
        coins = std::max(coins, flying);
    };
    // The last moment of a storm: the rain stops, and with the sun up a rainbow rises.
    storms::Storm& storm = *w.resource_mut<storms::Storm>();
    storm.active = 0.05f;
    storm.next_bolt_in = std::numeric_limits<float>::max();
    const std::uint32_t storms_before = w.resource<economy::Stats>()->storms;
    game.frames(4);
    EXPECT_FALSE(w.resource<storms::Storm>()->active);
    EXPECT_TRUE(heard(notices, storms::kStormOver));
    EXPECT_EQ(w.resource<sky::Weather>()->rain_target, 0.0f);
    EXPECT_EQ(w.resource<economy::Stats>()->storms, storms_before + 1);
    ASSERT_TRUE(w.resource<storms::Storm>()->rainbow);
    ASSERT_TRUE(w.resource<storms::Storm>()->rainbow_entity && w.resource<storms::Storm>()->pot_entity);
    const eng::Entity pot = *w.resource<storms::Storm>()->pot_entity;
    const glm::vec3 pot_at = w.resource<storms::Storm>()->pot_at;
    const storms::RainbowState arc = *w.resource<storms::Storm>()->rainbow;
    EXPECT_NEAR(glm::distance(glm::vec2(pot_at.x, pot_at.z), glm::vec2(arc.centre.x, arc.centre.z)),
                0.97f * storms::kRainbowRadius, 0.5f)
        << "the pot stands at an end of the arc";

    // Faded in, seen from the player's side: the arc's top adds its colours to the sky.
    game.seconds(10.0f);
    const glm::vec3 top = arc.centre + glm::vec3(0.0f, 0.9f * arc.radius, 0.0f);
    const glm::vec3 me = game.player_position();
    const glm::vec3 toward = glm::normalize(glm::vec3(arc.centre.x - me.x, 0.0f, arc.centre.z - me.z));
    game.look(arc.centre - 420.0f * toward + glm::vec3(0.0f, 60.0f, 0.0f), top);
    game.frames(2);
    const std::optional<eng::Screenshot> with = game.shot("weather_rainbow");
    ASSERT_TRUE(with);
    const std::optional<glm::vec2> band = game.pixel_of(top);
    ASSERT_TRUE(band);
    const eng::Entity rainbow = *w.resource<storms::Storm>()->rainbow_entity;
    w.get_mut<eng::Visibility>(rainbow)->mode = eng::Visibility::Hidden;
    const std::optional<eng::Screenshot> without = game.shot("weather_no_rainbow");
    w.get_mut<eng::Visibility>(rainbow)->mode = eng::Visibility::Inherited;
    ASSERT_TRUE(without);
    EXPECT_GT(test::mean_difference(*with, *without, *band, 40), 0.03f) << "the rainbow stands there";

    // The pot, gold in the grass, from a few metres off.
    const glm::vec3 brim = pot_at + glm::vec3(0.0f, 0.7f, 0.0f);
    game.look(brim + glm::vec3(3.0f, 2.0f, 3.0f), brim);
    game.frames(2);
    const std::optional<eng::Screenshot> pot_shot = game.shot("weather_pot_of_gold");
    ASSERT_TRUE(pot_shot);
    const std::optional<glm::vec2> gold_px = game.pixel_of(brim);
    ASSERT_TRUE(gold_px);
    EXPECT_GT(test::pixels_where(test::Picture{*pot_shot}, *gold_px - glm::vec2(40.0f), *gold_px + glm::vec2(40.0f),
                                 weather_gold),
              100)
        << "the gold in the pot";

    // Reached: it pays, is stamped and goes.
    const std::int64_t money = w.resource<economy::Stats>()->money;
    const std::uint32_t pots = w.resource<economy::Stats>()->pots_of_gold;
    stand_at(pot_at);
    for (int i = 0; i < 32 && !earned.any([](const economy::Earn& e) { return e.reason == "THE POT OF GOLD"; }); ++i)
        game.frames(1);
    game.frames(8);
    EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "THE POT OF GOLD" && e.amount == 750; }));
    EXPECT_EQ(w.resource<economy::Stats>()->money, money + 750);
    EXPECT_EQ(w.resource<economy::Stats>()->pots_of_gold, pots + 1);
    EXPECT_EQ(coins, 750) << "coins fly to the counter";
    EXPECT_TRUE(heard(notices, "+$750 THE POT OF GOLD"));
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "THE END OF THE RAINBOW!"; }));
    EXPECT_TRUE(sounds.any([](const common::PlaySfx& s) { return s.sound == common::Sfx::Fanfare; }));
    EXPECT_FALSE(w.alive(pot));
    EXPECT_FALSE(w.resource<storms::Storm>()->pot_entity);
    // Only once.
    game.frames(8);
    EXPECT_EQ(w.resource<economy::Stats>()->money, money + 750);
}

TEST_F(WeatherGameGl, ABlizzardInTheNorthAtMidnightFallsUnderTheNorthernLights) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w); };
    w.resource_mut<sky::TimeOfDay>()->time = 0.0f;
    go_north();
    if (HasFatalFailure()) return;
    // A clear night first: light snow under bright curtains.
    look_at_the_lights();
    const float clear_aurora = w.resource<snow::Snowfall>()->aurora;
    EXPECT_GT(clear_aurora, 0.7f);
    const std::optional<eng::Screenshot> clear = game.shot("weather_north_clear_night");
    ASSERT_TRUE(clear);

    // The spells roll until one is a blizzard; the north is warned of it.
    for (int i = 0; i < 400 && w.resource<snow::Snowfall>()->snow_target < 0.9f; ++i) {
        w.resource_mut<snow::Snowfall>()->snow_timer = 0.0f;
        game.frames(1);
    }
    ASSERT_GT(w.resource<snow::Snowfall>()->snow_target, 0.9f) << "a blizzard rolled";
    game.frames(1);
    EXPECT_TRUE(heard(notices, snow::kBlizzardWarning));
    const std::vector<hud::TimedText>& log = w.resource<hud::HudState>()->log;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const hud::TimedText& t) { return t.text == snow::kBlizzardWarning; }))
        << "in the log";
    // It sets in over some seconds.
    game.seconds(16.0f);
    const snow::Snowfall& snow = *w.resource<snow::Snowfall>();
    EXPECT_GT(snow.amount, 0.85f);
    EXPECT_GT(w.resource<sky::SkyTint>()->blizzard, 0.85f);
    EXPECT_GT(snow.aurora, 0.3f) << "the lights still show through";
    EXPECT_LT(snow.aurora, clear_aurora) << "but dimmer";
    EXPECT_TRUE(w.resource<economy::Stats>()->north & snow::kSeenNorthernLights);
    const std::vector<eng::Entity> flakes = weather_all<snow::Flakes>(w);
    ASSERT_EQ(flakes.size(), 1u);
    EXPECT_EQ(w.get<eng::Visibility>(flakes[0])->mode, eng::Visibility::Inherited);
    const auto* flake_look = w.get<eng::MeshMaterial3d<snow::SnowMaterial>>(flakes[0]);
    ASSERT_TRUE(flake_look);
    const snow::SnowMaterial* flake_paint = w.resource<eng::Assets<snow::SnowMaterial>>()->get(flake_look->material);
    ASSERT_TRUE(flake_paint);
    EXPECT_GT(flake_paint->extension.params.x, 0.85f) << "the flakes fall thick";
    const std::vector<eng::Entity> curtains = weather_all<snow::Aurora>(w);
    ASSERT_EQ(curtains.size(), 1u);
    EXPECT_EQ(w.get<eng::Visibility>(curtains[0])->mode, eng::Visibility::Inherited);
    const std::vector<eng::Entity> frost = weather_all<snow::Frost>(w);
    ASSERT_EQ(frost.size(), 1u);
    EXPECT_EQ(w.get<eng::Visibility>(frost[0])->mode, eng::Visibility::Inherited);
    EXPECT_GT(w.get<eng::ui::ImageNode>(frost[0])->color.a, 0.6f) << "the cold frosts the screen";

    // Seen: green curtains through the snow, and the frost on the edges.
    look_at_the_lights();
    const std::optional<eng::Screenshot> storm = game.shot("weather_north_blizzard");
    ASSERT_TRUE(storm);
    const test::Picture a{*clear}, b{*storm};
    const glm::vec2 whole(float(storm->width), float(storm->height));
    const auto green = [](glm::vec3 c) { return c.g > 0.2f && c.g > c.r + 0.05f && c.g > c.b; };
    const int green_clear = test::pixels_where(a, {0, 0}, whole, green);
    const int green_storm = test::pixels_where(b, {0, 0}, whole, green);
    const int area = int(whole.x * whole.y);
    EXPECT_GT(green_clear, area / 60) << "the curtains glow green";
    EXPECT_GT(green_storm, area / 60) << "and still do in the blizzard";
    const auto brightness = [](glm::vec3 c) { return c.r + c.g + c.b; };
    const auto mean = [&](const test::Picture& p, glm::vec2 from, glm::vec2 to) {
        float sum = 0.0f;
        int n = 0;
        for (int y = int(from.y); y < int(to.y); ++y)
            for (int x = int(from.x); x < int(to.x); ++x, ++n) sum += brightness(p.at(x, y));
        return sum / float(std::max(n, 1));
    };
    const glm::vec2 corner = whole * glm::vec2(0.08f, 0.1f);
    EXPECT_GT(mean(b, {0, 0}, corner), mean(a, {0, 0}, corner) + 0.3f) << "frost grows on the edges";
}

TEST_F(WeatherGameGl, APhotoOfTheNorthernLightsIsJudgedPostedAndKeptAsAPostcard) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    test::Heard<economy::Earn> earned;
    test::Heard<feedback::Stamp> stamps;
    game.each_frame = [&] {
        notices.take(w);
        earned.take(w);
        stamps.take(w);
    };
    w.resource_mut<sky::TimeOfDay>()->time = 0.0f;
    go_north();
    if (HasFatalFailure()) return;
    look_at_the_lights();
    ASSERT_GT(w.resource<snow::Snowfall>()->aurora, 0.3f);
    economy::Stats& stats = *w.resource_mut<economy::Stats>();
    stats.postcards = 0;
    const std::uint32_t posts_before = stats.dg_posts;
    const std::int64_t money = stats.money;
    const std::size_t profile_before = w.resource<zerorivazi::Profile>()->posts.size();

    // P, as the player presses it, with the world drawn for the capture.
    game.draw_world(true);
    game.tap(eng::KeyCode::KeyP);
    const auto photo_saved = [&] {
        return std::find_if(notices.items.begin(), notices.items.end(), [](const common::Notify& n) {
            return n.text.starts_with("Photo saved: ");
        });
    };
    for (int i = 0; i < 12 && photo_saved() == notices.items.end(); ++i) game.frames(1);
    ASSERT_NE(photo_saved(), notices.items.end()) << "the photo was taken";
    game.frames(2);  // the app and the postcards read it in their own frame
    const std::filesystem::path file = photo_saved()->text.substr(std::string("Photo saved: ").size());
    EXPECT_EQ(w.resource<photo::PhotoState>()->photos_taken, 1u);

    // Judged at once: a night photo, counted, its card armed.
    EXPECT_EQ(w.resource<economy::Stats>()->dg_posts, posts_before + 1);
    const std::optional<zerorivazi::Card>& pending = w.resource<zerorivazi::Zerorivazi>()->pending_card;
    ASSERT_TRUE(pending);
    const zerorivazi::Card card = *pending;
    EXPECT_TRUE(std::any_of(card.scores.begin(), card.scores.end(),
                            [](const auto& s) { return s.first == "NIGHT" && s.second >= 40u; }))
        << "scored as a night out";

    // Collected at once: the aurora's postcard, announced and paid.
    EXPECT_EQ(w.resource<economy::Stats>()->postcards, 1u << 10);
    EXPECT_TRUE(heard(notices, "NEW POSTCARD: Aurora Borealis"));
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "POSTCARD 1/17"; }));
    EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "POSTCARD" && e.amount == 150; }));

    // The capture arrives a few frames on: kept as the postcard's picture and written as a PNG.
    for (int i = 0; i < 30 && !w.resource<postcards::Album>()->pictures[10]; ++i) game.frames(1);
    EXPECT_TRUE(w.resource<postcards::Album>()->pictures[10]) << "the album keeps the picture";
    EXPECT_TRUE(std::filesystem::exists(postcards::picture_path(10)));
    for (int i = 0; i < 60 && !std::filesystem::exists(file); ++i) game.frames(1);
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    game.draw_world(false);

    // Posted three seconds on, with the captured picture, and its card slides in.
    game.seconds(3.5f);
    EXPECT_FALSE(w.resource<zerorivazi::Zerorivazi>()->pending_card);
    const zerorivazi::Profile& profile = *w.resource<zerorivazi::Profile>();
    ASSERT_EQ(profile.posts.size(), std::min(profile_before + 1, zerorivazi::kMaxPosts));
    EXPECT_EQ(profile.posts.front().caption, card.caption);
    EXPECT_TRUE(profile.posts.front().picture);
    EXPECT_TRUE(std::filesystem::exists(zerorivazi::posts_dir() / "posts.txt"));
    EXPECT_TRUE(std::filesystem::exists(zerorivazi::post_picture_path(profile.posts.front().number)));
    EXPECT_EQ(w.resource<economy::Stats>()->money, money + 150) << "the postcard paid";
    const std::vector<eng::Entity> cards = weather_all<zerorivazi::PostCard>(w);
    ASSERT_EQ(cards.size(), 1u);
    // It slides in on the wall clock.
    for (int i = 0; i < 200 && w.get<zerorivazi::PostCard>(cards[0])->elapsed < 0.6f; ++i) game.frames(1);
    const std::vector<std::string> lines = weather_texts_under(w, cards[0]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ZERORIVAZI"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), card.caption), lines.end());
    const std::optional<eng::Screenshot> posted = game.shot("weather_photo_posted");
    ASSERT_TRUE(posted);
    const std::optional<eng::ui::Rect> card_rect = weather_rect_of(w, cards[0]);
    ASSERT_TRUE(card_rect);
    const auto pink = [](glm::vec3 c) { return c.r > 0.8f && c.g < 0.6f && c.b > 0.5f; };
    EXPECT_GT(weather_count_in(*posted, *card_rect, pink), 40) << "the app's name in pink on the card";
}

}  // namespace
