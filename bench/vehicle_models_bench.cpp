// Building one kind's model, as the model cache does once per kind at start-up; one item is
// one model. The counters give the kind's size as drawn: body, slot meshes, glass, parts,
// spinners and its wheels (tyre and rim, times the number of wheels). Aim: no kind above
// 10,000 triangles.
#include <benchmark/benchmark.h>

#include <string>

#include "vehicle_models/model.h"
#include "vehicle_models/wheels.h"

namespace {

struct Size {
    double vertices = 0.0;
    double triangles = 0.0;

    void add(const meshgen::MeshBuilder& mesh, double times = 1.0) {
        vertices += times * static_cast<double>(mesh.positions.size());
        triangles += times * static_cast<double>(mesh.indices.size() / 3);
    }
};

void BM_VehicleModel(benchmark::State& state) {
    const auto kind = vehicles::kind_from_byte(static_cast<std::uint8_t>(state.range(0)));
    if (!kind) {
        state.SkipWithError("no such kind");
        return;
    }
    for (auto _ : state) {
        vehicle_models::VehicleModel model = vehicle_models::build_vehicle_model(*kind);
        benchmark::DoNotOptimize(model.body.positions.data());
    }
    state.SetItemsProcessed(state.iterations());

    const vehicle_models::VehicleModel model = vehicle_models::build_vehicle_model(*kind);
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(*kind);
    Size body, slots, glass, parts, spinners, wheels;
    body.add(model.body);
    for (const auto& entry : model.slot_meshes) slots.add(entry.mesh);
    glass.add(model.glass);
    for (const auto& part : model.parts) parts.add(part.mesh);
    for (const auto& spinner : model.spinners) spinners.add(spinner.mesh);
    const vehicle_models::WheelMeshes wheel =
        vehicle_models::build_wheel_meshes(spec.wheel_radius, spec.wheel_width, *kind);
    const auto wheel_count = static_cast<double>(spec.wheels.size());
    wheels.add(wheel.tyre, wheel_count);
    wheels.add(wheel.rim, wheel_count);

    const auto put = [&](const std::string& name, const Size& size) {
        state.counters[name + "_verts"] = size.vertices;
        state.counters[name + "_tris"] = size.triangles;
    };
    put("body", body);
    put("slots", slots);
    put("glass", glass);
    put("parts", parts);
    put("spinners", spinners);
    put("wheels", wheels);
    state.counters["total_tris"] =
        body.triangles + slots.triangles + glass.triangles + parts.triangles + spinners.triangles + wheels.triangles;
    state.SetLabel(std::string(spec.name));
}

}  // namespace

BENCHMARK(BM_VehicleModel)->DenseRange(0, 28)->Unit(benchmark::kMicrosecond);
