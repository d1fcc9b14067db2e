#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "menu_state/menu_state.h"

namespace {

using menu::MenuAction;
using menu::MenuState;
using Kind = MenuAction::Kind;

}  // namespace

TEST(MenuState, ActionsPackKindThenArgumentsAndUnpackBack) {
    struct Case {
        MenuAction action;
        std::uint32_t packed;
    };
    for (const Case& c : {
             Case{{Kind::Resume, 0, 0}, 0x000000u},
             Case{{Kind::TuneVehicle, 3, 7}, 0x07030Bu},
             Case{{Kind::DeleteWorld, 255, 0}, 0x00FF35u},
             Case{{Kind::ChooseDifficulty, 2, 0}, 0x00023Au},
             Case{MenuAction::adjust_setting(-1, 4), 0x04FF1Fu},
             Case{MenuAction::adjust_setting(1, 16), 0x10011Fu},
         }) {
        EXPECT_EQ(menu::pack(c.action), c.packed) << static_cast<int>(c.action.kind);
        EXPECT_EQ(menu::unpack(c.packed), c.action) << std::hex << c.packed;
    }
}

TEST(MenuState, UnknownKindsUnpackToNothingAndTheTopByteIsIgnored) {
    EXPECT_EQ(menu::unpack(0x3Bu), std::nullopt);  // one past the last kind
    EXPECT_EQ(menu::unpack(0x0102FFu), std::nullopt);
    EXPECT_EQ(menu::unpack(0xAB000004u), (MenuAction{Kind::SaveGame, 0, 0}));
    // Every byte below the count is a kind, and packs back to itself.
    for (std::uint32_t k = 0; k < MenuAction::kKindCount; ++k) {
        const std::optional<MenuAction> a = menu::unpack(k | 0x0201u << 8);
        ASSERT_TRUE(a.has_value()) << k;
        EXPECT_EQ(menu::pack(*a), k | 0x0201u << 8);
    }
}

TEST(MenuState, SettingStepsAreSignedBytes) {
    EXPECT_EQ(MenuAction::adjust_setting(-1, 3).first, 0xFF);
    EXPECT_EQ(MenuAction::adjust_setting(-1, 3).step(), -1);
    EXPECT_EQ(MenuAction::adjust_setting(1, 3).step(), 1);
    EXPECT_EQ(menu::unpack(0x03FF1Fu)->step(), -1);
    // A pulse matches the button that carries the same step and row, not the other step.
    EXPECT_NE(MenuAction::adjust_setting(1, 3), MenuAction::adjust_setting(-1, 3));
    EXPECT_NE(MenuAction::adjust_setting(1, 3), MenuAction::adjust_setting(1, 4));
}

TEST(MenuState, AScreenByteNamingNoScreenReadsAsClosed) {
    struct Case {
        std::uint8_t byte;
        MenuState::Screen expect;
    };
    for (const Case& c : {Case{0, MenuState::Closed}, Case{1, MenuState::Pause}, Case{10, MenuState::Console},
                          Case{18, MenuState::Changelog}, Case{19, MenuState::Closed}, Case{255, MenuState::Closed}}) {
        MenuState state;
        state.screen = c.byte;
        EXPECT_EQ(state.current(), c.expect) << int{c.byte};
    }
}

TEST(MenuState, OpeningAPageFromOutsideAsksForARebuildAndDropsTheNotice) {
    MenuState state;
    state.message = "Game saved.";
    state.open(MenuState::Jobs);
    EXPECT_EQ(state.screen, MenuState::Jobs);
    EXPECT_TRUE(state.rebuild);
    EXPECT_TRUE(state.message.empty());
}
