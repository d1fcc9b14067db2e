// One game per saves folder: whichever copy closed last would otherwise save its island
// over the other's.
#include <thread>

#include "engine/log.h"
#include "engine/os.h"
#include "save/save.h"
#include "save/text.h"

namespace save {
namespace {

constexpr std::chrono::milliseconds kRetry{20};

std::optional<int> holder_of(const std::filesystem::path& lock) {
    const eng::Expected<std::string> note = eng::os::read_file(lock);
    if (!note) return std::nullopt;
    const std::optional<std::uint32_t> pid = text::read_u32(text::trim(*note));
    if (!pid || *pid == 0 || *pid > 0x7fffffffu) return std::nullopt;
    return static_cast<int>(*pid);
}

}  // namespace

FolderClaim claim_saves_folder(const std::filesystem::path& dir, std::chrono::milliseconds patience) {
    FolderClaim claim;
    const std::filesystem::path path = dir / kLockFile;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        if (auto made = eng::os::create_dirs(dir); !made) {
            eng::log_warn("[save] Could not make {} to lock it ({}); nothing stops a second copy of the game", dir.string(),
                          made.error());
            return claim;
        }
    }
    auto taken = eng::os::FileLock::try_lock(path);
    if (taken && !taken->has_value()) {
        // The new process of a world switch starts while the old one is still saving and
        // closing. A holder that has gone since the first try (and took its note's meaning
        // with it) is seen by trying once more.
        const bool from_parent = holder_of(path) == eng::os::parent_process_id();
        const auto until = std::chrono::steady_clock::now() + (from_parent ? patience : kRetry);
        do {
            std::this_thread::sleep_for(kRetry);
            taken = eng::os::FileLock::try_lock(path);
        } while (taken && !taken->has_value() && std::chrono::steady_clock::now() < until);
    }
    if (!taken) {
        eng::log_warn("[save] {}; nothing stops a second copy of the game", taken.error());
        return claim;
    }
    if (!taken->has_value()) {
        claim.busy = true;
        return claim;
    }
    claim.lock = std::move(**taken);
    if (auto noted = claim.lock->write_note(std::to_string(eng::os::process_id())); !noted)
        eng::log_warn("[save] {}", noted.error());
    return claim;
}

}  // namespace save
