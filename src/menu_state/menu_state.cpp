#include "menu_state/menu_state.h"

#include <algorithm>
#include <charconv>

#include "engine/unicode.h"

namespace menu {
namespace {

std::optional<std::uint32_t> parse_part(std::string_view part) {
    // from_chars takes no "+" of its own.
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

MenuAction MenuAction::adjust_setting(std::int8_t step, std::uint8_t row) {
    return MenuAction{Kind::AdjustSetting, static_cast<std::uint8_t>(step), row};
}

std::int8_t MenuAction::step() const { return static_cast<std::int8_t>(first); }

std::uint32_t pack(MenuAction action) {
    return std::uint32_t{static_cast<std::uint8_t>(action.kind)} | std::uint32_t{action.first} << 8 |
           std::uint32_t{action.second} << 16;
}

std::optional<MenuAction> unpack(std::uint32_t packed) {
    const auto kind = static_cast<std::uint8_t>(packed & 0xFFu);
    if (kind >= MenuAction::kKindCount) return std::nullopt;
    return MenuAction{static_cast<MenuAction::Kind>(kind), static_cast<std::uint8_t>(packed >> 8 & 0xFFu),
                      static_cast<std::uint8_t>(packed >> 16 & 0xFFu)};
}

MenuState::Screen screen_from_byte(std::uint8_t byte) {
    return byte < MenuState::kScreenCount ? static_cast<MenuState::Screen>(byte) : MenuState::Closed;
}

MenuState::Screen MenuState::current() const { return screen_from_byte(screen); }

void MenuState::open(Screen page) {
    screen = page;
    rebuild = true;
    message.clear();
}

std::optional<Version> parse_version(std::string_view text) {
    text = eng::unicode::trim(text);
    while (text.starts_with('v')) text.remove_prefix(1);
    std::uint32_t parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const std::optional<std::uint32_t> part = parse_part(text.substr(0, dot));
        if (!part) return std::nullopt;
        parts[i] = *part;
        text = last ? std::string_view{} : text.substr(dot + 1);
    }
    return Version{parts[0], parts[1], parts[2]};
}

std::uint32_t encode_version(Version v) {
    return std::min(v.major, 4000u) * 1000000u + std::min(v.minor, 999u) * 1000u + std::min(v.patch, 999u);
}

}  // namespace menu
