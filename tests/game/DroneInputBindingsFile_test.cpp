// The game's schema through the bindings editor's own Save and Load: the file holds no
// game-owned processors or descriptions, and a Load must not lose them.

#include "game/DroneInput.h"

#include "engine/input/InputTestFrames.h"
#include "engine/input/Json.h"
#include "engine/input/Map.h"
#include "engine/input/Scale.h"
#include "packages/inputEditorImGui/InputEditor.h"
#include "support/ImGuiHeadless.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Flitterwing;
using namespace inputtest;
namespace fs = std::filesystem;

namespace {

constexpr int kKeyW = 87, kKeyA = 65, kKeyS = 83, kKeyD = 68, kKeyQ = 81, kKeyE = 69, kKeySpace = 32,
              kKeyLeftControl = 341;

struct Input {
    const char* name;
    std::vector<int> keys;
    std::vector<float> padAxes;  // empty: no gamepad
};

std::vector<float> Outputs(const DroneControlState& c) {
    return {c.throttle, c.pitchRoll.x, c.pitchRoll.y, c.pitchRollDeflection.x, c.pitchRollDeflection.y, c.yaw,
            c.hoverShift};
}

struct EditorOnSchema : ::testing::Test {
    testsupport::ImGuiHeadless ui;
    testsupport::TempDir dir;
    Glimmerstack::modules::inputCore::System system;
    DroneInput handles;
    Glimmerstack::packages::inputEditorImGui::InputEditor editor;
    RawInputFrame idle;
    int changes = 0;

    EditorOnSchema() {
        DroneInput::BuildSchema(system);
        handles.ResolveHandles(system);
        editor.SetInitialSelection("Drone", "Throttle", 0);
        editor.editorOpen = true;
    }
    // One UI frame; the callback refreshes what the game derives from the registry.
    void Draw() {
        ui.Frame([&] {
            editor.Draw(system, idle, nullptr, [&] {
                ++changes;
                handles.ResolveHandles(system);
            });
        });
    }
    void Load(const std::string& path) {
        editor.loadRequested = true;
        editor.pendingLoadPath = path;
        Draw();
    }
    std::vector<float> Read(const Input& in) {
        RawInputFrame frame;
        KeyboardMouseSource& w = AddWindow(frame, 1, true, true);
        for (int key : in.keys) SetKey(w, key, true, false);
        frame.keyboardMouse = w.state;
        if (!in.padAxes.empty()) {
            RawGamepadState& pad = AddGamepad(frame, 0);
            for (std::size_t i = 0; i < in.padAxes.size(); ++i) pad.gamepadAxes[i] = in.padAxes[i];
        }
        system.runtime.NewFrame();
        system.ClearSourceCache();
        system.Evaluate(frame);
        return Outputs(handles.Read(system));
    }
    std::vector<std::string> Descriptions() const {
        std::vector<std::string> all;
        for (const auto& map : system.registry.maps)
            for (const auto& action : map.actions) all.push_back(map.name + "/" + action.name + ": " + action.description);
        return all;
    }
};

const std::vector<Input> kInputs = {
    {"nothing", {}, {}},
    {"Left Ctrl (throttle down)", {kKeyLeftControl}, {}},
    {"Space (throttle up)", {kKeySpace}, {}},
    {"Space and Left Ctrl", {kKeySpace, kKeyLeftControl}, {}},
    {"W and D (diagonal past the unit circle)", {kKeyW, kKeyD}, {}},
    {"A and S", {kKeyA, kKeyS}, {}},
    {"Q", {kKeyQ}, {}},
    {"E", {kKeyE}, {}},
    {"stick inside the deadzone", {}, {0.005f, -0.005f, 0.005f, 0.0f, -1.0f, -1.0f}},
    {"stick and triggers at full", {}, {1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f}},
    {"stick half way, trigger released", {}, {-0.5f, 0.5f, 0.5f, 0.0f, -1.0f, -1.0f}},
};

TEST_F(EditorOnSchema, SaveLoadSaveKeepsTheBindingsTheGameOwnedProcessorsAndDescriptions) {
    Draw();
    std::vector<std::vector<float>> before;
    for (const Input& in : kInputs) before.push_back(Read(in));
    const std::vector<std::string> descriptions = Descriptions();

    const std::string path = (fs::path(dir.path()) / "inputBindings.json").string();
    ASSERT_TRUE(editor.SaveToFile(system, path)) << editor.statusText;
    // The file as the reader gives it back (the reader gives global actions their group too).
    Glimmerstack::modules::inputCore::Registry reference;
    ASSERT_TRUE(Glimmerstack::modules::inputCore::io::DeserializeRegistryFromJson(
                    reference, Glimmerstack::modules::inputCore::io::SerializeRegistryToJson(system.registry))
                    .ok);
    const std::string firstSave = Glimmerstack::modules::inputCore::io::SerializeRegistryToJson(reference);
    changes = 0;
    Load(path);
    ASSERT_EQ(editor.statusText.rfind("Loaded input bindings: ", 0), 0u) << editor.statusText;
    EXPECT_EQ(changes, 1);

    for (std::size_t i = 0; i < kInputs.size(); ++i) EXPECT_EQ(Read(kInputs[i]), before[i]) << kInputs[i].name;
    EXPECT_EQ(Descriptions(), descriptions);
    EXPECT_EQ(system.registry.FindAction("Drone", "Throttle")->gameProcessors.size(), 1u);

    ASSERT_TRUE(editor.SaveToFile(system, path));
    EXPECT_EQ(Glimmerstack::modules::inputCore::io::SerializeRegistryToJson(system.registry), firstSave);
    // A second round trip changes nothing either.
    Load(path);
    for (std::size_t i = 0; i < kInputs.size(); ++i) EXPECT_EQ(Read(kInputs[i]), before[i]) << kInputs[i].name;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files of other shapes come and go, and the game's own file then brings every control back as
// it was at start: the throttle's clamp, the pitch/roll stick's spherical clamp and deadzone and
// every description. Each Load that leaves a game action out, changes its type or shadows it (or
// its map) with a later one of the same name names it in its status, and the game reads such an
// action as no input.
TEST_F(EditorOnSchema, TheGamesOwnFileRestoresItsProcessorsAfterFilesWithoutThem) {
    namespace ic = Glimmerstack::modules::inputCore;
    Draw();
    std::vector<Input> inputs = kInputs;
    inputs.push_back({"Space with the trigger at full (throttle past 1)", {kKeySpace}, {0, 0, 0, 0, 0, 1.0f}});
    std::vector<std::vector<float>> atStart;
    for (const Input& in : inputs) atStart.push_back(Read(in));
    ASSERT_EQ(atStart.back()[0], 1.0f);  // the clamp holds the sum of 2 at 1
    const std::vector<std::string> descriptions = Descriptions();

    const std::string own = (fs::path(dir.path()) / "inputBindings.json").string();
    ASSERT_TRUE(editor.SaveToFile(system, own)) << editor.statusText;
    ic::Registry saved;
    ASSERT_TRUE(ic::io::DeserializeRegistryFromJson(saved, FileBytes(own)).ok);
    const auto variant = [&](const char* name, const std::function<void(ic::Registry&)>& change) {
        ic::Registry changed = saved;
        change(changed);
        return dir.Write(name, ic::io::SerializeRegistryToJson(changed));
    };
    struct Case {
        std::string file;
        std::string note;
    };
    const std::vector<Case> cases = {
        {variant("no-drone.json",
                 [](ic::Registry& r) { std::erase_if(r.maps, [](const ic::MapDesc& m) { return m.name == "Drone"; }); }),
         "; missing game actions: Drone/Throttle, Drone/PitchRoll, Drone/Yaw, Drone/ShiftHoverHeight"},
        {variant("throttle-button.json",
                 [](ic::Registry& r) {
                     ic::ActionDesc& throttle = *r.FindAction("Drone", "Throttle");
                     throttle.type = ic::ActionType::Button;
                     throttle.bindings = {ic::Registry::EmptyKeyButton("Throttle")};
                     throttle.inputGroups.clear();
                 }),
         "; game actions of another type: Drone/Throttle"},
        // The game reads the last map and action of a name: one without bindings reads 0.
        {variant("second-drone-map.json",
                 [](ic::Registry& r) {
                     ic::MapDesc again = *r.FindMap("Drone");
                     for (ic::ActionDesc& action : again.actions) {
                         action.bindings.clear();
                         action.inputGroups.clear();
                     }
                     r.maps.push_back(std::move(again));
                 }),
         "; game maps shadowed by a later duplicate: Drone"},
        {variant("second-throttle.json",
                 [](ic::Registry& r) {
                     r.FindMap("Drone")->actions.push_back(ic::Registry::Axis1D("Throttle", "Throttle", true));
                 }),
         "; game actions shadowed by a later duplicate: Drone/Throttle"},
        // The reader's sample of another game: its maps share some names with the game's.
        {std::string(GLIMMERSTACK_SOURCE_DIR) + "/tests/engine/input/bindings/game.json",
         "; missing game actions: Lobby/QuitGame, Lobby/PauseResume, Lobby/ToggleLobbyWindow, Lobby/CycleLobbyCamera, "
         "Lobby/ToggleUi, Lobby/ToggleLobbyKeybindingsHud, Game/Join, Game/PauseResume and 17 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Load(c.file);
        EXPECT_EQ(editor.statusText, "Loaded input bindings: " + fs::weakly_canonical(c.file).string() + c.note);
        for (const Input& in : inputs) {
            const std::vector<float> read = Read(in);
            if (c.note.find("Drone/Throttle") != std::string::npos || c.note.ends_with(": Drone")) {
                EXPECT_EQ(read[0], 0.0f) << in.name;
            }
            EXPECT_LE(read[0], 1.0f) << in.name;
        }
        Load(own);
        EXPECT_EQ(editor.statusText, "Loaded input bindings: " + fs::weakly_canonical(own).string());
        for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(Read(inputs[i]), atStart[i]) << inputs[i].name;
        EXPECT_EQ(Descriptions(), descriptions);
        EXPECT_EQ(system.registry.FindAction("Drone", "PitchRoll")->gameProcessors.size(), 2u);
    }
}

// The registry with the groups of every map written out, so that two registries compare whole.
std::string EverythingText(Glimmerstack::modules::inputCore::Registry registry) {
    for (auto& map : registry.maps) map.deviceGroupScoped = true;
    return Glimmerstack::modules::inputCore::io::SerializeRegistryToJson(registry);
}

TEST_F(EditorOnSchema, SaveLoadRoundTripsWriteTheSameBytesEachTime) {
    Draw();
    const std::string path = (fs::path(dir.path()) / "inputBindings.json").string();
    std::vector<std::string> saves;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(editor.SaveToFile(system, path)) << editor.statusText;
        saves.push_back(FileBytes(path));
        Load(path);
        ASSERT_EQ(editor.statusText.rfind("Loaded input bindings: ", 0), 0u) << editor.statusText;
    }
    EXPECT_EQ(saves[1], saves[0]);
    EXPECT_EQ(saves[2], saves[0]);
}

// Earlier builds wrote every lobby action's "default" group after the first Load: such a file
// loads to the same bindings as the short one, and the next Save writes the short form.
TEST_F(EditorOnSchema, TheLongerFileOfEarlierBuildsLoadsToTheSameBindings) {
    namespace ic = Glimmerstack::modules::inputCore;
    Draw();
    const std::string shortPath = (fs::path(dir.path()) / "short.json").string();
    ASSERT_TRUE(editor.SaveToFile(system, shortPath)) << editor.statusText;
    const std::string shortForm = FileBytes(shortPath);

    ic::Registry read;
    ASSERT_TRUE(ic::io::DeserializeRegistryFromJson(read, shortForm).ok);
    ic::MapDesc* lobby = read.FindMap("Lobby");
    ASSERT_NE(lobby, nullptr);
    lobby->deviceGroupScoped = true;  // so the writer writes its groups, as earlier builds did
    std::string longForm = ic::io::SerializeRegistryToJson(read);
    const std::string scoped = "\"name\": \"Lobby\",\n      \"deviceGroupScoped\": true";
    const std::size_t at = longForm.find(scoped);
    ASSERT_NE(at, std::string::npos);
    longForm.replace(at, scoped.size(), "\"name\": \"Lobby\",\n      \"deviceGroupScoped\": false");
    ASSERT_GT(longForm.size(), shortForm.size() + 1000);
    const std::string longPath = dir.Write("long.json", longForm);

    Load(shortPath);
    const std::string fromShort = EverythingText(system.registry);
    std::vector<std::vector<float>> outputs;
    for (const Input& in : kInputs) outputs.push_back(Read(in));
    Load(longPath);
    ASSERT_EQ(editor.statusText.rfind("Loaded input bindings: ", 0), 0u) << editor.statusText;
    EXPECT_EQ(EverythingText(system.registry), fromShort);
    for (std::size_t i = 0; i < kInputs.size(); ++i) EXPECT_EQ(Read(kInputs[i]), outputs[i]) << kInputs[i].name;

    ASSERT_TRUE(editor.SaveToFile(system, longPath));
    EXPECT_EQ(FileBytes(longPath), shortForm);
}

}  // namespace

namespace {

namespace ic = Glimmerstack::modules::inputCore;

// The game's own saved file, read back to a registry to be changed.
ic::Registry SavedRegistry(const std::string& path) {
    ic::Registry registry;
    EXPECT_TRUE(ic::io::DeserializeRegistryFromJson(registry, FileBytes(path)).ok);
    return registry;
}

}  // namespace

// A file that asks for more than a bindings file may, or holds a number its field cannot hold,
// is refused by the Load with the file and the reason in its status line, and the game keeps
// reading its controls as before. Past the node limit is Throttle's key composite eleven
// thousand times; a Scale of 1e39 on it would have read 0 every frame.
TEST_F(EditorOnSchema, AFileAskingTooMuchIsRefusedAndTheControlsStayAsTheyWere) {
    Draw();
    std::vector<std::vector<float>> before;
    for (const Input& in : kInputs) before.push_back(Read(in));
    const std::string saved = (fs::path(dir.path()) / "inputBindings.json").string();
    ASSERT_TRUE(editor.SaveToFile(system, saved)) << editor.statusText;

    ic::Registry many = SavedRegistry(saved);
    ic::ActionDesc* throttle = many.FindAction("Drone", "Throttle");
    ASSERT_NE(throttle, nullptr);
    throttle->bindings.assign(11000, throttle->bindings.at(0));
    const std::string tooMany = dir.Write("many.json", ic::io::SerializeRegistryToJson(many));

    ic::Registry scaled = SavedRegistry(saved);
    ic::Binding* composite = nullptr;
    for (ic::Binding& b : scaled.FindAction("Drone", "Throttle")->bindings)
        if (b.type == ic::BindingType::CompositeKeyAxis1D) composite = &b;
    ASSERT_NE(composite, nullptr);
    auto scale = std::make_shared<ic::ScaleProcessor>();
    scale->scale = 12345.5f;
    composite->processors.push_back(scale);
    std::string text = ic::io::SerializeRegistryToJson(scaled);
    const std::size_t at = text.find("12345.5");
    ASSERT_NE(at, std::string::npos);
    const std::string huge = dir.Write("huge.json", text.replace(at, 7, "1e39"));

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {tooMany, "the file makes more than 32768 binding nodes, over the limit for an input bindings file"},
        {huge, "out of range field: scale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        changes = 0;
        Load(c.path);
        EXPECT_EQ(editor.statusText, "Load failed (JSON): " + fs::weakly_canonical(c.path).string() + ": " + c.reason);
        EXPECT_EQ(changes, 0);
        for (std::size_t i = 0; i < kInputs.size(); ++i) EXPECT_EQ(Read(kInputs[i]), before[i]) << kInputs[i].name;
    }
}

// The game's own file with numbers that are each in range but leave it together: two scales of
// 3e38 on PitchRoll's key composite, and Throttle's trigger mapped onto -3e38..3e38 and back. The
// drone flies as with the game's own file: the spherical clamp brings the keys back to the unit
// circle (an infinite key value came out NaN there), and the throttle takes the trigger's analog
// value (it read the 0 its clamp made of NaN).
TEST_F(EditorOnSchema, NumbersThatOverflowTogetherFlyTheDroneAsTheGamesOwnFile) {
    Draw();
    std::vector<Input> inputs = kInputs;
    inputs.push_back({"trigger half way", {}, {0, 0, 0, 0, 0, 0.5f}});
    std::vector<std::vector<float>> own;
    for (const Input& in : inputs) own.push_back(Read(in));
    const std::string saved = (fs::path(dir.path()) / "inputBindings.json").string();
    ASSERT_TRUE(editor.SaveToFile(system, saved)) << editor.statusText;

    ic::Registry changed = SavedRegistry(saved);
    // The action's bindings and its group's copy of them, whichever a Load makes active.
    const auto forEachBinding = [&changed](const char* action, const std::function<void(ic::Binding&)>& change) {
        ic::ActionDesc* a = changed.FindAction("Drone", action);
        ASSERT_NE(a, nullptr);
        for (ic::Binding& b : a->bindings) change(b);
        for (ic::InputGroupDesc& group : a->inputGroups)
            for (ic::Binding& b : group.bindings) change(b);
    };
    const auto scale = [] {
        auto p = std::make_shared<ic::ScaleProcessor>();
        p->scale = 3e38f;
        return p;
    };
    const auto map = [](float inMin, float inMax, float outMin, float outMax) {
        auto p = std::make_shared<ic::MapProcessor>();
        p->inMin = inMin;
        p->inMax = inMax;
        p->outMin = outMin;
        p->outMax = outMax;
        return p;
    };
    forEachBinding("PitchRoll", [&](ic::Binding& b) {
        if (b.type == ic::BindingType::CompositeAxis2D) b.processors = {scale(), scale()};
    });
    forEachBinding("Throttle", [&](ic::Binding& b) {
        if (b.type != ic::BindingType::GamepadAxis1D) return;
        b.processors.push_back(map(0.0f, 1.0f, -3e38f, 3e38f));
        b.processors.push_back(map(-3e38f, 3e38f, 0.0f, 1.0f));
    });
    const std::string overflowing = dir.Write("overflowing.json", ic::io::SerializeRegistryToJson(changed));
    Load(overflowing);
    ASSERT_EQ(editor.statusText, "Loaded input bindings: " + fs::weakly_canonical(overflowing).string());

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].name);
        const std::vector<float> read = Read(inputs[i]);
        ASSERT_EQ(read.size(), own[i].size());
        for (std::size_t j = 0; j < read.size(); ++j) EXPECT_NEAR(read[j], own[i][j], 1e-6f) << "output " << j;
    }
}
