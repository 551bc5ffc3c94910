#pragma once
// The value-flow views' pieces: stepping a value through a processor list the way evaluation
// does (a modifier runs with its own button's current state), the labels of the steps, the
// one-line formats of button, toggle and vector values, and the node predicates of the views.
// The views themselves are members of InputEditor. Main thread only; the Draw* functions draw
// inside an ImGui frame, everything else is pure.

#include "engine/input/InputCore.h"
#include "engine/input/ProcessorUtils.h"
#include "engine/input/RawInputFrame.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace Glimmerstack::packages::inputEditorImGui {

namespace ic = ::Glimmerstack::modules::inputCore;

// "250ms", "1.0s", "2.5min"; "-" for +infinity or NaN; "0ms" below zero.
std::string FormatShortDuration(double seconds);

// "<prefix> <i+1>: <processor text>".
std::string ProcessorFlowLabel(const char* prefix, std::size_t index, const std::shared_ptr<ic::Processor>& p,
                               ic::ActionType type, ic::Channels visible);

// One processor step on `value`, kept finite as the runners keep it: an enabled modifier runs
// with its button's processed state from the frame and is put back at rest; a disabled one and a
// null pointer change nothing.
void StepProcessor(const ic::RawInputFrame& frame, const std::shared_ptr<ic::Processor>& p, ic::ButtonState& value);
void StepProcessor(const ic::RawInputFrame& frame, const std::shared_ptr<ic::Processor>& p, ic::ToggleState& value);
void StepProcessor(const ic::RawInputFrame& frame, const std::shared_ptr<ic::Processor>& p, float& value);
void StepProcessor(const ic::RawInputFrame& frame, const std::shared_ptr<ic::Processor>& p, glm::vec2& value);
void StepProcessor(const ic::RawInputFrame& frame, const std::shared_ptr<ic::Processor>& p, glm::vec3& value);

// The lines as the views print them.
std::string ButtonText(const char* label, const ic::ButtonState& state);
std::string ToggleText(const char* label, const ic::ToggleState& state);
std::string Vec2Text(const char* label, const glm::vec2& value);
std::string Vec3Text(const char* label, const glm::vec3& value);
void DrawButtonText(const char* label, const ic::ButtonState& state);
void DrawToggleText(const char* label, const ic::ToggleState& state);
void DrawVec2Text(const char* label, const glm::vec2& value);
void DrawVec3Text(const char* label, const glm::vec3& value);
void DrawAxis1DCompositeText(const char* label, float negative, float positive, float result);
void DrawAxis3DCompositeInputText(const char* label, float x, float y, float z);

bool IsCompositeAxis1DNode(const ic::Binding& binding);
bool IsCompositeAxis2DNode(const ic::Binding& binding);
bool IsCompositeAxis3DNode(const ic::Binding& binding);
bool IsButtonLikeLeaf(const ic::Binding& binding);
bool IsRealAxisToButtonNode(const ic::Binding& binding);

// Availability with every device permitted.
bool BindingSourceAvailableForEditor(const ic::RawInputFrame& frame, const ic::Binding& binding);
bool ActionSourceAvailableForEditor(const ic::RawInputFrame& frame, const ic::ActionDesc& action);

}  // namespace Glimmerstack::packages::inputEditorImGui
