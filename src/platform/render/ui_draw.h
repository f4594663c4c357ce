// Draws the UI model's draw list over the 3D view: rounded panels with soft shadows, fills
// (horizontal, vertical, radial), pictures, Font Awesome icons and text, in list order.
//
// Image sprites: "" a plain (rounded) colour, "circle" a disc, "fa-NAME" or "icon:NAME" a
// Font Awesome icon fitted in the rect, any other name a texture (textures::Named, or a
// picture registered with textures::RegisterNamed).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/font.h"
#include "platform/render/gl.h"
#include "platform/render/gpu_cache.h"
#include "platform/ui.h"

namespace engine {

struct RenderStats;

class UiPainter {
  public:
    UiPainter() = default;
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    bool Init(const std::string& regularFont, const std::string& boldFont,
              const std::string& iconFont, std::string* error);
    // `pixelScale`: drawable pixels per window pixel.
    void Draw(const std::vector<UIDrawItem>& items, Vec2 drawableSize, float pixelScale,
              gl::TextureCache& textures, RenderStats& stats);
    // Draws one invisible quad, so software GL builds the program's pixel code now rather
    // than when the first page shows up in the middle of a drive.
    void WarmUp(Vec2 drawableSize, gl::TextureCache& textures);
    FontAtlas& fonts() { return fonts_; }

  private:
    void UploadAtlas();
    // Draws the quads and runs made since they were last cleared.
    void Submit(Vec2 drawableSize, gl::TextureCache& textures, RenderStats& stats);
    struct Vertex {
        Vec2 position;
        Vec4 color;
        Vec2 uv;
        Vec4 shape;   // local position from the rect centre, half size (pixels)
        Vec4 params;  // mode, corner radius, softness, fill amount
        Vec4 fill;    // method, origin, clockwise
    };
    struct Run {
        std::size_t firstQuad = 0;
        std::size_t quadCount = 0;
        GLuint picture = 0;
        bool clipped = false;
        Rect clip;
    };
    struct QuadSpec {
        Rect rect;         // the shape's rect (drawable pixels)
        float grow = 1;    // the quad extends this far beyond the rect
        Vec2 shift{0, 0};  // moves the shape (a shadow's offset)
        Vec2 uvMin{0, 0}, uvMax{1, 1};
        float mode = 0, radius = 0, softness = 0, fillAmount = 1;
        Vec4 fill{0, 0, 0, 0};
        Color color;
    };
    void AddQuad(const QuadSpec& q, Vec2 pivot, float rotation, GLuint picture, bool clipped,
                 const Rect& clip);
    void AddImage(const UIDrawItem& item, float scale, gl::TextureCache& textures);
    void AddText(const UIDrawItem& item, float scale);
    // The pixel size a text's glyphs are made at: its own once it holds still, else the
    // nearest of a few sizes at or above it, so a text that grows or shrinks (a page popping
    // in) does not fill the atlas with a size a frame.
    int RasterSize(const Text& text, int pixels);
    void AddIcon(const UIDrawItem& item, std::uint32_t codepoint, float scale);

    FontAtlas fonts_;
    struct TextSize {
        int pixels = 0;
        int steadyFrames = 0;
    };
    std::unordered_map<const Text*, TextSize> textSizes_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, atlas_ = 0;
    GLint screenLoc_ = -1;
    std::uint64_t atlasVersion_ = 0;
    std::size_t indexQuads_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<Run> runs_;
    std::vector<std::string> warned_;
};

}  // namespace engine
