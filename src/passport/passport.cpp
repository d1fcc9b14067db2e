#include "passport/passport.h"

#include <bit>
#include <fmt/format.h>

#include "common/common.h"
#include "feedback/feedback.h"

namespace passport {
namespace {

constexpr float kCheckSecs = 0.5f;
constexpr std::int64_t kFullCardPay = 2000;
constexpr glm::vec4 kStampColour{0.7f, 0.48f, 1.0f, 1.0f};

void stamp_passport(eng::Res<eng::Time> time, eng::ResMut<economy::Stats> stats_res,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                    eng::Local<float> timer) {
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = kCheckSecs;
    economy::Stats& stats = *stats_res;
    const std::uint32_t now = stamps_earned(stats);
    const std::uint32_t card = stats.passport;
    // A card never looked at takes over what was done before it existed, without a word.
    if (!(card & kInitialised)) {
        stats.passport = now | kInitialised;
        return;
    }
    const std::uint32_t fresh = now & ~card;
    if (!fresh) return;
    stats.passport = card | now;
    const int held = std::popcount(now);
    for (std::size_t i = 0; i < kStampCount; ++i) {
        if (!((fresh >> i) & 1u)) continue;
        stamps.write(feedback::Stamp{fmt::format("PASSPORT: {}  ({}/{})", kStamps[i].name, held, kStampCount),
                                     kStampColour});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.8f, common::Sfx::Blip});
    }
    if (held == int(kStampCount)) {
        notices.write(common::Notify{"YOUR ISLAND PASSPORT IS FULL. YOU'VE DONE EVERYTHING. (YOU HAVEN'T.)", 0});
        earnings.write(economy::Earn{"A FULL PASSPORT", std::nullopt, kFullCardPay, false});
    } else {
        notices.write(common::Notify{
            fmt::format("A new stamp in your Island Passport ({} of {}). The Journal (J) has the card.", held,
                        kStampCount),
            2});
    }
}

}  // namespace

const std::array<PassportStampDef, kStampCount> kStamps{{
    {"HELICOPTER", "the helipad by the runway", [](const economy::Stats& s) -> std::uint64_t { return s.heli_flights; }},
    {"ARCADE", "the big towns", [](const economy::Stats& s) -> std::uint64_t { return s.arcade_plays; }},
    {"MINI GOLF", "the edge of town", [](const economy::Stats& s) -> std::uint64_t { return s.golf_rounds; }},
    {"ZERORIVAZI", "press P", [](const economy::Stats& s) -> std::uint64_t { return s.dg_posts; }},
    {"TREASURE", "a bottle on a beach", [](const economy::Stats& s) -> std::uint64_t { return s.chests; }},
    {"STORM", "wait for the weather", [](const economy::Stats& s) -> std::uint64_t { return s.storms; }},
    {"POT OF GOLD", "the end of a rainbow", [](const economy::Stats& s) -> std::uint64_t { return s.pots_of_gold; }},
    {"HIDE AND SEEK", "the park in the City", [](const economy::Stats& s) -> std::uint64_t { return s.hide_wins; }},
    {"PARAGLIDER", "Mount Unnecessary", [](const economy::Stats& s) -> std::uint64_t { return s.glides; }},
    {"KITE", "the stall by the park", [](const economy::Stats& s) -> std::uint64_t { return s.kite_flights; }},
    {"THE ZOREREDUDA", "by the Wheel of Mild Fun",
     [](const economy::Stats& s) -> std::uint64_t { return s.coaster_rides; }},
    {"COW BOWLING", "the Cow Field", [](const economy::Stats& s) -> std::uint64_t { return s.bowling; }},
    {"CAR SOCCER", "the far end of the runway", [](const economy::Stats& s) -> std::uint64_t { return s.soccer; }},
    {"CANNON", "the big cannon",
     [](const economy::Stats& s) -> std::uint64_t { return s.personal_records.cannon_shots; }},
    {"FISHING", "any water's edge, G", [](const economy::Stats& s) -> std::uint64_t { return s.fishcaught; }},
    {"A RACE WON", "the race gates", [](const economy::Stats& s) -> std::uint64_t { return s.streetraces; }},
}};

std::uint16_t stamps_earned(const economy::Stats& stats) {
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < kStampCount; ++i)
        if (kStamps[i].value(stats) != 0) mask |= std::uint16_t(1u << i);
    return mask;
}

void PassportPlugin::build(eng::App& app) const {
    app.add_message<feedback::Stamp>().add_message<economy::Earn>();
    app.add_systems(eng::Update, eng::systems<stamp_passport>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace passport
