// Speech in the whole game: people on the island of seed 1337, seen by the game's own camera,
// one of them behind a wall, are asked to say generated lines. The five nearest in sight get
// tinted bubbles with their sentences; the one behind the wall and those past the five get
// none; the log names each line's kind and topic. Then, at night, a parked sedan knocked
// beside them howls under its blinking orange light, shouts and pays. With QUILL_SHOT_DIR set
// the pictures are kept there as npc_bubbles_game.png, npc_car_alarm_lit.png and
// npc_car_alarm_dark.png. Last, the island's social life: ten regulars about, three feed cards
// at the left (feed_cards.png), the morning paper spinning in at 06:00
// (newspaper_front_page.png) and a newsflash on the radio about a fire nearby.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio/audio_settings.h"
#include "careers/careers.h"
#include "chatter/chatter.h"
#include "economy/economy.h"
#include "feed/feed.h"
#include "friends/friends.h"
#include "newspaper/newspaper.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "npc/npc.h"
#include "reactions/reactions.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;
using chatter::code;
using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kEye = 1.7f;  // above the ground

struct Speaker {
    float distance;  // metres from the eye, along the ground
    float angle;     // degrees right of the view's middle
    SpeakerKind kind;
    Topic topic;
    bool hidden = false;   // behind the wall
    const char* expect;    // the "[said]" tag, or null when too far to be heard
    bool bubble = false;   // among the five nearest in sight
    glm::vec3 tint{1.0f};  // the bubble's sRGB colour
};

// In four columns across the view, far enough apart that the five nearest find room whichever
// lines they draw (two or three rows each); in no order on purpose, since nearness decides.
const std::vector<Speaker> kSpeakers{
    {24.0f, 12.0f, SpeakerKind::Local, Topic::Thanks, false, "<Local/Thanks>", true, {1.0f, 0.97f, 0.8f}},
    {5.0f, -30.0f, SpeakerKind::Cop, Topic::Freeze, false, "<Cop/Freeze>", true, {0.85f, 0.92f, 1.0f}},
    {14.0f, 0.0f, SpeakerKind::Local, Topic::Idle, true, "<Local/Idle>"},
    {10.0f, 33.0f, SpeakerKind::Gary, Topic::Chat, false, "<Gary/Chat>", true, {1.0f, 0.92f, 0.97f}},
    {42.0f, 38.0f, SpeakerKind::Teen, Topic::Idle, false, "<Teen/Idle>"},
    {17.0f, -16.0f, SpeakerKind::Firefighter, Topic::FireOut, false, "<Firefighter/FireOut>", true,
     {1.0f, 0.9f, 0.8f}},
    {68.0f, -30.0f, SpeakerKind::Elder, Topic::Idle, false, nullptr},
    {32.0f, -38.0f, SpeakerKind::Local, Topic::Hurt, false, "<Local/Hurt>", true, {0.93f, 0.9f, 1.0f}},
};

glm::vec3 heading(float yaw) { return {std::sin(yaw), 0.0f, -std::cos(yaw)}; }

TEST(NpcBubblesGameGl, TheFiveNearestInSightSayTheirLinesInTintedBubbles) {
    ASSERT_TRUE(test::has_gl());
    eng::LogCapture log;
    test::Game game;
    ASSERT_TRUE(game.playing());
    // A passing car or a stroller would cut a sight line or say something of their own.
    test::empty_streets(game.world());
    // Nor a stranger near the town turned quest giver, shouting over the others.
    test::quiet_progress(game.world());

    // An open view from beside the player's spawn: the first heading along which every speaker
    // stands on dry ground in plain sight of the eye.
    const glm::vec3 spawn = game.player_position();
    const glm::vec3 base = spawn + glm::vec3(3.0f, 0.0f, 3.0f);
    const glm::vec3 eye(base.x, game.ground(base.x, base.z) + kEye, base.z);
    const eng::PhysicsWorld& physics = *game.world().resource<eng::PhysicsWorld>();
    const auto feet_of = [&](float yaw, const Speaker& s) {
        const glm::vec3 p = eye + s.distance * heading(yaw + glm::radians(s.angle));
        return glm::vec3(p.x, game.ground(p.x, p.z), p.z);
    };
    std::optional<float> view;
    for (int i = 0; i < 24 && !view; ++i) {
        const float yaw = float(i) * std::numbers::pi_v<float> / 12.0f;
        const bool open = std::all_of(kSpeakers.begin(), kSpeakers.end(), [&](const Speaker& s) {
            const glm::vec3 head = feet_of(yaw, s) + glm::vec3(0.0f, 1.6f, 0.0f);
            const glm::vec3 d = head - eye;
            return head.y > 2.1f && std::abs(head.y - eye.y) < 0.3f * s.distance &&
                   !physics.raycast(eye, glm::normalize(d), glm::length(d), eng::QueryFilter{1, {}}, true);
        });
        if (open) view = yaw;
    }
    ASSERT_TRUE(view) << "no open view near " << spawn.x << ", " << spawn.z;
    game.look(eye, eye + 10.0f * heading(*view) + glm::vec3(0.0f, -0.5f, 0.0f));

    std::vector<eng::Entity> people;
    for (const Speaker& s : kSpeakers) people.push_back(game.person(feet_of(*view, s), *view + std::numbers::pi_v<float>));
    // The wall stands two thirds of the way to the hidden one, across the line of sight.
    const auto hidden = std::find_if(kSpeakers.begin(), kSpeakers.end(), [](const Speaker& s) { return s.hidden; });
    const glm::vec3 wall_foot = eye + (hidden->distance * 0.6f) * heading(*view);
    const float wall_ground = game.ground(wall_foot.x, wall_foot.z);
    game.box({wall_foot.x, wall_ground + 2.0f, wall_foot.z}, {2.4f, 5.0f, 0.4f}, {0.55f, 0.45f, 0.4f}, -*view);
    // Unseen until the picture: a software frame costs far more than a step.
    game.draw_world(false);
    game.seconds(0.5f);  // the people settle on their feet

    for (std::size_t i = 0; i < kSpeakers.size(); ++i)
        game.send(chatter::say_line_ref(people[i], code(kSpeakers[i].kind), code(kSpeakers[i].topic), 2.2f));
    game.seconds(0.6f);  // past the pop-in
    const std::optional<eng::Screenshot> shot = game.shot("npc_bubbles_game");
    ASSERT_TRUE(shot);
    const test::Picture pic{*shot};

    struct Shown {
        ui::Rect rect;
        std::string text;
    };
    std::vector<std::optional<Shown>> shown(kSpeakers.size());
    game.world().query<const npc::Bubble&, const ui::ComputedNode&, const eng::Visibility&, const eng::Children&>().each(
        [&](const npc::Bubble& b, const ui::ComputedNode& c, const eng::Visibility& v, const eng::Children& kids) {
            const auto who = std::find(people.begin(), people.end(), b.speaker);
            if (who == people.end() || v.mode != eng::Visibility::Inherited) return;
            std::string text;
            for (eng::Entity k : kids.list)
                if (const ui::Text* t = game.world().get<ui::Text>(k)) text = t->text;
            shown[std::size_t(who - people.begin())] = Shown{c.layout.rect(), text};
        });

    for (std::size_t i = 0; i < kSpeakers.size(); ++i) {
        const Speaker& s = kSpeakers[i];
        SCOPED_TRACE(fmt::format("the speaker {} m away at {} degrees", s.distance, s.angle));
        if (s.expect) {
            EXPECT_TRUE(log.contains(eng::LogLevel::Info, fmt::format("[said] {} ", s.expect)));
        } else {
            EXPECT_FALSE(log.contains(eng::LogLevel::Info, fmt::format("<{}/", chatter::kind_name(code(s.kind)))));
        }
        ASSERT_EQ(shown[i].has_value(), s.bubble);
        if (!s.bubble) continue;
        const ui::Rect r = shown[i]->rect;
        // The shortest the generator says is a thanks: "Ta!".
        EXPECT_GE(shown[i]->text.size(), 3u) << "a generated sentence";
        EXPECT_EQ(shown[i]->text.find("\xEE\x80\x80"), std::string::npos) << "no reference left in it";
        // Left of the middle for speakers left of the view, right for those right of it.
        EXPECT_EQ((r.min.x + r.max.x) * 0.5f > float(shot->width) * 0.5f, s.angle > 0.0f);
        int inside = 0, dark = 0;
        for (int y = int(r.min.y) + 3; y < int(r.max.y) - 3; ++y)
            for (int x = int(r.min.x) + 3; x < int(r.max.x) - 3; ++x) {
                const glm::vec3 c = pic.at(x, y);
                ++inside;
                dark += c.r < 0.35f && c.g < 0.35f && c.b < 0.35f;
            }
        ASSERT_GT(inside, 150);
        EXPECT_GT(dark, 20) << "the letters";
        // The box's corner shows its tint over whatever stands behind it.
        const glm::vec3 corner = test::mean_colour(*shot, {int(r.min.x) + 3, int(r.min.y) + 3},
                                                   {int(r.min.x) + 7, int(r.min.y) + 6});
        EXPECT_GT(std::min({corner.r, corner.g, corner.b}), 0.7f) << "a pale box";
        EXPECT_NEAR(corner.r - corner.b, s.tint.r - s.tint.b, 0.07f) << "its tint";
        EXPECT_NEAR(corner.g - corner.b, s.tint.g - s.tint.b, 0.07f) << "its tint";
    }

    // ---- a car alarm at night ----
    sky::TimeOfDay& clock = *game.world().resource_mut<sky::TimeOfDay>();
    clock.time = 0.0f;
    clock.speed = 0.0f;
    const glm::vec3 park = eye + 7.0f * heading(*view + 0.5f);
    const float park_ground = game.ground(park.x, park.z);
    const eng::Entity sedan = game.vehicle(vehicles::VehicleKind::BeigeSedan, {park.x, park_ground, park.z},
                                           park_ground, *view);
    game.look(eye + glm::vec3(0.0f, 1.5f, 0.0f), {park.x, park_ground + 0.5f, park.z});
    game.seconds(0.5f);  // on its wheels
    test::Heard<npc::Say> says;
    test::Heard<economy::Earn> pay;
    game.each_frame = [&] {
        says.take(game.world());
        pay.take(game.world());
    };
    game.send(vehicles::VehicleImpact{sedan, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, 6.0f});
    game.frames(3);
    game.each_frame = nullptr;
    reactions::CarAlarm* alarm = game.world().get_mut<reactions::CarAlarm>(sedan);
    ASSERT_NE(alarm, nullptr) << "the knocked sedan howls";
    EXPECT_TRUE(says.any([&](const npc::Say& s) { return s.speaker == sedan && s.text == "WEE-OO! WEE-OO! WEE-OO!"; }));
    EXPECT_TRUE(pay.any([](const economy::Earn& e) { return e.reason == "CAR ALARM" && e.amount == 5; }))
        << "the player stands close enough to be paid";
    // The blink held on each phase in turn, so each picture shows the one it is named for.
    const eng::Entity light = alarm->light;
    const glm::vec3 lamp = game.world().get<eng::GlobalTransform>(light)->translation();
    const auto hold = [&](std::uint32_t blinks) {
        reactions::CarAlarm* a = game.world().get_mut<reactions::CarAlarm>(sedan);
        a->blinks = blinks;
        a->blink = 1000.0f;
        game.frames(2);
    };
    hold(0);
    const std::optional<eng::Screenshot> lit = game.shot("npc_car_alarm_lit");
    hold(1);
    const std::optional<eng::Screenshot> dark = game.shot("npc_car_alarm_dark");
    // The light's pool on the ground round the car.
    const std::optional<glm::vec2> pool = game.pixel_of({lamp.x, park_ground, lamp.z});
    ASSERT_TRUE(lit && dark && pool);
    const glm::ivec2 g(*pool);
    const glm::vec3 on = test::mean_colour(*lit, g - glm::ivec2(160, 80), g + glm::ivec2(160, 80));
    const glm::vec3 off = test::mean_colour(*dark, g - glm::ivec2(160, 80), g + glm::ivec2(160, 80));
    std::printf("round the alarm light at night: (%.2f, %.2f, %.2f) lit, (%.2f, %.2f, %.2f) dark\n", on.r, on.g, on.b,
                off.r, off.g, off.b);
    EXPECT_GT(on.r, off.r + 0.05f) << "the light on the car and the ground";
    EXPECT_GT(on.r - on.b, off.r - off.b + 0.05f) << "orange, not white";
    clock.time = 0.5f;

    // ---- the island's social life ----
    // A forest fire 50 m off and an explosion beside the player, with the radio on, and a post:
    // three cards down the left, and the fire, seen, breaks into the radio in the host's words.
    test::Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(game.world()); };
    game.world().resource_mut<audio::AudioSettings>()->radio_on = true;
    const glm::vec3 here = game.player_position();
    game.send(common::GameEvent{common::event::ForestFire{here + glm::vec3(30.0f, 0.0f, 40.0f)}});
    game.send(common::GameEvent{common::event::Exploded{here}});
    game.send(feed::Post{"someone parked on the roundabout. in the middle. with a picnic"});
    game.seconds(0.6f);  // slid in
    game.each_frame = nullptr;
    EXPECT_TRUE(notices.any([](const common::Notify& n) {
        return n.text.starts_with("DORVEL FM NEWSFLASH: ") && n.text.find("'very orange'") == std::string::npos;
    })) << "the host's own words, not the newsroom's line";
    const std::optional<eng::Screenshot> posts_shot = game.shot("feed_cards");
    ASSERT_TRUE(posts_shot);
    std::vector<ui::Rect> cards, dots;
    std::vector<std::string> card_texts;
    game.world().query<const feed::FeedCard&, const ui::ComputedNode&, const eng::Children&>().each(
        [&](const feed::FeedCard&, const ui::ComputedNode& c, const eng::Children& kids) {
            cards.push_back(c.layout.rect());
            dots.push_back(game.world().get<ui::ComputedNode>(kids.list.front())->layout.rect());
            const eng::Children* lines = game.world().get<eng::Children>(kids.list.back());
            card_texts.push_back(game.world().get<ui::Text>(lines->list.back())->text);
        });
    ASSERT_GE(cards.size(), 3u);
    for (const common::GameEvent& seen :
         {common::GameEvent{common::event::Exploded{}}, common::GameEvent{common::event::ForestFire{}}})
        EXPECT_TRUE(std::any_of(card_texts.begin(), card_texts.end(), [&](const std::string& t) {
            const auto lines = feed::bystander_for(seen).value().lines;
            return std::find(lines.begin(), lines.end(), t) != lines.end();
        })) << "the bystanders saw it";
    const test::Picture feed_pic{*posts_shot};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const ui::Rect& r = cards[i];
        EXPECT_LT(r.max.x, float(posts_shot->width) * 0.35f) << "at the left";
        EXPECT_GT(r.min.x, 0.0f) << "in place";
        // The avatar dot, a bright colour, where it lies: a post that wraps makes its card taller
        // than the dot, so the card's middle may fall below it.
        const glm::vec2 dot_centre = (dots[i].min + dots[i].max) * 0.5f;
        EXPECT_LT(dots[i].min.x - r.min.x, 14.0f) << "the dot leads the card";
        const int dot_x = int(dot_centre.x), dot_y = int(dot_centre.y);
        const glm::vec3 dot = test::mean_colour(*posts_shot, {dot_x - 3, dot_y - 3}, {dot_x + 3, dot_y + 3});
        EXPECT_GT(std::max({dot.r, dot.g, dot.b}), 0.5f) << "the avatar";
        int light = 0;
        for (int y = int(r.min.y) + 4; y < int(r.max.y) - 4; ++y)
            for (int x = int(r.min.x) + 40; x < int(r.max.x) - 4; ++x) light += feed_pic.at(x, y).g > 0.8f;
        EXPECT_GT(light, 30) << "the post's letters";
    }

    // The morning paper: the clock passes 06:00 and the front page spins in and wobbles.
    clock.speed = 1.0f;
    clock.time = 0.2499f;
    game.seconds(3.0f);
    clock.speed = 0.0f;
    std::optional<eng::Entity> page;
    game.world().query<eng::Entity, const newspaper::PaperCard&>().each(
        [&](eng::Entity e, const newspaper::PaperCard&) { page = e; });
    ASSERT_TRUE(page) << "an edition at 06:00";
    std::vector<std::string> page_texts;
    game.world().query<const ui::Text&, const ui::ComputedNode&>().each(
        [&](const ui::Text& t, const ui::ComputedNode&) { page_texts.push_back(t.text); });
    for (const char* expect : {"THE DAILY DORVEL", "ISSUE No. 1", "PRICE: ONE (1) COW"})
        EXPECT_NE(std::find(page_texts.begin(), page_texts.end(), expect), page_texts.end()) << expect;
    const std::optional<eng::Screenshot> paper_shot = game.shot("newspaper_front_page");
    ASSERT_TRUE(paper_shot);
    const eng::Entity sheet = game.world().get<eng::Children>(*page)->list.front();
    const ui::Rect sheet_rect = game.world().get<ui::ComputedNode>(sheet)->layout.rect();
    const glm::vec2 middle = (sheet_rect.min + sheet_rect.max) * 0.5f;
    EXPECT_NEAR(middle.x, float(paper_shot->width) * 0.5f, 4.0f) << "in the centre";
    const float tilt = game.world().get<ui::UiTransform>(sheet)->rotation;
    EXPECT_LT(tilt, 0.0f) << "tilted a little, mid-wobble";
    EXPECT_GT(tilt, glm::radians(-2.5f));
    // Newsprint at the page's middle: pale and warm, with dark ink on it.
    const glm::ivec2 m(middle);
    const glm::vec3 paper =
        test::mean_colour(*paper_shot, m - glm::ivec2(200, 60), m + glm::ivec2(200, 60));
    EXPECT_GT(paper.r, 0.6f);
    EXPECT_GT(paper.r, paper.b + 0.03f) << "warm newsprint";
    const test::Picture paper_pic{*paper_shot};
    int ink = 0;
    for (int y = int(sheet_rect.min.y) + 20; y < int(sheet_rect.min.y) + 70; ++y)
        for (int x = int(sheet_rect.min.x) + 40; x < int(sheet_rect.max.x) - 40; ++x) {
            const glm::vec3 c = paper_pic.at(x, y);
            ink += c.r < 0.3f && c.g < 0.3f && c.b < 0.3f;
        }
    EXPECT_GT(ink, 200) << "the masthead";
    game.seconds(8.0f);  // 11 s in: dropped away
    EXPECT_EQ(game.world().query<const newspaper::PaperCard&>().count(), 0u);

    // Well past 3 s of play: the regulars are about, Gary the Jogger circling the first town.
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Friends: 10 regulars about"));
    const std::vector<eng::Entity>& regulars = game.world().resource<friends::Friends>()->regulars;
    ASSERT_EQ(regulars.size(), 10u);
    const worldgen::IslandLayout& layout = *game.world().resource<worldgen::IslandLayout>();
    const glm::vec3 gary_at = game.world().get<eng::GlobalTransform>(regulars[0])->translation();
    const glm::vec3 gary_home = game.world().get<friends::Haunt>(regulars[0])->home;
    EXPECT_LT(glm::distance(glm::vec2(gary_home.x, gary_home.z), layout.towns[0].centre),
              layout.towns[0].radius * 0.5f + 0.01f);
    EXPECT_GT(glm::distance(gary_at, gary_home), 3.0f) << "off on his round";
    EXPECT_LT(glm::distance(gary_at, gary_home), 40.0f);
    // Doctor Dave keeps to the hospital, which seed 1337's island has room for.
    const std::vector<careers::JobSite>& sites = game.world().resource<careers::Careers>()->sites;
    const auto hospital = std::find_if(sites.begin(), sites.end(),
                                       [](const careers::JobSite& s) { return s.career == careers::kParamedic; });
    ASSERT_NE(hospital, sites.end());
    const glm::vec3 dave_home = game.world().get<friends::Haunt>(regulars[2])->home;
    EXPECT_EQ(glm::vec2(dave_home.x, dave_home.z), glm::vec2(hospital->pad.x + 4.0f, hospital->pad.z + 3.0f));

    clock.time = 0.5f;
}

}  // namespace
