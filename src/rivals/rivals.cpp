#include "rivals/rivals.h"

#include <glm/geometric.hpp>

#include <array>
#include <string_view>

namespace rivals {
namespace {

constexpr std::array<std::string_view, 5> kChallenges = {
    "NICE CAR. RACE YOU TO {town}? ${stakes} SAYS I WIN. (HONK!)",
    "HEY. YOU. ME. {town}. ${stakes}. HONK IF YOU'RE BRAVE.",
    "I'VE SEEN FASTER COWS. RACE TO {town}, ${stakes}? HONK!",
    "FIRST TO {town} WINS ${stakes}. OR ARE YOU SCARED? HONK!",
    "MY MUM SAYS I'M THE FASTEST DRIVER ON THE ISLAND. {town}? ${stakes}? HONK.",
};

void replace_all(std::string& s, std::string_view what, std::string_view with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

}  // namespace

std::string challenge_line(std::uint64_t entity_bits, std::string_view town, std::uint64_t stakes) {
    std::string line(kChallenges[entity_bits % kChallenges.size()]);
    replace_all(line, "{town}", town);
    replace_all(line, "{stakes}", std::to_string(stakes));
    return line;
}

std::uint64_t attempt_seed(std::uint64_t c, std::uint64_t world_seed) {
    return (c * 4099u + 4099u) ^ world_seed ^ 0x9E3779B97F4A7C15ull;
}

bool challenge_allowed(vehicles::VehicleKind kind, bool wrecked, float speed) {
    if (wrecked || kind == vehicles::VehicleKind::WashingMachine || kind == vehicles::VehicleKind::Bathtub) return false;
    return speed >= 8.0f;
}

bool toppled(const eng::GlobalTransform& at) {
    const glm::vec3 up = glm::vec3(at.m[1]);
    return up.y < 0.3f * glm::length(up);
}

std::optional<const char*> countdown_stamp(float before, float after) {
    if (after <= 1.0f && before > 1.0f) return "1";
    if (after <= 2.0f && before > 2.0f) return "2";
    return std::nullopt;
}

}  // namespace rivals
