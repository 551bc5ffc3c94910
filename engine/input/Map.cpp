#include "engine/input/Map.h"

#include <cmath>

namespace Glimmerstack::modules::inputCore {

namespace {
template <class T>
void Apply(const MapProcessor& p, T& value) {
    const float span = p.inMax - p.inMin;
    ForEachChannel(value, p.channels, [&p, span](float& c) {
        c = std::fabs(span) <= 1e-6f ? p.outMin : p.outMin + (p.outMax - p.outMin) * ((c - p.inMin) / span);
    });
}
}  // namespace

void MapProcessor::Process(float& value) { Apply(*this, value); }
void MapProcessor::Process(glm::vec2& value) { Apply(*this, value); }
void MapProcessor::Process(glm::vec3& value) { Apply(*this, value); }

}  // namespace Glimmerstack::modules::inputCore
