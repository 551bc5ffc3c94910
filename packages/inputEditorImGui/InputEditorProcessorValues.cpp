/*
 * Draws the bindings editor's value-flow views: for the selected node or the whole action, it
 * shows the raw input and the value after each processor, then the outputs. The debug evaluators
 * in ic::debug run on the editor's last raw frame. StepProcessor then re-applies each processor to
 * a local copy so every intermediate value can be printed. A modifier's button state is evaluated
 * only for its own step. The slot's or action's source availability decides whether the processor
 * lines are drawn or the evaluator's output is shown with a note that they were skipped. The
 * Format-based text functions build the strings the Draw wrappers print.
 */
#include "packages/inputEditorImGui/InputEditorProcessorValues.h"

#include "engine/input/Evaluate.h"
#include "engine/input/Modifier.h"
#include "engine/input/SourceAvailability.h"
#include "packages/inputEditorImGui/InputEditor.h"
#include "packages/inputEditorImGui/InputEditorProcessorUi.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <vector>

// Index
// [SECTION] Formats and predicates
// [SECTION] Processor steps
// [SECTION] Node view
// [SECTION] Action view

namespace Glimmerstack::packages::inputEditorImGui {

using ic::ActionType;
using ic::Binding;
using ic::BindingType;
using ic::ButtonState;
using ic::ToggleState;
namespace dbg = ic::debug;

// [SECTION] Formats and predicates

std::string FormatShortDuration(double seconds) {
    // Examples: -1 gives "0ms", 0.25 gives "250ms", 12.34 gives "12.3s", 90 gives "1.5min". NaN
    // fails the `< 0.0` test, so it reaches the isnan branch and gives "-", as infinity does.
    char buffer[32];
    if (seconds < 0.0)
        std::snprintf(buffer, sizeof buffer, "%.0fms", 0.0);
    else if (std::isinf(seconds) || std::isnan(seconds))
        std::snprintf(buffer, sizeof buffer, "-");
    else if (seconds < 1.0)
        std::snprintf(buffer, sizeof buffer, "%.0fms", seconds * 1000.0);
    else if (seconds < 60.0)
        std::snprintf(buffer, sizeof buffer, "%.1fs", seconds);
    else
        std::snprintf(buffer, sizeof buffer, "%.1fmin", seconds / 60.0);
    return buffer;
}

namespace {

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// Two passes: the first snprintf measures, the string is sized, and the second writes. size()+1
// lets the terminator land on the string's own null slot. A negative length from a format error
// gives an empty string.
template <class... Args>
std::string Format(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(std::size_t(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

void Line(const std::string& text) { ImGui::TextUnformatted(text.c_str()); }

}  // namespace

// Example: "Jump: down=true pressed=false(3|250ms) released=false(2|1.2s)". The counts are cast to
// unsigned to match %u.
std::string ButtonText(const char* label, const ButtonState& s) {
    return Format("%s: down=%s pressed=%s(%u|%s) released=%s(%u|%s)", label, TrueFalse(s.down), TrueFalse(s.pressed),
                  unsigned(s.pressCount), FormatShortDuration(s.timeSincePress).c_str(), TrueFalse(s.released),
                  unsigned(s.releaseCount), FormatShortDuration(s.timeSinceRelease).c_str());
}

std::string ToggleText(const char* label, const ToggleState& s) {
    return Format("%s: state=%s onSet=%s onReset=%s", label, TrueFalse(s.on), TrueFalse(s.turnedOn),
                  TrueFalse(s.turnedOff));
}

// Both vector texts print three decimals per component, as the scalar lines do.
std::string Vec2Text(const char* label, const glm::vec2& v) {
    return Format("%s: (%.3f, %.3f)", label, double(v.x), double(v.y));
}

std::string Vec3Text(const char* label, const glm::vec3& v) {
    return Format("%s: (%.3f, %.3f, %.3f)", label, double(v.x), double(v.y), double(v.z));
}

void DrawButtonText(const char* label, const ButtonState& state) { Line(ButtonText(label, state)); }
void DrawToggleText(const char* label, const ToggleState& state) { Line(ToggleText(label, state)); }
void DrawVec2Text(const char* label, const glm::vec2& value) { Line(Vec2Text(label, value)); }
void DrawVec3Text(const char* label, const glm::vec3& value) { Line(Vec3Text(label, value)); }

// Callers pass the negative and positive halves as 0 or 1 from their buttons' down state.
void DrawAxis1DCompositeText(const char* label, float negative, float positive, float result) {
    ImGui::Text("%s: neg=%.3f pos=%.3f -> %.3f", label, double(negative), double(positive), double(result));
}

void DrawAxis3DCompositeInputText(const char* label, float x, float y, float z) {
    ImGui::Text("%s: x=%.3f y=%.3f z=%.3f", label, double(x), double(y), double(z));
}

// The child-count minimums let the node view index children[0], [1] and [2] without further
// checks.
bool IsCompositeAxis1DNode(const Binding& b) { return b.type == BindingType::CompositeKeyAxis1D && b.children.size() >= 2; }
bool IsCompositeAxis2DNode(const Binding& b) { return b.type == BindingType::CompositeAxis2D && b.children.size() >= 2; }
bool IsCompositeAxis3DNode(const Binding& b) { return b.type == BindingType::CompositeAxis3D && b.children.size() >= 3; }

// Plain device buttons only; composites and ButtonFromAxis1D are not leaves here.
bool IsButtonLikeLeaf(const Binding& b) {
    return b.type == BindingType::KeyButton || b.type == BindingType::MouseButton ||
           b.type == BindingType::GamepadButton || b.type == BindingType::JoystickButton;
}

// An axis-to-button node counts only when enabled and given a child to read.
bool IsRealAxisToButtonNode(const Binding& b) {
    return b.type == BindingType::ButtonFromAxis1D && b.axisToButtonEnabled && !b.children.empty();
}

bool BindingSourceAvailableForEditor(const ic::RawInputFrame& frame, const Binding& binding) {
    return ic::IsBindingSourceAvailable(frame, binding, nullptr);
}

bool ActionSourceAvailableForEditor(const ic::RawInputFrame& frame, const ic::ActionDesc& action) {
    return ic::IsActionSourceAvailable(frame, action, nullptr);
}

// [SECTION] Processor steps

std::string ProcessorFlowLabel(const char* prefix, std::size_t index, const std::shared_ptr<ic::Processor>& p,
                               ActionType type, ic::Channels visible) {
    // Steps are numbered from one: "Node Processor 2: Scale(1.500000) [X]". A null entry reads
    // "<null>" and a class with no table row reads "Custom Processor".
    std::string label = std::string(prefix) + " " + std::to_string(index + 1) + ": ";
    if (!p) return label + "<null>";
    const ProcessorUiEntry* entry = FindEntry(p);
    return label + (entry ? entry->describe(*p, visible, type) : std::string("Custom Processor"));
}

namespace {

template <class T>
void StepProcessorT(const ic::RawInputFrame& frame, const std::shared_ptr<ic::Processor>& p, T& value) {
    // A disabled modifier returns before applying, so the value passes through it unchanged.
    if (!p) return;
    if (auto* modifier = dynamic_cast<ic::ModifierProcessor*>(p.get())) {
        if (!modifier->enabled) return;
        // The modifier's button state is only ever set for the length of its own step.
        modifier->buttonState = dbg::EvaluateBindingButton(frame, modifier->button).processed;
        ic::ApplyProcessor(*modifier, value);
        ic::ClearButtonState(modifier->buttonState);
        return;
    }
    ic::ApplyProcessor(*p, value);
}

void PrintValue(const char* label, const ButtonState& v) { DrawButtonText(label, v); }
void PrintValue(const char* label, const ToggleState& v) { DrawToggleText(label, v); }
void PrintValue(const char* label, float v) { ImGui::Text("%s: %.3f", label, double(v)); }
void PrintValue(const char* label, const glm::vec2& v) { DrawVec2Text(label, v); }
void PrintValue(const char* label, const glm::vec3& v) { DrawVec3Text(label, v); }

template <class T>
void DrawProcessorFlow(const char* prefix, const char* emptyText, const ic::RawInputFrame& frame,
                       const std::vector<std::shared_ptr<ic::Processor>>& list, T& value, ActionType type,
                       ic::Channels visible) {
    // Each step changes `value` in place, so every line shows the running result after that
    // processor, not that processor alone.
    if (list.empty()) {
        ImGui::TextDisabled("%s", emptyText);
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        StepProcessor(frame, list[i], value);
        PrintValue(ProcessorFlowLabel(prefix, i, list[i], type, visible).c_str(), value);
    }
}

}  // namespace

// The five overloads cover every value kind the action types produce and share the one template.
void StepProcessor(const ic::RawInputFrame& f, const std::shared_ptr<ic::Processor>& p, ButtonState& v) { StepProcessorT(f, p, v); }
void StepProcessor(const ic::RawInputFrame& f, const std::shared_ptr<ic::Processor>& p, ToggleState& v) { StepProcessorT(f, p, v); }
void StepProcessor(const ic::RawInputFrame& f, const std::shared_ptr<ic::Processor>& p, float& v) { StepProcessorT(f, p, v); }
void StepProcessor(const ic::RawInputFrame& f, const std::shared_ptr<ic::Processor>& p, glm::vec2& v) { StepProcessorT(f, p, v); }
void StepProcessor(const ic::RawInputFrame& f, const std::shared_ptr<ic::Processor>& p, glm::vec3& v) { StepProcessorT(f, p, v); }

// [SECTION] Node view

namespace {

// The node's own processors on a copy of the input, or the evaluator's output when the slot's
// source is unavailable (evaluation then skips the processors too).
struct NodeSteps {
    // A short-lived view built per call; it holds references to the frame and node, so it must not
    // outlive them.
    const ic::RawInputFrame& frame;
    const Binding& node;
    ActionType nodeType;
    ic::Channels visible;
    bool available;

    // `input` is taken by value so the processors run on a copy and never touch the evaluator's
    // result. When unavailable, the evaluator's own output is shown instead, since evaluation
    // skipped the processors too.
    template <class T>
    void Output(const char* label, T input, const T& unavailableOutput) const {
        if (available) {
            DrawProcessorFlow("Node Processor", "No node processors.", frame, node.processors, input, nodeType, visible);
            PrintValue(label, input);
        } else {
            ImGui::TextDisabled("Node processors skipped: slot source is unavailable.");
            PrintValue(label, unavailableOutput);
        }
    }

    // Shows the device's raw state, then either the step-by-step processors on it or the
    // evaluator's output.
    void ButtonNode(const char* inputLabel) const {
        const dbg::BindingButtonResult r = dbg::EvaluateBindingButton(frame, node);
        DrawButtonText(inputLabel, r.raw);
        Output("Node Output", r.raw, r.processed);
    }

    // Returns the evaluator's result so axis actions can add the condition line.
    dbg::BindingButtonResult AxisButtonNode() const {
        // The raw axis value is shown before the button it yields after the node's axis-to-button
        // options.
        const dbg::BindingButtonResult r = dbg::EvaluateButtonFromAxis(frame, node);
        ImGui::Text("Raw Node Input (Axis): %.3f", double(r.axisValue));
        DrawButtonText("After Node Options", r.raw);
        Output("Node Output", r.raw, r.processed);
        return r;
    }
};

}  // namespace

// Nothing is drawn without a node or a raw frame, since every line needs the frame.
void InputEditor::DrawSelectedNodeValueSteps(ic::ActionDesc& action, Binding* root, Binding* node, ActionType nodeType) {
    if (node == nullptr || lastFrame == nullptr) {
        ImGui::TextDisabled("No selected node.");
        return;
    }
    const ic::RawInputFrame& frame = *lastFrame;
    // The slot's availability decides, not the node's: evaluation skips a whole unavailable slot.
    const bool available = BindingSourceAvailableForEditor(frame, root != nullptr ? *root : *node);
    const ic::Channels visible = VisibleChannelsForSelectedPath(action.type, selectedChildPath, node);
    const NodeSteps steps{frame, *node, nodeType, visible, available};

    // Button and Toggle actions are handled first and return; every axis type falls through to the
    // node-kind chain below.
    switch (action.type) {
        case ActionType::Button:
            if (node->type == BindingType::ButtonFromAxis1D)
                steps.AxisButtonNode();
            else
                steps.ButtonNode("Raw Node Input");
            return;
        case ActionType::Toggle: {
            // A Toggle child is a set or reset button, so it is shown as a button node. Only a
            // selected root (empty path) has a toggle record.
            if (!selectedChildPath.empty()) {
                steps.ButtonNode("Raw Node Input");
                return;
            }
            const dbg::ActionToggleResult t = dbg::EvaluateActionToggle(frame, action);
            // selectedRootIndex is checked against the evaluator's per-root records before it
            // indexes them.
            if (selectedRootIndex < 0 || selectedRootIndex >= int(t.bindings.size())) {
                ImGui::TextDisabled("No toggle root selected.");
                return;
            }
            const dbg::ToggleBindingResult& record = t.bindings[std::size_t(selectedRootIndex)];
            DrawButtonText("Raw Set Input", record.setState);
            DrawButtonText("Raw Reset Input", record.resetState);
            DrawToggleText("After Node Options", record.merged);
            steps.Output("Node Output", record.merged, record.processed);
            return;
        }
        default: break;
    }

    // ButtonFromAxis1D is tested first because NodeTypeFromBinding calls it Button, and it also
    // shows the condition text with the evaluated value.
    if (node->type == BindingType::ButtonFromAxis1D) {
        const dbg::BindingButtonResult r = steps.AxisButtonNode();
        ImGui::TextDisabled("%s", AxisButtonConditionText(*node, r.axisValue, r.raw.down).c_str());
    } else if (IsButtonLikeLeaf(*node)) {
        steps.ButtonNode("Raw Node Input");
    } else if (IsCompositeAxis1DNode(*node)) {
        const dbg::BindingButtonResult negative = dbg::EvaluateBindingButton(frame, node->children[0]);
        const dbg::BindingButtonResult positive = dbg::EvaluateBindingButton(frame, node->children[1]);
        const dbg::Binding1DResult r = dbg::EvaluateBinding1D(frame, *node);
        DrawAxis1DCompositeText("Raw Node Input", negative.processed.down ? 1.0f : 0.0f,
                                positive.processed.down ? 1.0f : 0.0f, r.raw);
        steps.Output("Node Output", r.raw, r.processed);
    } else if (IsCompositeAxis2DNode(*node)) {
        const float x = dbg::EvaluateBinding1D(frame, node->children[0]).processed;
        const float y = dbg::EvaluateBinding1D(frame, node->children[1]).processed;
        const dbg::Binding2DResult r = dbg::EvaluateBinding2D(frame, *node);
        ImGui::Text("Raw Node Input: x=%.3f y=%.3f", double(x), double(y));
        steps.Output("Node Output", r.raw, r.processed);
    } else if (IsCompositeAxis3DNode(*node)) {
        const float x = dbg::EvaluateBinding1D(frame, node->children[0]).processed;
        const float y = dbg::EvaluateBinding1D(frame, node->children[1]).processed;
        const float z = dbg::EvaluateBinding1D(frame, node->children[2]).processed;
        const dbg::Binding3DResult r = dbg::EvaluateBinding3D(frame, *node);
        DrawAxis3DCompositeInputText("Raw Node Input", x, y, z);
        steps.Output("Node Output", r.raw, r.processed);
    } else if (nodeType == ActionType::Axis2D) {
        const dbg::Binding2DResult r = dbg::EvaluateBinding2D(frame, *node);
        DrawVec2Text("Raw Node Input", r.raw);
        steps.Output("Node Output", r.raw, r.processed);
    } else if (nodeType == ActionType::Axis3D) {
        const dbg::Binding3DResult r = dbg::EvaluateBinding3D(frame, *node);
        DrawVec3Text("Raw Node Input", r.raw);
        steps.Output("Node Output", r.raw, r.processed);
    } else if (nodeType == ActionType::Axis1D) {
        const dbg::Binding1DResult r = dbg::EvaluateBinding1D(frame, *node);
        PrintValue("Raw Node Input", r.raw);
        steps.Output("Node Output", r.raw, r.processed);
    } else {
        ImGui::TextDisabled("Unsupported node type.");
    }
}

// [SECTION] Action view

namespace {

// The action processors run on a copy of the merged value, and the game processors continue from
// their output, so "Game Output" is the result of both lists in turn.
template <class T>
void DrawActionFlow(const ic::RawInputFrame& frame, const ic::ActionDesc& action, const T& merged, const T& afterGame,
                    bool available, ic::Channels channels) {
    PrintValue("After Slot Merge", merged);
    // Without any available slot source both processor lists are skipped, and the evaluator's
    // afterGame value is shown unchanged.
    if (!available) {
        ImGui::TextDisabled("Action and game processors skipped: no available slot source.");
        PrintValue("Game Output", afterGame);
        return;
    }
    T value = merged;
    DrawProcessorFlow("Action Processor", "No action processors.", frame, action.processors, value, action.type,
                      channels);
    PrintValue("Action Output", value);
    DrawProcessorFlow("Game Processor", "No game processors.", frame, action.gameProcessors, value, action.type,
                      channels);
    PrintValue("Game Output", value);
}

}  // namespace

void InputEditor::DrawActionValueSteps(ic::ActionDesc& action) {
    // Returns without drawing when there is no frame or the type is past Axis3D, so the switch
    // below needs no default.
    if (lastFrame == nullptr || std::uint32_t(action.type) > std::uint32_t(ActionType::Axis3D)) return;
    const ic::RawInputFrame& frame = *lastFrame;
    const bool available = ActionSourceAvailableForEditor(frame, action);
    // The action view uses the full channel set of the action type, not a selected path's
    // channels.
    const ic::Channels channels = ChannelsForActionType(action.type);
    switch (action.type) {
        case ActionType::Button: {
            const dbg::ActionButtonResult r = dbg::EvaluateActionButton(frame, action);
            DrawActionFlow(frame, action, r.merged, r.afterGame, available, channels);
            break;
        }
        case ActionType::Toggle: {
            const dbg::ActionToggleResult r = dbg::EvaluateActionToggle(frame, action);
            DrawActionFlow(frame, action, r.merged, r.afterGame, available, channels);
            break;
        }
        case ActionType::Axis1D: {
            const dbg::Action1DResult r = dbg::EvaluateAction1D(frame, action);
            DrawActionFlow(frame, action, r.total, r.afterGame, available, channels);
            break;
        }
        case ActionType::Axis2D: {
            const dbg::Action2DResult r = dbg::EvaluateAction2D(frame, action);
            DrawActionFlow(frame, action, r.total, r.afterGame, available, channels);
            break;
        }
        case ActionType::Axis3D: {
            const dbg::Action3DResult r = dbg::EvaluateAction3D(frame, action);
            DrawActionFlow(frame, action, r.total, r.afterGame, available, channels);
            break;
        }
    }
}

}  // namespace Glimmerstack::packages::inputEditorImGui
