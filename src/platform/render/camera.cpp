/*
 * Gives a camera its matrices and maps points between the world, the viewport and the screen.
 * Enabled cameras list themselves in their world's RenderScene, where main picks one. The mappings
 * share one convention: screen y grows downward, and a point's z is its depth along the camera's
 * forward axis.
 */
#include "platform/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/environment.h"
#include "platform/world.h"

namespace engine {

void Camera::OnEnable() {
    RenderScene::Of(world()).Add(RenderScene::Of(world()).cameras, this);
}
// The list holds plain pointers, so main would still follow a camera left in it after it is gone.
void Camera::OnDisable() {
    RenderScene::Of(world()).Remove(RenderScene::Of(world()).cameras, this);
}

Camera* Camera::main(World& world) {
    RenderScene& scene = RenderScene::Of(world);
    Camera* best = nullptr;
    // A tagged camera beats an untagged one whatever the depth: tagged at 0 wins over untagged at
    // -5. Between equals the lower depth wins, and a tie keeps the earlier in the list. Null when
    // none is active.
    for (Camera* c : scene.cameras) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->CompareTag("MainCamera")) {
            if (!best || !best->CompareTag("MainCamera") || c->depth < best->depth) best = c;
        } else if (!best || (!best->CompareTag("MainCamera") && c->depth < best->depth)) {
            best = c;
        }
    }
    return best;
}

Rect Camera::pixelRect() const {
    return {viewport.x * screen_.x, viewport.y * screen_.y, viewport.width * screen_.x,
            viewport.height * screen_.y};
}

float Camera::aspect() const {
    const Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Mat4 Camera::viewMatrix() const {
    // The camera's own frame without scale: x right, y up, z forward (left-handed, as the
    // engine's Forward and Right are).
    const Transform& t = transform();
    const Mat4 world = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    return glm::inverse(world);
}

Mat4 Camera::projectionMatrix() const {
    // Keeps near above zero and far beyond near, so the volume never collapses: near 0.3 with far
    // 0.1 gives far 0.301.
    const float n = std::max(1e-4f, nearClipPlane);
    const float f = std::max(n + 1e-3f, farClipPlane);
    if (orthographic) {
        // These are half sizes: size 5 at aspect 2 shows 20 by 10 units.
        const float h = orthographicSize, w = orthographicSize * aspect();
        return glm::orthoLH_NO(-w, w, -h, h, n, f);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), n, f);
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    const Rect r = pixelRect();
    const float x = r.width > 0 ? (screen.x - r.x) / r.width * 2.0f - 1.0f : 0.0f;
    const float y = r.height > 0 ? 1.0f - (screen.y - r.y) / r.height * 2.0f : 0.0f;
    const Mat4 inv = glm::inverse(viewProjectionMatrix());
    // Depths -1 and 1 are the near and far planes of the NO projections above, so the ray starts
    // on the near plane, not at the camera.
    Vec4 nearP = inv * Vec4(x, y, -1, 1);
    Vec4 farP = inv * Vec4(x, y, 1, 1);
    nearP /= nearP.w;
    farP /= farP.w;
    Ray ray;
    ray.origin = Vec3(nearP);
    ray.direction = glm::normalize(Vec3(farP) - Vec3(nearP));
    return ray;
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    const Vec4 view = viewMatrix() * Vec4(world, 1);
    Vec4 clip = projectionMatrix() * view;
    // In perspective w is the depth, which is 0 on the camera's own plane. Points behind the
    // camera come out mirrored, so look at z before using x and y.
    if (std::abs(clip.w) < 1e-8f) clip.w = 1e-8f;
    const Vec3 ndc = Vec3(clip) / clip.w;
    return {ndc.x * 0.5f + 0.5f, 0.5f - ndc.y * 0.5f, view.z};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    const Vec3 v = WorldToViewportPoint(world);
    const Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    const Ray ray = ScreenPointToRay({screen.x, screen.y});
    // Distance along the view axis, not along the ray.
    const Vec3 forward = transform().forward();
    const float along = glm::dot(ray.direction, forward);
    // The ray starts this far ahead of the camera, so it is taken off: z 10, near 0.3 and along
    // 0.8 give 12.125.
    const float nearDepth = glm::dot(ray.origin - transform().position(), forward);
    const float t = along > 1e-6f ? (screen.z - nearDepth) / along : screen.z;
    return ray.origin + ray.direction * t;
}

float Camera::CullDistance(int layer) const {
    if (layer < 0 || layer >= 32) return farClipPlane;
    const float d = layerCullDistances[static_cast<std::size_t>(layer)];
    // Zero or less means the far plane; 800 with a far plane of 500 gives 500.
    return d > 0 ? std::min(d, farClipPlane) : farClipPlane;
}

// An array of 32 numbers; a shorter list leaves the other layers at 0 (the far plane).
template <>
struct FieldReader<std::array<float, 32>> {
    // Chosen over the general array reader, which wants exactly 32 values. It must stand before
    // Describe, which uses it.
    static void Read(std::array<float, 32>& out, const Json& v, ReadContext& ctx) {
        if (!v.is_array() || v.size() > 32)
            ctx.Fail("expected an array of up to 32 distances, got " + JsonKind(v));
        out.fill(0);
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) ctx.Fail("expected a number at [" + std::to_string(i) + "]");
            out[i] = v[i].get<float>();
        }
    }
    static void Remap(std::array<float, 32>&, const RefRemap&) {}
};

// These names are the keys in scene files; a key not listed, such as "viewport", is refused as
// unknown.
void Camera::Describe(Fields<Camera>& f) {
    f("fieldOfView", &Camera::fieldOfView)("nearClipPlane", &Camera::nearClipPlane)(
        "farClipPlane", &Camera::farClipPlane)("orthographic", &Camera::orthographic)(
        "orthographicSize", &Camera::orthographicSize)("depth", &Camera::depth)(
        "clearFlags", &Camera::clearFlags)("backgroundColor", &Camera::backgroundColor)(
        "cullingMask", &Camera::cullingMask)("layerCullDistances", &Camera::layerCullDistances);
}

ENGINE_REGISTER_COMPONENT(Camera, "Camera");

}  // namespace engine
