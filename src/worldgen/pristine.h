#pragma once
// The island alone as generated, before a save's craters were dug into it: the lists that a
// save names by their order (the gnomes, the dig spots) are drawn on this ground, so a crater
// can never shift them.
#include <cstdint>
#include <vector>

#include "worldgen/layout.h"

namespace worldgen {

struct PristineIsland : IslandLayout {};

// The world's cells that a save's craters changed, as generated, in cell order; empty without
// craters. Lists of the whole world that a save names by their order (the venues, the landing
// pads) are drawn on the world with these put back, without keeping a second world around.
struct PristineCells {
    std::vector<std::uint32_t> cells;
    std::vector<float> heights;
    std::vector<GroundKind> kinds;
};

// The cells where `dug` differs from the grids it was generated with.
inline PristineCells changed_cells(const std::vector<float>& heights, const std::vector<GroundKind>& kinds,
                                   const IslandLayout& dug) {
    PristineCells out;
    if (heights.size() != dug.heights.size() || kinds.size() != dug.ground_kinds.size()) return out;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const bool kind_changed = i < kinds.size() && kinds[i] != dug.ground_kinds[i];
        if (heights[i] == dug.heights[i] && !kind_changed) continue;
        out.cells.push_back(static_cast<std::uint32_t>(i));
        out.heights.push_back(heights[i]);
        out.kinds.push_back(i < kinds.size() ? kinds[i] : dug.ground_kinds[i]);
    }
    return out;
}

// `dug` as generated: a copy with the kept cells put back.
inline IslandLayout undug(const IslandLayout& dug, const PristineCells& pristine) {
    IslandLayout out = dug;
    for (std::size_t k = 0; k < pristine.cells.size(); ++k) {
        const std::size_t i = pristine.cells[k];
        if (i < out.heights.size()) out.heights[i] = pristine.heights[k];
        if (i < out.ground_kinds.size()) out.ground_kinds[i] = pristine.kinds[k];
    }
    return out;
}

}  // namespace worldgen
