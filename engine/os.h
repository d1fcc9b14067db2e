#pragma once
// Operating-system helpers: files that survive crashes, folders, child processes,
// the browser and the processor count.
#include "engine/expected.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng::os {

enum class Backup {
    None,
    // The file being replaced is kept beside the new one as `path` + ".bak".
    Keep,
};

// Replaces `path` with `bytes` so that a crash or a full disk leaves either the
// old file or the new one, never a mix: the bytes go to `path` + ".tmp", are
// flushed to disk, and the temporary file is renamed over `path`. On failure the
// old file (and any backup) is untouched and the temporary file is removed.
// With Backup::Keep a backup that cannot be made fails the write, before
// anything is replaced.
Expected<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                 Backup backup = Backup::None);

// Puts `bytes` at `path` only when nothing is there yet, never replacing a file: the
// bytes are flushed in a temporary sibling that is then linked into place, so the
// file appears whole or not at all. False, with nothing written, when `path` exists.
Expected<bool> write_file_new(const std::filesystem::path& path, std::string_view bytes);

// Copies a file; the copy is written as atomically as `write_file_atomic`.
Expected<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

Expected<std::string> read_file(const std::filesystem::path& path);

struct DirEntry {
    std::string name;
    bool is_directory = false;
};

// The entries of a folder sorted by name, without "." and "..".
Expected<std::vector<DirEntry>> list_dir(const std::filesystem::path& path);

// Creates the folder and its missing parents; an existing folder is fine.
Expected<void> create_dirs(const std::filesystem::path& path);

// Renames (moves) a file or folder, replacing an existing file at `to`.
Expected<void> rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// An advisory lock on a file, held while this object lives. The system drops it when the
// process ends in any way, a crash or kill -9 included, so a stale lock never stays behind.
// It is not handed to child processes.
class FileLock {
public:
    // Takes the lock without waiting, creating the file when missing (an existing file's
    // bytes are left as they are): none when another process holds it.
    static Expected<std::optional<FileLock>> try_lock(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Replaces the locked file's content, for a note to whoever finds it held.
    Expected<void> write_note(std::string_view text);

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// This process's id and its parent's.
int process_id();
int parent_process_id();

std::filesystem::path executable_path();
std::filesystem::path current_dir();

// A program started with an argument vector (no shell ever sees it). Its stdout
// and stderr are the game's; its stdin is a pipe the game writes to, when asked.
class ChildProcess {
public:
    enum class Stdin { Inherit, Pipe };

    // `program` without a slash is looked up in PATH.
    static Expected<ChildProcess> spawn(const std::string& program,
                                        const std::vector<std::string>& args,
                                        Stdin in = Stdin::Pipe);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Closes stdin and waits, so no child outlives its handle as a zombie.
    ~ChildProcess();

    // Writes every byte to the child's stdin; an error when the child has gone.
    Expected<void> write(std::span<const std::uint8_t> bytes);
    Expected<void> write(std::string_view text);
    // Sends end-of-file.
    void close_stdin();
    // Closes stdin and waits for the exit: the exit code, or 128 + the signal.
    Expected<int> wait();

    int pid() const { return pid_; }

private:
    ChildProcess(int pid, int stdin_fd) : pid_(pid), stdin_fd_(stdin_fd) {}
    int pid_ = -1;
    int stdin_fd_ = -1;
};

// Starts a program and does not wait for it; a background thread reaps it.
Expected<void> start_detached(const std::string& program, const std::vector<std::string>& args);

// A new process of this executable with no arguments (the caller then quits).
Expected<void> restart_self();

// Only ASCII letters, digits and - . _ ~ : / ? = # may reach the browser; an
// empty address, or one starting with '-' (it would read as an option), is refused.
bool url_is_safe(std::string_view url);

// Opens the address in the default browser through xdg-open, without a shell
// and without waiting. Unsafe addresses are refused before anything starts.
Expected<void> open_url(std::string_view url);

// At least 1.
unsigned hardware_threads();

// This process's resident memory in bytes, now and at its highest (Linux's VmRSS and
// VmHWM); none where the system does not say.
struct MemoryUse {
    std::uint64_t resident = 0;
    std::uint64_t peak = 0;
};
std::optional<MemoryUse> memory_use();

// Hands the allocator's free pages back to the system, for after a large set-up has
// freed its scratch (the C library keeps them otherwise); does nothing where it cannot.
void return_free_memory();

// From now on, a freed block of `bytes` or more goes back to the system: blocks that large get
// pages of their own, and the heap hands back its end once that much of it, and at least
// 32 MiB, is free. The C library otherwise raises both bounds to the largest block freed so
// far, and a large block freed inside its heaps stays resident. Does nothing where it cannot.
void return_large_frees(std::size_t bytes);

// Starts the high-water mark over at what is resident now, so that `memory_use().peak`
// tells the highest since this call; false where the system cannot.
bool reset_peak_memory();

// Caps how many pools the allocator keeps for its threads. Each pool holds on to pages its
// threads freed, so a game whose jobs run on many threads otherwise keeps a pool's leftovers
// per thread. Call before the first thread starts; does nothing where it cannot.
void limit_allocator_pools(unsigned pools);

}  // namespace eng::os
