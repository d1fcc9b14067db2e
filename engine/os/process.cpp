#include "engine/os.h"
#include "engine/os/errno_text.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <system_error>
#include <thread>

extern char** environ;

namespace eng::os {
namespace {

using detail::errno_text;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int wait_for(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Expected<ChildProcess> ChildProcess::spawn(const std::string& program, const std::vector<std::string>& args,
                                           Stdin in) {
    if (program.empty()) return make_error("no program to start");
    int fds[2] = {-1, -1};
    // Close-on-exec keeps the write end out of this and every later child.
    if (in == Stdin::Pipe && ::pipe2(fds, O_CLOEXEC) != 0)
        return make_error(fmt::format("could not start {}: {}", program, errno_text(errno)));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in == Stdin::Pipe) posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);

    // The game ignores SIGPIPE around its writes; the child starts with defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int err = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(fds[0]);
    if (err != 0) {
        close_fd(fds[1]);
        return make_error(fmt::format("could not start {}: {}", program, errno_text(err)));
    }
    return ChildProcess(pid, fds[1]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), stdin_fd_(other.stdin_fd_) {
    other.pid_ = -1;
    other.stdin_fd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (pid_ >= 0) (void)wait();
        pid_ = other.pid_;
        stdin_fd_ = other.stdin_fd_;
        other.pid_ = -1;
        other.stdin_fd_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ >= 0) (void)wait();
}

Expected<void> ChildProcess::write(std::span<const std::uint8_t> bytes) {
    if (stdin_fd_ < 0) return make_error("the child's input is closed");
    // A child that quit makes the write raise SIGPIPE, which would end the game:
    // block it on this thread and swallow the one this write caused.
    sigset_t pipe_set, old_mask, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    int err = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(stdin_fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (err == EPIPE && !was_pending) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (err != 0) return make_error(fmt::format("could not write to the child: {}", errno_text(err)));
    return {};
}

Expected<void> ChildProcess::write(std::string_view text) {
    return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ChildProcess::close_stdin() { close_fd(stdin_fd_); }

Expected<int> ChildProcess::wait() {
    close_stdin();
    if (pid_ < 0) return make_error("no child to wait for");
    const int code = wait_for(pid_);
    pid_ = -1;
    if (code < 0) return make_error("could not wait for the child");
    return code;
}

Expected<void> start_detached(const std::string& program, const std::vector<std::string>& args) {
    Expected<ChildProcess> child = ChildProcess::spawn(program, args, ChildProcess::Stdin::Inherit);
    if (!child) return make_error(child.error());
    // The reaper owns the child from here on; the game never waits for it.
    std::thread([c = std::move(*child)]() mutable { (void)c.wait(); }).detach();
    return {};
}

Expected<void> restart_self() {
    const std::filesystem::path exe = executable_path();
    if (exe.empty()) return make_error("could not find the program's own path");
    return start_detached(exe.string(), {});
}

bool url_is_safe(std::string_view url) {
    if (url.empty() || url.front() == '-') return false;
    for (const char c : url) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && std::string_view("-._~:/?=#").find(c) == std::string_view::npos) return false;
    }
    return true;
}

Expected<void> open_url(std::string_view url) {
    if (!url_is_safe(url)) return make_error("refused to open an address with unsafe characters");
    return start_detached("xdg-open", {std::string(url)});
}

unsigned hardware_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

std::optional<MemoryUse> memory_use() {
    std::ifstream status("/proc/self/status");
    std::optional<std::uint64_t> resident, peak;
    std::string line;
    while (std::getline(status, line)) {
        // "VmRSS:     123456 kB"
        const auto kib = [&] { return std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10) * 1024; };
        if (line.starts_with("VmRSS:")) resident = kib();
        if (line.starts_with("VmHWM:")) peak = kib();
    }
    if (!resident || !peak) return std::nullopt;
    return MemoryUse{*resident, *peak};
}

void return_free_memory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void return_large_frees(std::size_t bytes) {
#ifdef __GLIBC__
    // A software GL takes some MiB at the heap's end and frees them within every frame: given
    // back each time, they came again a page fault at a time, and each return stalled every
    // rasterising thread for the flush.
    constexpr std::size_t kHeapEndKept = 32u << 20;
    const auto clamped = [](std::size_t n) {
        return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
    };
    ::mallopt(M_MMAP_THRESHOLD, clamped(bytes));
    ::mallopt(M_TRIM_THRESHOLD, clamped(std::max(bytes, kHeapEndKept)));
#else
    (void)bytes;
#endif
}

bool reset_peak_memory() {
    // "5" resets the peak resident size (Linux 4.0 and later).
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}

void limit_allocator_pools(unsigned pools) {
#ifdef __GLIBC__
    ::mallopt(M_ARENA_MAX, static_cast<int>(std::max(pools, 1u)));
#else
    (void)pools;
#endif
}

}  // namespace eng::os
