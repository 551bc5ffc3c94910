#pragma once
// One linked OpenGL program (vertex + fragment shader) with a cache of uniform locations.
//
// Every operation needs the GL context the program lives in (or one sharing it) to be current:
// programs are shared objects, so the hidden shared context is where the engine keeps them.
// Move-only; a moved-from or destroyed program holds name 0 and deletes nothing.

#include "engine/GlObject.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>

namespace Glimmerstack {

struct TextFile;

// The info log of a shader (isProgram false) or program object as GL gives it, without the
// terminating NUL that GL's reported length counts. Empty when there is none.
std::string ShaderLog(unsigned object, bool isProgram);

// A failure text that names the shader files it is about: `failureText`, then the path of each
// file on a line of its own, with " is empty" after one that holds nothing but white space (the
// driver's log alone would only say the text ended early); the driver's log follows it in the
// thrown message. The files are those read for the stages (ReadRuntimeTextFile, engine/File.h).
std::string ShaderFilesFailureText(const std::string& failureText,
                                   std::initializer_list<std::reference_wrapper<const TextFile>> files);

// One shader stage of `type` from `source` (null compiles like empty text). On failure the shader
// is deleted and std::runtime_error carries `failureText` followed by the driver's log.
unsigned CompileShaderStage(unsigned type, const char* source, const std::string& failureText);
// Links two compiled stages and detaches them again; the caller still owns and deletes them. On
// failure the program is deleted and std::runtime_error carries `failureText` and the log.
unsigned LinkShaderProgram(unsigned vertexShader, unsigned fragmentShader, const std::string& failureText);

class GpuProgram {
public:
    GpuProgram() = default;
    ~GpuProgram();
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    GpuProgram(GpuProgram&& other) noexcept;
    GpuProgram& operator=(GpuProgram&& other) noexcept;

    // Reads both files through the runtime path search, vertex first. A missing file throws
    // before anything changes, so the previous program stays usable. Compile and link errors
    // name the file(s) below their first line.
    void LoadFromFiles(const char* vertexPath, const char* fragmentPath);
    // Replaces the program. The old one is released first: after a compile or link error
    // (std::runtime_error carrying the driver's log) the object is empty.
    void LoadFromSource(const char* vertexSource, const char* fragmentSource);

    void Use() const;
    // -1 for an empty program, a null name or a uniform GL does not know. GL is asked at most
    // once per name for the program's life; negative answers are cached too.
    int GetUniformLocation(const char* name) const;
    // Uploads into the program currently in use; does not call Use().
    void SetUniformMat4(int location, const float* m) const;
    void Destroy();

    unsigned Program() const { return program.Get(); }

private:
    void Build(const char* vertexSource, const char* fragmentSource, const std::string& vertexFailure,
               const std::string& fragmentFailure, const std::string& linkFailure);

    GlProgram program;
    mutable std::unordered_map<std::string, int32_t> uniforms;
};

}  // namespace Glimmerstack
