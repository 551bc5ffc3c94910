/*
 * Multiplies the selected channels of a float, vec2 or vec3 by the processor's `scale`, with all
 * three overloads sharing one template.
 */
#include "engine/input/Scale.h"

#include "engine/input/FiniteMath.h"

namespace Glimmerstack::modules::inputCore {

namespace {
template <class T>
void Apply(const ScaleProcessor& p, T& value) {
    // Each channel picked by `channels` is multiplied through `SaturatingMul` rather than a plain
    // `*`; channels not selected are left as they are.
    ForEachChannel(value, p.channels, [&p](float& c) { c = SaturatingMul(c, p.scale); });
}
}  // namespace

void ScaleProcessor::Process(float& value) { Apply(*this, value); }
void ScaleProcessor::Process(glm::vec2& value) { Apply(*this, value); }
void ScaleProcessor::Process(glm::vec3& value) { Apply(*this, value); }

}  // namespace Glimmerstack::modules::inputCore
