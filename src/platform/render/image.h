// RGBA pictures in memory: screenshots, textures made in code, decoded PNG and JPEG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"

namespace engine {

// Rows from the top, 4 bytes a pixel.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Bitmap() = default;
    Bitmap(int w, int h, const Color& fill = Color::Clear());
    bool empty() const { return width <= 0 || height <= 0; }
    Color At(int x, int y) const;
    void Set(int x, int y, const Color& c);
    // Mean colour of a block, for coarse picture checks.
    Color Average(int x0, int y0, int x1, int y1) const;
};

// False with a message naming the file and the reason.
bool SavePng(const Bitmap& image, const std::string& path, std::string* error = nullptr);
bool LoadImageFile(const std::string& path, Bitmap& out, std::string* error = nullptr);
// PNG or JPEG bytes (a downloaded picture).
bool DecodeImage(const std::uint8_t* bytes, std::size_t size, Bitmap& out,
                 std::string* error = nullptr);

}  // namespace engine
