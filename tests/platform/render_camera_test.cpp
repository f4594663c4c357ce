// Cameras map screen points (window pixels, y down) to world rays and back, headless.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/camera.h"
#include "platform/world.h"

namespace engine {
namespace {

// Checks the camera's conversions between pixels and world space, its viewport and cull distances,
// and the choice of main camera. MakeCamera puts a camera into the fixture's world_ and sets a
// 1280 by 720 screen, which the pixel values in the tests rely on. The position is set before
// LookAt, because the aim is taken from there. The returned reference belongs to world_, so it is
// good only within one test.
class CameraTest : public ::testing::Test {
  protected:
    Camera& MakeCamera(const Vec3& position, const Vec3& lookAt, const char* name = "Camera") {
        GameObject& g = world_.CreateGameObject(name);
        g.transform().SetPosition(position);
        g.transform().LookAt(lookAt);
        Camera& c = g.AddComponent<Camera>();
        c.SetScreenSize({1280, 720});
        return c;
    }
    World world_;
};

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, hence
// the clamp.
float AngleDegrees(const Vec3& a, const Vec3& b) {
    return std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)) *
           kRad2Deg;
}

TEST_F(CameraTest, ScreenPointsBecomeRaysAlongTheView) {
    Camera& cam = MakeCamera({0, 2, 0}, {0, 2, 10});
    cam.fieldOfView = 60;
    struct Case {
        Vec2 screen;
        Vec3 expected;  // direction, before normalising
    };
    // fieldOfView is the full vertical angle, so the top edge lies 30 degrees up: up is 0.577 and
    // side, widened by the aspect ratio, is 1.026.
    const float up = std::tan(30 * kDeg2Rad), side = up * 1280.0f / 720.0f;
    const Case cases[] = {
        {{640, 360}, {0, 0, 1}},      // centre: straight ahead
        {{640, 0}, {0, up, 1}},       // top edge: half the field of view up
        {{640, 720}, {0, -up, 1}},    // bottom edge
        {{1280, 360}, {side, 0, 1}},  // right edge is +x when looking along +z
        {{0, 720}, {-side, -up, 1}},  // bottom-left corner
    };
    for (const Case& c : cases) {
        const Ray ray = cam.ScreenPointToRay(c.screen);
        EXPECT_LT(AngleDegrees(ray.direction, c.expected), 0.05f)
            << "screen " << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5f);
        // The ray starts on the near plane, in front of the camera.
        EXPECT_NEAR(glm::dot(ray.origin - Vec3(0, 2, 0), Vec3(0, 0, 1)), cam.nearClipPlane, 1e-3f);
    }
}

TEST_F(CameraTest, WorldToScreenInvertsScreenToRay) {
    Camera& cam = MakeCamera({5, 8, -20}, {0, 0, 30});
    cam.fieldOfView = 50;
    const Vec3 points[] = {{0, 0, 30}, {12, 3, 15}, {-7, 1, 60}, {2, 10, 0}};
    for (const Vec3& p : points) {
        const Vec3 s = cam.WorldToScreenPoint(p);
        ASSERT_GT(s.z, 0) << "in front";
        const Ray ray = cam.ScreenPointToRay({s.x, s.y});
        // Measured from the ray's own origin, since the ray doesn't start at the camera's
        // position.
        const Vec3 toPoint = p - ray.origin;
        EXPECT_LT(AngleDegrees(ray.direction, toPoint), 0.02f);
        // And back from the screen at that depth to the point itself.
        const Vec3 back = cam.ScreenToWorldPoint(s);
        // The allowed error grows with distance: for the first point, about 51 units away, it is
        // about 0.5.
        EXPECT_LT(glm::length(back - p), 1e-2f * glm::length(p - Vec3(5, 8, -20)));
    }
    EXPECT_LT(cam.WorldToScreenPoint({5, 8, -40}).z, 0) << "behind the camera";
}

TEST_F(CameraTest, OrthographicRaysAreParallel) {
    Camera& cam = MakeCamera({0, 50, 0}, {0, 0, 1});
    // Replaces the aim that LookAt gave; 90 degrees about x turns +z to -y.
    cam.transform().SetRotation(EulerDegrees({90, 0, 0}));  // straight down
    cam.orthographic = true;
    cam.orthographicSize = 10;
    const Ray centre = cam.ScreenPointToRay({640, 360});
    const Ray top = cam.ScreenPointToRay({640, 0});
    EXPECT_LT(AngleDegrees(centre.direction, {0, -1, 0}), 0.1f);
    EXPECT_LT(AngleDegrees(top.direction, centre.direction), 0.01f);
    // orthographicSize is half the view's height: the 360 pixels from centre to top edge span 10
    // units.
    EXPECT_NEAR(glm::length(top.origin - centre.origin), 10, 1e-2f);
}

TEST_F(CameraTest, ViewportsAndLayerCullDistances) {
    Camera& cam = MakeCamera({0, 0, 0}, {0, 0, 1});
    cam.viewport = {0.5f, 0, 0.5f, 0.5f};  // top-right quarter
    const Rect r = cam.pixelRect();
    EXPECT_EQ(r, (Rect{640, 0, 640, 360}));
    EXPECT_NEAR(cam.aspect(), 640.0f / 360.0f, 1e-5f);
    // The quarter's centre looks straight ahead.
    EXPECT_LT(AngleDegrees(cam.ScreenPointToRay({960, 180}).direction, {0, 0, 1}), 0.05f);
    cam.farClipPlane = 500;
    cam.layerCullDistances[8] = 120;
    cam.layerCullDistances[9] = 900;
    // Layer 0 has no distance of its own and falls back to the far plane.
    EXPECT_EQ(cam.CullDistance(0), 500);
    EXPECT_EQ(cam.CullDistance(8), 120);
    EXPECT_EQ(cam.CullDistance(9), 500) << "never beyond the far plane";
}

TEST_F(CameraTest, MainIsTheTaggedCameraElseTheLowestDepth) {
    Camera& a = MakeCamera({0, 0, 0}, {0, 0, 1}, "A");
    Camera& b = MakeCamera({0, 0, 0}, {0, 0, 1}, "B");
    // The lower depth is given to the second camera, so creation order can't explain the result.
    a.depth = 2;
    b.depth = 1;
    EXPECT_EQ(Camera::main(world_), &b);
    a.gameObject().SetTag("MainCamera");
    EXPECT_EQ(Camera::main(world_), &a);
    // A disabled camera is passed over even when tagged, so the choice falls back to depth.
    a.SetEnabled(false);
    EXPECT_EQ(Camera::main(world_), &b);
}

}  // namespace
}  // namespace engine
