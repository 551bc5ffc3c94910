#pragma once
// The scene's lights: the sun (a directional light whose object the cascades look along) and
// the five marker lights of the viewed drone (LF, RF, LB, RB under the rotors, Top above the
// body), with the maths that places them and sets their strength each frame. The game object
// owns one (`FlitterwingGame::lights`); the light settings ("Marker Lights", "Sun", the drone's
// body scale) and the game clock stay on the game, which is handed in.
//
// Invariants: the light objects keep their names ("Sun", "MarkerLightLF" .. "MarkerLightTop");
// a light component exists only once created (OnInit), and until then its accessor gives null
// and every update leaves it alone. The components belong to their objects: the part is
// neither copied nor moved, so the addresses the tuning page holds stay valid. Only markers
// 0..3 blink; the top marker has its own offset, range and intensity. Main thread only; no GL.

#include <glm/vec3.hpp>

#include "engine/Component.h"

namespace Flitterwing {

class FlitterwingGame;
struct DronePlayerState;

class SceneLights {
public:
    static constexpr int kMarkerCount = 5;  // LF, RF, LB, RB, Top
    static constexpr int kTopMarker = 4;

    SceneLights();
    SceneLights(const SceneLights&) = delete;
    SceneLights& operator=(const SceneLights&) = delete;

    // The sun's component with its colour and intensity; a second call gives the same one.
    Glimmerstack::DirectionalLightComponent& CreateSunLight();
    // Marker `light`'s component with its colour and the game's intensity and range for it;
    // a second call gives the same one.
    Glimmerstack::PointLightComponent& CreateMarkerLight(const FlitterwingGame& game, int light);
    // The sun, then every marker.
    void CreateLights(const FlitterwingGame& game);

    // 1 in the lit part of the blink period (or when "Blink" is off), else 0.
    float MarkerBlinkFactor(const FlitterwingGame& game) const;
    // Where marker `light` sits for `slot`'s cached pose.
    glm::vec3 MarkerWorldPosition(const FlitterwingGame& game, const DronePlayerState& slot, int light) const;
    // Places the markers on `slot` and sets their intensity (0 while disabled) and range.
    void UpdatePointLightsForPlayer(const FlitterwingGame& game, const DronePlayerState& slot);
    // The sun "Sun Distance" back from `focus` along its yaw and pitch, looking at it.
    void UpdateSunTransformForFocus(const FlitterwingGame& game, const glm::vec3& focus);

    const Glimmerstack::GameObject& sunObject() const { return sunObject_; }
    Glimmerstack::DirectionalLightComponent* sunLight() { return sunLight_; }
    const Glimmerstack::DirectionalLightComponent* sunLight() const { return sunLight_; }
    const Glimmerstack::GameObject& markerLightObject(int light) const { return markerLightObjects_[light]; }
    Glimmerstack::PointLightComponent* markerLight(int light) { return markerLights_[light]; }
    const Glimmerstack::PointLightComponent* markerLight(int light) const { return markerLights_[light]; }

private:
    Glimmerstack::GameObject sunObject_;
    Glimmerstack::DirectionalLightComponent* sunLight_ = nullptr;
    Glimmerstack::GameObject markerLightObjects_[kMarkerCount];
    Glimmerstack::PointLightComponent* markerLights_[kMarkerCount] = {};
};

}  // namespace Flitterwing
