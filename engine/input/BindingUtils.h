#pragma once
// Read-only utilities over binding trees: equality as input sources, lookup by child path,
// and emptiness (a slot waiting for capture). None allocates, reports or throws.

#include "engine/input/InputCore.h"

#include <vector>

namespace Glimmerstack::modules::inputCore {

// Equal when both name the same input: same kind and the same device fields of that kind
// (children included for composites). Never compared: action, enabled, processors, scancode,
// device names and the evaluation state. Kinds outside 0..16 are never equal.
bool BindingsEqual(const Binding& a, const Binding& b);

// The node alone (children not looked at) names the same input as the other: same kind and
// the same device fields of that kind, device names included since they select the device.
// Composites compare only the axis-to-button condition of kind 13.
bool SameBindingNode(const Binding& a, const Binding& b);

// Puts the evaluation state of the node and its whole subtree back to rest.
void ResetEvaluationState(Binding& root);

// The node reached by following child positions from root; the root for an empty path; null
// for a null root, a negative position or one past the children. The pointer dies when a
// child list on the way changes.
Binding* GetBindingByPath(Binding* root, const std::vector<int>& path);
const Binding* GetBindingByPath(const Binding* root, const std::vector<int>& path);

// True when the binding has no device input assigned yet (only button and axis indices
// decide). Mouse axes and kinds outside 0..16 are never empty.
bool IsBindingEmpty(const Binding& binding);

}  // namespace Glimmerstack::modules::inputCore
