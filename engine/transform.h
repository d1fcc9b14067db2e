#pragma once
// Transforms in a hierarchy, propagated to global transforms after the frame's update;
// visibility inherited down the same hierarchy.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <optional>
#include <string_view>

#include "engine/ecs.h"

namespace eng {

class App;

struct GlobalTransform;

// Local placement relative to the parent (or the world for a root).
struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    static Transform from_xyz(float x, float y, float z) { return Transform{{x, y, z}}; }
    static Transform from_translation(glm::vec3 t) { return Transform{t}; }
    static Transform from_rotation(glm::quat r) { return Transform{glm::vec3(0.0f), r}; }
    Transform with_rotation(glm::quat r) const {
        Transform t = *this;
        t.rotation = r;
        return t;
    }
    Transform with_scale(glm::vec3 s) const {
        Transform t = *this;
        t.scale = s;
        return t;
    }
    // Turns so that forward (-Z) points at `target`, keeping `up` as near up as it can.
    Transform looking_at(glm::vec3 target, glm::vec3 up = {0, 1, 0}) const;

    glm::vec3 forward() const { return rotation * glm::vec3(0, 0, -1); }
    glm::vec3 right() const { return rotation * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation * glm::vec3(0, 1, 0); }
    glm::mat4 matrix() const;
    glm::vec3 transform_point(glm::vec3 p) const { return translation + rotation * (scale * p); }
    // This transform followed by `child` (child expressed in this one's frame).
    Transform mul(const Transform& child) const;

    // Every transform gets its global companion.
    static void on_insert(World& w, Entity e);
};

// Where an entity is in the world, computed from its and its ancestors' transforms.
struct GlobalTransform {
    glm::mat4 m{1.0f};

    glm::vec3 translation() const { return glm::vec3(m[3]); }
    glm::vec3 transform_point(glm::vec3 p) const { return glm::vec3(m * glm::vec4(p, 1.0f)); }
    glm::vec3 forward() const { return glm::normalize(glm::vec3(m * glm::vec4(0, 0, -1, 0))); }
    // Scale, rotation and translation; a mirrored transform keeps a proper rotation (the
    // mirroring goes into a negative x scale).
    Transform decompose() const;
    glm::quat rotation() const { return decompose().rotation; }
};

// Whether an entity (and, when inherited, its children) is drawn.
struct Visibility {
    enum Mode : std::uint8_t { Inherited, Hidden, Visible };
    Mode mode = Inherited;

    static void on_insert(World& w, Entity e);
};

// The visibility after inheritance; kept by the transform plugin.
struct InheritedVisibility {
    bool visible = true;
};

// Systems of the transform plugin run in this set of PostUpdate.
inline constexpr SystemSet TransformPropagate{"TransformPropagate"};

struct TransformPlugin {
    void build(App& app) const;
};

// The first entity whose name is exactly `text`.
std::optional<Entity> find_by_name(World& w, std::string_view text);

}  // namespace eng
