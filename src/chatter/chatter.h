#pragma once
// What people say: the line table (kinds of speaker, topics, cultures), the word lists and
// deed phrases, the generator that turns (kind, topic, culture) into a sentence, and the line
// references that other modules put into speech requests.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"

namespace chatter {

#define CHATTER_KINDS(X)                                                                                       \
    X(Local, "a local") X(Elder, "an old timer") X(Teen, "a teenager") X(Tourist, "a tourist")                 \
    X(Gossip, "a gossip") X(Conspiracist, "somebody who knows things") X(Fitness, "a gym fanatic")             \
    X(Philosopher, "a thinker") X(Foodie, "a foodie") X(Grump, "a grump") X(Romantic, "a romantic")           \
    X(Worker, "the road crew") X(Driver, "a driver") X(RoadRage, "an angry driver")                            \
    X(HitRun, "a hit-and-run driver") X(Passenger, "a passenger") X(Hitchhiker, "a hitchhiker")                \
    X(Cop, "a police officer") X(Firefighter, "a firefighter") X(Crook, "a crook") X(Mugger, "a mugger")       \
    X(Getaway, "a getaway driver") X(Witness, "a witness") X(Victim, "somebody just robbed")                   \
    X(Brawler, "somebody spoiling for a fight") X(Busker, "the busker") X(Vendor, "a vendor")                  \
    X(Partygoer, "a partygoer") X(Glitched, "somebody glitching") X(Racer, "a street racer")                  \
    X(Gary, "Gary the Jogger") X(Pam, "Mayor Pam") X(DaveDoc, "Doctor Dave") X(Luigi, "Chef Luigi")            \
    X(MacDorvel, "Old MacDorvel") X(Rita, "Rita Revs") X(Pebble, "Professor Pebble")                          \
    X(Gnomeworth, "Grandma Gnomeworth") X(Dibble, "Officer Dibble") X(Wub, "DJ Wub")

#define CHATTER_TOPICS(X)                                                                                      \
    X(Idle) X(SmallTalk) X(Greet) X(Bye) X(Thanks) X(Sorry) X(Hurt) X(Flee) X(Dodge) X(Filming) X(Cheer)     \
    X(Selfie) X(Wreck) X(Siren) X(Wanted) X(Complain) X(Honk) X(HonkBack) X(PullOver) X(GoingRound)           \
    X(Insurance) X(Jacked) X(Abandon) X(Yield) X(Phone) X(SorryWalker) X(Commandeered) X(RageStart)          \
    X(RageRandom) X(RageChase) X(RageRam) X(RageDone) X(RageTired) X(RageOut) X(Freeze) X(Door) X(Tackle)    \
    X(Missed) X(Cuffs) X(BackToCar) X(Commandeer) X(CarStolen) X(ChaseStart) X(Chase) X(Bust) X(Lost)        \
    X(Pursue) X(Arrest) X(Donut) X(Quietly) X(HeliDown) X(QuickChange) X(TrickOrTreat) X(Treated)            \
    X(Tricked) X(Halloween) X(PostComment) X(Found) X(Text) X(TextDeed) X(CongaJoin) X(CongaDone) X(Hose)    \
    X(FireOut) X(CantReach) X(Snatch) X(Running) X(GiveUp) X(Threat) X(Drive) X(Fleeing) X(Caught)           \
    X(Surrender) X(SawHitRun) X(CallCops) X(Robbed) X(Pretext) X(PutEmUp) X(OutOfCar) X(Taunt) X(Ow)         \
    X(Down) X(GotUp) X(Won) X(Coward) X(Bored) X(CarPound) X(Busk) X(Tip) X(Sell) X(Hail) X(Aboard)          \
    X(Bumpy) X(Arrived) X(Party) X(TPose) X(Restored) X(Chat) X(Natter) X(Reply) X(Rain) X(Night) X(Hat)     \
    X(HatBack) X(HatGone) X(HonkedAt) X(SawThat) X(Remember) X(YourRide) X(Rumour) X(RumourReply)            \
    X(YourLook) X(NewsFlash) X(RideAboard) X(Bandstand)

#define CHATTER_KIND_ENUM(name, label) name,
#define CHATTER_TOPIC_ENUM(name) name,
enum class SpeakerKind : std::uint8_t { CHATTER_KINDS(CHATTER_KIND_ENUM) };
enum class Topic : std::uint8_t { CHATTER_TOPICS(CHATTER_TOPIC_ENUM) };
#undef CHATTER_KIND_ENUM
#undef CHATTER_TOPIC_ENUM

inline constexpr std::uint8_t kKindCount = 40;
inline constexpr std::uint8_t kTopicCount = 115;
inline constexpr std::uint8_t kNamedFolk = 30;  // kinds from here on are the named townsfolk
inline constexpr std::uint8_t kAnyCulture = 255;
inline constexpr std::uint8_t kNoDeed = 255;
inline constexpr std::uint8_t kCultureCount = 9;  // 0 (none) to 8

constexpr std::uint8_t code(SpeakerKind k) { return static_cast<std::uint8_t>(k); }
constexpr std::uint8_t code(Topic t) { return static_cast<std::uint8_t>(t); }

// Names as the table files and the log spell them ("Cop", "Freeze"); empty out of range.
std::string_view kind_name(std::uint8_t kind);
std::string_view topic_name(std::uint8_t topic);
// Who said it, as the player is told ("a police officer"); empty out of range.
std::string_view kind_label(std::uint8_t kind);
std::optional<std::uint8_t> kind_by_name(std::string_view name);
std::optional<std::uint8_t> topic_by_name(std::string_view name);
// The kind the generator falls back to; none for `Local`.
std::optional<std::uint8_t> parent_kind(std::uint8_t kind);

// ---- line references ----

inline constexpr char32_t kRefMark = 0xE000;
inline constexpr char32_t kRefKind = 0xE100;
inline constexpr char32_t kRefTopic = 0xE200;

// Three private-use characters that stand for "a line this kind says on this topic".
std::string line_ref_text(std::uint8_t kind, std::uint8_t topic);
npc::Say say_line_ref(eng::Entity speaker, std::uint8_t kind, std::uint8_t topic, float height);

// ---- the line table ----

// Templates of one kind on one topic in one culture (255 any); the texts view the
// embedded line files.
struct LineRow {
    std::vector<std::string_view> lines;
    std::uint8_t topic = 0;
    std::uint8_t kind = 0;
    std::uint8_t culture = kAnyCulture;
    std::uint8_t catchphrase = 0;
};

// One line file's rows appended to `rows`; on a malformed line, "file:line: what" and `rows`
// keeps the rows before it.
std::optional<std::string> parse_line_file(std::string_view file_name, std::string_view bytes,
                                           std::vector<LineRow>& rows);
struct LineFile {
    std::string_view name;
    std::string_view bytes;
};
// The twenty shipped files, in group order.
std::span<const LineFile> shipped_line_files();
// Every shipped row in table order, or the first malformed line.
std::variant<std::vector<LineRow>, std::string> shipped_rows();

// ---- words and deeds ----

enum class Deed : std::uint8_t {
    TreeDown, BuildingDown, CarFlight, BigCrash, CarFlip, CarInSea, CowLaunch, ThingLaunch, Blast, CarWrecked,
    BigFall, FightWon, FightLost, PoliceChase, PoliceEscape, Arrested, ForestFire, FireSaved, Stampede,
    IslandBroken,
};
inline constexpr std::uint8_t kDeedCount = 20;
constexpr std::uint8_t code(Deed d) { return static_cast<std::uint8_t>(d); }

struct DeedPhrase {
    std::string_view past;  // "@deed"
    std::string_view bare;  // "@do"
};

// A slot's words in a culture (1 to 8), or its default list for culture 255; empty when none.
std::span<const std::string_view> words(std::string_view name, std::uint8_t culture);
// Greetings of a culture (0 to 8) for the part of the day the hour falls in.
std::span<const std::string_view> hour_greetings(std::uint8_t culture, float hour);
std::span<const DeedPhrase> deed_phrases(std::uint8_t deed);
struct DeedAt {
    Deed deed;
    glm::vec3 at;
};
// The deed a happening counts as, with its place.
std::optional<DeedAt> deed_phrase_set(const common::GameEvent& event);

// ---- the generator's state ----

struct RowWeights {
    std::vector<std::uint32_t> weights;  // 3 for a template marked "+", else 1
    std::uint32_t total = 0;
};

struct DeedRecord {
    glm::vec3 at{0.0f};
    std::uint8_t deed = kNoDeed;
    float time = 0.0f;
};

struct Pick {
    std::uint16_t row = 0;
    std::uint16_t line = 0;
    bool operator==(const Pick&) const = default;
};

struct Utterance {
    eng::Entity speaker;
    glm::vec3 at{0.0f};
    float time = 0.0f;
};

struct Witnessed {
    std::uint8_t deed = kNoDeed;
    float time = 0.0f;
};

struct SaidAt {
    std::uint64_t hash = 0;
    float time = 0.0f;
};

constexpr std::uint16_t row_key(std::uint8_t kind, std::uint8_t topic) {
    return static_cast<std::uint16_t>(kind << 8 | topic);
}

// A (kind, topic)'s general rows grouped by culture (any first, then 1 to 8, each in table
// order), with each group's weight sum and the any-culture template count: prepared with the
// indexes so that a line walks ready lists.
struct KeyRows {
    std::vector<std::uint16_t> rows;
    std::array<std::uint16_t, kCultureCount + 1> start{};  // group g is rows[start[g], start[g + 1])
    std::array<std::uint32_t, kCultureCount> totals{};
    std::uint32_t any_templates = 0;
    std::span<const std::uint16_t> group(std::uint8_t g) const {
        return std::span<const std::uint16_t>(rows).subspan(start[g], start[g + 1] - start[g]);
    }
};

// Buffers the generator reuses, so that a line asks for no memory but its own text.
struct LineScratch {
    std::string expanded, spaced, articled, polished, shouted, fallback;
    std::vector<Pick> candidates;
};

struct ChatterState {
    bool last_plain_valid = false;
    std::uint64_t last_plain_hash = 0;
    float last_plain_at = 0.0f;
    std::vector<LineRow> rows;
    std::vector<RowWeights> row_weights;
    std::vector<std::string> look_words;
    std::vector<DeedRecord> deeds;
    std::deque<std::uint64_t> recent_hashes;
    std::deque<Pick> recent_picks;
    std::vector<Utterance> utterances;
    float rumour_reply_until = 0.0f;
    std::uint8_t rumour_reply_deed = kNoDeed;
    std::unordered_map<std::uint16_t, std::vector<std::uint16_t>> general_index;
    std::unordered_map<std::uint16_t, std::vector<std::uint16_t>> catchphrase_index;
    std::set<std::uint32_t> catchphrase_ids;
    std::map<std::pair<std::uint16_t, std::uint16_t>, float> used_templates;
    std::unordered_map<std::uint64_t, Witnessed> witnesses;  // by entity bits
    std::unordered_map<std::uint64_t, std::uint16_t> recent_hash_counts;
    std::unordered_map<std::uint64_t, SaidAt> last_plain_by_speaker;  // by entity bits
    std::optional<std::string_view> ride;  // the word for the player's ride, from a fixed list
    std::uint64_t deed_pick = 0;
    std::uint64_t rng = 0;
    float now = 0.0f;
    float hour = 12.0f;
    std::uint8_t deed = kNoDeed;
    // Built with the indexes: `key_rows` by (kind, topic) through `key_slot` (kNoKey for none);
    // per row the flat number of its first template; per template the running weight within
    // its row, and how often it stands in `recent_picks`.
    std::vector<KeyRows> key_rows;
    std::vector<std::uint16_t> key_slot;
    std::vector<std::uint32_t> first_template;
    std::vector<std::uint16_t> running_weights;
    std::vector<std::uint8_t> recent_pick_counts;
    LineScratch scratch;
};
inline constexpr std::uint16_t kNoKey = 0xFFFF;

// The state over a table: weights, both indexes and the catchphrase identities; `rng` as given.
ChatterState build_chatter_state(std::vector<LineRow> rows, std::uint64_t rng);
// The wall-clock seed of a new state.
std::uint64_t clock_seed();

// ---- the generator ----

// One draw of the state's generator as a chance in [0, 1).
float draw_chance(ChatterState& state);

// A sentence this kind says on this topic in this culture (0 to 8), or none when nothing fits.
std::optional<std::string> generate_line(ChatterState& state, std::uint8_t kind, std::uint8_t topic,
                                         std::uint8_t culture);
void expand_line(ChatterState& state, std::string_view line, std::uint8_t culture, std::string& out);
// Spacing, "a"/"an" and capitals.
std::string polish_line(std::string_view text);
// Whether the rule shouts this kind's lines on this topic.
bool shouts(std::uint8_t kind, std::uint8_t topic);

// SipHash with `c` compression and `d` finalisation rounds.
std::uint64_t siphash(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1, int c, int d);
// SipHash-1-3 with a zero key over the lower-cased letters and digits, each as a little-endian
// 32-bit code point: "Hi there!" and "hi there" hash alike.
std::uint64_t line_hash(std::string_view text);
void record_hash(ChatterState& state, std::uint64_t hash);

// FNV-1a (32 bits) over the UTF-8 of the lower-cased letters and digits: a catchphrase's identity.
std::uint32_t identity_hash(std::string_view text);
std::pair<bool, std::uint32_t> catchphrase_identity(const std::set<std::uint32_t>& identities,
                                                    std::string_view sentence);

struct Catchphrase {
    std::string_view text;  // without its "+"
    std::uint32_t identity = 0;
    std::uint8_t kind = 0;
};
// Every catchphrase once, in table order.
std::vector<Catchphrase> collect_overheard_lines(const std::vector<LineRow>& rows);

std::vector<std::uint16_t> rows_of_culture(std::span<const std::uint16_t> indices, const std::vector<LineRow>& rows,
                                           std::uint8_t culture);
std::vector<std::uint16_t> rows_of_any_culture(std::span<const std::uint16_t> indices,
                                               const std::vector<LineRow>& rows);
// Keeps what was said less than 3 s ago.
void prune_utterances(std::vector<Utterance>& utterances, float now);

// ---- lines heard ----

struct OverheardLine {
    std::string line;
    std::string who;
};

// The latest lines heard near the camera, newest first.
struct Overheard {
    std::deque<OverheardLine> lines;
};
inline constexpr std::size_t kOverheardKept = 12;
void push_overheard(std::deque<OverheardLine>& list, std::string sentence, std::string label);

// The spoken names of what the player wears: hat, glasses, face, back, in that order; plain
// and absent items left out.
std::vector<std::string> look_words(const economy::Stats& stats);
// The same into `words`, left as they are while the look is unchanged.
void refresh_look_words(const economy::Stats& stats, std::vector<std::string>& words);

// The word for the vehicle kind the player rides (0 to 28), "car" beyond.
std::string_view ride_word(std::uint8_t vehicle_kind);

struct ChatterPlugin {
    void build(eng::App& app) const;
};

}  // namespace chatter
