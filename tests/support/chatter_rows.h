#pragma once
// Small line tables for the chatter tests: the shipped lines change, the rules do not.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "chatter/chatter.h"

namespace test {

inline chatter::LineRow line_row(chatter::SpeakerKind kind, chatter::Topic topic, std::vector<std::string_view> lines,
                                 std::uint8_t culture = chatter::kAnyCulture, std::uint8_t catchphrase = 0) {
    return chatter::LineRow{std::move(lines), chatter::code(topic), chatter::code(kind), culture, catchphrase};
}

}  // namespace test
