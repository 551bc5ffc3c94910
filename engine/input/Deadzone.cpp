/*
 * All three Process overloads share one template, which walks the selected channels through
 * ForEachChannel and zeroes each one below the threshold, leaving the others untouched.
 */
#include "engine/input/Deadzone.h"

#include <cmath>
namespace Glimmerstack::modules::inputCore {

namespace {
template <class T>
void Apply(const DeadzoneProcessor& p, T& value) {
    ForEachChannel(value, p.channels, [&p](float& c) { if (std::fabs(c) < p.deadzone) c = 0.0f; });
}
}  // namespace

void DeadzoneProcessor::Process(float& value) { Apply(*this, value); }
void DeadzoneProcessor::Process(glm::vec2& value) { Apply(*this, value); }
void DeadzoneProcessor::Process(glm::vec3& value) { Apply(*this, value); }

}  // namespace Glimmerstack::modules::inputCore
