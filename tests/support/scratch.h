#pragma once
// Where tests write their files: a folder under the build tree, never the source tree or the
// machine's shared temporary folder, so a run leaves nothing behind outside its build.
#include <filesystem>

namespace test {

inline std::filesystem::path scratch_dir() {
    const std::filesystem::path dir{QUILL_TEST_SCRATCH};
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace test
