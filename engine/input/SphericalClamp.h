#pragma once
// Limits the length of the selected components of a vector to `maxLength`. Needs at least
// two selected components; a one-axis value is left alone.

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

class SphericalClampProcessor : public Processor {
public:
    using Processor::Process;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    float maxLength = 1.0f;
    Channels channels = kChannelX | kChannelY;
};

}  // namespace Glimmerstack::modules::inputCore
