// Quest givers: a stranger near a town waves, calls the player over and gives
// up after a while if nobody comes. Accepting the favour belongs to the
// favours.
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <numbers>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/say.h"
#include "common/common.h"
#include "encounters/encounters.h"
#include "encounters/helpers.h"
#include "encounters/systems.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "talk/talk.h"

namespace encounters {
namespace {

constexpr float kCallReach = 22.0f;  // m
constexpr float kPatience = 100.0f;  // s before a giver gives up
constexpr float kMarkHeight = 2.7f;
constexpr float kTownMargin = 20.0f;
constexpr std::uint64_t kGiverStep = 3301;
constexpr std::uint64_t kSeedMix = 0x9E3779B97F4A7C15ull;

using Candidates =
    eng::Query<eng::Entity, const eng::GlobalTransform&, eng::Mut<npc::Pedestrian>, npc::PedNav*,
               eng::Without<QuestGiver>, eng::Without<characters::Ragdoll>, eng::Without<Hitchhiker>,
               eng::Without<brawl::Brawler>>;

void quest_givers(
    eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
    std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<tasks::Tasks>> task_list,
    eng::ResMut<EncounterState> state, eng::Query<const eng::GlobalTransform&> places,
    eng::Query<eng::Entity, QuestGiver&, eng::Mut<characters::Character>, npc::PedNav*, const eng::GlobalTransform&>
        givers,
    Candidates candidates, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::MessageWriter<npc::Say> says,
    eng::Commands commands) {
    const float dt = time->delta_secs();
    EncounterState& s = *state;
    const std::optional<glm::vec3> me = player ? player_position(**player, places) : std::nullopt;

    bool any_giver = false;
    for (auto [e, giver, character, nav, at] : givers) {
        any_giver = true;
        giver.age += dt;
        character.write().wave = giver.called ? 0.0f : 0.4f;
        if (me && !giver.called && glm::distance(at.translation(), *me) < kCallReach) {
            giver.called = true;
            says.write(npc::Say{std::string(giver_shout(e)), e, kBubbleHeight});
        }
        const bool accepted = s.favour && s.favour->giver == e;
        if (giver.age > kPatience && !accepted) {
            // It walks on as an ordinary pedestrian, and the aim hint stops offering
            // a favour that is gone.
            commands.entity(e).remove<QuestGiver, common::Interactable, common::Hint>();
            if (nav) nav->chat_timer = 0.0f;
            commands.entity(giver.mark).despawn();
            says.write(npc::Say{"NEVER MIND. I'LL ASK A COW.", e, kBubbleHeight});
        }
    }

    // Without a task list there is nowhere to write a favour down, so nobody asks
    // one.
    if (!me || s.favour || any_giver || !layout || !task_list) return;
    if (!near_town((*layout)->towns, *me)) return;
    s.giver_timer -= dt;
    if (s.giver_timer > 0.0f) return;
    s.roll_count += 1;
    SplitMix64 rng{roll_seed(s.roll_count, kGiverStep, (*layout)->seed)};
    s.giver_timer = 200.0f + 160.0f * rng.next_unit();

    std::optional<eng::Entity> chosen;
    float best = kGiverFar;
    for (auto [e, at, walk, nav] : candidates) {
        const float d = glm::distance(at.translation(), *me);
        if (d >= kGiverNear && d < best) {
            best = d;
            chosen = e;
        }
    }
    if (!chosen) {
        s.giver_timer = 20.0f;
        return;
    }
    auto found = candidates.get(*chosen);
    auto& [e, at, walk, nav] = *found;
    const glm::vec3 q = at.translation();
    walk.write().target = glm::vec2(q.x, q.z);
    walk.write().dodge_timer = 0.0f;
    if (nav) {
        nav->chat_timer = kWaitForever;
    } else {
        npc::PedNav waiting;
        waiting.chat_timer = kWaitForever;
        commands.entity(e).insert(waiting);
    }

    const EncounterAssets assets = encounter_assets(s.props, *meshes, *materials);
    const eng::Entity mark = commands
                                 .spawn(Bang{}, eng::Mesh3d{assets.marker_mesh},
                                        eng::MeshMaterial3d<eng::StandardMaterial>{assets.marker_material},
                                        eng::Transform::from_xyz(0.0f, kMarkHeight, 0.0f), eng::GlobalTransform{},
                                        eng::NotShadowCaster{}, eng::ChildOf{e})
                                 .id();
    const auto kind = static_cast<std::uint8_t>(rng.next_u64() % 3);
    const std::string name = talk::npc_name(e.bits());
    commands.entity(e).insert(QuestGiver{mark, 0.0f, kind, false}, common::Interactable{},
                              common::Hint{talk::fill_placeholder("{} has a favour to ask (G)", name)});
}

void animate_bang(eng::Res<eng::Time> time, eng::Query<eng::Transform&, eng::With<Bang>> marks) {
    const eng::Transform pose = bang_pose(time->elapsed_secs_f64());
    for (eng::Transform& t : marks) {
        t.translation.y = pose.translation.y;
        t.rotation = pose.rotation;
    }
}

}  // namespace

// Where the player is: the vehicle driven, else the body.
std::optional<glm::vec3> player_position(const player::PlayerState& p,
                                         eng::Query<const eng::GlobalTransform&>& places) {
    const std::optional<eng::Entity> who = p.vehicle ? p.vehicle : p.body;
    if (!who) return std::nullopt;
    if (const eng::GlobalTransform* at = places.get(*who)) return at->translation();
    return std::nullopt;
}

std::uint64_t roll_seed(std::uint64_t roll_count, std::uint64_t step, std::uint64_t world_seed) {
    return roll_count * step ^ world_seed ^ kSeedMix;
}

bool near_town(const std::vector<worldgen::Town>& towns, glm::vec3 point) {
    for (const worldgen::Town& t : towns)
        if (glm::distance(t.centre, glm::vec2(point.x, point.z)) < t.radius + kTownMargin) return true;
    return false;
}

std::string_view giver_shout(eng::Entity giver) {
    static constexpr std::string_view kShouts[] = {"HEY! YOU! CAN YOU HELP ME?", "EXCUSE ME! A FAVOUR? A SMALL ONE?",
                                                   "YOU LOOK HELPFUL. AND DANGEROUS. PERFECT."};
    return kShouts[giver.bits() % 3];
}

eng::Transform bang_pose(double elapsed) {
    const float bob = static_cast<float>(0.12 * std::sin(3.0 * elapsed));
    const float spin = static_cast<float>(2.0 * elapsed);
    const float tilt = static_cast<float>(0.05 * std::numbers::pi * std::sin(2.5 * elapsed));
    eng::Transform t = eng::Transform::from_xyz(0.0f, kMarkHeight + bob, 0.0f);
    t.rotation = glm::angleAxis(spin, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::angleAxis(tilt, glm::vec3(0.0f, 0.0f, 1.0f));
    return t;
}

void keep_destinations_in_range(std::vector<NamedPlace>& places, glm::vec3 point) {
    std::erase_if(places, [point](const NamedPlace& p) {
        const float d = glm::distance(glm::vec2(p.position.x, p.position.z), glm::vec2(point.x, point.z));
        return !(d >= 250.0f && d < 900.0f);
    });
}

void EncountersPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    if (!app.world().has_resource<EncounterState>()) app.insert_resource(EncounterState{});
    app.add_systems(eng::Update, eng::systems<spawn_hitchhikers, pick_up_hitchhiker, run_fare, quest_givers,
                                              accept_favour, favour_progress, animate_bang>()
                                     .in_set(common::UseAsked)
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace encounters
