#pragma once
// Addresses the menu hands to the player's browser, and release dates as the changelog
// writes them.
#include <string>
#include <string_view>

namespace menu {

// An http or https address of letters, digits and - . _ ~ : / ? = # only.
bool is_plain_address(std::string_view address);

// Hands a plain address to the browser without waiting; anything else is refused with a
// warning. True when it was handed over (whether a browser then opened is not known).
bool open_web_page(std::string_view address);

// "2026-10-08" as "8 Oct 2026"; missing or unreadable months and days count as 1.
std::string format_release_date(std::string_view text);

}  // namespace menu
