#pragma once
// Small helpers and constants that several of the module's files share.






namespace happenings {

inline constexpr float kPi = 3.14159265358979f;

}  // namespace happenings
