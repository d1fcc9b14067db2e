#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "balloons/balloons.h"
#include "common/common.h"
#include "desert/desert.h"
#include "economy/economy.h"
#include "engine/image.h"
#include "engine/os.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "postcards/postcards.h"
#include "props/props.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "spectacle/spectacle.h"
#include "support/app.h"
#include "support/saves.h"

namespace {

using postcards::PhotoScene;

constexpr float kDeg = 3.14159265f / 180.0f;

// Eye height over flat ground at 0, looking along -z at midnight.
PhotoScene scene() {
    PhotoScene s;
    s.camera = {0.0f, 2.0f, 0.0f};
    s.forward = {0.0f, 0.0f, -1.0f};
    s.time_of_day = 0.0f;
    return s;
}

// A point `d` m away at eye height, `deg` degrees off the line of sight.
glm::vec3 seen_at(float d, float deg = 0.0f) { return {d * std::sin(deg * kDeg), 2.0f, -d * std::cos(deg * kDeg)}; }

postcards::SceneSite site(std::uint8_t kind, glm::vec3 sighted, float lift) {
    return {sighted - glm::vec3(0.0f, lift, 0.0f), kind};
}

std::vector<std::uint32_t> bits_of(std::uint32_t sights) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < 32; ++i)
        if (sights & (1u << i)) out.push_back(i);
    return out;
}

worldgen::Town town(std::string name, glm::vec2 centre, float angle) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = centre;
    t.angle = angle;
    return t;
}

TEST(Postcards, EachSightHasItsView) {
    worldgen::IslandLayout layout;
    layout.towns = {town("Lagom", {-26.0f, -126.0f}, 0.0f), town("Bad Dorvel", {-26.0f, -26.0f - 300.0f}, 0.0f)};
    worldgen::Tunnel tunnel;
    tunnel.start = {0.0f, -3.0f, -140.0f};
    tunnel.end = {0.0f, -3.0f, 900.0f};
    layout.tunnels = {tunnel};
    worldgen::WoodsArea woods;
    woods.centre = {0.0f, 0.0f};
    woods.radii = {100.0f, 100.0f};
    worldgen::IslandLayout wooded;
    wooded.woods_area = woods;

    struct Case {
        const char* name;
        std::function<void(PhotoScene&)> set;
        std::vector<std::uint32_t> sights;
    };
    const std::vector<Case> cases{
        {"nothing", [](PhotoScene&) {}, {}},
        {"the lighthouse at night", [](PhotoScene& s) { s.sites = {site(0, seen_at(100.0f), 12.0f)}; }, {0}},
        {"the lighthouse at noon",
         [](PhotoScene& s) {
             s.sites = {site(0, seen_at(100.0f), 12.0f)};
             s.time_of_day = 0.5f;
         },
         {}},
        {"the lighthouse from 161 m", [](PhotoScene& s) { s.sites = {site(0, seen_at(161.0f), 12.0f)}; }, {}},
        {"the lighthouse 27 degrees off", [](PhotoScene& s) { s.sites = {site(0, seen_at(100.0f, 27.0f), 12.0f)}; }, {0}},
        {"the lighthouse 29 degrees off", [](PhotoScene& s) { s.sites = {site(0, seen_at(100.0f, 29.0f), 12.0f)}; }, {}},
        {"the lighthouse too close", [](PhotoScene& s) { s.sites = {site(0, seen_at(0.9f), 12.0f)}; }, {}},
        {"the wheel and the donut",
         [](PhotoScene& s) { s.sites = {site(3, seen_at(150.0f), 14.0f), site(4, seen_at(80.0f), 10.0f)}; },
         {1, 4}},
        {"one qualifying site of several",
         [](PhotoScene& s) { s.sites = {site(2, seen_at(121.0f), 7.0f), site(2, seen_at(119.0f), 7.0f)}; },
         {2}},
        {"a turbine far off", [](PhotoScene& s) { s.sites = {site(1, seen_at(219.0f), 24.0f)}; }, {3}},
        {"the donut from 91 m", [](PhotoScene& s) { s.sites = {site(4, seen_at(91.0f), 10.0f)}; }, {}},
        {"a site raised by the wrong height", [](PhotoScene& s) { s.sites = {site(1, seen_at(30.0f), 0.0f)}; }, {}},
        {"the player 41 m up", [](PhotoScene& s) { s.controlled = glm::vec3(5.0f, 41.0f, 0.0f); }, {5}},
        {"the player 40 m up", [](PhotoScene& s) { s.controlled = glm::vec3(5.0f, 40.0f, 0.0f); }, {}},
        {"the camera high with nobody", [](PhotoScene& s) { s.camera.y = 45.0f; }, {5}},
        {"a cow on a balloon", [](PhotoScene& s) { s.balloon_cows = {seen_at(60.0f)}; }, {6}},
        {"fog bank", [](PhotoScene& s) { s.fog = 0.61f; }, {7}},
        {"fog, not quite", [](PhotoScene& s) { s.fog = 0.6f; }, {}},
        {"34 m/s", [](PhotoScene& s) { s.controlled_velocity = {0.0f, 0.0f, -34.0f}; }, {8}},
        {"33 m/s", [](PhotoScene& s) { s.controlled_velocity = {33.0f, 0.0f, 0.0f}; }, {}},
        {"the giant cow",
         [](PhotoScene& s) { s.giant_cows = {seen_at(200.0f) - glm::vec3(0.0f, 15.0f, 0.0f)}; },
         {9}},
        {"the aurora looking up",
         [](PhotoScene& s) {
             s.aurora = 0.31f;
             s.forward = glm::normalize(glm::vec3(0.0f, 0.1f, -1.0f));
         },
         {10}},
        {"the aurora looking level", [](PhotoScene& s) { s.aurora = 0.31f; }, {}},
        {"weak aurora looking up",
         [](PhotoScene& s) {
             s.aurora = 0.3f;
             s.forward = glm::normalize(glm::vec3(0.0f, 0.5f, -1.0f));
         },
         {}},
        {"the dala horse",
         [&](PhotoScene& s) {
             s.layout = &layout;
             s.camera = {0.0f, 4.0f, 0.0f};
         },
         {11, 12}},
        {"the cuckoo clock",
         [&](PhotoScene& s) {
             s.layout = &layout;
             s.camera = {0.0f, 10.0f, -200.0f};
         },
         {13}},
        {"deep in the old woods",
         [&](PhotoScene& s) { s.layout = &wooded; },
         {14}},
        {"campsite", [](PhotoScene& s) { s.campsite = glm::vec2(0.0f, -60.0f); }, {15}},
        {"desert arch", [](PhotoScene& s) { s.arch = seen_at(100.0f) - glm::vec3(0.0f, 9.0f, 0.0f); }, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoScene s = scene();
        c.set(s);
        EXPECT_EQ(bits_of(postcards::sights_in_view(s)), c.sights);
    }
}

TEST(Postcards, TheWoodsCountDeepInsideAndNearTheGround) {
    worldgen::IslandLayout layout;
    worldgen::WoodsArea woods;
    woods.centre = {1000.0f, 2000.0f};
    woods.radii = {200.0f, 100.0f};
    layout.woods_area = woods;
    struct Case { float q; float height; bool inside; };
    // s = (1.06 - q) / 0.16 must give s^2 (3 - 2 s) above 0.7: q up to about 0.96.
    for (const Case& c : {Case{0.0f, 2.0f, true}, Case{0.95f, 2.0f, true}, Case{0.97f, 2.0f, false},
                          Case{1.2f, 2.0f, false}, Case{0.5f, 11.9f, true}, Case{0.5f, 12.0f, false}}) {
        PhotoScene s = scene();
        s.layout = &layout;
        s.camera = {1000.0f + 200.0f * c.q, c.height, 2000.0f};
        EXPECT_EQ(postcards::sights_in_view(s) == (1u << 14), c.inside) << c.q << " at " << c.height;
        s.camera = {1000.0f, c.height, 2000.0f + 100.0f * c.q};
        EXPECT_EQ(postcards::sights_in_view(s) == (1u << 14), c.inside) << c.q << " along z";
    }
    PhotoScene none = scene();
    EXPECT_EQ(postcards::sights_in_view(none) & (1u << 14), 0u) << "no woods on this island";
}

TEST(Postcards, CollectingSetsNewBitsOnlyInTableOrder) {
    struct Case { std::uint32_t sights, before; std::vector<std::uint32_t> fresh; std::uint32_t after; };
    for (const Case& c : {Case{0b10010, 0, {1, 4}, 0b10010}, Case{0b10010, 0b10, {4}, 0b10010},
                          Case{0b10010, 0b10010, {}, 0b10010}, Case{1u << 16, 1u << 31, {16}, (1u << 16) | (1u << 31)}}) {
        std::uint32_t bits = c.before;
        EXPECT_EQ(postcards::collect(c.sights, bits), c.fresh);
        EXPECT_EQ(bits, c.after);
    }
}

// The postcards alone, playing, with a camera on the island.
struct AlbumApp {
    test::TempSaves saves;
    test::HeadlessApp app;
    eng::Entity camera;

    AlbumApp() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.insert_resource(economy::Stats{});
        app.init_resource<eng::Assets<eng::Image>>();
        app.insert_resource(sky::TimeOfDay{0.0f});
        app.insert_resource(sky::Weather{});
        app.insert_resource(player::PlayerState{});
        app.init_resource<landmarks::LandmarkSites>();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.add_plugins(postcards::PostcardsPlugin{});
        app.collect<economy::Earn>().collect<feedback::Stamp>().collect<common::Notify>();
        camera = app.world().spawn(common::MainCamera{},
                                   eng::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.0f, 0.0f))});
    }
    void add_site(std::uint8_t kind, glm::vec3 position) {
        landmarks::LandmarkSite s;
        s.kind = static_cast<landmarks::LandmarkKind>(kind);
        s.position = position;
        app.world().resource_mut<landmarks::LandmarkSites>()->sites.push_back(s);
    }
    void photo() { app.world().resource_mut<eng::Messages<postcards::PhotoTaken>>()->write({}); }
    postcards::Album& album() { return *app.world().resource_mut<postcards::Album>(); }
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
    std::filesystem::path dir() const { return saves.dir / "postcards"; }
};

TEST(Postcards, TwoAtOncePayTwiceWithTheirOwnStampsAndShareThePicture) {
    AlbumApp t;
    t.add_site(3, {0.0f, -12.0f, -100.0f});  // the wheel
    t.add_site(4, {0.0f, -8.0f, -60.0f});    // the donut
    t.app.update();
    t.photo();
    t.app.update();

    EXPECT_EQ(t.stats().postcards, 0b10010u);
    std::vector<std::string> stamps, notices;
    for (const auto& s : t.app.collected<feedback::Stamp>()) stamps.push_back(s.text);
    for (const auto& n : t.app.collected<common::Notify>()) notices.push_back(n.text);
    EXPECT_EQ(stamps, (std::vector<std::string>{"POSTCARD 1/17", "POSTCARD 2/17"}));
    EXPECT_EQ(notices, (std::vector<std::string>{"NEW POSTCARD: The Wheel of Mild Fun", "NEW POSTCARD: Donut Worry"}));
    std::int64_t paid = 0;
    for (const auto& e : t.app.collected<economy::Earn>()) {
        EXPECT_EQ(e.reason, "POSTCARD");
        paid += e.amount;
    }
    EXPECT_EQ(paid, 300);
    EXPECT_EQ(t.album().collected_new, (std::vector<std::uint32_t>{1, 4}));

    // The captured frame arrives a few frames later.
    t.app.frames(2);
    t.album().frames.push_back(std::make_shared<const eng::Picture>(eng::Picture::filled(1600, 900, {90, 80, 70, 255})));
    t.app.update();
    EXPECT_TRUE(t.album().collected_new.empty());
    EXPECT_TRUE(t.album().frames.empty());
    for (std::uint32_t i : {1u, 4u}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(t.album().pictures[i]);
        const auto bytes = eng::os::read_file(t.dir() / fmt::format("postcard_{}.png", i));
        ASSERT_TRUE(bytes);
        const auto picture =
            eng::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(picture);
        EXPECT_EQ(glm::uvec2(picture->width, picture->height), glm::uvec2(384, 216));
    }

    // The same sights again: nothing.
    t.photo();
    t.app.update();
    EXPECT_EQ(t.app.collected<economy::Earn>().size(), 2u);
    EXPECT_EQ(t.app.collected<feedback::Stamp>().size(), 2u);
}

TEST(Postcards, TheStampCountsEveryCollectedPostcard) {
    AlbumApp t;
    t.stats().postcards = 0b101u;
    t.app.world().resource_mut<sky::Weather>()->fog = 0.9f;
    t.photo();
    t.app.update();
    ASSERT_EQ(t.app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(t.app.collected<feedback::Stamp>()[0].text, "POSTCARD 3/17");
    EXPECT_EQ(t.app.collected<feedback::Stamp>()[0].color, glm::vec4(1.0f, 0.83f, 0.26f, 1.0f));
}

TEST(Postcards, SpeedIsTheControlledBodysOnFootOrDriving) {
    for (const bool driving : {false, true}) {
        SCOPED_TRACE(driving);
        AlbumApp t;
        const eng::Entity mover = t.app.world().spawn(eng::GlobalTransform{}, eng::LinearVelocity{{34.0f, 0.0f, 0.0f}});
        player::PlayerState& p = *t.app.world().resource_mut<player::PlayerState>();
        if (driving) p.vehicle = mover;
        else p.body = mover;
        t.photo();
        t.app.update();
        EXPECT_EQ(t.stats().postcards, 1u << 8);
    }
}

// The northern lights and the arch are the world's own: the snow's aurora and the desert's arch.
TEST(Postcards, TheAuroraAndTheArchAreTheWorlds) {
    struct Case {
        std::string name;
        float aurora;
        float pitch;  // degrees the camera looks up
        std::optional<glm::vec3> arch;
        std::uint32_t postcards;
    };
    for (const Case& c : {Case{"the lights, looking up", 0.5f, 20.0f, std::nullopt, 1u << 10},
                          Case{"the lights, looking level", 0.5f, 0.0f, std::nullopt, 0u},
                          Case{"no lights tonight", 0.0f, 20.0f, std::nullopt, 0u},
                          Case{"the arch ahead", 0.0f, 0.0f, glm::vec3(0.0f, -7.0f, -100.0f), 1u << 16},
                          Case{"the arch behind", 0.0f, 0.0f, glm::vec3(0.0f, -7.0f, 100.0f), 0u}}) {
        SCOPED_TRACE(c.name);
        AlbumApp t;
        eng::World& w = t.app.world();
        w.insert(t.camera, eng::GlobalTransform{glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.0f, 0.0f)),
                                                            c.pitch * kDeg, glm::vec3(1.0f, 0.0f, 0.0f))});
        snow::Snowfall snowfall;
        snowfall.aurora = c.aurora;
        w.insert_resource(snowfall);
        if (c.arch) w.insert_resource(desert::ArchSite{*c.arch, {1.0f, 0.0f, 0.0f}, 11.0f});
        t.photo();
        t.app.update();
        EXPECT_EQ(t.stats().postcards, c.postcards);
    }
}

// A cow on a balloon and the giant cow are the world's own: the balloons' cows and the
// spectacle's cow, each seen only where it really is.
TEST(Postcards, TheBalloonCowAndTheGiantCowAreTheWorlds) {
    const auto at = [](glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; };
    const auto balloon_on = [](eng::Entity anchor) {
        balloons::Balloon b;
        b.anchor = anchor;
        return b;
    };
    struct Case {
        std::string name;
        std::function<void(eng::World&)> set;
        std::uint32_t postcards;
    };
    const std::vector<Case> cases{
        {"a cow on a balloon",
         [&](eng::World& w) { w.spawn(balloon_on(w.spawn(props::Cow{}, at({3.0f, 12.0f, -40.0f}))), at({})); },
         1u << 6},
        {"a cow on three balloons, one postcard",
         [&](eng::World& w) {
             const eng::Entity cow = w.spawn(props::Cow{}, at({3.0f, 12.0f, -40.0f}));
             for (int i = 0; i < 3; ++i) w.spawn(balloon_on(cow), at({}));
         },
         1u << 6},
        {"a cow on the ground", [&](eng::World& w) { w.spawn(props::Cow{}, at({3.0f, 2.0f, -40.0f})); }, 0u},
        {"a balloon on a crate",
         [&](eng::World& w) { w.spawn(balloon_on(w.spawn(at({3.0f, 12.0f, -40.0f}))), at({})); }, 0u},
        {"a cow on a balloon too far",
         [&](eng::World& w) { w.spawn(balloon_on(w.spawn(props::Cow{}, at({0.0f, 2.0f, -80.0f}))), at({})); }, 0u},
        {"the giant cow", [&](eng::World& w) { w.spawn(spectacle::GiantCow{}, at({10.0f, -13.0f, -200.0f})); },
         1u << 9},
        {"the giant cow behind", [&](eng::World& w) { w.spawn(spectacle::GiantCow{}, at({0.0f, -13.0f, 100.0f})); },
         0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlbumApp t;
        c.set(t.app.world());
        t.photo();
        t.app.update();
        EXPECT_EQ(t.stats().postcards, c.postcards);
        EXPECT_EQ(t.album().collected_new.size(), c.postcards ? 1u : 0u);
    }
}

TEST(Postcards, NoCameraOrTwoCamerasCountNothing) {
    AlbumApp t;
    t.app.world().resource_mut<sky::Weather>()->fog = 0.9f;
    const eng::Entity second = t.app.world().spawn(common::MainCamera{}, eng::GlobalTransform{});
    t.photo();
    t.app.update();
    EXPECT_EQ(t.stats().postcards, 0u);
    t.app.world().despawn(t.camera);
    t.app.world().despawn(second);
    t.photo();
    t.app.update();
    EXPECT_EQ(t.stats().postcards, 0u);
}

TEST(Postcards, FramesOfPhotosThatCollectNothingAreDropped) {
    AlbumApp t;
    t.photo();
    t.app.update();
    t.album().frames.push_back(std::make_shared<const eng::Picture>(eng::Picture::filled(64, 36, {1, 1, 1, 255})));
    t.album().frames.push_back(std::make_shared<const eng::Picture>(eng::Picture::filled(64, 36, {2, 2, 2, 255})));
    t.app.update();
    EXPECT_TRUE(t.album().frames.empty());
    EXPECT_FALSE(std::filesystem::exists(t.dir()));
    for (const auto& slot : t.album().pictures) EXPECT_FALSE(slot);
}

TEST(Postcards, TheAlbumLoadsItsPicturesAtStart) {
    test::TempSaves saves;
    std::filesystem::create_directories(saves.dir / "postcards");
    const auto png = eng::encode_png(eng::Picture::filled(384, 216, {5, 6, 7, 255}), eng::PngChannels::Rgb);
    ASSERT_TRUE(png);
    const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    ASSERT_TRUE(eng::os::write_file_atomic(saves.dir / "postcards" / "postcard_0.png", bytes));
    ASSERT_TRUE(eng::os::write_file_atomic(saves.dir / "postcards" / "postcard_16.png", bytes));
    ASSERT_TRUE(eng::os::write_file_atomic(saves.dir / "postcards" / "postcard_3.png", "broken"));
    test::HeadlessApp app;
    app.in_state(common::AppState::Loading).with_shared_messages();
    app.insert_resource(economy::Stats{});
    app.init_resource<eng::Assets<eng::Image>>();
    app.add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.add_plugins(postcards::PostcardsPlugin{});
    app.update();
    const postcards::Album& album = *app.world().resource<postcards::Album>();
    for (std::uint32_t i = 0; i < postcards::kPostcardCount; ++i)
        EXPECT_EQ(album.pictures[i].has_value(), i == 0 || i == 16) << i;
    EXPECT_EQ(app.world().resource<economy::Stats>()->postcards, 0u) << "the bits are the save's";
}

}  // namespace
