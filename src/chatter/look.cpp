// What people call the player's clothes: the spoken name of each worn item, matched by the
// wardrobe's own name for it, so a renamed row goes quiet rather than saying the wrong thing.
#include <algorithm>
#include <array>
#include <utility>

#include "chatter/chatter.h"
#include "wardrobe/wardrobe.h"

namespace chatter {
namespace {

using Spoken = std::pair<std::string_view, std::string_view>;

// Plain things (the hard hat, the cap, the backpack) are not worth a remark.
constexpr std::array<Spoken, 25> kSpokenNames{{
    {"A Bucket", "bucket"},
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
    {"Sunglasses (Cool)", "pair of sunglasses"},
    {"Nerd Glasses", "pair of glasses"},
    {"3D Glasses", "pair of 3D glasses"},
    {"A Monocle", "monocle"},
    {"Star Glasses", "pair of star glasses"},
    {"A Moustache", "moustache"},
    {"A Big Beard", "big beard"},
    {"A Handlebar Moustache", "handlebar moustache"},
    {"A Clown Nose", "clown nose"},
    {"A Superhero Cape", "superhero cape"},
    {"A Jetpack (Decorative)", "jetpack"},
    {"A Guitar", "guitar"},
    {"Angel Wings", "pair of angel wings"},
    {"Karnaval Feathers", "feathered karnaval back-piece"},
}};

struct SpokenLook {
    std::array<std::string_view, 4> words;
    std::size_t count = 0;
    void add(std::string_view name) {
        const auto found =
            std::find_if(kSpokenNames.begin(), kSpokenNames.end(), [&](const Spoken& s) { return s.first == name; });
        if (found != kSpokenNames.end()) words[count++] = found->second;
    }
};

SpokenLook spoken_look(const economy::Stats& stats) {
    SpokenLook look;
    // Named as the wardrobe shows it: a stored hat past the table is its last row.
    look.add(wardrobe::hat_row(stats.hat).name);
    if (stats.glasses >= 1 && stats.glasses <= wardrobe::GLASSES.size())
        look.add(wardrobe::GLASSES[stats.glasses - 1].name);
    if (stats.face >= 1 && stats.face <= wardrobe::FACE_PIECES.size()) look.add(wardrobe::FACE_PIECES[stats.face - 1]);
    if (stats.back >= 1 && stats.back <= wardrobe::BACK_ITEMS.size())
        look.add(wardrobe::BACK_ITEMS[stats.back - 1].name);
    return look;
}

}  // namespace

std::vector<std::string> look_words(const economy::Stats& stats) {
    std::vector<std::string> words;
    refresh_look_words(stats, words);
    return words;
}

void refresh_look_words(const economy::Stats& stats, std::vector<std::string>& words) {
    const SpokenLook look = spoken_look(stats);
    // The stats change with every dollar; the look seldom.
    if (std::equal(words.begin(), words.end(), look.words.begin(), look.words.begin() + look.count)) return;
    words.assign(look.words.begin(), look.words.begin() + look.count);
}

}  // namespace chatter
