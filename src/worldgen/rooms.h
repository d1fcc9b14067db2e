#pragma once
// The rooms below the island: square boxes far under the sea, off the island's map. The
// one table of where they lie; what each one looks like belongs to whoever shows it.
#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <optional>

namespace worldgen {

// The rooms' height band, both ends inside.
inline constexpr float kRoomsBottom = -480.0f;
inline constexpr float kRoomsTop = -290.0f;

// A square round `centre` (x, z) within the height band; its sides are outside it.
struct RoomBox {
    glm::vec2 centre{0.0f};
    float half = 0.0f;  // half the square's side
};

inline constexpr std::size_t kRoomCount = 5;

// Room 0 lies under the middle of the island, the other four round it.
inline constexpr std::array<RoomBox, kRoomCount> kRoomBoxes{{
    {{0.0f, 0.0f}, 74.0f},
    {{300.0f, 0.0f}, 57.0f},
    {{-300.0f, 0.0f}, 70.0f},
    {{0.0f, 330.0f}, 100.0f},
    {{0.0f, -350.0f}, 120.0f},
}};

// The index in kRoomBoxes of the room holding `p` (the first listed, were squares to
// overlap), or none.
std::optional<std::size_t> room_index_at(glm::vec3 p);

// Whether `p` is in one of the rooms, so not on the island nor in its sea.
bool in_rooms_volume(glm::vec3 p);

}  // namespace worldgen
