// The textures made for a glTF asset are owned: one entry per glTF image in the asset's order,
// uploaded once however many glTF textures use the image, empty where no texture uses it or the
// image is unusable, and released with the list.

#include "game/RenderAsset.h"

#include <gtest/gtest.h>

#include "engine/GLContext.h"
#include "support/GlTestContext.h"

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
