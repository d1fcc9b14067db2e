// The members-only venues: where they go and why a spot is refused, the fence and its gap,
// the door and the suspicion meter as pure steps, the perks, the meter's verdicts and the pins.
#include <gtest/gtest.h>

#include <cmath>

#include "economy/economy.h"
#include "engine/render.h"
#include "hud/hud.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/roads.h"
#include "terrain/edits.h"
#include "venues/venues.h"
#include "worldgen/pristine.h"

namespace {

using venues::VenueKind;

// One town at the origin with a straight road 40 m north of its centre.
worldgen::IslandLayout one_town(float height = 5.0f) {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, height);
    l.seed = 1337;
    worldgen::Town t;
    t.name = "Testwijk";
    t.radius = 60.0f;
    l.towns.push_back(t);
    l.roads.push_back(test::road({{-400.0f, height, 40.0f}, {400.0f, height, 40.0f}}));
    return l;
}

venues::VenuePlan plan(const worldgen::IslandLayout& l, const venues::PlacementQueries& q = {},
                       std::vector<glm::vec3> keep_clear = {}) {
    const landmarks::RoadGrid roads(l, 10.0f);
    return venues::plan_venues(l, roads, keep_clear, q);
}

TEST(VenuesPlacement, TheSameSeedGivesTheSameVenuesFacingTheRoadAndApart) {
    const worldgen::IslandLayout l = one_town();
    const venues::VenuePlan a = plan(l), b = plan(l);
    ASSERT_EQ(a.venues.size(), 5u);
    EXPECT_TRUE(a.warnings.empty());
    ASSERT_EQ(b.venues.size(), a.venues.size());
    for (std::size_t i = 0; i < a.venues.size(); ++i) {
        const venues::PlannedVenue& v = a.venues[i];
        EXPECT_EQ(v.kind, static_cast<VenueKind>(i));
        EXPECT_EQ(v.centre, b.venues[i].centre);
        EXPECT_EQ(v.yaw, b.venues[i].yaw);
        // The road runs along +z of every spot: the entrance faces it, 9.8 m out.
        EXPECT_NEAR(v.yaw, 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(v.door - v.centre), 9.8f, 1e-4f);
        EXPECT_GT(v.door.z, v.centre.z);
        // Half width + 10 m from the road's centre line, at most 60 m from it.
        EXPECT_GE(40.0f - v.centre.z, 14.0f);
        EXPECT_LE(40.0f - v.centre.z, 60.0f);
        EXPECT_EQ(v.bouncer_look.hat, i == 0 ? 0 : 3);
        EXPECT_EQ(v.bouncer_look.shirt, 0u);
        for (std::size_t k = 0; k < v.members.size(); ++k) {
            const venues::PlannedMember& m = v.members[k];
            EXPECT_EQ(m.home, b.venues[i].members[k].home);
            EXPECT_EQ(m.look, b.venues[i].members[k].look);
            EXPECT_EQ(m.look.hat, venues::REQUIRED_HATS[i]);
            EXPECT_EQ(m.look.hat_colour, (std::array<std::uint64_t, 5>{0, 2, 5, 5, 5}[i]));  // the wardrobe's hat colours
            const float d = glm::length(glm::vec2(m.home.x - v.centre.x, m.home.z - v.centre.z));
            EXPECT_GE(d, 3.0f);
            EXPECT_LE(d, 6.5f);
            EXPECT_GE(m.timer, 1.0f);
            EXPECT_LE(m.timer, 6.0f);
        }
        // With one town all five search it and still keep 27 m apart.
        for (std::size_t j = 0; j < i; ++j) EXPECT_GE(glm::length(a.venues[j].centre - v.centre), 27.0f);
    }
}

TEST(VenuesPlacement, EachRuleCanRefuseEverySpot) {
    struct Case {
        const char* why;
        std::function<void(worldgen::IslandLayout&)> spoil;
        venues::PlacementQueries queries;
        std::vector<glm::vec3> keep_clear;
    };
    const auto slope = [](float per_metre) {
        return [per_metre](worldgen::IslandLayout& l) {
            for (std::size_t r = 0; r < l.grid_rows; ++r)
                for (std::size_t c = 0; c < l.grid_width; ++c)
                    l.heights[r * l.grid_width + c] = 300.0f + per_metre * test::cell_position(c, r).x;
        };
    };
    venues::PlacementQueries taken;
    taken.box_taken = [](glm::vec3, glm::vec3) { return true; };
    venues::PlacementQueries blocked;
    blocked.path_blocked = [](glm::vec3, glm::vec3, float) { return true; };
    const std::vector<Case> cases{
        {"road ground", [](worldgen::IslandLayout& l) {
             std::fill(l.ground_kinds.begin(), l.ground_kinds.end(), worldgen::GroundKind::Road);
         }, {}, {}},
        // 4 / sqrt((4 g)^2 + 16) < 0.95 once the ground climbs more than 0.3287 m a metre.
        {"too steep", slope(0.34f), {}, {}},
        {"no roads", [](worldgen::IslandLayout& l) { l.roads.clear(); }, {}, {}},
        {"road through the town", [](worldgen::IslandLayout& l) {
             l.roads.clear();
             for (float z = -80.0f; z <= 80.0f; z += 16.0f)
                 l.roads.push_back(test::road({{-400.0f, 5.0f, z}, {400.0f, 5.0f, z}}));
         }, {}, {}},
        {"ground box taken", [](worldgen::IslandLayout&) {}, taken, {}},
        {"path to the road blocked", [](worldgen::IslandLayout&) {}, blocked, {}},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = one_town();
        c.spoil(l);
        const venues::VenuePlan p = plan(l, c.queries, c.keep_clear);
        EXPECT_TRUE(p.venues.empty()) << c.why;
        ASSERT_EQ(p.warnings.size(), 5u) << c.why;
        EXPECT_EQ(p.warnings[0], "No room for The Construction Site in Testwijk") << c.why;
    }
    // Just under the steepness limit the spots are fine.
    worldgen::IslandLayout gentle = one_town();
    slope(0.32f)(gentle);
    for (auto& p : gentle.roads[0].points) p.y = 300.0f;
    EXPECT_EQ(plan(gentle).venues.size(), 5u);
    // No towns: nothing is planned and nothing is said.
    worldgen::IslandLayout empty = one_town();
    empty.towns.clear();
    const venues::VenuePlan none = plan(empty);
    EXPECT_TRUE(none.venues.empty());
    EXPECT_TRUE(none.warnings.empty());
}

TEST(VenuesPlacement, CareersPlacesAreKeptClear) {
    const worldgen::IslandLayout l = one_town();
    const venues::VenuePlan free = plan(l);
    ASSERT_FALSE(free.venues.empty());
    const glm::vec3 first = free.venues[0].centre;
    const venues::VenuePlan crowded = plan(l, {}, {first});
    ASSERT_FALSE(crowded.venues.empty());
    for (const venues::PlannedVenue& v : crowded.venues) EXPECT_GE(glm::length(v.centre - first), 27.0f);
}

TEST(VenuesGrounds, TheGapIsCentredOnTheEntranceAndEveryKindBuildsItsParts) {
    // The posts either side of the gap stand at 80 and 100 degrees: a 3.13 m chord centred on +Z.
    const float a = 80.0f * 3.14159265f / 180.0f, b = 100.0f * 3.14159265f / 180.0f;
    const glm::vec2 p80{9.0f * std::cos(a), 9.0f * std::sin(a)}, p100{9.0f * std::cos(b), 9.0f * std::sin(b)};
    EXPECT_NEAR(glm::length(p80 - p100), 3.13f, 0.01f);
    EXPECT_NEAR(p80.x, 1.56283f, 1e-4f);
    EXPECT_NEAR(p80.y, 8.86327f, 1e-4f);
    // Each part's vertices, counted by building it alone.
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 c{1.0f};
    const auto cyl = [&](std::uint32_t seg) {
        meshgen::MeshBuilder m;
        meshgen::add_cylinder(m, glm::vec3(0.0f), level, 1.0f, 1.0f, 1.0f, seg, c, c, true);
        return m.positions.size();
    };
    const auto cone = [&](std::uint32_t seg) {
        meshgen::MeshBuilder m;
        meshgen::add_cone(m, glm::vec3(0.0f), level, 1.0f, 1.0f, seg, c, c);
        return m.positions.size();
    };
    const auto ball = [&](std::uint32_t rings, std::uint32_t seg) {
        meshgen::MeshBuilder m;
        meshgen::add_ellipsoid(m, glm::vec3(0.0f), glm::vec3(1.0f), rings, seg, c, c, 0.0f, 0);
        return m.positions.size();
    };
    const std::size_t box = 24;
    const std::size_t fence = 18 * cyl(8) + 17 * box;
    struct Case {
        VenueKind kind;
        std::size_t centre;
    };
    for (const Case& k : {Case{VenueKind::ConstructionSite, 4 * box + cyl(10) + cone(10)},
                          Case{VenueKind::CountryClub, cyl(16) + cyl(8) + 5 * cyl(8)},
                          Case{VenueKind::Kitchen, box + 3 * cyl(12)},
                          Case{VenueKind::GnomeConvention, 2 * cyl(14) + ball(8, 12) + cone(10) + cone(12)},
                          Case{VenueKind::RoyalGardenParty, 3 * box + 2 * ball(6, 8)}}) {
        const meshgen::MeshBuilder m = venues::build_grounds_mesh(k.kind);
        EXPECT_EQ(m.positions.size(), fence + k.centre) << static_cast<int>(k.kind);
        EXPECT_EQ(m.positions.size(), m.colours.size());
    }
    const std::size_t kFence = fence;
    // The royal carpet runs from the throne to the door at z = 9 and no further.
    const meshgen::MeshBuilder royal = venues::build_grounds_mesh(VenueKind::RoyalGardenParty);
    float far = -1e9f;
    for (std::size_t i = kFence; i < kFence + 24; ++i) far = std::max(far, royal.positions[i].z);
    EXPECT_NEAR(far, 9.0f, 1e-5f);
    // Every post stands on the circle, none in the gap.
    const meshgen::MeshBuilder site = venues::build_grounds_mesh(VenueKind::ConstructionSite);
    for (std::size_t i = 0; i < kFence; ++i) {
        const glm::vec3 p = site.positions[i];
        EXPECT_FALSE(std::fabs(p.x) < 1.4f && p.z > 8.0f) << p.x << ", " << p.z;
    }
}

struct DoorWorld {
    venues::Venues v;
    economy::Stats stats;
    venues::VenueOutput out;
    eng::Entity bouncer = eng::Entity::from_bits(7);
    DoorWorld() {
        venues::Venue site;
        site.bouncer = bouncer;
        site.centre = {100.0f, 5.0f, 100.0f};
        site.kind = VenueKind::ConstructionSite;
        v.list.push_back(site);
        stats.hat = 0;  // the hard hat
    }
    void door(glm::vec3 at, bool driving = false, float dt = 0.016f) {
        out.clear();
        venues::check_door(v, stats, {at, driving, false}, dt, out);
    }
};

TEST(VenuesDoor, TheRightHatIsLetInOnceAndTheWrongOneShownOutWithoutABan) {
    DoorWorld w;
    w.door({104.0f, 5.0f, 100.0f});
    ASSERT_EQ(w.v.inside, 0u);
    ASSERT_EQ(w.out.stamps.size(), 1u);
    EXPECT_EQ(w.out.stamps[0].text, "YOU'RE IN: A BUILDER");
    EXPECT_EQ(w.stats.venues, 1u);
    ASSERT_EQ(w.out.says.size(), 1u);
    EXPECT_EQ(w.out.says[0].text, "ALRIGHT?");
    // Staying in says nothing more; leaving clears it.
    w.door({104.0f, 5.0f, 100.0f});
    EXPECT_TRUE(w.out.says.empty());
    w.v.suspicion = 40.0f;
    w.door({120.0f, 5.0f, 100.0f});
    EXPECT_FALSE(w.v.inside);
    EXPECT_EQ(w.v.suspicion, 0.0f);
    // Back in: greeted, no second stamp.
    w.door({104.0f, 5.0f, 100.0f});
    EXPECT_TRUE(w.out.stamps.empty());
    EXPECT_EQ(w.out.says.size(), 1u);

    DoorWorld wrong;
    wrong.stats.hat = 6;  // Top Hat (Fancy)
    wrong.door({104.0f, 5.0f, 100.0f});
    EXPECT_FALSE(wrong.v.inside);
    EXPECT_EQ(wrong.stats.thrownout, 1u);
    EXPECT_EQ(wrong.v.list[0].barred_for, 0.0f);
    ASSERT_EQ(wrong.out.says.size(), 1u);
    EXPECT_EQ(wrong.out.says[0].text, "HARD HAT (CLASSIC) ONLY! (THAT'S A TOP HAT (FANCY), NOT A HARD HAT (CLASSIC))");
    ASSERT_TRUE(wrong.out.player_push);
    EXPECT_NEAR(wrong.out.player_push->x, 11.0f, 1e-4f);
    EXPECT_EQ(wrong.out.player_push->y, 7.0f);
    ASSERT_EQ(wrong.out.notices.size(), 1u);
    EXPECT_EQ(wrong.out.notices[0].text,
              "The Construction Site: dress code Hard Hat (Classic). (The Wardrobe is in the pause menu.)");
    // Changed into the right hat, straight back in.
    wrong.stats.hat = 0;
    wrong.door({104.0f, 5.0f, 100.0f});
    EXPECT_EQ(wrong.v.inside, 0u);
    // A stored row past the catalogue reads as its last row, the Tyrolean hat, at the door too.
    DoorWorld odd;
    odd.stats.hat = 200;
    odd.door({104.0f, 5.0f, 100.0f});
    ASSERT_EQ(odd.out.says.size(), 1u);
    EXPECT_NE(odd.out.says[0].text.find("THAT'S A TYROLEAN HAT (FEATHER INCLUDED)"), std::string::npos);
    // Beyond 6 m above or below the circle there is no venue.
    DoorWorld high;
    high.door({104.0f, 11.5f, 100.0f});
    EXPECT_FALSE(high.v.inside);
    EXPECT_TRUE(high.out.says.empty());
}

TEST(VenuesDoor, AVehicleIsPushedOutNeverAdmittedAndShoutedAtEveryThreeSeconds) {
    DoorWorld w;
    int shouts = 0;
    for (int f = 0; f < 250; ++f) {  // 4 s at 16 ms
        w.door({95.0f, 5.0f, 100.0f}, true);
        EXPECT_FALSE(w.v.inside);
        ASSERT_TRUE(w.out.vehicle_kick);
        EXPECT_LT(w.out.vehicle_kick->x, 0.0f);
        EXPECT_NEAR(w.out.vehicle_kick->y, 8.0f * 0.016f, 1e-6f);
        shouts += static_cast<int>(w.out.says.size());
    }
    EXPECT_EQ(shouts, 2);
    EXPECT_EQ(w.stats.thrownout, 0u);
    // A vehicle without a velocity to push is left alone, but the clocks still run.
    DoorWorld still;
    still.v.list[0].barred_for = 1.0f;
    still.out.clear();
    venues::check_door(still.v, still.stats, {glm::vec3{95.0f, 5.0f, 100.0f}, true, false, false}, 0.5f, still.out);
    EXPECT_FALSE(still.out.vehicle_kick);
    EXPECT_TRUE(still.out.says.empty());
    EXPECT_EQ(still.v.list[0].barred_for, 0.5f);
}

venues::Conduct conduct(bool run, bool rise, bool punch, bool carry, bool flop) {
    return {run, rise, punch, carry, flop};
}

TEST(VenuesSuspicion, RatesAddUpAndStillnessDrainsIt) {
    struct Case {
        venues::Conduct c;
        float rate;
    };
    for (const Case& c : {Case{conduct(true, false, false, false, false), 22.0f},
                          Case{conduct(true, true, false, false, false), 52.0f},
                          Case{conduct(false, false, false, false, true), 60.0f},
                          Case{conduct(true, true, true, true, true), 171.0f},
                          Case{conduct(false, false, false, false, false), -9.0f}})
        EXPECT_EQ(venues::suspicion_rate(c.c), c.rate);
    DoorWorld w;
    w.door({104.0f, 5.0f, 100.0f});
    w.v.suspicion = 99.0f;
    float last = 99.0f;
    const auto still = [&](int frames) {
        for (int f = 0; f < frames; ++f)
            venues::update_suspicion(w.v, w.stats, last, 0.01f, {}, {104.0f, 5.0f, 100.0f}, {}, w.out);
    };
    still(1090);
    EXPECT_GT(w.v.suspicion, 0.0f);  // 10.9 s
    still(20);
    EXPECT_EQ(w.v.suspicion, 0.0f);  // 11.1 s
    EXPECT_EQ(w.v.inside, 0u);
}

TEST(VenuesSuspicion, CrossingFiftySpeaksEachTimeAndAFullMeterThrowsOutThenBars) {
    DoorWorld w;
    const eng::Entity member = eng::Entity::from_bits(9);
    const std::vector<venues::MemberAt> near{{w.bouncer, 0, {100.0f, 5.0f, 109.8f}}, {member, 0, {103.0f, 5.0f, 100.0f}}};
    w.door({104.0f, 5.0f, 100.0f});
    float last = 0.0f;
    const glm::vec3 p{104.0f, 5.0f, 100.0f};
    const auto step = [&](float to) {
        w.out.clear();
        // Rate 22 or -9 a second, sized to land exactly on `to`.
        const float rate = to > w.v.suspicion ? 22.0f : -9.0f;
        const float dt = (to - w.v.suspicion) / rate;
        venues::update_suspicion(w.v, w.stats, last, dt, conduct(rate > 0.0f, false, false, false, false), p, near, w.out);
        return w.out.says.size();
    };
    EXPECT_EQ(step(50.0f), 0u);  // at 50 exactly: not yet
    EXPECT_EQ(step(50.0f + 1e-3f) + 0u, 1u);
    EXPECT_EQ(w.out.says[0].speaker, member);
    EXPECT_EQ(step(40.0f), 0u);
    EXPECT_EQ(step(60.0f), 1u);
    EXPECT_EQ(step(100.0f), 1u);
    EXPECT_EQ(w.out.says[0].text, "WAIT A MINUTE... YOU'RE NOT A BUILDER! BUILDERS DON'T RUN!");
    EXPECT_FALSE(w.v.inside);
    EXPECT_EQ(w.stats.rumbled, 1u);
    EXPECT_EQ(w.stats.thrownout, 1u);
    EXPECT_EQ(w.v.list[0].barred_for, 90.0f);
    // Tumbling back in within the ban.
    w.door(p, false, 80.0f);
    ASSERT_EQ(w.out.says.size(), 1u);
    EXPECT_EQ(w.out.says[0].text, "YOU AGAIN? OUT!");
    EXPECT_EQ(w.stats.thrownout, 2u);
    EXPECT_LE(w.stats.rumbled, w.stats.thrownout);
    EXPECT_FALSE(w.v.inside);
    // Walking in outside with the sprint key up raises nothing.
    EXPECT_EQ(venues::suspicion_rate(conduct(false, false, false, false, false)), -9.0f);
}

TEST(VenuesPerks, CooldownMinutesTipsAndTheGnomesAdvice) {
    struct Minutes {
        float secs;
        std::uint64_t min;
    };
    for (const Minutes& c : {Minutes{1.0f, 1}, Minutes{61.0f, 2}, Minutes{480.0f, 8}})
        EXPECT_EQ(venues::minutes_left(c.secs), c.min) << c.secs;
    struct Tip {
        std::uint64_t rank;
        std::int64_t dollars;
    };
    for (const Tip& c : {Tip{0, 150}, Tip{1, 165}, Tip{10, 300}, Tip{11, 300}})
        EXPECT_EQ(venues::insider_tip(c.rank), c.dollars) << c.rank;
    struct Bearing {
        float dx, dz;
        std::string_view word;
    };
    const float e = 0.3927f;  // 22.5 degrees
    for (const Bearing& c : {Bearing{0.0f, -1.0f, "NORTH"}, Bearing{1.0f, 0.0f, "EAST"}, Bearing{0.0f, 1.0f, "SOUTH"},
                             Bearing{-1.0f, 0.0f, "WEST"}, Bearing{std::sin(e - 1e-3f), -std::cos(e - 1e-3f), "NORTH"},
                             Bearing{std::sin(e + 1e-3f), -std::cos(e + 1e-3f), "NORTH-EAST"}})
        EXPECT_EQ(venues::compass_word(c.dx, c.dz), c.word) << c.dx << ", " << c.dz;
}

struct PerkWorld : DoorWorld {
    economy::Buffs buffs;
    PerkWorld(VenueKind kind) {
        v.list[0].kind = kind;
        stats.hat = static_cast<std::uint8_t>(kind == VenueKind::ConstructionSite ? 0 : 0);
        v.inside = 0;
    }
    void take(glm::vec3 at, std::optional<glm::vec3> gnome = std::nullopt) {
        out.clear();
        venues::help_yourself(v, stats, buffs, at, gnome, out);
    }
};

TEST(VenuesPerks, TheCentreDisplayGivesOncePerCooldownWhileEyesAreFew) {
    PerkWorld site(VenueKind::ConstructionSite);
    site.take({103.7f, 5.0f, 100.0f});
    EXPECT_EQ(site.stats.helpedmyself, 0u);  // 3.7 m: too far
    site.v.suspicion = 60.0f;
    const std::array<std::uint32_t, 3> before{site.stats.resources[0], site.stats.resources[1], site.stats.resources[2]};
    site.take({103.5f, 5.0f, 100.0f});
    EXPECT_EQ(site.stats.helpedmyself, 1u);
    EXPECT_EQ(site.v.suspicion, 90.0f);
    EXPECT_EQ(site.v.list[0].perk_cooldown, 480.0f);
    EXPECT_EQ(site.stats.resources[0], before[0] + 6);
    EXPECT_EQ(site.stats.resources[1], before[1] + 8);
    EXPECT_EQ(site.stats.resources[2], before[2] + 5);
    site.take({103.5f, 5.0f, 100.0f});
    ASSERT_EQ(site.out.notices.size(), 1u);
    EXPECT_EQ(site.out.notices[0].text, "NOTHING LEFT. BACK IN 8 MIN.");

    PerkWorld eyes(VenueKind::RoyalGardenParty);
    eyes.v.suspicion = 60.1f;
    eyes.take({100.0f, 5.0f, 100.0f});
    EXPECT_EQ(eyes.stats.helpedmyself, 0u);
    ASSERT_EQ(eyes.out.notices.size(), 1u);
    EXPECT_EQ(eyes.out.notices[0].text, "TOO MANY EYES ON YOU. ACT DORVEL FIRST.");

    PerkWorld kitchen(VenueKind::Kitchen);
    kitchen.buffs.double_pay = 120.0f;
    kitchen.take({100.0f, 5.0f, 100.0f});
    EXPECT_EQ(kitchen.buffs.double_pay, 120.0f);  // raised to at least 90, never cut
    PerkWorld hungry(VenueKind::Kitchen);
    hungry.take({100.0f, 5.0f, 100.0f});
    EXPECT_EQ(hungry.buffs.double_pay, 90.0f);

    PerkWorld gnomes(VenueKind::GnomeConvention);
    gnomes.take({100.0f, 5.0f, 100.0f}, glm::vec3{100.0f, 5.0f, 49.5f});
    ASSERT_EQ(gnomes.out.notices.size(), 1u);
    EXPECT_EQ(gnomes.out.notices[0].text, "A GNOME WHISPERS: YOUR COUSIN IS 51 M NORTH");
    ASSERT_EQ(gnomes.out.earnings.size(), 1u);
    EXPECT_EQ(gnomes.out.earnings[0].amount, 60);
    PerkWorld all_found(VenueKind::GnomeConvention);
    all_found.take({100.0f, 5.0f, 100.0f});
    EXPECT_TRUE(all_found.out.notices.empty());
    ASSERT_EQ(all_found.out.earnings.size(), 1u);
    EXPECT_EQ(all_found.out.earnings[0].amount, 300);
    EXPECT_EQ(all_found.out.earnings[0].reason, "THE GNOMES SALUTE YOU");
}

TEST(VenuesMeter, VerdictsChangeJustPastAThirdAndTwoThirds) {
    struct Case {
        float s;
        std::string_view words;
    };
    for (const Case& c : {Case{0.0f, "- NOBODY SUSPECTS A THING"}, Case{33.0f, "- NOBODY SUSPECTS A THING"},
                          Case{33.01f, "- PEOPLE ARE LOOKING"}, Case{66.0f, "- PEOPLE ARE LOOKING"},
                          Case{66.01f, "- THEY'RE ONTO YOU"}})
        EXPECT_EQ(venues::verdict(c.s).words, c.words) << c.s;
    EXPECT_EQ(venues::meter_text(VenueKind::Kitchen, 0.0f),
              "ACT DORVEL  (THE KITCHEN AT CHEZ DORVEL - NOBODY SUSPECTS A THING)");
}

// The plugin's pins and chip, on a headless app with a hand-made venue.
struct PinApp {
    test::HeadlessApp app;
    PinApp() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.init_resource<economy::Stats>().init_resource<economy::Buffs>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_message<npc::Say>().add_message<feedback::Stamp>().add_message<economy::Earn>();
        app.insert_resource(player::PlayerState{});
        app.add_plugins(venues::VenuesPlugin{});
    }
    venues::Venues& v() { return *app.world().resource_mut<venues::Venues>(); }
    std::size_t count_pins() {
        std::size_t n = 0;
        app.world().query<const hud::MapPin&>().each([&](const hud::MapPin&) { ++n; });
        return n;
    }
};

TEST(VenuesPins, NoTownsNoWaitingThenTwoSecondsOnceTheyStand) {
    PinApp p;
    worldgen::IslandLayout l = one_town();
    const std::vector<worldgen::Town> towns = l.towns;
    l.towns.clear();
    p.app.insert_resource(std::move(l));
    p.app.frames(200);  // 3.2 s without a town
    EXPECT_EQ(p.v().wait, 0.0f);
    EXPECT_FALSE(p.v().placed);
    p.app.world().resource_mut<worldgen::IslandLayout>()->towns = towns;
    p.app.frames(120);  // 1.92 s
    EXPECT_FALSE(p.v().placed);
    p.app.frames(8);
    EXPECT_TRUE(p.v().placed);
    EXPECT_EQ(p.v().list.size(), 5u);
    p.app.frames(5);
    EXPECT_EQ(p.v().list.size(), 5u);  // once
}

// Only what stands still keeps a venue off a spot: a car passing through at the moment of
// placement must not move the venues (their admissions are saved by list position).
TEST(VenuesPins, ABodyThatMovesDoesNotMoveAVenueAndAWallDoes) {
    const glm::vec3 first = plan(one_town()).venues.at(0).centre;
    struct Case {
        eng::RigidBody kind;
        bool moved;
    };
    for (const Case& c : {Case{eng::RigidBody::Kinematic, false}, Case{eng::RigidBody::Dynamic, false},
                          Case{eng::RigidBody::Static, true}}) {
        PinApp p;
        p.app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        p.app.insert_resource(one_town());
        const eng::Entity body = p.app.world().spawn(eng::Transform::from_translation(first + glm::vec3(0.0f, 2.3f, 0.0f)),
                                                     c.kind, eng::Collider::cuboid(2.0f, 2.0f, 4.0f),
                                                     eng::GravityScale{0.0f});
        p.app.frames(140);
        ASSERT_TRUE(p.v().placed);
        ASSERT_FALSE(p.v().list.empty());
        EXPECT_EQ(p.v().list[0].centre != first, c.moved) << static_cast<int>(c.kind);
        EXPECT_TRUE(p.app.world().alive(body));
    }
}

// The loading digs a save's craters into the island before the venues go up; the admissions
// are bits by list position, so a crater on a venue's site must move nothing.
TEST(VenuesPins, ASavedCraterOnASiteMovesNoVenue) {
    const venues::VenuePlan fresh = plan(one_town());
    ASSERT_EQ(fresh.venues.size(), 5u);
    worldgen::IslandLayout dug = one_town();
    const worldgen::IslandLayout generated = dug;
    terrain::TerrainEdits scratch;
    terrain::dig_crater(dug, scratch, fresh.venues[1].centre, 12.0f, 8.0f);
    const venues::VenuePlan shifted = plan(dug);
    const bool moved = shifted.venues.size() != fresh.venues.size() ||
                       shifted.venues[1].centre != fresh.venues[1].centre;
    ASSERT_TRUE(moved) << "the crater should refuse the site when read from the dug island";

    PinApp p;
    worldgen::PristineCells pristine = worldgen::changed_cells(generated.heights, generated.ground_kinds, dug);
    ASSERT_FALSE(pristine.cells.empty());
    EXPECT_LT(pristine.cells.size(), generated.heights.size() / 100) << "only the crater's cells are kept";
    const worldgen::IslandLayout back = worldgen::undug(dug, pristine);
    EXPECT_EQ(back.heights, generated.heights);
    EXPECT_EQ(back.ground_kinds, generated.ground_kinds);
    p.app.insert_resource(std::move(dug));
    p.app.insert_resource(std::move(pristine));
    p.app.world().resource_mut<economy::Stats>()->venues = 0b00100u;  // admitted at the third
    p.app.frames(140);
    ASSERT_TRUE(p.v().placed);
    ASSERT_EQ(p.v().list.size(), fresh.venues.size());
    for (std::size_t i = 0; i < fresh.venues.size(); ++i) {
        EXPECT_EQ(p.v().list[i].kind, fresh.venues[i].kind) << i;
        EXPECT_EQ(p.v().list[i].centre, fresh.venues[i].centre) << i;
    }
    EXPECT_EQ(p.app.world().resource<economy::Stats>()->venues, 0b00100u);
}

TEST(VenuesPins, PinsWaitForTheMapAndAreMadeOnceAndTheChipHidesOnLeaving) {
    PinApp p;
    venues::Venue site;
    site.centre = {1000.0f, 5.0f, 0.0f};
    site.kind = VenueKind::CountryClub;
    p.v().list.push_back(site);
    p.v().placed = true;
    p.app.frames(2);
    EXPECT_EQ(p.count_pins(), 0u);
    EXPECT_FALSE(p.v().pins_made);
    p.app.world().spawn(hud::Minimap{}, eng::ui::Node{});
    p.app.world().spawn(hud::HudColumn{}, eng::ui::Node{});
    p.app.frames(2);
    EXPECT_EQ(p.count_pins(), 1u);
    p.app.frames(2);
    EXPECT_EQ(p.count_pins(), 1u);
    // The legend's "Somewhere to go in" row shows because of these marks.
    std::size_t go_in = 0;
    p.app.world().query<const hud::MapMark&>().each(
        [&](const hud::MapMark& m) { go_in += m.row == hud::legend::kGoIn; });
    EXPECT_EQ(go_in, 1u);
    const auto chip_shown = [&] {
        bool shown = false;
        p.app.world().query<const eng::ui::Node&, const venues::MeterChip&>().each(
            [&](const eng::ui::Node& n, const venues::MeterChip&) { shown = n.display == eng::ui::Display::Flex; });
        return shown;
    };
    EXPECT_FALSE(chip_shown());
    p.v().inside = 0;
    p.app.frames(1);
    EXPECT_TRUE(chip_shown());
    p.v().inside.reset();
    p.app.frames(1);
    EXPECT_FALSE(chip_shown());
}

}  // namespace
