#include "engine/input/Modifier.h"

namespace Glimmerstack::modules::inputCore {

namespace {
// A factor this small counts as "blocked" for values that cannot be scaled.
constexpr float kBlockingFactor = 0.5f;
}  // namespace

float ModifierProcessor::Factor() const { return buttonState.down ? active : inactive; }

void ModifierProcessor::Process(ButtonState& value) {
    if (enabled && Factor() <= kBlockingFactor) ClearButtonState(value);
}

void ModifierProcessor::Process(ToggleState& value) {
    if (enabled && Factor() <= kBlockingFactor) ClearToggleEvents(value);
}

void ModifierProcessor::Process(float& value) {
    if (!enabled) return;
    const float factor = Factor();
    ForEachChannel(value, channels, [factor](float& c) { c *= factor; });
}

void ModifierProcessor::Process(glm::vec2& value) {
    if (!enabled) return;
    const float factor = Factor();
    ForEachChannel(value, channels, [factor](float& c) { c *= factor; });
}

void ModifierProcessor::Process(glm::vec3& value) {
    if (!enabled) return;
    const float factor = Factor();
    ForEachChannel(value, channels, [factor](float& c) { c *= factor; });
}

}  // namespace Glimmerstack::modules::inputCore
