/*
 * Implements OffsetProcessor's float and vector overloads through one template: each component
 * that `channels` selects is replaced by SaturatingAdd of itself and `offset`, from FiniteMath.h.
 */
#include "engine/input/Offset.h"

#include "engine/input/FiniteMath.h"

namespace Glimmerstack::modules::inputCore {

namespace {
template <class T>
void Apply(const OffsetProcessor& p, T& value) {
    ForEachChannel(value, p.channels, [&p](float& c) { c = SaturatingAdd(c, p.offset); });
}
}  // namespace

void OffsetProcessor::Process(float& value) { Apply(*this, value); }
void OffsetProcessor::Process(glm::vec2& value) { Apply(*this, value); }
void OffsetProcessor::Process(glm::vec3& value) { Apply(*this, value); }

}  // namespace Glimmerstack::modules::inputCore
