#pragma once
// The player's standing with the police and the mark of every car in a pursuit. Kept apart
// from the chase itself so that whoever only reads the level (the music, the traffic, the
// police on foot, the HUD) needs nothing of the chase's systems.
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace chase {

// Easy, middle and hard: every difficulty byte but 0 and 2 is the middle one.
inline int difficulty_index(std::uint8_t difficulty) { return difficulty == 0 ? 0 : difficulty == 2 ? 2 : 1; }

// The most the level may reach: four stars on easy, five otherwise.
inline float wanted_cap(std::uint8_t difficulty) { return difficulty == 0 ? 4.99f : 5.99f; }

// The whole level as shown and compared: floor(max(stars, 0)) as a byte (NaN gives 0), at most 5.
inline std::uint8_t whole_stars(float stars) {
    if (!(stars > 0.0f)) return 0;
    const float whole = std::floor(stars);
    return whole >= 5.0f ? 5 : static_cast<std::uint8_t>(whole);
}

// The same without the display's cap of five, for the systems that count in bytes.
inline std::uint8_t whole_level_byte(float stars) {
    if (!(stars > 0.0f)) return 0;
    const float whole = std::floor(stars);
    return whole >= 255.0f ? 255 : static_cast<std::uint8_t>(whole);
}

struct Wanted {
    const char* hidden_by = nullptr;  // "UNDER WATER", "UNDER COVER", "IN THE FOG" or none
    std::uint8_t start_land = 0;      // where the chase began: 0..3 by the player's x
    float stars = 0.0f;
    float unseen = 0.0f;  // out of sight; above 0.5 the police search
    glm::vec3 last_seen{0.0f};
    glm::vec3 last_velocity{0.0f};
    float arrest = 0.0f;   // busted above 2.5
    float stopped = 0.0f;  // nearly still beside a chasing police car
    float grace = 0.0f;    // offences that do not involve the police are ignored meanwhile
    float dispatch_timer = 0.0f;
    float chase_time = 0.0f;
    std::uint32_t cars_wrecked = 0;
    float top_speed = 0.0f;  // km/h
    float interest_timer = 0.0f;
    float give_up_hold = 0.0f;
    std::uint8_t max_stars = 0;
    std::uint8_t heli = 0;  // 0 no helicopter, 1 it sees the player, 2 it looks
    float heli_cooldown = 0.0f;  // s before another police helicopter may come; outlasts a chase
    bool surrendered = false;
    bool held = false;  // officers on foot have hold of the player this frame
    bool jurisdiction_used = false;
    bool on_air = false;

    std::uint8_t level() const { return whole_stars(stars); }
};

// On a car in a pursuit: a police car, or a road rager's. Removing it ends the car's part.
struct Chaser {
    std::vector<glm::vec3> route;
    float route_timer = 0.0f;
    float shout_timer = 0.0f;
    float stuck_timer = 0.0f;
    float reverse_timer = 0.0f;
    float avoid_timer = 0.0f;
    float avoid_dir = 1.0f;  // +1 right, −1 left
    float reversal_reset_timer = 0.0f;
    std::uint8_t reversals = 0;
    bool police = false;
    float rage_timer = 0.0f;
    float far_timer = 0.0f;
    float close_timer = 0.0f;
    bool may_get_out = false;
    std::uint8_t rams = 0;

    // Every police car joins a chase this way.
    static Chaser police_car() {
        Chaser c;
        c.police = true;
        c.rage_timer = 32.0f;
        return c;
    }
};

}  // namespace chase
