#include "engine/input/SphericalClamp.h"

#include "engine/input/FiniteMath.h"

#include <cmath>
#include <type_traits>

namespace Glimmerstack::modules::inputCore {

namespace {
constexpr float kShortest = 1e-6f;

enum class Outcome { Kept, Scaled, Overflowed };

// The selected components (null when unselected) scaled down to maxLength in Real arithmetic,
// into `scaled`. In float, Overflowed when the squared length, the factor or a scaled component
// left the float range: the squared length of (1e20, 0) is infinite, and its factor of 0 would
// zero the vector. A double holds the square of any float.
template <class Real>
Outcome ScaleToLength(float maxLength, float* const (&parts)[3], float (&scaled)[3]) {
    constexpr bool kMayOverflow = std::is_same_v<Real, float>;
    const auto square = [](const float* x) { return x ? Real(*x) * Real(*x) : Real(0); };
    const Real squared = square(parts[0]) + square(parts[1]) + square(parts[2]);
    if (kMayOverflow && !std::isfinite(squared)) return Outcome::Overflowed;
    const Real length = std::sqrt(squared);
    if (!(length > Real(maxLength) && length > Real(kShortest))) return Outcome::Kept;
    const Real factor = Real(maxLength) / length;
    for (int i = 0; i < 3; ++i) {
        if (!parts[i]) continue;
        const Real component = Real(*parts[i]) * factor;
        if (kMayOverflow && !std::isfinite(component)) return Outcome::Overflowed;
        scaled[i] = SaturateToFloat(component);
    }
    return Outcome::Scaled;
}

void ClampLength(float maxLength, float* a, float* b, float* c = nullptr) {
    float* const parts[3] = {a, b, c};
    float scaled[3] = {};
    Outcome outcome = ScaleToLength<float>(maxLength, parts, scaled);
    if (outcome == Outcome::Overflowed) outcome = ScaleToLength<double>(maxLength, parts, scaled);
    if (outcome != Outcome::Scaled) return;
    for (int i = 0; i < 3; ++i) {
        if (parts[i]) *parts[i] = scaled[i];
    }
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
