#pragma once
// Fonts from bytes, text laid out in lines (wrapping, no-wrap, justification),
// and the glyph atlas the renderer draws text from.
#include "engine/expected.h"
#include "engine/image.h"
#include "engine/ui/layout.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng::ui {

// A TrueType face read from bytes the caller compiled in (or read, in tests).
// Used from one thread at a time, like the UI that owns it.
class Font {
public:
    static Expected<std::shared_ptr<Font>> from_bytes(std::vector<std::uint8_t> bytes);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Distances at `size` pixels per em: above the baseline, below it (positive).
    float ascent(float size) const;
    float descent(float size) const;
    // The unhinted advance of a code point, so layout does not depend on raster details.
    float advance(char32_t cp, float size) const;
    bool has_glyph(char32_t cp) const;
    std::uint32_t id() const { return id_; }

private:
    friend class GlyphAtlas;
    Font() = default;
    struct Face;
    std::unique_ptr<Face> face_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t id_ = 0;
    mutable std::unordered_map<char32_t, float> advance_units_;
};

enum class LineBreak : std::uint8_t {
    WordBoundary,  // wrap between words, inside a word only when it alone is too wide
    NoWrap,        // only at line breaks in the text
};

enum class Justify : std::uint8_t { Left, Center, Right, Justified };

struct TextStyle {
    float size = 16.0f;          // pixels per em (physical: already times the UI scale)
    float line_height = 1.2f;    // times `size`
    bool bold = false;           // synthesized when the font has no bold face
    float width = 1.0f;          // horizontal stretch, 1 = the face's own
    LineBreak line_break = LineBreak::WordBoundary;
    Justify justify = Justify::Left;
    bool operator==(const TextStyle&) const = default;
};

struct PlacedGlyph {
    char32_t cp;
    glm::vec2 origin;  // pen position on the baseline, from the text box's top-left
    float advance;
    std::uint32_t line;
    bool operator==(const PlacedGlyph&) const = default;
};

struct TextLine {
    float width = 0.0f;  // without trailing spaces
    float baseline = 0.0f;
    std::size_t first_glyph = 0, glyph_count = 0;
    bool operator==(const TextLine&) const = default;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;  // no glyphs for spaces at line ends or line breaks
    std::vector<TextLine> lines;
    glm::vec2 size{0.0f};  // widest line, and the lines' total height
    float first_baseline = 0.0f;
    bool operator==(const TextLayout&) const = default;
};

// UTF-8 to code points; invalid bytes become U+FFFD.
std::u32string decode_utf8(std::string_view text);
// The same into `out`, in the memory it has.
void decode_utf8(std::string_view text, std::u32string& out);

// Gives `out` the room TextLayouter::layout() lays a text of `text_bytes` out in: a line of some
// length, or half as much again as a longer text, so the next one of about its length fits too.
void keep_text_room(TextLayout& out, std::size_t text_bytes);
// A text whose string has room past this many bytes grows into it in play: its layouts take
// that room as the node is made, and the copies drawn from a layout with room past
// `kRoomyGlyphs` (a list of notices) take the same at once.
inline constexpr std::size_t kRoomyText = 128, kRoomyGlyphs = 256;
// Gives `out` at least the room `like` has, when `like` is a roomy text's.
void keep_room_of(TextLayout& out, const TextLayout& like);

// Lays out `text` in lines no wider than `max_width` (when wrapping is on).
// `box_width`, when given, is the width that justification aligns within.
TextLayout layout_text(const Font& font, std::string_view text, const TextStyle& style,
                       std::optional<float> max_width = std::nullopt, std::optional<float> box_width = std::nullopt);

// The width of the widest word: the narrowest the text can be without breaking words.
float min_content_width(const Font& font, std::string_view text, const TextStyle& style);

// A measure function for a text leaf of the layout tree.
MeasureFn text_measure(std::shared_ptr<const Font> font, std::string text, TextStyle style);

// Lays texts out as layout_text() and min_content_width() do, in working lists it keeps and
// into a layout the caller keeps: a text laid out again (a label whose words change) costs no
// heap once those lists have grown to it.
class TextLayouter {
public:
    void layout(TextLayout& out, const Font& font, std::string_view text, const TextStyle& style,
                std::optional<float> max_width = std::nullopt, std::optional<float> box_width = std::nullopt);
    float min_content_width(const Font& font, std::string_view text, const TextStyle& style);

private:
    struct Word {
        std::size_t begin, end;  // code points [begin, end), spaces excluded
        float width;
        std::size_t spaces_after;
        float spaces_width;
        bool newline_after;
    };
    // A line as a run of code points, with the words (and their spaces) in it.
    struct Run {
        std::size_t begin, end;  // code points, trailing spaces excluded
        float width;
        std::size_t gaps;        // spaces inside the line, for justification
        bool last_of_paragraph;
    };
    void split_words(const Font& font, const TextStyle& s);
    std::u32string cps_;
    std::vector<Word> words_;
    std::vector<Run> runs_;
    TextLayout unwrapped_;  // a no-wrap text's one layout, for its width
};

// Texts laid out once for each face, style and width they are asked at, whichever node asks:
// a label that comes back (a popup's words, a coin's sign) is not broken into lines again.
// It forgets everything once it holds `most` layouts. Used from one thread at a time.
class TextCache {
public:
    explicit TextCache(std::size_t most = 4096) : most_(most) {}
    // What layout_text() gives; good until the next call.
    const TextLayout& layout(const Font& font, std::string_view text, const TextStyle& style,
                             std::optional<float> max_width = std::nullopt,
                             std::optional<float> box_width = std::nullopt);
    // What min_content_width() gives.
    float min_content_width(const Font& font, std::string_view text, const TextStyle& style);
    std::size_t size() const { return layouts_.size(); }

private:
    struct Key {
        std::uint32_t font;
        std::string_view text;  // into `owned` once stored
        TextStyle style;
        std::optional<float> max_width, box_width;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    template <typename V>
    V& slot(std::unordered_map<Key, std::pair<std::unique_ptr<std::string>, V>, KeyHash>& map, Key key, bool& fresh);
    std::size_t most_;
    std::unordered_map<Key, std::pair<std::unique_ptr<std::string>, TextLayout>, KeyHash> layouts_;
    std::unordered_map<Key, std::pair<std::unique_ptr<std::string>, float>, KeyHash> widths_;
    TextLayouter layouter_;
};

// A measure function for a text leaf that asks `cache`.
MeasureFn text_measure(std::shared_ptr<TextCache> cache, std::shared_ptr<const Font> font, std::string text,
                       TextStyle style);

struct AtlasGlyph {
    PixelRect rect;               // in the atlas image; empty for blank glyphs
    glm::vec2 offset{0.0f};       // from the pen position to the bitmap's top-left (y down)
};

// Rasterized glyphs packed into one RGBA image (white, coverage in alpha) that
// grows as needed, keeping every glyph where it was.
class GlyphAtlas {
public:
    explicit GlyphAtlas(std::uint32_t initial_size = 256, std::uint32_t max_size = 4096);

    // The glyph at `style`'s size, weight and width, rasterized on first use;
    // nothing when the atlas is full.
    const AtlasGlyph* glyph(const Font& font, char32_t cp, const TextStyle& style);

    const Picture& image() const { return image_; }
    // Bumped whenever pixels change, so the renderer knows to upload again.
    std::uint64_t version() const { return version_; }
    std::size_t glyph_count() const { return count_; }
    // Bumped by clear(): between two bumps every glyph stays where it was placed.
    std::uint64_t generation() const { return generation_; }
    // True when a glyph was refused since the last clear.
    bool overflowed() const { return overflowed_; }
    // Forgets every glyph (pointers handed out before become invalid) and keeps
    // the image's size; a frame that overflowed starts again from here.
    void clear();

private:
    struct Key {
        std::uint32_t font;
        char32_t cp;
        std::uint32_t size_q;   // size in quarter pixels
        std::uint32_t width_q;  // width in thousandths
        bool bold;
        bool operator==(const Key&) const = default;
    };
    // One place of the open-addressed table: a key and where its glyph stands in the pool.
    struct Slot {
        Key key;
        std::uint32_t glyph;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu, kRefused = 0xFFFFFFFEu;
    // Glyphs stand in blocks that never move, so a pointer handed out stays good till clear().
    static constexpr std::size_t kBlock = 256;
    static std::size_t hash(const Key& k);
    Slot& slot_of(const Key& k);
    const AtlasGlyph* keep(const Key& k, std::optional<AtlasGlyph> g);
    bool place(std::uint32_t w, std::uint32_t h, PixelRect& out);
    bool grow();

    Picture image_;
    std::uint32_t max_size_;
    std::uint64_t version_ = 0;
    std::uint64_t generation_ = 0;
    std::uint32_t shelf_y_ = 0, shelf_h_ = 0, cursor_x_ = 0;
    bool full_logged_ = false;
    bool overflowed_ = false;
    // Room for many more glyphs than a screen of text asks for is taken at the start and
    // kept through clear(): a new letter or size in play takes no memory.
    std::vector<Slot> slots_;  // a power of two, never more than half full
    std::vector<std::unique_ptr<AtlasGlyph[]>> blocks_;
    std::size_t count_ = 0, placed_ = 0;  // keys held; glyphs in the blocks
};

}  // namespace eng::ui
