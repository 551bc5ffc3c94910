/*
 * Creates and updates the scene's sun and its five marker lights. The constructor names the six
 * light objects; CreateLights, or the two Create calls, adds one component to each object and
 * seeds its colour, intensity and range. Each frame UpdatePointLightsForPlayer moves the marker
 * objects onto the viewed drone's cached pose and sets their strength, and
 * UpdateSunTransformForFocus places the sun object back from a focus point. Blinking comes from
 * the game clock through MarkerBlinkFactor and applies only to the four rotor markers; before
 * creation the updates still move the objects but skip the null components.
 */
#include "game/SceneLights.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "game/FlitterwingGame.h"

namespace Flitterwing {

namespace {
// Index order is the marker index used throughout: 0 LF, 1 RF, 2 LB, 3 RB, 4 Top; indices 0 to 3
// also pick the drone's rotor of the same index.
const char* const kMarkerNames[SceneLights::kMarkerCount] = {"MarkerLightLF", "MarkerLightRF", "MarkerLightLB",
                                                             "MarkerLightRB", "MarkerLightTop"};
// Red on the left, green on the right, warm white on top.
const glm::vec3 kMarkerColors[SceneLights::kMarkerCount] = {
    {1.0f, 0.08f, 0.03f}, {0.05f, 1.0f, 0.12f}, {1.0f, 0.08f, 0.03f}, {0.05f, 1.0f, 0.12f}, {1.0f, 0.86f, 0.55f}};
}  // namespace

// Only names are set here; no component exists until a Create call, so the accessors give null
// until then.
SceneLights::SceneLights() {
    sunObject_.name = "Sun";
    for (int i = 0; i < kMarkerCount; ++i) markerLightObjects_[i].name = kMarkerNames[i];
}

// A repeated call keeps the existing component but writes the default colour and intensity again,
// replacing any edit made through the tuning page.
Glimmerstack::DirectionalLightComponent& SceneLights::CreateSunLight() {
    if (!sunLight_) sunLight_ = sunObject_.AddComponent<Glimmerstack::DirectionalLightComponent>();
    sunLight_->color = {0.978903f, 0.972315f, 0.904556f};
    sunLight_->intensity = 1.2f;
    return *sunLight_;
}

// `light` must be 0 to 4; 0 to 3 take the shared rotor-marker intensity and range, 4 takes the top
// marker's own.
Glimmerstack::PointLightComponent& SceneLights::CreateMarkerLight(const FlitterwingGame& game, int light) {
    Glimmerstack::PointLightComponent*& component = markerLights_[light];
    if (!component) component = markerLightObjects_[light].AddComponent<Glimmerstack::PointLightComponent>();
    component->color = kMarkerColors[light];
    component->intensity = light < kTopMarker ? game.markerIntensity : game.markerTopIntensity;
    component->range = light < kTopMarker ? game.markerRange : game.markerTopRange;
    return *component;
}

void SceneLights::CreateLights(const FlitterwingGame& game) {
    CreateSunLight();
    for (int i = 0; i < kMarkerCount; ++i) CreateMarkerLight(game, i);
}

float SceneLights::MarkerBlinkFactor(const FlitterwingGame& game) const {
    if (!game.markerLightsBlink) return 1.0f;
    const double phase = std::fmod(std::max(0.01, static_cast<double>(game.markerBlinkHz)) * game.gameTime, 1.0);
    if (std::isnan(phase)) return 0.0f;
    return std::min(1.0f, std::max(0.01f, game.markerBlinkDuty)) > phase ? 1.0f : 0.0f;
}

// Rotor markers sit at their rotor's offset plus the shared marker offset, the top marker at its
// own offset; the local point is scaled per axis by the body scale, rotated by the cached rotation
// and moved by the cached position.
glm::vec3 SceneLights::MarkerWorldPosition(const FlitterwingGame& game, const DronePlayerState& slot, int light) const {
    const glm::vec3 local = light < kTopMarker
                                ? slot.rotors[static_cast<std::size_t>(light)].localOffset + game.markerLocalOffset
                                : game.markerTopOffset;
    return slot.cachedPosition + slot.cachedRotation * (local * game.bodyScale);
}

// The top marker ignores the blink factor: it is either full top intensity or 0 when marker lights
// are disabled.
void SceneLights::UpdatePointLightsForPlayer(const FlitterwingGame& game, const DronePlayerState& slot) {
    const float blink = game.markerLightsEnabled ? MarkerBlinkFactor(game) : 0.0f;
    for (int k = 0; k < kMarkerCount; ++k) {
        markerLightObjects_[k].transform.localPosition = MarkerWorldPosition(game, slot, k);
        Glimmerstack::PointLightComponent* light = markerLights_[k];
        if (!light) continue;
        if (k < kTopMarker) {
            light->intensity = game.markerIntensity * blink;
            light->range = game.markerRange;
        } else {
            light->intensity = game.markerLightsEnabled ? game.markerTopIntensity : 0.0f;
            light->range = game.markerTopRange;
        }
    }
}

// Example: pitch 0 and yaw 0 give d = (0, 0, 1), so the sun sits sunDistance behind the focus on
// -Z and looks along +Z toward it.
void SceneLights::UpdateSunTransformForFocus(const FlitterwingGame& game, const glm::vec3& focus) {
    const float pitch = game.sunPitch;
    const float yaw = game.sunYaw;
    const glm::vec3 d =
        glm::normalize(glm::vec3(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)));
    sunObject_.transform.localPosition = focus - d * game.sunDistance;
    // Looking straight up or down along world up would fall back to a level forward: a sun at the
    // zenith would shine sideways. Another up vector keeps it pointing along d.
    const glm::vec3 up = d.x * d.x + d.z * d.z < 1e-6f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    sunObject_.transform.localRotation = FlitterwingGame::LookRotationWorldUpLH(d, up);
}

}  // namespace Flitterwing
