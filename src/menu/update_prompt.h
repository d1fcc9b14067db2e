#pragma once
// Whether the title shows the update prompt, and its "GET IT" button.
#include <cstdint>
#include <optional>

#include "settings_values/settings_values.h"
#include "updates/updates.h"

namespace menu {

// The offer when its version reads and is newer than the one the player put off.
std::optional<updates::UpdateOffer> newer_than_skipped(std::optional<updates::UpdateOffer> offer,
                                                      std::uint32_t skipped_version);
// The update check's offer, as the title shows it.
std::optional<updates::UpdateOffer> pending_update(const settings::Settings& settings);

// Opens the offer's download page, when there is an offer.
void open_update_page();

}  // namespace menu
