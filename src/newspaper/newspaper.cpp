#include "newspaper/newspaper.h"

#include <utf8proc.h>

#include <cstddef>

namespace newspaper {
namespace {

struct LineShape {
    std::size_t characters = 0;
    bool has_lower = false;
};

// A stray byte of broken UTF-8 counts as one character, never a lower-case one.
LineShape shape_of(const std::string& text) {
    LineShape shape;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t used = utf8proc_iterate(p, left, &cp);
        if (used <= 0) {
            used = 1;
            cp = -1;
        }
        ++shape.characters;
        if (cp >= 0 && utf8proc_islower(cp)) shape.has_lower = true;
        p += used;
        left -= used;
    }
    return shape;
}

}  // namespace

std::vector<std::string> quotable_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        const LineShape shape = shape_of(line);
        if (shape.has_lower && shape.characters >= 24 && shape.characters <= 110) out.push_back(line);
    }
    return out;
}

}  // namespace newspaper
