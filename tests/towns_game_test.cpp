// The town buildings in the whole game on seed 1337 at midday: every lot stands, the shop
// nearest the start with its sign, a street of each culture group from a fixed camera, the
// hangar and a timber-framed house, a punched shop wall, a dressed roof that goes bare, and the
// first town's edge with its direction sign; the City's park at noon with its people, pigeons
// and a bench to sit on, and its brass band at 15:00; the street organ with its grinder taking a
// tip, a plain town's street trees and flower tub, crumbs for the pigeons, an ice cream and the
// dog walker's dog barking on its lead.
// With QUILL_SHOT_DIR set the pictures are kept there as towns_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "camera/camera.h"
#include "characters/characters.h"
#include "characters/held.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "feedback/feedback.h"
#include "friends/friends.h"
#include "happenings/happenings.h"
#include "happenings_state/happenings_state.h"
#include "music/music.h"
#include "npc/pedestrians.h"
#include "park/park.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "roadside/roadside.h"
#include "roofs/roofs.h"
#include "say/say.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace {

using worldgen::BuildingKind;

struct Building {
    eng::Entity entity;
    std::size_t lot = 0;
};

glm::vec3 front_of(const worldgen::Lot& lot) {
    const glm::quat q(std::cos(-0.5f * lot.angle), 0.0f, std::sin(-0.5f * lot.angle), 0.0f);
    return q * glm::vec3(0.0f, 0.0f, -1.0f);
}

// One game for the suite, at midday. Its pictures are kept for a person to look at; the tests
// read what stands, not pixels, so the window is small unless the pictures are asked for.
class TownsGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        // The lines logged while play begins, for the tests that read what was placed.
        log_ = std::make_unique<eng::LogCapture>();
        start(test::small_window());
        started_lines_ = log_->records();
        log_.reset();
    }
    static void TearDownTestSuite() {
        started_lines_.clear();
        test::GameSuite::TearDownTestSuite();
    }
    static inline std::unique_ptr<eng::LogCapture> log_;
    static inline std::vector<eng::LogRecord> started_lines_;

protected:
    void SetUp() override {
        test::GameSuite::SetUp();
        if (HasFatalFailure()) return;
        auto* clock = shared_game().world().resource_mut<sky::TimeOfDay>();
        clock->time = 0.5f;
        clock->speed = 0.0f;
    }

    std::vector<Building> buildings(test::Game& game) {
        std::vector<Building> out;
        for (auto [e, lot] : game.world().query<eng::Entity, const voxel::BuildingLot&>()) out.push_back({e, lot.lot});
        std::sort(out.begin(), out.end(), [](const Building& a, const Building& b) { return a.lot < b.lot; });
        return out;
    }
    const voxel::VoxelBody& body(test::Game& game, eng::Entity e) { return *game.world().get<voxel::VoxelBody>(e); }
    std::optional<eng::Screenshot> picture(test::Game& game, glm::vec3 eye, glm::vec3 at, const char* name) {
        game.look(eye, at);
        game.frames(10);
        return game.shot(name);
    }
    // A lot seen from the street in front of it.
    std::optional<eng::Screenshot> lot_picture(test::Game& game, const worldgen::Lot& lot, float back, float up,
                                               const char* name) {
        const glm::vec3 centre{lot.centre.x, game.ground(lot.centre.x, lot.centre.y), lot.centre.y};
        return picture(game, centre + back * front_of(lot) + glm::vec3(0.0f, up, 0.0f),
                       centre + glm::vec3(0.0f, 0.4f * up, 0.0f), name);
    }
    std::vector<std::string> notices(test::Game& game) {
        std::vector<std::string> out;
        const auto& m = *game.world().resource<eng::Messages<common::Notify>>();
        for (std::uint64_t id = m.oldest_id(); id < m.end_id(); ++id) out.push_back(m.at(id).text);
        return out;
    }
};

TEST_F(TownsGameGl, EveryLotStandsAndTheStreetsLookTheirPart) {
    test::Game& game = shared_game();
    const worldgen::IslandLayout& layout = *game.world().resource<worldgen::IslandLayout>();
    const std::vector<Building> standing = buildings(game);
    EXPECT_EQ(standing.size(), layout.lots.size());
    EXPECT_GT(layout.lots.size(), 400u);
    ASSERT_NE(game.world().resource<voxel::Chimneys>(), nullptr);
    EXPECT_FALSE(game.world().resource<voxel::Chimneys>()->points.empty());

    // The shop nearest the start, its sign read from the street.
    const glm::vec3 start = layout.spawn_point;
    std::optional<Building> shop;
    float best = 1e9f;
    for (const Building& b : standing) {
        const worldgen::Lot& lot = layout.lots[b.lot];
        if (lot.kind != BuildingKind::Shop) continue;
        const float d = glm::distance(glm::vec2(start.x, start.z), lot.centre);
        if (d < best) best = d, shop = b;
    }
    ASSERT_TRUE(shop);
    const worldgen::Lot& shop_lot = layout.lots[shop->lot];
    bool signed_shop = false;
    for (auto [e, of] : game.world().query<eng::Entity, const voxel::SignOf&>()) signed_shop |= of.building == shop->entity;
    EXPECT_TRUE(signed_shop) << body(game, shop->entity).name;
    EXPECT_TRUE(lot_picture(game, shop_lot, 16.0f, 4.0f, "towns_nearest_shop"));

    // A street of each culture group, from above its town's middle.
    const struct {
        std::uint8_t culture;
        const char* name;
        float back, up;
    } streets[] = {{5, "towns_big_city", 160.0f, 120.0f}, {6, "towns_western_street", 55.0f, 22.0f},
                   {7, "towns_nordic_village", 60.0f, 26.0f}, {8, "towns_alpine_town", 60.0f, 26.0f}};
    for (const auto& s : streets) {
        const auto town = std::find_if(layout.towns.begin(), layout.towns.end(),
                                       [&](const worldgen::Town& t) { return t.culture == s.culture; });
        ASSERT_NE(town, layout.towns.end()) << s.name;
        const glm::vec3 centre{town->centre.x, town->base_height, town->centre.y};
        const glm::vec3 side{std::cos(town->angle), 0.0f, std::sin(town->angle)};
        EXPECT_TRUE(picture(game, centre + s.back * glm::normalize(side + glm::vec3(0.0f, 0.0f, 0.6f)) +
                                      glm::vec3(0.0f, s.up, 0.0f),
                            centre, s.name))
            << s.name;
    }

    // The hangar and an Alpine timber-framed house.
    for (const auto& [kind, culture, name] :
         {std::tuple{BuildingKind::Hangar, std::uint8_t(255), "towns_hangar"},
          std::tuple{BuildingKind::Shop, std::uint8_t(8), "towns_timber_house"}}) {
        const auto it = std::find_if(standing.begin(), standing.end(), [&](const Building& b) {
            const worldgen::Lot& lot = layout.lots[b.lot];
            return lot.kind == kind && (culture == 255 || voxel::lot_culture(layout, lot) == culture);
        });
        ASSERT_NE(it, standing.end()) << name;
        const worldgen::Lot& lot = layout.lots[it->lot];
        EXPECT_TRUE(lot_picture(game, lot, kind == BuildingKind::Hangar ? 45.0f : 18.0f,
                                kind == BuildingKind::Hangar ? 12.0f : 6.0f, name));
    }

    // Punching a wall cell of the shop above its foundation until it breaks.
    const eng::GlobalTransform world = *game.world().get<eng::GlobalTransform>(shop->entity);
    const voxel::VoxelBody& wall = body(game, shop->entity);
    // The front-most cell of a column, not glass, a gas tank, snow or flowers, open to the street.
    glm::ivec3 cell{-1};
    for (std::int32_t y = 1; y < wall.grid.sy && cell.x < 0; ++y)
        for (std::int32_t x = 0; x < wall.grid.sx && cell.x < 0; ++x) {
            std::int32_t z = 0;
            while (z < wall.grid.sz && wall.grid.at(x, y, z) == 0) ++z;
            const std::uint8_t m = wall.grid.at(x, y, z);
            if (m != 0 && !voxel::is_glass(m) && m != voxel::kGasTank && m != 41 && m != 43) cell = {x, y, z};
        }
    ASSERT_GE(cell.x, 0);
    const glm::vec3 local = wall.offset + glm::vec3(float(cell.x) + 0.5f, float(cell.y) + 0.5f, float(cell.z));
    const glm::vec3 at = glm::vec3(world.m * glm::vec4(local, 1.0f));
    const glm::vec3 out = glm::normalize(glm::vec3(world.m * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)));
    std::vector<std::string> said;
    for (int k = 0; k < 12 && body(game, shop->entity).grid.at(cell.x, cell.y, cell.z) != 0; ++k) {
        game.send(common::Punch{shop->entity, at, out, -out, 15.0f});
        game.frames(1);
        for (std::string& n : notices(game)) said.push_back(std::move(n));
    }
    EXPECT_EQ(body(game, shop->entity).grid.at(cell.x, cell.y, cell.z), 0);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& n) { return n.rfind("+", 0) == 0; }))
        << (said.empty() ? "no notice" : said.back());
    EXPECT_TRUE(picture(game, at + 5.0f * out + glm::vec3(0.0f, 1.0f, 0.0f), at, "towns_punched_wall"));
}

TEST_F(TownsGameGl, ADressedRoofGoesBareAfterAnEighthOfItGoes) {
    test::Game& game = shared_game();
    ASSERT_TRUE(game.world().has_resource<props::PropAssets>()) << "the props module's white material";
    game.frames(3);

    const worldgen::IslandLayout& layout = *game.world().resource<worldgen::IslandLayout>();
    const glm::vec3 start = layout.spawn_point;
    std::optional<eng::Entity> roof;
    float best = 1e9f;
    for (auto [e, p, t] : game.world().query<eng::Entity, const roofs::RoofProps&, const eng::GlobalTransform&>()) {
        const float d = glm::distance(t.translation(), start);
        if (p.props.size() >= 2 && d < best) best = d, roof = e;
    }
    ASSERT_TRUE(roof);
    const eng::GlobalTransform t = *game.world().get<eng::GlobalTransform>(*roof);
    const voxel::VoxelBody& b = *game.world().get<voxel::VoxelBody>(*roof);
    const glm::vec3 top = t.translation() + glm::vec3(0.0f, float(b.grid.sy), 0.0f);
    const glm::vec3 eye = top + glm::vec3(0.6f * float(b.grid.sx), 10.0f, 0.6f * float(b.grid.sz));
    EXPECT_TRUE(picture(game, eye, top, "towns_roof_dressed"));

    // An eighth of a percent over: 8 % of the cells knocked out, top down.
    voxel::VoxelBody& battered = *game.world().get_mut<voxel::VoxelBody>(*roof);
    std::size_t to_go = battered.grid.solid_count() * 8 / 100 + 1;
    for (std::size_t i = battered.grid.cells.size(); i-- > 0 && to_go > 0;)
        if (battered.grid.cells[i] != 0) battered.grid.cells[i] = 0, battered.removed.push_back(std::uint32_t(i)), --to_go;
    battered.dirty = true;
    game.seconds(1.5f);
    EXPECT_EQ(game.world().get<roofs::RoofProps>(*roof), nullptr);
    EXPECT_TRUE(picture(game, eye, top, "towns_roof_bare"));
}

TEST_F(TownsGameGl, AWalkerInViewStaysAndOneFarBehindIsRecycled) {
    test::Game& game = shared_game();
    game.draw_world(false);
    game.frames(8);
    // Where the camera looks, flat on the ground.
    const camera::CamRig& rig = *game.world().resource<camera::CamRig>();
    glm::vec3 ahead = rig.look - rig.eye;
    ahead.y = 0.0f;
    ASSERT_GT(glm::length(ahead), 0.0f);
    ahead = glm::normalize(ahead);
    const glm::vec3 me = game.player_position();
    const auto walker_at = [&](float along) {
        const glm::vec3 p = me + along * ahead;
        const eng::Entity e = game.person({p.x, game.ground(p.x, p.z), p.z}, 0.0f);
        npc::Pedestrian ped;
        ped.home = ped.target = {p.x, p.z};
        ped.roam_radius = 3.0f;
        ped.wander_timer = 60.0f;
        ped.remark_cooldown = 60.0f;
        game.world().insert(e, ped);
        return e;
    };
    const eng::Entity near = walker_at(15.0f);
    const eng::Entity far_behind = walker_at(-400.0f);
    // A dozen recycling periods and more of walking and talking.
    game.seconds(6.0f);
    EXPECT_FALSE(game.world().alive(far_behind)) << "400 m behind the player";
    ASSERT_TRUE(game.world().alive(near)) << "15 m in front of the camera";
    const glm::vec3 at = game.world().get<eng::GlobalTransform>(near)->translation();
    EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), glm::vec2(me.x, me.z) + 15.0f * glm::vec2(ahead.x, ahead.z)), 4.0f);
    EXPECT_GT(at.y, game.ground(at.x, at.z) - 0.5f) << "it stands on the ground, not under it";
    EXPECT_TRUE(game.pixel_of(at)) << "still in front of the camera";
}

TEST_F(TownsGameGl, TheFirstTownsEdgeShowsTheWayToTheNextTown) {
    test::Game& game = shared_game();
    const worldgen::IslandLayout& layout = *game.world().resource<worldgen::IslandLayout>();
    ASSERT_FALSE(layout.towns.empty());
    const glm::vec2 city = layout.towns[0].centre;

    // The direction sign nearest the first town: it faces back into the town, towards those leaving.
    std::optional<std::pair<glm::vec3, glm::vec3>> sign;  // foot, face
    float best = 1e9f;
    for (auto [name, at] : game.world().query<const eng::Name&, const eng::GlobalTransform&>()) {
        if (name.text != "Direction sign") continue;
        const glm::vec3 p = at.translation();
        const float d = glm::distance(glm::vec2(p.x, p.z), city);
        if (d < best) best = d, sign = std::pair{p, at.rotation() * glm::vec3(0.0f, 0.0f, 1.0f)};
    }
    ASSERT_TRUE(sign) << "no direction sign on the island";
    EXPECT_LT(best, layout.towns[0].radius + 80.0f) << "the nearest sign stands at the town's edge";

    // Seen from the road a little way back into town, as a driver leaving would see it.
    const auto [foot, face] = *sign;
    const glm::vec3 board = foot + glm::vec3(0.0f, 3.2f, 0.0f);
    glm::vec3 back = face;
    back.y = 0.0f;
    back = glm::normalize(back);
    const glm::vec3 right{back.z, 0.0f, -back.x};  // of a driver leaving: the sign's side of the road
    const glm::vec3 eye = foot + 24.0f * back - 5.0f * right + glm::vec3(0.0f, 3.0f, 0.0f);
    game.look(eye, board);
    game.frames(10);
    const std::optional<eng::Screenshot> shot = game.shot("towns_edge");
    ASSERT_TRUE(shot);
    const std::optional<glm::vec2> at = game.pixel_of(board);
    ASSERT_TRUE(at);
    const test::Picture pic{*shot};
    const float r = float(shot->height) * 0.04f;
    const int green = test::pixels_where(pic, *at - glm::vec2(r), *at + glm::vec2(r), [](glm::vec3 c) {
        // Bluer than the grass, through the haze.
        return c.g > 1.6f * c.r && c.b > 0.55f * c.g && c.b < 0.85f * c.g && c.g > 0.15f;
    });
    const int white = test::pixels_where(pic, *at - glm::vec2(r), *at + glm::vec2(r),
                                         [](glm::vec3 c) { return std::min({c.r, c.g, c.b}) > 0.75f; });
    EXPECT_GT(green, int(r * r * 0.5f)) << "the green board";
    EXPECT_GT(white, 4) << "its white lettering";
}

TEST_F(TownsGameGl, TheCitysParkAtNoonAndItsBandAtThree) {
    test::Game& game = shared_game();
    game.draw_world(false);  // only the two pictures are drawn
    eng::World& w = game.world();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const std::optional<worldgen::ParkFrame> park = worldgen::city_park(layout);
    ASSERT_TRUE(park) << "seed 1337's first town is the City";
    const auto at = [&](float u, float v, float up) {
        const glm::vec2 p = park->point(u, v);
        return glm::vec3(p.x, game.ground(p.x, p.y) + up, p.y);
    };
    const glm::vec3 centre = at(0.0f, 0.0f, 0.0f);
    std::size_t fountains = 0, pigeons = 0;
    for (const park::ParkFountain& f : w.query<const park::ParkFountain&>()) (void)f, ++fountains;
    for (const park::Pigeon& p : w.query<const park::Pigeon&>()) (void)p, ++pigeons;
    EXPECT_EQ(fountains, 1u);
    EXPECT_EQ(pigeons, 12u);

    // Walked in from the south-west: the people come out, a pigeon flies up from the player.
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    // The body's physics position is written each frame by the walking, so both are moved.
    const auto teleport = [&](glm::vec3 to) {
        w.get_mut<eng::Transform>(body)->translation = to;
        if (eng::Position* p = w.get_mut<eng::Position>(body)) p->value = to;
        if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    };
    teleport(at(-4.0f, -20.0f, 1.0f));
    game.seconds(0.5f);
    game.key(eng::KeyCode::KeyW, true);
    game.seconds(1.0f);
    game.key(eng::KeyCode::KeyW, false);
    game.frames(2);
    std::size_t people = 0;
    for (const park::Parkgoer& p : w.query<const park::Parkgoer&>()) (void)p, ++people;
    EXPECT_EQ(people, 13u);
    glm::vec3 pigeon_home{0.0f};
    for (const park::Pigeon& p : w.query<const park::Pigeon&>()) pigeon_home = p.home;
    teleport(pigeon_home + glm::vec3(1.5f, 0.9f, 0.0f));
    game.frames(4);
    std::size_t flying = 0;
    for (const park::Pigeon& p : w.query<const park::Pigeon&>()) flying += p.flight != 0.0f;
    EXPECT_GE(flying, 1u) << "the nearest pigeon takes off";

    // G in front of bench 0 sits the player down with a line; W gets them up.
    test::Heard<common::Notify> heard;
    heard.take(w);
    const glm::vec3 bench = at(9.4f, 2.5f, 0.0f);
    teleport(at(9.4f, 0.6f, 1.0f));  // not on a seat point: the player would take it
    game.seconds(0.5f);
    game.each_frame = [&] { heard.take(w); };
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    game.each_frame = nullptr;
    EXPECT_NE(w.get<park::Seated>(body), nullptr) << "seated at the bench by " << bench.x << ", " << bench.z;
    EXPECT_TRUE(heard.any([](const common::Notify& n) { return n.text.rfind("You ", 0) == 0; }));
    game.key(eng::KeyCode::KeyW, true);
    game.frames(2);
    game.key(eng::KeyCode::KeyW, false);
    game.frames(2);
    EXPECT_EQ(w.get<park::Seated>(body), nullptr);

    // A regular beside the bench: G is the bench's, and sits the player down without a word to
    // them; walked off out of the bench's reach, G talks to the regular.
    // The regulars come out a few seconds into play, once the workplaces and venues stand.
    for (int i = 0; i < 20 && w.resource<friends::Friends>()->regulars.empty(); ++i) game.seconds(0.5f);
    ASSERT_FALSE(w.resource<friends::Friends>()->regulars.empty());
    const eng::Entity regular = w.resource<friends::Friends>()->regulars.front();
    const auto put = [&](eng::Entity e, glm::vec3 to) {
        w.get_mut<eng::Transform>(e)->translation = to;
        if (eng::Position* p = w.get_mut<eng::Position>(e)) p->value = to;
        if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(e)) v->value = glm::vec3(0.0f);
    };
    test::Heard<npc::Say> spoken;
    const auto spoke = [&] {
        return spoken.any([&](const npc::Say& s) { return s.speaker == regular; });
    };
    put(regular, at(7.6f, 0.6f, 1.23f));
    teleport(at(9.4f, 0.6f, 1.0f));
    game.frames(2);
    spoken.take(w);
    spoken.items.clear();
    game.each_frame = [&] { spoken.take(w); };
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    EXPECT_NE(w.get<park::Seated>(body), nullptr) << "one press sits";
    EXPECT_FALSE(spoke()) << "and talks to nobody";
    game.key(eng::KeyCode::KeyW, true);
    game.frames(2);
    game.key(eng::KeyCode::KeyW, false);
    game.frames(2);
    EXPECT_EQ(w.get<park::Seated>(body), nullptr);
    put(regular, at(7.6f, 0.6f, 1.23f));
    teleport(at(6.4f, 0.6f, 1.0f));  // 3.5 m from the bench, 1.2 m from the regular
    game.frames(2);
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    game.each_frame = nullptr;
    EXPECT_TRUE(spoke()) << "the second press talks";
    EXPECT_EQ(w.get<park::Seated>(body), nullptr);

    // The park from above at noon.
    game.look(centre + glm::vec3(0.0f, 38.0f, 20.0f) + 8.0f * glm::vec3(park->z_axis.x, 0.0f, park->z_axis.y), centre);
    game.frames(10);
    const std::optional<eng::Screenshot> noon = game.shot("park_noon");
    ASSERT_TRUE(noon);
    {
        // The paving round the fountain is grey stone, not grass.
        const test::Picture pic{*noon};
        const std::optional<glm::vec2> ring = game.pixel_of(at(4.2f, 0.0f, 0.05f));
        ASSERT_TRUE(ring);
        const int stone = test::pixels_where(pic, *ring - glm::vec2(3.0f), *ring + glm::vec2(3.0f), [](glm::vec3 c) {
            return std::abs(c.r - c.g) < 0.12f && std::abs(c.g - c.b) < 0.15f && c.g > 0.3f;
        });
        EXPECT_GT(stone, 12) << "paving at the ring";
    }

    // 15:00: the band turns up beside the fountain and plays.
    test::Heard<common::HoldSfx> sounds;
    sounds.take(w);
    auto* clock = w.resource_mut<sky::TimeOfDay>();
    clock->time = 15.0f / 24.0f;
    game.frames(3);
    sounds.take(w);
    sounds.items.clear();  // the frame the band arrived in, the busker still played
    game.frames(9);
    sounds.take(w);
    std::size_t band = 0;
    for (const park::Bandsman& b : w.query<const park::Bandsman&>()) (void)b, ++band;
    EXPECT_EQ(band, 4u);
    EXPECT_TRUE(sounds.any([](const common::HoldSfx& h) { return h.sound == common::Sfx::BrassBand; }));
    EXPECT_FALSE(sounds.any([](const common::HoldSfx& h) { return h.sound == common::Sfx::BuskerGuitar; }))
        << "the busker gives way to the band";
    std::size_t shown = 0;
    for (auto [item, t] : w.query<const characters::HeldItem&, const eng::Transform&>()) (void)item, shown += t.scale.x == 1.0f;
    EXPECT_EQ(shown, 4u) << "each holds an instrument";
    // From the side of the path arm, the band in a row across the diagonal and the fountain beyond.
    game.look(at(12.5f, -3.5f, 3.2f), at(5.0f, 5.0f, 1.4f));
    game.frames(10);
    ASSERT_TRUE(game.shot("park_band"));
    clock->time = 0.5f;
    game.frames(2);
}

TEST_F(TownsGameGl, StreetMusicGreeneryCrumbsIceCreamAndTheDog) {
    test::Game& game = shared_game();
    game.draw_world(false);  // only the pictures are drawn
    eng::World& w = game.world();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const auto logged = [&](std::string_view start) {
        bool found = false;
        for (const eng::LogRecord& r : started_lines_)
            if (r.text.rfind(start, 0) == 0) {
                std::printf("%s\n", r.text.c_str());
                found = true;
            }
        return found;
    };
    EXPECT_TRUE(logged("Street music: a draaiorgel in "));
    EXPECT_TRUE(logged("Street music: a steel pan in "));
    EXPECT_TRUE(logged("Street trees: "));
    EXPECT_TRUE(logged("Road furniture: "));
    const auto named = [&](std::string_view name) {
        std::vector<std::pair<eng::Entity, eng::Transform>> out;
        for (auto [e, n, t] : w.query<eng::Entity, const eng::Name&, const eng::Transform&>())
            if (n.text == name) out.push_back({e, t});
        return out;
    };
    EXPECT_FALSE(named("Hectometer post").empty());
    EXPECT_FALSE(named("Amsterdammertje").empty());

    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    const auto teleport = [&](glm::vec3 to) {
        w.get_mut<eng::Transform>(body)->translation = to;
        if (eng::Position* p = w.get_mut<eng::Position>(body)) p->value = to;
        if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    };
    const auto on_ground = [&](glm::vec3 p, float up) { return glm::vec3(p.x, game.ground(p.x, p.z) + up, p.z); };
    test::Heard<common::Notify> notices;
    test::Heard<npc::Say> says;
    test::Heard<feedback::Stamp> stamps;
    const auto listen = [&] {
        notices.take(w);
        says.take(w);
        stamps.take(w);
    };
    listen();
    game.each_frame = listen;
    const auto noticed = [&](std::string_view start) {
        return notices.any([&](const common::Notify& n) { return n.text.rfind(start, 0) == 0; });
    };

    // The organ from the street: G in front of it pays the grinder.
    const auto organs = named("Street organ");
    ASSERT_EQ(organs.size(), 1u);
    const glm::vec3 organ = organs[0].second.translation;
    const glm::vec3 road = organs[0].second.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 side = organs[0].second.rotation * glm::vec3(1.0f, 0.0f, 0.0f);
    teleport(organ + 1.7f * road - 0.6f * side + glm::vec3(0.0f, 1.0f, 0.0f));
    game.seconds(0.5f);
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    EXPECT_TRUE(noticed("-$2: FOR THE MUSIC"));
    teleport(organ + 9.0f * road + 3.0f * side + glm::vec3(0.0f, 1.0f, 0.0f));
    game.frames(30);  // the grinder walks back and plays
    game.look(organ + 5.5f * road + 1.2f * side + glm::vec3(0.0f, 1.9f, 0.0f), organ + 0.6f * side + glm::vec3(0.0f, 1.1f, 0.0f));
    game.frames(6);
    const std::optional<eng::Screenshot> organ_shot = game.shot("organ");
    ASSERT_TRUE(organ_shot);
    {
        const test::Picture pic{*organ_shot};
        const std::optional<glm::vec2> cab = game.pixel_of(organ + glm::vec3(0.0f, 1.0f, 0.0f));
        ASSERT_TRUE(cab);
        const float r = float(organ_shot->height) * 0.15f;
        const int red = test::pixels_where(pic, *cab - glm::vec2(r), *cab + glm::vec2(r),
                                           [](glm::vec3 c) { return c.r > 0.2f && c.r > 2.0f * c.g && c.r > 2.0f * c.b; });
        EXPECT_GT(red, 20) << "the organ's red cabinet";
    }

    // A plain town's street: a flower tub and a street tree in its pit beside it, from above
    // the street a few metres along.
    std::vector<glm::vec3> street_trees;
    for (auto [t, at] : w.query<const props::Tree&, const eng::Transform&>())
        if (t.id >= 2'950'001u) street_trees.push_back(at.translation);
    std::optional<std::pair<glm::vec3, glm::vec3>> pair;
    for (const auto& [e, t] : named("Flower tub"))
        for (const glm::vec3 tree : street_trees)
            if (!pair && glm::distance(tree, t.translation) < 24.0f) pair = {{t.translation, tree}};
    ASSERT_TRUE(pair) << "a tub with a street tree near it";
    const auto [tub, tree] = *pair;
    const glm::vec3 mid = 0.5f * (tub + tree);
    // The street beside the tub: the tub stands off its kerb, so the way across is never zero.
    std::optional<worldgen::RoadPoint> kerb;
    float nearest = 1e9f;
    for (const worldgen::Road& r : layout.roads) {
        if (!r.has_pavement) continue;
        const worldgen::RoadDistance n = worldgen::road_nearest(r, tub.x, tub.z);
        if (n.d < nearest) {
            nearest = n.d;
            kerb = worldgen::road_point_at(r, n.s);
        }
    }
    ASSERT_TRUE(kerb);
    ASSERT_GT(nearest, 1.0f);
    const glm::vec3 across = glm::normalize(glm::vec3(tub.x - kerb->point.x, 0.0f, tub.z - kerb->point.z));
    const glm::vec3 along = glm::normalize(glm::vec3(kerb->direction.x, 0.0f, kerb->direction.z));
    teleport(on_ground(tub + 40.0f * across, 1.0f));
    game.look(kerb->point - 6.0f * across + 10.0f * along + glm::vec3(0.0f, 6.0f, 0.0f), on_ground(mid, 0.8f));
    game.frames(6);
    const std::optional<eng::Screenshot> trees_shot = game.shot("street_trees");
    ASSERT_TRUE(trees_shot);
    for (const auto& [thing, up] : {std::pair{tub, 0.5f}, std::pair{tree, 3.0f}}) {
        // Flowers and leaves, not the grey of the street and pavement round them.
        const test::Picture pic{*trees_shot};
        const std::optional<glm::vec2> px = game.pixel_of(thing + glm::vec3(0.0f, up, 0.0f));
        ASSERT_TRUE(px);
        const float r = float(trees_shot->height) * 0.03f;
        const int coloured = test::pixels_where(pic, *px - glm::vec2(r), *px + glm::vec2(r), [](glm::vec3 c) {
            return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 0.2f;
        });
        EXPECT_GT(coloured, 10) << "at " << thing.x << ", " << thing.z;
    }

    // The park: crumbs among the pigeons, an ice cream, the dog.
    const std::optional<worldgen::ParkFrame> park = worldgen::city_park(layout);
    ASSERT_TRUE(park);
    const auto at = [&](float u, float v, float up) {
        const glm::vec2 p = park->point(u, v);
        return glm::vec3(p.x, game.ground(p.x, p.y) + up, p.y);
    };
    teleport(at(0.0f, -9.0f, 1.0f));
    game.seconds(0.5f);
    // Where G means nothing else: no bench, interactable, walker or hat near.
    const auto clear_of_g = [&](glm::vec3 p) {
        for (auto [s, g] : w.query<const props::StreetProp&, const eng::GlobalTransform&>())
            if (s.kind == 3 && glm::distance(g.translation(), p) < 2.6f) return false;
        for (auto [i, g] : w.query<const common::Interactable&, const eng::GlobalTransform&>())
            if ((void)i, glm::distance(g.translation(), p) < 3.0f) return false;
        for (auto [n, g] : w.query<const npc::Pedestrian&, const eng::GlobalTransform&>())
            if ((void)n, glm::distance(g.translation(), p) < 3.4f) return false;
        return true;
    };
    // Beside a pigeon on the ground; one scared up by an earlier visit lands within seconds. Walkers
    // cross the park, so any side of a pigeon will do, and a crowd passing by is waited out.
    std::optional<glm::vec3> feed_at;
    constexpr std::array<glm::vec3, 4> kBeside{glm::vec3(0.8f, 0.0f, 0.0f), glm::vec3(-0.8f, 0.0f, 0.0f),
                                               glm::vec3(0.0f, 0.0f, 0.8f), glm::vec3(0.0f, 0.0f, -0.8f)};
    for (int wait = 0; wait < 40 && !feed_at; ++wait) {
        for (auto [p, t] : w.query<const park::Pigeon&, const eng::Transform&>()) {
            for (const glm::vec3& side : kBeside) {
                const glm::vec3 spot = on_ground(t.translation + side, 1.0f);
                if (!feed_at && p.flight == 0.0f && clear_of_g(spot)) feed_at = spot;
            }
        }
        if (!feed_at) game.seconds(0.5f);
    }
    if (!feed_at) {
        std::size_t flying = 0, blocked = 0;
        for (auto [p, t] : w.query<const park::Pigeon&, const eng::Transform&>()) {
            flying += p.flight != 0.0f;
            blocked += !clear_of_g(on_ground(t.translation + glm::vec3(0.8f, 0.0f, 0.0f), 1.0f));
        }
        std::string what;
        for (auto [p, t] : w.query<const park::Pigeon&, const eng::Transform&>()) {
            const glm::vec3 spot = on_ground(t.translation + glm::vec3(0.8f, 0.0f, 0.0f), 1.0f);
            for (auto [e, i, g] : w.query<eng::Entity, const common::Interactable&, const eng::GlobalTransform&>())
                if ((void)i, glm::distance(g.translation(), spot) < 3.0f)
                    if (const eng::Name* name = w.get<eng::Name>(e)) what += " " + name->text;
        }
        ADD_FAILURE() << flying << " pigeons up, " << blocked << " beside something G is for:" << what;
        return;
    }
    teleport(*feed_at);
    game.frames(2);
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    EXPECT_TRUE(noticed("You scatter some crumbs. "));
    std::size_t following = 0;
    for (const park::Pigeon& p : w.query<const park::Pigeon&>()) following += p.crumb_time > 0.0f;
    EXPECT_GE(following, 3u);

    teleport(at(-6.9f, -13.0f, 1.0f));
    game.frames(4);
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "YUM!"; }));
    EXPECT_TRUE(noticed("An ice cream ($2)"));

    std::optional<eng::Entity> dog;
    for (auto [e, d] : w.query<eng::Entity, const park::Dog&>()) (void)d, dog = e;
    ASSERT_TRUE(dog) << "the walker comes out when the player is near the park";
    const glm::vec3 d = w.get<eng::Transform>(*dog)->translation;
    teleport(on_ground(d + glm::vec3(1.8f, 0.0f, 1.0f), 1.0f));
    game.frames(4);
    EXPECT_TRUE(says.any([](const npc::Say& s) { return s.text == "WOEF!"; }));
    const glm::vec3 now = w.get<eng::Transform>(*dog)->translation;
    game.look(now + glm::vec3(-2.2f, 1.6f, 2.2f), now + glm::vec3(0.0f, 0.5f, 0.0f));
    game.frames(4);
    const std::optional<eng::Screenshot> dog_shot = game.shot("dog");
    game.each_frame = nullptr;
    ASSERT_TRUE(dog_shot);
    {
        const test::Picture pic{*dog_shot};
        const std::optional<glm::vec2> body_px = game.pixel_of(w.get<eng::Transform>(*dog)->translation + glm::vec3(0.0f, 0.36f, 0.0f));
        ASSERT_TRUE(body_px);
        const float r = float(dog_shot->height) * 0.08f;
        const int tan = test::pixels_where(pic, *body_px - glm::vec2(r), *body_px + glm::vec2(r), [](glm::vec3 c) {
            return c.r > c.g && c.g > c.b && c.r > 0.25f && c.r - c.b > 0.15f;
        });
        EXPECT_GT(tan, 10) << "the dog's tan coat";
    }
}

}  // namespace

// The road happenings as the game directs them, nobody forcing a kind: walking into the Caribbean
// village cuts the 210 s countdown to 15 s, and the carnival it queued comes by itself; once that
// is over the countdown starts again, and when it runs out a kind is drawn for where the player is.
TEST_F(TownsGameGl, AFirstVisitBringsTheCarnivalAndTheCountdownDrawsTheNextHappening) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const worldgen::Town* village = nullptr;
    for (const worldgen::Town& t : layout.towns)
        if (t.culture == 4 && !village) village = &t;
    ASSERT_NE(village, nullptr) << "seed 1337 has a Caribbean village";
    w.remove_resource<happenings::HeldBack>();
    *w.resource_mut<happenings::Happenings>() = happenings::Happenings{};
    game.draw_world(false);

    const std::optional<eng::Entity> body = w.resource<player::PlayerState>()->body;
    ASSERT_TRUE(body);
    w.get_mut<eng::Transform>(*body)->translation =
        glm::vec3(village->centre.x, game.ground(village->centre.x, village->centre.y) + 1.0f, village->centre.y);
    game.seconds(1.0f);
    {
        const happenings::Happenings& h = *w.resource<happenings::Happenings>();
        EXPECT_EQ(h.visited & 1u, 1u) << "the village counts as visited";
        EXPECT_LE(h.wait, 15.0f) << "and the countdown is cut short";
        EXPECT_EQ(h.current, happenings::kNone);
    }
    game.seconds(15.0f);
    EXPECT_EQ(w.resource<happenings::Happenings>()->current, happenings::kCarnival);
    EXPECT_EQ(w.resource<happenings::Happenings>()->picks, 1u);

    w.resource_mut<happenings::Happenings>()->time_left = 0.001f;
    game.frames(3);
    {
        const happenings::Happenings& h = *w.resource<happenings::Happenings>();
        EXPECT_EQ(h.current, happenings::kNone);
        EXPECT_GE(h.wait, 270.0f) << "a fresh countdown after the pick";
    }
    // Not four more minutes of play: the countdown is brought near its end and left to run out.
    w.resource_mut<happenings::Happenings>()->wait = 1.0f;
    game.seconds(2.0f);
    EXPECT_EQ(w.resource<happenings::Happenings>()->picks, 2u) << "a drawn pick";
    EXPECT_GE(w.resource<happenings::Happenings>()->wait, 1.0f);

    // Put back for the suite's other tests: whatever came, it ends, and the director waits again.
    w.resource_mut<happenings::Happenings>()->time_left = 0.001f;
    game.frames(3);
    w.insert_resource(happenings::HeldBack{});
    EXPECT_EQ(w.resource<happenings::Happenings>()->current, happenings::kNone);
}
