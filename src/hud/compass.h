#pragma once
// The compass strip: the eight points turning with the camera and up to six marks for the
// places worth heading to. The rules stand apart from the system to be checked alone.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "bounty_state/bounty_state.h"
#include "common/common.h"
#include "delivery_state/delivery_state.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "spray_state/spray_state.h"
#include "tasks/tasks.h"
#include "waypoint/waypoint.h"

namespace hud {

inline constexpr std::size_t kCompassMarks = 6;

// An angle brought into −π … π.
float wrap_angle(float a);
// Where compass point `k` (0 north, clockwise by 45°) stands across the strip, in percent,
// for a camera turned by `yaw`; none when it lies beyond the strip's edge.
std::optional<float> heading_left(std::size_t k, float yaw);

// The label is the place's own name (a task's title, the waypoint's), read while the frame lasts.
struct CompassMarkPlace {
    glm::vec3 at{0.0f};
    std::string_view label;
};

// What the marks may point at; the optional ones (the police escape, the bounty, a ringing
// phone, a delivery on its way) are set while those run.
struct CompassWorld {
    glm::vec3 player{0.0f};
    bool in_vehicle = false;
    std::optional<glm::vec3> car;  // the player's own car
    const tasks::Tasks* tasks = nullptr;
    const activities::Waypoint* waypoint = nullptr;
    std::optional<glm::vec3> escape;
    std::optional<glm::vec3> bounty;
    std::optional<glm::vec3> phone;
    std::optional<glm::vec3> inbound;
};
std::array<std::optional<CompassMarkPlace>, kCompassMarks> compass_marks(const CompassWorld& world);

// "1.2 km" from 1000 m on, else whole metres.
std::string compass_distance(float metres);

struct CompassMarkView {
    float left = 50.0f;  // percent
    std::string text;
    std::string short_text;  // the distance alone (with its arrow off the strip)
};
// A label cut short to keep clear of another keeps at least this many letters before its "…";
// one that cannot shows its distance alone.
inline constexpr std::size_t kMarkLabelLeast = 6;
CompassMarkView compass_mark_view(std::size_t index, const CompassMarkPlace& place, glm::vec3 player, float yaw);
// The same written into `out`, in the room its texts have.
void write_compass_mark_view(std::size_t index, const CompassMarkPlace& place, glm::vec3 player, float yaw,
                             CompassMarkView& out);

// What a mark's text shows and how far (px) it moves aside from its diamond.
struct CompassMarkFit {
    std::string text;  // empty: no text, the diamond alone
    float shift = 0.0f;
};
// Lays the present marks' texts along the strip so that none runs into another or past the
// strip's ends: in order of importance each keeps its whole label where it fits, else its
// label cut short with "…", else only its distance, else nothing; a text near an end moves
// inwards.
std::array<CompassMarkFit, kCompassMarks> fit_compass_marks(
    const std::array<std::optional<CompassMarkView>, kCompassMarks>& views);
// The same written into `out`, in the room its texts have.
void fit_compass_marks(const std::array<std::optional<CompassMarkView>, kCompassMarks>& views,
                       std::array<CompassMarkFit, kCompassMarks>& out);

// The strip's texts as last worked out, kept so a frame writes them into the same room.
struct CompassMemory {
    std::array<std::optional<CompassMarkView>, kCompassMarks> views;
    std::array<CompassMarkFit, kCompassMarks> fits;
};

void update_compass(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                    eng::Local<CompassMemory> memory, std::optional<eng::Res<common::UiFocus>> focus,
                    std::optional<eng::Res<player::PlayerState>> player,
                    std::optional<eng::Res<tasks::Tasks>> task_list,
                    std::optional<eng::Res<activities::Waypoint>> waypoint,
                    std::optional<eng::Res<delivery::Inbound>> inbound,
                    std::optional<eng::Res<spray::Escape>> escape,
                    std::optional<eng::Res<bounty::Bounty>> bounty,
                    eng::Query<const eng::GlobalTransform&, eng::Without<common::MainCamera>> globals,
                    eng::Query<eng::Mut<eng::Visibility>, eng::With<Compass>> strips,
                    eng::Query<const CompassHeading&, eng::Mut<eng::ui::Node>, eng::Mut<eng::Visibility>,
                               eng::Without<Compass>>
                        headings,
                    eng::Query<const CompassMark&, eng::Mut<eng::ui::Node>, eng::Without<CompassHeading>> marks,
                    eng::Query<const CompassMarkText&, eng::Mut<eng::ui::Text>, eng::Mut<eng::ui::Node>,
                               eng::Mut<eng::ui::UiTransform>, eng::Without<CompassMark>, eng::Without<CompassHeading>>
                        mark_texts);

}  // namespace hud
