#include "effects/effects.h"

#include <algorithm>
#include <cmath>

#include "effects/ambient.h"
#include "effects/blast.h"
#include "effects/marks.h"
#include "engine/kind.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "meshgen/meshgen.h"

namespace effects {

using common::FxKind;
using common::SpawnFx;

namespace {

constexpr float kFarShare = 0.35f;     // of the count beyond the near range
constexpr float kBillboardGrow = 1.3f;  // puffs are drawn larger than their table sizes
constexpr float kGroundLift = 0.03f;    // bouncers rest this far above the ground
constexpr float kMinSize = 0.001f;

// ---- materials ----

eng::StandardMaterial translucent(glm::vec4 srgb) {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(srgb);
    m.alpha_mode = eng::AlphaMode::Blend;
    m.perceptual_roughness = 1.0f;
    m.reflectance = 0.0f;
    m.double_sided = true;
    return m;
}

eng::StandardMaterial glowing(glm::vec3 srgb, glm::vec3 emissive) {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4(srgb, 1.0f));
    m.emissive = glm::vec4(emissive, 1.0f);
    m.perceptual_roughness = 1.0f;
    return m;
}

eng::StandardMaterial matte(glm::vec3 srgb) {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4(srgb, 1.0f));
    m.perceptual_roughness = 1.0f;
    m.reflectance = 0.0f;
    return m;
}

eng::StandardMaterial flat(glm::vec3 srgb, float roughness = 1.0f, float reflectance = 0.0f) {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4(srgb, 1.0f));
    m.perceptual_roughness = roughness;
    m.reflectance = reflectance;
    m.double_sided = true;
    return m;
}

eng::StandardMaterial confetti(std::uint32_t hex) {
    eng::StandardMaterial m;
    m.base_color = color_from_hex(hex);
    m.emissive = m.base_color * 0.8f;
    m.perceptual_roughness = 1.0f;
    return m;
}

eng::StandardMaterial unlit(glm::vec4 base, glm::vec3 emissive = glm::vec3(0.0f)) {
    eng::StandardMaterial m;
    m.base_color = base;
    m.emissive = glm::vec4(emissive, 1.0f);
    m.unlit = true;
    return m;
}

eng::StandardMaterial glitch(glm::vec3 srgb) { return unlit(eng::srgb_to_linear(glm::vec4(srgb, 1.0f)), 3.0f * srgb); }

// ---- the particles in the game ----

std::optional<Eye> game_eye(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras) {
    const eng::GlobalTransform* cam = cameras.single();
    if (!cam) return std::nullopt;
    return Eye{cam->translation(), cam->rotation()};
}

void setup_fx_assets(eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    FxAssets fx;
    fx.sphere = meshes->add(eng::Mesh::icosphere(0.5f, 1));
    fx.disc = meshes->add(disc_mesh());
    fx.cube = meshes->add(eng::Mesh::cuboid(glm::vec3(1.0f)));
    fx.streak = meshes->add(eng::Mesh::cuboid(glm::vec3(0.025f, 0.9f, 0.025f)));
    fx.diamond = meshes->add(diamond_mesh());
    fx.card = meshes->add(card_mesh());
    std::array<std::vector<eng::StandardMaterial>, kKinds> lists = fx_materials();
    for (std::size_t k = 0; k < kKinds; ++k)
        for (const eng::StandardMaterial& m : lists[k]) fx.materials[k].push_back(materials->add(m));
    commands.insert_resource(std::move(fx));
}

void spawn_fx(eng::MessageReader<SpawnFx> requests, eng::Res<FxAssets> assets, eng::Res<eng::Time> time,
              eng::Query<const Particle&> live_particles,
              eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras, eng::Local<bool> warned,
              eng::Commands commands) {
    if (requests.is_empty()) return;
    std::size_t live = live_particles.count();
    SplitMix64 rng{spawn_seed(live, time->elapsed_secs())};
    // Without a game camera, distances are from the origin.
    const Eye view = game_eye(cameras).value_or(Eye{});

    std::size_t read = 0;
    for (const SpawnFx& r : requests.unread()) {
        // At the cap nothing more is read: the request that ran into it has lost its rest, and
        // the unread ones wait for room while they live.
        if (live >= kMaxLive) break;
        ++read;
        if (!common::known_kind(r.kind)) {
            if (!*warned)
                eng::log_warn("[effects] dropped an effect of unknown kind {}", unsigned(eng::code_of(r.kind)));
            *warned = true;
            continue;
        }
        const std::uint32_t n = particle_count(r.count, glm::distance(view.position, r.at));
        const std::vector<eng::Handle<eng::StandardMaterial>>& looks = assets->materials[eng::code_of(r.kind)];
        const eng::Handle<eng::Mesh>& mesh = assets->mesh(mesh_of(r.kind));
        for (std::uint32_t i = 0; i < n && live < kMaxLive; ++i, ++live) {
            const Rolled p = roll_particle(r, looks.size(), rng);
            const glm::quat facing = p.particle.billboard ? view.rotation : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            const eng::Transform placed{p.at, facing, glm::vec3(p.particle.size0)};
            // With its global transform from the start, the entity is not moved to another table.
            commands.spawn(p.particle, eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{looks[p.material]},
                           placed, eng::GlobalTransform{placed.matrix()}, eng::NotShadowCaster{});
        }
    }
    requests.mark_read(read);
}

void update_particles(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> island,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      eng::Query<eng::Entity, Particle&, eng::Transform&> particles, eng::Commands commands) {
    const float dt = time->delta_secs();
    const worldgen::IslandLayout* ground = island ? &island->get() : nullptr;
    const std::optional<Eye> eye = game_eye(cameras);
    particles.each([&](eng::Entity e, Particle& p, eng::Transform& t) {
        if (!step_particle(p, t, dt, ground, eye)) commands.entity(e).despawn();
    });
}

}  // namespace

const eng::Handle<eng::Mesh>& FxAssets::mesh(FxMesh m) const {
    switch (m) {
        case FxMesh::Sphere: return sphere;
        case FxMesh::Disc: return disc;
        case FxMesh::Cube: return cube;
        case FxMesh::Streak: return streak;
        case FxMesh::Diamond: return diamond;
        case FxMesh::Card: return card;
    }
    return cube;
}

FxMesh mesh_of(FxKind kind) {
    switch (kind) {
        case FxKind::Smoke:
        case FxKind::BlackSmoke:
        case FxKind::Dust:
        case FxKind::Snow:
        case FxKind::Breath: return FxMesh::Disc;
        case FxKind::Fire:
        case FxKind::Splash:
        case FxKind::Flash:
        case FxKind::Slime:
        case FxKind::Fireflies: return FxMesh::Sphere;
        case FxKind::Rain: return FxMesh::Streak;
        case FxKind::Leaves: return FxMesh::Diamond;
        case FxKind::Paper: return FxMesh::Card;
        default: return FxMesh::Cube;
    }
}

eng::Mesh disc_mesh() {
    constexpr std::uint32_t kSides = 16;
    constexpr float kRadii[3] = {0.2f, 0.36f, 0.5f};
    constexpr float kAlphas[3] = {0.9f, 0.5f, 0.0f};
    meshgen::MeshBuilder b;
    const glm::vec3 up(0.0f, 1.0f, 0.0f);  // lit like the sky-facing side of a puff, whichever way it turns
    b.positions.push_back(glm::vec3(0.0f));
    b.normals.push_back(up);
    b.colours.push_back(glm::vec4(1.0f));
    for (std::uint32_t ring = 0; ring < 3; ++ring)
        for (std::uint32_t i = 0; i < kSides; ++i) {
            const float a = 6.2831853f * float(i) / float(kSides);
            b.positions.push_back(glm::vec3(kRadii[ring] * std::cos(a), kRadii[ring] * std::sin(a), 0.0f));
            b.normals.push_back(up);
            b.colours.push_back(glm::vec4(1.0f, 1.0f, 1.0f, kAlphas[ring]));
        }
    const auto at = [](std::uint32_t ring, std::uint32_t i) { return 1 + ring * kSides + i % kSides; };
    for (std::uint32_t i = 0; i < kSides; ++i) b.indices.insert(b.indices.end(), {0u, at(0, i), at(0, i + 1)});
    for (std::uint32_t ring = 0; ring + 1 < 3; ++ring)
        for (std::uint32_t i = 0; i < kSides; ++i)
            b.indices.insert(b.indices.end(), {at(ring, i), at(ring + 1, i), at(ring + 1, i + 1), at(ring, i),
                                               at(ring + 1, i + 1), at(ring, i + 1)});
    return meshgen::finish_mesh(b);
}

namespace {
// A flat shape seen from both sides: the quad and the same corners wound the other way.
eng::Mesh two_sided(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    meshgen::MeshBuilder m;
    meshgen::add_quad(m, a, b, c, d, glm::vec4(1.0f));
    meshgen::add_quad(m, d, c, b, a, glm::vec4(1.0f));
    return meshgen::finish_mesh(m);
}
}  // namespace

eng::Mesh diamond_mesh() { return two_sided({-0.5f, 0, 0}, {0, 0, -0.3f}, {0.5f, 0, 0}, {0, 0, 0.3f}); }

eng::Mesh card_mesh() { return two_sided({-0.5f, 0, 0.33f}, {0.5f, 0, 0.33f}, {0.5f, 0, -0.33f}, {-0.5f, 0, -0.33f}); }

std::array<std::vector<eng::StandardMaterial>, kKinds> fx_materials() {
    std::array<std::vector<eng::StandardMaterial>, kKinds> out;
    const auto set = [&](FxKind k, std::vector<eng::StandardMaterial> list) { out[eng::code_of(k)] = std::move(list); };
    set(FxKind::Smoke, {translucent({0.66f, 0.66f, 0.67f, 0.55f}), translucent({0.54f, 0.54f, 0.56f, 0.46f})});
    set(FxKind::BlackSmoke, {translucent({0.07f, 0.07f, 0.075f, 0.92f}), translucent({0.13f, 0.12f, 0.12f, 0.86f})});
    set(FxKind::Dust, {translucent({0.8f, 0.67f, 0.5f, 0.34f}), translucent({0.7f, 0.58f, 0.44f, 0.26f})});
    set(FxKind::Fire,
        {glowing({1.0f, 0.5f, 0.1f}, {9.0f, 2.6f, 0.3f}), glowing({1.0f, 0.8f, 0.2f}, {10.0f, 6.0f, 0.8f}),
         glowing({1.0f, 0.3f, 0.05f}, {7.0f, 1.2f, 0.1f})});
    set(FxKind::Sparks, {glowing({1.0f, 0.9f, 0.5f}, {14.0f, 9.0f, 3.0f})});
    set(FxKind::Grass, {matte({0.25f, 0.5f, 0.15f}), matte({0.35f, 0.58f, 0.18f})});
    set(FxKind::Splash, {matte({0.75f, 0.88f, 0.95f}), matte({0.55f, 0.75f, 0.9f})});
    set(FxKind::Glass, {glowing({0.7f, 0.9f, 1.0f}, {0.4f, 0.6f, 0.8f})});
    set(FxKind::Confetti, {confetti(0xFF1744), confetti(0xFFEA00), confetti(0x00E676), confetti(0x2979FF),
                           confetti(0xD500F9), confetti(0xFF9100)});
    set(FxKind::Flash, {glowing({1.0f, 0.8f, 0.5f}, {40.0f, 22.0f, 6.0f})});
    set(FxKind::Debris, {matte({0.3f, 0.28f, 0.26f}), matte({0.45f, 0.36f, 0.27f}), matte({0.6f, 0.58f, 0.55f})});
    set(FxKind::Slime, {glowing({0.3f, 1.0f, 0.3f}, {1.5f, 7.0f, 1.2f})});
    set(FxKind::Glitter, {glowing({1.0f, 0.9f, 0.2f}, {6.0f, 5.0f, 0.6f})});
    eng::StandardMaterial rain = unlit(eng::srgb_to_linear(glm::vec4(0.75f, 0.8f, 0.9f, 0.5f)));
    rain.alpha_mode = eng::AlphaMode::Blend;
    set(FxKind::Rain, {rain});
    set(FxKind::Glitch, {glitch({1, 0, 1}), glitch({0, 1, 1}), glitch({0.2f, 1, 0.1f}), glitch({1, 1, 1}),
                         unlit(glm::vec4(0, 0, 0, 1))});
    set(FxKind::Snow, {translucent({0.95f, 0.96f, 1.0f, 0.52f}), translucent({0.86f, 0.9f, 0.97f, 0.42f})});
    set(FxKind::Breath, {translucent({0.95f, 0.96f, 1.0f, 0.34f})});
    set(FxKind::Leaves, {flat({0.85f, 0.42f, 0.08f}), flat({0.7f, 0.18f, 0.08f}), flat({0.9f, 0.68f, 0.15f}),
                         flat({0.5f, 0.3f, 0.12f}), flat({0.8f, 0.3f, 0.05f})});
    set(FxKind::Fireflies,
        {glowing({0.85f, 1.0f, 0.4f}, {6.0f, 9.0f, 1.5f}), glowing({1.0f, 0.9f, 0.35f}, {9.0f, 7.0f, 1.2f})});
    set(FxKind::Paper, {flat({0.97f, 0.97f, 0.95f}, 0.9f, 0.1f), flat({0.95f, 0.91f, 0.8f}, 0.9f, 0.1f),
                        flat({0.72f, 0.84f, 0.97f}, 0.9f, 0.1f), flat({0.98f, 0.82f, 0.86f}, 0.9f, 0.1f)});
    return out;
}

std::uint32_t particle_count(std::uint32_t count, float distance) {
    // A NaN distance fails both tests and counts as out of range.
    if (!(distance <= kFarRange)) return 0;
    const float share = distance <= kNearRange ? 1.0f : kFarShare;
    const std::uint32_t n = eng::saturating_cast<std::uint32_t>(std::ceil(float(count) * share));
    return std::min(n, kMaxPerRequest);
}

std::uint64_t spawn_seed(std::size_t live, float elapsed_secs) {
    return std::uint64_t(live) ^ 0x9E3779B97F4A7C15ull ^ eng::saturating_cast<std::uint64_t>(elapsed_secs * 7919.0f);
}

glm::vec3 random_direction(SplitMix64& rng) {
    for (;;) {
        const float x = 2.0f * rng.next_unit() - 1.0f;
        const float y = 2.0f * rng.next_unit() - 1.0f;
        const float z = 2.0f * rng.next_unit() - 1.0f;
        const float len2 = x * x + y * y + z * z;
        if (len2 > 0.0001f && len2 <= 1.0f) return glm::vec3(x, y, z) / std::sqrt(len2);
    }
}

Particle kind_motion(FxKind kind, const SpawnFx& q, glm::vec3 d, SplitMix64& rng) {
    const glm::vec3 v = q.velocity;
    const float s = q.size;
    const auto up = [](float y) { return glm::vec3(0.0f, y, 0.0f); };
    Particle p;
    const auto set = [&](glm::vec3 vel, float life, float size0, float size1, float gravity, float drag, bool bounce) {
        p.vel = vel;
        p.life = p.max_life = life;
        p.size0 = size0;
        p.size1 = size1;
        p.gravity = gravity;
        p.drag = drag;
        p.bounce = bounce;
    };
    switch (kind) {
        case FxKind::Flash: set(glm::vec3(0.0f), 0.28f, 2.0f * s, 5.0f * s, 0.0f, 0.0f, false); return p;
        case FxKind::Glitter:
            set(v + glm::vec3(1.5f * d.x, 1.0f, 1.5f * d.z), 1.0f, 0.1f, 0.05f, -0.5f, 1.0f, false);
            return p;
        case FxKind::Rain: set(v, 0.9f, 1.0f, 1.0f, 0.0f, 0.0f, false); return p;
        case FxKind::Debris: {
            const float r = rng.next_unit();
            const float r2 = rng.next_unit();
            set(v + up(4.0f) + 7.0f * s * d, 1.5f + 1.5f * r, (0.12f + 0.18f * r2) * s, 0.1f, 9.8f, 0.3f, true);
            return p;
        }
        case FxKind::Glitch: {
            const float r = rng.next_unit();
            const float r2 = rng.next_unit();
            set(v + 2.5f * s * d, 0.35f + 0.55f * r, (0.08f + 0.18f * r2) * s, 0.0f, 0.0f, 1.5f, false);
            return p;
        }
        default: break;
    }
    const float r = rng.next_unit();
    switch (kind) {
        case FxKind::Smoke: set(v + up(1.6f) + 0.7f * d, 1.4f + r, 0.45f * s, 1.9f * s, -0.4f, 1.4f, false); break;
        case FxKind::BlackSmoke:
            set(v + up(2.2f) + 0.8f * d, 1.8f + 1.2f * r, 0.6f * s, 2.6f * s, -0.5f, 1.2f, false);
            break;
        case FxKind::Dust:
            set(v + up(1.2f) + 3.0f * s * d, 0.8f + 0.8f * r, 0.35f * s, 1.4f * s, 1.0f, 2.2f, false);
            break;
        case FxKind::Fire:
            set(v + up(3.0f) + 1.3f * s * d, 0.35f + 0.35f * r, 0.55f * s, 0.08f, -3.0f, 1.0f, false);
            break;
        case FxKind::Sparks: set(v + up(2.0f) + 9.0f * s * d, 0.3f + 0.4f * r, 0.07f, 0.02f, 9.8f, 0.4f, true); break;
        case FxKind::Grass: set(v + up(2.5f) + 3.0f * d, 1.8f + 1.4f * r, 0.18f * s, 0.1f, 2.5f, 2.6f, true); break;
        case FxKind::Splash:
            set(v + up(4.0f * s) + 3.5f * s * d, 0.6f + 0.6f * r, 0.35f * s, 0.08f, 9.8f, 0.6f, false);
            break;
        case FxKind::Glass: set(v + up(2.0f) + 4.5f * d, 0.9f + 0.7f * r, 0.07f, 0.04f, 9.8f, 0.3f, true); break;
        case FxKind::Confetti: set(v + up(7.0f) + 7.0f * d, 2.0f + 1.5f * r, 0.14f, 0.1f, 3.0f, 2.2f, true); break;
        case FxKind::Slime: set(v + up(3.0f) + 3.0f * d, 0.8f + 0.8f * r, 0.3f * s, 0.05f, 6.0f, 0.8f, true); break;
        case FxKind::Snow:
            set(v + up(1.0f) + 2.0f * d, 0.45f + 0.55f * r, 0.25f * s, 1.3f * s, 2.5f, 2.8f, false);
            break;
        case FxKind::Breath: set(v + 0.15f * d, 0.8f + 0.4f * r, 0.05f * s, 0.4f * s, -0.15f, 1.8f, false); break;
        case FxKind::Leaves: set(v + 0.8f * s * d, 4.0f + 2.5f * r, 0.3f * s, 0.24f * s, 0.9f, 1.6f, true); break;
        case FxKind::Fireflies: set(v + 0.35f * d, 2.5f + 2.0f * r, 0.07f * s, 0.03f * s, -0.04f, 0.7f, false); break;
        case FxKind::Paper:
            set(v + up(2.0f) + 2.5f * s * d, 4.0f + 2.0f * r, 0.26f * s, 0.24f * s, 1.1f, 1.5f, true);
            break;
        default: break;
    }
    return p;
}

Rolled roll_particle(const SpawnFx& q, std::size_t materials, SplitMix64& rng) {
    const glm::vec3 d = random_direction(rng);
    Rolled out;
    out.particle = kind_motion(q.kind, q, d, rng);
    out.material = materials > 0 ? std::size_t(rng.next_u64() % materials) : 0;
    Particle& p = out.particle;
    p.billboard = mesh_of(q.kind) == FxMesh::Disc;
    if (p.billboard) {
        p.size0 *= kBillboardGrow;
        p.size1 *= kBillboardGrow;
    }
    if (q.kind != FxKind::Rain && q.kind != FxKind::Glitch) {
        const glm::vec3 axis = random_direction(rng);
        p.spin = axis * (2.0f + 10.0f * rng.next_unit());
    }
    out.at = q.kind == FxKind::Flash ? q.at : q.at + 0.3f * q.size * d;
    return out;
}

bool step_particle(Particle& p, eng::Transform& t, float dt, const worldgen::IslandLayout* ground,
                   const std::optional<Eye>& eye) {
    p.life -= dt;
    if (p.life <= 0.0f) return false;
    p.vel.y -= p.gravity * dt;
    p.vel *= std::max(1.0f - p.drag * dt, 0.0f);
    t.translation += p.vel * dt;
    if (p.bounce && ground) {
        const float floor = worldgen::height_at(*ground, t.translation.x, t.translation.z) + kGroundLift;
        if (t.translation.y < floor) {
            t.translation.y = floor;
            p.vel *= glm::vec3(0.6f, -0.3f, 0.6f);
            p.spin *= 0.5f;
        }
    }
    const float age = 1.0f - p.life / p.max_life;
    float size = 0.0f;
    if (p.billboard) {
        // Swells fast, then shrinks to 15 % over the last fifth of its life.
        const float ease = 1.0f - (1.0f - age) * (1.0f - age) * (1.0f - age);
        const float k = smoothstep((age - 0.8f) / 0.2f);
        size = (p.size0 + (p.size1 - p.size0) * ease) * (1.0f - 0.85f * k);
    } else {
        size = p.size0 + (p.size1 - p.size0) * age;
    }
    t.scale = glm::vec3(std::max(size, kMinSize));
    if (p.billboard && eye) {
        t.rotation = eye->rotation;
        // Puffs vanish as the camera passes through them.
        const float near = smoothstep((glm::distance(eye->position, t.translation) - 1.2f) / 3.8f);
        t.scale *= std::max(near, 0.02f);
    } else {
        const glm::vec3 turn = p.spin * dt;
        t.rotation = glm::angleAxis(turn.x, glm::vec3(1, 0, 0)) * glm::angleAxis(turn.y, glm::vec3(0, 1, 0)) *
                     glm::angleAxis(turn.z, glm::vec3(0, 0, 1)) * t.rotation;
    }
    return true;
}

void EffectsPlugin::build(eng::App& app) const {
    app.add_systems(eng::Startup, eng::systems<setup_fx_assets>());
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<setup_skid_marks, setup_snow_tracks>());
    // A particle first moves in the frame after it was spawned, where it was asked for, and a
    // flash shines at full strength for its first frame.
    app.add_systems(eng::Update, eng::systems<update_particles, spawn_fx, fade_flash_lights, explode, update_skid_marks,
                                              update_wheel_ground_fx, spawn_rain, spawn_breath>()
                                     .after(common::BeforeBlasts)
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace effects
