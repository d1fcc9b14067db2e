#include "menu/releases.h"

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/unicode.h"

extern const unsigned char quill_menu_releases[];
extern const std::size_t quill_menu_releases_size;

namespace menu {
namespace {

constexpr std::size_t kMostHighlights = 6;
constexpr std::string_view kBar = " | ";

std::vector<std::string_view> split_bars(std::string_view line) {
    std::vector<std::string_view> parts;
    for (std::size_t bar; (bar = line.find(kBar)) != std::string_view::npos; line.remove_prefix(bar + kBar.size()))
        parts.push_back(eng::unicode::trim(line.substr(0, bar)));
    parts.push_back(eng::unicode::trim(line));
    return parts;
}

const std::vector<Release>& shipped() {
    static const std::vector<Release> table = [] {
        const std::string_view text{reinterpret_cast<const char*>(quill_menu_releases), quill_menu_releases_size};
        auto parsed = parse_releases(text);
        if (auto* error = std::get_if<std::string>(&parsed)) {
            eng::log_warn("[menu] the release list is unreadable: {}", *error);
            return std::vector<Release>{};
        }
        return std::get<std::vector<Release>>(std::move(parsed));
    }();
    return table;
}

}  // namespace

std::variant<std::vector<Release>, std::string> parse_releases(std::string_view text) {
    if (!eng::unicode::is_valid_utf8(text)) return std::string("releases.txt: not UTF-8");
    std::vector<Release> out;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (eng::unicode::trim(line).empty() || line.starts_with('#')) continue;
        const auto fail = [&](std::string_view why) { return fmt::format("releases.txt:{}: {}", number, why); };

        if (line.starts_with("== ")) {
            const std::vector<std::string_view> parts = split_bars(line.substr(3));
            if (parts.size() != 3 || parts[0].empty() || parts[1].empty() || parts[2].empty())
                return fail("a release reads \"== version | date | name\"");
            out.push_back(Release{parts[0], parts[2], parts[1], {}, {}});
            continue;
        }
        if (out.empty()) return fail("a line before the first release");
        Release& release = out.back();
        if (line.starts_with("+ ")) {
            if (!release.notes.empty()) return fail("highlights come before the notes");
            if (release.highlights.size() == kMostHighlights) return fail("more than six highlights");
            const std::string_view highlight = eng::unicode::trim(line.substr(2));
            if (highlight.empty()) return fail("an empty highlight");
            release.highlights.push_back(highlight);
            continue;
        }
        const std::size_t bar = line.find(kBar);
        if (bar == std::string_view::npos) return fail("a note reads \"HEADING | body\"");
        const std::string_view heading = eng::unicode::trim(line.substr(0, bar));
        const std::string_view body = eng::unicode::trim(line.substr(bar + kBar.size()));
        if (heading.empty() || body.empty()) return fail("a note needs a heading and a body");
        release.notes.push_back(ReleaseNote{heading, body});
    }
    return out;
}

const std::vector<Release>& RELEASES = shipped();

}  // namespace menu
