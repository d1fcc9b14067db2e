#pragma once
// The player's volumes and the car radio's state; the settings file keeps all five.
#include <cstdint>

namespace audio {

struct AudioSettings {
    std::uint64_t radio_station = 0;  // 0 to 4
    float master_volume = 0.9f;       // linear gains, 0 to 1
    float music_volume = 1.0f;        // the radio and the chase music
    float effects_volume = 1.0f;      // every other sound
    bool radio_on = true;
};

}  // namespace audio
