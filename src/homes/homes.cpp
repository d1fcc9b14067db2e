#include "homes/homes.h"
#include "homes/systems.h"

#include "common/common.h"
#include "engine/ui.h"

namespace homes {

namespace ui = eng::ui;

std::string home_pin_label(const HomeSpec& spec) { return "Home: " + std::string(spec.name); }

careers::PinLook home_pin_look() {
    // A little house: round at the roof, nearly square at the foot.
    const ui::BorderRadius corners{ui::Val::px(7.0f), ui::Val::px(7.0f), ui::Val::px(2.0f), ui::Val::px(2.0f)};
    return {14.0f, corners, {0.6f, 0.62f, 0.66f, 1.0f}, {0.0f, 0.0f, 0.05f, 0.7f}, "H", {0.97f, 0.97f, 1.0f, 1.0f}};
}

void add_home_pins(eng::ResMut<Homes> homes, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                   eng::Commands commands) {
    if (!homes->placed || homes->pins_added) return;
    if (maps.count() != 1) return;
    const eng::Entity map = *maps.begin();
    homes->pins_added = true;
    for (const HomeForSale& home : homes->for_sale) {
        if (home.kind >= HOME_KINDS.size()) continue;
        const eng::Entity pin =
            careers::spawn_map_pin(commands, map, home.pos, home_pin_look(), home_pin_label(HOME_KINDS[home.kind]));
        commands.entity(pin).insert(HomeDot{home.pos.x, home.pos.z, 0, home.kind}, hud::MapMark{hud::legend::kHome});
    }
}

void HomesPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Homes>();
    app.add_systems(eng::Update, eng::systems<place_homes_for_sale, add_home_pins, furnish_best_home, use_home,
                                              hide_roof_inside, light_home_lamps>()
                                     .in_set(common::UseThings)
                                     .chain()
                                     .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_home>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace homes
