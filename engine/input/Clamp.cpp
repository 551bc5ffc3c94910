/*
 * All three Process overloads share one template, which walks the selected channels through
 * ForEachChannel and limits each one with max against minValue, then min against maxValue.
 */
#include "engine/input/Clamp.h"

#include <algorithm>
namespace Glimmerstack::modules::inputCore {

namespace {
template <class T>
void Apply(const ClampProcessor& p, T& value) {
    ForEachChannel(value, p.channels, [&p](float& c) { c = std::min(p.maxValue, std::max(p.minValue, c)); });
}
}  // namespace

void ClampProcessor::Process(float& value) { Apply(*this, value); }
void ClampProcessor::Process(glm::vec2& value) { Apply(*this, value); }
void ClampProcessor::Process(glm::vec3& value) { Apply(*this, value); }

}  // namespace Glimmerstack::modules::inputCore
