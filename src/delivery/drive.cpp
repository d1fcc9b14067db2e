// The drive: an unseen driver brings each delivery along its road, then straight to a point
// ahead and to the right of the player, is moved once when stuck or late, and hands it over.
#include <glm/gtc/constants.hpp>

#include <array>
#include <cmath>
#include <string>

#include "delivery/systems.h"
#include "engine/log.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "ui_kit/ui_kit.h"

namespace delivery {
namespace {

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;
constexpr std::array<float, 6> kReplaceOffsets{-30.0f, 30.0f, -45.0f, 45.0f, -60.0f, 60.0f};

// SplitMix64's output step on its own, without advancing anything.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::optional<glm::vec2> flat_unit(glm::vec3 v) {
    const glm::vec2 flat{v.x, v.z};
    const float length = glm::length(flat);
    if (!(length > 0.0f) || !std::isfinite(length)) return std::nullopt;
    return flat / length;
}

std::string upper(std::string_view text) {
    std::string out;
    upper_into(out, text);
    return out;
}

struct HandOver {
    eng::Commands& commands;
    player::PlayerState& state;
    const BeamAssets* beams;
    const characters::CharacterAssets* people;
    eng::MessageWriter<npc::Say>& says;
    eng::MessageWriter<common::Notify>& notices;
    eng::MessageWriter<common::PlaySfx>& sounds;
};

void hand_over(HandOver& h, eng::Entity car, vehicles::Vehicle& vehicle, vehicles::VehicleInput& input,
               const eng::GlobalTransform& at, glm::vec3 player, float age) {
    h.commands.entity(car).remove<Delivering>();
    vehicle.controller = vehicles::kNobody;
    input = vehicles::VehicleInput{};
    input.handbrake = true;
    h.state.last_vehicle = car;

    const HandOverDraw draw = hand_over_draw(car.bits());
    if (h.people) {
        const glm::vec3 spot = driver_spot(at, vehicle.half_extents.x);
        const eng::Entity driver = characters::spawn_character(h.commands, *h.people, spot, draw.yaw, draw.look);
        const glm::vec2 home{spot.x, spot.z};
        h.commands.entity(driver).insert(
            npc::Pedestrian{home, driver_destination(spot, player), 40.0f, 8.0f, 0.0f, 6.0f, 0.0f});
        h.says.write(npc::Say{std::string(kDriverLines[draw.line]), driver, 2.2f});
    }
    const std::string name = upper(vehicles::vehicle_spec(vehicle.kind).name);
    h.notices.write(common::Notify{"YOUR " + name + " IS HERE", 1});
    h.sounds.write(common::PlaySfx{std::nullopt, 0.6f, 1.0f, common::Sfx::Success});

    const eng::Entity beam =
        h.commands.spawn(eng::Transform{}, eng::Visibility{}, eng::NotShadowCaster{}, eng::ChildOf{car}).id();
    if (h.beams)
        h.commands.entity(beam).insert(eng::Mesh3d{h.beams->mesh},
                                       eng::MeshMaterial3d<eng::StandardMaterial>{h.beams->material});
    const ArrivalLabel label = spawn_arrival_label(h.commands, name);
    h.commands.entity(car).insert(Highlight{beam, label.label, 0.0f, label.layer});
    eng::log_info("[delivery] {} handed over after {:.0f} s", name, age);
}

}  // namespace

ArrivalLabel spawn_arrival_label(eng::Commands& commands, std::string_view vehicle_name) {
    namespace ui = eng::ui;
    const eng::Entity layer =
        commands.spawn(ui_kit::whole_screen(), eng::Visibility{}, ui::Pickable::ignore(), common::HudPiece{}).id();
    ui::Node panel;
    panel.position_type = ui::PositionType::Absolute;
    panel.padding = ui::UiRect::axes(ui::Val::px(9.0f), ui::Val::px(3.0f));
    const eng::Entity label =
        commands
            .spawn(panel, ui::BackgroundColor{glm::vec4(0.1f, 0.55f, 0.35f, 0.85f)},
                   ui::BorderRadius::all(ui::Val::px(6.0f)), eng::Visibility{eng::Visibility::Hidden}, HighlightLabel{},
                   eng::ChildOf{layer})
            .id();
    commands.spawn(ui::Node{}, ui::Text{"v  YOUR " + std::string(vehicle_name)}, ui::TextFont{nullptr, 13.0f, 1.0f},
                   ui::TextColor{glm::vec4(1.0f)}, eng::ChildOf{label});
    return {layer, label};
}

DriveView drive_view(const eng::GlobalTransform* camera, glm::vec3 player, bool riding) {
    DriveView v;
    v.player = player;
    v.riding = riding;
    if (!camera) return v;
    const std::optional<glm::vec2> right = flat_unit(glm::vec3(camera->m[0]));
    const std::optional<glm::vec2> ahead = flat_unit(-glm::vec3(camera->m[2]));
    if (right && ahead) {
        v.right = *right;
        v.ahead = *ahead;
    }
    v.looking = ahead.value_or(glm::vec2(0.0f, 1.0f));
    return v;
}

std::optional<Replacement> find_replacement(const worldgen::IslandLayout& layout, glm::vec3 player, glm::vec2 looking,
                                            glm::vec3 half_extents, eng::Entity vehicle,
                                            const eng::PhysicsWorld& physics) {
    struct Best {
        float score;
        std::uint64_t road;
        worldgen::RoadPoint q;
    };
    std::optional<Best> best;
    eng::QueryFilter filter;
    filter.excluded.push_back(vehicle);
    const glm::vec3 room{half_extents.x + 0.3f, half_extents.y, half_extents.z + 0.3f};
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& road = layout.roads[i];
        const float length = road.lengths.empty() ? 0.0f : road.lengths.back();
        if (closed_loop(road) || length < 12.0f) continue;
        const worldgen::RoadDistance near = worldgen::road_nearest(road, player.x, player.z);
        if (near.d > 60.0f) continue;
        for (const float offset : kReplaceOffsets) {
            const float s = near.s + offset;
            if (!(s >= 4.0f && s < length - 4.0f)) continue;
            const worldgen::RoadPoint q = worldgen::road_point_at(road, s);
            const float d = glm::length(q.point - player);
            if (!(d >= 20.0f && d < 70.0f)) continue;
            if (worldgen::height_at(layout, q.point.x, q.point.z) < 0.4f) continue;
            const glm::vec2 away = flat_unit(q.point - player).value_or(glm::vec2(0.0f));
            // Near and behind the view is best: the player does not see the car turn up.
            const float score = 0.01f * d + glm::dot(away, looking);
            if (best && score >= best->score) continue;
            const glm::quat turn = glm::angleAxis(std::atan2(-q.direction.x, -q.direction.z), glm::vec3(0, 1, 0));
            const glm::vec3 centre = q.point + glm::vec3(0.0f, half_extents.y + 0.7f, 0.0f);
            if (!physics.overlap_box(2.0f * room, centre, turn, filter).empty()) continue;
            best = Best{score, i, q};
        }
    }
    if (!best) return std::nullopt;
    const worldgen::Road& road = layout.roads[best->road];
    const float s_q = worldgen::road_nearest(road, best->q.point.x, best->q.point.z).s;
    const float s_p = worldgen::road_nearest(road, player.x, player.z).s;
    const glm::vec3 heading = s_q < s_p ? best->q.direction : -best->q.direction;
    return Replacement{best->road, best->q.point, std::atan2(-heading.x, -heading.z)};
}

void take_replacement(Delivering& d, const Replacement& r) {
    d.replaced = true;
    d.on_road = true;
    d.road = r.road;
}

HandOverDraw hand_over_draw(std::uint64_t vehicle_bits) {
    HandOverDraw draw;
    std::uint64_t s = (vehicle_bits ^ kGolden) + kGolden;
    draw.yaw = glm::two_pi<float>() * static_cast<float>(mix(s) >> 40) / 16777216.0f;
    draw.look = characters::random_look(s);
    s += kGolden;
    draw.line = static_cast<std::size_t>(mix(s) % kDriverLines.size());
    return draw;
}

glm::vec3 driver_spot(const eng::GlobalTransform& vehicle, float half_width) {
    glm::vec3 x = glm::vec3(vehicle.m[0]);
    const float length = glm::length(x);
    x = length > 0.0f && std::isfinite(length) ? x / length : glm::vec3(1.0f, 0.0f, 0.0f);
    return vehicle.translation() - x * (half_width + 1.1f) + glm::vec3(0.0f, 0.9f, 0.0f);
}

glm::vec2 driver_destination(glm::vec3 driver, glm::vec3 player) {
    const glm::vec2 away = flat_unit(driver - player).value_or(glm::vec2(1.0f, 0.0f));
    return glm::vec2(driver.x, driver.z) + 30.0f * away;
}

void drive_deliveries(eng::Commands commands, Deliveries deliveries, eng::ResMut<player::PlayerState> state,
                      Placed placed, GameCameras cameras, Layout layout, eng::Res<eng::Time> time, Physics physics,
                      std::optional<eng::Res<BeamAssets>> beams,
                      std::optional<eng::Res<characters::CharacterAssets>> people, eng::MessageWriter<npc::Say> says,
                      eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!layout || !physics) return;
    const std::optional<glm::vec3> player = player_position(*state, placed);
    if (!player) return;  // nowhere to bring it this frame
    const DriveView view = drive_view(game_camera(cameras), *player, state->vehicle.has_value());
    const float dt = time->delta_secs();
    const eng::PhysicsWorld& world = **physics;
    HandOver h{commands, *state, beams ? &**beams : nullptr, people ? &**people : nullptr, says, notices, sounds};
    deliveries.each([&](eng::Entity car, Delivering& d, eng::Mut<vehicles::Vehicle> vehicle,
                        vehicles::VehicleInput& input, const eng::GlobalTransform& at,
                        const eng::LinearVelocity& velocity) {
        const glm::vec3 half = vehicle->half_extents;
        const auto drive = [&](float x, float z, float top, float stop) {
            return drive_toward(input, world, car, half.x, half.z, at, velocity.value, x, z, top, stop);
        };
        const bool inside = state->vehicle == car;
        switch (step_delivery(d, *vehicle, inside, at.translation(), velocity.value, **layout, view, dt, drive)) {
            case DriveStep::Driving:
                break;
            case DriveStep::Ended:
                commands.entity(car).remove<Delivering>();
                break;
            case DriveStep::Arrived:
                hand_over(h, car, vehicle.write(), input, at, *player, d.age);
                break;
            case DriveStep::Replace: {
                const std::optional<Replacement> r =
                    find_replacement(**layout, *player, view.looking, half, car, world);
                if (!r) {
                    // No free road near the player: a car standing wedged is left where it
                    // stands; a late one that still rolls tries again next frame.
                    if (glm::length(velocity.value) < 1.0f)
                        hand_over(h, car, vehicle.write(), input, at, *player, d.age);
                    break;
                }
                take_replacement(d, *r);
                const glm::vec3 to = r->point + glm::vec3(0.0f, 1.4f, 0.0f);
                const glm::quat turn = glm::angleAxis(r->yaw, glm::vec3(0.0f, 1.0f, 0.0f));
                eng::Transform moved = eng::Transform::from_translation(to);
                moved.rotation = turn;
                commands.entity(car).insert(moved, eng::Position{to}, eng::Rotation{turn}, eng::LinearVelocity{},
                                            eng::AngularVelocity{});
                eng::log_info("[delivery] a stuck delivery moved to road {}", r->road);
                break;
            }
        }
    });
}

}  // namespace delivery
