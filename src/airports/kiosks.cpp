// The ticket kiosks: one beside the island strip's start where the ground is level enough,
// one behind every terminal; and finding the one the player stands at.
#include <cmath>

#include <fmt/format.h>

#include "airports/airports.h"
#include "airports/pieces.h"
#include "flight/flight.h"

namespace airports {
using namespace pieces;

namespace {

// The strip's kiosk stands where the ground is within this of the strip's own level.
constexpr float kLevelEnough = 2.5f;

}  // namespace

std::string kiosk_prompt(std::size_t airport) {
    const std::string_view to = airport == 0 ? "Dorvel Intercontinental" : "Dorvel International (the island)";
    return fmt::format("Tickets: G to fly to {} (${})", to, kFare);
}

meshgen::MeshBuilder kiosk_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 blue = srgb(0.12f, 0.3f, 0.75f);
    box(m, {0.0f, 0.6f, 0.0f}, {0.7f, 0.6f, 0.45f}, srgb(0.9f, 0.9f, 0.92f));
    box(m, {0.0f, 1.25f, -0.05f}, {0.72f, 0.05f, 0.5f}, blue);
    const glm::vec4 post = srgb(0.4f, 0.4f, 0.42f);
    box(m, {-0.6f, 1.9f, 0.3f}, {0.05f, 0.65f, 0.05f}, post);
    box(m, {0.6f, 1.9f, 0.3f}, {0.05f, 0.65f, 0.05f}, post);
    box(m, {0.0f, 2.55f, 0.3f}, {0.85f, 0.3f, 0.05f}, blue);
    const std::vector<landmarks::SignLine> sign =
        landmarks::layout_sign_lines({"TICKETS", "DORVEL AIR SHUTTLE"}, 1.5f, 0.5f, 0.06f);
    landmarks::add_block_text(m, sign, {0.0f, 2.55f, 0.24f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.015f,
                              {srgb(1.0f, 0.95f, 0.8f)});
    return m;
}

std::vector<KioskPlacement> kiosk_placements(const worldgen::IslandLayout& layout) {
    std::vector<KioskPlacement> out;
    const worldgen::Footprint& strip = layout.runway;
    const glm::vec2 u = flight::unit_direction(strip);
    const glm::vec2 base = strip.centre - u * (strip.length * 0.5f) + 70.0f * u;
    const glm::vec2 side{-strip.axis.y, strip.axis.x};
    for (const float s : {1.0f, -1.0f}) {
        const glm::vec2 c = base + s * (strip.width * 0.5f + 12.0f) * side;
        const float g = worldgen::height_at(layout, c.x, c.y);
        if (std::abs(g - strip.level) < kLevelEnough) {
            out.push_back({0, {c.x, g, c.y}, std::atan2(-s * strip.axis.y, s * strip.axis.x)});
            break;
        }
    }
    for (std::size_t i = 0; i < layout.footprints.size(); ++i) {
        const RunwayFrame f = frame_of(layout.footprints[i]);
        const glm::vec2 q = f.at(12.0f, f.width * 0.5f + 163.0f);
        out.push_back({i + 1, {q.x, worldgen::height_at(layout, q.x, q.y), q.y}, std::atan2(f.d.y, -f.d.x)});
    }
    return out;
}

std::optional<KioskFound> nearest_kiosk(eng::Query<const Kiosk&, const eng::GlobalTransform&>& kiosks, glm::vec3 at,
                                        float radius) {
    std::optional<KioskFound> best;
    float best_distance = radius;
    kiosks.each([&](const Kiosk& k, const eng::GlobalTransform& t) {
        const float d = glm::distance(t.translation(), at);
        if (!(d < radius)) return;
        if (!best || d < best_distance) {
            best = KioskFound{k, t};
            best_distance = d;
        }
    });
    return best;
}

}  // namespace airports
