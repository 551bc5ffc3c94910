// Laying out and meshing one HUD text with a warm glyph cache: 200 glyphs on 4 lines.
// Goal: at most 10 us per text.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/font/MonospaceLayout.h"
#include "engine/font/TextMesh.h"
#include "tests/support/FakeGlyphAtlasBackend.h"

using namespace Glimmerstack::font;

namespace {

std::string HudText() {
    const std::string line = "ALT 0123.45 m  SPD 067.89 m/s  THR 54%  MODE HOLD!";  // 50 characters
    return line + "\n" + line + "\n" + line + "\n" + line;
}

void BM_LayoutAndMesh200Glyphs(benchmark::State& state) {
    testsupport::FakeGlyphAtlasBackend backend;
    GlyphCache glyphs(&backend);
    FontMetricsProvider metrics(glyphs);
    MonospaceLayout layout(glyphs, metrics);
    TextStyle style;
    style.font.path = std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/fonts/FiraMono-Regular.otf";
    style.pixelSize = 18.0f;
    style.alignH = 1;
    const std::string text = HudText();

    std::vector<MonospaceLayout::GlyphInstance> instances;
    std::vector<MonospaceLayout::DebugRect> rects;
    std::vector<TextVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<TextDrawRun> runs;
    layout.Layout(text, 640, 20, style, instances, rects);  // warm the glyph cache and metrics
    for (auto _ : state) {
        layout.Layout(text, 640, 20, style, instances, rects);
        BuildTextMeshXY(instances, 0.0f, vertices, indices, runs);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["quads"] = static_cast<double>(runs.empty() ? 0 : indices.size() / 6);
}
BENCHMARK(BM_LayoutAndMesh200Glyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
