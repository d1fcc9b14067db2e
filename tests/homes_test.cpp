// The homes for sale on the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ecs.h"
#include "engine/ui.h"
#include "homes/homes.h"
#include "homes/systems.h"
#include "hud/hud.h"
#include "support/app.h"

namespace {
namespace ui = eng::ui;
}  // namespace

TEST(HomesPins, EachHomeForSaleGetsAHousePinWithItsKind) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_plugins(homes::HomesPlugin{});
    // What the plugin's other systems read in the game.
    app.init_resource<economy::Stats>().init_resource<player::PlayerState>().init_resource<sky::TimeOfDay>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.with_shared_messages().with_key_and_mouse_state();
    app.add_message<feedback::Stamp>().add_message<economy::Earn>().add_message<menu::SaveRequest>();
    eng::World& w = app.world();
    hud::MAP_REGION.store(0);
    {
        homes::Homes& h = *w.resource_mut<homes::Homes>();
        for (std::uint64_t kind : {2u, 0u, 1u}) {
            homes::HomeForSale home;
            home.kind = kind;
            home.pos = {float(kind) * 100.0f, 4.0f, -50.0f};
            h.for_sale.push_back(home);
        }
        h.placed = true;
    }
    app.frames(2);
    EXPECT_FALSE(w.resource<homes::Homes>()->pins_added) << "no map yet";
    const eng::Entity map = w.spawn(ui::Node{}, hud::Minimap{});
    app.frames(1);
    EXPECT_TRUE(w.resource<homes::Homes>()->pins_added);

    struct Seen {
        std::string label;
        homes::HomeDot dot;
    };
    std::vector<Seen> seen;
    w.query<eng::Entity, const hud::MapLabel&, const homes::HomeDot&, const ui::BorderRadius&, const eng::ChildOf&>()
        .each([&](eng::Entity e, const hud::MapLabel& l, const homes::HomeDot& d, const ui::BorderRadius& r,
                  const eng::ChildOf& up) {
            EXPECT_EQ(up.parent, map);
            EXPECT_EQ(r.top_left, ui::Val::px(7.0f));
            EXPECT_EQ(r.bottom_right, ui::Val::px(2.0f));
            const eng::Children* kids = w.get<eng::Children>(e);
            ASSERT_NE(kids, nullptr);
            EXPECT_EQ(w.get<ui::Text>(*kids->begin())->text, "H");
            seen.push_back({l.name, d});
        });
    ASSERT_EQ(seen.size(), 3u);
    const char* names[] = {"Home: The Mansion (Suspiciously Cheap)", "Home: The Shed", "Home: Semi-Detached Dorvelity"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].label, names[i]);
        EXPECT_EQ(seen[i].dot.x, w.resource<homes::Homes>()->for_sale[i].pos.x);
        EXPECT_EQ(seen[i].dot.z, -50.0f);
        EXPECT_EQ(seen[i].dot.kind, w.resource<homes::Homes>()->for_sale[i].kind);
    }
}
