// Talking to a pedestrian: the frame of one conversation in a crowd of a hundred, on a draw that
// asks for a rumour with everything on the island still to find (fifty gnomes, five landmarks,
// twenty ramps, thirty secret sites and a bounty).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "allocations.h"
#include "bounty_state/bounty_state.h"
#include "characters/characters.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "explore/explore.h"
#include "gnomes/gnomes.h"
#include "landmark_sites/landmark_sites.h"
#include "noise/noise.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "secrets/secrets.h"
#include "stunts_state/stunts_state.h"
#include "talk/talk.h"

namespace {

constexpr eng::Duration kTalkFrame = std::chrono::milliseconds(16);

eng::GlobalTransform placed_at(glm::vec3 at) {
    eng::GlobalTransform g;
    g.m[3] = glm::vec4(at, 1.0f);
    return g;
}

// Items processed: conversations. The frames between them, where the clock is run on to the
// next draw below a half, are not timed.
void BM_TalkFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kTalkFrame));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kTalkFrame;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>().init_resource<economy::Stats>();
    app.add_plugins(talk::TalkPlugin{});
    eng::World& w = app.world();

    gnomes::GnomeSpots gnome_spots;
    for (int i = 0; i < 50; ++i) gnome_spots.spots.push_back({float(i * 37 % 900) - 450.0f, 2.0f, float(i * 53 % 900) - 450.0f});
    app.insert_resource(std::move(gnome_spots));
    landmarks::LandmarkSites marks;
    for (std::uint8_t k = 0; k < 5; ++k)
        marks.sites.push_back(landmarks::LandmarkSite{{}, {300.0f * k - 600.0f, 0.0f, 700.0f}, 0.0f, 20.0f,
                                                      static_cast<landmarks::LandmarkKind>(k)});
    app.insert_resource(std::move(marks));
    stunts::StuntSites ramps;
    for (int i = 0; i < 20; ++i) ramps.sites.push_back(stunts::StuntSite{{float(i) * 80.0f - 800.0f, 1.0f, -300.0f}});
    app.insert_resource(std::move(ramps));
    secrets::SecretSites sites;
    for (std::size_t i = 0; i < secrets::kSiteCount; ++i)
        sites.positions.push_back({float(i) * 90.0f - 1300.0f, 4.0f, float(i % 7) * 200.0f - 600.0f});
    sites.spawned = true;
    app.insert_resource(std::move(sites));
    app.init_resource<explore::Discoveries>();
    bounty::Bounty running;
    running.target = w.spawn(placed_at({-250.0f, 1.0f, 120.0f}));
    app.insert_resource(running);

    for (int i = 0; i < 100; ++i)
        w.spawn(npc::Pedestrian{}, characters::Character{}, npc::PedNav{},
                placed_at({float(i % 10) * 5.0f + 4.0f, 1.0f, float(i / 10) * 5.0f + 4.0f}));
    const eng::Entity talker = w.spawn(npc::Pedestrian{}, characters::Character{}, npc::PedNav{},
                                       placed_at({1.0f, 1.0f, 0.0f}));
    const eng::Entity body = w.spawn(player::Player{}, characters::Character{}, placed_at({0.0f, 1.0f, 0.0f}));
    player::PlayerState player;
    player.body = body;
    app.insert_resource(std::move(player));
    for (int i = 0; i < 3; ++i) app.update();

    auto& keys = *w.resource_mut<eng::ButtonInput<eng::KeyCode>>();
    std::uint64_t talks = 0;
    std::uint64_t allocations = 0;
    std::int64_t conversations = 0;
    // The first conversation sizes the message queues; from the second on it is steady.
    auto converse = [&](bool timed) {
        for (;;) {
            const double then = w.resource<eng::Time>()->elapsed_secs_f64() + std::chrono::duration<double>(kTalkFrame).count();
            SplitMix64 rng{talk::talk_seed(talker, talks, then)};
            const float draw = rng.next_unit();
            if (draw >= 0.13f && draw < 0.5f) break;
            app.update();
        }
        ++talks;
        keys.press(eng::KeyCode::KeyG);
        if (timed) state.ResumeTiming();
        const std::uint64_t before = heap_allocations();
        app.update();
        if (timed) {
            allocations += heap_allocations() - before;
            state.PauseTiming();
            ++conversations;
        }
        keys.release(eng::KeyCode::KeyG);
        keys.clear();
    };
    for (int i = 0; i < 3; ++i) converse(false);
    for (auto _ : state) {
        state.PauseTiming();
        converse(true);
        state.ResumeTiming();
    }
    state.counters["allocs_per_talk"] = double(allocations) / double(std::max<std::int64_t>(1, conversations));
    state.SetItemsProcessed(conversations);
}
BENCHMARK(BM_TalkFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
