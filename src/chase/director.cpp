// The pursuit director: who sees the player, how the stars fade, and how a chase ends.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>

#include "chase/chase.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "difficulty/difficulty.h"
#include "engine/numeric.h"
#include "player/boarding.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace chase {
namespace {

constexpr float kSightRange[3] = {95.0f, 115.0f, 140.0f};
constexpr float kInterestAfter[3] = {150.0f, 300.0f, 720.0f};
constexpr float kFadeBase[3] = {5.0f, 7.0f, 10.0f};
constexpr float kFadePerStar[3] = {1.5f, 2.0f, 2.5f};
constexpr double kFineMultiplier[3] = {0.5, 0.75, 1.0};
constexpr int kHard = 2, kEasy = 0;

constexpr std::uint32_t kSolidLayer = 1;
constexpr float kBustedAbove = 2.5f;
constexpr float kTakenOutUp = 0.3f;       // the up axis's height below this: on its side
constexpr float kTakenOutUnder = 0.5f;    // more than half under water
constexpr float kWreckedNear = 30.0f;     // m: a wreck this near adds half a star
constexpr float kDonutReach = 45.0f;      // m
constexpr float kStoppedNear = 14.0f;     // m
constexpr float kStoppedSpeed = 3.0f;     // m/s
constexpr float kInterestPeriod = 30.0f;  // s: a star lost for lack of interest
constexpr float kFogBelow = 0.55f;        // visibility
constexpr float kJurisdictionKeeps = 80.0f;  // m

constexpr std::uint8_t kCop = 17, kBust = 44, kLost = 45, kDonut = 48, kQuietly = 49;
static_assert(eng::code_of(chatter::Topic::Bust) == kBust);
static_assert(eng::code_of(chatter::Topic::Lost) == kLost);
static_assert(eng::code_of(chatter::Topic::Donut) == kDonut);
static_assert(eng::code_of(chatter::Topic::Quietly) == kQuietly);

constexpr const char* kChaseHelp =
    "The police are after you! Lose them: get out of sight, hide under a bridge or in a tunnel, dive under the sea "
    "(Ctrl), get a new coat of paint at Gas & Paint, or a quick change in a phone booth (G). Or hold I to give up "
    "quietly.";

void bump(std::uint32_t& counter) {
    if (counter < std::numeric_limits<std::uint32_t>::max()) ++counter;
}

// Floats in their total order, as unsigned keys: NaNs sort after everything of their sign.
std::uint32_t total_order_key(float f) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(f);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// The police car nearest to `point` among this frame's pursuers.
std::optional<std::pair<eng::Entity, float>> nearest_of(std::span<const Pursuer> all, glm::vec3 point) {
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].police || all[i].wrecked) continue;
        return nearest_pursuer(all.subspan(i + 1), point, {all[i].entity, glm::distance(point, all[i].at)});
    }
    return std::nullopt;
}

glm::vec3 unit_or_zero(glm::vec3 v) {
    const float l = glm::length(v);
    return l > 1e-6f && std::isfinite(l) ? v / l : glm::vec3(0.0f);
}

}  // namespace

std::uint8_t land_of(float x) {
    if (!(x > 1024.0f)) return 0;
    if (x <= 3072.0f) return 1;
    if (x <= 5120.0f) return 2;
    return 3;
}

float police_visibility(float t, float fog, float dimming) {
    if (!std::isfinite(t)) t = 0.5f;
    t -= std::floor(t);
    const float pi = glm::pi<float>();
    float a;
    if (t >= 0.2f && t < 0.8f) a = (t - 0.2f) / 0.6f * pi;
    else if (t >= 0.8f) a = (t - 0.8f) / 0.4f * pi + pi;
    else a = (t + 0.2f) / 0.4f * pi + pi;
    const float c = 0.9f * std::cos(a), e = std::sin(a);
    const float g = std::clamp((e / std::sqrt(c * c + e * e + 0.1764f) - 0.08f) / -0.23f, 0.0f, 1.0f);
    // NaN weather reads as clear.
    const float k = std::isnan(dimming) ? 0.0f : std::clamp(dimming, 0.0f, 1.0f);
    const float f = std::isnan(fog) ? 0.0f : std::clamp(fog, 0.0f, 1.0f);
    return std::clamp((1.0f - 0.4f * k) * (1.0f - 0.72f * f) * (1.0f - 0.25f * g * g * (3.0f - 2.0f * g)), 0.2f,
                      1.0f);
}

const char* hide_reason(const eng::PhysicsWorld& physics, glm::vec3 position, bool on_foot) {
    if (on_foot && position.y < -1.4f) return "UNDER WATER";
    static const eng::QueryFilter solid{kSolidLayer, {}};
    const glm::vec3 from = position + glm::vec3(0.0f, on_foot ? 1.0f : 2.2f, 0.0f);
    if (physics.raycast(from, glm::vec3(0.0f, 1.0f, 0.0f), 40.0f, solid, true)) return "UNDER COVER";
    return nullptr;
}

bool police_can_see(const PoliceView& view, glm::vec3 car_position) {
    const glm::vec3 car_eye = car_position + glm::vec3(0.0f, 1.3f, 0.0f);
    const glm::vec3 d = view.eye - car_eye;
    const float f = glm::length(d);
    if (f > view.range) return false;
    if (f < view.close) return true;
    if (view.hidden) return false;
    const float reach = f - 2.0f;
    if (!view.physics || !(f > 0.0f) || !(reach > 0.0f)) return true;
    static const eng::QueryFilter solid{kSolidLayer, {}};
    return !view.physics->raycast(car_eye, d / f, reach, solid, true);
}

std::pair<eng::Entity, float> nearest_pursuer(std::span<const Pursuer> rest, glm::vec3 point,
                                              std::pair<eng::Entity, float> best) {
    for (const Pursuer& p : rest) {
        if (!p.police || p.wrecked) continue;
        const float d = glm::distance(point, p.at);
        if (total_order_key(d) < total_order_key(best.second)) best = {p.entity, d};
    }
    return best;
}

std::int64_t arrest_fine(std::uint32_t busted_before, std::int64_t money, std::uint8_t level,
                         std::uint8_t difficulty, bool surrendered) {
    const std::int64_t m = std::max<std::int64_t>(money, 0);
    const double base = std::trunc(static_cast<double>(m) * 0.1) + 75.0 * std::min<int>(level, 5) + 50.0;
    const double rise = 1.0 + 0.15 * std::min<std::uint32_t>(busted_before, 10);
    const double fine = rise * base * kFineMultiplier[difficulty_index(difficulty)] * (surrendered ? 0.5 : 1.0);
    return std::min(eng::saturating_cast<std::int64_t>(std::trunc(fine)), m);
}

std::string arrest_ordinal(std::uint32_t arrests) {
    switch (arrests) {
        case 1: return "for the first time";
        case 2: return "for the second time";
        case 3: return "for the third time";
        default: return fmt::format("for the {}th time", arrests);
    }
}

void chase_summary(const Wanted& wanted, economy::Stats& stats, bool escaped,
                   eng::MessageWriter<common::Notify>& notify) {
    const float t = wanted.chase_time;
    if (!(t >= 30.0f)) return;
    const bool record = t > stats.longestchase;
    if (record) stats.longestchase = t;
    const auto minutes = eng::saturating_cast<std::uint32_t>(std::trunc(t / 60.0f));
    const auto seconds = eng::saturating_cast<std::uint32_t>(std::trunc(std::fmod(t, 60.0f)));
    std::string wrecks;
    if (wanted.cars_wrecked == 0) wrecks = "no police cars wrecked";
    else if (wanted.cars_wrecked == 1) wrecks = "one police car wrecked";
    else wrecks = fmt::format("{} police cars wrecked", wanted.cars_wrecked);
    const unsigned stars = std::max<unsigned>(wanted.max_stars, 1);
    notify.write({fmt::format("{} after {}:{:02} of chase: {} star{} at most, {}, {} km/h at the fastest.{}",
                              escaped ? "Got away" : "Busted", minutes, seconds, stars,
                              wanted.max_stars >= 2 ? "s" : "", wrecks, eng::round_to<std::int64_t>(wanted.top_speed),
                              record ? " Your longest chase yet!" : ""),
                  2});
    if (t > 90.0f && record) notify.write({fmt::format("LONGEST CHASE YET: {}:{:02}", minutes, seconds), 0});
}

void direct_pursuit(
    eng::Res<eng::Time> time, std::optional<eng::ResMut<player::PlayerState>> player,
    std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<sky::Weather>> weather,
    std::optional<eng::Res<sky::SkyTint>> tint, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
    std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<landmarks::LandmarkSites>> sites,
    std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<eng::PhysicsWorld>> physics,
    std::optional<eng::ResMut<camera::CamRig>> rig, std::optional<eng::Res<characters::CharacterAssets>> assets,
    eng::Query<eng::Entity, eng::Mut<vehicles::Vehicle>, const eng::GlobalTransform&, const eng::LinearVelocity*,
               vehicles::VehicleInput*, npc::TrafficAi*, const Chaser*>
        vehicles,
    eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*, eng::With<player::Player>> bodies,
    eng::ResMut<Wanted> wanted, eng::ResMut<economy::Stats> stats, eng::Commands commands,
    eng::MessageWriter<npc::Say> say, eng::MessageWriter<common::PlaySfx> sfx,
    eng::MessageWriter<common::Notify> notify, eng::MessageWriter<feedback::Stamp> stamp,
    eng::MessageWriter<economy::Earn> earn, eng::MessageWriter<common::GameEvent> events,
    eng::MessageWriter<careers::JobRequest> jobs, eng::Local<DirectorMemory> memory) {
    const float dt = time->delta_secs();
    const std::uint8_t setting = difficulty::level();
    const int d = difficulty_index(setting);
    const float cap = wanted_cap(setting);
    Wanted& w = *wanted;
    DirectorMemory& mem = *memory;
    if (std::isnan(w.stars)) w.stars = 0.0f;
    if (w.stars > cap) w.stars = cap;
    const std::uint8_t level = whole_level_byte(w.stars);
    const std::uint8_t level5 = std::min<std::uint8_t>(level, 5);

    // Where the player is: the car driven, else the body on foot.
    const std::optional<eng::Entity> mine = player ? (*player).read().vehicle : std::nullopt;
    std::optional<glm::vec3> target;
    glm::vec3 velocity{0.0f};
    if (mine) {
        if (auto car = vehicles.get(*mine)) {
            target = std::get<2>(*car).translation();
            if (const eng::LinearVelocity* v = std::get<3>(*car)) velocity = v->value;
        }
    } else if (player && (*player).read().body) {
        if (auto body = bodies.get(*(*player).read().body)) {
            target = std::get<0>(*body).translation();
            if (const eng::LinearVelocity* v = std::get<1>(*body)) velocity = v->value;
        }
    }

    // Cars taken out of the chase, and this frame's pursuers.
    mem.pursuers.clear();
    for (auto [e, car, at, v, input, ai, chaser] : vehicles) {
        if (!chaser) continue;
        if (e == mine) {
            // The player took it, a police car or a rager's: it chases nobody now.
            commands.entity(e).remove<Chaser>();
            continue;
        }
        if (!chaser->police) continue;
        const float up = unit_or_zero(glm::vec3(at.m[1])).y;
        const bool taken_out = car->wrecked || up < kTakenOutUp || car->submersion > kTakenOutUnder;
        if (!taken_out) {
            mem.pursuers.push_back({e, at.translation(), true, false});
            continue;
        }
        car.write().siren_on = false;
        commands.entity(e).remove<Chaser>();
        if (level < 1) continue;
        bump(w.cars_wrecked);
        bump(stats->copswrecked);
        if (target && glm::distance(at.translation(), *target) < kWreckedNear) w.stars = std::min(w.stars + 0.5f, cap);
    }

    // Back to ordinary traffic.
    auto release = [&](eng::Entity e) {
        auto found = vehicles.get(e);
        if (!found) return;
        auto& [ce, car, at, v, input, ai, chaser] = *found;
        car.write().siren_on = false;
        commands.entity(e).remove<Chaser>();
        if (!layout) return;
        if (ai) {
            npc::join_nearest_road(**layout, *ai, at);
        } else {
            npc::TrafficAi fresh;
            npc::join_nearest_road(**layout, fresh, at);
            commands.entity(e).insert(fresh);
        }
    };

    if (level == 0) {
        for (const Pursuer& p : mem.pursuers) release(p.entity);
        w.hidden_by = nullptr;
        w.unseen = 0.0f;
        w.arrest = 0.0f;
        w.stopped = 0.0f;
        w.chase_time = 0.0f;
        w.cars_wrecked = 0;
        w.top_speed = 0.0f;
        w.interest_timer = 0.0f;
        w.give_up_hold = 0.0f;
        w.max_stars = 0;
        w.surrendered = false;
        w.jurisdiction_used = false;
        return;
    }
    if (!target) return;
    const glm::vec3 at = *target;

    // Donut breaks.
    if (d != kHard && sites) {
        const auto& all = (*sites)->sites;
        const auto donut = std::find_if(all.begin(), all.end(), [](const landmarks::LandmarkSite& s) {
            return s.kind == landmarks::LandmarkKind::Donut;
        });
        if (donut != all.end()) {
            std::erase_if(mem.pursuers, [&](const Pursuer& p) {
                if (!(glm::distance(p.at, donut->position) <= kDonutReach)) return false;
                mem.donut_rng = mem.donut_rng * 6364136223846793005ull + (p.entity.bits() ^ 1442695040888963407ull);
                const float r = static_cast<float>(mem.donut_rng >> 33) * 0x1p-31f;
                if (!(r < 0.25f * dt)) return false;
                float height = 0.0f;
                if (auto car = vehicles.get(p.entity)) height = std::get<1>(*car)->half_extents.y;
                release(p.entity);
                say.write(chatter::say_line_ref(p.entity, kCop, kDonut, height + 2.0f));
                notify.write({"A POLICE CAR STOPPED FOR A DONUT", 1});
                bump(stats->donutbreaks);
                return true;
            });
        }
    }

    if (w.chase_time < 1.5f * dt) {
        w.start_land = land_of(at.x);
        if (!mem.help_shown && std::uint64_t(stats.read().escapes) + stats.read().busted <= 4) {
            mem.help_shown = true;
            notify.write({kChaseHelp, 2});
        }
    }

    if (d != kHard && !w.jurisdiction_used && land_of(at.x) != w.start_land) {
        w.jurisdiction_used = true;
        w.stars = std::max(w.stars - 1.5f, 0.5f);
        notify.write({"OUT OF THEIR JURISDICTION (MOSTLY)", 1});
        std::erase_if(mem.pursuers, [&](const Pursuer& p) {
            if (!(glm::distance(p.at, at) > kJurisdictionKeeps)) return false;
            release(p.entity);
            return true;
        });
        if (w.level() == 0) return;
    }

    if (keys) {
        if ((*keys)->pressed(eng::KeyCode::KeyI)) {
            if (!(focus && (*focus)->ui_open)) {
                w.give_up_hold += dt;
                if (w.give_up_hold >= 1.0f && !w.surrendered) {
                    w.surrendered = true;
                    w.arrest = 3.0f;
                }
            }
        } else {
            w.give_up_hold = 0.0f;
        }
    }

    w.chase_time += dt;
    const float speed = glm::length(velocity);
    w.top_speed = std::max(w.top_speed, 3.6f * speed);

    const std::optional<std::pair<eng::Entity, float>> nearest = nearest_of(mem.pursuers, at);
    if (mine && speed < kStoppedSpeed && nearest && nearest->second < kStoppedNear) w.stopped += dt;
    else w.stopped = std::max(w.stopped - 2.0f * dt, 0.0f);

    if (w.arrest > kBustedAbove) {
        const bool quiet = w.surrendered;
        const std::int64_t fine = arrest_fine(stats.read().busted, stats.read().money, level5, setting, quiet);
        stats->money -= fine;
        bump(stats->busted);
        if (quiet) bump(stats->surrenders);
        stamp.write({quiet ? "CAME QUIETLY" : "BUSTED!", common::palette::kSkyBlue});
        if (nearest) say.write(chatter::say_line_ref(nearest->first, kCop, quiet ? kQuietly : kBust, 2.4f));
        sfx.write({std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
        events.write(common::event::Busted{level5, at});

        bool impounded = false;
        std::string impound_sentence;
        if (mine) {
            if (auto found = vehicles.get(*mine)) {
                auto& [e, car, g, v, input, ai, chaser] = *found;
                vehicles::Vehicle& vehicle = car.write();
                // Nobody at the wheel before the player steps out, so the driver check stays quiet.
                vehicle.controller = vehicles::kNobody;
                if (input) {
                    *input = vehicles::VehicleInput{};
                    input->handbrake = true;
                }
                const glm::quat q = g.rotation();
                const glm::vec3 out = g.translation() + q * glm::vec3(-(vehicle.half_extents.x + 1.2f), 0.5f, 0.0f);
                const glm::vec3 z = unit_or_zero(glm::vec3(glm::vec3(g.m[2]).x, 0.0f, glm::vec3(g.m[2]).z));
                const float yaw = (z.x == 0.0f && z.z == 0.0f) ? 0.0f : std::atan2(z.x, z.z);
                if (rig && assets) {
                    const eng::Entity body =
                        player::exit_to_foot(commands, **player, **rig, **assets, out, yaw, glm::vec3(0.0f));
                    if (!quiet) {
                        const glm::vec3 s = unit_or_zero(glm::vec3(g.m[0]));
                        characters::push_ragdoll(commands, body,
                                                 glm::vec3(-2.5f * s.x, 2.0f - 2.5f * s.y, -2.5f * s.z), 1.6f);
                    }
                }
                if (!quiet && d != kEasy) {
                    impounded = true;
                    commands.entity(e).insert(police::Impounded{3.5f});
                    if ((*player).read().last_vehicle == e) (*player)->last_vehicle.reset();
                    impound_sentence = fmt::format(" Your {} is impounded (the Garage can deliver another).",
                                                   vehicles::vehicle_spec(vehicle.kind).name);
                }
            }
        }
        jobs.write(careers::JobRequest{careers::JobRequest::kEndShift});
        if (quiet) notify.write({fmt::format("YOU CAME QUIETLY: ${} FINE (HALF)", fine), 0});
        else notify.write({fmt::format("BUSTED: ${} FINE{}", fine, impounded ? ", CAR IMPOUNDED" : ""), 0});
        notify.write({fmt::format("Arrested {} for being abdorvel in public: fined ${}.{} They remember you: the fine "
                                  "goes up every time.",
                                  arrest_ordinal(stats.read().busted), fine, impound_sentence),
                      2});
        chase_summary(w, *stats, false, notify);
        w.stars = 0.0f;
        w.grace = 25.0f;
        w.arrest = 0.0f;
        w.stopped = 0.0f;
        w.give_up_hold = 0.0f;
        w.surrendered = false;
        w.interest_timer = 0.0f;
        return;
    }
    w.arrest = std::max(w.arrest - 0.12f * dt, 0.0f);

    // Sight.
    const float v = police_visibility(clock ? (*clock)->time : 0.5f, weather ? (*weather)->fog : 0.0f,
                                      tint ? (*tint)->strength : 0.0f);
    const char* hide = physics ? hide_reason(**physics, at, !mine) : nullptr;
    w.hidden_by = hide ? hide : v < kFogBelow ? "IN THE FOG" : nullptr;
    PoliceView view;
    view.eye = at + glm::vec3(0.0f, 1.0f, 0.0f);
    view.close = hide ? 16.0f : 30.0f * std::max(v, 0.6f);
    view.range = v * kSightRange[d];
    view.hidden = hide != nullptr;
    view.physics = physics ? &**physics : nullptr;
    const bool seen = std::any_of(mem.pursuers.begin(), mem.pursuers.end(),
                                  [&](const Pursuer& p) { return police_can_see(view, p.at); });

    // Fading, interest and the end of the chase.
    bool lose = false, bored = false;
    if (w.chase_time > kInterestAfter[d]) {
        w.interest_timer += dt;
        if (w.interest_timer >= kInterestPeriod) lose = bored = true;
    }
    if (!lose && !seen) {
        w.unseen += dt * (hide ? 1.6f : 1.0f);
        if (!(w.unseen >= kFadeBase[d] + kFadePerStar[d] * level5)) return;
        lose = true;
    }
    if (!lose) {
        w.unseen = 0.0f;
        w.last_seen = at;
        w.last_velocity = velocity;
        return;
    }
    w.unseen = 0.0f;
    w.interest_timer = 0.0f;
    w.stars = static_cast<float>(level5) - 1.0f;
    if (level > 1) {
        notify.write({bored ? "THE POLICE ARE LOSING INTEREST..." : "THEY'RE LOSING YOU...", 1});
        return;
    }
    const unsigned n = std::max<unsigned>(w.max_stars, 1);
    earn.write({fmt::format("GOT AWAY ({} STAR{})", n, w.max_stars >= 2 ? "S" : ""), std::nullopt,
                60 * static_cast<std::int64_t>(n), false});
    stamp.write({"ESCAPED!", common::palette::kMint});
    events.write(common::event::GotAway{static_cast<std::uint8_t>(n), at});
    bump(stats->escapes);
    if (hide) bump(stats->hiddenescapes);
    if (w.on_air) {
        earn.write({"ESCAPED ON LIVE TV", std::nullopt, 100 * static_cast<std::int64_t>(n), false});
        bump(stats->liveescapes);
    }
    chase_summary(w, *stats, true, notify);
    w.grace = 8.0f;
    if (nearest) say.write(chatter::say_line_ref(nearest->first, kCop, kLost, 2.3f));
}

}  // namespace chase
