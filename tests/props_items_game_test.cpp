// Placed items in the whole game on seed 1337: a save's items come back at the start, a row of
// every item stands on a road deck by day, a truck takes the ramp into the air, C takes a block
// back, the save keeps the new items, the big ramp stands at its point, and bought barrels go
// off in a chain while a pinata bursts; three balloons tied to a parked car lift it; a
// paraglider bought at the mountain's stand glides the player down its slope. With
// QUILL_SHOT_DIR set the pictures are kept there: props_items_row.png, toys_pinata_whole.png,
// toys_pinata_burst.png, balloons_car.png and glider_canopy.png.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "balloons/balloons.h"
#include "camera/camera.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "feedback/feedback.h"
#include "glider/glider.h"
#include "engine/transform.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "props/items.h"
#include "save/save.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/picture.h"
#include "toys/toys.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using props::ItemKind;

constexpr float kDeckLift = 25.0f;  // above the spawn's ground: clear of houses and trees
const glm::vec3 kSavedRamp{130.0f, 60.0f, -40.0f};

std::vector<std::string> notices(eng::World& w) {
    std::vector<std::string> out;
    const auto& m = *w.resource<eng::Messages<common::Notify>>();
    for (std::uint64_t id = m.oldest_id(); id < m.end_id(); ++id) out.push_back(m.at(id).text);
    return out;
}

bool deck_grey(glm::vec3 c) { return std::fabs(c.r - c.g) < 0.04f && std::fabs(c.g - c.b) < 0.06f; }

class PropsItemsGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        // A save of this island holding one ramp, as a run before this one left it.
        start({}, test::Game::kFrameSecs, [] {
            economy::Stats stats;
            save::SaveState state;
            state.seed = common::DefaultWorldSeed{}.value;
            state.gen = 2;
            state.stats = &stats;
            state.time = 0.5f;
            state.placed = {save::Placed{1, kSavedRamp, 0.5f}, save::Placed{12, kSavedRamp, 0.0f}};
            ASSERT_TRUE(save::write_save(state).ok());
        });
        if (!started()) return;
        test::Game& game = shared_game();
        test::quiet_progress(game.world());
        test::empty_streets(game.world());
        const glm::vec3 spawn = game.player_position();
        deck_ = {spawn.x, game.ground(spawn.x, spawn.z) + kDeckLift, spawn.z};
        const eng::Entity deck = game.box(deck_ - glm::vec3(0.0f, 0.5f, 0.0f), {40.0f, 1.0f, 120.0f}, {0.5f, 0.5f, 0.52f});
        game.world().insert(deck, terrain::RoadSurface{});
        game.keep();
    }

protected:
    static glm::vec3 deck_;

    void stand(test::Game& game, glm::vec3 at) {
        eng::World& w = game.world();
        const eng::Entity body = *w.resource<player::PlayerState>()->body;
        w.get_mut<eng::Transform>(body)->translation = at;
        if (auto* p = w.get_mut<eng::Position>(body)) p->value = at;
        if (auto* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    }
    void place(test::Game& game, ItemKind kind, glm::vec3 at, float yaw = 0.0f) {
        game.send(items::PlaceItem{at, yaw, eng::code_of(kind), false, false});
    }
};

glm::vec3 PropsItemsGameGl::deck_{0.0f};

TEST_F(PropsItemsGameGl, TheSavedRampIsBackAndTheBigRampStandsAtItsPoint) {
    eng::World& w = shared_game().world();
    std::size_t back = 0;
    for (auto [placed, t] : w.query<const props::Placed&, const eng::Transform&>())
        back += placed.kind == ItemKind::Ramp && glm::distance(placed.pos, kSavedRamp) < 1e-4f &&
                glm::distance(t.translation, kSavedRamp) < 1e-3f;
    EXPECT_EQ(back, 1u) << "the ramp stands where it stood; the line naming no item built nothing";
    EXPECT_EQ(w.resource<props::PlacedItems>()->items.size(), 1u);

    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const worldgen::Place* point = nullptr;
    for (const worldgen::Place& p : layout.places)
        if (p.kind == worldgen::PlaceKind::StuntRamp) point = &p;
    ASSERT_NE(point, nullptr);
    std::size_t big = 0, at_point = 0, kicker = 0;
    for (auto [name, t] : w.query<const eng::Name&, const eng::Transform&>()) {
        if (name.text == "THE DORVEL HILL") ++kicker;
        if (name.text != "Stunt Ramp of Regret") continue;
        ++big;
        at_point += glm::length(glm::vec2(t.translation.x, t.translation.z) - point->position) < 0.01f;
    }
    EXPECT_EQ(at_point, 1u) << "the Stunt Ramp of Regret stands at its point";
    EXPECT_GE(big, 1u);
    const stunts::StuntSites& sites = *w.resource<stunts::StuntSites>();
    ASSERT_FALSE(sites.sites.empty());
    EXPECT_FLOAT_EQ(sites.sites[0].size, 3.0f);
    for (const stunts::StuntSite& s : sites.sites) EXPECT_EQ(s.dir.y, 0.0f);
    EXPECT_LE(kicker, 1u);
}

TEST_F(PropsItemsGameGl, ARowOfEveryItemStandsOnTheDeckByDay) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    const std::vector<std::pair<ItemKind, float>> row{{ItemKind::Block, 0.5f},   {ItemKind::Ramp, 0.9f},
                                                      {ItemKind::BoosterPad, 0.1f}, {ItemKind::Trampoline, 0.1f},
                                                      {ItemKind::FuelPump, 0.9f}, {ItemKind::AutoMiner, 1.4f},
                                                      {ItemKind::Cow, 0.8f}};
    std::vector<glm::vec3> spots;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const glm::vec3 at = deck_ + glm::vec3(-15.0f + 5.0f * float(i), row[i].second, -30.0f);
        spots.push_back(at);
        place(game, row[i].first, at, 3.14159265f);
    }
    game.frames(2);
    const std::vector<std::string> said = notices(w);
    for (const char* n : {"BLOCK PLACED", "RAMP PLACED", "BOOSTER PAD PLACED", "TRAMPOLINE PLACED", "FUEL PUMP PLACED",
                          "AUTO-MINER #1 ONLINE", "IT'S A COW"})
        EXPECT_NE(std::find(said.begin(), said.end(), n), said.end()) << n;
    game.look(deck_ + glm::vec3(0.0f, 7.0f, -12.0f), deck_ + glm::vec3(0.0f, 0.5f, -30.0f));
    game.seconds(1.0f);
    const std::optional<eng::Screenshot> shot = game.shot("props_items_row");
    ASSERT_TRUE(shot);
    const test::Picture pic{*shot};
    // Bare deck behind the row, to tell each thing from: the pump is white and grey, so
    // "not grey" alone would only see its red band or the placing dust.
    const std::optional<glm::vec2> bare_px = game.pixel_of(deck_ + glm::vec3(0.0f, 0.0f, -38.0f));
    ASSERT_TRUE(bare_px && pic.inside(*bare_px));
    const glm::vec3 bare = test::mean_colour(*shot, glm::ivec2(*bare_px) - 3, glm::ivec2(*bare_px) + 3);
    ASSERT_TRUE(deck_grey(bare)) << bare.r << " " << bare.g << " " << bare.b;
    // The cow is left out: the quiet streets send every cow off the island.
    for (std::size_t i = 0; i + 1 < spots.size(); ++i) {
        const std::optional<glm::vec2> px = game.pixel_of(spots[i] + glm::vec3(0.0f, 0.2f, 0.0f));
        ASSERT_TRUE(px && pic.inside(*px)) << i;
        const int shown = test::pixels_where(pic, *px - glm::vec2(6.0f), *px + glm::vec2(6.0f),
                                             [&](glm::vec3 c) { return glm::length(c - bare) > 0.12f; });
        EXPECT_GT(shown, 10) << "item " << i << " shows over the deck";
    }
}

TEST_F(PropsItemsGameGl, ATruckTakesThePlacedRampIntoTheAir) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    const glm::vec3 ramp = deck_ + glm::vec3(0.0f, 0.9f, 20.0f);
    place(game, ItemKind::Ramp, ramp, 0.0f);
    const eng::Entity truck =
        game.vehicle(vehicles::VehicleKind::PickupTruck, deck_ + glm::vec3(0.0f, 0.0f, -5.0f), deck_.y, 3.14159265f);
    game.frames(2);
    game.drive(truck);
    game.seconds(0.5f);
    float highest = -1e9f;
    game.each_frame = [&] {
        auto* v = w.get_mut<eng::LinearVelocity>(truck);
        const auto* at = w.get<eng::Transform>(truck);
        if (!v || !at) return;
        if (at->translation.z < ramp.z + 3.0f) v->value = {0.0f, v->value.y, 16.0f};
        highest = std::max(highest, at->translation.y);
    };
    game.seconds(3.0f);
    game.each_frame = nullptr;
    EXPECT_GT(highest, deck_.y + 2.5f) << "off the lip and into the air";
}

TEST_F(PropsItemsGameGl, CTakesABlockBackAndTheSaveKeepsWhatStands) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    game.draw_world(false);
    const glm::vec3 me = deck_ + glm::vec3(10.0f, 1.2f, 30.0f);
    stand(game, me);
    const glm::vec3 block = deck_ + glm::vec3(13.0f, 0.5f, 30.0f);
    place(game, ItemKind::Block, block);
    game.frames(3);
    const std::uint32_t stone = w.resource<economy::Stats>()->resources[1];
    std::size_t before = w.resource<props::PlacedItems>()->items.size();
    game.look(me + glm::vec3(0.0f, 0.4f, 0.0f), block);
    game.frames(3);
    bool picked = false;
    game.tap(eng::KeyCode::KeyC);
    for (int i = 0; i < 3; ++i) {
        for (const std::string& n : notices(w)) picked |= n == "PICKED UP: BLOCK (+1 Stone)";
        game.frames(1);
    }
    EXPECT_TRUE(picked);
    EXPECT_EQ(w.resource<economy::Stats>()->resources[1], stone + 1);
    EXPECT_EQ(w.resource<props::PlacedItems>()->items.size(), before - 1);

    game.send(menu::SaveRequest{});
    game.frames(2);
    const std::optional<save::SaveData> saved = save::parse_save();
    ASSERT_TRUE(saved);
    const props::PlacedItems& now = *w.resource<props::PlacedItems>();
    ASSERT_EQ(saved->placed.size(), now.items.size());
    for (std::size_t i = 0; i < now.items.size(); ++i) {
        EXPECT_EQ(saved->placed[i].kind, eng::code_of(now.items[i].kind));
        EXPECT_EQ(saved->placed[i].position, now.items[i].pos);
    }
}

TEST_F(PropsItemsGameGl, BoughtBarrelsGoOffInAChainAndAPinataBursts) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    const glm::vec3 me = deck_ + glm::vec3(-10.0f, 1.2f, 40.0f);
    stand(game, me);
    game.look(me + glm::vec3(0.0f, 1.5f, 6.0f), me + glm::vec3(0.0f, 0.5f, -4.0f));
    game.draw_world(false);
    game.frames(2);
    for (int i = 0; i < 3; ++i) game.send(toys::SpawnToy{5});
    game.frames(3);
    std::vector<eng::Entity> barrels;
    w.query<eng::Entity, const toys::Barrel&>().each([&](eng::Entity e, const toys::Barrel&) { barrels.push_back(e); });
    ASSERT_EQ(barrels.size(), 3u);
    const glm::vec3 at = w.get<eng::GlobalTransform>(barrels[0])->translation();
    game.send(common::Explosion{at + glm::vec3(0.0f, 0.0f, -1.5f), 4.0f, 1.0f, false});
    game.seconds(4.0f);
    std::size_t left = 0;
    for (const eng::Entity b : barrels) left += w.alive(b);
    EXPECT_EQ(left, 0u) << "each barrel set the next one off";

    // The blasts may have thrown the player: the pinata is dropped ahead of where the player
    // stands, so stand and look as at the start again.
    stand(game, me);
    game.look(me + glm::vec3(0.0f, 1.5f, 6.0f), me + glm::vec3(0.0f, 0.5f, -4.0f));
    game.frames(2);
    game.send(toys::SpawnToy{7});
    game.frames(20);
    std::optional<eng::Entity> pinata;
    w.query<eng::Entity, const toys::Pinata&>().each([&](eng::Entity e, const toys::Pinata&) { pinata = e; });
    ASSERT_TRUE(pinata);
    // Toys drop onto the island's ground, here under the deck among the town's street trees
    // and tubs: set it on the deck before the player, where nothing stands between it and the eye.
    const glm::vec3 on_deck(me.x, deck_.y, me.z - 4.0f);
    w.get_mut<eng::Transform>(*pinata)->translation = on_deck;
    if (auto* q = w.get_mut<eng::Position>(*pinata)) q->value = on_deck;
    if (auto* v = w.get_mut<eng::LinearVelocity>(*pinata)) v->value = glm::vec3(0.0f);
    game.frames(20);
    const glm::vec3 p = w.get<eng::GlobalTransform>(*pinata)->translation() + glm::vec3(0.0f, 0.8f, 0.0f);
    game.look(p + glm::vec3(3.0f, 1.5f, 3.0f), p);
    game.draw_world(true);
    game.frames(2);
    const std::optional<eng::Screenshot> whole = game.shot("toys_pinata_whole");
    for (int i = 0; i < 3; ++i) game.send(common::Punch{*pinata, p, {0, 0, 1}, {0, 0, -1}, 10.0f});
    game.frames(2);
    const std::optional<eng::Screenshot> burst = game.shot("toys_pinata_burst");
    ASSERT_TRUE(whole && burst);
    EXPECT_FALSE(w.alive(*pinata)) << "three punches burst it";
    const std::optional<glm::vec2> px = game.pixel_of(p);
    ASSERT_TRUE(px);
    EXPECT_GT(test::changed_near(test::Picture{*whole}, test::Picture{*burst}, *px, 30), 200u) << "the pinata flies apart";
}

TEST_F(PropsItemsGameGl, ThreeBalloonsTiedToAParkedCarLiftIt) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    game.draw_world(false);
    const eng::Entity car =
        game.vehicle(vehicles::VehicleKind::Hatchback, deck_ + glm::vec3(12.0f, 0.0f, 30.0f), deck_.y, 0.0f);
    game.seconds(0.5f);
    const glm::vec3 parked = w.get<eng::GlobalTransform>(car)->translation();
    std::vector<std::string> stamps;
    game.each_frame = [&] {
        const auto& m = *w.resource<eng::Messages<feedback::Stamp>>();
        for (std::uint64_t id = m.oldest_id(); id < m.end_id(); ++id) stamps.push_back(m.at(id).text);
    };
    for (int i = 0; i < 3; ++i) {
        place(game, ItemKind::Balloon, parked + glm::vec3(0.0f, 0.3f, 0.0f));
        game.frames(1);
    }
    std::size_t on_car = 0;
    for (const balloons::Balloon& b : w.query<const balloons::Balloon&>()) on_car += b.anchor == car;
    EXPECT_EQ(on_car, 3u) << "tied to the car, not the player";
    game.seconds(2.0f);
    game.each_frame = nullptr;
    EXPECT_NE(std::find(stamps.begin(), stamps.end(), "UP, UP AND AWAY!"), stamps.end());
    const glm::vec3 up = w.get<eng::GlobalTransform>(car)->translation();
    EXPECT_GT(up.y, parked.y + 1.5f) << "off the deck";

    game.draw_world(true);
    // A balloon that shows in its own colour: no other between it and the camera, and none between
    // it and the sun, whose shade would tint it with the blue of the sky. The balloons wobble by
    // phases taken from their entity ids, which differ from run to run, so the test waits for one,
    // the camera following the car as it rises.
    const glm::vec3 to_sun = glm::normalize(sky::sun_direction(clock.time));
    // From the point of its skin the camera sees, a ray is blocked by a balloon whose centre passes
    // within its long radius.
    const auto blocks = [](glm::vec3 from, glm::vec3 dir, float reach, glm::vec3 other) {
        const float along = glm::dot(other - from, dir);
        return along > 0.0f && along < reach && glm::length(other - from - along * dir) < 0.55f;
    };
    std::optional<glm::vec3> first_at;
    glm::vec3 own(0.0f);
    bool coloured = false;
    std::optional<eng::Screenshot> shot;
    glm::vec3 eye(0.0f);
    for (int wait = 0; wait < 24 && !first_at; ++wait) {
        const glm::vec3 lifted = w.get<eng::GlobalTransform>(car)->translation();
        eye = lifted + glm::vec3(9.0f, 2.0f, 9.0f);
        game.look(eye, lifted + glm::vec3(0.0f, 2.0f, 0.0f));
        game.frames(3);
        shot = game.shot("balloons_car");
        std::vector<std::pair<glm::vec3, const eng::Mesh3d*>> tied;
        for (auto [b, t, mesh] : w.query<const balloons::Balloon&, const eng::Transform&, const eng::Mesh3d&>())
            if (b.anchor == car) tied.emplace_back(t.translation, &mesh);
        for (const auto& [at, mesh] : tied) {
            const glm::vec3 skin = at + 0.42f * glm::normalize(eye - at);
            bool clear = true;
            for (const auto& [other, unused] : tied) {
                (void)unused;
                if (other == at) continue;
                clear = clear && !blocks(skin, glm::normalize(eye - skin), glm::distance(eye, skin), other) &&
                        !blocks(skin, to_sun, 1e4f, other);
            }
            if (!clear || (first_at && glm::distance(at, eye) >= glm::distance(*first_at, eye))) continue;
            first_at = at;
            coloured = false;
            if (const eng::Mesh* m = w.resource<eng::Assets<eng::Mesh>>()->get(mesh->mesh); m && !m->colors.empty()) {
                own = glm::vec3(eng::linear_to_srgb(m->colors[0].r), eng::linear_to_srgb(m->colors[0].g),
                                eng::linear_to_srgb(m->colors[0].b));
                coloured = true;
            }
        }
    }
    ASSERT_TRUE(first_at) << "no balloon came clear of the others";
    ASSERT_TRUE(coloured);
    ASSERT_TRUE(shot);
    const std::optional<glm::vec2> px = game.pixel_of(*first_at);
    ASSERT_TRUE(px);
    const glm::vec3 c = test::mean_colour(*shot, glm::ivec2(*px) - 2, glm::ivec2(*px) + 2);
    // Lit at noon its colour pales but keeps its hue: the way it leans off grey is its colour's way.
    const auto lean = [](glm::vec3 v) {
        const glm::vec3 d = v - glm::vec3((v.r + v.g + v.b) / 3.0f);
        const float len = glm::length(d);
        return len > 1e-3f ? d / len : glm::vec3(0.0f);
    };
    EXPECT_GT(glm::dot(lean(c), lean(own)), 0.8f)
        << "the balloon at " << px->x << ", " << px->y << ": seen " << c.r << " " << c.g << " " << c.b
        << ", its colour " << own.r << " " << own.g << " " << own.b;
    // And it is not the sky behind it, which a blue balloon leans like.
    const std::optional<glm::vec2> above = game.pixel_of(*first_at + glm::vec3(0.0f, 1.6f, 0.0f));
    ASSERT_TRUE(above);
    const glm::vec3 sky = test::mean_colour(*shot, glm::ivec2(*above) - 2, glm::ivec2(*above) + 2);
    EXPECT_GT(glm::length(c - sky), 0.12f) << "the sky above it is " << sky.r << " " << sky.g << " " << sky.b;
    w.despawn(car);
    game.frames(2);
}

TEST_F(PropsItemsGameGl, AParagliderBoughtOnTheMountainGlidesThePlayerDownAndALongGlidePays) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    game.draw_world(false);
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const worldgen::Place* peak = nullptr;
    for (const worldgen::Place& p : layout.places)
        if (p.kind == worldgen::PlaceKind::HighestPoint && !peak) peak = &p;
    ASSERT_TRUE(peak);
    ASSERT_TRUE(w.resource<glider::Glider>()->stand) << "the stand stands";
    const glm::vec3 stand_at = *w.resource<glider::Glider>()->stand;
    const glm::vec2 away = glm::normalize(glm::vec2(stand_at.x, stand_at.z) - peak->position);
    economy::Stats& stats = *w.resource_mut<economy::Stats>();
    stats.glider = 0;
    stats.money = 250;
    test::Heard<feedback::Stamp> stamps;
    test::Heard<economy::Earn> earned;
    game.each_frame = [&] {
        stamps.take(w);
        earned.take(w);
    };

    // At the board, G buys one.
    const glm::vec3 front = stand_at + glm::vec3(2.0f * away.x, 0.0f, 2.0f * away.y);
    stand(game, front + glm::vec3(0.0f, game.ground(front.x, front.z) - stand_at.y + 1.0f, 0.0f));
    game.frames(2);
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "A PARAGLIDER!"; }));
    EXPECT_EQ(w.resource<economy::Stats>()->glider, 1u);

    // Dropped 40 m over the slope, looking downhill, Space opens it.
    const glm::vec3 drop = front + glm::vec3(6.0f * away.x, 0.0f, 6.0f * away.y);
    stand(game, {drop.x, game.ground(drop.x, drop.z) + 40.0f, drop.z});
    w.resource_mut<camera::CamRig>()->yaw = std::atan2(-away.x, -away.y);
    game.seconds(0.6f);
    game.tap(eng::KeyCode::Space);
    game.frames(2);
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    ASSERT_TRUE(w.get<glider::Gliding>(body)) << "the canopy opened";
    EXPECT_TRUE(w.resource<glider::Glider>()->active);
    game.seconds(2.0f);
    const float early = w.resource<glider::Glider>()->distance;
    EXPECT_GT(early, 15.0f) << "under way";
    std::string chip_text;
    for (const eng::ui::Text& t : w.query<const eng::ui::Text&, eng::With<glider::GlideText>>()) chip_text = t.text;
    EXPECT_EQ(chip_text.rfind("GLIDING  ", 0), 0u) << chip_text;

    // The rainbow over the player's head, and the chip in the HUD.
    const glm::vec3 p = w.get<eng::GlobalTransform>(body)->translation();
    game.draw_world(true);
    game.look(p - glm::vec3(7.0f * away.x, -3.0f, 7.0f * away.y), p + glm::vec3(0.0f, 2.0f, 0.0f));
    game.frames(3);
    const std::optional<eng::Screenshot> shot = game.shot("glider_canopy");
    game.draw_world(false);
    w.resource_mut<camera::CamRig>()->override_pose.reset();
    ASSERT_TRUE(shot);
    // The yellow cells, 3.2 m over the body: found in a window round that point, above the
    // player's own yellow hat.
    const eng::Entity canopy = w.get<glider::Gliding>(body)->canopy;
    const glm::vec3 middle = glm::vec3(w.get<eng::GlobalTransform>(canopy)->m * glm::vec4(0.0f, 3.2f, 0.0f, 1.0f));
    const std::optional<glm::vec2> px = game.pixel_of(middle);
    ASSERT_TRUE(px);
    int yellow = 0;
    for (int dy = -90; dy <= 10; dy += 3)
        for (int dx = -90; dx <= 90; dx += 3) {
            const glm::ivec2 at = glm::ivec2(*px) + glm::ivec2(dx, dy);
            const glm::vec3 c = test::mean_colour(*shot, at - 1, at + 1);
            yellow += c.r > c.b + 0.3f && c.g > c.b + 0.25f ? 1 : 0;
        }
    EXPECT_GT(yellow, 10) << "the canopy over " << px->x << ", " << px->y;
    std::optional<eng::Entity> chip;
    w.query<eng::Entity, const eng::ui::Node&, eng::With<glider::GlideChip>>().each(
        [&](eng::Entity e, const eng::ui::Node& n) { if (n.display != eng::ui::Display::None) chip = e; });
    ASSERT_TRUE(chip) << "the chip shows";
    const eng::ui::ComputedNode* box = w.get<eng::ui::ComputedNode>(*chip);
    ASSERT_TRUE(box);
    const glm::vec2 chip_px = box->position() + glm::vec2(4.0f, box->size().y * 0.5f);
    const glm::vec3 blue = test::mean_colour(*shot, glm::ivec2(chip_px) - 1, glm::ivec2(chip_px) + 1);
    EXPECT_GT(blue.b, blue.r + 0.3f) << "the chip at " << chip_px.x << ", " << chip_px.y;

    // Diving down the slope until the ground comes up: a long glide pays.
    game.key(eng::KeyCode::KeyW, true);
    for (int i = 0; i < 60 && w.resource<glider::Glider>()->active; ++i) game.seconds(0.5f);
    game.key(eng::KeyCode::KeyW, false);
    game.frames(2);
    game.each_frame = nullptr;
    EXPECT_FALSE(w.resource<glider::Glider>()->active) << "landed";
    const float glided = w.resource<glider::Glider>()->distance;
    EXPECT_GT(glided, 100.0f);
    EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "GLIDED IN" && e.amount >= 10; }))
        << glided << " m";
}

}  // namespace
