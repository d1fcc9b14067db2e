#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "vehicles/vehicle.h"
#include "wardrobe/wardrobe.h"

namespace {

struct Happenings {
    std::vector<common::GameEvent> events;
};

void send_happenings(eng::ResMut<Happenings> pending, eng::MessageWriter<common::GameEvent> out) {
    for (common::GameEvent& e : pending->events) out.write(std::move(e));
    pending->events.clear();
}

struct ChatterApp : test::HeadlessApp {
    eng::Entity car;

    ChatterApp() {
        with_shared_messages().in_state(common::AppState::Playing);
        init_resource<player::PlayerState>();
        init_resource<Happenings>();
        add_systems(eng::First, eng::systems<send_happenings>());
        add_plugins(chatter::ChatterPlugin{});
        vehicles::Vehicle tractor;
        tractor.kind = vehicles::VehicleKind::Tractor;
        car = world().spawn(std::move(tractor), eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {100.0f, 0, 0})});
        world().resource_mut<player::PlayerState>()->vehicle = car;
    }
    chatter::ChatterState& state() { return *world().resource_mut<chatter::ChatterState>(); }
    void happen(common::GameEvent e) { world().resource_mut<Happenings>()->events.push_back(std::move(e)); }
};

}  // namespace

TEST(ChatterPlugin, TheStateHearsTheRideAndTheDeedsNearThePlayer) {
    ChatterApp app;
    EXPECT_EQ(app.state().hour, 12.0f);
    app.happen(common::event::Flip{{110.0f, 0.0f, 0.0f}});
    app.happen(common::event::Exploded{{161.0f, 0.0f, 0.0f}});  // 61 m off: unnoticed
    app.happen(common::event::Crash{20.0f, {100.0f, 0.0f, 5.0f}});  // too slow to count
    app.frames(2);
    EXPECT_EQ(app.state().ride, "tractor");
    ASSERT_EQ(app.state().deeds.size(), 1u);
    EXPECT_EQ(app.state().deeds[0].deed, chatter::code(chatter::Deed::CarFlip));

    // On foot, without a body to follow, nothing rides and deeds pass unnoticed.
    app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    app.happen(common::event::Flip{{100.0f, 0.0f, 0.0f}});
    app.frames(1);
    EXPECT_EQ(app.state().ride, std::nullopt);
    EXPECT_EQ(app.state().deeds.size(), 1u);
    // Deeds are forgotten after half a minute.
    app.frames(int(30.0f / 0.016f) + 2);
    EXPECT_TRUE(app.state().deeds.empty());
}

TEST(ChatterPlugin, TheLookIsPutIntoWordsWheneverTheWardrobeChanges) {
    ChatterApp app;
    economy::Stats s;
    s.hat = 10;      // "Propeller Beanie"
    s.glasses = 3;   // "3D Glasses"
    s.face = 4;      // "A Clown Nose"
    s.back = 1;      // "A Backpack": too plain to mention
    app.insert_resource(s);
    app.update();
    using Words = std::vector<std::string>;
    EXPECT_EQ(app.state().look_words, (Words{"propeller hat", "pair of 3D glasses", "clown nose"}));
    app.world().resource_mut<economy::Stats>()->hat = 1;  // "No Hat (Brave)"
    app.world().resource_mut<economy::Stats>()->back = 5;
    app.update();
    EXPECT_EQ(app.state().look_words, (Words{"pair of 3D glasses", "clown nose", "pair of angel wings"}));

    struct Case {
        std::uint8_t hat, glasses, face, back;
        Words words;
    };
    for (const Case& c : {Case{0, 0, 0, 0, {}}, Case{13, 5, 1, 6, {"feathery hat", "pair of star glasses", "moustache",
                                                                   "feathered karnaval back-piece"}},
                          Case{99, 6, 5, 7, {"feathery hat"}}, Case{3, 1, 0, 3, {"pair of sunglasses", "jetpack"}}}) {
        economy::Stats look;
        look.hat = c.hat, look.glasses = c.glasses, look.face = c.face, look.back = c.back;
        EXPECT_EQ(chatter::look_words(look), c.words) << int(c.hat) << " " << int(c.glasses);
    }
}

TEST(ChatterPlugin, EveryHatRowIsSpokenOfAsTheWardrobeShowsIt) {
    // The plain hats go unremarked; every other row has its word, and a stored number past
    // the table is the wardrobe's last row.
    const std::vector<std::pair<std::string_view, std::string_view>> spoken{
        {"Hard Hat (Classic)", ""},
        {"No Hat (Brave)", ""},
        {"A Bucket", "bucket"},
        {"Baseball Cap", ""},
        {"Traffic Cone", "traffic cone"},
        {"Party Hat", "party hat"},
        {"Top Hat (Fancy)", "top hat"},
        {"Chef's Hat", "chef's hat"},
        {"Cowboy Hat", "cowboy hat"},
        {"Viking Helmet", "Viking helmet"},
        {"Propeller Beanie", "propeller hat"},
        {"Gnome Hat", "gnome hat"},
        {"The Crown", "crown"},
        {"Tyrolean Hat (Feather Included)", "feathery hat"},
    };
    ASSERT_EQ(spoken.size(), wardrobe::HATS.size());
    for (int hat = 0; hat <= 255; ++hat) {
        economy::Stats look;
        look.hat = static_cast<std::uint8_t>(hat);
        const auto& [name, word] = spoken[std::min<std::size_t>(hat, spoken.size() - 1)];
        ASSERT_EQ(wardrobe::hat_row(look.hat).name, name) << hat;
        const std::vector<std::string> words = chatter::look_words(look);
        EXPECT_EQ(words, word.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(word)})
            << "hat " << hat << ", " << name;
    }
}
