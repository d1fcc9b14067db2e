// Halloween: the calendar gate, where the pumpkins and the haunted house stand, and the
// season in play: the house at night, pumpkins breaking and coming back, ghost cows,
// costumes and the trick-or-treaters with their eggs.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <vector>

#include "chatter/chatter.h"
#include "common/common.h"
#include "culture/culture.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "halloween/halloween.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/hash.h"
#include "support/layout.h"
#include "support/person.h"
#include "support/prop_assets.h"
#include "worldgen/worldgen.h"

namespace {

using namespace std::chrono;
using eng::Entity;

constexpr float kHour = 1.0f / 24.0f;

// 64 × 64 cells of flat land 5 m up, the lower-left corner of the grid; no road yet.
worldgen::IslandLayout land(std::size_t cells = 64, float height = 5.0f) { return test::flat_layout(cells, cells, height); }

void road_row(worldgen::IslandLayout& l, std::size_t row) {
    for (std::size_t c = 0; c < l.grid_width; ++c) l.ground_kinds[row * l.grid_width + c] = worldgen::GroundKind::Road;
}
void road_column(worldgen::IslandLayout& l, std::size_t col) {
    for (std::size_t r = 0; r < l.grid_rows; ++r) l.ground_kinds[r * l.grid_width + col] = worldgen::GroundKind::Road;
}

worldgen::Lot lot(glm::vec2 centre, glm::vec2 size, float angle = 0.0f,
                  worldgen::BuildingKind kind = worldgen::BuildingKind::House, std::int64_t town = 0) {
    worldgen::Lot l;
    l.centre = centre;
    l.size = size;
    l.angle = angle;
    l.kind = kind;
    l.town = town;
    return l;
}

// The season in play on a small layout: the player on foot at `at`, the plugin's systems.
struct Season : test::HeadlessApp {
    Entity body;

    explicit Season(year_month_day date, worldgen::IslandLayout layout, bool seasons = true,
                    eng::Duration frame = test::kFrame)
        : HeadlessApp(frame) {
        in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<npc::Say>().add_message<common::Shake>();
        collect<common::Notify>().collect<common::PlaySfx>().collect<common::SpawnFx>().collect<economy::Earn>();
        collect<feedback::Stamp>().collect<npc::Say>().collect<common::Shake>();
        init_resource<economy::Stats>().init_resource<common::UiFocus>();
        init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        settings::Settings s;
        s.seasons = seasons;
        insert_resource(s);
        insert_resource(test::prop_assets());
        insert_resource(sky::TimeOfDay{});
        insert_resource(std::move(layout));
        body = world().spawn(eng::Transform{}, eng::GlobalTransform{});
        player::PlayerState state;
        state.body = body;
        insert_resource(std::move(state));
        add_plugins(halloween::HalloweenPlugin{date});
        update();
    }
    // The flag is the whole program's: a test that stops early must not leave the season on.
    ~Season() { halloween::SEASON_ON = false; }
    void place(Entity e, glm::vec3 at) {
        world().get_mut<eng::Transform>(e)->translation = at;
        world().get_mut<eng::GlobalTransform>(e)->m[3] = glm::vec4(at, 1.0f);
    }
    void stand(glm::vec3 at) { place(body, at); }
    void at_hour(float hour) { world().resource_mut<sky::TimeOfDay>()->time = hour * kHour; }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    halloween::Halloween* season() { return world().resource_mut<halloween::Halloween>(); }
    template <typename T>
    std::vector<Entity> all() {
        std::vector<Entity> out;
        for (Entity e : world().query<Entity, eng::With<T>>()) out.push_back(e);
        return out;
    }
    eng::Visibility::Mode shown(Entity e) { return world().get<eng::Visibility>(e)->mode; }
};

// A street of four houses along z = -950 (row 37), their fronts on it.
worldgen::IslandLayout street() {
    worldgen::IslandLayout l = land();
    road_row(l, 37);
    for (int i = 0; i < 4; ++i) l.lots.push_back(lot({-1000.0f + 14.0f * float(i), -960.0f}, {10.0f, 8.0f}));
    worldgen::Town t;
    t.name = "Little Grumbling";
    t.centre = {-990.0f, -980.0f};
    l.towns.push_back(t);
    l.seed = 7;
    return l;
}

}  // namespace

TEST(HalloweenSeason, OctoberAndTheFirstOfNovemberDressTheIsland) {
    struct Case {
        year_month_day date;
        bool seasons, flag, built;
    };
    for (const Case& c : {Case{2026y / September / 30d, true, false, false}, Case{2026y / October / 31d, true, true, true},
                          Case{2026y / November / 1d, true, true, true}, Case{2026y / November / 2d, true, false, false},
                          Case{2026y / October / 31d, false, false, true}}) {
        Season s(c.date, street(), c.seasons);
        s.update();
        const auto day = static_cast<unsigned>(c.date.day());
        EXPECT_EQ(halloween::SEASON_ON.load(), c.flag) << day << c.seasons;
        EXPECT_EQ(s.season() != nullptr, c.built) << day;
        const std::vector<Entity> decor = s.all<halloween::Decor>();
        EXPECT_EQ(!decor.empty(), c.built) << day;
        // In season with the switch off everything stands, hidden; bats hide by their own rule.
        for (const Entity e : decor)
            if (!s.world().get<halloween::Bat>(e)) {
                EXPECT_EQ(s.shown(e), c.flag ? eng::Visibility::Inherited : eng::Visibility::Hidden) << day;
            }
    }
    halloween::SEASON_ON = false;
}

TEST(HalloweenSeason, TheSwitchHidesAndShowsTheDecorWithinAFrame) {
    Season s(2026y / October / 31d, street());
    s.update();
    const std::vector<Entity> pumpkins = s.all<halloween::Pumpkin>();
    ASSERT_FALSE(pumpkins.empty());
    s.world().get_mut<halloween::Pumpkin>(pumpkins[0])->smashed = 1;
    s.world().get_mut<eng::Visibility>(pumpkins[0])->mode = eng::Visibility::Hidden;
    halloween::SEASON_ON = false;
    s.update();
    for (const Entity e : s.all<halloween::Decor>()) EXPECT_EQ(s.shown(e), eng::Visibility::Hidden);
    halloween::SEASON_ON = true;
    s.update();
    for (const Entity e : s.all<halloween::Decor>())
        if (!s.world().get<halloween::Bat>(e)) {
            EXPECT_EQ(s.shown(e), eng::Visibility::Inherited);
        }
    // Shown again but still broken: it cannot break again until it is replaced.
    EXPECT_EQ(s.world().get<halloween::Pumpkin>(pumpkins[0])->smashed, 1u);
    halloween::SEASON_ON = false;
}

TEST(HalloweenDecor, TheFrontIsTheSideNearestARoad) {
    struct Case {
        const char* name;
        std::vector<std::size_t> rows, cols;
        float angle;
        glm::vec3 side;
        float half;
    };
    // The lot at (-960, -960), 10 wide and 8 deep: its -z edge at z = -964, +z at -956, ±x at ∓5.
    for (const Case& c : {
             Case{"no road: -z", {}, {}, 0.0f, {0, 0, -1}, 4.0f},
             Case{"road past +z", {37}, {}, 0.0f, {0, 0, 1}, 4.0f},
             Case{"road past +x", {}, {37}, 0.0f, {1, 0, 0}, 5.0f},
             // Road at the first sample of both -z and -x: the earlier side wins.
             Case{"a tie", {30}, {29}, 0.0f, {0, 0, -1}, 4.0f},
             Case{"nearer wins", {27}, {28}, 0.0f, {-1, 0, 0}, 5.0f},
             // Turned a quarter, the lot's -z looks along world +x.
             Case{"turned", {}, {37}, glm::half_pi<float>(), {0, 0, -1}, 4.0f},
             Case{"road beyond 16 m", {47}, {}, 0.0f, {0, 0, -1}, 4.0f},
         }) {
        worldgen::IslandLayout l = land();
        for (const std::size_t r : c.rows) road_row(l, r);
        for (const std::size_t col : c.cols) road_column(l, col);
        const halloween::Front f = halloween::plot_front(l, lot({-960.0f, -960.0f}, {10.0f, 8.0f}, c.angle));
        EXPECT_NEAR(glm::distance(f.side, c.side), 0.0f, 1e-6f) << c.name;
        EXPECT_EQ(f.half, c.half) << c.name;
    }
}

TEST(HalloweenDecor, PumpkinsStandJustBeyondTheFrontEitherSideOfItsMiddle) {
    // Sixteen houses turned every which way, no road: their fronts are their -z sides.
    worldgen::IslandLayout l = land(128);
    for (int i = 0; i < 16; ++i)
        l.lots.push_back(lot({-1000.0f + 40.0f * float(i % 4), -1000.0f + 40.0f * float(i / 4)},
                             {8.0f + float(i), 12.0f - 0.4f * float(i)}, 0.4f * float(i)));
    l.seed = 99;
    const halloween::DecorPlan plan = halloween::plan_decor(l);
    std::vector<std::vector<glm::vec3>> by_lot(l.lots.size());
    for (const halloween::Placed& p : plan.pumpkins) {
        std::size_t nearest = 0;
        for (std::size_t i = 0; i < l.lots.size(); ++i)
            if (glm::distance(glm::vec2(p.at.x, p.at.z), l.lots[i].centre) <
                glm::distance(glm::vec2(p.at.x, p.at.z), l.lots[nearest].centre))
                nearest = i;
        const worldgen::Lot& home = l.lots[nearest];
        const glm::vec3 local =
            glm::inverse(glm::angleAxis(-home.angle, glm::vec3(0, 1, 0))) * (p.at - glm::vec3(home.centre.x, 0.0f, home.centre.y));
        const float hd = std::clamp(std::round(home.size.y), 5.0f, 40.0f) / 2.0f;
        EXPECT_NEAR(local.z, -(hd + 0.7f), 1e-3f);
        EXPECT_GE(std::abs(local.x), 0.9f - 1e-4f);
        EXPECT_LE(std::abs(local.x), 1.6f + 1e-4f);
        EXPECT_EQ(p.at.y, 5.0f);
        EXPECT_GE(p.scale, 0.8f);
        EXPECT_LT(p.scale, 1.25f);
        // The face, the model's -z, looks out of the front within half a radian.
        const glm::vec3 looks = glm::inverse(glm::angleAxis(-home.angle, glm::vec3(0, 1, 0))) * (p.rotation * glm::vec3(0, 0, -1));
        EXPECT_LT(std::acos(std::clamp(-looks.z, -1.0f, 1.0f)), 0.5f + 1e-4f);
        by_lot[nearest].push_back(local);
    }
    int pairs = 0;
    for (const std::vector<glm::vec3>& two : by_lot) {
        ASSERT_LE(two.size(), 2u);
        if (two.size() < 2) continue;
        ++pairs;
        EXPECT_LT(two[0].x * two[1].x, 0.0f);
    }
    EXPECT_GT(pairs, 0);
    // Only houses, shops and town halls get any, and a warehouse never.
    worldgen::IslandLayout sheds = land();
    sheds.lots.push_back(lot({-960.0f, -960.0f}, {10.0f, 10.0f}, 0.0f, worldgen::BuildingKind::Warehouse));
    EXPECT_TRUE(halloween::plan_decor(sheds).pumpkins.empty());
}

TEST(HalloweenDecor, PumpkinsStandOnThePavementNotInIt) {
    // The street's road with a pavement 0.19 m proud of it, its carriageway along z = -950.
    worldgen::IslandLayout l = street();
    worldgen::Road road;
    for (int i = 0; i <= 12; ++i) {
        road.points.push_back({-1024.0f + 10.0f * float(i), 5.0f, -950.0f});
        road.lengths.push_back(10.0f * float(i));
    }
    road.half_width = 4.0f;
    road.has_pavement = 1;
    l.roads.push_back(road);
    const halloween::DecorPlan plan = halloween::plan_decor(l);
    ASSERT_FALSE(plan.pumpkins.empty());
    for (const halloween::Placed& p : plan.pumpkins) EXPECT_NEAR(p.at.y, 5.19f, 1e-5f);
    ASSERT_TRUE(plan.house);
    for (const halloween::Placed& g : plan.house->gravestones) EXPECT_GE(g.at.y, 5.0f);
    EXPECT_EQ(plan.house->house.door.y, 5.0f) << "the door is on the lot's own ground";
}

TEST(HalloweenDecor, TheHauntedHouseIsTheIslandsHouseFarthestFromItsTown) {
    worldgen::Town t;
    t.name = "Nether Wallop";
    t.centre = {-960.0f, -960.0f};
    struct Case {
        const char* name;
        std::vector<worldgen::Lot> lots;
        std::optional<std::size_t> chosen;
        std::string line_place;
    };
    using K = worldgen::BuildingKind;
    for (const Case& c : {
             Case{"equal distances: the later", {lot({-950, -960}, {10, 8}), lot({-970, -960}, {10, 8})}, 1,
                  "in Nether Wallop at [-970, -964]"},
             Case{"the farther", {lot({-940, -960}, {10, 8}), lot({-955, -960}, {10, 8})}, 0, ""},
             Case{"beyond the island's edge never", {lot({-950, -960}, {10, 8}), lot({1100, -960}, {10, 8})}, 0, ""},
             Case{"a town off the list: distance 0, no name", {lot({-940, -960}, {10, 8}, 0.0f, K::House, 5)}, 0,
                  "in  at [-940, -964]"},
             Case{"no house", {lot({-940, -960}, {10, 8}, 0.0f, K::Shop)}, std::nullopt, "nowhere"},
         }) {
        worldgen::IslandLayout l = land();
        l.towns.push_back(t);
        l.lots = c.lots;
        EXPECT_EQ(halloween::haunted_lot(l), c.chosen) << c.name;
        const halloween::DecorPlan plan = halloween::plan_decor(l);
        EXPECT_EQ(plan.house.has_value(), c.chosen.has_value()) << c.name;
        if (!c.line_place.empty()) {
            const std::string line = halloween::decor_line(plan);
            EXPECT_EQ(line.substr(line.find("haunted house ") + 14), c.line_place) << c.name;
        }
    }
}

TEST(HalloweenDecor, TheHouseGetsStonesASignALightAGhostAndBatsOutFront) {
    worldgen::IslandLayout l = street();
    l.lots = {lot({-960.0f, -960.0f}, {10.0f, 8.0f})};
    const halloween::DecorPlan plan = halloween::plan_decor(l);
    ASSERT_TRUE(plan.house);
    const halloween::HouseDecor& h = *plan.house;
    EXPECT_EQ(h.house.door, glm::vec3(-960.0f, 5.0f, -964.0f));
    EXPECT_EQ(h.house.town, "Little Grumbling");
    EXPECT_EQ(h.ghost.radius, 5.0f + 3.0f);
    ASSERT_EQ(h.gravestones.size(), 3u);
    // The road runs past +z: the yard lies between the house and it.
    for (const halloween::Placed& g : h.gravestones) EXPECT_GT(g.at.z, -956.0f + 2.1f);
    EXPECT_NEAR(h.sign.at.z, -956.0f + 4.0f, 1e-4f);
    EXPECT_NEAR(h.light.y, 7.5f, 1e-5f);
    ASSERT_EQ(h.bats.size(), 6u);
    for (const halloween::Orbit& b : h.bats) {
        EXPECT_GE(b.centre.y, 5.0f + 8.0f);
        EXPECT_LT(b.centre.y, 5.0f + 14.0f);
        EXPECT_GE(b.radius, 5.0f);
        EXPECT_LT(b.radius, 11.0f);
    }
}

TEST(HalloweenDecor, Seed1337IsPinned) {
    const worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    const halloween::DecorPlan a = halloween::plan_decor(world), b = halloween::plan_decor(world);
    test::Fnv h;
    const auto placed = [&h](const halloween::Placed& p) {
        h.v3(p.at), h.f(p.rotation.x), h.f(p.rotation.y), h.f(p.rotation.z), h.f(p.rotation.w), h.f(p.scale);
    };
    for (const halloween::Placed& p : a.pumpkins) placed(p);
    ASSERT_TRUE(a.house);
    h.v3(a.house->house.door), h.s(a.house->house.town);
    for (const halloween::Placed& g : a.house->gravestones) placed(g);
    placed(a.house->sign);
    for (const halloween::Orbit& o : a.house->bats) h.v3(o.centre), h.f(o.angle), h.f(o.radius);
    const std::uint64_t first = h.h;
    h = test::Fnv{};
    for (const halloween::Placed& p : b.pumpkins) placed(p);
    h.v3(b.house->house.door), h.s(b.house->house.town);
    for (const halloween::Placed& g : b.house->gravestones) placed(g);
    placed(b.house->sign);
    for (const halloween::Orbit& o : b.house->bats) h.v3(o.centre), h.f(o.angle), h.f(o.radius);
    EXPECT_EQ(h.h, first) << "the same seed, the same decor";
    EXPECT_EQ(first, 13867611347063371853ull) << halloween::decor_line(a);
    EXPECT_EQ(halloween::decor_line(a),
              "Halloween: 293 pumpkins on the front steps; the haunted house in Villa Dorvele at [-260.37643, -531.17633]");
}

TEST(HalloweenDecor, MeshesArePinned) {
    struct Case {
        const char* name;
        meshgen::MeshBuilder mesh;
        std::uint64_t hash;
    };
    for (const Case& c : {Case{"pumpkin", halloween::pumpkin_mesh(), 12889396654768132262ull}, Case{"face", halloween::pumpkin_face_mesh(1.0f), 16442016564330159290ull},
                          Case{"ghost", halloween::ghost_mesh(), 1805420037774102180ull}, Case{"gravestone", halloween::gravestone_mesh(), 7328144682460165126ull},
                          Case{"sign", halloween::sign_mesh(), 10493104102854660533ull}, Case{"bat", halloween::bat_mesh(), 13728676449228898019ull},
                          Case{"pumpkin head", halloween::pumpkin_head_mesh(), 5109177246034980597ull},
                          Case{"witch hat", halloween::witch_hat_mesh(), 2484665122328360901ull}, Case{"egg", halloween::egg_mesh(), 5845175933576627604ull}})
        EXPECT_EQ(test::mesh_hash(c.mesh), c.hash) << c.name;
    // Every triangle of the face looks out of the pumpkin's front.
    const meshgen::MeshBuilder face = halloween::pumpkin_face_mesh(1.0f);
    for (std::size_t i = 0; i < face.indices.size(); i += 3) {
        const glm::vec3 a = face.positions[face.indices[i]], b = face.positions[face.indices[i + 1]],
                        c = face.positions[face.indices[i + 2]];
        EXPECT_LT(glm::cross(b - a, c - a).z, 0.0f) << i / 3;
    }
}

TEST(HalloweenNight, NightFallsAtTheHousesOwnThreshold) {
    struct Case {
        float hour;
        bool night;
    };
    for (const Case& c : {Case{19.0f, false}, Case{20.0f, true}, Case{12.0f, false}, Case{0.0f, true}, Case{4.5f, true},
                          Case{5.0f, false}})
        EXPECT_EQ(halloween::is_night(c.hour * kHour), c.night) << c.hour;
    EXPECT_EQ(halloween::hour_of(-0.25f), 18.0f);
}

TEST(HalloweenNight, TheHouseSaysBooOnceADayAfterDark) {
    Season s(2026y / October / 31d, street());
    ASSERT_TRUE(s.season() && s.season()->haunted_house);
    const glm::vec3 door = s.season()->haunted_house->door;
    s.stand(door + glm::vec3(0.0f, 0.0f, -6.0f));
    const auto boos = [&] { return s.collected<feedback::Stamp>().size(); };
    // At dusk the sun is down but not far enough.
    s.world().resource_mut<sky::TimeOfDay>()->time = 0.803f;
    s.frames(3);
    EXPECT_EQ(boos(), 0u);
    s.at_hour(21.0f);
    s.frames(3);
    ASSERT_EQ(boos(), 1u);
    EXPECT_EQ(s.collected<feedback::Stamp>()[0].text, "BOO!");
    EXPECT_EQ(s.stats().haunted, 1u);
    ASSERT_EQ(s.collected<common::Shake>().size(), 1u);
    EXPECT_EQ(s.collected<common::Shake>()[0].strength, 0.6f);
    ASSERT_EQ(s.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(s.collected<common::Notify>()[0].kind, 2);
    EXPECT_NE(s.collected<common::Notify>()[0].text.find("in Little Grumbling. Nobody's lived here"), std::string::npos);
    // Staying, or coming back the same night, gives nothing more; the next day's night does.
    s.stand(door + glm::vec3(30.0f, 0.0f, 0.0f));
    s.frames(2);
    s.stand(door);
    s.frames(2);
    EXPECT_EQ(boos(), 1u);
    s.world().resource_mut<sky::TimeOfDay>()->day += 1;
    s.frames(2);
    EXPECT_EQ(boos(), 2u);
    halloween::SEASON_ON = false;
}

TEST(HalloweenNight, TheGhostHaunts40MetresDownByDayAndTheBatsFlyOnlyAtNightInSeason) {
    Season s(2026y / October / 31d, street());
    const std::vector<Entity> ghosts = s.all<halloween::HauntGhost>(), bats = s.all<halloween::Bat>();
    ASSERT_EQ(ghosts.size(), 1u);
    ASSERT_EQ(bats.size(), 6u);
    const float ground = s.world().get<halloween::HauntGhost>(ghosts[0])->centre.y;
    struct Case {
        float hour;
        bool season, ghost_up, bats_shown;
    };
    for (const Case& c : {Case{12.0f, true, false, false}, Case{22.0f, true, true, true}, Case{22.0f, false, true, false},
                          Case{12.0f, false, false, false}}) {
        halloween::SEASON_ON = c.season;
        s.at_hour(c.hour);
        s.frames(2);
        const float y = s.world().get<eng::Transform>(ghosts[0])->translation.y;
        EXPECT_EQ(y > ground, c.ghost_up) << c.hour << c.season;
        if (!c.ghost_up) {
            EXPECT_LT(y, ground - 38.0f);
        }
        for (const Entity b : bats)
            EXPECT_EQ(s.shown(b), c.bats_shown ? eng::Visibility::Inherited : eng::Visibility::Hidden) << c.hour << c.season;
    }
    halloween::SEASON_ON = false;
}

TEST(HalloweenPumpkins, APunchOrAFastCarBreaksOne) {
    struct Case {
        const char* name;
        float off;    // m from the pumpkin
        float speed;  // m/s of the car; 0 on foot
        bool punch, focused, breaks;
    };
    for (const Case& c : {Case{"walking past", 0.5f, 0.0f, false, false, false},
                          Case{"a punch at 1.5 m", 1.5f, 0.0f, true, false, true},
                          Case{"a punch at 1.7 m", 1.7f, 0.0f, true, false, false},
                          Case{"a punch with a screen up", 1.0f, 0.0f, true, true, false},
                          Case{"a car at 3 m/s", 2.3f, 3.0f, false, false, false},
                          Case{"a car at 3.1 m/s", 2.3f, 3.1f, false, false, true},
                          Case{"a car at 3.1 m/s 2.5 m off", 2.5f, 3.1f, false, false, false}}) {
        Season s(2026y / October / 31d, street());
        s.update();
        const std::vector<Entity> pumpkins = s.all<halloween::Pumpkin>();
        ASSERT_FALSE(pumpkins.empty());
        const Entity p = pumpkins[0];
        const glm::vec3 at = s.world().get<eng::Transform>(p)->translation;
        // Others stay out of reach: only this one may break.
        for (const Entity other : pumpkins)
            if (other != p) s.world().get_mut<eng::Transform>(other)->translation += glm::vec3(0.0f, 50.0f, 0.0f);
        const glm::vec3 from = at + glm::vec3(0.0f, 0.0f, c.off);
        if (c.speed > 0.0f) {
            const Entity car = s.world().spawn(eng::Transform::from_translation(from), eng::GlobalTransform{},
                                               eng::LinearVelocity{{c.speed, 0.0f, 0.0f}});
            s.place(car, from);
            player::PlayerState& state = *s.world().resource_mut<player::PlayerState>();
            state.vehicle = car;
            state.body.reset();
        } else {
            s.stand(from);
        }
        s.world().resource_mut<common::UiFocus>()->ui_open = c.focused;
        if (c.punch) s.mouse().press(eng::MouseButton::Left);
        s.update();
        EXPECT_EQ(s.world().get<halloween::Pumpkin>(p)->smashed, c.breaks ? 1u : 0u) << c.name;
        EXPECT_EQ(s.stats().pumpkins, c.breaks ? 1u : 0u) << c.name;
        if (!c.breaks) continue;
        EXPECT_EQ(s.shown(p), eng::Visibility::Hidden);
        ASSERT_EQ(s.collected<economy::Earn>().size(), 1u);
        const economy::Earn& earned = s.collected<economy::Earn>()[0];
        EXPECT_EQ(earned.reason, "PUMPKIN!");
        EXPECT_EQ(earned.amount, 2);
        EXPECT_TRUE(earned.chaos);
        EXPECT_EQ(s.collected<common::SpawnFx>().size(), 2u);
    }
    halloween::SEASON_ON = false;
}

TEST(HalloweenPumpkins, ABrokenPumpkinComesBackOnlyOnceThePlayerIsLongGone) {
    Season s(2026y / October / 31d, street(), true, std::chrono::milliseconds(500));
    const std::vector<Entity> pumpkins = s.all<halloween::Pumpkin>();
    ASSERT_FALSE(pumpkins.empty());
    const Entity p = pumpkins[0];
    const glm::vec3 at = s.world().get<eng::Transform>(p)->translation;
    s.stand(at + glm::vec3(1.0f, 0.0f, 0.0f));
    s.mouse().press(eng::MouseButton::Left);
    s.update();
    s.mouse().release(eng::MouseButton::Left);
    s.mouse().clear();
    ASSERT_EQ(s.world().get<halloween::Pumpkin>(p)->smashed, 1u);
    // 200 s within 70 m: it never comes back.
    s.stand(at + glm::vec3(69.0f, 0.0f, 0.0f));
    s.frames(400);
    EXPECT_EQ(s.world().get<halloween::Pumpkin>(p)->smashed, 1u);
    // Gone 71 m: back within the next two-second check.
    s.stand(at + glm::vec3(71.0f, 0.0f, 0.0f));
    s.frames(5);
    EXPECT_EQ(s.world().get<halloween::Pumpkin>(p)->smashed, 0u);
    EXPECT_EQ(s.shown(p), eng::Visibility::Inherited);
    halloween::SEASON_ON = false;
}

TEST(HalloweenPumpkins, FacesGlowAfterDarkAndTheMaterialIsLeftAloneByDay) {
    Season s(2026y / October / 31d, street());
    const eng::Handle<eng::StandardMaterial> face = s.season()->face_material;
    auto& materials = *s.world().resource_mut<eng::Assets<eng::StandardMaterial>>();
    s.at_hour(12.0f);
    s.frames(2);
    EXPECT_EQ(materials.get(face)->emissive, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    materials.drain_events();
    s.frames(3);
    const auto changed = materials.drain_events().changed;
    EXPECT_EQ(std::count(changed.begin(), changed.end(), face.id()), 0);
    s.at_hour(0.0f);
    float lowest = 100.0f, highest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        s.update();
        const glm::vec4 e = materials.get(face)->emissive;
        lowest = std::min(lowest, e.r), highest = std::max(highest, e.r);
        EXPECT_NEAR(e.g, 0.55f * e.r, 1e-5f);
        EXPECT_NEAR(e.b, 0.12f * e.r, 1e-5f);
    }
    EXPECT_GE(lowest, 4.9f);
    EXPECT_LE(highest, 7.0f);
    EXPECT_GT(highest - lowest, 0.5f);
    halloween::SEASON_ON = false;
}

namespace {

// A big flat land for the cows (the grid's corner, the player in its middle), the sea on one side.
worldgen::IslandLayout pasture(float sea_below_z) {
    worldgen::IslandLayout l = test::grid_layout(256, 256, [&](std::size_t, std::size_t r) {
        return test::cell_position(0, r).y < sea_below_z ? -3.0f : 4.0f;
    });
    return l;
}

std::vector<glm::vec3> cow_spots(Season& s) {
    std::vector<glm::vec3> out;
    for (const auto& [cow, at] : s.world().query<const halloween::GhostCow&, const eng::Transform&>()) out.push_back(at.translation);
    return out;
}

}  // namespace

TEST(HalloweenCows, AtMostThreeDriftOverLandNearThePlayerAtNight) {
    // Land north of z = -768 + 0: the player at the middle, the sea to the south of -850.
    Season s(2026y / October / 31d, pasture(-850.0f), true, std::chrono::milliseconds(100));
    const glm::vec3 me{-768.0f, 4.0f, -768.0f};
    s.stand(me);
    s.at_hour(19.0f);
    s.frames(300);
    EXPECT_TRUE(cow_spots(s).empty());
    s.at_hour(20.0f);
    std::size_t most = 0;
    for (int i = 0; i < 600; ++i) {
        s.update();
        const std::vector<glm::vec3> cows = cow_spots(s);
        most = std::max(most, cows.size());
        for (const glm::vec3& c : cows) {
            const float d = glm::distance(glm::vec2(c.x, c.z), glm::vec2(me.x, me.z));
            EXPECT_LT(d, 110.0f + 2.2f * 60.0f);
        }
    }
    EXPECT_EQ(most, 3u);
    // Far away they go; switched off they all go at once.
    std::vector<Entity> near;
    for (const Entity e : s.world().query<Entity, eng::With<halloween::GhostCow>>()) near.push_back(e);
    s.stand(me + glm::vec3(400.0f, 0.0f, 400.0f));
    s.update();
    for (const Entity e : near) EXPECT_FALSE(s.world().alive(e));
    s.stand(me);
    s.frames(200);
    ASSERT_FALSE(cow_spots(s).empty());
    halloween::SEASON_ON = false;
    s.update();
    EXPECT_TRUE(cow_spots(s).empty());
}

TEST(HalloweenCows, NoneSpawnOverTheSea) {
    Season s(2026y / October / 31d, pasture(0.0f), true, std::chrono::milliseconds(100));
    s.stand({-768.0f, -3.0f, -768.0f});
    s.at_hour(22.0f);
    s.frames(600);
    EXPECT_TRUE(cow_spots(s).empty());
    halloween::SEASON_ON = false;
}

TEST(HalloweenCows, ACarCatchesOneAtAPointJustAboveItsOrigin) {
    for (const float below : {0.8f + 2.45f, 0.8f + 2.75f}) {
        Season s(2026y / October / 31d, pasture(-2000.0f));
        s.at_hour(22.0f);
        s.stand({-768.0f, 4.0f, -768.0f});
        const halloween::Halloween& season = *s.season();
        const glm::vec3 at{-760.0f, 6.0f, -760.0f};
        s.world().spawn(halloween::GhostCow{0.0f, glm::vec3(0.0f)}, eng::Transform::from_translation(at), halloween::Decor{},
                        eng::Mesh3d{season.cow_mesh});
        s.update();
        glm::vec3 now = cow_spots(s).at(0);
        for (const glm::vec3& c : cow_spots(s))
            if (glm::distance(c, at) < glm::distance(now, at)) now = c;
        const Entity car = s.world().spawn(eng::Transform{}, eng::GlobalTransform{}, eng::LinearVelocity{});
        s.place(car, now - glm::vec3(0.0f, below, 0.0f));
        s.world().resource_mut<player::PlayerState>()->vehicle = car;
        s.update();
        const bool caught = below < 3.5f;
        const std::vector<glm::vec3> left = cow_spots(s);
        EXPECT_EQ(std::none_of(left.begin(), left.end(), [&](glm::vec3 c) { return glm::distance(c, now) < 0.5f; }), caught)
            << below;
        EXPECT_EQ(s.stats().ghost_cows, caught ? 1u : 0u);
        if (caught) {
            ASSERT_EQ(s.collected<economy::Earn>().size(), 1u);
            EXPECT_EQ(s.collected<economy::Earn>()[0].reason, "GHOST COW CAUGHT");
            EXPECT_EQ(s.collected<economy::Earn>()[0].amount, 25);
        }
    }
    halloween::SEASON_ON = false;
}

TEST(HalloweenCostumes, TwoInFiveDressUpByTheirHash) {
    struct Case {
        std::uint32_t hash;
        std::optional<std::uint8_t> costume;
    };
    for (const Case& c : {Case{0, 0}, Case{39, 0}, Case{40, std::nullopt}, Case{99, std::nullopt}, Case{139, 1},
                          Case{239, 2}, Case{1230, 0}, Case{0xFFFFFFFFu, std::nullopt}, Case{4294967230u, 1}})
        EXPECT_EQ(halloween::costume_for(c.hash), c.costume) << c.hash;
}

namespace {

// A pedestrian with a hat, as the street spawns one.
Entity walker(Season& s, glm::vec3 at) {
    const test::Person p = test::spawn_person(s.world(), at);
    s.world().insert(p.root, eng::GlobalTransform{});
    s.place(p.root, at);
    s.world().spawn(eng::Transform::from_xyz(0, 0.14f, 0), eng::Visibility{}, eng::ChildOf{p.head}, characters::HatSlot{});
    s.world().insert(p.root, npc::Pedestrian{});
    return p.root;
}

bool hat_hidden(Season& s, Entity person) {
    const Entity head = s.world().get<characters::Character>(person)->head;
    for (const auto& [parent, shown] : s.world().query<const eng::ChildOf&, const eng::Visibility&, eng::With<characters::HatSlot>>())
        if (parent.parent == head) return shown.mode == eng::Visibility::Hidden;
    return false;
}

}  // namespace

TEST(HalloweenCostumes, NewPedestriansDressFromFiveInTheEvening) {
    for (const float hour : {16.0f + 59.0f / 60.0f, 17.0f, 23.0f + 59.0f / 60.0f}) {
        Season s(2026y / October / 31d, street());
        s.at_hour(hour);
        std::vector<Entity> people;
        for (int i = 0; i < 12; ++i) people.push_back(walker(s, {-990.0f + float(i), 5.0f, -990.0f}));
        s.update();
        const bool evening = hour >= 17.0f;
        int dressed = 0;
        for (const Entity e : people) {
            const std::optional<std::uint8_t> costume =
                halloween::costume_for(npc::entity_hash(e, halloween::kCostumeSalt));
            const halloween::TrickOrTreater* t = s.world().get<halloween::TrickOrTreater>(e);
            ASSERT_EQ(t != nullptr, evening && costume.has_value()) << hour;
            EXPECT_EQ(hat_hidden(s, e), t != nullptr);
            if (!t) continue;
            ++dressed;
            EXPECT_EQ(t->costume, *costume);
            EXPECT_EQ(t->state, 0u);
        }
        if (evening) {
            EXPECT_GT(dressed, 0);
        }
        // Those who came before five are never dressed later.
        s.at_hour(20.0f);
        s.frames(2);
        for (const Entity e : people)
            EXPECT_EQ(s.world().get<halloween::TrickOrTreater>(e) != nullptr,
                      evening && halloween::costume_for(npc::entity_hash(e, halloween::kCostumeSalt)).has_value());
    }
    halloween::SEASON_ON = false;
}

namespace {

// A costumed pedestrian `off` metres east of the player, in `state`.
Entity guest(Season& s, float off, std::uint32_t state = 0) {
    const glm::vec3 me = s.world().get<eng::Transform>(s.body)->translation;
    const Entity e = s.world().spawn(eng::Transform{}, eng::GlobalTransform{}, npc::Pedestrian{},
                                     halloween::TrickOrTreater{state, 0.0f, 2});
    s.place(e, me + glm::vec3(off, 0.0f, 0.0f));
    return e;
}
std::uint32_t state_of(Season& s, Entity e) { return s.world().get<halloween::TrickOrTreater>(e)->state; }
void press_g(Season& s) {
    s.keys().press(eng::KeyCode::KeyG);
    s.update();
    s.keys().release(eng::KeyCode::KeyG);
    s.keys().clear();
}
std::size_t eggs(Season& s) { return s.all<halloween::Egg>().size(); }
std::string line(Entity who, chatter::Topic topic) {
    return chatter::line_ref_text(chatter::code(npc::personality_kind(who)), chatter::code(topic));
}

}  // namespace

TEST(HalloweenTreats, TheNearestWithin14MetresWalksUpInTheEveningOneAtATime) {
    struct Case {
        const char* name;
        float hour;
        bool driving;
        std::vector<float> offs;
        int recruited;  // index into offs, -1 none
    };
    for (const Case& c : {Case{"the nearest", 20.0f, false, {13.0f, 10.0f, 14.1f}, 1},
                          Case{"none within 14 m", 20.0f, false, {14.1f, 20.0f}, -1},
                          Case{"a tie: the first met", 20.0f, false, {9.0f, 9.0f}, 0},
                          Case{"16:59", 16.0f + 59.0f / 60.0f, false, {5.0f}, -1}, Case{"17:00", 17.0f, false, {5.0f}, 0},
                          Case{"midnight", 0.0f, false, {5.0f}, -1}, Case{"in a car", 20.0f, true, {5.0f}, -1}}) {
        Season s(2026y / October / 31d, street());
        s.stand({-990.0f, 5.0f, -990.0f});
        s.at_hour(c.hour);
        if (c.driving) {
            const Entity car = s.world().spawn(eng::Transform{}, eng::GlobalTransform{}, eng::LinearVelocity{});
            s.place(car, {-990.0f, 5.0f, -990.0f});
            s.world().resource_mut<player::PlayerState>()->vehicle = car;
        }
        std::vector<Entity> guests;
        for (const float off : c.offs) guests.push_back(guest(s, off));
        s.frames(2);
        for (std::size_t i = 0; i < guests.size(); ++i)
            EXPECT_EQ(state_of(s, guests[i]), int(i) == c.recruited ? 1u : 0u) << c.name << " " << i;
        if (c.recruited < 0) continue;
        // Walking up: to 1.2 m short of the player on its own side, with time to get there.
        const npc::Pedestrian& walk = *s.world().get<npc::Pedestrian>(guests[std::size_t(c.recruited)]);
        EXPECT_NEAR(glm::distance(walk.target, glm::vec2(-990.0f + 1.2f, -990.0f)), 0.0f, 1e-4f) << c.name;
        EXPECT_GE(walk.wander_timer, 2.0f);
    }
    halloween::SEASON_ON = false;
}

TEST(HalloweenTreats, AnAskerIsPaidRefusedOrEggs) {
    struct Case {
        const char* name;
        std::int64_t money;
        float g_at;      // m off when G goes down; 0 no G
        float walk_to;   // m off afterwards; 0 stays
        float wait;      // s of real time before looking
        std::uint32_t state;
        std::int64_t money_after;
        bool egg;
        const char* notice;
    };
    for (const Case& c : {
             Case{"$3 pays", 3, 3.0f, 0.0f, 0.0f, 3, 0, false, "TREAT! -$3"},
             Case{"$2 gets a look", 2, 3.0f, 0.0f, 0.0f, 3, 2, false, "Not a penny on you."},
             Case{"G at 4 m", 50, 4.0f, 0.0f, 0.0f, 2, 50, false, nullptr},
             Case{"walking off 9.1 m", 50, 0.0f, 9.1f, 0.0f, 3, 50, true, nullptr},
             Case{"walking off 8.9 m", 50, 0.0f, 8.9f, 0.0f, 2, 50, false, nullptr},
             Case{"waiting 14.1 s", 50, 0.0f, 0.0f, 14.1f, 3, 50, true, nullptr},
             Case{"waiting 13.8 s", 50, 0.0f, 0.0f, 13.8f, 2, 50, false, nullptr},
         }) {
        Season s(2026y / October / 31d, street(), true, std::chrono::milliseconds(100));
        s.stand({-990.0f, 5.0f, -990.0f});
        s.at_hour(20.0f);
        s.stats().money = c.money;
        const Entity e = guest(s, 3.0f, 1);
        s.update();
        ASSERT_EQ(state_of(s, e), 2u) << c.name;
        ASSERT_EQ(s.collected<npc::Say>().size(), 1u);
        EXPECT_EQ(s.collected<npc::Say>()[0].text, line(e, chatter::Topic::TrickOrTreat));
        EXPECT_EQ(s.collected<npc::Say>()[0].height, 2.2f);
        // It stands still while it asks.
        EXPECT_EQ(s.world().get<npc::Pedestrian>(e)->target, glm::vec2(-987.0f, -990.0f));
        if (c.g_at > 0.0f) {
            s.place(e, {-990.0f + c.g_at, 5.0f, -990.0f});
            press_g(s);
        }
        if (c.walk_to > 0.0f) s.place(e, {-990.0f + c.walk_to, 5.0f, -990.0f});
        s.frames(1 + int(std::lround(c.wait * 10.0f)));
        EXPECT_EQ(state_of(s, e), c.state) << c.name;
        EXPECT_EQ(s.stats().money, c.money_after) << c.name;
        EXPECT_EQ(s.stats().treats, c.money_after < c.money ? 1u : 0u) << c.name;
        EXPECT_EQ(eggs(s) > 0 || s.stats().egged > 0, c.egg) << c.name;
        const std::vector<common::Notify>& notes = s.collected<common::Notify>();
        if (c.notice) {
            ASSERT_FALSE(notes.empty()) << c.name;
            EXPECT_EQ(notes[0].text.rfind(c.notice, 0), 0u) << c.name;
            EXPECT_EQ(notes[0].kind, c.money_after < c.money ? 1 : 2) << c.name;
        }
        if (c.egg) {
            EXPECT_EQ(s.collected<npc::Say>().back().text, line(e, chatter::Topic::Tricked));
        }
        if (c.money_after < c.money) {
            EXPECT_EQ(s.collected<npc::Say>().back().text, line(e, chatter::Topic::Treated));
            EXPECT_TRUE(std::any_of(s.collected<common::PlaySfx>().begin(), s.collected<common::PlaySfx>().end(),
                                    [](const common::PlaySfx& p) { return p.sound == common::Sfx::Coin && !p.at; }));
        }
    }
    halloween::SEASON_ON = false;
}

TEST(HalloweenTreats, AWalkerGivesUpWhenThePlayerDrivesOffOrGoesFar) {
    for (const bool drive : {true, false}) {
        Season s(2026y / October / 31d, street());
        s.stand({-990.0f, 5.0f, -990.0f});
        s.at_hour(20.0f);
        const Entity e = guest(s, 10.0f, 1);
        if (drive) {
            const Entity car = s.world().spawn(eng::Transform{}, eng::GlobalTransform{}, eng::LinearVelocity{});
            s.place(car, {-990.0f, 5.0f, -990.0f});
            s.world().resource_mut<player::PlayerState>()->vehicle = car;
        } else {
            s.place(e, {-990.0f + 25.1f, 5.0f, -990.0f});
        }
        s.update();
        EXPECT_EQ(state_of(s, e), 0u) << drive;
    }
    halloween::SEASON_ON = false;
}

TEST(HalloweenTreats, TheTreatSpendsGBeforeAnySnackStandSeesIt) {
    Season s(2026y / October / 31d, street());
    s.insert_resource(worldgen::IslandOnly{});
    s.add_plugins(culture::CulturePlugin{});
    s.stand({-990.0f, 5.0f, -990.0f});
    eng::GlobalTransform stand_at;
    stand_at.m[3] = glm::vec4(-990.0f, 5.0f, -987.0f, 1.0f);
    s.world().spawn(culture::SnackStand{"STROOPWAFELS"}, eng::Transform::from_xyz(-990.0f, 5.0f, -987.0f), stand_at);
    s.at_hour(20.0f);
    s.stats().money = 50;
    const Entity e = guest(s, 2.0f, 2);
    s.update();
    press_g(s);
    EXPECT_EQ(state_of(s, e), 3u);
    EXPECT_EQ(s.stats().money, 47);
    EXPECT_EQ(s.stats().snacks, 0u);
    // The next G is the stand's.
    press_g(s);
    EXPECT_EQ(s.stats().money, 45);
    halloween::SEASON_ON = false;
}

TEST(HalloweenTreats, AnEggLandsAfterSevenTenthsOfASecondWhereThePlayerWas) {
    Season s(2026y / October / 31d, street());
    const glm::vec3 me{-990.0f, 5.0f, -990.0f};
    s.stand(me);
    s.at_hour(20.0f);
    const Entity e = guest(s, 3.0f, 2);
    s.world().get_mut<halloween::TrickOrTreater>(e)->asked_at = -100.0f;
    s.update();
    ASSERT_EQ(eggs(s), 1u);
    const halloween::Egg thrown = *s.world().get<halloween::Egg>(s.all<halloween::Egg>()[0]);
    EXPECT_EQ(thrown.to, me + glm::vec3(0.0f, 1.2f, 0.0f));
    EXPECT_EQ(thrown.from, me + glm::vec3(3.0f, 1.4f, 0.0f));
    s.stand(me + glm::vec3(-20.0f, 0.0f, 0.0f));
    // 16 ms frames: 43 of them are short of 0.7 s, the 44th is past it.
    s.frames(43);
    ASSERT_EQ(eggs(s), 1u);
    const glm::vec3 mid = s.world().get<eng::Transform>(s.all<halloween::Egg>()[0])->translation;
    EXPECT_GT(mid.y, thrown.to.y);
    s.update();
    EXPECT_EQ(eggs(s), 0u);
    EXPECT_EQ(s.stats().egged, 1u);
    const auto& fx = s.collected<common::SpawnFx>();
    ASSERT_FALSE(fx.empty());
    EXPECT_EQ(fx.back().at, thrown.to);
    EXPECT_EQ(fx.back().kind, common::FxKind::Slime);
    EXPECT_EQ(s.collected<common::Notify>().back().text, "EGGED!");
    EXPECT_EQ(s.collected<common::Notify>().back().kind, 0);
    halloween::SEASON_ON = false;
}
