// Where the fair stands, its two stalls and the puck, and having a go at either.
#include <cmath>

#include <fmt/format.h>

#include <glm/gtc/constants.hpp>

#include "engine/log.h"
#include "fair/systems.h"
#include "landmarks/landmarks.h"
#include "site_search/site_search.h"

namespace fair {
namespace {

constexpr int kTries = 300;
constexpr float kSpread = 1.2f;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
const glm::vec4 kRed = lin(0.85f, 0.15f, 0.12f);
const glm::vec4 kWhite = lin(0.97f, 0.97f, 0.95f);
const glm::vec4 kWood = lin(0.5f, 0.33f, 0.18f);
const glm::vec4 kGoldPaint = lin(1.0f, 0.82f, 0.2f);
const glm::vec4 kPuckGrey = lin(0.2f, 0.2f, 0.25f);
const glm::vec4 kDuckBlue = lin(0.2f, 0.45f, 0.85f);
const glm::vec4 kRailGrey = lin(0.3f, 0.3f, 0.32f);
const glm::vec4 kSignYellow = lin(1.0f, 0.9f, 0.3f);
const glm::vec4 kDuckYellow = lin(1.0f, 0.85f, 0.15f);
const glm::vec4 kBeak = lin(1.0f, 0.5f, 0.1f);
const glm::vec4 kEye = lin(0.05f, 0.05f, 0.05f);

glm::quat yaw_of(glm::vec3 f) { return glm::angleAxis(std::atan2(f.x, f.z), glm::vec3(0.0f, 1.0f, 0.0f)); }
glm::vec3 right_of(glm::vec3 f) { return {f.z, 0.0f, -f.x}; }

eng::Collider box(glm::vec3 full) { return eng::Collider::cuboid(full.x, full.y, full.z); }

}  // namespace

std::optional<glm::vec2> search_centre(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& sites) {
    for (const landmarks::LandmarkSite& s : sites.sites)
        if (s.kind == landmarks::LandmarkKind::FerrisWheel) return glm::vec2(s.position.x, s.position.z);
    if (layout.towns.empty()) return std::nullopt;
    return layout.towns.front().centre;
}

std::optional<FairSite> find_site(const worldgen::IslandLayout& layout, glm::vec2 centre, const Blocked& blocked) {
    SplitMix64 rng = site_search::draws(layout.seed, kSiteSalt);
    for (int i = 0; i < kTries; ++i) {
        const float u1 = rng.next_unit(), u2 = rng.next_unit();
        const float a = glm::two_pi<float>() * u1;
        const float d = 18.0f + u2 * (22.0f + 0.6f * float(i));
        const glm::vec2 c = centre + d * glm::vec2(std::cos(a), std::sin(a));
        const glm::vec2 to = centre - c;
        const float inv = 1.0f / glm::length(to);
        const glm::vec2 f = std::isfinite(inv) && inv > 0.0f ? to * inv : glm::vec2(1.0f, 0.0f);
        const glm::vec2 r{f.y, -f.x};
        const glm::vec2 samples[4] = {c + 5.0f * r, c, c - 5.0f * r, c + 3.0f * f};
        bool ok = true;
        for (const glm::vec2& s : samples) ok = ok && site_search::cell_free(layout, s.x, s.y);
        if (!ok) continue;
        float lo = 0.0f, hi = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float h = worldgen::height_at(layout, samples[k].x, samples[k].y);
            if (h < 1.0f) ok = false;
            lo = k == 0 ? h : std::min(lo, h);
            hi = k == 0 ? h : std::max(hi, h);
        }
        if (!ok || !site_search::level_enough(lo, hi, kSpread)) continue;
        const glm::vec3 facing{f.x, 0.0f, f.y};
        const glm::quat yaw = yaw_of(facing);
        if (blocked({6.5f, 2.5f, 2.0f}, {c.x, hi + 2.6f, c.y}, yaw)) continue;
        return FairSite{{c.x, hi, c.y}, facing, yaw};
    }
    return std::nullopt;
}

glm::vec3 striker_base(const FairSite& s) { return s.at + 3.2f * right_of(s.facing); }
glm::vec3 gallery_base(const FairSite& s) { return s.at - 2.6f * right_of(s.facing); }

Go pay_for(Fair& f, economy::Stats& stats, Stall stall) {
    const std::int64_t price = stall == Stall::Striker ? kStrikerPrice : kGalleryPrice;
    if (stall == Stall::None || stats.money < price) return Go::Refused;
    stats.money -= price;
    if (stall == Stall::Striker) {
        f.striker_clock = 0.0f;
        f.swings_left = 3;
    } else {
        stats.gallery_goes += 1;
        f.ducks.clear();
        f.gallery_time_left = kGalleryLength;
        f.ducks_hit = 0;
    }
    return Go::Started;
}

std::string striker_prompt() { return fmt::format("High Striker: G to have a go (${})", kStrikerPrice); }
std::string gallery_prompt() { return fmt::format("Duck Gallery: G to have a go (${})", kGalleryPrice); }

meshgen::MeshBuilder striker_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0f, 0.15f, 0.0f}, {0.7f, 0.15f, 0.7f}, kNoTurn, kWood, 1.0f);
    meshgen::add_box(b, {0.0f, 0.33f, 0.3f}, {0.25f, 0.04f, 0.25f}, kNoTurn, kRed, 1.0f);
    for (int k = 0; k < 12; ++k)
        meshgen::add_box(b, {0.0f, 0.65f + 0.5f * float(k), -0.1f}, {0.18f, 0.25f, 0.06f}, kNoTurn,
                         k % 2 == 0 ? kRed : kWhite, 1.0f);
    meshgen::add_cylinder(b, {0.0f, 6.6f, -0.1f}, kNoTurn, 0.25f, 0.25f, 0.15f, 12, kGoldPaint, kGoldPaint, true);
    meshgen::add_ellipsoid(b, {0.0f, 6.8f, -0.1f}, {0.18f, 0.12f, 0.18f}, 4, 10, kGoldPaint, kGoldPaint, 0.0f, 0);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"HIGH", "STRIKER"}, 0.8f, 0.5f, 0.03f),
                              {0.0f, 1.0f, 0.71f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.006f, {kWhite});
    return b;
}

meshgen::MeshBuilder puck_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, glm::vec3(0.0f), {0.14f, 0.1f, 0.06f}, kNoTurn, kPuckGrey, 1.0f);
    return b;
}

meshgen::MeshBuilder gallery_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0f, 0.5f, 0.6f}, {2.2f, 0.5f, 0.25f}, kNoTurn, kWood, 1.0f);
    for (int k = 0; k < 9; ++k)
        meshgen::add_box(b, {0.55f * float(k) - 1.93f, 1.9f, -1.0f}, {0.275f, 1.9f, 0.05f}, kNoTurn,
                         k % 2 == 0 ? kDuckBlue : kWhite, 1.0f);
    meshgen::add_box(b, {0.0f, 3.9f, -0.1f}, {2.4f, 0.08f, 1.0f}, glm::quat(0.997189f, -0.0749297f, 0.0f, 0.0f), kRed,
                     1.0f);
    for (const float y : {1.25f, 2.15f}) meshgen::add_box(b, {0.0f, y, -0.6f}, {2.2f, 0.04f, 0.04f}, kNoTurn, kRailGrey, 1.0f);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"DUCK GALLERY"}, 3.2f, 0.3f, 0.04f),
                              {0.0f, 3.55f, -0.93f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.008f, {kSignYellow});
    return b;
}

// The duck's beak points along local +X.
meshgen::MeshBuilder tin_duck_builder() {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, {0.0f, 0.18f, 0.0f}, {0.2f, 0.14f, 0.06f}, 4, 10, kDuckYellow, kDuckYellow, 0.0f, 0);
    meshgen::add_ellipsoid(b, {0.14f, 0.36f, 0.0f}, {0.09f, 0.09f, 0.05f}, 4, 8, kDuckYellow, kDuckYellow, 0.0f, 0);
    meshgen::add_box(b, {0.25f, 0.34f, 0.0f}, {0.06f, 0.025f, 0.03f}, kNoTurn, kBeak, 1.0f);
    meshgen::add_ellipsoid(b, {0.17f, 0.39f, 0.05f}, glm::vec3(0.02f), 3, 6, kEye, kEye, 0.0f, 0);
    meshgen::add_box(b, glm::vec3(0.0f), {0.03f, 0.05f, 0.03f}, kNoTurn, kRailGrey, 1.0f);
    return b;
}

void build_fair(eng::Commands& commands, Fair& f, const FairSite& site, eng::Assets<eng::Mesh>& meshes,
                eng::Handle<eng::StandardMaterial> material) {
    const glm::vec3 striker = striker_base(site), gallery = gallery_base(site);
    commands.spawn(eng::Name{"High Striker"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(striker_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform{striker, site.yaw},
                   eng::RigidBody::Static,
                   eng::Collider::compound({{{0.0f, 0.15f, 0.0f}, kNoTurn, box({1.4f, 0.3f, 1.4f})},
                                            {{0.0f, 3.4f, -0.1f}, kNoTurn, box({0.36f, 6.0f, 0.12f})}}),
                   eng::CollisionLayers{1u, 0xFFFFFFFFu}, common::Interactable{}, kStallUse, common::Hint{striker_prompt()});
    f.puck = commands
                 .spawn(eng::Name{"High Striker puck"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(puck_mesh()))},
                        eng::MeshMaterial3d<eng::StandardMaterial>{material},
                        eng::Transform{striker + site.yaw * glm::vec3(0.0f, 0.5f, 0.0f), site.yaw})
                 .id();
    f.striker_position = striker;
    f.striker_facing = site.facing;
    commands.spawn(eng::Name{"Duck Gallery"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(gallery_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform{gallery, site.yaw},
                   eng::RigidBody::Static,
                   eng::Collider::compound({{{0.0f, 0.5f, 0.6f}, kNoTurn, box({4.4f, 1.0f, 0.5f})},
                                            {{0.0f, 1.9f, -1.0f}, kNoTurn, box({4.9f, 3.8f, 0.1f})}}),
                   eng::CollisionLayers{1u, 0xFFFFFFFFu}, common::Interactable{}, kStallUse, common::Hint{gallery_prompt()});
    f.gallery_position = gallery;
    f.gallery_facing = site.facing;
    eng::log_info("[fair] the fair at [{:.0f}, {:.0f}, {:.0f}]", site.at.x, site.at.y, site.at.z);
}

void spawn_fair(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                std::optional<eng::Res<eng::PhysicsWorld>> physics,
                site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                site_search::Bodies bodies,
                std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<Fair> fair,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                eng::Commands commands) {
    Fair& f = *fair;
    if (f.spawned || !layout || (*layout)->towns.empty()) return;
    f.spawn_timer += time->delta_secs();
    if (f.spawn_timer < kSpawnDelay) return;
    // Once, whatever comes of it.
    f.spawned = true;
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const landmarks::LandmarkSites none;
    const std::optional<glm::vec2> centre = search_centre(**layout, sites ? **sites : none);
    const std::optional<FairSite> site =
        centre ? find_site(**layout, *centre,
                           [&](glm::vec3 half, glm::vec3 at, glm::quat turn) { return room.blocked(half, at, turn); })
               : std::nullopt;
    if (!site) {
        eng::log_info("[fair] no room for the fair");
        return;
    }
    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    build_fair(commands, f, *site, *meshes, material);
}

void offer_stall(eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> bodies, eng::Res<Fair> fair, common::OfferedPlaces offered) {
    const Fair& f = *fair;
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? bodies.get(*player->body) : nullptr;
    if (body && !focus->ui_open && !player->vehicle) {
        const Stall stall = stall_at(f, body->translation());
        if (stall != Stall::None) at = stall == Stall::Striker ? *f.striker_position : *f.gallery_position;
    }
    common::offer_use(offered, kStallUse.taker, at);
}

void start_fair_game(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                     eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> bodies,
                     common::UsePlaces uses, std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<Fair> fair,
                     eng::ResMut<economy::Stats> stats, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::Local<std::optional<eng::Handle<eng::Mesh>>> duck_mesh) {
    if (!keys->just_pressed(eng::KeyCode::KeyG) || focus->ui_open) return;
    const player::PlayerState& me = *player;
    if (me.vehicle || !me.body) return;
    const eng::GlobalTransform* body = bodies.get(*me.body);
    if (!body) return;
    Fair& f = *fair;
    const glm::vec3 p = body->translation();
    const Stall stall = stall_at(f, p);
    if (stall == Stall::None) return;
    const glm::vec3 at = stall == Stall::Striker ? *f.striker_position : *f.gallery_position;
    if (!common::nearest_use(uses, kStallUse.taker, p, at)) return;
    keys->consume(eng::KeyCode::KeyG);
    if (pay_for(f, *stats, stall) == Go::Refused) {
        notices.write({stall == Stall::Striker
                           ? fmt::format("${}. THE HAMMER IS NOT FREE. NOTHING IS.", kStrikerPrice)
                           : fmt::format("${}. THE DUCKS DON'T WORK FOR FREE.", kGalleryPrice),
                       1});
        return;
    }
    sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::Coin});
    if (stall == Stall::Striker) {
        notices.write({"THREE SWINGS. LEFT BUTTON WHEN THE METER'S AT THE TOP.", 1});
        return;
    }
    if (!*duck_mesh) *duck_mesh = meshes->add(meshgen::finish_mesh(tin_duck_builder()));
    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    const glm::quat yaw =
        glm::angleAxis(std::atan2(f.gallery_facing.x, f.gallery_facing.z), glm::vec3(0.0f, 1.0f, 0.0f));
    for (std::uint64_t row = 0; row < 2; ++row)
        for (int j = 0; j < 5; ++j) {
            const eng::Entity e = commands
                                      .spawn(eng::Name{"Tin duck"}, eng::Mesh3d{**duck_mesh},
                                             eng::MeshMaterial3d<eng::StandardMaterial>{material},
                                             eng::Transform{*f.gallery_position, yaw})
                                      .id();
            f.ducks.push_back({e, row, float(j) / 5.0f, true});
        }
    notices.write({"TWENTY SECONDS. AIM WITH THE CROSSHAIR, CLICK THE DUCKS.", 1});
}

}  // namespace fair
