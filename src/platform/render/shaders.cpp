/*
 * Supplies the GLSL ES 3.00 source text for meshes, upright impostor pictures, sky, particles, UI
 * quads and full-screen copies, plus a helper that makes compile-time variants of it. The texts
 * work as vertex and fragment pairs, so an output's name and type in one stage must match the
 * input in the next. Impostors take two pairs: the capture pair writes an unlit colour picture and
 * a normal picture, and the drawing pair reads such pictures back and lights them. Attribute
 * locations are fixed in the text, so vertex buffers have to be laid out to match. The fog
 * function is pasted in as a string, and uFog must be declared above the place where it goes.
 */
#include "platform/render/shaders.h"

namespace engine::shaders {

// How much of a surface at distance d shows through the fog `uFog` (start, end, density, mode:
// 0 off, 1 linear, 2 exp, 3 exp2); one rule for every program that fogs.
#define PR_FOG_FACTOR                                                                            \
    "float FogFactor(float d) {\n"                                                               \
    "    if (uFog.w <= 0.5) return 1.0;\n"                                                       \
    "    if (uFog.w < 1.5) return clamp((uFog.y - d) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);\n" \
    "    if (uFog.w < 2.5) return exp(-uFog.z * d);\n"                                           \
    "    float k = uFog.z * d;\n"                                                                \
    "    return exp(-k * k);\n"                                                                  \
    "}\n"

// Turns one source into a variant by defining a name that its #ifdef blocks test. The define goes
// in after the first line because GLSL requires #version to come before everything else. For
// kMeshFragment and TEXTURED, the first newline is at index 15, so the text is inserted at 16,
// ahead of the precision line. Line numbers in the driver's error messages are then one higher
// than in the text here.
std::string WithDefine(const char* source, const char* name) {
    std::string s = source;
    const auto line = s.find('\n');
    s.insert(line == std::string::npos ? s.size() : line + 1,
             "#define " + std::string(name) + "\n");
    return s;
}

// Lights and fogs per vertex, leaving the fragment stage only a texture lookup and a mix. For the
// normal, an axis scaled by 2 has squared length 4, so that component is divided by 4 and then
// doubled by the matrix: half, as the inverse transpose needs. The 1e-12 floor keeps an axis
// scaled to zero from dividing by zero. uToLight must be unit length. Texture coordinates take the
// instance's scale and offset first, then the list's. With linear fog from 10 to 110, a vertex at
// distance 35 gets vFog 0.75.
const char* const kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iUv;  // offset xy, scale zw

uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform float uUnlit;
uniform float uDoubleSided;
uniform vec4 uTint;        // an instanced list's material colour
uniform vec4 uUvTransform; // an instanced list's texture offset xy and scale zw

uniform vec4 uFog;  // start, end, density, mode (0 off, 1 linear, 2 exp, 3 exp2)
out vec4 vColor;
out vec2 vUv;
out float vFog;  // how much of the surface shows through the fog
)" PR_FOG_FACTOR R"(
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // Inverse-transpose of a rotation and scale: divide by the squared axis lengths.
    vec3 scale2 = vec3(dot(model[0].xyz, model[0].xyz), dot(model[1].xyz, model[1].xyz),
                       dot(model[2].xyz, model[2].xyz));
    vec3 n = normalize(mat3(model) * (aNormal / max(scale2, vec3(1e-12))));
    vec3 toCamera = uCameraPosition - world.xyz;
    if (uDoubleSided > 0.5 && dot(n, toCamera) < 0.0) n = -n;
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 light = ambient + uLightColor * max(dot(n, uToLight), 0.0);
    light = mix(light, vec3(1.0), uUnlit);
    vec4 tint = iColor * uTint;
    vColor = vec4(aColor.rgb * tint.rgb * light, aColor.a * tint.a);
    vUv = (aUv * iUv.zw + iUv.xy) * uUvTransform.zw + uUvTransform.xy;
    vFog = FogFactor(length(toCamera));
    gl_Position = uViewProjection * world;
}
)";

// Fog is mixed in after the texture, so at vFog 0 the texture vanishes into uFogColor too. Alpha
// is left out of the mix, so a fogged surface keeps its own opacity. Without TEXTURED the sampler
// is never read.
const char* const kMeshFragment = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec2 vUv;
in float vFog;
uniform sampler2D uTexture;
uniform vec3 uFogColor;
out vec4 oColor;

void main() {
    vec4 c = vColor;
#ifdef TEXTURED
    c *= texture(uTexture, vUv);
#endif
    oColor = vec4(mix(uFogColor, c.rgb, vFog), c.a);
}
)";

// Turns the quad about the vertical axis only, so it stays upright when seen from above. Just the
// position and the lengths of the first two matrix columns are used; an instance's own rotation
// has no effect. With half width 1.5, bottom -0.2, top 4 and a scale of 2, the quad reaches 3 to
// either side and from 0.4 below the origin to 8 above. A camera directly overhead leaves no
// horizontal direction, hence the fixed fallback.
const char* const kImpostorVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;  // x -1..1 across, y 0..1 from the foot to the top
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;

uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uRect;  // the picture's half width, bottom and top in the mesh's space
uniform vec4 uFog;

out vec2 vUv;
out float vFog;
// The same at every corner of a quad.
flat out vec3 vRight;
flat out vec3 vForward;
flat out vec4 vTint;
)" PR_FOG_FACTOR R"(
void main() {
    vec3 origin = iModel3.xyz;
    vec3 d = origin - uCameraPosition;
    d.y = 0.0;
    float len = length(d);
    d = len > 1e-4 ? d / len : vec3(0.0, 0.0, 1.0);
    vec3 right = vec3(d.z, 0.0, -d.x);  // up x d: the camera's right where it looks at it
    float width = length(iModel0.xyz), height = length(iModel1.xyz);
    vec3 world = origin + right * (aCorner.x * uRect.x * width) +
                 vec3(0.0, mix(uRect.y, uRect.z, aCorner.y) * height, 0.0);
    vUv = vec2(aCorner.x * 0.5 + 0.5, aCorner.y);
    vFog = FogFactor(length(world - uCameraPosition));
    vRight = right;
    vForward = d;
    vTint = iColor;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

const char* const kImpostorFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in float vFog;
flat in vec3 vRight;
flat in vec3 vForward;
flat in vec4 vTint;
uniform sampler2D uAlbedo;   // colour, alpha the coverage
uniform sampler2D uNormals;  // facet normal in the mesh's space, alpha the coverage
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform float uUnlit;
uniform vec3 uFogColor;
out vec4 oColor;

void main() {
    vec4 albedo = texture(uAlbedo, vUv);
    if (albedo.a < 0.5) discard;
    // Filtering blends with the empty border; dividing by the coverage takes that back out.
    vec4 encoded = texture(uNormals, vUv);
    vec3 m = encoded.xyz / max(encoded.a, 1e-3) * 2.0 - 1.0;
    vec3 n = normalize(m.x * vRight + vec3(0.0, m.y, 0.0) + m.z * vForward);
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 light = ambient + uLightColor * max(dot(n, uToLight), 0.0);
    light = mix(light, vec3(1.0), uUnlit);
    vec3 c = albedo.rgb / albedo.a * vTint.rgb * light;
    oColor = vec4(mix(uFogColor, c, vFog), 1.0);
}
)";

// Positions and normals stay in the mesh's own space and no light is applied, so a captured
// picture remains usable when the lights change or the instance is tinted.
const char* const kImpostorCaptureVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec4 vColor;
out vec3 vNormal;
void main() {
    vColor = aColor;
    vNormal = aNormal;
    gl_Position = uProjection * vec4(aPosition, 1.0);
}
)";

// Fills both pictures in one pass, so the framebuffer needs two colour attachments. Alpha is
// written as 1 to mark coverage, and the vertex colour's own alpha is dropped. Normals are packed
// from -1..1 into 0..1: straight up, (0, 1, 0), becomes (0.5, 1, 0.5), which kImpostorFragment
// unpacks.
const char* const kImpostorCaptureFragment = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec3 vNormal;
layout(location = 0) out vec4 oAlbedo;
layout(location = 1) out vec4 oNormal;
void main() {
    oAlbedo = vec4(vColor.rgb, 1.0);
    oNormal = vec4(normalize(vNormal) * 0.5 + 0.5, 1.0);
}
)";

// Needs no vertex buffer: vertex numbers 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), one
// triangle covering the whole screen. With z equal to w the depth is 1, the far plane, so a depth
// test against a buffer cleared to 1 must accept equal values.
const char* const kSkyVertex = R"(#version 300 es
uniform mat4 uInverseViewProjection;  // of the camera's rotation only
out vec4 vRay;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    // Linear in screen space, so interpolating before the divide is exact.
    vRay = uInverseViewProjection * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Both gradients start from uHorizon at d.y 0, so no seam shows there. Below, uBelow is reached in
// full at d.y -1/6. The dot product is held at zero or more because pow is undefined for a
// negative base. The glow adds a wide lobe and a narrow one, cut off just under the horizon.
const char* const kSkyFragment = R"(#version 300 es
precision highp float;
in vec4 vRay;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBelow;
uniform vec3 uToSun;
uniform vec4 uGlow;
out vec4 oColor;
void main() {
    vec3 d = normalize(vRay.xyz / vRay.w);
    vec3 c;
    if (d.y >= 0.0) c = mix(uHorizon, uTop, pow(d.y, 0.55));
    else c = mix(uHorizon, uBelow, clamp(-d.y * 6.0, 0.0, 1.0));
    float s = max(dot(d, uToSun), 0.0);
    c += uGlow.rgb * uGlow.a * (pow(s, 12.0) * 0.35 + pow(s, 400.0) * 1.5) * step(-0.02, d.y);
    oColor = vec4(c, 1.0);
}
)";

// Corners arrive already placed in world space, so turning quads towards the camera has to happen
// before upload. The offset from the camera is passed on rather than its length, because the
// offset interpolates exactly across a quad and the length does not.
const char* const kParticleVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aCorner;  // -1..1 across the quad
uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
out vec4 vColor;
out vec2 vCorner;
out vec3 vView;
void main() {
    vColor = aColor;
    vCorner = aCorner;
    vView = aPosition - uCameraPosition;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Draws a round spot: full alpha out to radius 0.6, half at 0.8, nothing from 1 outwards, so the
// quad's corners are discarded. At a fog factor of 0.25 an additive particle keeps its colour with
// a quarter of its alpha, while a covering one keeps its alpha and turns three quarters fog
// colour.
const char* const kParticleFragment = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec2 vCorner;
in vec3 vView;
uniform vec4 uFog;
uniform vec3 uFogColor;
uniform float uAdditive;
out vec4 oColor;
)" PR_FOG_FACTOR R"(
void main() {
    float r = length(vCorner);
    float a = vColor.a * clamp((1.0 - r) * 2.5, 0.0, 1.0);
    if (a < 0.003) discard;
    float f = FogFactor(length(vView));
    // Glowing particles fade out in fog; covering ones take the fog's colour.
    vec3 c = mix(mix(uFogColor, vColor.rgb, f), vColor.rgb, uAdditive);
    oColor = vec4(c, a * mix(1.0, f, uAdditive));
}
)";

// Maps pixels to clip space with y flipped: on a 1920 by 1080 screen, (0, 0) lands at the top
// left, (-1, 1), and (960, 540) at the centre. Mode and fill settings should be equal at all
// corners of a quad, since they are interpolated like the rest.
const char* const kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;  // pixels, y down
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;        // atlas or picture coordinates
layout(location = 3) in vec4 aShape;     // local position (px from the rect centre), half size
layout(location = 4) in vec4 aParams;    // mode, corner radius, softness, fill
layout(location = 5) in vec4 aFill;      // fill method, origin, clockwise, unused
uniform vec2 uScreen;
out vec4 vColor;
out vec2 vUv;
out vec4 vShape;
out vec4 vParams;
out vec4 vFill;
void main() {
    vColor = aColor;
    vUv = aUv;
    vShape = aShape;
    vParams = aParams;
    vFill = aFill;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0,
                       0.0, 1.0);
}
)";

// The mode travels with the vertices, so quads of different kinds can share a draw. Edges are half
// covered exactly on the outline; a shadow reaches zero `soft` pixels outside it, so its quad must
// be larger than the half size in aShape. A 200 pixel wide rect filled to 0.25 from the left shows
// x = -60, where t.x is 0.2. Radial origin 0 starts at the bottom, so a clockwise quarter fills
// the lower left. A full amount returns early, because edge pixels can have t slightly outside
// 0..1.
const char* const kUiFragment = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec2 vUv;
in vec4 vShape;
in vec4 vParams;
in vec4 vFill;
uniform sampler2D uAtlas;    // single channel: glyph coverage
uniform sampler2D uPicture;  // RGBA
out vec4 oColor;

const float PI = 3.14159265;

// Distance to a rounded rectangle's edge (negative inside).
float RoundedBox(vec2 p, vec2 half_, float r) {
    vec2 q = abs(p) - half_ + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Whether a point of the rect (0..1 across, y up) is inside the filled share.
float Filled(vec2 t, float amount) {
    int method = int(vFill.x + 0.5);
    int origin = int(vFill.y + 0.5);
    if (amount >= 0.9999) return 1.0;
    if (method == 0) return (origin == 0 ? t.x : 1.0 - t.x) <= amount ? 1.0 : 0.0;
    if (method == 1) return (origin == 0 ? t.y : 1.0 - t.y) <= amount ? 1.0 : 0.0;
    // Radial: angle from the origin side, clockwise or not.
    vec2 d = t - 0.5;
    float start = origin == 0 ? -0.5 * PI : origin == 1 ? 0.0 : origin == 2 ? 0.5 * PI : PI;
    float a = atan(d.y, d.x) - start;
    if (vFill.z > 0.5) a = -a;
    a = mod(a, 2.0 * PI);
    return a <= amount * 2.0 * PI ? 1.0 : 0.0;
}

void main() {
    int mode = int(vParams.x + 0.5);
    vec4 c = vColor;
    if (mode == 1) {
        // A glyph: coverage from the atlas.
        c.a *= texture(uAtlas, vUv).r;
    } else {
        if (mode == 2) c *= texture(uPicture, vUv);
        float r = min(vParams.y, min(vShape.z, vShape.w));
        float soft = max(vParams.z, 0.75);
        float d = RoundedBox(vShape.xy, vShape.zw, r);
        if (mode == 3) {
            // A soft shadow: fades over `soft` pixels outside the box.
            c.a *= 1.0 - smoothstep(-soft, soft, d);
        } else {
            c.a *= clamp(0.5 - d / soft, 0.0, 1.0);
        }
        vec2 t = vShape.xy / max(vShape.zw * 2.0, vec2(1e-3)) + 0.5;
        t.y = 1.0 - t.y;
        c.a *= Filled(t, vParams.w);
    }
    if (c.a < 0.002) discard;
    oColor = c;
}
)";

// The same three-vertex triangle as the sky's. Coordinates run to 2 at the far corners, which puts
// exactly 0..1 on the visible part, with the picture's first row at the bottom.
const char* const kBlitVertex = R"(#version 300 es
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// uAlpha replaces the picture's own alpha. Under source-alpha blending, 0.25 lays a quarter of the
// picture over three quarters of what is already there; 1 replaces it.
const char* const kBlitFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uTexture;
uniform float uAlpha;
out vec4 oColor;
void main() { oColor = vec4(texture(uTexture, vUv).rgb, uAlpha); }
)";

}  // namespace engine::shaders
