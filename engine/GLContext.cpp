/*
 * InitGL sets up GLEW, drops the errors its probing leaves, and can hook DebugCallback as
 * synchronous driver debug output before it turns on depth testing. DebugCallback builds one line
 * per message from the name tables here, and for a framebuffer-operation error appends a dump of
 * the bindings and enables in force during the failing call. The capture and restore pairs read a
 * fixed set of render state and blend state into plain structs and later write every field back,
 * using SetEnabled for the on/off capabilities. Every GL call here needs a current context. No
 * state is kept apart from what the returned structs hold.
 */
#include "engine/GLContext.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace Glimmerstack {
namespace {

// Prints the enum name without its GL_DEBUG_SOURCE_ prefix, to keep the line short; any value
// outside the list gets a bracketed placeholder instead of a number.
const char* SourceName(GLenum source) {
    switch (source) {
        case GL_DEBUG_SOURCE_API: return "API";
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "WINDOW_SYSTEM";
        case GL_DEBUG_SOURCE_SHADER_COMPILER: return "SHADER_COMPILER";
        case GL_DEBUG_SOURCE_THIRD_PARTY: return "THIRD_PARTY";
        case GL_DEBUG_SOURCE_APPLICATION: return "APPLICATION";
        case GL_DEBUG_SOURCE_OTHER: return "OTHER";
        default: return "<unknown source>";
    }
}

// Same scheme as SourceName, for the GL_DEBUG_TYPE_ values.
const char* TypeName(GLenum type) {
    switch (type) {
        case GL_DEBUG_TYPE_ERROR: return "ERROR";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "DEPRECATED_BEHAVIOR";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "UNDEFINED_BEHAVIOR";
        case GL_DEBUG_TYPE_PORTABILITY: return "PORTABILITY";
        case GL_DEBUG_TYPE_PERFORMANCE: return "PERFORMANCE";
        case GL_DEBUG_TYPE_OTHER: return "OTHER";
        case GL_DEBUG_TYPE_MARKER: return "MARKER";
        case GL_DEBUG_TYPE_PUSH_GROUP: return "PUSH_GROUP";
        case GL_DEBUG_TYPE_POP_GROUP: return "POP_GROUP";
        default: return "<unknown type>";
    }
}

// Same scheme, for the GL_DEBUG_SEVERITY_ values.
const char* SeverityName(GLenum severity) {
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH: return "HIGH";
        case GL_DEBUG_SEVERITY_MEDIUM: return "MEDIUM";
        case GL_DEBUG_SEVERITY_LOW: return "LOW";
        case GL_DEBUG_SEVERITY_NOTIFICATION: return "NOTIFICATION";
        default: return "<unknown severity>";
    }
}

GLint QueryInt(GLenum what) {
    // Starts at 0 because a query the context rejects raises an error and leaves the output
    // unwritten, so such a query reports 0 and not garbage.
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

std::string StatusText(GLenum status) {
    // Shows the name and the raw value together, so a status outside the table still shows its
    // number, as in "<unknown framebuffer status> (0x...)".
    return std::string(FramebufferStatusName(status)) + " (" + Hex(static_cast<int>(status)) + ")";
}

// A framebuffer error is only readable together with what was bound when it happened; the
// callback is synchronous, so this is the state of the failing call.
std::string FramebufferErrorState() {
    const GLint drawFbo = QueryInt(GL_DRAW_FRAMEBUFFER_BINDING);
    const GLint readFbo = QueryInt(GL_READ_FRAMEBUFFER_BINDING);
    const GLint fbo = QueryInt(GL_FRAMEBUFFER_BINDING);
    // Zero-filled for the same reason as QueryInt: a rejected query prints zeros.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The draw and read buffers hold enum values, so they are printed in hex below, like
    // activeTexture, which holds a GL_TEXTUREi value.
    const GLint drawBuffer = QueryInt(GL_DRAW_BUFFER);
    const GLint readBuffer = QueryInt(GL_READ_BUFFER);
    const GLint program = QueryInt(GL_CURRENT_PROGRAM);
    const GLint vao = QueryInt(GL_VERTEX_ARRAY_BINDING);
    const GLint activeTexture = QueryInt(GL_ACTIVE_TEXTURE);
    const GLint texture2D = QueryInt(GL_TEXTURE_BINDING_2D);
    const GLint arrayBuffer = QueryInt(GL_ARRAY_BUFFER_BINDING);
    const GLint elementArrayBuffer = QueryInt(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    const bool cull = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    // The draw and read bindings can name different framebuffers, so each target is checked on its
    // own.
    const GLenum drawStatus = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    const GLenum readStatus = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);

    // Every line is indented under the GL DEBUG line it follows, so the dump reads as part of that
    // message.
    std::string text = "  [GL state at framebuffer error]\n";
    text += "    bound framebuffer=" + std::to_string(fbo) + ", drawFbo=" + std::to_string(drawFbo) +
            ", readFbo=" + std::to_string(readFbo) + "\n";
    text += "    drawStatus=" + StatusText(drawStatus) + "\n";
    text += "    readStatus=" + StatusText(readStatus) + "\n";
    text += "    viewport=(" + std::to_string(viewport[0]) + ", " + std::to_string(viewport[1]) + ", " +
            std::to_string(viewport[2]) + ", " + std::to_string(viewport[3]) + ")\n";
    text += "    drawBuffer=" + Hex(drawBuffer) + ", readBuffer=" + Hex(readBuffer) + "\n";
    text += "    program=" + std::to_string(program) + ", vao=" + std::to_string(vao) +
            ", arrayBuffer=" + std::to_string(arrayBuffer) +
            ", elementArrayBuffer=" + std::to_string(elementArrayBuffer) + "\n";
    text += "    activeTexture=" + Hex(activeTexture) + ", texture2D=" + std::to_string(texture2D) + "\n";
    text += std::string("    enabled: depth=") + TrueFalse(depth) + ", scissor=" + TrueFalse(scissor) +
            ", blend=" + TrueFalse(blend) + ", cull=" + TrueFalse(cull) + "\n";
    return text;
}

// Maps a captured flag back to glEnable or glDisable, since GL has no single call that sets a
// capability from a boolean.
void SetEnabled(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

}  // namespace

const char* FramebufferStatusName(GLenum status) {
    // Unlike the debug tables, this one returns the full GL_ names, because the header promises
    // them to callers outside this file.
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE: return "GL_FRAMEBUFFER_COMPLETE";
        case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
        case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS: return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
        default: return "<unknown framebuffer status>";
    }
}

std::string Hex(int value) {
    // Sixteen bytes hold "%X" of any 32-bit unsigned value (at most eight digits) plus the
    // terminator. The cast prints negatives in two's complement: -1 gives 0xFFFFFFFF.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%X", static_cast<unsigned>(value));
    return std::string("0x") + digits;
}

void InitGL(bool enableDebugOutput) {
    // Makes GLEW fetch entry points even when its extension-string check would skip them, which a
    // core profile needs.
    glewExperimental = GL_TRUE;
    // GLEW failing leaves no usable entry points, so this throws before any other GL call.
    if (glewInit() != GLEW_OK) throw std::runtime_error("glewInit failed");
    // GLEW probes with calls a core profile rejects; those errors are not ours.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Debug output needs KHR_debug or GL 4.3; without either, or when not asked for, it is skipped
    // without a message.
    if (enableDebugOutput && (GLEW_KHR_debug || GLEW_VERSION_4_3)) {
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous delivery runs the callback inside the failing call, which
        // FramebufferErrorState relies on to read the bindings of that call.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(DebugCallback, nullptr);
    }
    // Depth testing with GL_LESS is the starting state, the same as GlStateSnapshot's defaults for
    // depthFunc.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
}

void GLAPIENTRY DebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei /*length*/,
                              GLchar const* message, void const* /*userParam*/) {
    // The whole message is built in one string and written with a single stream insertion.
    std::string line = "GL DEBUG";
    line += std::string(" source=") + SourceName(source);
    line += std::string(" type=") + TypeName(type);
    line += std::string(" severity=") + SeverityName(severity);
    line += " id=" + std::to_string(id) + ": ";
    // The message text is guarded against null, so this never passes a null pointer to
    // std::string.
    line += message != nullptr ? message : "<null>";
    line += "\n";
    // The dump's own status queries make the driver report the incomplete framebuffer again,
    // re-entering this callback: writing line and dump in one piece keeps them together.
    if (message != nullptr && std::strstr(message, "GL_INVALID_FRAMEBUFFER_OPERATION") != nullptr) {
        line += FramebufferErrorState();
    }
    std::cerr << line;
}

void GlfwErrorCallback(int /*code*/, char const* /*description*/) {}

GlSampler MakeEdgeClampedSampler(GLint filter) {
    // Sampler parameters are set by object name, so nothing is bound and no texture unit's state
    // changes.
    GlSampler sampler = GlSampler::Generate();
    glSamplerParameteri(sampler.Get(), GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler.Get(), GL_TEXTURE_MAG_FILTER, filter);
    // Only S and T are clamped; R keeps the sampler's default.
    glSamplerParameteri(sampler.Get(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler.Get(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

GlStateSnapshot CaptureGlState() {
    // Reads only the fields GlStateSnapshot declares. Colour and depth write masks come back as
    // GLboolean through glGetBooleanv, the others as ints or floats.
    GlStateSnapshot s;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    glGetIntegerv(GL_CULL_FACE_MODE, &s.cullFaceMode);
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    s.polygonOffsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.polygonOffsetFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &s.polygonOffsetUnits);
    s.multisample = glIsEnabled(GL_MULTISAMPLE) == GL_TRUE;
    return s;
}

void RestoreGlState(GlStateSnapshot const& s) {
    // Every field is written back, even if a pass left it unchanged; state outside the snapshot
    // keeps whatever the pass set. The casts are lossless because the values came from GL's own
    // queries.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(s.drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(s.readFramebuffer));
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glColorMask(s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]);
    SetEnabled(GL_DEPTH_TEST, s.depthTest);
    glDepthMask(s.depthMask);
    glDepthFunc(static_cast<GLenum>(s.depthFunc));
    SetEnabled(GL_CULL_FACE, s.cullFace);
    glCullFace(static_cast<GLenum>(s.cullFaceMode));
    glFrontFace(static_cast<GLenum>(s.frontFace));
    SetEnabled(GL_POLYGON_OFFSET_FILL, s.polygonOffsetFill);
    glPolygonOffset(s.polygonOffsetFactor, s.polygonOffsetUnits);
    SetEnabled(GL_MULTISAMPLE, s.multisample);
}

GlBlendState CaptureGlBlendState() {
    // Factors and equations are read separately for RGB and alpha, so a pass that set them through
    // glBlendFunc or glBlendEquation is still restored exactly.
    GlBlendState b;
    b.enabled = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetIntegerv(GL_BLEND_SRC_RGB, &b.srcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &b.dstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &b.srcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &b.dstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &b.equationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &b.equationAlpha);
    return b;
}

void RestoreGlBlendState(GlBlendState const& b) {
    // The equation and factors are written even when blending was off, so a later
    // glEnable(GL_BLEND) sees the captured values and not the pass's.
    glBlendEquationSeparate(static_cast<GLenum>(b.equationRgb), static_cast<GLenum>(b.equationAlpha));
    glBlendFuncSeparate(static_cast<GLenum>(b.srcRgb), static_cast<GLenum>(b.dstRgb), static_cast<GLenum>(b.srcAlpha),
                        static_cast<GLenum>(b.dstAlpha));
    SetEnabled(GL_BLEND, b.enabled);
}

}  // namespace Glimmerstack
