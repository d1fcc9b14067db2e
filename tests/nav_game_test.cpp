// The satnav in the whole game on the default seed: the player at the wheel of the starter
// truck with a waypoint a few hundred metres off by road. The chip shows the way, purple
// chevrons lie on the road ahead of it, the compass marks the waypoint, and once out of the truck
// a number key puts an item in hand that the hotbar names. On foot then, H starts a conga that
// five walkers join and H ends it; seagulls circle over the coast; the big map shows its
// lettered discs and, with the info view on, the traffic dots and the "LIVE: ..." line; and the
// cow mentor's card rises with a moo. With QUILL_SHOT_DIR set the pictures are kept there as
// nav_truck_chevrons.png, nav_conga.png, nav_birds_coast.png, nav_map_live.png and nav_moo_card.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "activities/activities.h"
#include "birds/birds.h"
#include "congaline/congaline.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "guide/guide.h"
#include "hud/hud.h"
#include "infoview/infoview.h"
#include "moonager/moonager.h"
#include "nav/nav.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "poi/poi.h"
#include "player_state/player_state.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"

namespace {

namespace ui = eng::ui;

template <typename Marker>
std::string marked_text(test::Game& game) {
    std::string shown;
    game.world().query<const ui::Text&, eng::With<Marker>>().each([&](const ui::Text& t) { shown = t.text; });
    return shown;
}

float distance_to_route(const std::vector<glm::vec3>& route, glm::vec3 p) {
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 1; i < route.size(); ++i) {
        const glm::vec2 a(route[i - 1].x, route[i - 1].z), b(route[i].x, route[i].z), q(p.x, p.z);
        const glm::vec2 ab = b - a;
        const float t = glm::dot(ab, ab) > 0.0f ? std::clamp(glm::dot(q - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
        best = std::min(best, glm::length(q - (a + ab * t)));
    }
    return best;
}

// Lavender to violet, as the chevrons glow with a waypoint set.
int purple_pixels(const eng::Screenshot& shot, glm::vec2 centre, int half) {
    int n = 0;
    for (int y = std::max(int(centre.y) - half, 0); y < std::min(int(centre.y) + half, int(shot.height)); ++y)
        for (int x = std::max(int(centre.x) - half, 0); x < std::min(int(centre.x) + half, int(shot.width)); ++x) {
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            const int r = shot.rgba[i], g = shot.rgba[i + 1], b = shot.rgba[i + 2];
            n += b > 140 && b > g + 40 && r > g + 10;
        }
    return n;
}

// Pixels near `colour` (sRGB bytes) within `reach` px of `at`.
int pixels_like(const eng::Screenshot& shot, glm::vec2 at, int reach, glm::ivec3 colour, int tolerance = 40) {
    int n = 0;
    for (int y = std::max(int(at.y) - reach, 0); y < std::min(int(at.y) + reach, int(shot.height)); ++y)
        for (int x = std::max(int(at.x) - reach, 0); x < std::min(int(at.x) + reach, int(shot.width)); ++x) {
            const std::uint8_t* p = &shot.rgba[(std::size_t(y) * shot.width + std::size_t(x)) * 4];
            n += std::abs(p[0] - colour.r) < tolerance && std::abs(p[1] - colour.g) < tolerance &&
                 std::abs(p[2] - colour.b) < tolerance;
        }
    return n;
}

// Where a UI node's centre is drawn, in physical pixels.
template <typename Marker>
std::vector<glm::vec2> node_centres(test::Game& game) {
    std::vector<glm::vec2> out;
    game.world().query<const ui::Node&, const ui::UiGlobalTransform&, eng::With<Marker>>().each(
        [&](const ui::Node& n, const ui::UiGlobalTransform& placed) {
            if (n.display != ui::Display::None) out.push_back(placed.transform_point(glm::vec2(0.0f)));
        });
    return out;
}

bool popup_says(test::Game& game, const std::string& start) {
    bool found = false;
    game.world().query<const hud::Popup&, const ui::Text&>().each(
        [&](const hud::Popup&, const ui::Text& t) { found = found || t.text.rfind(start, 0) == 0; });
    return found;
}

// Plays `secs` in frames of 0.1 s instead of the suite's 1/32 s: the conga's waits are long
// and what they test does not hang on the frame's length.
// With `done`, it stops at the first frame after which `done` holds.
void fast_forward(test::Game& game, float secs, const std::function<bool()>& done = {}) {
    using namespace std::chrono_literals;
    eng::World& world = game.world();
    const eng::Duration cap = world.resource<eng::VirtualTime>()->max_delta;
    world.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(100ms));
    world.resource_mut<eng::VirtualTime>()->max_delta = 100ms;
    const int frames = static_cast<int>(secs / 0.1f + 0.5f);
    for (int i = 0; i < frames && !(done && done()); ++i) game.frames(1);
    world.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(
        std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(test::Game::kFrameSecs))));
    world.resource_mut<eng::VirtualTime>()->max_delta = cap;
}

// H on foot with five walkers about: they join one by one and follow the player's steps.
void conga_of_five(test::Game& game) {
    eng::World& world = game.world();
    const glm::vec3 me = game.player_position();
    // On the side away from the truck just left: a dancer led through it runs into its side and
    // is knocked down out of the line. Each stands where it is, further than talking distance
    // from the next: two who fell to talking could keep at it past every call to join.
    float away = 0.0f;
    if (const std::optional<eng::Entity> truck = world.resource<player::PlayerState>()->last_vehicle)
        if (const eng::GlobalTransform* g = world.get<eng::GlobalTransform>(*truck))
            away = std::atan2(me.z - g->translation().z, me.x - g->translation().x);
    for (int i = 0; i < 5; ++i) {
        const float a = away + float(i - 2) * 0.8f;
        glm::vec3 feet = me + glm::vec3(6.0f * std::cos(a), 0.0f, 6.0f * std::sin(a));
        feet.y = game.ground(feet.x, feet.z);
        const eng::Entity p = game.person(feet, 0.0f);
        world.insert(p, npc::Pedestrian{{feet.x, feet.z}, {feet.x, feet.z}, 0.0f}, npc::PedNav{});
    }
    game.frames(1);
    game.tap(eng::KeyCode::KeyH);
    game.frames(2);
    EXPECT_TRUE(popup_says(game, "CONGA! WALK, AND THEY'LL FOLLOW"));
    // One joins every 1.1 s, the nearest free one; one talking to a passer-by (up to 7 s) joins
    // once it has had its say.
    const auto five = [&world] { return world.resource<congaline::CongaLine>()->members.size() >= 5; };
    fast_forward(game, 0.6f + 4.0f * 1.1f + 0.2f + 8.0f, five);
    // A few steps forward lay the trail the line walks.
    game.key(eng::KeyCode::KeyW, true);
    fast_forward(game, 2.0f);
    game.key(eng::KeyCode::KeyW, false);
    fast_forward(game, 1.2f);
    const congaline::CongaLine& line = *world.resource<congaline::CongaLine>();
    ASSERT_TRUE(line.active);
    ASSERT_GE(line.members.size(), 5u);

    const glm::vec3 now = game.player_position();
    const glm::vec3 back = line.trail.empty() ? glm::vec3(0.0f, 0.0f, 1.0f) : line.trail[line.trail.size() - 1] - now;
    const glm::vec3 along = glm::length(back) > 0.1f ? glm::normalize(glm::vec3(back.x, 0.0f, back.z))
                                                     : glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 side(-along.z, 0.0f, along.x);
    game.look(now + along * 3.0f + side * 9.0f + glm::vec3(0.0f, 4.0f, 0.0f), now + along * 3.0f);
    game.draw_world(true);
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("nav_conga");
    ASSERT_TRUE(shot);
    int seen = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const eng::GlobalTransform* g = world.get<eng::GlobalTransform>(line.members[i]);
        ASSERT_TRUE(g);
        EXPECT_LT(glm::length(g->translation() - now), 12.0f) << "member " << i << " keeps up";
        const std::optional<glm::vec2> px = game.pixel_of(g->translation());
        if (!px) continue;
        // The dancer stands out from the ground 1.5 m beside it.
        const glm::vec2 px_ground = game.pixel_of(g->translation() + side * 1.5f - glm::vec3(0.0f, 0.8f, 0.0f)).value_or(*px);
        const glm::vec3 body = test::mean_colour(*shot, glm::ivec2(*px) - 4, glm::ivec2(*px) + 4);
        const glm::vec3 ground = test::mean_colour(*shot, glm::ivec2(px_ground) - 4, glm::ivec2(px_ground) + 4);
        seen += glm::length(body - ground) > 0.03f;
    }
    EXPECT_GE(seen, 4) << "the line's dancers in the picture";
    game.draw_world(false);

    const std::size_t n = line.members.size();
    game.tap(eng::KeyCode::KeyH);
    game.frames(2);
    EXPECT_FALSE(world.resource<congaline::CongaLine>()->active);
    EXPECT_TRUE(popup_says(game, "WHAT A CONGA! (" + std::to_string(n) + " IN THE LINE)"));
}

// A seagull of a coastal flock seen from just above it, against the ground below.
void gulls_over_the_coast(test::Game& game) {
    eng::World& world = game.world();
    std::optional<eng::Entity> gulls;
    std::size_t flocks = 0;
    world.query<eng::Entity, const birds::Flock&>().each([&](eng::Entity e, const birds::Flock& f) {
        ++flocks;
        if (f.kind == birds::kSeagulls && !gulls) gulls = e;
    });
    EXPECT_GT(flocks, 0u);
    ASSERT_TRUE(gulls) << "seed 1337 has a coast for gulls";
    std::optional<glm::vec3> bird;
    world.query<const birds::Bird&, const eng::GlobalTransform&>().each(
        [&](const birds::Bird& b, const eng::GlobalTransform& g) {
            if (b.flock == *gulls && !bird) bird = g.translation();
        });
    ASSERT_TRUE(bird);
    world.resource_mut<eng::VirtualTime>()->pause();
    game.look(*bird + glm::vec3(0.0f, 3.0f, 0.6f), *bird);
    game.draw_world(true);
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("nav_birds_coast");
    world.resource_mut<eng::VirtualTime>()->unpause();
    game.draw_world(false);
    ASSERT_TRUE(shot);
    const std::optional<glm::vec2> px = game.pixel_of(*bird);
    ASSERT_TRUE(px);
    const glm::ivec3 white{242, 242, 242};
    const int near = pixels_like(*shot, *px, 80, white, 30);
    const int far = pixels_like(*shot, *px + glm::vec2(-400.0f, 0.0f), 80, white, 30);
    EXPECT_GT(near, far + 150) << "a white gull under the camera: " << near << " against " << far;
}

// The big map with the info view on: lettered discs, traffic dots and the counts line.
void map_with_live_counts(test::Game& game) {
    eng::World& world = game.world();
    world.resource_mut<hud::HudState>()->info_view = true;
    game.tap(eng::KeyCode::KeyM);
    game.seconds(0.4f);
    ASSERT_TRUE(world.resource<hud::HudState>()->map_open);
    std::string live;
    world.query<const ui::Text&, const ui::Node&, eng::With<infoview::CountsLabel>>().each(
        [&](const ui::Text& t, const ui::Node& n) {
            if (n.display != ui::Display::None) live = t.text;
        });
    EXPECT_EQ(live.rfind("LIVE: ", 0), 0u) << live;
    std::vector<glm::vec2> gas;
    world.query<const poi::Poi&, const ui::Node&, const ui::UiGlobalTransform&>().each(
        [&](const poi::Poi& p, const ui::Node& n, const ui::UiGlobalTransform& placed) {
            if (n.display != ui::Display::None && p.label.rfind("Gas & Paint", 0) == 0)
                gas.push_back(placed.transform_point(glm::vec2(0.0f)));
        });
    ASSERT_FALSE(gas.empty()) << "Gas & Paint discs";
    EXPECT_GT(world.query<const poi::Poi&>().count(), gas.size()) << "the sights' discs too";
    const std::vector<glm::vec2> dots = node_centres<infoview::TrafficDot>(game);
    ASSERT_FALSE(dots.empty()) << "the truck at least";
    game.draw_world(true);
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("nav_map_live");
    game.draw_world(false);
    ASSERT_TRUE(shot);
    int coral = 0, cream = 0;
    for (const glm::vec2& g : gas) coral += pixels_like(*shot, g, 8, {255, 102, 82});
    for (const glm::vec2& d : dots) cream += pixels_like(*shot, d, 3, {255, 242, 191}, 50) > 0;
    EXPECT_GT(coral, 40 * int(gas.size()) / 2) << "coral G discs";
    EXPECT_GT(cream, int(dots.size()) / 2) << "cream traffic dots";
    // The counts line's light letters along the foot of the map's frame.
    std::optional<glm::vec4> frame;  // centre and size, physical px
    world.query<const ui::ComputedNode&, const ui::UiGlobalTransform&, eng::With<hud::MinimapFrame>>().each(
        [&](const ui::ComputedNode& node, const ui::UiGlobalTransform& placed) {
            if (node.size().x > 400.0f) frame = glm::vec4(placed.transform_point(glm::vec2(0.0f)), node.size());
        });
    ASSERT_TRUE(frame);
    int letters = 0;
    for (int y = int(frame->y + frame->w / 2.0f - 30.0f); y < int(frame->y + frame->w / 2.0f); ++y)
        for (int x = int(frame->x - frame->z / 2.0f); x < int(frame->x); ++x) {
            const std::uint8_t* p = &shot->rgba[(std::size_t(y) * shot->width + std::size_t(x)) * 4];
            letters += p[0] > 190 && p[1] > 190 && p[2] > 190;
        }
    EXPECT_GT(letters, 150) << "the counts line's letters";
    game.tap(eng::KeyCode::KeyM);
    game.frames(2);
    world.resource_mut<hud::HudState>()->info_view = false;
}

// The mentor's card, brought on now instead of 70 s into play.
void moo_card(test::Game& game) {
    eng::World& world = game.world();
    test::Heard<common::PlaySfx> sounds;
    sounds.take(world);
    sounds.items.clear();
    // The card waits while a chaos combo runs; the town's traffic jams keep one going.
    game.each_frame = [&world] { world.resource_mut<economy::Stats>()->combo = 0; };
    world.resource_mut<moonager::Mentor>()->countdown = 0.01f;
    game.frames(2);
    game.each_frame = {};
    sounds.take(world);
    EXPECT_TRUE(sounds.any([](const common::PlaySfx& s) { return s.sound == common::Sfx::Moo && !s.at; })) << "a moo";
    game.seconds(0.7f);
    ASSERT_EQ(world.query<const moonager::MooCard&>().count(), 1u);
    game.draw_world(true);
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("nav_moo_card");
    game.draw_world(false);
    ASSERT_TRUE(shot);
    const std::vector<glm::vec2> face = node_centres<moonager::CowFace>(game);
    ASSERT_EQ(face.size(), 1u);
    EXPECT_GT(pixels_like(*shot, face[0] + glm::vec2(0.0f, -12.0f), 20, {247, 247, 242}, 20), 200) << "the cow's white face";
    EXPECT_GT(pixels_like(*shot, face[0] + glm::vec2(0.0f, 14.0f), 14, {255, 173, 184}, 35), 60) << "her pink muzzle";
}

}  // namespace

TEST(NavGameGl, TheTruckIsLedToAWaypointByChipChevronsAndCompass) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;  // a fresh island: no save from another run moves the player
    test::Game game;
    ASSERT_TRUE(game.playing());
    eng::World& world = game.world();
    const std::optional<eng::Entity> truck = world.resource<player::PlayerState>()->last_vehicle;
    ASSERT_TRUE(truck) << "the starter truck";
    game.drive(*truck);
    game.draw_world(false);
    game.seconds(1.5f);

    const nav::RoadGraph* graph = world.resource<nav::RoadGraph>();
    ASSERT_TRUE(graph);
    EXPECT_GT(graph->nodes.size(), 1000u);
    EXPECT_GT(graph->roads, 10u);

    // A road point 250 to 450 m off that the roads reach.
    const glm::vec3 at = game.player_position();
    const std::optional<std::uint32_t> start = nav::nearest_node(*graph, at, 160.0f);
    ASSERT_TRUE(start);
    std::optional<glm::vec3> goal;
    for (std::uint32_t n = 0; n < graph->nodes.size() && !goal; n += 7) {
        const float d = glm::length(graph->nodes[n] - at);
        if (d < 250.0f || d > 450.0f) continue;
        if (const auto path = nav::shortest_path(*graph, *start, n); path && path->size() > 8) goal = graph->nodes[n];
    }
    ASSERT_TRUE(goal);
    world.insert_resource(activities::Waypoint{"Test Pin", goal});
    // The chip keeps out of the way of the opening banner.
    for (int i = 0; i < 320 && world.resource<hud::HudState>()->banner; ++i) game.frames(1);
    ASSERT_FALSE(world.resource<hud::HudState>()->banner);
    game.seconds(1.0f);

    const nav::Route& route = *world.resource<nav::Route>();
    ASSERT_GE(route.points.size(), 2u);
    EXPECT_EQ(route.points.back(), *goal);
    const std::string chip = marked_text<nav::DirText>(game);
    const bool advice = chip.rfind("TURN ", 0) == 0 || chip.rfind("SHARP ", 0) == 0 ||
                        chip.rfind("FOLLOW THE ROAD, ", 0) == 0 || chip.rfind("YOU'RE THERE IN ", 0) == 0;
    EXPECT_TRUE(advice) << chip;
    world.query<const ui::Node&, eng::With<nav::DirChip>>().each(
        [](const ui::Node& n) { EXPECT_EQ(n.display, ui::Display::Flex); });

    const guide::ChevronMaterials* looks = world.resource<guide::ChevronMaterials>();
    ASSERT_TRUE(looks);
    EXPECT_TRUE(looks->waypoint_mode);
    std::vector<glm::vec3> bright;
    world.query<const guide::Chevron&, const eng::Transform&>().each(
        [&](const guide::Chevron& c, const eng::Transform& t) {
            if (c.index >= guide::kBright) return;
            EXPECT_GT(c.fade, 0.9f) << c.index;
            EXPECT_LT(distance_to_route(route.points, t.translation), 0.5f) << "on the route: " << c.index;
            EXPECT_GT(t.scale.x, 0.9f);
            bright.push_back(t.translation);
        });
    ASSERT_EQ(bright.size(), guide::kBright);

    // The camera from above the truck, looking down the road the chevrons lie on.
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : bright) centre += p / float(bright.size());
    const glm::vec3 truck_at = game.player_position();
    const glm::vec3 back = glm::normalize(glm::vec3(truck_at.x - centre.x, 0.0f, truck_at.z - centre.z));
    game.look(truck_at + back * 8.0f + glm::vec3(0.0f, 9.0f, 0.0f), centre);
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("nav_truck_chevrons");
    ASSERT_TRUE(shot);
    int purple = 0;
    for (const glm::vec3& p : bright)
        if (const std::optional<glm::vec2> px = game.pixel_of(p)) purple += purple_pixels(*shot, *px, 40);
    EXPECT_GT(purple, 30) << "purple chevrons ahead of the truck";

    std::string mark;
    world.query<const hud::CompassMarkText&, const ui::Text&>().each(
        [&](const hud::CompassMarkText& m, const ui::Text& t) {
            if (m.index == 3) mark = t.text;
        });
    // Named when on the strip, an arrow and the distance when off to a side.
    EXPECT_TRUE(mark.rfind("Test Pin  ", 0) == 0 || mark.rfind("< ", 0) == 0 ||
                (mark.size() > 2 && mark.compare(mark.size() - 2, 2, " >") == 0))
        << mark;
    world.query<const hud::CompassMark&, const ui::Node&>().each([](const hud::CompassMark& m, const ui::Node& n) {
        if (m.index == 3) {
            EXPECT_EQ(n.display, ui::Display::Flex);
        }
    });

    // Out of the truck, 3 takes up the booster pad and the hotbar names it.
    game.tap(eng::KeyCode::KeyF);
    game.seconds(1.5f);
    ASSERT_FALSE(world.resource<player::PlayerState>()->vehicle) << "out of the truck";
    game.tap(eng::KeyCode::Digit3);
    game.frames(2);
    EXPECT_EQ(world.resource<player::PlayerState>()->hotbar, 2u);
    EXPECT_EQ(marked_text<hud::HotbarInfo>(game).rfind("Booster Pad  (2 Iron)  -  ", 0), 0u)
        << marked_text<hud::HotbarInfo>(game);

    conga_of_five(game);
    gulls_over_the_coast(game);
    map_with_live_counts(game);
    moo_card(game);
}
