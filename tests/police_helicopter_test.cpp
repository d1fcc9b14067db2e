// The helicopter's airframe, its livery on both flanks and its main rotor.
#include "police_state/helicopter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Colours no fixed part of the airframe uses, so each vertex tells what it belongs to.
const glm::vec4 kBody{0.9f, 0.9f, 0.9f, 1.0f};
const glm::vec4 kAccent{0.8f, 0.0f, 0.0f, 1.0f};
const glm::vec4 kText{0.0f, 1.0f, 0.0f, 1.0f};

struct Bounds {
    glm::vec3 lo{1e9f};
    glm::vec3 hi{-1e9f};
    int count = 0;
    void add(glm::vec3 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        ++count;
    }
};

// The lettering's vertices, split by flank.
struct RotorLivery {
    std::vector<glm::vec3> left, right;
};

RotorLivery livery_of(const meshgen::MeshBuilder& m) {
    RotorLivery out;
    for (std::size_t v = 0; v < m.positions.size(); ++v)
        if (m.colours[v] == kText) (m.positions[v].x < 0.0f ? out.left : out.right).push_back(m.positions[v]);
    return out;
}

Bounds bounds_of(const std::vector<glm::vec3>& points) {
    Bounds b;
    for (const glm::vec3 p : points) b.add(p);
    return b;
}

float mean_z(const std::vector<glm::vec3>& points) {
    float sum = 0.0f;
    for (const glm::vec3 p : points) sum += p.z;
    return sum / static_cast<float>(points.size());
}

bool before(glm::vec3 a, glm::vec3 b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

police::HelicopterMeshes build(const std::string& livery) {
    return police::build_helicopter_mesh(kBody, kAccent, kText, livery);
}

}  // namespace

TEST(PoliceHelicopter, LiveryStandsOutOnBothFlanksAsOneLayoutTurnedAbout) {
    const RotorLivery livery = livery_of(build("KESTROVE AIR").body);
    ASSERT_FALSE(livery.left.empty());
    ASSERT_EQ(livery.left.size(), livery.right.size());
    const Bounds left = bounds_of(livery.left), right = bounds_of(livery.right);
    // Boxes 0.02 deep standing on the planes x = ±0.88, facing outwards.
    EXPECT_NEAR(left.hi.x, -0.88f, 1e-5f);
    EXPECT_NEAR(left.lo.x, -0.90f, 1e-5f);
    EXPECT_NEAR(right.lo.x, 0.88f, 1e-5f);
    EXPECT_NEAR(right.hi.x, 0.90f, 1e-5f);
    // Turning the left flank half a turn about the vertical line x = 0, z = 0.4 gives the
    // right flank exactly: the same letters, each readable from its own side.
    std::vector<glm::vec3> turned;
    for (const glm::vec3 p : livery.left) turned.push_back({-p.x, p.y, 0.8f - p.z});
    std::vector<glm::vec3> expected = livery.right;
    std::sort(turned.begin(), turned.end(), before);
    std::sort(expected.begin(), expected.end(), before);
    for (std::size_t i = 0; i < turned.size(); ++i) {
        EXPECT_NEAR(turned[i].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(turned[i].y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(turned[i].z, expected[i].z, 1e-5f) << i;
    }
}

TEST(PoliceHelicopter, LiveryRunsTailwardsOnTheLeftAndNosewardsOnTheRight) {
    // The one letter of a two-character text stands where the writing starts.
    struct Case {
        const char* text;
        bool letter_first;
    };
    for (const Case& c : {Case{"L ", true}, Case{" L", false}}) {
        const RotorLivery livery = livery_of(build(c.text).body);
        ASSERT_FALSE(livery.left.empty()) << c.text;
        // Left flank: writing starts at the nose end (−z); right flank: at the tail end.
        EXPECT_EQ(mean_z(livery.left) < 0.4f, c.letter_first) << c.text;
        EXPECT_EQ(mean_z(livery.right) > 0.4f, c.letter_first) << c.text;
    }
}

TEST(PoliceHelicopter, LiveryFitsItsBoardWhateverTheText) {
    // The board: 1.9 m along the flank, 0.5 m high, centred at z = 0.4, y = 0.22.
    struct Case {
        const char* text;
        float length;  // 0: only bounded by the board
        float height;
    };
    for (const Case& c : {Case{"KESTROVE AIR", 1.9f, 0.0f}, Case{"X", 0.0f, 0.5f}, Case{"NEWS 7", 0.0f, 0.0f},
                          Case{"POLICE", 0.0f, 0.0f}, Case{"A FAR TOO LONG LIVERY FOR ANY HELICOPTER", 1.9f, 0.0f}}) {
        const RotorLivery livery = livery_of(build(c.text).body);
        for (const std::vector<glm::vec3>* flank : {&livery.left, &livery.right}) {
            const Bounds b = bounds_of(*flank);
            ASSERT_GT(b.count, 0) << c.text;
            EXPECT_GE(b.lo.z, 0.4f - 0.95f - 1e-5f) << c.text;
            EXPECT_LE(b.hi.z, 0.4f + 0.95f + 1e-5f) << c.text;
            EXPECT_GE(b.lo.y, 0.22f - 0.25f - 1e-5f) << c.text;
            EXPECT_LE(b.hi.y, 0.22f + 0.25f + 1e-5f) << c.text;
            if (c.length > 0.0f) {
                EXPECT_NEAR(b.hi.z - b.lo.z, c.length, 1e-4f) << c.text;
            }
            if (c.height > 0.0f) {
                EXPECT_NEAR(b.hi.y - b.lo.y, c.height, 1e-4f) << c.text;
            }
        }
    }
    // A blank livery letters nothing and leaves the airframe as it is.
    const police::HelicopterMeshes blank = build(""), spaces = build("   "), named = build("POLICE");
    EXPECT_TRUE(livery_of(blank.body).left.empty());
    EXPECT_EQ(spaces.body.positions, blank.body.positions);
    EXPECT_EQ(std::vector<glm::vec3>(named.body.positions.begin(),
                                     named.body.positions.begin() + static_cast<long>(blank.body.positions.size())),
              blank.body.positions);
}

TEST(PoliceHelicopter, AirframeTakesTheCallersColoursAndTwoOfItsOwn) {
    const meshgen::MeshBuilder body = build("NEWS 7").body;
    ASSERT_EQ(body.positions.size(), body.colours.size());
    std::vector<glm::vec4> distinct;
    for (const glm::vec4 c : body.colours)
        if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
    ASSERT_EQ(distinct.size(), 5u);  // body, accent, lettering, glass, dark
    for (const glm::vec4 c : {kBody, kAccent, kText})
        EXPECT_NE(std::find(distinct.begin(), distinct.end(), c), distinct.end());

    // Nose to −z: the windscreen (a colour of its own) is the frontmost part, the skids
    // (another) the lowest; the mast's top is where the rotor hub goes, 1.55 m up.
    Bounds all;
    for (const glm::vec3 p : body.positions) all.add(p);
    EXPECT_NEAR(all.lo.z, -1.9f, 1e-5f);
    EXPECT_NEAR(all.hi.z, 4.55f, 1e-5f);
    EXPECT_NEAR(all.lo.y, -1.35f, 1e-5f);
    EXPECT_NEAR(all.hi.y, 1.55f, 1e-5f);
    glm::vec4 nose{0.0f}, keel{0.0f};
    for (std::size_t v = 0; v < body.positions.size(); ++v) {
        if (body.positions[v].z == all.lo.z) nose = body.colours[v];
        if (body.positions[v].y == all.lo.y) keel = body.colours[v];
    }
    for (const glm::vec4 c : {kBody, kAccent, kText}) {
        EXPECT_NE(nose, c);
        EXPECT_NE(keel, c);
    }
    EXPECT_NE(nose, keel);
    EXPECT_GT(nose.b, nose.r);  // tinted glass
    for (std::size_t v = 0; v < body.positions.size(); ++v) EXPECT_EQ(body.colours[v].a, 1.0f) << v;
}

TEST(PoliceHelicopter, RotorBladesRunFromTheHubOutTo5_2MetresInItsPlane) {
    const meshgen::MeshBuilder rotor = build("POLICE").rotor;
    ASSERT_FALSE(rotor.indices.empty());
    Bounds all;
    for (const glm::vec3 p : rotor.positions) all.add(p);
    // Four blades a quarter turn apart, each from the hub out to 5.2 m.
    EXPECT_NEAR(all.lo.x, -5.2f, 1e-5f);
    EXPECT_NEAR(all.hi.x, 5.2f, 1e-5f);
    EXPECT_NEAR(all.lo.z, -5.2f, 1e-5f);
    EXPECT_NEAR(all.hi.z, 5.2f, 1e-5f);
    // Flat about the XZ plane through the hub; only the hub is thicker than a blade.
    EXPECT_NEAR(all.lo.y, -0.08f, 1e-5f);
    EXPECT_NEAR(all.hi.y, 0.08f, 1e-5f);
    // A blade is narrow: no vertex lies off both axes by more than its half width.
    for (const glm::vec3 p : rotor.positions)
        EXPECT_LE(std::min(std::abs(p.x), std::abs(p.z)), 0.2f + 1e-5f) << p.x << " " << p.z;
    // Each quarter of the disc holds one blade tip.
    int tips = 0;
    for (const glm::vec3 p : rotor.positions) tips += std::max(std::abs(p.x), std::abs(p.z)) > 5.2f - 1e-4f;
    EXPECT_EQ(tips, 4 * 12);  // every blade's outer face: 4 corners on 3 faces
    for (const glm::vec4 c : rotor.colours) {
        EXPECT_NE(c, kBody);
        EXPECT_NE(c, kAccent);
    }
}
