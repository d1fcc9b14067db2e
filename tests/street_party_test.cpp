// The street party's rules: when it is dark enough for the lights and the credit, the beat, the
// circling lights and the dancers' moves.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "happenings/party.h"
#include "happenings/road_systems.h"
#include "support/layout.h"
#include "worldgen/layout.h"

TEST(StreetPartyRules, TheLightsAndTheCreditWaitForTheDark) {
    struct Case {
        float day;
        bool night;
    };
    for (const Case& c : {Case{0.0f, true}, Case{0.5f, false}, Case{0.209f, true}, Case{0.2095f, false},
                          Case{0.7905f, false}, Case{0.791f, true}, Case{0.95f, true}}) {
        EXPECT_EQ(happenings::party_night(c.day), c.night) << c.day;
        EXPECT_EQ(happenings::disco_level(happenings::party_night(c.day), 0.25f) > 0.0f, c.night) << c.day;
    }
    EXPECT_FLOAT_EQ(happenings::disco_level(true, 0.25f), 900000.0f) << "the peak on the beat";
    EXPECT_NEAR(happenings::disco_level(true, 0.0f) / 900000.0f, 0.45f + 0.55f * std::exp(-2.25f), 1e-6f);
    EXPECT_FLOAT_EQ(happenings::disco_level(true, -1.0f), happenings::disco_level(true, 0.0f)) << "overdue counts as 0";

    const glm::vec3 floor{10.0f, 2.0f, -4.0f};
    struct Credit {
        const char* what;
        bool partied, night;
        std::optional<glm::vec3> player;
        bool pays;
    };
    for (const Credit& c : std::vector<Credit>{
             {"13.9 m at night", false, true, floor + glm::vec3(13.9f, 0.0f, 0.0f), true},
             {"14 m is outside", false, true, floor + glm::vec3(0.0f, 0.0f, 14.0f), false},
             {"by day never", false, false, floor, false},
             {"once a party", true, true, floor, false},
             {"no player", false, true, std::nullopt, false},
         })
        EXPECT_EQ(happenings::dance_counts(c.partied, c.night, c.player, floor), c.pays) << c.what;
}

TEST(StreetPartyRules, TheBeatAlternatesFourTimesASecond) {
    happenings::Beat beat;
    std::vector<bool> beats;
    for (int frame = 0; frame < 125; ++frame)  // 2 s
        if (const std::optional<bool> b = happenings::beat_step(beat, 0.016f)) beats.push_back(*b);
    ASSERT_GE(beats.size(), 8u);
    ASSERT_LE(beats.size(), 9u);
    for (std::size_t i = 0; i < beats.size(); ++i) EXPECT_EQ(beats[i], i % 2 == 0) << "beat " << i;
    happenings::Beat late{-3.0f, 7};
    EXPECT_EQ(happenings::beat_step(late, 0.016f), std::optional<bool>(false)) << "odd count: the low thud";
    EXPECT_FLOAT_EQ(late.timer, 0.25f) << "one beat for a long stall, not a burst";
}

TEST(StreetPartyRules, LightsCircleTheFloorTwoEachWay) {
    const glm::vec3 floor{0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 p0 = happenings::disco_light_position(i, 0.0, floor);
        EXPECT_NEAR(glm::distance(glm::vec2(p0.x, p0.z), glm::vec2(0.0f)), 3.4f, 1e-5f);
        EXPECT_FLOAT_EQ(p0.y, 4.4f);
        const glm::vec3 p1 = happenings::disco_light_position(i, 0.1, floor);
        const float turn = p0.x * p1.z - p0.z * p1.x;  // the sign tells the way round
        EXPECT_EQ(turn > 0.0f, i % 2 == 0) << "light " << i;
    }
}

TEST(StreetPartyRules, DancersRaiseArmsByTheirPhaseAndSpeakEveryElevenSeconds) {
    struct Arm {
        float phase;
        std::optional<int> arm;
    };
    for (const Arm& c : {Arm{0.0f, 0}, Arm{1.5f, 1}, Arm{2.5f, std::nullopt}, Arm{-1.5f, std::nullopt},
                         Arm{-2.5f, 1}, Arm{3.2f, 0}})
        EXPECT_EQ(happenings::dance_move(c.phase, 0.0, 0.016f).arm, c.arm) << c.phase;
    EXPECT_FLOAT_EQ(happenings::dance_move(0.7f, 1.0, 0.016f).facing, 0.8f * (2.2f + 0.7f));

    for (const float phase : {0.0f, 0.7f, 7.7f}) {
        std::vector<double> spoke;
        std::vector<bool> cheers;
        double t = 0.0;
        for (int frame = 0; frame < 2800; ++frame) {  // 44.8 s
            t += 0.016;
            const happenings::DanceMove m = happenings::dance_move(phase, t, 0.016f);
            if (m.cheer) {
                spoke.push_back(t);
                cheers.push_back(*m.cheer);
            }
        }
        ASSERT_GE(spoke.size(), 4u) << phase;
        for (std::size_t i = 1; i < spoke.size(); ++i) {
            EXPECT_NEAR(spoke[i] - spoke[i - 1], 11.0, 0.02) << phase;
            EXPECT_EQ(cheers[i] == cheers[i - 1], false) << "cheer and party line take turns";
        }
    }
    // Dancer 0 speaks just after 11 s: the turn is odd, the cheer.
    EXPECT_EQ(happenings::dance_move(0.0f, 11.01, 0.016f).cheer, std::optional<bool>(true));
    EXPECT_EQ(happenings::dance_move(0.0f, 22.01, 0.016f).cheer, std::optional<bool>(false));
}

namespace {

// A flat town of radius 100 on 257 × 257 cells of grass at 5 m.
struct PartyTown {
    worldgen::IslandLayout layout = test::flat_layout(257, 257, 5.0f);
    worldgen::Town town;
    PartyTown() {
        town.name = "Snorbury";
        town.centre = test::cell_position(128, 128);
        town.radius = 100.0f;
        layout.towns.push_back(town);
    }
};

}  // namespace

TEST(StreetPartyStage, TheSpotRefusesRoadsSlopesAndBuiltOverGroundAndTheDeckCarriesTheStage) {
    struct Case {
        const char* what;
        std::function<void(PartyTown&)> spoil;
        bool box_blocked;
        bool found;
    };
    for (const Case& c : std::vector<Case>{
             {"flat grass", [](PartyTown&) {}, false, true},
             {"road everywhere",
              [](PartyTown& t) { t.layout.ground_kinds.assign(t.layout.ground_kinds.size(), worldgen::GroundKind::Road); },
              false, false},
             {"town paint is no road",
              [](PartyTown& t) {
                  t.layout.ground_kinds.assign(t.layout.ground_kinds.size(), worldgen::GroundKind::TownPaint);
              },
              false, true},
             {"a slope at flatness 0.95 is too steep",
              [](PartyTown& t) {
                  // 4 / sqrt(g² + 16) = 0.95 at a drop g over 4 m; 2 m cells: per cell half of it.
                  const float g = 4.0f * std::sqrt(1.0f / (0.95f * 0.95f) - 1.0f) * 1.001f;
                  for (std::size_t r = 0; r < t.layout.grid_rows; ++r)
                      for (std::size_t col = 0; col < t.layout.grid_width; ++col)
                          t.layout.heights[r * t.layout.grid_width + col] = 0.5f * g * static_cast<float>(col);
              },
              false, false},
             {"built over", [](PartyTown&) {}, true, false},
         }) {
        PartyTown t;
        c.spoil(t);
        SplitMix64 rng{1337};
        int boxes = 0;
        const std::optional<glm::vec3> spot =
            happenings::stage_spot(t.layout, t.town, rng, [&](glm::vec3 size, glm::vec3 centre) {
                ++boxes;
                EXPECT_EQ(size, glm::vec3(14.0f, 4.0f, 14.0f));
                EXPECT_NEAR(centre.y, worldgen::height_at(t.layout, centre.x, centre.z) + 2.2f, 1e-3f);
                return c.box_blocked;
            });
        EXPECT_EQ(spot.has_value(), c.found) << c.what;
        if (spot) {
            EXPECT_LT(glm::distance(glm::vec2(spot->x, spot->z), t.town.centre), 70.0f) << c.what;
            EXPECT_FLOAT_EQ(spot->y, worldgen::height_at(t.layout, spot->x, spot->z));
        }
        if (c.box_blocked) {
            EXPECT_EQ(boxes, happenings::kStageTries) << "every try asks, then it gives up";
        }
    }
    EXPECT_FLOAT_EQ(happenings::stage_height(5.0f, 24.5f), 10.5f) << "a deck 5.5 m up";
    EXPECT_FLOAT_EQ(happenings::stage_height(5.0f, std::nullopt), 5.0f) << "nothing below: the ground";
}

TEST(StreetPartyStage, TheFloorLiesInFrontAndTheBallHangsAboveIt) {
    const glm::quat quarter = glm::angleAxis(1.5707964f, glm::vec3(0, 1, 0));
    const glm::vec3 floor = happenings::dance_floor({10.0f, 2.0f, 0.0f}, quarter);
    EXPECT_NEAR(glm::distance(floor, glm::vec3(5.3f, 2.0f, 0.0f)), 0.0f, 1e-4f) << "the audience's side, turned";
    const glm::vec3 ball = happenings::mirror_ball_offset(quarter);
    EXPECT_NEAR(glm::distance(ball, glm::vec3(-1.2f, 4.5f, 0.0f)), 0.0f, 1e-4f);
    EXPECT_EQ(happenings::party_headline("Snorbury"), "STREET PARTY IN Snorbury");
}

TEST(StreetPartyStage, TheMirrorBallHas720FacetsEachShadedOnItsOwn) {
    const eng::Mesh ball = happenings::facet_mesh(0.4f, 6);
    ASSERT_EQ(ball.positions.size(), 2160u);
    ASSERT_EQ(ball.indices.size(), 2160u);
    for (std::size_t i = 0; i < ball.positions.size(); i += 3) {
        const glm::vec3 n = ball.normals[i];
        EXPECT_EQ(ball.normals[i + 1], n);
        EXPECT_EQ(ball.normals[i + 2], n);
        const glm::vec3 mid = (ball.positions[i] + ball.positions[i + 1] + ball.positions[i + 2]) / 3.0f;
        EXPECT_GT(glm::dot(n, mid), 0.0f) << "facet " << i / 3 << " faces out";
        EXPECT_NEAR(glm::length(ball.positions[i]), 0.4f, 1e-5f);
    }
}
