// Kinds, topics, line references and the line files.
#include <fmt/format.h>

#include <array>
#include <charconv>

#include "chatter/chatter.h"
#include "engine/unicode.h"

// The line files, compiled in (CMake's quill_embed).
#define CHATTER_LINE_FILES(X)                                                                                       \
    X(01_deeds, "01-deeds")                                                                                         \
    X(02_catchphrases, "02-catchphrases") X(03_cultures, "03-cultures") X(04_honked, "04-honked")                   \
        X(05_police_and_crime, "05-police-and-crime") X(06_reactions, "06-reactions") X(07_everyday, "07-everyday") \
            X(08_hats, "08-hats") X(09_rumours, "09-rumours") X(10_halloween, "10-halloween")                       \
                X(11_hide_and_seek, "11-hide-and-seek") X(12_night, "12-night") X(13_photos, "13-photos")           \
                    X(14_personalities, "14-personalities") X(15_racer, "15-racer") X(16_drivers, "16-drivers")     \
                        X(17_townsfolk, "17-townsfolk") X(18_texts, "18-texts") X(19_conga, "19-conga")             \
                            X(20_rain, "20-rain")
#define CHATTER_DECLARE_FILE(symbol, file)               \
    extern const unsigned char quill_chatter_##symbol[]; \
    extern const std::size_t quill_chatter_##symbol##_size;
CHATTER_LINE_FILES(CHATTER_DECLARE_FILE)
#undef CHATTER_DECLARE_FILE

namespace chatter {
namespace {

#define CHATTER_KIND_NAME(name, label) #name,
#define CHATTER_KIND_LABEL(name, label) label,
#define CHATTER_TOPIC_NAME(name) #name,
constexpr std::array<std::string_view, kKindCount> kKindNames{CHATTER_KINDS(CHATTER_KIND_NAME)};
constexpr std::array<std::string_view, kKindCount> kKindLabels{CHATTER_KINDS(CHATTER_KIND_LABEL)};
constexpr std::array<std::string_view, kTopicCount> kTopicNames{CHATTER_TOPICS(CHATTER_TOPIC_NAME)};
#undef CHATTER_KIND_NAME
#undef CHATTER_KIND_LABEL
#undef CHATTER_TOPIC_NAME

std::string_view as_text(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// "[Kind/Topic any]", "[Kind/Topic 3]", either with " catchphrase" before the "]".
std::optional<LineRow> parse_header(std::string_view line, std::string& why) {
    if (!line.ends_with(']')) return why = "a row header ends with ']'", std::nullopt;
    std::string_view inner = line.substr(1, line.size() - 2);
    const std::vector<std::string_view> parts = eng::unicode::split_white_space(inner);
    if (parts.size() < 2 || parts.size() > 3 || (parts.size() == 3 && parts[2] != "catchphrase"))
        return why = "a row header reads [Kind/Topic any|1-8] with an optional catchphrase", std::nullopt;
    const std::size_t slash = parts[0].find('/');
    if (slash == std::string_view::npos) return why = "a row header names Kind/Topic", std::nullopt;
    const std::optional<std::uint8_t> kind = kind_by_name(parts[0].substr(0, slash));
    const std::optional<std::uint8_t> topic = topic_by_name(parts[0].substr(slash + 1));
    if (!kind) return why = fmt::format("unknown speaker kind \"{}\"", parts[0].substr(0, slash)), std::nullopt;
    if (!topic) return why = fmt::format("unknown topic \"{}\"", parts[0].substr(slash + 1)), std::nullopt;
    LineRow row;
    row.kind = *kind;
    row.topic = *topic;
    row.catchphrase = parts.size() == 3 ? 1 : 0;
    if (parts[1] != "any") {
        unsigned culture = 0;
        const auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), culture);
        if (ec != std::errc{} || end != parts[1].data() + parts[1].size() || culture < 1 || culture > 8)
            return why = fmt::format("culture \"{}\" is neither any nor 1 to 8", parts[1]), std::nullopt;
        row.culture = static_cast<std::uint8_t>(culture);
    }
    return row;
}

}  // namespace

std::string_view kind_name(std::uint8_t kind) { return kind < kKindCount ? kKindNames[kind] : std::string_view{}; }
std::string_view topic_name(std::uint8_t topic) {
    return topic < kTopicCount ? kTopicNames[topic] : std::string_view{};
}
std::string_view kind_label(std::uint8_t kind) { return kind < kKindCount ? kKindLabels[kind] : std::string_view{}; }

std::optional<std::uint8_t> kind_by_name(std::string_view name) {
    for (std::uint8_t k = 0; k < kKindCount; ++k)
        if (kKindNames[k] == name) return k;
    return std::nullopt;
}

std::optional<std::uint8_t> topic_by_name(std::string_view name) {
    for (std::uint8_t t = 0; t < kTopicCount; ++t)
        if (kTopicNames[t] == name) return t;
    return std::nullopt;
}

std::optional<std::uint8_t> parent_kind(std::uint8_t kind) {
    switch (static_cast<SpeakerKind>(kind)) {
        case SpeakerKind::Local: return std::nullopt;
        case SpeakerKind::RoadRage:
        case SpeakerKind::HitRun:
        case SpeakerKind::Racer: return code(SpeakerKind::Driver);
        case SpeakerKind::Hitchhiker: return code(SpeakerKind::Passenger);
        case SpeakerKind::Mugger:
        case SpeakerKind::Getaway: return code(SpeakerKind::Crook);
        default: return code(SpeakerKind::Local);
    }
}

std::string line_ref_text(std::uint8_t kind, std::uint8_t topic) {
    // Three private-use characters, each three bytes of UTF-8, written straight into place.
    const auto three = [](char* at, char32_t c) {
        at[0] = static_cast<char>(0xE0 | (c >> 12));
        at[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        at[2] = static_cast<char>(0x80 | (c & 0x3F));
    };
    std::string text(9, '\0');
    three(text.data(), kRefMark);
    three(text.data() + 3, kRefKind + kind);
    three(text.data() + 6, kRefTopic + topic);
    return text;
}

npc::Say say_line_ref(eng::Entity speaker, std::uint8_t kind, std::uint8_t topic, float height) {
    return npc::Say{line_ref_text(kind, topic), speaker, height};
}

std::optional<std::string> parse_line_file(std::string_view file_name, std::string_view bytes,
                                           std::vector<LineRow>& rows) {
    if (!eng::unicode::is_valid_utf8(bytes)) return fmt::format("{}: not UTF-8", file_name);
    bool open = false;
    std::size_t number = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (eng::unicode::trim(line).empty() || line.starts_with('#')) continue;
        if (line.starts_with('[')) {
            std::string why;
            std::optional<LineRow> row = parse_header(line, why);
            if (!row) return fmt::format("{}:{}: {}", file_name, number, why);
            rows.push_back(std::move(*row));
            open = true;
            continue;
        }
        if (!open) return fmt::format("{}:{}: a line before any [Kind/Topic] row", file_name, number);
        rows.back().lines.push_back(line);
    }
    return std::nullopt;
}

std::span<const LineFile> shipped_line_files() {
#define CHATTER_FILE_ENTRY(symbol, file) \
    LineFile{file ".txt", as_text(quill_chatter_##symbol, quill_chatter_##symbol##_size)},
    static const std::array<LineFile, 20> files{{CHATTER_LINE_FILES(CHATTER_FILE_ENTRY)}};
#undef CHATTER_FILE_ENTRY
    return files;
}

std::variant<std::vector<LineRow>, std::string> shipped_rows() {
    std::vector<LineRow> rows;
    for (const LineFile& file : shipped_line_files())
        if (std::optional<std::string> error = parse_line_file(file.name, file.bytes, rows)) return *error;
    return rows;
}

}  // namespace chatter
