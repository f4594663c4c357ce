// OpenGL ES 3.0 for the renderer's own files; nothing outside src/platform includes this.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <string>

namespace engine::gl {

// Compiles and links a program; 0 with the compiler's message in `error` on failure.
GLuint BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource,
                    std::string* error);
// Fills the bound element array buffer with the indices of `quads` quads (two triangles each,
// four vertices apart), for batches drawn as quads.
void UploadQuadIndices(std::size_t quads);
// Names of GL errors raised since the last call ("" when none); for tests and debug logs.
std::string DrainErrors();

}  // namespace engine::gl
