#pragma once
// A step-by-step view of how an action's value comes about, for the bindings editor: each
// binding's raw and processed value, the merged value, and the values after the action's and the
// game's processor lists. Nothing here changes an input system: no runtime slot, source cache
// entry, binding cache or evaluation tag is written. Button values are copied from the caches the
// last evaluation pass left in the bindings; axis values are read from the frame afresh.
//
// Where it differs from System::Evaluate: no device filter, disabled maps are not looked at,
// mouse axes are summed over every window, an unavailable binding still adds its raw axis value,
// action processors run when the action is available, the game list runs for every action type,
// a toggle binding's own processors run, and a toggle's previous state is remembered only for the
// last toggle action shown. Main thread only, never during an evaluation pass.

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/input/InputCore.h"
#include "engine/input/RawInputFrame.h"

namespace Glimmerstack::modules::inputCore::debug {

struct BindingButtonResult {
    bool enabled = false;
    float axisValue = 0.0f;
    ButtonState raw;
    ButtonState processed;
};

struct Binding1DResult {
    bool enabled = false;
    float raw = 0.0f;
    float processed = 0.0f;
};

struct Binding2DResult {
    bool enabled = false;
    glm::vec2 raw{0.0f};
    glm::vec2 processed{0.0f};
};

struct Binding3DResult {
    bool enabled = false;
    glm::vec3 raw{0.0f};
    glm::vec3 processed{0.0f};
};

struct ToggleBindingResult {
    bool enabled = false;
    ButtonState setState;
    ButtonState resetState;
    ToggleState merged;
    ToggleState processed;
};

struct ActionButtonResult {
    std::vector<BindingButtonResult> bindings;
    ButtonState merged;
    ButtonState afterAction;
    ButtonState afterGame;
};

struct ActionToggleResult {
    std::vector<ToggleBindingResult> bindings;
    ToggleState merged;
    ToggleState afterAction;
    ToggleState afterGame;
};

struct Action1DResult {
    std::vector<Binding1DResult> bindings;
    float total = 0.0f;
    float afterAction = 0.0f;
    float afterGame = 0.0f;
};

struct Action2DResult {
    std::vector<Binding2DResult> bindings;
    glm::vec2 total{0.0f};
    glm::vec2 afterAction{0.0f};
    glm::vec2 afterGame{0.0f};
};

struct Action3DResult {
    std::vector<Binding3DResult> bindings;
    glm::vec3 total{0.0f};
    glm::vec3 afterAction{0.0f};
    glm::vec3 afterGame{0.0f};
};

BindingButtonResult EvaluateBindingButton(const RawInputFrame& frame, const Binding& binding);
BindingButtonResult EvaluateButtonFromAxis(const RawInputFrame& frame, const Binding& binding);
Binding1DResult EvaluateBinding1D(const RawInputFrame& frame, const Binding& binding);
Binding2DResult EvaluateBinding2D(const RawInputFrame& frame, const Binding& binding);
Binding3DResult EvaluateBinding3D(const RawInputFrame& frame, const Binding& binding);

ActionButtonResult EvaluateActionButton(const RawInputFrame& frame, const ActionDesc& action);
// Remembers the `on` it computed for the one action shown last (by address); showing another
// action starts that one from off. Asked again for the same action before any evaluation pass
// has run, it returns its previous result instead of applying the frame's triggers a second time
// (the editor shows one action in two views per frame).
ActionToggleResult EvaluateActionToggle(const RawInputFrame& frame, const ActionDesc& action);
Action1DResult EvaluateAction1D(const RawInputFrame& frame, const ActionDesc& action);
Action2DResult EvaluateAction2D(const RawInputFrame& frame, const ActionDesc& action);
Action3DResult EvaluateAction3D(const RawInputFrame& frame, const ActionDesc& action);

// Kept for callers that expect a cache to clear; the remembered toggle state survives it.
void ResetEvaluateDebugCache();

}  // namespace Glimmerstack::modules::inputCore::debug
