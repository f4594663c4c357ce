// GLSL ES 3.00 sources of the renderer's programs.
#pragma once

#include <string>

namespace engine::shaders {

// `source` with `#define NAME` after its #version line.
std::string WithDefine(const char* source, const char* name);

// Lit, fogged, instanced meshes. Lighting is per vertex: the meshes are flat shaded, so a
// face's light is the same at every corner. The fog is per vertex too: across a face it cannot
// be told from the per-pixel one, and software GL then carries one value to each pixel instead
// of a direction (less setup on the main thread, less raster work).
extern const char* const kMeshVertex;
// Vertex colours only, or times a texture with TEXTURED defined: untextured draws (most of the
// scene) skip the fetch, on software GL the dearest part of a pixel.
extern const char* const kMeshFragment;
// A far stand-in: a mesh's picture (colour and facet normals, captured once) on a quad that
// turns about the vertical to face the camera, lit and fogged per pixel as the mesh would be.
extern const char* const kImpostorVertex;
extern const char* const kImpostorFragment;
// Captures a mesh from its -z side into the impostor's colour and normal pictures.
extern const char* const kImpostorCaptureVertex;
extern const char* const kImpostorCaptureFragment;
// The sky gradient on a full-screen triangle at the far plane.
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
// Camera-facing particle quads.
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
// UI: rounded rectangles, fills, glyphs and pictures in one program.
extern const char* const kUiVertex;
extern const char* const kUiFragment;
// A texture over the whole view with an alpha (the motion-blur trail).
extern const char* const kBlitVertex;
extern const char* const kBlitFragment;

}  // namespace engine::shaders
