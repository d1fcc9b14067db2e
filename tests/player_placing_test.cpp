// Placing the hotbar's items: prices, where each item goes, and the right button on real physics.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "player/placing.h"
#include "support/hands_scene.h"
#include "support/near.h"

namespace {

using eng::MouseButton;
using test::HandsScene;
using Materials = std::array<std::uint32_t, 6>;  // Wood, Stone, Iron, Gold, Alien Goo, Stuff

constexpr float kPi = std::numbers::pi_v<float>;
constexpr common::Sfx kPlacedSound = common::Sfx::Blip, kRefusedSound = common::Sfx::Click;

std::optional<player::PlaceAim> on(glm::vec3 point, glm::vec3 normal, std::optional<glm::vec3> block = std::nullopt) {
    return player::PlaceAim{point, normal, block};
}

std::vector<std::string> texts(const std::vector<common::Notify>& notices) {
    std::vector<std::string> out;
    for (const common::Notify& n : notices) out.push_back(std::to_string(n.kind) + " " + n.text);
    return out;
}

}  // namespace

TEST(PlayerPlacing, PricesAreTakenWholeOrNotAtAll) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::int64_t money;
        Materials have;
        std::optional<std::string> refusal;
        std::int64_t money_after;
        Materials after;
    };
    const std::string no_materials = "No materials. Punch a tree, mine a rock, or smash a building.";
    const Case cases[] = {
        {"block takes stone first", 0, 0, {1, 6, 1, 0, 0, 5}, {}, 0, {1, 5, 1, 0, 0, 5}},
        {"block without stone takes stuff", 0, 0, {0, 0, 0, 0, 0, 2}, {}, 0, {0, 0, 0, 0, 0, 1}},
        {"then wood", 0, 0, {3, 0, 3, 0, 0, 0}, {}, 0, {2, 0, 3, 0, 0, 0}},
        {"then iron", 0, 0, {0, 0, 1, 0, 0, 0}, {}, 0, {0, 0, 0, 0, 0, 0}},
        {"gold and goo are no block", 0, 900, {0, 0, 0, 7, 7, 0}, no_materials, 900, {0, 0, 0, 7, 7, 0}},
        {"ramp", 1, 0, {3, 0, 0, 0, 0, 0}, {}, 0, {0, 0, 0, 0, 0, 0}},
        {"ramp short of wood", 1, 0, {2, 9, 9, 9, 9, 9}, "Need 3 Wood. Trees are right there.", 0, {2, 9, 9, 9, 9, 9}},
        {"booster pad", 2, 0, {0, 0, 2, 0, 0, 0}, {}, 0, {0, 0, 0, 0, 0, 0}},
        {"booster pad short", 2, 0, {0, 0, 1, 0, 0, 0}, "Need 2 Iron. Try the quarry.", 0, {0, 0, 1, 0, 0, 0}},
        {"trampoline", 3, 0, {0, 0, 0, 0, 0, 3}, {}, 0, {0, 0, 0, 0, 0, 1}},
        {"trampoline short", 3, 0, {0, 0, 0, 0, 0, 1}, "Need 2 Stuff. Smash buildings for Stuff.", 0, {0, 0, 0, 0, 0, 1}},
        {"tnt short", 4, 0, {0, 0, 0, 0, 0, 1}, "Need 2 Stuff. Destruction requires destruction.", 0, {0, 0, 0, 0, 0, 1}},
        {"fuel pump", 5, 0, {0, 0, 4, 0, 0, 0}, {}, 0, {0, 0, 1, 0, 0, 0}},
        {"fuel pump short", 5, 0, {0, 0, 2, 0, 0, 0}, "Need 3 Iron.", 0, {0, 0, 2, 0, 0, 0}},
        {"cow", 6, 0, {0, 0, 0, 0, 1, 0}, {}, 0, {0, 0, 0, 0, 0, 0}},
        {"cow without goo", 6, 0, {5, 5, 5, 5, 0, 5}, "Need 1 Alien Goo. Wait for a meteor.", 0, {5, 5, 5, 5, 0, 5}},
        {"auto-miner", 7, 1300, {0, 0, 3, 0, 0, 0}, {}, 100, {0, 0, 0, 0, 0, 0}},
        {"auto-miner rich but short of iron", 7, 5000, {0, 0, 2, 0, 0, 0}, "Auto-Miner needs $1,200 and 3 Iron.", 5000,
         {0, 0, 2, 0, 0, 0}},
        {"auto-miner with iron, a dollar short", 7, 1199, {0, 0, 3, 0, 0, 0}, "Auto-Miner needs $1,200 and 3 Iron.", 1199,
         {0, 0, 3, 0, 0, 0}},
        {"balloon", 8, 60, {}, {}, 0, {}},
        {"balloon a dollar short", 8, 59, {}, "Balloons are $60. Inflation.", 59, {}},
        {"kinds past the hotbar are blocks", 200, 0, {0, 0, 0, 0, 0, 2}, {}, 0, {0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        economy::Stats stats;
        stats.money = c.money;
        stats.resources = c.have;
        const eng::Result paid = player::pay_for_item(c.kind, stats);
        EXPECT_EQ(paid.ok(), !c.refusal);
        if (c.refusal && !paid.ok()) {
            EXPECT_EQ(paid.error(), *c.refusal);
        }
        EXPECT_EQ(stats.money, c.money_after);
        EXPECT_EQ(stats.resources, c.after);
    }
}

TEST(PlayerPlacing, ItemsSnapOrSitOnTheSurfaceAndTurnWithTheCamera) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::optional<player::PlaceAim> aim;
        float yaw;
        std::variant<player::Placement, std::string_view> expect;
    };
    const glm::vec3 up{0, 1, 0};
    const glm::vec3 chest{0.0f, 1.23f, 0.0f};
    const glm::vec3 slope = glm::normalize(glm::vec3(0.6f, 0.8f, 0.0f));
    const glm::vec3 ground{3.2f, 1.0f, -0.7f};
    const glm::vec3 block{2.5f, 0.5f, -2.5f};
    using P = player::Placement;
    const Case cases[] = {
        {"block on the ground: onto the metre grid", 0, on(ground, up), 0.3f, P{{3.5f, 1.5f, -0.5f}, 0.0f}},
        {"block on a wall: pushed out to the player's side", 0, on({3.0f, 1.2f, 0.3f}, {-1, 0, 0}), 0.0f,
         P{{2.5f, 1.7f, 0.5f}, 0.0f}},
        {"block on a placed block's top", 0, on(block + glm::vec3(0.2f, 0.5f, 0.1f), up, block), 0.0f,
         P{block + up, 0.0f}},
        {"block on a placed block's side", 0, on(block + glm::vec3(0.5f, 0.3f, 0.2f), {1, 0, 0}, block), 0.0f,
         P{block + glm::vec3(1, 0, 0), 0.0f}},
        {"block on a placed block's near face", 0, on(block + glm::vec3(0.1f, -0.2f, 0.5f), {0, 0, 1}, block), 0.0f,
         P{block + glm::vec3(0, 0, 1), 0.0f}},
        {"block on a tilted face: the largest part of the normal wins", 0,
         on(block, glm::normalize(glm::vec3(-0.7f, 0.2f, 0.5f)), block), 0.0f, P{block + glm::vec3(-1, 0, 0), 0.0f}},
        {"ramp faces away, rounded to an eighth turn", 1, on(ground, up), 0.1f, P{ground + 0.9f * up, kPi}},
        {"booster pad faces away", 2, on(ground, up), 1.0f, P{ground + 0.08f * up, 11.0f * kPi / 8.0f}},
        {"trampoline faces the camera's way", 3, on(ground, up), 0.3f, P{ground + 0.3f * up, kPi / 8.0f}},
        {"tnt", 4, on(ground, up), -0.1f, P{ground + 0.4f * up, 0.0f}},
        {"fuel pump", 5, on(ground, up), 0.0f, P{ground + 0.9f * up, 0.0f}},
        {"cow", 6, on(ground, up), 0.0f, P{ground + 0.9f * up, 0.0f}},
        {"auto-miner stands out along a slope's normal", 7, on(ground, slope), 0.0f, P{ground + 1.4f * slope, 0.0f}},
        {"balloon", 8, on(ground, up), 0.0f, P{ground + 0.3f * up, 0.0f}},
        {"nothing aimed at", 1, std::nullopt, 0.0f, "AIM AT THE GROUND TO PLACE"},
        {"more than 9 m away", 0, on({0.0f, 1.23f, -9.1f}, up), 0.0f, "TOO FAR"},
        {"a block on a step at one's own feet", 0, on({0.2f, 0.3f, 0.4f}, up), 0.0f, "YOU ARE STANDING THERE"},
        {"a ramp at one's own feet", 1, on({-0.2f, 0.0f, 0.2f}, up), 0.0f, "YOU ARE STANDING THERE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = player::place_at(c.kind, c.aim, chest, c.yaw);
        ASSERT_EQ(got.index(), c.expect.index());
        if (const auto* why = std::get_if<std::string_view>(&c.expect)) {
            EXPECT_EQ(std::get<std::string_view>(got), *why);
            continue;
        }
        const P& want = std::get<P>(c.expect);
        test::expect_near(std::get<P>(got).position, want.position, 1e-5f, "position");
        EXPECT_NEAR(std::get<P>(got).yaw, want.yaw, 1e-5f);
    }
}

TEST(PlayerPlacing, TheRightButtonChargesAndAsksForTheItem) {
    struct Case {
        const char* name;
        std::size_t slot;
        glm::vec3 aimed;  // on the floor
        float yaw;
        glm::vec3 position;
        float placed_yaw;
        Materials after;
    };
    const Case cases[] = {
        {"a block", 0, {3.2f, 0.0f, -0.7f}, 0.4f, {3.5f, 0.5f, -0.5f}, 0.0f, {4, 5, 0, 0, 0, 5}},
        {"a ramp", 1, {1.0f, 0.0f, -3.0f}, 0.1f, {1.0f, 0.9f, -3.0f}, kPi, {1, 6, 0, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandsScene s;
        s.stats().resources = {4, 6, 0, 0, 0, 5};
        s.state().hotbar = c.slot;
        s.look_at(c.aimed);
        s.rig().yaw = c.yaw;
        s.click(MouseButton::Right);

        ASSERT_EQ(s.collected<items::PlaceItem>().size(), 1u);
        const items::PlaceItem& item = s.collected<items::PlaceItem>()[0];
        // Where the aim meets the floor is as good as a ray on a box: a fraction of a millimetre.
        test::expect_near(item.position, c.position, 1e-3f, "item");
        EXPECT_NEAR(item.yaw, c.placed_yaw, 1e-5f);
        EXPECT_EQ(item.kind, c.slot);
        EXPECT_FALSE(item.lit);
        ASSERT_EQ(s.collected<common::PlaySfx>().size(), 1u);
        const common::PlaySfx& sfx = s.collected<common::PlaySfx>()[0];
        EXPECT_EQ(sfx.sound, kPlacedSound);
        test::expect_near(sfx.at.value_or(glm::vec3(-99.0f)), c.position, 1e-3f, "sound");
        EXPECT_TRUE(s.collected<common::Notify>().empty());
        EXPECT_EQ(s.stats().resources, c.after);
    }
}

TEST(PlayerPlacing, BlocksStackOntoPlacedBlocksOnly) {
    struct Case {
        const char* name;
        bool placed;
        glm::vec3 aimed;
        glm::vec3 expect;
    };
    const Case cases[] = {
        {"the near face of a placed block: beside it", true, {2.5f, 0.5f, -2.0f}, {2.5f, 0.5f, -1.5f}},
        {"its top: on it", true, {2.5f, 1.0f, -2.5f}, {2.5f, 1.5f, -2.5f}},
        {"the near face of a plain box: on the grid", false, {2.5f, 0.5f, -2.0f}, {2.5f, 1.0f, -1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandsScene s;
        const eng::Entity box = s.wall({2.5f, 0.5f, -2.5f}, glm::vec3(1.0f));
        if (c.placed) s.world().insert(box, player::PlacedBlock{});
        s.state().hotbar = 0;
        s.look_at(c.aimed);
        s.click(MouseButton::Right);
        ASSERT_EQ(s.collected<items::PlaceItem>().size(), 1u);
        test::expect_near(s.collected<items::PlaceItem>()[0].position, c.expect, 1e-4f);
    }
}

TEST(PlayerPlacing, RefusalsSayWhyChargeNothingAndSendNoItem) {
    struct Case {
        const char* name;
        std::size_t slot;
        std::int64_t money;
        Materials have;
        std::optional<glm::vec3> eye;  // from above the chest instead of behind it
        glm::vec3 aimed;
        std::vector<std::string> notices;
        bool denied_sound;
    };
    const Case cases[] = {
        {"a block without materials", 0, 100, {0, 0, 0, 3, 3, 0}, std::nullopt, {2, 0, -2},
         {"1 CAN'T AFFORD BLOCK", "2 No materials. Punch a tree, mine a rock, or smash a building."}, true},
        {"an auto-miner with $5000 and 2 Iron", 7, 5000, {0, 0, 2, 0, 0, 0}, std::nullopt, {2, 0, -2},
         {"1 CAN'T AFFORD AUTO-MINER", "2 Auto-Miner needs $1,200 and 3 Iron."}, true},
        {"a booster pad without iron", 2, 0, {9, 9, 1, 9, 9, 9}, std::nullopt, {2, 0, -2},
         {"1 CAN'T AFFORD BOOSTER PAD", "2 Need 2 Iron. Try the quarry."}, true},
        {"the sky", 0, 0, {9, 9, 9, 9, 9, 9}, std::nullopt, {0, 5, -20}, {"1 AIM AT THE GROUND TO PLACE"}, false},
        {"ground far ahead seen from high up", 0, 0, {9, 9, 9, 9, 9, 9}, glm::vec3(0, 6, 0), {0, 0, -9.5f},
         {"1 TOO FAR"}, false},
        {"one's own feet", 1, 0, {9, 9, 9, 9, 9, 9}, std::nullopt, {0.2f, 0, 0.2f}, {"1 YOU ARE STANDING THERE"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandsScene s;
        s.stats().money = c.money;
        s.stats().resources = c.have;
        s.state().hotbar = c.slot;
        if (c.eye) {
            s.rig().eye = s.chest() + *c.eye;
            s.rig().look = c.aimed;
        } else {
            s.look_at(c.aimed);
        }
        s.click(MouseButton::Right);

        EXPECT_EQ(texts(s.collected<common::Notify>()), c.notices);
        EXPECT_TRUE(s.collected<items::PlaceItem>().empty());
        EXPECT_EQ(s.stats().money, c.money);
        EXPECT_EQ(s.stats().resources, c.have);
        const auto& sounds = s.collected<common::PlaySfx>();
        ASSERT_EQ(sounds.size(), c.denied_sound ? 1u : 0u);
        if (c.denied_sound) {
            EXPECT_EQ(sounds[0].sound, kRefusedSound);
            EXPECT_FALSE(sounds[0].at.has_value());
            EXPECT_FLOAT_EQ(sounds[0].volume, 1.0f);
            EXPECT_FLOAT_EQ(sounds[0].pitch, 0.6f);
        }
    }
}

TEST(PlayerPlacing, EmptyHandsPlaceNothing) {
    HandsScene s;
    const economy::Stats before = s.stats();
    s.look_at({2, 0, -2});
    s.click(MouseButton::Right);
    EXPECT_TRUE(s.collected<items::PlaceItem>().empty());
    EXPECT_TRUE(s.collected<common::Notify>().empty());
    EXPECT_TRUE(s.collected<common::PlaySfx>().empty());
    EXPECT_EQ(s.stats().resources, before.resources);
    EXPECT_EQ(s.stats().money, before.money);
}
