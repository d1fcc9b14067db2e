// The kite stall by the park and the sale of the one kite.
#include <cmath>
#include <numbers>

#include "engine/render.h"
#include "kites/helpers.h"
#include "kites/kites.h"
#include "landmarks/landmarks.h"
#include "worldgen/queries.h"

namespace kites {
namespace {

constexpr float kReach = kStallUse.reach;

}  // namespace

void KiteOutput::clear() {
    notices.clear();
    stamps.clear();
    sounds.clear();
}

std::optional<StallPick> stall_place(const worldgen::IslandLayout& layout) {
    if (layout.towns.empty()) return std::nullopt;
    const worldgen::Town& town = layout.towns.front();
    if (town.kind != worldgen::TownKind::Capital) return std::nullopt;
    const glm::vec2 park = worldgen::park_frame(town).centre;
    const float c = std::cos(town.angle), s = std::sin(town.angle);
    const glm::vec2 at = park + 13.0f * glm::vec2(c - s, s + c);
    const glm::vec2 d = glm::normalize(park - at);
    float yaw = std::atan2(-d.x, -d.y) + std::numbers::pi_v<float>;
    return StallPick{{at.x, worldgen::height_at(layout, at.x, at.y), at.y}, yaw};
}

std::string stall_hint() { return "Kites: G to buy one ($" + std::to_string(kPrice) + ")"; }

meshgen::MeshBuilder stall_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 wood = linear(0.55f, 0.38f, 0.22f);
    meshgen::add_box(b, {0.0f, 0.5f, 0.0f}, {0.8f, 0.5f, 0.4f}, kNoTurn, wood, 1.0f);
    for (const float x : {-0.75f, 0.75f})
        meshgen::add_box(b, {x, 1.4f, -0.35f}, {0.04f, 0.9f, 0.04f}, kNoTurn, wood, 1.0f);
    meshgen::add_box(b, {0.0f, 2.3f, -0.1f}, {0.95f, 0.04f, 0.55f}, glm::quat{0.9950042f, 0.0998334f, 0.0f, 0.0f},
                     linear(0.2f, 0.7f, 0.85f), 1.0f);
    const glm::vec4 shown[3]{linear(1.0f, 0.3f, 0.3f), linear(1.0f, 0.85f, 0.2f), linear(0.3f, 0.75f, 1.0f)};
    for (int i = 0; i < 3; ++i)
        meshgen::add_box(b, {-0.5f + 0.5f * static_cast<float>(i), 1.55f, -0.33f}, {0.16f, 0.16f, 0.01f},
                         glm::quat{0.9238795f, 0.0f, 0.0f, 0.3826835f}, shown[i], 1.0f);
    const auto lines = landmarks::layout_sign_lines({"KITES $" + std::to_string(kPrice)}, 1.3f, 0.2f, 0.03f);
    landmarks::add_block_text(b, lines, {0.0f, 0.62f, 0.41f}, {1, 0, 0}, {0, 1, 0}, 0.006f, {glm::vec4(1.0f)});
    return b;
}

bool stall_sells(const Kite& kite, bool ui_open, bool in_vehicle, std::optional<glm::vec3> player) {
    return !ui_open && !in_vehicle && player && kite.stall && !(glm::distance(*player, *kite.stall) > kReach);
}

bool sell_kite(const Kite& kite, economy::Stats& stats, bool g_pressed, bool ui_open, bool in_vehicle,
               std::optional<glm::vec3> player, KiteOutput& out) {
    if (!g_pressed || !stall_sells(kite, ui_open, in_vehicle, player)) return false;
    if (stats.kite != 0) {
        out.notices.push_back({"YOU'VE GOT ONE. K TO FLY IT.", 1});
    } else if (stats.money >= kPrice) {
        stats.money -= kPrice;
        stats.kite = 1;
        out.stamps.push_back({"A KITE!", attractions::opaque(attractions::kBlue)});
        out.notices.push_back({"Kite: K to let it out (on foot), Space for a loop, K to reel it in. More wind, "
                               "higher; run into the wind for more.",
                               2});
        out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::Coin});
    } else {
        out.notices.push_back(
            {"$" + std::to_string(kPrice) + ". THE KITE MAN SAYS NO. THE KITE MAN ALWAYS SAYS NO.", 1});
        out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
    }
    return true;
}

}  // namespace kites
