// The sports: the mini golf search on an island where no spot will do, the time trials and the
// pitch laid out on seed 1337, and a frame of the four modules with a round on (the player at
// the course) or a race on (the player at the wheel), the chips built.
#include <benchmark/benchmark.h>

#include "app_frames.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "golf/golf.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "races/trials.h"
#include "seed_world.h"
#include "soccer/match.h"
#include "steps.h"
#include "stunts/stunts.h"
#include "vehicles/vehicle.h"

namespace {

using bench::kFrameStep;

worldgen::IslandLayout four_towns() {
    worldgen::IslandLayout l;
    l.heights.assign(worldgen::island_cells * worldgen::island_cells, 5.0f);
    l.ground_kinds.assign(worldgen::island_cells * worldgen::island_cells, worldgen::GroundKind::Grass);
    for (int i = 0; i < 4; ++i) {
        worldgen::Town t;
        t.centre = {-450.0f + 300.0f * static_cast<float>(i), 100.0f};
        t.radius = 60.0f + 10.0f * static_cast<float>(i);
        l.towns.push_back(t);
    }
    return l;
}

void BM_SportsPlacement(benchmark::State& state) {
    if (state.range(0) == 0) {
        // Every attempt samples its ground and is turned away by the clearance: 4 x 140 of them.
        const worldgen::IslandLayout layout = four_towns();
        const attractions::BoxFree refuse = [](glm::vec3, glm::vec3, glm::quat) { return false; };
        for (auto _ : state) benchmark::DoNotOptimize(golf::find_course(layout, refuse));
    } else {
        const auto& [world, island] = bench::world_1337();
        for (auto _ : state) {
            benchmark::DoNotOptimize(races::lay_out_tracks(island, world));
            soccer::Soccer pitch;
            soccer::frame_pitch(pitch, world.runway);
            benchmark::DoNotOptimize(soccer::lines_mesh(pitch));
        }
    }
}
BENCHMARK(BM_SportsPlacement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SportsFrame(benchmark::State& state) {
    const bool racing = state.range(0) == 1;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<common::Shake>();
    app.init_resource<economy::Stats>().init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.init_resource<eng::ButtonInput<eng::MouseButton>>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(golf::GolfPlugin{}, races::RacesPlugin{}, soccer::SoccerPlugin{}, stunts::StuntsPlugin{});
    eng::World& w = app.world();
    w.spawn(eng::ui::Node{}, hud::HudColumn{});

    // The golf round: the ball rolling slowly down the first lane, the player beside the tee.
    golf::Golf& golf = *w.resource_mut<golf::Golf>();
    golf.spawned = golf.marker_posted = true;
    golf.course = golf::GolfCourse{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, {-12.5f, 5.0f, -8.0f}};
    golf.round = golf::GolfRound{};
    golf.round->rest = golf::tee_position(*golf.course, 0);
    golf.round->moving = true;
    golf.round->strokes_this_hole = 1;
    golf.ball = w.spawn(eng::Transform::from_translation(golf.round->rest + glm::vec3(0.0f, 0.0f, 1.0f)),
                        eng::LinearVelocity{{0.0f, 0.0f, 0.5f}}, eng::AngularVelocity{});

    // A race on a straight Dash, the car between its checkpoints.
    races::Races& r = *w.resource_mut<races::Races>();
    r.spawned = true;
    races::RaceTrack track;
    track.name = "Puddleby to Grimsworth Dash";
    track.start = {0.0f, 0.0f, 300.0f};
    track.start_dir = {1.0f, 0.0f, 0.0f};
    for (float x : {110.0f, 210.0f, 310.0f}) track.checkpoints.push_back({{x, 0.0f, 300.0f}, {1.0f, 0.0f, 0.0f}});
    track.gold = 20.0f;
    track.silver = 30.0f;
    track.bronze = 40.0f;
    r.tracks.push_back(track);
    r.ring = w.spawn(races::CheckpointRing{}, eng::Transform{}, eng::Visibility{});

    // The pitch with its ball at rest on the spot, and twelve stunt rings.
    soccer::Soccer& pitch = *w.resource_mut<soccer::Soccer>();
    pitch.spawned = true;
    pitch.centre = {500.0f, 3.0f, 0.0f};
    pitch.axis = {1.0f, 0.0f, 0.0f};
    pitch.side = {0.0f, 0.0f, 1.0f};
    pitch.ball = w.spawn(bench::placed(pitch.centre + glm::vec3(0.0f, 2.4f, 0.0f)), eng::Transform{});
    for (int i = 0; i < 12; ++i)
        w.resource_mut<stunts::StuntSites>()->sites.push_back(
            {{-400.0f + 60.0f * static_cast<float>(i), 2.0f, -300.0f}, {0.0f, 0.0f, 1.0f}, i % 3 == 0 ? 3.0f : 1.0f});

    player::PlayerState ps;
    if (racing) {
        const eng::Entity car = w.spawn(bench::placed({150.0f, 0.5f, 300.0f}), vehicles::Vehicle{});
        ps.vehicle = car;
        r.run = races::RaceRun{0, 1, 3.0f};
        golf.round.reset();
        golf.ball.reset();
    } else {
        ps.body = w.spawn(bench::placed(golf.round->rest + glm::vec3(0.5f, 0.8f, 0.6f)));
    }
    w.insert_resource(ps);
    bench::play_frames(state, app, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SportsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
