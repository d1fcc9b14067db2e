#include "worldgen/rooms.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

TEST(WorldgenRooms, EachRoomIsFoundInsideItsSquareAndHeightBand) {
    struct Case {
        glm::vec3 p;
        std::optional<glm::vec2> centre;  // of the room found
    };
    const Case cases[] = {
        {{0, -300, 0}, glm::vec2(0, 0)},
        {{300, -300, 0}, glm::vec2(300, 0)},
        {{300, -300, 50}, glm::vec2(300, 0)},
        {{-300, -470, -65}, glm::vec2(-300, 0)},
        {{90, -400, 420}, glm::vec2(0, 330)},
        {{-110, -290, -460}, glm::vec2(0, -350)},
        // The height band holds both its ends.
        {{0, -480, 0}, glm::vec2(0, 0)},
        {{0, -290, 0}, glm::vec2(0, 0)},
        {{0, -289.9f, 0}, std::nullopt},
        {{0, -480.1f, 0}, std::nullopt},
        {{0, 10, 0}, std::nullopt},
        // A square's edge is outside it, on either axis and either side.
        {{74, -400, 0}, std::nullopt},
        {{73.9f, -400, -73.9f}, glm::vec2(0, 0)},
        {{0, -400, -74}, std::nullopt},
        {{357, -400, 0}, std::nullopt},
        {{243, -400, 0}, std::nullopt},
        {{300, -400, 57}, std::nullopt},
        {{-230, -400, 0}, std::nullopt},
        {{0, -400, 430}, std::nullopt},
        {{120, -400, -350}, std::nullopt},
        {{0, -400, -470}, std::nullopt},
        // Between the rooms.
        {{200, -400, 0}, std::nullopt},
        {{0, -400, 200}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        const std::optional<std::size_t> room = worldgen::room_index_at(c.p);
        ASSERT_EQ(room.has_value(), c.centre.has_value());
        EXPECT_EQ(worldgen::in_rooms_volume(c.p), c.centre.has_value());
        if (room) {
            ASSERT_LT(*room, worldgen::kRoomBoxes.size());
            EXPECT_EQ(worldgen::kRoomBoxes[*room].centre, *c.centre);
        }
    }
}

TEST(WorldgenRooms, NoPointIsInTwoRoomsAndEachRoomAnswersItsOwnIndex) {
    // Every box's centre and the points just inside its corners find that box, so no earlier
    // box covers any part of a later one there.
    for (std::size_t i = 0; i < worldgen::kRoomBoxes.size(); ++i) {
        const worldgen::RoomBox& box = worldgen::kRoomBoxes[i];
        const float in = box.half - 0.01f;
        for (const glm::vec2 d : {glm::vec2(0, 0), glm::vec2(in, in), glm::vec2(-in, in), glm::vec2(in, -in),
                                  glm::vec2(-in, -in)}) {
            const glm::vec3 p(box.centre.x + d.x, -400.0f, box.centre.y + d.y);
            EXPECT_EQ(worldgen::room_index_at(p), std::optional<std::size_t>(i)) << p.x << ", " << p.z;
        }
    }
    // And no two squares overlap at all.
    for (std::size_t i = 0; i < worldgen::kRoomBoxes.size(); ++i)
        for (std::size_t j = i + 1; j < worldgen::kRoomBoxes.size(); ++j) {
            const worldgen::RoomBox& a = worldgen::kRoomBoxes[i];
            const worldgen::RoomBox& b = worldgen::kRoomBoxes[j];
            const glm::vec2 gap = glm::abs(a.centre - b.centre);
            EXPECT_TRUE(gap.x >= a.half + b.half || gap.y >= a.half + b.half) << i << " and " << j;
        }
}

TEST(WorldgenRooms, APointThatIsNotANumberIsInNoRoom) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const glm::vec3 p : {glm::vec3(0, nan, 0), glm::vec3(nan, -400, 0), glm::vec3(0, -400, nan)}) {
        EXPECT_FALSE(worldgen::in_rooms_volume(p)) << p.x << ", " << p.y << ", " << p.z;
    }
}
