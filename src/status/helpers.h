#pragma once
// Small helpers and constants that several of the module's files share.






namespace status {

inline constexpr float kKnown = 6.0f;

inline constexpr float kSaySecs = 2.2f;

}  // namespace status
