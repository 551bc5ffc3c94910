/*
 * Compiles a vertex and a fragment shader and links them into one program owned by GpuProgram,
 * building error texts that carry the driver's log and, for programs read from files, the file
 * paths. LoadFromFiles and LoadFromSource both end in Build, which empties the object, compiles
 * the vertex stage, then the fragment stage, and links them. Uniform locations are cached per name
 * in a map that belongs to the current program, so every path that replaces or drops the program
 * also clears the map.
 */
#include "engine/GpuProgram.h"

#include "engine/File.h"

#include <GL/glew.h>

#include <stdexcept>
#include <utility>

namespace Glimmerstack {

namespace {
const char* const kCompileFailed = "Shader compile failed:\n";
const char* const kLinkFailed = "Program link failed:\n";
}  // namespace

std::string ShaderLog(unsigned object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // GL's length counts the terminating NUL, so a length of 1 means an empty log and 0 means no
    // log at all.
    if (length <= 1) return {};
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    if (isProgram) {
        glGetProgramInfoLog(object, length, &written, log.data());
    } else {
        glGetShaderInfoLog(object, length, &written, log.data());
    }
    // written excludes the NUL: a reported length of 24 gives 23 characters. A negative count is
    // treated as nothing written.
    log.resize(static_cast<size_t>(written < 0 ? 0 : written));
    return log;
}

std::string ShaderFilesFailureText(const std::string& failureText,
                                   std::initializer_list<std::reference_wrapper<const TextFile>> files) {
    std::string text = failureText;
    for (const TextFile& file : files) {
        // Text made only of spaces, tabs or line breaks counts as empty, just like text with no
        // characters at all.
        const bool empty = file.text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
        text += file.path + (empty ? " is empty\n" : "\n");
    }
    return text;
}

unsigned CompileShaderStage(unsigned type, const char* source, const std::string& failureText) {
    if (source == nullptr) source = "";  // a null text compiles (and fails) like an empty one
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    const std::string log = ShaderLog(shader, false);
    // The log is read before the delete because deleting the shader discards its log along with
    // it.
    glDeleteShader(shader);
    throw std::runtime_error(failureText + log);
}

unsigned LinkShaderProgram(unsigned vertexShader, unsigned fragmentShader, const std::string& failureText) {
    const GLuint linked = glCreateProgram();
    glAttachShader(linked, vertexShader);
    glAttachShader(linked, fragmentShader);
    glLinkProgram(linked);
    GLint ok = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) {
        // A shader that is still attached stays alive after glDeleteShader, so detaching here lets
        // the caller's delete actually free both stages.
        glDetachShader(linked, vertexShader);
        glDetachShader(linked, fragmentShader);
        return linked;
    }
    const std::string log = ShaderLog(linked, true);
    glDeleteProgram(linked);
    throw std::runtime_error(failureText + log);
}

GpuProgram::~GpuProgram() = default;

GpuProgram::GpuProgram(GpuProgram&& other) noexcept
    : program(std::move(other.program)), uniforms(std::move(other.uniforms)) {
    // A moved-from map is left valid but in an unspecified state; clearing it guarantees the
    // emptied object caches no locations from the program it gave away.
    other.uniforms.clear();
}

GpuProgram& GpuProgram::operator=(GpuProgram&& other) noexcept {
    // Without this check, Destroy would release the program before it could be moved into itself.
    if (this == &other) return *this;
    Destroy();
    program = std::move(other.program);
    uniforms = std::move(other.uniforms);
    other.uniforms.clear();
    return *this;
}

void GpuProgram::LoadFromFiles(const char* vertexPath, const char* fragmentPath) {
    const TextFile vertex = ReadRuntimeTextFile(vertexPath);
    const TextFile fragment = ReadRuntimeTextFile(fragmentPath);
    // The user sees only the message: it has to say which file broke.
    Build(vertex.text.c_str(), fragment.text.c_str(), ShaderFilesFailureText(kCompileFailed, {vertex}),
          ShaderFilesFailureText(kCompileFailed, {fragment}), ShaderFilesFailureText(kLinkFailed, {vertex, fragment}));
}

void GpuProgram::LoadFromSource(const char* vertexSource, const char* fragmentSource) {
    Build(vertexSource, fragmentSource, kCompileFailed, kCompileFailed, kLinkFailed);
}

void GpuProgram::Build(const char* vertexSource, const char* fragmentSource, const std::string& vertexFailure,
                       const std::string& fragmentFailure, const std::string& linkFailure) {
    // Released before compiling, so a failure below leaves the object empty, never half-old.
    Destroy();
    // The shaders are only needed until the link: their owners delete them on every path.
    const GlShader vertexShader(CompileShaderStage(GL_VERTEX_SHADER, vertexSource, vertexFailure));
    const GlShader fragmentShader(CompileShaderStage(GL_FRAGMENT_SHADER, fragmentSource, fragmentFailure));
    // If linking throws, program keeps the empty state Destroy gave it.
    program.Reset(LinkShaderProgram(vertexShader.Get(), fragmentShader.Get(), linkFailure));
}

void GpuProgram::Use() const { glUseProgram(program.Get()); }

int GpuProgram::GetUniformLocation(const char* name) const {
    // The name is checked for null before it becomes the map key, because building a std::string
    // from a null pointer is undefined.
    if (!program || name == nullptr) return -1;
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    const GLint location = glGetUniformLocation(program.Get(), name);
    // A -1 from GL is stored too, so an unknown name is looked up only once.
    uniforms.emplace(name, location);
    return location;
}

void GpuProgram::SetUniformMat4(int location, const float* m) const {
    // m must point to 16 floats in column order, since transpose is GL_FALSE.
    glUniformMatrix4fv(location, 1, GL_FALSE, m);
}

void GpuProgram::Destroy() {
    // Cached locations belong to the released program, so they are dropped with it.
    program.Reset();
    uniforms.clear();
}

}  // namespace Glimmerstack
