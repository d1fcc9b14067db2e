// The kites' systems: the stall once, the sale, the flight and the chip.
#include "kites/systems.h"

namespace kites {
namespace {

constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

void apply(eng::Mut<eng::Transform>& t, const Pose& pose) {
    eng::Transform& w = t.write();
    w.translation = pose.translation;
    w.rotation = pose.rotation;
    w.scale = pose.scale;
}

}  // namespace

void place_stall(eng::Commands commands, eng::ResMut<Kite> kite, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (kite->stall_tried) return;
    kite->stall_tried = true;
    if (!layout) return;
    const std::optional<StallPick> pick = stall_place(**layout);
    if (!pick) return;
    eng::Transform at = eng::Transform::from_translation(pick->origin);
    at.rotation = glm::angleAxis(pick->yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    std::vector<eng::ColliderPart> parts;
    parts.push_back({{0.0f, 0.5f, 0.0f}, glm::quat(1, 0, 0, 0), eng::Collider::cuboid(1.6f, 1.0f, 0.8f)});
    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    commands.spawn(eng::Name{"Kite stall"}, at, eng::Mesh3d{meshes->add(meshgen::finish_mesh(stall_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::RigidBody::Static,
                   eng::Collider::compound(std::move(parts)), eng::CollisionLayers{1, kAllLayers},
                   common::Interactable{}, kStallUse, common::Hint{stall_hint()});
    kite->stall = pick->origin;
}

void offer_kite_stall(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> placed, eng::Res<Kite> kite,
                      common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    if (player->body)
        if (const eng::GlobalTransform* g = placed.get(*player->body)) at = g->translation();
    const bool sells = stall_sells(*kite, focus && (*focus)->ui_open, player->vehicle.has_value(), at);
    common::offer_use(offered, kStallUse.taker, sells ? kite->stall : std::nullopt);
}

void buy_kite(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
              eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::Res<Kite> kite,
              eng::ResMut<economy::Stats> stats,
              eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<common::PlaySfx> sounds, eng::Local<KiteOutput> scratch) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG) || !kite->stall) return;
    std::optional<glm::vec3> at;
    if (player->body)
        if (const eng::GlobalTransform* g = placed.get(*player->body)) at = g->translation();
    if (at && !common::nearest_use(uses, kStallUse.taker, *at, *kite->stall)) return;
    KiteOutput& out = *scratch;
    out.clear();
    if (!sell_kite(*kite, *stats, true, focus && (*focus)->ui_open, player->vehicle.has_value(), at, out)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    for (common::Notify& n : out.notices) notices.write(std::move(n));
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void land_kite(eng::Commands& commands, Kite& kite) {
    if (const auto gone = land(kite)) {
        commands.entity(gone->first).despawn();
        commands.entity(gone->second).despawn();
    }
}

void fly_kite(eng::Commands commands, eng::Res<eng::Time> time,
              std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
              std::optional<eng::Res<sky::Weather>> weather, std::optional<eng::Res<worldgen::IslandLayout>> layout,
              eng::ResMut<Kite> kite, eng::ResMut<economy::Stats> stats,
              eng::Query<const eng::GlobalTransform&> placed, eng::Query<eng::Mut<eng::Transform>> poses,
              std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
              eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
              eng::Local<std::optional<KiteLooks>> looks, eng::Local<FlyOutput> scratch) {
    const bool k_pressed = keys && (*keys)->just_pressed(eng::KeyCode::KeyK);
    // Nothing out and no K: nothing to do, and nothing marked changed.
    if (!kite.read().flying && !k_pressed) return;
    FlyInput in;
    in.dt = time->delta_secs();
    in.t = time->elapsed_secs();
    in.storm = weather ? (*weather)->rain : 0.0f;
    in.k_pressed = k_pressed;
    in.space_pressed = keys && (*keys)->just_pressed(eng::KeyCode::Space);
    in.ui_open = focus && (*focus)->ui_open;
    in.layout = layout ? &**layout : nullptr;
    if (player->body && !player->vehicle)
        if (const eng::GlobalTransform* g = placed.get(*player->body)) in.player = g->translation();
    FlyOutput& out = *scratch;
    out.clear();
    step_flight(*kite, *stats, in, out);
    if (out.take_down) {
        commands.entity(out.take_down->first).despawn();
        commands.entity(out.take_down->second).despawn();
    }
    if (out.launch) {
        if (!*looks) {
            eng::StandardMaterial string_look;
            string_look.base_color = glm::vec4(1.0f);
            string_look.perceptual_roughness = 0.5f;
            string_look.metallic = 0.0f;
            string_look.reflectance = 0.5f;
            string_look.unlit = true;
            *looks = KiteLooks{meshes->add(meshgen::finish_mesh(kite_mesh())),
                               meshes->add(meshgen::finish_mesh(string_mesh())), materials->add(string_look)};
        }
        const eng::Handle<eng::StandardMaterial> material =
            shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
        eng::Transform up = eng::Transform::from_translation(*in.player + glm::vec3(0.0f, 2.0f, 0.0f));
        up.scale = glm::vec3(2.2f);
        const eng::Entity body =
            commands
                .spawn(eng::Name{"Kite"}, eng::Mesh3d{(*looks)->kite}, eng::MeshMaterial3d<eng::StandardMaterial>{material}, up)
                .id();
        const eng::Entity string = commands
                                       .spawn(eng::Name{"Kite string"}, eng::Mesh3d{(*looks)->string},
                                              eng::MeshMaterial3d<eng::StandardMaterial>{(*looks)->string_look},
                                              eng::Transform::from_translation(*in.player))
                                       .id();
        kite->flying = std::make_pair(body, string);
    }
    if (kite.read().flying) {
        const auto [body, string] = *kite.read().flying;
        if (out.kite)
            if (auto t = poses.get(body)) apply(*t, *out.kite);
        if (out.string)
            if (auto t = poses.get(string)) apply(*t, *out.string);
    }
    for (common::Notify& n : out.messages.notices) notices.write(std::move(n));
    for (feedback::Stamp& s : out.messages.stamps) stamps.write(std::move(s));
    for (const common::PlaySfx& s : out.messages.sounds) sounds.write(s);
}

void update_chip(eng::Res<Kite> kite, eng::Res<economy::Stats> stats, eng::Res<eng::Time> time,
                 std::optional<eng::Res<sky::Weather>> weather,
                 eng::Query<eng::Mut<eng::ui::Node>, eng::With<KiteChip>> chips,
                 eng::Query<eng::Mut<eng::ui::Text>, eng::With<KiteText>> texts, eng::Local<std::string> line) {
    const bool on = chip_line(*kite, *stats, time->elapsed_secs(), weather ? (*weather)->rain : 0.0f, *line);
    attractions::show_line<KiteChip, KiteText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                               texts);
}

}  // namespace kites
