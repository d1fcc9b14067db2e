#pragma once
// Garden gnomes in play: the figure they share, the hunt that finds them and the radar chip
// that helps. Where they hide is the spot list's (gnome_spots).
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "gnome_spots/gnome_spots.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace gnomes {

// The one figure, standing on y = 0 and facing -z; the golden gnome recolours it. At
// Detail::Far the same figure cut coarse for the far view.
meshgen::MeshBuilder build_gnome_mesh(meshgen::Detail detail = meshgen::Detail::Near);

// Where every gnome of the island stands, found ones too (the gossip points at the rest).
struct GnomeSpots {
    std::vector<glm::vec3> spots;
    float spawn_clock = 0.0f;  // real seconds in play before the gnomes were placed
    bool spawned = false;
};

struct Gnome {
    std::size_t index = 0;  // the spot, and the bit in `Stats::gnomes`
    float wobble_clock = 0.0f;
};

struct RadarChip {};
struct RadarDot {};
struct RadarText {};

// ---- the rules, without an app -------------------------------------------------------------

// The fraction of a turn a gnome's spot number gives it, in [0, 1): its yaw and wobble phase.
float spot_turn(std::uint32_t index);
float find_radius(bool driving);
inline constexpr float kHeadHeight = 0.6f;
// How near the player a gnome wobbles, in metres.
inline constexpr float kWobbleReach = 60.0f;

struct FindOutput {
    std::vector<economy::Earn> earnings;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    std::vector<common::Notify> notices;
    void clear();
};

// Gnome `index` found with its head at `head`: the bit, the pay and the fuss. Returns the count found.
std::uint32_t find_gnome(std::uint64_t& found, std::size_t index, glm::vec3 head, FindOutput& out);

struct RadarBand {
    std::string_view word;
    glm::vec3 srgb{1.0f};
    std::optional<float> period;  // of the pulse; none: no pulse, no beep
};
// The band for the nearest hidden gnome `distance` away (infinite when none is left).
const RadarBand& radar_band(float distance);
inline constexpr float kRadarNear = 220.0f;
std::string radar_label(std::uint32_t found, const RadarBand& band);
// The same into `out`, which keeps its room: no allocation once it has grown.
void write_radar_label(std::string& out, std::uint32_t found, const RadarBand& band);
// Counts the beep down by the real frame time; the pitch when it beeps this frame.
std::optional<float> radar_beep(float& timer, const RadarBand& band, float real_dt);

struct GnomesPlugin {
    void build(eng::App& app) const;
};

}  // namespace gnomes
