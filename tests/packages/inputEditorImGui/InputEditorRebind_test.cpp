// Rebinding by capture with synthetic frames: the node written, the popup state, and the
// modifier-button capture.

#include "packages/inputEditorImGui/InputEditor.h"

#include "EditorTestSupport.h"
#include "engine/input/BindingUtils.h"
#include "engine/input/Json.h"
#include "engine/input/Modifier.h"
#include "engine/input/Scale.h"
#include "packages/inputEditorImGui/InputEditorProcessorUi.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace editortest;
using namespace inputtest;
using editor::InputEditor;

// GLFW key codes; a captured key button's glfwKey is compared against these.
constexpr int kKeyQ = 81;
constexpr int kKeyEscape = 256;

// Each test gets its own headless ImGui context, a fresh editor system and editor, and a frame
// with no key held; callbacks counts how often the editor calls the host.
struct RebindFixture : ::testing::Test {
    HeadlessImGui ui;
    System system = MakeEditorSystem();
    InputEditor ed;
    RawInputFrame idle;
    int callbacks = 0;

    // The idle frame has the same window setup as the frames Pressing builds, but no key down, so
    // a capture that sees it collects nothing.
    RebindFixture() { AddWindow(idle, 1, true, true); }

    // Each Draw overwrites these two flags, so they describe only the most recent frame.
    bool rebindPopupOpen = false;
    bool modifierPopupOpen = false;

    // One editor frame; records which popups are open at its end.
    void Draw(const RawInputFrame& frame) {
        // The popups are queried after ed.Draw inside the same frame, so the flags show what that
        // Draw left open.
        ui.Frame([&] {
            // The host callback only counts its calls; tests use the count to check that a change
            // is reported once and at the right frame.
            ed.Draw(system, frame, nullptr, [&] { ++callbacks; });
            rebindPopupOpen = ImGui::IsPopupOpen("Rebind Input");
            modifierPopupOpen = ImGui::IsPopupOpen("Rebind Modifier Button");
        });
    }
    // Builds a new frame where one window holds the key down, then copies that window's state into
    // the frame's keyboardMouse field as well.
    static RawInputFrame Pressing(int key) {
        RawInputFrame frame;
        KeyboardMouseSource& w = AddWindow(frame, 1, true, true);
        SetKey(w, key, true, false);
        frame.keyboardMouse = w.state;
        return frame;
    }
    // ActionOf must find the action; the display text and type are taken from the registry.
    InputEditor::RebindableActionInfo Info(const char* map, const char* action) {
        const ActionDesc& a = ActionOf(system, map, action);
        return {map, action, a.display, a.type};
    }
};

TEST_F(RebindFixture, CapturedKeyIsWrittenIntoTheAddressedNode) {
    // Root 1 of Throttle is a composite whose child 1 holds key 87 in the editor system; that key
    // is checked later to show the sibling is unchanged.
    ed.SetInitialSelection("Drone", "Throttle", 1);
    Draw(idle);
    // The Negative button of the W/S composite (root 1, child 0).
    ed.BeginRebindForNode(system, Info("Drone", "Throttle"), ActionType::Button, 1, {0});
    ASSERT_EQ(ed.rebindSession.kind, RebindKind::Button);
    EXPECT_TRUE(ed.rebindPopupRequested);
    EXPECT_TRUE(ed.IsListeningForInput());

    // A second Rebind while one runs changes nothing.
    ed.BeginRebindForNode(system, Info("Global", "Pause"), ActionType::Button, 0, {});
    EXPECT_EQ(ed.rebindSession.target.childPath, std::vector<int>{0});
    EXPECT_EQ(ed.rebindSession.target.bindingIndex, 1);

    const RawInputFrame q = Pressing(kKeyQ);
    // In this first frame the capture collects Q and uses up the popup request.
    Draw(q);  // update collects; the popup opens in the same frame
    EXPECT_FALSE(ed.rebindPopupRequested);
    // Holding the same key for a second frame adds no second candidate.
    Draw(q);  // the same key again is listed once
    ASSERT_EQ(ed.rebindSession.candidates.size(), 1u);
    EXPECT_TRUE(rebindPopupOpen);

    // A processor is placed on the node before the choice to show that applying replaces the
    // node's input but keeps its processors.
    const ActionDesc& throttle = ActionOf(system, "Drone", "Throttle");
    auto scale = std::make_shared<ScaleProcessor>();
    ActionOf(system, "Drone", "Throttle").bindings[1].children[0].processors.push_back(scale);
    // The choice is made inside a frame, as it is when the popup's button is clicked.
    ui.Frame([&] {
        EXPECT_EQ(ed.ChooseRebindCandidate(system, 0), int(RebindResult::Applied));
    });
    const Binding& written = throttle.bindings[1].children[0];
    EXPECT_EQ(written.type, BindingType::KeyButton);
    EXPECT_EQ(written.glfwKey, kKeyQ);
    EXPECT_EQ(written.action, "Throttle");
    ASSERT_EQ(written.processors.size(), 1u);  // the replaced node's processors stay
    EXPECT_EQ(written.processors[0], scale);
    EXPECT_EQ(throttle.bindings[1].children[1].glfwKey, 87);  // the sibling is untouched
    // The written node is copied into the selected group "default", so the stored group matches
    // the active bindings.
    EXPECT_EQ(FindInputGroup(throttle, "default")->bindings[1].children[0].glfwKey, kKeyQ);
    EXPECT_TRUE(ed.bindingsChanged);
    EXPECT_FALSE(ed.IsListeningForInput());
    // The host hears of the change only at the next Draw, and only once.
    Draw(idle);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(RebindFixture, RootIndexMinusTwoAppendsOrReplacesTheFirstRoot) {
    ed.SetInitialSelection("Drone", "Boost", 0);
    Draw(idle);
    // With root index -2, an action that has no bindings gets an append target (index -1), which
    // leaves Boost with exactly one binding.
    ed.BeginRebindForNode(system, Info("Drone", "Boost"), ActionType::Button, -2, {});
    EXPECT_EQ(ed.rebindSession.target.bindingIndex, -1);
    Draw(Pressing(kKeyQ));
    EXPECT_EQ(ed.ChooseRebindCandidate(system, 0), int(RebindResult::Applied));
    ASSERT_EQ(ActionOf(system, "Drone", "Boost").bindings.size(), 1u);
    EXPECT_EQ(ActionOf(system, "Drone", "Boost").bindings[0].glfwKey, kKeyQ);

    // Pause already has one binding, so -2 targets index 0 and replaces it; Global is map 0.
    ed.BeginRebindForAction(system, Info("Global", "Pause"), -2, {});
    EXPECT_EQ(ed.rebindSession.target.bindingIndex, 0);
    EXPECT_EQ(ed.rebindSession.target.mapIndex, 0u);
    Draw(Pressing(kKeyQ));
    EXPECT_EQ(ed.ChooseRebindCandidate(system, 0), int(RebindResult::Applied));
    ASSERT_EQ(ActionOf(system, "Global", "Pause").bindings.size(), 1u);
    EXPECT_EQ(ActionOf(system, "Global", "Pause").bindings[0].glfwKey, kKeyQ);
}

TEST_F(RebindFixture, NothingStartsForToggleNodesOrUnknownActions) {
    // None of these four starts a session: a Toggle root, a non-rebindable action, an unknown
    // action, and an out-of-range type.
    ed.BeginRebindForNode(system, Info("Drone", "Arm"), ActionType::Toggle, 0, {});
    ed.BeginRebindForNode(system, Info("Drone", "Secret"), ActionType::Button, 0, {});
    ed.BeginRebindForNode(system, {"Drone", "Nope", "", ActionType::Button}, ActionType::Button, 0, {});
    ed.BeginRebindForNode(system, Info("Drone", "Throttle"), ActionType(7), 0, {});
    EXPECT_EQ(ed.rebindSession.kind, RebindKind::None);
    EXPECT_FALSE(ed.rebindPopupRequested);
    Draw(idle);
    EXPECT_FALSE(rebindPopupOpen);

    // A toggle's set button is captured as a button.
    ed.BeginRebindForNode(system, Info("Drone", "Arm"), ActionType::Button, 0, {0});
    EXPECT_EQ(ed.rebindSession.kind, RebindKind::Button);
}

TEST_F(RebindFixture, EscapeEndsTheCaptureAndTheOpenPopupOffersOnlyClose) {
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw(idle);
    // Throttle's root 0 is an axis, so an Axis1D capture is started.
    ed.BeginRebindForNode(system, Info("Drone", "Throttle"), ActionType::Axis1D, 0, {});
    EXPECT_EQ(ed.rebindSession.kind, RebindKind::Axis1D);
    Draw(idle);
    ASSERT_TRUE(rebindPopupOpen);
    // Escape ends the session but keeps the binding: gamepadAxis stays 1, and no callback fires.
    Draw(Pressing(kKeyEscape));
    EXPECT_EQ(ed.rebindSession.kind, RebindKind::None);
    EXPECT_FALSE(ed.rebindPopupRequested);
    EXPECT_TRUE(rebindPopupOpen);  // the editor leaves it open, with "Close"
    EXPECT_EQ(ActionOf(system, "Drone", "Throttle").bindings[0].gamepadAxis, 1);
    EXPECT_EQ(callbacks, 0);

    // Escape before the popup opened drops the request.
    ed.BeginRebindForNode(system, Info("Drone", "Throttle"), ActionType::Axis1D, 0, {});
    // UpdateRebind is called without a Draw, so the popup was still only requested; Escape clears
    // that request.
    ed.UpdateRebind(system, Pressing(kKeyEscape));
    EXPECT_FALSE(ed.rebindPopupRequested);
}

TEST_F(RebindFixture, ApplyToATargetThatWentAwayFailsAndChangesNothing) {
    ed.SetInitialSelection("Drone", "Throttle", 1);
    Draw(idle);
    ed.BeginRebindForNode(system, Info("Drone", "Throttle"), ActionType::Button, 1, {1});
    Draw(Pressing(kKeyQ));
    // Removing root 1 deletes the captured target before the candidate is chosen.
    ActionOf(system, "Drone", "Throttle").bindings.pop_back();
    // Comparing the serialized registry before and after shows that the failed apply changed
    // nothing.
    const std::string before = io::SerializeRegistryToJson(system.registry);
    EXPECT_EQ(ed.ChooseRebindCandidate(system, 0), int(RebindResult::Failed));
    EXPECT_EQ(io::SerializeRegistryToJson(system.registry), before);
    EXPECT_FALSE(ed.bindingsChanged);
    EXPECT_EQ(ed.rebindSession.kind, RebindKind::None);
    // A bad index leaves the capture running.
    ed.BeginRebindForNode(system, Info("Drone", "Throttle"), ActionType::Button, 0, {});
    // A candidate index past the end fails without ending the capture.
    EXPECT_EQ(ed.ChooseRebindCandidate(system, 5), int(RebindResult::Failed));
    EXPECT_EQ(ed.rebindSession.kind, RebindKind::Button);
}

TEST_F(RebindFixture, ModifierCaptureWritesTheProcessorsButton) {
    ActionDesc& throttle = ActionOf(system, "Drone", "Throttle");
    // The modifier's button starts with a processor of its own and one child; the choice below
    // must keep the first and drop the second.
    auto modifier = std::static_pointer_cast<ModifierProcessor>(editor::MakeModifier());
    auto own = std::make_shared<ScaleProcessor>();
    modifier->button.processors.push_back(own);
    modifier->button.children.push_back(Registry::EmptyKeyButton(""));
    throttle.processors.push_back(modifier);
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw(idle);

    // The editor keeps modifierTarget pointing at this button until the choice clears it.
    ed.BeginModifierButtonRebind(modifier->button);
    EXPECT_TRUE(ed.IsListeningForInput());
    Draw(idle);
    EXPECT_TRUE(modifierPopupOpen);
    EXPECT_TRUE(ed.modifierCandidates.empty());
    const RawInputFrame q = Pressing(kKeyQ);
    Draw(q);
    Draw(q);
    ASSERT_EQ(ed.modifierCandidates.size(), 1u);  // listed once
    // A different key held gives a second, separate candidate.
    Draw(Pressing(65));
    ASSERT_EQ(ed.modifierCandidates.size(), 2u);

    // Index 7 is past the two candidates, so the choice is refused.
    EXPECT_FALSE(ed.ChooseModifierCandidate(7));
    ui.Frame([&] { EXPECT_TRUE(ed.ChooseModifierCandidate(0)); });
    EXPECT_EQ(modifier->button.glfwKey, kKeyQ);
    EXPECT_EQ(modifier->button.action, "");
    // The button becomes a plain key: its action name is empty and its children are cleared.
    EXPECT_TRUE(modifier->button.children.empty());
    ASSERT_EQ(modifier->button.processors.size(), 1u);
    EXPECT_EQ(modifier->button.processors[0], own);
    EXPECT_FALSE(ed.IsListeningForInput());
    EXPECT_EQ(ed.modifierTarget, nullptr);
    EXPECT_TRUE(ed.bindingsChanged);
    Draw(idle);
    EXPECT_EQ(callbacks, 1);
    // The group's copy shares the processor, so it sees the new button too.
    EXPECT_EQ(FindInputGroup(throttle, "default")->bindings.size(), 2u);
}

TEST_F(RebindFixture, ModifierPopupWithoutAFrameCollectsNothing) {
    Binding button;
    ed.BeginModifierButtonRebind(button);
    ui.Frame([&] {
        // lastFrame is cleared just before the popup is drawn, so the popup has no input to read;
        // it collects nothing and the capture keeps listening.
        ed.lastFrame = nullptr;
        ed.DrawModifierRebindPopup();
    });
    EXPECT_TRUE(ed.modifierListening);
    EXPECT_TRUE(ed.modifierCandidates.empty());
    // StopModifierCapture is what ends this capture.
    ed.StopModifierCapture();
    EXPECT_FALSE(ed.IsListeningForInput());
}

}  // namespace

namespace {

// The lobby window closes during a capture and opens again: its UI is made anew, without the
// popup. The capture must show its popup again, or nothing would ever end it.
TEST_F(RebindFixture, RunningCapturesGetTheirPopupBackInANewUi) {
    ActionDesc& throttle = ActionOf(system, "Drone", "Throttle");
    auto modifier = std::static_pointer_cast<ModifierProcessor>(editor::MakeModifier());
    throttle.processors.push_back(modifier);
    ed.SetInitialSelection("Drone", "Throttle", 1);
    Draw(idle);
    // Each case starts one kind of capture and names the popup that must come back.
    struct Case {
        const char* name;
        std::function<void()> begin;
        const char* popup;
    };
    const std::vector<Case> cases = {
        {"node capture",
         [&] { ed.BeginRebindForNode(system, Info("Drone", "Throttle"), ActionType::Button, 1, {0}); },
         "Rebind Input"},
        {"modifier button capture", [&] { ed.BeginModifierButtonRebind(modifier->button); }, "Rebind Modifier Button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.begin();
        Draw(idle);
        ASSERT_TRUE(rebindPopupOpen || modifierPopupOpen);
        // The first Draw already used up whichever popup request was made.
        ASSERT_FALSE(ed.rebindPopupRequested || ed.modifierRebindPopupRequested);
        {
            HeadlessImGui reopened;  // the new UI of the reopened window
            bool open = false;
            // A new context starts without the popup; after two frames the editor must have opened
            // it again, with an empty host callback.
            reopened.Frames(2, [&] {
                ed.Draw(system, idle, nullptr, {});
                open = ImGui::IsPopupOpen(c.popup);
            });
            EXPECT_TRUE(ed.IsListeningForInput());
            EXPECT_TRUE(open);
        }
        // With the scope of reopened ended, the fixture's context is made current again before ui
        // draws.
        ImGui::SetCurrentContext(ui.context);
        // Both captures are cancelled whichever ran, so the next case starts with no capture
        // running.
        ed.rebindSession.Cancel();
        ed.StopModifierCapture();
        Draw(idle);
        EXPECT_FALSE(ed.IsListeningForInput());
    }
}

}  // namespace
