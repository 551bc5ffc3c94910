// .cube LUT files as a user may leave them. Reading either fails with a message or gives a table
// of N³ entries, N in 2..256, every value in 0..1 and every alpha 1.
// Seed with game/assets/luts and tools/demo.

#include "engine/postprocessing/Lut3DPostProcess.h"

#include "FuzzSupport.h"

#include <cstdlib>

using Glimmerstack::postprocessing::Lut3DPostProcess;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput(data, size, "grade.cube");
    Lut3DPostProcess::LutData lut;
    std::string error;
    if (!Lut3DPostProcess::LoadCube(path, lut, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(lut.size);
    if (lut.size < 2 || lut.size > 256 || lut.rgba.size() != 4 * n * n * n) std::abort();
    for (std::size_t i = 0; i < lut.rgba.size(); ++i) {
        const float v = lut.rgba[i];
        if (!(v >= 0.0f && v <= 1.0f) || (i % 4 == 3 && v != 1.0f)) std::abort();
    }
    return 0;
}
