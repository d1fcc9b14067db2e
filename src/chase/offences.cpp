// Offences: what the player does wrong, who sees it, and the stars it brings.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "chase/chase.h"
#include "chatter/chatter.h"
#include "difficulty/difficulty.h"

namespace chase {
namespace {

constexpr const char* kSpeedingInTown = "SPEEDING (IN TOWN, A LOT)";
constexpr const char* kSpeedingInTank = "SPEEDING (IN A TANK)";
constexpr const char* kReckless = "RECKLESS DRIVING";
constexpr const char* kRamming = "RAMMING A POLICE CAR";
constexpr const char* kDerby = "UNLICENSED DEMOLITION DERBY";
constexpr const char* kPunchingOfficer = "PUNCHING A POLICE OFFICER";
constexpr const char* kAssault = "ASSAULT (A SMALL ONE)";
constexpr const char* kPunchingCar = "PUNCHING A POLICE CAR";
constexpr const char* kStealingPoliceCar = "STEALING A POLICE CAR";
constexpr const char* kBorrowing = "BORROWING A CAR (FOREVER)";

constexpr float kFactor[3] = {0.6f, 0.8f, 1.0f};
constexpr float kTownSpeed = 33.0f;     // m/s
constexpr float kRamSpeed = 6.0f;       // m/s, the player's
constexpr float kPoliceSight = 120.0f;  // m
constexpr float kWitnessReach = 40.0f;  // m
constexpr float kReportsApart = 30.0f;  // m
constexpr float kReportDelay = 9.0f;    // s
constexpr float kWantedVolume = 0.45f;

constexpr std::uint8_t kWitnessSpeaker = 22, kCallCops = 74, kCopSpeaker = 17, kChaseStart = 42;
static_assert(eng::code_of(chatter::SpeakerKind::Witness) == kWitnessSpeaker);
static_assert(eng::code_of(chatter::SpeakerKind::Cop) == kCopSpeaker);
static_assert(eng::code_of(chatter::Topic::CallCops) == kCallCops);
static_assert(eng::code_of(chatter::Topic::ChaseStart) == kChaseStart);

struct Offence {
    float amount = 0.0f;
    glm::vec3 place{0.0f};
    const char* name = "";
};

bool involves_police(const char* name) { return std::string_view(name).find("POLICE") != std::string_view::npos; }
bool is_speeding(const char* name) { return std::string_view(name).starts_with("SPEEDING"); }

bool in_town(const worldgen::IslandLayout* layout, glm::vec3 p) {
    if (!layout) return false;
    return std::any_of(layout->towns.begin(), layout->towns.end(), [&](const worldgen::Town& t) {
        return glm::length(glm::vec2(p.x, p.z) - t.centre) < t.radius;
    });
}

bool cooling(const OffenceWatch& w, eng::Entity e) {
    return std::any_of(w.cooldowns.begin(), w.cooldowns.end(), [&](const auto& c) { return c.first == e; });
}

// A bigger number to the small stack the frame's offences live on; at most a handful a frame.
struct FrameOffences {
    static constexpr std::size_t kMax = 16;
    std::array<Offence, kMax> items{};
    std::size_t count = 0;
    void add(const char* name, float amount, glm::vec3 place) {
        if (count < kMax) items[count++] = Offence{amount, place, name};
    }
};

}  // namespace

void detect_offences(
    eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
    std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::MessageReader<common::Hit> hits,
    eng::MessageReader<common::Punch> punches, eng::MessageReader<common::CarJacked> carjacks,
    eng::Query<eng::Entity, eng::Mut<vehicles::Vehicle>, const eng::GlobalTransform&, const eng::LinearVelocity*,
               const Chaser*>
        vehicles,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const police::Officer*, const crime::Thief*,
               const brawl::Brawler*, eng::With<npc::Pedestrian>>
        people,
    eng::Query<eng::Entity, eng::With<police::Officer>> officers, eng::ResMut<Wanted> wanted,
    std::optional<eng::Res<races::Races>> trials, eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<npc::Say> say,
    eng::MessageWriter<common::Notify> notify, eng::MessageWriter<common::GameEvent> events,
    eng::MessageWriter<common::PlaySfx> sfx, eng::Local<OffenceWatch> memory) {
    const float dt = time->delta_secs();
    OffenceWatch& watch = *memory;
    const std::uint8_t setting = difficulty::level();
    const float factor = kFactor[difficulty_index(setting)];
    const float cap = wanted_cap(setting);
    // A time trial is driven flat out past everyone: the police look the other way.
    const bool racing = trials && (*trials)->run;
    const worldgen::IslandLayout* island = layout ? &**layout : nullptr;

    // Timers, and the first report whose time has come.
    Wanted& w = *wanted;
    w.grace = std::max(w.grace - dt, 0.0f);
    for (std::size_t i = 0; i < watch.pending; ++i) watch.reports[i].timer -= dt;
    for (std::size_t i = 0; i < watch.pending; ++i) {
        if (!(watch.reports[i].timer <= 0.0f)) continue;
        const PoliceReport report = watch.reports[i];
        std::move(watch.reports.begin() + i + 1, watch.reports.begin() + watch.pending, watch.reports.begin() + i);
        --watch.pending;
        if (!racing && w.grace <= 0.0f) {
            const std::uint8_t before = w.level();
            w.stars = std::min(w.stars + std::max(report.amount, 1.0f) * factor, cap);
            w.unseen = 1.0f;
            w.last_seen = report.place;
            const std::uint8_t now = w.level();
            if (now > before) {
                w.max_stars = std::max(w.max_stars, now);
                stats->wantedbest = std::max<std::uint32_t>(stats.read().wantedbest, now);
                notify.write({std::string("SOMEBODY CALLED THE POLICE: ") + report.name, 0});
                sfx.write({std::nullopt, kWantedVolume, 1.0f, common::Sfx::Siren});
                events.write(common::event::WantedUp{now, report.place});
            }
        }
        break;
    }

    for (auto& c : watch.cooldowns) c.second -= dt;
    std::erase_if(watch.cooldowns, [](const auto& c) { return c.second <= 0.0f; });

    FrameOffences found;
    watch.speeding_timer -= dt;
    const std::optional<eng::Entity> mine = player ? (*player)->vehicle : std::nullopt;
    float my_speed = 0.0f;
    if (mine) {
        if (auto driven = vehicles.get(*mine)) {
            auto& [e, car, at, velocity, chaser] = *driven;
            if (velocity) {
                const glm::vec3 p = at.translation();
                my_speed = glm::length(velocity->value);
                const vehicles::VehicleKind kind = car->kind;
                const bool winged =
                    kind == vehicles::VehicleKind::WashingMachine || kind == vehicles::VehicleKind::PrivateJet;
                if (my_speed > kTownSpeed && watch.speeding_timer <= 0.0f && !winged && in_town(island, p)) {
                    watch.speeding_timer = 15.0f;
                    found.add(kSpeedingInTown, 0.5f, p);
                }
                if (kind == vehicles::VehicleKind::Tank && watch.speeding_timer <= 0.0f && in_town(island, p)) {
                    watch.speeding_timer = 20.0f;
                    found.add(kSpeedingInTank, 1.2f, p);
                }
            }
        }
    }

    auto pedestrian = [&](eng::Entity e) {
        auto person = people.get(e);
        if (!person) return false;
        auto& [pe, at, officer, thief, brawler] = *person;
        return !thief && !brawler;
    };

    for (const common::Hit& hit : hits.read()) {
        if (!mine || hit.by != mine || cooling(watch, hit.target)) continue;
        const char* name = nullptr;
        float amount = 0.0f;
        if (pedestrian(hit.target)) {
            if (hit.strength > 4.0f) name = kReckless, amount = 1.0f;
        } else if (auto other = vehicles.get(hit.target)) {
            auto& [e, car, at, velocity, chaser] = *other;
            if (my_speed > kRamSpeed && car->controller == vehicles::kNonPlayer && !chaser && hit.strength > 7.0f) {
                const bool police = car->kind == vehicles::VehicleKind::PoliceCruiser;
                name = police ? kRamming : kDerby;
                amount = police ? 1.3f : 0.4f;
            }
        }
        if (!name) continue;
        found.add(name, amount, hit.at);
        watch.cooldowns.emplace_back(hit.target, 2.0f);
    }

    for (const common::Punch& punch : punches.read()) {
        if (cooling(watch, punch.target)) continue;
        const char* name = nullptr;
        float amount = 0.0f;
        if (officers.get(punch.target)) {
            name = kPunchingOfficer, amount = 1.2f;
        } else if (pedestrian(punch.target)) {
            name = kAssault, amount = 0.35f;
        } else if (auto car = vehicles.get(punch.target)) {
            const vehicles::Vehicle& v = *std::get<1>(*car);
            if (v.kind == vehicles::VehicleKind::PoliceCruiser && !v.wrecked) name = kPunchingCar, amount = 1.05f;
        }
        if (!name) continue;
        found.add(name, amount, punch.at);
        watch.cooldowns.emplace_back(punch.target, 1.0f);
    }

    for (const common::CarJacked& jack : carjacks.read()) {
        auto car = vehicles.get(jack.vehicle);
        if (!car) continue;
        const bool police = std::get<1>(*car)->kind == vehicles::VehicleKind::PoliceCruiser;
        found.add(police ? kStealingPoliceCar : kBorrowing, police ? 2.2f : 0.6f, std::get<2>(*car).translation());
    }

    if (found.count == 0) return;
    if (racing) return;
    if (w.grace > 0.0f) {
        const bool police = std::any_of(found.items.begin(), found.items.begin() + found.count,
                                        [](const Offence& o) { return involves_police(o.name); });
        if (!police) return;
        w.grace = 0.0f;
    }

    const std::uint8_t old = w.level();
    const Offence* last = nullptr;
    // Cars that joined the chase this frame: their Chaser is still on its way.
    std::array<eng::Entity, FrameOffences::kMax> joined{};
    std::size_t joined_count = 0;
    for (std::size_t i = 0; i < found.count; ++i) {
        const Offence& o = found.items[i];
        std::optional<eng::Entity> seer;
        float nearest = kPoliceSight;
        for (auto [e, car, at, velocity, chaser] : vehicles) {
            if (car->kind != vehicles::VehicleKind::PoliceCruiser || car->controller != vehicles::kNonPlayer ||
                car->wrecked)
                continue;
            const float d = glm::distance(at.translation(), o.place);
            if (d < nearest) nearest = d, seer = e;
        }
        if (!seer && old == 0 && !involves_police(o.name)) {
            std::optional<eng::Entity> witness;
            for (auto [e, at, officer, thief, brawler] : people) {
                if (officer || brawler || !(glm::distance(at.translation(), o.place) < kWitnessReach)) continue;
                witness = e;
                break;
            }
            const bool near_pending = std::any_of(
                watch.reports.begin(), watch.reports.begin() + watch.pending,
                [&](const PoliceReport& r) { return glm::distance(r.place, o.place) < kReportsApart; });
            if (witness && !is_speeding(o.name) && watch.pending < OffenceWatch::kMaxReports && !near_pending) {
                watch.reports[watch.pending++] = PoliceReport{kReportDelay, o.amount, o.place, o.name};
                say.write(chatter::say_line_ref(*witness, kWitnessSpeaker, kCallCops, 2.3f));
            }
            continue;
        }
        w.stars = std::min(w.stars + o.amount * factor, cap);
        w.unseen = 0.0f;
        w.last_seen = o.place;
        last = &o;
        if (!seer) continue;
        auto car = vehicles.get(*seer);
        if (!car || std::get<4>(*car)) continue;
        if (std::find(joined.begin(), joined.begin() + joined_count, *seer) != joined.begin() + joined_count) continue;
        joined[joined_count++] = *seer;
        std::get<1>(*car).write().siren_on = true;
        commands.entity(*seer).insert(Chaser::police_car());
        say.write(chatter::say_line_ref(*seer, kCopSpeaker, kChaseStart, 2.4f));
    }

    const std::uint8_t now = w.level();
    if (!last || now <= old) return;
    w.max_stars = std::max(w.max_stars, now);
    stats->wantedbest = std::max<std::uint32_t>(stats.read().wantedbest, now);
    if (old > 0) {
        notify.write({"WANTED LEVEL " + std::to_string(now), 1});
    } else {
        notify.write({std::string("THE POLICE SAW THAT: ") + last->name, 0});
        notify.write({"Wanted! Lose the police (stay out of sight until the stars fade) or pull over and pay the fine.",
                      2});
    }
    sfx.write({std::nullopt, kWantedVolume, 1.0f, common::Sfx::Siren});
    events.write(common::event::WantedUp{now, last->place});
}

}  // namespace chase
