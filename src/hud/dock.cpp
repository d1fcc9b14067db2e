// The shortcut strip: its keys click like the keys they stand for, and the Garage key
// lights a dot and throbs while something new there has become affordable.
#include <algorithm>
#include <array>
#include <cmath>

#include "hud/board.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace hud {
namespace {

namespace ui = eng::ui;

struct UpgradeNews {
    std::size_t owned;  // its byte in the economy's upgrades
    std::int64_t price;
    unsigned bit;
};
constexpr std::array<UpgradeNews, 4> kUpgrades{{{economy::upgrade::kSuperJump, 4500, 40},
                                                {economy::upgrade::kAutoRepair, 3500, 41},
                                                {economy::upgrade::kRocketBoost, 7500, 42},
                                                {economy::upgrade::kAlienEngine, 6000, 43}}};

constexpr glm::vec4 kHoverBackground{1.0f, 1.0f, 1.0f, 0.14f};
constexpr float kHoverScale = 1.06f;

}  // namespace

namespace {

// A vehicle's price, read once for every kind: its record comes with a list of wheels each time.
std::uint64_t garage_price(vehicles::VehicleKind kind) {
    static const std::array<std::uint64_t, vehicles::kKindCount> prices = [] {
        std::array<std::uint64_t, vehicles::kKindCount> out{};
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = vehicles::vehicle_spec(vehicles::VehicleKind(k)).price;
        return out;
    }();
    return prices[eng::code_of(kind)];
}

}  // namespace

std::uint64_t garage_news(const economy::Stats& stats) {
    std::uint64_t news = 0;
    // Position i of the garage's shelf is bit i of the news.
    for (std::size_t i = 0; i < vehicles::GARAGE_ORDER.size(); ++i) {
        const std::uint8_t kind = vehicles::GARAGE_ORDER[i];
        if (std::find(stats.owned.begin(), stats.owned.end(), kind) != stats.owned.end()) continue;
        if (stats.rank < vehicles::garage_rank(kind)) continue;
        const auto vehicle = static_cast<vehicles::VehicleKind>(kind);
        if (!vehicles::known_kind(vehicle)) continue;
        const std::uint64_t price = garage_price(vehicle);
        if (stats.money >= 0 && std::uint64_t(stats.money) >= price) news |= std::uint64_t(1) << i;
    }
    for (const UpgradeNews& upgrade : kUpgrades)
        if (stats.upgrades[upgrade.owned] == 0 && stats.money >= upgrade.price) news |= std::uint64_t(1) << upgrade.bit;
    return news;
}

std::uint64_t unseen_news(std::uint64_t news, std::uint64_t& seen, std::optional<std::uint8_t> menu_page) {
    if (menu_page == dock::kGaragePage) seen |= news;
    return news & ~seen;
}

DockLook dock_look(bool hovered, bool news, float seconds) {
    DockLook look;
    if (news)
        look.scale = std::abs(std::sin(4.0f * seconds)) * 0.08f + 1.0f;
    else if (hovered)
        look.scale = kHoverScale;
    if (hovered) look.background = kHoverBackground;
    return look;
}

std::optional<std::uint8_t> dock_page(std::uint8_t action) {
    switch (action) {
        case dock::kThingsToDo: return menu::MenuState::ThingsToDo;
        case dock::kJobs: return menu::MenuState::Jobs;
        case dock::kGarage: return menu::MenuState::Garage;
        case dock::kToys: return menu::MenuState::Toys;
        case dock::kJournal: return menu::MenuState::Journal;
        case dock::kMenu: return menu::MenuState::Pause;
        default: return std::nullopt;
    }
}

void dock_action(std::uint8_t action, HudState& state, menu::MenuState* pages) {
    if (const std::optional<std::uint8_t> page = dock_page(action)) {
        // A click opens its page, even over itself; only the keyboard's keys toggle.
        if (pages) pages->open(menu::screen_from_byte(*page));
        return;
    }
    switch (action) {
        case dock::kMap:
            state.map_open = !state.map_open;
            state.map_zoom = 1.0f;
            state.map_center = glm::vec2(0.5f);
            break;
        case dock::kRadio: state.radio_request = true; break;
        case dock::kHelp: state.help_open = !state.help_open; break;
        default: break;
    }
}

void update_dock(eng::Res<eng::Time> time, std::optional<eng::Res<economy::Stats>> stats, eng::Local<DockMemory> memory,
                 eng::ResMut<HudState> state, std::optional<eng::ResMut<menu::MenuState>> pages,
                 eng::Query<const DockDot&, eng::Mut<ui::Node>> dots,
                 eng::Query<const DockKey&, eng::Ref<ui::Interaction>, ui::UiTransform&, eng::Mut<ui::BackgroundColor>>
                     keys,
                 eng::MessageWriter<common::PlaySfx> sounds) {
    if (!stats) {
        memory->news_known = false;
    } else if (!memory->news_known || stats->is_changed()) {
        memory->news = garage_news(**stats);
        memory->news_known = true;
    }
    const std::uint64_t news = stats ? memory->news : 0;
    const std::optional<std::uint8_t> page = pages ? std::optional(pages->read().screen) : std::nullopt;
    const bool garage = unseen_news(news, memory->seen, page) != 0;
    dots.each([&](const DockDot& dot, eng::Mut<ui::Node> node) {
        const ui::Display display = dot.action == dock::kGarage && garage ? ui::Display::Flex : ui::Display::None;
        if (node->display != display) node.write().display = display;
    });
    const float seconds = time->elapsed_secs();
    keys.each([&](const DockKey& key, eng::Ref<ui::Interaction> interaction, ui::UiTransform& transform,
                  eng::Mut<ui::BackgroundColor> background) {
        const bool hovered = *interaction != ui::Interaction::None;
        const DockLook look = dock_look(hovered, key.action == dock::kGarage && garage, seconds);
        transform.scale = glm::vec2(look.scale);
        if (background->color != look.background) background.write().color = look.background;
        if (interaction.is_changed() && *interaction == ui::Interaction::Pressed) {
            sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Click});
            dock_action(key.action, *state, pages ? &**pages : nullptr);
        }
    });
}

}  // namespace hud
