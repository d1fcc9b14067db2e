// The derby in play: the one-shot placement, the G at a post, the race frame, the prompts and the chip.
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "engine/input.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "snails/snails.h"
#include "site_search/site_search.h"
#include "meshgen/taken.h"

namespace snails {
namespace {

namespace ui = eng::ui;

constexpr float kPlaceDelay = 6.5f;

// Puts every snail where its progress says: `put(entity, transform)`.
template <typename Put>
void place_snails(const Derby& d, Put&& put) {
    if (!d.table) return;
    const glm::quat turn = table_rotation({d.track_dir, d.front_dir});
    for (std::size_t i = 0; i < d.snails.size(); ++i) {
        eng::Transform t = eng::Transform::from_translation(snail_position(d, i));
        t.rotation = turn;
        put(d.snails[i].snail, t);
    }
}

eng::Collider boxes(std::initializer_list<std::pair<glm::vec3, glm::vec3>> parts) {
    std::vector<eng::ColliderPart> out;
    for (const auto& [centre, size] : parts)
        out.push_back({centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), eng::Collider::cuboid(size.x, size.y, size.z)});
    return eng::Collider::compound(std::move(out));
}

void spawn_derby(eng::Res<eng::Time> time, eng::ResMut<Derby> derby,
                 std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<props::PropAssets>> assets, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                 site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                 std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                 site_search::Bodies bodies, eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Commands commands) {
    if (derby.read().placed || !layout || (*layout)->towns.empty() || !assets) return;
    Derby& d = *derby;
    d.spawn_wait += time->delta_secs();
    if (d.spawn_wait < kPlaceDelay) return;
    d.placed = true;
    const worldgen::IslandLayout& l = **layout;
    d.rng = l.seed ^ 0x9e3779b97f4a2db4ull;
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const attractions::BoxFree clear = [&](glm::vec3 half, glm::vec3 centre, glm::quat rotation) {
        return !room.blocked(half, centre, rotation);
    };
    const std::optional<Site> site = find_site(l, clear);
    if (!site) {
        eng::log_info("[snails] no room for the slakkenrace");
        return;
    }
    const auto material = eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material};
    const glm::quat turn = table_rotation(site->frame);
    eng::Transform base = eng::Transform::from_translation(site->base);
    base.rotation = turn;
    commands.spawn(eng::Name{"Slakkenrace table"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(table_mesh()))},
                   material, base, eng::RigidBody::Static,
                   boxes({{{0.0f, 0.45f, 0.0f}, {6.0f, 0.9f, 2.2f}}, {{0.0f, 1.3f, -1.3f}, {6.8f, 1.3f, 0.1f}}}),
                   eng::CollisionLayers{1, 0xFFFFFFFFu}, common::Interactable{},
                   common::Hint{"The Slakkenrace. Aim at a snail's post along the front and G to back it ($5)"});
    for (std::size_t i = 0; i < kRacers; ++i) {
        DerbySnail s;
        s.snail = commands
                      .spawn(eng::Name{"Racing snail " + std::string(RACERS[i].name)},
                             eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(snail_mesh(i)))}, material, eng::Transform{})
                      .id();
        eng::Transform at = eng::Transform::from_translation(
            site->base + site->frame.track * (1.1f * static_cast<float>(i) - 2.2f) + site->frame.front * 1.45f);
        at.rotation = turn;
        s.post = commands
                     .spawn(eng::Name{"Slakkenrace post"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh_moved(post_mesh(i)))},
                            material, at, eng::RigidBody::Static, boxes({{{0.0f, 0.9f, 0.0f}, {0.5f, 0.9f, 0.12f}}}),
                            eng::CollisionLayers{1, 0xFFFFFFFFu}, common::Interactable{}, common::Hint{})
                     .id();
        d.snails.push_back(s);
    }
    d.table = site->base;
    d.track_dir = site->frame.track;
    d.front_dir = site->frame.front;
    reset_race(d);
    place_snails(d, [&](eng::Entity e, const eng::Transform& t) { commands.entity(e).insert(t); });
    eng::log_info("[snails] the slakkenrace at [{:.0f}, {:.0f}, {:.0f}]", site->base.x, site->base.y, site->base.z);
}

void flush(DerbyOutput& out, eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<common::PlaySfx>& sounds,
           eng::MessageWriter<feedback::Stamp>* stamps = nullptr, eng::MessageWriter<economy::Earn>* earnings = nullptr,
           eng::MessageWriter<common::SpawnFx>* effects = nullptr) {
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
    if (stamps)
        for (feedback::Stamp& s : out.stamps) stamps->write(std::move(s));
    if (earnings)
        for (economy::Earn& e : out.earnings) earnings->write(std::move(e));
    if (effects)
        for (const common::SpawnFx& f : out.effects) effects->write(f);
}

void take_bet(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
              eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::ResMut<Derby> derby,
              eng::ResMut<economy::Stats> stats, eng::Local<DerbyOutput> scratch,
              eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG) || (focus && (*focus)->ui_open)) return;
    const player::PlayerState& ps = *player;
    if (ps.vehicle || !ps.aim) return;
    const Derby& d = derby.read();
    std::optional<std::size_t> racer;
    for (std::size_t i = 0; i < d.snails.size(); ++i)
        if (d.snails[i].post == ps.aim->entity) racer = i;
    if (!racer || !ps.body || !d.table) return;
    const eng::GlobalTransform* body = placed.get(*ps.body);
    if (!body || !(glm::length(body->translation() - *d.table) < kBetReach)) return;
    // The post aimed at is what the press is for; a nearer place still takes it.
    if (!common::nearest_use(uses, "slakkenrace", body->translation(), ps.aim->point)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    DerbyOutput& out = *scratch;
    out.clear();
    place_bet(*derby, *stats, *racer, out);
    flush(out, notices, sounds);
}

void run_race(eng::Res<eng::Time> time, eng::ResMut<Derby> derby, eng::ResMut<economy::Stats> stats,
              eng::Local<DerbyOutput> scratch, eng::Query<eng::Mut<eng::Transform>> transforms,
              eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects) {
    if (!derby.read().table) return;
    DerbyOutput& out = *scratch;
    out.clear();
    run_derby(*derby, *stats, time->delta_secs(), out);
    if (out.moved)
        place_snails(derby.read(), [&](eng::Entity e, const eng::Transform& t) {
            if (auto at = transforms.get(e)) at->write() = t;
        });
    flush(out, notices, sounds, &stamps, &earnings, &effects);
}

void update_post_hints(eng::Res<Derby> derby, eng::Query<eng::Mut<common::Hint>> hints,
                       eng::Local<std::string> text) {
    const Derby& d = *derby;
    for (std::size_t i = 0; i < d.snails.size(); ++i) {
        auto hint = hints.get(d.snails[i].post);
        if (!hint) continue;
        write_post_hint(*text, d, i);
        if ((*hint)->text != *text) hint->write().text = *text;
    }
}

void update_derby_chip(eng::Res<Derby> derby, eng::Query<eng::Mut<ui::Node>, eng::With<DerbyChip>> chips,
                       eng::Query<eng::Mut<ui::Text>, eng::With<DerbyText>> texts, eng::Local<std::string> line) {
    const bool on = derby->table && write_chip_line(*line, *derby);
    attractions::show_line<DerbyChip, DerbyText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                                texts);
}

constexpr auto add_derby_chip = attractions::build_added_ui<DerbyChip, DerbyText, 0.32f, 0.93f, 0.64f>;

}  // namespace

void SnailsPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Derby>().add_systems(
        eng::Update,
        eng::systems<spawn_derby, take_bet, run_race, update_post_hints, add_derby_chip, update_derby_chip>()
            .in_set(common::UseThings)
            .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace snails
