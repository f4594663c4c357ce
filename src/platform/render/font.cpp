/*
 * Rasterises glyphs on demand into one shared atlas and turns strings into textured quads. Text is
 * decoded to codepoints, Get finds or draws each glyph, and Layout breaks lines by the advances
 * before it places quads. Measuring goes through Get as well, so even MeasureLine can add to the
 * atlas. When the atlas is full, Reset empties it, which leaves earlier Glyph references and
 * texture coordinates stale and moves the version on.
 */
#include "platform/render/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

// Static, so another part of the program may bring its own copy of the library.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace engine {

// One loaded font. stb_truetype keeps a pointer into the file's bytes instead of copying them, so
// bytes must live as long as info and must not be resized after stbtt_InitFont.
struct FontAtlas::FontData {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
    float Scale(int pixelSize) const {
        return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
    }
};

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsIcon(std::uint32_t cp) {
    return cp >= 0xF000 && cp <= 0xF8FF;
}

struct IconName {
    const char* name;
    std::uint32_t codepoint;
};

// The icons the game's pages and controls use (Font Awesome 4.7 names).
constexpr IconName kIcons[] = {
    {"arrow-down", 0xf063},
    {"arrow-left", 0xf060},
    {"arrow-right", 0xf061},
    {"arrow-up", 0xf062},
    {"backward", 0xf04a},
    {"bars", 0xf0c9},
    {"bell", 0xf0f3},
    {"bolt", 0xf0e7},
    {"bullhorn", 0xf0a1},
    {"bus", 0xf207},
    {"camera", 0xf030},
    {"car", 0xf1b9},
    {"check", 0xf00c},
    {"check-circle", 0xf058},
    {"chevron-down", 0xf078},
    {"chevron-left", 0xf053},
    {"chevron-right", 0xf054},
    {"chevron-up", 0xf077},
    {"circle", 0xf111},
    {"circle-o", 0xf10c},
    {"clock-o", 0xf017},
    {"cog", 0xf013},
    {"compress", 0xf066},
    {"exchange", 0xf0ec},
    {"exclamation-triangle", 0xf071},
    {"expand", 0xf065},
    {"eye", 0xf06e},
    {"film", 0xf008},
    {"flag", 0xf024},
    {"flag-checkered", 0xf11e},
    {"forward", 0xf04e},
    {"gamepad", 0xf11b},
    {"gift", 0xf06b},
    {"hand-pointer-o", 0xf25a},
    {"heart", 0xf004},
    {"home", 0xf015},
    {"info-circle", 0xf05a},
    {"keyboard-o", 0xf11c},
    {"lightbulb-o", 0xf0eb},
    {"list", 0xf03a},
    {"lock", 0xf023},
    {"map-marker", 0xf041},
    {"minus", 0xf068},
    {"money", 0xf0d6},
    {"moon-o", 0xf186},
    {"music", 0xf001},
    {"pause", 0xf04c},
    {"play", 0xf04b},
    {"plus", 0xf067},
    {"power-off", 0xf011},
    {"question-circle", 0xf059},
    {"random", 0xf074},
    {"refresh", 0xf021},
    {"repeat", 0xf01e},
    {"road", 0xf018},
    {"share-alt", 0xf1e0},
    {"shopping-cart", 0xf07a},
    {"sign-out", 0xf08b},
    {"star", 0xf005},
    {"star-half-o", 0xf123},
    {"star-o", 0xf006},
    {"stop", 0xf04d},
    {"street-view", 0xf21d},
    {"subway", 0xf239},
    {"sun-o", 0xf185},
    {"tachometer", 0xf0e4},
    {"th", 0xf00a},
    {"times", 0xf00d},
    {"train", 0xf238},
    {"trophy", 0xf091},
    {"tv", 0xf26c},
    {"undo", 0xf0e2},
    {"unlock", 0xf09c},
    {"user", 0xf007},
    {"users", 0xf0c0},
    {"video-camera", 0xf03d},
    {"volume-off", 0xf026},
    {"volume-up", 0xf028},
};

// An empty file counts as a failure, so the font parser is not handed an empty buffer.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

// Style takes the top byte, size starts at bit 32 and the codepoint fills the low 32 bits. Get
// clamps sizes to 256 first, so the fields cannot overlap.
std::uint64_t GlyphKey(FontStyle style, std::uint32_t cp, int size) {
    return (static_cast<std::uint64_t>(style) << 56) | (static_cast<std::uint64_t>(size) << 32) |
           cp;
}

}  // namespace

// The "fa-" prefix is optional: "fa-pause" and "pause" both give 0xf04c.
std::uint32_t IconCodepoint(std::string_view name) {
    if (name.substr(0, 3) == "fa-") name.remove_prefix(3);
    for (const IconName& icon : kIcons)
        if (name == icon.name) return icon.codepoint;
    return 0;
}

// The lead byte tells how many bytes follow, and each of those appends six bits: EF 81 8C starts
// as 0xF, becomes 0x3C1 and ends as 0xF04C.
std::vector<std::uint32_t> DecodeUtf8(std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // A sequence that runs past the end gives one replacement mark and ends the decoding,
        // which keeps the loop below inside the text.
        if (i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(kReplacement);
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a possible start: C3 41 gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

FontAtlas::FontAtlas() : pixels_(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0) {}
FontAtlas::~FontAtlas() = default;

// The slots are filled in the order text, bold, icons, which matches the values of FontStyle that
// Ascent and LineHeight use as an index.
bool FontAtlas::Load(const std::string& regular, const std::string& bold, const std::string& icons,
                     std::string* error) {
    const std::string* paths[3] = {&regular, &bold, &icons};
    const char* what[3] = {"text font", "bold font", "icon font"};
    for (int i = 0; i < 3; ++i) {
        auto data = std::make_unique<FontData>();
        if (!ReadFile(*paths[i], data->bytes)) {
            if (error) *error = std::string("cannot read the ") + what[i] + " " + *paths[i];
            return false;
        }
        const int offset = stbtt_GetFontOffsetForIndex(data->bytes.data(), 0);
        if (offset < 0 || !stbtt_InitFont(&data->info, data->bytes.data(), offset)) {
            if (error) *error = std::string("the ") + what[i] + " " + *paths[i] + " is not a font";
            return false;
        }
        stbtt_GetFontVMetrics(&data->info, &data->ascent, &data->descent, &data->lineGap);
        fonts_[i] = std::move(data);
    }
    // Cached glyphs were drawn from the previous fonts, so they must go once the new ones are in
    // place.
    Reset();
    return true;
}

// The codepoint wins over the style, so an icon inside regular or bold text still comes from the
// icon font. Null when that slot holds no font.
FontAtlas::FontData* FontAtlas::FontFor(FontStyle style, std::uint32_t cp) const {
    if (IsIcon(cp) || style == FontStyle::Icons) return fonts_[2].get();
    return fonts_[style == FontStyle::Bold ? 1 : 0].get();
}

void FontAtlas::Reset() {
    glyphs_.clear();
    std::fill(pixels_.begin(), pixels_.end(), 0);
    shelfX_ = shelfY_ = 1;
    shelfHeight_ = 0;
    // The version goes up instead of back to its start, so whoever holds a copy of the pixels can
    // tell that they changed.
    ++version_;
}

// Places bitmaps left to right on shelves as high as their tallest one, with a one-pixel gap that
// keeps filtered sampling from picking up a neighbour. In an empty atlas a 10 by 12 bitmap lands
// at (1, 1) and moves the pen to x 12; if nothing taller follows, the next shelf starts at y 14.
// False when there is no room left.
bool FontAtlas::Pack(int w, int h, int& x, int& y) {
    if (w + 2 > kAtlasSize || h + 2 > kAtlasSize) return false;
    if (shelfX_ + w + 1 > kAtlasSize) {
        shelfY_ += shelfHeight_ + 1;
        shelfX_ = 1;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h + 1 > kAtlasSize) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += w + 1;
    shelfHeight_ = std::max(shelfHeight_, h);
    return true;
}

// Draws a glyph on the first request for its style, codepoint and size, and answers from the map
// afterwards. The returned reference holds only until a later call has to Reset, so copy what must
// last longer.
const FontAtlas::Glyph& FontAtlas::Get(FontStyle style, std::uint32_t cp, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 4, 256);
    if (IsIcon(cp)) style = FontStyle::Icons;
    const std::uint64_t key = GlyphKey(style, cp, pixelSize);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;

    static const Glyph kEmpty{};
    FontData* font = FontFor(style, cp);
    if (!font) return kEmpty;
    // Glyph index 0 is the font's missing-glyph entry. A space is let through because Layout needs
    // only its advance.
    if (stbtt_FindGlyphIndex(&font->info, static_cast<int>(cp)) == 0 && cp != ' ') {
        // Not in this font: the replacement mark of the text font, or nothing.
        if (cp == kReplacement || cp == '?') return glyphs_[key] = kEmpty;
        return glyphs_[key] =
                   Get(style == FontStyle::Icons ? FontStyle::Regular : style, '?', pixelSize);
    }
    const float scale = font->Scale(pixelSize);
    Glyph g;
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&font->info, static_cast<int>(cp), &advance, &lsb);
    g.advance = advance * scale;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The box is measured from the pen on the baseline with y down, so y0 is negative for a letter
    // that stands above the line.
    stbtt_GetCodepointBitmapBox(&font->info, static_cast<int>(cp), scale, scale, &x0, &y0, &x1,
                                &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        int px = 0, py = 0;
        if (!Pack(w, h, px, py)) {
            // Full: start over; glyphs of this frame are drawn again next frame.
            Reset();
            // Too big even for an empty atlas: the glyph keeps its advance but has no size, so
            // Layout leaves its width blank.
            if (!Pack(w, h, px, py)) return glyphs_[key] = g;
        }
        stbtt_MakeCodepointBitmap(&font->info,
                                  &pixels_[static_cast<std::size_t>(py) * kAtlasSize + px], w, h,
                                  kAtlasSize, scale, scale, static_cast<int>(cp));
        g.offset = Vec2(static_cast<float>(x0), static_cast<float>(y0));
        g.size = Vec2(static_cast<float>(w), static_cast<float>(h));
        const float inv = 1.0f / kAtlasSize;
        g.uvMin = Vec2(static_cast<float>(px), static_cast<float>(py)) * inv;
        g.uvMax = Vec2(static_cast<float>(px + w), static_cast<float>(py + h)) * inv;
        ++version_;
    }
    return glyphs_[key] = g;
}

float FontAtlas::Ascent(FontStyle style, int pixelSize) const {
    const FontData* f = fonts_[static_cast<int>(style)].get();
    return f ? f->ascent * f->Scale(pixelSize) : pixelSize * 0.8f;
}

float FontAtlas::LineHeight(FontStyle style, int pixelSize) const {
    const FontData* f = fonts_[static_cast<int>(style)].get();
    return f ? (f->ascent - f->descent + f->lineGap) * f->Scale(pixelSize) : pixelSize * 1.2f;
}

float FontAtlas::MeasureLine(std::string_view text, FontStyle style, int pixelSize) {
    float w = 0;
    for (std::uint32_t cp : DecodeUtf8(text)) w += Get(style, cp, pixelSize).advance;
    return w;
}

// Works in two passes: the first splits the text into lines and measures them, the second aligns
// the block and emits quads. Lines beyond the rectangle's height are returned too, not clipped.
std::vector<GlyphQuad> FontAtlas::Layout(std::string_view text, FontStyle style, int pixelSize,
                                         const Rect& rect, TextAlignment alignment, bool wrap,
                                         float lineSpacing) {
    std::vector<GlyphQuad> quads;
    const std::vector<std::uint32_t> cps = DecodeUtf8(text);
    if (cps.empty()) return quads;
    auto advance = [&](std::uint32_t cp) { return Get(style, cp, pixelSize).advance; };

    // Lines as ranges of codepoints, broken at '\n' and, when wrapping, at spaces.
    struct Line {
        std::size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    std::size_t start = 0;
    // start may equal the size, so a trailing newline yields a last, empty line that counts
    // towards the height.
    while (start <= cps.size()) {
        std::size_t end = start;
        float width = 0;
        std::size_t lastSpace = std::string::npos;
        float widthAtSpace = 0;
        while (end < cps.size() && cps[end] != '\n') {
            const float a = advance(cps[end]);
            // Requiring end > start puts a glyph wider than the rectangle on a line of its own, so
            // the loop always moves on. With advances of 10 and a width of 45, "ab cd" overflows
            // at 'd' and falls back to the space, leaving "ab" 20 wide; a line without a space
            // breaks inside the word.
            if (wrap && width + a > rect.width && end > start) {
                if (lastSpace != std::string::npos) {
                    end = lastSpace;
                    width = widthAtSpace;
                }
                break;
            }
            if (cps[end] == ' ') {
                lastSpace = end;
                // Taken before the space is added, so the space at a break does not shift a
                // centred or right-aligned line.
                widthAtSpace = width;
            }
            width += a;
            ++end;
        }
        lines.push_back({start, end, width});
        if (end >= cps.size()) break;
        // Skip the break character (a newline, or the space the line wrapped at).
        start = (cps[end] == '\n' || cps[end] == ' ') ? end + 1 : end;
    }

    // Icon-style text uses the regular font's metrics, so it shares a baseline with regular text
    // of the same size.
    const float ascent = Ascent(style == FontStyle::Icons ? FontStyle::Regular : style, pixelSize);
    const float lineHeight =
        LineHeight(style == FontStyle::Icons ? FontStyle::Regular : style, pixelSize);
    const float step = lineHeight * lineSpacing;
    // The last line counts its height, not its step: three lines of 20 at spacing 1.5 take 30 + 30
    // + 20 = 80.
    const float total = step * static_cast<float>(lines.size() - 1) + lineHeight;
    const int a = static_cast<int>(alignment);
    // Alignment values run in rows of three from the top left: 5 gives column 2 and row 1, the
    // right edge at mid-height.
    const int column = a % 3, row = a / 3;
    float top = rect.y;
    if (row == 1) top = rect.y + (rect.height - total) * 0.5f;
    if (row == 2) top = rect.y + rect.height - total;
    const float baseline0 = std::round(top + ascent);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        float x = rect.x;
        if (column == 1) x = rect.x + (rect.width - line.width) * 0.5f;
        if (column == 2) x = rect.x + rect.width - line.width;
        x = std::round(x);
        // Whole-pixel baselines keep the bitmaps sharp. Rounding the product, not each step, keeps
        // the error from growing down the block.
        const float baseline = baseline0 + std::round(step * static_cast<float>(li));
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const Glyph& g = Get(style, cps[i], pixelSize);
            if (g.size.x > 0) {
                GlyphQuad q;
                q.min = Vec2(std::round(x) + g.offset.x, baseline + g.offset.y);
                q.max = q.min + g.size;
                q.uvMin = g.uvMin;
                q.uvMax = g.uvMax;
                quads.push_back(q);
            }
            // The pen keeps its fraction and only the drawn position is rounded, so errors do not
            // add up along the line.
            x += g.advance;
        }
    }
    return quads;
}

}  // namespace engine
