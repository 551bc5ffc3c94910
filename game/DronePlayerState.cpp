#include "game/DronePlayerState.h"

namespace Flitterwing {

// The rotor names fit a string's own storage: nothing here allocates.
DronePlayerState::DronePlayerState() noexcept {
    const char* names[4] = {"RotorLF", "RotorRF", "RotorLB", "RotorRB"};
    for (int i = 0; i < 4; ++i) rotors[static_cast<std::size_t>(i)].object.name = names[i];
}

DronePlayerState::~DronePlayerState() = default;

}  // namespace Flitterwing
