// A camera: perspective (vertical field of view) or orthographic, clip planes, the order it
// draws in, what it clears to, per-layer cull distances, and the mapping between the screen
// and the world. Screen points are window pixels from the top-left corner, y down, the same
// as pointer positions; the math works headless (the screen is 1280 x 720 until told).
#pragma once

#include <array>
#include <cstdint>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/physics/collider.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace engine {

enum class CameraClear : std::uint8_t { Sky, SolidColor, DepthOnly, Nothing };
ENGINE_NAMED_ENUM_FIELD(CameraClear, "Sky", "SolidColor", "DepthOnly", "Nothing");

class Camera : public Component {
  public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height in metres
    float depth = 0;             // cameras draw from low to high depth
    CameraClear clearFlags = CameraClear::Sky;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    std::uint32_t cullingMask = 0xFFFFFFFFu;  // bit n: layer n is drawn
    // Objects of layer n farther than this are not drawn; 0 uses the far clip plane.
    std::array<float, 32> layerCullDistances{};
    // Part of the screen drawn into, 0..1, from the top-left (a mirror view, a map inset);
    // set in code.
    Rect viewport{0, 0, 1, 1};

    void OnEnable() override;
    void OnDisable() override;

    // The enabled camera tagged MainCamera, else the enabled camera of lowest depth.
    static Camera* main(World& world);

    // The screen this camera maps to, in window pixels (the renderer keeps it current).
    void SetScreenSize(Vec2 pixels) { screen_ = pixels; }
    Vec2 screenSize() const { return screen_; }
    Rect pixelRect() const;
    float aspect() const;

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix() const;
    Mat4 viewProjectionMatrix() const { return projectionMatrix() * viewMatrix(); }

    // A ray from the near plane through a screen point, in the world.
    Ray ScreenPointToRay(Vec2 screen) const;
    // x, y in screen pixels; z the distance in front of the camera (negative behind it).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // The world point at `screen.z` metres in front of the camera under a screen point.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    // 0..1 across the camera's own view, (0, 0) at its top-left.
    Vec3 WorldToViewportPoint(const Vec3& world) const;
    // Whether a world point would be cut by the layer cull distance of `layer`.
    float CullDistance(int layer) const;

    static void Describe(Fields<Camera>& f);

  private:
    Vec2 screen_{1280, 720};
};

}  // namespace engine
