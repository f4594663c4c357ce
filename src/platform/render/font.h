// Text for the UI: DejaVu Sans (regular and bold) and Font Awesome icons, rasterised with
// stb_truetype into one glyph atlas on first use at each pixel size. Icon codepoints
// (U+F000..U+F8FF) come from the icon font whatever the style, so "\uf04c Pause" works.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/ui.h"

namespace engine {

enum class FontStyle : std::uint8_t { Regular, Bold, Icons };

struct GlyphQuad {
    Vec2 min, max;      // pixels, y down
    Vec2 uvMin, uvMax;  // in the atlas
};

// Font Awesome 4.7 codepoint by icon name ("pause", "fa-pause"); 0 when unknown.
std::uint32_t IconCodepoint(std::string_view name);
// Decodes UTF-8; malformed bytes become U+FFFD.
std::vector<std::uint32_t> DecodeUtf8(std::string_view text);

class FontAtlas {
  public:
    static constexpr int kAtlasSize = 1024;

    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // False with a message naming the file that is missing or not a font.
    bool Load(const std::string& regular, const std::string& bold, const std::string& icons,
              std::string* error);

    struct Glyph {
        Vec2 offset{0, 0};  // top-left of the bitmap from the pen, y down
        Vec2 size{0, 0};
        Vec2 uvMin{0, 0}, uvMax{0, 0};
        float advance = 0;
    };
    const Glyph& Get(FontStyle style, std::uint32_t codepoint, int pixelSize);
    float Ascent(FontStyle style, int pixelSize) const;
    float LineHeight(FontStyle style, int pixelSize) const;

    // Width of one line (no wrapping).
    float MeasureLine(std::string_view text, FontStyle style, int pixelSize);
    // Glyph quads of `text` laid out in `rect` (pixels): wrapped at its width when `wrap`,
    // aligned inside it, lines `lineSpacing` apart.
    std::vector<GlyphQuad> Layout(std::string_view text, FontStyle style, int pixelSize,
                                  const Rect& rect, TextAlignment alignment, bool wrap,
                                  float lineSpacing);

    // Single-channel coverage, kAtlasSize squared; `version` moves when glyphs are added.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::uint64_t version() const { return version_; }

  private:
    struct FontData;
    FontData* FontFor(FontStyle style, std::uint32_t codepoint) const;
    bool Pack(int w, int h, int& x, int& y);
    void Reset();

    std::unique_ptr<FontData> fonts_[3];
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 1;
    int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
};

}  // namespace engine
