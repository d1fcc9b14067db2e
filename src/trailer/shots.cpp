// The shot table and the choice of shots to film.
#include <cmath>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "trailer/trailer.h"

namespace trailer {

namespace {

constexpr std::array<ShotSpec, kShotCount> kShots{{
    {"dawn", 4.0f, 80, 0.23f, 0.10f},     {"road", 3.5f, 70, 0.35f, 0.04f},
    {"town", 3.5f, 80, 0.31f, 0.03f},     {"cow", 3.5f, 60, 0.30f, 0.04f},
    {"launch", 2.6f, 45, 0.30f, 0.04f},   {"ramp", 3.4f, 60, 0.36f, 0.02f},
    {"chase", 3.6f, 90, 0.40f, 0.03f},    {"tank", 3.6f, 70, 0.45f, 0.02f},
    {"meteor", 3.6f, 160, 0.765f, 0.02f}, {"kraken", 2.8f, 60, 0.50f, 0.02f},
    {"jet", 3.4f, 45, 0.62f, 0.02f},      {"giant", 3.8f, 60, 0.40f, 0.03f},
    {"cannon", 3.0f, 82, 0.42f, 0.02f},   {"rain", 3.6f, 40, 0.34f, 0.02f},
    {"ufo", 3.6f, 60, 0.775f, 0.03f},     {"fireworks", 4.2f, 90, 0.90f, 0.0f},
    {"aurora", 4.5f, 60, 0.97f, 0.0f},    {"sunset", 6.5f, 80, 0.787f, 0.05f},
    {"stinger", 4.0f, 60, 0.30f, 0.04f},  {"karnaval", 4.0f, 100, 0.87f, 0.0f},
}};

}  // namespace

const std::array<ShotSpec, kShotCount>& shot_table() { return kShots; }

std::string_view shot_name(std::uint8_t shot) { return shot < kShotCount ? kShots[shot].name : std::string_view{}; }

std::int32_t filmed_frames(float seconds) {
    // The product stays a float, as the frame count of 2.6 s must be 78.
    const float frames = std::round(seconds * 30.0f);
    return eng::saturating_cast<std::int32_t>(frames);
}

std::int32_t filmed_frames(const ShotSpec& spec) { return filmed_frames(spec.seconds); }

bool shot_wanted(std::string_view name, std::span<const std::string> wanted) {
    if (wanted.empty()) return true;
    for (const std::string& w : wanted)
        if (w == name) return true;
    return false;
}

std::vector<std::uint8_t> select_shots(std::span<const std::string> wanted) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t i = 0; i < kShotCount; ++i)
        if (shot_wanted(kShots[i].name, wanted)) out.push_back(i);
    return out;
}

std::string shot_list_text(std::span<const std::uint8_t> shots) {
    std::string out = "[";
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("\"{}\"", shot_name(shots[i]));
    }
    return out + "]";
}

}  // namespace trailer
