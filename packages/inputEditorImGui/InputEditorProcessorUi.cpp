/*
 * Builds the editor's table of processor kinds and the channel rules and one-line texts that the
 * processor cards, the Add menu and the value-flow views read. BuildTable makes the rows once.
 * ChannelRow gives seven of them one shape: a type test by dynamic_cast, a factory, a text with a
 * bracketed channel part, widgets, and the standard channel fitting. The ReorderAxes and Modifier
 * rows are written out by hand. FindEntry then picks a row for a processor by walking the table in
 * order. Visible channels come from VisibleChannelsForSelectedPath, and ChannelText and
 * FitStandard reduce a processor's channel bits to them. On an Axis1D value only X is ever stored.
 */
#include "packages/inputEditorImGui/InputEditorProcessorUi.h"

#include "engine/input/AxisCalibration.h"
#include "engine/input/BindingText.h"
#include "engine/input/BindingUtils.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/Map.h"
#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/Registry.h"
#include "engine/input/ReorderAxes.h"
#include "engine/input/Scale.h"
#include "engine/input/SphericalClamp.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

// Index
// [SECTION] Texts
// [SECTION] Channels of a place
// [SECTION] Parameter widgets
// [SECTION] The table

namespace Glimmerstack::packages::inputEditorImGui {

using ic::ActionType;
using ic::BindingType;
using ic::Channels;

// [SECTION] Texts

const char* ActionTypeLabel(ActionType type) {
    // The labels follow ActionType's order; any value past the fifth, for example one read from a
    // bad file, gives "?" rather than reading past the array.
    static const char* const kLabels[] = {"Button", "Toggle", "Axis1D", "Axis2D", "Axis3D"};
    const auto index = static_cast<std::uint32_t>(type);
    return index < 5 ? kLabels[index] : "?";
}

// AxisChannel is compared against the plain indices 0, 1 and 2, so any other stored value prints
// as "?".
const char* AxisChannelNameLocal(ic::AxisChannel channel) {
    switch (channel) {
        case 0: return "X";
        case 1: return "Y";
        case 2: return "Z";
        default: return "?";
    }
}

// Bits are read in X, Y, Z order whatever order they were set in, so X|Z gives "XZ"; bits outside
// the three are ignored.
std::string ChannelsToStringLocal(Channels channels) {
    std::string text;
    if (channels & ic::kChannelX) text += 'X';
    if (channels & ic::kChannelY) text += 'Y';
    if (channels & ic::kChannelZ) text += 'Z';
    return text.empty() ? "None" : text;
}

// The extra mask with kChannelsAll drops any bit outside X, Y and Z that either argument carries.
Channels MaskChannels(Channels a, Channels b) { return Channels(a & b & ic::kChannelsAll); }

std::string BindingToStringOrEmptyLocal(const ic::Binding& binding) {
    return ic::IsBindingEmpty(binding) ? "<empty>" : ic::BindingToString(binding);
}

namespace {

// 64 bytes hold the longest "%.3f" text of a finite float (about 39 integer digits, a sign and
// ".000"); infinity and NaN print as short words.
std::string Fixed3(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", double(value));
    return buffer;
}

// Parameters are written as printf's "%f" writes them (std::to_string of a float).
std::string F(float value) { return std::to_string(value); }

// True only for exactly one of the three bits: 0 and any pair or triple give false.
bool IsSingleChannel(Channels v) { return v == ic::kChannelX || v == ic::kChannelY || v == ic::kChannelZ; }

// The bracketed channel part of a processor text. A one-axis value is processed on X, so on an
// Axis1D action only the X bit counts and, with one visible channel, is shown under its name.
std::string ChannelText(Channels processor, Channels visible, ActionType type, bool nameSingleChannel = true) {
    // Example: an Axis1D node with visible Y and processor channels X. Effective is X, held is X,
    // and the text reads "Y", the channel the value stands for. With processor channels Y only,
    // held is 0 and the text is "None".
    const bool axis1D = type == ActionType::Axis1D;
    const Channels effective = axis1D && visible != 0 ? ic::kChannelX : visible;
    const Channels held = MaskChannels(processor, effective);
    // nameSingleChannel is false for rows such as Spherical Clamp, which always list their letters
    // instead.
    if (nameSingleChannel && axis1D && IsSingleChannel(visible))
        return held != 0 ? SingleVisibleChannelLabel(visible) : "None";
    // Masking by `visible` again keeps a visible set of 0 at "None" and trims XYZ on an Axis2D
    // place to "XY".
    return ChannelsToStringLocal(MaskChannels(held, visible));
}

// Gives " [XY]" for "XY", so callers append it straight after the processor's own text.
std::string Bracket(const std::string& channels) { return " [" + channels + "]"; }

}  // namespace

// Each number is printed with three decimals, and the value is always in parentheses so it stands
// out from the bounds.
std::string AxisButtonConditionText(const ic::Binding& node, float value, bool result) {
    const std::string v = "(" + Fixed3(value) + ")";
    const std::string r = result ? "true" : "false";
    const std::string min = Fixed3(node.axisToButtonMin);
    const std::string max = Fixed3(node.axisToButtonMax);
    if (node.axisToButtonUseMin && node.axisToButtonUseMax) {
        // With max below min the test wraps around, so min 0.8 and max 0.2 read "[(v) <= 0.200 ||
        // (v) >= 0.800]".
        if (node.axisToButtonMax >= node.axisToButtonMin) return "[" + min + " <= " + v + " <= " + max + "] -> " + r;
        return "[" + v + " <= " + max + " || " + v + " >= " + min + "] -> " + r;
    }
    if (node.axisToButtonUseMin) return "[" + v + " >= " + min + "] -> " + r;
    if (node.axisToButtonUseMax) return "[" + v + " <= " + max + "] -> " + r;
    // With neither bound in use the text always ends in false, without reading `result`.
    return "[-inf <= " + v + " <= +inf] -> false";
}

// [SECTION] Channels of a place

Channels ChannelsForActionType(ActionType type) {
    // Button and Toggle carry no axis channels and give 0.
    switch (type) {
        case ActionType::Axis1D: return ic::kChannelX;
        case ActionType::Axis2D: return ic::kChannelX | ic::kChannelY;
        case ActionType::Axis3D: return ic::kChannelsAll;
        default: return 0;
    }
}

// Any type not listed here, button leaves and ButtonFromAxis1D among them, is treated as
// button-valued.
ActionType NodeTypeFromBinding(const ic::Binding& binding) {
    switch (binding.type) {
        case BindingType::MouseScrollY:
        case BindingType::MouseDeltaX:
        case BindingType::MouseDeltaY:
        case BindingType::GamepadAxis1D:
        case BindingType::JoystickAxis1D:
        case BindingType::CompositeKeyAxis1D: return ActionType::Axis1D;
        case BindingType::MouseDelta2D:
        case BindingType::GamepadAxis2D:
        case BindingType::JoystickAxis2D:
        case BindingType::CompositeAxis2D: return ActionType::Axis2D;
        case BindingType::JoystickAxis3D:
        case BindingType::CompositeAxis3D: return ActionType::Axis3D;
        default: return ActionType::Button;
    }
}

// A Toggle action has no channels at its root (empty path) or at a button node; only an axis node
// below a root shows that node's own channels.
Channels VisibleChannelsForSelectedPath(ActionType actionType, const std::vector<int>& path, const ic::Binding* node) {
    if (actionType == ActionType::Toggle) {
        if (path.empty() || node == nullptr) return 0;
        const ActionType nodeType = NodeTypeFromBinding(*node);
        return nodeType == ActionType::Button ? Channels(0) : ChannelsForActionType(nodeType);
    }
    // A non-button node shows its own channel count whatever the action type, so a 2D stick under
    // an Axis3D action shows XY.
    if (node != nullptr) {
        const ActionType nodeType = NodeTypeFromBinding(*node);
        if (nodeType != ActionType::Button) return ChannelsForActionType(nodeType);
    }
    // Otherwise the first path index picks the channel: under an Axis3D action, a key below child
    // 2 shows Z. Any index past 1 (Axis2D) or past 2 (Axis3D) falls to the last channel.
    switch (actionType) {
        case ActionType::Axis2D:
            if (path.empty()) return ic::kChannelX | ic::kChannelY;
            return path.front() == 0 ? ic::kChannelX : ic::kChannelY;
        case ActionType::Axis3D:
            if (path.empty()) return ic::kChannelsAll;
            if (path.front() == 0) return ic::kChannelX;
            return path.front() == 1 ? ic::kChannelY : ic::kChannelZ;
        case ActionType::Axis1D: return ic::kChannelX;
        default: return 0;
    }
}

// Returns the first set bit in X, Y, Z order, so a mask of XY gives "X"; with no bit set it gives
// "?".
const char* SingleVisibleChannelLabel(Channels channels) {
    if (channels & ic::kChannelX) return "X";
    if (channels & ic::kChannelY) return "Y";
    if (channels & ic::kChannelZ) return "Z";
    return "?";
}

// This is the same rule ChannelText uses for its effective set, so the stored bits and the shown
// text agree.
Channels StorageChannelsForVisible(Channels visible, ActionType type) {
    return type == ActionType::Axis1D && visible != 0 ? ic::kChannelX : visible;
}

// [SECTION] Parameter widgets

void DrawAxisChannelComboLocal(const char* label, ic::AxisChannel& channel, bool allowZ) {
    // Without allowZ only two items are shown, so a stored Z reads as X. The value is written back
    // only when the user actually picks an item.
    static const char* const kItems[] = {"X", "Y", "Z"};
    const int count = allowZ ? 3 : 2;
    int shown = channel < count ? int(channel) : 0;
    if (ImGui::Combo(label, &shown, kItems, count)) channel = ic::AxisChannel(shown);
}

// The drag edits a copy, so a non-finite result never reaches `value`. It moves by 0.01 per pixel
// and shows three decimals.
bool DragFiniteFloat(const char* label, float& value, float min, float max) {
    float edited = value;
    if (!ImGui::DragFloat(label, &edited, 0.01f, min, max, "%.3f", 0) || !std::isfinite(edited)) return false;
    value = edited;
    return true;
}

namespace {

// A bound of 0..0 means none, as ImGui's own DragFloat reads it.
void DragParameter(const char* label, float& value, float min = 0.0f, float max = 0.0f) {
    // Whether the value changed is dropped; the card reads parameters back from the processor each
    // frame.
    DragFiniteFloat(label, value, min, max);
}

// A finite upper bound is used with min 0 because 0..0 would mean no bound at all and let the
// value go negative.
constexpr float kUnboundedMax = 999999.0f;

// The standard rule: on a one-axis value only X is kept; elsewhere the visible channels.
void FitStandard(Channels& channels, Channels visible, ActionType type) {
    // Example: Axis1D with visible X and channels XYZ gives X; Axis2D with visible Y and channels
    // XY gives Y. On Axis1D, visible only decides whether X is kept at all.
    if (type == ActionType::Axis1D && visible != 0)
        channels = Channels(channels & ic::kChannelX);
    else
        channels = MaskChannels(channels, visible);
}

// The two tests are passed as `supports` to limit which action types offer a row in the Add menu.
bool IsAxisType(ActionType t) { return t == ActionType::Axis1D || t == ActionType::Axis2D || t == ActionType::Axis3D; }
bool IsVectorType(ActionType t) { return t == ActionType::Axis2D || t == ActionType::Axis3D; }

// A row for a processor class P that has `channels`; `text` gives the part before the brackets.
template <class P>
ProcessorUiEntry ChannelRow(const char* label, std::function<std::string(const P&)> text,
                            std::function<void(P&)> draw, bool (*supports)(ActionType), bool nameSingleChannel = true) {
    // describe, drawEditor and fitChannels static_cast to P, so they must only be given a
    // processor this row's `matches` accepted.
    ProcessorUiEntry row;
    row.label = label;
    // dynamic_cast also accepts classes derived from P, so the first matching row in table order
    // wins.
    row.matches = [](const ic::Processor& p) { return dynamic_cast<const P*>(&p) != nullptr; };
    row.create = [] { return std::make_shared<P>(); };
    row.describe = [text, nameSingleChannel](const ic::Processor& p, Channels visible, ActionType type) {
        const auto& typed = static_cast<const P&>(p);
        return text(typed) + Bracket(ChannelText(typed.channels, visible, type, nameSingleChannel));
    };
    row.drawEditor = [draw](ic::Processor& p, Channels, ActionType) { draw(static_cast<P&>(p)); };
    row.fitChannels = [](ic::Processor& p, Channels visible, ActionType type) {
        FitStandard(static_cast<P&>(p).channels, visible, type);
    };
    row.supports = supports;
    return row;
}

void DisabledNote(const char* text) { ImGui::TextDisabled("%s", text); }

// Row order here is the Add-menu order and the order in which FindEntry tests rows.
std::vector<ProcessorUiEntry> BuildTable() {
    std::vector<ProcessorUiEntry> rows;
    rows.reserve(9);
    rows.push_back(ChannelRow<ic::ScaleProcessor>(
        "Scale", [](const ic::ScaleProcessor& p) { return "Scale(" + F(p.scale) + ")"; },
        [](ic::ScaleProcessor& p) { DragParameter("Scale", p.scale); }, IsAxisType));
    rows.push_back(ChannelRow<ic::OffsetProcessor>(
        "Offset", [](const ic::OffsetProcessor& p) { return "Offset(" + F(p.offset) + ")"; },
        [](ic::OffsetProcessor& p) { DragParameter("Offset", p.offset); }, IsAxisType));
    rows.push_back(ChannelRow<ic::MapProcessor>(
        "Map",
        [](const ic::MapProcessor& p) {
            return "Map(" + F(p.inMin) + ".." + F(p.inMax) + " -> " + F(p.outMin) + ".." + F(p.outMax) + ")";
        },
        [](ic::MapProcessor& p) {
            DragParameter("In Min", p.inMin);
            DragParameter("In Max", p.inMax);
            DragParameter("Out Min", p.outMin);
            DragParameter("Out Max", p.outMax);
        },
        IsAxisType));
    rows.push_back(ChannelRow<ic::ClampProcessor>(
        "Clamp", [](const ic::ClampProcessor& p) { return "Clamp(" + F(p.minValue) + ".." + F(p.maxValue) + ")"; },
        [](ic::ClampProcessor& p) {
            DragParameter("Min", p.minValue);
            DragParameter("Max", p.maxValue);
            DisabledNote("Limits selected channels to [Min..Max].");
        },
        IsAxisType));
    // nameSingleChannel is false so a vector clamp always names its letters, even where one
    // channel is visible.
    rows.push_back(ChannelRow<ic::SphericalClampProcessor>(
        "Spherical Clamp",
        [](const ic::SphericalClampProcessor& p) { return "SphericalClamp(length<=" + F(p.maxLength) + ")"; },
        [](ic::SphericalClampProcessor& p) {
            DragParameter("Max Length", p.maxLength, 0.0f, kUnboundedMax);
            DisabledNote("Limits vector length across the selected channel set.");
        },
        IsVectorType, /*nameSingleChannel=*/false));
    rows.push_back(ChannelRow<ic::AxisCalibrationProcessor>(
        "Axis Calibration",
        [](const ic::AxisCalibrationProcessor& p) {
            return "AxisCalibration(center=" + F(p.center) + ", dz=" + F(p.deadzone) + ", min=" + F(p.negativeMax) +
                   ", max=" + F(p.positiveMax) + ")";
        },
        [](ic::AxisCalibrationProcessor& p) {
            DragParameter("Center", p.center);
            DragParameter("Deadzone", p.deadzone, 0.0f, kUnboundedMax);
            DragParameter("Negative Max", p.negativeMax);
            DragParameter("Positive Max", p.positiveMax);
            DisabledNote(
                "Maps [negative max..center-deadzone] to [-1..0] and [center+deadzone..positive max] to [0..1].");
        },
        IsAxisType));
    // Counts on every axis type following Toggle in ActionType's order, so Button and Toggle are
    // the only types refused.
    rows.push_back(ChannelRow<ic::DeadzoneProcessor>(
        "Deadzone", [](const ic::DeadzoneProcessor& p) { return "Deadzone(" + F(p.deadzone) + ")"; },
        [](ic::DeadzoneProcessor& p) { DragParameter("Deadzone", p.deadzone, 0.0f, kUnboundedMax); },
        [](ActionType t) { return std::int32_t(t) > std::int32_t(ActionType::Toggle); }));

    // ReorderAxes has no channel bits, so its fitChannels is left empty; callers check it before
    // calling.
    ProcessorUiEntry reorder;
    reorder.label = "ReorderAxes";
    reorder.matches = [](const ic::Processor& p) { return dynamic_cast<const ic::ReorderAxesProcessor*>(&p) != nullptr; };
    reorder.create = [] { return std::make_shared<ic::ReorderAxesProcessor>(); };
    reorder.describe = [](const ic::Processor& p, Channels, ActionType) {
        const auto& r = static_cast<const ic::ReorderAxesProcessor&>(p);
        return std::string("ReorderAxes(") + AxisChannelNameLocal(r.outX) + ", " + AxisChannelNameLocal(r.outY) +
               ", " + AxisChannelNameLocal(r.outZ) + ")";
    };
    // On Axis2D the combos offer only X and Y and no Out Z is drawn, though outZ stays stored.
    reorder.drawEditor = [](ic::Processor& p, Channels, ActionType type) {
        auto& r = static_cast<ic::ReorderAxesProcessor&>(p);
        const bool threeAxes = type == ActionType::Axis3D;
        DrawAxisChannelComboLocal("Out X", r.outX, threeAxes);
        DrawAxisChannelComboLocal("Out Y", r.outY, threeAxes);
        if (threeAxes) DrawAxisChannelComboLocal("Out Z", r.outZ, true);
    };
    reorder.supports = IsVectorType;
    rows.push_back(std::move(reorder));

    // The modifier gets no ChannelRow because button-like actions show it as "[Button]" and force
    // its channels to X.
    ProcessorUiEntry modifier;
    modifier.label = "Modifier";
    modifier.matches = [](const ic::Processor& p) { return dynamic_cast<const ic::ModifierProcessor*>(&p) != nullptr; };
    modifier.create = [] { return MakeModifier(); };
    modifier.describe = [](const ic::Processor& p, Channels visible, ActionType type) {
        const auto& m = static_cast<const ic::ModifierProcessor&>(p);
        const bool buttonLike = type == ActionType::Button || type == ActionType::Toggle;
        return "Modifier(" + BindingToStringOrEmptyLocal(m.button) + ")" +
               Bracket(buttonLike ? "Button" : ChannelText(m.channels, visible, type));
    };
    // The card draws the modifier's widgets itself.
    modifier.drawEditor = [](ic::Processor&, Channels, ActionType) {};
    modifier.fitChannels = [](ic::Processor& p, Channels visible, ActionType type) {
        auto& m = static_cast<ic::ModifierProcessor&>(p);
        if (type == ActionType::Button || type == ActionType::Toggle)
            m.channels = ic::kChannelX;
        else
            FitStandard(m.channels, visible, type);
    };
    // Offered on every action type, unlike every other row.
    modifier.supports = [](ActionType) { return true; };
    rows.push_back(std::move(modifier));
    return rows;
}

}  // namespace

// [SECTION] The table

const std::vector<ProcessorUiEntry>& ProcessorUiRegistry() {
    // A function-local static is built on first call and never changed, so pointers from FindEntry
    // stay valid for the program's life.
    static const std::vector<ProcessorUiEntry> entries = BuildTable();
    return entries;
}

// A linear scan in table order; a row without `matches` is skipped, and null or an unknown class
// gives null.
const ProcessorUiEntry* FindEntry(const std::shared_ptr<ic::Processor>& p) {
    if (!p) return nullptr;
    for (const ProcessorUiEntry& entry : ProcessorUiRegistry())
        if (entry.matches && entry.matches(*p)) return &entry;
    return nullptr;
}

// A fresh modifier starts from a cleared button state, so it reports no press before its button is
// first evaluated.
std::shared_ptr<ic::Processor> MakeModifier() {
    auto modifier = std::make_shared<ic::ModifierProcessor>();
    modifier->enabled = true;
    modifier->channels = ic::kChannelsAll;
    modifier->button = ic::Registry::EmptyKeyButton("");
    modifier->inactive = 0.0f;
    modifier->active = 1.0f;
    ic::ClearButtonState(modifier->buttonState);
    return modifier;
}

}  // namespace Glimmerstack::packages::inputEditorImGui
