// glTF models as a user may leave them: any bytes as a .glb (or JSON glTF: the loader looks at
// the content). Loading either fails with std::runtime_error or gives an asset whose indices all
// lie inside their mesh's vertices and whose images are empty or whole.
// Seed with game/assets/models.

#include "engine/GltfLoader.h"

#include "FuzzSupport.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput(data, size, "model.glb");
    try {
        const Glimmerstack::GltfAsset asset = Glimmerstack::GltfLoader::Load(path);
        for (const auto& mesh : asset.meshes)
            for (const std::uint32_t i : mesh.indices)
                if (i >= mesh.vertices.size()) std::abort();
        for (const auto& image : asset.images)
            if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
