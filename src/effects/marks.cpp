#include "effects/marks.h"

#include <algorithm>
#include <cmath>

#include "engine/numeric.h"
#include "meshgen/meshgen.h"
#include "worldgen/north.h"

namespace effects {

using common::FxKind;
using common::SpawnFx;
using vehicles::WheelState;

namespace {

constexpr float kSkidSlip = 0.3f;
constexpr float kSkidSpeed = 3.0f;     // m/s
constexpr float kSkidLift = 0.04f;     // m above the contact, along its normal
constexpr float kTrackLift = 0.035f;
constexpr float kTrackSpeed = 0.8f;    // m/s
constexpr float kTracksFrom = 3462.0f;  // x; the north's first stretch is bare
constexpr float kDustSpeed = 3.0f;
constexpr float kDustSlip = 0.35f;
constexpr float kOnTheGround = 0.07f;  // m above the terrain that still counts as on it
constexpr float kKickUpSpeed = 12.0f;

// The world's regions by x, as the layout lays them side by side.
bool on_mainland(float x) { return x > 1024.0f && x <= 3072.0f; }
bool in_north(float x) { return x > 3072.0f && x <= 5120.0f; }
bool in_woods(float x) { return x > 5120.0f; }

// Takes the whole part of an accumulator, `cap` at most; the rest carries over to the next
// frame.
std::uint32_t take_whole(float& carry, std::uint32_t cap) {
    const std::uint32_t made = std::min(eng::saturating_cast<std::uint32_t>(std::floor(carry)), cap);
    carry -= float(made);
    return made;
}

glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    return len > 1e-6f ? v / len : glm::vec3(0.0f);
}

std::size_t wheels_read(const vehicles::Vehicle& v) { return std::min(v.wheels.size(), kTrailWheels); }

eng::StandardMaterial trail_material(glm::vec4 srgb, float depth_bias) {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(srgb);
    m.alpha_mode = eng::AlphaMode::Blend;
    m.perceptual_roughness = 1.0f;
    m.metallic = 0.0f;
    m.reflectance = 0.5f;
    m.depth_bias = depth_bias;
    return m;
}

template <typename Buffer>
void setup_trail(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials,
                 eng::Commands& commands, const char* name, const eng::StandardMaterial& look, std::size_t max_quads) {
    Buffer buffer;
    // Room for the full trail from the start: rebuilds never reallocate, and it holds no more.
    eng::Mesh mesh = placeholder_trail_mesh();
    mesh.positions.reserve(4 * max_quads);
    mesh.normals.reserve(4 * max_quads);
    mesh.colors.reserve(4 * max_quads);
    mesh.indices.reserve(6 * max_quads);
    buffer.mesh = meshes.add(std::move(mesh));
    // Its corners are world positions.
    commands.spawn(eng::Name{name}, eng::Mesh3d{buffer.mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{materials.add(look)},
                   eng::Transform{}, eng::GlobalTransform{}, eng::NotShadowCaster{});
    commands.insert_resource(std::move(buffer));
}

void rebuild_if_dirty(TrailBuffer& trail, float alpha_floor, eng::Assets<eng::Mesh>& meshes) {
    if (!trail.dirty) return;
    trail.dirty = false;
    if (eng::Mesh* mesh = meshes.get_mut(trail.mesh)) {
        build_trail_mesh(trail, alpha_floor, *mesh);
        trail.meshed = trail.quads.size();
    }
}

}  // namespace

bool extend_trail(TrailBuffer& trail, std::size_t wheel, glm::vec3 point, glm::vec3 normal, float wheel_radius,
                  const TrailRules& rules) {
    if (wheel >= kTrailWheels) return false;
    std::optional<glm::vec3>& last = trail.prev[wheel];
    if (!last) {
        last = point;
        return false;
    }
    const glm::vec3 from = *last;
    const float d = glm::distance(from, point);
    if (!(d > rules.min_step)) return false;  // the trail waits until the wheel has moved on
    last = point;
    if (d >= rules.max_step) return false;  // a jump: the trail starts again here
    const glm::vec3 u = (point - from) / d;
    const float half = std::min(rules.max_half_width, std::max(rules.min_half_width, rules.width_per_radius * wheel_radius));
    const glm::vec3 side = unit_or_zero(glm::cross(u, normal)) * half;
    trail.quads.push_back(TrailQuad{from - side, from + side, point + side, point - side});
    while (trail.quads.size() > rules.max_quads) trail.quads.pop_front();
    trail.dirty = true;
    return true;
}

void break_trails(TrailBuffer& trail, std::size_t wheels) {
    for (std::size_t i = 0; i < std::min(wheels, kTrailWheels); ++i) trail.prev[i].reset();
}

eng::Mesh placeholder_trail_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_quad(b, {0.0f, -500.0f, 0.0f}, {0.0f, -500.0f, 0.01f}, {0.01f, -500.0f, 0.01f},
                      {0.01f, -500.0f, 0.0f}, glm::vec4(0.0f));
    return meshgen::finish_mesh(b);
}

void build_trail_mesh(const TrailBuffer& trail, float alpha_floor, eng::Mesh& mesh) {
    const std::size_t n = trail.quads.size();
    if (n == 0) {
        mesh = placeholder_trail_mesh();
        return;
    }
    const std::size_t verts = 4 * n;
    const bool same_layout = trail.meshed == n && mesh.positions.size() == verts && mesh.colors.size() == verts &&
                             mesh.normals.size() == verts && mesh.indices.size() == 6 * n;
    mesh.positions.resize(verts);
    std::size_t v = 0;
    for (const TrailQuad& q : trail.quads)
        for (const glm::vec3& corner : q) mesh.positions[v++] = corner;
    if (same_layout) {
        // The count held, so colours and triangles did too: only the corners moved on.
        mesh.only_vertices_changed = true;
        return;
    }
    mesh.only_vertices_changed = false;
    mesh.uv0.clear();
    mesh.normals.assign(verts, glm::vec3(0.0f, 1.0f, 0.0f));
    mesh.colors.resize(verts);
    mesh.indices.resize(6 * n);
    for (std::size_t k = 0; k < n; ++k) {
        const float a = alpha_floor + (1.0f - alpha_floor) * float(k) / float(n);
        for (std::size_t c = 0; c < 4; ++c) mesh.colors[4 * k + c] = glm::vec4(1.0f, 1.0f, 1.0f, a);
        const auto base = static_cast<std::uint32_t>(4 * k);
        std::uint32_t* tri = &mesh.indices[6 * k];
        const std::uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        std::copy(std::begin(quad), std::end(quad), tri);
    }
}

bool wheel_skids(const WheelState& wheel, float speed) {
    return wheel.grounded && !wheel.detached && wheel.slip > kSkidSlip && std::abs(speed) > kSkidSpeed;
}

void wheel_ground_fx(const vehicles::Vehicle& vehicle, glm::vec3 velocity, const worldgen::IslandLayout& ground,
                     float dt, WheelFxCarry& carry, TrailBuffer& tracks, std::vector<SpawnFx>& out) {
    const float s = std::abs(vehicle.forward_speed);
    const glm::vec3 ahead = unit_or_zero(velocity);
    const std::size_t count = wheels_read(vehicle);
    const auto on_ground = [](const WheelState& w) { return w.grounded && !w.detached; };

    // Dust from the wheels that touch dusty ground, or that slide hard on the mainland.
    float dust = 0.0f;
    std::optional<glm::vec3> dust_from;
    if (s >= kDustSpeed)
        for (std::size_t i = 0; i < count; ++i) {
            const WheelState& w = vehicle.wheels[i];
            if (!on_ground(w)) continue;
            const glm::vec3 c = w.contact_point;
            const auto kind = worldgen::ground_kind_at(ground, c.x, c.z);
            const bool dusty_ground = kind == worldgen::GroundKind::Sand || kind == worldgen::GroundKind::Dirt ||
                                      kind == worldgen::GroundKind::Field;
            const bool on_terrain = c.y <= worldgen::height_at(ground, c.x, c.z) + kOnTheGround;
            if (!((dusty_ground && !in_north(c.x) && on_terrain) || (on_mainland(c.x) && w.slip > kDustSlip))) continue;
            dust += 2.0f * w.slip + (s - kDustSpeed) * 0.05f;
            if (!dust_from || w.rear) dust_from = c;
        }

    // Fast driving kicks up leaves in the woods and dust on the mainland, off the first rear wheel.
    if (s > kKickUpSpeed && !dust_from && !vehicle.wheels.empty()) {
        const WheelState* rear = nullptr;
        for (std::size_t i = 0; i < count && !rear; ++i)
            if (on_ground(vehicle.wheels[i]) && vehicle.wheels[i].rear) rear = &vehicle.wheels[i];
        if (rear) {
            const glm::vec3 c = rear->contact_point;
            std::optional<std::pair<float, FxKind>> kick;
            if (in_woods(c.x)) kick = std::pair{0.35f, FxKind::Leaves};
            else if (on_mainland(c.x) && s > 18.0f) kick = std::pair{0.25f, FxKind::Dust};
            if (kick) {
                carry.kick_up += (s - kKickUpSpeed) * dt * kick->first;
                const std::uint32_t made = take_whole(carry.kick_up, 4u);
                if (made > 0)
                    out.push_back(SpawnFx{c + glm::vec3(0.0f, 0.4f, 0.0f),
                                          glm::vec3(0.0f, 1.4f, 0.0f) - std::min(0.12f * s, 3.0f) * ahead, made,
                                          kick->second == FxKind::Leaves ? 0.9f : 0.45f, kick->second});
            }
        }
    }

    carry.dust += dust * dt * 6.0f;
    {
        const std::uint32_t made = take_whole(carry.dust, 6u);
        if (!dust_from) {
            carry.dust = 0.0f;
        } else if (made > 0) {
            out.push_back(SpawnFx{*dust_from + glm::vec3(0.0f, 0.3f, 0.0f),
                                  glm::vec3(0.0f, 0.6f, 0.0f) - std::min(0.15f * s, 4.0f) * ahead, made,
                                  std::min(s / 40.0f, 0.7f) + 0.5f, FxKind::Dust});
        }
    }

    if (!(s > kTrackSpeed)) {
        break_trails(tracks, count);
        carry.spray = 0.0f;
        return;
    }
    // Tracks pressed into the north's snow, and the spray they throw.
    float spray = 0.0f;
    std::optional<std::pair<glm::vec3, glm::vec3>> spray_from;  // track point, normal
    for (std::size_t i = 0; i < count; ++i) {
        const WheelState& w = vehicle.wheels[i];
        const glm::vec3 c = w.contact_point;
        bool snowy = false;
        if (on_ground(w) && c.x >= kTracksFrom && c.x <= 5120.0f && !north::on_frozen_lake(c)) {
            const auto kind = worldgen::ground_kind_at(ground, c.x, c.z);
            snowy = kind == worldgen::GroundKind::Snow || kind == worldgen::GroundKind::Road ||
                    kind == worldgen::GroundKind::TownPaint;
        }
        if (!snowy) {
            tracks.prev[i].reset();
            continue;
        }
        const glm::vec3 p = c + kTrackLift * w.ground_up;
        if (!spray_from || w.rear) spray_from = std::pair{p, w.ground_up};
        spray += w.slip * 2.5f + std::max(s - 4.0f, 0.0f) * 0.12f;
        extend_trail(tracks, i, p, w.ground_up, w.radius, kSnowRules);
    }
    carry.spray += dt * spray * 10.0f;
    const std::uint32_t made = take_whole(carry.spray, 8u);
    if (!spray_from) {
        carry.spray = 0.0f;
    } else if (made > 0) {
        out.push_back(SpawnFx{spray_from->first + 0.2f * spray_from->second,
                              glm::vec3(0.0f, 1.2f, 0.0f) - std::min(0.22f * s, 6.0f) * ahead, made,
                              std::min(s / 60.0f, 0.45f) + 0.3f, FxKind::Snow});
    }
}

void setup_skid_marks(eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    setup_trail<SkidMarkBuffer>(*meshes, *materials, commands, "SkidMarks",
                                trail_material({0.04f, 0.04f, 0.045f, 0.6f}, 12.0f), kSkidRules.max_quads);
}

void setup_snow_tracks(eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    setup_trail<SnowTrackBuffer>(*meshes, *materials, commands, "SnowTracks",
                                 trail_material({0.42f, 0.48f, 0.6f, 0.5f}, 10.0f), kSnowRules.max_quads);
}

void update_skid_marks(std::optional<eng::Res<player::PlayerState>> state,
                       eng::Query<const vehicles::Vehicle&> vehicles, std::optional<eng::ResMut<SkidMarkBuffer>> marks,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes) {
    if (!marks) return;
    SkidMarkBuffer& trail = **marks;
    const vehicles::Vehicle* vehicle = state && (*state)->vehicle ? vehicles.get(*(*state)->vehicle) : nullptr;
    if (!vehicle) {
        break_trails(trail);
    } else {
        for (std::size_t i = 0; i < wheels_read(*vehicle); ++i) {
            const WheelState& w = vehicle->wheels[i];
            if (!wheel_skids(w, vehicle->forward_speed)) {
                trail.prev[i].reset();
                continue;
            }
            extend_trail(trail, i, w.contact_point + kSkidLift * w.ground_up, w.ground_up, w.radius, kSkidRules);
        }
    }
    rebuild_if_dirty(trail, kSkidRules.alpha_floor, *meshes);
}

void update_wheel_ground_fx(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> state,
                            eng::Query<const vehicles::Vehicle&, const eng::LinearVelocity*> vehicles,
                            std::optional<eng::Res<worldgen::IslandLayout>> island,
                            std::optional<eng::ResMut<SnowTrackBuffer>> tracks,
                            eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Local<WheelFxCarry> carry,
                            eng::Local<std::vector<SpawnFx>> asked, eng::MessageWriter<SpawnFx> fx) {
    if (!tracks) return;
    SnowTrackBuffer& trail = **tracks;
    auto found = state && (*state)->vehicle ? vehicles.get(*(*state)->vehicle) : std::nullopt;
    if (!found || !island) {
        break_trails(trail);
    } else {
        auto& [vehicle, velocity] = *found;
        asked->clear();
        wheel_ground_fx(vehicle, velocity ? velocity->value : glm::vec3(0.0f), island->get(), time->delta_secs(),
                        *carry, trail, *asked);
        for (const SpawnFx& s : *asked) fx.write(s);
    }
    rebuild_if_dirty(trail, kSnowRules.alpha_floor, *meshes);
}

}  // namespace effects
