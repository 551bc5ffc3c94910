#pragma once
// OpenGL plumbing the engine relies on: one-time set-up of the hidden context through GLEW with
// optional driver debug output, the GLFW error callback, and a snapshot of the render state
// that drawing code takes and puts back around passes that must not disturb it.

#include <GL/glew.h>

#include <string>

#include "engine/GlObject.h"

namespace Glimmerstack {

// A fixed set of render state. Blending, scissor, stencil, bound program, vertex arrays,
// buffers, textures, samplers and the clear colour are deliberately outside it.
struct GlStateSnapshot {
    int drawFramebuffer = 0;
    int readFramebuffer = 0;
    int viewport[4] = {0, 0, 0, 0};
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    bool depthTest = false;
    GLboolean depthMask = GL_TRUE;
    int depthFunc = GL_LESS;
    bool cullFace = false;
    int cullFaceMode = GL_BACK;
    int frontFace = GL_CCW;
    bool polygonOffsetFill = false;
    float polygonOffsetFactor = 0.f;
    float polygonOffsetUnits = 0.f;
    bool multisample = false;
};

// Initialises GLEW for the current (hidden) context, clears pending errors, optionally installs
// synchronous debug output, enables depth testing with GL_LESS. Throws "glewInit failed".
void InitGL(bool enableDebugOutput);

// Prints every driver message as one "GL DEBUG" line on standard error; a message naming
// GL_INVALID_FRAMEBUFFER_OPERATION is followed by a dump of the framebuffer-related state.
void GLAPIENTRY DebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                              GLchar const* message, void const* userParam);

// "0x" and upper-case hexadecimal digits of the 32-bit value, no leading zeros.
std::string Hex(int value);

// The GL_FRAMEBUFFER_* name of a glCheckFramebufferStatus result; "<unknown framebuffer status>"
// for any other value.
const char* FramebufferStatusName(GLenum status);

// Installed before glfwInit. Deliberately silent: failures are detected from GLFW's return values.
void GlfwErrorCallback(int code, char const* description);

// A new sampler filtering with `filter` both ways and clamping S and T to the edge.
GlSampler MakeEdgeClampedSampler(GLint filter);

GlStateSnapshot CaptureGlState();
// Must run in the context the snapshot was taken from.
void RestoreGlState(GlStateSnapshot const& snapshot);

// Blending, kept apart from the snapshot because some passes deliberately leave it changed.
struct GlBlendState {
    bool enabled = false;
    int srcRgb = GL_ONE;
    int dstRgb = GL_ZERO;
    int srcAlpha = GL_ONE;
    int dstAlpha = GL_ZERO;
    int equationRgb = GL_FUNC_ADD;
    int equationAlpha = GL_FUNC_ADD;
};

GlBlendState CaptureGlBlendState();
void RestoreGlBlendState(GlBlendState const& blend);

// Takes the snapshot when built and puts it back when it goes out of scope, in the same
// context; blending stays as the pass left it.
class ScopedGlRenderState {
public:
    ScopedGlRenderState() : snapshot(CaptureGlState()) {}
    ~ScopedGlRenderState() { RestoreGlState(snapshot); }
    ScopedGlRenderState(const ScopedGlRenderState&) = delete;
    ScopedGlRenderState& operator=(const ScopedGlRenderState&) = delete;

private:
    GlStateSnapshot snapshot;
};

// Takes the snapshot and the blend state when built and puts both back when it goes out of
// scope, in the same context: for a pass that changes render state only for its own draws.
class ScopedGlState {
public:
    ScopedGlState() = default;
    // Blending goes back first, then renderState's destructor restores the snapshot.
    ~ScopedGlState() { RestoreGlBlendState(blend); }
    ScopedGlState(const ScopedGlState&) = delete;
    ScopedGlState& operator=(const ScopedGlState&) = delete;

private:
    ScopedGlRenderState renderState;
    GlBlendState blend = CaptureGlBlendState();
};

}  // namespace Glimmerstack
