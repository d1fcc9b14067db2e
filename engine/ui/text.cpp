#include "engine/ui/text.h"
#include "engine/log.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <utf8proc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <fmt/format.h>

namespace eng::ui {

struct Font::Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

namespace {

std::atomic<std::uint32_t> next_font_id{1};

constexpr char32_t replacement = 0xFFFD;

bool is_space(char32_t c) { return c == U' ' || c == U'\t'; }

// Synthesized bold thickens strokes by a twenty-fourth of the em, as FreeType does.
float bold_extra(const TextStyle& s) { return s.bold ? s.size / 24.0f : 0.0f; }

float glyph_advance(const Font& font, char32_t cp, const TextStyle& s) {
    if (cp == U'\t') return 4.0f * font.advance(U' ', s.size) * s.width;
    return font.advance(cp, s.size) * s.width + bold_extra(s);
}

}  // namespace

Expected<std::shared_ptr<Font>> Font::from_bytes(std::vector<std::uint8_t> bytes) {
    std::shared_ptr<Font> font(new Font());
    font->bytes_ = std::move(bytes);
    font->face_ = std::make_unique<Face>();
    if (FT_Init_FreeType(&font->face_->lib) != 0) return make_error("could not start FreeType");
    // FreeType reads from the bytes for the face's whole life; the font owns them.
    if (FT_New_Memory_Face(font->face_->lib, font->bytes_.data(), FT_Long(font->bytes_.size()), 0,
                           &font->face_->face) != 0)
        return make_error("not a usable font file");
    if (!FT_IS_SCALABLE(font->face_->face)) return make_error("the font has no outlines to scale");
    FT_Select_Charmap(font->face_->face, FT_ENCODING_UNICODE);
    font->id_ = next_font_id++;
    // The Latin letters' advances are learnt as the font is read: a town's accented name met in
    // play then takes no memory.
    font->advance_units_.reserve(1024);
    for (char32_t cp = 0x20; cp < 0x180; ++cp) (void)font->advance(cp, 1.0f);
    return font;
}

Font::~Font() = default;

float Font::ascent(float size) const {
    return float(face_->face->ascender) * size / float(face_->face->units_per_EM);
}

float Font::descent(float size) const {
    return -float(face_->face->descender) * size / float(face_->face->units_per_EM);
}

bool Font::has_glyph(char32_t cp) const { return FT_Get_Char_Index(face_->face, FT_ULong(cp)) != 0; }

float Font::advance(char32_t cp, float size) const {
    auto it = advance_units_.find(cp);
    if (it == advance_units_.end()) {
        FT_Fixed units = 0;
        const FT_UInt index = FT_Get_Char_Index(face_->face, FT_ULong(cp));
        FT_Get_Advance(face_->face, index, FT_LOAD_NO_SCALE, &units);
        it = advance_units_.emplace(cp, float(units)).first;
    }
    return it->second * size / float(face_->face->units_per_EM);
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    decode_utf8(text, out);
    return out;
}

void decode_utf8(std::string_view text, std::u32string& out) {
    out.clear();
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {
            cp = replacement;
            n = 1;
        }
        out.push_back(char32_t(cp));
        p += n;
        left -= n;
    }
}

void TextLayouter::split_words(const Font& font, const TextStyle& s) {
    const std::u32string& cps = cps_;
    words_.clear();
    std::size_t i = 0;
    while (i <= cps.size()) {
        Word w{i, i, 0.0f, 0, 0.0f, false};
        while (i < cps.size() && !is_space(cps[i]) && cps[i] != U'\n') w.width += glyph_advance(font, cps[i++], s);
        w.end = i;
        while (i < cps.size() && is_space(cps[i])) {
            w.spaces_width += glyph_advance(font, cps[i++], s);
            ++w.spaces_after;
        }
        if (i < cps.size() && cps[i] == U'\n') {
            w.newline_after = true;
            ++i;
        }
        words_.push_back(w);
        if (i >= cps.size() && !w.newline_after) break;
        if (i >= cps.size()) {
            // A final line break starts an empty last line.
            words_.push_back(Word{i, i, 0.0f, 0, 0.0f, false});
            break;
        }
    }
}

float TextLayouter::min_content_width(const Font& font, std::string_view text, const TextStyle& style) {
    if (style.line_break == LineBreak::NoWrap) {
        layout(unwrapped_, font, text, style);
        return unwrapped_.size.x;
    }
    decode_utf8(text, cps_);
    split_words(font, style);
    float widest = 0.0f;
    for (const Word& w : words_) widest = std::max(widest, w.width);
    return widest;
}

float min_content_width(const Font& font, std::string_view text, const TextStyle& style) {
    return TextLayouter{}.min_content_width(font, text, style);
}

TextLayout layout_text(const Font& font, std::string_view text, const TextStyle& style, std::optional<float> max_width,
                       std::optional<float> box_width) {
    TextLayout out;
    TextLayouter{}.layout(out, font, text, style, max_width, box_width);
    return out;
}

namespace {

// A line of some length: a text that changes (a clock, a speed) then lays out into the room it
// has instead of growing a little at a time.
constexpr std::size_t kTextRoom = 48;

std::size_t room_for(std::size_t text_bytes) {
    return text_bytes <= kTextRoom ? kTextRoom : text_bytes + text_bytes / 2;
}

}  // namespace

void keep_text_room(TextLayout& out, std::size_t text_bytes) {
    const std::size_t need = room_for(text_bytes);
    if (out.glyphs.capacity() < std::max(kTextRoom, text_bytes)) out.glyphs.reserve(need);
    // A line for every glyph: a text is laid out in a box of no width before its box has one
    // (a card that just came, a panel shown again), a glyph a line.
    if (out.lines.capacity() < std::max(kTextRoom, text_bytes)) out.lines.reserve(need);
}

void keep_room_of(TextLayout& out, const TextLayout& like) {
    if (like.glyphs.capacity() < kRoomyGlyphs) return;
    if (out.glyphs.capacity() < like.glyphs.capacity()) out.glyphs.reserve(like.glyphs.capacity());
    if (out.lines.capacity() < like.lines.capacity()) out.lines.reserve(like.lines.capacity());
}

void TextLayouter::layout(TextLayout& out, const Font& font, std::string_view text, const TextStyle& style,
                          std::optional<float> max_width, std::optional<float> box_width) {
    // The layouter's own lists take room for a few paragraphs once: the UI's texts that change
    // are all worked in one layouter's lists.
    constexpr std::size_t scratch = 1024;
    const std::size_t need = room_for(text.size());
    if (cps_.capacity() < std::max(scratch, text.size())) cps_.reserve(std::max(scratch, need));
    if (words_.capacity() < std::max(scratch, text.size()) / 4) words_.reserve(std::max(scratch, need) / 4);
    if (runs_.capacity() < scratch / 16) runs_.reserve(scratch / 16);
    keep_text_room(out, text.size());
    decode_utf8(text, cps_);
    split_words(font, style);
    const std::u32string& cps = cps_;
    const bool wrap = style.line_break == LineBreak::WordBoundary && max_width.has_value();
    const float limit = wrap ? std::max(0.0f, *max_width) : 0.0f;
    // A little slack so a line that fits exactly is not pushed over by rounding.
    const float slack = 0.01f;

    std::vector<Run>& runs = runs_;
    runs.clear();
    Run cur{0, 0, 0.0f, 0, false};
    bool open = false;
    float pending_space = 0.0f;
    std::size_t pending_gaps = 0;
    auto close = [&](bool paragraph_end) {
        cur.last_of_paragraph = paragraph_end;
        runs.push_back(cur);
        open = false;
        pending_space = 0.0f;
        pending_gaps = 0;
    };
    for (const Word& w : words_) {
        std::size_t at = w.begin;
        float width = w.width;
        if (open && wrap && cur.width + pending_space + width > limit + slack) close(false);
        if (!open) {
            cur = Run{at, at, 0.0f, 0, false};
            open = true;
        } else {
            cur.width += pending_space;
            cur.gaps += pending_gaps;
        }
        // A word wider than the whole line breaks between its characters.
        while (wrap && cur.width + width > limit + slack && at < w.end) {
            float used = 0.0f;
            std::size_t cut = at;
            while (cut < w.end && cur.width + used + glyph_advance(font, cps[cut], style) <= limit + slack)
                used += glyph_advance(font, cps[cut++], style);
            if (cut == at && cur.end == cur.begin) used += glyph_advance(font, cps[cut++], style);  // one at least
            cur.end = cut;
            cur.width += used;
            width -= used;
            at = cut;
            if (at < w.end) {
                close(false);
                cur = Run{at, at, 0.0f, 0, false};
                open = true;
            }
        }
        cur.end = w.end;
        cur.width += width;
        pending_space = w.spaces_width;
        pending_gaps = w.spaces_after;
        if (w.newline_after) close(true);
    }
    if (open) close(true);

    out.glyphs.clear();
    out.lines.clear();
    // A narrow box breaks a text into more lines than its length tells: room for half as many again.
    if (out.lines.capacity() < runs.size()) out.lines.reserve(runs.size() + runs.size() / 2);
    const float line_h = style.size * style.line_height;
    const float asc = font.ascent(style.size), desc = font.descent(style.size);
    float widest = 0.0f;
    for (const Run& r : runs) widest = std::max(widest, r.width);
    const float align_width = box_width.value_or(widest);
    for (std::size_t li = 0; li < runs.size(); ++li) {
        const Run& r = runs[li];
        TextLine line;
        line.width = r.width;
        line.baseline = float(li) * line_h + (line_h - (asc + desc)) / 2.0f + asc;
        line.first_glyph = out.glyphs.size();
        float x = 0.0f, extra_per_gap = 0.0f;
        const float free = std::max(0.0f, align_width - r.width);
        switch (style.justify) {
            case Justify::Left: break;
            case Justify::Center: x = free / 2.0f; break;
            case Justify::Right: x = free; break;
            case Justify::Justified:
                if (!r.last_of_paragraph && r.gaps > 0) extra_per_gap = free / float(r.gaps);
                break;
        }
        for (std::size_t i = r.begin; i < r.end; ++i) {
            const float adv = glyph_advance(font, cps[i], style);
            if (is_space(cps[i])) {
                x += adv + extra_per_gap;
                continue;
            }
            out.glyphs.push_back(PlacedGlyph{cps[i], {x, line.baseline}, adv, std::uint32_t(li)});
            x += adv;
        }
        line.glyph_count = out.glyphs.size() - line.first_glyph;
        out.lines.push_back(line);
    }
    out.size = {widest, line_h * float(runs.size())};
    out.first_baseline = out.lines.empty() ? 0.0f : out.lines[0].baseline;
}

MeasureFn text_measure(std::shared_ptr<const Font> font, std::string text, TextStyle style) {
    // Layout asks the same question several times a frame; only the wrap width matters.
    struct Memo {
        std::optional<float> wrap_at;
        Measured result;
    };
    return [font = std::move(font), text = std::move(text), style, memo = std::vector<Memo>()](
               std::optional<float> known_w, std::optional<float>, Space avail_w, Space) mutable {
        std::optional<float> wrap_at;
        if (known_w) wrap_at = *known_w;
        else if (avail_w.is_definite()) wrap_at = avail_w.value;
        else if (avail_w.kind == Space::Kind::MinContent) wrap_at = min_content_width(*font, text, style);
        for (const Memo& m : memo)
            if (m.wrap_at == wrap_at) return m.result;
        const TextLayout l = layout_text(*font, text, style, wrap_at);
        const Measured result{l.size, l.first_baseline};
        if (memo.size() >= 4) memo.erase(memo.begin());
        memo.push_back({wrap_at, result});
        return result;
    };
}

std::size_t TextCache::KeyHash::operator()(const Key& k) const {
    const auto bits = [](float f) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        return std::uint64_t(u);
    };
    const auto width = [&](std::optional<float> w) -> std::uint64_t { return w ? bits(*w) | (std::uint64_t(1) << 32) : 0; };
    std::uint64_t h = std::hash<std::string_view>{}(k.text);
    for (const std::uint64_t v :
         {std::uint64_t(k.font), bits(k.style.size), bits(k.style.line_height), bits(k.style.width),
          std::uint64_t(k.style.bold) | std::uint64_t(k.style.line_break) << 1 | std::uint64_t(k.style.justify) << 9,
          width(k.max_width), width(k.box_width)})
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h ^ (h >> 29));
}

// The entry for `key`, made (with its own copy of the text) when there is none.
template <typename V>
V& TextCache::slot(std::unordered_map<Key, std::pair<std::unique_ptr<std::string>, V>, KeyHash>& map, Key key,
                   bool& fresh) {
    if (auto it = map.find(key); it != map.end()) {
        fresh = false;
        return it->second.second;
    }
    if (map.size() >= most_) map.clear();
    auto owned = std::make_unique<std::string>(key.text);
    key.text = *owned;
    fresh = true;
    return map.emplace(key, std::pair<std::unique_ptr<std::string>, V>(std::move(owned), V{})).first->second.second;
}

const TextLayout& TextCache::layout(const Font& font, std::string_view text, const TextStyle& style,
                                    std::optional<float> max_width, std::optional<float> box_width) {
    bool fresh = false;
    TextLayout& l = slot(layouts_, Key{font.id(), text, style, max_width, box_width}, fresh);
    if (fresh) layouter_.layout(l, font, text, style, max_width, box_width);
    return l;
}

float TextCache::min_content_width(const Font& font, std::string_view text, const TextStyle& style) {
    bool fresh = false;
    float& w = slot(widths_, Key{font.id(), text, style, std::nullopt, std::nullopt}, fresh);
    if (fresh) w = layouter_.min_content_width(font, text, style);
    return w;
}

MeasureFn text_measure(std::shared_ptr<TextCache> cache, std::shared_ptr<const Font> font, std::string text,
                       TextStyle style) {
    return [cache = std::move(cache), font = std::move(font), text = std::move(text), style](
               std::optional<float> known_w, std::optional<float>, Space avail_w, Space) {
        std::optional<float> wrap_at;
        if (known_w) wrap_at = *known_w;
        else if (avail_w.is_definite()) wrap_at = avail_w.value;
        else if (avail_w.kind == Space::Kind::MinContent) wrap_at = cache->min_content_width(*font, text, style);
        const TextLayout& l = cache->layout(*font, text, style, wrap_at);
        return Measured{l.size, l.first_baseline};
    };
}

std::size_t GlyphAtlas::hash(const Key& k) {
    std::uint64_t h = k.font;
    h = h * 0x9E3779B97F4A7C15ull ^ k.cp;
    h = h * 0x9E3779B97F4A7C15ull ^ k.size_q;
    h = h * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(k.width_q) << 1 | std::uint64_t(k.bold));
    return std::size_t(h ^ (h >> 29));
}

namespace {

// Glyphs a UI holds before its atlas takes more room: every letter of the font at a dozen sizes.
constexpr std::size_t kGlyphRoom = 2048;

}  // namespace

GlyphAtlas::GlyphAtlas(std::uint32_t initial_size, std::uint32_t max_size)
    : image_(Picture::filled(std::max(initial_size, 16u), std::max(initial_size, 16u), {255, 255, 255, 0})),
      max_size_(std::max(max_size, std::max(initial_size, 16u))),
      slots_(2 * kGlyphRoom, Slot{{}, kEmpty}) {
    blocks_.reserve(kGlyphRoom / kBlock * 4);
    for (std::size_t i = 0; i < kGlyphRoom / kBlock; ++i) blocks_.push_back(std::make_unique<AtlasGlyph[]>(kBlock));
}

GlyphAtlas::Slot& GlyphAtlas::slot_of(const Key& k) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(k) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.glyph == kEmpty || s.key == k) return s;
    }
}

const AtlasGlyph* GlyphAtlas::keep(const Key& k, std::optional<AtlasGlyph> g) {
    if (2 * (count_ + 1) > slots_.size()) {
        const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(2 * slots_.size(), Slot{{}, kEmpty}));
        for (const Slot& s : old)
            if (s.glyph != kEmpty) slot_of(s.key) = s;
    }
    Slot& s = slot_of(k);
    ++count_;
    s.key = k;
    if (!g) {
        s.glyph = kRefused;
        return nullptr;
    }
    if (placed_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<AtlasGlyph[]>(kBlock));
    AtlasGlyph& at = blocks_[placed_ / kBlock][placed_ % kBlock];
    at = *g;
    s.glyph = std::uint32_t(placed_++);
    return &at;
}

bool GlyphAtlas::grow() {
    if (image_.width * 2 > max_size_) return false;
    const std::uint32_t w = image_.width * 2, h = image_.height * 2;
    Picture bigger = Picture::filled(w, h, {255, 255, 255, 0});
    for (std::uint32_t y = 0; y < image_.height; ++y)
        std::memcpy(bigger.pixel(0, y), image_.pixel(0, y), std::size_t(image_.width) * 4);
    image_ = std::move(bigger);
    ++version_;
    return true;
}

// Shelf packing with a pixel of space around every glyph so filtering never bleeds.
bool GlyphAtlas::place(std::uint32_t w, std::uint32_t h, PixelRect& out) {
    const std::uint32_t pw = w + 1, ph = h + 1;
    for (;;) {
        if (cursor_x_ + pw > image_.width) {
            shelf_y_ += shelf_h_;
            shelf_h_ = 0;
            cursor_x_ = 0;
        }
        if (pw <= image_.width && shelf_y_ + std::max(shelf_h_, ph) <= image_.height) break;
        if (!grow()) return false;
    }
    out = PixelRect{cursor_x_, shelf_y_, w, h};
    cursor_x_ += pw;
    shelf_h_ = std::max(shelf_h_, ph);
    return true;
}

void GlyphAtlas::clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{{}, kEmpty});
    count_ = placed_ = 0;
    std::fill(image_.pixels.begin(), image_.pixels.end(), std::uint8_t(0));
    for (std::size_t i = 0; i < image_.pixels.size(); i += 4) image_.pixels[i] = image_.pixels[i + 1] = image_.pixels[i + 2] = 255;
    shelf_y_ = shelf_h_ = cursor_x_ = 0;
    overflowed_ = false;
    ++version_;
    ++generation_;
}

const AtlasGlyph* GlyphAtlas::glyph(const Font& font, char32_t cp, const TextStyle& style) {
    const Key key{font.id(), cp, std::uint32_t(std::lround(std::max(style.size, 1.0f) * 4.0f)),
                  std::uint32_t(std::lround(std::clamp(style.width, 0.25f, 4.0f) * 1000.0f)), style.bold};
    if (const Slot& found = slot_of(key); found.glyph != kEmpty)
        return found.glyph == kRefused ? nullptr : &blocks_[found.glyph / kBlock][found.glyph % kBlock];

    FT_Face face = font.face_->face;
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(cp));
    FT_Set_Char_Size(face, 0, FT_F26Dot6(key.size_q * 16), 72, 72);  // quarter pixels to 26.6
    FT_Matrix stretch{FT_Fixed(key.width_q * 65536 / 1000), 0, 0, 0x10000};
    FT_Set_Transform(face, &stretch, nullptr);
    const FT_Error err = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    FT_Set_Transform(face, nullptr, nullptr);
    if (err != 0) {
        return keep(key, AtlasGlyph{});
    }
    FT_GlyphSlot slot = face->glyph;
    if (style.bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        const auto strength = FT_Pos(std::lround(double(key.size_q) / 4.0 / 24.0 * 64.0));
        FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return keep(key, AtlasGlyph{});
    }
    const FT_Bitmap& bm = slot->bitmap;
    AtlasGlyph g;
    g.offset = {float(slot->bitmap_left), -float(slot->bitmap_top)};
    if (bm.width > 0 && bm.rows > 0) {
        if (!place(bm.width, bm.rows, g.rect)) {
            if (!full_logged_) eng::log_warn("UI glyph atlas is full at {} px; some text is not drawn", image_.width);
            full_logged_ = true;
            overflowed_ = true;
            return keep(key, std::nullopt);
        }
        for (std::uint32_t y = 0; y < bm.rows; ++y) {
            const unsigned char* src = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
            for (std::uint32_t x = 0; x < bm.width; ++x) image_.pixel(g.rect.x + x, g.rect.y + y)[3] = src[x];
        }
        ++version_;
    }
    return keep(key, g);
}

}  // namespace eng::ui
