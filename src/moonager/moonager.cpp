#include "moonager/moonager.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "menu_widgets/menu_widgets.h"
#include "player_state/player_state.h"
#include "stunts/stunts.h"
#include "ui_kit/ui_kit.h"
#include "vehicles/vehicle.h"

namespace moonager {

const std::array<std::string_view, kTipCount> kTips{
    "Moo. The rings over the ramps? Fly through them. For science.",
    "Mystery crates drop every few minutes. Follow the golden beam. Moo.",
    "There are 50 gnomes on this island. They know where you live.",
    "Hold Shift in a car. Trust me. I'm a cow.",
    "R on foot makes you fall over. It's scored. Don't ask me why.",
    "The Wardrobe has hats. Have you considered: a bucket?",
    "Your Auto-Miners keep working while you're away. Unlike some of us.",
    "Chain chaos quickly for combos. QUILLMOOR is the top tier.",
    "Press T to skip a task. I won't tell anyone.",
    "Big air slows time down. Physics is a suggestion.",
    "F5 summons a random disaster. You didn't hear it from me.",
    "The Stunt Ramp of Regret is on the map somewhere. Regret is optional.",
    "Moo. That's it. That's the tip.",
    "Every Known Issue is a feature. The developer said so. Twice.",
    "Your paint job follows you into any car. Car theft, but fashionable.",
    "There's a daily challenge. Come back tomorrow for a bigger streak. Moo.",
    "See the yellow C on the map? Human cannon. Step on the mat. Moo-hoo!",
    "WANTED posters mean money. Bonk the culprit. Gently. Or not.",
    "Five sights on this island. The donut is not edible. I checked.",
    "The Ferris wheel lights up at night. Romantic. For a cow.",
    "Press P for a photo. Get my good side. It's all of them.",
    "Ten postcards to collect. The album is in the pause menu. Moo-ve it.",
    "Balloons: slot 9. Three lift anything. Yes, anything. Yes, me too.",
    "Bump a car hard and the driver might come after you. Outlast them. Or out-cow them.",
    "Police stars fade if nobody sees you for a while. Hide behind a barn. I do.",
    "Punch somebody and they might punch back. Two knockdowns and they pay up. Moo.",
    "When they hop, they're about to swing. Step back. Classic cow wisdom.",
    "Cars pull over for sirens. Even yours. Especially yours. Wee-oo.",
    "Knock over a fire hydrant, then stand on it. Trust me. I'm a cow.",
    "Parked cars have alarms. The whole street will hear about it. Moo-oo, moo-oo.",
    "Honk back at a wedding convoy. It's lucky. Crashing into it is... less lucky.",
    "Every town has a job going. Stand on the glowing pad and press G. I'd apply, but I'm a cow.",
    "Members only means hats only. The Wardrobe is your key. Then act dorvel. Dorvel-er.",
    "Houses are for sale. Sleep in one and you skip the night. I sleep standing up. It's a cow thing.",
    "The regulars remember you. Talk to them every day. Punch them never.",
    "Stand at the water's edge, press G, wait for the dip. Fish don't fish themselves. Moo.",
};

namespace {

namespace ui = eng::ui;

constexpr float kRingReach = 140.0f;  // m
constexpr float kSpeedy = 14.0f;      // m/s
constexpr float kCardRise = 160.0f;   // px below its place at the start

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Tips that only make sense in one situation wait for it.
bool fits(std::string_view tip, const Situation& now) {
    if (tip.find("rings over the ramps") != std::string_view::npos) return now.ring_near;
    if (starts_with(tip, "Hold Shift in a car") || starts_with(tip, "Cars pull over")) return now.in_vehicle;
    if (starts_with(tip, "R on foot") || starts_with(tip, "Punch somebody") || starts_with(tip, "When they hop") ||
        starts_with(tip, "Stand at the water"))
        return !now.in_vehicle;
    return true;
}

constexpr bool bit(std::uint64_t mask, int i) { return (mask >> i) & 1u; }

void spawn_cow_face(eng::Commands& commands, eng::Entity card) {
    ui::Node n;
    n.width = ui::Val::px(62.0f);
    n.height = ui::Val::px(58.0f);
    n.border = ui::UiRect::all(ui::Val::px(2.0f));
    n.flex_shrink = 0.0f;
    const eng::Entity face =
        commands
            .spawn(n, ui::BorderRadius::all(ui::Val::px(26.0f)), ui::BorderColor::all({0.12f, 0.12f, 0.16f, 1.0f}),
                   ui::BackgroundColor{{0.97f, 0.97f, 0.95f, 1.0f}},
                   ui::BoxShadow{{ui::ShadowStyle{{0.0f, 0.0f, 0.05f, 0.45f}, ui::Val::px(0.0f), ui::Val::px(3.0f),
                                                  ui::Val::px(0.0f), ui::Val::px(8.0f)}}},
                   CowFace{}, eng::ChildOf{card})
            .id();
    struct Piece {
        float left, top, width, height;
        glm::vec3 colour;
    };
    constexpr Piece kPieces[] = {
        {36, 4, 18, 14, {0.1f, 0.1f, 0.12f}},   {4, 19, 10, 12, {0.1f, 0.1f, 0.12f}},
        {10, 32, 38, 20, {1.0f, 0.68f, 0.72f}}, {19, 39, 6, 6, {0.55f, 0.25f, 0.3f}},
        {33, 39, 6, 6, {0.55f, 0.25f, 0.3f}},
    };
    for (const Piece& p : kPieces) {
        ui::Node b;
        b.position_type = ui::PositionType::Absolute;
        b.left = ui::Val::px(p.left);
        b.top = ui::Val::px(p.top);
        b.width = ui::Val::px(p.width);
        b.height = ui::Val::px(p.height);
        commands.spawn(b, ui::BorderRadius::all(ui::Val::px(std::min(p.width, p.height) / 2.0f)),
                       ui::BackgroundColor{{p.colour, 1.0f}}, eng::ChildOf{face});
    }
    ui::Node eyes;
    eyes.position_type = ui::PositionType::Absolute;
    eyes.left = ui::Val::px(10.0f);
    eyes.top = ui::Val::px(8.0f);
    eyes.column_gap = ui::Val::px(4.0f);
    const eng::Entity box = commands.spawn(eyes, eng::ChildOf{face}).id();
    menu::spawn_icon_tile(commands, box, 17.0f);
}

eng::Entity spawn_card(eng::Commands& commands, std::string_view tip) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::px(16.0f);
    n.bottom = ui::Val::px(236.0f);
    n.align_items = ui::AlignItems::Center;
    n.column_gap = ui::Val::px(8.0f);
    const eng::Entity card =
        commands
            .spawn(n, ui::GlobalZIndex{35}, ui::UiTransform{ui::Val::px(0.0f), ui::Val::px(kCardRise)}, MooCard{},
                   common::HudPiece{})
            .id();
    spawn_cow_face(commands, card);
    ui::Node col;
    col.flex_direction = ui::FlexDirection::Column;
    col.width = ui::Val::px(320.0f);
    col.padding = ui::UiRect{ui::Val::px(12.0f), ui::Val::px(12.0f), ui::Val::px(8.0f), ui::Val::px(8.0f)};
    col.row_gap = ui::Val::px(2.0f);
    // The words stand on the HUD's glass, as the other panels' do.
    const eng::Entity text = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{card}).id(); },
        ui_kit::glass_panel(col, 14.0f, 0));
    commands.spawn(ui::Node{}, ui::Text{"THE MOO-NAGER"}, ui::TextFont{nullptr, 10.0f},
                   ui::TextColor{{1.0f, 0.83f, 0.26f, 1.0f}}, eng::ChildOf{text});
    commands.spawn(ui::Node{}, ui::Text{std::string(tip)}, ui::TextFont{nullptr, 13.0f},
                   ui::TextColor{{0.97f, 0.97f, 1.0f, 1.0f}}, eng::ChildOf{text});
    return card;
}

void run_hints(eng::Res<eng::Time> time, eng::ResMut<Mentor> mentor, std::optional<eng::Res<common::UiFocus>> focus,
               std::optional<eng::Res<economy::Stats>> stats, std::optional<eng::Res<player::PlayerState>> player,
               eng::Query<const vehicles::Vehicle&> vehicles,
               eng::Query<const eng::GlobalTransform&, eng::With<player::Player>> bodies,
               eng::Query<const stunts::StuntRing&, const eng::GlobalTransform&> rings,
               eng::Query<eng::Entity, MooCard&, ui::UiTransform&> cards, eng::MessageWriter<common::PlaySfx> sounds,
               eng::Commands commands) {
    const float dt = std::min(time->delta_secs(), 0.05f);
    bool any_card = false;
    cards.each([&](eng::Entity e, MooCard& card, ui::UiTransform& t) {
        card.age += dt;
        any_card = true;
        if (card.age > kCardSecs) {
            commands.entity(e).despawn();
            return;
        }
        const ui::Val y = ui::Val::px(card_offset(card.age));
        if (t.y != y) t.y = y;
    });
    if ((focus && (*focus)->ui_open) || any_card) return;

    Situation now;
    if (player && (*player)->vehicle) {
        now.in_vehicle = true;
        if (const vehicles::Vehicle* v = vehicles.get(*(*player)->vehicle)) now.speed = v->forward_speed;
    }
    std::uint64_t landed = 0;
    if (stats) {
        const economy::Stats& s = **stats;
        now.combo = s.combo;
        now.gnome_found = s.gnomes != 0;
        now.stunt_landed = s.stunts != 0;
        now.playtime = s.playtime;
        landed = s.stunts;
    }
    glm::vec3 at(0.0f);
    if (const eng::GlobalTransform* g = bodies.single()) at = g->translation();
    rings.each([&](const stunts::StuntRing& r, const eng::GlobalTransform& g) {
        const bool done = r.stunt < 64 && bit(landed, int(r.stunt));
        if (!done && glm::length(g.translation() - at) < kRingReach) now.ring_near = true;
    });
    const std::optional<std::string_view> tip = next_tip(*mentor, dt, now);
    if (!tip) return;
    sounds.write(common::PlaySfx{std::nullopt, 0.6f, 1.25f, common::Sfx::Moo});
    spawn_card(commands, *tip);
}

}  // namespace

std::uint32_t tip_hash(std::uint32_t cards, float playtime) {
    std::uint32_t h = cards * 7919u + eng::saturating_cast<std::uint32_t>(playtime);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

std::size_t tip_index(std::uint32_t h, std::uint32_t k) {
    return static_cast<std::size_t>((std::uint64_t(h) + k) % kTipCount);
}

std::optional<std::string_view> next_tip(Mentor& m, float dt, const Situation& now) {
    m.countdown -= dt;
    if (m.countdown > 0.0f) return std::nullopt;
    if ((now.in_vehicle && std::abs(now.speed) > kSpeedy) || now.combo >= 2) {
        m.countdown = kBusyWait;
        return std::nullopt;
    }
    std::optional<std::string_view> pushed;
    if (!now.gnome_found && !bit(m.shown, kRadarBit) && m.cards > 0) {
        pushed = kRadarTip;
        m.shown |= 1ull << kRadarBit;
    } else if (!bit(m.shown, kRingBit) && !now.stunt_landed && now.ring_near) {
        pushed = kRingTip;
        m.shown |= 1ull << kRingBit;
    }
    const std::uint32_t h = tip_hash(m.cards, now.playtime);
    std::optional<std::size_t> fit;
    for (std::uint32_t k = 0; k < kTipCount; ++k) {
        const std::size_t c = tip_index(h, k);
        if (bit(m.shown, int(c)) || !fits(kTips[c], now)) continue;
        fit = c;
        break;
    }
    std::optional<std::string_view> tip = pushed;
    if (!pushed && fit) {
        m.shown |= 1ull << *fit;
        tip = kTips[*fit];
    }
    if (!tip) {
        m.countdown = kDoneWait;
        return std::nullopt;
    }
    m.countdown = kNextWait;
    m.cards += 1;
    return tip;
}

float card_offset(float age) {
    if (age < 0.5f) {
        const float n = 2.0f * age - 1.0f;
        return (1.0f - (1.0f + 2.9f * n * n * n + 1.9f * n * n)) * kCardRise;
    }
    if (age < 7.0f) return 2.0f * std::sin(2.0f * age);
    const float n = std::min((age - 7.0f) / 0.4f, 1.0f);
    return (2.7f * n * n * n - 1.7f * n * n) * kCardRise;
}

void MoonagerPlugin::build(eng::App& app) const {
    app.init_resource<Mentor>().add_systems(eng::Update, eng::systems<run_hints>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace moonager
