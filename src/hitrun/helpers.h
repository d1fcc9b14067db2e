#pragma once
// Small helpers and constants that several of the module's files share.






namespace hitrun {

inline constexpr float kCarSay = 1.9f;

}  // namespace hitrun
