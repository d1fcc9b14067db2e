#pragma once
// The daily newspaper: an edition every game morning about what the player did since the
// last one, its front page over the game, and the newsflashes that break into the car radio.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chatter/chatter.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ui.h"

namespace newspaper {

// The lines worth quoting, in order: 24 to 110 characters (not bytes) with at least one
// lower-case letter, so that shouted one-word lines ("KABOOM!") stay out of print.
std::vector<std::string> quotable_lines(const std::vector<std::string>& lines);

inline constexpr std::size_t kHeadlineRows = 37;

// The counters the headlines are scored from, as they stood at an edition. The distance row
// holds nothing here: it is kept apart in kilometres.
struct Snapshot {
    std::array<std::uint64_t, kHeadlineRows> counters{};
    float km = 0.0f;
    float fame = 0.0f;
    float standing = 0.0f;
};
Snapshot snapshot_of(const economy::Stats& stats);

struct HeadlineCandidate {
    float score = 0.0f;
    std::string text;
};

// Every row that rose enough, best first (table order among equals); the subject is the
// player's fame title, or none for each row's own. The fame headline joins after the cut.
std::vector<HeadlineCandidate> headline_candidates(const Snapshot& before, const Snapshot& now,
                                                   const std::optional<std::string>& subject,
                                                   const std::optional<HeadlineCandidate>& fame);
std::uint32_t edition_mix(std::uint32_t edition, std::uint32_t crashes);
// The first candidate, or a quiet day's headline picked by h.
std::string headline_of(const std::vector<HeadlineCandidate>& list, std::uint32_t h);
// Whether the clock passing from `before` to `now` (fractions of a day) is an ordinary 06:00.
bool morning_passed(float before, float now);

struct PageWeather {
    float rain = 0.0f;
    float fog = 0.0f;
};
// The page's lines under the masthead, top to bottom, as printed.
struct PageText {
    std::string issue;
    std::string headline;
    std::vector<std::string> also;
    std::string weather;
    std::string classified;
    std::optional<std::string> overheard;
};
PageText page_text(const std::string& headline, const std::vector<HeadlineCandidate>& list, std::uint32_t edition,
                   PageWeather weather, const chatter::Overheard& overheard, std::uint32_t h);

// The page's pose `age` real seconds after it came; gone once it has dropped away.
struct PagePose {
    float scale = 0.05f;
    float degrees = 0.0f;
    float drop_px = 0.0f;
    bool gone = false;
};
PagePose page_pose(float age, bool reduced_motion, float scale_before);

struct Paper {
    std::optional<Snapshot> snapshot;
    float time_seen = 0.0f;
    std::uint32_t edition = 0;
    bool requested = false;
};

// The overlay root of the page on screen.
struct PaperCard {
    float age = 0.0f;
};

// Spawns the overlay and its page for an edition; returns the root.
eng::Entity spawn_front_page(eng::Commands& commands, const PageText& text);

// ---- the radio newsflash ----

struct Station {
    std::string_view name;
    std::uint8_t culture = 0;
};
Station station_of(std::uint64_t number);

struct NewsCounters {
    std::uint32_t cannon = 0, bounties = 0, sights = 0, postcards = 0;
};
NewsCounters news_counters(const economy::Stats& stats);
// The line of the first counter that rose, if any.
std::optional<std::string_view> counter_news(const NewsCounters& before, const NewsCounters& now);
// The newsroom's own line about a happening anywhere on the island.
std::optional<std::string_view> fixed_news(const common::GameEvent& event);
// Deeds spectacular enough for the host to describe them in person.
bool witnessable(chatter::Deed deed);

struct NewspaperPlugin {
    void build(eng::App& app) const;
};

}  // namespace newspaper
