// The paraglider stand near the mountain's top, and buying a wing there with G.
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <numbers>

#include "glider/helpers.h"
#include "glider/systems.h"
#include "landmarks/landmarks.h"

namespace glider {
namespace {

constexpr float kBuyReach = kStandUse.reach;
constexpr float kBuyRise = 4.0f;
constexpr float kFlatEnough = 0.85f;
constexpr std::array<float, 7> kRings{5.0f, 8.0f, 11.0f, 14.0f, 18.0f, 22.0f, 27.0f};
constexpr int kAngles = 16;

std::string price_line() { return "$" + std::to_string(kPrice) + ". JUMP OFF THINGS"; }

}  // namespace

std::string stand_prompt() { return "Paragliders: G to buy one ($" + std::to_string(kPrice) + ")"; }

float flatness(const worldgen::IslandLayout& layout, float x, float z) {
    const float dx = worldgen::height_at(layout, x - 2.0f, z) - worldgen::height_at(layout, x + 2.0f, z);
    const float dz = worldgen::height_at(layout, x, z - 2.0f) - worldgen::height_at(layout, x, z + 2.0f);
    return 4.0f / std::sqrt(dx * dx + dz * dz + 16.0f);
}

glm::vec2 stand_spot(const worldgen::IslandLayout& layout, glm::vec2 around) {
    glm::vec2 best = around;
    float best_score = -1.0f;
    for (float r : kRings) {
        for (int k = 0; k < kAngles; ++k) {
            const float a = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(kAngles);
            const glm::vec2 q = around + r * glm::vec2(std::cos(a), std::sin(a));
            const float score = flatness(layout, q.x, q.y);
            if (score > best_score) {
                best_score = score;
                best = q;
            }
            if (score > kFlatEnough) return best;
        }
    }
    return best;
}

meshgen::MeshBuilder build_stand_mesh() {
    meshgen::MeshBuilder b;
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 wood = srgb(0.35f, 0.25f, 0.15f);
    for (float x : {-0.7f, 0.7f}) meshgen::add_box(b, {x, 0.8f, 0.0f}, {0.05f, 0.8f, 0.05f}, level, wood, 1.0f);
    meshgen::add_box(b, {0.0f, 1.55f, 0.0f}, {0.85f, 0.35f, 0.03f}, level, srgb(0.18f, 0.55f, 0.9f), 1.0f);
    const auto lines = landmarks::layout_sign_lines({"PARAGLIDERS", price_line()}, 1.3f, 0.5f, 0.03f);
    landmarks::add_block_text(b, lines, {0.0f, 1.56f, 0.035f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.006f,
                              {srgb(1.0f, 1.0f, 1.0f), srgb(1.0f, 0.9f, 0.4f)});
    const glm::vec4 wings[5] = {srgb(0.9f, 0.2f, 0.2f), srgb(1.0f, 0.6f, 0.1f), srgb(1.0f, 0.9f, 0.2f),
                                srgb(0.2f, 0.75f, 0.3f), srgb(0.2f, 0.5f, 0.95f)};
    const glm::quat folded{0.99875f, 0.0f, 0.0f, 0.04998f};
    for (int k = 0; k < 5; ++k) {
        const float f = static_cast<float>(k);
        meshgen::add_box(b, {1.05f, 0.35f + 0.09f * f, 0.15f + 0.004f * f}, {0.25f, 0.045f, 0.2f}, folded, wings[k],
                         1.0f);
    }
    return b;
}

void place_stand(eng::Commands commands, eng::ResMut<Glider> glider, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, std::optional<eng::Res<props::PropAssets>> props) {
    Glider& g = *glider;
    if (g.placed || !layout) return;
    g.placed = true;
    const worldgen::IslandLayout& world = **layout;
    const worldgen::Place* mountain = nullptr;
    for (const worldgen::Place& place : world.places)
        if (place.kind == worldgen::PlaceKind::HighestPoint) {
            mountain = &place;
            break;
        }
    if (!mountain) return;
    const glm::vec2 q = stand_spot(world, mountain->position);
    const glm::vec3 at{q.x, worldgen::height_at(world, q.x, q.y), q.y};
    const glm::vec2 to = mountain->position - q;
    const float len = glm::length(to);
    const float yaw = len > 0.0f ? std::atan2(-to.x / len, -to.y / len) : 0.0f;
    eng::Transform placed = eng::Transform::from_translation(at);
    placed.rotation = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    auto stand = commands.spawn(
        eng::Name{"Paraglider stand"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(build_stand_mesh()))}, placed,
        eng::RigidBody::Static,
        eng::Collider::compound({{{0.0f, 1.55f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                  eng::Collider::cuboid(1.7f, 0.7f, 0.06f)}}),
        eng::CollisionLayers{1, 0xFFFFFFFFu}, common::Interactable{}, kStandUse, common::Hint{stand_prompt()});
    if (props) stand.insert(eng::MeshMaterial3d<eng::StandardMaterial>{(*props)->prop_material});
    g.stand = at;
}

void offer_stand(Focus focus, eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                 eng::Res<Glider> glider, common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? placed.get(*player->body) : nullptr;
    if (body && glider->stand && !(focus && (*focus)->ui_open) && !player->vehicle) {
        const glm::vec3 p = body->translation(), s = *glider->stand;
        if (!(glm::length(glm::vec2(p.x - s.x, p.z - s.z)) > kBuyReach || std::abs(p.y - s.y) > kBuyRise)) at = s;
    }
    common::offer_use(offered, kStandUse.taker, at);
}

void buy_glider(UseKeys keys, Focus focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::Res<Glider> glider,
                eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG) || (focus && (*focus)->ui_open)) return;
    const player::PlayerState& s = *player;
    if (s.vehicle || !s.body || !glider->stand) return;
    const eng::GlobalTransform* body = placed.get(*s.body);
    if (!body) return;
    const glm::vec3 p = body->translation(), at = *glider->stand;
    if (glm::length(glm::vec2(p.x - at.x, p.z - at.z)) > kBuyReach || std::abs(p.y - at.y) > kBuyRise) return;
    if (!common::nearest_use(uses, kStandUse.taker, p, at)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    economy::Stats& st = *stats;
    if (st.glider != 0) {
        notices.write(common::Notify{"YOU'VE GOT ONE. JUMP OFF SOMETHING AND PRESS SPACE.", 1});
    } else if (st.money >= kPrice) {
        st.money -= kPrice;
        st.glider = 1;
        stamps.write(feedback::Stamp{"A PARAGLIDER!", kAccentSrgb});
        notices.write(common::Notify{"Paraglider: jump off something high (this mountain, a roof, a cliff), then Space "
                                     "in the air to open it. Look where you want to go; W dives, S floats. Space "
                                     "again to let go.",
                                     2});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Coin});
    } else {
        notices.write(common::Notify{"$" + std::to_string(kPrice) + ". THE MOUNTAIN DOESN'T DO CREDIT.", 1});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
    }
}

}  // namespace glider
