#pragma once
// The postcard album: the seventeen postcards pinned, slightly tilted, on a board like a
// fridge door; collected ones show the player's photo, missing ones what to photograph.
#include <cstdint>

#include "engine/app.h"
#include "menu/rebuild.h"

namespace menu {

enum class AlbumCard : std::uint8_t {
    Missing,    // faint, "?" and the hint
    Collected,  // on paper with its picture
    Unpictured  // collected, no picture in the album: "!"
};

AlbumCard album_card(std::uint32_t postcard, std::uint32_t collected, bool has_picture);
// The tilt of card `postcard` in degrees.
float album_tilt(std::uint32_t postcard);

void build_postcard_album_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
