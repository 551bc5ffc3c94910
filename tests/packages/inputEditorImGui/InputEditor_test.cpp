// The editor's frame, selection repair, device groups, templates and the bindings file.

#include "packages/inputEditorImGui/InputEditor.h"

#include "EditorTestSupport.h"
#include "engine/input/BindingUtils.h"
#include "engine/input/Clamp.h"
#include "engine/input/Json.h"
#include "engine/input/Modifier.h"
#include "packages/imguiMenuBar/MenuBar.h"
#include "support/AllocationCounter.h"
#include "support/Fuzz.h"
#include "support/ScriptedFileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include <sys/stat.h>

namespace {

using namespace editortest;
using editor::InputEditor;
namespace fs = std::filesystem;

struct EditorFixture : ::testing::Test {
    HeadlessImGui ui;
    System system = MakeEditorSystem();
    InputEditor ed;
    RawInputFrame frame;
    int callbacks = 0;

    void Draw(const std::function<void()>& duringFrame = {}) {
        ui.Frame([&] {
            if (duringFrame) duringFrame();
            ed.Draw(system, frame, nullptr, [&] { ++callbacks; });
        });
    }
    void ExpectSelection(const std::string& map, const std::string& action, const std::string& group, int root,
                         std::vector<int> path) {
        EXPECT_EQ(ed.selectedMap, map);
        EXPECT_EQ(ed.selectedAction, action);
        EXPECT_EQ(ed.selectedInputGroup, group);
        EXPECT_EQ(ed.selectedRootIndex, root);
        EXPECT_EQ(ed.selectedChildPath, path);
    }
};

// [SECTION] Selection

TEST_F(EditorFixture, NothingSelectableGivesTheEmptySelection) {
    ed.editorOpen = true;  // the selection is repaired for the window that shows it
    system.registry = Registry{};
    ed.SetInitialSelection("Drone", "Throttle", 3);
    Draw();
    ExpectSelection("", "", "default", -1, {});

    system = MakeEditorSystem();
    for (MapDesc& map : system.registry.maps)
        for (ActionDesc& action : map.actions) action.rebindable = false;
    ed.SetInitialSelection("Drone", "Throttle", 0);
    ed.selectedInputGroup = "gone";
    Draw();
    ExpectSelection("", "", "default", -1, {});
}

TEST_F(EditorFixture, InitialSelectionIsRepairedAtTheFirstDraw) {
    ed.editorOpen = true;  // the selection is repaired for the window that shows it
    ed.SetInitialSelection("Drone", "Throttle", 7);
    Draw();
    ExpectSelection("Drone", "Throttle", "default", 0, {});

    ed.SetInitialSelection("Drone", "NoSuchAction", 1);
    Draw();
    ExpectSelection("Global", "Pause", "default", 0, {});

    ed.SetInitialSelection("Drone", "Look", 2);  // an action without bindings
    Draw();
    ExpectSelection("Drone", "Look", "default", -1, {});

    ed.SetInitialSelection("Drone", "Secret", 0);  // not rebindable
    Draw();
    ExpectSelection("Global", "Pause", "default", 0, {});
}

TEST_F(EditorFixture, RootIndexAndChildPathRepairs) {
    ed.editorOpen = true;  // the selection is repaired for the window that shows it
    ed.SetInitialSelection("Drone", "Throttle", -1);
    Draw();
    EXPECT_EQ(ed.selectedRootIndex, 0);

    ed.SelectBinding(1, {1});
    Draw();
    ExpectSelection("Drone", "Throttle", "default", 1, {1});

    // The child went away: the path is cleared, the root stays.
    ActionOf(system, "Drone", "Throttle").bindings[1].children.pop_back();
    Draw();
    ExpectSelection("Drone", "Throttle", "default", 1, {});

    // The selected (last) root went away: root 0 with an empty path; none left: -1.
    ed.SelectBinding(1, {0});
    ActionOf(system, "Drone", "Throttle").bindings.pop_back();
    Draw();
    ExpectSelection("Drone", "Throttle", "default", 0, {});
    ActionOf(system, "Drone", "Throttle").bindings.clear();
    Draw();
    ExpectSelection("Drone", "Throttle", "default", -1, {});
}

TEST_F(EditorFixture, RemovedActionFallsBackToTheFirstRebindableAndKeepsAnExistingGroup) {
    ed.editorOpen = true;  // the selection is repaired for the window that shows it
    ed.SetInitialSelection("Drone", "Arm", 0);
    Draw();
    ed.AddInputGroupNamed(system, "pad");
    ed.SelectAction(system, "Drone", "Arm");
    ASSERT_EQ(ed.selectedInputGroup, "pad");

    // Clearing the flag of the selected action, and making "Global" unselectable too.
    ActionOf(system, "Drone", "Arm").rebindable = false;
    ActionOf(system, "Global", "Pause").rebindable = false;
    Draw();
    ExpectSelection("Drone", "Throttle", "pad", -1, {});  // the new group "pad" starts empty

    // A selected group that no longer exists becomes "default" and is activated.
    ActionOf(system, "Drone", "Throttle").bindings.push_back(Registry::EmptyAxis1D("Throttle"));
    RemoveInputGroup(system.registry, "pad");
    Draw();
    EXPECT_EQ(ed.selectedInputGroup, "default");
    EXPECT_EQ(ActionOf(system, "Drone", "Throttle").bindings.size(), 2u);  // the default group's bindings
    EXPECT_EQ(ed.selectedRootIndex, 0);
}

TEST_F(EditorFixture, ChangesInOneFrameCallTheHostOnceAtItsEnd) {
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    EXPECT_EQ(callbacks, 0);
    Draw([&] {
        ActionDesc& throttle = ActionOf(system, "Drone", "Throttle");
        throttle.bindings.push_back(Registry::EmptyAxis1D("Throttle"));
        ed.MarkBindingsChanged(system);
        throttle.bindings.push_back(Registry::EmptyAxis1D("Throttle"));
        ed.MarkBindingsChanged(system);
        EXPECT_EQ(callbacks, 0);
    });
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(ed.bindingsChanged);
    // The edits reached the selected group as well.
    EXPECT_EQ(FindInputGroup(ActionOf(system, "Drone", "Throttle"), "default")->bindings.size(), 4u);
    Draw();
    EXPECT_EQ(callbacks, 1);
    // An empty callback is skipped.
    ed.bindingsChanged = true;
    ui.Frame([&] { ed.Draw(system, frame, nullptr, {}); });
    EXPECT_FALSE(ed.bindingsChanged);
}

TEST_F(EditorFixture, DeviceGroupsSwitchStoreAndDelete) {
    ed.SetInitialSelection("Drone", "Throttle", 1);
    Draw();
    ed.AddInputGroupNamed(system, "pad");
    // A new group starts empty for device-group maps; global maps keep their bindings.
    EXPECT_TRUE(ActionOf(system, "Drone", "Throttle").bindings.empty());
    EXPECT_EQ(ActionOf(system, "Global", "Pause").bindings.size(), 1u);
    EXPECT_EQ(ed.selectedRootIndex, -1);

    ActionOf(system, "Drone", "Throttle").bindings.push_back(Registry::EmptyAxis1D("Throttle"));
    ed.SelectInputGroup(system, "default");  // stores the edit into "pad" first
    EXPECT_EQ(ActionOf(system, "Drone", "Throttle").bindings.size(), 2u);
    EXPECT_EQ(FindInputGroup(ActionOf(system, "Drone", "Throttle"), "pad")->bindings.size(), 1u);

    // Choosing another action stores the active bindings and selects root 0 with an empty path.
    ed.SelectBinding(1, {0});
    ActionOf(system, "Drone", "Throttle").bindings.pop_back();
    ed.SelectAction(system, "Drone", "Arm");
    EXPECT_EQ(FindInputGroup(ActionOf(system, "Drone", "Throttle"), "default")->bindings.size(), 1u);
    ExpectSelection("Drone", "Arm", "default", 0, {});

    // Deleting a group does not store the active bindings into it first.
    ed.SelectInputGroup(system, "pad");
    ActionOf(system, "Drone", "Arm").bindings.push_back(Registry::ToggleSetReset("Arm"));
    ed.DeleteSelectedInputGroup(system);
    EXPECT_EQ(ed.selectedInputGroup, "default");
    EXPECT_EQ(ListInputGroupNames(system.registry), std::vector<std::string>{"default"});
    EXPECT_EQ(ActionOf(system, "Drone", "Arm").bindings.size(), 1u);
}

TEST_F(EditorFixture, IsListeningWhileEitherCaptureRuns) {
    EXPECT_FALSE(ed.IsListeningForInput());
    ed.rebindSession.BeginButton(RebindTarget{});
    EXPECT_TRUE(ed.IsListeningForInput());
    ed.rebindSession.Cancel();
    Binding button;
    ed.BeginModifierButtonRebind(button);
    EXPECT_TRUE(ed.IsListeningForInput());
    ed.StopModifierCapture();
    EXPECT_FALSE(ed.IsListeningForInput());
}

// [SECTION] Per-frame cost

// The editor's system with `count` more Drone actions, each with a device group of its own whose
// name is too long for a string's inline buffer: every copy of a name is an allocation.
System WithOwnGroups(int count) {
    System system = MakeEditorSystem();
    std::vector<ActionDesc>& actions = system.registry.FindMap("Drone")->actions;
    for (int i = 0; i < count; ++i) {
        const std::string name = "Extra" + std::to_string(i);
        ActionDesc action = Registry::Button(name, "", true);
        action.bindings.push_back(KeyOf(name, 65 + i % 26));
        action.inputGroups = {{"default", action.bindings}, {"device group number " + std::to_string(i), {}}};
        actions.push_back(std::move(action));
    }
    system.RebuildRuntime();
    return system;
}

// The heap allocations of the editor's Draw alone, in a steady frame (the third).
std::uint64_t SteadyDrawAllocations(System system, bool open) {
    HeadlessImGui ui;
    InputEditor ed;
    ed.editorOpen = open;
    ed.SetInitialSelection("Drone", "Throttle", 0);
    RawInputFrame frame;
    std::uint64_t allocations = 0;
    for (int i = 0; i < 3; ++i) {
        ui.Frame([&] {
            const testsupport::AllocationCounter counter;
            ed.Draw(system, frame, nullptr, {});
            allocations = counter.Count();
        });
    }
    return allocations;
}

// A file may give each of thousands of actions a group of its own. A closed window does no work
// that grows with the registry; an open one gathers the group names only for the open group list,
// so its steady frame copies none of them either.
TEST(InputEditorFrameCost, NoFrameCopiesTheGroupNamesOfALargeRegistry) {
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "window open" : "window closed");
        const std::uint64_t small = SteadyDrawAllocations(WithOwnGroups(100), open);
        const std::uint64_t large = SteadyDrawAllocations(WithOwnGroups(2000), open);
        EXPECT_EQ(large, small);
        if (!open) {
            EXPECT_EQ(large, 0u);
        }
    }
}

TEST(InputEditorFrame, RegistersBothWindowsUnderOneMenu) {
    Glimmerstack::packages::imguiMenuBar::MenuBar bar;
    InputEditor ed;
    ed.RegisterToMenuBar(bar, false, true, "Tools");
    ASSERT_EQ(bar.entries.size(), 2u);
    EXPECT_EQ(bar.entries[0].label, "Input Editor");
    EXPECT_EQ(bar.entries[0].open, &ed.editorOpen);
    EXPECT_EQ(bar.entries[1].label, "Input Devices");
    EXPECT_EQ(bar.entries[1].open, &ed.devicesOpen);
    EXPECT_EQ(bar.entries[1].menu, "Tools");
    EXPECT_FALSE(ed.editorOpen);
    EXPECT_TRUE(ed.devicesOpen);
}

TEST(InputEditorPredicates, CompositeKinds) {
    for (int kind = 0; kind <= 17; ++kind) {
        Binding b;
        b.type = BindingType(kind);
        EXPECT_EQ(InputEditor::IsCompositeBinding(b), kind >= 14 && kind <= 16) << kind;
        EXPECT_EQ(InputEditor::IsButtonFromAxis(b), kind == 13) << kind;
    }
    EXPECT_TRUE(InputEditor::IsComposite1D(Registry::ToggleSetReset("A")));
}

// [SECTION] Templates

TEST(InputEditorTemplates, EmptySlotsAndComposites) {
    using T = ActionType;
    const Binding button = InputEditor::MakeEmptySlotForActionType("Act", T::Button);
    EXPECT_EQ(button.type, BindingType::KeyButton);
    EXPECT_EQ(button.glfwKey, -1);
    EXPECT_EQ(button.glfwScanCode, -1);

    const Binding toggle = InputEditor::MakeEmptySlotForActionType("Act", T::Toggle);
    ASSERT_EQ(toggle.type, BindingType::CompositeKeyAxis1D);
    ASSERT_EQ(toggle.children.size(), 2u);

    const Binding axis2 = InputEditor::MakeEmptySlotForActionType("Act", T::Axis2D);
    EXPECT_EQ(axis2.type, BindingType::JoystickAxis2D);
    EXPECT_EQ(axis2.joystickId, -1);
    EXPECT_EQ(axis2.joystickAxisX, -1);
    EXPECT_EQ(axis2.joystickAxisY, -1);
    EXPECT_EQ(axis2.joystickScaleX, 1.0f);
    const Binding axis3 = InputEditor::MakeEmptySlotForActionType("Act", T::Axis3D);
    EXPECT_EQ(axis3.type, BindingType::JoystickAxis3D);
    EXPECT_EQ(axis3.joystickAxisZ, -1);
    EXPECT_EQ(axis3.joystickScaleZ, 1.0f);
    EXPECT_EQ(InputEditor::MakeEmptySlotForActionType("Act", T::Axis1D).type, BindingType::GamepadAxis1D);

    const Binding c1 = InputEditor::MakeCompositeForActionType("Act", T::Axis1D);
    ASSERT_EQ(c1.type, BindingType::CompositeKeyAxis1D);
    EXPECT_EQ(c1.children[0].type, BindingType::KeyButton);
    EXPECT_EQ(c1.children[1].type, BindingType::KeyButton);
    const Binding c2 = InputEditor::MakeCompositeForActionType("Act", T::Axis2D);
    ASSERT_EQ(c2.type, BindingType::CompositeAxis2D);
    ASSERT_EQ(c2.children.size(), 2u);
    const Binding c3 = InputEditor::MakeCompositeForActionType("Act", T::Axis3D);
    ASSERT_EQ(c3.type, BindingType::CompositeAxis3D);
    ASSERT_EQ(c3.children.size(), 3u);
    for (const Binding* composite : {&c2, &c3})
        for (const Binding& child : composite->children) {
            EXPECT_EQ(child.type, BindingType::GamepadAxis1D);
            EXPECT_EQ(child.gamepadIndex, -1);
            EXPECT_EQ(child.gamepadAxis, -1);
            EXPECT_EQ(child.scale, 1.0f);
        }

    // Button, Toggle and unknown types: both templates agree; unknown is an empty key.
    for (T type : {T::Button, T::Toggle, T(9), T(-3)}) {
        const Binding a = InputEditor::MakeEmptySlotForActionType("Act", type);
        const Binding b = InputEditor::MakeCompositeForActionType("Act", type);
        EXPECT_TRUE(BindingsEqual(a, b)) << int(type);
        EXPECT_EQ(a.children.size(), b.children.size());
    }
    EXPECT_EQ(InputEditor::MakeEmptySlotForActionType("Act", T(9)).type, BindingType::KeyButton);

    // Every node of every template carries the action name, is enabled and has no processors.
    std::function<void(const Binding&)> check = [&](const Binding& node) {
        EXPECT_EQ(node.action, "Act");
        EXPECT_TRUE(node.enabled);
        EXPECT_TRUE(node.processors.empty());
        for (const Binding& child : node.children) check(child);
    };
    for (T type : {T::Button, T::Toggle, T::Axis1D, T::Axis2D, T::Axis3D}) {
        check(InputEditor::MakeEmptySlotForActionType("Act", type));
        check(InputEditor::MakeCompositeForActionType("Act", type));
    }
    check(InputEditor::MakeButtonFromAxisForAction("Act"));
}

TEST(InputEditorTemplates, ButtonFromAxisTemplateHasNoLimitInUse) {
    const Binding b = InputEditor::MakeButtonFromAxisForAction("Act");
    EXPECT_EQ(b.type, BindingType::ButtonFromAxis1D);
    EXPECT_TRUE(b.axisToButtonEnabled);
    EXPECT_FALSE(b.axisToButtonUseMin);
    EXPECT_FALSE(b.axisToButtonUseMax);
    EXPECT_EQ(b.axisToButtonMin, 0.5f);
    EXPECT_EQ(b.axisToButtonMax, -0.5f);
    ASSERT_EQ(b.children.size(), 1u);
    EXPECT_EQ(b.children[0].type, BindingType::GamepadAxis1D);
    EXPECT_EQ(b.children[0].gamepadAxis, -1);
}

// [SECTION] Bindings file

struct FileFixture : EditorFixture {
    testsupport::TempDir dir;
    std::string Text() const { return io::SerializeRegistryToJson(system.registry); }
    // Writes `saved` as `change` leaves it to `file` in the folder and loads it through the
    // deferred request; gives the file's canonical path, as the status names it.
    std::string LoadChanged(const Registry& saved, const char* file, const std::function<void(Registry&)>& change) {
        Registry changed = saved;
        change(changed);
        const std::string path = dir.Write(file, io::SerializeRegistryToJson(changed));
        ed.loadRequested = true;
        ed.pendingLoadPath = path;
        Draw();
        return fs::weakly_canonical(path).string();
    }
};

TEST_F(FileFixture, SaveThenLoadRoundTripWithStatusTexts) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    ed.SetInitialSelection("Drone", "Throttle", 1);
    Draw();
    const fs::path expected = fs::weakly_canonical(fs::path(dir.path()) / "sub" / "bindings.json");
    ASSERT_TRUE(ed.SaveToFile(system, "sub/bindings.json"));
    EXPECT_EQ(ed.statusText, "Saved input bindings: " + expected.string());
    EXPECT_EQ(ed.bindingsFilePath, expected.string());
    EXPECT_FALSE(ed.bindingsChanged);
    // What the file holds, as the reader gives it back (it gives global actions a group too).
    Registry reference;
    ASSERT_TRUE(io::DeserializeRegistryFromJson(reference, Text()).ok);
    const std::string saved = io::SerializeRegistryToJson(reference);

    // Change bindings, then load the file back through the deferred request.
    ActionOf(system, "Drone", "Throttle").bindings[0].gamepadAxis = 5;
    ActionOf(system, "Global", "Pause").bindings.clear();
    ed.SelectInputGroup(system, "default");
    ed.loadRequested = true;
    ed.pendingLoadPath = expected.string();
    std::string stderrText = testsupport::CaptureStderr([&] { Draw(); });
    EXPECT_EQ(stderrText, "");
    EXPECT_FALSE(ed.loadRequested);
    EXPECT_EQ(ed.statusText, "Loaded input bindings: " + expected.string());
    EXPECT_EQ(Text(), saved);
    EXPECT_EQ(callbacks, 1);
    ExpectSelection("Drone", "Throttle", "default", 1, {});
}

// The system's own processors, descriptions and map switches come from the system as the editor
// first saw it, never from the registry a Load replaces: whatever file came before, a file that
// has the system's actions gives them their own state back. The status names the actions a file
// leaves out or gives another type, the first eight of each kind.
TEST_F(FileFixture, EveryLoadGivesTheSystemsActionsTheirOwnState) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const auto clamp = std::make_shared<ClampProcessor>();
    ActionOf(system, "Drone", "Throttle").gameProcessors = {clamp};
    for (int i = 0; i < 6; ++i) system.registry.maps[2].actions.push_back(Registry::Button("Extra" + std::to_string(i), "", false));
    system.RebuildRuntime();
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    const std::string own = (fs::weakly_canonical(dir.path()) / "own.json").string();
    ASSERT_TRUE(ed.SaveToFile(system, own));
    Registry saved;
    ASSERT_TRUE(io::DeserializeRegistryFromJson(saved, Text()).ok);
    const auto load = [&](const std::string& path) {
        ed.loadRequested = true;
        ed.pendingLoadPath = path;
        Draw();
    };
    const auto expectOwnState = [&] {
        EXPECT_EQ(ed.statusText, "Loaded input bindings: " + own);
        const ActionDesc& throttle = ActionOf(system, "Drone", "Throttle");
        ASSERT_EQ(throttle.gameProcessors.size(), 1u);
        EXPECT_EQ(throttle.gameProcessors[0], clamp);
        EXPECT_EQ(throttle.description, "Climb and sink.");
    };
    const auto retype = [](Registry& r, const char* name, ActionType type) {
        ActionDesc& action = *r.FindAction("Drone", name);
        action.type = type;
        action.bindings.clear();
        action.inputGroups.clear();
    };
    struct Case {
        const char* file;
        std::function<void(Registry&)> change;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"no-drone.json", [](Registry& r) { r.maps.erase(r.maps.begin() + 1); },
         "; missing game actions: Drone/Throttle, Drone/Arm, Drone/Look, Drone/Boost, Drone/Secret"},
        {"retyped.json",
         [&](Registry& r) {
             retype(r, "Throttle", ActionType::Button);
             retype(r, "Look", ActionType::Axis1D);
         },
         "; game actions of another type: Drone/Throttle, Drone/Look"},
        {"no-maps.json", [](Registry& r) { r.maps.clear(); },
         "; missing game actions: Global/Pause, Drone/Throttle, Drone/Arm, Drone/Look, Drone/Boost, Drone/Secret, "
         "Debug/Hidden, Debug/Extra0 and 5 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = LoadChanged(saved, c.file, c.change);
        EXPECT_EQ(ed.statusText, "Loaded input bindings: " + path + c.note);
        if (const ActionDesc* throttle = system.registry.FindAction("Drone", "Throttle")) {
            EXPECT_TRUE(throttle->gameProcessors.empty());  // a button: the system does not read it
            EXPECT_TRUE(throttle->description.empty());
        }
        load(own);
        expectOwnState();
    }

    // A map's run-time switch stays as it is now; a map the replaced registry lacked takes the
    // value the system started with.
    system.registry.FindMap("Drone")->enabled = false;
    load(own);
    EXPECT_FALSE(system.registry.FindMap("Drone")->enabled);
    load(dir.path() + "/no-drone.json");
    load(own);
    EXPECT_TRUE(system.registry.FindMap("Drone")->enabled);

    // A Load before any Draw takes the system's state first.
    System other = MakeEditorSystem();
    ActionOf(other, "Drone", "Throttle").gameProcessors = {clamp};
    InputEditor fresh;
    ASSERT_TRUE(fresh.LoadFromFile(other, dir.path() + "/no-drone.json"));
    ASSERT_TRUE(fresh.LoadFromFile(other, own));
    EXPECT_EQ(ActionOf(other, "Drone", "Throttle").gameProcessors.size(), 1u);
}

// The host reads the last map and action of a name, the editor shows the first: a file that
// repeats one of the host's maps or actions loads, and the status names the host's names that a
// later duplicate shadows. Repeats the host never reads, and files without any, add nothing.
TEST_F(FileFixture, LoadNamesTheSystemsMapsAndActionsThatALaterDuplicateShadows) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    Registry saved;
    ASSERT_TRUE(io::DeserializeRegistryFromJson(saved, Text()).ok);
    const auto drone = [](Registry& r) -> MapDesc& { return *r.FindMap("Drone"); };
    const auto withoutBindings = [](MapDesc map) {
        for (ActionDesc& action : map.actions) {
            action.bindings.clear();
            action.inputGroups.clear();
        }
        return map;
    };
    const ActionDesc emptyThrottle = Registry::Axis1D("Throttle", "Throttle", true);
    const ActionDesc buttonThrottle = Registry::Button("Throttle", "Throttle", true);
    struct Case {
        const char* file;
        std::function<void(Registry&)> change;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"as-saved.json", [](Registry&) {}, ""},
        {"second-drone-map.json", [&](Registry& r) { r.maps.push_back(withoutBindings(drone(r))); },
         "; game maps shadowed by a later duplicate: Drone"},
        {"second-throttle.json", [&](Registry& r) { drone(r).actions.push_back(emptyThrottle); },
         "; game actions shadowed by a later duplicate: Drone/Throttle"},
        {"earlier-throttle-of-another-type.json",
         [&](Registry& r) { drone(r).actions.insert(drone(r).actions.begin(), buttonThrottle); },
         "; game actions shadowed by a later duplicate: Drone/Throttle"},
        {"later-throttle-of-another-type.json", [&](Registry& r) { drone(r).actions.push_back(buttonThrottle); },
         "; game actions of another type: Drone/Throttle"},
        {"second-throttle-in-the-shadowed-map.json",
         [&](Registry& r) {
             r.maps.push_back(drone(r));
             drone(r).actions.push_back(emptyThrottle);
         },
         "; game maps shadowed by a later duplicate: Drone"},
        {"repeats-of-other-names.json",
         [&](Registry& r) {
             r.maps.push_back(withoutBindings(drone(r)));
             r.maps.back().name = "Extra";
             r.maps.push_back(r.maps.back());
             drone(r).actions.push_back(Registry::Button("Unknown", "", true));
             drone(r).actions.push_back(Registry::Button("Unknown", "", true));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = LoadChanged(saved, c.file, c.change);
        EXPECT_EQ(ed.statusText, "Loaded input bindings: " + path + c.note);
    }
}

TEST_F(FileFixture, LoadAfterAnotherGroupSelectsDefault) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    ASSERT_TRUE(ed.SaveToFile(system, "b.json"));
    ed.AddInputGroupNamed(system, "pad");
    ASSERT_TRUE(ed.LoadFromFile(system, "b.json"));
    EXPECT_EQ(ed.selectedInputGroup, "default");
    EXPECT_EQ(ActionOf(system, "Drone", "Throttle").bindings.size(), 2u);
    EXPECT_TRUE(ed.bindingsChanged);
}

TEST_F(FileFixture, FailedLoadsKeepTheRegistryAndSelection) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    ed.SetInitialSelection("Drone", "Throttle", 1);
    ed.SelectBinding(1, {0});
    Draw();
    const std::string before = Text();
    const std::string missing = (fs::weakly_canonical(dir.path()) / "missing.json").string();

    std::string err = testsupport::CaptureStderr([&] { EXPECT_FALSE(ed.LoadFromFile(system, "missing.json")); });
    EXPECT_EQ(ed.statusText, "Load failed: could not open file: " + missing);
    EXPECT_EQ(err, ed.statusText + "\n");

    dir.Write("bad.json", "{\"version\": ");
    err = testsupport::CaptureStderr([&] { EXPECT_FALSE(ed.LoadFromFile(system, "bad.json")); });
    EXPECT_EQ(ed.statusText.rfind("Load failed (JSON): ", 0), 0u);
    EXPECT_GT(ed.statusText.size(), std::string("Load failed (JSON): ").size());
    EXPECT_EQ(err, ed.statusText + "\n");

    EXPECT_EQ(Text(), before);
    EXPECT_FALSE(ed.bindingsChanged);
    EXPECT_EQ(ed.bindingsFilePath, "inputBindings.json");
    ExpectSelection("Drone", "Throttle", "default", 1, {0});
}

TEST_F(FileFixture, SaveFailures) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string file = dir.Write("plain.txt", "x");
    const std::string canonicalDir = fs::weakly_canonical(dir.path()).string();

    // A directory is wanted where a regular file stands.
    const std::string below = testsupport::CaptureStderr([&] { EXPECT_FALSE(ed.SaveToFile(system, "plain.txt/sub/b.json")); });
    EXPECT_EQ(below, "");
    EXPECT_EQ(ed.statusText,
              "Save failed: could not create directories: " + canonicalDir + "/plain.txt/sub: Not a directory");

    // The path names a directory.
    fs::create_directories(fs::path(dir.path()) / "adir");
    EXPECT_FALSE(ed.SaveToFile(system, "adir"));
    EXPECT_EQ(ed.statusText, "Save failed: could not open file: " + canonicalDir + "/adir: Is a directory");
    EXPECT_EQ(ed.bindingsFilePath, "inputBindings.json");
}

// A bindings file reached through the user's links is saved where they lead, as before, and the
// links stay; a link to nothing yet has its target created.
TEST_F(FileFixture, SaveThroughSymbolicLinksKeepsThemAndNamesTheFile) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string canonicalDir = fs::weakly_canonical(dir.path()).string();
    dir.Write("store/bindings.json", "{}");
    fs::create_symlink("store/bindings.json", fs::path(dir.path()) / "hop.json");
    fs::create_symlink("hop.json", fs::path(dir.path()) / "chain.json");
    fs::create_symlink("store/new.json", fs::path(dir.path()) / "dangling.json");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"chain.json", canonicalDir + "/store/bindings.json"},
        {"dangling.json", canonicalDir + "/dangling.json"},  // nothing to resolve yet: named as given
    };
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ed.SaveToFile(system, name));
        EXPECT_EQ(ed.statusText, "Saved input bindings: " + shown);
        EXPECT_EQ(ed.bindingsFilePath, shown);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fs::path(dir.path()) / name)));
        std::ifstream in(fs::path(dir.path()) / name, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), Text());
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fs::path(dir.path()) / "hop.json")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fs::path(dir.path()) / "store/new.json")));
}

// A Save through the user's links that cannot write where they lead names the file at the end
// of the chain, which the user has to look at, and why; a loop of links names the path given.
TEST_F(FileFixture, FailedSaveThroughALinkNamesWhereItLeadsAndWhy) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const fs::path t = dir.path();
    const std::string canonicalDir = fs::weakly_canonical(t).string();
    dir.Write("plain.txt", "x");
    fs::create_symlink("hop.json", t / "chain.json");
    fs::create_symlink("plain.txt/b.json", t / "hop.json");
    fs::create_symlink("gone/b.json", t / "into-nothing.json");
    fs::create_symlink("loop-b.json", t / "loop-a.json");
    fs::create_symlink("loop-a.json", t / "loop-b.json");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"chain.json", "Save failed: could not open file: " + canonicalDir + "/plain.txt/b.json: Not a directory"},
        {"into-nothing.json",
         "Save failed: could not open file: " + canonicalDir + "/gone/b.json: No such file or directory"},
        {"loop-a.json", "Save failed: could not resolve path: loop-a.json: Too many levels of symbolic links"},
    };
    for (const auto& [name, status] : cases) {
        SCOPED_TRACE(name);
        const std::string err = testsupport::CaptureStderr([&] { EXPECT_FALSE(ed.SaveToFile(system, name)); });
        EXPECT_EQ(ed.statusText, status);
        EXPECT_EQ(err, "");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t / name)));
        EXPECT_EQ(ed.bindingsFilePath, "inputBindings.json");
    }
    EXPECT_FALSE(fs::exists(t / "gone"));
}

TEST_F(FileFixture, FailedSaveKeepsThePreviousFileByteForByte) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string canonicalDir = fs::weakly_canonical(dir.path()).string();
    // A valid earlier file, smaller than what a Save writes now.
    const std::string previous = "{\"version\": 1, \"maps\": []}\n";
    ASSERT_LT(previous.size() * 2, Text().size());
    struct Case {
        const char* name;
        std::string failingCall;  // the file system fails every call whose name starts with it
        int error;
        unsigned long sizeLimit;  // 0: none; else the disk is "full" past this many bytes
        std::string status;  // '@' stands for the file's canonical path, '#' for its folder
    };
    const std::vector<Case> cases = {
        {"the folder takes no new file", "create", EROFS, 0,
         "Save failed: could not open file: @: cannot create a temporary file in #: Read-only file system"},
        {"the flush to disk fails", "sync file", EIO, 0,
         "Save failed: write error: @: cannot flush the written file to disk: Input/output error"},
        {"disk full half way", "", 0, static_cast<unsigned long>(Text().size() / 2),
         "Save failed: write error: @: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".json";
        const std::string target = dir.Write(name, previous);
        bool saved = true;
        {
            testsupport::ScriptedFileSystem calls;
            calls.onCall = [&](const std::string& call) {
                return !c.failingCall.empty() && call.starts_with(c.failingCall) ? c.error : 0;
            };
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
            saved = ed.SaveToFile(system, name);
        }
        EXPECT_FALSE(saved);
        std::string status = c.status;
        status.replace(status.find('@'), 1, canonicalDir + "/" + name);
        if (const std::size_t folder = status.find('#'); folder != std::string::npos) status.replace(folder, 1, canonicalDir);
        EXPECT_EQ(ed.statusText, status);
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), previous);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();  // no temporary left
        }
        EXPECT_EQ(ed.bindingsFilePath, "inputBindings.json");
    }
}

TEST_F(FileFixture, SaveStoresTheActiveBindingsIntoTheSelectedGroupFirst) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    ed.AddInputGroupNamed(system, "pad");
    ActionOf(system, "Drone", "Throttle").bindings.push_back(Registry::EmptyAxis1D("Throttle"));
    ASSERT_TRUE(ed.SaveToFile(system, "g.json"));
    EXPECT_EQ(FindInputGroup(ActionOf(system, "Drone", "Throttle"), "pad")->bindings.size(), 1u);
    Registry loaded;
    std::ifstream in(fs::path(dir.path()) / "g.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(io::DeserializeRegistryFromJson(loaded, text).ok);
    EXPECT_EQ(FindInputGroup(*loaded.FindAction("Drone", "Throttle"), "pad")->bindings.size(), 1u);
}

TEST_F(FileFixture, FileFieldIsMadeAbsoluteOnceWhenFirstDrawn) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    ed.SetInitialSelection("Drone", "Throttle", 0);
    ed.editorOpen = true;
    EXPECT_EQ(ed.bindingsFilePath, "inputBindings.json");
    Draw();
    EXPECT_TRUE(ed.bindingsFilePathResolved);
    EXPECT_EQ(ed.bindingsFilePath, (fs::weakly_canonical(dir.path()) / "inputBindings.json").string());
    ed.bindingsFilePath = "relative.json";
    Draw();
    EXPECT_EQ(ed.bindingsFilePath, "relative.json");
}

// Every Load failure names the file; a directory, an empty file and a file over the limit are
// told apart from a file that is no bindings file, and none of them is read whole.
TEST_F(FileFixture, LoadFailuresNameTheFileAndWhatIsWrongWithIt) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    ed.SetInitialSelection("Drone", "Throttle", 1);
    Draw();
    const std::string before = Text();
    const std::string canonicalDir = fs::weakly_canonical(dir.path()).string();
    fs::create_directories(fs::path(dir.path()) / "adir");
    ASSERT_EQ(mkfifo((dir.path() + "/fifo.json").c_str(), 0600), 0);
    dir.WriteSparse("huge.json", std::uintmax_t{2} << 30, "{\"version\": 6, \"maps\": []}\n");
    dir.Write("empty.json", "");
    dir.Write("blank.json", " \n\t\r\n");
    dir.Write("cut.json", Text().substr(0, Text().find("\"name\": ") + 8));
    dir.Write("cut-at-start.json", "{");
    struct Case {
        const char* file;
        std::string status;  // after the file's canonical path
    };
    const std::vector<Case> cases = {
        {"missing.json", "Load failed: could not open file: @"},
        {"adir", "Load failed: @ is a directory, not a file"},
        {"fifo.json", "Load failed: @ is not a regular file"},
        {"huge.json", "Load failed: @ is 2147483648 bytes, over the 16 MiB limit for an input bindings file"},
        {"empty.json", "Load failed: @ is empty"},
        {"blank.json", "Load failed: @ is empty"},
        {"cut.json", "Load failed (JSON): @: Unexpected token"},
        {"cut-at-start.json", "Load failed (JSON): @: Expected string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string expected = c.status;
        expected.replace(expected.find('@'), 1, canonicalDir + "/" + c.file);
        ed.loadRequested = true;
        ed.pendingLoadPath = c.file;
        const std::string err = testsupport::CaptureStderr([&] { Draw(); });
        EXPECT_EQ(ed.statusText, expected);
        EXPECT_EQ(err, expected + "\n");
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(callbacks, 0);
        ExpectSelection("Drone", "Throttle", "default", 1, {});
    }
}

// Damaged copies of a saved file: each loads, or fails with a status naming the file and leaves
// the registry as it was; never a crash (run under the sanitizers too).
TEST_F(FileFixture, LoadSurvivesDamagedFiles) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    const std::string original = Text();
    const std::string path = (fs::weakly_canonical(dir.path()) / "fuzz.json").string();
    const std::vector<std::string> tokens = {"{",
                                             "}",
                                             "[",
                                             "]",
                                             ",",
                                             ":",
                                             "\"",
                                             "\\",
                                             "-",
                                             "e",
                                             "0",
                                             "1e999",
                                             "null",
                                             "true",
                                             "\"type\":",
                                             "\"children\":[",
                                             "\"processors\":"};
    std::mt19937 rng(23);
    int loads = 0;
    for (int i = 0; i < 400; ++i) {
        std::string bytes = original;
        testsupport::MutateBytes(bytes, rng, tokens);
        dir.Write("fuzz.json", bytes);
        const std::string before = Text();
        bool ok = false;
        testsupport::CaptureStderr([&] { ok = ed.LoadFromFile(system, "fuzz.json"); });
        if (ok) {
            ++loads;
            // A damaged copy may lose or retype actions of the system: the status names them.
            const std::string loaded = "Loaded input bindings: " + path;
            ASSERT_EQ(ed.statusText.substr(0, loaded.size()), loaded);
            const std::string note = ed.statusText.substr(loaded.size());
            ASSERT_TRUE(note.empty() || note.rfind("; missing game actions: ", 0) == 0 ||
                        note.rfind("; game actions of another type: ", 0) == 0)
                << note;
            system = MakeEditorSystem();  // the next copy is loaded over the original again
        } else {
            ASSERT_TRUE(ed.statusText.rfind("Load failed: " + path + " is empty", 0) == 0 ||
                        ed.statusText.rfind("Load failed (JSON): " + path + ": ", 0) == 0)
                << ed.statusText;
            ASSERT_EQ(Text(), before);
        }
    }
    EXPECT_GT(loads, 0);
    EXPECT_LT(loads, 400);
}

// Whoever runs the tests (root may replace any file, a user may not write past the mode bits), the
// mode bits decide.
TEST_F(FileFixture, SaveRefusesAFileTheUserMadeReadOnlyAndKeepsTheModeOfOthers) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string canonicalDir = fs::weakly_canonical(dir.path()).string();
    const std::string previous = "{\"version\": 6, \"maps\": []}\n";
    struct Case {
        const char* file;
        fs::perms mode;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"locked.json", fs::perms(0444), false},
        {"private.json", fs::perms(0600), true},
        {"shared.json", fs::perms(0664), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string target = dir.Write(c.file, previous);
        fs::permissions(target, c.mode, fs::perm_options::replace);
        EXPECT_EQ(ed.SaveToFile(system, c.file), c.saved);
        const std::string path = canonicalDir + "/" + c.file;
        EXPECT_EQ(ed.statusText, c.saved ? "Saved input bindings: " + path : "Save failed: " + path + " is read-only");
        std::ifstream in(target, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(after, c.saved ? Text() : previous);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, c.mode);
        EXPECT_FALSE(fs::exists(target + ".tmp"));
    }
}

// After a Save, whatever the user changes makes the status say so until the next Save; choosing
// what to look at, or loading a file, is no unsaved change.
TEST_F(FileFixture, StatusSaysUnsavedChangesFromAnEditUntilTheNextSave) {
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string path = (fs::weakly_canonical(dir.path()) / "b.json").string();
    const std::string saved = "Saved input bindings: " + path;
    const std::string unsaved = "Unsaved changes (not saved to " + path + ")";
    const std::string loaded = "Loaded input bindings: " + path;

    // A card of the Throttle's first action processor, in a window of the test's own.
    const testsupport::ImGuiHeadless::Body card = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
        ImGui::Begin("card_window");
        ed.DrawProcessorEditor(ActionOf(system, "Drone", "Throttle").processors, 0, ActionType::Axis1D, kChannelX,
                               false);
        ImGui::End();
    };
    // The card's items met going down its left edge (the heading, then "Enabled") or along its
    // heading (the heading, then "Remove").
    const auto clickCardItem = [&](bool alongHeading, std::size_t item) {
        ActionOf(system, "Drone", "Throttle").processors = {std::make_shared<ModifierProcessor>()};
        ui.Frames(2, card);
        const auto hits = alongHeading ? ui.Scan(ImVec2(2.0f, 30.0f), ImVec2(595.0f, 30.0f), card)
                                       : ui.Scan(ImVec2(30.0f, 22.0f), ImVec2(30.0f, 120.0f), card);
        ASSERT_GT(hits.size(), item);
        ui.Click(hits[item].at, card);
        ui.Away(card);
    };
    const auto load = [&] {
        ed.loadRequested = true;
        ed.pendingLoadPath = path;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"a binding row turned into a composite",
         [&] {
             ed.EditNode(system, ActionOf(system, "Drone", "Throttle"), 0, {}, InputEditor::NodeEdit::Composite,
                         ActionType::Axis1D);
         },
         unsaved},
        {"an input slot added", [&] { ed.AddInputSlot(system, ActionOf(system, "Drone", "Throttle")); }, unsaved},
        {"a key captured into a node",
         [&] {
             const ActionDesc& throttle = ActionOf(system, "Drone", "Throttle");
             ed.BeginRebindForNode(system, {"Drone", "Throttle", throttle.display, throttle.type}, ActionType::Button,
                                   1, {0});
             RawInputFrame pressing;
             KeyboardMouseSource& w = inputtest::AddWindow(pressing, 1, true, true);
             inputtest::SetKey(w, 81, true, false);
             pressing.keyboardMouse = w.state;
             ui.Frame([&] { ed.Draw(system, pressing, nullptr, {}); });
             ui.Frame([&] { EXPECT_EQ(ed.ChooseRebindCandidate(system, 0), int(RebindResult::Applied)); });
         },
         unsaved},
        {"a processor card removed",
         [&] {
             clickCardItem(true, 1);
             EXPECT_TRUE(ActionOf(system, "Drone", "Throttle").processors.empty());
         },
         unsaved},
        {"a modifier switched off",
         [&] {
             clickCardItem(false, 1);
             const auto& processors = ActionOf(system, "Drone", "Throttle").processors;
             ASSERT_EQ(processors.size(), 1u);
             EXPECT_FALSE(std::static_pointer_cast<ModifierProcessor>(processors[0])->enabled);
         },
         unsaved},
        {"a device group added", [&] { ed.AddInputGroupNamed(system, "pad"); }, unsaved},
        {"a device group deleted",
         [&] {
             ed.AddInputGroupNamed(system, "pad");
             ASSERT_TRUE(ed.SaveToFile(system, path));
             ed.DeleteSelectedInputGroup(system);
         },
         unsaved},
        {"an edit, then a Save",
         [&] {
             ed.AddInputSlot(system, ActionOf(system, "Drone", "Throttle"));
             Draw();
             ASSERT_TRUE(ed.SaveToFile(system, path));
         },
         saved},
        {"another action chosen", [&] { ed.SelectAction(system, "Drone", "Arm"); }, saved},
        {"another device group chosen",
         [&] {
             ed.AddInputGroupNamed(system, "pad");
             ASSERT_TRUE(ed.SaveToFile(system, path));
             ed.SelectInputGroup(system, "default");
         },
         saved},
        {"a successful Load", load, loaded},
        {"an edit, then a Load in the same frame",
         [&] {
             ed.AddInputSlot(system, ActionOf(system, "Drone", "Throttle"));
             load();
         },
         loaded},
        {"an edit, then a successful Load",
         [&] {
             ed.AddInputSlot(system, ActionOf(system, "Drone", "Throttle"));
             Draw();
             load();
         },
         loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system = MakeEditorSystem();
        ed = InputEditor();
        ed.SetInitialSelection("Drone", "Throttle", 0);
        Draw();
        ASSERT_TRUE(ed.SaveToFile(system, path));
        ASSERT_EQ(ed.statusText, saved);
        c.change();
        Draw();
        Draw();
        EXPECT_EQ(ed.statusText, c.status);
    }
}

}  // namespace
