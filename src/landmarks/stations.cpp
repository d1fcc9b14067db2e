// The stations of two rides: the human cannon and the zipline's towers and cable. The
// landmark builds the bodies and hands each ride its points in world space; the rides
// own what happens at them.
#include <array>
#include <cmath>

#include "engine/transform.h"
#include "landmarks/spawners.h"

namespace landmarks {
namespace {

constexpr std::uint8_t kCannonKind = static_cast<std::uint8_t>(LandmarkKind::Cannon);
constexpr std::uint8_t kZiplineKind = static_cast<std::uint8_t>(LandmarkKind::ZiplineTop);

// Closer to straight up or down than this, the half-way quaternion loses its axis.
constexpr float kNearlyVertical = 0.99999976f;

constexpr std::array<BodyBox, 3> kCannonBoxes{{
    {{0.0f, 0.8f, 0.3f}, {1.45f, 0.8f, 1.5f}},
    {{0.0f, 0.3f, 1.8f}, {0.3f, 0.2f, 0.9f}},
    {{1.9f, 1.1f, 2.78f}, {1.25f, 1.1f, 0.1f}},  // the board to the side, behind
}};

constexpr std::array<BodyBox, 3> kZiplineTopBoxes{{
    {{0.0f, 0.2f, 0.0f}, {1.8f, 0.25f, 1.8f}},
    {{-1.6f, 5.0f, 0.0f}, {0.15f, 5.4f, 0.15f}},
    {{1.6f, 5.0f, 0.0f}, {0.15f, 5.4f, 0.15f}},
}};

constexpr std::array<BodyBox, 3> kZiplineBottomBoxes{{
    {{-1.6f, 1.6f, 0.0f}, {0.15f, 2.0f, 0.15f}},
    {{1.6f, 1.6f, 0.0f}, {0.15f, 2.0f, 0.15f}},
    {{0.0f, 0.5f, -4.0f}, {1.7f, 0.6f, 2.1f}},  // the landing pad, down the line
}};

// The barrel points to the site's -z, pitched up 0.7 rad.
constexpr glm::vec3 kCannonMat{0.0f, 1.0f, 3.3f};
constexpr glm::vec3 kCannonHold{0.0f, 2.08653f, -0.258905f};
constexpr glm::vec3 kCannonMuzzle{0.0f, 3.43939f, -1.86507f};
constexpr glm::vec3 kCannonFuse{0.0f, 1.65354f, 1.72982f};
constexpr glm::vec3 kCannonAim{0.0f, 0.644218f, -0.764842f};

constexpr float kCableTopHeight = 10.0f;
constexpr float kCableBottomHeight = 3.2f;
constexpr glm::vec3 kBoarding{0.0f, 1.4f, 1.1f};

}  // namespace

glm::quat site_rotation(float yaw) { return glm::quat(std::cos(yaw / 2.0f), 0.0f, std::sin(yaw / 2.0f), 0.0f); }

glm::quat rotation_onto_y(glm::vec3 d) {
    if (d.y > kNearlyVertical) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (d.y < -kNearlyVertical) return glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
    // y x d, and 1 + y.d as w: half of the turn's angle, normalised.
    return glm::normalize(glm::quat(1.0f + d.y, d.z, 0.0f, -d.x));
}

eng::Collider compound_of(std::span<const BodyBox> boxes) {
    std::vector<eng::ColliderPart> parts;
    parts.reserve(boxes.size());
    for (const BodyBox& b : boxes)
        parts.push_back({b.centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                         eng::Collider::cuboid(2.0f * b.half.x, 2.0f * b.half.y, 2.0f * b.half.z)});
    return eng::Collider::compound(std::move(parts));
}

eng::Entity spawn_static_landmark(eng::Commands& commands, std::string name, const eng::Handle<eng::Mesh>& mesh,
                                  const eng::Handle<eng::StandardMaterial>& material, glm::vec3 position,
                                  glm::quat rotation, eng::Collider collider) {
    return commands
        .spawn(eng::Name{std::move(name)}, eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
               eng::Transform{position, rotation, glm::vec3(1.0f)}, eng::RigidBody::Static, std::move(collider),
               eng::CollisionLayers{})
        .id();
}

eng::Entity spawn_static_landmark(eng::Commands& commands, std::string name, const eng::Handle<eng::Mesh>& mesh,
                                  const eng::Handle<eng::StandardMaterial>& material, glm::vec3 position,
                                  glm::quat rotation, std::span<const BodyBox> boxes) {
    return spawn_static_landmark(commands, std::move(name), mesh, material, position, rotation, compound_of(boxes));
}

std::span<const BodyBox> cannon_boxes() { return kCannonBoxes; }

cannon::Cannon cannon_record(glm::vec3 p, glm::quat q) {
    return cannon::Cannon{p + q * kCannonMat, p + q * kCannonHold, p + q * kCannonMuzzle, p + q * kCannonFuse,
                          q * kCannonAim, 0.0f};
}

eng::Entity spawn_cannon(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, MeshSetCache& cache,
                         const eng::Handle<eng::StandardMaterial>& white, const LandmarkSite& site) {
    const MeshHandles parts = build_landmark_meshes(cache, kCannonKind, meshes);
    const glm::quat q = site_rotation(site.yaw);
    const eng::Entity e =
        spawn_static_landmark(commands, "Human Cannon", parts.at(0), white, site.position, q, cannon_boxes());
    commands.entity(e).insert(cannon_record(site.position, q));
    return e;
}

std::span<const BodyBox> zipline_top_boxes() { return kZiplineTopBoxes; }
std::span<const BodyBox> zipline_bottom_boxes() { return kZiplineBottomBoxes; }

zipline::Zipline zipline_record(glm::vec3 top, glm::vec3 bottom, glm::quat q) {
    return zipline::Zipline{top + glm::vec3(0.0f, kCableTopHeight, 0.0f),
                            bottom + glm::vec3(0.0f, kCableBottomHeight, 0.0f), top + q * kBoarding, 0.0f};
}

eng::Transform cable_transform(glm::vec3 start, glm::vec3 end) {
    const glm::vec3 span = end - start;
    const float length = glm::length(span);
    const glm::vec3 along = length > 0.0f ? span / length : glm::vec3(0.0f, 1.0f, 0.0f);
    return eng::Transform{(start + end) * 0.5f, rotation_onto_y(along), glm::vec3(1.0f, length, 1.0f)};
}

std::optional<ZiplineEntities> spawn_zipline(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                                             MeshSetCache& cache, const eng::Handle<eng::StandardMaterial>& white,
                                             const LandmarkSite& top, const LandmarkSite* next) {
    if (top.kind != LandmarkKind::ZiplineTop || next == nullptr || next->kind != LandmarkKind::ZiplineBottom)
        return std::nullopt;
    const MeshHandles parts = build_landmark_meshes(cache, kZiplineKind, meshes);
    const glm::quat q = site_rotation(top.yaw);
    const zipline::Zipline ride = zipline_record(top.position, next->position, q);

    ZiplineEntities out{};
    out.top = spawn_static_landmark(commands, "Zipline (top)", parts.at(0), white, top.position, q,
                                    zipline_top_boxes());
    commands.entity(out.top).insert(ride);
    // The planner turns both ends alike; the bottom takes the top's turn all the same.
    out.bottom = spawn_static_landmark(commands, "Zipline (bottom)", parts.at(1), white, next->position, q,
                                       zipline_bottom_boxes());
    out.cable = commands
                    .spawn(eng::Name{"Zipline cable"}, eng::Mesh3d{parts.at(2)},
                           eng::MeshMaterial3d<eng::StandardMaterial>{white}, cable_transform(ride.start, ride.end))
                    .id();
    return out;
}

}  // namespace landmarks
