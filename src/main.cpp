// Until the game has a window, the program runs the bare application headless for a few
// seconds and reports how fast its frames went.
#include "engine/app.h"
#include "engine/diagnostics.h"
#include "engine/log.h"
#include "engine/transform.h"

int main() {
    eng::App app;
    app.add_plugins(eng::TransformPlugin{}, eng::FrameTimeDiagnosticsPlugin{});
    eng::log_info("Quillmoor has no window yet: running the headless application for 600 frames");
    for (int i = 0; i < 600; ++i) app.update();
    const auto& d = *app.world().resource<eng::FrameTimeDiagnostics>();
    eng::log_info("{} frames, {:.0f} frames per second", d.frame_count, d.average_fps());
    return 0;
}
