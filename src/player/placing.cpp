#include "player/placing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "noise/noise.h"

namespace player {
namespace {

// Indices into `economy::Stats::resources`.
constexpr std::size_t kWood = 0, kStone = 1, kIron = 2, kGoo = 4, kStuff = 5;

constexpr std::uint8_t kBlock = 0, kRamp = 1, kBooster = 2;

constexpr float kPlaceReach = 9.0f;
constexpr float kTooClose = 0.9f;  // from the chest: the item would be inside the player
constexpr float kYawStep = std::numbers::pi_v<float> / 8.0f;

constexpr common::Sfx kPlacedSound = common::Sfx::Blip;
constexpr common::Sfx kRefusedSound = common::Sfx::Click;

// A price in materials and money; the first non-zero of a Block's list is taken instead.
struct Price {
    std::size_t material = 0;
    std::uint32_t count = 0;
    std::int64_t money = 0;
};

struct Item {
    std::string_view name;
    float lift;  // along the surface normal; Blocks snap to the grid instead
    Price price;
};

// Slot n of the hotbar holds kind n.
constexpr std::array<Item, 9> kItems{{
    {"Block", 0.0f, {}},
    {"Ramp", 0.9f, {.material = kWood, .count = 3}},
    {"Booster Pad", 0.08f, {.material = kIron, .count = 2}},
    {"Trampoline", 0.3f, {.material = kStuff, .count = 2}},
    {"TNT", 0.4f, {.material = kStuff, .count = 2}},
    {"Fuel Pump", 0.9f, {.material = kIron, .count = 3}},
    {"Cow", 0.9f, {.material = kGoo, .count = 1}},
    {"Auto-Miner", 1.4f, {.material = kIron, .count = 3, .money = 1200}},
    {"Balloon", 0.3f, {.money = 60}},
}};

std::uint8_t on_hotbar(std::uint8_t kind) { return kind < kItems.size() ? kind : kBlock; }
const Item& item(std::uint8_t kind) { return kItems[on_hotbar(kind)]; }

std::string refusal(std::uint8_t kind) {
    switch (on_hotbar(kind)) {
        case 1: return "Need 3 Wood. Trees are right there.";
        case 2: return "Need 2 Iron. Try the quarry.";
        case 3: return "Need 2 Stuff. Smash buildings for Stuff.";
        case 4: return "Need 2 Stuff. Destruction requires destruction.";
        case 5: return "Need 3 Iron.";
        case 6: return "Need 1 Alien Goo. Wait for a meteor.";
        case 7: return "Auto-Miner needs $" + format_thousands(item(kind).price.money) + " and 3 Iron.";
        case 8: return "Balloons are $" + std::to_string(item(kind).price.money) + ". Inflation.";
        default: return "No materials. Punch a tree, mine a rock, or smash a building.";
    }
}

std::string capitals(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

// One step along the axis the normal mostly points along, with its sign: onto the face aimed at.
glm::vec3 face_step(glm::vec3 n) {
    const glm::vec3 a = glm::abs(n);
    if (a.x > a.y && a.x > a.z) return {n.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f};
    if (a.y > a.z) return {0.0f, n.y < 0.0f ? -1.0f : 1.0f, 0.0f};
    return {0.0f, 0.0f, n.z < 0.0f ? -1.0f : 1.0f};
}

}  // namespace

std::string_view item_name(std::uint8_t kind) { return item(kind).name; }

std::variant<Placement, std::string_view> place_at(std::uint8_t kind, const std::optional<PlaceAim>& aim,
                                                   glm::vec3 chest, float rig_yaw) {
    if (!aim) return std::string_view("AIM AT THE GROUND TO PLACE");
    const glm::vec3 p = aim->point;
    const glm::vec3 n = aim->normal;
    if (glm::length(p - chest) > kPlaceReach) return std::string_view("TOO FAR");

    const bool block = on_hotbar(kind) == kBlock;
    glm::vec3 q;
    if (block && aim->block) q = *aim->block + face_step(n);
    else if (block) q = {std::floor(p.x + 0.5f * n.x) + 0.5f, p.y + 0.5f, std::floor(p.z + 0.5f * n.z) + 0.5f};
    else q = p + item(kind).lift * n;
    if (glm::length(q - chest) < kTooClose) return std::string_view("YOU ARE STANDING THERE");

    float yaw = 0.0f;
    if (!block) {
        // Ramps and boosters face away from the player, so one drives up or over them forward.
        const bool away = kind == kRamp || kind == kBooster;
        yaw = std::round((rig_yaw + (away ? std::numbers::pi_v<float> : 0.0f)) / kYawStep) * kYawStep;
    }
    return Placement{q, yaw};
}

eng::Result pay_for_item(std::uint8_t kind, economy::Stats& stats) {
    auto& have = stats.resources;
    if (on_hotbar(kind) == kBlock) {
        for (std::size_t m : {kStone, kStuff, kWood, kIron})
            if (have[m] > 0) {
                --have[m];
                return {};
            }
        return eng::make_error(refusal(kind));
    }
    const Price& price = item(kind).price;
    if (have[price.material] < price.count || stats.money < price.money) return eng::make_error(refusal(kind));
    have[price.material] -= price.count;
    stats.money -= price.money;
    return {};
}

void place_item(std::uint8_t slot, const std::optional<PlaceAim>& aim, glm::vec3 chest, float rig_yaw,
                eng::ResMut<economy::Stats>& stats, eng::MessageWriter<items::PlaceItem>& placed,
                eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<common::PlaySfx>& sounds) {
    const std::uint8_t kind = on_hotbar(slot);
    const auto spot = place_at(kind, aim, chest, rig_yaw);
    if (const std::string_view* why = std::get_if<std::string_view>(&spot)) {
        notices.write(common::Notify{std::string(*why), 1});
        return;
    }
    if (const eng::Result paid = pay_for_item(kind, *stats); !paid) {
        notices.write(common::Notify{"CAN'T AFFORD " + capitals(item_name(kind)), 1});
        notices.write(common::Notify{paid.error(), 2});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.6f, kRefusedSound});
        return;
    }
    const Placement& at = std::get<Placement>(spot);
    placed.write(items::PlaceItem{at.position, at.yaw, kind, false});
    sounds.write(common::PlaySfx{at.position, 1.0f, 1.0f, kPlacedSound});
}

}  // namespace player
