#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render.h"
#include "engine/ui.h"
#include "menu/album_page.h"
#include "postcards/postcards.h"
#include "support/menu_tree.h"

namespace {

using menu::AlbumCard;

TEST(MenuAlbumPage, CardStatesFollowTheBitsNotThePictures) {
    struct Case { std::uint32_t postcard, bits; bool picture; AlbumCard card; };
    for (const Case& c : {Case{0, 0, false, AlbumCard::Missing}, Case{0, 1, true, AlbumCard::Collected},
                          Case{0, 1, false, AlbumCard::Unpictured}, Case{5, 1, true, AlbumCard::Missing},
                          Case{16, 1u << 16, false, AlbumCard::Unpictured}, Case{16, 0xFFFFu, true, AlbumCard::Missing}}) {
        EXPECT_EQ(menu::album_card(c.postcard, c.bits, c.picture), c.card) << c.postcard << " of " << c.bits;
    }
}

TEST(MenuAlbumPage, CardsTenToSixteenRepeatTheFirstTilts) {
    const std::vector<float> first{-2.5f, 1.8f, -1.2f, 2.6f, -0.8f, 1.4f, -2.0f, 0.9f, -1.6f, 2.2f};
    for (std::uint32_t i = 0; i < postcards::kPostcardCount; ++i)
        EXPECT_EQ(menu::album_tilt(i), first[i % 10]) << i;
}

struct AlbumPageApp : test::MenuPageApp {
    AlbumPageApp() {
        app.init_resource<eng::Assets<eng::Image>>();
        app.insert_resource(postcards::Album{});
    }
    void picture(std::uint32_t slot) {
        eng::Handle<eng::Image> h =
            app.world().resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::filled(4, 4, {9, 9, 9, 255}));
        app.world().resource_mut<postcards::Album>()->pictures[slot] = h;
    }
    std::size_t count(std::string_view text) {
        const std::vector<std::string> all = texts();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
    }
    std::size_t images() { return app.world().query<const eng::ui::ImageNode&>().count(); }
};

TEST(MenuAlbumPage, AnEmptyAlbumShowsEveryHint) {
    AlbumPageApp t;
    t.show(menu::MenuState::PostcardAlbum);
    EXPECT_TRUE(t.shows("POSTCARD ALBUM"));
    EXPECT_TRUE(t.shows("0/17 collected"));
    EXPECT_EQ(t.count("?"), 17u);
    EXPECT_EQ(t.count("!"), 0u);
    for (const postcards::Postcard& p : postcards::POSTCARDS) {
        EXPECT_TRUE(t.shows(p.title)) << p.title;
        EXPECT_TRUE(t.shows(p.hint)) << p.hint;
    }
    EXPECT_EQ(t.images(), 0u);
    const std::vector<menu::MenuAction> actions = t.tree.actions(t.panel());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, menu::MenuAction::Kind::Back);
}

TEST(MenuAlbumPage, CollectedCardsShowTheirPictureOrAMark) {
    AlbumPageApp t;
    t.app.world().resource_mut<economy::Stats>()->postcards = (1u << 0) | (1u << 2) | (1u << 31);
    t.picture(0);
    t.picture(5);  // pictured by another world, not collected in this one
    t.show(menu::MenuState::PostcardAlbum);
    EXPECT_TRUE(t.shows("3/17 collected")) << "every set bit counts";
    EXPECT_EQ(t.images(), 1u);
    EXPECT_EQ(t.count("!"), 1u);
    EXPECT_EQ(t.count("?"), 15u);
}

}  // namespace
