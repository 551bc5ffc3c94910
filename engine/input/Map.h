#pragma once
// Maps each selected component linearly from inMin..inMax to outMin..outMax, without
// clamping: values outside the input range extrapolate. A span of at most 1e-6 gives outMin.

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

class MapProcessor : public Processor {
public:
    using Processor::Process;
    void Process(float& value) override;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    float inMin = -1.0f;
    float inMax = 1.0f;
    float outMin = 0.0f;
    float outMax = 1.0f;
    Channels channels = kChannelsAll;
};

}  // namespace Glimmerstack::modules::inputCore
