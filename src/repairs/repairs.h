#pragma once
// Renovation crews: a damaged town building left alone long enough gets twenty cones, a sign
// and two workers, who put it back cell by cell to the design it was generated with.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/ecs.h"
#include "meshgen/meshgen.h"
#include "voxel/voxel.h"

namespace characters {
struct CharacterAssets;
}
namespace worldgen {
struct IslandLayout;
}

namespace repairs {

// On each renovation worker; not the road crews' marker.
struct Worker {};

struct RenovationJob {
    voxel::VoxelGrid intact;         // the design the building goes back to
    std::vector<std::size_t> queue;  // cells still to restore, bottom layer first
    std::vector<eng::Entity> props;  // twenty cones, then the sign
    std::vector<eng::Entity> crew;
    std::string place;
    eng::Entity building;
    float elapsed = 0.0f;
    float step_timer = 0.0f;
    float collider_timer = 0.0f;
};

struct Renovations {
    std::vector<RenovationJob> jobs;  // at most three
    std::vector<eng::Entity> skipped;  // their design no longer matches: never again
    std::map<eng::Entity, std::pair<float, std::size_t>> idle;  // idle seconds, removed count when last seen
    float check_timer = 0.0f;
    std::uint32_t renovated = 0;
};

// Seconds a damaged building waits for a crew; none: never.
std::optional<float> renovation_wait(std::uint8_t memory);

// The removed cells that the design holds solid, deduplicated, bottom layer first and by index
// within a layer.
std::vector<std::size_t> restore_list(const voxel::VoxelGrid& intact, std::span<const std::uint32_t> removed);

// Cells restored in one step with `queued` left.
std::size_t cells_per_step(std::size_t queued);

// The building frame of a renovation: world = translation + rotation · (scale ⊙ p).
struct Frame {
    glm::vec3 scale{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 to_world(glm::vec3 p) const { return translation + rotation * (scale * p); }
};

// The two workers in front of the building, worker 0 first; the state is advanced.
std::vector<eng::Entity> spawn_repair_workers(eng::Commands& commands, const characters::CharacterAssets& people,
                                              const worldgen::IslandLayout& layout, const Frame& frame, float a,
                                              float b, glm::vec3 front, std::uint64_t& state);

// The cone spots in the building frame: five along each side of the rectangle ±a × ±b.
std::vector<glm::vec3> cone_spots(float a, float b);

meshgen::MeshBuilder renovation_sign_mesh();

std::string_view crew_line(std::size_t number);
std::string crew_arrival(std::string_view place);
std::string renovated_notice(std::string_view place);

struct RepairsPlugin {
    void build(eng::App& app) const;
};

}  // namespace repairs
