// The read-only "Input Devices" window: one window's keyboard and mouse state and every joystick
// of its last poll, with the gamepad mapping where there is one and the raw buttons, axes and hats
// under their readable names.

#include "packages/inputEditorImGui/InputEditor.h"

#include "engine/DearImGui.h"
#include "engine/Input.h"
#include "engine/input/Labels.h"

#include <imgui.h>

#include <string>

namespace Glimmerstack::packages::inputEditorImGui {

namespace {

// Boolean fields are shown as true or false, and key and button states as Down or Up.
const char* TrueFalse(bool value) { return value ? "true" : "false"; }
const char* DownUp(bool value) { return value ? "Down" : "Up"; }

void DrawKeyboardMouse(const Glimmerstack::Input& input) {
    // Returning while the header is collapsed skips every query below it; the default-open flag
    // shows the header expanded the first time it is drawn.
    if (!ImGui::CollapsingHeader("Keyboard + Mouse", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::Text("Mouse Position: %.1f, %.1f", input.MouseX(), input.MouseY());
    ImGui::Text("Mouse Delta: %.1f, %.1f", input.MouseDeltaX(), input.MouseDeltaY());
    ImGui::Text("Scroll Y: %.2f", input.ScrollDeltaY());
    ImGui::Text("Workspace Mouse: %.1f, %.1f", input.MouseWorkspaceX(), input.MouseWorkspaceY());
    ImGui::Text("Window Screen Pos: %d, %d", input.WindowScreenX(), input.WindowScreenY());
    ImGui::Text("Focused: %s", TrueFalse(input.IsFocused()));
    ImGui::Text("Hovered: %s", TrueFalse(input.IsHovered()));
    // The text after ## is hidden from the label but keeps this tree node's ID apart from the
    // other nodes in the window.
    if (ImGui::TreeNode("Mouse Buttons##km_mouse_buttons")) {
        // Mouse button indices 0 through 7 are listed, each with its name and its current state.
        for (int b = 0; b < 8; ++b)
            ImGui::Text("%s: %s", ic::MouseButtonName(b).c_str(), DownUp(input.MouseDown(b)));
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Keys Down##km_keys")) {
        bool any = false;
        // Each key code from 0 to 348 inclusive is polled in every frame that the node is open.
        // Only keys that are down are listed, and "(none)" appears when no key is down.
        for (int k = 0; k <= 348; ++k) {
            if (!input.KeyDown(k)) continue;
            ImGui::BulletText("%s", ic::KeyName(k).c_str());
            any = true;
        }
        if (!any) ImGui::TextDisabled("(none)");
        ImGui::TreePop();
    }
}

void DrawDevice(int listIndex, const Glimmerstack::GamepadState& device) {
    // Pushing the device id scopes the tree node IDs below, so each device's "Raw Buttons" node
    // keeps its own open state instead of sharing one with the other devices.
    ImGui::PushID(device.id);
    // The raw names look only at the device's name to choose its label profile.
    ic::RawGamepadState named;
    named.name = device.name;
    // For example, a device with no name at list position 0 with id 3 gets the header "Device 0 |
    // jid=3 | <unnamed>".
    const std::string label = "Device " + std::to_string(listIndex) + " | jid=" + std::to_string(device.id) + " | " +
                              (device.name.empty() ? std::string("<unnamed>") : device.name);
    if (ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::Text("Connected: %s", TrueFalse(device.connected));
        ImGui::Text("Is Gamepad: %s", TrueFalse(device.isGamepad));
        // The mapped buttons and axes are shown only for a device flagged as a gamepad, while the
        // raw sections below are shown for every device.
        if (device.isGamepad) {
            if (ImGui::TreeNode("Gamepad Buttons##device_buttons")) {
                for (int b = 0; b < Glimmerstack::kInputGamepadButtons; ++b)
                    ImGui::Text("%s: %s", ic::GamepadButtonName(b).c_str(), DownUp(device.gamepadButtons[b]));
                ImGui::TreePop();
            }
            if (ImGui::TreeNode("Gamepad Axes##device_axes")) {
                for (int a = 0; a < Glimmerstack::kInputGamepadAxes; ++a)
                    ImGui::Text("%s: %.3f", ic::GamepadAxisName(a).c_str(), double(device.gamepadAxes[a]));
                ImGui::TreePop();
            }
        }
        // Counts beyond the record's arrays cannot hold states: never read past them.
        if (ImGui::TreeNode("Raw Buttons##raw_buttons")) {
            for (int j = 0; j < device.rawButtonCount && j < Glimmerstack::kInputMaxRawButtons; ++j)
                ImGui::Text("%s (%d): %s", ic::RawJoystickButtonName(named, j).c_str(), j, DownUp(device.rawButtons[j]));
            ImGui::TreePop();
        }
        if (ImGui::TreeNode("Raw Axes##raw_axes")) {
            for (int j = 0; j < device.rawAxisCount && j < Glimmerstack::kInputMaxRawAxes; ++j)
                ImGui::Text("%s (%d): %.3f", ic::RawJoystickAxisName(named, j).c_str(), j, double(device.rawAxes[j]));
            ImGui::TreePop();
        }
        if (ImGui::TreeNode("Raw Hats##raw_hats")) {
            for (int j = 0; j < device.rawHatCount && j < Glimmerstack::kInputMaxRawHats; ++j)
                ImGui::Text("%s (%d): 0x%02X", ic::RawJoystickHatName(named, j).c_str(), j, unsigned(device.rawHats[j]));
            ImGui::TreePop();
        }
    }
    // This pops the ID pushed above on every path, whether the header was open or not.
    ImGui::PopID();
}

}  // namespace

void InputEditor::DrawDevicesWindow(const Glimmerstack::Input& input) {
    debug::SetNextWindowFirstUseInside(ImVec2(990.0f, 40.0f), ImVec2(430.0f, 720.0f));
    // Passing devicesOpen lets the window's close button clear the same flag that the menu bar
    // item toggles. End is called whatever Begin returns, as Dear ImGui requires.
    if (ImGui::Begin(devicesWindowTitle.c_str(), &devicesOpen, 0)) DrawDevicesContent(input);
    ImGui::End();
}

void InputEditor::DrawDevicesContent(const Glimmerstack::Input& input) {
    DrawKeyboardMouse(input);
    ImGui::Separator();
    // GamepadCount is read again on each pass of the loop, and an index for which GamepadByIndex
    // returns null is skipped instead of drawn.
    ImGui::Text("Detected Devices: %d", input.GamepadCount());
    for (int i = 0; i < input.GamepadCount(); ++i)
        if (const Glimmerstack::GamepadState* device = input.GamepadByIndex(i)) DrawDevice(i, *device);
}

}  // namespace Glimmerstack::packages::inputEditorImGui
