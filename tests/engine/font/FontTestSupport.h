#pragma once
// The game's font, found from the source tree, for the font module's tests.

#include <string>

#include "engine/font/FontTypes.h"

namespace fonttest {

inline std::string FontPath() { return std::string(GLIMMERSTACK_SOURCE_DIR) + "/game/assets/fonts/FiraMono-Regular.otf"; }
inline Glimmerstack::font::FontRef GameFont() { return Glimmerstack::font::FontRef{FontPath()}; }

}  // namespace fonttest
