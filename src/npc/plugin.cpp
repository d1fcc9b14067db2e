#include "npc/npc.h"
#include "npc/traffic.h"

namespace npc {

void NpcPlugin::build(eng::App& app) const { add_traffic(app); }

}  // namespace npc
