// A frame of the conga: thirty dancers on a full trail of 400 points behind a player who
// stands still, nobody left to recruit.
#include <benchmark/benchmark.h>

#include "app_frames.h"
#include "characters/characters.h"
#include "congaline/congaline.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "steps.h"

namespace {

using bench::kFrameStep;

void BM_CongaFollow(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.init_resource<economy::Stats>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.add_plugins(congaline::CongaLinePlugin{});
    eng::World& w = app.world();
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed(glm::vec3(0.0f)), characters::Character{});
    w.insert_resource(ps);
    congaline::CongaLine& line = *w.resource_mut<congaline::CongaLine>();
    line.active = true;
    line.recruit_timer = 1e9f;
    for (int i = 400; i > 0; --i) line.trail.push_front({0.4f * float(i), 0.0f, 0.0f});
    for (int i = 0; i < 30; ++i) {
        const eng::Entity m = w.spawn(bench::placed({1.15f * float(i + 1), 0.0f, 0.0f}), characters::Character{},
                                      eng::LinearVelocity{}, congaline::Conger{});
        w.resource_mut<congaline::CongaLine>()->members.push_back(m);
    }
    bench::play_frames(state, app, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CongaFollow)->Unit(benchmark::kMicrosecond);

}  // namespace
