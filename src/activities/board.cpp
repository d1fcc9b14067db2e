#include "activities/board.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "bounty/bounty.h"
#include "common/common.h"
#include "hud/hud.h"
#include "noise/noise.h"
#include "races/trials.h"

namespace activities {
namespace {

namespace palette = common::palette;
constexpr std::uint8_t kNoScreen = BoardEntry::kNoScreen;

struct RowSpec {
    std::string_view title;
    glm::vec4 colour;
    std::string_view help;
    std::uint8_t screen = kNoScreen;
};

constexpr std::string_view kTreasureHelp = "Buy a metal detector in the Garage, then listen for the beeps.";
constexpr std::string_view kDetectorHelp =
    "V: the metal detector. It beeps faster near buried things. Punch the "
    "ground to dig.";

// In display order; row n is entry n - 1.
constexpr std::array<RowSpec, kRowCount> ROWS{{
    {"TASKS", palette::kGold,
     "Little jobs that pay. The chevrons on the ground show the way. (T skips "
     "one you don't fancy.)"},
    {"CHAOS", palette::kCoral,
     "Smash things, launch cows, jump off stuff. Chaos in quick succession "
     "builds a combo, and a combo pays."},
    {"TIME TRIALS", palette::kSkyBlue, "Drive through a start gate, hit the checkpoints, beat the medal times."},
    {"THE SPEEDWAY", palette::kSkyBlue,
     "A proper race circuit out at the airport, with rivals who take it very "
     "seriously."},
    {"STUNT JUMPS", palette::kPink, "Ramps with a speed on the sign. Hit it at least that fast and land it."},
    {"JOBS", palette::kMint,
     "Eleven of them, from paramedic to airline pilot. L opens the Jobs "
     "screen: pick one and the work vehicle's "
     "brought round to you (or stand on a workplace's glowing pad and press "
     "G). Jobs pay best."},
    {"CAR SOCCER", palette::kMint, "A giant ball, two goals, and your car. Football, but dorvel."},
    {"BOWLING", palette::kPurple, "Knock the pins down with a car. Strikes pay best."},
    {"SNEAK IN", palette::kPink,
     "Fancy places with a bouncer at the rope. Wear the right thing and walk "
     "in like you belong."},
    {"SIGHTSEEING", palette::kSkyBlue,
     "The island's famous landmarks. Go and look at them (it counts when "
     "you're close)."},
    {"CANNONS & ZIPLINES", palette::kCoral,
     "Step on a human cannon's mat and fly. Grab a zipline at the top of a "
     "hill."},
    {"WANTED", palette::kCoral,
     "Someone did something unforgivable. Walk (or drive) into them to collect "
     "the bounty."},
    {"A HOME", palette::kMint, "Buy a place, sleep in it (skips the night), and fill it with furniture."},
    {"BURIED TREASURE", palette::kGold, kTreasureHelp},
    {"SPEED TRAPS", palette::kSkyBlue,
     "A camera on a pole on the long straights. Go past it as fast as you "
     "dare: up to three stars."},
    {"DRIFT ZONES", palette::kPink,
     "Pink flags at the start of the twisty bits. Slide through sideways, "
     "fast. Chequered flags at the end."},
    {"DORVEL BOARDS", palette::kGold,
     "Orange boards by the roads, all over the island. Drive through them. (Or "
     "punch them.)"},
    {"BARN FINDS", palette::kCoral,
     "Somebody left something in an old barn out in the countryside. Find the "
     "barn, open the doors."},
    {"GNOMES", palette::kPurple, "Garden gnomes hide all over the island. They're watching. Find them."},
    {"EXPLORE", palette::kSkyBlue,
     "Towns, islets out at sea and the bridges to them. The Journal (J) keeps "
     "track."},
    {"THE NORTH", palette::kSkyBlue,
     "At the end of Interstate 0, through the mountain: snow, pines, a frozen "
     "lake, three Nordic villages and, on "
     "a clear night, the northern lights."},
    {"DORVEL ARCH", palette::kGold,
     "A natural arch of sandstone over one of the Mainland's desert roads (a "
     "National Monument since Tuesday). In "
     "the heat of the day, watch the road ahead: there's water on it. "
     "Probably."},
    {"DORVEL INTERCONTINENTAL", palette::kSkyBlue,
     "A proper airport, out in the strait on land they made: airliners coming "
     "and going, passengers with "
     "suitcases, and a private jet on the apron that nobody seems to be "
     "watching. The Pilot job (L) flies between "
     "here and the island."},
    {"THE TANK", palette::kCoral,
     "Army surplus, parked by the island's hangar (PLEASE DO NOT TAKE THE "
     "TANK). The turret follows your eyes; "
     "left click fires. The police will have views."},
    {"BUILD A HOUSE", palette::kMint,
     "U, on foot: pick a design (a timber cabin, a Curaçao kunuku house, a "
     "Dutch canal house, a bungalow, a "
     "villa with a pool), put it down anywhere flat, and the builders do the "
     "rest. Money, wood and stone."},
    {"CATCH A CROOK", palette::kCoral,
     "Bag snatchers, car thieves, a getaway car with the police behind it: bad "
     "people turn up now and then. Catch "
     "them for a reward (hitting a crook isn't a crime). And if somebody "
     "drives into you and drives off: after "
     "them."},
    {"THE PARK", palette::kGold,
     "The City's park, right by where you woke up: the fountain, THE AVERAGE "
     "CITIZEN (in honour of nothing in "
     "particular), cherry blossom, pigeons, ice cream, a busker, a dog called "
     "Dushi. Sit down on a bench (G) and "
     "watch it all go by."},
    {"STREET MUSIC", palette::kGold,
     "A draaiorgel in the Dutch village (the organ man rattles his cup: a "
     "coin, G) and a steel pan in the "
     "Caribbean one, by the flag of Curaçao. They play when you come by."},
    {"KARNAVAL", palette::kPink,
     "In the Caribbean town the Gran Marcha comes down the street now and then "
     "(soon after you get there, the "
     "first time): floats, feathers, tumba. Honk for them, or get out and "
     "dance along with a troupe. The feathers "
     "are yours after."},
    {"KONINGSDAG", palette::kGold,
     "In the Dutch town it's King's Day now and then (soon after you get "
     "there, the first time): orange "
     "everywhere, and the vrijmarkt. G at a blanket buys whatever they point "
     "at for $2."},
    {"THE WOODS", palette::kMint,
     "Past the North, through another mountain, it's always autumn: a valley "
     "of gold and red, Bad Dorvel's Very "
     "Big Cuckoo Clock, a campsite full of Dutch caravans, and the Old Woods."},
    {"THE GARAGE", palette::kGold, "Buy cars (they get delivered), tune them, upgrade yourself. Tab.", 0},
    {"THE WARDROBE", palette::kPink, "Hats, colours, glasses, beards, capes, jetpacks.", 1},
    {"THE PAINT SHOP", palette::kPurple, "Paint, underglow and a silly horn for whatever you drive.", 2},
    {"THE TOY CATALOGUE", palette::kMint, "Ramps, trampolines, cows, balloons: buy them, drop them anywhere. B.", 3},
}};

// Row numbers the board builds by name.
enum Row : std::size_t {
    kTasks = 1,
    kChaos = 2,
    kTimeTrials = 3,
    kSpeedway = 4,
    kStuntJumps = 5,
    kJobs = 6,
    kCarSoccer = 7,
    kBowling = 8,
    kSneakIn = 9,
    kSightseeing = 10,
    kCannons = 11,
    kWanted = 12,
    kHome = 13,
    kBuriedTreasure = 14,
    kSpeedTraps = 15,
    kDriftZones = 16,
    kDorvelBoards = 17,
    kBarnFinds = 18,
    kGnomes = 19,
    kExplore = 20,
    kNorth = 21,
    kDorvelArch = 22,
    kIntercontinental = 23,
    kTank = 24,
    kBuildAHouse = 25,
    kCatchACrook = 26,
    kPark = 27,
    kStreetMusic = 28,
    kKarnaval = 29,
    kKoningsdag = 30,
    kWoods = 31,
    kFirstShop = 32,
};

constexpr std::uint32_t kNorthRegion = 2, kWoodsRegion = 3;
constexpr std::uint8_t kDutch = 3, kCaribbean = 4;
constexpr std::size_t kLandmarksToSee = 5;
constexpr std::uint32_t kGnomesToFind = 50;
constexpr std::size_t kTrapsAtMost = 8, kZonesAtMost = 4;
constexpr std::uint32_t kBarnsToFind = 3;
// A star for passing each of these; the third is the last.
constexpr std::array<std::uint32_t, 3> TRAP_STARS{89, 119, 149};
constexpr std::array<std::uint32_t, 3> DRIFT_STARS{2999, 7999, 14999};
// The barn's rumour stands off the barn, each at its own angle so neighbours don't share a spot.
constexpr float kRumourDistance = 90.0f, kRumourTurn = 2.1f;

// The landmarks of the sights, by their bit: bit i is the site kind i.
constexpr std::array<std::string_view, kLandmarksToSee> LANDMARK_NAMES{
    "The Lighthouse of Mild Concern", "The Wind Farm (it farms wind)", "The Old Windmill (still grinding)",
    "The Wheel of Mild Fun",          "The Giant Donut (not edible)",
};

// The bits set among the first `n` of a mask.
std::uint32_t bits_below(std::uint64_t mask, std::size_t n) {
    if (n < 64) mask &= (std::uint64_t{1} << n) - 1;
    return std::uint32_t(std::popcount(mask));
}

bool town_visited(std::optional<std::uint64_t> visited, std::size_t town) {
    return visited && town < explore::kMaxTowns && ((*visited >> town) & 1) != 0;
}

// The first candidate wins until a later one is strictly closer.
class Nearest {
public:
    explicit Nearest(glm::vec3 origin) : origin_(origin) {}

    void offer(glm::vec3 at, std::string_view name) {
        const float d = glm::distance(origin_, at);
        // A place that is no number can't be measured, nor win.
        if (std::isnan(d) || (found_ && !(d < best_))) return;
        found_ = true;
        best_ = d;
        at_ = at;
        name_ = name;
    }
    std::optional<RowPlace> target() const {
        if (!found_) return std::nullopt;
        return RowPlace{at_, name_};
    }

private:
    glm::vec3 origin_;
    glm::vec3 at_{0.0f};
    std::string_view name_;
    float best_ = 0.0f;
    bool found_ = false;
};

bool all_stars(std::uint32_t best, const std::array<std::uint32_t, 3>& stars) { return best > stars.back(); }

float best_at(std::span<const float> best, std::uint64_t slot) { return slot < best.size() ? best[slot] : 0.0f; }

// Places with a best each: how many have every star, and the nearest that hasn't.
template <typename Place, typename Best>
RowStatus starred(glm::vec3 origin, std::span<const Place> places, std::span<const Best> best, std::size_t at_most,
                  const std::array<std::uint32_t, 3>& stars, glm::vec3 (*where)(const Place&)) {
    Nearest nearest(origin);
    const std::size_t n = std::min(places.size(), at_most);
    std::size_t done = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t b = i < best.size() ? std::uint32_t(best[i]) : 0;
        if (all_stars(b, stars)) {
            ++done;
        } else {
            nearest.offer(where(places[i]), places[i].name);
        }
    }
    return {BoardText::format("{}/{} with three stars", done, n), nearest.target()};
}

glm::vec3 trap_point(const horizon::SpeedTrap& trap) { return trap.position; }
glm::vec3 zone_point(const horizon::DriftZone& zone) { return zone.start_position; }

glm::vec3 town_point(const worldgen::Town& town) { return {town.centre.x, town.base_height, town.centre.y}; }

// The towns of one far region: how many are visited, and the nearest still to see.
RowStatus far_towns(glm::vec3 origin, const worldgen::IslandLayout& layout, std::uint32_t region,
                    std::optional<std::uint64_t> visited, std::string_view noun, bool inside) {
    Nearest nearest(origin);
    std::size_t towns = 0, seen = 0;
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        const worldgen::Town& town = layout.towns[i];
        if (hud::map_region_of(town.centre.x) != region) continue;
        ++towns;
        if (town_visited(visited, i)) {
            ++seen;
        } else if (inside) {
            nearest.offer(town_point(town), town.name);
        }
    }
    return {BoardText::format("{}/{} {} visited", seen, towns, noun), inside ? nearest.target() : std::nullopt};
}

// The first town of a culture.
const worldgen::Town* first_of_culture(const worldgen::IslandLayout& layout, std::uint8_t culture) {
    const auto it = std::find_if(layout.towns.begin(), layout.towns.end(),
                                 [&](const worldgen::Town& t) { return t.culture == culture; });
    return it == layout.towns.end() ? nullptr : &*it;
}

RowPlace at_town(const worldgen::Town& town) { return {town_point(town), town.name}; }

}  // namespace

std::ostream& operator<<(std::ostream& out, const BoardText& text) { return out << text.view(); }

namespace {

// Written into the room it has, which is taken roomy at first: a count growing by a digit
// later asks for no memory.
constexpr std::size_t kLineRoom = 128;
constexpr std::size_t kNameRoom = 48;  // "the car soccer pitch", a town's name

void keep_text(std::string& kept, std::string_view text, std::size_t room = kLineRoom) {
    if (kept == text) return;
    if (kept.capacity() < text.size()) kept.reserve(std::max(room, text.size()));
    kept.assign(text);
}

void keep_place(std::optional<BoardTarget>& kept, glm::vec3 position, std::string_view name,
                std::vector<std::string>* names) {
    if (!kept) {
        kept.emplace();
        if (names && !names->empty()) {
            kept->name = std::move(names->back());
            names->pop_back();
        }
    }
    kept->position = position;
    keep_text(kept->name, name, kNameRoom);
}

void drop_place(std::optional<BoardTarget>& kept, std::vector<std::string>* names) {
    if (!kept) return;
    if (names && names->size() < names->capacity()) names->push_back(std::move(kept->name));
    kept.reset();
}

}  // namespace

void keep_status(BoardEntry& entry, std::string_view line, const std::optional<RowPlace>& target,
                 std::vector<std::string>* names) {
    keep_text(entry.line, line);
    if (target) keep_place(entry.target, target->position, target->name.view(), names);
    else drop_place(entry.target, names);
}

BoardEntry catalogue_entry(std::size_t number, RowStatus status) {
    const RowSpec& spec = ROWS.at(number - 1);
    BoardEntry entry{{}, {}, spec.title, spec.help, spec.colour, spec.screen};
    keep_status(entry, status.line, status.target);
    return entry;
}

std::string_view treasure_help(std::uint32_t detector) { return detector == 0 ? kTreasureHelp : kDetectorHelp; }

RowStatus tasks_status(glm::vec3 origin, std::span<const tasks::Task> list, std::uint32_t done) {
    Nearest nearest(origin);
    std::size_t open = 0;
    for (const tasks::Task& task : list) {
        if (task.done) continue;
        ++open;
        if (task.target) nearest.offer(*task.target, task.title);
    }
    return {BoardText::format("{} open, {} done", open, done), nearest.target()};
}

RowStatus chaos_status(std::uint32_t best_combo) { return {BoardText::format("best combo: {} in a row", best_combo), {}}; }

RowStatus trials_status(glm::vec3 origin, std::span<const races::RaceTrack> tracks, std::span<const float> best) {
    Nearest nearest(origin);
    std::size_t trials = 0, raced = 0;
    for (const races::RaceTrack& track : tracks) {
        if (track.slot == races::kSpeedwaySlot) continue;
        ++trials;
        if (best_at(best, track.slot) > 0.0f) ++raced;
        // Raced or not: going again is what a time trial is for.
        nearest.offer(track.start, track.name);
    }
    return {BoardText::format("{}/{} raced", raced, trials), nearest.target()};
}

std::optional<RowStatus> speedway_status(std::span<const races::RaceTrack> tracks, std::span<const float> best) {
    const auto it = std::find_if(tracks.begin(), tracks.end(),
                                 [](const races::RaceTrack& t) { return t.slot == races::kSpeedwaySlot; });
    if (it == tracks.end()) return std::nullopt;
    const float lap = best_at(best, races::kSpeedwaySlot);
    BoardText line = lap > 0.0f ? BoardText::format("best lap: {:.1f}s", lap) : BoardText("not raced yet");
    return RowStatus{std::move(line), RowPlace{it->start, it->name}};
}

RowStatus stunts_status(glm::vec3 origin, std::span<const stunts::StuntSite> sites, std::uint64_t landed) {
    Nearest nearest(origin);
    for (std::size_t i = 0; i < sites.size(); ++i)
        if (((landed >> (i % 64)) & 1) == 0) nearest.offer(sites[i].position, "a stunt jump");
    return {BoardText::format("{}/{} done", bits_below(landed, sites.size()), sites.size()), nearest.target()};
}

RowStatus soccer_status(glm::vec3 pitch, std::uint32_t best) {
    return {BoardText::format("best: {} goals", best), RowPlace{pitch, "the soccer pitch"}};
}

RowStatus bowling_status(glm::vec3 lane, std::uint32_t best) {
    return {BoardText::format("best: {} pins", best), RowPlace{lane, "the bowling lane"}};
}

RowStatus sneak_in_status(glm::vec3 origin, std::span<const venues::Venue> list) {
    Nearest nearest(origin);
    // A venue still barring the player would only turn them away at the rope.
    for (const venues::Venue& v : list)
        if (v.barred_for <= 0.0f && venues::index_of(v.kind) < venues::kKinds)
            nearest.offer(v.centre, venues::VENUE_NAMES[venues::index_of(v.kind)]);
    return {BoardText::format("{} places", list.size()), nearest.target()};
}

RowStatus wanted_status(const bounty::Bounty& poster, std::optional<glm::vec3> at) {
    if (!poster.target || !at) return {"no poster up right now", {}};
    return {BoardText::format("${} reward", format_thousands(std::int64_t(poster.reward))),
            RowPlace{*at, bounty::bounty_title(poster.title)}};
}

RowStatus treasure_status(std::uint64_t dug, std::size_t spots) {
    return {BoardText::format("{}/{} dug up", std::popcount(dug), spots), {}};
}

RowStatus traps_status(glm::vec3 origin, std::span<const horizon::SpeedTrap> traps,
                       std::span<const std::uint16_t> best) {
    return starred(origin, traps, best, kTrapsAtMost, TRAP_STARS, trap_point);
}

RowStatus drifts_status(glm::vec3 origin, std::span<const horizon::DriftZone> zones,
                        std::span<const std::uint32_t> best) {
    return starred(origin, zones, best, kZonesAtMost, DRIFT_STARS, zone_point);
}

// Out of the boards the island placed, as the boards' own stamp counts them.
RowStatus boards_status(std::uint32_t smashed, std::size_t placed) {
    return {BoardText::format("{}/{} smashed", std::popcount(smashed), placed), {}};
}

RowStatus barns_status(std::span<const horizon::SitePose> barns, std::uint32_t found) {
    std::optional<RowPlace> target;
    // Not the barn itself: finding it is the game.
    for (std::size_t i = 0; i < barns.size(); ++i) {
        if ((found >> (i % 32)) & 1) continue;
        const float a = kRumourTurn * float(i);
        target = RowPlace{{barns[i].x + kRumourDistance * std::cos(a), barns[i].y,
                              barns[i].z + kRumourDistance * std::sin(a)},
                             "a rumour of a barn find"};
        break;
    }
    return {BoardText::format("{}/{} found", std::popcount(found), kBarnsToFind), std::move(target)};
}

RowStatus arch_status(const desert::ArchSite& arch, std::uint32_t desert) {
    return {(desert & desert::kArchSeen) != 0 ? "been under it" : "not been under it yet",
            RowPlace{arch.centre, "Dorvel Arch"}};
}

RowStatus jobs_status(glm::vec3 origin, std::span<const careers::JobSite> workplaces,
                      std::optional<std::uint8_t> shift) {
    Nearest nearest(origin);
    for (const careers::JobSite& site : workplaces)
        if (const careers::CareerRow* row = careers::career_row(site.career)) nearest.offer(site.pad, row->workplace);
    const careers::CareerRow* on = shift ? careers::career_row(*shift) : nullptr;
    BoardText line = on ? BoardText::format("on shift: {}", on->name) : BoardText::format("{} workplaces", workplaces.size());
    return {std::move(line), nearest.target()};
}

RowStatus sightseeing_status(glm::vec3 origin, std::span<const landmarks::LandmarkSite> sites, std::uint32_t seen) {
    Nearest nearest(origin);
    for (std::size_t i = 0; i < kLandmarksToSee; ++i) {
        if ((seen >> i) & 1) continue;
        for (const landmarks::LandmarkSite& site : sites)
            if (std::size_t(site.kind) == i) nearest.offer(site.position, LANDMARK_NAMES[i]);
    }
    return {BoardText::format("{}/{} seen", std::popcount(seen), kLandmarksToSee), nearest.target()};
}

RowStatus cannons_status(glm::vec3 origin, std::span<const landmarks::LandmarkSite> sites, std::uint32_t shots) {
    Nearest nearest(origin);
    for (const landmarks::LandmarkSite& site : sites) {
        if (site.kind == landmarks::LandmarkKind::Cannon) nearest.offer(site.position, "a human cannon");
        if (site.kind == landmarks::LandmarkKind::ZiplineTop) nearest.offer(site.position, "a zipline");
    }
    return {BoardText::format("{} cannon shots", shots), nearest.target()};
}

RowStatus home_status(glm::vec3 origin, std::span<const homes::HomeForSale> for_sale, std::uint32_t owned) {
    constexpr std::size_t kinds = homes::HOME_KINDS.size();
    Nearest nearest(origin);
    for (const homes::HomeForSale& home : for_sale) {
        if (home.kind >= kinds || ((owned >> home.kind) & 1)) continue;
        nearest.offer(home.pos, homes::HOME_KINDS[home.kind].name);
    }
    std::optional<RowPlace> target = nearest.target();
    if (target) target->name += " (for sale)";
    return {BoardText::format("{}/{} owned", bits_below(owned, kinds), kinds), std::move(target)};
}

RowStatus gnomes_status(std::uint64_t found) {
    return {BoardText::format("{}/{} found", std::popcount(found), kGnomesToFind), {}};
}

RowStatus explore_status(glm::vec3 origin, const worldgen::IslandLayout& layout, std::uint64_t visited) {
    Nearest nearest(origin);
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        if (town_visited(visited, i)) continue;
        const worldgen::Town& town = layout.towns[i];
        nearest.offer({town.centre.x, worldgen::height_at(layout, town.centre.x, town.centre.y), town.centre.y},
                      town.name);
    }
    return {BoardText::format("{}/{} towns visited", bits_below(visited, layout.towns.size()), layout.towns.size()),
            nearest.target()};
}

RowStatus north_status(glm::vec3 origin, const worldgen::IslandLayout& layout, std::optional<std::uint64_t> visited) {
    const bool inside = hud::map_region_of(origin.x) == kNorthRegion;
    RowStatus status = far_towns(origin, layout, kNorthRegion, visited, "villages", inside);
    if (!inside && !layout.tunnels.empty()) status.target = RowPlace{layout.tunnels[0].start, "Dodarudevorevi"};
    return status;
}

RowStatus woods_status(glm::vec3 origin, const worldgen::IslandLayout& layout, std::optional<std::uint64_t> visited) {
    const bool inside = hud::map_region_of(origin.x) == kWoodsRegion;
    RowStatus status = far_towns(origin, layout, kWoodsRegion, visited, "towns", inside);
    if (!inside && layout.tunnels.size() > 1)
        status.target = RowPlace{layout.tunnels[1].start, "the tunnel to the Woods"};
    return status;
}

RowStatus intercontinental_status(const worldgen::Footprint& strait_airport) {
    const worldgen::Footprint& f = strait_airport;
    // Past the terminal and its apron, across the runway's axis.
    const float k = 0.5f * f.width + 70.0f + 55.0f + 25.0f;
    return {"open all hours",
            RowPlace{{f.centre.x - k * f.axis.y, f.level, f.centre.y + k * f.axis.x}, "Dorvel Intercontinental"}};
}

RowStatus tank_status(const worldgen::Footprint& island_airport) {
    const worldgen::Footprint& f = island_airport;
    // Beside the hangar: off the runway's side, back along its axis.
    const float k = 0.5f * f.width + 24.0f;
    const float c = f.axis.x, s = f.axis.y;
    return {"parked, probably",
            RowPlace{{f.centre.x - k * s - 92.0f * c, f.level, f.centre.y + k * c - 92.0f * s}, "the tank"}};
}

RowStatus houses_status(std::size_t built) { return {BoardText::format("{} built", built), {}}; }

RowStatus park_status(const worldgen::IslandLayout& layout, const worldgen::ParkFrame& park) {
    const glm::vec2 c = park.centre;
    return {"always open", RowPlace{{c.x, worldgen::height_at(layout, c.x, c.y), c.y}, "the park"}};
}

RowStatus street_music_status(const worldgen::Town& town) { return {"listen", at_town(town)}; }

RowStatus karnaval_status(const worldgen::Town& town, std::uint32_t danced) {
    BoardText line = danced == 0 ? BoardText("not danced in it yet")
                                   : BoardText::format("danced in it {} time{}", danced, danced == 1 ? "" : "s");
    return {std::move(line), at_town(town)};
}

RowStatus koningsdag_status(const worldgen::Town& town, std::uint32_t bought) {
    return {BoardText::format("{} bought", bought), at_town(town)};
}

std::vector<BoardEntry> board_rows(glm::vec3 origin, const BoardSources& from, std::vector<BoardEntry> journal) {
    std::vector<BoardEntry> rows;
    BoardRoom room;
    write_board_rows(rows, room, origin, from, journal);
    return rows;
}

void write_board_rows(std::vector<BoardEntry>& rows, BoardRoom& room, glm::vec3 origin, const BoardSources& from,
                      std::span<const BoardEntry> journal) {
    const worldgen::IslandLayout& layout = from.layout;
    const economy::Stats& stats = from.stats;
    if (rows.capacity() < kRowCount + journal.size()) rows.reserve(kRowCount + journal.size());
    std::vector<BoardEntry>& spare = room.rows;
    std::vector<std::string>& names = room.names;
    // Every row and a name for each made up front: as rows come and go, a row's line and place
    // move to the row below, which may have had no line that long and no place. The rows and
    // names in use and those waiting stay as many.
    if (spare.capacity() < rows.capacity()) {
        spare.reserve(rows.capacity());
        while (rows.size() + spare.size() < spare.capacity()) spare.emplace_back().line.reserve(kLineRoom);
    }
    if (names.capacity() < rows.capacity()) {
        names.reserve(rows.capacity());
        while (names.size() < names.capacity()) names.emplace_back().reserve(kNameRoom);
    }
    std::size_t count = 0;
    const auto next = [&]() -> BoardEntry& {
        if (count == rows.size()) {
            if (spare.empty()) {
                rows.emplace_back();
            } else {
                rows.push_back(std::move(spare.back()));
                spare.pop_back();
            }
        }
        return rows[count++];
    };
    const auto add = [&](std::size_t number, const RowStatus& status) {
        const RowSpec& spec = ROWS.at(number - 1);
        BoardEntry& e = next();
        keep_status(e, status.line, status.target, &names);
        e.title = spec.title;
        e.help = spec.help;
        e.colour = spec.colour;
        e.screen = spec.screen;
    };

    add(kTasks,
        from.tasks ? tasks_status(origin, from.tasks->tasks, stats.tasks) : tasks_status(origin, {}, stats.tasks));
    add(kChaos, chaos_status(stats.bestcombo));
    for (const BoardEntry& entry : journal) {
        BoardEntry& e = next();
        keep_text(e.line, entry.line);
        if (entry.target) keep_place(e.target, entry.target->position, entry.target->name, &names);
        else drop_place(e.target, &names);
        e.title = entry.title;
        e.help = entry.help;
        e.colour = entry.colour;
        e.screen = entry.screen;
    }

    if (from.races) {
        add(kTimeTrials, trials_status(origin, from.races->tracks, stats.races));
        if (std::optional<RowStatus> speedway = speedway_status(from.races->tracks, stats.races))
            add(kSpeedway, std::move(*speedway));
    }
    if (from.stunts) add(kStuntJumps, stunts_status(origin, from.stunts->sites, stats.stunts));
    if (from.careers) {
        const std::optional<std::uint8_t> shift =
            from.careers->shift ? std::optional<std::uint8_t>(from.careers->shift->career) : std::nullopt;
        add(kJobs, jobs_status(origin, from.careers->sites, shift));
    }
    // Until they are laid out the pitch and the lane stand at the origin.
    if (from.soccer && from.soccer->arena != glm::vec3(0.0f))
        add(kCarSoccer, soccer_status(from.soccer->arena, stats.soccer));
    if (from.bowling && from.bowling->lane != glm::vec3(0.0f))
        add(kBowling, bowling_status(from.bowling->lane, stats.bowling));
    if (from.venues) add(kSneakIn, sneak_in_status(origin, from.venues->list));
    if (from.landmarks) {
        add(kSightseeing, sightseeing_status(origin, from.landmarks->sites, stats.sights));
        add(kCannons, cannons_status(origin, from.landmarks->sites, stats.personal_records.cannon_shots));
    }
    if (from.bounty) add(kWanted, wanted_status(*from.bounty, from.wanted_at));
    if (from.homes) add(kHome, home_status(origin, from.homes->for_sale, stats.homes));
    if (from.pastimes) {
        add(kBuriedTreasure, treasure_status(stats.dug, from.pastimes->spots.size()));
        rows[count - 1].help = treasure_help(stats.detector);
    }
    if (from.horizon) {
        add(kSpeedTraps, traps_status(origin, from.horizon->traps, stats.traps));
        add(kDriftZones, drifts_status(origin, from.horizon->zones, stats.drifts));
        add(kDorvelBoards, boards_status(stats.boards, from.horizon->board_sites.size()));
        add(kBarnFinds, barns_status(from.horizon->barn_sites, stats.barns));
    }
    add(kGnomes, gnomes_status(stats.gnomes));
    const std::optional<std::uint64_t> visited =
        from.discoveries ? std::optional<std::uint64_t>(from.discoveries->visited) : std::nullopt;
    if (visited) add(kExplore, explore_status(origin, layout, *visited));
    if (!layout.tunnels.empty()) add(kNorth, north_status(origin, layout, visited));
    if (from.arch) add(kDorvelArch, arch_status(*from.arch, stats.desert));
    if (!layout.footprints.empty()) add(kIntercontinental, intercontinental_status(layout.footprints.front()));
    add(kTank, tank_status(layout.runway));
    add(kBuildAHouse, houses_status(from.built ? from.built->houses.size() : 0));
    add(kCatchACrook, {"keep your eyes open", {}});
    if (const std::optional<worldgen::ParkFrame> park = worldgen::city_park(layout))
        add(kPark, park_status(layout, *park));
    const worldgen::Town* dutch = first_of_culture(layout, kDutch);
    if (dutch) add(kStreetMusic, street_music_status(*dutch));
    if (const worldgen::Town* caribbean = first_of_culture(layout, kCaribbean))
        add(kKarnaval, karnaval_status(*caribbean, stats.carnaval));
    if (dutch) add(kKoningsdag, koningsdag_status(*dutch, stats.vrijmarkt));
    if (layout.tunnels.size() > 1) add(kWoods, woods_status(origin, layout, visited));

    for (std::size_t shop = kFirstShop; shop <= kRowCount; ++shop) add(shop, {});
    // Rows the board lost wait with their room for the row that comes back.
    while (rows.size() > count) {
        if (spare.size() < spare.capacity()) spare.push_back(std::move(rows.back()));
        rows.pop_back();
    }
}

}  // namespace activities
