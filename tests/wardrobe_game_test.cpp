// The wardrobe in the whole game: started from a save that owns and wears "Solid Gold", the
// "Disco (Animated)" underglow and the Viking Helmet, the player stands in the helmet beside a
// gold truck that glows at night. Driven flat out past people in the street, the truck's draught
// blows their hats off and they run after them; leaving it at speed throws the player, whose
// helmet flies off and is back on the head once they are up. Then J opens the journal, which is
// scrolled down to its passport and pastimes, and the trophy case and the known issues follow,
// where a bug report is answered; L shows the jobs board and B the toy catalogue, where the
// Watermelon is bought. Back on the island, the player walks into a members-only venue in its
// hat and sprints until thrown out, then plants at the volkstuin and a ripe giant sunflower is
// pictured. With QUILL_SHOT_DIR set the pictures are kept there as wardrobe_game_*.png.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "camera/camera.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "garden/garden.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "hats/hats.h"
#include "menu/catalogue_pages.h"
#include "menu_state/menu_state.h"
#include "menu_widgets/menu_widgets.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "save/save.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/menu_tree.h"
#include "support/saves.h"
#include "ui_kit/ui_kit.h"
#include "vehicles/vehicle.h"
#include "venues/venues.h"
#include "wardrobe/wardrobe.h"

namespace {

using eng::KeyCode;

template <typename Row, std::size_t N>
std::uint8_t row_named(const std::array<Row, N>& table, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i].name == name) return static_cast<std::uint8_t>(i);
    ADD_FAILURE() << "no row " << name;
    return 0;
}

glm::vec3 heading(float yaw) { return {std::sin(yaw), 0.0f, -std::cos(yaw)}; }

float ground_speed(glm::vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

class WardrobeGameGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::has_gl());
        hat = row_named(wardrobe::HATS, "Viking Helmet");
        paint = row_named(wardrobe::PAINTS, "Solid Gold");
        glow = row_named(wardrobe::UNDERGLOWS, "Disco (Animated)");
        economy::Stats stats;
        stats.hat = hat;
        stats.paint = paint;
        stats.underglow = glow;
        stats.owned_hats = 1u << hat;
        stats.owned_paints = 1u << paint;
        stats.owned_underglows = 1u << glow;
        save::SaveState state;
        state.seed = common::DefaultWorldSeed{}.value;
        state.gen = 2;
        state.stats = &stats;
        state.time = 0.5f;
        ASSERT_TRUE(save::write_save(state).ok());
        game.emplace();
        ASSERT_TRUE(game->playing());
        sky::TimeOfDay& clock = *w().resource_mut<sky::TimeOfDay>();
        clock.time = 0.5f;
        clock.speed = 0.0f;
        // Nothing else on the roads: the run past the people must not meet a car.
        npc::NpcDirector& director = *w().resource_mut<npc::NpcDirector>();
        director.traffic_target = 0;
        std::vector<eng::Entity> cars;
        w().query<eng::Entity, const npc::TrafficAi&>().each([&](eng::Entity e, const npc::TrafficAi&) { cars.push_back(e); });
        for (eng::Entity e : cars) w().despawn(e);
        game->draw_world(false);
    }

    eng::World& w() { return game->world(); }
    const player::PlayerState& state() { return *w().resource<player::PlayerState>(); }

    // The hat entity on a person's head, if any.
    std::optional<eng::Entity> hat_on(eng::Entity person) {
        const characters::Character* c = w().get<characters::Character>(person);
        if (!c) return std::nullopt;
        std::optional<eng::Entity> found;
        w().query<eng::Entity, const eng::ChildOf&, eng::With<characters::HatSlot>>().each(
            [&](eng::Entity e, const eng::ChildOf& parent) {
                if (parent.parent == c->head) found = e;
            });
        return found;
    }

    bool wears_helmet(eng::Entity person) {
        const std::optional<eng::Entity> on = hat_on(person);
        const eng::Mesh3d* mesh = on ? w().get<eng::Mesh3d>(*on) : nullptr;
        const auto& meshes = w().resource<characters::CharacterAssets>()->hat_meshes;
        const auto helmet = meshes.find(wardrobe::HATS[hat].style);
        return mesh && helmet != meshes.end() && mesh->mesh == helmet->second;
    }

    glm::vec3 at(eng::Entity e) { return w().get<eng::GlobalTransform>(e)->translation(); }

    // A heading from `from` along which 140 m of ground is dry, gently sloped and free of walls.
    std::optional<float> open_run(glm::vec3 from, eng::Entity truck) {
        const eng::PhysicsWorld& physics = *w().resource<eng::PhysicsWorld>();
        eng::QueryFilter filter{0xFFFFFFFFu, {truck}};
        for (int i = 0; i < 32; ++i) {
            const float yaw = float(i) * std::numbers::pi_v<float> / 16.0f;
            const glm::vec3 d = heading(yaw);
            bool open = true;
            float last = game->ground(from.x, from.z);
            for (float s = 2.0f; s <= 140.0f && open; s += 2.0f) {
                const glm::vec3 p = from + s * d;
                const float h = game->ground(p.x, p.z);
                open = h > 0.3f && std::abs(h - last) < 0.6f &&
                       !physics.raycast(glm::vec3(p.x, h + 1.0f, p.z) - 2.0f * d, d, 2.0f, filter, true);
                last = h;
            }
            if (open) return yaw;
        }
        return std::nullopt;
    }

    test::TempSaves saves;  // the save above, and no other run's
    std::optional<test::Game> game;
    std::uint8_t hat = 0, paint = 0, glow = 0;
};

TEST_F(WardrobeGameGl, GoldTruckGlowsHelmetOnAndTheDraughtTakesHats) {
    game->seconds(0.5f);
    // The body may have been rebuilt in the saved look: read it after.
    ASSERT_TRUE(state().body && state().last_vehicle);
    const eng::Entity body = *state().body, truck = *state().last_vehicle;

    // ---- parked at the spawn, at noon ----
    EXPECT_TRUE(wears_helmet(body)) << "the player wears the Viking Helmet";
    const vehicles::Vehicle car = *w().get<vehicles::Vehicle>(truck);
    const eng::StandardMaterial* body_paint =
        w().resource<eng::Assets<eng::StandardMaterial>>()->get(car.paint_material);
    ASSERT_TRUE(body_paint);
    EXPECT_EQ(body_paint->metallic, 1.0f) << "a metal paint";
    EXPECT_GT(body_paint->base_color.r, body_paint->base_color.g);
    EXPECT_GT(body_paint->base_color.g, 4.0f * body_paint->base_color.b) << "gold, not white or grey";
    int glows = 0;
    w().query<const wardrobe::Underglow&, const eng::ChildOf&, const eng::PointLight*>().each(
        [&](const wardrobe::Underglow& u, const eng::ChildOf& parent, const eng::PointLight* light) {
            if (parent.parent == truck && u.live && u.choice == glow) glows += light ? 10 : 1;
        });
    EXPECT_EQ(glows, 11) << "the glowing frame and its light under the truck";

    // From the side, the truck's flank fills the middle of the picture.
    const glm::quat turn = w().get<eng::GlobalTransform>(truck)->rotation();
    const glm::vec3 side = turn * glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 centre = at(truck);
    const glm::vec3 eye = centre + 7.0f * side + glm::vec3(0.0f, 1.2f, 0.0f);
    game->look(eye, centre);
    const std::optional<eng::Screenshot> noon = game->shot("wardrobe_game_a_gold_truck");
    ASSERT_TRUE(noon);
    const std::optional<glm::vec2> flank = game->pixel_of(centre + car.half_extents.x * side);
    ASSERT_TRUE(flank);
    const glm::ivec2 f(*flank);
    const glm::vec3 gold = test::mean_colour(*noon, f - glm::ivec2(20, 10), f + glm::ivec2(20, 10));
    std::printf("the truck's flank: (%.2f, %.2f, %.2f)\n", gold.r, gold.g, gold.b);
    EXPECT_GT(gold.r, gold.b + 0.2f) << "gold-ish";
    EXPECT_GT(gold.g, gold.b + 0.08f) << "gold-ish";
    EXPECT_GT(gold.r, 0.35f);

    // The player in the helmet, seen close.
    const glm::vec3 head = w().get<eng::GlobalTransform>(w().get<characters::Character>(body)->head)->translation();
    const glm::vec3 face = heading(w().get<characters::Character>(body)->yaw);
    game->look(head + 2.2f * face + glm::vec3(0.0f, 0.4f, 0.0f), head);
    ASSERT_TRUE(game->shot("wardrobe_game_b_helmet"));

    // At night the glow lights the ground beside the truck; without it, the same spot is dark.
    w().resource_mut<sky::TimeOfDay>()->time = 0.0f;
    const glm::vec3 low_eye = centre + 6.0f * side + glm::vec3(0.0f, 1.5f, 0.0f);
    const glm::vec3 below = centre + (car.half_extents.x + 0.6f) * side - glm::vec3(0.0f, car.half_extents.y, 0.0f);
    game->look(low_eye, below);
    game->frames(2);
    const std::optional<eng::Screenshot> lit = game->shot("wardrobe_game_c_night_glow");
    const std::optional<glm::vec2> spot = game->pixel_of(below);
    w().resource_mut<economy::Stats>()->underglow = 0;
    game->frames(2);
    const std::optional<eng::Screenshot> dark = game->shot("wardrobe_game_d_night_no_glow");
    w().resource_mut<economy::Stats>()->underglow = glow;
    ASSERT_TRUE(lit && dark && spot);
    const glm::ivec2 g(*spot);
    const glm::vec3 with = test::mean_colour(*lit, g - glm::ivec2(60, 30), g + glm::ivec2(60, 30));
    const glm::vec3 without = test::mean_colour(*dark, g - glm::ivec2(60, 30), g + glm::ivec2(60, 30));
    std::printf("the ground beside the truck at night: (%.2f, %.2f, %.2f) glowing, (%.2f, %.2f, %.2f) not\n", with.r,
                with.g, with.b, without.r, without.g, without.b);
    EXPECT_GT(with.r + with.g + with.b, without.r + without.g + without.b + 0.15f);
    w().resource_mut<sky::TimeOfDay>()->time = 0.5f;

    // ---- flat out past people in the street ----
    game->tap(KeyCode::KeyF);
    game->frames(2);
    ASSERT_TRUE(state().vehicle && *state().vehicle == truck) << "F beside the truck gets in";
    const std::optional<float> run = open_run(centre, truck);
    ASSERT_TRUE(run) << "no open run from " << centre.x << ", " << centre.z;
    {
        eng::Transform& t = *w().get_mut<eng::Transform>(truck);
        t.rotation = glm::angleAxis(-*run, glm::vec3(0.0f, 1.0f, 0.0f));
        t.translation.y = game->ground(centre.x, centre.z) + 1.2f;
    }
    game->frames(8);
    game->key(KeyCode::KeyW, true);
    game->key(KeyCode::ShiftLeft, true);
    const auto velocity = [&] { return w().get<eng::LinearVelocity>(truck)->value; };
    for (int i = 0; i < 32 * 8 && ground_speed(velocity()) < 16.0f; ++i) game->frames(1);
    const float top = ground_speed(velocity());
    std::printf("the truck at %.1f m/s\n", top);
    ASSERT_GE(top, 14.0f) << "floored, the truck gets above the draught's speed";

    // Six people with hats stand beside the road ahead, on both sides, clear of the flanks.
    std::vector<eng::Entity> people;
    w().query<eng::Entity, const npc::Pedestrian&>().each([&](eng::Entity e, const npc::Pedestrian&) {
        if (people.size() < 6 && hat_on(e)) people.push_back(e);
    });
    ASSERT_GE(people.size(), 3u) << "people with hats in the town";
    const glm::vec3 now = at(truck);
    const glm::vec3 ahead = glm::normalize(glm::vec3(velocity().x, 0.0f, velocity().z));
    const glm::vec3 right(-ahead.z, 0.0f, ahead.x);
    for (std::size_t i = 0; i < people.size(); ++i) {
        const float s = i % 2 ? 1.0f : -1.0f;
        glm::vec3 p = now + (10.0f + 4.0f * float(i)) * ahead + s * (car.half_extents.x + 1.8f) * right;
        p.y = game->ground(p.x, p.z) + 0.83f;
        w().get_mut<eng::Transform>(people[i])->translation = p;
        npc::Pedestrian& walker = *w().get_mut<npc::Pedestrian>(people[i]);
        walker.target = glm::vec2(p.x, p.z);
        walker.wander_timer = 10.0f;
    }
    std::optional<eng::Entity> chaser;
    for (int i = 0; i < 64 && !chaser; ++i) {
        game->frames(1);
        for (eng::Entity e : people)
            if (w().get<hats::ChasingHat>(e) && !chaser) chaser = e;
    }
    ASSERT_TRUE(chaser) << "the draught took somebody's hat";
    const eng::Entity blown = w().get<hats::ChasingHat>(*chaser)->hat;
    EXPECT_TRUE(w().get<hats::LooseHat>(blown)) << "the hat is loose";
    EXPECT_FALSE(hat_on(*chaser)) << "off the head";

    // ---- out at speed ----
    const float exit_speed = ground_speed(velocity());
    std::printf("leaving the truck at %.1f m/s\n", exit_speed);
    ASSERT_GT(exit_speed, 10.0f);
    game->key(KeyCode::KeyW, false);
    game->key(KeyCode::ShiftLeft, false);
    game->tap(KeyCode::KeyF);
    game->frames(2);
    ASSERT_TRUE(state().body && !state().vehicle) << "F gets out";
    const eng::Entity thrown = *state().body;
    EXPECT_TRUE(w().get<characters::Ragdoll>(thrown)) << "out at speed, the player tumbles";
    EXPECT_FALSE(hat_on(thrown)) << "the helmet is off";
    int flying = 0;
    w().query<const eng::Name&, const eng::Mesh3d&>().each([&](const eng::Name& n, const eng::Mesh3d& m) {
        const auto& meshes = w().resource<characters::CharacterAssets>()->hat_meshes;
        flying += n.text == "Flying Hat" && m.mesh == meshes.at(wardrobe::HATS[hat].style);
    });
    EXPECT_EQ(flying, 1) << "the helmet flies";
    game->seconds(0.3f);
    const glm::vec3 tumbling = at(thrown);
    game->look(tumbling + glm::vec3(0.0f, 4.0f, 0.0f) - 9.0f * ahead + 3.0f * right, tumbling);
    ASSERT_TRUE(game->shot("wardrobe_game_e_thrown"));

    // The one whose hat blew off runs after it.
    game->seconds(1.5f);
    const hats::ChasingHat* chase = w().get<hats::ChasingHat>(*chaser);
    if (chase) {
        const glm::vec3 h = at(chase->hat);
        const glm::vec2 target = w().get<npc::Pedestrian>(*chaser)->target;
        EXPECT_LT(glm::distance(target, glm::vec2(h.x, h.z)), 0.5f) << "heading for the hat";
        const glm::vec3 who = at(*chaser);
        game->look(who + glm::vec3(0.0f, 5.0f, 0.0f) + 4.0f * glm::normalize(who - h + glm::vec3(0.01f, 0.0f, 0.0f)),
                   0.5f * (who + h));
    } else {
        // Caught already: the hat is back on.
        EXPECT_TRUE(hat_on(*chaser)) << "the chase ended with the hat back on";
        game->look(at(*chaser) + glm::vec3(3.0f, 3.0f, 3.0f), at(*chaser));
    }
    ASSERT_TRUE(game->shot("wardrobe_game_f_chase"));

    // Up again, the helmet is back on.
    for (int i = 0; i < 32 * 10 && w().get<characters::Ragdoll>(thrown); ++i) game->frames(1);
    ASSERT_FALSE(w().get<characters::Ragdoll>(thrown)) << "the player gets up";
    game->frames(4);
    ASSERT_TRUE(state().body);
    const eng::Entity up = *state().body;
    EXPECT_TRUE(wears_helmet(up)) << "the helmet is back on the head";
    const glm::vec3 stood = at(up);
    game->look(stood + 3.0f * right + glm::vec3(0.0f, 1.0f, 0.0f) - 2.0f * ahead, stood + glm::vec3(0.0f, 0.5f, 0.0f));
    ASSERT_TRUE(game->shot("wardrobe_game_g_back_on"));

    // ---- the journal, the trophy case and the known issues, over the island ----
    const auto screen = [&] { return w().resource<menu::MenuState>()->current(); };
    const test::MenuTree tree{w()};
    // Pixels of a shown text's box that are near `ink`.
    const auto inked = [&](const eng::Screenshot& shot, std::string_view text, glm::vec3 ink) {
        const std::optional<eng::ui::Rect> r = tree.shown_rect(text);
        if (!r) return -1;
        int n = 0;
        for (int y = int(r->min.y); y < int(r->max.y) && y < int(shot.height); ++y)
            for (int x = int(r->min.x); x < int(r->max.x) && x < int(shot.width); ++x) {
                const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
                const glm::vec3 c = glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f;
                n += glm::distance(c, ink) < 0.2f ? 1 : 0;
            }
        return n;
    };
    const glm::vec3 gold_ink(1.0f, 0.83f, 0.26f), mint_ink(0.32f, 0.93f, 0.64f);
    game->tap(KeyCode::KeyJ);
    game->frames(40);
    ASSERT_EQ(screen(), menu::MenuState::Journal);
    std::optional<eng::Screenshot> page = game->shot("wardrobe_game_h_journal");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 1600u);
    EXPECT_GT(inked(*page, "ISLAND JOURNAL", gold_ink), 60) << "the title in gold";
    EXPECT_TRUE(tree.shown_rect("THE ISLAND")) << "the island card";
    EXPECT_TRUE(tree.shown_rect("BACK (ESC)"));

    // Scrolled down to the pastimes' card: the passport's heading in violet, today's theme and
    // the pastimes' heading in gold.
    const std::optional<eng::ui::Rect> passport = tree.shown_rect("ISLAND PASSPORT 0/16");
    ASSERT_TRUE(passport) << "the passport on the journal";
    std::optional<eng::Entity> scroller;
    w().query<eng::Entity, const menu::MenuScroll&>().each([&](eng::Entity e, const menu::MenuScroll&) { scroller = e; });
    ASSERT_TRUE(scroller);
    const float pixels = w().resource<eng::ui::UiTarget>()->scale_factor;
    const float down =
        (passport->min.y - w().get<eng::ui::ComputedNode>(*scroller)->layout.rect().min.y) / pixels - 40.0f;
    w().get_mut<eng::ui::ScrollPosition>(*scroller)->y = down;
    w().resource_mut<menu::MenuState>()->scroll = down;
    game->frames(10);
    page = game->shot("wardrobe_game_h_journal_records");
    ASSERT_TRUE(page);
    EXPECT_GT(inked(*page, "ISLAND PASSPORT 0/16", glm::vec3(0.7f, 0.48f, 1.0f)), 40) << "the passport in violet";
    EXPECT_GT(inked(*page, "FUN AND GAMES", gold_ink), 30) << "the pastimes' heading";
    std::string theme;
    for (const std::string& t : tree.texts(*scroller))
        if (t.starts_with("today's theme: ")) theme = t;
    EXPECT_GT(inked(*page, theme, gold_ink), 20) << theme;

    w().resource_mut<menu::MenuState>()->open(menu::MenuState::TrophyCase);
    game->frames(60);
    page = game->shot("wardrobe_game_i_trophy_case");
    ASSERT_TRUE(page);
    EXPECT_GT(inked(*page, "TROPHY CASE", gold_ink), 60);
    EXPECT_TRUE(tree.shown_rect("0/197 unlocked"));
    const std::optional<eng::ui::Rect> badge = tree.shown_rect("0/197 unlocked");
    ASSERT_TRUE(badge);
    {
        // The pill's own colour, read in its left padding at mid height (clear of the count and
        // of the rim): half way between the light top and the dark bottom that the kit's panel
        // shades the case's gold to.
        std::optional<eng::Entity> count;
        w().query<eng::Entity, const eng::ui::Text&>().each([&](eng::Entity e, const eng::ui::Text& t) {
            if (t.text == "0/197 unlocked") count = e;
        });
        ASSERT_TRUE(count);
        const eng::ui::Rect r = w().get<eng::ui::ComputedNode>(w().get<eng::ChildOf>(*count)->parent)->layout.rect();
        const float px = w().resource<eng::ui::UiTarget>()->scale_factor;
        const float mid = (r.min.y + r.max.y) / 2.0f;
        const glm::vec3 pill = test::mean_colour(*page, glm::ivec2(int(r.min.x + 4.0f * px), int(mid - 1.0f * px)),
                                                 glm::ivec2(int(r.min.x + 9.0f * px), int(mid + 1.0f * px)));
        const auto shaded = std::get<eng::ui::BackgroundGradient>(
            ui_kit::panel_node(eng::ui::Node{}, 14.0f, eng::srgb_to_linear(menu::palette::kGold)));
        const std::vector<eng::ui::ColorStop>& stops = shaded.gradients.at(0).stops;
        const glm::vec3 gold = (glm::vec3(stops.front().color) + glm::vec3(stops.back().color)) / 2.0f;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pill[c], gold[c], 0.04f) << "the badge in the case's gold, channel " << c << " of " << pill.r
                                                 << " " << pill.g << " " << pill.b;
    }

    w().resource_mut<menu::MenuState>()->open(menu::MenuState::KnownIssues);
    game->frames(40);
    EXPECT_TRUE(tree.shown_rect("0/11 found"));
    EXPECT_TRUE(tree.shown_rect("#011  ???"));
    std::optional<eng::ui::Rect> report;
    w().query<const menu::MenuAction&, const eng::ui::ComputedNode&>().each(
        [&](const menu::MenuAction& a, const eng::ui::ComputedNode& n) {
            if (a.kind == menu::MenuAction::Kind::ReportBug) report = n.layout.rect();
        });
    ASSERT_TRUE(report);
    game->point((report->min + report->max) * 0.5f / w().resource<eng::ui::UiTarget>()->scale_factor);
    game->frames(2);
    game->click(eng::MouseButton::Left);
    game->frames(20);
    const std::string reply = w().resource<menu::MenuState>()->message;
    EXPECT_NE(std::find(menu::kBugReplies.begin(), menu::kBugReplies.end(), reply), menu::kBugReplies.end()) << reply;
    page = game->shot("wardrobe_game_j_known_issues");
    ASSERT_TRUE(page);
    EXPECT_GT(inked(*page, reply, mint_ink), 20) << "the reply in mint";
    EXPECT_GT(inked(*page, "KNOWN ISSUES", glm::vec3(1.0f, 0.6f, 1.0f)), 60) << "the title in orchid";

    // L: the jobs board, every career ready to start.
    game->tap(KeyCode::KeyL);
    game->frames(20);
    ASSERT_EQ(screen(), menu::MenuState::Jobs);
    std::size_t starts = 0;
    w().query<eng::Entity, const menu::MenuAction&>().each([&](eng::Entity e, const menu::MenuAction& a) {
        starts += a.kind == menu::MenuAction::Kind::TakeJob && tree.label(e) == "START SHIFT" ? 1 : 0;
    });
    EXPECT_EQ(starts, 11u);

    // B: the toy catalogue; the Watermelon's button takes its price and closes the page.
    w().resource_mut<economy::Stats>()->money = 100;
    game->tap(KeyCode::KeyB);
    game->frames(20);
    ASSERT_EQ(screen(), menu::MenuState::Toys);
    const auto melon = std::find_if(menu::TOY_CATALOGUE.begin(), menu::TOY_CATALOGUE.end(),
                                    [](const toys::CatalogueEntry& t) { return t.name == "Watermelon"; });
    ASSERT_NE(melon, menu::TOY_CATALOGUE.end());
    const auto melon_index = static_cast<std::uint8_t>(melon - menu::TOY_CATALOGUE.begin());
    std::optional<eng::ui::Rect> buy;
    w().query<eng::Entity, const menu::MenuAction&, const eng::ui::ComputedNode&>().each(
        [&](eng::Entity e, const menu::MenuAction& a, const eng::ui::ComputedNode& n) {
            if (a.kind == menu::MenuAction::Kind::BuyToy && a.first == melon_index) {
                EXPECT_EQ(tree.label(e), "BUY  $3");
                buy = n.layout.rect();
            }
        });
    ASSERT_TRUE(buy);
    game->point((buy->min + buy->max) * 0.5f / w().resource<eng::ui::UiTarget>()->scale_factor);
    game->frames(2);
    game->click(eng::MouseButton::Left);
    game->frames(3);
    EXPECT_EQ(w().resource<economy::Stats>()->money, 97);
    EXPECT_EQ(screen(), menu::MenuState::Closed);

    // ---- back on the island: a members-only venue in its own hat, then a giant sunflower ----
    w().resource_mut<menu::MenuState>()->open(menu::MenuState::Closed);
    game->frames(20);
    ASSERT_EQ(screen(), menu::MenuState::Closed);
    economy::Stats& stats = *w().resource_mut<economy::Stats>();
    const auto put_player = [&](glm::vec3 feet) {
        ASSERT_TRUE(state().body);
        const eng::Entity body = *state().body;
        const glm::vec3 p = feet + glm::vec3(0.0f, 1.0f, 0.0f);
        w().get_mut<eng::Transform>(body)->translation = p;
        if (eng::Position* at_now = w().get_mut<eng::Position>(body)) at_now->value = p;
        if (eng::LinearVelocity* v = w().get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    };
    const auto count_near = [](const eng::Screenshot& shot, glm::vec2 centre, int half,
                               const std::function<bool(glm::vec3)>& match) {
        int n = 0;
        for (int y = int(centre.y) - half; y < int(centre.y) + half; ++y)
            for (int x = int(centre.x) - half; x < int(centre.x) + half; ++x) {
                if (x < 0 || y < 0 || x >= int(shot.width) || y >= int(shot.height)) continue;
                const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
                n += match(glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f) ? 1 : 0;
            }
        return n;
    };
    const venues::Venues& clubs = *w().resource<venues::Venues>();
    ASSERT_TRUE(clubs.placed);
    ASSERT_FALSE(clubs.list.empty()) << "the venues stand";
    std::size_t vi = 0;
    for (std::size_t i = 0; i < clubs.list.size(); ++i)
        if (clubs.list[i].kind == venues::VenueKind::ConstructionSite) vi = i;
    const venues::Venue venue = clubs.list[vi];
    std::size_t club_people = 0;
    w().query<const venues::Member&>().each([&](const venues::Member& m) { club_people += m.venue == vi ? 1 : 0; });
    EXPECT_EQ(club_people, 6u) << "the bouncer and five members";
    stats.hat = row_named(wardrobe::HATS, venues::hat_name(venue.kind));
    glm::vec3 inward = venue.centre - venue.door;
    inward.y = 0.0f;
    inward = glm::normalize(inward);
    const glm::vec3 start = venue.centre - 4.5f * inward;
    put_player({start.x, game->ground(start.x, start.z), start.z});
    test::Heard<feedback::Stamp> stamped;
    for (int i = 0; i < 8; ++i) {
        game->frames(1);
        stamped.take(w());
    }
    EXPECT_EQ(clubs.inside, vi) << "let in wearing " << venues::hat_name(venue.kind);
    const std::string in_line = "YOU'RE IN: " + std::string(venues::ROLE_WORDS[venues::index_of(venue.kind)]);
    EXPECT_TRUE(stamped.any([&](const feedback::Stamp& s) { return s.text == in_line; })) << in_line;
    game->look(venue.door - 11.0f * inward + glm::vec3(0.0f, 7.0f, 0.0f), venue.centre + glm::vec3(0.0f, 0.8f, 0.0f));
    game->frames(2);
    const std::optional<eng::Screenshot> club = game->shot("wardrobe_game_k_venue");
    ASSERT_TRUE(club);
    const std::optional<glm::vec2> middle = game->pixel_of(venue.centre + glm::vec3(0.0f, 0.8f, 0.0f));
    ASSERT_TRUE(middle);
    if (venue.kind == venues::VenueKind::ConstructionSite) {
        // The orange posts and barrel, and the members' hard hats, round the materials pile.
        const int orange = count_near(*club, *middle, 400, [](glm::vec3 c) {
            return c.r > 0.55f && c.g > 0.2f && c.g < 0.7f && c.b < 0.25f && c.r > c.g + 0.2f;
        });
        EXPECT_GT(orange, 150) << "the construction site's fence and barrel";
    }
    // Sprinting at the materials pile fills the meter until the player is thrown out.
    const std::uint32_t rumbled = stats.rumbled, thrown_out = stats.thrownout;
    w().resource_mut<camera::CamRig>()->override_pose.reset();
    const float toward = std::atan2(-inward.x, -inward.z);
    game->key(KeyCode::ShiftLeft, true);
    game->key(KeyCode::KeyW, true);
    float most = 0.0f;
    for (int i = 0; i < 32 * 10 && w().resource<economy::Stats>()->rumbled == rumbled; ++i) {
        w().resource_mut<camera::CamRig>()->yaw = toward;
        game->frames(1);
        most = std::max(most, clubs.suspicion);
    }
    game->key(KeyCode::ShiftLeft, false);
    game->key(KeyCode::KeyW, false);
    EXPECT_EQ(w().resource<economy::Stats>()->rumbled, rumbled + 1) << "thrown out, the meter reached " << most;
    EXPECT_GT(w().resource<economy::Stats>()->thrownout, thrown_out);
    EXPECT_FALSE(clubs.inside);

    // G at a bed plants; a ripe giant sunflower stands over the fence.
    const garden::Garden& plot = *w().resource<garden::Garden>();
    ASSERT_TRUE(plot.site) << "the volkstuin stands";
    ASSERT_EQ(plot.beds.size(), 6u);
    for (int i = 0; i < 32 * 6 && state().body && w().get<characters::Ragdoll>(*state().body); ++i) game->frames(1);
    game->frames(3);  // the throw out was a long tumble: it pays once he is up, before the money is read
    const glm::vec3 facing = plot.site->facing, across{facing.z, 0.0f, -facing.x};
    const glm::vec3 bed = plot.beds[4].position;
    const glm::vec3 stand = bed + 1.4f * facing;
    stats.hat = hat;
    stats.money = std::max<std::int64_t>(stats.money, 50);
    const std::int64_t money = stats.money;
    put_player({stand.x, game->ground(stand.x, stand.z), stand.z});
    game->frames(2);
    game->tap(KeyCode::KeyG);
    game->frames(3);
    ASSERT_TRUE(plot.beds[4].plant) << "planted";
    EXPECT_EQ(w().resource<economy::Stats>()->money, money - 5);
    w().resource_mut<garden::Garden>()->beds[4].plant = garden::Plant{3, 0.0f, 4, false, true};
    put_player({stand.x + 6.0f * across.x, game->ground(stand.x + 6.0f * across.x, stand.z + 6.0f * across.z),
                stand.z + 6.0f * across.z});
    game->frames(3);
    const glm::vec3 flower_head = bed + glm::vec3(0.0f, 0.22f + 0.45f * 4.0f * 2.6f, 0.0f);
    game->look(flower_head + 9.0f * facing + 2.5f * across - glm::vec3(0.0f, 1.5f, 0.0f), flower_head - glm::vec3(0.0f, 1.0f, 0.0f));
    game->frames(2);
    const std::optional<eng::Screenshot> flower = game->shot("wardrobe_game_l_giant_sunflower");
    ASSERT_TRUE(flower);
    const std::optional<glm::vec2> flower_px = game->pixel_of(flower_head);
    ASSERT_TRUE(flower_px);
    const int petals = count_near(*flower, *flower_px, 160, [](glm::vec3 c) {
        return c.r > 0.7f && c.g > 0.5f && c.b < 0.35f && c.r > c.b + 0.45f;
    });
    EXPECT_GT(petals, 400) << "the giant sunflower's yellow flower_head";

}

}  // namespace
