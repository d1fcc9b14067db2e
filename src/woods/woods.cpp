#include "woods/woods.h"

#include "common/common.h"
#include "landmarks/landmarks.h"

namespace woods {

void WoodsPlugin::build(eng::App& app) const {
    // After the landmarks, as the north's population goes; the wolves and the per-frame
    // systems join with the woods in play.
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<populate_woods>().after<landmarks::spawn_landmarks>());
}

}  // namespace woods
