#pragma once
// Small helpers and constants that several of the module's files share.


namespace menu {

inline constexpr float kCardPop = 0.45f;

inline constexpr float kSlide = 0.55f;

inline constexpr float kPop = 0.45f;

}  // namespace menu
