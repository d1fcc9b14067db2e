// The island's social life a frame at a time: the feed with three cards and five happenings,
// a morning edition and the page's motion, and the ten regulars talking, labelled, harmed and
// strolling; and where the ten stand on the island of seed 1337.
#include <benchmark/benchmark.h>

#include <chrono>

#include "allocations.h"
#include "app_frames.h"
#include "seed_world.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feed/feed.h"
#include "friends/friends.h"
#include "newspaper/newspaper.h"
#include "player_state/player_state.h"
#include "sky/sky.h"

namespace {

using bench::placed;

void playing_app(eng::App& app, std::chrono::milliseconds frame) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = frame;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
}

// Items: frames. Short frames keep the three cards on screen for the whole run.
void BM_FeedFrame(benchmark::State& state) {
    eng::App app;
    playing_app(app, std::chrono::milliseconds(1));
    app.add_plugins(feed::FeedPlugin{});
    app.update();
    auto* posts = app.world().resource_mut<eng::Messages<feed::Post>>();
    for (const char* text : {"the gulls are unionising", "who left a canoe on the roof", "lovely day for it"})
        posts->write({text});
    auto* events = app.world().resource_mut<eng::Messages<common::GameEvent>>();
    const auto happen = [&] {
        events->write(common::event::Exploded{{0.0f, 0.0f, 0.0f}});
        events->write(common::event::Flip{{0.0f, 0.0f, 0.0f}});
        events->write(common::event::Crash{80.0f, {0.0f, 0.0f, 0.0f}});
        events->write(common::event::WantedUp{2, {0.0f, 0.0f, 0.0f}});
        events->write(common::event::Launched{"crate", 4.0f, {0.0f, 0.0f, 0.0f}});
    };
    for (int i = 0; i < 5; ++i) {
        happen();
        app.update();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        happen();
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FeedFrame)->Unit(benchmark::kMicrosecond);

// Arg 1: an edition every frame, every counter risen (37 candidates, sorted, the page spawned
// over the last one); arg 0: a frame of the page's motion alone.
void BM_NewspaperEdition(benchmark::State& state) {
    const bool printing = state.range(0) == 1;
    eng::App app;
    playing_app(app, std::chrono::milliseconds(16));
    app.init_resource<sky::TimeOfDay>();
    app.world().resource_mut<sky::TimeOfDay>()->speed = 0.0f;
    app.init_resource<economy::Stats>();
    app.init_resource<player::PlayerState>();
    app.init_resource<chatter::Overheard>();
    app.add_plugins(newspaper::NewspaperPlugin{});
    app.update();  // the first snapshot
    auto& overheard = app.world().resource_mut<chatter::Overheard>()->lines;
    for (int i = 0; i < 12; ++i) overheard.push_back({"a line long enough to be quoted in print", "Local"});
    const auto rise = [&] {
        economy::Stats& s = *app.world().resource_mut<economy::Stats>();
        s.cows += 40, s.trees += 40, s.crashes += 40, s.explosions += 40, s.voxels += 4000, s.flips += 40;
        s.distance += 40000.0f, s.personal_records.cannon_shots += 4, s.personal_records.bounties += 4;
        s.splashes += 4, s.deliveries += 40, s.placed += 40, s.sprays += 4, s.nearmisses += 40, s.copswrecked += 4;
        s.helisdowned += 1, s.liveescapes += 1, s.donutbreaks += 1, s.pumpkins += 4, s.treats += 4;
        s.ghost_cows += 4, s.arcade_plays += 4, s.claw_wins += 1, s.golf_aces += 1, s.chests += 1;
        s.pots_of_gold += 1, s.surrenders += 1, s.quickchanges += 1, s.carnaval += 1, s.vrijmarkt += 4;
        s.mended += 4, s.replanted += 4, s.towed += 4, s.conehats += 1, s.mail += 4, s.cratervisits += 1;
        s.tidied += 40;
        app.world().resource_mut<newspaper::Paper>()->requested = true;
    };
    if (!printing) {
        rise();
        app.update();
        app.update();
    }
    for (auto _ : state) {
        if (printing) rise();
        app.update();
        // The page drops away after 10.6 s; keep one on screen to move.
        if (!printing && app.world().query<const newspaper::PaperCard&>().count() == 0) {
            state.PauseTiming();
            rise();
            app.update();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewspaperEdition)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Arg 0: a frame of the ten regulars beside the player (greetings, labels, harm, strolling);
// arg 1: placing the ten on the island of seed 1337.
void BM_FriendsFrame(benchmark::State& state) {
    if (state.range(0) == 1) {
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        for (auto _ : state) benchmark::DoNotOptimize(friends::place_friends(layout, std::nullopt, std::nullopt));
        state.SetItemsProcessed(state.iterations());
        return;
    }
    eng::App app;
    playing_app(app, std::chrono::milliseconds(16));
    app.init_resource<economy::Stats>();
    app.init_resource<player::PlayerState>();
    app.add_message<economy::Earn>();
    app.add_plugins(friends::FriendsPlugin{});
    eng::World& w = app.world();
    w.resource_mut<player::PlayerState>()->body = w.spawn(placed({0.0f, 0.0f, 0.0f}));
    for (std::uint64_t i = 0; i < friends::kFriendCount; ++i) {
        const glm::vec3 at{float(i) * 4.0f - 18.0f, 0.0f, 5.0f};
        const eng::Entity e = w.spawn(placed(at), friends::RegularTag{i}, friends::Haunt{at, at, 0.0f},
                                      characters::Character{}, eng::LinearVelocity{}, common::Hint{},
                                      common::Interactable{});
        w.resource_mut<friends::Friends>()->regulars.push_back(e);
    }
    bench::play_frames(state, app, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FriendsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
