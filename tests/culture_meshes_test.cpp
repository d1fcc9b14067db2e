// The culture's mesh builders and banks: seeded variants, the cactus's arms, the snowman's
// scarf and hat, the stall's lettering, the horse's height.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>

#include "culture/culture.h"
#include "engine/render.h"
#include "noise/noise.h"

namespace {

const glm::vec4 kLetters = eng::srgb_to_linear(glm::vec4(0.1f, 0.1f, 0.12f, 1.0f));

// The x extent of the vertices of one colour, or nothing when there are none.
std::optional<std::pair<float, float>> extent_x(const meshgen::MeshBuilder& m, glm::vec4 colour) {
    std::optional<std::pair<float, float>> out;
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        if (m.colours[i] != colour) continue;
        const float x = m.positions[i].x;
        out = out ? std::pair{std::min(out->first, x), std::max(out->second, x)} : std::pair{x, x};
    }
    return out;
}

std::uint64_t draw(std::uint64_t seed, int n) {
    SplitMix64 rng{seed ^ 0x9E3779B97F4A7C15ull};
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = rng.next_u64();
    return v;
}

}  // namespace

TEST(CultureMeshes, SeededBuildersRepeatVertexForVertexAndDifferBySeed) {
    struct Case { const char* what; std::function<meshgen::MeshBuilder(std::uint64_t)> build; };
    for (const Case& c : {Case{"cactus", culture::build_cactus_mesh}, Case{"snowman", culture::build_snowman_mesh},
                          Case{"tumbleweed", culture::build_tumbleweed_mesh},
                          Case{"flower tub", [](std::uint64_t s) { return culture::build_flower_tub_mesh(static_cast<std::uint32_t>(s)); }}}) {
        const meshgen::MeshBuilder a = c.build(1337), b = c.build(1337), other = c.build(1338);
        EXPECT_EQ(a.positions, b.positions) << c.what;
        EXPECT_EQ(a.colours, b.colours) << c.what;
        EXPECT_EQ(a.indices, b.indices) << c.what;
        EXPECT_NE(a.positions, other.positions) << c.what;
    }
}

TEST(CultureMeshes, ACactusGrowsItsSecondArmExactlyOnAnOddSecondDraw) {
    int both = 0;
    for (std::uint64_t seed = 0; seed < 24; ++seed) {
        const meshgen::MeshBuilder m = culture::build_cactus_mesh(seed);
        // The trunk is 0.3 m round; only an arm reaches past -0.4 m.
        const bool reaches_minus_x = std::any_of(m.positions.begin(), m.positions.end(),
                                                 [](const glm::vec3& p) { return p.x < -0.4f; });
        const bool odd = (draw(seed, 2) & 1u) != 0;
        EXPECT_EQ(reaches_minus_x, odd) << "seed " << seed;
        both += odd;
    }
    EXPECT_GT(both, 0);
    EXPECT_LT(both, 24);
}

TEST(CultureMeshes, ASnowmansScarfComesFromItsFirstDrawWhateverTheHat) {
    const std::array<glm::vec4, 4> scarves{eng::srgb_to_linear(glm::vec4(0.85f, 0.12f, 0.1f, 1.0f)),
                                           eng::srgb_to_linear(glm::vec4(0.1f, 0.35f, 0.8f, 1.0f)),
                                           eng::srgb_to_linear(glm::vec4(0.95f, 0.75f, 0.1f, 1.0f)),
                                           eng::srgb_to_linear(glm::vec4(0.15f, 0.55f, 0.3f, 1.0f))};
    int hats = 0;
    for (std::uint64_t seed = 0; seed < 24; ++seed) {
        const meshgen::MeshBuilder m = culture::build_snowman_mesh(seed);
        const std::size_t want = draw(seed, 1) & 3u;
        for (std::size_t k = 0; k < scarves.size(); ++k)
            EXPECT_EQ(extent_x(m, scarves[k]).has_value(), k == want) << "seed " << seed << " scarf " << k;
        const float top = std::max_element(m.positions.begin(), m.positions.end(),
                                           [](const glm::vec3& a, const glm::vec3& b) { return a.y < b.y; })->y;
        const bool hat = top > 2.2f;  // the head's top is under 2.1 m
        const bool low_draw = static_cast<float>(draw(seed, 2) >> 40) / 16777216.0f < 0.5f;
        EXPECT_EQ(hat, low_draw) << "seed " << seed;
        hats += hat;
    }
    EXPECT_GT(hats, 0);
    EXPECT_LT(hats, 24);
}

TEST(CultureMeshes, StallLettersShrinkForLongNamesAndFitTheBoardForShortOnes) {
    const glm::vec4 awning{0.85f, 0.55f, 0.25f, 1.0f};
    struct Case { const char* name; float width; };
    // A line is (6n - 1) letter sizes wide: a long name fills 2.2 m; a short one is capped
    // by the 0.4 m board height at 0.4 / 7, not by the 0.06 limit.
    for (const Case& c : {Case{"STROOPWAFELS", 2.2f}, Case{"KORV", 23.0f * 0.4f / 7.0f}}) {
        const auto x = extent_x(culture::build_market_stall_mesh(c.name, awning), kLetters);
        ASSERT_TRUE(x) << c.name;
        EXPECT_NEAR(x->second - x->first, c.width, 1e-4f) << c.name;
    }
    const meshgen::MeshBuilder bare = culture::build_market_stall_mesh("", awning);
    EXPECT_FALSE(extent_x(bare, kLetters));
    EXPECT_EQ(bare.positions.size(), culture::build_market_stall_mesh(" ", awning).positions.size());
    EXPECT_GT(bare.positions.size(), 0u);
}

TEST(CultureMeshes, TheDalaHorseStandsFromTheGroundToItsEarsAt112) {
    const meshgen::MeshBuilder m = culture::build_dala_horse_mesh();
    float lo = std::numeric_limits<float>::max(), hi = -lo, head_z = 0.0f;
    for (const glm::vec3& p : m.positions) {
        lo = std::min(lo, p.y);
        if (p.y > hi) {
            hi = p.y;
            head_z = p.z;
        }
    }
    EXPECT_NEAR(lo, 0.0f, 1e-5f);
    EXPECT_NEAR(hi, 1.12f, 1e-5f);
    EXPECT_LT(head_z, 0.0f) << "the head looks to -Z";
}

TEST(CultureMeshes, BanksAddOneMeshPerEntryInOrderAndNothingForEmptyLists) {
    eng::Assets<eng::Mesh> meshes;
    culture::MeshHandles out;
    culture::vending_machine_meshes(meshes, {}, out);
    culture::fruit_stand_meshes(meshes, {}, out);
    culture::cactus_meshes(meshes, 1337, 3, 3, out);
    culture::snowman_meshes(meshes, 1337, 0, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(meshes.len(), 0u);

    culture::cactus_meshes(meshes, 1337, 0, 2, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(meshes.get(out[1])->positions, meshgen::finish_mesh(culture::build_cactus_mesh((1u + 51911u) ^ 1337u)).positions);
    // Seeds add with wrapping before the xor.
    culture::MeshHandles wrapped;
    culture::snowman_meshes(meshes, 5, ~std::uint64_t{0} - 1440u, ~std::uint64_t{0} - 1439u, wrapped);
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(meshes.get(wrapped[0])->positions, meshgen::finish_mesh(culture::build_snowman_mesh(~std::uint64_t{0} ^ 5u)).positions);
}
