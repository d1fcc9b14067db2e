// The volkstuin: where it goes and what refuses a spot, the beds' G key, growth with thirst
// and rain, the lines it says, and the crop models kept in step with the beds.
#include <gtest/gtest.h>

#include <cmath>

#include "economy/economy.h"
#include "garden/garden.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

worldgen::IslandLayout towns(std::size_t count, float height = 5.0f) {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, height);
    l.seed = 1337;
    l.occupancy.assign(l.heights.size(), 0);
    for (std::size_t i = 0; i < count; ++i) {
        worldgen::Town t;
        t.name = "Town " + std::to_string(i);
        t.centre = {300.0f * static_cast<float>(i) - 400.0f, 0.0f};
        t.radius = 50.0f;
        l.towns.push_back(t);
    }
    return l;
}

std::size_t cell_of(const worldgen::IslandLayout& l, glm::vec2 p) {
    return worldgen::nearest_cell(p.y, l.grid_rows) * l.grid_width + worldgen::nearest_cell(p.x, l.grid_width);
}

TEST(GardenSite, TheSameSeedGivesTheSameGardenFacingItsTown) {
    const worldgen::IslandLayout l = towns(1);
    const std::optional<garden::SitePick> a = garden::find_site(l, {}), b = garden::find_site(l, {});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->origin, b->origin);
    EXPECT_EQ(a->facing, b->facing);
    const glm::vec2 to_town = glm::normalize(l.towns[0].centre - glm::vec2(a->origin.x, a->origin.z));
    EXPECT_NEAR(a->facing.x, to_town.x, 1e-5f);
    EXPECT_NEAR(a->facing.z, to_town.y, 1e-5f);
    const float d = glm::length(glm::vec2(a->origin.x, a->origin.z) - l.towns[0].centre);
    EXPECT_GE(d, 0.8f * 50.0f + 5.0f);
    EXPECT_LE(d, 0.8f * 50.0f + 5.0f + 25.0f);
    EXPECT_EQ(garden::entrance_of(a->origin, a->facing), a->origin + 5.6f * a->facing);
    // Bed 2 is the middle of the shed-side row, 1.4 m behind the centre.
    EXPECT_NEAR(glm::length(garden::bed_position(*a, 1) - (a->origin - 1.4f * a->facing)), 0.0f, 1e-4f);
}

TEST(GardenSite, OneBadSampleRefusesASpot) {
    const worldgen::IslandLayout clean = towns(1);
    const garden::SitePick first = *garden::find_site(clean, {});
    const glm::vec3 r{first.facing.z, 0.0f, -first.facing.x};
    // A sample at a corner of the footprint, spoilt in turn by each refusing reading.
    const glm::vec3 corner = first.origin + 6.5f * r + 5.0f * first.facing;
    struct Case {
        const char* why;
        std::function<void(worldgen::IslandLayout&, std::size_t)> spoil;
    };
    const auto kind = [](worldgen::GroundKind k) {
        return [k](worldgen::IslandLayout& l, std::size_t cell) { l.ground_kinds[cell] = k; };
    };
    const std::vector<Case> cases{
        {"occupied", [](worldgen::IslandLayout& l, std::size_t cell) { l.occupancy[cell] = 1; }},
        {"sand", kind(worldgen::GroundKind::Sand)},
        {"road", kind(worldgen::GroundKind::Road)},
        {"town paint", kind(worldgen::GroundKind::TownPaint)},
        {"runway", kind(worldgen::GroundKind::Runway)},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = towns(1);
        c.spoil(l, cell_of(l, {corner.x, corner.z}));
        const std::optional<garden::SitePick> moved = garden::find_site(l, {});
        ASSERT_TRUE(moved) << c.why;
        EXPECT_NE(moved->origin, first.origin) << c.why;
    }
    // Rock and dirt are fine.
    worldgen::IslandLayout rock = towns(1);
    kind(worldgen::GroundKind::Rock)(rock, cell_of(rock, {corner.x, corner.z}));
    EXPECT_EQ(garden::find_site(rock, {})->origin, first.origin);
    // Lowest sample: 0.99 m refuses, 1.0 m does not.
    EXPECT_FALSE(garden::find_site(towns(1, 0.99f), {}));
    EXPECT_TRUE(garden::find_site(towns(1, 1.0f), {}));
    // Spread: 0.71 m refuses the spot, 0.69 m keeps it.
    for (const float rise : {0.69f, 0.71f}) {
        worldgen::IslandLayout l = towns(1);
        const std::size_t c = worldgen::nearest_cell(corner.x, l.grid_width);
        const std::size_t row = worldgen::nearest_cell(corner.z, l.grid_rows);
        for (std::size_t dr = row - 1; dr <= row + 1; ++dr)
            for (std::size_t dc = c - 1; dc <= c + 1; ++dc) l.heights[dr * l.grid_width + dc] += rise;
        const std::optional<garden::SitePick> got = garden::find_site(l, {});
        ASSERT_TRUE(got);
        EXPECT_EQ(got->origin.x == first.origin.x && got->origin.z == first.origin.z, rise < 0.7f) << rise;
    }
    // A taken box refuses every spot.
    EXPECT_FALSE(garden::find_site(clean, [](glm::vec3, glm::vec3, glm::quat) { return false; }));
}

TEST(GardenSite, WithFewerThanFourTownsTheLaterBlocksSearchTheLastTown) {
    // Everything within 200 m of the first of two towns is built on, so the search must
    // fall through to the second town's blocks.
    worldgen::IslandLayout l = towns(2);
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; c < l.grid_width; ++c)
            if (glm::length(test::cell_position(c, r) - l.towns[0].centre) < 200.0f) l.occupancy[r * l.grid_width + c] = 1;
    const std::optional<garden::SitePick> got = garden::find_site(l, {});
    ASSERT_TRUE(got);
    const glm::vec2 o{got->origin.x, got->origin.z};
    EXPECT_LT(glm::length(o - l.towns[1].centre), 0.8f * 50.0f + 5.0f + 25.0f + 0.5f * 149.0f);
}

garden::Bed bed_at(glm::vec3 p) { return garden::Bed{std::nullopt, std::nullopt, eng::Entity::from_bits(3), std::nullopt, p}; }

TEST(GardenBeds, SeedsCostFiveAndTheNearerBedIsTended) {
    economy::Stats s;
    s.money = 4;
    garden::Bed b = bed_at({-12.7f, 5.0f, 3.0f});
    garden::TendOutput out;
    garden::tend_bed(b, s, out);
    EXPECT_FALSE(b.plant);
    EXPECT_EQ(s.money, 4);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, "SEEDS ARE $5. EVEN MYSTERY ONES.");
    s.money = 5;
    garden::tend_bed(b, s, out);
    ASSERT_TRUE(b.plant);
    EXPECT_EQ(s.money, 0);
    EXPECT_EQ(s.garden_planted, 1u);
    EXPECT_EQ(b.plant->stage, 1);
    EXPECT_FALSE(b.plant->thirsty);

    const std::vector<garden::Bed> beds{bed_at({0.0f, 0.0f, 0.0f}), bed_at({2.0f, 0.0f, 0.0f}),
                                        bed_at({-2.0f, 0.0f, 0.0f}), bed_at({0.0f, 0.0f, 2.29f})};
    EXPECT_EQ(garden::nearest_bed(beds, {1.2f, 0.0f, 0.0f}), 1u);
    EXPECT_EQ(garden::nearest_bed(beds, {1.0f, 0.0f, 0.0f}), 0u);  // a tie keeps the earlier bed
    EXPECT_EQ(garden::nearest_bed(beds, {0.0f, 0.0f, 4.5f}), 3u);
    EXPECT_FALSE(garden::nearest_bed(beds, {0.0f, 0.0f, 4.7f}));
    // Reach is measured on the ground: a bed 3 m below still counts.
    EXPECT_EQ(garden::nearest_bed(beds, {-3.5f, 3.0f, 0.0f}), 2u);
}

TEST(GardenBeds, KindsFavourUnharvestedOnesAndEveryKindComesUp) {
    std::array<int, 6> fresh{}, all{};
    for (std::uint64_t seed = 0; seed < 6000; ++seed) {
        fresh[garden::draw_kind(seed * 0x9E3779B97F4A7C15ull, 0b000011u, nullptr)] += 1;
        all[garden::draw_kind(seed * 0x9E3779B97F4A7C15ull, 0b111111u, nullptr)] += 1;
    }
    // Kinds 0 and 1 are only reached by the 40 % uniform draw: 6000 * 0.4 / 6 = 400 each;
    // the four unharvested ones get 900 + 400.
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(fresh[k], 400, 90) << k;
    for (int k = 2; k < 6; ++k) EXPECT_NEAR(fresh[k], 1300, 150) << k;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(all[k], 1000, 130) << k;
}

TEST(GardenBeds, WateringHarvestingAndTheWaitEstimate) {
    economy::Stats s;
    garden::TendOutput out;
    garden::Bed b = bed_at({-12.7f, 5.0f, 3.0f});
    b.plant = garden::Plant{0, 0.5f, 1, false, false};
    garden::tend_bed(b, s, out);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, "STILL GROWING. ABOUT 75 MORE SECONDS. STARING DOESN'T HELP. IT HAS BEEN TRIED.");
    struct Water {
        std::uint8_t kind;
        std::string_view line;
    };
    for (const Water& w : {Water{1, "WATERED. THE TULIPS LOOK VERY DUTCH ABOUT IT."},
                           Water{5, "WATERED. (KADUSHI BARELY NEEDS IT. IT APPRECIATES THE GESTURE.)"},
                           Water{3, "WATERED. IT PERKS UP."}}) {
        out = {};
        b.plant = garden::Plant{w.kind, 0.0f, 2, true, false};
        garden::tend_bed(b, s, out);
        EXPECT_FALSE(b.plant->thirsty);
        EXPECT_EQ(out.notices.at(0).text, w.line);
    }
    out = {};
    b.plant = garden::Plant{4, 0.0f, 4, false, true};
    garden::tend_bed(b, s, out);
    EXPECT_FALSE(b.plant);
    EXPECT_EQ(s.garden_harvests, 1u);
    EXPECT_EQ(s.garden_giants, 1u);
    EXPECT_EQ(s.garden_kinds, 1u << 4);
    ASSERT_EQ(out.earnings.size(), 1u);
    EXPECT_EQ(out.earnings[0].amount, 8 * 30);
    EXPECT_EQ(out.earnings[0].reason, "GIANT VEG");
    EXPECT_EQ(out.notices.at(0).text, "A giant pumpkin. 344 kg. It has its own postcode now.");
    EXPECT_EQ(out.stamps.at(0).text, "A GIANT ONE!");
    EXPECT_EQ(garden::pumpkin_kg(-12.7f), 344u);
    EXPECT_EQ(garden::pumpkin_kg(10.8f), 670u);
}

TEST(GardenGrowth, StagesThirstAndRain) {
    std::vector<garden::Bed> beds{bed_at({0.0f, 0.0f, 0.0f})};
    beds[0].plant = garden::Plant{0, 0.0f, 1, false, false};
    // Tomatoes: three stages of 30 s when watered at once.
    float t = 0.0f;
    while (beds[0].plant->stage < 4 && t < 200.0f) {
        garden::grow(beds, 0.01f, false);
        if (beds[0].plant->thirsty) beds[0].plant->thirsty = false;
        t += 0.01f;
    }
    EXPECT_NEAR(t, 90.0f, 0.05f);
    EXPECT_FALSE(beds[0].plant->thirsty);  // stage 3 to 4 never leaves it thirsty
    // A thirsty plant does not grow while dry.
    beds[0].plant = garden::Plant{0, 0.3f, 2, true, false};
    garden::grow(beds, 5.0f, false);
    EXPECT_EQ(beds[0].plant->progress, 0.3f);
    // Rain waters it and it grows on in the same frame.
    const garden::GrowResult r = garden::grow(beds, 3.0f, true);
    EXPECT_TRUE(r.rain_watered);
    EXPECT_FALSE(beds[0].plant->thirsty);
    EXPECT_NEAR(beds[0].plant->progress, 0.4f, 1e-5f);
    // A stage reached in rain is not thirsty.
    beds[0].plant->progress = 0.99f;
    garden::grow(beds, 1.0f, true);
    EXPECT_EQ(beds[0].plant->stage, 3);
    EXPECT_FALSE(beds[0].plant->thirsty);
}

TEST(GardenGrowth, TheRainLineComesOnceAndRemindersOnlyWhenAway) {
    garden::Garden g;
    g.beds = {bed_at({0.0f, 0.0f, 0.0f}), bed_at({3.0f, 0.0f, 0.0f})};
    g.beds[0].plant = garden::Plant{4, 0.0f, 2, true, false};
    g.beds[1].plant = garden::Plant{1, 0.0f, 2, true, false};
    std::vector<common::Notify> out;
    garden::grow_crops(g, 0.1f, true, false, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "The rain's watered the volkstuin for you. Free water! The best kind.");
    out.clear();
    g.beds[0].plant->thirsty = true;
    garden::grow_crops(g, 0.1f, true, false, out);
    EXPECT_TRUE(out.empty());  // still the same shower
    // Reminder texts.
    struct Case {
        std::vector<garden::Plant> plants;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases{
        {{garden::Plant{4, 0.0f, 2, true, false}, garden::Plant{0, 0.0f, 4, false, false},
          garden::Plant{1, 0.0f, 4, false, false}},
         "The volkstuin: your pumpkin is thirsty, and 2 things are ripe."},
        {{garden::Plant{4, 0.0f, 2, true, false}, garden::Plant{1, 0.0f, 3, true, false}},
         "The volkstuin: your pumpkin (and 1 more) are thirsty."},
        {{garden::Plant{5, 0.0f, 4, false, false}}, "The volkstuin: one thing's ripe."},
        {{garden::Plant{5, 0.0f, 2, false, false}}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<garden::Bed> beds;
        for (const garden::Plant& p : c.plants) {
            beds.push_back(bed_at({}));
            beds.back().plant = p;
        }
        EXPECT_EQ(garden::reminder_line(beds), c.line);
    }
    // News while the player is near clears without a line; away it speaks.
    garden::Garden near;
    near.beds = {bed_at({})};
    near.beds[0].plant = garden::Plant{0, 0.999f, 1, false, false};
    out.clear();
    garden::grow_crops(near, 0.1f, false, false, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(near.news);
    EXPECT_EQ(near.reminder_timer, 45.0f);
    garden::Garden away;
    away.beds = {bed_at({})};
    away.beds[0].plant = garden::Plant{0, 0.999f, 1, false, false};
    garden::grow_crops(away, 0.1f, false, true, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "The volkstuin: your tomatoes is thirsty.");
}

TEST(GardenBeds, HintsSayWhatEachBedNeeds) {
    struct Case {
        std::optional<garden::Plant> plant;
        std::string text;
    };
    for (const Case& c : {Case{std::nullopt, "Empty bed: G to plant mystery seeds ($5)"},
                          Case{garden::Plant{2, 0.0f, 2, true, false}, "A cabbage: thirsty! G to water"},
                          Case{garden::Plant{3, 0.0f, 3, false, true}, "A sunflower: growing (3/4)"},
                          Case{garden::Plant{3, 0.0f, 4, false, true}, "GIANT! A sunflower: ripe! G to harvest"},
                          Case{garden::Plant{0, 0.0f, 4, false, false}, "Tomatoes: ripe! G to harvest"}})
        EXPECT_EQ(garden::bed_hint(c.plant), c.text);
}

TEST(GardenCrops, ModelsFollowKindStageThirstAndRipeGiants) {
    // Stage 1 is the same seedlings for every kind: three for kinds 0 to 2, one for 3 to 5.
    const std::size_t one = garden::build_crop_mesh({3, false, 1, false}).positions.size();
    EXPECT_EQ(garden::build_crop_mesh({0, false, 1, false}).positions.size(), 3 * one);
    for (std::uint8_t k = 3; k < 6; ++k) EXPECT_EQ(garden::build_crop_mesh({k, false, 1, false}).positions.size(), one);
    // A giant looks like any other until ripe.
    EXPECT_EQ(garden::look_of(garden::Plant{3, 0.0f, 3, false, true}), (garden::CropLook{3, false, 3, false}));
    EXPECT_EQ(garden::look_of(garden::Plant{3, 0.0f, 4, false, true}), (garden::CropLook{3, true, 4, false}));
    // Every kind and stage builds something, more as it grows; a ripe giant sunflower is
    // 2.6 times as tall.
    // Every kind shows its fruit, flower or head from stage 3 on.
    const auto count = [](std::uint8_t k, std::uint8_t s) {
        return garden::build_crop_mesh({k, false, s, false}).positions.size();
    };
    for (std::uint8_t k = 0; k < 6; ++k) {
        EXPECT_NE(count(k, 2), count(k, 1)) << int(k);
        EXPECT_GT(count(k, 3), count(k, 2)) << int(k);
        EXPECT_GE(count(k, 4), count(k, 3)) << int(k);
    }
    const auto top = [](const meshgen::MeshBuilder& m) {
        float y = 0.0f;
        for (const glm::vec3& p : m.positions) y = std::max(y, p.y);
        return y;
    };
    const float plain = top(garden::build_crop_mesh({3, false, 4, false}));
    const float giant = top(garden::build_crop_mesh({3, true, 4, false}));
    EXPECT_NEAR(giant / plain, 2.6f, 0.05f);
    // A thirsty plant droops: its leaves rise less.
    EXPECT_LT(top(garden::build_crop_mesh({2, false, 2, true})), top(garden::build_crop_mesh({2, false, 2, false})));
}

// The plugin on a headless app with a hand-made bed: one build per look, none on still frames.
TEST(GardenCrops, SyncBuildsEachLookOnceAndRemovesHarvestedCrops) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
    app.init_resource<economy::Stats>().init_resource<eng::Assets<eng::Mesh>>().add_message<feedback::Stamp>().add_message<economy::Earn>();
    app.insert_resource(player::PlayerState{});
    app.insert_resource(props::PropAssets{});
    app.add_plugins(garden::GardenPlugin{});
    garden::Garden& g = *app.world().resource_mut<garden::Garden>();
    g.placed = true;
    for (int i = 0; i < 2; ++i) {
        const eng::Entity e = app.world().spawn(eng::Transform{}, common::Hint{});
        g.beds.push_back(bed_at({3.0f * static_cast<float>(i), 0.0f, 0.0f}));
        g.beds.back().entity = e;
        g.beds.back().plant = garden::Plant{3, 0.0f, 2, false, false};
    }
    const auto meshes = [&] { return app.world().resource<eng::Assets<eng::Mesh>>()->len(); };
    const auto crops = [&] { return app.world().query<const eng::Name&>().count(); };
    const std::size_t before = meshes();
    app.frames(1);
    EXPECT_EQ(meshes(), before + 1);  // two beds, one look
    EXPECT_EQ(crops(), 2u);
    app.frames(3);
    EXPECT_EQ(meshes(), before + 1);
    garden::Garden& now = *app.world().resource_mut<garden::Garden>();
    now.beds[0].plant->thirsty = true;
    app.frames(1);
    EXPECT_EQ(meshes(), before + 2);
    now.beds[0].plant->thirsty = false;
    app.frames(1);
    EXPECT_EQ(meshes(), before + 2);  // the upright look is cached
    app.world().resource_mut<garden::Garden>()->beds[1].plant.reset();
    app.frames(1);
    EXPECT_EQ(crops(), 1u);
    // The bed's prompt follows its plant.
    const common::Hint* hint = app.world().get<common::Hint>(now.beds[1].entity);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text, "Empty bed: G to plant mystery seeds ($5)");
}

}  // namespace
