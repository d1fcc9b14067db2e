// The venues' rules without an app: the catalogue's words, the placement search, the grounds,
// the door, the suspicion meter and the perks.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "engine/numeric.h"
#include "characters/look.h"
#include "engine/render.h"
#include "noise/noise.h"
#include "venues/helpers.h"
#include "venues/venues.h"
#include "wardrobe/wardrobe.h"
#include "worldgen/queries.h"

namespace venues {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;
constexpr std::uint64_t kSeedMask = 0x9e3779b97f4d9ef0ull;
constexpr int kTries = 300;
constexpr float kKeepApart = 27.0f;
const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};
const glm::vec3 kRed{0.9f, 0.2f, 0.2f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
glm::vec4 lin(glm::vec3 c) { return eng::srgb_to_linear(glm::vec4(c, 1.0f)); }

glm::vec2 flat_dir(glm::vec3 from, glm::vec3 to, glm::vec2 fallback) {
    const glm::vec2 d{to.x - from.x, to.z - from.z};
    const float inv = 1.0f / glm::length(d);
    if (!std::isfinite(inv)) return fallback;
    return d * inv;
}

// The first of the nearest members of `venue`, if any stands there.
std::optional<eng::Entity> nearest_member(std::span<const MemberAt> members, std::uint32_t venue, glm::vec3 p) {
    std::optional<eng::Entity> best;
    float best_d = std::numeric_limits<float>::infinity();
    for (const MemberAt& m : members) {
        if (m.venue != venue) continue;
        const float d = glm::length(m.at - p);
        if (!best || d < best_d) {
            best = m.entity;
            best_d = d;
        }
    }
    return best;
}

struct Fence {
    glm::vec3 post;
    glm::vec3 rail;
};
constexpr std::array<Fence, kKinds> kFences{{
    {{0.9f, 0.5f, 0.05f}, {0.95f, 0.95f, 0.95f}},
    {{0.8f, 0.65f, 0.2f}, {0.6f, 0.05f, 0.1f}},
    {{0.75f, 0.77f, 0.8f}, {0.2f, 0.2f, 0.22f}},
    {{0.45f, 0.3f, 0.15f}, {0.2f, 0.55f, 0.2f}},
    {{0.8f, 0.65f, 0.2f}, {0.6f, 0.05f, 0.1f}},
}};

void add_post(meshgen::MeshBuilder& m, float t, glm::vec4 colour) {
    meshgen::add_cylinder(m, {kRadius * std::cos(t), 0.5f, kRadius * std::sin(t)}, kLevel, 0.06f, 0.06f, 0.5f, 8,
                          colour, colour, true);
}

void add_centre_display(meshgen::MeshBuilder& m, VenueKind kind) {
    const glm::vec4 own = lin(kind_srgb(kind));
    switch (kind) {
        case VenueKind::ConstructionSite: {
            const glm::vec4 block = lin(0.55f, 0.55f, 0.57f);
            const std::array<glm::vec3, 4> at{{{-0.7f, 0.3f, 0.0f}, {0.7f, 0.3f, 0.2f}, {0.0f, 0.3f, -0.7f},
                                               {0.0f, 0.9f, -0.2f}}};
            for (std::size_t k = 0; k < at.size(); ++k)
                meshgen::add_box(m, at[k], glm::vec3(0.3f), glm::angleAxis(static_cast<float>(k), kUp), block, 1.0f);
            const glm::vec4 barrel = lin(0.95f, 0.45f, 0.05f);
            meshgen::add_cylinder(m, {1.5f, 0.45f, -0.8f}, kLevel, 0.3f, 0.3f, 0.45f, 10, barrel, barrel, true);
            meshgen::add_cone(m, {-1.5f, 0.0f, 0.8f}, kLevel, 0.25f, 0.7f, 10, lin(1.0f, 0.45f, 0.05f),
                              lin(1.0f, 0.9f, 0.9f));
            break;
        }
        case VenueKind::CountryClub: {
            const glm::vec4 cloth = lin(0.97f, 0.97f, 0.97f), leg = lin(0.3f, 0.2f, 0.1f), fizz = lin(1.0f, 0.85f, 0.4f);
            meshgen::add_cylinder(m, {0.0f, 0.8f, 0.0f}, kLevel, 0.9f, 0.9f, 0.03f, 16, cloth, cloth, true);
            meshgen::add_cylinder(m, {0.0f, 0.4f, 0.0f}, kLevel, 0.08f, 0.08f, 0.4f, 8, leg, leg, true);
            for (int k = 0; k < 5; ++k) {
                const float a = kTwoPi * static_cast<float>(k) / 5.0f;
                meshgen::add_cylinder(m, {0.5f * std::cos(a), 0.95f, 0.5f * std::sin(a)}, kLevel, 0.05f, 0.05f, 0.12f,
                                      8, fizz, fizz, true);
            }
            break;
        }
        case VenueKind::Kitchen: {
            const glm::vec4 steel = lin(0.75f, 0.77f, 0.8f), pot = lin(0.25f, 0.25f, 0.27f);
            meshgen::add_box(m, {0.0f, 0.45f, 0.0f}, {1.4f, 0.45f, 0.5f}, kLevel, steel, 1.0f);
            for (float x : {-0.7f, 0.0f, 0.7f})
                meshgen::add_cylinder(m, {x, 1.05f, 0.0f}, kLevel, 0.22f, 0.22f, 0.14f, 12, pot, pot, true);
            break;
        }
        case VenueKind::GnomeConvention: {
            const glm::vec4 plinth = lin(0.5f, 0.5f, 0.52f), coat = lin(0.15f, 0.35f, 0.8f);
            meshgen::add_cylinder(m, {0.0f, 0.2f, 0.0f}, kLevel, 0.8f, 0.8f, 0.2f, 14, plinth, plinth, true);
            meshgen::add_cylinder(m, {0.0f, 1.0f, 0.0f}, kLevel, 0.45f, 0.45f, 0.6f, 14, coat, coat, true);
            meshgen::add_ellipsoid(m, {0.0f, 1.85f, 0.0f}, glm::vec3(0.38f), 8, 12, lin(1.0f, 0.8f, 0.65f),
                                   lin(1.0f, 0.75f, 0.6f), 0.0f, 0);
            meshgen::add_cone(m, {0.0f, 1.62f, 0.18f}, glm::angleAxis(kPi, glm::vec3(1.0f, 0.0f, 0.0f)), 0.3f, 0.55f,
                              10, lin(0.97f, 0.97f, 0.97f), lin(0.9f, 0.9f, 0.9f));
            meshgen::add_cone(m, {0.0f, 2.1f, 0.0f}, kLevel, 0.42f, 1.0f, 12, lin(0.85f, 0.1f, 0.1f),
                              lin(0.95f, 0.2f, 0.2f));
            break;
        }
        case VenueKind::RoyalGardenParty: {
            meshgen::add_box(m, {0.0f, 0.02f, 4.5f}, {0.7f, 0.02f, 4.5f}, kLevel, lin(0.7f, 0.05f, 0.1f), 1.0f);
            meshgen::add_box(m, {0.0f, 0.5f, 0.0f}, {0.6f, 0.5f, 0.5f}, kLevel, own, 1.0f);
            meshgen::add_box(m, {0.0f, 1.5f, -0.42f}, {0.6f, 1.0f, 0.08f}, kLevel, own, 1.0f);
            for (float x : {-0.5f, 0.5f})
                meshgen::add_ellipsoid(m, {x, 2.55f, -0.42f}, glm::vec3(0.12f), 6, 8, lin(1.0f, 0.85f, 0.2f),
                                       lin(1.0f, 0.75f, 0.1f), 0.0f, 0);
            break;
        }
    }
}

}  // namespace

glm::vec3 kind_srgb(VenueKind k) {
    const std::uint32_t c = VENUE_COLOURS[index_of(k)];
    return glm::vec3(static_cast<float>((c >> 16) & 0xff), static_cast<float>((c >> 8) & 0xff),
                     static_cast<float>(c & 0xff)) /
           255.0f;
}

std::string_view hat_name(VenueKind kind) {
    const std::uint8_t hat = REQUIRED_HATS[index_of(kind)];
    for (const wardrobe::HatRow& row : wardrobe::HATS)
        if (row.style == hat) return row.name;
    return "the right hat";
}

std::uint8_t player_hat(std::uint8_t row) { return wardrobe::hat_row(row).style; }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view compass_word(float dx, float dz) {
    static constexpr std::array<std::string_view, 8> kWords{"NORTH", "NORTH-EAST", "EAST", "SOUTH-EAST",
                                                            "SOUTH", "SOUTH-WEST", "WEST", "NORTH-WEST"};
    const float angle = std::atan2(dx, -dz) * (180.0f / kPi);
    const float b = std::fmod(angle + 360.0f + 22.5f, 360.0f);
    return kWords[static_cast<std::size_t>(std::floor(b / 45.0f)) % 8];
}

VenuePlan plan_venues(const worldgen::IslandLayout& layout, const landmarks::RoadGrid& roads,
                      std::span<const glm::vec3> keep_clear, const PlacementQueries& queries) {
    VenuePlan plan;
    if (layout.towns.empty()) return plan;
    SplitMix64 rng{layout.seed ^ kSeedMask};
    const std::size_t w = layout.grid_width, rows = layout.grid_rows;
    for (std::size_t i = 0; i < kKinds; ++i) {
        const auto kind = static_cast<VenueKind>(i);
        const worldgen::Town& town = layout.towns[(i + 2) % layout.towns.size()];
        std::optional<PlannedVenue> found;
        for (int t = 0; t < kTries && !found; ++t) {
            const float a = rng.next_unit() * kTwoPi;
            const float f = t < 150 ? 0.9f : 1.4f;
            const float r = std::sqrt(rng.next_unit()) * f * town.radius;
            const float x = town.centre.x + r * std::cos(a), z = town.centre.y + r * std::sin(a);
            const std::size_t cell = worldgen::nearest_cell(z, rows) * w + worldgen::nearest_cell(x, w);
            if (cell < layout.ground_kinds.size() && layout.ground_kinds[cell] == worldgen::GroundKind::Road) continue;
            const float hx1 = worldgen::height_at(layout, x - 2.0f, z), hx2 = worldgen::height_at(layout, x + 2.0f, z);
            const float hz1 = worldgen::height_at(layout, x, z - 2.0f), hz2 = worldgen::height_at(layout, x, z + 2.0f);
            const float up = 4.0f / std::sqrt((hx1 - hx2) * (hx1 - hx2) + (hz1 - hz2) * (hz1 - hz2) + 16.0f);
            if (!(up >= 0.95f)) continue;
            const float h = worldgen::height_at(layout, x, z);
            if (roads.near_road_line(x, z, 10.0f)) continue;
            const glm::vec3 c{x, h, z};
            bool crowded = false;
            for (const glm::vec3& p : keep_clear) crowded = crowded || glm::length(p - c) < kKeepApart;
            for (const PlannedVenue& v : plan.venues) crowded = crowded || glm::length(v.centre - c) < kKeepApart;
            if (crowded) continue;
            if (queries.box_taken && queries.box_taken({x, h + 2.3f, z}, {9.0f, 2.0f, 9.0f})) continue;
            if (layout.roads.empty()) continue;
            std::size_t nearest = 0;
            worldgen::RoadDistance best{0.0f, std::numeric_limits<float>::infinity()};
            for (std::size_t k = 0; k < layout.roads.size(); ++k) {
                const worldgen::RoadDistance d = worldgen::road_nearest(layout.roads[k], x, z);
                if (d.d < best.d) {
                    best = d;
                    nearest = k;
                }
            }
            if (!(best.d <= 60.0f)) continue;
            const glm::vec3 p = worldgen::road_point_at(layout.roads[nearest], best.s).point;
            const glm::vec2 dir = flat_dir(c, p, {0.0f, 1.0f});
            const glm::vec2 e = glm::vec2(x, z) + kDoorDistance * dir;
            const glm::vec2 v{p.x - e.x, p.z - e.y};
            const float len = glm::length(v);
            if (len * len > 0.0f && std::isfinite(len) && queries.path_blocked &&
                queries.path_blocked({e.x, h + 1.2f, e.y}, glm::vec3(v.x / len, 0.0f, v.y / len), len))
                continue;
            PlannedVenue pv;
            pv.kind = kind;
            pv.centre = c;
            pv.yaw = std::atan2(p.x - x, p.z - z);
            found = pv;
        }
        if (!found) {
            plan.warnings.push_back(fmt::format("No room for {} in {}", VENUE_NAMES[i], town.name));
            continue;
        }
        PlannedVenue& pv = *found;
        const glm::quat turn = glm::angleAxis(pv.yaw, kUp);
        pv.door = pv.centre + (turn * glm::vec3(0.0f, 0.0f, 1.0f)) * kDoorDistance;
        pv.bouncer_look = characters::random_look(rng.state);
        pv.bouncer_look.hat = kind == VenueKind::ConstructionSite ? characters::hat::kHardHat : characters::hat::kNone;
        pv.bouncer_look.shirt = 0;
        const std::uint8_t hat = REQUIRED_HATS[i];
        std::uint64_t hat_colour = 5;
        for (const wardrobe::HatRow& row : wardrobe::HATS)
            if (row.style == hat) {
                hat_colour = row.colour;
                break;
            }
        for (std::size_t k = 0; k < pv.members.size(); ++k) {
            PlannedMember& m = pv.members[k];
            const float angle = rng.next_unit() * 0.6f - 0.3f + static_cast<float>(k) * kTwoPi / 5.0f;
            const float dist = 3.0f + 3.5f * rng.next_unit();
            const float mx = pv.centre.x + dist * std::cos(angle), mz = pv.centre.z + dist * std::sin(angle);
            m.home = {mx, worldgen::height_at(layout, mx, mz), mz};
            m.look = characters::random_look(rng.state);
            m.look.hat = hat;
            m.look.hat_colour = hat_colour;
            m.yaw = rng.next_unit() * kTwoPi;
            m.timer = 1.0f + 5.0f * rng.next_unit();
        }
        plan.venues.push_back(pv);
    }
    return plan;
}

meshgen::MeshBuilder build_grounds_mesh(VenueKind kind) {
    meshgen::MeshBuilder m;
    const Fence& fence = kFences[index_of(kind)];
    const glm::vec4 post = lin(fence.post), rail = lin(fence.rail);
    const auto angle = [](int j) { return kPi / 2.0f + kPi / 18.0f + static_cast<float>(j) * kTwoPi / 18.0f; };
    for (int j = 0; j < 17; ++j) {
        add_post(m, angle(j), post);
        const glm::vec2 a{kRadius * std::cos(angle(j)), kRadius * std::sin(angle(j))};
        const glm::vec2 b{kRadius * std::cos(angle(j + 1)), kRadius * std::sin(angle(j + 1))};
        const glm::vec2 mid = 0.5f * (a + b), d = b - a;
        meshgen::add_box(m, {mid.x, 0.85f, mid.y}, {0.5f * glm::length(d), 0.03f, 0.03f},
                         glm::angleAxis(-std::atan2(d.y, d.x), kUp), rail, 1.0f);
    }
    add_post(m, angle(17), post);
    add_centre_display(m, kind);
    return m;
}

void VenueOutput::clear() {
    says.clear();
    stamps.clear();
    notices.clear();
    sounds.clear();
    earnings.clear();
    player_push.reset();
    vehicle_kick.reset();
}

void throw_out(Venues& venues, std::size_t venue, economy::Stats& stats, glm::vec3 player,
               std::optional<eng::Entity> speaker, std::string line, VenueOutput& out) {
    Venue& v = venues.list[venue];
    const glm::vec2 dir = flat_dir(v.centre, player, {1.0f, 0.0f});
    out.player_push = glm::vec3(11.0f * dir.x, 7.0f, 11.0f * dir.y);
    v.barred_for = kBarredFor;
    stats.thrownout += 1;
    if (speaker) out.says.push_back({std::move(line), *speaker, 2.3f});
    out.stamps.push_back({"THROWN OUT", glm::vec4(kRed, 1.0f)});
    out.sounds.push_back({player, 1.0f, 0.7f, common::Sfx::Punch});
}

void check_door(Venues& venues, economy::Stats& stats, const DoorSense& sense, float dt, VenueOutput& out) {
    venues.shout_cooldown -= dt;
    for (Venue& v : venues.list) {
        v.barred_for = std::max(v.barred_for - dt, 0.0f);
        v.perk_cooldown = std::max(v.perk_cooldown - dt, 0.0f);
    }
    if (!sense.at) return;
    const glm::vec3 p = *sense.at;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < venues.list.size() && !found; ++i) {
        const glm::vec3 c = venues.list[i].centre;
        if (glm::length(glm::vec2(p.x - c.x, p.z - c.z)) < kRadius && std::fabs(p.y - c.y) < 6.0f) found = i;
    }
    if (!found) {
        if (venues.inside) {
            venues.inside.reset();
            venues.suspicion = 0.0f;
        }
        return;
    }
    const std::size_t i = *found;
    Venue& v = venues.list[i];
    if (sense.driving) {
        if (!sense.shoveable) return;
        const glm::vec2 dir = flat_dir(v.centre, p, {1.0f, 0.0f});
        out.vehicle_kick = glm::vec3(30.0f * dir.x * dt, 8.0f * dt, 30.0f * dir.y * dt);
        if (venues.shout_cooldown <= 0.0f) {
            venues.shout_cooldown = 3.0f;
            if (v.bouncer) out.says.push_back({"NO VEHICLES. THIS IS A CLASSY ESTABLISHMENT.", *v.bouncer, 2.3f});
        }
        return;
    }
    if (sense.flopping) return;
    if (v.barred_for > 0.0f) {
        throw_out(venues, i, stats, p, v.bouncer, "YOU AGAIN? OUT!", out);
        return;
    }
    const std::size_t k = index_of(v.kind);
    if (player_hat(stats.hat) != REQUIRED_HATS[k]) {
        const std::string want = upper(hat_name(v.kind));
        const std::string worn = upper(wardrobe::hat_row(stats.hat).name);
        throw_out(venues, i, stats, p, v.bouncer,
                  fmt::format("{} ONLY! (THAT'S A {}, NOT A {})", want, worn, want), out);
        v.barred_for = 0.0f;
        out.notices.push_back({fmt::format("{}: dress code {}. (The Wardrobe is in the pause menu.)", VENUE_NAMES[k],
                                           hat_name(v.kind)),
                               2});
        return;
    }
    if (venues.inside == i) return;
    venues.inside = i;
    venues.suspicion = 0.0f;
    const std::uint32_t bit = i < 32 ? (1u << i) : 0u;
    const bool first = (stats.venues & bit) == 0;
    stats.venues |= bit;
    if (first) {
        out.stamps.push_back({fmt::format("YOU'RE IN: {}", ROLE_WORDS[k]), glm::vec4(kind_srgb(v.kind), 1.0f)});
        out.notices.push_back({fmt::format("{}. Nobody suspects a thing. Act dorvel (no running, jumping, punching or "
                                           "flopping) and help yourself to {} (G).",
                                           VENUE_NAMES[k], CENTRE_NAMES[k]),
                               2});
    }
    if (v.bouncer) out.says.push_back({std::string(CHATTER[k][0]), *v.bouncer, 2.3f});
}

float suspicion_rate(const Conduct& c) {
    float rate = 0.0f;
    if (c.running) rate += 22.0f;
    if (c.rising) rate += 30.0f;
    if (c.punching) rate += 45.0f;
    if (c.carrying) rate += 14.0f;
    if (c.flopping) rate += 60.0f;
    return rate == 0.0f ? -9.0f : rate;
}

void update_suspicion(Venues& venues, economy::Stats& stats, float& last, float dt, const Conduct& conduct,
                      glm::vec3 player, std::span<const MemberAt> members, VenueOutput& out) {
    if (!venues.inside) {
        last = 0.0f;
        return;
    }
    const std::size_t i = *venues.inside;
    const auto venue = static_cast<std::uint32_t>(i);
    venues.suspicion = std::clamp(venues.suspicion + dt * suspicion_rate(conduct), 0.0f, 100.0f);
    if (venues.suspicion > 50.0f && last <= 50.0f)
        if (const std::optional<eng::Entity> m = nearest_member(members, venue, player))
            out.says.push_back({"...HOLD ON. HAVE WE MET?", *m, 2.3f});
    last = venues.suspicion;
    if (venues.suspicion >= 100.0f) {
        const std::optional<eng::Entity> m = nearest_member(members, venue, player);
        throw_out(venues, i, stats, player, m, std::string(RUMBLED_LINES[index_of(venues.list[i].kind)]), out);
        stats.rumbled += 1;
        venues.inside.reset();
        venues.suspicion = 0.0f;
    }
}

std::int64_t insider_tip(std::uint64_t rank) {
    const float ranks = static_cast<float>(std::min<std::uint64_t>(rank, 10));
    return eng::saturating_cast<std::int64_t>(150.0f * (1.0f + 0.1f * ranks));
}

std::uint64_t minutes_left(float seconds) { return eng::saturating_cast<std::uint64_t>(std::ceil(seconds / 60.0f)); }

void help_yourself(Venues& venues, economy::Stats& stats, economy::Buffs& buffs, glm::vec3 player,
                   std::optional<glm::vec3> gnome, VenueOutput& out) {
    if (!venues.inside) return;
    Venue& v = venues.list[*venues.inside];
    if (glm::length(player - v.centre) > 3.6f) return;
    if (v.perk_cooldown > 0.0f) {
        out.notices.push_back({fmt::format("NOTHING LEFT. BACK IN {} MIN.", minutes_left(v.perk_cooldown)), 1});
        return;
    }
    if (venues.suspicion > 60.0f) {
        out.notices.push_back({"TOO MANY EYES ON YOU. ACT DORVEL FIRST.", 1});
        return;
    }
    venues.suspicion += 30.0f;
    v.perk_cooldown = kPerkCooldown;
    stats.helpedmyself += 1;
    out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::Coin});
    const glm::vec4 own(kind_srgb(v.kind), 1.0f);
    switch (v.kind) {
        case VenueKind::ConstructionSite:
            stats.resources[0] += 6;
            stats.resources[1] += 8;
            stats.resources[2] += 5;
            out.stamps.push_back({"BORROWED: 8 STONE, 5 IRON, 6 WOOD", own});
            break;
        case VenueKind::CountryClub:
            out.earnings.push_back({"INSIDER TIP", std::nullopt, insider_tip(stats.rank), false});
            out.notices.push_back({"A member leans over: \"Buy cows. Trust me.\" You sell the tip to another member. "
                                   "Business!",
                                   2});
            break;
        case VenueKind::Kitchen:
            buffs.double_pay = std::max(buffs.double_pay, 90.0f);
            out.stamps.push_back({"FREE LUNCH: DOUBLE MONEY", own});
            out.notices.push_back({"You ate the special. You feel rich. (Double money for a minute and a half.)", 2});
            break;
        case VenueKind::GnomeConvention:
            if (gnome) {
                const auto d = eng::round_to<std::int64_t>(glm::length(*gnome - player));
                out.notices.push_back({fmt::format("A GNOME WHISPERS: YOUR COUSIN IS {} M {}", d,
                                                   compass_word(gnome->x - player.x, gnome->z - player.z)),
                                       0});
                out.earnings.push_back({"GNOME GOSSIP", std::nullopt, 60, false});
            } else {
                out.earnings.push_back({"THE GNOMES SALUTE YOU", std::nullopt, 300, false});
            }
            break;
        case VenueKind::RoyalGardenParty:
            out.earnings.push_back({"A ROYAL GIFT", std::nullopt, 500, false});
            out.stamps.push_back({"BY ROYAL APPOINTMENT", own});
            break;
    }
}

const Verdict& verdict(float s) {
    static const Verdict kOnto{"- THEY'RE ONTO YOU", {1.0f, 0.4f, 0.32f}};
    static const Verdict kLooking{"- PEOPLE ARE LOOKING", {1.0f, 0.83f, 0.26f}};
    static const Verdict kCalm{"- NOBODY SUSPECTS A THING", {0.32f, 0.93f, 0.64f}};
    if (s > 66.0f) return kOnto;
    if (s > 33.0f) return kLooking;
    return kCalm;
}

void write_meter_text(std::string& out, VenueKind kind, float suspicion) {
    out.assign("ACT DORVEL  (");
    for (const char c : VENUE_NAMES[index_of(kind)]) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    out.push_back(' ');
    out.append(verdict(suspicion).words);
    out.push_back(')');
}

std::string meter_text(VenueKind kind, float suspicion) {
    std::string out;
    write_meter_text(out, kind, suspicion);
    return out;
}

}  // namespace venues
