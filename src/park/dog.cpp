// The dog walker: a person on a square round outside the park's paths with a box-built dog
// on a red lead at his left, trotting, stopping to sniff, and barking at a player close by.
#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/numeric.h"
#include "park/helpers.h"
#include "park/park.h"
#include "park/systems.h"

namespace park {
namespace {

constexpr float kSide = 34.6f;
constexpr float kCircuit = 4.0f * kSide;
constexpr float kHalf = 17.3f;
constexpr float kSpawnRange = 150.0f;
constexpr float kWalk = 1.3f;
constexpr float kAhead = 1.2f;
constexpr float kAccel = 10.0f;
constexpr float kStopLength = 2.5f;
constexpr float kCloseEnough = 1.4f;
constexpr float kBarkRange = 4.5f;
constexpr float kBarkCooldown = 9.0f;
constexpr std::uint64_t kDogLookSalt = 0x9e3779b97f4a7113ull;
constexpr std::string_view kWalkerLines[4] = {"HE'S FRIENDLY. MOSTLY.", "HE LIKES YOU!", "HIS NAME IS DUSHI.",
                                              "DON'T GIVE HIM A STROOPWAFEL."};

struct DogMeshes {
    meshgen::MeshBuilder body, leg, tail, lead;
};

DogMeshes build_dog_meshes() {
    const glm::vec4 tan = srgb(0.8f, 0.58f, 0.3f), brown = srgb(0.6f, 0.4f, 0.19f), muzzle = srgb(0.88f, 0.74f, 0.5f),
                    dark = srgb(0.05f, 0.04f, 0.04f), collar = srgb(0.8f, 0.1f, 0.12f),
                    lead = srgb(0.55f, 0.08f, 0.1f);
    DogMeshes m;
    meshgen::add_box(m.body, {0.0f, 0.36f, 0.02f}, {0.13f, 0.11f, 0.26f}, kNoTurn, tan, 1.0f);
    meshgen::add_box(m.body, {0.0f, 0.52f, -0.3f}, {0.1f, 0.1f, 0.11f}, kNoTurn, tan, 1.0f);
    meshgen::add_box(m.body, {0.0f, 0.47f, -0.44f}, {0.06f, 0.05f, 0.06f}, kNoTurn, muzzle, 1.0f);
    meshgen::add_box(m.body, {0.0f, 0.505f, -0.505f}, {0.025f, 0.02f, 0.012f}, kNoTurn, dark, 1.0f);
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_box(m.body, {0.05f * s, 0.565f, -0.412f}, {0.016f, 0.016f, 0.006f}, kNoTurn, dark, 1.0f);
        meshgen::add_box(m.body, {0.1f * s, 0.55f, -0.27f}, {0.025f, 0.07f, 0.04f},
                         glm::angleAxis(0.35f * s, glm::vec3(0.0f, 0.0f, 1.0f)), brown, 1.0f);
    }
    meshgen::add_box(m.body, {0.0f, 0.45f, -0.2f}, {0.108f, 0.03f, 0.035f}, kNoTurn, collar, 1.0f);
    meshgen::add_box(m.leg, {0.0f, -0.12f, 0.0f}, {0.035f, 0.12f, 0.035f}, kNoTurn, tan, 1.0f);
    meshgen::add_box(m.tail, {0.0f, 0.11f, 0.0f}, {0.025f, 0.11f, 0.025f}, kNoTurn, tan, 1.0f);
    meshgen::add_box(m.lead, {0.0f, 0.5f, 0.0f}, {0.012f, 0.5f, 0.012f}, kNoTurn, lead, 1.0f);
    return m;
}

glm::vec3 ground_at(const worldgen::IslandLayout& layout, glm::vec2 p) {
    return {p.x, worldgen::height_at(layout, p.x, p.y), p.y};
}

}  // namespace

glm::vec2 circuit_point(float q) {
    float r = std::fmod(q, kCircuit);
    if (r < 0.0f) r += kCircuit;
    if (!(r < kCircuit)) r = 0.0f;  // -tiny + 138.4 rounds up to the full round
    const int k = static_cast<int>(std::floor(r / kSide));
    const float w = std::fmod(r, kSide);
    switch (k) {
        case 0: return {w - kHalf, -kHalf};
        case 1: return {kHalf, w - kHalf};
        case 2: return {kHalf - w, kHalf};
        default: return {-kHalf, kHalf - w};
    }
}

bool tick_walker(DogWalker& w, float dt, float t) {
    w.bark_cooldown -= dt;
    w.next_stop -= dt;
    if (w.next_stop <= 0.0f && w.pause <= 0.0f) {
        w.pause = kStopLength;
        w.next_stop = std::fmod(7.3f * t, 9.0f) + 10.0f;
    }
    w.pause -= dt;
    return w.pause > 0.0f;
}

LeadPose lead_pose(glm::vec3 hand, glm::vec3 collar) {
    const glm::vec3 span = collar - hand;
    const float length = glm::length(span);
    LeadPose pose;
    pose.scale = {1.0f, std::max(length, 0.05f), 1.0f};
    if (!(length > 0.0f)) return pose;
    const glm::vec3 d = span / length;
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    const float c = glm::dot(up, d);
    if (c > 0.99999f) {
        pose.rotation = kNoTurn;
    } else if (c < -0.99999f) {
        pose.rotation = about_x(kPi);
    } else {
        pose.rotation = glm::normalize(glm::quat(1.0f + c, glm::cross(up, d)));
    }
    return pose;
}

std::array<eng::Entity, 4> spawn_dog_legs(eng::Commands& commands, const std::array<glm::vec2, 4>& offsets,
                                          eng::Entity dog, eng::Handle<eng::Mesh> mesh,
                                          eng::Handle<eng::StandardMaterial> material) {
    std::array<eng::Entity, 4> legs;
    for (std::size_t i = 0; i < 4; ++i) legs[i] = spawn_dog_leg(commands, offsets[i], dog, mesh, material);
    return legs;
}

eng::Entity spawn_dog_leg(eng::Commands& commands, glm::vec2 offset, eng::Entity dog, eng::Handle<eng::Mesh> mesh,
                          eng::Handle<eng::StandardMaterial> material) {
    return commands
        .spawn(eng::Mesh3d{std::move(mesh)}, eng::MeshMaterial3d<eng::StandardMaterial>{std::move(material)},
               eng::Transform{{offset.x, 0.26f, offset.y}}, eng::ChildOf{dog})
        .id();
}

eng::Transform* get_limb_transform(DogLimbs& limbs, eng::Entity part) { return limbs.get(part); }

void walk_dogs(eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
               eng::Res<player::PlayerState> player,
               std::optional<eng::Res<characters::CharacterAssets>> characters_assets,
               std::optional<eng::Res<props::PropAssets>> prop_assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
               eng::Query<const eng::GlobalTransform&> places,
               eng::Query<eng::Entity, DogWalker&, characters::Character&, eng::LinearVelocity*,
                          const eng::GlobalTransform&, const characters::Ragdoll*>
                   walkers,
               eng::Query<Dog&, eng::Transform&> dogs,
               DogLimbs limbs, eng::MessageWriter<npc::Say> says, eng::Local<DogWalkState> state) {
    if (!layout) return;
    const worldgen::IslandLayout& l = **layout;
    const std::optional<worldgen::ParkFrame> frame = worldgen::city_park(l);
    if (!frame) return;
    std::optional<glm::vec3> me;
    if (const std::optional<eng::Entity> e = player->vehicle ? player->vehicle : player->body)
        if (const eng::GlobalTransform* g = places.get(*e)) me = g->translation();

    if (!state->spawned) {
        if (!me || !characters_assets || !prop_assets) return;
        if (!(glm::distance(*me, ground_at(l, frame->centre)) < kSpawnRange)) return;
        state->spawned = true;
        const glm::vec3 s = ground_at(l, frame->point(kHalf, 0.0f));
        const DogMeshes built = build_dog_meshes();
        const auto add = [&](const meshgen::MeshBuilder& b) { return meshes->add(meshgen::finish_mesh(b)); };
        const eng::Handle<eng::Mesh> body = add(built.body), leg = add(built.leg), tail_mesh = add(built.tail),
                                     lead_mesh = add(built.lead);
        const eng::Handle<eng::StandardMaterial>& material = (*prop_assets)->prop_material;
        const eng::Entity dog = commands
                                    .spawn(eng::Name{"Dog"}, eng::Mesh3d{body},
                                           eng::MeshMaterial3d<eng::StandardMaterial>{material},
                                           eng::Transform{s + glm::vec3(0.0f, 0.02f, 0.0f)})
                                    .id();
        const std::array<eng::Entity, 4> legs = spawn_dog_legs(
            commands, {glm::vec2{-0.08f, -0.16f}, {0.08f, -0.16f}, {-0.08f, 0.2f}, {0.08f, 0.2f}}, dog, leg, material);
        const eng::Entity tail = commands
                                     .spawn(eng::Mesh3d{tail_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                                            eng::Transform{{0.0f, 0.42f, 0.27f}}, eng::ChildOf{dog})
                                     .id();
        commands.entity(dog).insert(Dog{legs, tail, 0.0f, 0.0f});
        const eng::Entity lead = commands
                                     .spawn(eng::Name{"Dog lead"}, eng::Mesh3d{lead_mesh},
                                            eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform{s})
                                     .id();
        std::uint64_t seed = l.seed ^ kDogLookSalt;
        const characters::Look look = characters::random_look(seed);
        const eng::Entity walker =
            characters::spawn_character(commands, **characters_assets, s + glm::vec3(1.0f, 1.0f, 0.0f), 0.0f, look);
        commands.entity(walker).insert(DogWalker{dog, lead, 51.9f, 0.0f, 9.0f, 0.0f});
        return;
    }

    const float dt = time->delta_secs();
    const float t = time->elapsed_secs();
    const float a5 = 1.0f - std::exp(-5.0f * dt), a8 = 1.0f - std::exp(-8.0f * dt);
    walkers.each([&](eng::Entity walker, DogWalker& w, characters::Character& c, eng::LinearVelocity* velocity,
                     const eng::GlobalTransform& g, const characters::Ragdoll* knocked) {
        const bool stopped = tick_walker(w, dt, t);
        const glm::vec3 p = g.translation();
        if (!knocked) {
            if (!stopped) w.route -= kWalk * dt;
            const glm::vec2 uv = circuit_point(w.route - kAhead);
            const glm::vec2 target = frame->point(uv.x, uv.y);
            const glm::vec2 d{target.x - p.x, target.y - p.z};
            const float dist = glm::length(d);
            glm::vec2 desired{0.0f};
            if (!(stopped && dist < kCloseEnough)) {
                const float inv = 1.0f / dist;
                if (std::isfinite(inv) && inv > 0.0f) desired = d * inv * kWalk;
            }
            if (velocity) {
                glm::vec2 v{velocity->value.x, velocity->value.z};
                glm::vec2 change = desired - v;
                const float cl = glm::length(change);
                if (cl > kAccel * dt) change *= kAccel * dt / cl;
                velocity->value.x += change.x;
                velocity->value.z += change.y;
            }
            if (dist > 0.2f) c.target_yaw = std::atan2(-d.x / dist, -d.y / dist);
        }

        const auto found = dogs.get(w.dog);
        if (!found) return;
        auto& [dog, dt_transform] = *found;
        const float psi = c.yaw;
        const glm::vec3 f{-std::sin(psi), 0.0f, -std::cos(psi)};
        glm::vec3& dpos = dt_transform.translation;
        const float tx = stopped ? dpos.x : p.x + 0.6f * f.z - 0.3f * f.x;
        const float tz = stopped ? dpos.z : p.z - 0.6f * f.x - 0.3f * f.z;
        const float ty = p.y - 0.83f + 0.02f;
        const glm::vec3 step{(tx - dpos.x) * a5, (ty - dpos.y) * a8, (tz - dpos.z) * a5};
        dpos += step;
        const float flat = std::sqrt(step.x * step.x + step.z * step.z);
        const float speed = flat / std::max(dt, 0.0001f);
        if (flat > 0.002f) dog.yaw = std::atan2(-step.x / flat, -step.z / flat);
        const float pitch = stopped ? -(0.25f + 0.05f * std::sin(9.0f * t)) : 0.0f;
        dt_transform.rotation = about_y(dog.yaw) * about_x(pitch);
        const glm::vec3 collar = dpos + about_y(dog.yaw) * glm::vec3(0.0f, 0.45f, -0.2f);

        dog.phase += dt * speed * 7.0f;
        const float swing = std::min(speed / kWalk, 1.0f) * 0.6f;
        const float s = std::sin(dog.phase) * swing;
        const float angles[4] = {s, -s, -s, s};
        for (std::size_t i = 0; i < 4; ++i)
            if (eng::Transform* leg = get_limb_transform(limbs, dog.legs[i])) leg->rotation = about_x(angles[i]);
        if (eng::Transform* tail = get_limb_transform(limbs, dog.tail))
            tail->rotation = about_y(0.55f * std::sin((stopped ? 18.0f : 11.0f) * t)) * about_x(0.8f);
        if (eng::Transform* lead = get_limb_transform(limbs, w.lead)) {
            const glm::vec3 hand = p + 0.33f * glm::vec3(f.z, 0.0f, -f.x) + glm::vec3(0.0f, -0.12f, 0.0f);
            const LeadPose pose = lead_pose(hand, collar);
            lead->translation = hand;
            lead->rotation = pose.rotation;
            lead->scale = pose.scale;
        }

        if (w.bark_cooldown <= 0.0f && !player->vehicle && me && glm::distance(*me, dpos) < kBarkRange) {
            w.bark_cooldown = kBarkCooldown;
            says.write(npc::Say{"WOEF!", w.dog, 1.0f});
            const auto n = eng::saturating_cast<std::uint64_t>(std::floor(t));
            if (n % 2 == 0) says.write(npc::Say{std::string(kWalkerLines[(n / 2) % 4]), walker, 2.3f});
        }
    });
}

}  // namespace park
