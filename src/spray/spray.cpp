#include "spray/spray.h"

namespace spray {

void SprayPlugin::build(eng::App& app) const {
    // The repaint, the stations and the attendants come with the paint shop itself.
    app.init_resource<Escape>().init_resource<Stations>();
}

}  // namespace spray
