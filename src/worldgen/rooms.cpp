#include "worldgen/rooms.h"

#include <cmath>

namespace worldgen {

std::optional<std::size_t> room_index_at(glm::vec3 p) {
    // Written so that a NaN height is in no room.
    if (!(p.y >= kRoomsBottom && p.y <= kRoomsTop)) return std::nullopt;
    for (std::size_t i = 0; i < kRoomBoxes.size(); ++i) {
        const RoomBox& box = kRoomBoxes[i];
        if (std::abs(p.x - box.centre.x) < box.half && std::abs(p.z - box.centre.y) < box.half) return i;
    }
    return std::nullopt;
}

bool in_rooms_volume(glm::vec3 p) { return room_index_at(p).has_value(); }

}  // namespace worldgen
