// Where the north's stunt ramp goes: a pure function of the layout, read by the ramp
// builder and by the planting, which keeps the pines off it.
#include <cmath>

#include "noise/noise.h"
#include "props/props.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace props {

std::optional<glm::vec2> north_ramp_spot(const worldgen::IslandLayout& layout) {
    const std::uint32_t a = static_cast<std::uint32_t>(layout.seed) ^ 0x5A04F12u;
    const float s1 = noise2(0.875f, 1.3f, a + 1u);
    const float s2 = noise2(1.75f, 2.6f, a + 1014u);
    const float s3 = noise2(3.5f, 5.2f, a + 2027u);
    const float x = (s1 + 0.5f * s2 + 0.25f * s3) / 1.75f * 60.0f + 1275.7935f + 3072.0f;
    for (const float z : {474.4f, 488.4f, 502.4f, 516.4f}) {
        if (worldgen::near_road(layout, x, z, 14.0f)) continue;
        bool clear = true;
        for (const worldgen::Town& t : layout.towns)
            if (!(std::hypot(x - t.centre.x, z - t.centre.y) > t.radius + 10.0f)) clear = false;
        if (clear) return glm::vec2(x, z);
    }
    return std::nullopt;
}

}  // namespace props
