#pragma once
// Scales or suppresses a value while its own button binding is up or down: the factor is
// `active` while `buttonState` is down, else `inactive`. A factor of at most 0.5 clears a button
// state (and a toggle's edges). `buttonState` is set by the runner only while it runs this
// modifier and is at rest at every other time, so run on its own the modifier acts with
// `inactive`. `buttonState` is never saved.

#include "engine/input/ProcessorUtils.h"
#include "engine/input/InputCore.h"

namespace Glimmerstack::modules::inputCore {

class ModifierProcessor : public Processor {
public:
    using Processor::Process;
    void Process(ButtonState& value) override;
    void Process(ToggleState& value) override;
    void Process(float& value) override;
    void Process(glm::vec2& value) override;
    void Process(glm::vec3& value) override;

    bool enabled = true;
    Channels channels = kChannelsAll;
    Binding button;  // default: a key binding without a key
    float inactive = 0.0f;
    float active = 1.0f;
    ButtonState buttonState;

private:
    float Factor() const;
};

}  // namespace Glimmerstack::modules::inputCore
