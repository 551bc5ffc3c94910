#pragma once
// Per-window colour grading through a 3D lookup table read from a `.cube` file.
//
// The pass loads its LUT lazily at its first draw and, with hot reload on, looks at the file at
// every draw: one status query of the file found for the configured path (LutFileWatch). A
// change of the file itself counts, not only of its modification time: another file at the path,
// another size or another status-change time is read again. Once a file has been found it is
// followed where it was found: while it is missing or cannot be looked at (an editor saving by
// renaming the old file away or removing it first, a link renamed over it), the grade in use
// stays, and the file is read again when it is back. A file that was never found (by this pass
// or by any pass sharing its finds: ShareFoundFiles) is written as an identity LUT (when asked
// to), only where nothing stands, or replaced by an identity LUT in memory; an identity file that
// could not be written is tried again only once something changed where it goes, or after a
// pause (LutCreateRetry). An invalid file warns once per change and grades with the identity
// meanwhile. LUT file problems never throw: only building the shader program and binding the
// target do.
//
// Only the first load (the first draw, or the first after Destroy) of a file that reads within a
// frame or two (fileLimits::kCubeFirstReadInFrameBytes) reads on the calling thread: there is
// nothing to grade with until it is done. Every other read (a larger first file, a changed file,
// a new Configure) runs on the pass's LutReadWorker thread while the current grade (at first the
// identity) stays; a draw puts the new table in place once it has been read. A change seen
// during a read is read after it, and a read that fails because the file was being replaced
// meanwhile is not taken for a bad file.
//
// GL objects (program, 3D texture, two samplers) are created in whatever context is current
// at the first draw and are all shareable objects, so the engine may delete them later with
// its shared context current. The vertex array and framebuffer a draw uses belong to the
// caller's current context; the pass keeps neither.

#include "engine/File.h"
#include "engine/GlObject.h"
#include "engine/postprocessing/LutFileWatch.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Glimmerstack {
class RenderTarget;
struct IntRect;
}  // namespace Glimmerstack

namespace Glimmerstack::postprocessing {

class LutReadWorker;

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

    // Reads one `.cube` file as ReadCubeFile does, stopping early (and failing) once `stop` is
    // requested. Runs on the pass's reader thread for every read but a quick first one.
    using CubeReader = std::function<bool(const std::filesystem::path& file, LutData& out, std::string& error,
                                          std::stop_token stop)>;

    // Makes the identity file for a LUT file never found, as CreateIdentityCubeQuiet does.
    using IdentityFileMaker =
        std::function<FileCreateResult(const std::filesystem::path& file, int size, std::string& warning)>;

    Lut3DPostProcess();
    // Seams for tests: `readFile` in place of the file reader, and `makeIdentity` (when given) in
    // place of the identity file's writer.
    explicit Lut3DPostProcess(CubeReader readFile, IdentityFileMaker makeIdentity = nullptr);
    // Stops a read in progress (at its next buffer of the file) and joins the reader thread.
    ~Lut3DPostProcess();
    Lut3DPostProcess(const Lut3DPostProcess&) = delete;
    Lut3DPostProcess& operator=(const Lut3DPostProcess&) = delete;

    // Copies the settings (size clamped to 2..256, strength to 0..1); the next draw loads the
    // LUT anew whatever the hot-reload setting. No GL call.
    void Configure(const Lut3DConfig& c);
    bool ShouldApply() const;
    // From now on the file found for a configured path is the one `found` holds for it, when any
    // pass sharing it found one, and what this pass finds goes there. Before the first draw.
    void ShareFoundFiles(std::shared_ptr<FoundLutFiles> found);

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

    // Blocks until a read the pass started has ended; the next draw then puts its table in
    // place. For tools and tests that must see a reload land: the frame loop never waits.
    void WaitForLutRead();

    // Deletes the GL objects (current context must share them) and forgets a read in progress;
    // keeps the settings.
    void Destroy();

    // Reads a `.cube` file; messages name the path as given. On failure `out` is untouched.
    static bool LoadCube(const std::filesystem::path& file, LutData& out, std::string& error);
    static LutData MakeIdentity(int size);
    // Writes an identity `.cube` file through a temporary sibling; prints its own warning.
    static bool WriteIdentityCube(const std::filesystem::path& file, int size);

private:
    // What a table stands for: the file as it was when it was looked at before the read
    // (fileBacked), or an identity made in memory for a missing file.
    struct Source {
        bool fileBacked = false;
        LutFileWatch::Stamp file;
    };
    // A read to make: the file (empty for the in-memory identity) and what its table stands for.
    struct Read {
        std::filesystem::path file;
        Source source;
    };

    void EnsureProgram();
    void EnsureSampler();
    bool UploadLut(const LutData& d);
    bool ReloadLutIfNeeded();
    // Stops the read in progress and drops any table not yet put in place.
    void ForgetRead();
    // The read the file's state asks for; empty when the texture holds (or the read awaited
    // will hold) what the file gives.
    std::optional<Read> NextRead();
    // What the texture will hold once the read awaited lands; empty when nothing may be kept.
    std::optional<Source> Upcoming() const;
    static bool ReadsWithinAFrame(const std::filesystem::path& file);
    // `source` by value: it may be `awaited`, which this clears.
    bool PutInPlace(const LutData& record, const std::string& error, Source source);
    // For a read that met its file being replaced or removed: the grade in use stays (the identity
    // while there is none), and the read is asked for again once a look finds the file.
    bool KeepGradeUntilTheFileIsBack();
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
    // The file whose content the texture holds, as it was looked at before it was read;
    // meaningful only while `fileBacked`.
    LutFileWatch::Stamp lastFile;
    bool fileBacked = false;
    int32_t sourceTexLocation = -1;
    int32_t lutTexLocation = -1;
    int32_t dstRectNdcLocation = -1;
    int32_t uvRectLocation = -1;
    int32_t strengthLocation = -1;
    // Set by Configure: the texture may hold another file's grade, so load whatever the
    // configured path gives now, even with hot reload off. Set again when such a read met the
    // file being replaced: it still has to happen.
    bool reloadPending = false;
    IdentityFileMaker makeIdentity;
    // Path whose identity file could not be written and whose warning is already printed: the
    // warning shows once until Configure/Destroy/success, however often the write is tried again.
    std::string createWarningPath;
    LutCreateRetry createRetry;
    // Reads on a thread of its own; `awaited` is what the texture will hold when its read lands.
    std::unique_ptr<LutReadWorker> reader;
    std::optional<Source> awaited;
};

}  // namespace Glimmerstack::postprocessing
