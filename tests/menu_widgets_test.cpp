#include <gtest/gtest.h>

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
};

}  // namespace

TEST(MenuWidgets, GooglyEyesKeepARimAtAnySizeAndCarryTheirPupils) {
    struct Case {
        float a, rim;
    };
    for (const Case& c : {Case{40.0f, 2.8f}, Case{14.0f, 1.0f}, Case{8.0f, 1.0f}}) {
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
