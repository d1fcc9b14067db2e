#include "audio/sfx.h"

namespace audio {
namespace {

using common::Sfx;

constexpr SfxShape once(std::uint8_t variants, std::uint32_t samples) { return {variants, samples, samples, false}; }
constexpr SfxShape held(std::uint32_t samples) { return {1, samples, samples, true}; }

// In id order.
constexpr std::array<SfxShape, kSfxCount> kShapes{{
    once(3, 24255),          // Crash
    once(3, 57329),          // BigCrash
    once(2, 44100),          // Shatter
    once(2, 114659),         // Explosion
    once(1, 19845),          // Horn
    once(3, 61740),          // Moo
    once(1, 19845),          // Coin
    once(3, 9702),           // Punch
    once(3, 11025),          // Clank
    once(1, 6174),           // Blip
    once(2, 22050),          // Whoosh
    once(1, 24255),          // Boing
    once(2, 48510),          // Splash
    once(2, 52920),          // Crackle
    once(1, 2646),           // Click
    once(1, 52920),          // Success
    once(1, 97020),          // Fanfare
    once(1, 13230),          // Pop
    held(44100),             // Alarm
    once(2, 13230),          // Thud
    {2, 13230, 15435, false},  // Honk: 15435, then 13230
    once(1, 7056),           // SwimLeap
    once(3, 22050),          // Glitch
    once(1, 48510),          // NoticeChime
    held(16036),             // HeliRotor
    once(3, 39690),          // GullCry
    held(57329),             // Siren
    once(1, 119070),         // IceCreamJingle
    once(1, 74970),          // Bell
    once(1, 57329),          // PhoneRing
    once(1, 70560),          // PianoChord
    once(1, 11466),          // Cluck
    once(1, 33075),          // ClownHorn
    once(1, 70560),          // TrainHorn
    once(1, 107603),         // LaCucaracha
    held(42100),             // JetEngine
    held(94020),             // Fountain
    held(423360),            // BuskerGuitar
    held(804384),            // CarouselWaltz
    held(776160),            // PianoTune
    held(682838),            // CongaLoop
    held(2 * 1628307),       // BrassBand
    {10, 25989, 41228, false},  // Babble
}};

constexpr std::array<Sfx, kSfxCount> make_all() {
    std::array<Sfx, kSfxCount> ids{};
    for (std::size_t i = 0; i < kSfxCount; ++i) ids[i] = static_cast<Sfx>(i);
    return ids;
}
constexpr std::array<Sfx, kSfxCount> kAll = make_all();

static_assert(static_cast<std::size_t>(Sfx::Babble) + 1 == kSfxCount);

// In id order, as logs name them.
constexpr std::array<std::string_view, kSfxCount> kNames{{
    "Crash", "BigCrash", "Shatter", "Explosion", "Horn", "Moo", "Coin", "Punch", "Clank", "Blip",
    "Whoosh", "Boing", "Splash", "Crackle", "Click", "Success", "Fanfare", "Pop", "Alarm", "Thud",
    "Honk", "SwimLeap", "Glitch", "NoticeChime", "HeliRotor", "GullCry", "Siren", "IceCreamJingle",
    "Bell", "PhoneRing", "PianoChord", "Cluck", "ClownHorn", "TrainHorn", "LaCucaracha",
    "JetEngine", "Fountain", "BuskerGuitar", "CarouselWaltz", "PianoTune", "CongaLoop", "BrassBand",
    "Babble",
}};

}  // namespace

const SfxShape& sfx_shape(Sfx id) { return kShapes[static_cast<std::size_t>(id)]; }

const std::array<Sfx, kSfxCount>& all_sfx() { return kAll; }

std::string_view sfx_name(Sfx id) {
    const auto i = static_cast<std::size_t>(id);
    return i < kSfxCount ? kNames[i] : std::string_view("?");
}

}  // namespace audio
