/*
 * Keeps the per-action value slots that mirror the registry's maps and actions, and gives
 * handle-based access to them. `RebuildFromRegistry` sizes and types the slots, and `NewFrame`
 * clears per-pass data before each evaluation. The typed getters go through `Get` for bounds and
 * then `Typed` for the action type, so a stale or mismatched handle yields null rather than
 * another action's data. The toggle setters build on `GetToggle` and report failure the same way.
 */
#include "engine/input/Runtime.h"

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

namespace {
// Marks an unresolved handle index; `Get` rejects it before the range checks.
constexpr std::uint32_t kInvalidIndex = 0xFFFFFFFFu;
}

void Runtime::RebuildFromRegistry(const Registry& registry) {
    // Clearing before resizing makes every slot default-constructed, not just the added ones, so
    // nothing from before survives.
    maps.clear();
    maps.resize(registry.maps.size());
    for (std::size_t m = 0; m < registry.maps.size(); ++m) {
        const auto& actions = registry.maps[m].actions;
        maps[m].actions.resize(actions.size());
        // Only the type is taken from the registry; the state fields stay at their defaults until
        // evaluation writes them.
        for (std::size_t a = 0; a < actions.size(); ++a) maps[m].actions[a].type = actions[a].type;
    }
}

void Runtime::NewFrame() {
    for (RuntimeMap& map : maps) {
        for (RuntimeAction& slot : map.actions) {
            switch (slot.type) {
                case ActionType::Button:
                    // Only the one-pass edges are cleared; the button's other fields carry over to
                    // the next pass.
                    slot.button.pressed = false;
                    slot.button.released = false;
                    break;
                case ActionType::Toggle: ClearToggleEvents(slot.toggle); break;
                // Axis values are zeroed so that a pass in which nothing writes an axis reads 0
                // rather than the previous pass's value.
                case ActionType::Axis1D: slot.axis1D = 0.0f; break;
                case ActionType::Axis2D: slot.axis2D = glm::vec2(0.0f); break;
                case ActionType::Axis3D: slot.axis3D = glm::vec3(0.0f); break;
                default: break;
            }
        }
    }
}

// The sentinel test is separate from the range test, so 0xFFFFFFFF is rejected even if the vectors
// were somehow that large.
const RuntimeAction* Runtime::Get(std::uint32_t mapIndex, std::uint32_t actionIndex) const {
    if (mapIndex == kInvalidIndex || actionIndex == kInvalidIndex) return nullptr;
    if (mapIndex >= maps.size()) return nullptr;
    const auto& actions = maps[mapIndex].actions;
    if (actionIndex >= actions.size()) return nullptr;
    return &actions[actionIndex];
}

RuntimeAction* Runtime::Get(std::uint32_t mapIndex, std::uint32_t actionIndex) {
    // The const overload does all the checking, and casting away const is sound because `this` is
    // non-const here.
    return const_cast<RuntimeAction*>(static_cast<const Runtime*>(this)->Get(mapIndex, actionIndex));
}

// Used by every typed getter; a slot whose type differs from the handle's kind is treated as
// absent.
const RuntimeAction* Runtime::Typed(std::uint32_t mapIndex, std::uint32_t actionIndex, ActionType type) const {
    const RuntimeAction* slot = Get(mapIndex, actionIndex);
    return slot && slot->type == type ? slot : nullptr;
}

// Expands into the const and non-const getter pair for one action type, with the non-const one
// forwarding to the const one as `Get` does.
#define GLIMMERSTACK_TYPED_GETTER(Name, Handle, Field, FieldType, Type)                         \
    const FieldType* Runtime::Name(Handle h) const {                                            \
        const RuntimeAction* slot = Typed(h.mapIndex, h.actionIndex, ActionType::Type);         \
        return slot ? &slot->Field : nullptr;                                                   \
    }                                                                                           \
    FieldType* Runtime::Name(Handle h) {                                                        \
        return const_cast<FieldType*>(static_cast<const Runtime*>(this)->Name(h));              \
    }

GLIMMERSTACK_TYPED_GETTER(GetButton, ButtonHandle, button, ButtonState, Button)
GLIMMERSTACK_TYPED_GETTER(GetToggle, ToggleHandle, toggle, ToggleState, Toggle)
GLIMMERSTACK_TYPED_GETTER(GetAxis1D, Axis1DHandle, axis1D, float, Axis1D)
GLIMMERSTACK_TYPED_GETTER(GetAxis2D, Axis2DHandle, axis2D, glm::vec2, Axis2D)
GLIMMERSTACK_TYPED_GETTER(GetAxis3D, Axis3DHandle, axis3D, glm::vec3, Axis3D)
#undef GLIMMERSTACK_TYPED_GETTER

bool Runtime::SetToggleState(ToggleHandle handle, bool on, bool recordEdges) {
    // Edges are recomputed on every call, so setting the same state, or passing `recordEdges`
    // false, clears any edge already set this pass. For example, going from off to `on = true`
    // with `recordEdges` true sets `turnedOn` only.
    ToggleState* toggle = GetToggle(handle);
    if (!toggle) return false;
    const bool old = toggle->on;
    toggle->on = on;
    toggle->turnedOn = recordEdges && !old && on;
    toggle->turnedOff = recordEdges && old && !on;
    return true;
}

// A flip always changes the state, so with `recordEdges` exactly one edge is set: `turnedOn` if
// the toggle was off before, `turnedOff` if it was on.
bool Runtime::FlipToggleState(ToggleHandle handle, bool recordEdges) {
    ToggleState* toggle = GetToggle(handle);
    if (!toggle) return false;
    const bool old = toggle->on;
    toggle->on = !old;
    toggle->turnedOn = recordEdges && !old;
    toggle->turnedOff = recordEdges && old;
    return true;
}

}  // namespace Glimmerstack::modules::inputCore
