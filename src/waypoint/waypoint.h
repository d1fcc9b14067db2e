#pragma once
// The waypoint: the one place the player has chosen to go to, which the map sets and the
// satnav, the chevrons and the compass steer to; and the things-to-do board that offers
// places to choose.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace activities {

// Clearing removes the target and keeps the old name; a writer that sets a target also
// writes the name.
struct Waypoint {
    std::string name;
    std::optional<glm::vec3> target;
};

}  // namespace activities

namespace activities {

// Where a board row's "go there" leads.
struct BoardTarget {
    glm::vec3 position{0.0f};
    std::string name;  // lower case unless a proper name: "a stunt jump"
};

// One row of the things-to-do board.
struct BoardEntry {
    static constexpr std::uint8_t kNoScreen = 255;

    std::string line;  // the live status; empty for the shop rows
    std::optional<BoardTarget> target;  // none when there is nowhere (left) to go
    std::string_view title;  // in capitals
    std::string_view help;
    glm::vec4 colour{1.0f};
    // The menu page the row opens: 0 garage, 1 wardrobe, 2 paint shop, 3 toys, 4 journal;
    // kNoScreen for an activity out on the island.
    std::uint8_t screen = kNoScreen;
};

// What the board's rows let go, kept with its room for the rows and places that come back.
struct BoardRoom {
    std::vector<BoardEntry> rows;
    std::vector<std::string> names;
};

// The things-to-do board, rebuilt whole every so often around the player.
struct Board {
    std::vector<BoardEntry> entries;  // in display order
    BoardRoom room;
    glm::vec3 origin{0.0f};  // where the player stood at the last rebuild
    float refresh_timer = 0.0f;  // seconds to the next rebuild
};

}  // namespace activities
