// The one-time placements on the island of seed 1337, with its trees and street furniture, their
// bodies in the physics world only round the player as in the game, and a lamp or a tree more on
// each spot the places took on the bare island: the workplaces, the venues, the homes, the
// contracts boards and the attractions go where the seed puts them wherever the player stands,
// and none of them stands in a tree or in the street furniture. One island, generated once,
// serves every run.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "careers/careers.h"
#include "coaster/systems.h"
#include "common/common.h"
#include "contracts/contracts.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "fair/systems.h"
#include "feedback/feedback.h"
#include "golf/golf.h"
#include "homes/homes.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "props/planting.h"
#include "props/play.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/prop_assets.h"
#include "tasks/tasks.h"
#include "venues/venues.h"
#include "worldgen/generator.h"

namespace {

const worldgen::IslandLayout& island() {
    static const worldgen::IslandLayout layout = worldgen::generate_world(1337, 2).first;
    return layout;
}

// Where each placement put its things, and what of them met a tree or a piece of furniture.
struct Placed {
    std::vector<glm::vec3> workplaces, venues, homes, boards;
    std::optional<glm::vec3> golf, fair, coaster;
    std::size_t trees = 0, furniture = 0, live_trunks = 0, live_furniture = 0;
    std::vector<std::string> in_the_way;
};

using AwakeFurniture =
    eng::Query<eng::Entity, const eng::RigidBody&, eng::With<props::StreetProp>, eng::Without<eng::Sleeping>>;

// The light furniture rests where it was put: the test has no ground colliders to catch it, and
// the game puts such bodies to sleep far from the camera too.
void rest_furniture(eng::Commands commands, AwakeFurniture props) {
    props.each([&](eng::Entity e, const eng::RigidBody& kind) {
        if (kind == eng::RigidBody::Dynamic) commands.entity(e).insert(eng::Sleeping{});
    });
}

// Where the places of the bare island stand, alternately a lamp and a tree is put up before
// play: what a save's placed things or a mended street would leave in a placement's way.
struct InTheWay {
    std::vector<glm::vec3> lamps, trees;
};

InTheWay obstacles_at(const Placed& bare) {
    std::vector<glm::vec3> spots;
    for (const std::vector<glm::vec3>* list : {&bare.workplaces, &bare.venues, &bare.homes, &bare.boards})
        spots.insert(spots.end(), list->begin(), list->end());
    for (const std::optional<glm::vec3>& one : {bare.golf, bare.fair, bare.coaster})
        if (one) spots.push_back(*one);
    InTheWay out;
    for (std::size_t i = 0; i < spots.size(); ++i) (i % 2 == 0 ? out.lamps : out.trees).push_back(spots[i]);
    return out;
}

void put_up(eng::Commands& commands, const props::PropAssets& assets, eng::Assets<eng::Mesh>& meshes,
            const InTheWay& obstacles) {
    for (const glm::vec3& at : obstacles.lamps) props::spawn_street_lamp(commands, assets, at, 0.0f);
    props::TreePlan plan;
    for (const glm::vec3& at : obstacles.trees) {
        props::TreePlant t;
        t.id = 9'000'000u + static_cast<std::uint32_t>(plan.island.size());
        t.at = at;
        t.variant = 0;
        plan.island.push_back(t);
    }
    props::TreeEdits edits;
    props::spawn_planted_trees(commands, plan, assets, edits, meshes);
}

Placed place_with_player_at(glm::vec3 player, const InTheWay& obstacles = {}) {
    test::HeadlessApp app(std::chrono::milliseconds(100));
    app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
    app.add_plugins(eng::TransformPlugin{});
    entry::add_game_physics(app);
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<economy::Stats>().init_resource<economy::Buffs>().init_resource<sky::TimeOfDay>();
    app.init_resource<common::UiFocus>().init_resource<camera::CamRig>().init_resource<tasks::Tasks>();
    app.add_message<npc::Say>().add_message<feedback::Stamp>().add_message<economy::Earn>();
    app.add_message<menu::SaveRequest>();
    app.insert_resource(island());
    app.insert_resource(test::prop_assets());
    app.init_resource<props::TreeEdits>().init_resource<props::TrunkWake>();
    // The player stands at `player`: the trunks and the furniture round it get their bodies.
    const eng::Entity body = app.world().spawn(eng::Transform::from_translation(player));
    player::PlayerState me;
    me.body = body;
    app.insert_resource(me);
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<props::plant_trees, props::place_street_props>());
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::system("put up what is in the way",
                                [&obstacles](eng::Commands commands, eng::Res<props::PropAssets> assets,
                                             eng::ResMut<eng::Assets<eng::Mesh>> meshes) {
                                    put_up(commands, *assets, *meshes, obstacles);
                                }));
    app.add_systems(eng::Update, eng::systems<rest_furniture, props::wake_near_trunks, props::wake_near_street_props>());
    app.add_plugins(careers::CareersPlugin{}, venues::VenuesPlugin{}, homes::HomesPlugin{},
                    contracts::ContractsPlugin{}, golf::GolfPlugin{}, fair::FairPlugin{}, coaster::CoasterPlugin{});
    app.frames(70);  // 7 s: the last of them waits 5 s

    eng::World& w = app.world();
    Placed out;
    for (const careers::JobSite& s : w.resource<careers::Careers>()->sites) out.workplaces.push_back(s.pad);
    for (const venues::Venue& v : w.resource<venues::Venues>()->list) out.venues.push_back(v.centre);
    for (const homes::HomeForSale& h : w.resource<homes::Homes>()->for_sale) out.homes.push_back(h.pos);
    for (const contracts::Board& b : w.resource<contracts::Contracts>()->boards) out.boards.push_back(b.position);
    if (const auto& c = w.resource<golf::Golf>()->course) out.golf = c->origin;
    out.fair = w.resource<fair::Fair>()->striker_position;
    if (const auto& t = w.resource<coaster::Coaster>()->track) out.coaster = t->boarding_spot;
    w.query<const props::Tree&>().each([&](const props::Tree&) { ++out.trees; });
    w.query<const props::StreetProp&>().each([&](const props::StreetProp&) { ++out.furniture; });
    w.query<eng::Entity, eng::With<props::TrunkBody>, eng::With<eng::Collider>>().each(
        [&](eng::Entity) { ++out.live_trunks; });
    w.query<eng::Entity, eng::With<props::StreetBody>, eng::With<eng::Collider>>().each(
        [&](eng::Entity) { ++out.live_furniture; });

    // Every trunk and every piece of furniture stands in a physics world of its own, which is
    // asked what each body the placements put up meets.
    eng::PhysicsWorld probe;
    const auto stand = [&](eng::Entity e, const eng::Collider& collider, const eng::Transform& t) {
        eng::BodyDesc d;
        d.kind = eng::RigidBody::Static;
        d.collider = collider;
        d.position = t.translation;
        d.rotation = t.rotation;
        d.scale = t.scale;
        probe.add_body(e, d);
    };
    w.query<eng::Entity, const props::TrunkBody&, const eng::Transform&>().each(
        [&](eng::Entity e, const props::TrunkBody& t, const eng::Transform& at) { stand(e, t.collider, at); });
    w.query<eng::Entity, const props::StreetBody&, const eng::Transform&>().each(
        [&](eng::Entity e, const props::StreetBody& s, const eng::Transform& at) { stand(e, s.collider, at); });
    for (const glm::vec3& at : obstacles.lamps)
        EXPECT_FALSE(probe.overlap_sphere(0.3f, at + glm::vec3(0.0f, 1.0f, 0.0f)).empty()) << "the probe sees the lamps";
    std::vector<eng::OverlapHit> hits;
    w.query<eng::Entity, const eng::Collider&, const eng::GlobalTransform&, const eng::Name*, eng::Without<props::Tree>,
            eng::Without<props::StreetProp>>()
        .each([&](eng::Entity e, const eng::Collider& c, const eng::GlobalTransform& g, const eng::Name* name) {
            if (e == body) return;
            probe.overlap_collider(c, g.decompose(), {}, hits);
            for (const eng::OverlapHit& h : hits)
                out.in_the_way.push_back((name ? name->text : std::string("?")) + " meets " +
                                         (w.has<props::Tree>(h.body) ? "a tree" : "street furniture"));
        });
    return out;
}

}  // namespace

void expect_alike(const Placed& a, const Placed& b) {
    EXPECT_EQ(a.workplaces, b.workplaces);
    EXPECT_EQ(a.venues, b.venues);
    EXPECT_EQ(a.homes, b.homes);
    EXPECT_EQ(a.boards, b.boards);
    EXPECT_EQ(a.golf, b.golf);
    EXPECT_EQ(a.fair, b.fair);
    EXPECT_EQ(a.coaster, b.coaster);
}

// At the start the street furniture of the city round the player has its bodies; by the golf
// course the trees too; 2 km east, across the strait, only what stands there. A lamp or a tree
// stands on each spot the bare island's places took.
TEST(PlacementIsland, TheSameSeedPlacesAlikeWhereverThePlayerStandsAndNothingInATreeOrALamp) {
    const glm::vec3 start = island().spawn_point;
    const Placed bare = place_with_player_at(start);
    ASSERT_FALSE(bare.workplaces.empty());
    ASSERT_FALSE(bare.venues.empty());
    ASSERT_FALSE(bare.homes.empty());
    ASSERT_FALSE(bare.boards.empty());
    ASSERT_TRUE(bare.golf && bare.fair && bare.coaster);
    const InTheWay obstacles = obstacles_at(bare);
    const Placed here = place_with_player_at(start, obstacles);
    const Placed away = place_with_player_at(start + glm::vec3(2000.0f, 0.0f, 0.0f), obstacles);
    const Placed woods = place_with_player_at(*bare.golf, obstacles);
    ASSERT_GT(here.trees, 1000u);
    ASSERT_GT(here.furniture, 100u);
    EXPECT_GT(here.live_furniture, 0u);
    EXPECT_GT(woods.live_trunks, 0u);
    EXPECT_NE(away.live_furniture, here.live_furniture);
    {
        SCOPED_TRACE("the start and 2 km away");
        expect_alike(here, away);
    }
    {
        SCOPED_TRACE("the start and by the golf course");
        expect_alike(here, woods);
    }
    for (const Placed* p : {&bare, &here, &away, &woods})
        for (const std::string& what : p->in_the_way) ADD_FAILURE() << what;
}
