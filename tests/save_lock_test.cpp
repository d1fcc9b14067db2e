// One game per saves folder: a second game is turned away at once, while the new process of
// a world switch waits for the old one, its parent, to let go.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/os.h"
#include "save/save.h"
#include "support/saves.h"

using namespace std::chrono_literals;

TEST(SaveLock, ASecondGameIsTurnedAwayButAWorldSwitchWaitsForItsParent) {
    test::TempSaves saves;
    save::FolderClaim held = save::claim_saves_folder(saves.dir, 0ms);
    ASSERT_TRUE(held.lock);
    EXPECT_FALSE(held.busy);
    EXPECT_EQ(saves.read(std::string(save::kLockFile)), std::to_string(::getpid()));

    // Not a child of the holder: busy, and the holder's note stays.
    const save::FolderClaim other = save::claim_saves_folder(saves.dir, 60s);
    EXPECT_TRUE(other.busy);
    EXPECT_FALSE(other.lock);
    EXPECT_EQ(saves.read(std::string(save::kLockFile)), std::to_string(::getpid()));

    // A child of the holder, as a world switch starts it, waits for the lock. It is forked
    // before the lock is taken again, as a started program does not inherit it either.
    held.lock.reset();
    int report[2], go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 0;
        if (::read(go[0], &c, 1) != 1) ::_exit(1);
        const save::FolderClaim mine = save::claim_saves_folder(saves.dir, 60s);
        c = mine.lock && !mine.busy ? 'y' : 'n';
        (void)!::write(report[1], &c, 1);
        ::_exit(0);
    }
    held = save::claim_saves_folder(saves.dir, 0ms);
    ASSERT_TRUE(held.lock);
    const char start = 's';
    ASSERT_EQ(::write(go[1], &start, 1), 1);
    // Let the child find the lock held before it goes.
    std::this_thread::sleep_for(200ms);
    held.lock.reset();
    char c = 0;
    ASSERT_EQ(::read(report[0], &c, 1), 1);
    EXPECT_EQ(c, 'y') << "the world switch's new process gave up";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(saves.read(std::string(save::kLockFile)), std::to_string(child));
    for (int fd : {report[0], report[1], go[0], go[1]}) ::close(fd);
}
