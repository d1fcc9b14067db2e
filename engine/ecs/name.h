#pragma once
#include <string>

namespace eng {

// A readable name for an entity; tools and tests find entities by its exact text.
struct Name {
    std::string text;
    bool operator==(const Name&) const = default;
};

}  // namespace eng
