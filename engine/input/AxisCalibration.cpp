#include "engine/input/AxisCalibration.h"

#include <algorithm>

namespace Glimmerstack::modules::inputCore {

namespace {
float Calibrate(const AxisCalibrationProcessor& p, float c) {
    const float d = p.deadzone > 0.0f ? p.deadzone : 0.0f;
    const float low = p.center - d;
    const float high = p.center + d;
    if (low <= c && c <= high) return 0.0f;
    if (c > high) {
        const float span = p.positiveMax - high;
        return span <= 1e-6f ? 0.0f : std::clamp((c - high) / span, 0.0f, 1.0f);
    }
    if (c < low) {
        const float span = low - p.negativeMax;
        return span <= 1e-6f ? 0.0f : -std::clamp((low - c) / span, 0.0f, 1.0f);
    }
    return c;  // NaN compares false everywhere and passes through unchanged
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
