#include "engine/os.h"
#include "engine/os/errno_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <system_error>
#include <utility>

namespace eng::os {
namespace fs = std::filesystem;

namespace {

using detail::errno_text;

Error failure(std::string_view what, const fs::path& p, int err) {
    return make_error(fmt::format("could not {} {}: {}", what, p.string(), errno_text(err)));
}

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

// Writes and flushes a whole file; leaves no file behind when it fails.
Expected<void> write_and_sync(const fs::path& p, std::string_view bytes) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failure("create", p, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ::unlink(p.c_str());
            return failure("write", p, err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(p.c_str());
        return failure("flush", p, err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(p.c_str());
        return failure("close", p, err);
    }
    return {};
}

// Makes the rename itself durable; a folder that cannot be synced is no failure.
void sync_parent(const fs::path& p) {
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// `path` + ".bak" becomes the current content of `path`, itself replaced atomically.
Expected<void> keep_backup(const fs::path& path) {
    const fs::path bak = with_suffix(path, ".bak");
    const fs::path bak_tmp = with_suffix(path, ".bak.tmp");
    ::unlink(bak_tmp.c_str());
    // A second name for the old file costs nothing; copy where links are not allowed.
    if (::link(path.c_str(), bak_tmp.c_str()) != 0) {
        Expected<std::string> old = read_file(path);
        if (!old) return make_error("could not back up " + path.string() + ": " + old.error());
        if (auto w = write_and_sync(bak_tmp, *old); !w) return w;
    }
    if (::rename(bak_tmp.c_str(), bak.c_str()) != 0) {
        const int err = errno;
        ::unlink(bak_tmp.c_str());
        return failure("rename", bak_tmp, err);
    }
    return {};
}

}  // namespace

Expected<void> write_file_atomic(const fs::path& path, std::string_view bytes, Backup backup) {
    const fs::path tmp = with_suffix(path, ".tmp");
    if (auto w = write_and_sync(tmp, bytes); !w) return w;
    struct stat st{};
    if (backup == Backup::Keep && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (auto b = keep_backup(path); !b) {
            ::unlink(tmp.c_str());
            return b;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return failure("rename", tmp, err);
    }
    sync_parent(path);
    return {};
}

Expected<bool> write_file_new(const fs::path& path, std::string_view bytes) {
    // A name of this process's own, so two writers never share a temporary file.
    const fs::path tmp = with_suffix(path, fmt::format(".new-{}", ::getpid()));
    ::unlink(tmp.c_str());
    if (auto w = write_and_sync(tmp, bytes); !w) return make_error(w.error());
    const int linked = ::link(tmp.c_str(), path.c_str());
    const int err = errno;
    ::unlink(tmp.c_str());
    if (linked != 0 && err == EEXIST) return false;
    if (linked != 0) return failure("create", path, err);
    sync_parent(path);
    return true;
}

Expected<void> copy_file(const fs::path& from, const fs::path& to) {
    Expected<std::string> bytes = read_file(from);
    if (!bytes) return make_error(bytes.error());
    return write_file_atomic(to, *bytes);
}

Expected<std::string> read_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure("open", path, errno);
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return failure("read", path, err);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

Expected<std::vector<DirEntry>> list_dir(const fs::path& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return make_error(fmt::format("could not list {}: {}", path.string(), ec.message()));
    std::vector<DirEntry> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code dir_ec;
        out.push_back({it->path().filename().string(), it->is_directory(dir_ec)});
    }
    if (ec) return make_error(fmt::format("could not list {}: {}", path.string(), ec.message()));
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

Expected<void> create_dirs(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return make_error(fmt::format("could not create {}: {}", path.string(), ec.message()));
    if (!fs::is_directory(path, ec))
        return make_error(fmt::format("could not create {}: a file is in the way", path.string()));
    return {};
}

Expected<void> rename_path(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        return make_error(fmt::format("could not move {} to {}: {}", from.string(), to.string(), errno_text(err)));
    }
    return {};
}

fs::path executable_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path current_dir() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path() : p;
}

Expected<std::optional<FileLock>> FileLock::try_lock(const fs::path& path) {
    // Close-on-exec: a child that kept the descriptor would keep the lock after we are gone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return failure("open", path, errno);
    int result = 0;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return std::optional<FileLock>();
        return failure("lock", path, err);
    }
    return std::optional<FileLock>(FileLock(fd));
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

Expected<void> FileLock::write_note(std::string_view text) {
    if (::ftruncate(fd_, 0) != 0) return make_error("could not empty the lock file: " + errno_text(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_error("could not write the lock file: " + errno_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

int process_id() { return static_cast<int>(::getpid()); }

int parent_process_id() { return static_cast<int>(::getppid()); }

}  // namespace eng::os
