#include "engine/os.h"
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        path = test::scratch_dir() /
               ("quill_os_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p) {
    auto r = eng::os::read_file(p);
    return r ? *r : std::string("<missing>");
}

}  // namespace

TEST(OsFiles, AtomicWriteReplacesAndKeepsTheOldFileAsBackup) {
    TempDir dir;
    const fs::path f = dir.path / "world_1.sav";
    ASSERT_TRUE(eng::os::write_file_atomic(f, "first", eng::os::Backup::Keep).ok());
    EXPECT_EQ(slurp(f), "first");
    EXPECT_FALSE(fs::exists(dir.path / "world_1.sav.bak"));  // nothing to back up yet

    ASSERT_TRUE(eng::os::write_file_atomic(f, "second", eng::os::Backup::Keep).ok());
    ASSERT_TRUE(eng::os::write_file_atomic(f, "third", eng::os::Backup::Keep).ok());
    EXPECT_EQ(slurp(f), "third");
    EXPECT_EQ(slurp(dir.path / "world_1.sav.bak"), "second");

    ASSERT_TRUE(eng::os::write_file_atomic(f, "fourth").ok());
    EXPECT_EQ(slurp(dir.path / "world_1.sav.bak"), "second");  // no backup asked
    EXPECT_FALSE(fs::exists(dir.path / "world_1.sav.tmp"));
    EXPECT_FALSE(fs::exists(dir.path / "world_1.sav.bak.tmp"));
}

TEST(OsFiles, WriteThatFailsMidwayLeavesOldFileBackupAndNoHalfFile) {
    TempDir dir;
    const fs::path f = dir.path / "world_1.sav";
    ASSERT_TRUE(eng::os::write_file_atomic(f, "old world").ok());
    ASSERT_TRUE(eng::os::write_file_atomic(f, "current world", eng::os::Backup::Keep).ok());

    // A file-size limit makes the kernel refuse the write part of the way in,
    // just as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto r = eng::os::write_file_atomic(f, std::string(100000, 'x'), eng::os::Backup::Keep);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("world_1.sav.tmp"), std::string::npos) << r.error();
    EXPECT_EQ(slurp(f), "current world");
    EXPECT_EQ(slurp(dir.path / "world_1.sav.bak"), "old world");
    EXPECT_FALSE(fs::exists(dir.path / "world_1.sav.tmp"));
}

TEST(OsFiles, FailuresComeBackAsErrorsWithThePath) {
    TempDir dir;
    // The temporary sibling cannot be created inside a missing folder.
    const auto w = eng::os::write_file_atomic(dir.path / "nope" / "a.txt", "x");
    ASSERT_FALSE(w.ok());
    EXPECT_NE(w.error().find("nope"), std::string::npos);

    // A folder where the file should be: the rename fails, the folder stays.
    fs::create_directories(dir.path / "busy" / "inner");
    EXPECT_FALSE(eng::os::write_file_atomic(dir.path / "busy", "x").ok());
    EXPECT_TRUE(fs::is_directory(dir.path / "busy" / "inner"));
    EXPECT_FALSE(fs::exists(dir.path / "busy.tmp"));

    EXPECT_FALSE(eng::os::read_file(dir.path / "missing").ok());
    EXPECT_FALSE(eng::os::list_dir(dir.path / "missing").ok());
    ASSERT_TRUE(eng::os::write_file_atomic(dir.path / "plain", "x").ok());
    EXPECT_FALSE(eng::os::create_dirs(dir.path / "plain").ok());
}

TEST(OsFiles, NewFileNeverReplacesOne) {
    TempDir dir;
    const fs::path f = dir.path / "world_5.sav";
    auto first = eng::os::write_file_new(f, "fresh island");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_TRUE(*first);
    auto again = eng::os::write_file_new(f, "another island");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_FALSE(*again);
    EXPECT_EQ(slurp(f), "fresh island");

    // Not even a folder of that name is replaced, and no temporary file stays behind.
    fs::create_directories(dir.path / "taken");
    auto folder = eng::os::write_file_new(dir.path / "taken", "x");
    ASSERT_TRUE(folder.ok());
    EXPECT_FALSE(*folder);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);

    auto missing = eng::os::write_file_new(dir.path / "nope" / "a.sav", "x");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("nope"), std::string::npos);
}

TEST(OsFiles, FoldersListSortedAndFilesMoveAndCopy) {
    TempDir dir;
    ASSERT_TRUE(eng::os::create_dirs(dir.path / "saves" / "deleted").ok());
    ASSERT_TRUE(eng::os::create_dirs(dir.path / "saves" / "deleted").ok());  // again: fine
    ASSERT_TRUE(eng::os::write_file_atomic(dir.path / "saves" / "world_2.sav", "b").ok());
    ASSERT_TRUE(eng::os::write_file_atomic(dir.path / "saves" / "world_10.sav", "a").ok());

    auto list = eng::os::list_dir(dir.path / "saves");
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "deleted");
    EXPECT_TRUE((*list)[0].is_directory);
    EXPECT_EQ((*list)[1].name, "world_10.sav");
    EXPECT_FALSE((*list)[1].is_directory);
    EXPECT_EQ((*list)[2].name, "world_2.sav");

    ASSERT_TRUE(eng::os::rename_path(dir.path / "saves" / "world_2.sav",
                                     dir.path / "saves" / "deleted" / "world_2.sav").ok());
    EXPECT_EQ(slurp(dir.path / "saves" / "deleted" / "world_2.sav"), "b");
    EXPECT_FALSE(eng::os::rename_path(dir.path / "saves" / "world_2.sav", dir.path / "x").ok());

    ASSERT_TRUE(eng::os::copy_file(dir.path / "saves" / "world_10.sav", dir.path / "copy").ok());
    EXPECT_EQ(slurp(dir.path / "copy"), "a");
}

TEST(OsFiles, AFileLockHasOneHolderAndDiesWithIt) {
    TempDir dir;
    const fs::path lock = dir.path / "game.lock";
    {
        auto first = eng::os::FileLock::try_lock(lock);
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(first->has_value());
        ASSERT_TRUE((*first)->write_note("123").ok());
        auto second = eng::os::FileLock::try_lock(lock);
        ASSERT_TRUE(second.ok());
        EXPECT_FALSE(second->has_value()) << "one holder at a time, also within one process";
        EXPECT_EQ(slurp(lock), "123") << "a failed try leaves the holder's note alone";

        // A program started while it is held does not inherit it: once we let go, it is free.
        auto child = eng::os::ChildProcess::spawn("sh", {"-c", "read x"});
        ASSERT_TRUE(child.ok());
        first->reset();
        auto after = eng::os::FileLock::try_lock(lock);
        ASSERT_TRUE(after.ok());
        EXPECT_TRUE(after->has_value()) << "the child kept the lock";
        (void)child->wait();  // "read" at end of input: it ends now
    }
    // A holder killed outright drops it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto held = eng::os::FileLock::try_lock(lock);
        const char c = held.ok() && held->has_value() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(c, 'y');
    EXPECT_FALSE(eng::os::FileLock::try_lock(lock)->has_value());
    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(eng::os::FileLock::try_lock(lock)->has_value());
    EXPECT_EQ(eng::os::FileLock::try_lock(dir.path / "no" / "folder").ok(), false);
}

TEST(OsProcess, PipeRoundTripThroughTheChildsStdin) {
    TempDir dir;
    const fs::path out = dir.path / "out.bin";
    // The argument vector reaches the child unchanged: no shell splits or expands it.
    auto child = eng::os::ChildProcess::spawn("sh", {"-c", "cat > \"$0\"", out.string()});
    ASSERT_TRUE(child.ok()) << child.error();
    std::string sent;
    for (int i = 0; i < 200000; ++i) sent.push_back(static_cast<char>(i * 31));
    ASSERT_TRUE(child->write(sent).ok());
    auto code = child->wait();
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(slurp(out), sent);

    auto failing = eng::os::ChildProcess::spawn("sh", {"-c", "exit 7"}, eng::os::ChildProcess::Stdin::Inherit);
    ASSERT_TRUE(failing.ok());
    EXPECT_EQ(*failing->wait(), 7);
}

TEST(OsProcess, MissingProgramAndVanishedChildAreErrorsNotCrashes) {
    auto missing = eng::os::ChildProcess::spawn("quill-no-such-program", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("quill-no-such-program"), std::string::npos);

    // The child quits without reading: writing must report it, not kill us by SIGPIPE.
    auto child = eng::os::ChildProcess::spawn("sh", {"-c", "exit 0"});
    ASSERT_TRUE(child.ok());
    // Gone, but not yet reaped: the wait below still finds it.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(child->pid()), &info, WEXITED | WNOWAIT), 0);
    bool failed = false;
    for (int i = 0; i < 50 && !failed; ++i) failed = !child->write(std::string(65536, 'z')).ok();
    EXPECT_TRUE(failed);
    EXPECT_EQ(*child->wait(), 0);
}

TEST(OsUrl, OnlySafeCharactersReachTheBrowser) {
    struct Case {
        const char* url;
        bool safe;
    };
    for (const Case& c : {
             Case{"https://quillmoor.example/download", true},
             Case{"https://quillmoor.example/bug?from=menu#top", true},
             Case{"https://a-b.c_d~e/x.y", true},
             Case{"HTTPS://EXAMPLE.ORG/09", true},
             Case{"", false},
             Case{"https://x/ a", false},
             Case{"https://x/&calc", false},
             Case{"https://x/;rm", false},
             Case{"https://x/$(id)", false},
             Case{"https://x/`id`", false},
             Case{"https://x/%20", false},
             Case{"https://x/\"", false},
             Case{"https://x/'", false},
             Case{"https://x/|y", false},
             Case{"https://x/\ny", false},
             Case{"https://x/caf\xc3\xa9", false},
             Case{"--help", false},
         }) {
        EXPECT_EQ(eng::os::url_is_safe(c.url), c.safe) << c.url;
    }
    const auto r = eng::os::open_url("https://x/&calc");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("unsafe"), std::string::npos);
}

TEST(OsInfo, ThreadsAndOwnPath) {
    EXPECT_GE(eng::os::hardware_threads(), 1u);
    EXPECT_EQ(eng::os::executable_path().filename(), "quill_tests");
    EXPECT_FALSE(eng::os::current_dir().empty());
}

TEST(OsInfo, MemoryUseGrowsWithWrittenPages) {
    const std::optional<eng::os::MemoryUse> before = eng::os::memory_use();
    ASSERT_TRUE(before);
    std::vector<std::uint8_t> block(64u << 20, 1);  // written, so every page is resident
    const std::optional<eng::os::MemoryUse> after = eng::os::memory_use();
    ASSERT_TRUE(after);
    EXPECT_GE(after->resident, before->resident + (48u << 20));
    EXPECT_GE(after->peak, after->resident);
    EXPECT_GE(after->peak, before->peak);
    EXPECT_EQ(block[block.size() / 2], 1);
}

TEST(OsInfo, APeakResetForgetsMemoryAlreadyHandedBack) {
    // Mapped by hand: the sanitizer's allocator would keep a freed block resident.
    constexpr std::size_t kBytes = 64u << 20;
    void* block = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 1, kBytes);
    ASSERT_EQ(::munmap(block, kBytes), 0);
    const std::optional<eng::os::MemoryUse> high = eng::os::memory_use();
    ASSERT_TRUE(high);
    ASSERT_TRUE(eng::os::reset_peak_memory());
    const std::optional<eng::os::MemoryUse> reset = eng::os::memory_use();
    ASSERT_TRUE(reset);
    EXPECT_LE(reset->peak + (48u << 20), high->peak);
    EXPECT_GE(reset->peak, reset->resident);
}
