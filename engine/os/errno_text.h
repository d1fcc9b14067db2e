#pragma once
// The system's own words for an errno, for the module's error messages.
#include <string>
#include <system_error>

namespace eng::os::detail {

inline std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace eng::os::detail
