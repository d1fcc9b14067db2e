// The layout's kinds as read back from outside codes: every named code comes back as
// itself, anything else is refused.
#include "worldgen/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

using namespace worldgen;

namespace {

// Every code 0..255 through kind_from; the accepted ones must be exactly `named`.
template <typename K>
void expect_accepts_only(const std::vector<K>& named, const char* what) {
    for (int code = 0; code <= 255; ++code) {
        const std::optional<K> k = eng::kind_from<K>(code);
        const bool is_named = std::find(named.begin(), named.end(), static_cast<K>(code)) != named.end();
        EXPECT_EQ(k.has_value(), is_named) << what << " " << code;
        if (k) {
            EXPECT_EQ(eng::code_of(*k), code) << what;
        }
    }
}

}  // namespace

TEST(WorldgenKinds, OutsideCodesBecomeKindsOnlyWhenNamed) {
    struct Case {
        int code;
        std::optional<GroundKind> ground;
        std::optional<BuildingKind> building;
        std::optional<TownKind> town;
        std::optional<IsletKind> islet;
        std::optional<PlaceKind> place;
    };
    const std::optional<GroundKind> no_ground;
    const std::optional<BuildingKind> no_building;
    const std::optional<TownKind> no_town_kind;
    const std::optional<IsletKind> no_islet;
    const std::optional<PlaceKind> no_place;
    for (const Case& c : {
             Case{0, GroundKind::Grass, BuildingKind::Tower, TownKind::Capital, IsletKind::Speedway, PlaceKind::Quarry},
             Case{2, GroundKind::Rock, BuildingKind::Apartment, TownKind::Village, IsletKind::Chilly,
                  PlaceKind::StuntRamp},
             Case{3, GroundKind::Snow, BuildingKind::House, TownKind::Factory, no_islet, PlaceKind::CowField},
             Case{4, GroundKind::Road, BuildingKind::Shop, no_town_kind, no_islet, no_place},  // the places' gap
             Case{7, GroundKind::Field, BuildingKind::Factory, no_town_kind, no_islet, PlaceKind::Islet},
             Case{8, GroundKind::Runway, BuildingKind::Warehouse, no_town_kind, no_islet, no_place},
             Case{9, no_ground, BuildingKind::Barn, no_town_kind, no_islet, no_place},
             Case{11, no_ground, BuildingKind::Hangar, no_town_kind, no_islet, no_place},
             Case{12, no_ground, no_building, no_town_kind, no_islet, no_place},
             Case{255, no_ground, no_building, no_town_kind, no_islet, no_place},
             // Wider integers: out of a byte's range is refused, not wrapped.
             Case{256, no_ground, no_building, no_town_kind, no_islet, no_place},
             Case{-1, no_ground, no_building, no_town_kind, no_islet, no_place},
         }) {
        EXPECT_EQ(eng::kind_from<GroundKind>(c.code), c.ground) << c.code;
        EXPECT_EQ(eng::kind_from<BuildingKind>(c.code), c.building) << c.code;
        EXPECT_EQ(eng::kind_from<TownKind>(c.code), c.town) << c.code;
        EXPECT_EQ(eng::kind_from<IsletKind>(c.code), c.islet) << c.code;
        EXPECT_EQ(eng::kind_from<PlaceKind>(c.code), c.place) << c.code;
    }
}

TEST(WorldgenKinds, EachKindAcceptsItsNamedCodesAndNoOthers) {
    using G = GroundKind;
    expect_accepts_only<G>({G::Grass, G::Sand, G::Rock, G::Snow, G::Road, G::TownPaint, G::Dirt, G::Field, G::Runway},
                           "ground");
    using B = BuildingKind;
    expect_accepts_only<B>({B::Tower, B::Office, B::Apartment, B::House, B::Shop, B::Supermarket, B::GasStation,
                            B::Factory, B::Warehouse, B::Barn, B::TownHall, B::Hangar},
                           "building");
    expect_accepts_only<TownKind>({TownKind::Capital, TownKind::Town, TownKind::Village, TownKind::Factory}, "town");
    expect_accepts_only<IsletKind>({IsletKind::Speedway, IsletKind::Dunes, IsletKind::Chilly}, "islet");
    using P = PlaceKind;
    expect_accepts_only<P>({P::Quarry, P::Rock, P::StuntRamp, P::CowField, P::HighestPoint, P::Airport, P::Islet},
                           "place");
    expect_accepts_only<GroundStyle>({GroundStyle::Grass, GroundStyle::Dirt, GroundStyle::Snow}, "style");
}
