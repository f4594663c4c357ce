/*
 * Builds shader programs, reports pending errors as text and fills index buffers for quads, all in
 * the OpenGL context current on the calling thread. A failed build deletes the objects it made and
 * returns 0 with the driver's log in the message. A program that links belongs to the caller.
 */
#include "platform/render/gl.h"

#include <cstdint>
#include <vector>

namespace engine::gl {

namespace {

// Leaves log alone on success; on failure it holds the driver's message and the shader is already
// deleted.
GLuint Compile(GLenum stage, const char* source, std::string& log) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // Holds at least one zeroed character, so text is a valid string even when the driver
        // reports no log.
        std::vector<char> text(static_cast<size_t>(length > 1 ? length : 1), '\0');
        glGetShaderInfoLog(shader, length, nullptr, text.data());
        log = text.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Stops at the first stage that fails, so the message covers one problem at a time. error may be
// null and is not written on success.
GLuint BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource,
                    std::string* error) {
    std::string log;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
    if (!vs) {
        if (error) *error = std::string("shader '") + name + "' (vertex) does not compile: " + log;
        return 0;
    }
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fs) {
        glDeleteShader(vs);
        if (error)
            *error = std::string("shader '") + name + "' (fragment) does not compile: " + log;
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Detached, the shaders (their source and compiled form) go now, not with the program.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(static_cast<size_t>(length > 1 ? length : 1), '\0');
        glGetProgramInfoLog(program, length, nullptr, text.data());
        glDeleteProgram(program);
        if (error) *error = std::string("shader '") + name + "' does not link: " + text.data();
        return 0;
    }
    return program;
}

// Each glGetError call returns and clears one recorded error, so several may be waiting. The limit
// of 16 ends the loop where the call keeps reporting an error, as it can without a current
// context.
std::string DrainErrors() {
    std::string out;
    for (int i = 0; i < 16; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (!out.empty()) out += ", ";
        switch (e) {
            case GL_INVALID_ENUM:
                out += "invalid enum";
                break;
            case GL_INVALID_VALUE:
                out += "invalid value";
                break;
            case GL_INVALID_OPERATION:
                out += "invalid operation";
                break;
            case GL_INVALID_FRAMEBUFFER_OPERATION:
                out += "invalid framebuffer operation";
                break;
            case GL_OUT_OF_MEMORY:
                out += "out of memory";
                break;
            default:
                out += "error " + std::to_string(e);
                break;
        }
    }
    return out;
}

// Replaces the contents of the element buffer bound by the caller. Each quad is four consecutive
// vertices in order around its edge, split along the diagonal from corner 0 to corner 2: quad 1
// gets 4, 5, 6, 4, 6, 7.
void UploadQuadIndices(std::size_t quads) {
    std::vector<std::uint32_t> indices;
    indices.reserve(quads * 6);
    for (std::uint32_t i = 0; i < quads; ++i)
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(i * 4 + k);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
}

}  // namespace engine::gl
