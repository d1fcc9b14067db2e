// The gnome figure and the hunt's rules: the pay, the radar's bands and its beep.
#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"
#include "gnomes/gnomes.h"

namespace gnomes {
namespace {

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};
const glm::vec3 kPink{1.0f, 0.42f, 0.7f};

const std::array<RadarBand, 5> kBands{{
    {"BURNING HOT", {1.0f, 0.42f, 0.7f}, 0.25f},
    {"hot", {1.0f, 0.4f, 0.32f}, 0.5f},
    {"warm", {1.0f, 0.83f, 0.26f}, 1.1f},
    {"lukewarm", {0.32f, 0.93f, 0.64f}, std::nullopt},
    {"cold", {0.38f, 0.82f, 1.0f}, std::nullopt},
}};

}  // namespace

meshgen::MeshBuilder build_gnome_mesh(meshgen::Detail detail) {
    meshgen::MeshBuilder m = meshgen::builder_of(detail);
    const glm::vec4 brown = lin(0.36f, 0.22f, 0.12f), blue = lin(0.2f, 0.36f, 0.86f), dark = lin(0.03f, 0.03f, 0.04f);
    const glm::vec4 skin = lin(1.0f, 0.78f, 0.62f), pink = lin(1.0f, 0.58f, 0.52f), white = lin(0.97f, 0.97f, 0.97f);
    const glm::vec4 red = lin(0.92f, 0.12f, 0.1f);
    for (float x : {-0.09f, 0.09f}) meshgen::add_box(m, {x, 0.05f, -0.02f}, {0.065f, 0.05f, 0.1f}, kLevel, brown, 1.0f);
    meshgen::add_cylinder(m, {0.0f, 0.3f, 0.0f}, kLevel, 0.2f, 0.13f, 0.2f, 14, blue, blue, true);
    meshgen::add_cylinder(m, {0.0f, 0.27f, 0.0f}, kLevel, 0.186f, 0.177f, 0.025f, 14, dark, dark, false);
    meshgen::add_ellipsoid(m, {0.0f, 0.6f, 0.0f}, glm::vec3(0.14f), 8, 12, skin, skin, 0.0f, 0);
    meshgen::add_ellipsoid(m, {0.0f, 0.575f, -0.14f}, glm::vec3(0.042f), 5, 8, pink, pink, 0.0f, 0);
    // The beard hangs: a cone turned over, its tip at 0.26 m.
    const glm::quat over = glm::angleAxis(glm::pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    meshgen::add_cone(m, {0.0f, 0.56f, -0.07f}, over, 0.13f, 0.3f, 12, white, white);
    meshgen::add_cone(m, {0.0f, 0.68f, 0.0f}, kLevel, 0.165f, 0.45f, 14, red, red);
    for (float x : {-0.058f, 0.058f}) {
        meshgen::add_ellipsoid(m, {x, 0.645f, -0.118f}, glm::vec3(0.045f), 6, 10, white, white, 0.0f, 0);
        meshgen::add_ellipsoid(m, {x, 0.64f, -0.162f}, glm::vec3(0.02f), 4, 8, dark, dark, 0.0f, 0);
    }
    return m;
}

float spot_turn(std::uint32_t index) {
    std::uint32_t w = index * 7349u + 11u;
    w ^= w >> 16;
    w *= 0x7feb352du;
    w ^= w >> 15;
    w *= 0x846ca68bu;
    return static_cast<float>((w ^ (w >> 16)) >> 8) * (1.0f / 16777216.0f);
}

float find_radius(bool driving) { return driving ? 4.5f : 2.4f; }

void FindOutput::clear() {
    earnings.clear();
    stamps.clear();
    effects.clear();
    sounds.clear();
    notices.clear();
}

std::uint32_t find_gnome(std::uint64_t& found_bits, std::size_t index, glm::vec3 head, FindOutput& out) {
    if (index < 64) found_bits |= std::uint64_t{1} << index;
    const auto found = static_cast<std::uint32_t>(std::popcount(found_bits));
    out.earnings.push_back({fmt::format("DORVEL GNOME #{:02}", index + 1), head, 100 + 20 * std::int64_t{found}, false});
    out.stamps.push_back({fmt::format("GNOME {}/{}", found, kGnomeCount), glm::vec4(kPink, 1.0f)});
    out.effects.push_back({head + glm::vec3(0.0f, 0.5f, 0.0f), {0.0f, 5.0f, 0.0f}, 50, 1.0f, common::FxKind::Confetti});
    out.sounds.push_back({head, 1.0f, 1.4f, common::Sfx::Boing});
    out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::Success});
    if (found == 1)
        out.notices.push_back({"A Dorvel Gnome! There are 50. The radar (top left) gets warmer near one.", 2});
    if (found == kGnomeCount) {
        out.earnings.push_back({"ALL THE GNOMES", std::nullopt, 10000, false});
        out.notices.push_back({"ALL 50 GNOMES FOUND. THEY ARE PLEASED. THEY ARE STILL WATCHING.", 0});
    }
    return found;
}

const RadarBand& radar_band(float e) {
    if (e < 25.0f) return kBands[0];
    if (e < 60.0f) return kBands[1];
    if (e < 120.0f) return kBands[2];
    if (e < kRadarNear) return kBands[3];
    return kBands[4];
}

void write_radar_label(std::string& out, std::uint32_t found, const RadarBand& band) {
    out.clear();
    if (found >= kGnomeCount)
        fmt::format_to(std::back_inserter(out), "GNOMES {}/{}  all found!", found, kGnomeCount);
    else
        fmt::format_to(std::back_inserter(out), "GNOMES {}/{}  {}", found, kGnomeCount, band.word);
}

std::string radar_label(std::uint32_t found, const RadarBand& band) {
    std::string out;
    write_radar_label(out, found, band);
    return out;
}

std::optional<float> radar_beep(float& timer, const RadarBand& band, float real_dt) {
    if (!band.period) return std::nullopt;  // the timer keeps what it had for the next warm spell
    timer -= real_dt;
    if (timer > 0.0f) return std::nullopt;
    timer = 2.0f * *band.period;
    return 1.8f - 0.5f * *band.period;
}

}  // namespace gnomes
