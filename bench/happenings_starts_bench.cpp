// The road happenings' and the market's starts on seed 1337, each as the director's forced pick
// makes it, and a frame of the largest happening running: the market with its sixteen people,
// or the street party with its twelve dancers.
#include <benchmark/benchmark.h>

#include <vector>

#include "app_frames.h"
#include "characters/assets.h"
#include "characters/characters.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "happenings/happenings.h"
#include "happenings/party.h"
#include "koningsdag/market.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "seed_world.h"
#include "steps.h"
#include "vehicles/cache.h"
#include "worldgen/queries.h"

namespace {

using bench::kFrameStep;

// Where each kind is asked for: on a long open road for the road kinds, in the Dutch village
// for the party and the market.
glm::vec3 place_for(std::uint8_t kind, const worldgen::IslandLayout& layout) {
    const worldgen::Town* dutch = nullptr;
    for (const worldgen::Town& t : layout.towns)
        if (t.culture == 3 && !dutch) dutch = &t;
    if (dutch && kind == happenings::kStreetParty)
        return {dutch->centre.x, worldgen::height_at(layout, dutch->centre.x, dutch->centre.y), dutch->centre.y};
    // The market on the village's first road long enough for all six slots.
    if (dutch && kind == happenings::kKingsDay)
        for (const worldgen::Road& r : layout.roads)
            if (worldgen::total_length(r) > 120.0f &&
                worldgen::road_nearest(r, dutch->centre.x, dutch->centre.y).d < dutch->radius + 40.0f)
                return worldgen::road_point_at(r, worldgen::total_length(r) / 2.0f).point;
    for (const worldgen::Road& r : layout.roads)
        if (!r.has_pavement && worldgen::total_length(r) > 400.0f)
            return worldgen::road_point_at(r, worldgen::total_length(r) / 2.0f).point;
    return glm::vec3(0.0f);
}

void add_box(eng::PhysicsWorld& physics, std::uint32_t id, glm::vec3 at, glm::vec3 size, glm::quat turn) {
    eng::BodyDesc d;
    d.kind = eng::RigidBody::Static;
    d.collider = eng::Collider::cuboid(size.x, size.y, size.z);
    d.position = at;
    d.rotation = turn;
    physics.add_body(eng::Entity{id, 0}, d);
}

// Something small in each blanket slot's first five spots, so that every slot tries all six
// nudges before it lays its cloth.
void crowd_the_market(eng::PhysicsWorld& physics, const worldgen::IslandLayout& layout, glm::vec3 at) {
    const std::optional<koningsdag::MarketRoad> road = koningsdag::market_road(layout.roads, at.x, at.z);
    if (!road) return;
    std::uint32_t id = 1u << 20, tries = 0;
    koningsdag::blanket_spots(
        layout, layout.roads[road->road], road->along,
        [&](glm::vec3 centre, glm::quat turn) {
            if (++tries % 6 == 0) return false;
            add_box(physics, id++, centre, glm::vec3(0.5f), turn);
            return true;
        },
        [](glm::vec3) { return std::optional<float>(); });
}

struct StartApp {
    eng::App app;
    eng::Entity body;
    glm::vec3 at{0.0f};

    explicit StartApp(std::uint8_t kind, bool crowded) {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(eng::TransformPlugin{});
        app.add_systems(eng::Startup, eng::systems<vehicles::build_model_cache, characters::build_character_assets>());
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        app.insert_resource(layout);
        app.insert_resource(props::PropAssets{});
        app.insert_resource(eng::PhysicsWorld{});
        app.add_plugins(happenings::HappeningsPlugin{});
        at = place_for(kind, layout);
        eng::PhysicsWorld& physics = *app.world().resource_mut<eng::PhysicsWorld>();
        if (crowded && kind == happenings::kKingsDay) crowd_the_market(physics, layout, at);
        if (crowded && kind == happenings::kStreetParty)
            if (const std::optional<std::size_t> town = happenings::party_town(layout, at)) {
                // The whole town taken: every try that gets as far as its box fails there.
                const worldgen::Town& t = layout.towns[*town];
                const float span = 2.0f * (t.radius + 60.0f);
                add_box(physics, 1u << 21, {t.centre.x, t.base_height, t.centre.y}, {span, 400.0f, span},
                        glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            }
        physics.step(1.0f / 60.0f, 1);
        body = app.world().spawn(eng::Transform::from_translation(at + glm::vec3(0.0f, 1.0f, 0.0f)),
                                 characters::Character{});
        player::PlayerState ps;
        ps.body = body;
        app.insert_resource(ps);
        app.insert_resource(happenings::HeldBack{});  // nothing but the forced kind
        app.update();
    }
    eng::World& world() { return app.world(); }
    void clear() {
        std::vector<eng::Entity> old;
        world().query<eng::Entity, eng::With<happenings::Part>>().each([&](eng::Entity e) { old.push_back(e); });
        for (const eng::Entity e : old) world().despawn(e);
        happenings::Happenings& h = *world().resource_mut<happenings::Happenings>();
        h.current = happenings::kNone;
        h.time_left = 0.0f;
    }
    void force(std::uint8_t kind) { world().resource_mut<happenings::Happenings>()->forced = kind; }
    std::size_t marked() {
        std::size_t n = 0;
        world().query<eng::Entity, eng::With<happenings::Part>>().each([&](eng::Entity) { ++n; });
        return n;
    }
};

void BM_HappeningStarts(benchmark::State& state) {
    const auto kind = static_cast<std::uint8_t>(state.range(0));
    StartApp s(kind, true);
    std::size_t spawned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.clear();
        s.force(kind);
        state.ResumeTiming();
        s.app.update();
        state.PauseTiming();
        spawned = s.marked();
        state.ResumeTiming();
    }
    state.counters["marked"] = double(spawned);
    std::size_t blankets = 0;
    s.world().query<const koningsdag::Blanket&>().each([&](const koningsdag::Blanket&) { ++blankets; });
    state.counters["blankets"] = double(blankets);
    state.counters["started"] = s.world().resource<happenings::Happenings>()->current == kind ? 1.0 : 0.0;
}
// 0 convoy, 1 marathon, 2 the party failing all its tries, 3 tractors, 5 the market.
BENCHMARK(BM_HappeningStarts)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HappeningsFrame(benchmark::State& state) {
    const auto kind = static_cast<std::uint8_t>(state.range(0));
    StartApp s(kind, false);
    s.force(kind);
    s.app.update();
    happenings::Happenings& h = *s.world().resource_mut<happenings::Happenings>();
    h.time_left = 1e9f;
    // Nobody's cry falls into the measured frames: a line is a message with its own text.
    s.world().query<koningsdag::Seller&>().each([](koningsdag::Seller& c) { c.shout_timer = 1e9f; });
    s.world().query<koningsdag::Shopper&>().each([](koningsdag::Shopper& c) { c.shout_timer = 1e9f; });
    state.counters["marked"] = double(s.marked());
    bench::play_frames(state, s.app, 10);
}
// 5 the market, 2 the street party.
BENCHMARK(BM_HappeningsFrame)->Arg(5)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
