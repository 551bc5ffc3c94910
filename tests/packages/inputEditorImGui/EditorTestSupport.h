#pragma once
// A headless Dear ImGui context whose frames can log the text they draw, and a
// small input system shaped like a game's: a global map, a device-group map with axis, toggle
// and button actions, and a map without rebindable actions.

#include "engine/input/InputTestFrames.h"
#include "engine/input/Registry.h"
#include "engine/input/System.h"
#include "packages/inputEditorImGui/InputEditor.h"
#include "support/ImGuiHeadless.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

namespace editortest {

using namespace Glimmerstack::modules::inputCore;
namespace editor = Glimmerstack::packages::inputEditorImGui;

// The shared headless context, plus a frame that returns the text drawn.
class HeadlessImGui : public testsupport::ImGuiHeadless {
public:
    // Runs one UI frame in which fn draws into a window of the test's own, and returns the text
    // it drew, one line per row of items. ImGui stops logging at the end of any top-level window,
    // so fn must draw content only (child windows are fine). Tree nodes up to `openDepth` levels
    // are drawn open while logging (0: as the user left them).
    std::string Logged(const std::function<void()>& fn, int openDepth = 0) {
        std::string text;
        Frame([&] {
            ImGui::SetNextWindowSize(ImVec2(1200.0f, 900.0f));
            ImGui::Begin("test_log_window");
            ImGui::LogToBuffer(openDepth);
            fn();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
};

inline Binding KeyOf(const std::string& action, int key) {
    Binding b = Registry::EmptyKeyButton(action);
    b.glfwKey = key;
    return b;
}

// Maps "Global" (not group-scoped: Pause), "Drone" (Throttle with a pad axis and a W/S composite,
// Arm with a set/reset pair, Look without bindings, Boost without bindings, Secret not
// rebindable) and "Debug" (nothing rebindable). Runtime rebuilt.
inline System MakeEditorSystem() {
    System system;
    Registry& r = system.registry;
    r.AddMap("Global");
    r.AddMap("Drone");
    r.AddMap("Debug");
    r.maps[0].deviceGroupScoped = false;
    ActionDesc pause = Registry::Button("Pause", "Pause Game", true);
    pause.bindings.push_back(KeyOf("Pause", 80));
    r.maps[0].actions.push_back(pause);

    ActionDesc throttle = Registry::Axis1D("Throttle", "Throttle", true);
    throttle.description = "Climb and sink.";
    Binding pad = Registry::EmptyAxis1D("Throttle");
    pad.gamepadAxis = 1;
    throttle.bindings.push_back(pad);
    Binding keys = Registry::CompositeKeyAxis1D("Throttle");
    keys.children[0] = KeyOf("Throttle", 83);
    keys.children[1] = KeyOf("Throttle", 87);
    throttle.bindings.push_back(keys);
    r.maps[1].actions.push_back(throttle);

    ActionDesc arm = Registry::Toggle("Arm", "Arm Motors", true);
    Binding setReset = Registry::ToggleSetReset("Arm");
    setReset.children[0] = KeyOf("Arm", 65);
    arm.bindings.push_back(setReset);
    r.maps[1].actions.push_back(arm);
    r.maps[1].actions.push_back(Registry::Axis2D("Look", "", true));
    r.maps[1].actions.push_back(Registry::Button("Boost", "Boost", true));
    ActionDesc secret = Registry::Button("Secret", "Secret", false);
    secret.bindings.push_back(KeyOf("Secret", 75));
    r.maps[1].actions.push_back(secret);

    r.maps[2].actions.push_back(Registry::Button("Hidden", "Hidden", false));
    system.RebuildRuntime();
    return system;
}

inline ActionDesc& ActionOf(System& system, const char* map, const char* action) {
    return *system.registry.FindAction(map, action);
}

}  // namespace editortest
