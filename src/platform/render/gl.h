// OpenGL ES 3.0 for the renderer's own files; nothing outside src/platform includes this.
#pragma once

#include <GLES3/gl3.h>

#include <string>

namespace engine::gl {

// Compiles and links a program; 0 with the compiler's message in `error` on failure.
GLuint BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource,
                    std::string* error);
// Names of GL errors raised since the last call ("" when none); for tests and debug logs.
std::string DrainErrors();

}  // namespace engine::gl
