#pragma once
// Small helpers and constants that several of the module's files share.


namespace vehicle_models {

inline constexpr float kPi = 3.1415927f;

}  // namespace vehicle_models
