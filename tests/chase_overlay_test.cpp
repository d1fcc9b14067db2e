// The chase's marks on the minimap: the police dots follow the police chasers and the search
// circle shows where the police look, on the page the map shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "chase/display.h"
#include "support/app.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

// The map page is the HUD's; each test leaves it as it found it.
struct PageGuard {
    std::uint32_t was = hud::MAP_REGION.load();
    explicit PageGuard(std::uint32_t page) { hud::MAP_REGION.store(page); }
    ~PageGuard() { hud::MAP_REGION.store(was); }
};

struct MapWorld {
    test::HeadlessApp app;
    eng::Entity map;

    explicit MapWorld(eng::Duration frame = test::kFrame) : app(frame) {
        app.init_resource<chase::Wanted>();
        app.add_systems(eng::Update, eng::systems<chase::update_map_search_zone>());
        map = app.world().spawn(ui::Node{}, hud::Minimap{});
        eng::CommandQueue queue;
        eng::Commands commands{app.world(), queue};
        chase::build_map_overlay(commands, map);
        queue.apply(app.world());
    }
    chase::Wanted& wanted() { return *app.world().resource_mut<chase::Wanted>(); }
    eng::Entity police_car(glm::vec3 at) {
        return app.world().spawn(chase::Chaser::police_car(), eng::Transform::from_translation(at));
    }
    eng::Entity zone() {
        eng::Entity found{};
        app.world().query<eng::Entity, eng::With<chase::SearchZone>>().each([&](eng::Entity e) { found = e; });
        return found;
    }
    const ui::Node& dot(std::uint32_t index) {
        const ui::Node* found = nullptr;
        app.world().query<const chase::PoliceDot&, const ui::Node&>().each(
            [&](const chase::PoliceDot& d, const ui::Node& n) {
                if (d.index == index) found = &n;
            });
        return *found;
    }
};

}  // namespace

TEST(ChaseOverlay, MapPercentagesFollowThePage) {
    struct Case {
        float x, z;
        std::uint32_t page;
        glm::vec2 expect;
    };
    for (const Case& c : {Case{0.0f, 0.0f, 0, {50.0f, 50.0f}}, Case{-1024.0f, -1024.0f, 0, {0.0f, 0.0f}},
                          Case{2000.0f, 0.0f, 1, {47.65625f, 50.0f}}, Case{5120.0f, 1024.0f, 3, {0.0f, 100.0f}}}) {
        const glm::vec2 at = chase::map_percent(c.x, c.z, c.page);
        EXPECT_NEAR(at.x, c.expect.x, 1e-4f) << c.x << " on page " << c.page;
        EXPECT_NEAR(at.y, c.expect.y, 1e-4f) << c.z;
    }
}

TEST(ChaseOverlay, DotsShowThePoliceChasersInOrderOnTheMapsPage) {
    const PageGuard page{1};
    MapWorld world;
    world.police_car({2000.0f, 0.0f, -512.0f});
    world.police_car({1500.0f, 0.0f, 0.0f});
    // A road rager is no dot.
    world.app.world().spawn(chase::Chaser{}, eng::Transform::from_xyz(1200.0f, 0.0f, 0.0f));
    world.police_car({1100.0f, 0.0f, 512.0f});
    world.wanted().stars = 2.0f;
    world.app.frames(1);

    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(world.dot(i).display, ui::Display::Flex) << i;
    for (std::uint32_t i = 3; i < 12; ++i) EXPECT_EQ(world.dot(i).display, ui::Display::None) << i;
    EXPECT_NEAR(world.dot(0).left.value, 47.7f, 0.05f);
    EXPECT_EQ(world.dot(0).left.unit, ui::Unit::Percent);
    EXPECT_NEAR(world.dot(0).top.value, 25.0f, 1e-4f);
    EXPECT_NEAR(world.dot(2).top.value, 75.0f, 1e-4f);
    // In sight of the police: no search circle.
    EXPECT_EQ(world.app.world().get<ui::Node>(world.zone())->display, ui::Display::None);

    // Fourteen cars: the first twelve get a dot. The dots stay while not wanted; the cars go
    // when the chase releases them.
    for (int i = 0; i < 11; ++i) world.police_car({1000.0f + 10.0f * float(i), 0.0f, 0.0f});
    world.wanted().stars = 0.0f;
    world.app.frames(1);
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(world.dot(i).display, ui::Display::Flex) << i;
    std::vector<eng::Entity> cars;
    world.app.world().query<eng::Entity, eng::With<chase::Chaser>>().each([&](eng::Entity e) { cars.push_back(e); });
    for (eng::Entity e : cars) world.app.world().remove<chase::Chaser>(e);
    world.app.frames(1);
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(world.dot(i).display, ui::Display::None) << i;
}

TEST(ChaseOverlay, TheSearchCircleBlinksRoundWhereThePoliceLook) {
    const PageGuard page{0};
    // 0.5 s frames: at t = 0.5 s sin(2.2 t) > 0 (red); at t = 2 s it is below 0 (blue).
    MapWorld world{500ms};
    eng::World& w = world.app.world();
    // A witness's report: one star, the police a second behind, and where it happened.
    world.wanted().stars = 1.0f;
    world.wanted().unseen = 1.0f;
    world.wanted().last_seen = {-512.0f, 3.0f, 1024.0f};
    world.app.frames(1);
    const ui::Node* zone = w.get<ui::Node>(world.zone());
    EXPECT_EQ(zone->display, ui::Display::Flex);
    EXPECT_NEAR(zone->left.value, 25.0f, 1e-4f);
    EXPECT_NEAR(zone->top.value, 100.0f, 1e-4f);
    EXPECT_NEAR(zone->width.value, 8.30078125f, 1e-5f);
    EXPECT_EQ(zone->width, zone->height);
    glm::vec4 colour = w.get<ui::BackgroundColor>(world.zone())->color;
    EXPECT_EQ(glm::vec3(colour), glm::vec3(1.0f, 0.35f, 0.35f));
    EXPECT_NEAR(colour.a, 0.16f + 0.06f * std::abs(std::sin(2.2f)), 1e-5f);

    world.app.frames(3);
    colour = w.get<ui::BackgroundColor>(world.zone())->color;
    EXPECT_EQ(glm::vec3(colour), glm::vec3(0.35f, 0.55f, 1.0f));
    EXPECT_NEAR(colour.a, 0.16f + 0.06f * std::abs(std::sin(8.8f)), 1e-5f);

    // Seen again: hidden, and once hidden not written again frame after frame.
    world.wanted().unseen = 0.2f;
    world.app.frames(1);
    EXPECT_EQ(w.get<ui::Node>(world.zone())->display, ui::Display::None);
    const eng::Tick quiet = w.change_tick();
    world.app.frames(4);
    EXPECT_EQ((w.query<eng::Entity, eng::Changed<ui::Node>, eng::With<chase::SearchZone>>(quiet).count()), 0u);
    EXPECT_EQ((w.query<eng::Entity, eng::Changed<ui::Node>, eng::With<chase::PoliceDot>>(quiet).count()), 0u);

    // Unseen but not wanted: still hidden.
    world.wanted().stars = 0.5f;
    world.wanted().unseen = 3.0f;
    world.app.frames(1);
    EXPECT_EQ(w.get<ui::Node>(world.zone())->display, ui::Display::None);
}
