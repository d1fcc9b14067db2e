// Crater sights: a big crater that stays gets a brown sign with its name and day and a feed
// line; while the player is near, three tourists stand about it, flash their cameras and say
// what they think of the hole. The first visit to each sight in a game is counted.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/numeric.h"
#include "landmarks/landmarks.h"
#include "mending/helpers.h"
#include "mending/systems.h"
#include "noise/noise.h"
#include "props/play.h"
#include "worldgen/queries.h"

namespace mending {
namespace {

constexpr float kSightRadius = 10.0f;
constexpr double kSightAge = 0.15;     // game days
constexpr float kTouristsCome = 260.0f;
constexpr float kTouristsGo = 420.0f;
constexpr float kRemarkReach = 120.0f;

constexpr std::array<std::string_view, 4> kDutchRemarks{"Wat een gat!", "Mooi, hè?", "Even een selfie.",
                                                        "Nou, nou. Een gat."};
constexpr std::array<std::string_view, 4> kPapiamentoRemarks{"Mira e buraku!", "Ai, ta grandi!",
                                                             "Saka un potrèt di mi!", "Wow. It's a hole."};
constexpr std::array<std::string_view, 7> kEnglishRemarks{
    "Wow. It's a hole.",          "Take one of me pointing at it!", "I came all this way for a hole.",
    "Five stars. Would get hit again.", "Is it still warm?",         "Smaller than in the brochure.",
    "Where's the gift shop?"};

std::uint64_t whole(float v) { return eng::saturating_cast<std::uint64_t>(std::trunc(std::fabs(v))); }

std::uint8_t sight_culture(const worldgen::IslandLayout& layout, glm::vec3 at) {
    std::optional<std::size_t> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        const float d = glm::distance(layout.towns[i].centre, glm::vec2(at.x, at.z));
        if (!best || d < best_d) best = i, best_d = d;
    }
    if (!best || !(best_d < layout.towns[*best].radius + 250.0f)) return 0;
    return layout.towns[*best].culture;
}

glm::vec2 towards_road(const worldgen::IslandLayout& layout, glm::vec3 c) {
    std::optional<glm::vec2> best;
    float best_d = 0.0f;
    for (const worldgen::Road& road : layout.roads) {
        const glm::vec3 p = worldgen::road_point_at(road, worldgen::road_nearest(road, c.x, c.z).s).point;
        const float d = glm::length(glm::vec2(p.x - c.x, p.z - c.z));
        if (!best || d < best_d) best = glm::vec2(p.x - c.x, p.z - c.z), best_d = d;
    }
    if (!best) return {1.0f, 0.0f};
    const float l = glm::length(*best);
    if (!(l > 0.0f) || !std::isfinite(l)) return {1.0f, 0.0f};
    return *best / l;
}

}  // namespace

std::uint64_t sight_day(double first_seen) {
    return eng::saturating_cast<std::uint64_t>(std::trunc(std::max(first_seen, 0.0))) + 1;
}

std::array<std::string, 2> sight_sign_text(std::uint8_t culture, glm::vec3 centre, double first_seen) {
    const std::uint64_t k = whole(centre.x) + whole(centre.z);
    const std::string day = std::to_string(sight_day(first_seen));
    if (culture == 3) {
        constexpr std::array<std::string_view, 2> names{"DE GROTE DEUK", "METEORIETKRATER"};
        return {std::string(names[k % 2]), "SINDS DAG " + day};
    }
    if (culture == 4) return {"E BURAKU GRANDI", "EST. DAY " + day};
    constexpr std::array<std::string_view, 3> names{"THE BIG DENT", "METEOR CRATER", "SITE OF THE INCIDENT"};
    return {std::string(names[k % 3]), "EST. DAY " + day};
}

std::string sight_post(glm::vec3 centre, double first_seen) {
    switch (whole(centre.x) % 4) {
        case 0: return "the meteor crater has a SIGN now. a brown one. it's official";
        case 1: return "went to see the crater. it's a hole. 10/10";
        case 2: return "someone's selling crater rocks at the crater. $5. I bought three";
        default: return "tourists at the crater already?? it landed on day " + std::to_string(sight_day(first_seen));
    }
}

std::string_view tourist_remark(std::uint8_t culture, std::uint64_t draw) {
    const std::uint64_t d = draw % 7;
    if (culture == 3) return kDutchRemarks[d % 4];
    if (culture == 4) return kPapiamentoRemarks[d % 4];
    return kEnglishRemarks[d];
}

meshgen::MeshBuilder sight_sign_mesh(const std::array<std::string, 2>& text) {
    meshgen::MeshBuilder b;
    const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 grey = linear(0.3f, 0.3f, 0.32f), brown = linear(0.42f, 0.25f, 0.12f),
                    cream = linear(0.97f, 0.95f, 0.9f);
    for (const float x : {-1.5f, 1.5f}) meshgen::add_box(b, {x, 1.0f, 0.0f}, {0.06f, 1.0f, 0.06f}, none, grey, 1.0f);
    meshgen::add_box(b, {0.0f, 2.0f, 0.0f}, {1.75f, 0.62f, 0.05f}, none, brown, 1.0f);
    meshgen::add_box(b, {0.0f, 2.0f, -0.052f}, {1.66f, 0.54f, 0.002f}, none, cream, 1.0f);
    meshgen::add_box(b, {0.0f, 2.0f, -0.056f}, {1.6f, 0.48f, 0.002f}, none, brown, 1.0f);
    const std::vector<landmarks::SignLine> lines = landmarks::layout_sign_lines({text[0], text[1]}, 3.0f, 0.85f, 0.06f);
    landmarks::add_block_text(b, lines, {0.0f, 2.0f, -0.07f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.02f, {cream});
    return b;
}

void tend_crater_sights(eng::Commands commands, eng::Res<eng::Time> time, eng::ResMut<Mending> mending,
                        eng::Res<worldgen::IslandLayout> layout, eng::Res<terrain::TerrainEdits> edits,
                        eng::Res<sky::TimeOfDay> clock, eng::Res<player::PlayerState> player,
                        eng::Query<const eng::GlobalTransform&> positions,
                        std::optional<eng::Res<props::PropAssets>> prop_assets,
                        std::optional<eng::Res<characters::CharacterAssets>> people,
                        eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::Query<eng::Entity, Tourist&, const eng::GlobalTransform&> tourists,
                        eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::SpawnFx> fx,
                        eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feed::Post> posts,
                        eng::ResMut<economy::Stats> stats, eng::Local<SightState> local) {
    SightState& s = *local;
    Mending& m = *mending;
    const float dt = time->delta_secs();
    SplitMix64 rng{0x9E3779B97F1B1860ull ^ std::bit_cast<std::uint32_t>(time->elapsed_secs())};

    tourists.each([&](eng::Entity, Tourist& tourist, const eng::GlobalTransform& at) {
        tourist.photo_timer -= dt;
        if (tourist.photo_timer > 0.0f) return;
        tourist.photo_timer = 2.5f + 4.5f * rng.next_unit();
        const glm::vec3 p = at.translation();
        fx.write({p + glm::vec3(0.0f, 1.9f, 0.0f), glm::vec3(0.0f), 1, 0.22f, common::FxKind::Flash});
        sounds.write({p, 0.6f, 1.5f, common::Sfx::Click});
    });

    s.tick_timer -= dt;
    if (s.tick_timer > 0.0f) return;
    s.tick_timer = 2.0f;
    if (!prop_assets) return;  // nothing to draw the signs with yet
    const std::optional<glm::vec3> at = player_position(*player, positions);
    const double now = game_days(clock->day, clock->time);

    for (std::size_t i = 0; i < edits->craters.size(); ++i) {
        const Crater& c = edits->craters[i];
        if (!(c.radius >= kSightRadius)) continue;
        if (std::any_of(m.sights.begin(), m.sights.end(), [&](const CraterSight& x) { return x.crater == c; }))
            continue;
        const double first = i < m.crater_ages.size() ? m.crater_ages[i] : now;
        const bool loaded = i < m.restored_count;
        if (!loaded && !(now - first >= kSightAge)) continue;
        const std::uint8_t culture = sight_culture(*layout, c.centre);
        const glm::vec2 d = towards_road(*layout, c.centre);
        const float a = 1.45f * c.radius + 2.0f;
        const float x = c.centre.x + a * d.x, z = c.centre.z + a * d.y;
        const glm::vec3 spot{x, worldgen::height_at(*layout, x, z), z};
        const eng::Handle<eng::Mesh> mesh =
            meshes->add(meshgen::finish_mesh(sight_sign_mesh(sight_sign_text(culture, c.centre, first))));
        commands.spawn(eng::Name{"Crater sight sign"}, eng::Mesh3d{mesh},
                       eng::MeshMaterial3d<eng::StandardMaterial>{(*prop_assets)->prop_material},
                       eng::Transform{spot, glm::angleAxis(std::atan2(d.x, d.y), glm::vec3(0.0f, 1.0f, 0.0f))},
                       eng::RigidBody::Static,
                       eng::Collider::compound({eng::ColliderPart{{0.0f, 1.4f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                                  eng::Collider::cuboid(3.6f, 2.8f, 0.2f)}}),
                       eng::CollisionLayers{props::kStreetLayer, props::kAllLayers}, common::Breakable{6.0f, 0.8f});
        if (!loaded) posts.write({sight_post(c.centre, first)});
        m.sights.push_back({{}, c, culture});
    }

    if (!at) return;  // no visits, tourists or remarks without a player
    bool spoken = false;
    for (CraterSight& sight : m.sights) {
        std::erase_if(sight.tourists, [&](eng::Entity e) { return !tourists.contains(e); });
        const Crater& c = sight.crater;
        const float t = glm::distance(*at, c.centre);
        if (t < 1.6f * c.radius + 6.0f && std::find(s.visited.begin(), s.visited.end(), c) == s.visited.end()) {
            s.visited.push_back(c);
            stats->cratervisits += 1;
        }
        if (t < kTouristsCome && sight.tourists.empty() && people) {
            for (int j = 0; j < 3; ++j) {
                const float theta = 2.1f * static_cast<float>(j) + 6.2831853f * rng.next_unit();
                characters::Look look = characters::random_look(rng.state);
                if (rng.next_unit() < 0.5f) look.hat = characters::hat::kBucket;
                const float r = 1.3f * c.radius + 1.5f;
                const float sx = c.centre.x + r * std::cos(theta), sz = c.centre.z + r * std::sin(theta);
                const float h = worldgen::height_at(*layout, sx, sz) + 0.83f + 0.3f;
                const eng::Entity e =
                    characters::spawn_character(commands, **people, {sx, h, sz}, theta + 3.14159265f, look);
                const float pace = 1.0f + 3.0f * rng.next_unit();
                const float photo = 0.5f + 3.5f * rng.next_unit();
                commands.entity(e).insert(
                    npc::Pedestrian{{c.centre.x, c.centre.z}, {sx, sz}, 1.35f * c.radius, pace, 0.0f, 99.0f, 0.0f},
                    Tourist{photo});
                sight.tourists.push_back(e);
            }
        } else if (t > kTouristsGo && !sight.tourists.empty()) {
            for (const eng::Entity e : sight.tourists) commands.entity(e).despawn();
            sight.tourists.clear();
        }
        if (t < kRemarkReach && !spoken) {
            if (rng.next_unit() < 0.18f) {
                const std::size_t n = std::max<std::size_t>(sight.tourists.size(), 1);
                const std::size_t k = static_cast<std::size_t>(rng.next_u64() % n);
                if (k < sight.tourists.size()) {
                    says.write({std::string(tourist_remark(sight.culture, rng.next_u64())), sight.tourists[k], 2.2f});
                    spoken = true;
                }
            }
        }
    }
}

}  // namespace mending
