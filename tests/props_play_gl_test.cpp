// The props in the whole game on seed 1337: the street furniture placed and decluttered, the
// first town's lamps lit with their pools at dusk, cows on the cow field; a punched tree felled
// for wood; a car into a hydrant raising a fountain and into a lamp knocking it over. With
// QUILL_SHOT_DIR set the pictures are kept there: props_lamps_dusk.png, props_felled_tree.png,
// props_hydrant_fountain.png and props_lamp_knocked.png; a blast near a little herd on the
// deck stampedes it under a gold "STAMPEDE!", kept as props_stampede.png. The pastimes by the
// towns and the cow field: the snails mid-race (snails_race.png), two cows counted on the
// stacking pad (cowstack_pad.png) and the telescope's eyepiece at night with a found
// constellation drawn and named (telescope_night.png); a game of hide and seek started at its
// sign and the pet cow come once bought.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "camera/camera.h"
#include "common/common.h"
#include "cowstack/cowstack.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "herd/herd.h"
#include "hideseek/hideseek.h"
#include "nightlights/nightlights.h"
#include "pets/pets.h"
#include "player_state/player_state.h"
#include "props/play.h"
#include "sky/sky.h"
#include "snails/snails.h"
#include "stargazing/stargazing.h"
#include "support/game.h"
#include "support/gl.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using vehicles::VehicleKind;

constexpr float kPlayDeckLift = 25.0f;  // above the spawn's ground: clear of houses and trees

float brightness(const eng::Screenshot& shot, glm::vec2 p, int half) {
    const glm::ivec2 c(p);
    const glm::vec3 m = test::mean_colour(shot, c - glm::ivec2(half), c + glm::ivec2(half));
    return m.r + m.g + m.b;
}

eng::Entity spawn_prop(test::Game& game, props::StreetKind kind, glm::vec3 at, float yaw) {
    eng::World& w = game.world();
    eng::CommandQueue queue;
    eng::Entity e;
    {
        eng::Commands commands(w, queue);
        e = props::spawn_street_prop(commands, *w.resource<props::PropAssets>(), kind, at, yaw).id();
    }
    queue.apply(w);
    return e;
}

class PropsPlayGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        log_ = std::make_unique<eng::LogCapture>();
        start();
        if (!started()) return;
        test::Game& game = shared_game();
        test::quiet_progress(game.world());
        const glm::vec3 spawn = game.player_position();
        deck_ = {spawn.x, game.ground(spawn.x, spawn.z) + kPlayDeckLift, spawn.z};
        // A road deck: what stands on it stands where it belongs.
        const eng::Entity deck = game.box(deck_ - glm::vec3(0.0f, 0.5f, 0.0f), {16.0f, 1.0f, 90.0f}, {0.5f, 0.5f, 0.52f});
        game.world().insert(deck, terrain::RoadSurface{});
        game.keep();
    }
    static void TearDownTestSuite() {
        GameSuite::TearDownTestSuite();
        log_.reset();
    }

protected:
    static std::unique_ptr<eng::LogCapture> log_;
    static glm::vec3 deck_;

    // Drives a sedan from 30 m down the deck at `target` until the car has hit something.
    void ram(test::Game& game, glm::vec3 target) {
        const glm::vec3 start = target + glm::vec3(0.0f, 0.0f, 30.0f);
        const eng::Entity car = game.vehicle(VehicleKind::BeigeSedan, start, deck_.y, 0.0f);
        game.frames(2);
        game.drive(car);
        game.look(target + glm::vec3(12.0f, 5.0f, 8.0f), target + glm::vec3(0.0f, 1.5f, 0.0f));
        game.seconds(0.5f);
        game.each_frame = [&game, car] {
            auto* v = game.world().get_mut<eng::LinearVelocity>(car);
            const vehicles::Vehicle* vehicle = game.world().get<vehicles::Vehicle>(car);
            if (v && vehicle && !(vehicle->last_impact > 0.0f)) v->value = {0.0f, v->value.y, -14.0f};
        };
        game.seconds(2.6f);
        game.each_frame = nullptr;
    }
};

std::unique_ptr<eng::LogCapture> PropsPlayGameGl::log_;
glm::vec3 PropsPlayGameGl::deck_{0.0f};

TEST_F(PropsPlayGameGl, TheStreetsAreFurnishedTheLampsLightUpAtDuskAndCowsGraze) {
    test::Game& game = shared_game();
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, "Placed ")) << "the furniture's count";
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, " street props"));
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, "Decluttered: "));

    eng::World& w = game.world();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const worldgen::Place* field = nullptr;
    for (const worldgen::Place& p : layout.places)
        if (p.kind == worldgen::PlaceKind::CowField) field = &p;
    ASSERT_NE(field, nullptr);
    std::size_t grazing = 0;
    for (auto [cow, t] : w.query<const props::Cow&, const eng::Transform&>())
        grazing += glm::length(glm::vec2(t.translation.x, t.translation.z) - field->position) < 60.0f;
    EXPECT_GT(grazing, 0u) << "a cow stands on the cow field";

    // The first town's lamp nearest its centre, with its pool.
    ASSERT_FALSE(layout.towns.empty());
    const glm::vec2 centre = layout.towns[0].centre;
    std::optional<eng::Entity> lamp;
    float best = 1e9f;
    for (auto [e, prop, t] : w.query<eng::Entity, const props::StreetProp&, const eng::Transform&>()) {
        if (prop.kind != 0) continue;
        const float d = glm::length(glm::vec2(t.translation.x, t.translation.z) - centre);
        if (d < best) best = d, lamp = e;
    }
    ASSERT_TRUE(lamp) << "lamps stand in the first town";
    std::optional<glm::vec3> pool;
    for (auto [link, g] : w.query<const eng::ChildOf&, const eng::GlobalTransform&, eng::With<nightlights::Pool>>())
        if (link.parent == *lamp) pool = g.translation();
    ASSERT_TRUE(pool) << "the lamp has its pool";

    test::empty_streets(w);
    game.draw_world(false);
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.9f;
    clock.speed = 0.0f;
    const glm::vec3 foot = w.get<eng::Transform>(*lamp)->translation;
    const glm::vec3 away = glm::normalize(glm::vec3(pool->x - foot.x, 0.0f, pool->z - foot.z) + glm::vec3(0.001f, 0, 0));
    game.look(foot - 9.0f * away + glm::vec3(0.0f, 9.0f, 0.0f), *pool);
    game.seconds(1.0f);
    const std::optional<eng::Screenshot> dusk = game.shot("props_lamps_dusk");
    ASSERT_TRUE(dusk);
    const std::optional<glm::vec2> in_pool = game.pixel_of(*pool);
    const std::optional<glm::vec2> past_it = game.pixel_of(*pool + 9.0f * away);
    ASSERT_TRUE(in_pool && past_it);
    EXPECT_GT(brightness(*dusk, *in_pool, 6), 1.3f * brightness(*dusk, *past_it, 6) + 0.02f)
        << "the pool lights the ground under the lamp";
}

TEST_F(PropsPlayGameGl, APunchedTreeShudderThenFallsForWood) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    const glm::vec3 me = game.player_position();
    std::optional<eng::Entity> tree;
    float best = 1e9f;
    for (auto [e, t, tr] : w.query<eng::Entity, const props::Tree&, const eng::Transform&, eng::With<common::Breakable>>()) {
        if (t.fallen) continue;
        const float d = glm::length(tr.translation - me);
        if (d < best) best = d, tree = e;
    }
    ASSERT_TRUE(tree);
    const glm::vec3 at = w.get<eng::Transform>(*tree)->translation;
    game.look(at + glm::vec3(10.0f, 6.0f, 10.0f), at + glm::vec3(0.0f, 3.0f, 0.0f));
    const std::size_t felled = w.resource<props::TreeEdits>()->felled.size();
    for (int i = 0; i < 20 && !w.get<props::Tree>(*tree)->fallen; ++i) {
        game.send(common::Punch{*tree, at + glm::vec3(0.0f, 1.0f, 0.0f), {}, {1.0f, 0.0f, 0.0f}, 10.0f});
        game.frames(2);
    }
    ASSERT_TRUE(w.get<props::Tree>(*tree)->fallen);
    EXPECT_EQ(w.resource<props::TreeEdits>()->felled.size(), felled + 1);
    game.seconds(1.5f);
    ASSERT_TRUE(game.shot("props_felled_tree"));
    const glm::vec3 up = glm::vec3(w.get<eng::GlobalTransform>(*tree)->m[1]);
    EXPECT_LT(std::fabs(glm::normalize(up).y), 0.9f) << "the tree lies down";
}

TEST_F(PropsPlayGameGl, ACarIntoAHydrantRaisesAFountainAndIntoALampKnocksItOver) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    const glm::vec3 hydrant_at = deck_ + glm::vec3(0.0f, 0.0f, -20.0f);
    const eng::Entity hydrant = spawn_prop(game, props::StreetKind::Hydrant, hydrant_at, 0.0f);
    game.frames(6);
    ram(game, hydrant_at);
    EXPECT_EQ(*w.get<eng::RigidBody>(hydrant), eng::RigidBody::Dynamic) << "broken loose";
    const std::size_t fountains = w.query<const props::Fountain&>().count();
    ASSERT_GT(fountains, 0u) << "the main burst";
    // Each hit on the loose hydrant, as the car rides over it, opens the main again.
    std::printf("%zu fountains from one hydrant\n", fountains);
    ASSERT_TRUE(game.shot("props_hydrant_fountain"));
    game.reset();
    game.draw_world(false);

    const glm::vec3 lamp_at = deck_ + glm::vec3(0.5f, 0.0f, -25.0f);
    eng::CommandQueue queue;
    {
        eng::Commands commands(w, queue);
        props::spawn_street_lamp(commands, *w.resource<props::PropAssets>(), lamp_at, 0.0f);
    }
    queue.apply(w);
    std::optional<eng::Entity> lamp;
    for (auto [e, prop, t] : w.query<eng::Entity, const props::StreetProp&, const eng::Transform&>())
        if (prop.kind == 0 && glm::length(t.translation - lamp_at) < 0.5f) lamp = e;
    ASSERT_TRUE(lamp);
    game.frames(6);
    ram(game, lamp_at - glm::vec3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(*w.get<eng::RigidBody>(*lamp), eng::RigidBody::Dynamic);
    EXPECT_FALSE(w.has<common::Breakable>(*lamp)) << "knocked over";
    ASSERT_TRUE(game.shot("props_lamp_knocked"));
}

// Gold card pixels in the middle band of the screen, where the stamps land.
int gold_pixels(const eng::Screenshot& shot) {
    int n = 0;
    for (std::uint32_t y = shot.height * 3 / 10; y < shot.height * 7 / 10; y += 2)
        for (std::uint32_t x = shot.width / 4; x < shot.width * 3 / 4; x += 2) {
            const std::size_t i = (std::size_t(y) * shot.width + x) * 4;
            n += shot.rgba[i] > 215 && shot.rgba[i + 1] > 170 && shot.rgba[i + 1] < 240 && shot.rgba[i + 2] < 130;
        }
    return n;
}

TEST_F(PropsPlayGameGl, ABlastNearALittleHerdStampedesIt) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    std::vector<eng::Entity> cows;
    eng::CommandQueue queue;
    {
        eng::Commands commands(w, queue);
        for (int i = 0; i < 5; ++i)
            cows.push_back(
                props::spawn_cow(commands, *w.resource<props::PropAssets>(), deck_ + glm::vec3(2.5f * float(i) - 5.0f, 1.0f, 8.0f), 0.0f)
                    .id());
    }
    queue.apply(w);
    const glm::vec3 herd_at = deck_ + glm::vec3(0.0f, 1.0f, 8.0f);
    game.look(herd_at + glm::vec3(14.0f, 8.0f, 14.0f), herd_at);
    game.seconds(1.0f);  // on their feet
    const std::optional<eng::Screenshot> before = game.shot("props_before_stampede");
    ASSERT_TRUE(before);

    test::Heard<common::GameEvent> events;
    game.each_frame = [&] { events.take(w); };
    // Thirty metres off, beyond the push of the blast but well within a cow's fright.
    game.send(common::Explosion{deck_ + glm::vec3(0.0f, 1.0f, 38.0f), 4.0f, 1.0f, false});
    game.seconds(0.4f);
    game.each_frame = nullptr;
    events.take(w);
    std::uint32_t ran = 0;
    for (const common::GameEvent& e : events.items)
        if (const auto* s = std::get_if<common::event::Stampede>(&e)) ran = s->count;
    EXPECT_EQ(ran, 5u) << "the whole little herd ran";
    for (const eng::Entity cow : cows) {
        const props::Spooked* fright = w.get<props::Spooked>(cow);
        if (!fright) continue;  // already calm again
        EXPECT_LT(fright->away.z, -0.9f) << "away from the blast";
    }
    bool stamped = false;
    w.query<const eng::ui::Text&>().each([&](const eng::ui::Text& t) { stamped |= t.text == "STAMPEDE!"; });
    EXPECT_TRUE(stamped);
    const std::optional<eng::Screenshot> shot = game.shot("props_stampede");
    ASSERT_TRUE(shot);
    EXPECT_GT(gold_pixels(*shot), gold_pixels(*before) + 400) << "the stamp's gold card";
}

// Holds the player's body standing at `feet` for as long as the hook runs.
void hold_player(test::Game& game, glm::vec3 feet) {
    eng::World& w = game.world();
    const std::optional<eng::Entity> body = w.resource<player::PlayerState>()->body;
    if (!body) return;
    const glm::vec3 at = feet + glm::vec3(0.0f, 0.9f, 0.0f);
    w.insert(*body, eng::Position{at}, eng::Transform::from_translation(at), eng::LinearVelocity{});
}

std::size_t count_pixels(const eng::Screenshot& shot, glm::ivec2 from, glm::ivec2 to,
                         const std::function<bool(glm::ivec3)>& pick) {
    std::size_t n = 0;
    for (int y = std::max(from.y, 0); y < std::min<int>(to.y, int(shot.height)); ++y)
        for (int x = std::max(from.x, 0); x < std::min<int>(to.x, int(shot.width)); ++x) {
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            n += pick({shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]}) ? 1 : 0;
        }
    return n;
}

TEST_F(PropsPlayGameGl, TheSnailsRaceCowsPileOnThePadAndTheTelescopeFindsTheSky) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    const auto ready = [&] { return w.resource<snails::Derby>()->placed && w.resource<cowstack::CowStack>()->placed; };
    for (int i = 0; i < 400 && !ready(); ++i) game.frames(1);
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, "[snails] the slakkenrace at ["));
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, "[cowstack] the pad at ["));
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;

    // The derby: a stake on Poko Poko, the bell, and a dozen seconds of racing.
    const snails::Derby& derby = *w.resource<snails::Derby>();
    ASSERT_TRUE(derby.table);
    test::Heard<feedback::Stamp> stamps;
    {
        snails::DerbyOutput out;
        snails::place_bet(*w.resource_mut<snails::Derby>(), *w.resource_mut<economy::Stats>(), 2, out);
    }
    ASSERT_TRUE(derby.countdown);
    game.each_frame = [&] { stamps.take(w); };
    game.seconds(8.2f);
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "AND THEY'RE OFF!"; }));
    game.seconds(6.0f);
    ASSERT_TRUE(derby.race_clock) << "the race ended in 6 s";
    const glm::vec3 table = *derby.table;
    // From above the posts, so that their plates hide no lane.
    game.look(table + 3.2f * derby.front_dir + glm::vec3(0.0f, 3.4f, 0.0f), table + glm::vec3(0.0f, 0.9f, 0.0f));
    game.frames(3);
    // Every snail naps while the pictures are taken, so each stays where it is.
    for (snails::DerbySnail& s : w.resource_mut<snails::Derby>()->snails) s.nap = 1000.0f;
    const std::optional<eng::Screenshot> race = game.shot("snails_race");
    ASSERT_TRUE(race);
    for (const snails::DerbySnail& s : derby.snails) w.insert(s.snail, eng::Visibility{eng::Visibility::Hidden});
    const std::optional<eng::Screenshot> bare = game.shot("snails_race_hidden");
    for (const snails::DerbySnail& s : derby.snails) w.insert(s.snail, eng::Visibility{eng::Visibility::Inherited});
    for (snails::DerbySnail& s : w.resource_mut<snails::Derby>()->snails) s.nap = 0.0f;
    ASSERT_TRUE(bare);
    // Each snail shows where its progress puts it, spread along the track.
    for (std::size_t i = 0; i < snails::kRacers; ++i) {
        const glm::vec3 shell = snails::snail_position(derby, i) + glm::vec3(0.0f, 0.08f, 0.0f);
        const std::optional<glm::vec2> px = game.pixel_of(shell);
        ASSERT_TRUE(px) << i;
        const glm::ivec2 p(*px);
        std::size_t changed = 0;
        for (int y = p.y - 5; y <= p.y + 5; ++y)
            for (int x = p.x - 5; x <= p.x + 5; ++x) {
                const std::size_t k = (std::size_t(y) * race->width + std::size_t(x)) * 4;
                int d = 0;
                for (int c = 0; c < 3; ++c) d += std::abs(int(race->rgba[k + c]) - int(bare->rgba[k + c]));
                changed += d > 60;
            }
        EXPECT_GT(changed, 15u) << snails::RACERS[i].name << " at " << px->x << ", " << px->y;
        EXPECT_GT(derby.snails[i].progress, 0.3f) << snails::RACERS[i].name;
    }

    // Two cows side by side on the pad, held from grazing off, are counted and announced.
    const cowstack::CowStack& stack = *w.resource<cowstack::CowStack>();
    ASSERT_NE(stack.pad, glm::vec3(0.0f));
    const glm::vec3 across{-stack.axis.z, 0.0f, stack.axis.x};
    std::vector<eng::Entity> cows;
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        const float yaw = std::atan2(stack.axis.x, stack.axis.z);
        for (float side : {-0.75f, 0.75f})
            cows.push_back(props::spawn_cow(commands, *w.resource<props::PropAssets>(),
                                            stack.pad + side * across + glm::vec3(0.0f, 0.3f, 0.0f), yaw)
                               .id());
        queue.apply(w);
    }
    hold_player(game, stack.pad + 12.0f * stack.axis);
    game.each_frame = [&] {
        stamps.take(w);
        for (const eng::Entity c : cows)
            if (props::Cow* cow = w.get_mut<props::Cow>(c)) cow->wander = 2.0f;  // stand, chewing
    };
    game.seconds(4.0f);
    EXPECT_EQ(stack.count, 2u);
    for (const eng::Entity c : cows) EXPECT_TRUE(w.has<cowstack::Stacked>(c));
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text.starts_with("2 COWS HIGH!  "); }));
    game.look(stack.pad + 9.0f * across - 5.0f * stack.axis + glm::vec3(0.0f, 5.0f, 0.0f),
              stack.pad + glm::vec3(0.0f, 2.5f, 0.0f) + 2.0f * stack.axis);
    game.frames(3);
    const std::optional<eng::Screenshot> pad = game.shot("cowstack_pad");
    ASSERT_TRUE(pad);
    // The measuring pole's red and white stripes stand beside the pad.
    const glm::vec3 pole = stack.pad + glm::quat(glm::angleAxis(std::atan2(-stack.axis.x, -stack.axis.z),
                                                               glm::vec3(0.0f, 1.0f, 0.0f))) *
                                           glm::vec3(-1.85f, 0.5f, -1.85f);
    const std::optional<glm::vec2> pole_px = game.pixel_of(pole);
    ASSERT_TRUE(pole_px);
    const glm::ivec2 q(*pole_px);
    EXPECT_GT(count_pixels(*pad, q - glm::ivec2(6, 6), q + glm::ivec2(6, 6),
                           [](glm::ivec3 c) { return c.r > 120 && c.r > c.g + 50 && c.r > c.b + 50; }),
              4u)
        << "no red pole at " << q.x << ", " << q.y;
    game.each_frame = nullptr;

    // Night at the telescope: G steps up to the eyepiece, a found figure is drawn and named.
    const stargazing::Telescope& scope = *w.resource<stargazing::Telescope>();
    ASSERT_TRUE(scope.site);
    clock.time = 0.95f;
    w.resource_mut<economy::Stats>()->constellations |= 1u << 6;  // THE TOP HAT, 12 degrees off the first view
    const glm::vec3 site = *scope.site;
    game.each_frame = [&] { hold_player(game, site + glm::vec3(1.2f, 0.0f, 0.0f)); };
    game.frames(4);
    w.resource_mut<camera::CamRig>()->override_pose.reset();
    game.tap(eng::KeyCode::KeyG);
    game.frames(4);
    ASSERT_TRUE(scope.looking) << "G by the telescope at night";
    const std::optional<eng::Screenshot> sky = game.shot("telescope_night");
    ASSERT_TRUE(sky);
    // The eyepiece's black rim at the view's right edge.
    EXPECT_LT(brightness(*sky, {float(sky->width) - 45.0f, float(sky->height) * 0.5f}, 20), 0.05f);
    std::optional<eng::Entity> name;
    w.query<eng::Entity, const eng::ui::Text&, eng::With<stargazing::SkyDot>>().each(
        [&](eng::Entity e, const eng::ui::Text& t) { name = t.text == "THE TOP HAT" ? e : name; });
    ASSERT_TRUE(name) << "the found constellation's name";
    const eng::ui::ComputedNode* label = w.get<eng::ui::ComputedNode>(*name);
    ASSERT_TRUE(label);
    const eng::ui::Rect r = label->layout.rect();
    EXPECT_GT(count_pixels(*sky, glm::ivec2(r.min), glm::ivec2(r.max),
                           [](glm::ivec3 c) { return c.b > 170 && c.g > 150 && c.r > 120; }),
              15u)
        << "the name's pale blue letters";
    std::size_t lines = 0;
    w.query<const eng::ui::UiTransform&, eng::With<stargazing::SkyDot>>().each(
        [&](const eng::ui::UiTransform&) { ++lines; });
    EXPECT_GE(lines, 3u) << "the figure's lines";
    const std::size_t stars = count_pixels(*sky, {200, 100}, {int(sky->width) - 200, int(sky->height) - 100},
                                           [](glm::ivec3 c) { return c.r > 200 && c.g > 190 && c.b > 150; });
    EXPECT_GT(stars, 40u) << "star dots in the view";
    // Escape only steps back: no pause screen comes with it.
    game.tap(eng::KeyCode::Escape);
    game.frames(2);
    EXPECT_FALSE(scope.looking);
    EXPECT_FALSE(test::menu_open(w)) << "Escape at the eyepiece paused the game too";
    const std::size_t overlays = w.query<eng::Entity, eng::With<stargazing::SkyOverlay>>().count();
    EXPECT_EQ(overlays, 0u);

    // G at the hide-and-seek sign by the park: the children hide behind its trees.
    const hideseek::HideSeek& seek = *w.resource<hideseek::HideSeek>();
    ASSERT_TRUE(seek.sign);
    test::Heard<common::Notify> notices;
    const glm::vec3 sign = *seek.sign;
    game.each_frame = [&] {
        notices.take(w);
        hold_player(game, sign + glm::vec3(1.0f, 0.0f, 0.0f));
    };
    game.frames(3);
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    ASSERT_TRUE(seek.game) << "no game at the sign";
    EXPECT_TRUE(notices.any([](const common::Notify& n) { return n.text == "YOU'RE IT! COUNT TO TEN..."; }));
    const std::size_t kids = w.query<eng::Entity, eng::With<hideseek::Kid>>().count();
    EXPECT_EQ(kids, seek.game->kids.size());

    // The pet cow, once bought, turns up beside the player with its name.
    w.resource_mut<economy::Stats>()->pet = true;
    game.seconds(1.0f);
    std::optional<eng::Entity> pet;
    w.query<eng::Entity, eng::With<pets::Pet>>().each([&](eng::Entity e) { pet = e; });
    ASSERT_TRUE(pet) << "no pet cow";
    EXPECT_EQ(w.get<eng::Name>(*pet)->text, pets::pet_name(w.resource<worldgen::IslandLayout>()->seed));
    EXPECT_LT(glm::length(w.get<eng::Transform>(*pet)->translation - sign), 12.0f);
    game.each_frame = nullptr;
}

}  // namespace
