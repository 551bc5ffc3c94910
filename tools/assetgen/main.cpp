// assetgen OUTPUT_ROOT: writes the game's generated assets below OUTPUT_ROOT
// (assets/models/MapDynamic.glb, Drone.glb, Rotor.glb and assets/images/PosterSplash.png).
// Run with the repository's game/ folder as OUTPUT_ROOT to refresh the committed files.

#include "tools/assetgen/Models.h"

#include "engine/File.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Missing folders below the output root are created first, so an empty OUTPUT_ROOT works.
    std::filesystem::create_directories(path.parent_path());
    const auto result = Glimmerstack::ReplaceFile(path, [&](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The writer reports the stream's state after the write, so a short or failed write counts
        // as failure.
        return static_cast<bool>(out);
    });
    // Any result other than Replaced throws, which main turns into exit code 1.
    if (result != Glimmerstack::FileReplaceResult::Replaced)
        throw std::runtime_error("assetgen: cannot write " + path.string());
    std::printf("[assetgen] %s (%zu bytes)\n", path.string().c_str(), bytes.size());
}

}  // namespace

// Exit codes are 2 for wrong arguments, 1 for any exception and 0 when all four files were
// written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen OUTPUT_ROOT\n");
        return 2;
    }
    try {
        const std::filesystem::path root(argv[1]);
        // The files are written in sequence, so a failure stops the later ones while files already
        // written stay in place.
        WriteFile(root / "assets/models/MapDynamic.glb", assetgen::WriteGlb(assetgen::BuildMap()));
        WriteFile(root / "assets/models/Drone.glb", assetgen::WriteGlb(assetgen::BuildDrone()));
        WriteFile(root / "assets/models/Rotor.glb", assetgen::WriteGlb(assetgen::BuildRotor()));
        WriteFile(root / "assets/images/PosterSplash.png", assetgen::BuildPosterPng());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[assetgen] %s\n", e.what());
        return 1;
    }
    return 0;
}
