// Textures: pictures the renderer uploads when their version moves. The game's few textures
// are painted in code (sleepers on ballast, the platform edge stripe, road markings).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace engine {

class Texture {
  public:
    explicit Texture(Bitmap image, std::string name = "");
    // A picture read from its file the first time it is wanted (drawn or measured): a run
    // that never shows it, headless or on a page not opened, never decodes it. A file that
    // cannot be read is logged with its path and drawn white.
    static std::shared_ptr<Texture> FromFile(std::string path, std::string name = "");

    std::string name;
    bool repeat = true;  // wrap (tiling) or clamp at the edges
    bool smooth = true;  // linear filtering with mipmaps, or nearest for crisp pixel art

    const Bitmap& image() const;
    void SetImage(Bitmap image);
    // Smaller levels painted by the picture's author, each half the size of the one before
    // (what a surface looks like far off or at a low angle); empty: averaged by the GL.
    const std::vector<Bitmap>& mipmaps() const { return mipmaps_; }
    void SetMipmaps(std::vector<Bitmap> levels);
    std::uint64_t id() const { return id_; }
    std::uint64_t version() const { return version_; }

  private:
    mutable Bitmap image_;
    mutable std::string path_;  // still to be read
    std::vector<Bitmap> mipmaps_;
    std::uint64_t id_;
    std::uint64_t version_ = 1;
};

using TextureHandle = std::shared_ptr<Texture>;

namespace textures {

// Built in: white, checker, sleepers, ballast, platform_edge, road_marking, brick, water,
// noise. Null when unknown. Pictures registered under a name (downloaded ads) are found too.
TextureHandle Named(const std::string& name);
void RegisterNamed(const std::string& name, TextureHandle texture);
std::vector<std::string> Names();

}  // namespace textures

}  // namespace engine
