#pragma once
// The north: snow, moose country and the villages beyond the strait.

namespace north {

// Every snowman standing about, wherever it was built.
struct Snowman {};

}  // namespace north
