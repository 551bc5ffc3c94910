// The textures made for a glTF asset are owned: one entry per glTF texture in the asset's order,
// empty where the texture names no image or its image is unusable, and released with the list.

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

TEST(RenderAssetGl, GltfTexturesAreOnePerTextureAndReleasedWithTheirList) {
    testsupport::GlTestContext ctx;
    Glimmerstack::InitGL(false);

    Glimmerstack::GltfAsset asset;
    asset.images = {Pixel(10), Glimmerstack::ImageData{}, Pixel(30)};  // the second failed to decode
    asset.textureToImage = {2, -1, 1, 0, 7, 2};                        // none, failed, out of range
    std::vector<Glimmerstack::GlTexture> textures = Flitterwing::UploadGltfTextures(asset);

    ASSERT_EQ(textures.size(), asset.textureToImage.size());
    const bool made[] = {true, false, false, true, false, true};
    for (std::size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<bool>(textures[i]), made[i]);
        if (made[i]) {
            EXPECT_TRUE(glIsTexture(textures[i].Get()));
        }
    }
    EXPECT_NE(textures[0].Get(), textures[5].Get());  // two textures of one image are two names

    const std::vector<std::uint32_t> names = Flitterwing::TextureNames(textures);
    ASSERT_EQ(names.size(), textures.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], textures[i].Get());

    textures.clear();
    for (const std::uint32_t name : names) {
        if (name != 0) {
            EXPECT_FALSE(glIsTexture(name)) << name;
        }
    }
}
