// The ten regulars and what talking to them does.
#include <algorithm>
#include <bit>
#include <iterator>

#include <fmt/format.h>

#include "chatter/chatter.h"
#include "engine/numeric.h"
#include "engine/unicode.h"
#include "friends/friends.h"

namespace friends {

#define COUNTER(name) [](const economy::Stats& s) -> std::uint32_t { return s.name; }

const std::array<FriendDef, kFriendCount> kFriends{{
    {"Gary the Jogger", false, 0, 2, COUNTER(explored),
     {"CAN'T STOP. JOGGING.", "MILE FOUR! OR FORTY!", "BEST FRIEND! RUN WITH ME! NO? FAIR."},
     "EXPLORE A BIT MORE OF THE ISLAND FOR ME. MY KNEES CAN'T.", "YOU SAW MORE ISLAND! TELL ME EVERYTHING. WHILE I JOG.",
     "Here. My lucky sweatband money.", "You're my running buddy now. You don't have to run.", 1},
    {"Mayor Pam", false, 0, 3, COUNTER(tasks),
     {"VOTE PAM. PAM IS DORVEL.", "MY FAVOURITE CITIZEN!", "THE KEY TO THE CITY! IT OPENS NOTHING. IT'S YOURS."},
     "THE TOWN NEEDS DOERS. DO THREE USEFUL THINGS (TASKS).", "THREE USEFUL THINGS! A RECORD FOR THIS ISLAND.",
     "A civic grant. Spend it civically.", "I'm naming a pothole after you.", 2},
    {"Doctor Dave", false, 0, 1, COUNTER(jobmedic),
     {"SAY AAAH. NO? RUDE.", "MY FAVOURITE PATIENT. YOU'RE NOT A PATIENT? STILL.",
      "BEST FRIEND. I'LL SEE YOU AT THE HOSPITAL. PROFESSIONALLY."},
     "WE'RE SHORT-STAFFED. ANSWER A PARAMEDIC CALL-OUT?", "YOU SAVED A LIFE! OR AT LEAST A LEG!",
     "Hazard pay. The hazard was you.", "Free check-ups for life. (There are no check-ups.)", 3},
    {"Chef Luigi", true, 0, 5, [](const economy::Stats& s) -> std::uint32_t { return s.resources[0]; },
     {"TOO MUCH SALT! NO SUCH THING!", "AH, MY TASTER! TASTE THIS! (IT'S WOOD.)",
      "BEST FRIEND! YOUR TABLE IS ALWAYS READY. THERE ARE NO TABLES."},
     "THE PIZZA OVEN IS HUNGRY. BRING ME 5 WOOD.", "PERFETTO! THE OVEN THANKS YOU. THE OVEN IS ON FIRE.",
     "The tips jar. Don't tell the waiters.", "I named a pizza after you. It has cow on it.", 7},
    {"Old MacDorvel", false, 0, 3, COUNTER(cows),
     {"THE COWS ARE WATCHING YOU.", "YOU'RE ALRIGHT. THE COWS SAY SO.",
      "BEST FRIEND. THE COWS HAVE ACCEPTED YOU. THIS IS RARE."},
     "MY COWS WANT TO FLY. LAUNCH THREE OF THEM. GENTLY.", "THEY FLEW! THEY'RE SO HAPPY! THEY'RE IN A TREE.",
     "Milk money. Literally.", "Brenda the cow wants you at her birthday. She's 4.", 10},
    {"Rita Revs", false, 0, 1, COUNTER(flips),
     {"YOU DRIVE LIKE MY NAN. MY NAN IS FAST.", "NICE DRIFTING. WAS THAT DRIFTING?",
      "BEST FRIEND! RACE YOU! YOU'LL LOSE! LOVE YOU!"},
     "LAND A FLIP. IN A CAR. ON PURPOSE. OR NOT.", "A FLIP! LEGEND. ABSOLUTE LEGEND. I'M TELLING EVERYONE.",
     "Petrol money. Drive fast.", "You get my racing gloves. (They're oven gloves.)", 1},
    {"Professor Pebble", false, 0, 1, COUNTER(secretsfound),
     {"FASCINATING. NO, NOT YOU.", "AH, MY RESEARCH ASSISTANT!", "BEST FRIEND AND CO-AUTHOR. OF WHAT? YOU'LL SEE."},
     "THE ISLAND HAS SECRETS. FIND ME ONE. FOR SCIENCE.", "A SECRET! I'LL WRITE A PAPER. NOBODY WILL READ IT.",
     "A research grant. I misappropriated it for you.", "The Pebble-You Theory of Everything. It's mostly about cows.",
     2},
    {"Grandma Gnomeworth", false, 0, 1,
     [](const economy::Stats& s) -> std::uint32_t { return static_cast<std::uint32_t>(std::popcount(s.gnomes)); },
     {"HAVE YOU SEEN MY GNOMES? THEY WANDER.", "SUCH A GOOD CHILD. HAVE A BISCUIT. IT'S A PEBBLE.",
      "MY FAVOURITE! YOU'RE IN THE WILL. THE WILL IS GNOMES."},
     "ONE OF MY GNOMES WANDERED OFF. FIND A DORVEL GNOME, DEAR.", "YOU FOUND ONE! HE LOOKS WELL. HE'S A STATUE.",
     "Birthday money. It's not your birthday. Take it anyway.", "You get the family gnome recipe. (It's clay.)", 12},
    {"Officer Dibble", false, 0, 1, COUNTER(jobcop),
     {"MOVE ALONG. NOTHING TO SEE. EXCEPT ME.", "YOU AGAIN! MY FAVOURITE SUSPECT!",
      "BEST FRIEND. I'LL PRETEND I DIDN'T SEE THAT. WHATEVER IT WAS."},
     "SPEEDERS EVERYWHERE. PULL ONE OVER FOR ME (A TRAFFIC COP SHIFT).", "JUSTICE! AT A REASONABLE SPEED!",
     "The reward money. For the reward. Don't ask.", "Honorary deputy. The badge is a bottle cap.", 1},
    {"DJ Wub", false, 0, 1, COUNTER(parties),
     {"WUB. WUB WUB.", "YOU'VE GOT RHYTHM! SOME! A BIT!", "BEST FRIEND! NEXT PARTY'S FOR YOU. ALL PARTIES ARE FOR YOU."},
     "COME TO ONE OF MY STREET PARTIES. AFTER DARK. DANCE BADLY.", "YOU CAME! YOU DANCED! IT WAS TERRIBLE! WUB!",
     "Your cut of the door money. There was no door.", "I sampled your laugh. It's a banger now.", 8},
}};
#undef COUNTER

namespace {

constexpr std::uint32_t kPointsPerHeart = 30;
constexpr std::uint32_t kMaxHearts = 5;
constexpr std::uint32_t kTalkPoints = 10;
constexpr std::uint32_t kFavourPoints = 45;
constexpr std::uint8_t kFirstTable = 30;
constexpr std::uint8_t kGreetLine = 2;
constexpr std::uint8_t kChatLine = 97;

std::string lower(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::optional<eng::unicode::Decoded> d = eng::unicode::decode(text);
        if (!d) {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        char32_t mapped[3];
        const std::size_t n = eng::unicode::full_lower(d->c, mapped);
        for (std::size_t k = 0; k < n; ++k) eng::unicode::append_utf8(out, mapped[k]);
        text.remove_prefix(d->length);
    }
    return out;
}

std::string upper(std::string_view text) { return eng::unicode::to_upper(text); }

}  // namespace

std::uint32_t& points_of(economy::Stats& stats, std::size_t i) {
    switch (i) {
        case 0: return stats.friend0;
        case 1: return stats.friend1;
        case 2: return stats.friend2;
        case 3: return stats.friend3;
        case 4: return stats.friend4;
        case 5: return stats.friend5;
        case 6: return stats.friend6;
        case 7: return stats.friend7;
        case 8: return stats.friend8;
        default: return stats.friend9;
    }
}

std::uint32_t points_of(const economy::Stats& stats, std::size_t i) {
    return points_of(const_cast<economy::Stats&>(stats), i);
}

std::uint32_t hearts(std::uint32_t points) { return std::min(points / kPointsPerHeart, kMaxHearts); }

std::uint32_t progress_of(std::size_t i, const economy::Stats& stats) { return kFriends[i].progress(stats); }

bool favour_done(std::size_t i, std::uint32_t start, const economy::Stats& stats) {
    const FriendDef& f = kFriends[i];
    if (f.item) return stats.resources[f.resource] >= f.target;
    return std::uint64_t(progress_of(i, stats)) >= std::uint64_t(f.target) + start;
}

std::optional<std::string> greeting(std::size_t i, std::uint32_t points, double elapsed) {
    if (points < kPointsPerHeart) return std::nullopt;
    if (points >= kPointsPerHeart * kMaxHearts && eng::saturating_cast<std::uint32_t>(elapsed) % 3 == 0)
        return std::string("OH, IT'S YOU! MY BEST FRIEND!");
    return chatter::line_ref_text(static_cast<std::uint8_t>(kFirstTable + i), kGreetLine);
}

Talk talk(std::size_t i, Friends& friends, economy::Stats& stats, std::uint64_t today) {
    const FriendDef& f = kFriends[i];
    Talk out;
    std::uint32_t& points = points_of(stats, i);
    const std::uint32_t before = points;
    const std::uint32_t hearts_before = hearts(before);
    if (const std::optional<std::uint32_t> start = friends.open[i]) {
        bool complete = false;
        if (f.item) {
            std::uint32_t& stock = stats.resources[f.resource];
            if (stock >= f.target) {
                stock -= f.target;
                complete = true;
            }
        } else {
            complete = favour_done(i, *start, stats);
        }
        if (complete) {
            friends.open[i].reset();
            points += kFavourPoints;
            stats.favours += 1;
            out.pay.push_back({fmt::format("A FAVOUR FOR {}", upper(f.name)), std::nullopt,
                               60 + 25 * std::int64_t(hearts_before)});
            out.line = std::string(f.done);
        } else {
            out.line = fmt::format("{} (NO PRESSURE. SOME PRESSURE.)", f.request);
        }
    } else if (friends.last_talk_day[i] == today) {
        out.line = chatter::line_ref_text(static_cast<std::uint8_t>(kFirstTable + i), kChatLine);
    } else {
        friends.last_talk_day[i] = today;
        points += kTalkPoints;
        friends.open[i] = progress_of(i, stats);
        const std::string_view hello = f.greetings[hearts_before <= 1 ? 0 : hearts_before <= 3 ? 1 : 2];
        out.line = fmt::format("{} ...ACTUALLY, COULD YOU DO ME A FAVOUR? {}", hello, f.request);
        out.notice = fmt::format("{}: {}", f.name, lower(f.request));
    }
    const std::uint32_t hearts_after = hearts(points);
    if (hearts_after > hearts_before) {
        out.heart_up = true;
        out.stamps.push_back(fmt::format("{}: {}/5 HEARTS", upper(f.name), hearts_after));
        if (before < 3 * kPointsPerHeart && hearts_after >= 3) {
            out.pay.push_back({fmt::format("A GIFT FROM {}", upper(f.name)), std::nullopt, 150});
            out.line = fmt::format("{} {}", out.line, upper(f.gift));
        }
        if (hearts_after == kMaxHearts) {
            out.pay.push_back({"BEST FRIENDS", std::nullopt, 500});
            out.stamps.push_back(fmt::format("BEST FRIENDS: {}", upper(f.name)));
            out.line = fmt::format("{} {}", out.line, upper(f.best));
        }
    }
    return out;
}

void write_label(std::string& out, std::size_t i, const Friends& friends, const economy::Stats& stats) {
    std::string_view status = " (G: talk)";
    if (const std::optional<std::uint32_t> start = friends.open[i])
        status = favour_done(i, *start, stats) ? " - favour done! G" : " - waiting on a favour";
    out.clear();
    fmt::format_to(std::back_inserter(out), "{}  friends {}/5{}", kFriends[i].name, hearts(points_of(stats, i)),
                   status);
}

std::string label(std::size_t i, const Friends& friends, const economy::Stats& stats) {
    std::string out;
    write_label(out, i, friends, stats);
    return out;
}

std::string grudge_line(std::size_t i) {
    const std::string_view name = kFriends[i].name;
    return fmt::format("{} WILL REMEMBER THAT.", upper(name.substr(0, name.find(' '))));
}

}  // namespace friends
