#pragma once
// What the extraction tells of its list beyond the frame it hands over.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace eng {
class World;
class Renderer;
namespace detail {

// How many draw items the last frame's extraction wrote into its list: rows that stood as they
// were, where the list reached them at the same place, are left as the frame before wrote them.
std::size_t items_written(World& w);

// Tells the renderer, before it draws extracted frame `frame`, which ranges of its items, [first,
// end) in order, stand as frame `frame - 1` listed them: what it made of those from their
// meshes, materials and places it keeps. `kept` is read by the next render(), and must last until then.
void hand_kept_items(Renderer& renderer, std::uint64_t frame,
                     std::span<const std::pair<std::uint32_t, std::uint32_t>> kept);
// How many of the last frame's items the renderer looked up, boxed and culled afresh.
std::size_t items_placed(Renderer& renderer);

}  // namespace detail
}  // namespace eng
