/*
 * A processor that scales input values, with the channel set choosing which components it touches.
 */
#pragma once
// Multiplies each selected component by `scale`.

#include "engine/input/ProcessorUtils.h"

namespace Glimmerstack::modules::inputCore {

// Overrides all three value kinds, so it applies to one-, two- and three-axis actions alike.
class ScaleProcessor : public Processor {
public:
    using Processor::Process;
    void Process(float& value) override;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    // The default of 1 leaves values unchanged.
    float scale = 1.0f;
    // Defaults to every channel, so a bare processor scales the whole value.
    Channels channels = kChannelsAll;
};

}  // namespace Glimmerstack::modules::inputCore
