#pragma once
// Feeds each output axis from the input axis its field names (0 X, 1 Y, 2 Z; anything
// else, or Z on a vec2, gives 0). A one-axis value is left alone.

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

class ReorderAxesProcessor : public Processor {
public:
    using Processor::Process;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    AxisChannel outX = 0;
    AxisChannel outY = 1;
    AxisChannel outZ = 2;
};

}  // namespace Glimmerstack::modules::inputCore
