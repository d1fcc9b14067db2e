#pragma once
// Small helpers and constants that several of the module's files share.
#include <cstdint>

namespace voxel {

inline constexpr std::uint32_t kLooseLayer = 8;

}  // namespace voxel
