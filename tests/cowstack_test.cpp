// Cow stacking without the world: where the rig goes, what its ramp reaches, which cows count,
// when a pile is announced and what is a record.
#include "cowstack/cowstack.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bowling/bowling.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "ui_kit/ui_kit.h"

namespace {

using cowstack::CowSample;
using cowstack::CowStack;

worldgen::IslandLayout flat_world(float height) {
    worldgen::IslandLayout l;
    l.heights.assign(worldgen::island_cells * worldgen::island_cells, height);
    l.ground_kinds.assign(worldgen::island_cells * worldgen::island_cells, worldgen::GroundKind::Grass);
    l.occupancy.assign(worldgen::island_cells * worldgen::island_cells, 0);
    return l;
}

std::size_t cell_at(float x, float z) {
    return worldgen::nearest_cell(z, worldgen::island_cells) * worldgen::island_cells +
           worldgen::nearest_cell(x, worldgen::island_cells);
}

const glm::vec2 kField{100.0f, 100.0f};
const glm::vec3 kFarLane{-400.0f, 5.0f, -400.0f};

TEST(CowStackRig, CandidatesInCircleOrder) {
    worldgen::IslandLayout l = flat_world(5.0f);
    int tries = 0;
    std::optional<cowstack::RigSite> site = cowstack::find_rig(l, kField, kFarLane, &tries);
    ASSERT_TRUE(site);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(site->origin, glm::vec3(148.0f, 5.0f, 100.0f));
    EXPECT_EQ(site->out, glm::vec2(1.0f, 0.0f));
    // Sea from 44 m out: the 48, 56 and 64 m circles all fail and the fourth, 40 m, wins.
    for (std::size_t r = 0; r < worldgen::island_cells; ++r)
        for (std::size_t c = 0; c < worldgen::island_cells; ++c) {
            const glm::vec2 p{2.0f * static_cast<float>(c) - 1024.0f, 2.0f * static_cast<float>(r) - 1024.0f};
            if (glm::length(p - kField) > 44.0f) l.heights[r * worldgen::island_cells + c] = -2.0f;
        }
    site = cowstack::find_rig(l, kField, kFarLane, &tries);
    ASSERT_TRUE(site);
    EXPECT_EQ(tries, 73);
    EXPECT_NEAR(glm::length(glm::vec2(site->origin.x, site->origin.z) - kField), 40.0f, 1e-3f);
}

TEST(CowStackRig, TheLaneAndBuiltCellsRefuse) {
    const worldgen::IslandLayout flat = flat_world(5.0f);
    int tries = 0;
    // Exactly 30 m from the bowling lane is too near; a little further is fine.
    EXPECT_NE(cowstack::find_rig(flat, kField, {148.0f, 5.0f, 130.0f}, &tries)->origin.z, 100.0f);
    EXPECT_EQ(cowstack::find_rig(flat, kField, {148.0f, 5.0f, 130.1f}, &tries)->origin.z, 100.0f);
    // A building on the ramp line, the candidate itself open ground.
    worldgen::IslandLayout built = flat;
    built.occupancy[cell_at(148.0f - 12.0f, 100.0f)] = 1;
    EXPECT_FALSE(built.occupancy[cell_at(148.0f, 100.0f)]);
    const glm::vec2 c{148.0f, 100.0f}, ramp{-1.0f, 0.0f};
    EXPECT_FALSE(cowstack::rig_spot_blocked(flat, c, ramp, 5.0f));
    EXPECT_FALSE(cowstack::rig_spot_blocked(built, c, ramp, 5.0f)) << "the test samples only the ends and rings";
    built.occupancy[cell_at(148.0f - 20.1f, 100.0f + 1.5f)] = 1;  // on the ring round the ramp's foot
    EXPECT_TRUE(cowstack::rig_spot_blocked(built, c, ramp, 5.0f));
    worldgen::IslandLayout landing = flat;
    landing.occupancy[cell_at(148.0f - 3.35f, 100.0f)] = 1;
    EXPECT_TRUE(cowstack::rig_spot_blocked(landing, c, ramp, 5.0f));
    // A step of 0.9 m anywhere sampled refuses; the ground kind 4 (road) under the candidate too.
    worldgen::IslandLayout road = flat;
    road.ground_kinds[cell_at(148.0f, 100.0f)] = worldgen::GroundKind::Road;
    EXPECT_NE(cowstack::find_rig(road, kField, kFarLane, &tries)->origin.z, 100.0f);
}

TEST(CowStackRig, TheRampRunsFromTheGroundToTheLanding) {
    const cowstack::RigSite site{{148.0f, 5.0f, 100.0f}, {1.0f, 0.0f}};
    const std::vector<cowstack::RigBox> boxes = cowstack::rig_colliders(site);
    ASSERT_EQ(boxes.size(), 6u);
    const cowstack::RigBox& deck = boxes[5];
    const glm::vec3 high = deck.centre + deck.rotation * glm::vec3(0.0f, deck.half.y, -deck.half.z);
    const glm::vec3 low = deck.centre + deck.rotation * glm::vec3(0.0f, deck.half.y, deck.half.z);
    // Up to the landing's top at 5 m, down to the ground 20 m back towards the field.
    EXPECT_NEAR(high.y, 5.0f + 5.0f, 0.1f);
    EXPECT_NEAR(low.y, 5.0f, 0.1f);
    EXPECT_LT(low.x, high.x);
    EXPECT_NEAR(low.x, 148.0f - 20.1f, 0.2f);
    const cowstack::RigBox& floor = boxes[2];
    EXPECT_NEAR(floor.centre.x, 148.0f - 3.35f, 1e-4f);
    EXPECT_NEAR(floor.centre.y + floor.half.y, 10.0f, 1e-4f);
    // The pole stands at the pad's corner, ten metres tall.
    EXPECT_NEAR(boxes[1].centre.y + boxes[1].half.y, 5.0f + 10.3f, 1e-4f);
    EXPECT_FALSE(cowstack::rig_mesh(site).positions.empty());
}

struct Pile {
    CowStack s;
    economy::Stats stats;
    cowstack::StackOutput out;

    Pile() {
        s.pad = {10.0f, 2.0f, 10.0f};
        s.axis = {1.0f, 0.0f, 0.0f};
    }
    // `frames` frames of 0.1 s with cows at these heights above the pad, lying still.
    void hold(const std::vector<float>& heights, int frames, std::vector<std::string>* stamps = nullptr) {
        std::vector<CowSample> cows;
        for (std::uint32_t i = 0; i < heights.size(); ++i)
            cows.push_back({eng::Entity{i, 0}, s.pad + glm::vec3(0.0f, heights[i], 0.0f), {0, 1, 0}, glm::vec3(0.0f)});
        for (int f = 0; f < frames; ++f) {
            out.clear();
            cowstack::stack_step(s, stats, cows, s.pad, 0.1f, out);
            if (stamps)
                for (const feedback::Stamp& st : out.stamps) stamps->push_back(st.text);
        }
    }
};

TEST(CowStackCount, WhoIsInThePile) {
    const glm::vec3 axis{1.0f, 0.0f, 0.0f};
    struct Case { const char* what; glm::vec3 d; bool in; };
    const glm::vec3 across{-axis.z, 0.0f, axis.x};
    for (const Case& c : {Case{"on the pad", {0.0f, 0.5f, 0.0f}, true}, Case{"2.09 m along", axis * 2.09f, true},
                          Case{"2.1 m along", axis * 2.1f + glm::vec3(0, 1, 0), false},
                          Case{"2.1 m across", across * 2.1f + glm::vec3(0, 1, 0), false},
                          Case{"13.9 m up", {0.0f, 13.9f, 0.0f}, true}, Case{"14 m up", {0.0f, 14.0f, 0.0f}, false},
                          Case{"0.4 m under", {0.0f, -0.4f, 0.0f}, false}})
        EXPECT_EQ(cowstack::in_zone(c.d, axis), c.in) << c.what;
    // A held cow over the pad loses the marker and is not counted; a cow that leaves loses it too.
    Pile p;
    const std::vector<CowSample> cows{
        {eng::Entity{1, 0}, p.s.pad + glm::vec3(0, 3, 0), {0, 1, 0}, std::nullopt, true, true},
        {eng::Entity{2, 0}, p.s.pad + glm::vec3(5, 0, 0), {0, 1, 0}, std::nullopt, true, false},
        {eng::Entity{3, 0}, p.s.pad + glm::vec3(0, 0.2f, 0), {2, 0, 0}, std::nullopt, false, false}};
    cowstack::stack_step(p.s, p.stats, cows, p.s.pad, 0.1f, p.out);
    EXPECT_EQ(p.out.unstack, (std::vector<eng::Entity>{eng::Entity{1, 0}, eng::Entity{2, 0}}));
    EXPECT_EQ(p.out.stack, (std::vector<eng::Entity>{eng::Entity{3, 0}}));
    EXPECT_EQ(p.s.count, 1u);
    EXPECT_NEAR(p.s.height, 0.2f + 0.88f, 1e-5f) << "a cow on its side stands 0.88 m";
    EXPECT_TRUE(p.s.near);
}

TEST(CowStackCount, AnnouncedOnceStillAndHigher) {
    Pile p;
    std::vector<std::string> stamps;
    p.hold({0.0f}, 19, &stamps);
    EXPECT_TRUE(stamps.empty()) << "announced before 2 s of stillness";
    p.hold({0.0f}, 1, &stamps);
    EXPECT_EQ(stamps, (std::vector<std::string>{"1 COW HIGH!  1.6 m  NEW RECORD"}));
    EXPECT_EQ(p.stats.cowstackcm, 160u);
    ASSERT_EQ(p.out.earnings.size(), 1u);
    EXPECT_EQ(p.out.earnings[0].amount, 40);
    // At 3.0 m, then nothing below 3.2 m; a cow falls off and the pile, at 2.1 m, waits for 2.3 m.
    stamps.clear();
    p.stats.cowstackcm = 10000;
    for (const std::vector<float>& pile : std::vector<std::vector<float>>{
             {0.0f, 1.4f}, {0.0f, 1.59f}, {0.0f, 1.61f}, {0.5f}, {0.69f}, {0.71f}})
        p.hold(pile, 25, &stamps);
    EXPECT_EQ(stamps, (std::vector<std::string>{"2 COWS  3.0 m", "2 COWS  3.2 m", "1 COW  2.3 m"}));
    EXPECT_EQ(p.stats.cowstackcows, 2u);
    // An empty pad starts again from nothing.
    p.hold({}, 1);
    EXPECT_EQ(p.s.announced, 0.0f);
    EXPECT_EQ(p.s.count, 0u);
}

TEST(CowStackCount, AWobbleRestartsTheWait) {
    Pile p;
    std::vector<CowSample> cows{{eng::Entity{1, 0}, p.s.pad, {0, 1, 0}, glm::vec3(0.0f)}};
    for (int i = 0; i < 15; ++i) cowstack::stack_step(p.s, p.stats, cows, p.s.pad, 0.1f, p.out);
    cows[0].velocity = glm::vec3(0.36f, 0.0f, 0.0f);
    cowstack::stack_step(p.s, p.stats, cows, p.s.pad, 0.1f, p.out);
    EXPECT_EQ(p.s.still_for, 0.0f);
    cows[0].velocity = glm::vec3(0.35f, 0.0f, 0.0f);  // not faster than 0.35 m/s: still
    for (int i = 0; i < 19; ++i) cowstack::stack_step(p.s, p.stats, cows, p.s.pad, 0.1f, p.out);
    EXPECT_EQ(p.stats.cowstackcm, 0u) << "the wobble did not restart the wait";
    p.out.clear();
    cowstack::stack_step(p.s, p.stats, cows, p.s.pad, 0.1f, p.out);
    EXPECT_EQ(p.stats.cowstackcm, 160u);
    ASSERT_EQ(p.out.earnings.size(), 1u);
    EXPECT_EQ(p.out.earnings[0].amount, 40);
}

TEST(CowStackCount, OnlyHigherIsARecord) {
    struct Case { std::uint32_t best; bool record; };
    for (const Case& c : {Case{0, true}, Case{159, true}, Case{160, false}}) {
        Pile p;
        p.stats.cowstackcm = c.best;
        std::vector<std::string> stamps;
        p.hold({0.0f}, 22, &stamps);
        ASSERT_EQ(stamps.size(), 1u);
        EXPECT_EQ(stamps[0], c.record ? "1 COW HIGH!  1.6 m  NEW RECORD" : "1 COW  1.6 m") << c.best;
        EXPECT_EQ(p.stats.cowstackcm, std::max(c.best, 160u));
    }
}

TEST(CowStackChip, Lines) {
    CowStack s;
    EXPECT_EQ(cowstack::stack_line(s, 260),
              "COW STACKING: carry cows up the ramp (E), let go over the pad   record 2.6 m");
    s.count = 3;
    s.height = 2.64f;
    EXPECT_EQ(cowstack::stack_line(s, 0), "COW STACKING: pile 3 \u00b7 2.6 m   record 0.0 m");
}

TEST(CowStackChip, EveryCharacterOfThePileLineIsInTheUiFont) {
    test::HeadlessApp app;
    app.add_plugins(eng::ui::UiPlugin{}, ui_kit::FullFontPlugin{});
    app.update();
    const std::shared_ptr<const eng::ui::Font> font = app.world().resource<eng::ui::UiFonts>()->default_font;
    ASSERT_TRUE(font);
    CowStack s;
    s.count = 2;
    s.height = 3.1f;
    for (char32_t cp : eng::ui::decode_utf8(cowstack::stack_line(s, 310)))
        EXPECT_TRUE(font->has_glyph(cp)) << "U+" << std::hex << std::uint32_t(cp);
}

// The plugin on a flat island with a cow field, the bowling lane placed or not.
struct RigApp {
    test::HeadlessApp app;
    explicit RigApp(worldgen::IslandLayout layout) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>()
            .init_resource<player::PlayerState>()
            .init_resource<bowling::Bowling>()
            .init_resource<eng::Assets<eng::Mesh>>()
            .init_resource<eng::Assets<eng::StandardMaterial>>();
        worldgen::Place field;
        field.kind = worldgen::PlaceKind::CowField;
        field.position = kField;
        layout.places.push_back(field);
        app.insert_resource(std::move(layout));
        app.add_plugins(cowstack::CowStackPlugin{});
    }
    std::size_t rigs() {
        std::size_t n = 0;
        app.world().query<const eng::Name&>().each([&](const eng::Name& name) { n += name.text == "Cow Stacking"; });
        return n;
    }
};

TEST(CowStackRig, WaitsForTheLaneAndBuildsOnce) {
    eng::LogCapture logs;
    RigApp a(flat_world(5.0f));
    a.app.frames(5);
    EXPECT_FALSE(a.app.world().resource<cowstack::CowStack>()->placed);
    EXPECT_EQ(a.rigs(), 0u);
    EXPECT_FALSE(logs.contains(eng::LogLevel::Info, "[cowstack]"));
    EXPECT_FALSE(logs.contains(eng::LogLevel::Warn, "[cowstack]"));
    a.app.world().resource_mut<bowling::Bowling>()->lane = kFarLane;
    a.app.frames(1);
    EXPECT_EQ(a.rigs(), 1u);
    EXPECT_TRUE(logs.contains(eng::LogLevel::Info, "[cowstack] the pad at [148, 5, 100], the ramp out [1.00, 0.00, 0.00]"));
    EXPECT_EQ(a.app.world().resource<cowstack::CowStack>()->pad, glm::vec3(148.0f, 5.3f, 100.0f));
    a.app.frames(3);
    EXPECT_EQ(a.rigs(), 1u);
    // Nowhere flat by the field: one warning, and no second try however long it waits.
    eng::LogCapture sea_logs;
    RigApp sea(flat_world(-3.0f));
    sea.app.world().resource_mut<bowling::Bowling>()->lane = kFarLane;
    sea.app.frames(4);
    EXPECT_EQ(sea.rigs(), 0u);
    std::size_t warnings = 0;
    for (const eng::LogRecord& r : sea_logs.records()) warnings += r.text.find("[cowstack] no flat spot by the Cow Field") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(sea.app.world().resource<cowstack::CowStack>()->pad, glm::vec3(0.0f));
}

}  // namespace
