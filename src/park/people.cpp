// The park's people: joggers round the fountain, two pairs chatting, the ice cream vendor and
// his queue, three on benches and the busker, spawned the first time the player comes near.
#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "park/helpers.h"
#include "park/park.h"
#include "park/systems.h"

namespace park {
namespace {

constexpr float kSpawnRadius = 150.0f;
constexpr float kBuskerEar = 60.0f;
constexpr std::uint64_t kPeopleLookSalt = 0x9E3779B97F4AE658ull;
constexpr std::uint8_t kBusker = 25, kVendor = 26;
constexpr std::uint8_t kIdle = 0, kBusk = 87, kSell = 89;

struct Row {
    std::uint32_t kind;
    float dir;
    glm::vec2 home, look;
    std::optional<std::uint8_t> style;
    std::optional<glm::vec2> heights_at;  // one ground point for both, else each its own
};

// The cast in the order their looks are drawn; the busker is last. The joggers start on their
// ring: on the park centre they would stand in the pedestal, wanting no speed at all, and the
// collider pushes them into the basin, whose wall keeps them there.
const Row kCast[12] = {
    {0, 1.0f, {5.9f, 0.0f}, {0.0f, 0.0f}, 1, {}},
    {0, -1.0f, {-5.9f, 0.0f}, {0.0f, 0.0f}, 1, {}},
    {1, 0.0f, {-10.3f, 6.5f}, {-8.7f, 6.5f}, {}, {}},
    {1, 0.0f, {-8.7f, 6.5f}, {-10.3f, 6.5f}, {}, {}},
    {1, 0.0f, {7.2f, -7.5f}, {8.8f, -7.5f}, {}, {}},
    {1, 0.0f, {8.8f, -7.5f}, {7.2f, -7.5f}, {}, {}},
    {2, 0.0f, {-8.0f, -10.9f}, {-8.0f, -13.4f}, 7, {}},
    {3, 0.0f, {-8.0f, -13.4f}, {-8.0f, -11.6f}, {}, {}},
    {3, 0.0f, {-8.0f, -14.6f}, {-8.0f, -11.6f}, {}, {}},
    {4, 0.0f, {-9.4f, 1.92f}, {-9.4f, -3.08f}, {}, glm::vec2{-9.4f, 2.5f}},
    {4, 0.0f, {1.92f, 9.4f}, {-3.08f, 9.4f}, {}, glm::vec2{2.5f, 9.4f}},
    {4, 0.0f, {1.92f, -9.4f}, {-3.08f, -9.4f}, {}, glm::vec2{2.5f, -9.4f}},
};
const glm::vec2 kBuskerSpot{-2.2f, -12.6f};
const glm::vec2 kBuskerFaces{-2.2f, -17.0f};

meshgen::MeshBuilder build_guitar_mesh() {
    meshgen::MeshBuilder m;
    const glm::quat r(0.9887711f, 0.0f, 0.0f, 0.1494381f);
    meshgen::add_box(m, {0.1f, 1.0f, -0.27f}, {0.2f, 0.23f, 0.055f}, r, srgb(0.72f, 0.42f, 0.16f), 1.0f);
    meshgen::add_box(m, {0.08f, 1.02f, -0.33f}, {0.06f, 0.06f, 0.005f}, kNoTurn, srgb(0.12f, 0.07f, 0.04f), 1.0f);
    meshgen::add_box(m, {-0.3f, 1.14f, -0.28f}, {0.32f, 0.03f, 0.025f}, r, srgb(0.35f, 0.2f, 0.08f), 1.0f);
    meshgen::add_box(m, {-0.64f, 1.26f, -0.28f}, {0.06f, 0.04f, 0.03f}, r, srgb(0.2f, 0.12f, 0.06f), 1.0f);
    return m;
}

meshgen::MeshBuilder build_hat_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 grey = srgb(0.15f, 0.15f, 0.17f), gold = srgb(0.95f, 0.78f, 0.2f);
    meshgen::add_cylinder(m, {0.0f, 0.06f, 0.0f}, kNoTurn, 0.16f, 0.16f, 0.06f, 12, grey, grey, true);
    meshgen::add_cylinder(m, {0.0f, 0.01f, 0.0f}, kNoTurn, 0.25f, 0.25f, 0.01f, 12, grey, grey, true);
    for (const glm::vec3 c : {glm::vec3(0.04f, 0.125f, 0.02f), glm::vec3(-0.05f, 0.125f, -0.03f),
                              glm::vec3(0.0f, 0.125f, -0.06f)})
        meshgen::add_cylinder(m, c, kNoTurn, 0.025f, 0.025f, 0.005f, 8, gold, gold, true);
    return m;
}

// Park points on the ground, a row's height taken where it says.
struct Cast {
    const worldgen::IslandLayout& layout;
    const worldgen::ParkFrame& frame;
    glm::vec3 ground(glm::vec2 uv, std::optional<glm::vec2> height_at = {}) const {
        const glm::vec2 p = frame.point(uv.x, uv.y);
        const glm::vec2 h = frame.point(height_at.value_or(uv).x, height_at.value_or(uv).y);
        return {p.x, worldgen::height_at(layout, h.x, h.y), p.y};
    }
};

void spawn_cast(eng::Commands& commands, const characters::CharacterAssets& assets, const props::PropAssets* props,
                eng::Assets<eng::Mesh>& meshes, const worldgen::IslandLayout& layout, const worldgen::ParkFrame& frame) {
    const Cast cast{layout, frame};
    std::uint64_t looks = layout.seed ^ kPeopleLookSalt;
    for (const Row& r : kCast) {
        characters::Look look = characters::random_look(looks);
        if (r.style) look.hat = *r.style;
        spawn_parkgoer(commands, assets, r.kind, r.dir, cast.ground(r.home, r.heights_at),
                       cast.ground(r.look, r.heights_at), look);
    }
    characters::Look look = characters::random_look(looks);
    look.hat = characters::hat::kBucket;
    const glm::vec3 b = cast.ground(kBuskerSpot), f = cast.ground(kBuskerFaces);
    const float yaw = look_yaw({f.x - b.x, f.z - b.z});
    const eng::Entity busker = characters::spawn_character(commands, assets, b + glm::vec3(0.0f, 1.0f, 0.0f), yaw, look);
    commands.entity(busker).insert(Parkgoer{5, 0.0f, b, f, 6.0f});
    if (!props) return;
    // Its place is the tips' to keep; until they move it, it rests at the busker's feet.
    commands.spawn(eng::Name{"Busker's guitar"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(build_guitar_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{props->prop_material},
                   eng::Transform{b, glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f))}, BuskerGuitar{busker});
    glm::vec2 ahead{0.0f, 1.0f};
    const glm::vec2 bf{f.x - b.x, f.z - b.z};
    const float inv = 1.0f / glm::length(bf);
    if (std::isfinite(inv) && inv > 0.0f) ahead = bf * inv;
    commands.spawn(eng::Name{"Busker's hat"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(build_hat_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{props->prop_material},
                   eng::Transform{{b.x + 0.9f * ahead.x, b.y, b.z + 0.9f * ahead.y}}, BuskerHat{busker, 0.0f},
                   common::Interactable{}, kBuskerHatUse, common::Hint{"The busker's hat: G to tip ($5)"});
}

}  // namespace

eng::Entity spawn_parkgoer(eng::Commands& commands, const characters::CharacterAssets& assets, std::uint32_t kind,
                           float dir, glm::vec3 home, glm::vec3 look_at, const characters::Look& look) {
    const float yaw = look_yaw({look_at.x - home.x, look_at.z - home.z});
    const eng::Entity e = characters::spawn_character(commands, assets, home + glm::vec3(0.0f, 1.0f, 0.0f), yaw, look);
    commands.entity(e).insert(Parkgoer{kind, dir, home, look_at, 3.0f + std::fmod(std::fabs(home.x), 5.0f)});
    return e;
}

void run_park_people(
    eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
    eng::Res<player::PlayerState> player, std::optional<eng::Res<characters::CharacterAssets>> characters_assets,
    std::optional<eng::Res<props::PropAssets>> prop_assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
    eng::Query<const eng::GlobalTransform&> places,
    eng::Query<eng::Entity, Parkgoer&, characters::Character&, eng::LinearVelocity*, const eng::GlobalTransform&>
        people,
    eng::Query<eng::Entity, eng::With<Bandsman>> band, eng::MessageWriter<npc::Say> says,
    eng::MessageWriter<common::HoldSfx> sounds, eng::ResMut<common::StreetMusic> music, eng::Local<PeopleState> state) {
    if (!layout) return;
    const std::optional<worldgen::ParkFrame> frame = worldgen::city_park(**layout);
    if (!frame) return;
    const std::optional<glm::vec3> p = player_position(*player, places);
    if (!state->spawned) {
        if (!p || !characters_assets) return;
        const glm::vec2 c = frame->centre;
        if (!(glm::distance(*p, {c.x, worldgen::height_at(**layout, c.x, c.y), c.y}) < kSpawnRadius)) return;
        spawn_cast(commands, **characters_assets, prop_assets ? &**prop_assets : nullptr, *meshes, **layout, *frame);
        state->spawned = true;
        return;
    }
    const float dt = time->delta_secs();
    const bool band_plays_now = !band.empty();
    people.each([&](eng::Entity e, Parkgoer& g, characters::Character& c, eng::LinearVelocity* v,
                    const eng::GlobalTransform& at) {
        const glm::vec3 q = at.translation();
        g.timer -= dt;
        const PersonStep step = person_step(g, q, frame->centre);
        if (v) {
            const glm::vec2 eased = ease_velocity({v->value.x, v->value.z}, step.wanted, dt);
            v->value.x = eased.x;
            v->value.z = eased.y;
        }
        const glm::vec2 look{step.look_at.x - q.x, step.look_at.z - q.z};
        const float l = glm::length(look);
        if (l > 0.1f) c.target_yaw = std::atan2(-look.x / l, -look.y / l);
        const float d = p ? glm::distance(*p, q) : 0.0f;
        const std::uint32_t low = static_cast<std::uint32_t>(e.bits());
        switch (g.kind) {
            case 1:
                if (g.timer <= 0.0f) {
                    g.timer = float(e.bits() % 7) + 6.0f;
                    c.wave = 1.2f;
                    if (p && d < 40.0f) says.write(chatter::say_line_ref(e, random_speaker(low), kIdle, 2.3f));
                }
                break;
            case 5: {
                const bool playing = p && d < kBuskerEar && !band_plays_now;
                if (playing) {
                    c.pose_weight = std::min(c.pose_weight + 3.0f * dt, 1.0f);
                    sounds.write(common::HoldSfx{e, 0.32f, 1.0f, common::Sfx::BuskerGuitar});
                    music->level = raise_level(music->level, music_loudness(d, 12.0f, 33.0f));
                } else {
                    c.pose_weight = std::max(c.pose_weight - 3.0f * dt, 0.0f);
                }
                if (g.timer <= 0.0f) {
                    g.timer = 16.0f;
                    if (p && d < 14.0f) says.write(chatter::say_line_ref(e, kBusker, kBusk, 2.4f));
                }
                break;
            }
            case 4:
                c.sit = std::min(c.sit + 2.0f * dt, 1.0f);
                if (g.timer <= 0.0f && p && d < 7.0f && !player->vehicle) {
                    g.timer = float(e.bits() % 5) + 12.0f;
                    c.wave = 1.2f;
                    says.write(chatter::say_line_ref(e, random_speaker(low), kIdle, 1.9f));
                }
                break;
            case 2:
                if (g.timer <= 0.0f) {
                    g.timer = 9.0f;
                    if (p && d < 25.0f) says.write(chatter::say_line_ref(e, kVendor, kSell, 2.4f));
                }
                break;
            default:
                break;
        }
    });
}

}  // namespace park
