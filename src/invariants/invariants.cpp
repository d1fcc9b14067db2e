#include "invariants/invariants.h"

namespace invariants {

void InvariantsPlugin::build(eng::App&) const {}

}  // namespace invariants
