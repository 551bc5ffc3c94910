/*
 * Applies a modifier's factor, which is `active` while its button is down and `inactive`
 * otherwise. Float and vector values have their selected channels multiplied by the factor. Button
 * and toggle states cannot be scaled, so a factor of at most 0.5 clears them instead. A disabled
 * modifier leaves every value as it was.
 */
#include "engine/input/Modifier.h"

#include "engine/input/FiniteMath.h"

namespace Glimmerstack::modules::inputCore {

namespace {
// A factor this small counts as "blocked" for values that cannot be scaled.
constexpr float kBlockingFactor = 0.5f;

template <class T>
void ScaleChannels(T& value, Channels channels, float factor) {
    ForEachChannel(value, channels, [factor](float& c) { c = SaturatingMul(c, factor); });
}
}  // namespace

float ModifierProcessor::Factor() const { return buttonState.down ? active : inactive; }

void ModifierProcessor::Process(ButtonState& value) {
    // A factor of exactly 0.5 still blocks, while 0.6 lets the state through.
    if (enabled && Factor() <= kBlockingFactor) ClearButtonState(value);
}

void ModifierProcessor::Process(ToggleState& value) {
    if (enabled && Factor() <= kBlockingFactor) ClearToggleEvents(value);
}

void ModifierProcessor::Process(float& value) {
    if (enabled) ScaleChannels(value, channels, Factor());
}

void ModifierProcessor::Process(glm::vec2& value) {
    if (enabled) ScaleChannels(value, channels, Factor());
}

void ModifierProcessor::Process(glm::vec3& value) {
    if (enabled) ScaleChannels(value, channels, Factor());
}

}  // namespace Glimmerstack::modules::inputCore
