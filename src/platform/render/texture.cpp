/*
 * Paints the engine's small built-in pictures pixel by pixel and implements the textures that hold
 * them or a picture read from a file. A name goes through a shared library first; on a miss the
 * matching painter runs once and its result is kept, so later lookups get the same handle. File
 * pictures stay undecoded until their pixels are asked for. Replacing the pixels or the mipmaps
 * raises the version, which tells the renderer to upload again, while the id stays the same for
 * the texture's life.
 */
#include "platform/render/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "platform/log.h"

namespace engine {

namespace {

// Ids start at 1. The counter is atomic, so textures made on different threads still get different
// ids.
std::uint64_t NextTextureId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// Hashes a pixel position and a seed to a value from 0 to 1, both included. It holds no state, so
// a picture comes out the same on each run; the seeds keep the patterns of different pictures
// apart.
float Noise(int x, int y, std::uint32_t seed) {
    // The casts make the products wrap as unsigned numbers; the same overflow in signed ints would
    // be undefined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

Color Scale(const Color& c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

// Grey stones with a dark sleeper across the middle: the track bed seen from above,
// tiled once per sleeper along v.
Bitmap Sleepers() {
    Bitmap img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Halving the coordinates gives each 2 x 2 block of pixels one shade, so the stones
            // are two pixels wide.
            const float n = Noise(x / 2, y / 2, 7);
            Color c = Scale(Color(0.55f, 0.53f, 0.50f, 1), 0.75f + 0.4f * n);
            // The sleeper covers rows 22 to 41 and leaves four pixels of stones at each end.
            // Dividing y by 6 holds a column's shade for six rows, which gives a streaked grain.
            if (y >= 22 && y < 42 && x >= 4 && x < 60)
                c = Scale(Color(0.30f, 0.22f, 0.17f, 1), 0.85f + 0.25f * Noise(x, y / 6, 9));
            img.Set(x, y, c);
        }
    return img;
}

Bitmap Ballast() {
    Bitmap img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.Set(x, y,
                    Scale(Color(0.56f, 0.54f, 0.51f, 1), 0.7f + 0.45f * Noise(x / 2, y / 2, 3)));
    return img;
}

// Light concrete with the yellow safety line near the edge (u = 0 at the track side).
Bitmap PlatformEdge() {
    Bitmap img(64, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            Color c = Scale(Color(0.78f, 0.77f, 0.74f, 1), 0.92f + 0.1f * Noise(x, y, 5));
            if (x < 3) c = Color(0.55f, 0.55f, 0.53f, 1);
            if (x >= 8 && x < 13) c = Color(0.98f, 0.82f, 0.12f, 1);
            img.Set(x, y, c);
        }
    return img;
}

// Asphalt with a dashed white centre line (u across, v along).
Bitmap RoadMarking() {
    Bitmap img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Color c = Scale(Color(0.27f, 0.28f, 0.30f, 1), 0.9f + 0.15f * Noise(x, y, 11));
            // The dash fills 36 of the 64 rows; the other 28 are the gap once the picture repeats
            // along the road.
            if (x >= 30 && x < 34 && y < 36) c = Color(0.93f, 0.93f, 0.90f, 1);
            if (x < 2 || x >= 62) c = Color(0.85f, 0.85f, 0.82f, 1);
            img.Set(x, y, c);
        }
    return img;
}

Bitmap Brick() {
    Bitmap img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int row = y / 8;
            // Odd rows are shifted by 8, half a brick: in row 1 the joint falls at x = 8, since (8
            // + 8) % 16 is 0, while in row 0 it falls at x = 0. The noise below takes the brick's
            // index, so a brick has one even shade.
            const int bx = (x + (row % 2) * 8) % 16;
            const bool mortar = y % 8 == 0 || bx == 0;
            const Color c = mortar
                                ? Color(0.80f, 0.78f, 0.72f, 1)
                                : Scale(Color(0.70f, 0.36f, 0.27f, 1),
                                        0.85f + 0.25f * Noise((x + (row % 2) * 8) / 16, row, 13));
            img.Set(x, y, c);
        }
    return img;
}

Bitmap Water() {
    Bitmap img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The inner sine moves each row sideways by up to two pixels, which bends the stripes;
            // wave itself stays between 0 and 1.
            const float wave = 0.5f + 0.5f * std::sin((x + 2.0f * std::sin(y * 0.3f)) * 0.4f);
            img.Set(x, y,
                    Color(0.16f + 0.08f * wave, 0.50f + 0.08f * wave, 0.56f + 0.06f * wave, 1));
        }
    return img;
}

Bitmap Checker() {
    Bitmap img(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.Set(
                x, y,
                ((x / 4 + y / 4) % 2) ? Color(0.9f, 0.9f, 0.9f, 1) : Color(0.6f, 0.6f, 0.6f, 1));
    return img;
}

Bitmap NoiseImage() {
    Bitmap img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float n = 0.8f + 0.2f * Noise(x, y, 17);
            img.Set(x, y, Color(n, n, n, 1));
        }
    return img;
}

std::map<std::string, TextureHandle>& Library() {
    static std::map<std::string, TextureHandle> library;
    return library;
}

// Returns null for a name it does not know. A picture added here also needs its name in the list
// in Names().
TextureHandle Build(const std::string& name) {
    Bitmap img;
    if (name == "white")
        img = Bitmap(1, 1, Color::White());
    else if (name == "checker")
        img = Checker();
    else if (name == "sleepers")
        img = Sleepers();
    else if (name == "ballast")
        img = Ballast();
    else if (name == "platform_edge")
        img = PlatformEdge();
    else if (name == "road_marking")
        img = RoadMarking();
    else if (name == "brick")
        img = Brick();
    else if (name == "water")
        img = Water();
    else if (name == "noise")
        img = NoiseImage();
    else
        return nullptr;
    auto t = std::make_shared<Texture>(std::move(img), name);
    if (name == "checker") t->smooth = false;
    return t;
}

}  // namespace

Texture::Texture(Bitmap image, std::string n)
    : name(std::move(n)), image_(std::move(image)), id_(NextTextureId()) {}

// Starts with an empty bitmap and only remembers the path; the first call of image() does the
// reading.
std::shared_ptr<Texture> Texture::FromFile(std::string path, std::string name) {
    auto t = std::make_shared<Texture>(Bitmap{}, std::move(name));
    t->path_ = std::move(path);
    return t;
}

// Const for callers, though the first call may read the file, hence the mutable members. The path
// is cleared whether or not the read worked, so a broken file is tried and logged once, not on
// each call.
const Bitmap& Texture::image() const {
    if (!path_.empty()) {
        std::string error;
        if (!LoadImageFile(path_, image_, &error)) Log().warn("texture '{}': {}", name, error);
        path_.clear();
    }
    return image_;
}

void Texture::SetImage(Bitmap image) {
    // Drops a file still waiting to be read; otherwise the next image() would load it over the new
    // picture.
    path_.clear();
    image_ = std::move(image);
    ++version_;
}

void Texture::SetMipmaps(std::vector<Bitmap> levels) {
    mipmaps_ = std::move(levels);
    ++version_;
}

namespace textures {

TextureHandle Named(const std::string& name) {
    auto& lib = Library();
    auto it = lib.find(name);
    if (it != lib.end()) return it->second;
    TextureHandle t = Build(name);
    // Unknown names are not stored, so a picture registered later under that name is still found.
    if (t) lib[name] = t;
    return t;
}

// Replaces what the name held, built-in pictures included, because Named() looks in the library
// before it paints. Handles given out earlier keep the old texture.
void RegisterNamed(const std::string& name, TextureHandle texture) {
    Library()[name] = std::move(texture);
}

std::vector<std::string> Names() {
    std::vector<std::string> names = {"white",   "checker",       "sleepers",
                                      "ballast", "platform_edge", "road_marking",
                                      "brick",   "water",         "noise"};
    // Built-in pictures enter the library once used, so they are skipped here to avoid listing
    // them twice.
    for (auto& [name, t] : Library())
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

}  // namespace textures

}  // namespace engine
