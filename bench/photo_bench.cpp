// The photo: one judgement and one postcard check of a busy scene on the seed-1337 island,
// and the frame that receives a full-window capture, the worker's PNG apart, and a post's
// picture being made.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "chatter/chatter.h"
#include "economy/economy.h"
#include "engine/ecs.h"
#include "engine/image.h"
#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"
#include "photo/photo.h"
#include "postcards/postcards.h"
#include "seed_world.h"
#include "zerorivazi/zerorivazi.h"

namespace {

constexpr std::uint32_t kWidth = 1600;
constexpr std::uint32_t kHeight = 900;

std::vector<chatter::LineRow> shipped() {
    auto rows = chatter::shipped_rows();
    if (auto* got = std::get_if<std::vector<chatter::LineRow>>(&rows)) return std::move(*got);
    return {};
}

// 40 walkers and 80 vehicles scattered round the camera, most of them in front of it.
postcards::PhotoScene busy_scene(const worldgen::IslandLayout& world, const landmarks::LandmarkSites& sites) {
    postcards::PhotoScene s;
    s.camera = {0.0f, worldgen::height_at(world, 0.0f, 0.0f) + 2.0f, 0.0f};
    s.forward = glm::normalize(glm::vec3(0.3f, -0.05f, -1.0f));
    s.time_of_day = 0.78f;
    s.layout = &world;
    SplitMix64 rng{1337};
    const auto around = [&](float spread) {
        const float x = (rng.next_unit() - 0.5f) * spread;
        const float z = -rng.next_unit() * spread;
        return glm::vec3(x, s.camera.y, z);
    };
    for (int i = 0; i < 40; ++i) s.walkers.push_back(around(60.0f));
    for (int i = 0; i < 80; ++i) {
        postcards::SceneVehicle v;
        v.position = around(160.0f);
        v.velocity = {0.0f, 0.0f, float(i % 9)};
        v.grounded_wheels = i % 7 == 0 ? 0 : 4;
        v.kind = static_cast<std::uint8_t>(i % 29);
        v.rotor = i % 3 == 0 ? 0.8f : 0.0f;
        s.vehicles.push_back(v);
    }
    for (const landmarks::LandmarkSite& site : sites.sites)
        s.sites.push_back({site.position, static_cast<std::uint8_t>(site.kind)});
    return s;
}

void BM_PhotoJudge(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    const landmarks::LandmarkSites sites{landmarks::plan_sites(island, world)};
    const postcards::PhotoScene scene = busy_scene(world, sites);
    chatter::ChatterState chat = chatter::build_chatter_state(shipped(), 1337);
    const zerorivazi::CommentSource say = [&](std::uint8_t kind, std::uint8_t culture) {
        return chatter::generate_line(chat, kind, static_cast<std::uint8_t>(chatter::Topic::PostComment), culture);
    };
    zerorivazi::Zerorivazi app;
    economy::Stats stats;
    std::uint32_t sights = 0;
    for (auto _ : state) {
        zerorivazi::Judgement j = zerorivazi::judge(scene, app, stats, 0, say);
        sights = postcards::sights_in_view(scene);
        benchmark::DoNotOptimize(j);
        benchmark::DoNotOptimize(sights);
        // Six photos of the same view keep the novelty where it settles.
        zerorivazi::record(std::move(j), app, stats);
    }
    state.counters["sites"] = static_cast<double>(scene.sites.size());
    state.counters["subjects"] = static_cast<double>(zerorivazi::find_subjects(scene).size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhotoJudge)->Unit(benchmark::kMicrosecond);

eng::Screenshot capture() {
    eng::Picture frame = eng::Picture::filled(kWidth, kHeight, {90, 140, 200, 255});
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; x += 3) frame.pixel(x, y)[0] = static_cast<std::uint8_t>(x ^ y);
    return {1, eng::RenderTarget::window(), kWidth, kHeight, std::move(frame.pixels)};
}

std::filesystem::path scratch(const char* name) {
    const std::filesystem::path dir =
        std::filesystem::path(QUILL_BENCH_SCRATCH) / ("quill_photo_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

// Argument 0: the frame that receives the capture, its three receivers on the frame's thread
// (the worker's start included, its work not). 1: the worker's encode and write of the PNG.
// 2: a post's picture from the capture (fit, opaque, PNG).
void BM_PhotoCapture(benchmark::State& state) {
    const int part = static_cast<int>(state.range(0));
    const eng::Screenshot shot = capture();
    const std::filesystem::path path = scratch("photo_1_1.png");
    if (part == 0) {
        std::unique_ptr<eng::World> w;
        for (auto _ : state) {
            state.PauseTiming();
            w.reset();  // the last frame's pictures are freed untimed
            w = std::make_unique<eng::World>();
            w->insert_resource(photo::PhotoWrites{});
            w->insert_resource(zerorivazi::Profile{});
            w->insert_resource(postcards::Album{});
            eng::CommandQueue queue;
            eng::Commands commands(*w, queue);
            const eng::Entity request = photo::spawn_photo_request(commands, path);
            queue.apply(*w);
            state.ResumeTiming();
            w->trigger(request, eng::ScreenshotCaptured{request, shot});
            state.PauseTiming();
            for (auto& job : w->resource_mut<photo::PhotoWrites>()->jobs) job->wait();
            state.ResumeTiming();
        }
    } else if (part == 1) {
        for (auto _ : state) {
            const eng::Expected<void> saved = eng::save_screenshot(shot, path);
            benchmark::DoNotOptimize(saved);
        }
    } else {
        const eng::Picture frame = eng::picture_from_rgba(shot.width, shot.height, shot.rgba);
        for (auto _ : state) {
            zerorivazi::PostPicture made = zerorivazi::post_picture(frame);
            benchmark::DoNotOptimize(made);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(path.parent_path(), ec);
}
BENCHMARK(BM_PhotoCapture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
