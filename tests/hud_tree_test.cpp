#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/dots.h"
#include "hud/hud.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

worldgen::Town named_town(std::string name, float x, float z) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = {x, z};
    return t;
}

// The tree built once into a world of its own.
struct Tree {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    eng::Entity root = world.spawn(ui::Node{}, hud::HudRoot{});

    Tree() {
        worldgen::IslandLayout layout;
        layout.towns = {named_town("Dorvelton", 0.0f, 0.0f), named_town("Port Fizz", 300.0f, -600.0f)};
        worldgen::Islet islet;
        islet.centre = {800.0f, 700.0f};
        islet.kind = worldgen::IsletKind::Dunes;
        layout.islets = {islet};
        hud::build_hud_tree(commands, root, {7, 8}, layout);
        queue.apply(world);
    }

    std::vector<eng::Entity> children(eng::Entity e) {
        const eng::Children* c = world.get<eng::Children>(e);
        return c ? c->list : std::vector<eng::Entity>{};
    }
    // `e` and everything under it, in creation order depth first.
    std::vector<eng::Entity> subtree(eng::Entity e) {
        std::vector<eng::Entity> out{e};
        for (eng::Entity c : children(e)) {
            const std::vector<eng::Entity> below = subtree(c);
            out.insert(out.end(), below.begin(), below.end());
        }
        return out;
    }
    template <typename T>
    std::vector<eng::Entity> with(eng::Entity under) {
        std::vector<eng::Entity> out;
        for (eng::Entity e : subtree(under))
            if (world.get<T>(e)) out.push_back(e);
        return out;
    }
    template <typename T>
    std::vector<eng::Entity> with() {
        return with<T>(root);
    }
    template <typename T>
    std::string text_of() {
        const std::vector<eng::Entity> found = with<T>();
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? "?" : world.get<ui::Text>(found[0])->text;
    }
    bool invisible(eng::Entity e) {
        const eng::Visibility* v = world.get<eng::Visibility>(e);
        return v && v->mode == eng::Visibility::Hidden;
    }
    bool hidden(eng::Entity e) { return world.get<ui::Node>(e)->display == ui::Display::None; }
};

float degrees(float radians) { return radians * 180.0f / std::numbers::pi_v<float>; }

}  // namespace

TEST(HudTree, TheRootHoldsItsTwentyChildrenInOrder) {
    Tree t;
    const std::vector<eng::Entity> kids = t.children(t.root);
    ASSERT_EQ(kids.size(), 20u);
    auto has = [&](std::size_t i, auto marker) { return t.world.get<decltype(marker)>(kids[i]) != nullptr; };
    EXPECT_TRUE(has(0, hud::HudColumn{}));
    EXPECT_EQ(t.with<hud::TopLeftClock>(kids[1]).size(), 1u);  // the clock holder
    EXPECT_EQ(t.with<hud::TaskSlot>(kids[2]).size(), 4u);     // the task column
    EXPECT_TRUE(has(3, hud::Compass{}));
    EXPECT_TRUE(has(4, hud::Banner{}));
    EXPECT_TRUE(has(5, hud::Warning{}));
    EXPECT_EQ(t.with<hud::ComboPanel>(kids[6]).size(), 1u);  // the combo row
    EXPECT_TRUE(has(7, hud::PopupLayer{}));
    EXPECT_TRUE(has(8, hud::Crosshair{}));
    EXPECT_TRUE(has(9, hud::AimHint{}));
    EXPECT_TRUE(has(10, hud::LogPanel{}));
    EXPECT_TRUE(has(11, hud::HelpPanel{}));
    EXPECT_TRUE(has(12, hud::HelpText{}));
    EXPECT_TRUE(has(13, hud::Hotbar{}));
    EXPECT_TRUE(has(14, hud::VehiclePanel{}));
    EXPECT_TRUE(has(15, hud::MinimapFrame{}));
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(has(16 + i, hud::Marker{})) << i;
        EXPECT_EQ(t.world.get<hud::Marker>(kids[16 + i])->index, i);
        EXPECT_TRUE(t.invisible(kids[16 + i]));
    }
    EXPECT_TRUE(t.children(kids[7]).empty());  // popups come later
}

TEST(HudTree, InitialTextsAndWhatStartsOutOfSight) {
    Tree t;
    EXPECT_EQ(t.text_of<hud::TopLeftMoney>(), "0");
    EXPECT_EQ(t.text_of<hud::TopLeftRank>(), "Unemployed Tree Puncher");
    EXPECT_EQ(t.text_of<hud::TopLeftNext>(), "next: ...");
    EXPECT_EQ(t.text_of<hud::TopLeftClock>(), "");
    EXPECT_EQ(t.text_of<hud::TrafficLabel>(), "");
    EXPECT_EQ(t.text_of<hud::TaskMore>(), "");
    EXPECT_EQ(t.text_of<hud::ComboTier>(), "NICE COMBO");
    EXPECT_EQ(t.text_of<hud::ComboMult>(), "x1.00");
    EXPECT_EQ(t.text_of<hud::VehSpeed>(), "0");
    EXPECT_EQ(t.text_of<hud::HotbarInfo>(), "");
    for (eng::Entity e : t.with<hud::TaskTitle>()) EXPECT_EQ(t.world.get<ui::Text>(e)->text, "");

    const std::vector<eng::Entity> chips = t.with<hud::ResChip>();
    ASSERT_EQ(chips.size(), 5u);
    const char* names[] = {"Wood", "Stone", "Iron", "Gold", "Alien Goo"};
    for (std::size_t i = 0; i < chips.size(); ++i) {
        EXPECT_EQ(t.world.get<hud::ResChip>(chips[i])->index, i);
        EXPECT_TRUE(t.hidden(chips[i])) << i;
        const std::vector<eng::Entity> label = t.with<hud::ResChipText>(chips[i]);
        ASSERT_EQ(label.size(), 1u);
        EXPECT_EQ(t.world.get<ui::Text>(label[0])->text, names[i]);
        EXPECT_EQ(t.world.get<hud::ResChipText>(label[0])->index, i);
    }
    // Invisible panels keep their place; hidden ones take none.
    for (eng::Entity e : {t.with<hud::Banner>()[0], t.with<hud::Warning>()[0], t.with<hud::ComboPanel>()[0],
                          t.with<hud::AimHint>()[0], t.with<hud::LogPanel>()[0], t.with<hud::VehiclePanel>()[0]})
        EXPECT_TRUE(t.invisible(e));
    EXPECT_TRUE(t.hidden(t.with<hud::HelpPanel>()[0]));
    EXPECT_TRUE(t.hidden(t.with<hud::MapHint>()[0]));
    for (eng::Entity e : t.with<hud::CompassMark>()) EXPECT_TRUE(t.hidden(e));
    for (eng::Entity e : t.with<hud::DockDot>()) EXPECT_TRUE(t.hidden(e));
    // The route's dots are one mesh, hidden with none placed yet.
    ASSERT_EQ(t.with<hud::RouteDot>().size(), 1u);
    EXPECT_TRUE(t.invisible(t.with<hud::RouteDot>()[0]));
    EXPECT_TRUE(t.world.get<ui::DotMesh>(t.with<hud::RouteDot>()[0])->points.empty());
    EXPECT_FALSE(t.invisible(t.with<hud::HelpText>()[0]));
    // Every meter starts empty.
    for (eng::Entity e : t.subtree(t.root))
        if (t.world.get<hud::TopLeftXpFill>(e) || t.world.get<hud::TaskFill>(e) || t.world.get<hud::VehBar>(e) ||
            t.world.get<hud::ComboFill>(e)) {
            EXPECT_EQ(t.world.get<ui::Node>(e)->width, ui::Val::percent(0.0f));
        }
}

TEST(HudTree, FourTaskCardsWithMatchingIndices) {
    Tree t;
    const std::vector<eng::Entity> cards = t.with<hud::TaskSlot>();
    ASSERT_EQ(cards.size(), 4u);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(t.world.get<hud::TaskSlot>(cards[i])->index, i);
        EXPECT_NE(t.world.get<ui::Button>(cards[i]), nullptr);
        const auto one = [&](auto marker) {
            const std::vector<eng::Entity> found = t.with<decltype(marker)>(cards[i]);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(t.world.get<decltype(marker)>(found[0])->index, i);
        };
        one(hud::TaskTitle{});
        one(hud::TaskDesc{});
        one(hud::TaskReward{});
        one(hud::TaskFill{});
    }
}

TEST(HudTree, TenShortcutKeysWithTheirDots) {
    Tree t;
    const std::vector<eng::Entity> keys = t.with<hud::DockKey>();
    ASSERT_EQ(keys.size(), 10u);
    const std::uint8_t actions[] = {7, 0, 9, 1, 2, 3, 4, 8, 5, 6};
    const char* labels[] = {"M", "O", "Q", "L", "Tab", "B", "J", "Y", "Esc", "F1"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(t.world.get<hud::DockKey>(keys[i])->action, actions[i]);
        const std::vector<eng::Entity> dots = t.with<hud::DockDot>(keys[i]);
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(t.world.get<hud::DockDot>(dots[0])->action, actions[i]);
        EXPECT_EQ(t.world.get<ui::Text>(t.with<ui::Text>(keys[i])[0])->text, labels[i]);
    }
}

TEST(HudTree, NineHotbarSlotsNumberedByTheirItems) {
    Tree t;
    const std::vector<eng::Entity> slots = t.with<hud::HotbarSlot>();
    ASSERT_EQ(slots.size(), 9u);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(t.world.get<hud::HotbarSlot>(slots[i])->index, i);
        const std::vector<eng::Entity> texts = t.with<ui::Text>(slots[i]);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(t.world.get<ui::Text>(texts[0])->text, std::to_string(i + 1));
        // The icon holder sits in the slot's corner and lets clicks through.
        const eng::Entity holder = t.children(slots[i]).back();
        EXPECT_EQ(t.world.get<ui::Node>(holder)->position_type, ui::PositionType::Absolute);
        EXPECT_EQ(t.world.get<ui::Node>(holder)->right, ui::Val::px(6.0f));
        EXPECT_EQ(t.children(holder).size(), 1u);
        EXPECT_EQ(t.children(t.children(holder)[0]).size(), i == 6 ? 1u : 0u);  // only the cow has a patch
    }
}

TEST(HudTree, TheDialsLastThreeTicksAreRedFromEightySixDegrees) {
    Tree t;
    const eng::Entity needle = t.with<hud::DialNeedle>()[0];
    EXPECT_FLOAT_EQ(t.world.get<hud::DialNeedle>(needle)->degrees, -130.0f);
    const eng::Entity dial = t.world.get<eng::ChildOf>(needle)->parent;
    std::vector<float> red, white;
    for (eng::Entity holder : t.children(dial)) {
        const std::vector<eng::Entity> marks = t.children(holder);
        if (marks.size() != 1 || holder == needle) continue;
        const glm::vec4 c = t.world.get<ui::BackgroundColor>(marks[0])->color;
        (c.g < 0.5f ? red : white).push_back(degrees(t.world.get<ui::UiTransform>(holder)->rotation));
    }
    ASSERT_EQ(white.size(), 10u);
    ASSERT_EQ(red.size(), 3u);
    EXPECT_NEAR(white.front(), -130.0f, 0.01f);
    EXPECT_NEAR(white.back(), 65.0f, 0.01f);
    EXPECT_NEAR(red.front(), 86.67f, 0.01f);
    EXPECT_NEAR(red.back(), 130.0f, 0.01f);
}

// Six lines, each its heading in a column of one width and the rest beside it, so that a
// line's wrapped rest lines up under its own start rather than under the heading.
TEST(HudTree, TheKeyHelpIsSixHeadedLines) {
    Tree t;
    const std::vector<eng::Entity> rows = t.children(t.with<hud::HelpPanel>()[0]);
    ASSERT_EQ(rows.size(), 6u);
    const char* headings[] = {"ON FOOT:", "DRIVING:", "WASHING MACHINE:", "ALSO:", "MENUS:", "CONTROLLER:"};
    std::size_t bytes = 0;
    std::string last;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<eng::Entity> parts = t.children(rows[i]);
        ASSERT_EQ(parts.size(), 2u) << i;
        const std::string& heading = t.world.get<ui::Text>(parts[0])->text;
        const std::string& rest = t.world.get<ui::Text>(parts[1])->text;
        EXPECT_EQ(heading, headings[i]);
        EXPECT_EQ(t.world.get<ui::Node>(parts[0])->width, t.world.get<ui::Node>(t.children(rows[0])[0])->width);
        EXPECT_EQ(t.world.get<ui::Node>(parts[0])->flex_shrink, 0.0f) << heading;
        EXPECT_FALSE(rest.starts_with(' ')) << heading;
        bytes += heading.size() + 1 + rest.size();
        last = rest;
    }
    // The six lines as one text with a line break and 13 blanks between them: 823 bytes.
    EXPECT_EQ(bytes + 5 * 14, 823u);
    EXPECT_TRUE(last.ends_with("Back map"));
}

TEST(HudTree, OnlyNorthIsRedOnTheCompass) {
    Tree t;
    const std::vector<eng::Entity> headings = t.with<hud::CompassHeading>();
    ASSERT_EQ(headings.size(), 8u);
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const glm::vec4 c = t.world.get<ui::TextColor>(headings[i])->color;
        EXPECT_EQ(c.g < 0.5f, i == 0) << i;
        EXPECT_FLOAT_EQ(t.world.get<ui::TextFont>(headings[i])->size, i % 2 == 0 ? 15.0f : 11.0f);
    }
}

TEST(HudTree, MeterShineFollowsTheTrackWidth) {
    EXPECT_NEAR(hud::shine_phase(236.0f), 0.32f, 1e-3f);
    EXPECT_NEAR(hud::shine_phase(160.0f), 0.2f, 1e-3f);
    Tree t;
    const eng::Entity xp = t.with<hud::TopLeftXpFill>()[0];
    const std::vector<eng::Entity> shine = t.with<ui_kit::Shine>(xp);
    ASSERT_EQ(shine.size(), 1u);
    EXPECT_NEAR(t.world.get<ui_kit::Shine>(shine[0])->phase, 0.32f, 1e-3f);
    // Light on top, the meter's colour below.
    const ui::BackgroundGradient& g = *t.world.get<ui::BackgroundGradient>(xp);
    ASSERT_EQ(g.gradients.size(), 1u);
    ASSERT_EQ(g.gradients[0].stops.size(), 2u);
    EXPECT_GT(g.gradients[0].stops[0].color.b, g.gradients[0].stops[1].color.b);
    // Near white turns white.
    EXPECT_EQ(hud::meter_light({0.8f, 0.75f, 0.9f, 0.5f}), glm::vec4(1.0f));
    EXPECT_EQ(hud::meter_light({0.1f, 0.5f, 0.9f, 0.5f}), glm::vec4(0.35f, 0.75f, 1.0f, 1.0f));
}

TEST(HudTree, MapLabelsCarryTheirPointsAndIsletsStartHidden) {
    Tree t;
    const std::vector<eng::Entity> pins = t.with<hud::MapPin>();
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(t.world.get<ui::Text>(pins[0])->text, "Dorvelton");
    EXPECT_FLOAT_EQ(t.world.get<ui::Node>(pins[0])->left.value, 50.0f);
    EXPECT_FALSE(t.invisible(pins[0]));
    EXPECT_EQ(t.world.get<ui::Text>(pins[2])->text, "Suspiciously Dorvel Dunes");
    EXPECT_NE(t.world.get<hud::MapIsletLabel>(pins[2]), nullptr);
    EXPECT_TRUE(t.invisible(pins[2]));
    EXPECT_FLOAT_EQ(t.world.get<hud::MapPin>(pins[2])->x, 800.0f);
    // The hint draws over the map that comes after it.
    EXPECT_EQ(t.world.get<ui::GlobalZIndex>(t.with<hud::MapHint>()[0])->value, 6);
    EXPECT_EQ(t.world.get<ui::ImageNode>(t.with<hud::Minimap>()[0])->image, 7u);
    EXPECT_EQ(t.world.get<ui::ImageNode>(t.with<hud::MapPlayer>()[0])->image, 8u);
}

// A shadow that lies a stroke away from 9 px letters shows them twice.
TEST(HudTree, MapLabelsCastAShadowNotASecondCopy) {
    Tree t;
    const std::vector<eng::Entity> pins = t.with<hud::MapPin>();
    ASSERT_FALSE(pins.empty());
    for (eng::Entity pin : pins) {
        const ui::TextShadow* shadow = t.world.get<ui::TextShadow>(pin);
        ASSERT_TRUE(shadow) << t.world.get<ui::Text>(pin)->text;
        EXPECT_LE(glm::length(shadow->offset), 2.0f) << t.world.get<ui::Text>(pin)->text;
    }
}

TEST(HudMap, TownLabelsStayInsideTheDiscAndOutOfEachOthersWay) {
    // A name of 15 bytes is 0.2 map units wide each side.
    const std::string long_name = "Fifteen letters";
    ASSERT_EQ(long_name.size(), 15u);
    struct Case {
        const char* what;
        std::vector<worldgen::Town> towns;
        std::vector<std::optional<glm::vec2>> expect;
    };
    const float s = 2048.0f;
    auto x_at = [&](float u) { return u * s - 1024.0f; };
    auto z_at = [&](float v) { return v * s - 1024.0f; };
    const std::vector<Case> cases{
        {"clamped near the top", {named_town("Ab", 0.0f, z_at(0.05f))}, {glm::vec2(0.5f, 0.12f)}},
        {"clamped near the bottom", {named_town("Ab", 0.0f, z_at(0.95f))}, {glm::vec2(0.5f, 0.88f)}},
        {"pulled in from the right edge",
         {named_town(long_name, x_at(0.99f), 0.0f)},
         {glm::vec2(0.5f + (0.5f - 0.03f - 0.2f), 0.5f)}},
        {"the same point twice: the second goes below",
         {named_town("Ab", 0.0f, 0.0f), named_town("Cd", 0.0f, 0.0f)},
         {glm::vec2(0.5f), glm::vec2(0.5f, 0.56f)}},
        {"five at one point: the fifth goes furthest up, a sixth gets nothing",
         std::vector<worldgen::Town>(6, named_town("Ab", 0.0f, 0.0f)),
         {glm::vec2(0.5f), glm::vec2(0.5f, 0.56f), glm::vec2(0.5f, 0.44f), glm::vec2(0.5f, 0.62f),
          glm::vec2(0.5f, 0.38f), std::nullopt}},
        {"a town elsewhere after one that found no room",
         {named_town("Ab", 0.0f, 0.0f), named_town("Ab", 0.0f, 0.0f), named_town("Ab", 0.0f, 0.0f), named_town("Ab", 0.0f, 0.0f),
          named_town("Ab", 0.0f, 0.0f), named_town("Ab", 0.0f, 0.0f), named_town("Cd", 600.0f, 0.0f)},
         {glm::vec2(0.5f), glm::vec2(0.5f, 0.56f), glm::vec2(0.5f, 0.44f), glm::vec2(0.5f, 0.62f),
          glm::vec2(0.5f, 0.38f), std::nullopt, glm::vec2(0.5f + 600.0f / s, 0.5f)}},
        {"other regions never push", {named_town("Ab", 0.0f, 0.0f), named_town("Ab", 2048.0f, 0.0f)},
         {glm::vec2(0.5f), glm::vec2(0.5f)}},
    };
    for (const Case& c : cases) {
        const std::vector<std::optional<glm::vec2>> got = hud::place_town_labels(c.towns);
        ASSERT_EQ(got.size(), c.expect.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].has_value(), c.expect[i].has_value()) << c.what << " #" << i;
            if (got[i]) {
                EXPECT_NEAR(got[i]->x, c.expect[i]->x, 1e-4f) << c.what << " #" << i;
                EXPECT_NEAR(got[i]->y, c.expect[i]->y, 1e-4f) << c.what << " #" << i;
            }
        }
    }
    // At mid height a label reaches at most 0.03 short of the disc's rim.
    const std::vector<std::optional<glm::vec2>> far = hud::place_town_labels(std::vector{named_town("Seven b", 1000.0f, 0.0f)});
    ASSERT_TRUE(far[0]);
    EXPECT_NEAR(far[0]->x, 0.5f + (0.5f - 0.03f - 7.0f * 2.8f / 210.0f), 1e-4f);
}

TEST(HudMap, RegionsAndMapCoordinates) {
    struct Case {
        float x;
        std::uint32_t region;
    };
    for (const Case& c : {Case{-1024.0f, 0}, Case{1024.0f, 0}, Case{1024.5f, 1}, Case{3072.0f, 1}, Case{4000.0f, 2},
                          Case{5121.0f, 3}, Case{7000.0f, 3}})
        EXPECT_EQ(hud::map_region_of(c.x), c.region) << c.x;
    EXPECT_EQ(hud::map_uv(-1024.0f, -1024.0f, 0), glm::vec2(0.0f));
    EXPECT_EQ(hud::map_uv(2048.0f, 0.0f, 1), glm::vec2(0.5f));
    EXPECT_EQ(hud::map_uv(7168.0f, 1024.0f, 3), glm::vec2(1.0f));
}

TEST(HudMap, LegendRowsFollowTheirEntries) {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    auto rows_for = [&](const std::vector<hud::LegendEntry>& entries) {
        const eng::Entity panel = world.spawn(ui::Node{});
        hud::fill_map_legend(commands, panel, entries);
        queue.apply(world);
        return world.get<eng::Children>(panel)->list;
    };
    const glm::vec4 gold(1.0f, 0.83f, 0.26f, 1.0f);
    std::vector<hud::LegendEntry> many(14, hud::LegendEntry{"G", "Gas & Paint: lose the police", gold, 0});
    EXPECT_EQ(rows_for(many).size(), 13u + 2u);  // header, 13 rows, footer: a 14th is not read

    std::vector<hud::LegendEntry> cut{{"A", "One", gold, 1}, {"", "Two", std::nullopt, 0}, {"C", "Three", gold, 0}};
    const std::vector<eng::Entity> rows = rows_for(cut);
    ASSERT_EQ(rows.size(), 3u);  // a row without a colour ends the list
    EXPECT_EQ(world.get<ui::Text>(rows.front())->text, "ON THE MAP");
    EXPECT_EQ(world.get<ui::Text>(rows.back())->text, "Hover an icon for its name.");

    struct Case {
        std::uint8_t shape;
        float side, angle;
    };
    for (const Case& c : {Case{0, 14.0f, 0.0f}, Case{2, 14.0f, 0.0f}, Case{3, 11.0f, 45.0f}, Case{9, 14.0f, 0.0f}}) {
        const std::vector<eng::Entity> r = rows_for({{"", "Somewhere to go in", gold, c.shape}});
        ASSERT_EQ(r.size(), 3u);
        const std::vector<eng::Entity> parts = world.get<eng::Children>(r[1])->list;
        ASSERT_EQ(parts.size(), 2u);
        const eng::Entity swatch = parts[0];
        EXPECT_EQ(world.get<ui::Node>(swatch)->width, ui::Val::px(c.side)) << int(c.shape);
        EXPECT_NEAR(degrees(world.get<ui::UiTransform>(swatch)->rotation), c.angle, 1e-3f);
        // An empty letter still gets its swatch, with a dark letter inside.
        const eng::Entity letter = world.get<eng::Children>(swatch)->list.at(0);
        EXPECT_EQ(world.get<ui::Text>(letter)->text, "");
        EXPECT_NEAR(world.get<ui::TextColor>(letter)->color.r, 0.16f, 1e-5f);
    }
}
