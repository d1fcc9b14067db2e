// The volkstuin's rules without an app: where it goes, what it looks like, what G does at a
// bed, how plants grow, and the lines it says.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "engine/numeric.h"
#include "garden/garden.h"
#include "garden/helpers.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"

namespace garden {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;
const glm::vec3 kGold{1.0f, 0.83f, 0.26f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

const glm::vec4& wood() {
    static const glm::vec4 c = lin(0.55f, 0.38f, 0.22f);
    return c;
}

glm::vec3 right_of(glm::vec3 f) { return {f.z, 0.0f, -f.x}; }

void leaf(meshgen::MeshBuilder& m, glm::vec3 start, glm::vec3 dir, float length, float width) {
    static const glm::vec4 stem = lin(0.18f, 0.5f, 0.15f), light = lin(0.45f, 0.8f, 0.3f);
    meshgen::add_ellipsoid_along(m, start, dir, length, width, stem, light);
}

void ball(meshgen::MeshBuilder& m, glm::vec3 at, float r, std::uint32_t rings, std::uint32_t segments, glm::vec4 top,
          glm::vec4 bottom) {
    meshgen::add_ellipsoid(m, at, glm::vec3(r), rings, segments, top, bottom, 0.0f, 0);
}

void add_plant(meshgen::MeshBuilder& m, const CropLook& look, float x0) {
    const float s = static_cast<float>(look.stage);
    const float d = look.thirsty ? 0.45f : 1.0f;
    const float k = look.giant ? 2.6f : 1.0f;
    const float rk = std::sqrt(k);
    const glm::vec4 green = lin(0.25f, 0.55f, 0.2f);
    if (look.stage <= 1) {
        meshgen::add_cylinder(m, {x0, 0.04f, 0.0f}, kLevel, 0.008f, 0.008f, 0.04f, 4, green, green, false);
        for (float sg : {-1.0f, 1.0f}) leaf(m, {x0, 0.07f, 0.0f}, {sg, 0.6f * d, 0.0f}, 0.08f, 0.035f);
        return;
    }
    switch (look.kind) {
        case 0: {
            const glm::vec4 bamboo = lin(0.6f, 0.48f, 0.3f);
            meshgen::add_box(m, {x0, 0.125f * s, -0.06f}, {0.012f, 0.125f * s, 0.012f}, kLevel, bamboo, 1.0f);
            for (int i = 0; i < 2 * look.stage; ++i) {
                const float t = 0.12f + 0.125f * static_cast<float>(i);
                leaf(m, {x0, t, 0.0f}, {i % 2 == 0 ? 1.0f : -1.0f, 0.5f * d, 0.3f}, 0.14f, 0.06f);
            }
            if (look.stage >= 3) {
                const bool ripe = look.stage >= 4;
                const float r = ripe ? 0.06f * k : 0.035f;
                const glm::vec4 c = ripe ? lin(0.9f, 0.12f, 0.08f) : lin(0.5f, 0.75f, 0.25f);
                for (const glm::vec2 ab : {glm::vec2(0.08f, 0.30f), glm::vec2(-0.07f, 0.45f), glm::vec2(0.06f, 0.60f),
                                           glm::vec2(-0.05f, 0.25f)})
                    ball(m, {x0 + ab.x * k, ab.y * rk, 0.08f}, r, 5, 10, c, c);
            }
            break;
        }
        case 1: {
            const float stem_h = 0.12f * s * k;
            meshgen::add_cylinder(m, {x0, stem_h / 2.0f, 0.0f}, kLevel, 0.01f * k, 0.01f * k, stem_h / 2.0f, 5, green,
                                  green, false);
            for (float sg : {-1.0f, 1.0f}) leaf(m, {x0, 0.02f, 0.0f}, {0.35f * sg, d, 0.1f}, 0.7f * stem_h, 0.04f * k);
            if (look.stage >= 3) {
                float r = 0.04f;
                glm::vec4 c = lin(0.4f, 0.7f, 0.3f);
                if (look.stage >= 4) {
                    r = 0.07f * k;
                    static const std::array<glm::vec3, 3> kPetals{
                        {{0.9f, 0.1f, 0.15f}, {1.0f, 0.5f, 0.1f}, {1.0f, 0.85f, 0.15f}}};
                    const auto i = static_cast<std::size_t>(std::floor((x0 + 0.7f) / 0.7f + 1e-4f)) % 3;
                    c = lin(kPetals[i].r, kPetals[i].g, kPetals[i].b);
                }
                meshgen::add_ellipsoid(m, {x0, stem_h + 0.8f * r, 0.0f}, {r, 1.4f * r, r}, 5, 10, c, c, 0.0f, 0);
            }
            break;
        }
        case 2: {
            const float r = 0.06f * s * k;
            for (int i = 0; i < 5; ++i) {
                const float a = 1.256f * static_cast<float>(i);
                leaf(m, {x0, 0.03f, 0.0f}, {std::cos(a), 0.5f * d, std::sin(a)}, 1.8f * r, 0.9f * r);
            }
            if (look.stage >= 3) ball(m, {x0, 0.9f * r, 0.0f}, r, 6, 12, lin(0.7f, 0.88f, 0.55f), lin(0.45f, 0.7f, 0.35f));
            break;
        }
        case 3: {
            const float stalk = 0.45f * s * k;
            meshgen::add_cylinder(m, {x0, stalk / 2.0f, 0.0f}, kLevel, 0.022f * k, 0.022f * k, stalk / 2.0f, 6, green,
                                  green, false);
            for (int i = 0; i < look.stage; ++i) {
                const float t = 0.2f + static_cast<float>(i) * stalk / s;
                leaf(m, {x0, t, 0.0f}, {i % 2 == 0 ? 1.0f : -1.0f, 0.4f * d, 0.2f}, 0.18f * k, 0.09f * k);
            }
            if (look.stage >= 3) {
                const glm::vec3 head{x0, stalk, 0.0f};
                const glm::quat q = glm::angleAxis(kPi / 2.0f - 0.3f * d, glm::vec3(1.0f, 0.0f, 0.0f));
                const float u = 0.22f * k;
                if (look.stage >= 4) {
                    const glm::vec4 base = lin(1.0f, 0.82f, 0.1f), tip = lin(1.0f, 0.9f, 0.3f);
                    for (int i = 0; i < 14; ++i) {
                        const float b = kTwoPi * static_cast<float>(i) / 14.0f;
                        const glm::vec3 dir = q * glm::vec3(std::cos(b), 0.0f, std::sin(b));
                        meshgen::add_ellipsoid_along(m, head + 0.7f * u * dir, dir, 0.7f * u, 0.22f * u, base, tip);
                    }
                    const glm::vec4 brown = lin(0.35f, 0.22f, 0.1f);
                    meshgen::add_cylinder(m, head, q, 0.8f * u, 0.8f * u, 0.03f * k, 14, brown, brown, true);
                } else {
                    const glm::vec4 bud = lin(0.3f, 0.55f, 0.2f);
                    meshgen::add_cylinder(m, head, q, 0.08f, 0.08f, 0.03f * k, 14, bud, bud, true);
                }
            }
            break;
        }
        case 4: {
            for (int i = 0; i <= look.stage + 1; ++i) {
                const float a = 1.7f * static_cast<float>(i);
                leaf(m, {x0, 0.03f, 0.0f}, {std::cos(a), 0.25f * d, 0.6f * std::sin(a)}, 0.15f + 0.06f * s, 0.12f);
            }
            if (look.stage >= 3) {
                const bool ripe = look.stage >= 4;
                const float r = ripe ? 0.3f * k : 0.12f;
                const glm::vec4 top = ripe ? lin(1.0f, 0.5f, 0.05f) : lin(0.45f, 0.65f, 0.2f);
                const glm::vec4 bottom = ripe ? lin(0.85f, 0.38f, 0.05f) : lin(0.35f, 0.5f, 0.15f);
                const float cx = x0 + 0.15f;
                for (int i = 0; i < 6; ++i) {
                    const float g = kTwoPi * static_cast<float>(i) / 6.0f;
                    meshgen::add_ellipsoid(m, {cx + 0.35f * r * std::cos(g), 0.75f * r, 0.05f * k + 0.35f * r * std::sin(g)},
                                           {0.7f * r, 0.75f * r, 0.7f * r}, 6, 10, top, bottom, 0.0f, 0);
                }
                const glm::vec4 brown = lin(0.35f, 0.3f, 0.15f);
                meshgen::add_cylinder(m, {cx, 1.55f * r, 0.05f * k}, glm::angleAxis(0.3f, glm::vec3(0.0f, 0.0f, 1.0f)),
                                      0.03f * rk, 0.03f * rk, 0.08f * rk, 5, brown, brown, true);
            }
            break;
        }
        default: {
            static const std::array<glm::vec2, 4> kColumns{{{0.0f, 1.0f}, {0.2f, 0.7f}, {-0.2f, 0.8f}, {0.05f, 0.55f}}};
            std::array<glm::vec2, 4> cols = kColumns;
            std::size_t n = 4;
            if (look.stage == 2) n = 1;
            if (look.stage == 3) {
                n = 2;
                cols[1] = {0.18f, 0.65f};
            }
            const glm::vec4 dark = lin(0.2f, 0.4f, 0.28f), pale = lin(0.28f, 0.5f, 0.35f);
            for (std::size_t c = 0; c < n; ++c) {
                const float len = 0.32f * s * k * cols[c].y;
                const float x = x0 + cols[c].x * k, z = 0.4f * std::fabs(cols[c].x) * k;
                meshgen::add_cylinder(m, {x, len / 2.0f, z}, kLevel, 0.07f * k, 0.06f * k, len / 2.0f, 8, dark, pale,
                                      false);
                ball(m, {x, len, z}, 0.06f * k, 4, 8, pale, dark);
                if (look.stage >= 4)
                    ball(m, {x + 0.03f * k, len + 0.06f, z}, 0.035f * k, 4, 8, lin(0.85f, 0.15f, 0.2f),
                         lin(0.7f, 0.1f, 0.15f));
            }
            break;
        }
    }
}

}  // namespace

glm::vec3 entrance_of(glm::vec3 centre, glm::vec3 facing) { return centre + 5.6f * facing; }

std::optional<SitePick> find_site(const worldgen::IslandLayout& layout, const attractions::BoxFree& box_free) {
    if (layout.towns.empty()) return std::nullopt;
    SplitMix64 rng{layout.seed ^ 0x9e3779b97f4a1658ull};
    const std::uint32_t refused = attractions::kind_bit(worldgen::GroundKind::Sand) |
                                  attractions::kind_bit(worldgen::GroundKind::Road) |
                                  attractions::kind_bit(worldgen::GroundKind::TownPaint) |
                                  attractions::kind_bit(worldgen::GroundKind::Runway);
    std::array<glm::vec2, 15> samples;
    for (int l = 0; l < 600; ++l) {
        const std::size_t t = std::min<std::size_t>(static_cast<std::size_t>(l / 150), layout.towns.size() - 1);
        const int j = l - 150 * (l / 150);
        const worldgen::Town& town = layout.towns[t];
        const float theta = rng.next_unit() * kTwoPi;
        const float d = 0.8f * town.radius + 5.0f + rng.next_unit() * (25.0f + 0.5f * static_cast<float>(j));
        const glm::vec2 c = town.centre + d * glm::vec2(std::cos(theta), std::sin(theta));
        glm::vec2 f2 = town.centre - c;
        const float len = glm::length(f2);
        f2 = len > 0.0f && std::isfinite(1.0f / len) ? f2 / len : glm::vec2(1.0f, 0.0f);
        const glm::vec3 f{f2.x, 0.0f, f2.y}, r = right_of(f);
        std::size_t n = 0;
        for (float a : {-6.5f, -3.0f, 0.0f, 3.0f, 6.5f})
            for (float b : {-5.0f, 0.0f, 5.0f}) samples[n++] = c + a * glm::vec2(r.x, r.z) + b * f2;
        const attractions::GroundSpan span = attractions::sample_ground(layout, samples, refused, 1.0f);
        if (!span.ok || span.highest - span.lowest > 0.7f) continue;
        const glm::quat turn = glm::angleAxis(std::atan2(f.x, f.z), kUp);
        if (box_free && !box_free({6.5f, 2.0f, 5.0f}, {c.x, span.highest + 2.2f, c.y}, turn)) continue;
        return SitePick{{c.x, span.highest, c.y}, f};
    }
    return std::nullopt;
}

glm::vec3 bed_position(const SitePick& site, std::size_t bed) {
    const glm::vec2 at = BED_SPOTS[bed];
    return site.origin + at.x * right_of(site.facing) + at.y * site.facing;
}

meshgen::MeshBuilder build_garden_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 white = lin(0.95f, 0.95f, 0.92f), dark = lin(0.35f, 0.24f, 0.14f), green = lin(0.2f, 0.45f, 0.25f);
    const glm::vec3 post{0.05f, 0.75f, 0.05f};
    for (int i = 0; i <= 9; ++i) {
        const float x = -6.3f + 1.4f * static_cast<float>(i);
        meshgen::add_box(m, {x, 0.25f, -4.8f}, post, kLevel, white, 1.0f);
        if (std::fabs(x) > 1.2f) meshgen::add_box(m, {x, 0.25f, 4.8f}, post, kLevel, white, 1.0f);
    }
    for (int k = 1; k <= 6; ++k) {
        const float z = -4.8f + 1.37f * static_cast<float>(k);
        meshgen::add_box(m, {-6.3f, 0.25f, z}, post, kLevel, white, 1.0f);
        meshgen::add_box(m, {6.3f, 0.25f, z}, post, kLevel, white, 1.0f);
    }
    for (float h : {0.45f, 0.8f}) {
        meshgen::add_box(m, {0.0f, h, -4.8f}, {6.3f, 0.03f, 0.02f}, kLevel, white, 1.0f);
        for (float s : {-1.0f, 1.0f}) {
            meshgen::add_box(m, {6.3f * s, h, 0.0f}, {0.02f, 0.03f, 4.8f}, kLevel, white, 1.0f);
            meshgen::add_box(m, {3.75f * s, h, 4.8f}, {2.55f, 0.03f, 0.02f}, kLevel, white, 1.0f);
        }
    }
    meshgen::add_box(m, {-4.6f, 0.6f, -3.5f}, {1.1f, 1.6f, 0.9f}, kLevel, wood(), 1.0f);
    meshgen::add_box(m, {-4.3f, 0.55f, -2.59f}, {0.4f, 0.95f, 0.02f}, kLevel, green, 1.0f);
    meshgen::add_box(m, {-5.2f, 1.2f, -2.59f}, {0.25f, 0.2f, 0.02f}, kLevel, lin(0.6f, 0.8f, 0.95f), 1.0f);
    meshgen::add_box(m, {-4.6f, 2.35f, -3.4f}, {1.3f, 0.06f, 1.15f}, glm::angleAxis(0.18f, glm::vec3(1.0f, 0.0f, 0.0f)),
                     dark, 1.0f);
    const std::vector<landmarks::SignLine> sign = landmarks::layout_sign_lines({"VOLKSTUIN"}, 1.9f, 0.3f, 0.03f);
    landmarks::add_block_text(m, sign, {-4.6f, 1.85f, -2.57f}, {1.0f, 0.0f, 0.0f}, kUp, 0.006f, {white});
    const glm::vec4 barrel = lin(0.3f, 0.45f, 0.6f);
    meshgen::add_cylinder(m, {-3.0f, 0.45f, -4.2f}, kLevel, 0.35f, 0.35f, 0.45f, 12, barrel, barrel, true);
    meshgen::add_ellipsoid(m, {5.4f, 0.18f, 3.9f}, {0.14f, 0.18f, 0.12f}, 4, 8, lin(0.2f, 0.35f, 0.8f),
                           lin(0.15f, 0.25f, 0.6f), 0.0f, 0);
    const glm::vec4 skin = lin(1.0f, 0.8f, 0.65f);
    meshgen::add_ellipsoid(m, {5.4f, 0.42f, 3.9f}, glm::vec3(0.1f), 4, 8, skin, skin, 0.0f, 0);
    meshgen::add_ellipsoid(m, {5.4f, 0.36f, 3.97f}, {0.08f, 0.08f, 0.05f}, 3, 8, white, white, 0.0f, 0);
    const glm::vec4 red = lin(0.85f, 0.12f, 0.1f);
    meshgen::add_cone(m, {5.4f, 0.48f, 3.9f}, kLevel, 0.11f, 0.3f, 10, red, red);
    return m;
}

meshgen::MeshBuilder build_bed_mesh() {
    meshgen::MeshBuilder m;
    meshgen::add_box(m, {0.0f, -0.3f, 0.0f}, {1.2f, 0.5f, 0.8f}, kLevel, wood(), 1.0f);
    meshgen::add_box(m, {0.0f, 0.2f, 0.0f}, {1.1f, 0.02f, 0.7f}, kLevel, lin(0.25f, 0.17f, 0.1f), 1.0f);
    const glm::vec4 ridge = lin(0.3f, 0.21f, 0.13f);
    for (float z : {-0.3f, 0.3f}) meshgen::add_box(m, {0.0f, 0.235f, z}, {1.0f, 0.015f, 0.05f}, kLevel, ridge, 1.0f);
    return m;
}

meshgen::MeshBuilder build_crop_mesh(const CropLook& look) {
    meshgen::MeshBuilder m;
    if (look.kind <= 2)
        for (float x0 : {-0.7f, 0.0f, 0.7f}) add_plant(m, look, x0);
    else
        add_plant(m, look, 0.0f);
    return m;
}

std::optional<CropLook> look_of(const std::optional<Plant>& plant) {
    if (!plant) return std::nullopt;
    return CropLook{plant->kind, plant->giant && plant->stage >= 4, plant->stage, plant->thirsty};
}

std::optional<std::size_t> nearest_bed(std::span<const Bed> beds, glm::vec3 player) {
    std::optional<std::size_t> pick;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < beds.size(); ++i) {
        const glm::vec3 d = beds[i].position - player;
        if (!(std::hypot(d.x, d.z) < kReach)) continue;
        const float full = glm::length(d);
        if (!pick || full < best) {
            pick = i;
            best = full;
        }
    }
    return pick;
}

std::vector<std::string_view> thirsty_nouns(std::span<const Bed> beds) {
    std::vector<std::string_view> out;
    for (const Bed& b : beds)
        if (b.plant && b.plant->thirsty) out.push_back(CROPS[b.plant->kind].noun);
    return out;
}

std::uint8_t draw_kind(std::uint64_t seed_state, std::uint32_t kinds_harvested, bool* giant) {
    SplitMix64 rng{seed_state};
    std::array<std::uint8_t, 6> fresh{};
    std::size_t n = 0;
    for (std::uint8_t k = 0; k < 6; ++k)
        if ((kinds_harvested & (1u << k)) == 0) fresh[n++] = k;
    std::uint8_t kind = 0;
    if (n > 0) {
        if (rng.next_unit() < 0.6f)
            kind = fresh[rng.next_u64() % n];
        else
            kind = static_cast<std::uint8_t>(rng.next_u64() % 6);
    } else {
        kind = static_cast<std::uint8_t>(rng.next_u64() % 6);
    }
    if (giant) *giant = rng.next_unit() < 0.07f;
    return kind;
}

std::uint32_t pumpkin_kg(float x) {
    return (eng::saturating_cast<std::uint32_t>(std::trunc(std::fabs(x))) * 37u) % 400u + 300u;
}

std::uint32_t seconds_to_ripe(const Plant& p) {
    const float t = CROPS[p.kind].stage_secs;
    const float left = (3.0f - static_cast<float>(p.stage)) * t + (1.0f - p.progress) * t;
    return eng::saturating_cast<std::uint32_t>(std::ceil(left / 5.0f)) * 5u;
}

std::string harvest_line(const Plant& p, float x) {
    const std::string_view name = CROPS[p.kind].name;
    if (p.giant) {
        switch (p.kind) {
            case 3: return "A giant sunflower. It was looking over the fence at the neighbours. They've complained.";
            case 4: return fmt::format("A giant pumpkin. {} kg. It has its own postcode now.", pumpkin_kg(x));
            case 5:
                return "Giant kadushi. Enough for sopi di kadushi for the whole street. Your oma would be so proud.";
            default: return fmt::format("{}, giant. The judges at the village show would weep.", name);
        }
    }
    switch (p.kind) {
        case 1: return "Tulips, picked. Very Dutch. Very sold.";
        case 5: return "Kadushi, harvested. Sopi di kadushi tonight. (You will need an oma for this.)";
        default: return fmt::format("{}, harvested and sold to a man who was passing.", name);
    }
}

void tend_bed(Bed& bed, economy::Stats& stats, TendOutput& out) {
    const glm::vec3 at = bed.position, above = at + glm::vec3(0.0f, 0.5f, 0.0f);
    if (!bed.plant) {
        if (stats.money < kSeedPrice) {
            out.notices.push_back({fmt::format("SEEDS ARE ${}. EVEN MYSTERY ONES.", kSeedPrice), 1});
            return;
        }
        stats.money -= kSeedPrice;
        const std::uint64_t seed = (std::uint64_t{stats.garden_planted} * 7919u) ^
                                   (std::uint64_t{stats.garden_harvests} << 20) ^ 0x9e3779b97f4a7c15ull ^
                                   std::uint64_t{std::bit_cast<std::uint32_t>(at.x)};
        bool giant = false;
        const std::uint8_t kind = draw_kind(seed, stats.garden_kinds, &giant);
        stats.garden_planted += 1;
        bed.plant = Plant{kind, 0.0f, 1, false, giant};
        out.notices.push_back({"MYSTERY SEEDS, PLANTED. SOMETHING'S COMING UP.", 1});
        out.sounds.push_back({at, 1.0f, 1.2f, common::Sfx::Blip});
        out.effects.push_back({at, glm::vec3(0.0f), 8, 1.0f, common::FxKind::Dust});
        return;
    }
    Plant& p = *bed.plant;
    if (p.thirsty) {
        p.thirsty = false;
        const char* line = p.kind == 1   ? "WATERED. THE TULIPS LOOK VERY DUTCH ABOUT IT."
                           : p.kind == 5 ? "WATERED. (KADUSHI BARELY NEEDS IT. IT APPRECIATES THE GESTURE.)"
                                         : "WATERED. IT PERKS UP.";
        out.notices.push_back({line, 1});
        out.sounds.push_back({at, 0.5f, 1.3f, common::Sfx::Splash});
        out.effects.push_back({above, glm::vec3(0.0f), 14, 1.0f, common::FxKind::Splash});
        return;
    }
    if (p.stage > 3) {
        const Plant ripe = p;
        bed.plant.reset();
        stats.garden_harvests += 1;
        stats.garden_kinds |= 1u << ripe.kind;
        if (ripe.giant) {
            stats.garden_giants += 1;
            out.stamps.push_back({"A GIANT ONE!", glm::vec4(kGold, 1.0f)});
        }
        out.notices.push_back({harvest_line(ripe, at.x), 2});
        const std::int64_t price = CROPS[ripe.kind].price;
        out.earnings.push_back(ripe.giant ? economy::Earn{"GIANT VEG", std::nullopt, 8 * price, false}
                                          : economy::Earn{"THE VOLKSTUIN", std::nullopt, price, false});
        out.sounds.push_back({at, 1.0f, ripe.giant ? 0.7f : 1.1f, common::Sfx::Pop});
        out.effects.push_back(ripe.giant ? common::SpawnFx{above, glm::vec3(0.0f), 40, 1.0f, common::FxKind::Confetti}
                                         : common::SpawnFx{above, glm::vec3(0.0f), 12, 1.0f, common::FxKind::Grass});
        return;
    }
    out.notices.push_back({fmt::format("STILL GROWING. ABOUT {} MORE SECONDS. STARING DOESN'T HELP. IT HAS BEEN TRIED.",
                                       seconds_to_ripe(p)),
                           1});
}

GrowResult grow(std::span<Bed> beds, float dt, bool raining) {
    GrowResult r;
    for (Bed& b : beds) {
        if (!b.plant) continue;
        Plant& p = *b.plant;
        if (raining && p.thirsty) {
            p.thirsty = false;
            r.rain_watered = true;
        }
        if (p.stage >= 4 || !(raining || !p.thirsty)) continue;
        p.progress += dt / CROPS[p.kind].stage_secs;
        if (p.progress >= 1.0f) {
            const std::uint8_t old = p.stage;
            p.progress = 0.0f;
            p.stage += 1;
            p.thirsty = old != 3 && !raining;
            r.news = true;
        }
    }
    return r;
}

std::optional<std::string> reminder_line(std::span<const Bed> beds) {
    const std::vector<std::string_view> thirsty = thirsty_nouns(beds);
    std::size_t ripe = 0;
    for (const Bed& b : beds)
        if (b.plant && b.plant->stage >= 4) ++ripe;
    if (thirsty.empty() && ripe == 0) return std::nullopt;
    std::string line = "The volkstuin: ";
    if (!thirsty.empty()) {
        line += fmt::format("your {} {}", thirsty.front(),
                            thirsty.size() == 1 ? std::string("is") : fmt::format("(and {} more) are", thirsty.size() - 1));
        line += " thirsty";
    }
    if (ripe > 0)
        line += fmt::format("{}{} ripe", thirsty.empty() ? "" : ", and ",
                            ripe == 1 ? std::string("one thing's") : fmt::format("{} things are", ripe));
    line += ".";
    return line;
}

void grow_crops(Garden& garden, float dt, bool raining, bool away, std::vector<common::Notify>& out) {
    const GrowResult r = grow(garden.beds, dt, raining);
    if (r.rain_watered && !garden.was_raining)
        out.push_back({"The rain's watered the volkstuin for you. Free water! The best kind.", 2});
    garden.was_raining = raining;
    garden.news = garden.news || r.news;
    garden.reminder_timer -= dt;
    if (garden.reminder_timer <= 0.0f && garden.news) {
        if (away)
            if (std::optional<std::string> line = reminder_line(garden.beds)) out.push_back({std::move(*line), 2});
        garden.news = false;
        garden.reminder_timer = 45.0f;
    }
}

void write_bed_hint(std::string& out, const std::optional<Plant>& plant) {
    out.clear();
    const auto put = std::back_inserter(out);
    if (!plant) {
        fmt::format_to(put, "Empty bed: G to plant mystery seeds (${})", kSeedPrice);
        return;
    }
    const std::string_view name = CROPS[plant->kind].name;
    if (plant->thirsty)
        fmt::format_to(put, "{}: thirsty! G to water", name);
    else if (plant->stage < 4)
        fmt::format_to(put, "{}: growing ({}/{})", name, plant->stage, 4);
    else
        fmt::format_to(put, "{}{}: ripe! G to harvest", plant->giant ? "GIANT! " : "", name);
}

std::string bed_hint(const std::optional<Plant>& plant) {
    std::string out;
    write_bed_hint(out, plant);
    return out;
}

}  // namespace garden
