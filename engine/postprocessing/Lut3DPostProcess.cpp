/*
 * Grades a rectangle of a source texture through a 3D colour lookup table and draws it, blended by
 * a strength, into a rectangle of a target framebuffer. The table comes from a cube file found
 * through a file watch, optionally created as an identity file when it was never found. Large
 * files are read by a background worker while an in-memory identity table stands in. `awaited`
 * names the source of the read in flight, and `lastFile`, `fileBacked` and `reloadPending`
 * describe what the texture holds. Each draw that needs a reload first takes a finished read, then
 * looks at the file again, so reads never overlap.
 */
#include "engine/postprocessing/Lut3DPostProcess.h"

#include "engine/GpuProgram.h"

#include "engine/File.h"
#include "engine/FileLimits.h"
#include "engine/GLContext.h"
#include "engine/GlObject.h"
#include "engine/RenderTarget.h"
#include "engine/postprocessing/LutCubeFile.h"
#include "engine/postprocessing/LutReadWorker.h"

#include <GL/glew.h>

#include <iostream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace Glimmerstack::postprocessing {
namespace {

constexpr const char* kVertexShaderPath = "engine/assets/shaders/lut3d.vert";
constexpr const char* kFragmentShaderPath = "engine/assets/shaders/lut3d.frag";

constexpr const char* kCompileFailed = "LUT post-process shader compile failed:\n";

// The path's own string serves as the name shown in messages about this file.
bool ReadCubeFileAsGiven(const fs::path& file, Lut3DPostProcess::LutData& out, std::string& error,
                         std::stop_token stop) {
    return ReadCubeFile(file, file.string(), out, error, std::move(stop));
}

}  // namespace

// [SECTION] Settings

Lut3DPostProcess::Lut3DPostProcess() : Lut3DPostProcess(ReadCubeFileAsGiven) {}

// A null identity maker falls back to CreateIdentityCubeQuiet; the reader function is handed to a
// worker owned by this object.
Lut3DPostProcess::Lut3DPostProcess(CubeReader readFile, IdentityFileMaker makeIdentityFile)
    : makeIdentity(makeIdentityFile ? std::move(makeIdentityFile) : CreateIdentityCubeQuiet),
      reader(std::make_unique<LutReadWorker>(std::move(readFile))) {}

Lut3DPostProcess::~Lut3DPostProcess() = default;

void Lut3DPostProcess::Configure(const Lut3DConfig& c) {
    config.enabled = c.enabled;
    config.path = c.path;
    // Size is clamped to 2..256, so 1 becomes 2 and 300 becomes 256; strength is clamped to 0..1,
    // so 1.5 becomes 1.
    config.size = c.size < 2 ? 2 : (c.size > 256 ? 256 : c.size);
    config.createIfMissing = c.createIfMissing;
    config.hotReload = c.hotReload;
    config.strength = c.strength < 0.0f ? 0.0f : (c.strength > 1.0f ? 1.0f : c.strength);
    configured = true;
    fileBacked = false;
    // Forces the next draw to look at the file even with hot reload off.
    reloadPending = true;
    createWarningPath.clear();
    createRetry.Reset();
    // A read for the earlier settings would put the wrong grade in place.
    ForgetRead();
}

// Replaces the watch with one built on the shared record of found files.
void Lut3DPostProcess::ShareFoundFiles(std::shared_ptr<FoundLutFiles> found) {
    lutFile = LutFileWatch(std::move(found));
}

// Cancels the worker's job and drops `awaited`, so a result that still arrives is taken but never
// put in place.
void Lut3DPostProcess::ForgetRead() {
    reader->Cancel();
    awaited.reset();
}

bool Lut3DPostProcess::ShouldApply() const {
    // A strength of exactly 0 skips the pass, as does an empty path.
    return configured && config.enabled && !config.path.empty() && config.strength > 0.0f;
}

// Releases every GL object and forgets uniform locations, but keeps the settings, so the next draw
// rebuilds the program, samplers and table.
void Lut3DPostProcess::Destroy() {
    lutSampler.Reset();
    sourceSampler.Reset();
    lutTexture.Reset();
    program.Reset();
    sourceTexLocation = lutTexLocation = dstRectNdcLocation = uvRectLocation = strengthLocation = -1;
    fileBacked = false;
    createWarningPath.clear();
    createRetry.Reset();
    ForgetRead();
}

void Lut3DPostProcess::WaitForLutRead() { reader->WaitUntilIdle(); }

// [SECTION] Drawing

bool Lut3DPostProcess::DrawToRenderTarget(RenderTarget& target, unsigned sourceTexture, int sourceWidth,
                                          int sourceHeight, const IntRect& sourceRect,
                                          const IntRect& destRect, unsigned vertexArray) {
    // A target without size or framebuffer is refused before anything is bound.
    if (target.Width() < 1 || target.Height() < 1 || target.Fbo() == 0) return false;
    target.BindForRender();
    return DrawToFramebuffer(target.Fbo(), sourceTexture, sourceWidth, sourceHeight, sourceRect, destRect,
                             target.Width(), target.Height(), vertexArray);
}

bool Lut3DPostProcess::DrawToFramebuffer(unsigned framebuffer, unsigned sourceTexture, int sourceWidth,
                                         int sourceHeight, const IntRect& sourceRect,
                                         const IntRect& destRect, int targetWidth, int targetHeight,
                                         unsigned vertexArray) {
    // Any empty size or rectangle, a zero texture or a zero vertex array makes the draw return
    // false with no GL state changed.
    if (!ShouldApply() || sourceTexture == 0 || sourceWidth <= 0 || sourceHeight <= 0 ||
        targetWidth <= 0 || targetHeight <= 0 || vertexArray == 0 || sourceRect.w <= 0 ||
        sourceRect.h <= 0 || destRect.w <= 0 || destRect.h <= 0) {
        return false;
    }
    EnsureProgram();
    EnsureSampler();
    // A failed reload (an upload refused) skips the draw; the caller gets false.
    if (NeedsReload() && !ReloadLutIfNeeded()) return false;

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, targetWidth, targetHeight);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(program.Get());

    const float tw = static_cast<float>(targetWidth);
    const float th = static_cast<float>(targetHeight);
    const float sw = static_cast<float>(sourceWidth);
    const float sh = static_cast<float>(sourceHeight);
    const IntRect& d = destRect;
    const IntRect& s = sourceRect;
    // Pixel edges become clip space by 2*x/size-1: on an 800x600 target, a rect at 200,150 of
    // 400x300 gives -0.5,-0.5 to 0.5,0.5.
    glUniform4f(dstRectNdcLocation, 2.0f * static_cast<float>(d.x) / tw - 1.0f,
                2.0f * static_cast<float>(d.y) / th - 1.0f, 2.0f * static_cast<float>(d.x + d.w) / tw - 1.0f,
                2.0f * static_cast<float>(d.y + d.h) / th - 1.0f);
    // Source edges become 0..1 texture coordinates: on a 1024x512 source, a rect at 0,0 of 512x512
    // gives 0,0 to 0.5,1.
    glUniform4f(uvRectLocation, static_cast<float>(s.x) / sw, static_cast<float>(s.y) / sh,
                static_cast<float>(s.x + s.w) / sw, static_cast<float>(s.y + s.h) / sh);
    glUniform1f(strengthLocation, config.strength);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    // Unit 0 holds the source and unit 1 the table; the sampler objects override each texture's
    // own filtering.
    glBindSampler(0, sourceSampler.Get());
    glUniform1i(sourceTexLocation, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, lutTexture.Get());
    glBindSampler(1, lutSampler.Get());
    glUniform1i(lutTexLocation, 1);

    glBindVertexArray(vertexArray);
    // Six vertices make two triangles covering the destination rectangle, as placed by the shader
    // from uDstRectNdc.
    glDrawArrays(GL_TRIANGLES, 0, 6);

    // Bindings go back to zero and the depth mask to true; depth test and culling stay disabled.
    glBindVertexArray(0);
    glBindSampler(1, 0);
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDepthMask(GL_TRUE);
    return true;
}

bool Lut3DPostProcess::NeedsReload() const {
    // Hot reload makes every draw look at the file; a read in flight makes every draw poll for its
    // result.
    return config.hotReload || !lutTexture || reloadPending || awaited;
}

bool Lut3DPostProcess::EnsureLutTexture() {
    // Prepares the table without drawing; true when nothing needed doing.
    return NeedsReload() ? ReloadLutIfNeeded() : true;
}

// [SECTION] Reloading

bool Lut3DPostProcess::CreateIdentityFile(const fs::path& p) {
    // Paths that failed recently are not tried again until the retry state allows it.
    if (!createRetry.MayTry(p, LutCreateRetry::Clock::now())) return false;
    std::string warning;
    const FileCreateResult created = makeIdentity(p, config.size, warning);
    if (created == FileCreateResult::Created) {
        createWarningPath.clear();
        createRetry.Reset();
        std::cout << "[PostProcessing][LUT] Created identity LUT: " << DisplayPath(p) << "\n" << std::flush;
        return true;
    }
    // Something appeared there meanwhile: it is looked at like any file the user made.
    if (created == FileCreateResult::AlreadyThere) return true;
    // Records the failure so MayTry holds back further attempts on this path.
    createRetry.Failed(p, LutCreateRetry::Clock::now());
    // The same failure is shown once, however often it is tried again.
    if (createWarningPath != p.string()) {
        createWarningPath = p.string();
        std::cerr << warning << std::flush;
    }
    return false;
}

bool Lut3DPostProcess::ReloadLutIfNeeded() {
    // A table read since the last draw goes in first; the file is looked at after it, so a change
    // made during that read is seen now and read next.
    if (std::optional<LutReadWorker::Result> done = reader->TakeFinished(); done && awaited) {
        // A superseded read put nothing in place; the current table stays and the file is looked
        // at again.
        const bool putInPlace = done->superseded ? KeepGradeUntilTheFileIsBack()
                                                 : PutInPlace(done->lut, done->error, *awaited);
        if (!putInPlace) return false;
    }
    std::optional<Read> next = NextRead();
    // No change to the file since the table or the read in flight: nothing to do.
    if (!next) return true;
    const LutReadWorker::Job job{next->file, config.size, next->source.file};
    if (!lutTexture) {
        // Only the very first table may be read on this thread; later reads always go to the
        // worker so the old grade keeps drawing.
        if (ReadsWithinAFrame(next->file)) {
            // Nothing to grade with meanwhile: a first load that reads quickly is part of setting up.
            const LutReadWorker::Result done = reader->ReadHere(job);
            if (done.superseded) return KeepGradeUntilTheFileIsBack();
            return PutInPlace(done.lut, done.error, next->source);
        }
        // The identity table is marked not file-backed, so the file's read result still replaces
        // it.
        if (!UploadLut(MakeIdentity(config.size))) return false;  // stands in until the read lands
        fileBacked = false;
    }
    reader->Read(job);
    // Marks the read in flight; draws now poll for it until PutInPlace or
    // KeepGradeUntilTheFileIsBack clears it.
    awaited = next->source;
    reloadPending = false;
    return true;
}

bool Lut3DPostProcess::ReadsWithinAFrame(const fs::path& file) {
    // An empty path needs no file read, so it is handled at once.
    if (file.empty()) return true;
    // A file the reader refuses for its size or kind is refused at once: only a long read waits.
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(file, ec);
    // An unreadable size or a file past the cube limit is refused by the reader quickly, so only
    // mid-sized files go to the worker.
    return ec || bytes <= fileLimits::kCubeFirstReadInFrameBytes || bytes > fileLimits::kCube.bytes;
}

// What the texture will hold once the read in flight lands: the awaited source, else the current
// file, or nothing when no table is loaded or a reload is pending.
std::optional<Lut3DPostProcess::Source> Lut3DPostProcess::Upcoming() const {
    if (awaited) return awaited;
    if (lutTexture && !reloadPending) return Source{fileBacked, lastFile};
    return std::nullopt;
}

std::optional<Lut3DPostProcess::Read> Lut3DPostProcess::NextRead() {
    LutFileWatch::Stamp look = lutFile.Check(config.path);
    const fs::path& p = lutFile.File();
    bool created = false;
    // Only a file that was never found is made, and only where nothing stands: once found, a
    // missing file is one the user is saving.
    if (!look.exists && config.createIfMissing && !lutFile.Found() && CreateIdentityFile(p)) {
        created = true;
        // The file was just made, so its stamp is taken again before deciding.
        look = lutFile.Check(config.path);
    }
    if (!look.exists) {
        // Gone from where it was found: what is graded stays until it is back.
        if (lutFile.Found() && lutTexture) return std::nullopt;
        // Never found (or, just created, its status unreadable): keep a table that stands in for it.
        if (const std::optional<Source> upcoming = Upcoming(); upcoming && !upcoming->fileBacked) return std::nullopt;
        // A just-created file is read by its path; otherwise an empty path is queued, and either
        // way the source is not file-backed.
        return Read{created ? p : fs::path(), Source{}};
    }
    // The same stamp as what is loaded or awaited means the file has not changed since.
    if (const std::optional<Source> upcoming = Upcoming(); upcoming && upcoming->fileBacked && upcoming->file == look)
        return std::nullopt;
    return Read{p, Source{true, look}};
}

bool Lut3DPostProcess::PutInPlace(const LutData& record, const std::string& error, Source source) {
    // The read is over whether or not the upload below succeeds.
    awaited.reset();
    // A refused file stays file-backed with its stamp: the warning shows once per change of the file.
    if (!error.empty()) {
        std::cerr << "[PostProcessing][LUT][WARN] " << error << "; using identity LUT in memory.\n" << std::flush;
    }
    // The record is uploaded even when an error came with it; only its stamp and origin are
    // recorded after success.
    if (!UploadLut(record)) return false;
    lastFile = source.file;
    fileBacked = source.fileBacked;
    reloadPending = false;
    return true;
}

bool Lut3DPostProcess::KeepGradeUntilTheFileIsBack() {
    awaited.reset();
    // Keeps looking at the file on each draw until a read lands.
    reloadPending = true;
    if (lutTexture) return true;
    if (!UploadLut(MakeIdentity(config.size))) return false;
    fileBacked = false;
    return true;
}

bool Lut3DPostProcess::UploadLut(const LutData& d) {
    // A table needs at least 2 entries per side and four floats per entry: size 33 needs
    // 4*33*33*33 = 143748 floats.
    if (d.size < 2) return false;
    const size_t n = static_cast<size_t>(d.size);
    if (d.rgba.size() != 4 * n * n * n) return false;
    // The texture object is made once and its storage replaced on every later upload.
    if (!lutTexture) lutTexture = GlTexture::Generate();
    glBindTexture(GL_TEXTURE_3D, lutTexture.Get());
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // Stored as 16-bit float RGBA so values outside 0..1 in the table survive.
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA16F, d.size, d.size, d.size, 0, GL_RGBA, GL_FLOAT,
                 d.rgba.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return true;
}

// [SECTION] GL objects

void Lut3DPostProcess::EnsureProgram() {
    // Built once; Destroy clears it so the next draw builds it again.
    if (program) return;
    const TextFile vertexFile = ReadRuntimeTextFile(kVertexShaderPath);
    const TextFile fragmentFile = ReadRuntimeTextFile(kFragmentShaderPath);
    const GlShader vs(CompileShaderStage(GL_VERTEX_SHADER, vertexFile.text.c_str(),
                                         ShaderFilesFailureText(kCompileFailed, {vertexFile})));
    const GlShader fs(CompileShaderStage(GL_FRAGMENT_SHADER, fragmentFile.text.c_str(),
                                         ShaderFilesFailureText(kCompileFailed, {fragmentFile})));
    program = GlProgram(LinkShaderProgram(vs.Get(), fs.Get(),
                                          ShaderFilesFailureText("LUT post-process program link failed:\n",
                                                                 {vertexFile, fragmentFile})));
    // A uniform missing from the shaders gets location -1, and GL ignores uniform calls at -1.
    sourceTexLocation = glGetUniformLocation(program.Get(), "uSourceTex");
    lutTexLocation = glGetUniformLocation(program.Get(), "uLutTex");
    dstRectNdcLocation = glGetUniformLocation(program.Get(), "uDstRectNdc");
    uvRectLocation = glGetUniformLocation(program.Get(), "uUvRect");
    strengthLocation = glGetUniformLocation(program.Get(), "uStrength");
}

void Lut3DPostProcess::EnsureSampler() {
    // The source is sampled with nearest filtering, and the table with linear filtering so colours
    // between entries are interpolated.
    if (!sourceSampler) sourceSampler = MakeEdgeClampedSampler(GL_NEAREST);
    if (!lutSampler) {
        lutSampler = MakeEdgeClampedSampler(GL_LINEAR);
        // The R coordinate exists only for 3D textures, so it is clamped here as well.
        glSamplerParameteri(lutSampler.Get(), GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
}

}  // namespace Glimmerstack::postprocessing
