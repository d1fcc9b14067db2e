// The line generator: template choice with memories, expansion, polish, shouting and hashes.
#include <algorithm>
#include <array>
#include <chrono>

#include "chatter/chatter.h"
#include "engine/unicode.h"

namespace chatter {
namespace {

constexpr std::size_t kRecentHashes = 400;
constexpr std::size_t kRecentPicks = 160;
constexpr float kCatchphraseRest = 180.0f;
constexpr float kCatchphraseChance = 0.18f;
constexpr float kCultureChance = 0.33f;
constexpr int kAttempts = 24;
constexpr int kCarefulAttempts = 12;  // attempts that redraw a recently picked template
constexpr int kRedraws = 8;

std::uint64_t draw(ChatterState& s) {
    s.rng += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = s.rng;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float chance(ChatterState& s) { return static_cast<float>(draw(s) >> 40) * (1.0f / 16777216.0f); }

std::string_view unmarked(std::string_view line) { return line.starts_with('+') ? line.substr(1) : line; }

std::string_view pick_word(ChatterState& s, std::span<const std::string_view> list) {
    return list[draw(s) % list.size()];
}

// ---- SipHash ----

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct Sip {
    std::uint64_t v0, v1, v2, v3;
    int c, d;
    std::uint64_t tail = 0;
    std::size_t length = 0;

    Sip(std::uint64_t k0, std::uint64_t k1, int c_rounds, int d_rounds)
        : v0(k0 ^ 0x736f6d6570736575ull),
          v1(k1 ^ 0x646f72616e646f6dull),
          v2(k0 ^ 0x6c7967656e657261ull),
          v3(k1 ^ 0x7465646279746573ull),
          c(c_rounds),
          d(d_rounds) {}

    void round() {
        v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
        v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
    }
    void byte(std::uint8_t b) {
        tail |= std::uint64_t(b) << (8 * (length & 7));
        if ((++length & 7) == 0) {
            v3 ^= tail;
            for (int i = 0; i < c; ++i) round();
            v0 ^= tail;
            tail = 0;
        }
    }
    // Four bytes at once; only for input made of whole code points, which keeps them aligned.
    void code_point(char32_t c) {
        if ((length & 7) == 0) {
            tail = c;
            length += 4;
            return;
        }
        tail |= std::uint64_t(c) << 32;
        length += 4;
        v3 ^= tail;
        for (int i = 0; i < this->c; ++i) round();
        v0 ^= tail;
        tail = 0;
    }
    std::uint64_t finish() {
        const std::uint64_t last = tail | (std::uint64_t(length & 0xFF) << 56);
        v3 ^= last;
        for (int i = 0; i < c; ++i) round();
        v0 ^= last;
        v2 ^= 0xFF;
        for (int i = 0; i < d; ++i) round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// The line hash fed one ASCII byte at a time, with the rounds fixed: letters and digits count,
// folded to small letters, and two of them fill one word.
struct AsciiLineHash {
    Sip sip{0, 0, 1, 1};
    std::uint64_t pending = 0;
    bool half = false;
    std::size_t length = 0;

    // Each ASCII byte folded: its small letter or digit, or 0 for what the hash leaves out.
    static constexpr std::array<unsigned char, 128> kFold = [] {
        std::array<unsigned char, 128> t{};
        for (int b = 0; b < 128; ++b) {
            if (b >= 'A' && b <= 'Z') t[b] = static_cast<unsigned char>(b | 0x20);
            else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) t[b] = static_cast<unsigned char>(b);
        }
        return t;
    }();

    void feed(unsigned char b) {
        const char32_t c = kFold[b & 0x7F];
        if (c == 0) return;
        length += 4;
        if (!half) {
            pending = c;
            half = true;
            return;
        }
        const std::uint64_t word = pending | (std::uint64_t(c) << 32);
        sip.v3 ^= word;
        sip.round();
        sip.v0 ^= word;
        half = false;
    }
    std::uint64_t finish() {
        const std::uint64_t last = (half ? pending : 0) | (std::uint64_t(length & 0xFF) << 56);
        sip.v3 ^= last;
        sip.round();
        sip.v0 ^= last;
        sip.v2 ^= 0xFF;
        sip.round(), sip.round(), sip.round();
        return sip.v0 ^ sip.v1 ^ sip.v2 ^ sip.v3;
    }
};

// Feeds each lower-cased letter or digit of `text` to `feed` as code points.
template <typename F>
void each_folded_letter(std::string_view text, F&& feed) {
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text.front());
        if (b < 0x80) {
            text.remove_prefix(1);
            if (b >= 'A' && b <= 'Z') feed(char32_t(b | 0x20));
            else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) feed(char32_t(b));
            continue;
        }
        const std::optional<eng::unicode::Decoded> d = eng::unicode::decode(text);
        if (!d) {
            text.remove_prefix(1);
            continue;
        }
        text.remove_prefix(d->length);
        if (!eng::unicode::is_letter_or_digit(d->c)) continue;
        char32_t lower[3];
        const std::size_t n = eng::unicode::full_lower(d->c, lower);
        for (std::size_t i = 0; i < n; ++i) feed(lower[i]);
    }
}

// ---- expansion ----

// The alternatives of "{...}" starting after the "{": how many there are, and the one numbered
// `which` in `part` (none for a number past the last); `after` is where the matching "}" ends.
std::size_t alternatives(std::string_view rest, std::size_t which, std::string_view* part, std::size_t* after) {
    std::size_t count = 0;
    int depth = 0;
    std::size_t start = 0;
    const auto found = [&](std::size_t end) {
        if (count == which) *part = rest.substr(start, end - start);
        ++count;
    };
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) {
                found(i);
                *after = i + 1;
                return count;
            }
            --depth;
        } else if (c == '|' && depth == 0) {
            found(i);
            start = i + 1;
        }
    }
    // No "}": the last alternative runs to the end.
    found(rest.size());
    *after = rest.size();
    return count;
}

bool slot_letter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

void expand_slot(ChatterState& s, std::string_view name, std::uint8_t culture, std::string& out) {
    if (name == "do" || name == "deed") {
        const std::span<const DeedPhrase> phrases = deed_phrases(s.deed);
        if (phrases.empty()) {
            out += name == "do" ? "do something" : "did something";
            return;
        }
        const DeedPhrase& p = phrases[s.deed_pick % phrases.size()];
        out += name == "do" ? p.bare : p.past;
        return;
    }
    if (name == "hi" && chance(s) < 0.4f) {
        out += pick_word(s, hour_greetings(culture, s.hour));
        return;
    }
    if (name == "ride") {
        out += s.ride ? std::string_view(*s.ride) : std::string_view("car");
        return;
    }
    if (name == "look") {
        out += s.look_words.empty() ? std::string_view("hat")
                                    : std::string_view(s.look_words[draw(s) % s.look_words.size()]);
        return;
    }
    std::span<const std::string_view> list = words(name, kAnyCulture);
    if (culture != 0) {
        const std::span<const std::string_view> local = words(name, culture);
        const float p = (name == "name" || name == "food" || name == "drink") ? 0.7f : 0.6f;
        if (!local.empty() && chance(s) < p) list = local;
    }
    if (!list.empty()) out += pick_word(s, list);
}

// ---- polish ----

bool ends_sentence(std::string_view word) {
    return !word.empty() && (word.back() == '.' || word.back() == '!' || word.back() == '?');
}

bool wants_an(std::string_view next) {
    std::size_t i = 0;
    while (i < next.size()) {
        const auto b = static_cast<unsigned char>(next[i]);
        if (b < 0x80) {
            if (eng::unicode::is_letter_or_digit(b)) break;
            ++i;
            continue;
        }
        const std::optional<eng::unicode::Decoded> d = eng::unicode::decode(next.substr(i));
        if (!d) break;
        if (eng::unicode::is_letter_or_digit(d->c)) break;
        i += d->length;
    }
    // The longest prefix the rule reads is six letters.
    char w[6] = {};
    std::size_t n = 0;
    for (; n < 6 && i + n < next.size(); ++n) {
        const char c = next[i + n];
        w[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c ^ 0x20) : c;
    }
    const std::string_view word(w, n);
    if (word.starts_with("hour") || word.starts_with("heir") || word.starts_with("honest") ||
        word.starts_with("honour"))
        return true;
    if (word.empty() || std::string_view("aeiou").find(word[0]) == std::string_view::npos) return false;
    for (std::string_view e : {"uni", "use", "usu", "uti", "eu", "one", "once", "ufo", "u-"})
        if (word.starts_with(e)) return false;
    return true;
}

// Written through a pointer into room made first: the text only ever shrinks here.
void mend_spaces(std::string_view text, std::string& out) {
    text = eng::unicode::trim(text);
    out.resize(text.size());
    char* const begin = out.data();
    char* o = begin;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != ' ') {
            *o++ = c;
            continue;
        }
        if (o != begin && o[-1] == ' ') continue;
        std::size_t j = i + 1;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j < text.size()) {
            const char n = text[j];
            if (n == ',' || n == '!' || n == '?') continue;
            if (n == '.' && !(j + 1 < text.size() && text[j + 1] == '.')) continue;
        }
        *o++ = ' ';
    }
    out.resize(static_cast<std::size_t>(o - begin));
}

bool is_article(std::string_view w, bool sentence_start) {
    return w == "a" || w == "an" || ((w == "A" || w == "An") && sentence_start);
}

// The words are the runs between single spaces; the one after an article picks "a" or "an".
// Only the articles are rewritten: the text between them is copied in runs.
void mend_articles(std::string_view text, std::string& out) {
    std::size_t copied = 0, start = 0;
    bool sentence_start = true;
    while (true) {
        std::size_t end = start;
        while (end < text.size() && text[end] != ' ') ++end;
        const std::string_view w = text.substr(start, end - start);
        if (end < text.size() && w.size() <= 2 && is_article(w, sentence_start)) {
            std::size_t next_end = end + 1;
            while (next_end < text.size() && text[next_end] != ' ') ++next_end;
            out.append(text.substr(copied, start - copied));
            out.push_back(w.front() == 'A' ? 'A' : 'a');
            if (wants_an(text.substr(end + 1, next_end - end - 1))) out.push_back('n');
            copied = end;
        }
        if (end == text.size()) break;
        sentence_start = ends_sentence(w);
        start = end + 1;
    }
    out.append(text.substr(copied));
}

// Copies the text and raises the first letter of each sentence in place; only a capital of
// another length than its small letter splices.
void capitalise(std::string_view text, std::string& out) {
    out.assign(text);
    bool want = true;
    char previous = 0;
    std::size_t i = 0;
    while (i < out.size()) {
        const auto b = static_cast<unsigned char>(out[i]);
        char32_t c = b;
        std::size_t length = 1;
        if (b >= 0x80) {
            const std::optional<eng::unicode::Decoded> d = eng::unicode::decode(std::string_view(out).substr(i));
            if (!d) {
                previous = out[i];
                ++i;
                continue;
            }
            c = d->c;
            length = d->length;
        }
        if (want && !(c == ' ' || c == '"' || c == '\'' || c == '(')) {
            want = false;
            if (eng::unicode::is_letter_or_digit(c) && !(c >= '0' && c <= '9')) {
                if (c < 0x80) {
                    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c ^ 0x20);
                    i += 1;
                } else {
                    char32_t upper[3];
                    const std::size_t n = eng::unicode::full_upper(c, upper);
                    std::string raised;
                    for (std::size_t k = 0; k < n; ++k) eng::unicode::append_utf8(raised, upper[k]);
                    out.replace(i, length, raised);
                    i += raised.size();
                }
                previous = 0;
                continue;
            }
        }
        i += length;
        if ((c == '.' || c == '!' || c == '?') && i < out.size() && out[i] == ' ' && !(c == '.' && previous == '.'))
            want = true;
        previous = c < 0x80 ? static_cast<char>(c) : 0;
    }
}

// Polishes `text` into `out` (cleared first), through the two scratch texts.
void polish_into(std::string_view text, std::string& spaced, std::string& articled, std::string& out) {
    spaced.clear();
    articled.clear();
    out.clear();
    mend_spaces(text, spaced);
    mend_articles(spaced, articled);
    capitalise(articled, out);
}

// ---- the general phase ----

Pick weighted_pick(ChatterState& s, std::span<const std::uint16_t> rows, std::uint64_t total) {
    std::uint64_t r = draw(s) % total;
    for (std::uint16_t row : rows) {
        const RowWeights& w = s.row_weights[row];
        if (r >= w.total) {
            r -= w.total;
            continue;
        }
        // The first template whose running weight passes r.
        const auto first = s.running_weights.begin() + s.first_template[row];
        const auto at = std::upper_bound(first, first + static_cast<std::ptrdiff_t>(w.weights.size()), r);
        return Pick{row, static_cast<std::uint16_t>(at - first)};
    }
    return Pick{rows.back(), 0};
}

std::uint32_t flat_template(const ChatterState& s, Pick p) { return s.first_template[p.row] + p.line; }

bool recently_picked(const ChatterState& s, Pick p) { return s.recent_pick_counts[flat_template(s, p)] != 0; }

void remember_pick(ChatterState& s, Pick pick, std::uint64_t hash) {
    s.recent_picks.push_back(pick);
    ++s.recent_pick_counts[flat_template(s, pick)];
    while (s.recent_picks.size() > kRecentPicks) {
        --s.recent_pick_counts[flat_template(s, s.recent_picks.front())];
        s.recent_picks.pop_front();
    }
    record_hash(s, hash);
}

// Mends the spaces of `text` into the scratch. When the result is all ASCII, returns the hash
// of the finished sentence: articles are read as the mending would write them, and capitals and
// shouting leave the hash alone, so a sentence that is turned down is never written out.
// Whether the space mending would leave the text as it is: nothing to trim, and no space
// before another space, a comma, "!", "?" or a lone ".".
bool spaced_already(std::string_view text) {
    if (eng::unicode::trim(text).size() != text.size()) return false;
    for (std::size_t i = text.find(' '); i != std::string_view::npos; i = text.find(' ', i + 1)) {
        const char n = i + 1 < text.size() ? text[i + 1] : '\0';
        if (n == ' ' || n == ',' || n == '!' || n == '?') return false;
        if (n == '.' && !(i + 2 < text.size() && text[i + 2] == '.')) return false;
    }
    return true;
}

// `spaced` is set to the text with its spaces mended: `text` itself when it needs nothing,
// else the scratch copy; it stays valid while `text` and the scratch do.
std::optional<std::uint64_t> mend_line(ChatterState& s, std::string_view text, std::string_view& spaced) {
    LineScratch& b = s.scratch;
    if (spaced_already(text)) {
        spaced = text;
    } else {
        b.spaced.clear();
        mend_spaces(text, b.spaced);
        spaced = b.spaced;
    }
    AsciiLineHash hash;
    std::size_t start = 0;
    bool sentence_start = true;
    while (true) {
        std::size_t end = start;
        while (end < spaced.size() && spaced[end] != ' ') {
            if (static_cast<unsigned char>(spaced[end]) >= 0x80) return std::nullopt;
            ++end;
        }
        const std::string_view w = spaced.substr(start, end - start);
        if (end < spaced.size() && w.size() <= 2 && is_article(w, sentence_start)) {
            std::size_t next_end = end + 1;
            while (next_end < spaced.size() && spaced[next_end] != ' ') ++next_end;
            hash.feed('a');
            if (wants_an(spaced.substr(end + 1, next_end - end - 1))) hash.feed('n');
        } else {
            for (const char c : w) hash.feed(static_cast<unsigned char>(c));
        }
        if (end == spaced.size()) break;
        sentence_start = ends_sentence(w);
        start = end + 1;
    }
    return hash.finish();
}

// The spaced text with its articles, capitals and, by the rule, shouting; left in the scratch.
const std::string& raise_line(ChatterState& s, std::string_view spaced, std::uint8_t kind, std::uint8_t topic) {
    LineScratch& b = s.scratch;
    b.articled.clear();
    mend_articles(spaced, b.articled);
    b.polished.clear();
    capitalise(b.articled, b.polished);
    if (!shouts(kind, topic)) return b.polished;
    b.shouted.clear();
    eng::unicode::append_upper(b.shouted, b.polished);
    return b.shouted;
}

std::optional<std::string> say_catchphrase(ChatterState& s, std::uint8_t kind, std::uint8_t topic,
                                           std::uint8_t culture) {
    const auto found = s.catchphrase_index.find(row_key(kind, topic));
    if (found == s.catchphrase_index.end()) return std::nullopt;
    // The candidates are listed in full only once the chance says a catchphrase is said: most
    // calls need to know no more than that there is one.
    std::vector<Pick>& candidates = s.scratch.candidates;
    const auto list = [&](bool first_only) {
        candidates.clear();
        for (std::uint16_t row : found->second) {
            const LineRow& r = s.rows[row];
            if (r.culture != kAnyCulture && r.culture != culture) continue;
            for (std::size_t t = 0; t < r.lines.size(); ++t) {
                const auto used = s.used_templates.find({row, static_cast<std::uint16_t>(t)});
                if (used != s.used_templates.end() && s.now - used->second <= kCatchphraseRest) continue;
                candidates.push_back(Pick{row, static_cast<std::uint16_t>(t)});
                if (first_only) return;
            }
        }
    };
    list(true);
    if (candidates.empty() || chance(s) >= kCatchphraseChance) return std::nullopt;
    list(false);
    const Pick p = candidates[draw(s) % candidates.size()];
    std::string_view spaced;
    const std::optional<std::uint64_t> quick = mend_line(s, unmarked(s.rows[p.row].lines[p.line]), spaced);
    const std::string& sentence = raise_line(s, spaced, kind, topic);
    const std::uint64_t hash = quick ? *quick : line_hash(sentence);
    if (!s.recent_hashes.empty() && s.recent_hashes.back() == hash) return std::nullopt;
    s.used_templates[{p.row, p.line}] = s.now;
    record_hash(s, hash);
    return sentence;
}

const KeyRows* key_rows(const ChatterState& s, std::uint8_t kind, std::uint8_t topic) {
    const std::size_t at = std::size_t(kind) * kTopicCount + topic;
    if (at >= s.key_slot.size() || s.key_slot[at] == kNoKey) return nullptr;
    return &s.key_rows[s.key_slot[at]];
}

// The general rows of every (kind, topic), grouped by culture, and the flat template numbers.
void prepare_keys(ChatterState& s) {
    s.key_slot.assign(std::size_t(kKindCount) * kTopicCount, kNoKey);
    s.key_rows.clear();
    s.key_rows.reserve(s.general_index.size());
    for (const auto& [key, indices] : s.general_index) {
        const std::size_t kind = key >> 8, topic = key & 0xFF;
        if (kind >= kKindCount || topic >= kTopicCount) continue;
        KeyRows k;
        k.rows.reserve(indices.size());
        for (std::uint8_t g = 0; g < kCultureCount; ++g) {
            k.start[g] = static_cast<std::uint16_t>(k.rows.size());
            for (std::uint16_t i : indices) {
                const std::uint8_t c = s.rows[i].culture;
                if (g == 0 ? c != kAnyCulture : c != g) continue;
                k.rows.push_back(i);
                k.totals[g] += s.row_weights[i].total;
                if (g == 0) k.any_templates += static_cast<std::uint32_t>(s.rows[i].lines.size());
            }
        }
        k.start[kCultureCount] = static_cast<std::uint16_t>(k.rows.size());
        s.key_slot[kind * kTopicCount + topic] = static_cast<std::uint16_t>(s.key_rows.size());
        s.key_rows.push_back(std::move(k));
    }
    s.first_template.clear();
    s.first_template.reserve(s.rows.size());
    s.running_weights.clear();
    for (const RowWeights& w : s.row_weights) {
        s.first_template.push_back(static_cast<std::uint32_t>(s.running_weights.size()));
        std::uint32_t sum = 0;
        for (std::uint32_t weight : w.weights) s.running_weights.push_back(sum += weight);
    }
    s.running_weights.shrink_to_fit();
    s.recent_pick_counts.assign(s.running_weights.size(), 0);
}

}  // namespace

float draw_chance(ChatterState& state) { return chance(state); }

bool shouts(std::uint8_t kind, std::uint8_t topic) {
    if (kind >= kNamedFolk) return true;
    const auto t = static_cast<Topic>(topic);
    const auto k = static_cast<SpeakerKind>(kind);
    switch (t) {
        case Topic::Flee:
        case Topic::Dodge:
        case Topic::Filming:
        case Topic::Wreck:
        case Topic::Siren:
        case Topic::Wanted:
        case Topic::Complain:
        case Topic::Honk:
        case Topic::HonkBack:
        case Topic::Insurance:
        case Topic::Yield:
        case Topic::Tricked:
        case Topic::Chat:
        case Topic::Hat:
        case Topic::HonkedAt:
        case Topic::SawThat: return true;
        case Topic::Thanks:
            return k == SpeakerKind::Passenger || k == SpeakerKind::Hitchhiker || k == SpeakerKind::Victim ||
                   k == SpeakerKind::Vendor;
        case Topic::Sorry: return k == SpeakerKind::Driver || k == SpeakerKind::HitRun;
        default:
            return (topic >= code(Topic::SorryWalker) && topic <= code(Topic::TrickOrTreat)) ||
                   (topic >= code(Topic::CongaJoin) && topic <= code(Topic::Party));
    }
}

std::uint64_t siphash(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1, int c, int d) {
    Sip sip(k0, k1, c, d);
    for (std::uint8_t b : bytes) sip.byte(b);
    return sip.finish();
}

std::uint64_t line_hash(std::string_view text) {
    Sip sip(0, 0, 1, 3);
    each_folded_letter(text, [&](char32_t c) { sip.code_point(c); });
    return sip.finish();
}

void record_hash(ChatterState& state, std::uint64_t hash) {
    state.recent_hashes.push_back(hash);
    ++state.recent_hash_counts[hash];
    while (state.recent_hashes.size() > kRecentHashes) {
        const std::uint64_t old = state.recent_hashes.front();
        state.recent_hashes.pop_front();
        const auto it = state.recent_hash_counts.find(old);
        if (it != state.recent_hash_counts.end() && --it->second == 0) state.recent_hash_counts.erase(it);
    }
}

std::uint32_t identity_hash(std::string_view text) {
    std::uint32_t h = 0x811c9dc5u;
    std::string bytes;
    while (!text.empty()) {
        const std::optional<eng::unicode::Decoded> d = eng::unicode::decode(text);
        if (!d) {
            text.remove_prefix(1);
            continue;
        }
        text.remove_prefix(d->length);
        if (!eng::unicode::is_letter_or_digit(d->c)) continue;
        char32_t lower[3] = {d->c, 0, 0};
        // Only letters above U+00BF take the full mapping; the Latin-1 signs below stay.
        const std::size_t n = (d->c < 0x80 || d->c > 0xBF) ? eng::unicode::full_lower(d->c, lower) : 1;
        bytes.clear();
        for (std::size_t i = 0; i < n; ++i) eng::unicode::append_utf8(bytes, lower[i]);
        for (unsigned char b : bytes) h = (h ^ b) * 16777619u;
    }
    return h;
}

std::pair<bool, std::uint32_t> catchphrase_identity(const std::set<std::uint32_t>& identities,
                                                    std::string_view sentence) {
    const std::uint32_t id = identity_hash(sentence);
    return {identities.contains(id), id};
}

std::vector<Catchphrase> collect_overheard_lines(const std::vector<LineRow>& rows) {
    std::vector<Catchphrase> out;
    for (const LineRow& row : rows) {
        if (row.catchphrase == 0) continue;
        for (std::string_view line : row.lines) {
            const std::string_view text = unmarked(line);
            const std::uint32_t id = identity_hash(text);
            if (std::none_of(out.begin(), out.end(), [&](const Catchphrase& c) { return c.identity == id; }))
                out.push_back({text, id, row.kind});
        }
    }
    return out;
}

std::vector<std::uint16_t> rows_of_culture(std::span<const std::uint16_t> indices, const std::vector<LineRow>& rows,
                                           std::uint8_t culture) {
    std::vector<std::uint16_t> out;
    if (culture == kAnyCulture) return out;
    for (std::uint16_t i : indices)
        if (rows[i].culture == culture) out.push_back(i);
    return out;
}

std::vector<std::uint16_t> rows_of_any_culture(std::span<const std::uint16_t> indices,
                                               const std::vector<LineRow>& rows) {
    std::vector<std::uint16_t> out;
    for (std::uint16_t i : indices)
        if (rows[i].culture == kAnyCulture) out.push_back(i);
    return out;
}

void prune_utterances(std::vector<Utterance>& utterances, float now) {
    std::erase_if(utterances, [&](const Utterance& u) { return !(now - u.time < 3.0f); });
}

void push_overheard(std::deque<OverheardLine>& list, std::string sentence, std::string label) {
    list.push_front({std::move(sentence), std::move(label)});
    while (list.size() > kOverheardKept) list.pop_back();
}

ChatterState build_chatter_state(std::vector<LineRow> rows, std::uint64_t rng) {
    ChatterState s;
    s.rows = std::move(rows);
    s.rows.shrink_to_fit();
    s.row_weights.reserve(s.rows.size());
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        LineRow& row = s.rows[i];
        // The parser grew each row as it read; the table lives all game, so it keeps no slack.
        row.lines.shrink_to_fit();
        RowWeights w;
        w.weights.reserve(row.lines.size());
        for (std::string_view line : row.lines) {
            w.weights.push_back(line.starts_with('+') ? 3 : 1);
            w.total += w.weights.back();
        }
        s.row_weights.push_back(std::move(w));
        if (row.lines.empty()) continue;
        auto& index = row.catchphrase ? s.catchphrase_index : s.general_index;
        index[row_key(row.kind, row.topic)].push_back(static_cast<std::uint16_t>(i));
    }
    for (const Catchphrase& c : collect_overheard_lines(s.rows)) s.catchphrase_ids.insert(c.identity);
    prepare_keys(s);
    // Room for the deeds of a busy half minute, so a deed remembered in play costs no heap.
    constexpr std::size_t kDeedRoom = 64;
    s.deeds.reserve(kDeedRoom);
    s.rng = rng;
    return s;
}

std::uint64_t clock_seed() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return (nanos < 0 ? 7u : static_cast<std::uint64_t>(nanos)) ^ 0x9E3779B97F4A7C15ull;
}

void expand_line(ChatterState& state, std::string_view line, std::uint8_t culture, std::string& out) {
    while (!line.empty()) {
        const char c = line.front();
        if (c == '@') {
            std::size_t n = 1;
            while (n < line.size() && slot_letter(line[n])) ++n;
            const std::string_view name = line.substr(1, n - 1);
            line.remove_prefix(n);
            expand_slot(state, name, culture, out);
        } else if (c == '{') {
            line.remove_prefix(1);
            std::string_view part;
            std::size_t after = 0;
            const std::size_t n = alternatives(line, std::size_t(-1), &part, &after);
            alternatives(line, draw(state) % n, &part, &after);
            line.remove_prefix(after);
            expand_line(state, part, culture, out);
        } else {
            // Plain text runs to the next slot or brace in one go.
            std::size_t n = 1;
            while (n < line.size() && line[n] != '@' && line[n] != '{') ++n;
            out.append(line.substr(0, n));
            line.remove_prefix(n);
        }
    }
}

std::string polish_line(std::string_view text) {
    std::string spaced, articled, out;
    polish_into(text, spaced, articled, out);
    return out;
}

std::optional<std::string> generate_line(ChatterState& s, std::uint8_t kind, std::uint8_t topic, std::uint8_t culture) {
    if (kind >= kKindCount || topic >= kTopicCount) return std::nullopt;
    if (culture >= kCultureCount) culture = 0;
    switch (static_cast<Topic>(topic)) {
        case Topic::TextDeed:
        case Topic::SawThat:
        case Topic::Remember:
        case Topic::Rumour:
        case Topic::NewsFlash:
            if (s.deed == kNoDeed) return std::nullopt;
            break;
        case Topic::YourRide:
        case Topic::RideAboard:
            if (!s.ride || s.ride->empty()) return std::nullopt;
            break;
        case Topic::YourLook:
            if (s.look_words.empty()) return std::nullopt;
            break;
        default: break;
    }
    if (std::optional<std::string> line = say_catchphrase(s, kind, topic, culture)) return line;

    std::array<const KeyRows*, kKindCount> levels;
    std::size_t level_count = 0;
    for (std::optional<std::uint8_t> k = kind; k && level_count < levels.size(); k = parent_kind(*k))
        if (const KeyRows* level = key_rows(s, *k, topic)) levels[level_count++] = level;
    if (level_count == 0) return std::nullopt;

    std::span<const std::uint16_t> culture_rows;
    std::uint64_t culture_total = 0;
    if (culture != 0) {
        for (std::size_t i = 0; i < level_count && culture_rows.empty(); ++i) {
            culture_rows = levels[i]->group(culture);
            culture_total = levels[i]->totals[culture];
        }
    }

    LineScratch& b = s.scratch;
    bool have_fallback = false;
    Pick fallback_pick;
    std::uint64_t fallback_hash = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::span<const std::uint16_t> chosen;
        std::uint64_t total = 0;
        if (!culture_rows.empty() && chance(s) < kCultureChance) {
            chosen = culture_rows, total = culture_total;
        } else {
            std::size_t at = 0;
            while (at + 1 < level_count) {
                const float n = static_cast<float>(levels[at]->any_templates);
                if (!(chance(s) < std::max(1.0f - n / 16.0f, 0.25f))) break;
                ++at;
            }
            for (; at < level_count && chosen.empty(); ++at) chosen = levels[at]->group(0), total = levels[at]->totals[0];
            if (chosen.empty()) {
                if (culture_rows.empty()) return std::nullopt;
                chosen = culture_rows, total = culture_total;
            }
        }

        Pick pick = weighted_pick(s, chosen, total);
        if (attempt < kCarefulAttempts) {
            for (int redraw = 1; redraw < kRedraws && recently_picked(s, pick); ++redraw)
                pick = weighted_pick(s, chosen, total);
        }

        s.deed_pick = draw(s) % 6;
        b.expanded.clear();
        expand_line(s, unmarked(s.rows[pick.row].lines[pick.line]), culture, b.expanded);
        std::string_view spaced;
        const std::optional<std::uint64_t> quick = mend_line(s, b.expanded, spaced);
        const std::string* sentence = quick ? nullptr : &raise_line(s, spaced, kind, topic);
        const std::uint64_t hash = quick ? *quick : line_hash(*sentence);
        if (!s.recent_hash_counts.contains(hash)) {
            remember_pick(s, pick, hash);
            return sentence ? *sentence : raise_line(s, spaced, kind, topic);
        }
        if (!have_fallback) {
            have_fallback = true;
            b.fallback = sentence ? *sentence : raise_line(s, spaced, kind, topic);
            fallback_pick = pick, fallback_hash = hash;
        }
    }
    remember_pick(s, fallback_pick, fallback_hash);
    return b.fallback;
}

}  // namespace chatter
