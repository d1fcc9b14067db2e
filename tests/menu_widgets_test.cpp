#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "menu_widgets/menu_widgets.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;

struct Builder {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    eng::Entity parent = world.spawn(ui::Node{});

    std::vector<eng::Entity> children(eng::Entity e) {
        const eng::Children* c = world.get<eng::Children>(e);
        return c ? c->list : std::vector<eng::Entity>{};
    }
    // The text of a node's first child, as buttons and tabs hold their labels.
    std::string label(eng::Entity e) {
        const std::vector<eng::Entity> kids = children(e);
        if (kids.empty()) return {};
        const ui::Text* text = world.get<ui::Text>(kids[0]);
        return text ? text->text : std::string();
    }
};

using Kind = menu::MenuAction::Kind;

}  // namespace

TEST(MenuWidgets, GooglyEyesKeepARimAtAnySizeAndCarryTheirPupils) {
    struct Case {
        float a, rim;
    };
    for (const Case& c : {Case{40.0f, 2.8f}, Case{14.0f, 1.0f}, Case{10.0f, 1.0f}, Case{8.0f, 1.0f}}) {
        Builder b;
        menu::spawn_icon_tile(b.commands, b.parent, c.a);
        b.queue.apply(b.world);
        const std::vector<eng::Entity> eyes = b.children(b.parent);
        ASSERT_EQ(eyes.size(), 2u);
        for (eng::Entity eye : eyes) {
            const ui::Node& n = *b.world.get<ui::Node>(eye);
            EXPECT_EQ(n.width, ui::Val::px(c.a));
            EXPECT_NEAR(n.border.left.value, c.rim, 1e-5f) << c.a;
            EXPECT_EQ(b.world.get<ui::BackgroundColor>(eye)->color, glm::vec4(1.0f));
            const std::vector<eng::Entity> pupils = b.children(eye);
            ASSERT_EQ(pupils.size(), 1u);
            const ui_kit::GooglyPupil* pupil = b.world.get<ui_kit::GooglyPupil>(pupils[0]);
            ASSERT_NE(pupil, nullptr);
            EXPECT_EQ(pupil->size, c.a);  // the kit moves it within the eye by this
            const ui::Node& p = *b.world.get<ui::Node>(pupils[0]);
            EXPECT_EQ(p.position_type, ui::PositionType::Absolute);
            EXPECT_NEAR(p.width.value, 0.46f * c.a, 1e-5f);
            // Centred in the eye's padding box: rim + left + pupil + rest = side.
            EXPECT_NEAR(p.left.value * 2.0f + p.width.value, c.a - 2.0f * 0.07f * c.a, 1e-4f);
        }
    }
}

TEST(MenuWidgets, AKeyHintIsALightCapThenAMutedCaption) {
    Builder b;
    menu::spawn_label_value_row(b.commands, b.parent, "Tab", "Garage");
    b.queue.apply(b.world);
    const std::vector<eng::Entity> kids = b.children(b.parent);
    ASSERT_EQ(kids.size(), 2u);
    const ui::Node& cap = *b.world.get<ui::Node>(kids[0]);
    EXPECT_EQ(cap.min_width, ui::Val::px(20.0f));
    EXPECT_EQ(cap.border.bottom, ui::Val::px(2.5f));
    EXPECT_EQ(cap.border.top, ui::Val::px(0.0f));
    const std::vector<eng::Entity> key = b.children(kids[0]);
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(b.world.get<ui::Text>(key[0])->text, "Tab");
    EXPECT_EQ(b.world.get<ui::TextShadow>(key[0]), nullptr);  // dark on light needs none
    EXPECT_EQ(b.world.get<ui::Text>(kids[1])->text, "Garage");
    EXPECT_EQ(b.world.get<ui::TextColor>(kids[1])->color, glm::vec4(0.9f, 0.92f, 1.0f, 0.72f));
    EXPECT_NE(b.world.get<ui::TextShadow>(kids[1]), nullptr);
}

TEST(MenuWidgets, ButtonColourFollowsWhatItDoesAndSays) {
    namespace p = menu::palette;
    struct Case {
        menu::MenuAction action;
        const char* label;
        glm::vec4 expect;
    };
    const Case cases[] = {
        {{Kind::SaveGame}, "SAVE", p::kViolet},
        {{Kind::Quit}, "QUIT", p::kCoral},
        {{Kind::ChangeLook, 0, 3}, "IN USE", p::kMint},  // the mint slots win over the label
        {{Kind::ChangeLook, 17, 1}, "WEAR", p::kSky},
        {{Kind::ChangeLook, 18, 1}, "WEAR", p::kPink},
        {{Kind::ChangeLook, 3, 1}, "IN USE", p::kSlate},
        {{Kind::ChangeLook, 3, 1}, "WEARING", p::kSlate},
        {{Kind::ChangeLook, 3, 1}, "WEAR", p::kGold},
        {{Kind::AdjustSetting, 1, 4}, "ON", p::kMint},
        {{Kind::AdjustSetting, 1, 4}, "OFF", p::kSlate},
        {{Kind::AdjustSetting, 1, 4}, "+", p::kSky},
        {{Kind::ToggleKnownIssue, 2}, "OFF", p::kSlate},
        {{Kind::ToggleKnownIssue, 2}, "ON", p::kMint},
        {{Kind::ChooseDifficulty, 0}, ">EASY", p::kGold},
        {{Kind::ChooseDifficulty, 0}, "EASY", p::kSky},
        {{Kind::Back}, "BACK (ESC)", p::kSky},
        {{Kind::Resume}, "RESUME", p::kMint},
        {{Kind::TuneVehicle, 1, 2}, "TUNE", p::kGold},  // named in no row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu::button_colour(c.action, c.label), c.expect)
            << static_cast<int>(c.action.kind) << " " << int(c.action.first) << " " << c.label;
    }
}

TEST(MenuWidgets, OnlyAnEnabledButtonWithARealActionCanBePressed) {
    struct Case {
        std::uint32_t packed;
        bool enabled;
        std::optional<menu::MenuAction> expect;
    };
    const menu::MenuAction tune{Kind::TuneVehicle, 4, 2};
    const Case cases[] = {
        {menu::pack(tune), true, tune},
        {menu::pack(tune), false, std::nullopt},
        {0xFFu, true, std::nullopt},           // a kind byte that names nothing
        {0x7F000000u | 36u, true, menu::MenuAction{Kind::Back}},  // the top byte is ignored
    };
    for (const Case& c : cases) {
        Builder b;
        const eng::Entity button = menu::spawn_button(b.commands, b.parent, "GO", c.packed, c.enabled, 200.0f);
        b.queue.apply(b.world);
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(b.world.get<ui::Node>(button)->width, ui::Val::px(200.0f));
        EXPECT_EQ(b.label(button), "GO");
        const glm::vec4 label_colour = b.world.get<ui::TextColor>(b.children(button)[0])->color;
        if (c.expect) {
            ASSERT_NE(b.world.get<menu::MenuAction>(button), nullptr);
            EXPECT_EQ(*b.world.get<menu::MenuAction>(button), *c.expect);
            EXPECT_NE(b.world.get<ui::Interaction>(button), nullptr);
            EXPECT_NE(b.world.get<ui::Button>(button), nullptr);
            EXPECT_NE(b.world.get<ui_kit::ButtonFeel>(button), nullptr);
            EXPECT_NE(b.world.get<ui::UiTransform>(button), nullptr);
            EXPECT_EQ(label_colour, menu::badge_text(menu::button_colour(*c.expect, "GO")));
        } else {
            EXPECT_EQ(b.world.get<menu::MenuAction>(button), nullptr);
            EXPECT_EQ(b.world.get<ui::Interaction>(button), nullptr);
            EXPECT_EQ(b.world.get<ui::Button>(button), nullptr);
            EXPECT_EQ(label_colour, menu::palette::kFaint);
        }
    }
}

TEST(MenuWidgets, AButtonShowsItsPaletteColourNotADarkerOne) {
    // The kit's panel takes linear colour and shades it in sRGB: sky's red 0.38 must come
    // back as 0.38 before shading, not as the sRGB of 0.38 read as linear.
    Builder b;
    const eng::Entity button =
        menu::spawn_button(b.commands, b.parent, "BACK", menu::pack({Kind::Back}), true, 200.0f);
    b.queue.apply(b.world);
    const ui::BackgroundGradient* fill = b.world.get<ui::BackgroundGradient>(button);
    ASSERT_NE(fill, nullptr);
    ASSERT_FALSE(fill->gradients.empty());
    const glm::vec4 bottom = fill->gradients[0].stops.back().color;
    EXPECT_NEAR(bottom.r, menu::palette::kSky.r * 0.78f, 1e-3f);
    EXPECT_NEAR(bottom.g, menu::palette::kSky.g * 0.78f, 1e-3f);
}

TEST(MenuWidgets, BadgeTextIsTheBadgeDarkened) {
    EXPECT_EQ(menu::badge_text({1.0f, 0.5f, 1.0f, 0.3f}), glm::vec4(0.16f, 0.08f, 0.18f, 1.0f));
}

TEST(MenuWidgets, TheOpenPageIsAPillAndEveryOtherTabOpensItsPage) {
    struct Case {
        std::uint8_t screen;
        std::optional<std::size_t> pill;
    };
    for (const Case& c : {Case{menu::MenuState::Pause, 0}, Case{menu::MenuState::KnownIssues, 11},
                          Case{menu::MenuState::Home, std::nullopt}, Case{menu::MenuState::Worlds, std::nullopt}}) {
        SCOPED_TRACE(int(c.screen));
        Builder b;
        menu::build_tab_row(b.commands, b.parent, {}, c.screen);
        b.queue.apply(b.world);
        const std::vector<eng::Entity> kids = b.children(b.parent);
        ASSERT_EQ(kids.size(), 14u);
        // Each badge holds a key cap and its (empty) caption.
        EXPECT_EQ(b.label(b.children(kids.front())[0]), "Q");
        EXPECT_EQ(b.label(b.children(kids.back())[0]), "E");
        const std::array<menu::Tab, 12> table = menu::tabs({});
        for (std::size_t i = 0; i < table.size(); ++i) {
            const eng::Entity tab = kids[i + 1];
            EXPECT_EQ(b.label(tab), table[i].label);
            const eng::Entity text = b.children(tab)[0];
            if (c.pill == i) {
                EXPECT_EQ(b.world.get<ui::Button>(tab), nullptr);
                EXPECT_EQ(b.world.get<menu::MenuAction>(tab), nullptr);
                EXPECT_EQ(b.world.get<ui::TextColor>(text)->color, menu::badge_text(menu::palette::kGold));
                EXPECT_EQ(b.world.get<ui::TextShadow>(text), nullptr);
            } else {
                EXPECT_NE(b.world.get<ui::Button>(tab), nullptr) << table[i].label;
                EXPECT_NE(b.world.get<ui::Interaction>(tab), nullptr);
                ASSERT_NE(b.world.get<menu::MenuAction>(tab), nullptr);
                EXPECT_EQ(*b.world.get<menu::MenuAction>(tab), menu::MenuAction{table[i].action});
                EXPECT_EQ(b.world.get<ui::TextColor>(text)->color, menu::palette::kNearWhite);
            }
        }
    }
}

TEST(MenuWidgets, TabsCarryTheirCountsAndTheirPages) {
    const std::array<menu::Tab, 12> none = menu::tabs({});
    EXPECT_EQ(none[0].label, "PAUSED");
    EXPECT_EQ(none[0].action, Kind::Back);
    EXPECT_EQ(none[8].label, "TROPHIES 0/197");
    EXPECT_EQ(none[9].label, "ALBUM 0/17");
    EXPECT_EQ(none[11].label, "KNOWN ISSUES 0/11");
    const std::array<menu::Tab, 12> some = menu::tabs({.known_issues = 3, .trophies = 42, .postcards = 17});
    EXPECT_EQ(some[8].label, "TROPHIES 42/197");
    EXPECT_EQ(some[8].screen, menu::MenuState::TrophyCase);
    EXPECT_EQ(some[9].label, "ALBUM 17/17");
    EXPECT_EQ(some[9].screen, menu::MenuState::PostcardAlbum);
    EXPECT_EQ(some[11].label, "KNOWN ISSUES 3/11");
    EXPECT_EQ(some[11].screen, menu::MenuState::KnownIssues);
}

TEST(MenuWidgets, TheTabBarSlidesInOnlyWhenThePageIsNew) {
    for (const bool changed : {true, false}) {
        Builder b;
        const eng::Entity bar = menu::spawn_tab_bar(b.commands, b.parent, menu::MenuState::Garage, {}, changed);
        b.queue.apply(b.world);
        const ui_kit::Anim* anim = b.world.get<ui_kit::Anim>(bar);
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->kind, ui_kit::AnimKind::SlideIn);
        EXPECT_EQ(anim->b, -70.0f);
        EXPECT_EQ(anim->duration, 0.55f);
        EXPECT_EQ(anim->t, changed ? 0.0f : anim->duration) << changed;
        EXPECT_NE(b.world.get<ui::UiTransform>(bar), nullptr);  // what the slide moves
        EXPECT_EQ(b.children(bar).size(), 14u);
    }
}

namespace {

menu::CatalogueRow shop_item() {
    menu::CatalogueRow row;
    row.width = 412.0f;
    row.name = "Traffic Cone";
    row.unlock_text = "$1,200";
    row.price = 1200;
    row.owned_label = "WEAR";
    row.selected_label = "WEARING";
    row.use = {Kind::ChangeLook, 1, 4};
    row.buy = {Kind::ChangeLook, 1, 4 | 0x80};
    return row;
}

}  // namespace

TEST(MenuWidgets, ACatalogueRowOffersWhatThePlayerCanDoWithTheItem) {
    struct Case {
        bool selected, owned;
        std::optional<std::uint64_t> price;
        std::int64_t money;
        const char* label;
        bool enabled;
        bool use;  // else the buy action, or none when locked
    };
    const Case cases[] = {
        {true, true, 1200, 0, "WEARING", true, true},  // selected wins over owned
        {true, false, 1200, 0, "WEARING", true, true},
        {false, true, 1200, 0, "WEAR", true, true},  // owned never shows a price
        {false, false, 1200, 1200, "BUY $1,200", true, false},
        {false, false, 1200, 1199, "BUY $1,200", false, false},
        {false, false, 1200, -5000, "BUY $1,200", false, false},
        {false, false, std::nullopt, 1'000'000'000, "LOCKED", false, false},
    };
    for (const Case& c : cases) {
        menu::CatalogueRow row = shop_item();
        row.selected = c.selected;
        row.owned = c.owned;
        row.price = c.price;
        row.money = c.money;
        const menu::RowButton button = menu::catalogue_button(row);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(button.label, c.label);
        EXPECT_EQ(button.enabled, c.enabled);
        if (c.use) {
            EXPECT_EQ(button.action, row.use);
        } else if (c.price) {
            EXPECT_EQ(button.action, row.buy);
        } else {
            EXPECT_EQ(button.action, std::nullopt);
        }
    }
}

TEST(MenuWidgets, TheNameColumnTakesWhatTheButtonsSwatchAndSoundLeave) {
    struct Case {
        bool swatch, sound;
        float expect;
    };
    for (const Case& c : {Case{false, false, 272.0f}, Case{true, false, 240.0f}, Case{false, true, 192.0f},
                          Case{true, true, 160.0f}}) {
        menu::CatalogueRow row = shop_item();
        if (c.swatch) row.swatch = menu::palette::kPink;
        if (c.sound) row.sound = menu::MenuAction{Kind::AdjustSetting, 1, 9};
        EXPECT_EQ(menu::catalogue_text_width(row), c.expect) << c.swatch << c.sound;
    }
}

TEST(MenuWidgets, ACatalogueRowLaysOutSwatchNameSoundAndButton) {
    struct Case {
        bool owned, swatch, sound;
        glm::vec4 name;
        const char* status;
    };
    for (const Case& c : {Case{true, true, true, menu::palette::kNearWhite, "yours"},
                          Case{false, false, false, menu::palette::kMuted, "$1,200"}}) {
        Builder b;
        menu::CatalogueRow row = shop_item();
        row.owned = c.owned;
        if (c.swatch) row.swatch = menu::palette::kPink;
        if (c.sound) row.sound = menu::MenuAction{Kind::AdjustSetting, 1, 9};
        const eng::Entity node = menu::spawn_catalogue_row(b.commands, b.parent, row);
        b.queue.apply(b.world);
        std::vector<eng::Entity> kids = b.children(node);
        ASSERT_EQ(kids.size(), 2u + c.swatch + c.sound);
        if (c.swatch) {
            EXPECT_EQ(b.world.get<ui::BackgroundColor>(kids[0])->color, menu::palette::kPink);
            kids.erase(kids.begin());
        }
        const std::vector<eng::Entity> texts = b.children(kids[0]);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(b.world.get<ui::Node>(kids[0])->width, ui::Val::px(menu::catalogue_text_width(row)));
        EXPECT_EQ(b.world.get<ui::TextColor>(texts[0])->color, c.name);
        EXPECT_EQ(b.world.get<ui::Text>(texts[1])->text, c.status);
        if (c.sound) {
            EXPECT_EQ(b.label(kids[1]), "HEAR");
            EXPECT_EQ(*b.world.get<menu::MenuAction>(kids[1]), *row.sound);
        }
        const eng::Entity main = kids.back();
        EXPECT_EQ(b.label(main), menu::catalogue_button(row).label);
        EXPECT_EQ(b.world.get<ui::Node>(main)->width, ui::Val::px(130.0f));
    }
}

TEST(MenuWidgets, TheCurrentSwatchIsLargerAndAnOutOfRangeOneIsNone) {
    const std::array<std::uint32_t, 4> colours{0xFF0000u, 0x00FF00u, 0x0000FFu, 0x336699u};
    for (const std::size_t current : {std::size_t{2}, std::size_t{4}, std::size_t{1000}}) {
        Builder b;
        const eng::Entity row = menu::spawn_colour_picker(b.commands, b.parent, "SHIRT", colours, current, 5);
        b.queue.apply(b.world);
        const std::vector<eng::Entity> under = b.children(b.parent);
        ASSERT_EQ(under.size(), 2u);
        EXPECT_EQ(b.world.get<ui::Text>(under[0])->text, "SHIRT");
        EXPECT_EQ(under[1], row);
        const std::vector<eng::Entity> swatches = b.children(row);
        ASSERT_EQ(swatches.size(), colours.size());
        for (std::size_t i = 0; i < swatches.size(); ++i) {
            const bool big = i == current;
            EXPECT_EQ(b.world.get<ui::Node>(swatches[i])->width, ui::Val::px(big ? 28.0f : 23.0f)) << current << i;
            EXPECT_EQ(b.world.get<ui::BorderColor>(swatches[i])->left.a, big ? 1.0f : 0.35f);
            ASSERT_NE(b.world.get<menu::MenuAction>(swatches[i]), nullptr);
            EXPECT_EQ(*b.world.get<menu::MenuAction>(swatches[i]),
                      (menu::MenuAction{Kind::ChangeLook, 5, static_cast<std::uint8_t>(i)}));
            EXPECT_NE(b.world.get<ui::Interaction>(swatches[i]), nullptr);
        }
        EXPECT_EQ(b.world.get<ui::BackgroundColor>(swatches[3])->color,
                  glm::vec4(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f));
    }
}

TEST(MenuWidgets, ThePreviewShowsTheWholePictureOrItsMiddleSquare) {
    for (const bool square : {false, true}) {
        Builder b;
        const eng::Entity picture = menu::spawn_preview_picture(b.commands, b.parent, 7, 380.0f, square);
        b.queue.apply(b.world);
        const ui::Node& node = *b.world.get<ui::Node>(picture);
        const ui::ImageNode& image = *b.world.get<ui::ImageNode>(picture);
        EXPECT_EQ(image.image, 7u);
        EXPECT_EQ(node.width, ui::Val::px(380.0f));
        if (square) {
            EXPECT_EQ(node.height, ui::Val::px(380.0f));
            ASSERT_TRUE(image.rect.has_value());
            EXPECT_EQ(image.rect->x, 180u);
            EXPECT_EQ(image.rect->y, 0u);
            EXPECT_EQ(image.rect->width, 400u);
            EXPECT_EQ(image.rect->height, 400u);
        } else {
            EXPECT_NEAR(node.height.value, 200.0f, 1e-3f);
            EXPECT_FALSE(image.rect.has_value());
        }
    }
}

TEST(MenuWidgets, AnInfoRowIsAMutedLabelAndABrightValue) {
    Builder b;
    const eng::Entity row = menu::spawn_info_row(b.commands, b.parent, "Top speed", "88 km/h");
    b.queue.apply(b.world);
    const std::vector<eng::Entity> kids = b.children(row);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(b.world.get<ui::Text>(kids[0])->text, "Top speed");
    EXPECT_EQ(b.world.get<ui::TextColor>(kids[0])->color, menu::palette::kMuted);
    EXPECT_EQ(b.world.get<ui::Text>(kids[1])->text, "88 km/h");
    EXPECT_EQ(b.world.get<ui::TextColor>(kids[1])->color, menu::palette::kNearWhite);
    for (eng::Entity text : kids) {
        EXPECT_EQ(b.world.get<ui::TextFont>(text)->line_height, 1.0f);
        ASSERT_NE(b.world.get<ui::TextShadow>(text), nullptr);
        EXPECT_EQ(b.world.get<ui::TextShadow>(text)->offset, glm::vec2(0.0f, 1.5f));
    }
}
