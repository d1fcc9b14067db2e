// The pet cow in play: its arrival and the whistle, following, moo lines, the hat, and the
// cows and people who answer the player's horn.
#include <utility>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "pets/pets.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"

namespace pets {
namespace {

constexpr float kSayHeight = 2.4f;
const glm::quat kUpright{1.0f, 0.0f, 0.0f, 0.0f};

void put_at(eng::Commands& commands, eng::Entity e, glm::vec3 at) {
    commands.entity(e).insert(eng::Transform::from_translation(at), eng::Position{at}, eng::Rotation{kUpright},
                              eng::LinearVelocity{}, eng::AngularVelocity{});
}

void summon_pet(eng::Commands commands, eng::MessageReader<WhistleForPet> whistles, eng::Res<economy::Stats> stats,
                eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                eng::Query<eng::Entity, eng::With<Pet>> pets, std::optional<eng::Res<props::PropAssets>> assets,
                std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<eng::PhysicsWorld>> physics, eng::MessageWriter<common::SpawnFx> effects,
                eng::MessageWriter<npc::Say> says) {
    bool whistled = false;
    for (const WhistleForPet& w : whistles.read()) {
        (void)w;
        whistled = true;
    }
    if (!stats->pet || !layout) return;
    const std::optional<eng::Entity> who = player->body ? player->body : player->vehicle;
    if (!who) return;
    const eng::GlobalTransform* at = placed.get(*who);
    if (!at) return;
    std::optional<eng::Entity> pet;
    pets.each([&](eng::Entity e) {
        if (!pet) pet = e;
    });
    if (pet && !whistled) return;
    if (!pet && !assets) return;
    const glm::vec3 p = at->translation();
    const SpotFree free = [&](glm::vec3 centre) {
        return !physics ||
               (*physics)->overlap_box({1.2f, 1.4f, 2.4f}, centre, kUpright, eng::QueryFilter{}).empty();
    };
    const glm::vec3 spot = arrival_spot(**layout, {p.x, p.z}, free);
    if (pet) {
        put_at(commands, *pet, spot);
        effects.write({spot + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 30, 1.0f, common::FxKind::Confetti});
        says.write({"*appears* moo.", *pet, kSayHeight});
        return;
    }
    const std::string_view name = pet_name((*layout)->seed);
    const eng::Entity cow = props::spawn_cow(commands, **assets, spot, 0.0f)
                                .remove<props::Cow>()
                                .insert(eng::Name{std::string(name)}, Pet{})
                                .id();
    effects.write({spot + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 40, 1.0f, common::FxKind::Confetti});
    says.write({std::string(name) + ": moo! (hi!)", cow, kSayHeight});
}

void follow_player(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                   eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*, eng::Without<Pet>> leaders,
                   eng::Query<eng::Entity, const eng::GlobalTransform&, eng::LinearVelocity*, eng::AngularVelocity*, Pet&>
                       pets,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Commands commands,
                   eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<npc::Say> says) {
    const std::optional<eng::Entity> lead = player->vehicle ? player->vehicle : player->body;
    if (!lead) return;
    auto found = leaders.get(*lead);
    if (!found) return;
    const auto& [lead_at, lead_velocity] = *found;
    Leader leader;
    leader.at = lead_at.translation();
    leader.slow = !lead_velocity || glm::length(lead_velocity->value) < 3.0f;
    leader.driving = player->vehicle.has_value();
    bool first = true;
    pets.each([&](eng::Entity e, const eng::GlobalTransform& at, eng::LinearVelocity* v, eng::AngularVelocity* w,
                  Pet& pet) {
        if (!first) return;
        first = false;
        PetBody body{at.translation(), at.rotation(), v ? v->value : glm::vec3(0.0f), w ? w->value : glm::vec3(0.0f)};
        const FollowResult r = follow_step(body, pet, leader, layout ? &**layout : nullptr, time->delta_secs());
        if (r.caught_up) {
            put_at(commands, e, *r.caught_up);
            effects.write({*r.caught_up + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 25, 1.0f,
                           common::FxKind::Confetti});
            says.write({"found you. (don't ask how.)", e, kSayHeight});
            return;
        }
        if (v)
            v->value = body.velocity;
        else
            commands.entity(e).insert(eng::LinearVelocity{body.velocity});
        if (w)
            w->value = body.spin;
        else
            commands.entity(e).insert(eng::AngularVelocity{body.spin});
    });
}

void moo_now_and_then(eng::Res<eng::Time> time, eng::Query<eng::Entity, Pet&, const eng::GlobalTransform*> pets,
                      eng::Local<std::uint32_t> counter, eng::MessageWriter<npc::Say> says,
                      eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    pets.each([&](eng::Entity e, Pet& pet, const eng::GlobalTransform* at) {
        pet.moo_timer -= dt;
        if (pet.moo_timer > 0.0f) return;
        const Moo moo = next_moo(*counter);
        pet.moo_timer = moo.wait;
        says.write({std::string(moo.line), e, kSayHeight});
        if (at) sounds.write({at->translation(), 0.7f, 1.35f, common::Sfx::Moo});
    });
}

void dress_pet(eng::Commands commands, eng::Res<economy::Stats> stats, eng::Query<eng::Entity, Pet&> pets,
               eng::Query<eng::Entity, const eng::ChildOf&, eng::With<PetHat>> hats,
               std::optional<eng::Res<characters::CharacterAssets>> people) {
    const std::uint8_t choice = std::min<std::uint8_t>(stats->hat, 13);
    const HatRow& row = hat_for(choice);
    pets.each([&](eng::Entity pet_entity, Pet& pet) {
        if (pet.hat == row.kind) return;
        pet.hat = row.kind;
        hats.each([&](eng::Entity hat, const eng::ChildOf& parent) {
            if (parent.parent == pet_entity) commands.entity(hat).despawn();
        });
        if (!row.height || !people) return;
        const characters::CharacterAssets& a = **people;
        const auto mesh = a.hat_meshes.find(row.kind);
        // No mesh for the kind, or no materials at all: bare-headed, and not asked again.
        if (mesh == a.hat_meshes.end() || a.hat_materials.empty()) return;
        eng::Transform t{{0.0f, *row.height, -1.02f}, glm::quat(0.99220f, 0.12467f, 0.0f, 0.0f), glm::vec3(1.3f)};
        commands.spawn(PetHat{}, eng::Mesh3d{mesh->second},
                       eng::MeshMaterial3d<eng::StandardMaterial>{a.hat_materials[row.material % a.hat_materials.size()]},
                       t, eng::ChildOf{pet_entity});
    });
}

void answer_horns(eng::MessageReader<common::GameEvent> events,
                  eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                  eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>,
                             eng::Without<characters::Ragdoll>>
                      people,
                  eng::Query<eng::LinearVelocity*> bodies, eng::Local<std::uint32_t> counter,
                  eng::Local<std::vector<std::pair<eng::Entity, glm::vec3>>> cow_spots,
                  eng::Local<std::vector<std::pair<eng::Entity, glm::vec3>>> people_spots,
                  eng::Local<HornAnswers> answers, eng::Commands commands, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<npc::Say> says) {
    std::optional<glm::vec3> horn;
    for (const common::GameEvent& e : events.read())
        if (const auto* honk = std::get_if<common::event::Honk>(&e); honk && honk->by_player && !horn) horn = honk->at;
    if (!horn) return;
    cow_spots->clear();
    people_spots->clear();
    cows.each([&](eng::Entity e, const eng::GlobalTransform& at) { cow_spots->push_back({e, at.translation()}); });
    people.each([&](eng::Entity e, const eng::GlobalTransform& at) { people_spots->push_back({e, at.translation()}); });
    answer_horn(*horn, *cow_spots, *people_spots, *counter, *answers);
    const auto hop = [&](eng::Entity e, float up) {
        if (auto found = bodies.get(e); found && *found) {
            (*found)->value.y += up;
        } else {
            commands.entity(e).insert(eng::LinearVelocity{{0.0f, up, 0.0f}});
        }
    };
    for (const Answer& a : answers->cows) {
        for (const auto& [e, p] : *cow_spots)
            if (e == a.who) sounds.write({p, 1.0f, a.pitch, common::Sfx::Moo});
        hop(a.who, 2.5f);
    }
    for (const Answer& a : answers->people) {
        hop(a.who, 4.5f);
        says.write({std::string(*a.line), a.who, 2.2f});
    }
}

}  // namespace

void PetsPlugin::build(eng::App& app) const {
    // The garage registers the whistle it sends.
    app.add_systems(eng::Update, eng::systems<summon_pet, follow_player, dress_pet, moo_now_and_then, answer_horns>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace pets
