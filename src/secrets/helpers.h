#pragma once
// Small helpers and constants that several of the module's files share.






namespace secrets {

inline constexpr float kPi = 3.14159265358979f;

}  // namespace secrets
