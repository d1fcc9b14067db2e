#include "settings/settings.h"

#include "settings/systems.h"

namespace settings {

void SettingsPlugin::build(eng::App& app) const {
    app.init_resource<Settings>().init_resource<SettingsFile>().init_resource<GraphicsFit>();
    app.insert_resource(fitted_handover_view());
    app.add_systems(eng::Startup, eng::systems<spawn_fps_text, load_settings>());
    app.add_systems(eng::Update, eng::systems<save_settings, update_fps_text, apply_graphics, apply_look>());
    app.add_systems(eng::Update, eng::systems<suit_software_renderer>().before<apply_graphics>());
}

}  // namespace settings
