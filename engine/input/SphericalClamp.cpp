#include "engine/input/SphericalClamp.h"

#include <cmath>

namespace Glimmerstack::modules::inputCore {

namespace {
// Scales the selected components (given by pointer, null when unselected) down to maxLength.
void ClampLength(float maxLength, float* a, float* b, float* c = nullptr) {
    const float squared = *a * *a + *b * *b + (c ? *c * *c : 0.0f);
    const float length = std::sqrt(squared);
    if (!(length > maxLength && length > 1e-6f)) return;
    const float factor = maxLength / length;
    *a *= factor;
    *b *= factor;
    if (c) *c *= factor;
}
}  // namespace

void SphericalClampProcessor::Process(glm::vec2& value) {
    if ((channels & kChannelX) && (channels & kChannelY)) ClampLength(maxLength, &value.x, &value.y);
}

void SphericalClampProcessor::Process(glm::vec3& value) {
    float* selected[3] = {};
    int count = 0;
    if (channels & kChannelX) selected[count++] = &value.x;
    if (channels & kChannelY) selected[count++] = &value.y;
    if (channels & kChannelZ) selected[count++] = &value.z;
    // A single component (or none) has no direction to keep.
    if (count >= 2) ClampLength(maxLength, selected[0], selected[1], selected[2]);
}

}  // namespace Glimmerstack::modules::inputCore
