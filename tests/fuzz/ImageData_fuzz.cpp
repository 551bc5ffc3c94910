// Images as a user may leave them: a poster or texture (header judged against a side limit, then
// decoded either way up) and a LUT strip converted to a .cube file. A decoded image is exactly
// the size its header declared and never over the limit; a strip either converts or is refused.
// The decoders are an instrumented copy (ImageData_fuzz.c). Seed with game/assets/images.

#include "engine/ImageData.h"
#include "packages/postProcessingLut/PostProcessingLut.h"

#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr int kMaxSide = 512;
    for (const auto rows : {Glimmerstack::ImageRows::TopFirst, Glimmerstack::ImageRows::BottomFirst}) {
        Glimmerstack::ImageData image;
        const auto result = Glimmerstack::DecodeImageWithin({data, size}, "fuzz", kMaxSide, rows, image);
        if (result.Loaded() != !image.pixels.empty()) std::abort();
        if (result.Loaded() && (image.width > kMaxSide || image.height > kMaxSide ||
                                image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4))
            std::abort();
    }
    const std::string png = fuzzsupport::WriteInput(data, size, "strip.png");
    Glimmerstack::packages::postProcessingLut::SavePngAsCube(png, fuzzsupport::PathOf("strip.cube"));
    return 0;
}
