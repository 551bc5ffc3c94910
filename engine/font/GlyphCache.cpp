#include "engine/font/GlyphCache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>

#include <stb/stb_truetype.h>

#include "engine/File.h"
#include "engine/FileLimits.h"
#include "engine/font/FontCheck.h"

namespace Glimmerstack::font {
namespace {

constexpr int kPageSize = 1024;
constexpr std::uint32_t kLastCodePoint = 0x10FFFF;

using FaceKey = FontSizeKey;
using FaceKeyHash = FontSizeKeyHash;

struct FaceData {
    std::string path;
    std::int32_t pixelSize = 0;
    FileBytes fontData;  // each face owns its copy; `info` points into it
    stbtt_fontinfo info{};
    float scale = 0.0f;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t lineGap = 0;
    // Glyph indices from the character map at or above this are taken as glyph 0: stb would read
    // their metrics and outlines outside the tables.
    std::uint32_t glyphCount = 0;
    // HUD text is nearly all Latin-1: its glyphs are remembered per face by code point, which
    // skips the character-map search and the keyed lookup. Entries point at nodes of the
    // cache's glyph map, which never moves or drops them.
    std::array<const GlyphInfo*, 256> latin1{};
};

// The asset search first, then an absolute, lexically normal path: two relative spellings of
// one file give one key. Runs when a face is loaded, not for lookups of loaded faces.
std::string FaceKeyPath(const std::string& fontPath) {
    const std::string resolved = ResolveRuntimePath(fontPath.c_str());
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(resolved, ec);
    if (!ec) p = p.lexically_normal();
    return p.native();
}

// Kind and size first: a directory would read as nothing and a huge file would be read whole.
FileBytes ReadFontFile(const std::string& path) {
    FileBytes data;
    const FileCheck read = ReadFileWithin(path, fileLimits::kFont, data);
    switch (read.status) {
    case FileCheckStatus::Ok:
        break;
    case FileCheckStatus::NotRegular:
        throw std::runtime_error("GlyphCache: cannot open font file: " + read.message);
    case FileCheckStatus::TooLarge:
        throw std::runtime_error("GlyphCache: font file is too large: " + read.message);
    case FileCheckStatus::Missing:
        throw std::runtime_error("GlyphCache: cannot open font file: " + path);
    case FileCheckStatus::Unreadable:
        throw std::runtime_error("GlyphCache: failed to read font file: " + path + " (" + read.message + ")");
    }
    if (data.empty()) throw std::runtime_error("GlyphCache: font file is empty: " + path);
    return data;
}

[[noreturn]] void Unusable(const std::string& path, const std::string& problem) {
    throw std::runtime_error("GlyphCache: unusable font file: " + path + " (" + problem + ")");
}

// stb_truetype is given only what CheckFontData found sound: it would abort on its assertions
// or read outside the file on anything else.
FontCheckResult CheckedFont(const FileBytes& data, const std::string& path) {
    FontCheckResult check = CheckFontData(data);
    if (check.verdict == FontVerdict::NotAFont) throw std::runtime_error("GlyphCache: stbtt_InitFont failed: " + path);
    if (check.verdict == FontVerdict::Unusable) Unusable(path, check.problem);
    return check;
}

void InitFace(FaceData& face, int fontOffset) {
    if (stbtt_InitFont(&face.info, face.fontData.data(), fontOffset) == 0) {
        throw std::runtime_error("GlyphCache: stbtt_InitFont failed: " + face.path);
    }
    face.scale = stbtt_ScaleForPixelHeight(&face.info, static_cast<float>(face.pixelSize));
    stbtt_GetFontVMetrics(&face.info, &face.ascent, &face.descent, &face.lineGap);
}

// A glyph's bitmap is its box times the face's scale, plus up to a pixel at each edge where the
// box is rounded out to whole pixels and one more where stb's float product rounds; a texel of
// border goes round it. stb scales so that the hhea ascender-to-descender span is the pixel size,
// so a span small beside the glyphs makes them many times that size. A font is opened only if
// every glyph fits a page at the largest size text is drawn: no smaller size can then meet a glyph
// no page holds, whenever it is first drawn.
void RequireGlyphsFitAPage(const FaceData& face, const FontCheckResult& check) {
    constexpr double kRoundingPixels = 4.0;
    constexpr double kBorderTexels = 2.0;
    const int largest = fileLimits::kFontLargestPixelSize;
    const std::uint32_t units = std::max(check.largestGlyphWidth, check.largestGlyphHeight);
    const double pixels = units * static_cast<double>(stbtt_ScaleForPixelHeight(&face.info, static_cast<float>(largest)));
    if (pixels + kRoundingPixels + kBorderTexels <= kPageSize) return;
    Unusable(face.path, "glyphs reach " + std::to_string(std::lround(pixels)) + " pixels across at " +
                            std::to_string(largest) + " px, more than an atlas page holds: they are up to " +
                            std::to_string(units) + " font units across, the hhea ascender minus descender only " +
                            std::to_string(face.ascent - face.descent));
}

}  // namespace

struct GlyphCache::Impl {
    IGlyphAtlasBackend* backend = nullptr;
    std::optional<GlyphAtlas> atlas;
    std::unordered_map<FaceKey, FaceData, FaceKeyHash> faces;
    std::unordered_map<GlyphKey, GlyphInfo, GlyphKeyHash> glyphs;

    // The key path each spelling of a font path gave when its last face was loaded. Lookups of
    // loaded faces go through it, so they search no path; a face not loaded yet searches again
    // (the file may have moved since) and the spelling keeps what that search found.
    FontPathMap<std::string> faceKeyPaths;

    // Reused between calls so a warm lookup neither allocates a key nor a bitmap.
    GlyphKey probe;
    FaceKey faceProbe;
    std::vector<std::uint8_t> bitmap;

    explicit Impl(IGlyphAtlasBackend* b) : backend(b) {
        if (backend != nullptr) atlas.emplace(*backend, kPageSize, kPageSize);
    }

    FaceData& GetOrCreateFace(const FontRef& font, int pixelSize);
    const FaceData* LoadedFaceOfFile(const std::string& keyPath) const;
    FaceData* FindLoadedFace(const std::string& fontPath, int pixelSize);
    std::string SearchFaceKeyPath(const std::string& fontPath);
    GlyphInfo GetGlyph(FaceData& face, std::uint32_t codePoint);
    GlyphInfo Rasterise(FaceData& face, std::uint32_t glyphIndex);
    void StoreBitmap(FaceData& face, std::uint32_t glyphIndex, int w, int h, GlyphInfo& info);
};

FaceData* GlyphCache::Impl::FindLoadedFace(const std::string& fontPath, int pixelSize) {
    const auto keyPath = faceKeyPaths.find(fontPath);
    if (keyPath == faceKeyPaths.end()) return nullptr;
    faceProbe.path = keyPath->second;
    faceProbe.pixelSize = pixelSize;
    const auto it = faces.find(faceProbe);
    return it == faces.end() ? nullptr : &it->second;
}

std::string GlyphCache::Impl::SearchFaceKeyPath(const std::string& fontPath) {
    std::string keyPath = FaceKeyPath(fontPath);
    faceKeyPaths.insert_or_assign(fontPath, keyPath);
    return keyPath;
}

FaceData& GlyphCache::Impl::GetOrCreateFace(const FontRef& font, int pixelSize) {
    if (FaceData* loaded = FindLoadedFace(font.path, pixelSize)) return *loaded;
    FaceKey key{SearchFaceKeyPath(font.path), pixelSize};
    if (auto it = faces.find(key); it != faces.end()) return it->second;

    FaceData face;
    face.path = key.path;
    face.pixelSize = pixelSize;
    if (const FaceData* opened = LoadedFaceOfFile(key.path)) {
        // A new size of a font that opened is made from the bytes it opened with: the file may
        // have changed or gone since, and a font that opened must not fail at a size drawn later.
        face.fontData = opened->fontData;
        face.glyphCount = opened->glyphCount;
        InitFace(face, opened->info.fontstart);
    } else {
        face.fontData = ReadFontFile(key.path);
        const FontCheckResult check = CheckedFont(face.fontData, key.path);
        face.glyphCount = check.glyphCount;
        InitFace(face, check.fontOffset);
        RequireGlyphsFitAPage(face, check);
    }
    // Moving the vector keeps its buffer, so the parsed info still points at the right bytes.
    return faces.emplace(std::move(key), std::move(face)).first->second;
}

const FaceData* GlyphCache::Impl::LoadedFaceOfFile(const std::string& keyPath) const {
    for (const auto& [key, face] : faces) {
        if (key.path == keyPath) return &face;
    }
    return nullptr;
}

GlyphInfo GlyphCache::Impl::GetGlyph(FaceData& face, std::uint32_t codePoint) {
    const bool latin1 = codePoint < face.latin1.size();
    if (latin1 && face.latin1[codePoint] != nullptr) return *face.latin1[codePoint];
    // A code point the font lacks maps to glyph 0, the missing-glyph outline, cached like any; so
    // does one beyond Unicode (stb would take it as a negative number) and one whose character-map
    // entry names a glyph the font does not have.
    std::uint32_t glyphIndex = 0;
    if (codePoint <= kLastCodePoint) {
        glyphIndex = static_cast<std::uint32_t>(stbtt_FindGlyphIndex(&face.info, static_cast<int>(codePoint)));
        if (glyphIndex >= face.glyphCount) glyphIndex = 0;
    }
    if (probe.facePath != face.path) probe.facePath = face.path;
    probe.pixelSize = face.pixelSize;
    probe.glyphIndex = glyphIndex;
    auto it = glyphs.find(probe);
    if (it == glyphs.end()) it = glyphs.emplace(probe, Rasterise(face, glyphIndex)).first;
    if (latin1) face.latin1[codePoint] = &it->second;
    return it->second;
}

GlyphInfo GlyphCache::Impl::Rasterise(FaceData& face, std::uint32_t glyphIndex) {
    const int gi = static_cast<int>(glyphIndex);
    int advance = 0, leftBearing = 0;
    stbtt_GetGlyphHMetrics(&face.info, gi, &advance, &leftBearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&face.info, gi, face.scale, face.scale, &x0, &y0, &x1, &y1);
    const int w = std::max(x1 - x0, 0);
    const int h = std::max(y1 - y0, 0);

    GlyphInfo info;
    info.advance = static_cast<float>(advance) * face.scale;
    info.bearingX = static_cast<float>(leftBearing) * face.scale;
    info.bearingY = static_cast<float>(-y0);
    info.width = static_cast<float>(w);
    info.height = static_cast<float>(h);
    if (atlas && w > 0 && h > 0) StoreBitmap(face, glyphIndex, w, h, info);
    return info;
}

void GlyphCache::Impl::StoreBitmap(FaceData& face, std::uint32_t glyphIndex, int w, int h, GlyphInfo& info) {
    int page = -1, x = 0, y = 0;
    atlas->Allocate(w + 2, h + 2, page, x, y);
    // The whole rectangle is cleared first: its outer ring is the glyph's empty border.
    bitmap.assign(static_cast<std::size_t>(w + 2) * static_cast<std::size_t>(h + 2), 0);
    backend->UploadAlpha8(page, x, y, w + 2, h + 2, bitmap);
    bitmap.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    stbtt_MakeGlyphBitmap(&face.info, bitmap.data(), w, h, w, face.scale, face.scale, static_cast<int>(glyphIndex));
    backend->UploadAlpha8(page, x + 1, y + 1, w, h, bitmap);

    info.page = page;
    info.atlasX = x + 1;
    info.atlasY = y + 1;
    info.atlasWidth = w;
    info.atlasHeight = h;
    const auto [pw, ph] = backend->GetPageSize(page);
    if (pw > 0 && ph > 0) {
        info.u0 = static_cast<float>(x + 1) / static_cast<float>(pw);
        info.v0 = static_cast<float>(y + 1) / static_cast<float>(ph);
        info.u1 = static_cast<float>(x + 1 + w) / static_cast<float>(pw);
        info.v1 = static_cast<float>(y + 1 + h) / static_cast<float>(ph);
    }
}

GlyphCache::GlyphCache(IGlyphAtlasBackend* backend) : impl(std::make_unique<Impl>(backend)) {}
GlyphCache::~GlyphCache() = default;
GlyphCache::GlyphCache(GlyphCache&&) noexcept = default;
GlyphCache& GlyphCache::operator=(GlyphCache&&) noexcept = default;

FaceMetrics GlyphCache::GetFaceMetrics(const FontRef& font, int pixelSize) {
    if (pixelSize <= 0) return {};
    const FaceData& face = impl->GetOrCreateFace(font, pixelSize);
    FaceMetrics m;
    m.ascent = static_cast<float>(face.ascent) * face.scale;
    m.descent = static_cast<float>(-face.descent) * face.scale;
    m.lineHeight = static_cast<float>(face.ascent - face.descent + face.lineGap) * face.scale;
    return m;
}

GlyphInfo GlyphCache::GetGlyph(const FontRef& font, int pixelSize, std::uint32_t codePoint) {
    if (pixelSize <= 0) return {};
    return impl->GetGlyph(impl->GetOrCreateFace(font, pixelSize), codePoint);
}

GlyphInfo GlyphCache::GetGlyph(const FontRef& font, int pixelSize, char ch) {
    return GetGlyph(font, pixelSize, static_cast<std::uint32_t>(static_cast<unsigned char>(ch)));
}

void GlyphCache::GetGlyphs(const FontRef& font, int pixelSize, std::span<const std::uint32_t> codePoints,
                           std::vector<GlyphInfo>& out) {
    out.clear();
    if (pixelSize <= 0) {
        out.resize(codePoints.size());
        return;
    }
    FaceData& face = impl->GetOrCreateFace(font, pixelSize);
    out.reserve(codePoints.size());
    for (std::uint32_t c : codePoints) out.push_back(impl->GetGlyph(face, c));
}

}  // namespace Glimmerstack::font
