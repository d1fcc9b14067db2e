#pragma once
// A saves folder of a test's own: the process-wide save context points into a fresh
// folder under the build tree for the test's life and back at the default after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/os.h"
#include "save/save.h"
#include "support/scratch.h"

namespace test {

struct TempSaves {
    std::filesystem::path root;
    std::filesystem::path dir;  // root / "saves", not made until something writes it

    // Named by the test, or by the suite when a suite's set-up makes it for all its tests.
    TempSaves() {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        const auto* info = unit.current_test_info();
        const std::string owner = info ? std::string(info->test_suite_name()) + "_" + info->name()
                                       : std::string(unit.current_test_suite()->name());
        root = test::scratch_dir() / ("quill_save_" + std::to_string(::getpid()) + "_" + owner);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        dir = root / "saves";
        save::reset_context(dir);
    }
    ~TempSaves() {
        save::reset_context("saves");
        std::filesystem::remove_all(root);
    }

    std::filesystem::path path(const std::string& name) const { return dir / name; }
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((dir / name).parent_path());
        ASSERT_TRUE(eng::os::write_file_atomic(dir / name, text).ok());
    }
    std::string read(const std::string& name) const {
        auto r = eng::os::read_file(dir / name);
        return r ? *r : std::string("<missing>");
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
};

}  // namespace test
