// A frame of the brawl module's five systems in a busy street fight.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <vector>

#include "brawl/brawl.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "frame_timing.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "steps.h"
#include "worldgen/layout.h"

namespace {

using bench::kPhysicsStep;

// Two brawlers at the player on foot in town, 40 people about, and 20 punches and bumps a frame.
void BM_BrawlFrame(benchmark::State& state) {
    constexpr int kPeople = 40, kBrawlers = 2, kBlows = 20;
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.add_message<feedback::Stamp>();
    app.add_message<economy::Earn>();
    app.add_message<common::Shake>();
    eng::World& w = app.world();
    w.init_resource<economy::Stats>();
    w.init_resource<brawl::BrawlDirector>();
    worldgen::IslandLayout layout;
    worldgen::Town town;
    town.radius = 200.0f;
    layout.towns.push_back(town);
    w.insert_resource(std::move(layout));
    const auto place = [](glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; };
    player::PlayerState player;
    player.body = w.spawn(player::Player{}, characters::Character{}, place({0.0f, 0.0f, 0.0f}), eng::LinearVelocity{});
    w.insert_resource(player);
    SplitMix64 rng{777};
    std::vector<eng::Entity> people, fighters;
    for (int i = 0; i < kPeople + kBrawlers; ++i) {
        const float a = 6.2831853f * rng.next_unit(), r = i < kBrawlers ? 1.5f : 4.0f + 30.0f * rng.next_unit();
        npc::Pedestrian p;
        const eng::Entity e = w.spawn(p, characters::Character{}, place({r * std::cos(a), 0.0f, r * std::sin(a)}),
                                      eng::LinearVelocity{});
        (i < kBrawlers ? fighters : people).push_back(e);
    }
    eng::Schedule pass("brawl");
    pass.add(eng::systems<brawl::retaliate, brawl::challenge_player, brawl::punch_brawlers, brawl::fight_player,
                          brawl::raise_guard>()
                 .chain(),
             w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        bench::turn_messages<common::Punch, common::Hit, npc::Say, common::Notify, common::PlaySfx, common::SpawnFx,
                             common::Shake, feedback::Stamp, economy::Earn, common::GameEvent>(w);
        for (const eng::Entity f : fighters) {
            w.remove<characters::Ragdoll>(f);
            w.insert(f, brawl::Brawler{});
        }
        w.resource_mut<brawl::BrawlDirector>()->challenge_timer = 0.0f;
        w.resource_mut<brawl::BrawlDirector>()->cooldowns.clear();
        auto& punches = *w.resource_mut<eng::Messages<common::Punch>>();
        auto& hits = *w.resource_mut<eng::Messages<common::Hit>>();
        for (int k = 0; k < kBlows / 2; ++k) {
            common::Punch p;
            p.target = k < 2 ? fighters[std::size_t(k)] : people[std::size_t(k)];
            p.dir = {1.0f, 0.0f, 0.0f};
            punches.write(p);
            common::Hit h;
            h.target = people[std::size_t(k + kBlows / 2)];
            h.dir = {0.0f, 0.0f, 1.0f};
            h.strength = 5.0f;
            hits.write(h);
        }
    };
    bench::time_frames(state, w, pass, prepare);
    state.SetLabel("2 brawlers, 40 people, 20 punches and bumps");
}
BENCHMARK(BM_BrawlFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
