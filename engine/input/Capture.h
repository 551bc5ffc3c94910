#pragma once
// Capture: one frame of raw input turned into binding candidates that would reproduce what the
// user just did (keys and buttons pressed in the frame, axes moved past a threshold), each with
// a label to show.
//
// Every gamepad or joystick input gives a pair: a generic binding that accepts any device, and
// a device-profile copy that carries the device's GUID and name so it matches that model in
// whatever slot it is plugged (dropped as a duplicate when the device has no GUID). Neither
// form records the joystick id. Keys and mouse inputs give one candidate each.
//
// A capture keeps nothing between calls: its result depends only on the frame and thresholds
// given (and on the key names of the current layout). Lists are in the order found, free of
// bindings equal under `BindingsEqual`; the earliest wins, label and all. Main thread only.

#include "engine/input/InputCore.h"
#include "engine/input/RawInputFrame.h"

#include <string>
#include <vector>

namespace Glimmerstack::modules::inputCore {

struct CaptureCandidate {
    Binding binding;  // empty action name, enabled, no processors or children
    std::string label;
};

// True when a candidate of the list has a binding equal to `binding` under `BindingsEqual`.
// Lists gathered over several frames add a candidate only when this is false.
bool ListsBinding(const std::vector<CaptureCandidate>& list, const Binding& binding);

// Keys and mouse buttons pressed in each window, gamepad buttons and raw joystick buttons newly
// down. Never hats, axes, a mapped pad's raw buttons or an unmapped joystick's pad buttons.
std::vector<CaptureCandidate> CaptureButtonCandidates(const RawInputFrame& frame);

// A mouse delta qualifies at |delta| >= mouseThreshold, an axis at |value| >= axisThreshold,
// scroll at any non-zero value; NaN never does. Values are read as they are in this frame.
std::vector<CaptureCandidate> CaptureAxis1DCandidates(const RawInputFrame& frame, double mouseThreshold,
                                                      float axisThreshold);
std::vector<CaptureCandidate> CaptureAxis2DCandidates(const RawInputFrame& frame, double mouseThreshold,
                                                      float axisThreshold);
// Raw joysticks only (axes 0, 1, 2); `mouseThreshold` is not read.
std::vector<CaptureCandidate> CaptureAxis3DCandidates(const RawInputFrame& frame, double mouseThreshold,
                                                      float axisThreshold);

}  // namespace Glimmerstack::modules::inputCore
