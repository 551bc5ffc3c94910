#include "engine/input/ProcessorUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/input/AxisCalibration.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/Map.h"
#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/Registry.h"
#include "engine/input/ReorderAxes.h"
#include "engine/input/Scale.h"
#include "engine/input/SphericalClamp.h"

using namespace Glimmerstack::modules::inputCore;

namespace {

template <typename P>
float Run1D(P processor, float v) {
    processor.Process(v);
    return v;
}

}  // namespace

TEST(ProcessorArithmetic, OneAxisValuesOfEveryScalarKind) {
    MapProcessor map;
    MapProcessor flatMap;
    flatMap.inMin = flatMap.inMax = 0.3f;
    flatMap.outMin = 7.0f;
    AxisCalibrationProcessor calibration;
    AxisCalibrationProcessor negativeDeadzone;
    negativeDeadzone.deadzone = -0.5f;
    AxisCalibrationProcessor tightTop;
    tightTop.positiveMax = 0.1f + 5e-7f;
    ClampProcessor inverted;
    inverted.minValue = 1.0f;
    inverted.maxValue = -1.0f;
    ScaleProcessor scale;
    scale.scale = -2.0f;
    OffsetProcessor offset;
    offset.offset = 0.25f;
    DeadzoneProcessor deadzone;

    struct Case {
        const char* what;
        std::function<float(float)> run;
        float in;
        float out;
    } cases[] = {
        {"map -1", [&](float v) { return Run1D(map, v); }, -1.0f, 0.0f},
        {"map 0", [&](float v) { return Run1D(map, v); }, 0.0f, 0.5f},
        {"map 1", [&](float v) { return Run1D(map, v); }, 1.0f, 1.0f},
        {"map extrapolates", [&](float v) { return Run1D(map, v); }, 2.0f, 1.5f},
        {"map empty span", [&](float v) { return Run1D(flatMap, v); }, 5.0f, 7.0f},
        {"calibration band", [&](float v) { return Run1D(calibration, v); }, 0.05f, 0.0f},
        {"calibration middle", [&](float v) { return Run1D(calibration, v); }, 0.55f, 0.5f},
        {"calibration low end", [&](float v) { return Run1D(calibration, v); }, -1.0f, -1.0f},
        {"calibration beyond", [&](float v) { return Run1D(calibration, v); }, 3.0f, 1.0f},
        {"negative deadzone acts as 0", [&](float v) { return Run1D(negativeDeadzone, v); }, 0.5f, 0.5f},
        {"positiveMax inside 1e-6 of band", [&](float v) { return Run1D(tightTop, v); }, 0.9f, 0.0f},
        {"inverted clamp", [&](float v) { return Run1D(inverted, v); }, 0.3f, -1.0f},
        {"scale", [&](float v) { return Run1D(scale, v); }, 0.5f, -1.0f},
        {"offset", [&](float v) { return Run1D(offset, v); }, 0.5f, 0.75f},
        {"deadzone keeps its edge", [&](float v) { return Run1D(deadzone, v); }, 0.1f, 0.1f},
        {"deadzone below edge", [&](float v) { return Run1D(deadzone, v); }, 0.0999f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.run(c.in), c.out, 1e-5f) << c.what;
}

TEST(ProcessorArithmetic, MasksVectorsAndReorder) {
    ScaleProcessor onlyY;
    onlyY.scale = 3.0f;
    onlyY.channels = kChannelY;
    float one = 2.0f;
    onlyY.Process(one);
    EXPECT_EQ(one, 2.0f) << "a one-axis value is X only";

    OffsetProcessor none;
    none.offset = 1.0f;
    none.channels = 0;
    glm::vec3 v3(1.0f, 2.0f, 3.0f);
    none.Process(v3);
    EXPECT_EQ(v3, glm::vec3(1.0f, 2.0f, 3.0f));

    DeadzoneProcessor deadzone;
    glm::vec2 v2(0.05f, 0.9f);
    deadzone.Process(v2);
    EXPECT_EQ(v2, glm::vec2(0.0f, 0.9f)) << "square dead zone";

    SphericalClampProcessor sphere;
    glm::vec2 long2(3.0f, 4.0f);
    sphere.Process(long2);
    EXPECT_NEAR(long2.x, 0.6f, 1e-6f);
    EXPECT_NEAR(long2.y, 0.8f, 1e-6f);
    glm::vec2 short2(0.3f, 0.4f);
    sphere.Process(short2);
    EXPECT_EQ(short2, glm::vec2(0.3f, 0.4f));
    sphere.channels = kChannelX | kChannelZ;
    glm::vec3 xz(3.0f, 9.0f, 4.0f);
    sphere.Process(xz);
    EXPECT_NEAR(xz.x, 0.6f, 1e-6f);
    EXPECT_EQ(xz.y, 9.0f);
    EXPECT_NEAR(xz.z, 0.8f, 1e-6f);
    SphericalClampProcessor zero;
    zero.maxLength = 0.0f;
    glm::vec2 tiny(1e-7f, 0.0f);
    zero.Process(tiny);
    EXPECT_EQ(tiny.x, 1e-7f);
    glm::vec2 half(0.5f, 0.0f);
    zero.Process(half);
    EXPECT_EQ(half, glm::vec2(0.0f));

    ReorderAxesProcessor reorder;
    reorder.outX = 2;
    reorder.outY = 0;
    reorder.outZ = 1;
    glm::vec3 r3(1.0f, 2.0f, 3.0f);
    reorder.Process(r3);
    EXPECT_EQ(r3, glm::vec3(3.0f, 1.0f, 2.0f));
    glm::vec2 r2(1.0f, 2.0f);
    reorder.Process(r2);
    EXPECT_EQ(r2, glm::vec2(0.0f, 1.0f)) << "axis 2 of a vec2 reads 0";
}

TEST(ProcessorArithmetic, ModifierFactorOnButtonsTogglesAndAxes) {
    ButtonState held;
    held.down = true;
    held.pressCount = 4;
    for (float factor : {0.5f, 0.51f}) {
        ModifierProcessor m;
        m.inactive = factor;
        ButtonState b = held;
        m.Process(b);
        EXPECT_EQ(b.down, factor > 0.5f) << factor;
        EXPECT_EQ(b.pressCount, factor > 0.5f ? 4u : 0u) << factor;
    }
    ModifierProcessor blocking;
    ToggleState t{true, true, false};
    blocking.Process(t);
    EXPECT_TRUE(t.on);
    EXPECT_FALSE(t.turnedOn);
    ModifierProcessor slow;
    slow.inactive = 1.0f;
    slow.active = 0.25f;
    slow.buttonState.down = true;
    glm::vec2 v(2.0f, 4.0f);
    slow.Process(v);
    EXPECT_EQ(v, glm::vec2(0.5f, 1.0f));
}

TEST(ProcessorRunners, ApplyListInOrderAndSkipNull) {
    auto scale = std::make_shared<ScaleProcessor>();
    scale->scale = 2.0f;
    auto offset = std::make_shared<OffsetProcessor>();
    offset->offset = 1.0f;
    ProcessorList scaleThenOffset{scale, nullptr, offset};
    ProcessorList offsetThenScale{offset, scale};
    float a = 3.0f;
    float b = 3.0f;
    RunProcessors(scaleThenOffset, a);
    RunProcessors(offsetThenScale, b);
    EXPECT_EQ(a, 7.0f);
    EXPECT_EQ(b, 8.0f);
}

TEST(ProcessorRunners, ModifierEvaluatesItsOwnButtonAndIsPutBackAtRest) {
    auto modifier = std::make_shared<ModifierProcessor>();
    modifier->button = Registry::EmptyKeyButton("Slow");
    modifier->button.glfwKey = 42;
    modifier->inactive = 1.0f;
    modifier->active = 0.25f;
    ProcessorList list{modifier};

    int evaluated = 0;
    int observed = 0;
    ButtonEvaluator evaluate = [&](const Binding& b) {
        ++evaluated;
        EXPECT_EQ(b.glfwKey, 42);
        ButtonState s;
        s.down = true;
        return s;
    };
    ModifierObserver observe = [&](const ModifierProcessor& m, const ButtonState& s) {
        ++observed;
        EXPECT_EQ(&m, modifier.get());
        EXPECT_TRUE(s.down);
    };

    float v = 4.0f;
    RunProcessorsWithModifiers(list, v, evaluate, observe);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(observed, 1);
    EXPECT_FALSE(modifier->buttonState.down) << "restored to rest after the run";

    float plain = 4.0f;
    RunProcessors(list, plain);
    EXPECT_EQ(plain, 4.0f) << "without an evaluator the button is at rest: inactive factor";

    float noEvaluator = 4.0f;
    RunProcessorsWithModifiers(list, noEvaluator, ButtonEvaluator{}, ModifierObserver{});
    EXPECT_EQ(noEvaluator, 4.0f);

    modifier->enabled = false;
    float skipped = 4.0f;
    RunProcessorsWithModifiers(list, skipped, evaluate, observe);
    EXPECT_EQ(skipped, 4.0f);
    EXPECT_EQ(evaluated, 1) << "a disabled modifier evaluates nothing";
    EXPECT_EQ(observed, 1);
}
