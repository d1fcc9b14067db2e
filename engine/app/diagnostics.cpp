#include "engine/diagnostics.h"

#include "engine/app.h"

namespace eng {

void FrameTimeDiagnostics::record(double frame_seconds) {
    ++frame_count;
    // The first frame measures nothing: there was no frame before it.
    if (frame_seconds <= 0.0) return;
    if (frame_times.capacity() < history_length + 1) frame_times.reserve(history_length + 1);
    frame_times.push_back(frame_seconds);
    if (frame_times.size() > history_length)
        frame_times.erase(frame_times.begin(), frame_times.end() - std::ptrdiff_t(history_length));
    smoothed_frame_time = frame_times.size() == 1
                              ? frame_seconds
                              : smoothed_frame_time + (frame_seconds - smoothed_frame_time) * smoothing_factor;
    smoothed_fps = 1.0 / smoothed_frame_time;
}

double FrameTimeDiagnostics::average_fps() const {
    if (frame_times.empty()) return 0.0;
    double sum = 0.0;
    for (double t : frame_times) sum += t;
    return static_cast<double>(frame_times.size()) / sum;
}

namespace {

void record_frame_time(Res<RealTime> real, ResMut<FrameTimeDiagnostics> diag) {
    diag->record(real->delta_secs_f64());
}

}  // namespace

void FrameTimeDiagnosticsPlugin::build(App& app) const {
    FrameTimeDiagnostics d;
    d.history_length = history_length;
    d.smoothing_factor = smoothing_factor;
    app.insert_resource(std::move(d)).add_systems(Last, systems<record_frame_time>());
}

}  // namespace eng
