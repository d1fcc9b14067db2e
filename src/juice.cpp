#include "juice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "common.h"
#include "economy.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/hud.h"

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
constexpr float kTilt = -0.12217305f;  // −7 degrees

void show_stamps(eng::MessageReader<Stamp> stamps, eng::Res<eng::RealTime> time,
                 std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<StampQueue> queue,
                 eng::Query<eng::Entity, StampUi&, ui::UiTransform&> shown,
                 std::optional<eng::MessageWriter<common::Shake>> shakes, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::Commands commands) {
    for (const Stamp& s : stamps.read()) take_in(*queue, s);

    const float dt = std::min(time->delta_secs(), kMaxStep);
    bool on_screen = false;
    shown.each([&](eng::Entity e, StampUi& stamp, ui::UiTransform& transform) {
        on_screen = true;
        stamp.age += dt;
        transform.scale = glm::vec2(stamp_scale(stamp.age));
        if (stamp.age >= kSlamEnd && !stamp.thumped) {
            stamp.thumped = true;
            if (shakes) shakes->write(common::Shake{kThumpShake});
            sounds.write(common::PlaySfx{std::nullopt, 0.8f, 0.8f, kThumpSound});
        }
        if (stamp.age > kGone) commands.entity(e).despawn();
    });

    // A menu holds the queue back; the stamp already on screen finishes its run.
    if (on_screen || (focus && (*focus)->ui_open) || queue.read().pending.empty()) return;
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
                   hidden, ui::GlobalZIndex{kCoinLayer}, ui::Pickable::ignore())
            .id();
    commands.spawn(ui::Node{}, ui::Text{"$"}, ui::TextFont{nullptr, 13.0f}, ui::TextColor{{0.45f, 0.25f, 0.0f, 1.0f}},
                   ui::Pickable::ignore(), eng::ChildOf{e});
}

void spawn_coins(eng::Res<eng::RealTime> time, std::optional<eng::MessageReader<economy::Earn>> earnings,
                 std::optional<eng::Res<economy::Stats>> stats,
                 eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
                 eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&,
                            eng::With<common::MainCamera>>
                     cameras,
                 eng::Query<eng::Entity, eng::With<Coin>> coins, eng::ResMut<CoinsInFlight> flying,
                 eng::Local<CoinSpawning> memory, eng::Commands commands) {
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
        spawn_coin(commands, coin);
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
               eng::ResMut<CoinsInFlight> flying, eng::Local<CoinStreak> streak,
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
        ui::Node& placed = node.write();
        placed.left = ui::Val::px(p.x - kCoinRadius);
        placed.top = ui::Val::px(p.y - kCoinRadius);
        tf.scale = glm::vec2(std::max(coin_scale(q), 0.001f));
        tf.rotation = 0.6f * std::sin(1.6f * q);
        if (coin.t < 1.0f) return;
        commands.entity(e).despawn();
        flying->dollars = std::max<std::int64_t>(flying->dollars - coin.value, 0);
        streak->count += 1u;
        streak->timer = kStreakGap;
        sounds.write(common::PlaySfx{std::nullopt, 0.3f, coin_pitch(streak->count), kCoinSound});
    });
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
        commands.spawn(StampUi{}, band, slam, ui::GlobalZIndex{kStampLayer}, ui::Pickable::ignore()).id();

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
        .init_resource<StampQueue>()
        .add_message<Stamp>()
        .add_systems(eng::Update, eng::systems<spawn_coins, fly_coins>().chain().run_if(
                                      eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<show_stamps>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace juice
