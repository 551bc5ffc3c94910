#pragma once
// Per-window colour grading through a 3D lookup table read from a `.cube` file.
//
// The pass loads its LUT lazily at its first draw and, with hot reload on, polls the file's
// modification time at every draw: one status query of the file found for the configured path,
// whose asset search runs again only for a new path or a file gone missing. A missing file is
// written as an identity LUT (when asked to) or replaced by an identity LUT in memory; an invalid
// file warns once per modification time and grades with the identity meanwhile. LUT file
// problems never throw: only building the shader program and binding the target do.
//
// GL objects (program, 3D texture, two samplers) are created in whatever context is current
// at the first draw and are all shareable objects, so the engine may delete them later with
// its shared context current. The vertex array and framebuffer a draw uses belong to the
// caller's current context; the pass keeps neither.

#include "engine/GlObject.h"
#include "engine/postprocessing/LutFileWatch.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Glimmerstack {
class RenderTarget;
struct IntRect;
}  // namespace Glimmerstack

namespace Glimmerstack::postprocessing {

// One window's grading settings. A relative `path` goes through the runtime path search.
struct Lut3DConfig {
    bool enabled = true;
    std::string path = "assets/luts/postprocess.cube";
    int32_t size = 32;  // N of an identity LUT made for a missing or invalid file
    bool createIfMissing = true;
    bool hotReload = true;
    float strength = 1.0f;  // 0 switches the pass off
};

class Lut3DPostProcess {
public:
    // N samples per axis (2..256 when valid, 0 when empty); 4·N³ floats, red fastest, then
    // green, then blue; each entry red, green, blue in 0..1 and alpha 1.
    struct LutData {
        int32_t size = 0;
        std::vector<float> rgba;
    };

    Lut3DPostProcess() = default;
    Lut3DPostProcess(const Lut3DPostProcess&) = delete;
    Lut3DPostProcess& operator=(const Lut3DPostProcess&) = delete;

    // Copies the settings (size clamped to 2..256, strength to 0..1); the next draw loads the
    // LUT anew whatever the hot-reload setting. No GL call.
    void Configure(const Lut3DConfig& c);
    bool ShouldApply() const;

    // Binds the target first (which may throw when it is incomplete), then draws as below.
    bool DrawToRenderTarget(RenderTarget& target, unsigned sourceTexture, int sourceWidth,
                            int sourceHeight, const IntRect& sourceRect, const IntRect& destRect,
                            unsigned vertexArray);
    // Grades srcRect of the source texture into dstRect of the framebuffer with the given
    // vertex array bound (six attribute-less vertices). False when nothing was drawn. Leaves
    // the framebuffer bound, depth test and culling off, depth writes on, unit 0 active and
    // no program, vertex array, sampler or texture bound on units 0 and 1.
    bool DrawToFramebuffer(unsigned framebuffer, unsigned sourceTexture, int sourceWidth,
                           int sourceHeight, const IntRect& sourceRect, const IntRect& destRect,
                           int targetWidth, int targetHeight, unsigned vertexArray);
    bool EnsureLutTexture();

    // Deletes the GL objects (current context must share them); keeps the settings.
    void Destroy();

    // Reads a `.cube` file; messages name the path as given. On failure `out` is untouched.
    static bool LoadCube(const std::filesystem::path& file, LutData& out, std::string& error);
    static LutData MakeIdentity(int size);
    // Writes an identity `.cube` file through a temporary sibling; prints its own warning.
    static bool WriteIdentityCube(const std::filesystem::path& file, int size);

private:
    void EnsureProgram();
    void EnsureSampler();
    bool UploadLut(const LutData& d);
    bool ReloadLutIfNeeded();
    // False when the texture already holds this file's content (nothing to upload).
    bool ReadLutFile(const std::filesystem::path& p, const LutFileWatch::Look& look, LutData& record,
                     bool& newFileBacked, std::filesystem::file_time_type& newTime);
    bool NeedsReload() const;
    bool CreateIdentityFile(const std::filesystem::path& p);

    Lut3DConfig config;
    bool configured = false;
    // Declared in creation order: destruction deletes the samplers, the texture, then the program.
    GlProgram program;
    GlTexture lutTexture;
    GlSampler sourceSampler;
    GlSampler lutSampler;
    LutFileWatch lutFile;
    std::filesystem::file_time_type lastWriteTime{};
    bool fileBacked = false;
    int32_t sourceTexLocation = -1;
    int32_t lutTexLocation = -1;
    int32_t dstRectNdcLocation = -1;
    int32_t uvRectLocation = -1;
    int32_t strengthLocation = -1;
    // Set by Configure: the texture may hold another file's grade, so load whatever the
    // configured path gives now, even with hot reload off.
    bool reloadPending = false;
    // Path whose identity file could not be written and whose warning is already printed:
    // the reload retries every frame, the warning shows once until Configure/Destroy/success.
    std::string createWarningPath;
};

}  // namespace Glimmerstack::postprocessing
