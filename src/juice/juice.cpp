#include "juice/juice.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>
#include <variant>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "settings/settings.h"
#include "vehicles/vehicle.h"
#include "worldgen/worldgen.h"

namespace juice {
namespace {

namespace ui = eng::ui;

constexpr float kMaxStep = 0.05f;  // a long frame moves a stamp on by no more than this
constexpr float kSlamEnd = 0.14f;  // the stamp lands (and thumps) here
constexpr float kWobbleEnd = 1.5f;
constexpr float kGone = 1.75f;
constexpr float kStartScale = 2.8f;
constexpr float kThumpShake = 0.22f;
constexpr common::Sfx kThumpSound = common::Sfx::Thud;
constexpr int kStampLayer = 55;
constexpr float kHiddenScale = 0.001f;
constexpr float kTilt = -0.12217305f;  // −7 degrees

void show_stamps(eng::MessageReader<Stamp> stamps, eng::Res<eng::RealTime> time,
                 std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<hud::HudState>> hud,
                 eng::ResMut<StampQueue> queue, eng::Query<eng::Entity, StampUi&, ui::UiTransform&> shown,
                 std::optional<eng::MessageWriter<common::Shake>> shakes, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::Commands commands) {
    for (const Stamp& s : stamps.read()) take_in(*queue, s);

    // The big map fills the screen: a stamp runs on under it unseen, as under a menu page.
    const bool map_open = hud && (*hud)->map_open;
    const float dt = std::min(time->delta_secs(), kMaxStep);
    bool on_screen = false;
    shown.each([&](eng::Entity e, StampUi& stamp, ui::UiTransform& transform) {
        on_screen = true;
        stamp.age += dt;
        transform.scale = glm::vec2(map_open ? kHiddenScale : stamp_scale(stamp.age));
        if (stamp.age >= kSlamEnd && !stamp.thumped) {
            stamp.thumped = true;
            if (shakes) shakes->write(common::Shake{kThumpShake});
            sounds.write(common::PlaySfx{std::nullopt, 0.8f, 0.8f, kThumpSound});
        }
        if (stamp.age > kGone) commands.entity(e).despawn();
    });

    // A menu or the map holds the queue back; the stamp already on screen finishes its run.
    if (on_screen || (focus && (*focus)->ui_open) || map_open || queue.read().pending.empty()) return;
    const Stamp next = std::move(queue->pending.front());
    queue->pending.pop_front();
    build_stamp_card(commands, next);
}


// ---- coins in flight ----

constexpr float kCoinQuiet = 3.0f;          // no coins in the first seconds of play
constexpr std::int64_t kBiggestGain = 1'000'000;
constexpr std::size_t kMostCoins = 50;      // a burst waits while more than this fly
constexpr float kCoinRadius = 11.0f;        // px
constexpr float kCoinStagger = 0.05f;       // seconds between a burst's coins
constexpr float kStreakGap = 0.7f;          // a pause this long starts the chime low again
constexpr std::uint32_t kLongestStreak = 24;
constexpr glm::vec2 kNoPanelTarget{42.0f, 40.0f};
constexpr int kCoinLayer = 60;
constexpr common::Sfx kCoinSound = common::Sfx::Coin;

struct CoinSpawning {
    float elapsed = 0.0f;
    std::uint32_t serial = 0;
    std::optional<std::int64_t> last_money;
};

struct CoinStreak {
    std::uint32_t count = 0;
    float timer = 0.0f;
};

// The gain since the last frame, or none when it cannot be told without overflow.
std::optional<std::int64_t> money_gain(std::int64_t now, std::int64_t before) {
    std::int64_t gain = 0;
    if (__builtin_sub_overflow(now, before, &gain)) return std::nullopt;
    return gain;
}

// Where the burst starts: the last earning's place on screen, else below the middle.
glm::vec2 coin_origin(std::optional<glm::vec3> place, glm::vec2 window, float scale_factor,
                      eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&,
                                 eng::With<common::MainCamera>>& cameras) {
    const glm::vec2 fallback(0.5f * window.x, 0.6f * window.y);
    if (!place || cameras.count() != 1) return fallback;
    std::optional<glm::vec2> seen;
    cameras.each([&](const eng::Camera& cam, const eng::GlobalTransform& tf, const eng::Perspective& lens) {
        seen = eng::world_to_viewport(cam, tf, lens, *place);
    });
    if (!seen) return fallback;
    const glm::vec2 p = *seen / scale_factor;
    if (!(p.x > 0.0f && p.x < window.x && p.y > 0.0f && p.y < window.y)) return fallback;
    return p;
}

// Coins that landed, hidden and waiting to fly again: a burst takes them before it spawns any,
// so a stream of coins costs no nodes, texts or table moves frame after frame.
struct RestingCoins {
    std::vector<eng::Entity> coins;
    // Room for a big payout's coins from the start.
    RestingCoins() { coins.reserve(128); }
};
using RestingNodes = eng::Query<eng::Mut<ui::Node>, ui::UiTransform&, eng::Without<Coin>>;

void spawn_coin(eng::Commands& commands, const Coin& coin) {
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.left = ui::Val::px(coin.start.x - kCoinRadius);
    node.top = ui::Val::px(coin.start.y - kCoinRadius);
    node.width = node.height = ui::Val::px(2.0f * kCoinRadius);
    node.align_items = ui::AlignItems::Center;
    node.justify_content = ui::JustifyContent::Center;
    node.border = ui::UiRect::all(ui::Val::px(2.0f));
    ui::BackgroundGradient face{{ui::LinearGradient{
        std::numbers::pi_v<float>,
        {ui::ColorStop{{1.0f, 0.93f, 0.45f, 1.0f}, ui::Val::percent(0.0f), 0.5f},
         ui::ColorStop{{0.95f, 0.66f, 0.10f, 1.0f}, ui::Val::percent(100.0f), 0.5f}}}}};
    ui::ShadowStyle shadow;
    shadow.color = {0.3f, 0.15f, 0.0f, 0.45f};
    shadow.y_offset = ui::Val::px(2.0f);
    shadow.blur_radius = ui::Val::px(4.0f);
    ui::UiTransform hidden;
    hidden.scale = glm::vec2(0.001f);
    const eng::Entity e =
        commands
            .spawn(coin, node, std::move(face), ui::BorderColor::all({1.0f, 0.97f, 0.75f, 1.0f}),
                   ui::BorderRadius::all(ui::Val::px(std::numeric_limits<float>::max())), ui::BoxShadow{{shadow}},
                   hidden, ui::GlobalZIndex{kCoinLayer}, ui::Pickable::ignore(), common::HudPiece{})
            .id();
    commands.spawn(ui::Node{}, ui::Text{"$"}, ui::TextFont{nullptr, 13.0f}, ui::TextColor{{0.45f, 0.25f, 0.0f, 1.0f}},
                   ui::Pickable::ignore(), eng::ChildOf{e});
}

// A resting coin put where `coin` starts, shown again and flying; a new one when none rests.
void launch_coin(eng::Commands& commands, const Coin& coin, RestingCoins& resting, RestingNodes& rested) {
    while (!resting.coins.empty()) {
        const eng::Entity e = resting.coins.back();
        resting.coins.pop_back();
        auto found = rested.get(e);
        if (!found) continue;  // gone with the HUD
        auto [node, tf] = *found;
        ui::Node& n = node.write();
        n.left = ui::Val::px(coin.start.x - kCoinRadius);
        n.top = ui::Val::px(coin.start.y - kCoinRadius);
        n.display = ui::Display::Flex;
        tf = ui::UiTransform{};
        tf.scale = glm::vec2(0.001f);
        commands.entity(e).insert(coin);
        return;
    }
    spawn_coin(commands, coin);
}

void spawn_coins(eng::Res<eng::RealTime> time, std::optional<eng::MessageReader<economy::Earn>> earnings,
                 std::optional<eng::Res<economy::Stats>> stats,
                 eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
                 eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&,
                            eng::With<common::MainCamera>>
                     cameras,
                 eng::Query<eng::Entity, eng::With<Coin>> coins, eng::ResMut<CoinsInFlight> flying,
                 eng::ResMut<RestingCoins> resting, RestingNodes rested, eng::Local<CoinSpawning> memory,
                 eng::Commands commands) {
    CoinSpawning& mem = *memory;
    mem.elapsed += time->delta_secs();
    std::optional<glm::vec3> place;
    if (earnings)
        for (const economy::Earn& e : earnings->read())
            if (e.at) place = e.at;
    if (!stats) return;

    const std::int64_t money = (*stats)->money;
    const std::optional<std::int64_t> before = std::exchange(mem.last_money, money);
    if (!before || mem.elapsed < kCoinQuiet) return;
    const std::optional<std::int64_t> gain = money_gain(money, *before);
    if (!gain || *gain < 1 || *gain > kBiggestGain) return;
    if (coins.count() > kMostCoins) return;
    if (windows.count() != 1) return;
    glm::vec2 window(0.0f);
    float factor = 1.0f;
    windows.each([&](const eng::Window& w) {
        factor = w.scale_factor > 0.0f ? w.scale_factor : 1.0f;
        window = glm::vec2(w.physical_size) / factor;
    });
    const glm::vec2 origin = coin_origin(place, window, factor, cameras);

    flying->dollars += *gain;
    const CoinSplit split = split_coins(*gain);
    for (std::int64_t i = 0; i < split.count; ++i) {
        mem.serial += 1u;
        const auto r = [&](std::uint32_t k) { return coin_random(mem.serial, k); };
        Coin coin;
        coin.start = origin + glm::vec2(80.0f * r(1) - 40.0f, 60.0f * r(2) - 30.0f);
        coin.control = glm::vec2(0.5f * coin.start.x + 30.0f + (240.0f * r(3) - 120.0f),
                                 0.5f * coin.start.y + 20.0f - (140.0f * r(4) + 60.0f));
        coin.value = i == 0 ? split.first : split.each;
        coin.delay = kCoinStagger * float(i);
        coin.duration = 0.55f + 0.25f * r(5);
        launch_coin(commands, coin, *resting, rested);
    }
}

// The point the coins land on: just inside the money panel's left edge, at its middle.
glm::vec2 coin_target(
    eng::Query<const ui::ComputedNode&, const ui::UiGlobalTransform&, eng::With<hud::MoneyPanel>>& panels) {
    auto it = panels.begin();
    if (it == panels.end()) return kNoPanelTarget;
    const auto [node, tf] = *it;
    const glm::vec2 centre = tf.transform_point(glm::vec2(0.0f));
    const float k = node.inverse_scale;
    return {(centre.x - node.size().x / 2.0f) * k + 26.0f, centre.y * k};
}

float coin_scale(float q) {
    if (q < 0.18f) {
        const float k = q / 0.18f - 1.0f;
        return 1.3f * (1.0f + 1.9f * k * k + 2.9f * k * k * k);
    }
    return 1.3f - 0.55f * (q - 0.18f) / 0.82f;
}

void fly_coins(eng::Res<eng::RealTime> time,
               eng::Query<eng::Entity, Coin&, eng::Mut<ui::Node>, ui::UiTransform&> coins,
               eng::Query<const ui::ComputedNode&, const ui::UiGlobalTransform&, eng::With<hud::MoneyPanel>> panels,
               eng::ResMut<CoinsInFlight> flying, eng::ResMut<RestingCoins> resting, eng::Local<CoinStreak> streak,
               eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands) {
    if (coins.empty()) {
        // Nothing left in the air may hold the counter back.
        if (flying.read().dollars != 0) flying->dollars = 0;
        return;
    }
    const float dt = std::min(time->delta_secs(), kMaxStep);
    const glm::vec2 target = coin_target(panels);
    streak->timer -= dt;
    if (streak->timer <= 0.0f) streak->count = 0;

    coins.each([&](eng::Entity e, Coin& coin, eng::Mut<ui::Node> node, ui::UiTransform& tf) {
        if (coin.delay > 0.0f) {
            coin.delay -= dt;
            return;
        }
        coin.t += dt / coin.duration;
        const float q = std::min(coin.t, 1.0f);
        const float u = q * q;
        const glm::vec2 p =
            (1.0f - u) * (1.0f - u) * coin.start + 2.0f * u * (1.0f - u) * coin.control + u * u * target;
        // Moved by its transform from where it was laid out: the flight lays nothing out again.
        tf.x = ui::Val::px(p.x - coin.start.x);
        tf.y = ui::Val::px(p.y - coin.start.y);
        tf.scale = glm::vec2(std::max(coin_scale(q), 0.001f));
        tf.rotation = 0.6f * std::sin(1.6f * q);
        if (coin.t < 1.0f) return;
        node.write().display = ui::Display::None;
        commands.entity(e).remove<Coin>();
        resting->coins.push_back(e);
        flying->dollars = std::max<std::int64_t>(flying->dollars - coin.value, 0);
        streak->count += 1u;
        streak->timer = kStreakGap;
        sounds.write(common::PlaySfx{std::nullopt, 0.3f, coin_pitch(streak->count), kCoinSound});
    });
}

// The unit hash's 24 bits, before they are scaled into [0, 1).
std::uint32_t hash24(std::uint32_t n) {
    std::uint32_t v = n ^ (n >> 16);
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return (v >> 8) ^ (v >> 24);
}

constexpr float kTwoTo24 = 16777216.0f;

// ---- hit-stop and slow motion ----

constexpr float kTimeFxMaxStep = 0.1f;
constexpr float kHitstopSpeed = 0.04f;
constexpr float kBlastHitstop = 0.09f;
constexpr float kSlowmoSpeed = 0.45f;
constexpr float kSlowmoBudget = 1.6f;
constexpr float kSlowmoHeight = 5.0f;  // metres above the ground (or the sea)
constexpr float kSlowmoAirTime = 0.6f;

using DrivenVehicles = eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle&>;

// The clock speed slow motion aims for this frame; uses up or refills the jump's budget.
float slowmo_target(TimeFx& fx, float dt, const player::PlayerState* player, DrivenVehicles& vehicles,
                    const worldgen::IslandLayout* layout) {
    if (!player || !player->vehicle) return 1.0f;
    auto found = vehicles.get(*player->vehicle);
    if (!found) return 1.0f;
    const auto& [place, vehicle] = *found;
    const glm::vec3 at = place.translation();
    const float ground = std::max(layout ? worldgen::height_at(*layout, at.x, at.z) : 0.0f, 0.0f);
    float target = 1.0f;
    // Aircraft fly on purpose: they get no slow motion.
    if (vehicle.handling.wing_area <= 0.0f && at.y - ground > kSlowmoHeight && vehicle.airtime > kSlowmoAirTime &&
        fx.slowmo > 0.0f) {
        fx.slowmo -= dt;
        target = kSlowmoSpeed;
    }
    if (vehicle.airtime == 0.0f) fx.slowmo = kSlowmoBudget;
    return target;
}

void time_effects(eng::MessageReader<common::GameEvent> events, eng::Res<eng::RealTime> real,
                  std::optional<eng::Res<player::PlayerState>> player, DrivenVehicles vehicles,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<settings::Settings>> settings, eng::ResMut<TimeFx> time_fx,
                  eng::ResMut<eng::VirtualTime> clock) {
    TimeFx& fx = *time_fx;
    for (const common::GameEvent& e : events.read()) {
        if (const auto* crash = std::get_if<common::event::Crash>(&e))
            fx.hitstop = std::max(fx.hitstop, crash_hitstop(crash->speed_kmh));
        else if (std::holds_alternative<common::event::Exploded>(e) || std::holds_alternative<common::event::TotalLoss>(e))
            fx.hitstop = std::max(fx.hitstop, kBlastHitstop);
    }
    const float dt = std::min(real->delta_secs(), kTimeFxMaxStep);
    fx.hitstop = std::max(fx.hitstop - dt, 0.0f);
    const float target = slowmo_target(fx, dt, player ? &**player : nullptr, vehicles, layout ? &**layout : nullptr);
    fx.speed += std::min(7.0f * dt, 1.0f) * (target - fx.speed);
    if (settings && (*settings)->reduced_motion) {
        fx.hitstop = 0.0f;
        fx.speed = 1.0f;
    }
    const double wanted = fx.hitstop > 0.0f ? kHitstopSpeed : fx.speed;
    // Left alone when it is already there, so the clock is not marked changed every frame.
    if (std::abs(clock.read().relative_speed - wanted) > 0.001) clock->set_relative_speed(wanted);
}

// ---- vignette and speed lines ----

constexpr int kVignetteLayer = -900;
constexpr int kSpeedLineLayer = -890;
constexpr std::uint32_t kSpeedLineCount = 40;
constexpr float kLineWidth = 3.0f;
constexpr float kFrozen = 0.01f;  // below this intensity the streaks stand still, unseen
constexpr glm::vec4 kClear{0.0f};

ui::Node full_screen() {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.width = ui::Val::percent(100.0f);
    n.height = ui::Val::percent(100.0f);
    return n;
}

void spawn_overlays(eng::Commands commands) {
    ui::RadialGradient shade;
    shade.stops = {{kClear, ui::Val::percent(58.0f), 0.5f},
                   {glm::vec4(0.03f, 0.0f, 0.08f, 0.34f), ui::Val::percent(100.0f), 0.5f}};
    commands.spawn(eng::Name{"Vignette"}, Vignette{}, full_screen(), ui::BackgroundGradient{{}, {shade}},
                   ui::GlobalZIndex{kVignetteLayer}, ui::Pickable::ignore());

    const eng::Entity root = commands
                                 .spawn(eng::Name{"SpeedLines"}, SpeedLines{}, full_screen(),
                                        ui::GlobalZIndex{kSpeedLineLayer}, ui::Pickable::ignore())
                                 .id();
    for (std::uint32_t i = 0; i < kSpeedLineCount; ++i) {
        ui::Node bar;
        bar.position_type = ui::PositionType::Absolute;
        bar.width = ui::Val::px(kLineWidth);
        bar.height = ui::Val::px(60.0f);
        const float x = unit_hash(3u + 7717u * i);
        commands.spawn(bar, ui::BorderRadius::all(ui::Val::px(std::numeric_limits<float>::max())),
                       ui::BackgroundColor{kClear}, ui::UiTransform{},
                       SpeedLine{2.0f * std::numbers::pi_v<float> * x, x, 60.0f}, ui::Pickable::ignore(),
                       eng::ChildOf{root});
    }
}

// A software renderer pays for each of the vignette's pixels, a sixth of a FAST frame there:
// a level fitted to it goes without.
void fit_vignette(std::optional<eng::Res<settings::GraphicsFit>> fit,
                  eng::Query<eng::Mut<ui::Node>, eng::With<Vignette>> vignettes) {
    const ui::Display wanted = fit && (*fit)->software ? ui::Display::None : ui::Display::Flex;
    vignettes.each([&](eng::Mut<ui::Node> node) {
        if (node->display != wanted) node.write().display = wanted;
    });
}

struct SpeedLineState {
    float intensity = 0.0f;
    std::uint32_t reborn = 0;
};

void animate_speed_lines(eng::Local<SpeedLineState> state, eng::Res<eng::RealTime> real,
                         eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
                         std::optional<eng::Res<ui::UiScale>> ui_scale,
                         std::optional<eng::Res<player::PlayerState>> player,
                         eng::Query<const eng::LinearVelocity&> velocities, eng::Res<JuiceDebug> debug,
                         std::optional<eng::Res<common::UiFocus>> focus,
                         std::optional<eng::Res<settings::Settings>> settings,
                         eng::Query<SpeedLine&, eng::Mut<ui::Node>, eng::Mut<ui::UiTransform>,
                                    eng::Mut<ui::BackgroundColor>>
                             lines) {
    const auto window = windows.single();
    if (!window) return;
    const float dt = std::min(real->delta_secs(), kMaxStep);
    float kmh = 0.0f;
    if (debug->speed_kmh) {
        kmh = *debug->speed_kmh;
    } else if (player && (*player)->vehicle) {
        if (const eng::LinearVelocity* v = velocities.get(*(*player)->vehicle)) kmh = glm::length(v->value) * 3.6f;
    }
    const bool off = (focus && (*focus)->ui_open) || (settings && (*settings)->reduced_motion);
    const float target = off ? 0.0f : speed_line_target(kmh);
    SpeedLineState& s = *state;
    s.intensity += std::min(4.0f * dt, 1.0f) * (target - s.intensity);

    // The UI scale multiplies every pixel length, so the window's middle is found in the
    // UI's own pixels.
    const float factor = window->scale_factor > 0.0f ? window->scale_factor : 1.0f;
    const float zoom = ui_scale && (*ui_scale)->value > 0.0f ? (*ui_scale)->value : 1.0f;
    const glm::vec2 half = glm::vec2(window->physical_size) / factor / zoom * 0.5f;
    const float reach = glm::length(half);
    const float intensity = s.intensity;
    for (auto [line, node, transform, colour] : lines) {
        if (intensity < kFrozen) {
            if (colour->color != kClear) colour.write().color = kClear;
            continue;
        }
        line.progress += (1.6f * intensity + 0.9f) * dt;
        if (line.progress > 1.0f) line = reborn_line(++s.reborn);
        const float shown = line.length * (intensity + 0.5f);
        const float r = (0.6f * line.progress + 0.42f) * reach;
        ui::Node& n = node.write();
        n.left = ui::Val::px(std::cos(line.angle) * r + half.x - 0.5f * kLineWidth);
        n.top = ui::Val::px(std::sin(line.angle) * r + half.y - 0.5f * shown);
        n.height = ui::Val::px(shown);
        transform.write().rotation = line.angle - 0.5f * std::numbers::pi_v<float>;
        const float alpha =
            std::max(1.0f - line.progress, 0.0f) * std::min(4.0f * line.progress, 1.0f) * intensity * 0.4f;
        colour.write().color = glm::vec4(1.0f, 1.0f, 1.0f, alpha);
    }
}

// ---- happening stamps, landing impact and chaos mode ----

constexpr float kRecordMargin = 0.3f;  // a new air-time record beats the old one by more than this
constexpr float kChaosSecs = 20.0f;
constexpr float kChaosCooldown = 300.0f;
constexpr float kTopSpeedCooldown = 20.0f;
constexpr float kWreckReach = 8.0f;  // metres from the player's vehicle
constexpr std::array<const char*, 5> kTaskStamps{"NAILED IT", "TASK DONE", "EMPLOYEE OF THE MONTH", "WOW. USEFUL.",
                                                  "SUSPICIOUSLY COMPETENT"};

// What the happening stamps remember between frames; filled from the save on the first run so
// that old records and tasks do not stamp again.
struct HappeningMemory {
    bool filled = false;
    float best_air = 0.0f;
    float top_speed = 0.0f;
    float top_speed_cooldown = 0.0f;
    std::uint32_t chain = 0;
    std::uint32_t tasks = 0;
};

std::optional<glm::vec3> place_of(eng::Query<const eng::GlobalTransform&>& places, std::optional<eng::Entity> e) {
    if (!e) return std::nullopt;
    if (const eng::GlobalTransform* g = places.get(*e)) return g->translation();
    return std::nullopt;
}

void stamp_event(const common::GameEvent& e, HappeningMemory& memory, std::optional<glm::vec3> player_car,
                 eng::MessageWriter<Stamp>& stamps) {
    const auto put = [&](std::string text, glm::vec4 colour) { stamps.write(Stamp{std::move(text), colour}); };
    if (const auto* jump = std::get_if<common::event::Airtime>(&e)) {
        const float t = jump->secs;
        if (t >= 2.0f && t > memory.best_air + kRecordMargin) put(air_record_text(t), kGold);
        else if (t >= 4.0f) put("LOW ORBIT", kPurple);
        else if (t >= 2.5f) put("BIG AIR", kSkyBlue);
        memory.best_air = std::max(memory.best_air, t);
    } else if (const auto* crash = std::get_if<common::event::Crash>(&e)) {
        if (crash->speed_kmh >= 150.0f) put("SPECTACULAR", kCoral);
        else if (crash->speed_kmh >= 100.0f) put("KA-BLAM!", kCoral);
    } else if (std::holds_alternative<common::event::Flip>(e)) {
        put("SICK FLIP", kMint);
    } else if (const auto* wreck = std::get_if<common::event::TotalLoss>(&e)) {
        if (player_car && glm::distance(wreck->at, *player_car) < kWreckReach) put("TOTAL LOSS", kCoral);
    } else if (const auto* flop = std::get_if<common::event::Flop>(&e)) {
        if (flop->height > 25.0f) put("FLOPTACULAR", kPink);
    }
}

void happening_stamps(eng::Local<HappeningMemory> memory_, eng::MessageReader<common::GameEvent> events,
                      std::optional<eng::Res<economy::Stats>> stats_, std::optional<eng::ResMut<economy::Buffs>> buffs,
                      std::optional<eng::Res<player::PlayerState>> player_,
                      eng::Query<const eng::GlobalTransform&> places, eng::Res<eng::Time> time,
                      eng::MessageWriter<Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!stats_ || !buffs) return;
    const economy::Stats& stats = **stats_;
    HappeningMemory& memory = *memory_;
    if (!memory.filled) {
        memory.filled = true;
        memory.best_air = stats.airtime;
        memory.top_speed = stats.topspeed;
        memory.tasks = stats.tasks;
    }
    memory.top_speed_cooldown -= time->delta_secs();

    const player::PlayerState none;
    const player::PlayerState& player = player_ ? **player_ : none;
    const std::optional<glm::vec3> player_car = place_of(places, player.vehicle ? player.vehicle : player.last_vehicle);
    for (const common::GameEvent& e : events.read()) stamp_event(e, memory, player_car, stamps);

    // Only the tier the chain lands in stamps, however many it climbed this frame.
    const int tier = combo_tier(stats.combo);
    if (tier > combo_tier(memory.chain)) {
        if (tier == 1) {
            stamps.write(Stamp{"ABSURD!", kPink});
        } else if (tier == 2) {
            stamps.write(Stamp{"OUTRAGEOUS!", kPurple});
        } else if ((*buffs)->chaos_cooldown > 0.0f) {
            stamps.write(Stamp{"QUILLMOOR!", kMint});
        } else {
            economy::Buffs& b = **buffs;
            b.double_pay = std::max(b.double_pay, kChaosSecs);
            b.chaos_cooldown = kChaosCooldown;
            stamps.write(Stamp{"CHAOS MODE!!", kMint});
            notices.write(common::Notify{"CHAOS MODE: EVERYTHING PAYS DOUBLE FOR 20 SECONDS", 0});
            if (const std::optional<glm::vec3> p = place_of(places, player.vehicle ? player.vehicle : player.body))
                effects.write(
                    common::SpawnFx{*p + glm::vec3(0.0f, 3.0f, 0.0f), {0.0f, 8.0f, 0.0f}, 120, 1.0f, common::FxKind::Confetti});
            sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.2f, common::Sfx::Fanfare});
        }
    }
    memory.chain = stats.combo;

    const float top = stats.topspeed;
    if (top >= 120.0f && memory.top_speed_cooldown <= 0.0f && top > memory.top_speed + 10.0f) {
        stamps.write(Stamp{top_speed_text(top), kGold});
        memory.top_speed = top;
        memory.top_speed_cooldown = kTopSpeedCooldown;
    }

    if (stats.tasks > memory.tasks) {
        stamps.write(Stamp{kTaskStamps[stats.tasks % kTaskStamps.size()], kMint});
        memory.tasks = stats.tasks;
    }
}

void landing_impact(eng::MessageReader<common::GameEvent> events, eng::MessageWriter<common::SpawnFx> effects,
                    std::optional<eng::MessageWriter<common::Shake>> shakes, eng::MessageWriter<common::PlaySfx> sounds) {
    for (const common::GameEvent& e : events.read()) {
        const auto* jump = std::get_if<common::event::Airtime>(&e);
        if (!jump) continue;
        const LandingFx fx = landing_fx(jump->secs);
        effects.write(common::SpawnFx{jump->at, glm::vec3(0.0f), fx.dust, fx.size, common::FxKind::Dust});
        if (shakes) shakes->write(common::Shake{fx.shake});
        sounds.write(common::PlaySfx{jump->at, fx.volume, 1.0f, common::Sfx::Thud});
    }
}

}  // namespace

CoinSplit split_coins(std::int64_t gain) {
    if (gain < 1) return {};
    const double n = std::clamp(std::sqrt(double(gain)) * 0.5, 1.0, 10.0);
    const auto count = std::int64_t(n);
    return {count, gain / count, gain / count + gain % count};
}

float coin_random(std::uint32_t serial, std::uint32_t k) {
    const std::uint32_t s = 7919u * serial;
    std::uint32_t x = (s ^ (s >> 16)) ^ k;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return float((x >> 8) ^ (x >> 24)) / 16777216.0f;
}

float coin_pitch(std::uint32_t streak) { return 1.0f + 0.035f * float(std::min(streak, kLongestStreak)); }

float unit_hash(std::uint32_t n) { return float(hash24(n)) / kTwoTo24; }

float crash_hitstop(float kmh) {
    if (!(kmh > 90.0f)) return 0.0f;
    return std::min((kmh - 90.0f) / 120.0f, 0.07f) + 0.05f;
}

float speed_line_target(float kmh) {
    // A NaN speed would stay in the eased intensity for good.
    if (std::isnan(kmh)) return 0.0f;
    const float a = std::clamp((kmh - 95.0f) / 105.0f, 0.0f, 1.0f);
    return a * a * (3.0f - 2.0f * a);
}

SpeedLine reborn_line(std::uint32_t counter) {
    const std::uint32_t q = hash24(counter * 0x9E3779B1u);
    const float u = float(q) / kTwoTo24;
    return SpeedLine{2.0f * std::numbers::pi_v<float> * float(q ^ 0x9Eu) / kTwoTo24, 0.15f * u, 40.0f + 90.0f * u};
}

int combo_tier(std::uint32_t chain) {
    if (chain >= 16) return 3;
    if (chain >= 11) return 2;
    if (chain >= 7) return 1;
    return 0;
}

std::string air_record_text(float secs) { return fmt::format("NEW RECORD  {:.1f}s AIR", secs); }

// Whole km/h, as the pause screen and the garage show speeds: a record is read at a glance.
std::string top_speed_text(float kmh) { return fmt::format("TOP SPEED  {:.0f} KM/H", kmh); }

LandingFx landing_fx(float air_secs) {
    const float t = air_secs;
    return LandingFx{eng::saturating_cast<std::uint32_t>(std::min(6.0f * t + 6.0f, 30.0f)),
                     1.0f + std::min(t, 4.0f) / 4.0f, std::min(0.06f * t + 0.12f, 0.45f),
                     std::min(0.15f * t + 0.5f, 1.2f)};
}

bool take_in(StampQueue& queue, const Stamp& stamp) {
    if (queue.pending.size() >= StampQueue::kMax) return false;
    const auto same = [&](const Stamp& q) { return q.text == stamp.text; };
    if (std::any_of(queue.pending.begin(), queue.pending.end(), same)) return false;
    queue.pending.push_back(stamp);
    return true;
}

float stamp_scale(float age) {
    float s = 1.0f;
    if (age < kSlamEnd) {
        const float p = age / kSlamEnd;
        s = kStartScale - 1.8f * p * p;
    } else if (age < kWobbleEnd) {
        const float e = age - kSlamEnd;
        s = 1.0f + 0.07f * std::sin(32.0f * e) * (1.0f - std::min(e / 0.35f, 1.0f));
    } else {
        const float e = std::min((age - kWobbleEnd) * 4.0f, 1.0f);
        s = 1.0f + 1.7f * e * e - 2.7f * e * e * e;
    }
    return std::max(s, 0.001f);
}

eng::Entity build_stamp_card(eng::Commands& commands, const Stamp& stamp) {
    ui::Node band;
    band.position_type = ui::PositionType::Absolute;
    band.left = ui::Val::px(0.0f);
    band.right = ui::Val::px(0.0f);
    band.top = ui::Val::vh(24.0f);
    band.justify_content = ui::JustifyContent::Center;
    ui::UiTransform slam;
    slam.scale = glm::vec2(kStartScale);
    const eng::Entity root =
        commands.spawn(StampUi{}, band, slam, ui::GlobalZIndex{kStampLayer}, ui::Pickable::ignore(), common::HudPiece{})
            .id();

    ui::Node card;
    card.padding = ui::UiRect::axes(ui::Val::px(28.0f), ui::Val::px(8.0f));
    card.border = ui::UiRect::all(ui::Val::px(5.0f));
    ui::ShadowStyle shadow;
    shadow.color = glm::vec4(0.0f, 0.0f, 0.05f, 0.5f);
    shadow.y_offset = ui::Val::px(8.0f);
    shadow.blur_radius = ui::Val::px(18.0f);
    ui::UiTransform tilt;
    tilt.rotation = kTilt;
    const eng::Entity face =
        commands
            .spawn(card, ui::BackgroundColor{stamp.color}, ui::BorderColor::all(glm::vec4(1.0f, 1.0f, 0.97f, 1.0f)),
                   ui::BorderRadius::all(ui::Val::px(16.0f)), ui::BoxShadow{{shadow}}, tilt, ui::Pickable::ignore(),
                   eng::ChildOf{root})
            .id();

    const glm::vec4 ink(glm::vec3(stamp.color) * glm::vec3(0.16f, 0.16f, 0.18f), 1.0f);
    commands.spawn(ui::Node{}, ui::Text{stamp.text}, ui::TextFont{nullptr, 46.0f}, ui::TextColor{ink},
                   ui::Pickable::ignore(), eng::ChildOf{face});
    return root;
}

void JuicePlugin::build(eng::App& app) const {
    app.init_resource<CoinsInFlight>()
        .init_resource<RestingCoins>()
        .init_resource<JuiceDebug>()
        .init_resource<TimeFx>()
        .init_resource<StampQueue>()
        .add_message<Stamp>()
        .add_systems(eng::Startup, eng::systems<spawn_overlays>())
        .add_systems(eng::Update, eng::systems<fit_vignette>())
        .add_systems(eng::Update, eng::systems<spawn_coins, fly_coins>().chain().run_if(
                                      eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<happening_stamps, show_stamps>().chain().run_if(
                                      eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<time_effects, animate_speed_lines, landing_impact>().run_if(
                                      eng::in_state(common::AppState::Playing)));
}

}  // namespace juice
