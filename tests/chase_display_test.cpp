// The police chip: its star picture, the note under the stars, and what the display writes
// (and leaves alone) frame by frame in a small world.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "chase/display.h"
#include "support/app.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

std::uint8_t grey_at(const eng::Image& image, std::uint32_t row, std::uint32_t column) {
    return image.data[(std::size_t(row) * image.width + column) * 4];
}
std::uint8_t alpha_at(const eng::Image& image, std::uint32_t row, std::uint32_t column) {
    return image.data[(std::size_t(row) * image.width + column) * 4 + 3];
}

}  // namespace

TEST(ChaseDisplay, TheStarPictureIsAWhiteStarWithADarkRimPointingUp) {
    const eng::Image star = chase::draw_wanted_star();
    ASSERT_EQ(star.width, 48u);
    ASSERT_EQ(star.height, 48u);
    EXPECT_EQ(star.format, eng::ImageFormat::Rgba8UnormSrgb);
    ASSERT_EQ(star.data.size(), 48u * 48u * 4u);

    // White and opaque in the middle, clear in the corners.
    EXPECT_EQ(grey_at(star, 24, 24), 255);
    EXPECT_EQ(alpha_at(star, 24, 24), 255);
    for (std::uint32_t row : {0u, 47u})
        for (std::uint32_t column : {0u, 47u}) EXPECT_EQ(alpha_at(star, row, column), 0);

    // Down the middle column: clear above the top point, the dark rim, the white inside, and
    // clear again below the bottom notch (at y = −0.4, row 33.6).
    EXPECT_EQ(alpha_at(star, 0, 24), 0);
    EXPECT_EQ(grey_at(star, 5, 24), 56);
    EXPECT_EQ(alpha_at(star, 5, 24), 255);
    EXPECT_EQ(grey_at(star, 16, 24), 255);
    EXPECT_EQ(alpha_at(star, 36, 24), 0);

    // Symmetric about the vertical axis, every grey between the rim's 56 and white, and
    // about the star's area covered: ten triangles of 0.96 and 0.4 at 36°, in a 2 × 2 square.
    double cover = 0.0;
    for (std::uint32_t row = 0; row < 48; ++row)
        for (std::uint32_t column = 0; column < 48; ++column) {
            // Within a step of rounding: the corners' sines are not exact.
            EXPECT_NEAR(alpha_at(star, row, column), alpha_at(star, row, 47 - column), 1) << row << "," << column;
            EXPECT_NEAR(grey_at(star, row, column), grey_at(star, row, 47 - column), 1) << row << "," << column;
            if (alpha_at(star, row, column) > 0) {
                EXPECT_GE(grey_at(star, row, column), 56);
            }
            cover += alpha_at(star, row, column) / 255.0;
        }
    const double area = 10 * 0.5 * 0.96 * 0.4 * std::sin(36.0 * 3.14159265358979 / 180.0);
    EXPECT_NEAR(cover, 48.0 * 48.0 * area / 4.0, 20.0);
}

TEST(ChaseDisplay, TheNoteTellsTheChaseInOrderOfWhatMatters) {
    struct Case {
        const char* what;
        chase::Wanted wanted;
        std::string expect;
    };
    auto w = [](auto&& set) {
        chase::Wanted x;
        x.stars = 2.0f;
        set(x);
        return x;
    };
    const Case cases[] = {
        {"the timer alone", w([](chase::Wanted& x) { x.chase_time = 5.0f; }), "0:05"},
        {"a minute on: the give-up key", w([](chase::Wanted& x) { x.chase_time = 65.4f; }), "1:05  HOLD I: GIVE UP"},
        {"an hour", w([](chase::Wanted& x) { x.chase_time = 3600.0f; }), "60:00  HOLD I: GIVE UP"},
        {"a negative time", w([](chase::Wanted& x) { x.chase_time = -5.0f; }), "0:00"},
        {"no time at all", w([](chase::Wanted& x) { x.chase_time = std::numeric_limits<float>::quiet_NaN(); }),
         "0:00"},
        {"the helicopter sees", w([](chase::Wanted& x) { x.chase_time = 65.4f, x.heli = 1; }), "HELI SEES YOU  1:05"},
        {"the helicopter looks", w([](chase::Wanted& x) { x.chase_time = 3.0f, x.heli = 2; }), "HELI LOOKING  0:03"},
        {"searching", w([](chase::Wanted& x) { x.chase_time = 12.0f, x.unseen = 1.0f; }), "SEARCHING...  0:12"},
        {"searching with the helicopter up",
         w([](chase::Wanted& x) { x.chase_time = 12.0f, x.unseen = 1.0f, x.heli = 2; }), "HELI LOOKING  0:12"},
        {"hidden", w([](chase::Wanted& x) { x.chase_time = 12.0f, x.hidden_by = "UNDER WATER"; }),
         "UNDER WATER  0:12"},
        {"hidden, on air, the helicopter sees",
         w([](chase::Wanted& x) { x.chase_time = 65.4f, x.hidden_by = "UNDER COVER", x.on_air = true, x.heli = 1; }),
         "ON AIR  UNDER COVER  HELI SEES YOU  1:05"},
        {"on air", w([](chase::Wanted& x) { x.chase_time = 30.0f, x.on_air = true, x.unseen = 1.0f; }),
         "ON AIR  0:30"},
        {"held", w([](chase::Wanted& x) { x.chase_time = 30.0f, x.held = true, x.arrest = 1.0f; }), "BUSTED IN 1.0"},
        {"held, meter full", w([](chase::Wanted& x) { x.held = true, x.arrest = 2.9f; }), "BUSTED IN 0.0"},
        {"held, meter barely up", w([](chase::Wanted& x) { x.chase_time = 30.0f, x.held = true, x.arrest = 0.2f; }),
         "0:30"},
        {"the meter up but nobody holding", w([](chase::Wanted& x) { x.chase_time = 30.0f, x.arrest = 1.0f; }),
         "0:30"},
        {"giving up beats all",
         w([](chase::Wanted& x) { x.give_up_hold = 0.1f, x.held = true, x.arrest = 1.0f, x.on_air = true; }),
         "GIVING UP..."},
    };
    std::string note;
    for (const Case& c : cases) {
        chase::write_wanted_note(c.wanted, note);
        EXPECT_EQ(note, c.expect) << c.what;
    }

    // Minutes past what 32 bits hold saturate.
    chase::Wanted huge;
    huge.chase_time = 3e11f;
    chase::write_wanted_note(huge, note);
    EXPECT_EQ(note.rfind("4294967295:", 0), 0u) << note;
}

namespace {

// A HUD column and a minimap in a small world, with the display's three systems in their order.
struct ChipWorld {
    test::HeadlessApp app;
    eng::Entity column, map;

    explicit ChipWorld(eng::Duration frame = test::kFrame) : app(frame) {
        app.init_resource<eng::Assets<eng::Image>>();
        app.init_resource<chase::Wanted>();
        app.add_systems(eng::Update,
                        eng::systems<chase::build_wanted_hud, chase::update_wanted_hud, chase::update_map_search_zone>()
                            .chain());
        column = app.world().spawn(ui::Node{}, hud::HudColumn{});
        map = app.world().spawn(ui::Node{}, hud::Minimap{});
    }
    chase::Wanted& wanted() { return *app.world().resource_mut<chase::Wanted>(); }

    template <typename T>
    std::vector<eng::Entity> all() {
        std::vector<eng::Entity> out;
        app.world().query<eng::Entity, eng::With<T>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    }
    eng::Entity star(std::uint8_t index) {
        eng::Entity found{};
        app.world().query<eng::Entity, const chase::WantedStar&>().each([&](eng::Entity e, const chase::WantedStar& s) {
            if (s.index == index) found = e;
        });
        return found;
    }
    eng::Entity chip() { return all<chase::WantedChip>().at(0); }
    eng::Entity note() { return all<chase::WantedNote>().at(0); }
};

}  // namespace

TEST(ChaseDisplay, AColumnGetsOneChipAndAMapOneOverlayOnce) {
    ChipWorld world;
    world.app.frames(3);
    eng::World& w = world.app.world();
    ASSERT_EQ(world.all<chase::WantedChip>().size(), 1u);
    ASSERT_EQ(world.all<chase::WantedNote>().size(), 1u);
    ASSERT_EQ(world.all<chase::SearchZone>().size(), 1u);
    EXPECT_EQ(w.get<eng::ChildOf>(world.chip())->parent, world.column);

    // Label, stars 0 to 4 from the left, then the note: all children of the chip in order.
    const eng::Children* children = w.get<eng::Children>(world.chip());
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->list.size(), 7u);
    EXPECT_EQ(w.get<ui::Text>(children->list[0])->text, "POLICE");
    for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(w.get<chase::WantedStar>(children->list[1 + i])->index, i);
    EXPECT_TRUE(w.has<chase::WantedNote>(children->list[6]));

    // The zone first, then dots 0 to 11, the dots drawn above it.
    const eng::Children* marks = w.get<eng::Children>(world.map);
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->list.size(), 13u);
    EXPECT_TRUE(w.has<chase::SearchZone>(marks->list[0]));
    EXPECT_EQ(w.get<ui::GlobalZIndex>(marks->list[0])->value, 4);
    for (std::uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(w.get<chase::PoliceDot>(marks->list[1 + i])->index, i);
        EXPECT_EQ(w.get<ui::GlobalZIndex>(marks->list[1 + i])->value, 5);
    }

    // Every star shows the same picture, made once; a column added again gets a chip of its
    // own with that picture.
    const ui::UiImageId picture = w.get<ui::ImageNode>(world.star(0))->image;
    EXPECT_NE(picture, 0u);
    EXPECT_EQ(w.resource<eng::Assets<eng::Image>>()->len(), 1u);
    const eng::Entity again = w.spawn(ui::Node{}, hud::HudColumn{});
    world.app.frames(1);
    ASSERT_EQ(world.all<chase::WantedChip>().size(), 2u);
    EXPECT_EQ(w.get<eng::ChildOf>(world.all<chase::WantedChip>().at(1))->parent, again);
    EXPECT_EQ(w.resource<eng::Assets<eng::Image>>()->len(), 1u);
    w.query<const ui::ImageNode&, eng::With<chase::WantedStar>>().each(
        [&](const ui::ImageNode& image) { EXPECT_EQ(image.image, picture); });
}

TEST(ChaseDisplay, StarsLightWithTheLevelAndTheChipHidesAtZero) {
    ChipWorld world;
    eng::World& w = world.app.world();
    world.wanted().stars = 5.99f;
    world.wanted().chase_time = 20.0f;
    world.app.frames(2);
    EXPECT_EQ(w.get<ui::Node>(world.chip())->display, ui::Display::Flex);
    for (std::uint8_t i = 0; i < 5; ++i)
        EXPECT_EQ(w.get<ui::ImageNode>(world.star(i))->color, glm::vec4(1.0f, 0.83f, 0.26f, 1.0f)) << int(i);
    EXPECT_EQ(w.get<ui::Text>(world.note())->text, "0:20");

    world.wanted().stars = 2.5f;
    world.app.frames(1);
    for (std::uint8_t i = 0; i < 5; ++i) {
        const glm::vec4 expect = i < 2 ? glm::vec4(1.0f, 0.83f, 0.26f, 1.0f) : glm::vec4(1.0f, 1.0f, 1.0f, 0.16f);
        EXPECT_EQ(w.get<ui::ImageNode>(world.star(i))->color, expect) << int(i);
    }
    EXPECT_EQ(w.get<ui::UiTransform>(world.star(3))->scale, glm::vec2(1.0f));

    // At 0.99 the chip hides, and its stars and note keep what they showed.
    world.wanted().stars = 0.99f;
    world.wanted().chase_time = 40.0f;
    world.app.frames(1);
    EXPECT_EQ(w.get<ui::Node>(world.chip())->display, ui::Display::None);
    EXPECT_EQ(w.get<ui::ImageNode>(world.star(0))->color, glm::vec4(1.0f, 0.83f, 0.26f, 1.0f));
    EXPECT_EQ(w.get<ui::Text>(world.note())->text, "0:20");
}

TEST(ChaseDisplay, LitStarsSwellLeftToRightAndDimWhileThePoliceSearch) {
    // Whole seconds a frame: at t = 1 s, sin(4t) < 0 (dim); at t = 2 s it is above 0.
    ChipWorld world{1000ms};
    eng::World& w = world.app.world();
    world.wanted().stars = 3.2f;
    world.wanted().unseen = 1.0f;
    world.app.frames(1);
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(w.get<ui::ImageNode>(world.star(i))->color.a, 0.35f) << int(i);
        const float swell = 1.0f + 0.14f * std::max(std::sin(6.0f - 0.7f * float(i)), 0.0f);
        EXPECT_NEAR(w.get<ui::UiTransform>(world.star(i))->scale.x, swell, 1e-5f) << int(i);
    }
    EXPECT_FLOAT_EQ(w.get<ui::ImageNode>(world.star(3))->color.a, 0.16f);
    world.app.frames(1);
    EXPECT_FLOAT_EQ(w.get<ui::ImageNode>(world.star(0))->color.a, 1.0f);
    // In sight, never dim.
    world.wanted().unseen = 0.0f;
    world.app.frames(1);
    EXPECT_FLOAT_EQ(w.get<ui::ImageNode>(world.star(0))->color.a, 1.0f);
}

TEST(ChaseDisplay, NothingUnchangedIsWrittenAgain) {
    ChipWorld world;
    eng::World& w = world.app.world();
    world.wanted().stars = 2.0f;
    world.wanted().chase_time = 20.0f;
    world.app.frames(3);
    const eng::Tick quiet = w.change_tick();
    world.app.frames(5);
    EXPECT_EQ((w.query<eng::Entity, eng::Changed<ui::Node>, eng::With<chase::WantedChip>>(quiet).count()), 0u);
    EXPECT_EQ((w.query<eng::Entity, eng::Changed<ui::ImageNode>>(quiet).count()), 0u);
    EXPECT_EQ((w.query<eng::Entity, eng::Changed<ui::Text>>(quiet).count()), 0u);

    // A new second is one write of the note.
    world.wanted().chase_time = 21.0f;
    const eng::Tick before = w.change_tick();
    world.app.frames(1);
    EXPECT_EQ((w.query<eng::Entity, eng::Changed<ui::Text>>(before).count()), 1u);
    EXPECT_EQ(w.get<ui::Text>(world.note())->text, "0:21");
}
