// The glitch layer in the whole game: R flops the player with a caption and the first known
// issue's card pops in over flickering bars, pays and hints at the pause menu; a wheel hotfix
// lets three wheels with googly eyes loose, which roll at the player and knock him over; the
// T-pose hotfix freezes the people about him and one lifts off on whirling arms. Enter opens
// the developer console, whose "help" lists the commands in its green panel; "heli" makes the
// player a helicopter, "noclip pool" takes him to the Pool Rooms, and a town building's wall
// gives way after he pushes into it. With QUILL_SHOT_DIR set the pictures are kept there:
// glitch_card_pop.png, glitch_card_rest.png, glitch_wheel_eyes.png, glitch_helicopter.png and
// glitch_console.png.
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
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "glitches/glitches.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "camera/camera.h"
#include "player_state/player_state.h"
#include "realities/realities.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/hud_game.h"
#include "voxel/voxel.h"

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

using test::heard;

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
    // The card plays out on the real clock, which runs ahead of the game's on a busy machine (up
    // to 0.05 s a frame): held at 2.55 s of its own, it is pictured at rest and well before it
    // fades, however slow the frames come.
    game.each_frame = [&] {
        notices.take(w);
        glitches::Glitches& g = *w.resource_mut<glitches::Glitches>();
        g.issue_card_time = std::min(g.issue_card_time, 2.55f);
    };
    game.seconds(2.5f);
    const float t = w.resource<glitches::Glitches>()->issue_card_time;
    EXPECT_GT(t, 2.5f);
    const std::optional<eng::Screenshot> rest = game.shot("glitch_card_rest");
    ASSERT_TRUE(rest);
    const std::optional<ui::Rect> resting = card_rect(w);
    ASSERT_TRUE(resting) << "the card still shows at 3 s";
    EXPECT_NEAR(resting->max.x - resting->min.x, 620.0f, 40.0f);
    const int at_rest = count_in(*rest, *resting, magenta);
    EXPECT_EQ(bars_shown(w), 0u);
    EXPECT_EQ(card_line(w, 1), "VOLUNTARY RAGDOLL");
    EXPECT_EQ(card_line(w, 3), "STATUS: WORKING AS INTENDED        +$250");
    EXPECT_TRUE(heard(notices, "Found a bug? No you didn't. It's a feature. (Pause menu > Known Issues)"));
    EXPECT_EQ(w.resource<economy::Stats>()->money - money, 150) << "a known issue pays $150";

    // The card is glass: what stands behind it (blossom, a pink car) passes for magenta too, and
    // differs from run to run. The card's own share is what goes with it.
    w.resource_mut<glitches::Glitches>()->issue_queue.clear();
    game.frames(2);
    const std::optional<eng::Screenshot> behind = game.shot("glitch_card_gone");
    ASSERT_TRUE(behind);
    const int without = count_in(*behind, *resting, magenta);
    EXPECT_GT(at_rest - without, 1000) << "the card at rest: " << at_rest << " magenta pixels, " << without
                                       << " once it has gone";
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
    glm::vec3 axle = glm::normalize(w.get<eng::GlobalTransform>(wheel)->transform_point(glm::vec3(1, 0, 0)) - hub);
    // Eyes are on both faces: look at the upper one, so a wheel lying flat is not seen from under the road.
    if (axle.y < 0.0f) axle = -axle;
    // The morning sun puts the wheel in a car's shadow now and then; noon lights the eyes white.
    const float morning = w.resource<sky::TimeOfDay>()->time;
    w.resource_mut<sky::TimeOfDay>()->time = 0.5f;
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
    w.resource_mut<sky::TimeOfDay>()->time = morning;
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

// Typed as the window brings it: a press with its text, then the release.
void type_line(test::Game& game, std::string_view line) {
    for (const char c : line) {
        eng::KeyboardInput k;
        k.key_code = c == ' ' ? eng::KeyCode::Space : eng::KeyCode::Unidentified;
        k.logical_key = eng::LogicalKey{c == ' ' ? eng::NamedKey::Space : eng::NamedKey::None, std::string(1, c)};
        k.text = std::string(1, c);
        game.world().resource_mut<eng::PlatformInput>()->injected.push_back(eng::input_event::Key{k});
        game.frames(1);
        k.state = eng::ButtonState::Released;
        k.text.clear();
        game.world().resource_mut<eng::PlatformInput>()->injected.push_back(eng::input_event::Key{k});
    }
    eng::KeyboardInput enter;
    enter.key_code = eng::KeyCode::Enter;
    enter.logical_key = eng::LogicalKey{eng::NamedKey::Enter, {}};
    game.world().resource_mut<eng::PlatformInput>()->injected.push_back(eng::input_event::Key{enter});
    game.frames(1);
    enter.state = eng::ButtonState::Released;
    game.world().resource_mut<eng::PlatformInput>()->injected.push_back(eng::input_event::Key{enter});
    game.frames(1);
}

std::uint8_t screen(eng::World& w) { return w.resource<menu::MenuState>()->screen; }

void open_console(test::Game& game) {
    game.tap(eng::KeyCode::Enter);
    game.frames(1);
}

void put_player(eng::World& w, glm::vec3 to) {
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    w.get_mut<eng::Transform>(body)->translation = to;
    if (eng::Position* p = w.get_mut<eng::Position>(body)) p->value = to;
    if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
}

TEST_F(HudGameGl, TheConsoleListsItsCommandsInGreenAndHeliMakesThePlayerAHelicopter) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    SettleGlitches settle{w};
    test::quiet_progress(w);
    forget_glitches(w);
    glitches::features_seen(*w.resource_mut<economy::Stats>()) = glitches::kAllFeatures;  // no card over the panel
    game.frames(2);

    open_console(game);
    ASSERT_EQ(screen(w), menu::MenuState::Console) << "Enter in play opens the console";
    type_line(game, "help");
    EXPECT_EQ(w.resource<glitches::Glitches>()->console_log.back(),
              "Other commands: classified. The pedestrians gossip. Listen to them.");
    const std::optional<eng::Screenshot> shot = game.shot("glitch_console");
    ASSERT_TRUE(shot);
    std::optional<ui::Rect> panel;
    w.query<const ui::ComputedNode&, const eng::Visibility&, eng::With<glitches::ConsoleRoot>>().each(
        [&](const ui::ComputedNode& n, const eng::Visibility& v) {
            if (v.mode != eng::Visibility::Hidden) panel = n.layout.rect();
        });
    ASSERT_TRUE(panel) << "the panel is up";
    EXPECT_GT(panel->min.y, float(shot->height) * 0.3f) << "along the bottom";
    EXPECT_NEAR(panel->max.y, float(shot->height) - 16.0f, 4.0f);
    const int green = count_in(*shot, *panel, [](glm::vec3 c) { return c.g > c.r + 0.25f && c.g > c.b + 0.2f; });
    EXPECT_GT(green, 400) << "green lettering and edge";

    // A helicopter climbs on Space and flies where the keys point.
    type_line(game, "heli");
    EXPECT_EQ(screen(w), menu::MenuState::Closed) << "the console closes to show it";
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    ASSERT_TRUE(w.get<glitches::Helicopter>(body));
    EXPECT_TRUE(w.get<glitches::Helicopter>(body)->player_controlled);
    game.draw_world(false);
    game.seconds(3.0f);
    ASSERT_TRUE(w.get<glitches::Helicopter>(body));
    ASSERT_TRUE(w.get<glitches::Helicopter>(body)->engaged) << "the rotor took";
    const float altitude = w.get<glitches::Helicopter>(body)->altitude;
    game.key(eng::KeyCode::Space, true);
    game.seconds(1.0f);
    game.key(eng::KeyCode::Space, false);
    EXPECT_GT(w.get<glitches::Helicopter>(body)->altitude, altitude + 8.0f) << "Space climbs";
    const glm::vec3 from = game.player_position();
    game.key(eng::KeyCode::KeyW, true);
    game.seconds(2.0f);
    game.key(eng::KeyCode::KeyW, false);
    const glm::vec3 to = game.player_position();
    EXPECT_GT(glm::length(glm::vec2(to.x - from.x, to.z - from.z)), 8.0f) << "W flies";
    game.frames(1);
}

TEST_F(HudGameGl, NoclipPoolLeavesForThePoolRoomsAndAWallGivesWayToAPush) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    SettleGlitches settle{w};
    test::quiet_progress(w);
    forget_glitches(w);
    economy::Stats& stats = *w.resource_mut<economy::Stats>();
    glitches::features_seen(stats) = glitches::kAllFeatures;
    const std::uint32_t toggles = glitches::feature_toggles(stats);
    glitches::feature_toggles(stats) = toggles & ~(1u << glitches::kNoclipFeature);
    // Put back as the suite's other tests expect the layer: the switches, and no trip made yet,
    // so a later first trip still goes to the developer room.
    struct Restore {
        eng::World& w;
        std::uint32_t toggles;
        ~Restore() {
            glitches::feature_toggles(*w.resource_mut<economy::Stats>()) = toggles;
            glitches::Glitches& g = *w.resource_mut<glitches::Glitches>();
            g.dev_room_trips = 0;
            g.last_destination = 255;
            g.noclip_trial_uses = 99;
            g.noclip_push_time = 0.0f;
        }
    } restore{w, toggles};
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w); };
    game.frames(2);

    // Out of bounds once found, so the console may take him there.
    open_console(game);
    type_line(game, "noclip pool");
    EXPECT_EQ(screen(w), menu::MenuState::Closed);
    game.frames(3);
    EXPECT_EQ(realities::room_index_at(game.player_position()), 2u) << "in the Pool Rooms";

    // The wall of the town building nearest the start: the player just outside its front,
    // walking straight at it.
    const glm::vec3 start = w.resource<glitches::Glitches>()->return_point;
    std::optional<eng::Entity> shop;
    float best = 1e9f;
    for (auto [e, b, g] : w.query<eng::Entity, const voxel::VoxelBody&, const eng::GlobalTransform&>()) {
        const float d = glm::distance(g.translation(), start);
        if (voxel::regular_building(b) && b.grid.sx >= 6 && b.grid.sz >= 6 && d < best) best = d, shop = e;
    }
    ASSERT_TRUE(shop);
    const voxel::VoxelBody& b = *w.get<voxel::VoxelBody>(*shop);
    const eng::GlobalTransform& placed = *w.get<eng::GlobalTransform>(*shop);
    const float vs = b.voxel_size;
    // Beside the corner, clear of the door in the middle of the front.
    const glm::vec3 front_local = b.offset + glm::vec3(2.5f * vs, 1.0f * vs + 1.0f, -0.45f);
    const glm::vec3 outside = placed.transform_point(front_local);
    const glm::vec3 inward = glm::normalize(placed.transform_point(front_local + glm::vec3(0, 0, 1)) - outside);
    put_player(w, outside);
    const float yaw = std::atan2(-inward.x, -inward.z);
    w.resource_mut<camera::CamRig>()->yaw = yaw;
    game.frames(2);
    notices.items.clear();
    float most_push = 0.0f;
    const auto keep_yaw = [&] {
        notices.take(w);
        w.resource_mut<camera::CamRig>()->yaw = yaw;
        most_push = std::max(most_push, w.resource<glitches::Glitches>()->noclip_push_time);
    };
    game.each_frame = keep_yaw;
    game.key(eng::KeyCode::KeyW, true);
    for (int i = 0; i < 12 && !heard(notices, "NOCLIP (TRIAL): 98 USES LEFT"); ++i) game.seconds(0.25f);
    game.key(eng::KeyCode::KeyW, false);
    game.frames(1);
    std::string said;
    for (const common::Notify& n : notices.items) said += n.text + " | ";
    const glm::vec3 vel = w.get<eng::LinearVelocity>(*w.resource<player::PlayerState>()->body)->value;
    EXPECT_TRUE(heard(notices, "NOCLIP (TRIAL): 98 USES LEFT"))
        << "through after 1.8 s; pushed " << most_push << " s; heard " << said << " at " << game.player_position().x
        << " " << game.player_position().y << " " << game.player_position().z << " from " << outside.x << " "
        << outside.y << " " << outside.z << " inward " << inward.x << " " << inward.z << " v " << vel.x << " "
        << vel.z << " grid " << b.grid.sx << "x" << b.grid.sy << "x" << b.grid.sz << " offset " << b.offset.y;
    const glm::vec3 now = game.player_position();
    EXPECT_GT(glm::dot(now - outside, inward), 1.0f) << "on the far side of the wall";
    game.each_frame = nullptr;
}

}  // namespace
