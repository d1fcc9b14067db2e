#pragma once
// The one way a module asks for the current world to be written now.

namespace menu {

// No fields: one or more in a frame ask for one save.
struct SaveRequest {};

}  // namespace menu
