// The brass band: four in uniform on the park's diagonal, every afternoon and all of every
// seventh day, while the player is within earshot.
#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "engine/numeric.h"
#include "park/helpers.h"
#include "park/park.h"
#include "park/systems.h"

namespace park {
namespace {

constexpr float kEarshot = 150.0f;
constexpr float kCheerRadius = 25.0f;
constexpr float kAnnounce = 30.0f;
constexpr std::uint64_t kLookSalt = 0x9e3779b97f4ac658ull;
constexpr std::uint8_t kTuba = 4, kDrum = 5;
constexpr std::uint8_t kBuskerKind = 25, kCheer = 10, kBandstand = 114;
const glm::vec2 kStand{7.6f, 7.6f};
const glm::quat kForward(0.7071f, -0.7071f, 0.0f, 0.0f);   // lays a cylinder along -z
const glm::quat kAlongX(0.7071f, 0.0f, 0.0f, 0.7071f);

struct Member {
    float offset;
    std::uint8_t instrument;
};
constexpr Member kMembers[4] = {{-1.8f, 3}, {-0.6f, 4}, {0.6f, 5}, {1.8f, 6}};

}  // namespace

meshgen::MeshBuilder build_instrument_mesh(std::uint8_t instrument) {
    meshgen::MeshBuilder m;
    const glm::vec4 brass = srgb(0.86f, 0.63f, 0.2f), dark = srgb(0.6f, 0.42f, 0.12f), red = srgb(0.72f, 0.1f, 0.1f),
                    head = srgb(0.95f, 0.94f, 0.9f);
    switch (instrument) {
        case 3:
            meshgen::add_cylinder(m, {0.0f, 1.6f, -0.42f}, kForward, 0.022f, 0.022f, 0.2f, 8, brass, brass, true);
            meshgen::add_cylinder(m, {0.0f, 1.6f, -0.69f}, kForward, 0.03f, 0.1f, 0.08f, 12, brass, dark, false);
            meshgen::add_box(m, {0.0f, 1.645f, -0.42f}, {0.03f, 0.025f, 0.06f}, kNoTurn, dark, 1.0f);
            break;
        case 4:
            meshgen::add_cylinder(m, {0.0f, 1.12f, -0.33f}, kNoTurn, 0.17f, 0.17f, 0.22f, 14, brass, brass, true);
            meshgen::add_cylinder(m, {-0.14f, 1.6f, -0.3f}, glm::quat(0.9847f, 0.0f, 0.0f, 0.1741f), 0.12f, 0.28f,
                                  0.17f, 16, brass, dark, false);
            meshgen::add_cylinder(m, {0.09f, 1.45f, -0.25f}, glm::quat(0.9689f, -0.2474f, 0.0f, 0.0f), 0.02f, 0.02f,
                                  0.13f, 6, brass, brass, true);
            break;
        case 5:
            meshgen::add_cylinder(m, {0.0f, 1.0f, -0.42f}, kAlongX, 0.3f, 0.3f, 0.12f, 18, red, red, false);
            for (const float s : {-0.125f, 0.125f}) {
                meshgen::add_cylinder(m, {s, 1.0f, -0.42f}, kAlongX, 0.29f, 0.29f, 0.006f, 18, head, head, true);
                meshgen::add_cylinder(m, {1.06f * s, 1.0f, -0.42f}, kAlongX, 0.31f, 0.31f, 0.012f, 18, brass, brass,
                                      false);
            }
            break;
        default:
            meshgen::add_cylinder(m, {0.04f, 1.58f, -0.58f}, kForward, 0.02f, 0.02f, 0.36f, 8, brass, brass, true);
            meshgen::add_cylinder(m, {0.04f, 1.58f, -1.02f}, kForward, 0.035f, 0.14f, 0.09f, 12, brass, dark, false);
            meshgen::add_cylinder(m, {0.04f, 1.46f, -0.78f}, kForward, 0.016f, 0.016f, 0.3f, 6, brass, brass, true);
            meshgen::add_box(m, {0.04f, 1.52f, -1.08f}, {0.02f, 0.07f, 0.02f}, kNoTurn, brass, 1.0f);
            break;
    }
    return m;
}

void play_brass_band(
    eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
    eng::Res<sky::TimeOfDay> clock, eng::Res<player::PlayerState> player,
    std::optional<eng::Res<characters::CharacterAssets>> characters_assets,
    std::optional<eng::Res<props::PropAssets>> prop_assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
    eng::Query<const eng::GlobalTransform&> places,
    eng::Query<eng::Entity, const Bandsman&, characters::Character&, eng::LinearVelocity*, const eng::GlobalTransform&>
        members,
    eng::Query<eng::Entity, eng::With<Bandsman>> band,
    eng::Query<eng::Entity, const eng::ChildOf&, eng::With<characters::HeldItem>> instruments,
    eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>> passers_by,
    eng::MessageWriter<common::HoldSfx> sounds, eng::MessageWriter<npc::Say> says,
    eng::ResMut<common::StreetMusic> music, eng::Local<BandTimers> timers) {
    if (!layout) return;
    const std::optional<worldgen::ParkFrame> frame = worldgen::city_park(**layout);
    if (!frame) return;
    const glm::vec2 b2 = frame->point(kStand.x, kStand.y);
    const glm::vec3 stand{b2.x, worldgen::height_at(**layout, b2.x, b2.y), b2.y};
    const std::optional<glm::vec3> p = player_position(*player, places);
    const float d = p ? glm::distance(*p, stand) : 0.0f;
    const bool wanted = band_plays(clock->time, clock->day) && p && d < kEarshot;
    const bool present = !band.empty();

    if (!wanted) {
        if (!present) return;
        instruments.each([&](eng::Entity e, const eng::ChildOf& link) {
            if (band.contains(link.parent)) commands.entity(e).despawn();
        });
        band.each([&](eng::Entity e) { commands.entity(e).despawn(); });
        return;
    }

    const glm::vec2 c = frame->centre;
    if (!present) {
        if (!characters_assets || !prop_assets) return;
        std::uint64_t looks = (*layout)->seed ^ kLookSalt;
        for (const Member& m : kMembers) {
            const glm::vec2 uv = band_place(m.offset);
            const glm::vec2 at = frame->point(uv.x, uv.y);
            const float h = worldgen::height_at(**layout, at.x, at.y);
            characters::Look look = characters::random_look(looks);
            look.shirt = 1;
            look.trousers = 2;
            look.back_piece = 0;
            look.hat = 1;
            look.vest = false;
            const float yaw = look_yaw(c - at);
            const eng::Entity e =
                characters::spawn_character(commands, **characters_assets, {at.x, h + 1.0f, at.y}, yaw, look);
            commands.entity(e).insert(eng::Name{"Bandsman"}, Bandsman{{at.x, h, at.y}, m.instrument});
            commands.spawn(eng::Mesh3d{meshes->add(meshgen::finish_mesh(build_instrument_mesh(m.instrument)))},
                           eng::MeshMaterial3d<eng::StandardMaterial>{(*prop_assets)->prop_material},
                           eng::Transform{glm::vec3(0.0f), kNoTurn, glm::vec3(0.001f)}, characters::HeldItem{},
                           eng::ChildOf{e});
        }
        timers->cheer = 10.0f;
        timers->line = 3.0f;
        return;
    }

    const float dt = time->delta_secs();
    std::optional<eng::Entity> tuba, drummer;
    members.each([&](eng::Entity e, const Bandsman& m, characters::Character& ch, eng::LinearVelocity* v,
                     const eng::GlobalTransform& g) {
        const glm::vec3 at = g.translation();
        ch.pose_weight = std::min(ch.pose_weight + 2.0f * dt, 1.0f);
        ch.pose = band_pose(m.instrument);
        ch.target_yaw = look_yaw({c.x - at.x, c.y - at.z});
        if (v) {
            v->value.x = 3.0f * (m.home.x - at.x);
            v->value.z = 3.0f * (m.home.z - at.z);
        }
        if (m.instrument == kTuba && !tuba) tuba = e;
        if (m.instrument == kDrum && !drummer) drummer = e;
    });
    if (tuba) sounds.write(common::HoldSfx{*tuba, 0.45f, 1.0f, common::Sfx::BrassBand});
    music->level = raise_level(music->level, music_loudness(d, 14.0f, 41.0f));

    const float t = time->elapsed_secs();
    timers->line -= dt;
    if (timers->line <= 0.0f) {
        timers->line = 28.0f + 14.0f * band_draw(t, 0x75d85bffu);
        if (d < kAnnounce && drummer) says.write(chatter::say_line_ref(*drummer, kBuskerKind, kBandstand, 2.4f));
    }
    timers->cheer -= dt;
    if (timers->cheer <= 0.0f) {
        timers->cheer = 12.0f + 10.0f * band_draw(t, 0x7f0b3770u);
        // Counted, then walked again to the chosen one: no list to allocate.
        std::uint64_t n = 0;
        passers_by.each([&](eng::Entity, const eng::GlobalTransform& g) {
            if (glm::distance(g.translation(), stand) < kCheerRadius) ++n;
        });
        if (n > 0) {
            const std::uint64_t pick = eng::saturating_cast<std::uint64_t>(float(n) * band_draw(t, 0x75c3f414u)) % n;
            std::uint64_t i = 0;
            std::optional<eng::Entity> who;
            passers_by.each([&](eng::Entity e, const eng::GlobalTransform& g) {
                if (!(glm::distance(g.translation(), stand) < kCheerRadius)) return;
                if (i++ == pick) who = e;
            });
            if (who)
                says.write(
                    chatter::say_line_ref(*who, random_speaker(static_cast<std::uint32_t>(who->bits())), kCheer, 2.2f));
        }
    }
}

}  // namespace park
