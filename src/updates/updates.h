#pragma once
// The update check: once a run, when the player allows it, one HTTPS request asks the
// game's website for the newest version; a newer one is kept for the menus' card.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "engine/net.h"

namespace updates {

inline constexpr std::string_view kBuiltInVersion = "0.89.0";
inline constexpr std::string_view kUserAgent = "QUILLMOOR/0.89.0";

// What the website offers when it has a newer version.
struct UpdateOffer {
    std::string version;  // as the reply gives it, trimmed
    std::string page;     // the download page, always on the website itself
    std::string notes;    // at most 160 characters, no control characters
    bool operator==(const UpdateOffer&) const = default;
};

// Where the website is: an https address without a trailing slash. `ca_file` names
// certificates to trust in place of the system's (empty: the system's).
struct UpdateSite {
    std::string base;
    std::string ca_file;
};

// The request while it runs; dropping it cancels the request and waits for its thread.
struct UpdateCheck {
    std::unique_ptr<eng::net::PendingGet> pending;
};

// The menus' update card.
struct UpdateCard {};

// The run's answer, shared with the menus: the offer (empty until a newer version is
// found) and whether it has been announced. Each is copied or replaced under its lock.
class Context {
public:
    std::optional<UpdateOffer> offer() const;
    void set_offer(std::optional<UpdateOffer> offer);
    bool announced() const;
    void set_announced(bool announced);

private:
    mutable std::mutex offer_mutex_, announced_mutex_;
    std::optional<UpdateOffer> offer_;
    bool announced_ = false;
};
Context& context();
// Empties the offer and the announcement, as at start.
void reset_context();

// The address built into the game (a build setting).
std::string_view default_site();

// An offer when `body` is a JSON object whose "version" is a newer version than
// `built_in_version`; its page is kept only when it lies under `base` + "/".
std::optional<UpdateOffer> read_reply(std::string_view body, std::string_view built_in_version,
                                      std::string_view base);

struct UpdatesPlugin {
    void build(eng::App& app) const;
};

}  // namespace updates
