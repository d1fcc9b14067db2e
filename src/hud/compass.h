#pragma once
// The compass strip: the eight points turning with the camera and up to six marks for the
// places worth heading to. The rules stand apart from the system to be checked alone.
#include <array>
#include <optional>
#include <string>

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

struct CompassMarkPlace {
    glm::vec3 at{0.0f};
    std::string label;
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
};
CompassMarkView compass_mark_view(std::size_t index, const CompassMarkPlace& place, glm::vec3 player, float yaw);

void update_compass(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                    std::optional<eng::Res<common::UiFocus>> focus,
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
                    eng::Query<const CompassMarkText&, eng::Mut<eng::ui::Text>> mark_texts);

}  // namespace hud
