#include "daily/daily.h"

#include <chrono>

namespace daily {

std::uint64_t day_number() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return day_number_at(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace daily
