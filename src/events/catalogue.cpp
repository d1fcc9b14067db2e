// The eighteen events: what each start does to the island, what it says and how it sounds.
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <numbers>

#include "engine/ecs/name.h"
#include "events/events.h"
#include "events/shared.h"
#include "worldgen/queries.h"

namespace events {
namespace {


struct Texts {
    std::string_view headline;
    std::string_view hint;
};

// By kind; the meteor's headline, the crossing's and the shower's are made at the start.
constexpr std::array<Texts, kKinds> kTexts{{
    {"", "A meteor is inbound. It will contain Alien Goo. Probably safe to lick."},
    {"IT IS RAINING COWS. THIS IS NOT A METAPHOR.", ""},
    {"UNIDENTIFIED FLYING OBJECT. PROBABLY FINE.", "Local cows advised to remain calm and grounded."},
    {"TORNADO WARNING. PLEASE SECURE YOUR COWS.", ""},
    {"PHYSICS DEPARTMENT ON LUNCH BREAK: GRAVITY 30%", "Now is a great time to jump off something."},
    {"DORVEL MART SALE: 90% OFF EVERYTHING. TRAFFIC EXPECTED.",
     "Every driver on the island is now heading somewhere urgently."},
    {"MYSTERIOUS CRATE INBOUND", ""},
    {"THE SUN HAS BEEN RECALLED DUE TO A MANUFACTURING DEFECT",
     "A replacement sun will be installed shortly. Enjoy the city lights."},
    {"THE BIG BALL IS LOOSE", "Nobody knows where the Big Ball came from. Nobody asks."},
    {"WEATHER: RAIN. ROADS ARE NOW SLIPPERY. (THEY WERE BEFORE.)", "Handbrake turns are now 28% more dramatic."},
    {"", ""},
    {"A GIANT COW IS PASSING THROUGH. DO NOT MAKE EYE CONTACT.",
     "Stand near its feet for a free trip to the sky. (Paid, actually: it counts for combos.)"},
    {"A RUBBER DUCK ARMADA HAS BEEN SIGHTED OFF THE COAST",
     "Bonk them. With anything. The bathtub is thematically correct."},
    {"SEVERE WEATHER: THUNDERSTORM. LIGHTNING HAS BEEN SEEN TARGETING COWS.",
     "Stay away from cows. Or don't. It's your insurance."},
    {"BOUNCY DAY: THE GROUND HAS BEEN REPLACED WITH RUBBER",
     "Everything bounces for 45 seconds. Throw a cow. Drop a car. Science!"},
    {"", ""},
    {"FOG BANK ROLLING IN. THE LIGHTHOUSE IS FINALLY USEFUL.",
     "Visibility: about one cow. Drive carefully. (You won't.)"},
    {"", ""},
}};

void say(Stage& w, std::string_view headline, std::string_view hint = {}) {
    if (!headline.empty()) w.notices.write(common::Notify{std::string(headline), 0});
    if (!hint.empty()) w.notices.write(common::Notify{std::string(hint), 2});
}
void announce(Stage& w, std::uint8_t kind) { say(w, kTexts[kind].headline, kTexts[kind].hint); }

void play(Stage& w, common::Sfx sound, float volume, float pitch) {
    w.sounds.write(common::PlaySfx{std::nullopt, volume, pitch, sound});
}

// Unit length of (x, z), or `fallback` when it has none.
glm::vec2 flat_unit(glm::vec2 v, glm::vec2 fallback) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(l > 0.0f) || !std::isfinite(l)) return fallback;
    return v / l;
}

void start_meteor(Stage& w, glm::vec3 p, ::SplitMix64& rng) {
    const std::optional<glm::vec3> site = meteor_site(w.layout, p, rng);
    if (!site) return;
    const glm::vec3 impact = *site;
    const float ux = 2.0f * rng.next_unit() - 1.0f;
    const float uz = 2.0f * rng.next_unit() - 1.0f;
    const glm::vec2 d = flat_unit({ux, uz}, {1.0f, 0.0f});
    const glm::vec3 start = impact + glm::vec3(500.0f * d.x, 700.0f, 500.0f * d.y);
    const glm::vec3 velocity = 140.0f * glm::normalize(impact - start);
    eng::EntityCommands meteor = w.commands.spawn(
        eng::Name{"Meteor"}, Meteor{velocity, impact}, eng::Transform{start, kNoTurn, glm::vec3(1.0f)}, eng::Visibility{},
        eng::PointLight{glm::vec3(1.0f, 0.6f, 0.3f), 30'000'000.0f, 250.0f, 0.0f});
    if (w.meshes)
        meteor.insert(eng::Mesh3d{w.meshes->meteor_mesh},
                      eng::MeshMaterial3d<eng::StandardMaterial>{w.meshes->meteor_material});
    w.notices.write(common::Notify{meteor_headline(impact, p), 0});
    w.notices.write(common::Notify{std::string(kTexts[0].hint), 2});
    play(w, common::Sfx::Alarm, 1.0f, 1.0f);
    if (w.tasks)
        post_task(*w.tasks, w.commands, 4, kMeteorTask,
                  "A meteor is landing. Go mine its Alien Goo (glowing green bits). Unlocks the Alien Engine.", 3.0f,
                  350, impact, "METEOR");
}

void start_raining_cows(Stage& w, glm::vec3 p, ::SplitMix64& rng) {
    for (int i = 0; i < 16; ++i) {
        const float a = kTau * rng.next_unit();
        const float d = std::sqrt(rng.next_unit()) * 45.0f;
        const float x = p.x + std::cos(a) * d;
        const float z = p.z + std::sin(a) * d;
        const float y = 60.0f + 50.0f * rng.next_unit() + std::max(worldgen::height_at(w.layout, x, z), 0.0f);
        const float yaw = kTau * rng.next_unit();
        glm::vec3 v;
        float l2 = 0.0f;
        do {
            v.x = 2.0f * rng.next_unit() - 1.0f;
            v.y = 2.0f * rng.next_unit() - 1.0f;
            v.z = 2.0f * rng.next_unit() - 1.0f;
            l2 = glm::dot(v, v);
        } while (!(l2 > 0.0001f && l2 <= 1.0f));
        if (!w.cows) continue;
        common::Lifetime life;
        life.secs = 150.0f;
        life.shrink = 2.0f;
        props::spawn_cow(w.commands, *w.cows, {x, y, z}, yaw)
            .insert(life, eng::AngularVelocity{2.0f * v / std::sqrt(l2)});
    }
    announce(w, 1);
    play(w, common::Sfx::Moo, 1.0f, 1.0f);
}

void start_ufo(Stage& w, glm::vec3 p, float theta, float rho) {
    const float x = p.x + std::cos(theta) * 120.0f * rho;
    const float z = p.z + std::sin(theta) * 120.0f * rho;
    const float g = std::max(worldgen::height_at(w.layout, x, z), 0.0f);
    Ufo ufo;
    ufo.centre = {x, g + 55.0f, z};
    eng::EntityCommands saucer = w.commands.spawn(
        eng::Name{"UFO"}, ufo, eng::Transform{{x, g + 400.0f, z}, kNoTurn, glm::vec3(1.0f)}, eng::Visibility{},
        eng::NotShadowCaster{}, eng::PointLight{glm::vec3(0.4f, 1.0f, 0.5f), 20'000'000.0f, 90.0f, 0.0f});
    if (w.meshes) {
        saucer.insert(eng::Mesh3d{w.meshes->ufo_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{w.meshes->ufo_material});
        w.commands.spawn(eng::Mesh3d{w.meshes->ufo_beam_mesh},
                         eng::MeshMaterial3d<eng::StandardMaterial>{w.meshes->ufo_beam_material}, eng::Transform{},
                         eng::Visibility{}, eng::NotShadowCaster{}, eng::ChildOf{saucer.id()});
    }
    if (w.tint) {
        w.tint->colour = {0.2f, 0.9f, 0.35f};
        w.tint->target = 0.55f;
    }
    w.director.tint_timer = 50.0f;
    announce(w, 2);
}

void start_tornado(Stage& w, glm::vec3 p, float theta) {
    const float bx = p.x + std::cos(theta) * 180.0f;
    const float bz = p.z + std::sin(theta) * 180.0f;
    const glm::vec3 base{bx, worldgen::height_at(w.layout, bx, bz), bz};
    const glm::vec2 toward = flat_unit({p.x - base.x, p.z - base.z}, {1.0f, 0.0f});
    Tornado tornado;
    tornado.velocity = {7.0f * toward.x, 0.0f, 7.0f * toward.y};
    const eng::Entity root =
        w.commands.spawn(eng::Name{"Tornado"}, tornado, eng::Transform{base, kNoTurn, glm::vec3(1.0f)}, eng::Visibility{})
            .id();
    for (int j = 0; j < 14; ++j) {
        const float fj = static_cast<float>(j);
        eng::Transform local{{0.0f, 2.0f + 4.5f * fj, 0.0f}, kNoTurn, {2.0f + 1.1f * fj, 9.0f, 2.0f + 1.1f * fj}};
        eng::EntityCommands piece = w.commands.spawn(FunnelPiece{0.7f * fj}, local, eng::Visibility{},
                                                     eng::NotShadowCaster{}, eng::ChildOf{root});
        if (w.meshes)
            piece.insert(eng::Mesh3d{w.meshes->funnel_mesh},
                         eng::MeshMaterial3d<eng::StandardMaterial>{w.meshes->funnel_material});
    }
    if (w.tint) {
        w.tint->colour = {0.35f, 0.38f, 0.4f};
        w.tint->target = 0.5f;
    }
    w.director.tint_timer = 45.0f;
    announce(w, 3);
}

void start_big_ball(Stage& w, glm::vec3 p) {
    std::optional<glm::vec3> best;
    for (int i = 0; i < 24; ++i) {
        const float a = kTau * static_cast<float>(i) / 24.0f;
        const float qx = p.x + std::cos(a) * 140.0f;
        const float qz = p.z + std::sin(a) * 140.0f;
        if (!on_grid(w.layout, qx, qz)) continue;
        const float h = worldgen::height_at(w.layout, qx, qz);
        if (!best || h > best->y) best = glm::vec3(qx, h, qz);
    }
    const glm::vec3 ball = best ? *best + glm::vec3(0.0f, 12.0f, 0.0f) : p + glm::vec3(0.0f, 12.0f, 0.0f);
    const glm::vec2 toward = flat_unit({p.x - ball.x, p.z - ball.z}, {1.0f, 0.0f});
    eng::EntityCommands e = w.commands.spawn(
        eng::Name{"The Big Ball"}, BigBall{}, eng::Transform{ball, kNoTurn, glm::vec3(6.0f)}, eng::Visibility{},
        eng::RigidBody::Dynamic, eng::Collider::sphere(1.0f), eng::Mass{30'000.0f},
        eng::Restitution{0.3f, eng::CombineRule::Average}, eng::Friction{0.6f, eng::CombineRule::Average},
        eng::LinearVelocity{glm::vec3(12.0f * toward.x, 0.0f, 12.0f * toward.y)},
        eng::CollisionLayers{kBallLayer, 0xFFFFFFFFu}, eng::SweptCcd{}, common::Breakable{});
    if (w.meshes)
        e.insert(eng::Mesh3d{w.meshes->ball_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{w.meshes->plain_material});
    announce(w, 8);
}

void start_crossing(Stage& w, glm::vec3 p) {
    if (!w.cows || !spectacle::spawn_cow_crossing(w.commands, *w.cows, w.layout, p)) return;
    const auto [headline, hint] = crossing_texts(p.x);
    say(w, headline, hint);
    play(w, common::Sfx::Moo, 1.0f, 1.0f);
}

}  // namespace

bool on_grid(const worldgen::IslandLayout& layout, float x, float z) {
    const float c = static_cast<float>(layout.grid_width);
    const float r = static_cast<float>(layout.grid_rows);
    return x > -1020.0f && z > -1020.0f && x < 2.0f * (c - 1.0f) - 1028.0f && z < 2.0f * (r - 1.0f) - 1028.0f;
}

std::optional<glm::vec3> meteor_site(const worldgen::IslandLayout& layout, glm::vec3 centre, ::SplitMix64& rng) {
    for (int i = 0; i < 40; ++i) {
        const float a = kTau * rng.next_unit();
        const float d = 150.0f + 330.0f * rng.next_unit();
        const float x = centre.x + std::cos(a) * d;
        const float z = centre.z + std::sin(a) * d;
        if (!on_grid(layout, x, z)) continue;
        const float h = worldgen::height_at(layout, x, z);
        if (!(h > 3.0f)) continue;
        // Never on a road.
        if (worldgen::ground_kind_at(layout, x, z) == worldgen::GroundKind::Road) continue;
        return glm::vec3(x, h, z);
    }
    return std::nullopt;
}

std::string meteor_headline(glm::vec3 impact, glm::vec3 centre) {
    return fmt::format("METEOR IMPACT DETECTED - {:.1f} KM", glm::distance(impact, centre) / 1000.0f);
}

std::pair<std::string_view, std::string_view> crossing_texts(float x) {
    if (x > 5120.0f)
        return {"ALPINE COWS CROSSING. THEY HAVE BELLS. AND RIGHT OF WAY.",
                "Ten cows coming down from the meadows, bells going. In Bad Dorvel this counts as rush hour."};
    if (x > 3072.0f)
        return {"MOOSE CROSSING AHEAD. THE SIGNS WERE NOT A JOKE.",
                "Ten moose, crossing at their own pace. A moose weighs more than your car. Probably."};
    return {"COW CROSSING AHEAD. THEY WILL NOT HURRY.", "Traffic is advised to wait. Or honk. Honking makes them moo."};
}

std::string_view shower_headline(float t) {
    float a = 0.0f;
    if (t >= 0.2f && t < 0.8f) {
        a = (t - 0.2f) / 0.6f * kPi;
    } else if (t >= 0.8f) {
        a = (t - 0.8f) / 0.4f * kPi + kPi;
    } else {
        a = (t + 0.2f) / 0.4f * kPi + kPi;
    }
    const float s = std::sin(a), c = 0.9f * std::cos(a);
    const float e = s / std::sqrt(s * s + c * c + 0.1764f);
    if (e < -0.05f) return "METEOR SHOWER! MAKE A WISH. (WISHES NOT GUARANTEED.)";
    return "A METEOR SHOWER IS FORECAST FOR TONIGHT. LOOK UP LATER.";
}

void start_event(Stage& w, std::uint8_t kind, glm::vec3 p, float theta, float rho, ::SplitMix64& before) {
    switch (kind) {
        case 0: start_meteor(w, p, before); break;
        case 1: start_raining_cows(w, p, before); break;
        case 2: start_ufo(w, p, theta, rho); break;
        case 3: start_tornado(w, p, theta); break;
        case 4:
            if (w.gravity) w.gravity->value = glm::vec3(0.0f, -2.943f, 0.0f);
            w.director.gravity_timer = 35.0f;
            announce(w, 4);
            break;
        case 5:
            if (w.traffic) w.traffic->event_boost = 70.0f;
            announce(w, 5);
            break;
        case 6:
            if (w.meshes && w.tasks)
                spawn_crate(w.commands, *w.meshes, w.layout, p.x + std::cos(theta) * 90.0f * rho + 20.0f,
                            p.z + std::sin(theta) * 90.0f * rho + 20.0f, *w.tasks);
            announce(w, 6);
            break;
        case 7:
            w.director.sun_timer = 50.0f;
            if (w.clock) w.clock->time = 0.9f;
            announce(w, 7);
            break;
        case 8: start_big_ball(w, p); break;
        case 9:
            if (w.weather) w.weather->rain_target = 1.0f;
            w.director.rain_timer = 80.0f;
            announce(w, 9);
            break;
        case 10: w.hotfixes.write(glitches::StartHotfix{glitches::kAnyHotfix}); break;
        case 11:
            if (w.cows)
                spectacle::spawn_giant_cow(w.commands, *w.cows, w.layout,
                                           {p.x - std::cos(theta) * 130.0f, p.y, p.z - std::sin(theta) * 130.0f},
                                           {std::cos(theta), 0.0f, std::sin(theta)});
            announce(w, 11);
            play(w, common::Sfx::Moo, 1.5f, 0.4f);
            break;
        case 12:
            if (w.ducks && spectacle::spawn_rubber_duck(w.commands, *w.ducks, w.layout, p, before))
                announce(w, 12);
            else
                w.notices.write(common::Notify{"A rubber duck armada got lost. (No sea nearby.)", 2});
            break;
        case 13:
            if (w.storm) {
                w.storm->remaining = 70.0f;
                w.storm->strike_timer = 4.0f;
            }
            if (w.weather) w.weather->rain_target = 1.0f;
            announce(w, 13);
            break;
        case 14:
            if (w.bouncy) *w.bouncy = spectacle::BouncyDay{45.0f, 0.0f};
            announce(w, 14);
            play(w, common::Sfx::Boing, 1.0f, 1.0f);
            break;
        case 15: start_crossing(w, p); break;
        case 16:
            if (w.weather) w.weather->fog_target = 1.0f;
            w.director.fog_timer = 75.0f;
            announce(w, 16);
            break;
        case 17:
            if (w.show) w.show->stars_pending = 60;
            say(w, shower_headline(w.clock ? w.clock->time : 0.34f));
            break;
        default: break;
    }
}

}  // namespace events
