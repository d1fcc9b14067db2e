#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "menu/update_prompt.h"
#include "settings_values/settings_values.h"
#include "updates/updates.h"

namespace {

updates::UpdateOffer offer(std::string version) { return {std::move(version), "https://x.invalid/get", ""}; }

}  // namespace

TEST(MenuUpdatePrompt, OnlyAVersionNewerThanTheOnePutOffIsOffered) {
    struct Case {
        std::optional<updates::UpdateOffer> offered;
        std::uint32_t skipped;
        bool shown;
    };
    for (const Case& c : {
             Case{offer("0.90.0"), 90000, false},
             Case{offer("0.90.1"), 90000, true},
             Case{offer("v0.91.0"), 0, true},
             Case{offer("0.89.9"), 90000, false},
             Case{offer("soon"), 0, false},
             Case{std::nullopt, 0, false},
         }) {
        const std::optional<updates::UpdateOffer> shown = menu::newer_than_skipped(c.offered, c.skipped);
        EXPECT_EQ(shown.has_value(), c.shown) << (c.offered ? c.offered->version : "none") << " over " << c.skipped;
        if (shown) {
            EXPECT_EQ(*shown, *c.offered);
        }
    }
}

TEST(MenuUpdatePrompt, ThePromptReadsTheUpdateChecksAnswer) {
    updates::reset_context();
    settings::Settings settings;
    EXPECT_EQ(menu::pending_update(settings), std::nullopt);
    updates::context().set_offer(offer("0.90.1"));
    EXPECT_EQ(menu::pending_update(settings), offer("0.90.1"));
    settings.skipped_version = 90001;
    EXPECT_EQ(menu::pending_update(settings), std::nullopt);
    updates::reset_context();
}
