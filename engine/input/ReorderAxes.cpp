/*
 * Rearranges the components of a vec2 or vec3 value so that each output axis takes the input
 * component its `out*` field selects.
 */
#include "engine/input/ReorderAxes.h"

namespace Glimmerstack::modules::inputCore {

namespace {
template <class V>
float Pick(const V& source, AxisChannel axis) {
    // `V::length()` is the glm component count (2 or 3), so a channel at or past it reads as 0;
    // for example, `outZ = 2` on a vec2 gives 0.
    return axis < V::length() ? source[axis] : 0.0f;
}
}  // namespace

void ReorderAxesProcessor::Process(glm::vec2& value) {
    // Reading from a copy keeps every output fed from the original value; with `outX = 1, outY =
    // 0` writing in place would overwrite X before Y reads it, whereas here (3, 7) becomes (7, 3).
    const glm::vec2 source = value;
    value = {Pick(source, outX), Pick(source, outY)};
}

void ReorderAxesProcessor::Process(glm::vec3& value) {
    const glm::vec3 source = value;
    value = {Pick(source, outX), Pick(source, outY), Pick(source, outZ)};
}

}  // namespace Glimmerstack::modules::inputCore
