/*
 * Turns the UI's list of items into textured quads in one vertex buffer and draws them with one
 * shader program. Draw clears the vertices and runs, the Add methods append to them, and Submit
 * uploads the lot and makes one draw call per run. A run is a stretch of neighbouring quads with
 * the same picture and clip, so batching never changes the painting order. Glyphs come from the
 * font atlas, which is uploaded in Submit, after the layout has asked for the glyphs it needs.
 * Init must succeed before anything is drawn.
 */
#include "platform/render/ui_draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/log.h"
#include "platform/render/gl.h"
#include "platform/render/renderer.h"
#include "platform/render/shaders.h"
#include "platform/render/texture.h"

namespace engine {

namespace {

// The mode travels to the fragment shader as a float in the first part of Vertex::params, so these
// numbers and the shader's must agree.
constexpr float kModeShape = 0, kModeGlyph = 1, kModePicture = 2, kModeShadow = 3;

// With a buffer bound, GL reads these pointer arguments as byte offsets into it.
void* Offset(std::size_t bytes) {
    return reinterpret_cast<void*>(bytes);
}

Rect Scaled(const Rect& r, float s) {
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

// An "fa-" name is passed on whole, while "icon:" is cut off first, so "icon:home" looks up
// "home". Zero means the sprite is not an icon, and AddImage goes on to treat it as a shape or
// texture.
std::uint32_t SpriteIcon(const std::string& sprite) {
    if (sprite.rfind("fa-", 0) == 0) return IconCodepoint(sprite);
    if (sprite.rfind("icon:", 0) == 0) return IconCodepoint(std::string_view(sprite).substr(5));
    return 0;
}

}  // namespace

// Needs the GL context current. Names still 0 are skipped, so a painter whose Init failed or never
// ran can be destroyed too.
UiPainter::~UiPainter() {
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (atlas_) glDeleteTextures(1, &atlas_);
}

bool UiPainter::Init(const std::string& regularFont, const std::string& boldFont,
                     const std::string& iconFont, std::string* error) {
    if (!fonts_.Load(regularFont, boldFont, iconFont, error)) return false;
    program_ = gl::BuildProgram("ui", shaders::kUiVertex, shaders::kUiFragment, error);
    if (!program_) return false;
    glUseProgram(program_);
    screenLoc_ = glGetUniformLocation(program_, "uScreen");
    // The atlas is read from texture unit 0 and the picture from unit 1; Submit binds them to the
    // same units.
    glUniform1i(glGetUniformLocation(program_, "uAtlas"), 0);
    glUniform1i(glGetUniformLocation(program_, "uPicture"), 1);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The attribute numbers 0 to 5 must match the vertex shader's inputs, and each component count
    // its field in Vertex. A new field needs a line here as well.
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, shape)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, params)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, fill)));
    // The vertex array remembers its index buffer, so this has to happen while it is bound;
    // binding the array in Submit then brings the indices back.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBindVertexArray(0);

    return true;
}

void UiPainter::UploadAtlas() {
    // A new texture each time: rewriting the one earlier frames still draw from would wait
    // for them (software GL draws behind the caller's back); the old one goes once they are done.
    if (atlas_) glDeleteTextures(1, &atlas_);
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The atlas has one byte per pixel and no padding between rows, while GL by default expects
    // rows aligned to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, 0, GL_RED,
                 GL_UNSIGNED_BYTE, fonts_.pixels().data());
    atlasVersion_ = fonts_.version();
}

// Appends one quad of four vertices, turned by rotation degrees about the pivot. Positions, pivot
// and clip are all in drawable pixels.
void UiPainter::AddQuad(const QuadSpec& q, Vec2 pivot, float rotation, GLuint picture, bool clipped,
                        const Rect& clip) {
    // Only the last run can be extended, because joining an earlier one would paint this quad
    // beneath items that come before it. The clip rects are compared only when clipping is on.
    if (runs_.empty() || runs_.back().picture != picture || runs_.back().clipped != clipped ||
        (clipped && !(runs_.back().clip == clip))) {
        Run run;
        run.firstQuad = vertices_.size() / 4;
        run.picture = picture;
        run.clipped = clipped;
        run.clip = clip;
        runs_.push_back(run);
    }
    ++runs_.back().quadCount;

    const Vec2 half(q.rect.width * 0.5f, q.rect.height * 0.5f);
    const Vec2 centre = Vec2(q.rect.x, q.rect.y) + half + q.shift;
    // The quad reaches past the shape by grow, which leaves room for soft edges. With a half size
    // of 10 and a grow of 1, the right edge lies at 11 and its uv factor is (11 + 10) / 20 = 1.05.
    const Vec2 ext = half + Vec2(q.grow);
    const float c = std::cos(rotation * kDeg2Rad), s = std::sin(rotation * kDeg2Rad);
    const Vec2 corners[4] = {{-ext.x, -ext.y}, {ext.x, -ext.y}, {ext.x, ext.y}, {-ext.x, ext.y}};
    for (int i = 0; i < 4; ++i) {
        const Vec2 local = corners[i];
        Vec2 p = centre + local;
        if (rotation != 0) {
            const Vec2 d = p - pivot;
            // Anticlockwise on a y-down screen.
            p = pivot + Vec2(c * d.x + s * d.y, -s * d.x + c * d.y);
        }
        // uv follows the quad's corners, stretched past the rect like the shape is.
        const Vec2 t = (local + half) / glm::max(half * 2.0f, Vec2(1e-3f));
        Vertex v;
        v.position = p;
        v.color = q.color.ToVec4();
        v.uv = q.uvMin + (q.uvMax - q.uvMin) * t;
        // The local position is taken before the rotation, so the shape is described in its own
        // upright frame however the quad is turned.
        v.shape = Vec4(local.x, local.y, half.x, half.y);
        v.params = Vec4(q.mode, q.radius, q.softness, q.fillAmount);
        v.fill = q.fill;
        vertices_.push_back(v);
    }
}

void UiPainter::AddIcon(const UIDrawItem& item, std::uint32_t codepoint, float scale) {
    const Rect r = Scaled(item.rect, scale);
    // The glyph is made at 86% of the rect's shorter side, at least 4 pixels: a 40 x 24 rect gives
    // 20.
    const int size = std::max(4, static_cast<int>(std::min(r.width, r.height) * 0.86f));
    const FontAtlas::Glyph& g = fonts_.Get(FontStyle::Icons, codepoint, size);
    if (g.size.x <= 0) return;
    QuadSpec q;
    // Whole pixel positions keep the glyph's texels on the screen's pixels; in between, linear
    // filtering would blur an unrotated icon.
    q.rect = {std::round(r.x + (r.width - g.size.x) * 0.5f),
              std::round(r.y + (r.height - g.size.y) * 0.5f), g.size.x, g.size.y};
    // Any growth would stretch the uv past the glyph and pick up its neighbours in the atlas.
    q.grow = 0;
    q.uvMin = g.uvMin;
    q.uvMax = g.uvMax;
    q.mode = kModeGlyph;
    q.color = item.color;
    AddQuad(q, item.pivot * scale, item.rotation, 0, item.clipped, Scaled(item.clip, scale));
}

void UiPainter::AddImage(const UIDrawItem& item, float scale, gl::TextureCache& textures) {
    const Image& image = *item.image;
    // Drawable pixels per UI unit: corner radius and shadow sizes are in units, while the rect
    // only needs the pixel scale.
    const float unit = item.pixelsPerUnit * scale;
    const Rect clip = Scaled(item.clip, scale);
    const Vec2 pivot = item.pivot * scale;
    // Icons leave here, so the image's corner radius, shadow and fill have no effect on them.
    if (const std::uint32_t icon = SpriteIcon(image.sprite)) {
        AddIcon(item, icon, scale);
        return;
    }
    Rect r = Scaled(item.rect, scale);
    float radius = image.cornerRadius * unit;
    if (image.sprite == "circle") radius = std::min(r.width, r.height) * 0.5f;

    GLuint picture = 0;
    Vec2 uvMin(0, 0), uvMax(1, 1);
    if (!image.sprite.empty() && image.sprite != "circle") {
        TextureHandle t = textures::Named(image.sprite);
        if (t) {
            picture = textures.Get(t);
            // Fits the picture inside the rect and centres it: a square picture in a 200 x 100
            // rect becomes 100 x 100, moved 50 to the right. The empty check also guards the
            // division by the height.
            if (image.preserveAspect && !t->image().empty()) {
                const float aspect = static_cast<float>(t->image().width) / t->image().height;
                const float w = std::min(r.width, r.height * aspect);
                const float h = w / aspect;
                r = {r.x + (r.width - w) * 0.5f, r.y + (r.height - h) * 0.5f, w, h};
            }
        } else if (std::find(warned_.begin(), warned_.end(), image.sprite) == warned_.end()) {
            // The same item comes by on each draw, so a name is remembered and warned about once.
            warned_.push_back(image.sprite);
            Log().warn("UI picture '{}' is not a known texture; drawn as a plain colour",
                       image.sprite);
        }
    }
    if (item.flipX) std::swap(uvMin.x, uvMax.x);
    if (item.flipY) std::swap(uvMin.y, uvMax.y);

    // The shadow is added before the shape so that it lies beneath it.
    if (image.shadowSize > 0 && image.shadowColor.a > 0) {
        QuadSpec s;
        s.rect = r;
        const float soft = image.shadowSize * unit;
        // Room for the blur to fade out: a shadow size of 8 at 2 pixels per unit gives a softness
        // of 16 and a growth of 25.
        s.grow = soft * 1.5f + 1;
        // The offset's y points up while the screen's points down, hence the minus.
        s.shift = Vec2(image.shadowOffset.x, -image.shadowOffset.y) * unit;
        s.mode = kModeShadow;
        s.radius = radius;
        s.softness = soft;
        s.color = image.shadowColor;
        // The shadow fades along with its item.
        s.color.a *= item.color.a;
        AddQuad(s, pivot, item.rotation, 0, item.clipped, clip);
    }
    QuadSpec q;
    q.rect = r;
    q.uvMin = uvMin;
    q.uvMax = uvMax;
    q.mode = picture ? kModePicture : kModeShape;
    q.radius = radius;
    q.softness = 1;
    q.color = item.color;
    if (image.imageType == ImageType::Filled) {
        q.fillAmount = image.fillAmount();
        q.fill = Vec4(static_cast<float>(image.fillMethod), static_cast<float>(image.fillOrigin),
                      image.fillClockwise ? 1.0f : 0.0f, 0);
        // An empty fill draws no shape, but its shadow has already been added.
        if (q.fillAmount <= 0) return;
    }
    AddQuad(q, pivot, item.rotation, picture, item.clipped, clip);
}

// A new size resets the count, and the eighth call after that with the same size returns the exact
// one. A text seen for the first time starts the same way, because its stored size is 0. The
// pointer serves only as a key and is never followed.
int UiPainter::RasterSize(const Text& text, int pixels) {
    constexpr int kSteadyFrames = 8;
    // Clearing only makes the live texts count their steady frames again.
    if (textSizes_.size() > 4096) textSizes_.clear();  // texts long gone
    TextSize& t = textSizes_[&text];
    if (t.pixels != pixels) {
        t.pixels = pixels;
        t.steadyFrames = 0;
    } else if (t.steadyFrames < kSteadyFrames) {
        ++t.steadyFrames;
    }
    // Until the text is steady, its size is rounded up to the next step: 17 goes through 12, 14
    // and 16 to 18. Sizes up to 12 are used as they are.
    if (t.steadyFrames >= kSteadyFrames || pixels <= 12) return pixels;
    // About an eighth apart: 14, 16, 18, 20, 23, 26, 29, 33, 37, 42, 47, 53, ...
    float step = 12;
    while (step < static_cast<float>(pixels)) step = std::ceil(step * 1.125f);
    return static_cast<int>(step);
}

void UiPainter::AddText(const UIDrawItem& item, float scale) {
    const Text& text = *item.text;
    if (text.text.empty()) return;
    const int size =
        std::max(4, static_cast<int>(std::lround(text.fontSize * item.pixelsPerUnit * scale)));
    const FontStyle style = text.bold ? FontStyle::Bold : FontStyle::Regular;
    const Rect r = Scaled(item.rect, scale);
    const Rect clip = Scaled(item.clip, scale);
    // Laid out at the size the glyphs are made at, in a rect as much larger, then brought back.
    const int raster = RasterSize(text, size);
    // For a size of 15 made at 16, k is about 1.067: a rect 300 wide is laid out as 320, and a
    // glyph at 160 comes back to 150. Scaling the rect along with the glyphs keeps the room for
    // wrapping in proportion.
    const float k = static_cast<float>(raster) / static_cast<float>(size);
    const Rect big{r.x * k, r.y * k, r.width * k, r.height * k};
    for (const GlyphQuad& g : fonts_.Layout(text.text, style, raster, big, text.alignment,
                                            text.wrap, text.lineSpacing)) {
        QuadSpec q;
        q.rect = {g.min.x / k, g.min.y / k, (g.max.x - g.min.x) / k, (g.max.y - g.min.y) / k};
        q.grow = 0;
        q.uvMin = g.uvMin;
        q.uvMax = g.uvMax;
        q.mode = kModeGlyph;
        q.color = item.color;
        AddQuad(q, item.pivot * scale, item.rotation, 0, item.clipped, clip);
    }
}

void UiPainter::Draw(const std::vector<UIDrawItem>& items, Vec2 drawableSize, float pixelScale,
                     gl::TextureCache& textures, RenderStats& stats) {
    vertices_.clear();
    runs_.clear();
    // An item with both an image and a text is drawn as the image; one with neither is skipped.
    for (const UIDrawItem& item : items) {
        if (item.image)
            AddImage(item, pixelScale, textures);
        else if (item.text)
            AddText(item, pixelScale);
    }
    Submit(drawableSize, textures, stats);
}

// Goes through the same Submit as a real draw, so the atlas and index buffer are set up too. The
// quad's alpha is 0, and the counts go into a throwaway RenderStats so the caller's are untouched.
void UiPainter::WarmUp(Vec2 drawableSize, gl::TextureCache& textures) {
    vertices_.clear();
    runs_.clear();
    QuadSpec q;
    q.rect = {0, 0, 2, 2};
    q.color = Color(0, 0, 0, 0);
    AddQuad(q, {0, 0}, 0, 0, false, {});
    RenderStats unseen;
    Submit(drawableSize, textures, unseen);
}

// Sets the quad count but adds to the draw calls, which are shared with other drawing. It leaves
// the program bound, blending on, and depth test and culling off, so later passes must set what
// they need.
void UiPainter::Submit(Vec2 drawableSize, gl::TextureCache& textures, RenderStats& stats) {
    const std::size_t quads = vertices_.size() / 4;
    stats.uiQuads = static_cast<int>(quads);
    if (quads == 0) return;

    glUseProgram(program_);
    glUniform2f(screenLoc_, drawableSize.x, drawableSize.y);
    glActiveTexture(GL_TEXTURE0);
    // Checked only now because building the quads can add glyphs. Unit 0 is already active, so the
    // upload binds its texture there.
    if (!atlas_ || atlasVersion_ != fonts_.version()) UploadAtlas();
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                 vertices_.data(), GL_STREAM_DRAW);
    // Indices depend only on a quad's position in the buffer, so they are kept between frames and
    // rewritten only when more quads are needed, for at least 1024 at a time.
    if (quads > indexQuads_) {
        indexQuads_ = std::max<std::size_t>(quads, 1024);
        gl::UploadQuadIndices(indexQuads_);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up properly: half-opaque over an empty
    // target leaves 0.5, where the colour factors would give 0.25.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE1);
    // A value no run is expected to use, so the first run always binds its picture.
    GLuint boundPicture = ~0u;
    for (const Run& run : runs_) {
        // Shapes, shadows and glyphs carry picture 0 and get the white texture, so they can share
        // a run and unit 1 still has something bound.
        const GLuint picture = run.picture ? run.picture : textures.white();
        if (picture != boundPicture) {
            glBindTexture(GL_TEXTURE_2D, picture);
            boundPicture = picture;
        }
        if (run.clipped) {
            glEnable(GL_SCISSOR_TEST);
            // GL measures the scissor box from the bottom: on a 720 high target, a clip at y = 100
            // with height 50 starts at 720 - 100 - 50 = 570.
            const GLint x = static_cast<GLint>(std::floor(run.clip.x));
            const GLint y =
                static_cast<GLint>(std::floor(drawableSize.y - run.clip.y - run.clip.height));
            glScissor(x, y, static_cast<GLsizei>(std::ceil(run.clip.width)),
                      static_cast<GLsizei>(std::ceil(run.clip.height)));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        // Each quad has six indices of four bytes, so a run starting at quad 10 begins at byte
        // 240.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quadCount * 6), GL_UNSIGNED_INT,
                       Offset(run.firstQuad * 6 * sizeof(std::uint32_t)));
        ++stats.drawCalls;
    }
    // Left on, the scissor would also cut off later clears and draws.
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
}

}  // namespace engine
