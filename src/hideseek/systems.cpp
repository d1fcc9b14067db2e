// Hide and seek in play: the sign, the G that starts a game, the running game and its chip.
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "attractions/attractions.h"
#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hideseek/hideseek.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"

namespace hideseek {
namespace {

namespace ui = eng::ui;

constexpr float kKidScale = 0.7f;

void place_sign(eng::ResMut<HideSeek> hideseek, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<props::PropAssets>> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::Commands commands) {
    if (hideseek.read().placed || !layout || !assets) return;
    hideseek->placed = true;
    // The layout keeps no flag on its towns: any first town gets its sign.
    if ((*layout)->towns.empty()) return;
    const SignPlace p = sign_place((*layout)->towns.front());
    const float h = worldgen::height_at(**layout, p.sign.x, p.sign.y);
    eng::Transform at = eng::Transform::from_xyz(p.sign.x, h, p.sign.y);
    at.rotation = glm::angleAxis(p.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    commands.spawn(eng::Name{"Hide and seek sign"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(sign_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material}, at, eng::RigidBody::Static,
                   eng::Collider::compound({eng::ColliderPart{{0.0f, 1.45f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                              eng::Collider::cuboid(1.1f, 0.64f, 0.06f)}}),
                   eng::CollisionLayers{1, 0xFFFFFFFFu}, common::Interactable{}, kSignUse,
                   common::Hint{"Hide and seek: G and you're it"});
    hideseek->sign = glm::vec3(p.sign.x, h, p.sign.y);
    hideseek->centre = glm::vec3(p.centre.x, h, p.centre.y);
}

void offer_sign(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, eng::Res<HideSeek> hideseek,
                std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<characters::CharacterAssets>> people, common::OfferedPlaces offered) {
    const HideSeek& h = *hideseek;
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? placed.get(*player->body) : nullptr;
    if (!h.game && h.sign && layout && people && !(focus && (*focus)->ui_open) && !player->vehicle && body &&
        glm::length(body->translation() - *h.sign) <= kSignReach)
        at = *h.sign;
    common::offer_use(offered, kSignUse.taker, at);
}

void start_game(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::ResMut<HideSeek> hideseek,
                eng::Res<economy::Stats> stats, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<characters::CharacterAssets>> people,
                eng::Query<const eng::GlobalTransform&, const props::Tree&, const eng::RigidBody*> trees,
                eng::Local<std::vector<TreeSpot>> spots, eng::Commands commands,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds) {
    const HideSeek& h = hideseek.read();
    if (h.game || !h.sign || !layout || !people) return;
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG) || (focus && (*focus)->ui_open)) return;
    if (player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = placed.get(*player->body);
    if (!body || !(glm::length(body->translation() - *h.sign) <= kSignReach)) return;
    if (!common::nearest_use(uses, kSignUse.taker, body->translation(), *h.sign)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    spots->clear();
    // A tree not yet given a body was never knocked loose.
    trees.each([&](const eng::GlobalTransform& at, const props::Tree& tree, const eng::RigidBody* rb) {
        spots->push_back({at.translation(), tree.fallen, !rb || *rb == eng::RigidBody::Static});
    });
    const std::vector<Hide> hides = plan_hiding(**layout, *h.sign, h.centre, *spots, stats->hide_games);
    if (hides.empty()) {
        notices.write({"NOBODY WANTS TO PLAY. (NO TREES TO HIDE BEHIND.)", 1});
        return;
    }
    Game g;
    for (const Hide& hide : hides) {
        const glm::vec3 at = hide.spot + glm::vec3(0.0f, 0.8f, 0.0f);
        const eng::Entity kid = characters::spawn_character(commands, **people, at, hide.heading, hide.look);
        commands.entity(kid).insert(eng::Name{"Hiding kid"}, Kid{},
                                    eng::Transform{at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(kKidScale)});
        g.kids.push_back({kid, hide.spot, false});
    }
    notices.write({"YOU'RE IT! COUNT TO TEN...", 0});
    sounds.write({std::nullopt, 1.0f, 1.4f, common::Sfx::Pop});
    hideseek->game = std::move(g);
}

void run_game(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
              eng::Query<const eng::GlobalTransform&> placed, eng::ResMut<HideSeek> hideseek,
              eng::ResMut<economy::Stats> stats, eng::Local<SeekOutput> scratch, eng::Commands commands,
              eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
              eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings,
              eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::SpawnFx> effects) {
    if (!hideseek.read().game) return;
    SeekOutput& out = *scratch;
    out.clear();
    step_game(*hideseek, *stats, player::driven_or_body_position(*player, placed), time->delta_secs(), out);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    for (const eng::Entity kid : out.found)
        says.write(chatter::say_line_ref(kid, chatter::code(chatter::SpeakerKind::Local),
                                         chatter::code(chatter::Topic::Found), 1.6f));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (const SeekOutput::Linger& l : out.ended)
        commands.entity(l.kid).insert(common::Lifetime{l.secs, 0.5f, glm::vec3(kKidScale), false});
}

void update_seek_chip(eng::Res<HideSeek> hideseek, eng::Query<eng::Mut<ui::Node>, eng::With<SeekChip>> chips,
                      eng::Query<eng::Mut<ui::Text>, eng::With<SeekText>> texts, eng::Local<std::string> line) {
    if (hideseek->game) write_seek_line(*line, *hideseek->game);
    attractions::show_line<SeekChip, SeekText>(
        hideseek->game ? std::optional<std::string_view>(*line) : std::nullopt, chips, texts);
}

constexpr auto add_seek_chip = attractions::build_added_ui<SeekChip, SeekText, 1.0f, 0.42f, 0.7f>;

}  // namespace

void HideSeekPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<HideSeek>().add_systems(
        eng::Update, eng::systems<place_sign, start_game, run_game, add_seek_chip, update_seek_chip>()
                         .in_set(common::UseThings)
                         .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_sign>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace hideseek
