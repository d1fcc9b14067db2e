// One G press among ten takers in reach (three snack stands, a trick-or-treater who has asked and
// six walkers), with the fishing and the sandcastles reading the same key: the frame with no
// press, and the frame whose press the first taker spends.
#include <benchmark/benchmark.h>

#include <chrono>

#include "allocations.h"
#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "culture/culture.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "halloween/halloween.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "pastimes/pastimes.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sandcastles/sandcastles.h"
#include "seed_world.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "steps.h"
#include "talk/talk.h"
#include "worldgen/worldgen.h"

namespace {

using namespace std::chrono;
using bench::kFrameStep;

void BM_UseKeyFrame(benchmark::State& state) {
    const bool press = state.range(0) != 0;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<common::Shake>();
    app.init_resource<economy::Stats>().init_resource<common::UiFocus>().init_resource<camera::CamRig>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>().init_resource<eng::ButtonInput<eng::MouseButton>>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<settings::Settings>();
    app.insert_resource(props::PropAssets{});
    app.insert_resource(bench::world_1337().first);
    app.insert_resource(worldgen::IslandOnly{});
    sky::TimeOfDay noon;
    noon.speed = 0.0f;
    noon.time = 0.5f;
    app.insert_resource(noon);
    app.add_plugins(halloween::HalloweenPlugin{2026y / October / 31d}, culture::CulturePlugin{}, talk::TalkPlugin{},
                    sandcastles::SandcastlesPlugin{}, pastimes::PastimesPlugin{});
    app.update();

    eng::World& w = app.world();
    const glm::vec3 me{bench::world_1337().first.spawn_point};
    const eng::Entity body = w.spawn(eng::Transform::from_translation(me), bench::placed(me));
    player::PlayerState player;
    player.body = body;
    w.insert_resource(player);
    w.resource_mut<economy::Stats>()->money = 1'000'000'000;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 at = me + glm::vec3(-2.0f + 2.0f * float(i), 0.0f, 3.0f);
        w.spawn(culture::SnackStand{"STROOPWAFELS"}, common::Interactable{}, culture::kSnackUse,
                eng::Transform::from_translation(at), bench::placed(at));
    }
    const glm::vec3 asker = me + glm::vec3(1.0f, 0.0f, 0.0f);
    const eng::Entity treater =
        w.spawn(npc::Pedestrian{}, characters::Character{}, halloween::TrickOrTreater{2, 0.0f, 1},
                eng::Transform::from_translation(asker), bench::placed(asker));
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 at = me + glm::vec3(-2.5f + float(i), 0.0f, -1.5f);
        w.spawn(npc::Pedestrian{}, characters::Character{}, eng::Transform::from_translation(at), bench::placed(at));
    }
    for (int i = 0; i < 30; ++i) app.update();

    eng::ButtonInput<eng::KeyCode>& keys = *w.resource_mut<eng::ButtonInput<eng::KeyCode>>();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // The treater asks again each time, so the same taker spends every press.
        w.get_mut<halloween::TrickOrTreater>(treater)->state = 2;
        if (press) keys.press(eng::KeyCode::KeyG);
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
        keys.release(eng::KeyCode::KeyG);
        keys.clear();
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["treats"] = double(w.resource<economy::Stats>()->treats);
    halloween::SEASON_ON = false;
}
BENCHMARK(BM_UseKeyFrame)->ArgName("press")->Arg(0)->Arg(1);

}  // namespace
