#pragma once
// LUT package: conversions between a `.cube` LUT and its editable PNG strip.
//
// A strip of a size-N LUT is an 8-bit RGBA image N·N wide and N high: N square tiles side by
// side, tile b holding the blue slice b, red growing to the right and green growing upward
// inside a tile (the bottom-left pixel of the first tile is the entry (0, 0, 0)). Any image
// editor can recolour it; alpha is written as 255 and ignored when read back. Grey-scale and
// palette PNGs of the right shape are accepted too. A strip's file is checked for its kind and
// size, and its shape is read from its header, before a pixel is decoded.
//
// Paths are found like the LUT pass finds its file: a relative path that the runtime search
// resolves to an existing file means that file, anything else is used as given. Files are
// written through a temporary sibling and renamed into place, so a failed write leaves the
// previous file as it was. Messages name files by their absolute paths. Only Install needs
// the engine; the converters need neither the engine nor a GL context.

#include <cstdint>
#include <string>

namespace Glimmerstack {
class Engine;
}  // namespace Glimmerstack

namespace Glimmerstack::packages::postProcessingLut {

// The grading settings the application installs on a window (same meaning as the pass's).
struct Config {
    bool enabled = true;
    std::string path = "assets/luts/postprocess.cube";
    int32_t size = 32;
    bool createIfMissing = true;
    bool hotReload = true;
    float strength = 1.0f;
};

// Applies the settings to one output window's grading pass (clamped there); the pass reloads
// its LUT at the window's next present. The engine's "ConfigureWindowLut3D(windowId): invalid
// window" passes through for an id that names no window.
void Install(Engine& engine, unsigned windowId, const Config& config);

// What SaveCubeAsPng made its strip from, for a caller that tells the user.
struct CubeToPngReport {
    // The `.cube` stood at its path but could not be read (a bad line, no permission, a link to
    // nothing): the strip holds the identity instead, and `cubeError` says why. A `.cube` that is
    // not there is no failure: the identity strip is then the starting point of a new grade.
    bool cubeUnreadable = false;
    std::string cubeError;
};

// Exports the `.cube` file as a PNG strip; a missing, unreadable or invalid file exports the
// identity of `size` (clamped to 2..256), after a warning when the file is there. True when the
// PNG file was written; `report`, when given, says what the strip was made from.
bool SaveCubeAsPng(const std::string& cubePath, const std::string& pngPath, int size,
                   CubeToPngReport* report = nullptr);

// Converts an edited strip back into a `.cube` file. True when the `.cube` file was written.
bool SavePngAsCube(const std::string& pngPath, const std::string& cubePath);

}  // namespace Glimmerstack::packages::postProcessingLut
