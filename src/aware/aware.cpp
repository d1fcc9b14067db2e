#include "aware/aware.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "juice/juice.h"
#include "npc/npc.h"

namespace aware {
namespace {

constexpr float kIncidentReach = 70.0f;
constexpr float kFilmReach = 45.0f;
constexpr float kFilmChance = 0.25f;
constexpr float kHonkReach = 14.0f;
constexpr float kPlayerLookReach = 12.0f;
constexpr float kTalkLookReach = 7.0f;
constexpr float kDodgeReach = 9.0f;
constexpr float kDodgeSpeed = 5.0f;
constexpr float kDodgeAhead = 0.75f;  // cosine: about 41 degrees either side of the heading
constexpr float kDodgeStep = 7.0f;
constexpr float kBubble = 2.3f;
constexpr std::string_view kFilmPost = "got it all on video. you're welcome";

std::uint32_t low_bits(eng::Entity e) { return static_cast<std::uint32_t>(e.bits()); }

npc::Say line(eng::Entity person, chatter::Topic topic) {
    return chatter::say_line_ref(person, chatter::code(npc::personality_kind(person)), chatter::code(topic), kBubble);
}

// A unit vector, or zero when there is no usable length.
glm::vec2 unit_or_zero(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 1e-6f && std::isfinite(len) ? v / len : glm::vec2(0.0f);
}

std::optional<glm::vec3> remembered_place(const common::GameEvent& event) {
    namespace ev = common::event;
    if (const auto* e = std::get_if<ev::Crash>(&event)) return e->at;
    if (const auto* e = std::get_if<ev::Flip>(&event)) return e->at;
    if (const auto* e = std::get_if<ev::Exploded>(&event)) return e->at;
    if (const auto* e = std::get_if<ev::TotalLoss>(&event)) return e->at;
    if (const auto* e = std::get_if<ev::MeteorLanded>(&event)) return e->at;
    if (const auto* e = std::get_if<ev::ForestFire>(&event)) return e->at;
    return std::nullopt;
}

struct Car {
    glm::vec3 at{0.0f};
    glm::vec3 velocity{0.0f};
    float speed = 0.0f;
    glm::vec2 heading{0.0f};
    float look_reach = 16.0f;
};

}  // namespace

std::uint32_t clock_seconds(double elapsed) {
    if (!(elapsed > 0.0)) return 0;
    if (elapsed >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(elapsed);
}

bool attentive(eng::Entity person) { return juice::unit_hash(low_bits(person) ^ 0x5EEu) < 0.75f; }

std::optional<std::size_t> nearest_incident(const std::vector<Incident>& incidents, glm::vec3 at) {
    std::optional<std::size_t> best;
    float best_d = kIncidentReach;
    for (std::size_t i = 0; i < incidents.size(); ++i) {
        const float d = glm::distance(incidents[i].at, at);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

glm::vec2 dodge_target(glm::vec3 at, glm::vec3 car, glm::vec3 velocity, glm::vec2 heading) {
    // Stay on the side of the car's path the pedestrian already stands on.
    const float side = (at.z - car.z) * velocity.x - (at.x - car.x) * velocity.z;
    const float k = side >= 0.0f ? 1.0f : -1.0f;
    return {at.x - kDodgeStep * k * heading.y, at.z + kDodgeStep * k * heading.x};
}

void update_bystanders(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                       eng::MessageReader<common::GameEvent> events,
                       std::optional<eng::Res<chatter::ChatterState>> chatter, Bystander people,
                       eng::Query<const eng::GlobalTransform&> places, PlayerCar cars,
                       eng::MessageWriter<npc::Say> says, eng::MessageWriter<feed::Post> posts,
                       eng::Local<Bystanders> memory) {
    Bystanders& m = *memory;
    const float dt = time->delta_secs();

    for (Incident& i : m.incidents) i.left -= dt;
    std::erase_if(m.incidents, [](const Incident& i) { return !(i.left > 0.0f); });

    std::optional<glm::vec3> honk;
    for (const common::GameEvent& event : events.read()) {
        if (const auto* h = std::get_if<common::event::Honk>(&event)) {
            if (h->by_player) honk = h->at;
        } else if (const std::optional<glm::vec3> at = remembered_place(event)) {
            if (m.incidents.size() < kMaxIncidents) m.incidents.push_back(Incident{*at, kIncidentSeconds});
        }
    }

    m.honk_cooldown -= dt;
    if (honk && m.honk_cooldown <= 0.0f) {
        m.honk_cooldown = kHonkCooldown;
        m.honked.clear();
        people.each([&](eng::Entity e, const characters::Character&, const eng::GlobalTransform& at,
                        const npc::Pedestrian* ped, const npc::PedNav*, const police::Officer* officer) {
            if (!ped || officer) return;
            const float d = glm::distance(at.translation(), *honk);
            if (d < kHonkReach) m.honked.emplace_back(d, e);
        });
        std::stable_sort(m.honked.begin(), m.honked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < m.honked.size() && i < 2; ++i) {
            auto found = people.get(m.honked[i].second);
            if (!found) continue;
            characters::Character& c = std::get<1>(*found);
            c.arms_forward = std::max(c.arms_forward, 0.5f);  // the startle
            c.look_at = *honk + glm::vec3(0.0f, 1.0f, 0.0f);
            c.squash = std::max(c.squash, 0.35f);
            says.write(line(m.honked[i].second, chatter::Topic::HonkedAt));
        }
    }

    m.film_cooldown -= dt;
    m.scan_timer -= dt;
    if (m.scan_timer > 0.0f) return;
    m.scan_timer = kScanEvery;

    std::optional<glm::vec3> head;
    if (player->body)
        if (const eng::GlobalTransform* at = places.get(*player->body))
            head = at->translation() + glm::vec3(0.0f, 0.7f, 0.0f);
    std::optional<Car> car;
    if (player->vehicle)
        if (auto found = cars.get(*player->vehicle)) {
            const auto& [vehicle, velocity, at] = *found;
            Car c;
            c.at = at.translation();
            c.velocity = velocity.value;
            c.speed = glm::length(velocity.value);
            c.heading = unit_or_zero({velocity.value.x, velocity.value.z});
            c.look_reach = vehicle.siren_on || c.speed > 15.0f ? 35.0f : 16.0f;
            car = c;
        }
    const std::uint32_t t = clock_seconds(time->elapsed_secs_f64());
    const float r = juice::unit_hash(t);
    const std::vector<chatter::Utterance>* talk = chatter ? &(*chatter)->utterances : nullptr;

    people.each([&](eng::Entity e, characters::Character& c, const eng::GlobalTransform& where, npc::Pedestrian* ped,
                    npc::PedNav* nav, const police::Officer* officer) {
        const glm::vec3 p = where.translation();
        const std::uint32_t id = low_bits(e);
        const bool keen = attentive(e);
        std::optional<glm::vec3> look;
        if (const std::optional<std::size_t> near = nearest_incident(m.incidents, p)) {
            const glm::vec3 place = m.incidents[*near].at;
            look = place + glm::vec3(0.0f, 1.0f, 0.0f);
            // The answer holds for nine seconds at a time.
            if (keen && glm::distance(place, p) < kFilmReach && juice::unit_hash((t / 9u) ^ id) < kFilmChance) {
                c.wave = std::max(c.wave, 1.5f);
                if (m.film_cooldown <= 0.0f) {
                    m.film_cooldown = kFilmCooldown;
                    says.write(line(e, chatter::Topic::Filming));
                    if (r < 0.5f) posts.write(feed::Post{std::string(kFilmPost)});
                }
            }
        } else if (keen) {
            if (head && glm::distance(*head, p) < kPlayerLookReach) {
                look = *head;
            } else {
                if (talk)
                    for (auto u = talk->rbegin(); u != talk->rend(); ++u)
                        if (u->speaker != e && glm::distance(u->at, p) < kTalkLookReach) {
                            look = u->at + glm::vec3(0.0f, 0.6f, 0.0f);
                            break;
                        }
                if (!look && car && glm::distance(car->at, p) < car->look_reach)
                    look = car->at + glm::vec3(0.0f, 1.0f, 0.0f);
            }
        }
        c.look_at = look;

        if (!car || !ped || officer) return;
        const glm::vec2 rel{p.x - car->at.x, p.z - car->at.z};
        const float d = glm::length(rel);
        if (!(d < kDodgeReach) || !(car->speed > kDodgeSpeed)) return;
        if (!(glm::dot(unit_or_zero(rel), car->heading) > kDodgeAhead)) return;
        if ((nav && nav->chat_timer > 0.0f) || ped->dodge_timer > 0.0f) return;
        ped->target = dodge_target(p, car->at, car->velocity, car->heading);
        // Running aside as from any car, not standing in its path.
        ped->dodge_timer = 1.6f;
        c.arms_forward = std::max(c.arms_forward, 1.0f);
        if (juice::unit_hash(t ^ id) < 0.5f) says.write(line(e, chatter::Topic::Dodge));
    });
}

void AwarePlugin::build(eng::App& app) const {
    app.add_systems(eng::Update, eng::systems<update_bystanders>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace aware
