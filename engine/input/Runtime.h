#pragma once
// The value slots of an input system: one RuntimeAction per action, laid out exactly like the
// registry's maps and actions, so a handle's map and action index address both. The evaluation
// writes every slot once per pass; game code reads them by handle.

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/input/Registry.h"

namespace Glimmerstack::modules::inputCore {

struct RuntimeAction {
    ActionType type = ActionType::Button;
    ButtonState button;
    ToggleState toggle;
    float axis1D = 0.0f;
    glm::vec2 axis2D{0.0f};
    glm::vec3 axis3D{0.0f};
};

struct RuntimeMap {
    std::vector<RuntimeAction> actions;
};

class Runtime {
public:
    std::vector<RuntimeMap> maps;

    // Every previous value is lost: toggles turn off, counters and timers start over.
    void RebuildFromRegistry(const Registry& registry);
    // Clears what belongs to one pass only: edges and axis values.
    void NewFrame();

    // Null when either index is 0xFFFFFFFF or out of range; the slot's type is not tested.
    // Pointers stay valid until the next RebuildFromRegistry.
    RuntimeAction* Get(std::uint32_t mapIndex, std::uint32_t actionIndex);
    const RuntimeAction* Get(std::uint32_t mapIndex, std::uint32_t actionIndex) const;

    // Null as Get, and also when the slot holds another action type.
    ButtonState* GetButton(ButtonHandle handle);
    const ButtonState* GetButton(ButtonHandle handle) const;
    ToggleState* GetToggle(ToggleHandle handle);
    const ToggleState* GetToggle(ToggleHandle handle) const;
    float* GetAxis1D(Axis1DHandle handle);
    const float* GetAxis1D(Axis1DHandle handle) const;
    glm::vec2* GetAxis2D(Axis2DHandle handle);
    const glm::vec2* GetAxis2D(Axis2DHandle handle) const;
    glm::vec3* GetAxis3D(Axis3DHandle handle);
    const glm::vec3* GetAxis3D(Axis3DHandle handle) const;

    bool SetToggleState(ToggleHandle handle, bool on, bool recordEdges);
    bool FlipToggleState(ToggleHandle handle, bool recordEdges);

private:
    const RuntimeAction* Typed(std::uint32_t mapIndex, std::uint32_t actionIndex, ActionType type) const;
};

}  // namespace Glimmerstack::modules::inputCore
