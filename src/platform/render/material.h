// How a mesh's surface looks: a colour times its vertex colours, an optional texture with
// offset and tiling, transparency, and whether the sun and fog light it.
#pragma once

#include <string>

#include "platform/math.h"
#include "platform/registry.h"
#include "platform/render/texture.h"

namespace engine {

struct Material {
    Color color = Color::White();
    std::string texture;         // a named texture (textures::Named); empty for none
    TextureHandle textureImage;  // set in code; wins over the name
    Vec2 textureOffset{0, 0};    // scrolls the texture (moving water, a sign's frames)
    Vec2 textureScale{1, 1};
    bool transparent = false;  // blended with colour alpha, drawn after the solid world
    bool unlit = false;        // ignores the sun and ambient (lamps, baked colour sets)
    bool doubleSided = false;  // leaves, flags, open shells
    bool fog = true;

    // The texture to draw with: the code-set one, else the named one, else none.
    TextureHandle ResolveTexture() const {
        if (textureImage) return textureImage;
        return texture.empty() ? nullptr : textures::Named(texture);
    }

    static void Describe(Fields<Material>& f) {
        f("color", &Material::color)("texture", &Material::texture)(
            "textureOffset", &Material::textureOffset)("textureScale", &Material::textureScale)(
            "transparent", &Material::transparent)("unlit", &Material::unlit)(
            "doubleSided", &Material::doubleSided)("fog", &Material::fog);
    }
};

}  // namespace engine
