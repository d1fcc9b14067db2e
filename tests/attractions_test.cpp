#include "attractions/attractions.h"

#include <gtest/gtest.h>

#include "support/allocations.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

namespace ui = eng::ui;

struct TestChip {};
struct TestText {};
struct TestSay {
    std::optional<std::string> line;
};

void say_line(eng::Res<TestSay> say, eng::Query<eng::Mut<ui::Node>, eng::With<TestChip>> chips,
              eng::Query<eng::Mut<ui::Text>, eng::With<TestText>> texts) {
    attractions::show_line<TestChip, TestText>(say->line ? std::optional<std::string_view>(*say->line) : std::nullopt,
                                               chips, texts);
}

// The test chip's builder and its line, the chip made with `Room` bytes of room for its line.
template <std::size_t Room>
void add_chip_systems(eng::App& app) {
    app.add_systems(eng::Update,
                    eng::systems<attractions::build_added_ui<TestChip, TestText, 0.32f, 0.93f, 0.64f, Room>, say_line>());
}

struct ChipWorld {
    test::HeadlessApp app;
    // `long_lines`: the chip is made with room for a long line, as the time trials' is.
    explicit ChipWorld(bool long_lines = false) {
        app.insert_resource(TestSay{});
        if (long_lines)
            add_chip_systems<attractions::kLongChipLine>(app);
        else
            add_chip_systems<0>(app);
    }
    eng::World& w() { return app.world(); }
    void say(std::optional<std::string> line) { w().resource_mut<TestSay>()->line = std::move(line); }
    std::size_t chips() { return w().query<eng::Entity, eng::With<TestChip>>().count(); }
};

TEST(AttractionsChip, HiddenAndEmptyOnANewColumnWithTheDarkInkOfItsColour) {
    ChipWorld world;
    world.app.frames(2);
    EXPECT_EQ(world.chips(), 0u);  // no column, no chip
    world.w().spawn(ui::Node{}, hud::HudColumn{});
    world.app.frames(2);
    ASSERT_EQ(world.chips(), 1u);
    for (const ui::Node& n : world.w().query<const ui::Node&, eng::With<TestChip>>())
        EXPECT_EQ(n.display, ui::Display::None);
    for (auto [text, colour] : world.w().query<const ui::Text&, const ui::TextColor&, eng::With<TestText>>()) {
        EXPECT_EQ(text.text, "");
        EXPECT_NEAR(colour.color.g, 0.1488f, 1e-5f);
        EXPECT_NEAR(colour.color.b, 0.1152f, 1e-5f);
    }
}

TEST(AttractionsChip, ASecondColumnGetsItsOwnAndBothAreWrittenAlike) {
    ChipWorld world;
    world.w().spawn(ui::Node{}, hud::HudColumn{});
    world.app.frames(1);
    world.w().spawn(ui::Node{}, hud::HudColumn{});
    world.say("GOLF  hole 1");
    world.app.frames(2);
    EXPECT_EQ(world.chips(), 2u);
    for (const ui::Node& n : world.w().query<const ui::Node&, eng::With<TestChip>>())
        EXPECT_EQ(n.display, ui::Display::Flex);
    std::size_t texts = 0;
    for (const ui::Text& t : world.w().query<const ui::Text&, eng::With<TestText>>()) {
        EXPECT_EQ(t.text, "GOLF  hole 1");
        ++texts;
    }
    EXPECT_EQ(texts, 2u);
}

TEST(AttractionsChip, AnUnchangedLineWritesNothingAndTheDisplayOnlyWhenItFlips) {
    ChipWorld world;
    world.w().spawn(ui::Node{}, hud::HudColumn{});
    world.say("RACE  0:01.2");
    world.app.frames(3);
    eng::Tick quiet = world.w().change_tick();
    world.app.frames(3);
    EXPECT_EQ((world.w().query<eng::Entity, eng::Changed<ui::Text>>(quiet).count()), 0u);
    EXPECT_EQ((world.w().query<eng::Entity, eng::Changed<ui::Node>, eng::With<TestChip>>(quiet).count()), 0u);
    world.say(std::nullopt);
    world.app.frames(2);
    quiet = world.w().change_tick();
    world.app.frames(3);
    EXPECT_EQ((world.w().query<eng::Entity, eng::Changed<ui::Node>, eng::With<TestChip>>(quiet).count()), 0u);
    for (const ui::Node& n : world.w().query<const ui::Node&, eng::With<TestChip>>())
        EXPECT_EQ(n.display, ui::Display::None);
}

TEST(AttractionsChip, ALongLineFirstShownIsLaidOutInTheRoomTheChipCameWith) {
    ChipWorld world(true);
    test::add_ui_on_target(world.app, {1600.0f, 900.0f});
    const eng::Entity column = world.w().spawn(ui::Node{}, hud::HudColumn{});
    world.say("GOLF  hole 1");
    // A long text changing elsewhere first: the UI's measuring lists are shared, and have seen
    // long texts by the time a chip shows one in play.
    const eng::Entity other = world.w().spawn(ui::Node{}, ui::Text{std::string(120, 'w')}, eng::ChildOf{column});
    world.app.frames(2);
    world.w().get_mut<ui::Text>(other)->text.assign(120, 'm');
    world.app.frames(2);
    const std::string line =
        "TIME TRIAL: Sufficient Creek to Factory District 7 Dash  - drive through the gate!  best 1:23.45";
    world.say(line);
    const std::uint64_t before = test::heap_allocations();
    world.app.frames(2);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    std::size_t laid_out = 0;
    for (const ui::ComputedText& t : world.w().query<const ui::ComputedText&, eng::With<TestText>>()) {
        EXPECT_GE(t.layout.glyphs.size(), line.size() - 17) << "a glyph for every letter";
        ++laid_out;
    }
    EXPECT_EQ(laid_out, 1u);
}

TEST(AttractionsGround, ASingleBadSampleRejectsAndTheSpanCoversEverySample) {
    using worldgen::GroundKind;
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, 5.0f);
    const glm::vec2 a = test::cell_position(500, 500), b = test::cell_position(510, 500), far{5000.0f, 0.0f};
    layout.heights[500 * 1025 + 510] = 7.5f;
    const std::uint32_t refused = attractions::kind_bit(GroundKind::Road);
    struct Case {
        const char* what;
        std::function<void(worldgen::IslandLayout&)> spoil;
        bool ok;
    };
    const Case cases[] = {
        {"level grass", [](worldgen::IslandLayout&) {}, true},
        {"a road cell", [](worldgen::IslandLayout& l) { l.ground_kinds[500 * 1025 + 500] = GroundKind::Road; }, false},
        {"sand is fine", [](worldgen::IslandLayout& l) { l.ground_kinds[500 * 1025 + 500] = GroundKind::Sand; }, true},
        {"below 1.5 m", [](worldgen::IslandLayout& l) { l.heights[500 * 1025 + 500] = 1.49f; }, false},
        {"built on", [](worldgen::IslandLayout& l) { l.occupancy.assign(1025 * 1025, 0), l.occupancy[500 * 1025 + 500] = 1; }, false},
        {"a grid narrower than the occupancy reach", [](worldgen::IslandLayout& l) { l.occupancy.assign(10, 0); }, true},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = layout;
        c.spoil(l);
        const std::vector<glm::vec2> points{a, b};
        const attractions::GroundSpan span = attractions::sample_ground(l, points, refused, 1.5f);
        EXPECT_EQ(span.ok, c.ok) << c.what;
        EXPECT_FLOAT_EQ(span.highest, 7.5f) << c.what;
    }
    // Beyond the grid the ground is the edge's; the lowest counts the bad samples too.
    layout.heights[500 * 1025 + 500] = 1.0f;
    const std::vector<glm::vec2> points{a, b, far};
    const attractions::GroundSpan span = attractions::sample_ground(layout, points, refused, 1.5f);
    EXPECT_FALSE(span.ok);
    EXPECT_FLOAT_EQ(span.lowest, 1.0f);
}

TEST(AttractionsRandom, SplitMixDrawsTheKnownSequenceAndUniformsFromTheTopBits) {
    attractions::SplitMix rng{0};
    EXPECT_EQ(rng.next(), 0xE220A8397B1DCDAFull);
    attractions::SplitMix again{0};
    EXPECT_FLOAT_EQ(again.uniform(), static_cast<float>(0xE220A8397B1DCDAFull >> 40) / 16777216.0f);
    for (int i = 0; i < 1000; ++i) {
        const float u = again.uniform();
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
    }
}

}  // namespace
