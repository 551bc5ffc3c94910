#include "engine/input/ProcessorUtils.h"

#include "engine/input/AxisCalibration.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/Map.h"
#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/ReorderAxes.h"
#include "engine/input/Scale.h"
#include "engine/input/SphericalClamp.h"

namespace Glimmerstack::modules::inputCore {

void ClearButtonState(ButtonState& state) { state = ButtonState{}; }

void ClearToggleEvents(ToggleState& state) {
    state.turnedOn = false;
    state.turnedOff = false;
}

namespace {
struct KindInfo {
    int code;
    std::string_view name;
};

KindInfo Describe(const Processor& p) {
    if (dynamic_cast<const ScaleProcessor*>(&p)) return {1, "Scale"};
    if (dynamic_cast<const OffsetProcessor*>(&p)) return {2, "Offset"};
    if (dynamic_cast<const MapProcessor*>(&p)) return {3, "Map"};
    if (dynamic_cast<const AxisCalibrationProcessor*>(&p)) return {4, "AxisCalibration"};
    if (dynamic_cast<const DeadzoneProcessor*>(&p)) return {5, "Deadzone"};
    if (dynamic_cast<const ReorderAxesProcessor*>(&p)) return {6, "ReorderAxes"};
    if (dynamic_cast<const ModifierProcessor*>(&p)) return {7, "Modifier"};
    if (dynamic_cast<const ClampProcessor*>(&p)) return {8, "Clamp"};
    if (dynamic_cast<const SphericalClampProcessor*>(&p)) return {9, "SphericalClamp"};
    return {0, "Custom"};
}
}  // namespace

int GetProcessorKind(const Processor& processor) { return Describe(processor).code; }
std::string_view GetProcessorTypeName(const Processor& processor) { return Describe(processor).name; }

}  // namespace Glimmerstack::modules::inputCore
