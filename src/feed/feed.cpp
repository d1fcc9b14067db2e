#include "feed/feed.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "common/common.h"
#include "engine/numeric.h"
#include "engine/render.h"

namespace feed {

const std::string_view kAccounts[kAccountCount] = {
    "@dorvel_nancy",   "@definitely_not_a_cow", "@kunuku_kid",     "@stroopwafel_steve",
    "@dushi_dennis",   "@beige_bernard",        "@traffic_tina",   "@mayor_of_dorvel",
    "@island_ingrid",  "@the_real_goat",        "@lagom_lars",     "@yodel_ursula",
    "@pastechi_paula", "@hagelslag_henk",       "@dorvel_news_247", "@concerned_citizen_3",
};

namespace {

namespace ui = eng::ui;
namespace ev = common::event;
using Lines = std::span<const std::string_view>;

constexpr float kCardLife = 13.0f;
constexpr float kSlideSecs = 0.35f;
constexpr float kSlideFrom = 320.0f;
constexpr glm::vec3 kCardInk{0.08f, 0.10f, 0.16f};
constexpr float kCardAlpha = 0.62f;
constexpr std::size_t kCardsKept = 3;
constexpr glm::vec4 kShadowInk{0.0f, 0.0f, 0.05f, 0.55f};

constexpr std::string_view kExploded[] = {"did something just explode again", "BOOM. my windows. again.",
                                          "whoever keeps blowing things up: we see you",
                                          "that's the third explosion today. it's not even lunch"};
constexpr std::string_view kWrecked[] = {"another car turned into modern art", "saw a car fold in half. dorvel day",
                                         "insurance premiums on this island: why"};
constexpr std::string_view kWanted[] = {"police cars everywhere, what did they DO",
                                        "sirens outside. again. i'm staying in",
                                        "someone's in trouble and it's not me for once"};
constexpr std::string_view kChopper[] = {"THERE IS A HELICOPTER OVER MY HOUSE", "they sent the helicopter. for ONE person",
                                         "police chopper overhead, live update: still overhead"};
constexpr std::string_view kBusted[] = {"they caught them! justice! (a small fine)", "BUSTED lol",
                                        "the police got their person. we can all go back to dorvel"};
constexpr std::string_view kGone[] = {"and they're gone. impressive honestly", "police: 0, that person: 1",
                                      "the police are looking for a car that doesn't exist anymore. or does it"};
constexpr std::string_view kGoneHeli[] = {"they got away?? the police had a helicopter",
                                          "and they're gone. impressive honestly", "police: 0, that person: 1"};
constexpr std::string_view kFight[] = {"just watched someone win a fist fight in the street",
                                       "a brawl outside the bakery. the bakery won't comment"};
constexpr std::string_view kStampede[] = {"COWS. SO MANY COWS.", "stampede on the main road, cows 1 traffic 0"};
constexpr std::string_view kFire[] = {"is that smoke? that's a lot of smoke",
                                      "the forest is on fire and the fire dept is on its way. slowly"};
constexpr std::string_view kMeteor[] = {"a METEOR landed. anyway, how's everyone's week",
                                        "space rock in the field. the cows are unbothered"};
constexpr std::string_view kCowFlight[] = {"i just saw a cow FLY", "cow in the sky. repeat, cow in the sky",
                                           "the cows are leaving by air now"};
constexpr std::string_view kSea[] = {"someone drove into the sea. on purpose?", "a car just went for a swim"};
constexpr std::string_view kFireOut[] = {"fire's out! heroes don't wear capes, they wear hi-vis"};
constexpr std::string_view kJam[] = {"traffic is AWFUL today. dorvel awful", "stuck in a jam. again. i live here now",
                                     "gridlock. i've made friends with the car next to me"};
constexpr std::string_view kFlip[] = {"did that car just do a FLIP", "saw a car do a backflip. the driver seemed fine?"};
constexpr std::string_view kRage[] = {"road rage on the high street, just dorvel things",
                                      "someone got chased by a very angry sedan"};

std::uint32_t mix32(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    return h;
}

ui::TextShadow text_shadow() { return ui::TextShadow{{0.0f, 1.5f}, kShadowInk}; }

void build_card_contents(eng::Commands& commands, eng::Entity card, glm::vec4 colour, std::string_view account,
                         const std::string& post) {
    ui::Node dot;
    dot.width = dot.height = ui::Val::px(22.0f);
    commands.spawn(dot, ui::BackgroundColor{colour},
                   ui::BorderRadius::all(ui::Val::px(std::numeric_limits<float>::max())), ui::Pickable::ignore(),
                   eng::ChildOf{card});
    ui::Node column;
    column.flex_direction = ui::FlexDirection::Column;
    column.row_gap = ui::Val::px(1.0f);
    const eng::Entity lines = commands.spawn(column, ui::Pickable::ignore(), eng::ChildOf{card}).id();
    commands.spawn(ui::Node{}, ui::Text{std::string(account)}, ui::TextFont{nullptr, 11.0f}, ui::TextColor{colour},
                   text_shadow(), ui::Pickable::ignore(), eng::ChildOf{lines});
    commands.spawn(ui::Node{}, ui::Text{post}, ui::TextFont{nullptr, 12.0f}, ui::TextColor{{0.97f, 0.97f, 1.0f, 1.0f}},
                   text_shadow(), ui::Pickable::ignore(), eng::ChildOf{lines});
}

void spawn_card(eng::Commands& commands, eng::Entity column, std::uint64_t n, const std::string& text) {
    const std::string_view account = kAccounts[account_for(n, text.size())];
    ui::Node node;
    node.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(7.0f));
    node.column_gap = ui::Val::px(8.0f);
    node.left = ui::Val::px(card_slide(0.0f));
    const eng::Entity card =
        commands
            .spawn(node, FeedCard{}, ui::BackgroundColor{glm::vec4(kCardInk, kCardAlpha)},
                   ui::BorderRadius::all(ui::Val::px(12.0f)), ui::Pickable::ignore(), eng::ChildOf{column})
            .id();
    build_card_contents(commands, card, avatar_colour(account), account, text);
}

}  // namespace

std::size_t account_for(std::uint64_t n, std::size_t text_bytes) {
    return (static_cast<std::uint32_t>(n) * 7u + static_cast<std::uint32_t>(text_bytes)) & 15u;
}

glm::vec4 avatar_colour(std::string_view account) {
    const std::uint32_t second = account.size() > 1 ? static_cast<unsigned char>(account[1]) : 0u;
    const std::uint32_t h = mix32(static_cast<std::uint32_t>(account.size()) * 977u + second);
    const float hue = static_cast<float>((h >> 8) ^ (h >> 24)) * 0x1p-24f * 360.0f;
    return eng::hsl_to_srgb(hue, 0.65f, 0.6f, 1.0f);
}

std::optional<Bystander> bystander_for(const common::GameEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<Bystander> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::Exploded>) return Bystander{1, 40.0f, kExploded};
            else if constexpr (std::is_same_v<E, ev::TotalLoss>) return Bystander{2, 45.0f, kWrecked};
            else if constexpr (std::is_same_v<E, ev::WantedUp>) {
                if (e.level == 1) return Bystander{3, 60.0f, kWanted};
                if (e.level >= 4) return Bystander{4, 60.0f, kChopper};
                return std::nullopt;
            } else if constexpr (std::is_same_v<E, ev::Busted>) return Bystander{5, 40.0f, kBusted};
            else if constexpr (std::is_same_v<E, ev::GotAway>)
                return Bystander{6, 40.0f, e.level <= 3 ? Lines(kGone) : Lines(kGoneHeli)};
            else if constexpr (std::is_same_v<E, ev::FightWon>) return Bystander{7, 60.0f, kFight};
            else if constexpr (std::is_same_v<E, ev::Stampede>) return Bystander{8, 60.0f, kStampede};
            else if constexpr (std::is_same_v<E, ev::ForestFire>) return Bystander{9, 60.0f, kFire};
            else if constexpr (std::is_same_v<E, ev::MeteorLanded>) return Bystander{10, 60.0f, kMeteor};
            else if constexpr (std::is_same_v<E, ev::Launched>) {
                if (e.what == "cow") return Bystander{11, 90.0f, kCowFlight};
                return std::nullopt;
            } else if constexpr (std::is_same_v<E, ev::Splash>) return Bystander{12, 90.0f, kSea};
            else if constexpr (std::is_same_v<E, ev::FireOut>) return Bystander{13, 90.0f, kFireOut};
            else if constexpr (std::is_same_v<E, ev::TrafficJam>) {
                if (e.cars >= 6) return Bystander{14, 120.0f, kJam};
                return std::nullopt;
            } else if constexpr (std::is_same_v<E, ev::Flip>) return Bystander{15, 120.0f, kFlip};
            else if constexpr (std::is_same_v<E, ev::RoadRageOver>) return Bystander{16, 90.0f, kRage};
            else return std::nullopt;
        },
        event);
}

float card_slide(float age) {
    const float rest = 1.0f - std::min(age / kSlideSecs, 1.0f);
    return -kSlideFrom * rest * rest * rest;
}

float card_fade(float age) { return std::clamp((kCardLife - age) / 1.5f, 0.0f, 1.0f); }

void spawn_feed_column(eng::Commands commands) {
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.left = ui::Val::px(16.0f);
    node.top = ui::Val::percent(33.0f);
    node.width = ui::Val::px(300.0f);
    node.flex_direction = ui::FlexDirection::Column;
    node.row_gap = ui::Val::px(6.0f);
    commands.spawn(node, FeedColumn{}, ui::GlobalZIndex{4}, ui::Pickable::ignore(), common::HudPiece{});
}

void show_posts(eng::Commands commands, eng::MessageReader<Post> posts, eng::ResMut<Feed> feed,
                eng::Res<eng::RealTime> time, eng::Query<eng::Entity, eng::With<FeedColumn>> columns,
                eng::Query<eng::Entity, FeedCard&, eng::Mut<ui::Node>, eng::Mut<ui::BackgroundColor>,
                           const eng::Children&>
                    cards,
                eng::Query<const eng::Children&, eng::Without<FeedCard>> inner,
                eng::Query<eng::Mut<ui::TextColor>> texts) {
    std::optional<eng::Entity> column;
    std::size_t found = 0;
    columns.each([&](eng::Entity e) {
        column = e;
        ++found;
    });
    if (found != 1) return;

    // The cards at the frame's start: new ones are spawned after this system ends.
    std::size_t count = 0;
    std::optional<eng::Entity> oldest;
    float oldest_age = -1.0f;
    cards.each([&](eng::Entity e, FeedCard& card, eng::Mut<ui::Node>, eng::Mut<ui::BackgroundColor>,
                   const eng::Children&) {
        ++count;
        if (card.age >= oldest_age) {
            oldest_age = card.age;
            oldest = e;
        }
    });
    bool removed = false;
    for (const Post& post : posts.read()) {
        spawn_card(commands, *column, ++feed->posts_shown, post.text);
        // Every post of a frame names the same oldest card, which goes once.
        if (count > kCardsKept && oldest && !removed) {
            commands.entity(*oldest).despawn();
            removed = true;
        }
    }

    const float dt = time->delta_secs();
    // Each written only when it differs: a card at rest in the column leaves the UI's passes
    // nothing to look at.
    cards.each([&](eng::Entity e, FeedCard& card, eng::Mut<ui::Node> node, eng::Mut<ui::BackgroundColor> background,
                   const eng::Children& kids) {
        card.age += dt;
        const ui::Val left = ui::Val::px(card_slide(card.age));
        if (node->left != left) node.write().left = left;
        const float fade = card_fade(card.age);
        const glm::vec4 ink(kCardInk, kCardAlpha * fade);
        if (background->color != ink) background.write().color = ink;
        const auto fade_text = [&](eng::Entity k) {
            if (auto colour = texts.get(k); colour && (*colour)->color.a != fade) colour->write().color.a = fade;
        };
        for (eng::Entity k : kids) {
            fade_text(k);
            if (const eng::Children* grand = inner.get(k))
                for (eng::Entity g : *grand) fade_text(g);
        }
        if (card.age > kCardLife && !(removed && oldest == e)) commands.entity(e).despawn();
    });
}

void post_bystander_lines(eng::MessageReader<common::GameEvent> events, eng::ResMut<Feed> feed,
                          eng::Res<eng::Time> time, eng::MessageWriter<Post> posts) {
    const float dt = time->delta_secs();
    auto& cooldowns = feed->cooldowns;
    for (auto& c : cooldowns) c.second -= dt;
    std::erase_if(cooldowns, [](const auto& c) { return !(c.second > 0.0f); });
    const std::uint64_t t = eng::saturating_cast<std::uint64_t>(time->elapsed_secs_f64() * 7.3);
    for (const common::GameEvent& event : events.read()) {
        const std::optional<Bystander> row = bystander_for(event);
        if (!row) continue;
        if (std::any_of(cooldowns.begin(), cooldowns.end(), [&](const auto& c) { return c.first == row->kind; }))
            continue;
        cooldowns.emplace_back(row->kind, row->cooldown);
        posts.write(Post{std::string(row->lines[(row->kind + t) % row->lines.size()])});
    }
}

void FeedPlugin::build(eng::App& app) const {
    app.add_message<Post>().init_resource<Feed>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_feed_column>());
    app.add_systems(eng::Update, eng::systems<show_posts, post_bystander_lines>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace feed
