// The photo: one judgement and one postcard check of a scene with every kind of subject in it,
// and the frame that receives a full-window capture, the worker's PNG apart, and a post's
// picture being made.
#include <benchmark/benchmark.h>

#include <bit>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

#include "chatter/chatter.h"
#include "coaster/coaster.h"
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

// Every kind of subject at once, 65 m up over the seed-1337 island at golden hour: 40 walkers,
// 82 vehicles, 30 cows, the 50 gnomes, fires, the storm, the kite, the real coaster circuit,
// the beach's six castles, the garden's beds and the carousel, most of them in front.
postcards::PhotoScene busy_scene(const worldgen::IslandLayout& world, const landmarks::LandmarkSites& sites) {
    postcards::PhotoScene s;
    s.camera = {0.0f, std::max(0.0f, worldgen::height_at(world, 0.0f, 0.0f)) + 65.0f, 0.0f};
    s.forward = glm::normalize(glm::vec3(0.3f, -0.05f, -1.0f));
    s.time_of_day = 0.78f;
    s.rain = 0.6f;
    s.look = 3;
    s.layout = &world;
    SplitMix64 rng{1337};
    const auto around = [&](float spread) {
        const float x = (rng.next_unit() - 0.5f) * spread;
        const float z = -rng.next_unit() * spread;
        return glm::vec3(x, s.camera.y, z);
    };
    const auto ahead = [&](float d) { return s.camera + s.forward * d; };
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
    // A helicopter with its rotor turning and a car in the air, for sure.
    s.vehicles.push_back({ahead(50.0f), glm::vec3(0.0f), 0.9f, 0, 28});
    s.vehicles.push_back({ahead(60.0f), glm::vec3(0.0f, 5.0f, -12.0f), 0.0f, 0, 3});
    for (int i = 0; i < 30; ++i) s.cows.push_back(around(100.0f));
    for (int i = 0; i < 50; ++i) s.gnomes.push_back(around(400.0f));
    for (int i = 0; i < 20; ++i) s.fires.push_back(around(200.0f));
    s.gnomes.push_back(ahead(20.0f));
    s.pets.push_back(ahead(12.0f));
    s.balloon_cows.push_back(ahead(40.0f));
    s.giant_cows.push_back(ahead(150.0f) - glm::vec3(0.0f, 15.0f, 0.0f));
    for (const landmarks::LandmarkSite& site : sites.sites)
        s.sites.push_back({site.position, static_cast<std::uint8_t>(site.kind)});
    s.sites.push_back({ahead(200.0f) - glm::vec3(0.0f, 8.0f, 0.0f), 3});
    s.controlled = ahead(5.0f) - glm::vec3(0.0f, 1.0f, 0.0f);

    postcards::SceneStorm storm;
    storm.clock = 100.0f;
    storm.last_strike = 99.8f;
    storm.rainbow_state = 1;
    storm.rainbow_strength = 1.0f;
    storm.rainbow_radius = 300.0f;
    storm.rainbow_centre = ahead(1000.0f) - glm::vec3(0.0f, 270.0f, 0.0f);
    s.storm = storm;
    s.kite = postcards::SceneKite{true, ahead(60.0f)};
    s.coaster = postcards::SceneCoaster{coaster::build_track(ahead(150.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)).points, 1};
    std::vector<postcards::SceneSandcastle> castles;
    for (int i = 0; i < 6; ++i) castles.push_back({ahead(10.0f + 2.0f * float(i)) - glm::vec3(0.0f, 0.4f, 0.0f), 5});
    s.sandcastles = std::move(castles);
    std::vector<postcards::ScenePlot> plots;
    for (int i = 0; i < 12; ++i)
        plots.push_back({ahead(15.0f + float(i)) - glm::vec3(0.0f, 0.6f, 0.0f), 1, std::uint8_t(i == 11 ? 4 : 2)});
    s.plots = std::move(plots);
    s.carousel = postcards::SceneCarousel{true, ahead(25.0f) - glm::vec3(0.0f, 2.5f, 0.0f)};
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
    const std::vector<zerorivazi::PhotoSubject> subjects = zerorivazi::find_subjects(scene);
    std::set<std::string_view> kinds;
    for (const zerorivazi::PhotoSubject& s : subjects) kinds.insert(s.label);
    state.counters["subjects"] = static_cast<double>(subjects.size());
    state.counters["kinds"] = static_cast<double>(kinds.size());
    state.counters["sights"] = static_cast<double>(std::popcount(sights));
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
