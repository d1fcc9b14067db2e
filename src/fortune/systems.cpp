// Madame Dorvela in play: the tent going up by the fair, G at her door, the prophecy's clock
// and its chip in the HUD column.
#include <fmt/format.h>

#include "attractions/attractions.h"
#include "common/common.h"
#include "cowrousel/cowrousel.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "fair/fair.h"
#include "fortune/fortune.h"
#include "fortune/helpers.h"
#include "hud/hud.h"
#include "meshgen/taken.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "site_search/site_search.h"

namespace fortune {
namespace {

namespace ui = eng::ui;

constexpr float kPlaceAfter = 8.5f;
constexpr float kReach = 3.5f;
// Where Madame Dorvela sits is a place to use G at, within the consulting reach.
constexpr common::UsePlace kTellerUse{kReach, "fortune teller"};

void send(FortuneOutput& out, eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<feedback::Stamp>& stamps,
          eng::MessageWriter<common::PlaySfx>& sounds, eng::MessageWriter<economy::Earn>& earnings) {
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
}

void place_tent(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::ResMut<Fortune> fortune, std::optional<eng::Res<fair::Fair>> fair,
                std::optional<eng::Res<cowrousel::Cowrousel>> carousel,
                std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                site_search::Furniture furniture, site_search::Trunks trunks,
                std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                std::optional<eng::Res<props::PropAssets>> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::Commands commands) {
    if (fortune.read().placed || !layout || (*layout)->towns.empty()) return;
    fortune->wait += time->delta_secs();
    if (fortune.read().wait < kPlaceAfter) return;
    fortune->placed = true;
    glm::vec2 base = (*layout)->towns.front().centre;
    if (fair && (*fair)->striker_position && (*fair)->gallery_position) {
        const glm::vec3 m = 0.5f * (*(*fair)->striker_position + *(*fair)->gallery_position);
        base = {m.x, m.z};
    }
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const CylinderFree free = [&](float radius, float half, glm::vec3 centre) {
        return !room.blocked_cylinder(radius, 2.0f * half, centre);
    };
    const std::optional<TentPick> pick =
        find_tent_site(**layout, base, carousel ? (*carousel)->position : std::nullopt, free);
    if (!pick) {
        eng::log_info("[fortune] no room for Madame Dorvela");
        return;
    }
    if (assets) {
        eng::Transform at = eng::Transform::from_translation(pick->tent);
        at.rotation = pick->rotation;
        commands.spawn(eng::Name{"Madame Dorvela's tent"},
                       eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(build_tent_mesh()))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material}, at,
                       eng::RigidBody::Static,
                       eng::Collider::compound(
                           {eng::ColliderPart{{0.0f, 1.6f, 0.0f}, kLevel, eng::Collider::cylinder(2.4f, 3.2f)},
                            eng::ColliderPart{{0.0f, 0.5f, 2.9f}, kLevel, eng::Collider::cylinder(0.45f, 1.0f)}}),
                       eng::CollisionLayers{}, common::Interactable{},
                       common::Hint{fmt::format("Madame Dorvela: G to hear your future (${})", PRICE)});
    }
    commands.spawn(kTellerUse, eng::Transform::from_translation(pick->teller_spot));
    fortune->tent = pick->tent;
    fortune->teller_spot = pick->teller_spot;
    eng::log_info("[fortune] Madame Dorvela's tent at [{:.0f}, {:.0f}, {:.0f}]", pick->tent.x, pick->tent.y,
                  pick->tent.z);
}

void offer_teller(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> placed, eng::Res<Fortune> fortune,
                  common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? placed.get(*player->body) : nullptr;
    if (body && fortune->teller_spot && !(focus && (*focus)->ui_open) && !player->vehicle) {
        const glm::vec3 p = body->translation(), spot = *fortune->teller_spot;
        if (glm::length(glm::vec2(p.x - spot.x, p.z - spot.z)) <= kReach) at = spot;
    }
    common::offer_use(offered, kTellerUse.taker, at);
}

void consult_system(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::ResMut<Fortune> fortune,
                    eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<economy::Earn> earnings) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG) || (focus && (*focus)->ui_open)) return;
    if (player->vehicle || !fortune.read().teller_spot || !player->body) return;
    const eng::GlobalTransform* body = placed.get(*player->body);
    if (!body) return;
    const glm::vec3 p = body->translation(), spot = *fortune.read().teller_spot;
    if (!(glm::length(glm::vec2(p.x - spot.x, p.z - spot.z)) <= kReach)) return;
    if (!common::nearest_use(uses, kTellerUse.taker, p, spot)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    FortuneOutput out;
    consult(*fortune, *stats, p.x, out);
    send(out, notices, stamps, sounds, earnings);
}

void judge_prophecy_system(eng::Res<eng::Time> time, eng::ResMut<Fortune> fortune, eng::ResMut<economy::Stats> stats,
                           eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                           eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                           eng::Local<FortuneOutput> scratch) {
    if (!fortune.read().prophecy) return;
    FortuneOutput& out = *scratch;
    out.clear();
    // The counters are read first; only a rise or the end of the time writes anything.
    const Prophecy& p = *fortune.read().prophecy;
    const bool rose = PROPHECIES[p.index].counter(stats.read()) > p.baseline;
    if (!rose && p.time_left - time->delta_secs() > 0.0f) {
        fortune->prophecy->time_left -= time->delta_secs();
        return;
    }
    judge_prophecy(*fortune, *stats, time->delta_secs(), out);
    send(out, notices, stamps, sounds, earnings);
}

void add_fortune_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) {
        attractions::spawn_chip<FortuneChip, FortuneText>(commands, column, glm::vec3{0.7f, 0.48f, 1.0f});
    });
}

void update_fortune_chip(eng::Res<Fortune> fortune, eng::Query<eng::Mut<ui::Node>, eng::With<FortuneChip>> chips,
                         eng::Query<eng::Mut<ui::Text>, eng::With<FortuneText>> texts, eng::Local<std::string> line) {
    if (fortune->prophecy) write_chip_text(*line, *fortune->prophecy);
    attractions::show_line<FortuneChip, FortuneText>(
        fortune->prophecy ? std::optional<std::string_view>(*line) : std::nullopt, chips, texts);
}

}  // namespace

void FortunePlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Fortune>().add_systems(
        eng::Update,
        eng::systems<place_tent, consult_system, judge_prophecy_system, add_fortune_chip, update_fortune_chip>()
            .in_set(common::UseThings)
            .after(player::PlayerSet)
            .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_teller>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace fortune
