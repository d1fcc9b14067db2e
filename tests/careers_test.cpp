// The careers' shared pieces: the job table, the workplaces' map pins, the
// shifts' target searches, the waiting passengers and the ON SHIFT chip.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "careers/careers.h"
#include "characters/characters.h"
#include "engine/ecs.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;
using eng::Entity;

struct Pin {
    std::string label, letter;
    ui::Val left, top;
    glm::vec4 background;
    Entity parent;
    bool shown;
};

// Every pin under any map, with its letter.
std::vector<Pin> pins(eng::World& w) {
    std::vector<Pin> out;
    w.query<Entity, const hud::MapPin&, const hud::MapLabel&, const ui::Node&, const ui::BackgroundColor&,
            const eng::ChildOf&>()
        .each([&](Entity e, const hud::MapPin&, const hud::MapLabel& label, const ui::Node& n,
                  const ui::BackgroundColor& bg, const eng::ChildOf& up) {
            std::string letter;
            if (const eng::Children* kids = w.get<eng::Children>(e))
                for (Entity k : *kids)
                    if (const ui::Text* t = w.get<ui::Text>(k)) letter = t->text;
            out.push_back({label.name, letter, n.left, n.top, bg.color, up.parent, n.display == ui::Display::Flex});
        });
    return out;
}

careers::JobSite site(std::uint8_t career, glm::vec3 pad) {
    careers::JobSite s;
    s.career = career;
    s.pad = pad;
    return s;
}

}  // namespace

TEST(Careers, TheTableHasElevenJobsWithTheirLettersAndColours) {
    ASSERT_EQ(careers::CAREERS.size(), 11u);
    EXPECT_EQ(careers::CAREERS[0].name, "Paramedic");
    EXPECT_EQ(careers::CAREERS[10].workplace, "Council Roads Depot");
    EXPECT_EQ(careers::career_row(11), nullptr);
    EXPECT_EQ(careers::career_row(255), nullptr);
    const glm::vec4 red = careers::hex_colour(careers::CAREERS[0].colour);
    EXPECT_EQ(red, glm::vec4(229 / 255.0f, 57 / 255.0f, 53 / 255.0f, 1.0f));
    EXPECT_EQ(careers::dark_shade(red), glm::vec4(red.r * 0.16f, red.g * 0.16f, red.b * 0.18f, 1.0f));
    EXPECT_EQ(careers::job_pin_label(careers::CAREERS[0]), "Job: Paramedic (St. Dorvel's Hospital)");
}

// The pins wait for the workplaces and for exactly one map, then come on the
// first frame that has both, once; a site at the west edge sits at the map's
// left, one at the centre halfway.
TEST(Careers, JobPinsComeOnTheFirstFrameWithTheMapAndOnlyOnce) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_plugins(careers::CareersPlugin{});
    eng::World& w = app.world();
    hud::MAP_REGION.store(0);
    {
        careers::Careers& c = *w.resource_mut<careers::Careers>();
        c.sites = {site(0, {-1024, 3, 0}), site(5, {0, 3, 512}), site(5, {100, 0, -1024}), site(200, {0, 0, 0}),
                   site(3, {3000, 0, 0})};
    }
    app.frames(2);
    EXPECT_TRUE(pins(w).empty()) << "the workplaces are not placed yet";

    w.resource_mut<careers::Careers>()->sites_built = true;
    app.frames(2);
    EXPECT_TRUE(pins(w).empty()) << "no map yet";
    EXPECT_FALSE(w.resource<careers::Careers>()->sites_mapped);

    const Entity first = w.spawn(ui::Node{}, hud::Minimap{});
    const Entity second = w.spawn(ui::Node{}, hud::Minimap{});
    app.frames(1);
    EXPECT_TRUE(pins(w).empty()) << "two maps: which one?";
    w.despawn(second);
    app.frames(1);
    EXPECT_TRUE(w.resource<careers::Careers>()->sites_mapped);

    const std::vector<Pin> made = pins(w);
    ASSERT_EQ(made.size(), 4u) << "a number that is no job gets no pin";
    EXPECT_EQ(made[0].label, "Job: Paramedic (St. Dorvel's Hospital)");
    EXPECT_EQ(made[0].letter, "+");
    EXPECT_EQ(made[0].left, ui::Val::percent(0.0f));
    EXPECT_EQ(made[0].top, ui::Val::percent(50.0f));
    EXPECT_EQ(made[1].label, "Job: Bus Driver (Dorvel Transit Depot)");
    EXPECT_EQ(made[1].letter, "B");
    EXPECT_EQ(made[1].left, ui::Val::percent(50.0f));
    EXPECT_EQ(made[1].top, ui::Val::percent(75.0f));
    EXPECT_EQ(made[2].letter, "B");
    EXPECT_EQ(made[2].background, made[1].background) << "two sites of one job look alike";
    for (const Pin& p : made) EXPECT_EQ(p.parent, first);
    EXPECT_TRUE(made[0].shown && made[1].shown && made[2].shown);
    EXPECT_EQ(made[3].letter, "F");
    EXPECT_FALSE(made[3].shown) << "a workplace off the region shown waits hidden";

    // The pin's centre sits on the spot, and it lets the map underneath take
    // clicks.
    w.query<const hud::MapPin&, const ui::Node&, const ui::UiTransform&, const ui::Pickable&>().each(
        [](const hud::MapPin&, const ui::Node& n, const ui::UiTransform& t, const ui::Pickable& pick) {
            EXPECT_EQ(n.width, ui::Val::px(14.0f));
            EXPECT_EQ(t.x, ui::Val::px(-7.0f));
            EXPECT_EQ(t.y, ui::Val::px(-7.0f));
            EXPECT_FALSE(pick.should_block_lower);
            EXPECT_TRUE(pick.is_hoverable);
        });

    w.resource_mut<careers::Careers>()->sites.push_back(site(1, {0, 0, 0}));
    app.frames(2);
    EXPECT_EQ(pins(w).size(), 4u) << "made once per world";
}

TEST(CareersTargets, PotholesBetween120And900MetresThatStillNeedFilling) {
    const glm::vec3 player{0, 0, 0};
    const std::vector<terrain::Crater> craters{
        {{119.9f, 0, 0}, 3, 1}, {{900, 0, 0}, 3, 1}, {{0, 300, 0}, 4, 1}, {{0, 0, 120}, 3, 1}, {{0, 0, 500}, 3, 1}};
    std::vector<float> asked;
    const auto accept_all = [&](const terrain::Crater& c) {
        asked.push_back(c.radius);
        return true;
    };
    const std::optional<terrain::Crater> first = careers::find_pothole_job(craters, player, accept_all);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->centre, glm::vec3(0, 300, 0)) << "straight-line distance, height included";
    EXPECT_EQ(asked.size(), 1u) << "out-of-range craters are never asked about";

    const auto only_small = [](const terrain::Crater& c) { return c.radius < 4; };
    const std::optional<terrain::Crater> small = careers::find_pothole_job(craters, player, only_small);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->centre, glm::vec3(0, 0, 120)) << "exactly 120 m qualifies";

    EXPECT_FALSE(careers::find_pothole_job(craters, player, [](const terrain::Crater&) { return false; }));
    EXPECT_FALSE(careers::find_pothole_job({}, player, accept_all));
}

TEST(CareersTargets, TownsBetween200And1800MetresInIndexOrderWithoutTheSkipped) {
    worldgen::IslandLayout layout;
    for (const glm::vec2 centre :
         {glm::vec2(199.9f, 0), glm::vec2(200, 0), glm::vec2(0, 1799.9f), glm::vec2(1800, 0), glm::vec2(-600, 800)})
        layout.towns.push_back(worldgen::Town{.name = "T", .centre = centre});
    const glm::vec3 at{0, 500, 0};  // height plays no part
    EXPECT_EQ(careers::towns_in_reach(layout, at, std::nullopt), (std::vector<std::size_t>{1, 2, 4}));
    EXPECT_EQ(careers::towns_in_reach(layout, at, 2), (std::vector<std::size_t>{1, 4}));
    EXPECT_EQ(careers::towns_in_reach(layout, at, 7), (std::vector<std::size_t>{1, 2, 4}));
    EXPECT_TRUE(careers::towns_in_reach(worldgen::IslandLayout{}, at, std::nullopt).empty());
}

TEST(CareersTargets, DemolitionTakesRegularBuildingsInRangeAndSize) {
    struct Case {
        const char* why;
        const char* name;
        bool anchored;
        std::uint8_t kind;
        float distance;
        std::size_t cells;
        bool wanted;
    };
    const Case cases[] = {
        {"a plain building", "Shop", true, 0, 300, 1000, true},
        {"150 m is in", "Shop", true, 0, 150, 1000, true},
        {"149.9 m is too near", "Shop", true, 0, 149.9f, 1000, false},
        {"800 m is too far", "Shop", true, 0, 800, 1000, false},
        {"150 cells are enough", "Shop", true, 0, 300, 150, true},
        {"149 cells are not", "Shop", true, 0, 300, 149, false},
        {"39999 cells still go", "Shop", true, 0, 300, 39999, true},
        {"40000 cells are too many", "Shop", true, 0, 300, 40000, false},
        {"a sign is no building", "Sign", true, 0, 300, 1000, false},
        {"a longer name passes", "Signpost", true, 0, 300, 1000, true},
        {"so does another case", "SIGN", true, 0, 300, 1000, true},
        {"loose bodies are not buildings", "Shop", false, 0, 300, 1000, false},
        {"nor are event objects", "Shop", true, 1, 300, 1000, false},
    };
    eng::World w;
    std::vector<std::pair<const Case*, Entity>> bodies;
    for (const Case& c : cases) {
        voxel::VoxelBody body;
        body.name = c.name;
        body.anchored = c.anchored;
        body.kind = c.kind;
        body.grid.sx = 200;
        body.grid.sy = 1;
        body.grid.sz = 201;
        body.grid.cells.assign(200 * 201, 0);
        std::fill_n(body.grid.cells.begin(), c.cells, std::uint8_t(1));
        eng::GlobalTransform at;
        at.m[3] = glm::vec4(0.6f * c.distance, 0.0f, 0.8f * c.distance, 1.0f);
        bodies.emplace_back(&c, w.spawn(std::move(body), at));
    }
    auto query = w.query<Entity, const voxel::VoxelBody&, const eng::GlobalTransform&>();
    std::vector<careers::DemolitionCandidate> found;
    auto it = query.begin();
    const auto end = query.end();
    while (std::optional<careers::DemolitionCandidate> c = careers::demolition_candidate(it, end, glm::vec3(0.0f)))
        found.push_back(*c);
    for (const auto& [c, e] : bodies) {
        SCOPED_TRACE(c->why);
        const auto hit = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.entity == e; });
        EXPECT_EQ(hit != found.end(), c->wanted);
        if (hit != found.end()) {
            EXPECT_EQ(hit->cells, c->cells);
            EXPECT_EQ(hit->name, c->name);
            EXPECT_NEAR(glm::length(hit->position), c->distance, 1e-3f);
        }
    }
}

TEST(CareersRiders, StandInALineBesideTheStopFacingTheRoad) {
    test::TestCharacterAssets assets;
    eng::World w;
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    std::vector<Entity> out{Entity{}};
    std::uint64_t rng = 99;
    careers::spawn_riders({10, 2, 10}, {1, 0, 0}, {0, 0, 5}, 0, commands, assets.set, rng, out);
    EXPECT_EQ(out.size(), 1u) << "none asked, none spawned";
    EXPECT_EQ(rng, 99u);

    careers::spawn_riders({10, 2, 10}, {1, 0, 0}, {0, 0, 5}, 4, commands, assets.set, rng, out);
    queue.apply(w);
    ASSERT_EQ(out.size(), 5u);
    const float along[] = {-1.2f, -0.3f, 0.6f, 1.5f};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Entity rider = out[i + 1];
        EXPECT_TRUE(w.has<careers::Rider>(rider));
        const characters::Character* person = w.get<characters::Character>(rider);
        ASSERT_NE(person, nullptr);
        EXPECT_NEAR(person->yaw, std::atan2(1.0f, 0.0f), 1e-6f);
        const glm::vec3 at = w.get<eng::Transform>(rider)->translation;
        EXPECT_NEAR(at.x, 10.8f, 1e-5f);
        EXPECT_NEAR(at.y, 3.13f, 1e-5f);
        EXPECT_NEAR(at.z, 10.0f + along[i], 1e-5f);
    }
    // A road of no length: everyone on the stop's own spot along it.
    std::vector<Entity> bunched;
    careers::spawn_riders({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 2, commands, assets.set, rng, bunched);
    queue.apply(w);
    for (Entity e : bunched) EXPECT_EQ(w.get<eng::Transform>(e)->translation, glm::vec3(0.0f, 1.13f, 0.8f));
}

// Each HUD root made gets one hidden chip with one empty text, two roots in a
// frame included.
TEST(CareersChip, EachRootGetsOneHiddenEmptyChip) {
    eng::World w;
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    const Entity a = w.spawn(ui::Node{}, hud::HudRoot{});
    const Entity b = w.spawn(ui::Node{}, hud::HudRoot{});
    careers::build_added_ui(commands, a);
    careers::build_added_ui(commands, b);
    queue.apply(w);
    std::vector<Entity> parents;
    w.query<Entity, const careers::ShiftChip&, const ui::Node&, const eng::ChildOf&>().each(
        [&](Entity chip, const careers::ShiftChip&, const ui::Node& n, const eng::ChildOf& up) {
            parents.push_back(up.parent);
            EXPECT_EQ(n.display, ui::Display::None);
            const eng::Children* kids = w.get<eng::Children>(chip);
            ASSERT_NE(kids, nullptr);
            ASSERT_EQ(kids->size(), 1u);
            const Entity text = *kids->begin();
            EXPECT_TRUE(w.has<careers::ShiftText>(text));
            EXPECT_EQ(w.get<ui::Text>(text)->text, "");
            EXPECT_EQ(w.get<ui::TextFont>(text)->size, 12.0f);
        });
    std::sort(parents.begin(), parents.end());
    std::vector<Entity> roots{a, b};
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(parents, roots);
}
