#pragma once
// The bindings editor's table of processor kinds, the channel rules that decide what a
// processor list shows at a place of a binding tree, and the one-line texts of processors and
// axis-to-button conditions.
//
// Every processor kind of the input system is handled through one row of the table (label,
// type test, factory, text, parameter widgets, channel fitting, supported action types), so the
// cards, the Add menu and the value-flow views never switch on the kind themselves. The texts are
// pure functions of their arguments; only the `drawEditor` members draw (inside an ImGui frame).
// Main thread only.

#include "engine/input/InputCore.h"
#include "engine/input/ProcessorUtils.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Glimmerstack::packages::inputEditorImGui {

namespace ic = ::Glimmerstack::modules::inputCore;

// One processor kind. Callers check `matches`, `fitChannels` and `supports` for emptiness (an
// empty `supports` supports every action type); the table sets every other member.
struct ProcessorUiEntry {
    const char* label = nullptr;
    std::function<bool(const ic::Processor&)> matches;
    std::function<std::shared_ptr<ic::Processor>()> create;
    std::function<std::string(const ic::Processor&, ic::Channels, ic::ActionType)> describe;
    std::function<void(ic::Processor&, ic::Channels, ic::ActionType)> drawEditor;
    std::function<void(ic::Processor&, ic::Channels, ic::ActionType)> fitChannels;
    std::function<bool(ic::ActionType)> supports;
};

// The nine rows in Add-menu order; built once, never changed.
const std::vector<ProcessorUiEntry>& ProcessorUiRegistry();
// The first row whose type test accepts *p; null for a null pointer or an unknown class.
const ProcessorUiEntry* FindEntry(const std::shared_ptr<ic::Processor>& p);
// Enabled, channels XYZ, an empty key button, factor 0 while up and 1 while down.
std::shared_ptr<ic::Processor> MakeModifier();

// A combo over "X", "Y" and, with allowZ, "Z". A stored value the combo cannot show reads as X
// and stays stored until the user picks another item.
void DrawAxisChannelComboLocal(const char* label, ic::AxisChannel& channel, bool allowZ);

// An unbounded value field (min = max = 0, as ImGui reads it) or a bounded one, whose value stays
// finite: ImGui parses a typed "1e39" to infinity, which would make every sum over the action's
// bindings NaN and could not be saved as it is. Such an entry leaves the value as it was. True
// when the value changed.
bool DragFiniteFloat(const char* label, float& value, float min = 0.0f, float max = 0.0f);

// [SECTION] Channels of a place

ic::Channels ChannelsForActionType(ic::ActionType type);
// The kind of value a node delivers: one-, two- or three-axis, else Button.
ic::ActionType NodeTypeFromBinding(const ic::Binding& binding);
// `path` is the child path below the selected root; `node` may be null.
ic::Channels VisibleChannelsForSelectedPath(ic::ActionType actionType, const std::vector<int>& path,
                                            const ic::Binding* node);
const char* SingleVisibleChannelLabel(ic::Channels channels);
// A one-axis value is always processed on X, whichever channel it stands for.
ic::Channels StorageChannelsForVisible(ic::Channels visible, ic::ActionType type);

// [SECTION] Texts

const char* ActionTypeLabel(ic::ActionType type);
const char* AxisChannelNameLocal(ic::AxisChannel channel);
// "X", "Y", "Z" run together in that order; "None" when no channel bit is set.
std::string ChannelsToStringLocal(ic::Channels channels);
ic::Channels MaskChannels(ic::Channels a, ic::Channels b);
// "<empty>" for a binding without a device, else its binding text.
std::string BindingToStringOrEmptyLocal(const ic::Binding& binding);
// The test of an axis-to-button node with `value` put in, then the outcome ("[0.500 <= (0.731)
// <= 1.000] -> true").
std::string AxisButtonConditionText(const ic::Binding& node, float value, bool result);

}  // namespace Glimmerstack::packages::inputEditorImGui
