#pragma once
// What the extraction tells of its list beyond the frame it hands over.
#include <cstddef>

namespace eng {
class World;
namespace detail {

// How many draw items the last frame's extraction wrote into its list: rows that stood as they
// were, where the list reached them at the same place, are left as the frame before wrote them.
std::size_t items_written(World& w);

}  // namespace detail
}  // namespace eng
