/*
 * Declares a processor for float and vector values with one constant and a channel mask. `using
 * Processor::Process` keeps the base overloads for buttons and toggles visible, and those leave
 * such values untouched.
 */
#pragma once
// Adds `offset` to each selected component.

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

class OffsetProcessor : public Processor {
public:
    using Processor::Process;
    void Process(float& value) override;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    float offset = 0.0f;
    Channels channels = kChannelsAll;
};

}  // namespace Glimmerstack::modules::inputCore
