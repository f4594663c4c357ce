/*
 * Holds RGBA pictures as bytes and moves them to and from PNG and JPEG through the stb libraries.
 * Colours are floats from 0 to 1 at the interface and bytes in storage, converted on each read and
 * write. Both loading routes ask stb for four channels and end in FromStb, which copies the pixels
 * into a Bitmap and frees stb's buffer. Failures return false and fill the error string if one was
 * passed.
 */
#include "platform/render/image.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

// Static, so another part of the program may bring its own copy of these single-file libraries.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine {

namespace {

// Adding a half before the cast cuts off the fraction rounds to nearest: 0.5 gives 128.
std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

// A negative side counts as zero, so no pixels are stored and empty() is true.
Bitmap::Bitmap(int w, int h, const Color& fill) : width(w), height(h) {
    rgba.resize(static_cast<std::size_t>(std::max(0, w) * std::max(0, h)) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = ToByte(fill.r);
        rgba[i + 1] = ToByte(fill.g);
        rgba[i + 2] = ToByte(fill.b);
        rgba[i + 3] = ToByte(fill.a);
    }
}

// Coordinates outside are moved to the nearest edge, so x = -3 reads column 0. The picture must
// have at least one pixel.
Color Bitmap::At(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // Rows follow each other without padding: in a picture 10 wide, (3, 2) is pixel 23, at byte
    // 92.
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Unlike At, a position outside is ignored, so shapes may be drawn partly over the edge.
void Bitmap::Set(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

// The block excludes x1 and y1: x0 = 2, x1 = 4 covers columns 2 and 3. Parts outside the picture
// are cut off and do not count towards the mean.
Color Bitmap::Average(int x0, int y0, int x1, int y1) const {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    double sum[4] = {0, 0, 0, 0};
    long count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int k = 0; k < 4; ++k) sum[k] += p[k];
            ++count;
        }
    // An empty or reversed block, or one wholly outside, would otherwise divide by zero.
    if (count == 0) return Color::Clear();
    // One divisor does both the mean and the scaling to 0..1: bytes 255 and 0 sum to 255, and 255
    // / 510 is 0.5.
    const double n = 255.0 * static_cast<double>(count);
    return {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
            static_cast<float>(sum[2] / n), static_cast<float>(sum[3] / n)};
}

bool SavePng(const Bitmap& image, const std::string& path, std::string* error) {
    if (image.empty()) {
        if (error) *error = "cannot write " + path + ": the picture is empty";
        return false;
    }
    // Cleared so that an error left by some earlier call is not reported as the reason here.
    errno = 0;
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4)) {
        if (error)
            *error = "cannot write " + path + ": " +
                     (errno ? std::strerror(errno) : "the PNG encoder failed");
        return false;
    }
    return true;
}

// Takes ownership of `pixels`, which must hold four bytes a pixel. On null, `out` is left as it
// was.
static bool FromStb(unsigned char* pixels, int w, int h, Bitmap& out, const std::string& what,
                    std::string* error) {
    if (!pixels) {
        if (error) *error = "cannot read " + what + ": " + stbi_failure_reason();
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

bool LoadImageFile(const std::string& path, Bitmap& out, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // `channels` receives the file's own count; the 4 makes stb convert, so a file without alpha
    // comes out opaque.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    return FromStb(pixels, w, h, out, path, error);
}

bool DecodeImage(const std::uint8_t* bytes, std::size_t size, Bitmap& out, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // A downloaded picture names its own size: one too large is refused before decoding, so
    // a small file cannot claim gigabytes of pixels.
    constexpr int kMaxSide = 4096;
    // stb takes the length as an int, hence the upper limit. The info call reads the size from the
    // header without decoding the pixels.
    if (size == 0 || size > static_cast<std::size_t>(INT_MAX) ||
        !stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels)) {
        if (error) *error = "cannot read the picture: not a PNG or JPEG image";
        return false;
    }
    // At the limit the decoded picture takes 4096 x 4096 x 4 bytes, 64 MiB.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        if (error)
            *error = "cannot read the picture: " + std::to_string(w) + "x" + std::to_string(h) +
                     " is larger than " + std::to_string(kMaxSide) + " pixels a side";
        return false;
    }
    unsigned char* pixels =
        stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
    return FromStb(pixels, w, h, out, "the picture", error);
}

}  // namespace engine
