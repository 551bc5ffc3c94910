#include "engine/input/Map.h"

#include "engine/input/FiniteMath.h"

#include <cmath>

namespace Glimmerstack::modules::inputCore {

namespace {
constexpr float kFlatSpan = 1e-6f;

// An infinite span is the one overflow that can hide: c / inf is 0 and the result a finite but
// wrong outMin. Every other step that overflows carries its infinity or NaN into the result, so
// the span and the result tell whether the float steps all stayed in range.
float MapValue(const MapProcessor& p, float span, float c) {
    if (std::fabs(span) <= kFlatSpan) return p.outMin;
    const float mapped = p.outMin + (p.outMax - p.outMin) * ((c - p.inMin) / span);
    if (std::isfinite(span) && std::isfinite(mapped)) return mapped;
    const double wideSpan = static_cast<double>(p.inMax) - static_cast<double>(p.inMin);
    return SaturateToFloat(static_cast<double>(p.outMin) +
                           (static_cast<double>(p.outMax) - static_cast<double>(p.outMin)) *
                               ((static_cast<double>(c) - static_cast<double>(p.inMin)) / wideSpan));
}

template <class T>
void Apply(const MapProcessor& p, T& value) {
    const float span = p.inMax - p.inMin;
    ForEachChannel(value, p.channels, [&p, span](float& c) { c = MapValue(p, span, c); });
}
}  // namespace

void MapProcessor::Process(float& value) { Apply(*this, value); }
void MapProcessor::Process(glm::vec2& value) { Apply(*this, value); }
void MapProcessor::Process(glm::vec3& value) { Apply(*this, value); }

}  // namespace Glimmerstack::modules::inputCore
