#include "menu/web.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "engine/log.h"
#include "engine/os.h"

namespace menu {
namespace {

std::uint32_t date_part(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) return 1;
    return value;
}

}  // namespace

bool is_plain_address(std::string_view address) {
    return (address.starts_with("https://") || address.starts_with("http://")) && eng::os::url_is_safe(address);
}

bool open_web_page(std::string_view address) {
    if (!is_plain_address(address)) {
        eng::log_warn("[menu] not opening {:?}: not a plain address", address);
        return false;
    }
    // The player sees the notice either way; a browser that fails to start is not ours to fix.
    if (const auto started = eng::os::open_url(address); !started.ok()) {
        eng::log_info("[menu] the browser did not start: {}", started.error());
    }
    return true;
}

std::string format_release_date(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<std::string_view> parts;
    for (std::size_t dash; (dash = text.find('-')) != std::string_view::npos; text.remove_prefix(dash + 1)) {
        parts.push_back(text.substr(0, dash));
    }
    parts.push_back(text);
    const std::uint32_t month = parts.size() > 1 ? date_part(parts[1]) : 1;
    const std::uint32_t day = parts.size() > 2 ? date_part(parts[2]) : 1;
    const std::string_view name = kMonths[std::clamp<std::uint32_t>(month, 1, 12) - 1];
    return fmt::format("{} {} {}", day, name, parts[0]);
}

}  // namespace menu
