#pragma once
// What the camera had in front of it at the moment of a photo: one snapshot that the photo
// app's judge and the postcard check both read, so either can be tested on a scene built by
// hand and neither needs the world.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "worldgen/layout.h"

namespace postcards {

struct SceneVehicle {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float rotor = 0.0f;  // the helicopter's rotor spin, 0 to 1
    std::uint64_t grounded_wheels = 0;
    std::uint8_t kind = 0;
};

struct SceneSite {
    glm::vec3 position{0.0f};
    std::uint8_t kind = 0;
};

struct SceneStorm {
    float clock = 0.0f;
    float last_strike = -1000.0f;  // on the storm's clock
    std::uint32_t rainbow_state = 0;  // 1 while a rainbow shows
    float rainbow_strength = 0.0f;
    glm::vec3 rainbow_centre{0.0f};
    float rainbow_radius = 0.0f;
};

struct SceneKite {
    bool flying = false;
    glm::vec3 position{0.0f};
};

struct SceneCoaster {
    std::vector<glm::vec3> track;
    std::uint32_t ride_state = 0;  // 2: the rider has just got off at the station
};

struct SceneCarousel {
    bool built = false;
    glm::vec3 position{0.0f};
};

struct SceneSandcastle {
    glm::vec3 position{0.0f};
    std::uint8_t stage = 0;
};

struct ScenePlot {
    glm::vec3 position{0.0f};
    std::uint8_t planted = 0;
    std::uint8_t crop_size = 0;
};

struct PhotoScene {
    glm::vec3 camera{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};  // unit
    // The vehicle the player drives, else the player's body; none when neither is there.
    std::optional<glm::vec3> controlled;
    glm::vec3 controlled_velocity{0.0f};
    float time_of_day = 0.5f;
    float rain = 0.0f;
    float fog = 0.0f;
    std::uint8_t look = 0;  // the photo filter of the settings
    // Towns, tunnels, woods and the ground; none reads as flat ground at 0 and no towns.
    const worldgen::IslandLayout* layout = nullptr;

    std::vector<glm::vec3> cows;
    std::vector<glm::vec3> walkers;
    std::vector<glm::vec3> pets;
    std::vector<glm::vec3> gnomes;
    std::vector<glm::vec3> fires;
    std::vector<glm::vec3> balloon_cows;  // cows that balloons carry
    std::vector<glm::vec3> giant_cows;
    std::vector<SceneVehicle> vehicles;
    std::vector<SceneSite> sites;

    std::optional<SceneStorm> storm;
    std::optional<SceneKite> kite;
    std::optional<SceneCoaster> coaster;
    std::optional<SceneCarousel> carousel;
    std::optional<std::vector<SceneSandcastle>> sandcastles;
    std::optional<std::vector<ScenePlot>> plots;
    std::optional<float> aurora;      // its strength
    std::optional<glm::vec3> arch;    // the desert's rock arch
    std::optional<glm::vec2> campsite;  // (x, z)
};

// The ground height at (x, z) of the scene's island.
float ground_at(const PhotoScene& scene, float x, float z);

// Whether `point` lies between `near` and `far` metres of the camera and within the cone
// whose cosine is `cone` around the line of sight.
bool in_cone(const PhotoScene& scene, glm::vec3 point, float near, float far, float cone);

// The sun's elevation (the sine of its height over the horizon) at a time of day.
float sun_elevation(float time_of_day);

}  // namespace postcards
