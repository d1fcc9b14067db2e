#pragma once
// The island's staged glitches as the menu's mock bug tracker lists them; the glitches
// themselves read the same rows. A row's number is its bit in both `features` sets.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace known_issues {

struct KnownIssue {
    std::string_view name;
    std::string_view status;
    std::string_view description;  // once found
    std::string_view hint;         // until then
    bool switchable = false;       // a found one may be switched off
};

inline constexpr std::size_t kIssueCount = 11;

inline constexpr std::array<KnownIssue, kIssueCount> KNOWN_ISSUES{{
    {"VOLUNTARY RAGDOLL", "WORKING AS INTENDED", "Press R on foot to fall over. On purpose. Long flops pay money.",
     "Hint: there's a key on foot that does nothing. It rhymes with 'car'.", false},
    {"NOCLIP (TRIAL VERSION)", "WON'T FIX", "Walk into a wall for a couple of seconds and it simply gives up.",
     "Hint: persistence beats walls.", true},
    {"THE KRAKEN", "CANNOT REPRODUCE", "Every now and then the physics engine sneezes and something goes to space.",
     "Hint: keep an eye on the cows. And the sky. And your car.", true},
    {"ANIMATION NOT FOUND", "BY DESIGN", "Some citizens forgot how to walk. They glide now. They seem fine.",
     "Hint: go people-watching in town.", true},
    {"HELICOPTER PEDESTRIANS", "FEATURE REQUEST", "A T-pose held long enough achieves lift. Knock them down for money.",
     "Hint: what spins around, goes up.", true},
    {"NOODLE PHYSICS", "WON'T FIX", "Hit someone hard enough and their bones become a suggestion.",
     "Hint: pedestrians + a lot of speed.", true},
    {"COW DUPLICATION GLITCH", "EXPECTED BEHAVIOUR", "Hit a cow just right and you get two. The economy is fine.",
     "Hint: be very mean to a cow.", true},
    {"SENTIENT WHEELS", "UNDER INVESTIGATION", "Wheels that fall off your car are free now. And they remember you.",
     "Hint: lose a wheel. Then look at it.", true},
    {"OUT OF BOUNDS", "NOT A BUG", "Fall hard enough, or dig straight down, and you leave the game.",
     "Hint: never dig straight down. Or fall from very high up.", true},
    {"BIG HEAD MODE", "WORKING AS INTENDED", "Heads now render at a much higher resolution. Console: bighead.",
     "Hint: the pedestrians gossip about console commands.", true},
    {"DEVELOPER CONSOLE", "WON'T FIX", "Press Enter and type things. Try HELP. You didn't hear it from us.",
     "Hint: press Enter.", false},
}};

inline constexpr bool is_set(std::uint32_t set, std::size_t issue) { return issue < 32 && ((set >> issue) & 1u) != 0; }

}  // namespace known_issues
