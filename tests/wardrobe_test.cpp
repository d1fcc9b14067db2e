// The wardrobe: the catalogue's unlock rules and texts, the player's look with and without a
// uniform, the body rebuilt in place, the beanie, and the requests that buy and choose.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <set>
#include <string>

#include "menu_state/menu_state.h"
#include "support/wardrobe_world.h"

namespace {

using eng::Entity;
using wardrobe::RequestKind;
using wardrobe::request;

// A uniform stored for one test and cleared whatever happens.
struct UniformOn {
    explicit UniformOn(wardrobe::Uniform u) { wardrobe::store_player_look(u); }
    ~UniformOn() { wardrobe::store_player_look(std::nullopt); }
};

std::size_t stamps_of(test::WardrobeWorld& app) { return app.collected<juice::Stamp>().size(); }

}  // namespace

// ---------------------------------------------------------------- the catalogue

TEST(WardrobeCatalogue, UnlockTextsSayHowToGetEachItem) {
    struct Case {
        wardrobe::Unlock unlock;
        std::string text;
    };
    for (const Case& c : {Case{wardrobe::HATS[0].unlock, "free"}, Case{wardrobe::HATS[9].unlock, "$1,800"},
                          Case{wardrobe::HATS[10].unlock, "5 trophies"}, Case{wardrobe::HATS[11].unlock, "find 10 gnomes"},
                          Case{wardrobe::HATS[12].unlock, "rank: Industrialist"},
                          Case{wardrobe::GLASSES[3].unlock, "rank: Small Business Owner"},
                          Case{wardrobe::PAINTS[11].unlock, "find 5 Known Issues"},
                          Case{wardrobe::BACK_ITEMS[5].unlock, "dance in the Gran Marcha"},
                          Case{wardrobe::PAINTS[9].unlock, "$5,000"},
                          Case{wardrobe::rank(20), "rank: " + economy::rank_title(14)}})
        EXPECT_EQ(wardrobe::unlock_text(c.unlock), c.text);
}

TEST(WardrobeCatalogue, BoughtItemsStayAndEarnedOnesFollowTheirCondition) {
    economy::Stats rich;
    rich.money = 1'000'000;
    const wardrobe::PaintRow& chrome = wardrobe::PAINTS[8];
    EXPECT_FALSE(wardrobe::is_available(chrome.unlock, 8, 0, rich)) << "money alone buys nothing";
    EXPECT_TRUE(wardrobe::is_available(chrome.unlock, 8, 1u << 8, economy::Stats{})) << "bought, then broke";

    const wardrobe::Item& wings = wardrobe::BACK_ITEMS[4];
    economy::Stats s;
    s.gnomes = (1ull << 19) - 1;  // 19 gnomes
    EXPECT_FALSE(wardrobe::is_available(wings.unlock, 4, 0, s));
    s.gnomes |= 1ull << 63;
    EXPECT_TRUE(wardrobe::is_available(wings.unlock, 4, 0, s));
    s.gnomes &= ~1ull;
    EXPECT_FALSE(wardrobe::is_available(wings.unlock, 4, 0, s)) << "a gnome lost is a pair of wings lost";

    // Each condition reads its own counter: trophies over all 256, Known Issues, the parade.
    economy::Stats earned;
    earned.trophies = {static_cast<unsigned __int128>(0b11) << 100, static_cast<unsigned __int128>(0b111) << 120};
    EXPECT_TRUE(wardrobe::is_available(wardrobe::HATS[10].unlock, 10, 0, earned)) << "5 trophies";
    EXPECT_FALSE(wardrobe::is_available(wardrobe::GLASSES[4].unlock, 4, 0, earned)) << "8 trophies";
    earned.features[0] = 0b11111;
    EXPECT_TRUE(wardrobe::is_available(wardrobe::PAINTS[11].unlock, 11, 0, earned));
    EXPECT_FALSE(wardrobe::is_available(wardrobe::BACK_ITEMS[5].unlock, 5, 0, earned));
    earned.carnaval = 1;
    EXPECT_TRUE(wardrobe::is_available(wardrobe::BACK_ITEMS[5].unlock, 5, 0, earned));
    EXPECT_EQ(wardrobe::hat_row(200).name, "Tyrolean Hat (Feather Included)");
}

// ---------------------------------------------------------------- the look

TEST(WardrobeLook, HatRowsGiveStyleAndColourAndAUniformHidesTheCape) {
    struct Case {
        std::uint8_t hat, style, colour;
    };
    for (const Case& c : {Case{1, characters::hat::kNone, 0}, Case{13, characters::hat::kTyroleanHat, 5},
                          Case{99, characters::hat::kTyroleanHat, 5}, Case{0, characters::hat::kHardHat, 0}}) {
        economy::Stats s;
        s.hat = c.hat;
        const characters::Look look = wardrobe::player_look(s);
        EXPECT_EQ(look.hat, c.style) << "hat " << int(c.hat);
        EXPECT_EQ(look.hat_colour, c.colour) << "hat " << int(c.hat);
    }
    economy::Stats s;
    s.back = 2;
    s.skin = 6;
    s.glasses = 4;
    {
        const UniformOn on(wardrobe::Uniform{.shirt = 9, .trousers = 7, .hat_colour = 1, .hat = 1, .vest = false});
        const characters::Look look = wardrobe::player_look(s);
        EXPECT_EQ(look.back_piece, 0);
        EXPECT_EQ(look.shirt, 9u);
        EXPECT_EQ(look.hat, 1);
        EXPECT_FALSE(look.vest);
        EXPECT_EQ(look.skin, 6u) << "the wearer's own skin and glasses stay";
        EXPECT_EQ(look.glasses, 4);
    }
    EXPECT_EQ(wardrobe::player_look(s).back_piece, 2) << "the cape is back once off duty";
}

TEST(WardrobeLook, TheFirstFrameOfPlayDressesTheBodyInTheSavedLookInPlace) {
    economy::Stats saved;
    saved.hat = 9;
    saved.shirt = 11;
    test::WardrobeWorld app(saved);
    const Entity old = app.spawn_player({3.0f, 2.0f, -4.0f}, 1.25f);
    ASSERT_EQ(app.hats_on(old).size(), 1u) << "spawned in the default hard hat";
    app.update();

    const Entity body = *app.state().body;
    EXPECT_NE(body, old);
    EXPECT_FALSE(app.world().alive(old));
    EXPECT_EQ(std::get<camera::OnFoot>(app.rig().mode).target, body) << "the camera follows the new body";
    EXPECT_EQ(app.world().get<eng::Transform>(body)->translation, glm::vec3(3.0f, 2.0f, -4.0f));
    EXPECT_EQ(app.world().get<characters::Character>(body)->yaw, 1.25f);
    EXPECT_EQ(app.world().get<eng::Name>(body)->text, "Player");
    EXPECT_NE(app.world().get<player::Player>(body), nullptr);
    EXPECT_EQ(app.assets().player_look, wardrobe::player_look(saved));
    const auto hats = app.hats_on(body);
    ASSERT_EQ(hats.size(), 1u) << "one helmet, not one from the sync and one from the rebuild";
    EXPECT_EQ(hats[0].mesh, app.assets().hat_meshes.at(characters::hat::kVikingHelmet));

    // Never again: a later look change waits for a request.
    app.stats().shirt = 2;
    app.update();
    EXPECT_EQ(*app.state().body, body);
}

TEST(WardrobeLook, ADirtyLookWhileDrivingOnlyClearsTheFlag) {
    test::WardrobeWorld app;
    app.update();
    app.world().resource_mut<wardrobe::LookDirty>()->dirty = true;
    app.update();
    EXPECT_FALSE(app.world().resource<wardrobe::LookDirty>()->dirty);
    EXPECT_FALSE(app.state().body);
}

TEST(WardrobeLook, TheBeanieSpinsNineRadiansASecondOfGameTime) {
    for (const std::uint8_t hat : {std::uint8_t{10}, std::uint8_t{3}}) {
        economy::Stats s;
        s.hat = hat;
        s.owned_hats = ~0u;
        s.trophies[0] = 0xff;
        test::WardrobeWorld app(s);
        app.spawn_player();
        app.update();  // dressed in the saved hat
        const Entity body = *app.state().body;
        const glm::quat before = app.hats_on(body).at(0).at.rotation;
        app.frames(10);
        const glm::quat after = app.hats_on(body).at(0).at.rotation;
        const float turned = 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(before, after))));
        const float expect = hat == 10 ? 9.0f * 10.0f * 0.016f : 0.0f;
        EXPECT_NEAR(turned, expect, 1e-3f) << "hat " << int(hat);
        if (hat != 10) continue;
        app.world().resource_mut<eng::VirtualTime>()->paused = true;
        app.frames(5);
        EXPECT_NEAR(glm::dot(app.hats_on(body).at(0).at.rotation, after), 1.0f, 1e-6f) << "paused, it stops";
    }
}

// ---------------------------------------------------------------- requests

TEST(WardrobeRequests, BuyingChargesOnceAndWearsIt) {
    for (const std::int64_t money : {1'000, 2'000}) {
        economy::Stats s;
        s.money = money;
        test::WardrobeWorld app(s);
        app.frames(2);
        app.collected<juice::Stamp>().clear();
        app.collected<common::PlaySfx>().clear();
        app.send(request(RequestKind::BuyHat, 9));
        app.update();
        if (money == 1'000) {
            EXPECT_EQ(app.stats().money, 1'000);
            EXPECT_EQ(app.stats().hat, 0);
            EXPECT_EQ(app.stats().owned_hats, 0u);
            EXPECT_EQ(stamps_of(app), 0u);
            continue;
        }
        EXPECT_EQ(app.stats().money, 200);
        EXPECT_EQ(app.stats().owned_hats, 1u << 9);
        EXPECT_EQ(app.stats().hat, 9);
        ASSERT_EQ(stamps_of(app), 1u);
        EXPECT_EQ(app.collected<juice::Stamp>()[0].text, "NEW: Viking Helmet");
        EXPECT_EQ(app.collected<juice::Stamp>()[0].color, glm::vec4(1.0f, 0.42f, 0.7f, 1.0f));
        ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
        EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Success);

        // Bought again after wearing another: put on, not charged, no fanfare.
        app.send(request(RequestKind::ChooseHat, 0));
        app.send(request(RequestKind::BuyHat, 9));
        app.update();
        EXPECT_EQ(app.stats().money, 200);
        EXPECT_EQ(app.stats().hat, 9);
        EXPECT_EQ(stamps_of(app), 1u);
        EXPECT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    }
}

TEST(WardrobeRequests, RowsNotForSaleAndValuesPastTheTablesAreRefusedSilently) {
    economy::Stats s;
    s.money = 1'000'000;
    s.rank = 5;
    test::WardrobeWorld app(s);
    app.frames(2);
    const economy::Stats before = app.stats();
    for (const wardrobe::WardrobeRequest r :
         {request(RequestKind::BuyGlasses, 3), request(RequestKind::BuyBack, 4), request(RequestKind::BuyHat, 10),
          request(RequestKind::BuyUnderglow, 0), request(RequestKind::BuyUnderglow, 5), request(RequestKind::BuyHorn, 0),
          request(RequestKind::ChooseHat, 12), request(RequestKind::ChooseHat, 14), request(RequestKind::BuyHat, 200),
          request(RequestKind::ChoosePaint, 13), request(RequestKind::BuyPaint, 13),
          request(RequestKind::ChooseGlasses, 6), request(RequestKind::ChooseBack, 7),
          request(RequestKind::ChooseUnderglow, 6), request(RequestKind::ChooseHorn, 5), request(RequestKind::BuyHorn, 9),
          wardrobe::WardrobeRequest{20, 1}, wardrobe::WardrobeRequest{255, 0}})
        app.send(r);
    app.update();
    const economy::Stats& after = app.stats();
    EXPECT_EQ(after.money, before.money);
    EXPECT_EQ(std::tie(after.hat, after.paint, after.glasses, after.back, after.underglow, after.horn),
              std::tie(before.hat, before.paint, before.glasses, before.back, before.underglow, before.horn));
    EXPECT_EQ(after.owned_hats | after.owned_paints | after.owned_glasses | after.owned_back | after.owned_underglows |
                  after.owned_horns,
              0u);
    EXPECT_EQ(stamps_of(app), 0u);
    EXPECT_TRUE(app.collected<common::PlaySfx>().empty());
    EXPECT_FALSE(app.world().resource<wardrobe::LookDirty>()->dirty);
}

TEST(WardrobeRequests, ChoosingNeedsTheUnlockAndWornTogglesTakeOff) {
    economy::Stats s;
    s.rank = 5;
    test::WardrobeWorld app(s);
    app.frames(2);
    app.send(request(RequestKind::ChooseHat, 12));
    app.update();
    EXPECT_EQ(app.stats().hat, 0) << "The Crown wants rank 6";
    app.stats().rank = 6;
    app.send(request(RequestKind::ChooseHat, 12));
    app.update();
    EXPECT_EQ(app.stats().hat, 12);
    EXPECT_EQ(app.stats().owned_hats, 0u);
    EXPECT_EQ(app.stats().money, 250);

    struct Case {
        std::uint8_t worn, value, expect;
    };
    // Glasses 4 is the monocle (rank 5, available); glasses 2 is bought here.
    for (const Case& c : {Case{2, 2, 0}, Case{2, 0, 0}, Case{0, 0, 0}, Case{0, 4, 4}, Case{4, 2, 2}, Case{0, 1, 0}}) {
        app.stats().owned_glasses = 1u << 1;
        app.stats().glasses = c.worn;
        app.send(request(RequestKind::ChooseGlasses, c.value));
        app.update();
        EXPECT_EQ(app.stats().glasses, c.expect) << "worn " << int(c.worn) << ", asked " << int(c.value);
    }
    app.send(request(RequestKind::ChooseFace, 3));
    app.update();
    EXPECT_EQ(app.stats().face, 3);
    app.send(request(RequestKind::ChooseFace, 3));
    app.update();
    EXPECT_EQ(app.stats().face, 0);
    app.send(request(RequestKind::ToggleVest));
    app.update();
    EXPECT_EQ(app.stats().hi_vis, 0);
}

TEST(WardrobeRequests, HornPreviewsPlayTheRowOrTheStandardHorn) {
    test::WardrobeWorld app;
    app.frames(2);
    for (const std::uint8_t v : {1, 3, 7}) app.send(request(RequestKind::PreviewHorn, v));
    app.update();
    const auto& sounds = app.collected<common::PlaySfx>();
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].sound, common::Sfx::ClownHorn);
    EXPECT_EQ(sounds[1].sound, common::Sfx::Moo);
    EXPECT_EQ(sounds[2].sound, common::Sfx::Horn);
    EXPECT_EQ(sounds[2].volume, 0.8f);
    EXPECT_EQ(app.stats().horn, 0) << "a preview fits nothing";
}

TEST(WardrobeRequests, ANewGamesRandomOutfitsOnlyWearWhatIsFree) {
    test::WardrobeWorld app;
    app.frames(2);
    std::set<std::uint8_t> shirts;
    for (int i = 0; i < 40; ++i) {
        app.send(request(i % 2 ? RequestKind::RandomOutfit : RequestKind::QuickChange));
        app.update();
        const economy::Stats& s = app.stats();
        EXPECT_TRUE(s.hat == 0 || s.hat == 1) << int(s.hat);
        EXPECT_EQ(s.glasses, 0);
        EXPECT_EQ(s.back, 0);
        EXPECT_LT(s.shirt, 14);
        EXPECT_LE(s.face, 4);
        shirts.insert(s.shirt);
        EXPECT_EQ(s.money, 250);
    }
    EXPECT_GT(shirts.size(), 3u) << "outfits differ";
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 40u);
    EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Boing);
    // The quick change keeps the skin and the face.
    app.stats().skin = 5;
    app.stats().face = 2;
    for (int i = 0; i < 10; ++i) {
        app.send(request(RequestKind::QuickChange));
        app.update();
        EXPECT_EQ(app.stats().skin, 5);
        EXPECT_EQ(app.stats().face, 2);
    }
}

TEST(WardrobeRequests, TheHatIsSwappedOnceForABatchAndOtherChangesRebuild) {
    economy::Stats s;
    s.owned_hats = 1u << 3;
    test::WardrobeWorld app(s);
    app.spawn_player();
    app.update();  // the start-up sync's rebuild
    const Entity body = *app.state().body;
    app.send(request(RequestKind::ChooseHat, 3));
    app.send(request(RequestKind::ChooseHat, 1));
    app.update();
    EXPECT_EQ(*app.state().body, body) << "a hat alone swaps in place";
    EXPECT_TRUE(app.hats_on(body).empty());
    EXPECT_EQ(app.assets().player_look.hat, characters::hat::kNone);

    app.send(request(RequestKind::ChooseHat, 3));
    app.update();
    const auto cap = app.hats_on(body);
    ASSERT_EQ(cap.size(), 1u);
    EXPECT_EQ(cap[0].mesh, app.assets().hat_meshes.at(characters::hat::kBaseballCap));
    EXPECT_EQ(cap[0].material, app.assets().hat_materials[1]);
    EXPECT_EQ(cap[0].at.translation, glm::vec3(0.0f, characters::hat_height(characters::hat::kBaseballCap), 0.0f));

    app.send(request(RequestKind::SetShirt, 200));
    app.update();
    EXPECT_NE(*app.state().body, body) << "a shirt rebuilds the body";
    EXPECT_EQ(app.stats().shirt, 200) << "stored as sent; the palette wraps it";
    EXPECT_EQ(app.hats_on(*app.state().body).size(), 1u);
}

TEST(WardrobeRequests, AUniformsHatWaitsForTheNextRebuild) {
    const UniformOn on(wardrobe::Uniform{.shirt = 1, .hat = characters::hat::kChefsHat, .vest = true});
    economy::Stats s;
    s.owned_hats = 1u << 3;
    test::WardrobeWorld app(s);
    app.spawn_player();
    app.update();
    const Entity body = *app.state().body;
    ASSERT_EQ(app.hats_on(body).size(), 1u);
    EXPECT_EQ(app.hats_on(body)[0].mesh, app.assets().hat_meshes.at(characters::hat::kChefsHat)) << "rebuilt on duty";
    app.send(request(RequestKind::ChooseHat, 3));
    app.update();
    ASSERT_EQ(app.hats_on(body).size(), 1u);
    EXPECT_EQ(app.hats_on(body)[0].mesh, app.assets().hat_meshes.at(characters::hat::kBaseballCap))
        << "the request seats the wardrobe's hat over the uniform's";
    EXPECT_EQ(app.assets().player_look.hat, characters::hat::kChefsHat);
    app.send(request(RequestKind::ToggleVest));
    app.frames(2);
    EXPECT_EQ(app.hats_on(*app.state().body)[0].mesh, app.assets().hat_meshes.at(characters::hat::kChefsHat));
}

TEST(WardrobeRequests, ARequestAsksTheMenuToShowItsOutcome) {
    economy::Stats s;
    s.money = 100;
    test::WardrobeWorld app(s);
    app.insert_resource(menu::MenuState{});
    app.frames(2);
    app.world().resource_mut<menu::MenuState>()->rebuild = false;
    app.update();
    EXPECT_FALSE(app.world().resource<menu::MenuState>()->rebuild) << "no request, no rebuild";
    // Even a refused purchase: the page shows the state after the press.
    app.send(request(RequestKind::BuyHat, 9));
    app.update();
    EXPECT_TRUE(app.world().resource<menu::MenuState>()->rebuild);
    EXPECT_EQ(app.stats().money, 100);
}
