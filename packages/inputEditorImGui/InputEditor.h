#pragma once
// The input bindings editor: a developer tool that edits, while the game runs, the registry of an
// input system (maps, actions, device groups, binding trees, processors), rebinds nodes by
// capturing live input, shows how values flow through processors, saves and loads the bindings
// file, and shows the raw devices of one window.
//
// The selection is held by names and indices only and repaired against the registry in every
// frame that draws the editor window, and after every Load and edit: no member points into the
// registry across frames (the one pointer, `modifierTarget`, lives only while its modal popup
// keeps the rest of the editor from being used). With the window closed a frame does no work that
// grows with the registry. Edits go into the registry in place; at the end of every `Draw` in
// which bindings changed, the runtime is rebuilt and the host's callback runs once.
//
// Host contract: `Draw` once per UI frame, inside an ImGui frame, on the thread that evaluates the
// system, always with the same system. The registry as the editor first sees it (at its first
// `Draw` or Load) is the host's own: its game processors, descriptions and map switches are what
// every later Load gives back, and a Load that leaves one of its actions out or of another type
// says so in its status. After `RegisterToMenuBar` the editor must not move (the menu bar keeps
// the addresses of its open flags). Main thread only.
//
// Sources by role: InputEditor.cpp (frame, templates, file), InputEditorGameState.cpp (the host's
// own state across Loads), InputEditorSelection.cpp (selection and device groups),
// InputEditorEditor.cpp (editor window and binding rows), InputEditorRebind.cpp and
// InputEditorModifierRebind.cpp (captures), InputEditorProcessors.cpp (processor cards),
// InputEditorProcessorValues.cpp (value flows), InputEditorDevices.cpp (devices window).

#include "engine/input/Capture.h"
#include "engine/input/InputCore.h"
#include "engine/input/RawInputFrame.h"
#include "engine/input/RebindSession.h"
#include "engine/input/System.h"
#include "packages/inputEditorImGui/InputEditorGameState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Glimmerstack {
struct Input;
}

namespace Glimmerstack::packages::imguiMenuBar {
class MenuBar;
}

namespace Glimmerstack::packages::inputEditorImGui {

namespace ic = ::Glimmerstack::modules::inputCore;

class InputEditor {
public:
    // The selected action as the editor window hands it to the rows and to a rebind.
    struct RebindableActionInfo {
        std::string map;
        std::string action;
        std::string display;
        ic::ActionType type = ic::ActionType::Button;
    };

    // Edits the binding rows make; each ends with MarkBindingsChanged.
    enum class NodeEdit {
        ResetToggleShape,  // the node becomes an empty set/reset pair
        Remove,            // a root is erased; a child becomes the empty slot of its kind
        AxisButton,        // the node becomes an axis-to-button node keeping its processors
        Composite,         // the node becomes a fresh composite of its kind
    };

    bool modifierRebindPopupRequested = false;
    bool modifierListening = false;
    ic::Binding* modifierTarget = nullptr;  // not owned; inside a modifier processor
    std::vector<ic::CaptureCandidate> modifierCandidates;
    std::string editorWindowTitle = "Input Editor";
    std::string devicesWindowTitle = "Input Devices";
    std::string selectedMap;
    std::string selectedAction;
    std::string selectedInputGroup = "default";
    std::string newInputGroupName = "new group";
    std::int32_t selectedRootIndex = -1;
    std::vector<int> selectedChildPath;
    float splitRatio = 0.72f;
    bool editorOpen = false;
    bool devicesOpen = false;
    // The frame of the current Draw; only read during that Draw.
    const ic::RawInputFrame* lastFrame = nullptr;
    ic::RebindSession rebindSession;
    bool rebindPopupRequested = false;
    std::string bindingsFilePath = "inputBindings.json";
    bool bindingsFilePathResolved = false;
    std::string statusText;
    bool bindingsChanged = false;
    bool loadRequested = false;
    std::string pendingLoadPath;

    // [SECTION] Frame and selection (InputEditor.cpp, InputEditorSelection.cpp)

    // Sets both windows' open flags and registers them, editor first, under `menu`.
    void RegisterToMenuBar(imguiMenuBar::MenuBar& menuBar, bool editorInitiallyOpen, bool devicesInitiallyOpen,
                           const std::string& menu);
    void SetInitialSelection(std::string map, std::string action, int rootIndex);
    bool IsListeningForInput() const;
    // `input` may be null (no devices window); `onBindingsChanged` may be empty.
    void Draw(ic::System& system, const ic::RawInputFrame& frame, const Glimmerstack::Input* input,
              const std::function<void()>& onBindingsChanged);
    void SelectBinding(int rootIndex, std::vector<int> childPath);
    void SyncSelectedInputGroup(ic::Registry& registry);
    void ActivateSelectedInputGroup(ic::System& system);
    void EnsureValidSelection(ic::System& system);
    void MarkBindingsChanged(ic::System& system);
    // Chooses another action: stores the active bindings into the group first.
    void SelectAction(ic::System& system, const std::string& map, const std::string& action);
    // Chooses another device group; AddSelectedInputGroup and DeleteSelectedInputGroup are the
    // group selector's Add and Delete.
    void SelectInputGroup(ic::System& system, const std::string& name);
    void AddInputGroupNamed(ic::System& system, const std::string& candidate);
    void DeleteSelectedInputGroup(ic::System& system);

    static std::string BindingToStringOrEmpty(const ic::Binding& binding);
    static bool IsButtonFromAxis(const ic::Binding& binding);
    static bool IsComposite1D(const ic::Binding& binding);
    static bool IsComposite2D(const ic::Binding& binding);
    static bool IsComposite3D(const ic::Binding& binding);
    static bool IsCompositeBinding(const ic::Binding& binding);

    // [SECTION] Bindings file (InputEditor.cpp)

    bool SaveToFile(ic::System& system, const std::string& path);
    bool LoadFromFile(ic::System& system, const std::string& path);

    // [SECTION] Templates (InputEditor.cpp)

    static ic::Binding MakeEmptySlotForActionType(const std::string& action, ic::ActionType type);
    static ic::Binding MakeCompositeForActionType(const std::string& action, ic::ActionType type);
    static ic::Binding MakeButtonFromAxisForAction(const std::string& action);

    // [SECTION] Editor window and rows (InputEditorEditor.cpp)

    void DrawEditorWindow(ic::System& system);
    void DrawInputGroupSelector(ic::System& system);
    void DrawBindingsColumnBottom(ic::ActionDesc& action);
    void DrawBindingsColumnTop(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info);
    void DrawBindingList(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info);
    void DrawRootBindingRow(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info,
                            int rootIndex, ic::Binding& root);
    void DrawButtonNodeRow(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info,
                           int rootIndex, ic::Binding& node, const std::vector<int>& childPath,
                           const char* rowLabel, bool isRootRow);
    void DrawAxisNodeRow(ic::System& system, ic::ActionDesc& action, const RebindableActionInfo& info,
                         int rootIndex, ic::Binding& node, const std::vector<int>& childPath, const char* rowLabel,
                         ic::ActionType nodeKind, bool isRootRow, bool offerComposite, float indent);
    // "Add Input Slot": appends the empty slot of the action's type and selects it.
    void AddInputSlot(ic::System& system, ic::ActionDesc& action);
    // One row button's edit of the node at (rootIndex, childPath); `nodeKind` is the row's
    // value kind. An empty path names the root. False when no node is there (nothing changes).
    bool EditNode(ic::System& system, ic::ActionDesc& action, int rootIndex, const std::vector<int>& childPath,
                  NodeEdit edit, ic::ActionType nodeKind);
    // The upper pane's height for an available height h (the splitter's limits).
    static float UpperPaneHeight(float splitRatio, float availableHeight);
    static float DraggedSplitRatio(float splitRatio, float mouseDeltaY, float availableHeight);

    // [SECTION] Rebinding by capture (InputEditorRebind.cpp, InputEditorModifierRebind.cpp)

    void BeginRebindForNode(ic::System& system, const RebindableActionInfo& info, ic::ActionType nodeKind,
                            int rootIndex, std::vector<int> childPath);
    void BeginRebindForAction(ic::System& system, const RebindableActionInfo& info, int rootIndex,
                              std::vector<int> childPath);
    void UpdateRebind(ic::System& system, const ic::RawInputFrame& frame);
    void DrawRebindPopup(ic::System& system);
    // The popup's candidate button: applies it; on success marks the change. Returns the
    // session's result.
    int ChooseRebindCandidate(ic::System& system, int index);
    void BeginModifierButtonRebind(ic::Binding& buttonBinding);
    void DrawModifierRebindPopup();
    // Adds this frame's button candidates not yet listed.
    void CollectModifierCandidates(const ic::RawInputFrame& frame);
    // Writes candidate `index` into the modifier's button and ends the capture; false for a bad index.
    bool ChooseModifierCandidate(std::size_t index);
    void StopModifierCapture();

    // [SECTION] Devices window (InputEditorDevices.cpp)

    void DrawDevicesWindow(const Glimmerstack::Input& input);
    // The window's body: keyboard and mouse, then every device.
    static void DrawDevicesContent(const Glimmerstack::Input& input);

    // [SECTION] Processor cards (InputEditorProcessors.cpp)

    void DrawSelectedActionProcessorsUi(ic::System& system);
    void DrawAddProcessorButtons(std::vector<std::shared_ptr<ic::Processor>>& list, ic::ActionType type,
                                 const char* idSuffix);
    void DrawProcessorEditor(std::vector<std::shared_ptr<ic::Processor>>& list, std::size_t index,
                             ic::ActionType type, ic::Channels visible, bool readOnly);
    static void DrawChannelsEditor(const char* label, ic::Channels& channels, ic::Channels visible);
    static void DrawAxisChannelCombo(const char* label, ic::AxisChannel& channel, bool allowZ);
    static std::string ProcessorToString(const std::shared_ptr<ic::Processor>& p);
    static std::string ChannelsToString(ic::Channels channels);
    static const char* AxisChannelName(ic::AxisChannel channel);

    // [SECTION] Value flows (InputEditorProcessorValues.cpp)

    void DrawSelectedNodeValueSteps(ic::ActionDesc& action, ic::Binding* root, ic::Binding* node,
                                    ic::ActionType nodeType);
    void DrawActionValueSteps(ic::ActionDesc& action);

private:
    void DrawNodeOptions(ic::ActionDesc& action, ic::Binding& node, bool isRoot);
    void DrawProcessorList(std::vector<std::shared_ptr<ic::Processor>>& list, ic::ActionType type,
                           ic::Channels visible, bool readOnly);
    void DrawFileControls(ic::System& system);
    void DrawMapList(ic::System& system, bool deviceGroupMaps);
    void FallBackToDefaultGroup(const ic::Registry& registry);
    // The status after an edit that the file does not hold yet; the next Save or Load replaces it.
    void NoteUnsavedChanges();

    // The host's own processors, descriptions and map switches, taken from the registry the
    // editor first sees (its first Draw or Load) and given back after every Load.
    GameOwnedState gameState;
};

}  // namespace Glimmerstack::packages::inputEditorImGui
