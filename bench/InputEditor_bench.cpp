// The bindings editor over a registry a machine-made file can bring: the game's own schema with
// N more actions in its "Drone" map, each with a device group of its own. BM_EditorDraw is one
// frame of the editor's Draw with its window closed (arg 0) and open (arg 1), headless ImGui.
// BM_EditorLoad is a Load of such a file through the editor, over the game's registry (arg 0) and
// over the registry that same file gave (arg 1); a Load the editor refuses ends it with an error. BM_ListInputGroupNames gathers the group names
// of a registry of N such actions; its complexity fit says whether that grows linearly in N. For
// the other two, compare the times at each N: a closed window's Draw should not grow at all.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "engine/input/Json.h"
#include "engine/input/Registry.h"
#include "game/DroneInput.h"
#include "packages/inputEditorImGui/InputEditor.h"
#include "tests/support/ImGuiHeadless.h"

namespace {

namespace ic = Glimmerstack::modules::inputCore;
using Glimmerstack::packages::inputEditorImGui::InputEditor;

// About the most extra actions a bindings file of this shape may hold: each brings some twenty JSON
// values, and a file of 13 000 is past the reader's limit on them (fileLimits::kBindingsJsonValues).
// Larger registries are none a Load can make, and a Load of their file would only time a refusal.
constexpr int kMostActions = 12000;
const std::vector<std::int64_t> kActionCounts = {2000, 5000, kMostActions};

// The game's schema with `count` more rebindable Drone actions, one key each, each action with a
// group named after it ("device group 00042": too long to live inside a string's own buffer).
ic::Registry GameWithOwnGroups(int count) {
    ic::System system;
    Flitterwing::DroneInput::BuildSchema(system);
    ic::Registry registry = std::move(system.registry);
    std::vector<ic::ActionDesc>& actions = registry.FindMap("Drone")->actions;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(100000 + i).substr(1);
        ic::ActionDesc action = ic::Registry::Button("Extra" + number, "", true);
        action.bindings.push_back(ic::Registry::KeyButton(action.name, 65 + i % 26, ic::KeyboardLayoutMode::ByKeyCode));
        action.inputGroups = {{"default", action.bindings}, {"device group " + number, {}}};
        actions.push_back(std::move(action));
    }
    return registry;
}

// The file of GameWithOwnGroups(count) in the benchmark's temporary directory; removed with it.
class BindingsFile {
public:
    explicit BindingsFile(int count)
        : path_((std::filesystem::temp_directory_path() /
                 ("input-editor-bench-" + std::to_string(getpid()) + "-" + std::to_string(count) + ".json"))
                    .string()) {
        std::ofstream(path_, std::ios::binary) << ic::io::SerializeRegistryToJson(GameWithOwnGroups(count));
    }
    ~BindingsFile() { std::remove(path_.c_str()); }
    BindingsFile(const BindingsFile&) = delete;
    BindingsFile& operator=(const BindingsFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The game's system and an editor as the game sets it up, with the file at `path` loaded (none
// for an empty path).
struct LoadedEditor {
    testsupport::ImGuiHeadless ui;
    ic::System system;
    InputEditor editor;
    ic::RawInputFrame frame;

    explicit LoadedEditor(const std::string& path) {
        Flitterwing::DroneInput::BuildSchema(system);
        editor.SetInitialSelection("Drone", "Throttle", 0);
        Draw();
        if (path.empty()) return;
        editor.loadRequested = true;
        editor.pendingLoadPath = path;
        Draw();
    }
    void Draw() {
        ui.Frame([this] { editor.Draw(system, frame, nullptr, {}); });
    }
    // A Load that was refused would time a refusal: the status says which it was.
    bool Loaded() const { return editor.statusText.rfind("Loaded input bindings: ", 0) == 0; }
};

void BM_EditorDraw(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    LoadedEditor loaded({});
    // What a Load of the file leaves, without reading one: the registry it holds, the game's own
    // state on the game's actions, the "default" group active.
    loaded.system.registry = GameWithOwnGroups(count);
    ic::ActivateInputGroup(loaded.system.registry, ic::kDefaultInputGroup);
    loaded.system.RebuildRuntime();
    loaded.editor.editorOpen = state.range(1) != 0;
    for (int i = 0; i < 3; ++i) loaded.Draw();  // the window and its tables exist
    for (auto _ : state) {
        // Only the editor's own Draw is timed, not ImGui's frame around it.
        ImGui::NewFrame();
        const auto start = std::chrono::steady_clock::now();
        loaded.editor.Draw(loaded.system, loaded.frame, nullptr, {});
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ImGui::Render();
    }
}

void BM_EditorLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const BindingsFile file(count);
    for (auto _ : state) {
        state.PauseTiming();
        {
            LoadedEditor editor(state.range(1) != 0 ? file.Path() : std::string());
            editor.editor.loadRequested = true;
            editor.editor.pendingLoadPath = file.Path();
            state.ResumeTiming();
            editor.Draw();
            state.PauseTiming();
            if (!editor.Loaded()) {
                state.SkipWithError(editor.editor.statusText.c_str());
                break;
            }
        }
        state.ResumeTiming();
    }
}

void BM_ListInputGroupNames(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const ic::Registry registry = GameWithOwnGroups(count);
    for (auto _ : state) benchmark::DoNotOptimize(ic::ListInputGroupNames(registry).size());
    state.SetComplexityN(count);
}

}  // namespace

BENCHMARK(BM_EditorDraw)
    ->ArgsProduct({kActionCounts, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5);
BENCHMARK(BM_EditorLoad)->ArgsProduct({kActionCounts, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListInputGroupNames)
    ->RangeMultiplier(2)
    ->Range(1500, kMostActions)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1)
    ->Complexity(benchmark::oN);
