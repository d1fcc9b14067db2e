#include "menu/update_prompt.h"

#include "menu/web.h"
#include "menu_state/menu_state.h"

namespace menu {

std::optional<updates::UpdateOffer> newer_than_skipped(std::optional<updates::UpdateOffer> offer,
                                                      std::uint32_t skipped_version) {
    if (!offer) return std::nullopt;
    const std::optional<Version> v = parse_version(offer->version);
    if (!v || encode_version(*v) <= skipped_version) return std::nullopt;
    return offer;
}

std::optional<updates::UpdateOffer> pending_update(const settings::Settings& settings) {
    return newer_than_skipped(updates::context().offer(), settings.skipped_version);
}

void open_update_page() {
    if (const std::optional<updates::UpdateOffer> offer = updates::context().offer()) open_web_page(offer->page);
}

}  // namespace menu
