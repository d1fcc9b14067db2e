#include "menu/version.h"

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

}  // namespace menu
