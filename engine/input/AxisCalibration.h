#pragma once
// Maps a raw axis to -1..1: the band center±deadzone reads 0, negativeMax..band maps to
// -1..0 and band..positiveMax to 0..1, beyond them ±1.

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

class AxisCalibrationProcessor : public Processor {
public:
    using Processor::Process;
    void Process(float& value) override;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    float center = 0.0f;
    float deadzone = 0.1f;
    float negativeMax = -1.0f;
    float positiveMax = 1.0f;
    Channels channels = kChannelsAll;
};

}  // namespace Glimmerstack::modules::inputCore
