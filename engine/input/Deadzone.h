#pragma once
// Zeroes each selected component whose magnitude lies strictly below `deadzone`. Square, not
// circular: every component is tested on its own, and the remaining range is not rescaled.

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

class DeadzoneProcessor : public Processor {
public:
    using Processor::Process;
    void Process(float& value) override;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    float deadzone = 0.1f;
    Channels channels = kChannelsAll;
};

}  // namespace Glimmerstack::modules::inputCore
