#pragma once
// The snowman marker, apart from the north so that the street decor that builds snowmen and
// the north that bursts them can both name it without leaning on each other.

namespace snowman {

// Every snowman standing about, wherever it was built.
struct Snowman {};

}  // namespace snowman
