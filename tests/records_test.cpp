// Island records: which bests beat the locals, the journal's next record, the held set
// with its marker, the announcements and pay, and where the board finds room by the park.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics.h"
#include "records/records.h"
#include "worldgen/queries.h"

namespace {

using records::RECORDS;

constexpr std::size_t kCoaster = 0;
constexpr std::size_t kCowtris = 5;
constexpr std::size_t kGolf = 7;

// Every record beaten by one.
economy::Stats all_beaten() {
    economy::Stats s;
    s.coaster_kmh = 62, s.tramp_best_height = 23, s.tramp_best_flips = 3, s.gallery_best = 15, s.striker_best = 98;
    s.cowtris_best = 4101, s.glide_best = 801, s.golf_best = 16, s.snail_best = 41, s.bestcombo = 16;
    s.dg_best = 901, s.brass_rings = 7;
    return s;
}

TEST(Records, ARecordIsBeatenOnlyByStrictlyBetter) {
    struct Case {
        std::size_t row;
        std::uint32_t value;
        bool beaten;
    };
    for (const Case& c : {Case{kGolf, 0, false}, Case{kGolf, 1, true}, Case{kGolf, 16, true}, Case{kGolf, 17, false},
                          Case{kGolf, 30, false}, Case{kCoaster, 61, false}, Case{kCoaster, 62, true},
                          Case{kCowtris, 4100, false}, Case{kCowtris, 4101, true}}) {
        SCOPED_TRACE(testing::Message() << RECORDS[c.row].title << " " << c.value);
        economy::Stats s;
        if (c.row == kGolf) s.golf_best = c.value;
        if (c.row == kCoaster) s.coaster_kmh = c.value;
        if (c.row == kCowtris) s.cowtris_best = c.value;
        EXPECT_EQ(records::beaten(RECORDS[c.row], s), c.beaten);
        EXPECT_EQ(records::records_held(s), c.beaten ? 1u : 0u);
    }
    EXPECT_EQ(records::records_held(all_beaten()), 12u);
    economy::Stats way_past = all_beaten();
    way_past.records = ~0u;  // the held set is not what is counted
    EXPECT_EQ(records::records_held(way_past), 12u);
}

TEST(Records, TheNextLineNamesTheNearestUnbeatenRecord) {
    struct Case {
        const char* what;
        void (*counters)(economy::Stats&);
        const char* line;
    };
    for (const Case& c : {
             Case{"a new player: every row is 0 and the tie goes to the last", [](economy::Stats&) {},
                  "BRASS RINGS: Opa Wim 6 brass rings, you -"},
             Case{"cowtris nearly there", [](economy::Stats& s) { s.cowtris_best = 4000; },
                  "COWTRIS: Tom from the arcade 4100 points, you 4000"},
             Case{"golf is near the fewer the strokes", [](economy::Stats& s) { s.golf_best = 18; },
                  "MINI GOLF: Pastoor Jan 17 strokes, you 18"},
             Case{"eleven beaten leaves the brass rings",
                  [](economy::Stats& s) { s = all_beaten(), s.brass_rings = 2; },
                  "BRASS RINGS: Opa Wim 6 brass rings, you 2"},
             Case{"a beaten first row is skipped", [](economy::Stats& s) { s.coaster_kmh = 90, s.gallery_best = 7; },
                  "DUCK GALLERY: Oma Truus 14 ducks, you 7"},
             Case{"all beaten", [](economy::Stats& s) { s = all_beaten(); }, "all of them are yours"},
         }) {
        SCOPED_TRACE(c.what);
        economy::Stats s;
        c.counters(s);
        EXPECT_EQ(records::next_record_line(s), c.line);
    }
}

TEST(Records, ANewWorldOrAnOldSaveTakesOverWhatItHasSilently) {
    struct Case {
        const char* what;
        void (*counters)(economy::Stats&);
        std::uint32_t held;
    };
    for (const Case& c : {Case{"a new world", [](economy::Stats&) {}, records::kMarker},
                          Case{"three beaten before the marker",
                               [](economy::Stats& s) { s.coaster_kmh = 70, s.golf_best = 12, s.brass_rings = 9; },
                               records::kMarker | 1u | (1u << kGolf) | (1u << 11)}}) {
        SCOPED_TRACE(c.what);
        economy::Stats s;
        c.counters(s);
        records::RecordNews news;
        records::check_records(s, news);
        EXPECT_EQ(s.records, c.held);
        EXPECT_TRUE(news.stamps.empty());
        EXPECT_TRUE(news.earnings.empty());
        EXPECT_TRUE(news.notices.empty());
    }
}

TEST(Records, RecordsTakenTogetherAreEachStampedPaidAndToldInRowOrder) {
    economy::Stats s;
    records::RecordNews news;
    records::check_records(s, news);
    s.golf_best = 14;
    s.coaster_kmh = 62;
    records::check_records(s, news);
    ASSERT_EQ(news.stamps.size(), 2u);
    EXPECT_EQ(news.stamps[0].text, "ISLAND RECORD! FASTEST ON THE ZOREREDUDA");
    EXPECT_EQ(news.stamps[1].text, "ISLAND RECORD! MINI GOLF");
    EXPECT_EQ(news.stamps[0].color, glm::vec4(1.0f, 0.83f, 0.26f, 1.0f));
    ASSERT_EQ(news.earnings.size(), 2u);
    for (const economy::Earn& e : news.earnings) {
        EXPECT_EQ(e.reason, "AN ISLAND RECORD");
        EXPECT_EQ(e.amount, 50);
        EXPECT_FALSE(e.at);
        EXPECT_FALSE(e.chaos);
    }
    ASSERT_EQ(news.notices.size(), 2u);
    EXPECT_EQ(news.notices[0].text,
              "FASTEST ON THE ZOREREDUDA: you've beaten Captain Kees (61 km/h). Captain Kees has been informed. "
              "Captain Kees is taking it well. Mostly.");
    EXPECT_EQ(news.notices[1].kind, 2);
    EXPECT_EQ(s.records, records::kMarker | 1u | (1u << kGolf));

    // Held stays held: a worse round later takes nothing back and tells nothing again.
    s.golf_best = 40;
    records::RecordNews later;
    records::check_records(s, later);
    EXPECT_TRUE(later.stamps.empty());
    EXPECT_EQ(s.records, records::kMarker | 1u | (1u << kGolf));
}

TEST(Records, TheTwelfthRecordEarnsThePurpleStampAfterItsOwn) {
    economy::Stats s = all_beaten();
    s.brass_rings = 0;
    records::RecordNews news;
    records::check_records(s, news);
    s.brass_rings = 7;
    records::check_records(s, news);
    ASSERT_EQ(news.stamps.size(), 2u);
    EXPECT_EQ(news.stamps[0].text, "ISLAND RECORD! BRASS RINGS");
    EXPECT_EQ(news.stamps[1].text, "EVERY ISLAND RECORD. ISLAND LEGEND.");
    EXPECT_EQ(news.stamps[1].color, glm::vec4(0.7f, 0.48f, 1.0f, 1.0f));
    EXPECT_EQ(news.earnings.size(), 1u);
    EXPECT_EQ(news.notices.size(), 1u);
}

// ---- the board ------------------------------------------------------------------------

// A flat island at `height` with one town, no grid of occupancy.
worldgen::IslandLayout flat_island(float height) {
    worldgen::IslandLayout layout;
    layout.seed = 1337;
    layout.heights.assign(worldgen::island_cells * worldgen::island_cells, height);
    worldgen::Town city;
    city.name = "Dorvelstad";
    city.centre = {100.0f, -40.0f};
    city.angle = 0.3f;
    layout.towns.push_back(city);
    return layout;
}

TEST(RecordsBoard, TheBoardStandsByTheParkFacingItsCentre) {
    const worldgen::IslandLayout layout = flat_island(3.0f);
    const eng::PhysicsWorld physics;
    site_search::Clearance room;
    room.physics = &physics;
    const std::optional<records::BoardPlace> place = records::find_board_place(layout, room);
    ASSERT_TRUE(place);
    const glm::vec2 park = worldgen::park_frame(layout.towns[0]).centre;
    const glm::vec2 at(place->origin.x, place->origin.z);
    EXPECT_FLOAT_EQ(place->origin.y, 3.0f);
    const float d = glm::distance(at, park);
    EXPECT_GE(d, 6.0f);
    EXPECT_LE(d, 20.0f) << "the first try is free on an empty island";
    // The board's own +z, turned by its yaw, looks at the park.
    const glm::vec2 facing(std::sin(place->yaw), std::cos(place->yaw));
    EXPECT_NEAR(glm::dot(facing, glm::normalize(park - at)), 1.0f, 1e-4f);
    EXPECT_EQ(place->origin, records::find_board_place(layout, room)->origin) << "the seed decides";
}

TEST(RecordsBoard, AColliderInTheWayMovesTheBoardAndTheGroundIsLeftOut) {
    const worldgen::IslandLayout layout = flat_island(3.0f);
    eng::PhysicsWorld physics;
    site_search::Clearance room;
    room.physics = &physics;
    const records::BoardPlace free = *records::find_board_place(layout, room);
    // A shed right where the first try stands.
    eng::BodyDesc shed;
    shed.kind = eng::RigidBody::Static;
    shed.collider = eng::Collider::cuboid(3.0f, 6.0f, 3.0f);
    shed.position = free.origin + glm::vec3(0.0f, 2.0f, 0.0f);
    const eng::Entity in_the_way = eng::Entity::from_bits(77);
    physics.add_body(in_the_way, shed);
    const records::BoardPlace moved = *records::find_board_place(layout, room);
    EXPECT_GT(glm::distance(moved.origin, free.origin), 1.0f);

    room.ground = {in_the_way};
    EXPECT_EQ(records::find_board_place(layout, room)->origin, free.origin)
        << "what the ground's own colliders are is not in the way";
}

TEST(RecordsBoard, NoLevelDryGroundLeavesNoBoard) {
    struct Case {
        const char* what;
        worldgen::IslandLayout layout;
    };
    worldgen::IslandLayout no_towns = flat_island(3.0f);
    no_towns.towns.clear();
    for (const Case& c : {Case{"the sea", flat_island(0.2f)}, Case{"no towns", no_towns}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(records::find_board_place(c.layout, site_search::Clearance{}));
    }
}

TEST(RecordsBoard, TheMeshHasPostsBoardBarAndLettering) {
    const meshgen::MeshBuilder m = records::build_board_mesh();
    // Four plain boxes of 24 vertices, then the letters' boxes.
    EXPECT_GT(m.positions.size(), 4u * 24u + 100u);
    EXPECT_EQ(m.positions.size(), m.colours.size());
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : m.positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
    EXPECT_NEAR(lo.x, -2.18f, 1e-4f);
    EXPECT_NEAR(hi.x, 2.18f, 1e-4f);
    EXPECT_NEAR(lo.y, -0.3f, 1e-4f);
    EXPECT_NEAR(hi.y, 3.47f, 1e-4f);
    EXPECT_NEAR(hi.z, 0.08f, 1e-4f);
    // Only the letters stand just proud of the board's face (0.05), on the side of the park.
    std::size_t letters = 0;
    for (const glm::vec3& p : m.positions) letters += p.z > 0.054f && p.z < 0.0625f ? 1 : 0;
    EXPECT_GT(letters, 100u);
}

}  // namespace
