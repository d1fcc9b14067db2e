// The musicians: put down once, then every frame they play within earshot, keep to their
// spots facing the street, call out to a player nearby, and take a $2 tip with G.
#include "music/music.h"

#include <array>
#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "music/systems.h"
#include "noise/noise.h"

namespace music {
namespace {

constexpr std::uint64_t kLookSalt = 0x9E3779B97F4A5A54ull;
constexpr std::uint8_t kDutch = 3, kCaribbean = 4;
constexpr float kShift = 10.0f;
constexpr float kEarshot = 70.0f;
constexpr float kFade = 3.0f;  // intensity per second
constexpr float kLoopVolume = 0.32f;
constexpr float kHomeSlack = 0.5f;
constexpr float kWalk = 1.4f;
constexpr float kAccel = 12.0f;
constexpr float kChatRange = 16.0f;
constexpr float kBubble = 2.4f;
constexpr float kJarReach = kJarUse.reach;
constexpr std::int64_t kTip = 2;
constexpr std::uint8_t kStatus = 1;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

constexpr std::array<std::string_view, 5> kOrganLines = {
    "EEN CENTJE VOOR DE ORGELMAN?", "THIS WALTZ IS OLDER THAN ME. AND THE ORGAN.",
    "ONE TURN OF THE HANDLE, ONE NOTE. I'M VERY FIT.", "GEZELLIG, HÈ?",
    "REQUESTS? THE ORGAN KNOWS THREE. THIS IS TWO OF THEM."};
constexpr std::array<std::string_view, 3> kOrganThanks = {"DANK U WEL!", "DANKJEWEL! HET ORGEL DANKT U OOK.",
                                                          "TOP! (THAT'S DUTCH FOR THANKS. AND FOR TOP.)"};
constexpr std::array<std::string_view, 5> kPanLines = {"BON BINI!", "DUSHI MUSIC, NO?", "PAN IS LIFE. LIFE IS PAN.",
                                                       "KON TA BAI? GOOD? GOOD.", "TUMBA NEXT WEEK. TODAY, CALYPSO."};
constexpr std::array<std::string_view, 3> kPanThanks = {"MASHA DANKI!", "DANKI, DUSHI!", "AYO, AND COME BACK!"};

glm::quat about_y(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 1.0f, 0.0f)); }

eng::Collider one_part(glm::vec3 at, eng::Collider shape) {
    return eng::Collider::compound({eng::ColliderPart{at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), std::move(shape)}});
}

std::optional<std::size_t> first_town_of(const worldgen::IslandLayout& layout, std::uint8_t culture) {
    for (std::size_t i = 0; i < layout.towns.size(); ++i)
        if (layout.towns[i].culture == culture) return i;
    return std::nullopt;
}

}  // namespace

std::span<const std::string_view> organ_lines() { return kOrganLines; }
std::span<const std::string_view> organ_thanks() { return kOrganThanks; }
std::span<const std::string_view> pan_lines() { return kPanLines; }
std::span<const std::string_view> pan_thanks() { return kPanThanks; }

float street_music_level(float d) {
    const float t = std::clamp((d - 12.0f) / 38.0f, 0.0f, 1.0f);
    return 1.0f - t * t * (3.0f - 2.0f * t);
}

std::size_t line_index(float elapsed, std::uint32_t entity_low_bits, std::size_t n) {
    const auto third = eng::saturating_cast<std::uint32_t>(std::floor(elapsed * 3.0f));
    return n == 0 ? 0 : mix32(third ^ entity_low_bits) % n;
}

void spawn_street_musicians(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                            std::optional<eng::Res<characters::CharacterAssets>> characters_assets,
                            std::optional<eng::Res<props::PropAssets>> prop_assets,
                            eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Local<bool> spawned) {
    if (*spawned || !layout || !characters_assets || !prop_assets) return;
    *spawned = true;
    const worldgen::IslandLayout& l = **layout;
    const props::PropAssets& props = **prop_assets;
    std::uint64_t looks = l.seed ^ kLookSalt;

    struct Place {
        std::size_t town;
        glm::vec3 q, d, r;
        float yaw;
    };
    const auto place = [&](std::uint8_t culture, float shift) -> std::optional<Place> {
        const std::optional<std::size_t> town = first_town_of(l, culture);
        if (!town) return std::nullopt;
        const std::optional<Spot> spot = street_spot_in_town(l, *town, shift);
        if (!spot) return std::nullopt;
        const float yaw = std::atan2(-spot->direction.x, -spot->direction.z);
        return Place{*town, spot->position, spot->direction, about_y(yaw) * glm::vec3(1.0f, 0.0f, 0.0f), yaw};
    };
    const auto instrument = [&](const char* name, const meshgen::MeshBuilder& mesh, const Place& p,
                                eng::Collider collider) {
        return commands
            .spawn(eng::Name{name}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(mesh))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{props.prop_material},
                   eng::Transform{p.q, about_y(p.yaw)}, eng::RigidBody::Static, std::move(collider),
                   eng::CollisionLayers{1, kAllLayers})
            .id();
    };
    const auto musician = [&](std::uint8_t style, glm::vec3 home, const Place& p) {
        characters::Look look = characters::random_look(looks);
        look.hat = style;
        return characters::spawn_character(commands, **characters_assets, home + glm::vec3(0.0f, 1.0f, 0.0f), p.yaw,
                                           look);
    };

    if (const std::optional<Place> p = place(kDutch, kShift)) {
        const eng::Entity organ = instrument("Street organ", build_organ_mesh(), *p,
                                             one_part({0.0f, 1.1f, 0.0f}, eng::Collider::cuboid(1.8f, 2.2f, 0.95f)));
        const glm::vec3 home = p->q + 1.45f * p->r + 0.2f * p->d;
        const eng::Entity grinder = musician(characters::hat::kBaseballCap, home, *p);
        commands.entity(grinder).insert(Musician{kOrganLines, home, home + 4.0f * p->d, 4.0f, 1, 38});
        commands.entity(organ).insert(TipJar{grinder, kOrganThanks, 0.0f}, common::Interactable{}, kJarUse,
                                      common::Hint{"The street organ: G to put something in the cup ($2)"});
        eng::log_info("{}", spot_log_line("a draaiorgel", l.towns[p->town].name, {p->q, p->d}));
    }
    if (const std::optional<Place> p = place(kCaribbean, -kShift)) {
        instrument("Steel pan", build_steel_pan_mesh(), *p,
                   one_part({0.0f, 0.5f, 0.0f}, eng::Collider::cylinder(0.34f, 1.0f)));
        const glm::vec3 home = p->q - 0.75f * p->d;
        const eng::Entity player = musician(characters::hat::kBucket, home, *p);
        commands.entity(player).insert(Musician{kPanLines, home, home + 4.0f * p->d, 5.0f, 2, 39});
        commands.spawn(eng::Name{"Tip tin"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(build_tip_tin_mesh()))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{props.prop_material},
                       eng::Transform{p->q + 0.7f * p->d - 0.6f * p->r}, TipJar{player, kPanThanks, 0.0f},
                       common::Interactable{}, kJarUse, common::Hint{"The steel pan's tip tin: G to tip ($2)"});
        eng::log_info("{}", spot_log_line("a steel pan", l.towns[p->town].name, {p->q, p->d}));
    }
}

void play_street_music(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::Query<const eng::GlobalTransform&> places,
                       eng::Query<eng::Entity, Musician&, characters::Character&, eng::LinearVelocity*,
                                  const eng::GlobalTransform&, const characters::Ragdoll*>
                           musicians,
                       eng::MessageWriter<common::HoldSfx> sounds, eng::MessageWriter<npc::Say> says,
                       eng::ResMut<common::StreetMusic> level) {
    const float dt = time->delta_secs();
    const float elapsed = time->elapsed_secs();
    std::optional<glm::vec3> me;
    if (const std::optional<eng::Entity> e = player->vehicle ? player->vehicle : player->body)
        if (const eng::GlobalTransform* g = places.get(*e)) me = g->translation();
    std::optional<glm::vec3> ear;
    cameras.each([&](const eng::GlobalTransform& g) {
        if (!ear) ear = g.translation();
    });
    if (!ear) ear = me;

    musicians.each([&](eng::Entity e, Musician& m, characters::Character& c, eng::LinearVelocity* velocity,
                       const eng::GlobalTransform& g, const characters::Ragdoll* knocked) {
        const glm::vec3 p = g.translation();
        c.pose = m.pose;
        if (!ear || knocked) {
            c.pose_weight = std::max(c.pose_weight - kFade * dt, 0.0f);
        } else {
            const float d = glm::distance(*ear, p);
            if (d >= kEarshot) {
                c.pose_weight = std::max(c.pose_weight - kFade * dt, 0.0f);
            } else {
                c.pose_weight = std::min(c.pose_weight + kFade * dt, 1.0f);
                sounds.write(common::HoldSfx{e, kLoopVolume, 1.0f, static_cast<common::Sfx>(m.sound)});
                const float loud = street_music_level(d);
                if (!std::isnan(loud)) level->level = std::max(level->level, loud);
            }
        }
        if (!knocked) {
            const glm::vec2 home{m.home.x - p.x, m.home.z - p.z};
            const float away = glm::length(home);
            const glm::vec2 wanted = away > kHomeSlack ? home / away * kWalk : glm::vec2(0.0f);
            if (velocity) {
                glm::vec2 v{velocity->value.x, velocity->value.z};
                const glm::vec2 change = wanted - v;
                const float cl = glm::length(change);
                v += cl > kAccel * dt ? change * (kAccel * dt / cl) : change;
                velocity->value.x = v.x;
                velocity->value.z = v.y;
            }
            const glm::vec2 look{m.look_at.x - p.x, m.look_at.z - p.z};
            const float ll = glm::length(look);
            if (ll > 0.1f) c.target_yaw = std::atan2(-look.x / ll, -look.y / ll);
        }
        m.line_timer -= dt;
        if (m.line_timer <= 0.0f) {
            m.line_timer = static_cast<float>(e.bits() % 5) + 14.0f;
            if (me && glm::distance(*me, p) < kChatRange && !m.lines.empty()) {
                const std::size_t i = line_index(elapsed, static_cast<std::uint32_t>(e.bits()), m.lines.size());
                says.write(npc::Say{std::string(m.lines[i]), e, kBubble});
            }
        }
    });
}

void offer_tip_jar(eng::Res<eng::Time> time, std::optional<eng::Res<common::UiFocus>> focus,
                   eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                   eng::Query<const TipJar&, const eng::GlobalTransform&> jars, common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? places.get(*player->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !player->vehicle) {
        // The first jar in reach is the one tipped, once its cooldown (ticked by the tip this
        // frame) has run out.
        const glm::vec3 me = body->translation();
        const TipJar* jar = nullptr;
        jars.each([&](const TipJar& j, const eng::GlobalTransform& g) {
            if (jar || !(glm::distance(g.translation(), me) < kJarReach)) return;
            jar = &j;
            at = g.translation();
        });
        if (jar && jar->cooldown - time->delta_secs() > 0.0f) at.reset();
    }
    common::offer_use(offered, kJarUse.taker, at);
}

void tip_street_musicians(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                          std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                          eng::Query<const eng::GlobalTransform&> places,
                          eng::Query<TipJar&, const eng::GlobalTransform&> jars, common::UsePlaces uses,
                          eng::ResMut<economy::Stats> stats,
                          eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                          eng::MessageWriter<npc::Say> says, eng::MessageWriter<feed::Post> posts) {
    const float dt = time->delta_secs();
    jars.each([&](TipJar& jar, const eng::GlobalTransform&) { jar.cooldown -= dt; });
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = places.get(*player->body);
    if (!body) return;
    const glm::vec3 me = body->translation();
    TipJar* jar = nullptr;
    glm::vec3 jar_at{0.0f};
    jars.each([&](TipJar& j, const eng::GlobalTransform& g) {
        if (jar || !(glm::distance(g.translation(), me) < kJarReach)) return;
        jar = &j;
        jar_at = g.translation();
    });
    if (!jar || jar->cooldown > 0.0f || !common::nearest_use(uses, kJarUse.taker, me, jar_at)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    jar->cooldown = 1.0f;
    if (stats->money < kTip) {
        notices.write(common::Notify{"NOT EVEN TWO DOLLARS. THEY PLAY ON ANYWAY.", kStatus});
        return;
    }
    stats->money -= kTip;
    stats->tips += 1;
    notices.write(common::Notify{"-$2: FOR THE MUSIC", kStatus});
    sounds.write(common::PlaySfx{me, 1.0f, 1.0f, common::Sfx::Coin});
    const auto whole = eng::saturating_cast<std::uint64_t>(std::floor(time->elapsed_secs()));
    if (!jar->thanks.empty())
        says.write(npc::Say{std::string(jar->thanks[whole % jar->thanks.size()]), jar->speaker, kBubble});
    if (whole % 4 == 0)
        posts.write(feed::Post{"there's music in the street and somebody just tipped. the island's getting cultured"});
}

void MusicPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.add_message<feed::Post>();
    app.add_systems(eng::Update, eng::systems<spawn_street_musicians, play_street_music, tip_street_musicians>()
                                     .in_set(common::UseThings)
                                     .chain()
                                     .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_tip_jar>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace music
