// Laying out and meshing one HUD text with a warm glyph cache: 200 glyphs on 4 lines, with the
// font named by an absolute path and by the game's own relative spelling, which goes through the
// asset search. Goal: at most 10 us per text with either. "paths" counts asset searches per text.
// Loading the HUD font as a face: reading, checking and initialising it, once per file and size.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/File.h"
#include "engine/font/MonospaceLayout.h"
#include "engine/font/TextMesh.h"
#include "tests/support/FakeGlyphAtlasBackend.h"

using namespace Glimmerstack::font;

namespace {

std::string HudFontPath() { return std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/fonts/FiraMono-Regular.otf"; }

std::string HudText() {
    const std::string line = "ALT 0123.45 m  SPD 067.89 m/s  THR 54%  MODE HOLD!";  // 50 characters
    return line + "\n" + line + "\n" + line + "\n" + line;
}

void BM_LayoutAndMesh200Glyphs(benchmark::State& state, const std::string& fontPath) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache glyphs(&backend);
    FontMetricsProvider metrics(glyphs);
    MonospaceLayout layout(glyphs, metrics);
    TextStyle style;
    style.font.path = fontPath;
    style.pixelSize = 18.0f;
    style.alignH = 1;
    const std::string text = HudText();

    std::vector<MonospaceLayout::GlyphInstance> instances;
    std::vector<MonospaceLayout::DebugRect> rects;
    std::vector<TextVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<TextDrawRun> runs;
    layout.Layout(text, 640, 20, style, instances, rects);  // warm the glyph cache and metrics
    const std::uint64_t searchesBefore = Glimmerstack::RuntimePathResolutionCount();
    for (auto _ : state) {
        layout.Layout(text, 640, 20, style, instances, rects);
        BuildTextMeshXY(instances, 0.0f, vertices, indices, runs);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["quads"] = static_cast<double>(runs.empty() ? 0 : indices.size() / 6);
    state.counters["paths"] = benchmark::Counter(
        static_cast<double>(Glimmerstack::RuntimePathResolutionCount() - searchesBefore),
        benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_LayoutAndMesh200Glyphs, absolute_path, HudFontPath())->Unit(benchmark::kMicrosecond);
// As the game names its HUD font: found below the source tree's "game" folder from the bench's
// directory or the working directory.
BENCHMARK_CAPTURE(BM_LayoutAndMesh200Glyphs, game_path, std::string("assets/fonts/FiraMono-Regular.otf"))
    ->Unit(benchmark::kMicrosecond);

void BM_LoadHudFontFace(benchmark::State& state) {
    const FontRef font{HudFontPath()};
    for (auto _ : state) {
        GlyphCache glyphs(nullptr);
        benchmark::DoNotOptimize(glyphs.GetFaceMetrics(font, 18).lineHeight);
    }
}
BENCHMARK(BM_LoadHudFontFace)->Unit(benchmark::kMicrosecond);

}  // namespace
