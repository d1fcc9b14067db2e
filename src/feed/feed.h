#pragma once
// The island's social feed: any module may post a line to it.
#include <string>

namespace feed {

// A line for the island's social feed.
struct Post {
    std::string text;
};

}  // namespace feed
