#pragma once
// Clamps each selected component to minValue..maxValue; with minValue above maxValue every
// selected component becomes maxValue.

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

class ClampProcessor : public Processor {
public:
    using Processor::Process;
    void Process(float& value) override;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    float minValue = -1.0f;
    float maxValue = 1.0f;
    Channels channels = kChannelsAll;
};

}  // namespace Glimmerstack::modules::inputCore
