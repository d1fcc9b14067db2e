#include "funboard/funboard.h"

#include "common/common.h"
#include "menu/menu.h"

namespace funboard {
namespace {

void idle() {}

}  // namespace

void FunboardPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update,
                    eng::systems<idle>().before(menu::MenuSet).run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace funboard
