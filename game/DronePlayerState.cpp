#include "game/DronePlayerState.h"

namespace Flitterwing {

DronePlayerState::DronePlayerState() {
    const char* names[4] = {"RotorLF", "RotorRF", "RotorLB", "RotorRB"};
    for (int i = 0; i < 4; ++i) rotors[static_cast<std::size_t>(i)].object.name = names[i];
}

DronePlayerState::~DronePlayerState() = default;

}  // namespace Flitterwing
