#include "player/player.h"

#include "common.h"

namespace player {

void PlayerPlugin::build(eng::App& app) const {
    app.insert_resource(PlayerState{}).add_message<items::PlaceItem>();
}

}  // namespace player
