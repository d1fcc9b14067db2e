#pragma once
// Small helpers and constants that several of the module's files share.
#include <cstdint>

namespace koningsdag {

inline constexpr std::uint32_t kPropsLayer = 16;

}  // namespace koningsdag
