// The glitch layer in the whole game: R flops the player with a caption and the first known
// issue's card pops in over flickering bars, pays and hints at the pause menu; a wheel hotfix
// lets three wheels with googly eyes loose, which roll at the player and knock him over; the
// T-pose hotfix freezes the people about him and one lifts off on whirling arms. With
// QUILL_SHOT_DIR set the pictures are kept there: glitch_card_pop.png, glitch_card_rest.png,
// glitch_wheel_eyes.png and glitch_helicopter.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "characters/animation.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs/name.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "glitches/glitches.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/hud_game.h"

namespace {

namespace ui = eng::ui;

bool magenta(glm::vec3 c) { return c.r > c.g + 0.12f && c.b > c.g + 0.08f; }

// Pixels of `r` (clipped to the picture) that pass `test`, by the picture's own colours.
template <typename Test>
int count_in(const eng::Screenshot& shot, ui::Rect r, Test&& test) {
    int n = 0;
    for (int y = std::max(int(r.min.y), 0); y < std::min(int(r.max.y), int(shot.height)); ++y)
        for (int x = std::max(int(r.min.x), 0); x < std::min(int(r.max.x), int(shot.width)); ++x) {
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            n += test(glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f);
        }
    return n;
}

ui::Rect around(glm::vec2 p, float half) { return ui::Rect{p - glm::vec2(half), p + glm::vec2(half)}; }

std::optional<ui::Rect> card_rect(eng::World& w) {
    std::optional<ui::Rect> found;
    w.query<const ui::ComputedNode&, const eng::Visibility&, eng::With<glitches::ToastRoot>>().each(
        [&](const ui::ComputedNode& n, const eng::Visibility& v) {
            if (v.mode != eng::Visibility::Hidden) found = n.layout.rect();
        });
    return found;
}

std::string card_line(eng::World& w, std::uint8_t role) {
    std::string text;
    w.query<const glitches::ToastLine&, const ui::Text&>().each([&](const glitches::ToastLine& l, const ui::Text& t) {
        if (l.role == role) text = t.text;
    });
    return text;
}

std::size_t bars_shown(eng::World& w) {
    std::size_t n = 0;
    w.query<const glitches::GlitchBar&, const eng::Visibility&>().each(
        [&](const glitches::GlitchBar&, const eng::Visibility& v) { n += v.mode != eng::Visibility::Hidden; });
    return n;
}

bool heard(const test::Heard<common::Notify>& notices, std::string_view text) {
    return notices.any([&](const common::Notify& n) { return n.text == text; });
}

// A fresh layer for each test: nothing found, no hotfix, no card waiting.
void forget_glitches(eng::World& w) {
    economy::Stats& stats = *w.resource_mut<economy::Stats>();
    glitches::features_seen(stats) = 0;
    glitches::Glitches& g = *w.resource_mut<glitches::Glitches>();
    g.issue_queue.clear();
    g.issue_card_time = 0.0f;
    g.active_hotfix = glitches::kNoHotfix;
}

// What a test of the layer lets loose goes when it ends, so that no living wheel knocks the
// player over in the suite's next test and no hotfix outlasts it: the wheels, the poses and
// flights, the hotfix.
struct SettleGlitches {
    eng::World& w;
    ~SettleGlitches() {
        std::vector<eng::Entity> wheels, posed;
        w.query<eng::Entity, eng::With<glitches::Sentient>>().each([&](eng::Entity e) { wheels.push_back(e); });
        w.query<eng::Entity, eng::With<characters::TPose>>().each([&](eng::Entity e) { posed.push_back(e); });
        for (const eng::Entity e : wheels) w.despawn(e);
        for (const eng::Entity e : posed) w.remove<characters::TPose, glitches::Helicopter>(e);
        glitches::Glitches& g = *w.resource_mut<glitches::Glitches>();
        g.active_hotfix = glitches::kNoHotfix;
        g.hotfix_time_left = 0.0f;
    }
};

TEST_F(HudGameGl, RFlopsThePlayerAndTheFirstKnownIssuePopsInOverTheBars) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    forget_glitches(w);
    game.frames(2);
    test::Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w); };
    const std::int64_t money = w.resource<economy::Stats>()->money;
    const eng::Entity body = *w.resource<player::PlayerState>()->body;

    game.tap(eng::KeyCode::KeyR);
    game.frames(3);
    EXPECT_TRUE(w.get<characters::Ragdoll>(body)) << "the player lies flopped";
    EXPECT_TRUE(notices.any([](const common::Notify& n) {
        return n.text == "*FLOP*" || n.text == "GRAVITY CHECK" || n.text == "I MEANT TO DO THAT" || n.text == "TACTICAL FLOP";
    })) << "a caption";
    EXPECT_EQ(glitches::features_seen(*w.resource<economy::Stats>()) & 1u, 1u);

    // Within its first 0.55 s the card jitters in over the bars; the bars run on real time, so
    // the flash is held up for the picture.
    ASSERT_LT(w.resource<glitches::Glitches>()->issue_card_time, 0.55f);
    w.resource_mut<glitches::Glitches>()->glitch_flash = 30.0f;
    const std::optional<eng::Screenshot> pop = game.shot("glitch_card_pop");
    ASSERT_TRUE(pop);
    EXPECT_LT(w.resource<glitches::Glitches>()->issue_card_time, 0.55f + 0.2f);
    EXPECT_GT(bars_shown(w), 0u) << "bars flicker over the screen";
    const std::optional<ui::Rect> popping = card_rect(w);
    ASSERT_TRUE(popping) << "the card is up";
    EXPECT_GT(count_in(*pop, *popping, magenta), 300) << "its magenta edge and header, popping in";
    EXPECT_EQ(card_line(w, 0), "KNOWN ISSUE #001 DISCOVERED        1/11");

    w.resource_mut<glitches::Glitches>()->glitch_flash = 0.0f;
    game.seconds(2.5f);
    const float t = w.resource<glitches::Glitches>()->issue_card_time;
    EXPECT_GT(t, 2.5f);
    const std::optional<eng::Screenshot> rest = game.shot("glitch_card_rest");
    ASSERT_TRUE(rest);
    const std::optional<ui::Rect> resting = card_rect(w);
    ASSERT_TRUE(resting) << "the card still shows at 3 s";
    EXPECT_NEAR(resting->max.x - resting->min.x, 620.0f, 40.0f);
    EXPECT_GT(count_in(*rest, *resting, magenta), 2000) << "the card at rest";
    EXPECT_EQ(bars_shown(w), 0u);
    EXPECT_EQ(card_line(w, 1), "VOLUNTARY RAGDOLL");
    EXPECT_EQ(card_line(w, 3), "STATUS: WORKING AS INTENDED        +$250");
    EXPECT_TRUE(heard(notices, "Found a bug? No you didn't. It's a feature. (Pause menu > Known Issues)"));
    EXPECT_EQ(w.resource<economy::Stats>()->money - money, 150) << "a known issue pays $150";
}

TEST_F(HudGameGl, AWheelHotfixLetsThreeWheelsWithEyesLooseThatKnockThePlayerOver) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    SettleGlitches settle{w};
    test::quiet_progress(w);
    forget_glitches(w);
    game.frames(2);
    test::Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w); };
    game.draw_world(false);
    game.send(glitches::StartHotfix{5});
    game.frames(2);
    EXPECT_TRUE(notices.any([](const common::Notify& n) {
        return n.text.starts_with("HOTFIX v1.0.") && n.text.ends_with(" DEPLOYED");
    }));
    EXPECT_TRUE(heard(notices, "Patch notes: Wheels are now sold separately. Some of them escaped."));
    // A wheel an earlier test knocked off a car may be alive too: only the hotfix's count.
    std::vector<eng::Entity> wheels;
    w.query<eng::Entity, const eng::Name&, eng::With<glitches::Sentient>>().each(
        [&](eng::Entity e, const eng::Name& n) {
            if (n.text == "Free-range wheel") wheels.push_back(e);
        });
    ASSERT_EQ(wheels.size(), 3u);
    std::size_t eyes = 0;
    w.query<const eng::Name&, const eng::ChildOf&>().each([&](const eng::Name& n, const eng::ChildOf& of) {
        eyes += n.text == "Googly eye" && std::find(wheels.begin(), wheels.end(), of.parent) != wheels.end();
    });
    EXPECT_EQ(eyes, 12u) << "four eyes a wheel";

    for (int i = 0; i < 40 && !heard(notices, "THE WHEEL HAS FOUND YOU"); ++i) game.seconds(0.5f);
    EXPECT_TRUE(heard(notices, "THE WHEEL HAS FOUND YOU"));
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    EXPECT_TRUE(w.get<characters::Ragdoll>(body)) << "knocked over";

    // One wheel held still for its picture: asleep again, it does not steer for a while.
    eng::Entity wheel = wheels.front();
    for (const eng::Entity e : wheels)
        if (w.get<glitches::Sentient>(e) && w.get<glitches::Sentient>(e)->found_player) wheel = e;
    ASSERT_TRUE(w.get<glitches::Sentient>(wheel));
    w.get_mut<glitches::Sentient>(wheel)->age = 0.0f;
    w.get_mut<eng::LinearVelocity>(wheel)->value = glm::vec3(0.0f);
    w.get_mut<eng::AngularVelocity>(wheel)->value = glm::vec3(0.0f);
    const glm::vec3 hub = w.get<eng::GlobalTransform>(wheel)->translation();
    const glm::vec3 axle = glm::normalize(w.get<eng::GlobalTransform>(wheel)->transform_point(glm::vec3(1, 0, 0)) - hub);
    game.draw_world(true);
    game.look(hub + 1.3f * axle + glm::vec3(0.0f, 0.35f, 0.0f), hub);
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("glitch_wheel_eyes");
    ASSERT_TRUE(shot);
    int white = 0;
    w.query<const eng::Name&, const eng::GlobalTransform&>().each([&](const eng::Name& n, const eng::GlobalTransform& t) {
        if (n.text != "Googly eye" || glm::distance(t.translation(), hub) > 1.0f) return;
        if (const std::optional<glm::vec2> p = game.pixel_of(t.translation()))
            white += count_in(*shot, around(*p, 10.0f), [](glm::vec3 c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; });
    });
    EXPECT_GT(white, 20) << "white googly eyes on the wheel";
}

TEST_F(HudGameGl, TheTPoseHotfixFreezesPeopleAndOneLiftsOffOnWhirlingArms) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    SettleGlitches settle{w};
    test::quiet_progress(w);
    forget_glitches(w);
    game.draw_world(false);
    const glm::vec3 me = game.player_position();
    std::vector<eng::Entity> people;
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 feet(me.x + 6.0f + 2.0f * i, 0.0f, me.z + 4.0f);
        const eng::Entity p = game.person({feet.x, game.ground(feet.x, feet.z), feet.z}, 0.0f);
        npc::Pedestrian walk;
        walk.home = walk.target = glm::vec2(feet.x, feet.z);
        walk.wander_timer = 1000.0f;
        w.insert(p, walk);
        people.push_back(p);
    }
    game.frames(2);
    game.send(glitches::StartHotfix{0});
    game.seconds(3.0f);
    std::size_t frozen = 0;
    for (const eng::Entity p : people) frozen += w.get<characters::TPose>(p) != nullptr;
    EXPECT_GE(frozen, 2u) << "the epidemic freezes the people about the player";
    // As if they had stood a while: into the last 16 s of their pose, when they may lift off.
    for (const eng::Entity p : people)
        if (characters::TPose* pose = w.get_mut<characters::TPose>(p)) pose->seconds = std::min(pose->seconds, 15.0f);
    std::optional<eng::Entity> flyer;
    for (int i = 0; i < 60 && !flyer; ++i) {
        game.seconds(0.25f);
        for (const eng::Entity p : people)
            if (const auto* h = w.get<glitches::Helicopter>(p); h && h->engaged) flyer = p;
    }
    ASSERT_TRUE(flyer) << "one lifted off";
    game.seconds(1.5f);
    ASSERT_TRUE(w.get<glitches::Helicopter>(*flyer)) << "still flying";
    const glm::vec3 at = w.get<eng::GlobalTransform>(*flyer)->translation();
    EXPECT_GT(at.y - std::max(game.ground(at.x, at.z), 0.0f), 3.0f) << "off the ground";
    EXPECT_GT(w.get<characters::Character>(*flyer)->arm_spin, 10.0f) << "the arms whirl";
    game.draw_world(true);
    game.each_frame = [&] {
        const glm::vec3 p = w.get<eng::GlobalTransform>(*flyer)->translation();
        game.look(p + glm::vec3(3.5f, 0.6f, 3.5f), p + glm::vec3(0.0f, 0.4f, 0.0f));
    };
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("glitch_helicopter");
    ASSERT_TRUE(shot);
    const glm::vec3 p = w.get<eng::GlobalTransform>(*flyer)->translation();
    const std::optional<glm::vec2> centre = game.pixel_of(p);
    ASSERT_TRUE(centre);
    // Not the sky: the body and its arms stand out around the centre of the picture.
    const int body = count_in(*shot, around(*centre, 60.0f), [](glm::vec3 c) { return c.b < c.r + 0.05f; });
    EXPECT_GT(body, 300) << "a person flying in front of the sky";
}

}  // namespace
