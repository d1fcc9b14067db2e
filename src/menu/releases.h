#pragma once
// Every release of the game, newest first, as the title's news, what's new and the changelog
// show them. The words live in releases.txt beside this file and are compiled in.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace menu {

struct ReleaseNote {
    std::string_view heading;  // capitals
    std::string_view body;     // one paragraph
};

struct Release {
    std::string_view version;  // "0.89.0"
    std::string_view name;
    std::string_view date;  // "2026-10-08"
    std::vector<std::string_view> highlights;  // at most six
    std::vector<ReleaseNote> notes;
};

// The release file's lines: "== version | date | name" opens a release, "+ line" adds a
// highlight, "HEADING | body" a note; blank lines and "#" lines are skipped. The views point
// into `text`. A malformed file gives the line that is wrong.
std::variant<std::vector<Release>, std::string> parse_releases(std::string_view text);

// The shipped list, index 0 the newest; empty (with a warning in the log) if the file is
// malformed, which its test rules out.
extern const std::vector<Release>& RELEASES;

}  // namespace menu
