#pragma once
// For the UI pass: laying out some trees of a LayoutTree again without touching the others.
#include <span>

#include "engine/ui/layout.h"

namespace eng::ui {

// Lays out the trees of `roots` again against the viewport and scale of the tree's last
// compute(); the other trees keep their layout (compute() would hide them).
void compute_trees(LayoutTree& tree, std::span<const NodeId> roots);

}  // namespace eng::ui
