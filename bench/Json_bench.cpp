// The bindings file's JSON layer on a realistic file (the game-shaped test fixture, as the
// writer lays it out): our parser side by side with nlohmann::json on the same text, and the
// whole read and write of the file.

#include "engine/input/Json.h"
#include "engine/input/Registry.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace io = Glimmerstack::modules::inputCore::io;
using Glimmerstack::modules::inputCore::Registry;

namespace {

// The fixture read and written once, so every benchmark sees the writer's own layout.
const std::string& BindingsText() {
    static const std::string text = [] {
        std::ifstream in(std::string(GLIMMERSTACK_SOURCE_DIR) +
                         "/tests/engine/input/bindings/game.json");
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Registry registry;
        if (!io::DeserializeRegistryFromJson(registry, raw).ok)
            throw std::runtime_error("game.json does not read");
        return io::SerializeRegistryToJson(registry);
    }();
    return text;
}

void BM_ParseOurs(benchmark::State& state) {
    const std::string& text = BindingsText();
    for (auto _ : state) {
        io::Parser parser(text);
        io::J value;
        if (!parser.ParseValue(value)) state.SkipWithError(parser.error.c_str());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOurs);

void BM_ParseNlohmann(benchmark::State& state) {
    const std::string& text = BindingsText();
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseNlohmann);

void BM_ReadBindingsFile(benchmark::State& state) {
    const std::string& text = BindingsText();
    for (auto _ : state) {
        Registry registry;
        io::DeserializeResult result = io::DeserializeRegistryFromJson(registry, text);
        if (!result.ok) state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(registry);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadBindingsFile);

void BM_WriteBindingsFile(benchmark::State& state) {
    Registry registry;
    io::DeserializeRegistryFromJson(registry, BindingsText());
    for (auto _ : state) {
        std::string text = io::SerializeRegistryToJson(registry);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BindingsText().size()));
}
BENCHMARK(BM_WriteBindingsFile);

}  // namespace
