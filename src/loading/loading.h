#pragma once
// The loading screen, and the driver that builds the world behind it in a single frame.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "worldgen/layout.h"

namespace loading {

// The root node of the loading screen.
struct LoadingUi {};
// The text node the tips rotate through.
struct TipText {};

// The freshly generated ground kinds, before any save touched them: what mended ground returns to.
struct PristineGroundKinds {
    std::vector<worldgen::GroundKind> kinds;
};

inline constexpr std::size_t kTipCount = 20;
extern const std::string_view kLoadingTips[kTipCount];

// The tip shown at a given game time: each stays 0.625 s, the list starts over after 12.5 s.
std::size_t tip_index(double elapsed_secs);

struct LoadingPlugin {
    void build(eng::App& app) const;
};

}  // namespace loading
