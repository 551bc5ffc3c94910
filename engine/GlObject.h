#pragma once
// Move-only owners for OpenGL names, one type per kind of object. Name 0 means "none": an empty
// or moved-from owner makes no GL call, so it needs no context. A non-zero name is deleted
// through its kind's glDelete* in whatever context is current when the owner lets go of it;
// framebuffers and vertex arrays belong to the context that made them, so their owners must be
// reset or destroyed with that context current.

#include <GL/glew.h>

namespace Glimmerstack {

template <class Kind>
class GlName {
public:
    GlName() noexcept = default;
    explicit GlName(GLuint adopted) noexcept : name(adopted) {}
    ~GlName() { Reset(); }
    GlName(GlName&& other) noexcept : name(other.Release()) {}
    GlName& operator=(GlName&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;

    // A fresh name from the kind's glGen*/glCreate*; only for kinds that need no argument.
    static GlName Generate() { return GlName(Kind::Generate()); }

    GLuint Get() const noexcept { return name; }
    explicit operator bool() const noexcept { return name != 0; }

    // Gives up ownership without deleting; the caller now owns the returned name.
    GLuint Release() noexcept {
        const GLuint released = name;
        name = 0;
        return released;
    }

    // Deletes the owned name (if any) and takes `replacement` instead.
    void Reset(GLuint replacement = 0) noexcept {
        if (name != 0 && name != replacement) Kind::Delete(name);
        name = replacement;
    }

private:
    GLuint name = 0;
};

namespace glkind {

using GenFunction = void(GLAPIENTRY*)(GLsizei, GLuint*);
using DeleteFunction = void(GLAPIENTRY*)(GLsizei, const GLuint*);

inline GLuint GenerateOne(GenFunction gen) {
    GLuint n = 0;
    gen(1, &n);
    return n;
}

inline void DeleteOne(DeleteFunction del, GLuint n) { del(1, &n); }

struct Texture {
    static GLuint Generate() { return GenerateOne(glGenTextures); }
    static void Delete(GLuint n) { DeleteOne(glDeleteTextures, n); }
};

struct Buffer {
    static GLuint Generate() { return GenerateOne(glGenBuffers); }
    static void Delete(GLuint n) { DeleteOne(glDeleteBuffers, n); }
};

struct Framebuffer {
    static GLuint Generate() { return GenerateOne(glGenFramebuffers); }
    static void Delete(GLuint n) { DeleteOne(glDeleteFramebuffers, n); }
};

struct Renderbuffer {
    static GLuint Generate() { return GenerateOne(glGenRenderbuffers); }
    static void Delete(GLuint n) { DeleteOne(glDeleteRenderbuffers, n); }
};

struct VertexArray {
    static GLuint Generate() { return GenerateOne(glGenVertexArrays); }
    static void Delete(GLuint n) { DeleteOne(glDeleteVertexArrays, n); }
};

struct Sampler {
    static GLuint Generate() { return GenerateOne(glGenSamplers); }
    static void Delete(GLuint n) { DeleteOne(glDeleteSamplers, n); }
};

struct Program {
    static GLuint Generate() { return glCreateProgram(); }
    static void Delete(GLuint n) { glDeleteProgram(n); }
};

// Shaders need a type to be created: adopt the result of glCreateShader.
struct Shader {
    static void Delete(GLuint n) { glDeleteShader(n); }
};

}  // namespace glkind

using GlTexture = GlName<glkind::Texture>;
using GlBuffer = GlName<glkind::Buffer>;
using GlFramebuffer = GlName<glkind::Framebuffer>;
using GlRenderbuffer = GlName<glkind::Renderbuffer>;
using GlVertexArray = GlName<glkind::VertexArray>;
using GlSampler = GlName<glkind::Sampler>;
using GlProgram = GlName<glkind::Program>;
using GlShader = GlName<glkind::Shader>;

}  // namespace Glimmerstack
