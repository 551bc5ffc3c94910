/*
 * Checks the pure size conversions. A 90 degree vertical field on 720 px gives a focal length of
 * 360 = 360 / tan(45 degrees). An angular radius of 0.01 rad gives 3.6 px. Radius 1 at distance 1
 * gives 360 * atan(1). Bad inputs act as bounds: NaN height counts as 1, a NaN or negative angle
 * as 0.001, and a NaN or negative radius gives 0.
 */
#include "engine/components/lensFlare/LensFlareRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Glimmerstack::components::lensFlare;

TEST(LensFlareSizes, PhysicalSizesToPixels) {
    const float focal = FocalLengthYPixels(720.0f, 1.5707964f);  // 90 degrees
    EXPECT_NEAR(focal, 360.0f, 1e-3);
    EXPECT_NEAR(AngularRadiusPixels(0.01f, focal), 3.6f, 1e-4);
    EXPECT_NEAR(EmitterRadiusPixels(1.0f, 1.0f, focal), 360.0f * 0.7853982f, 1e-2);
}

TEST(LensFlareSizes, BadInputsCountAsTheirBounds) {
    const float nan = std::nanf("");
    EXPECT_EQ(FocalLengthYPixels(nan, 1.0f), FocalLengthYPixels(1.0f, 1.0f));
    EXPECT_EQ(FocalLengthYPixels(100.0f, nan), FocalLengthYPixels(100.0f, 0.001f));
    EXPECT_EQ(FocalLengthYPixels(100.0f, -2.0f), FocalLengthYPixels(100.0f, 0.001f));
    EXPECT_EQ(AngularRadiusPixels(nan, 500.0f), 0.0f);
    EXPECT_EQ(AngularRadiusPixels(-1.0f, 500.0f), 0.0f);
    EXPECT_EQ(AngularRadiusPixels(0.5f, nan), 0.5f);
    EXPECT_EQ(EmitterRadiusPixels(nan, 10.0f, 500.0f), 0.0f);
    // A NaN or zero distance gives atan(1000) with focal length 1, the same as a distance of
    // 0.001.
    EXPECT_EQ(EmitterRadiusPixels(1.0f, nan, 1.0f), std::atan(1000.0f));
    EXPECT_EQ(EmitterRadiusPixels(1.0f, 0.0f, 1.0f), std::atan(1000.0f));
}
