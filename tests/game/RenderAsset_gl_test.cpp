// The textures made for a glTF asset are owned: one entry per glTF image in the asset's order,
// uploaded once however many glTF textures use the image, empty where no texture uses it or the
// image is unusable, and released with the list.

#include "game/RenderAsset.h"

#include <gtest/gtest.h>

#include "engine/FileLimits.h"
#include "engine/GLContext.h"
#include "support/GlTestContext.h"
#include "support/GltfBuilder.h"
#include "support/PngFixtures.h"
#include "support/TestSupport.h"

namespace {

Glimmerstack::ImageData Pixel(std::uint8_t red) {
    Glimmerstack::ImageData image;
    image.width = image.height = 1;
    image.channels = 4;
    image.pixels = {red, 0, 0, 255};
    return image;
}

}  // namespace

TEST(RenderAssetGl, GltfTexturesAreOnePerUsedImageAndReleasedWithTheirList) {
    testsupport::GlTestContext ctx;
    Glimmerstack::InitGL(false);

    Glimmerstack::GltfAsset asset;
    asset.images = {Pixel(10), Glimmerstack::ImageData{}, Pixel(30), Pixel(40)};  // the second failed to decode
    asset.textureToImage = {2, -1, 1, 0, 7, 2};  // none, failed, out of range; the fourth image unused
    std::vector<Glimmerstack::GlTexture> textures = Flitterwing::UploadGltfTextures(asset);

    ASSERT_EQ(textures.size(), asset.images.size());
    const bool made[] = {true, false, true, false};
    for (std::size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<bool>(textures[i]), made[i]);
        if (made[i]) {
            EXPECT_TRUE(glIsTexture(textures[i].Get()));
        }
    }

    // Two textures of one image draw with its one name.
    const std::vector<std::uint32_t> names = Flitterwing::GltfTextureNames(asset, textures);
    EXPECT_EQ(names, (std::vector<std::uint32_t>{textures[2].Get(), 0, 0, textures[0].Get(), 0, textures[2].Get()}));

    textures.clear();
    for (const std::uint32_t name : names) {
        if (name != 0) {
            EXPECT_FALSE(glIsTexture(name)) << name;
        }
    }
}

// Each image that gives no texture is reported once, however many textures use it: an image the
// loader skipped for its size by the loader's own warning alone, an undecodable one by one
// "Texture upload failed" line naming the first texture that uses it.
TEST(RenderAssetGl, AnImageThatGivesNoTextureIsReportedOnceWhateverUsesIt) {
    testsupport::GlTestContext ctx;
    Glimmerstack::InitGL(false);
    testsupport::TempDir dir;
    const std::string tooWide = testsupport::PngDeclaring(Glimmerstack::fileLimits::kTextureMaxSide + 1, 1);
    const std::string undecodable = "not an image at all";
    const std::string good = testsupport::PngRgba(1, 1, {255, 0, 0, 255});
    testsupport::GltfBuilder b;
    b.doc["images"] = {{{"bufferView", b.AddView(tooWide.data(), tooWide.size())}},
                       {{"bufferView", b.AddView(undecodable.data(), undecodable.size())}},
                       {{"bufferView", b.AddView(good.data(), good.size())}}};
    for (int i = 0; i < 12; ++i) b.Append("textures", {{"source", 0}});
    for (int i = 0; i < 3; ++i) b.Append("textures", {{"source", 1}});
    b.Append("textures", {{"source", 2}});
    b.AddMesh({b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})});
    const std::string model = dir.Write("model.glb", b.Glb());

    Flitterwing::RenderAsset asset;
    std::string out;
    const std::string err = testsupport::CaptureStderr([&] {
        out = testsupport::CaptureStdout([&] { Flitterwing::LoadRenderAssetFromFile(model, asset); });
    });
    EXPECT_EQ(err, "[WARN] GltfLoader::Load: image skipped: " + model + " image 0 is " +
                       std::to_string(Glimmerstack::fileLimits::kTextureMaxSide + 1) + " x 1 pixels, over the " +
                       std::to_string(Glimmerstack::fileLimits::kTextureMaxSide) + " pixel limit for a side\n");
    EXPECT_EQ(out, "[Asset][WARN] Texture upload failed for " + model + " texture=12 image=1\n[Asset] Loaded " + model +
                       " meshes=1 images=3 textures=16 materials=0\n");
    ASSERT_EQ(asset.textures.size(), 3u);
    EXPECT_TRUE(asset.textures[2]);
    asset.Destroy();
}
