#pragma once
// The player's settings as every module reads them. Apart from module `settings`, which
// reads, writes and shows them, so that the save module below it can read them too.
#include <cstdint>

namespace settings {

// Fifteen of the file's 21 values and one reserved flag; the other five are the audio's.
struct Settings {
    float mouse_sensitivity = 1.0f;  // 0.2 to 3
    float field_of_view = 70.0f;     // degrees, 55 to 110
    float screen_shake = 1.0f;       // 0 to 1
    bool reduced_motion = false;     // no shake, hit-stop, slow motion, speed lines or landing squash
    bool invert_mouse_y = false;
    bool show_fps = false;
    bool guide_arrow = true;
    std::uint8_t graphics = 1;       // 0 FAST, 1 BALANCED, 2 PRETTY, 3 GORGEOUS
    std::uint8_t traffic = 1;        // 0 LIGHT, 1 DORVEL, 2 BUSY
    std::uint32_t notice_seen = 0;   // the menus' one-time notice shows below 100
    std::uint8_t island_memory = 1;  // 0 SHORT, 1 DORVEL, 2 FOREVER
    bool reserved = false;           // means nothing; kept and written back
    bool seasons = true;
    std::uint8_t look = 0;           // 0 DORVEL ... 5 TOY BOX
    std::uint32_t skipped_version = 0;  // the newest dismissed update, packed; 0 for none
    bool ask_for_updates = true;
};

// Island memory: how soon what the player breaks is mended.
inline constexpr std::uint8_t kIslandMemoryForever = 2;

}  // namespace settings
