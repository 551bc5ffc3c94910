#include "engine/input/AxisCalibration.h"

#include "engine/input/FiniteMath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Glimmerstack::modules::inputCore {

namespace {
constexpr float kFlatSpan = 1e-6f;

// A value outside the band, in Real arithmetic: how far it reaches from the band's edge towards
// positiveMax (above) or negativeMax (below), clamped to 0..1 and signed. In float, false when the
// span or the distance left the float range; a double holds any of these differences of floats.
// A band edge past the float range lies beyond every float, in double too, so it never decides a
// side differently.
template <class Real>
bool Outside(const AxisCalibrationProcessor& p, Real c, bool above, Real& out) {
    constexpr bool kMayOverflow = std::is_same_v<Real, float>;
    const Real d = p.deadzone > 0.0f ? Real(p.deadzone) : Real(0);
    const Real low = Real(p.center) - d;
    const Real high = Real(p.center) + d;
    const Real span = above ? Real(p.positiveMax) - high : low - Real(p.negativeMax);
    if (kMayOverflow && !std::isfinite(span)) return false;
    if (span <= Real(kFlatSpan)) {
        out = Real(0);
        return true;
    }
    const Real distance = above ? c - high : low - c;
    if (kMayOverflow && !std::isfinite(distance)) return false;
    const Real reach = std::clamp(distance / span, Real(0), Real(1));
    out = above ? reach : -reach;
    return true;
}

float Calibrate(const AxisCalibrationProcessor& p, float c) {
    const float d = p.deadzone > 0.0f ? p.deadzone : 0.0f;
    const float low = p.center - d;
    const float high = p.center + d;
    if (low <= c && c <= high) return 0.0f;
    if (!(c > high) && !(c < low)) return c;  // NaN compares false everywhere and passes through unchanged
    const bool above = c > high;
    float result = 0.0f;
    if (Outside(p, c, above, result)) return result;
    double wide = 0.0;
    Outside(p, static_cast<double>(c), above, wide);
    return SaturateToFloat(wide);
}

template <class T>
void Apply(const AxisCalibrationProcessor& p, T& value) {
    ForEachChannel(value, p.channels, [&p](float& c) { c = Calibrate(p, c); });
}
}  // namespace

void AxisCalibrationProcessor::Process(float& value) { Apply(*this, value); }
void AxisCalibrationProcessor::Process(glm::vec2& value) { Apply(*this, value); }
void AxisCalibrationProcessor::Process(glm::vec3& value) { Apply(*this, value); }

}  // namespace Glimmerstack::modules::inputCore
