#include "packages/inputEditorImGui/InputEditor.h"

#include "engine/File.h"
#include "engine/input/BindingUtils.h"
#include "engine/input/Json.h"
#include "engine/input/Registry.h"
#include "packages/imguiMenuBar/MenuBar.h"
#include "packages/inputEditorImGui/InputEditorProcessorUi.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

// Index
// [SECTION] The frame
// [SECTION] Shared predicates
// [SECTION] Templates
// [SECTION] Bindings file

namespace Glimmerstack::packages::inputEditorImGui {

namespace fs = std::filesystem;
using ic::ActionType;
using ic::Binding;
using ic::BindingType;
using ic::Registry;

// [SECTION] The frame

void InputEditor::RegisterToMenuBar(imguiMenuBar::MenuBar& menuBar, bool editorInitiallyOpen,
                                    bool devicesInitiallyOpen, const std::string& menu) {
    editorOpen = editorInitiallyOpen;
    devicesOpen = devicesInitiallyOpen;
    menuBar.AddWindow(editorWindowTitle, &editorOpen, menu);
    menuBar.AddWindow(devicesWindowTitle, &devicesOpen, menu);
}

void InputEditor::SetInitialSelection(std::string map, std::string action, int rootIndex) {
    selectedMap = std::move(map);
    selectedAction = std::move(action);
    selectedRootIndex = rootIndex;
    selectedChildPath.clear();
}

bool InputEditor::IsListeningForInput() const {
    if (rebindSession.kind != ic::RebindKind::None) return true;
    return modifierListening;
}

void InputEditor::Draw(ic::System& system, const ic::RawInputFrame& frame, const Glimmerstack::Input* input,
                       const std::function<void()>& onBindingsChanged) {
    lastFrame = &frame;
    gameState.TakeOnce(system.registry);
    bool loaded = false;
    if (loadRequested) {
        loadRequested = false;
        loaded = LoadFromFile(system, pendingLoadPath);
        // A failed Load leaves the registry and the selection as they were; a successful one has
        // repaired the selection. Edits made before it went with the registry it replaced: from
        // here on `bindingsChanged` reports only this frame's own edits.
        if (loaded) bindingsChanged = false;
    }
    UpdateRebind(system, frame);
    // Only the editor window reads the selection, and the repair walks the registry: a closed
    // window costs nothing per frame, however many actions and groups a loaded file brought.
    if (editorOpen) {
        EnsureValidSelection(system);
        DrawEditorWindow(system);
    }
    if (devicesOpen && input != nullptr) DrawDevicesWindow(*input);
    DrawRebindPopup(system);
    DrawModifierRebindPopup();
    if (bindingsChanged || loaded) {
        // Every edit that reaches the host passes here, so here the status stops saying "Saved".
        if (bindingsChanged) NoteUnsavedChanges();
        SyncSelectedInputGroup(system.registry);
        system.RebuildRuntime();
        EnsureValidSelection(system);
        if (onBindingsChanged) onBindingsChanged();
        bindingsChanged = false;
    }
}

void InputEditor::NoteUnsavedChanges() { statusText = "Unsaved changes (not saved to " + bindingsFilePath + ")"; }

void InputEditor::SelectBinding(int rootIndex, std::vector<int> childPath) {
    selectedRootIndex = rootIndex;
    selectedChildPath = std::move(childPath);
}

// [SECTION] Shared predicates

std::string InputEditor::BindingToStringOrEmpty(const Binding& binding) { return BindingToStringOrEmptyLocal(binding); }

bool InputEditor::IsButtonFromAxis(const Binding& b) { return b.type == BindingType::ButtonFromAxis1D; }
bool InputEditor::IsComposite1D(const Binding& b) { return b.type == BindingType::CompositeKeyAxis1D; }
bool InputEditor::IsComposite2D(const Binding& b) { return b.type == BindingType::CompositeAxis2D; }
bool InputEditor::IsComposite3D(const Binding& b) { return b.type == BindingType::CompositeAxis3D; }
bool InputEditor::IsCompositeBinding(const Binding& b) { return IsComposite1D(b) || IsComposite2D(b) || IsComposite3D(b); }

// [SECTION] Templates

Binding InputEditor::MakeEmptySlotForActionType(const std::string& action, ActionType type) {
    switch (type) {
        case ActionType::Toggle: return Registry::ToggleSetReset(action);
        case ActionType::Axis1D: return Registry::EmptyAxis1D(action);
        case ActionType::Axis2D: return Registry::JoystickAxis2D(action, -1, -1, 1.0f, 1.0f, -1);
        case ActionType::Axis3D: return Registry::JoystickAxis3D(action, -1, -1, -1, 1.0f, 1.0f, 1.0f, -1);
        default: return Registry::EmptyKeyButton(action);
    }
}

Binding InputEditor::MakeCompositeForActionType(const std::string& action, ActionType type) {
    switch (type) {
        case ActionType::Axis1D: return Registry::CompositeKeyAxis1D(action);
        case ActionType::Axis2D:
            return Registry::CompositeAxis2D(action, Registry::EmptyAxis1D(action), Registry::EmptyAxis1D(action));
        case ActionType::Axis3D:
            return Registry::CompositeAxis3D(action, Registry::EmptyAxis1D(action), Registry::EmptyAxis1D(action),
                                             Registry::EmptyAxis1D(action));
        default: return MakeEmptySlotForActionType(action, type);
    }
}

Binding InputEditor::MakeButtonFromAxisForAction(const std::string& action) {
    Binding node = Registry::ButtonFromAxis1D(action);
    node.enabled = true;
    node.processors.clear();
    node.axisToButtonEnabled = true;
    node.axisToButtonUseMin = false;
    node.axisToButtonUseMax = false;
    node.axisToButtonMin = 0.5f;
    node.axisToButtonMax = -0.5f;
    node.children.clear();
    node.children.push_back(Registry::EmptyAxis1D(action));
    return node;
}

// [SECTION] Bindings file

namespace {

// A relative path is taken from the working directory; the existing leading part is made
// canonical and the rest normalised. Throws std::filesystem::filesystem_error.
fs::path ResolveFilePath(const std::string& text) {
    fs::path p(text);
    if (!p.has_root_directory()) p = fs::current_path() / p;
    return fs::weakly_canonical(p);
}

// "<failed>: could not resolve path: <path>: <why>", for a path that cannot be searched or ends
// in a loop of links.
std::string ResolveFailure(const char* failed, const std::string& path, const fs::filesystem_error& e) {
    return std::string(failed) + ": could not resolve path: " + path + ": " + e.code().message();
}

// A Save's status when the file could not be replaced, naming the file written (the end of a
// chain of links) and why.
std::string SaveFailure(FileReplaceResult written, const FileReplaceReport& report) {
    const std::string target = report.target.string();
    switch (written) {
        case FileReplaceResult::ReadOnly: return "Save failed: " + target + " is read-only";
        case FileReplaceResult::CannotOpen: return "Save failed: could not open file: " + target + ": " + report.reason;
        default: return "Save failed: write error: " + target + ": " + report.reason;
    }
}

// The field's one-time resolution never throws: it falls back step by step.
std::string ResolveFieldPath(const std::string& text) {
    fs::path p(text.empty() ? std::string("inputBindings.json") : text);
    std::error_code ec;
    if (!p.has_root_directory()) {
        const fs::path cwd = fs::current_path(ec);
        if (!ec) p = cwd / p;
    }
    fs::path r = fs::weakly_canonical(p, ec);
    if (ec) {
        ec.clear();
        r = fs::absolute(p, ec);
        if (ec) r = p;
    }
    return r.string();
}

// The whole file, or the Load's status line saying why not, naming the file. Its kind and size
// are looked at before a byte is read: a directory, a device or a file over the limit is refused
// at once instead of being read whole into memory.
bool ReadBindingsFile(const fs::path& file, std::string& text, std::string& failure) {
    const FileCheck read = ReadFileWithin(file, fileLimits::kBindings, text);
    if (read.status == FileCheckStatus::NotRegular || read.status == FileCheckStatus::TooLarge) {
        failure = "Load failed: " + read.message;
        return false;
    }
    if (!read.Ok()) {
        failure = "Load failed: could not open file: " + file.string();
        return false;
    }
    // The parser would only say "Unexpected token" about a file with nothing in it.
    if (text.find_first_not_of(" \t\n\v\f\r") == std::string::npos) {
        failure = "Load failed: " + file.string() + " is empty";
        return false;
    }
    return true;
}

// How many names of each kind the status line lists before it only counts the rest: a file
// without any of a large host's actions must still give a line that fits the pane.
constexpr std::size_t kListedActionNames = 8;

void AppendNames(std::string& text, const char* heading, const std::vector<std::string>& names) {
    if (names.empty()) return;
    text += heading;
    const std::size_t listed = std::min(names.size(), kListedActionNames);
    for (std::size_t i = 0; i < listed; ++i) text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > listed) text += " and " + std::to_string(names.size() - listed) + " more";
}

// What the Load's status adds when the host will not find some of its own actions, or finds
// them in a later map or action of a name than the one the editor shows.
std::string ShortfallNote(const GameOwnedState::Shortfall& shortfall) {
    std::string note;
    AppendNames(note, "; missing game actions: ", shortfall.missing);
    AppendNames(note, "; game actions of another type: ", shortfall.otherType);
    AppendNames(note, "; game maps shadowed by a later duplicate: ", shortfall.shadowedMaps);
    AppendNames(note, "; game actions shadowed by a later duplicate: ", shortfall.shadowedActions);
    return note;
}

}  // namespace

bool InputEditor::SaveToFile(ic::System& system, const std::string& path) {
    SyncSelectedInputGroup(system.registry);
    fs::path p;
    try {
        p = ResolveFilePath(path);
    } catch (const fs::filesystem_error& e) {
        // A path that cannot be searched must not end the frame with an exception.
        statusText = ResolveFailure("Save failed", path, e);
        return false;
    }
    if (p.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        if (ec) {
            statusText = "Save failed: could not create directories: " + p.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    const std::string text = ic::io::SerializeRegistryToJson(system.registry);
    // A failed write must leave the previous file whole: the text goes to a temporary beside it.
    FileReplaceReport report;
    const FileReplaceResult written = ReplaceFile(
        p,
        [&text](std::ostream& out) {
            out.write(text.data(), std::streamsize(text.size()));
            return static_cast<bool>(out);
        },
        &report);
    if (written != FileReplaceResult::Replaced) {
        statusText = SaveFailure(written, report);
        return false;
    }
    bindingsFilePath = p.string();
    statusText = "Saved input bindings: " + p.string();
    return true;
}

bool InputEditor::LoadFromFile(ic::System& system, const std::string& path) {
    auto fail = [this](std::string text) {
        statusText = std::move(text);
        std::cerr << statusText << '\n';
        return false;
    };
    fs::path p;
    try {
        p = ResolveFilePath(path);
    } catch (const fs::filesystem_error& e) {
        return fail(ResolveFailure("Load failed", path, e));
    }
    std::string text;
    if (std::string failure; !ReadBindingsFile(p, text, failure)) return fail(std::move(failure));

    Registry loaded;
    const ic::io::DeserializeResult result = ic::io::DeserializeRegistryFromJson(loaded, text);
    if (!result.ok) return fail("Load failed (JSON): " + p.string() + ": " + result.error);

    // The file holds no game-owned state: the host's own comes back, whatever earlier Loads left.
    gameState.TakeOnce(system.registry);
    gameState.Restore(system.registry, loaded);
    system.registry = std::move(loaded);
    system.RebuildRuntime();
    const std::string shortfall = ShortfallNote(gameState.Check(system.registry));
    selectedInputGroup = "default";
    EnsureValidSelection(system);
    ActivateSelectedInputGroup(system);
    bindingsFilePath = p.string();
    statusText = "Loaded input bindings: " + p.string() + shortfall;
    bindingsChanged = true;
    return true;
}

void InputEditor::DrawFileControls(ic::System& system) {
    if (!bindingsFilePathResolved) {
        bindingsFilePath = ResolveFieldPath(bindingsFilePath);
        bindingsFilePathResolved = true;
    }
    char buffer[512];
    const std::size_t length = std::min(bindingsFilePath.size(), sizeof buffer - 1);
    std::memcpy(buffer, bindingsFilePath.data(), length);
    buffer[length] = '\0';
    if (ImGui::InputText("File", buffer, sizeof buffer, 0)) bindingsFilePath = buffer;
    if (ImGui::Button("Save")) SaveToFile(system, bindingsFilePath);
    ImGui::SameLine();
    if (ImGui::Button("Load")) {
        loadRequested = true;
        pendingLoadPath = bindingsFilePath;
    }
    if (!statusText.empty()) ImGui::TextWrapped("%s", statusText.c_str());
}

}  // namespace Glimmerstack::packages::inputEditorImGui
