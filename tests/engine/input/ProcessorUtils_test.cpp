// The arithmetic of every processor kind, and the helpers that name a processor's kind.
#include "engine/input/ProcessorUtils.h"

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

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Glimmerstack::modules::inputCore;

float Processed(Processor& p, float v) {
    p.Process(v);
    return v;
}

TEST(Processors, OneAxisArithmeticWithDefaultsAndEdges) {
    MapProcessor map;
    AxisCalibrationProcessor calibration;
    DeadzoneProcessor deadzone;
    ClampProcessor inverted;
    inverted.minValue = 1.0f;
    inverted.maxValue = -1.0f;
    MapProcessor flatMap;
    flatMap.inMin = flatMap.inMax = 0.3f;
    flatMap.outMin = 7.0f;
    AxisCalibrationProcessor negativeBand;
    negativeBand.deadzone = -0.5f;
    AxisCalibrationProcessor narrow;
    narrow.positiveMax = 0.1f + 5e-7f;
    ScaleProcessor scale;
    scale.scale = -2.0f;
    OffsetProcessor offset;
    offset.offset = 0.25f;

    struct Case {
        Processor* p;
        float in, out;
    };
    const Case cases[] = {
        {&map, -1, 0},           {&map, 0, 0.5f},           {&map, 1, 1},         {&map, 2, 1.5f},  // no clamping
        {&flatMap, 5, 7},                                                                           // flat span
        {&deadzone, 0.1f, 0.1f}, {&deadzone, 0.0999f, 0},   {&deadzone, -0.05f, 0},
        {&calibration, 0.05f, 0}, {&calibration, 0.55f, 0.5f}, {&calibration, -1, -1}, {&calibration, 3, 1},
        {&calibration, -0.55f, -0.5f},
        {&negativeBand, 0.5f, 0.5f},                       // a negative deadzone acts as 0
        {&narrow, 0.5f, 0}, {&narrow, 30, 0},              // span within 1e-6 above the band
        {&inverted, 5, -1},     {&inverted, -5, -1},
        {&scale, 0.5f, -1},     {&offset, 0.5f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << GetProcessorTypeName(*c.p) << " " << c.in);
        EXPECT_NEAR(Processed(*c.p, c.in), c.out, 1e-6f);
    }
}

TEST(Processors, ChannelMasksSelectComponents) {
    std::vector<std::shared_ptr<Processor>> all;
    auto add = [&all](auto p) {
        p->channels = 0;
        all.push_back(p);
    };
    add(std::make_shared<ScaleProcessor>());
    add(std::make_shared<OffsetProcessor>());
    add(std::make_shared<MapProcessor>());
    add(std::make_shared<ClampProcessor>());
    add(std::make_shared<DeadzoneProcessor>());
    add(std::make_shared<AxisCalibrationProcessor>());
    add(std::make_shared<SphericalClampProcessor>());
    add(std::make_shared<ModifierProcessor>());
    for (auto& p : all) {
        SCOPED_TRACE(GetProcessorTypeName(*p));
        // A mask of 0 leaves every value as it was.
        float f = 3.0f;
        glm::vec2 v2(3.0f, 4.0f);
        glm::vec3 v3(0.01f, 4.0f, 5.0f);
        p->Process(f);
        p->Process(v2);
        p->Process(v3);
        EXPECT_EQ(f, 3.0f);
        EXPECT_EQ(v2, glm::vec2(3.0f, 4.0f));
        EXPECT_EQ(v3, glm::vec3(0.01f, 4.0f, 5.0f));
    }
    ScaleProcessor yOnly;
    yOnly.scale = 2.0f;
    yOnly.channels = kChannelY;
    EXPECT_EQ(Processed(yOnly, 3.0f), 3.0f);  // a float is X
    glm::vec3 v(1.0f, 2.0f, 3.0f);
    yOnly.Process(v);
    EXPECT_EQ(v, glm::vec3(1.0f, 4.0f, 3.0f));
    DeadzoneProcessor square;
    glm::vec2 d(0.05f, 0.9f);
    square.Process(d);
    EXPECT_EQ(d, glm::vec2(0.0f, 0.9f));
}

TEST(Processors, SphericalClampLimitsTheSelectedLength) {
    SphericalClampProcessor p;
    glm::vec2 a(3, 4);
    p.Process(a);
    EXPECT_NEAR(a.x, 0.6f, 1e-6f);
    EXPECT_NEAR(a.y, 0.8f, 1e-6f);
    glm::vec2 inside(0.3f, 0.4f);
    p.Process(inside);
    EXPECT_EQ(inside, glm::vec2(0.3f, 0.4f));
    float f = 9.0f;
    p.Process(f);
    EXPECT_EQ(f, 9.0f);  // no effect on one axis

    p.channels = kChannelX | kChannelZ;
    glm::vec3 b(3, 7, 4);
    p.Process(b);
    EXPECT_NEAR(b.x, 0.6f, 1e-6f);
    EXPECT_EQ(b.y, 7.0f);
    EXPECT_NEAR(b.z, 0.8f, 1e-6f);
    p.channels = kChannelX;
    glm::vec3 single(3, 4, 5);
    p.Process(single);
    EXPECT_EQ(single, glm::vec3(3, 4, 5));

    p.channels = kChannelsAll;
    p.maxLength = 0.0f;
    glm::vec3 tiny(1e-7f, 0, 0);
    p.Process(tiny);
    EXPECT_EQ(tiny.x, 1e-7f);
    glm::vec3 half(0.3f, 0.4f, 0);
    p.Process(half);
    EXPECT_EQ(half, glm::vec3(0));
}

TEST(Processors, ReorderAxesReadsTheVectorAsItWas) {
    ReorderAxesProcessor p;
    p.outX = 2;
    p.outY = 0;
    p.outZ = 1;
    glm::vec3 v(1, 2, 3);
    p.Process(v);
    EXPECT_EQ(v, glm::vec3(3, 1, 2));
    glm::vec2 w(1, 2);
    p.Process(w);  // 2 names no axis of a vec2
    EXPECT_EQ(w, glm::vec2(0, 1));
    p.outX = 7;
    glm::vec3 u(1, 2, 3);
    p.Process(u);
    EXPECT_EQ(u.x, 0.0f);
}

TEST(Processors, ModifierFactorFollowsItsButton) {
    ModifierProcessor m;
    EXPECT_EQ(m.button.type, BindingType::KeyButton);
    EXPECT_EQ(m.button.glfwKey, -1);
    // At rest the inactive factor (0) applies.
    EXPECT_EQ(Processed(m, 0.8f), 0.0f);
    m.buttonState.down = true;
    EXPECT_EQ(Processed(m, 0.8f), 0.8f);
    m.inactive = 1.0f;
    m.active = 0.25f;
    glm::vec2 v(1, -2);
    m.Process(v);
    EXPECT_EQ(v, glm::vec2(0.25f, -0.5f));

    ButtonState held;
    held.down = true;
    held.pressCount = 5;
    struct Case {
        float factor;
        bool cleared;
    };
    for (const Case c : {Case{0.5f, true}, Case{0.51f, false}, Case{0.0f, true}}) {
        m.active = c.factor;
        ButtonState s = held;
        m.Process(s);
        EXPECT_EQ(s.down, !c.cleared) << c.factor;
        EXPECT_EQ(s.pressCount, c.cleared ? 0u : 5u);
        ToggleState t{true, true, false};
        m.Process(t);
        EXPECT_TRUE(t.on);
        EXPECT_EQ(t.turnedOn, !c.cleared);
    }
    m.enabled = false;
    m.active = 0.0f;
    ButtonState s = held;
    m.Process(s);
    EXPECT_TRUE(s.down);  // a disabled modifier does nothing
    EXPECT_EQ(Processed(m, 0.8f), 0.8f);
}

TEST(ProcessorUtils, KindsNamesAndClearing) {
    struct Custom : Processor {
        void Process(glm::vec2&) override {}
        void Process(glm::vec3&) override {}
    };
    EXPECT_EQ(GetProcessorTypeName(ClampProcessor{}), "Clamp");
    EXPECT_EQ(GetProcessorTypeName(SphericalClampProcessor{}), "SphericalClamp");
    EXPECT_EQ(GetProcessorTypeName(AxisCalibrationProcessor{}), "AxisCalibration");
    EXPECT_EQ(GetProcessorTypeName(ReorderAxesProcessor{}), "ReorderAxes");
    EXPECT_EQ(GetProcessorTypeName(Custom{}), "Custom");
    EXPECT_EQ(GetProcessorKind(ScaleProcessor{}), 1);
    EXPECT_EQ(GetProcessorKind(OffsetProcessor{}), 2);
    EXPECT_EQ(GetProcessorKind(MapProcessor{}), 3);
    EXPECT_EQ(GetProcessorKind(AxisCalibrationProcessor{}), 4);
    EXPECT_EQ(GetProcessorKind(DeadzoneProcessor{}), 5);
    EXPECT_EQ(GetProcessorKind(ReorderAxesProcessor{}), 6);
    EXPECT_EQ(GetProcessorKind(ModifierProcessor{}), 7);
    EXPECT_EQ(GetProcessorKind(Custom{}), 0);

    ButtonState b{true, true, true, 3, 4, 1.0, 2.0, 3.0, 4.0};
    ClearButtonState(b);
    EXPECT_FALSE(b.down || b.pressed || b.released);
    EXPECT_EQ(b.pressCount + b.releaseCount, 0u);
    EXPECT_EQ(b.heldTime, 0.0);
    EXPECT_TRUE(std::isinf(b.timeSincePress) && std::isinf(b.timeSinceRelease) && std::isinf(b.timeSinceChange));
    ToggleState t{true, true, true};
    ClearToggleEvents(t);
    EXPECT_TRUE(t.on);
    EXPECT_FALSE(t.turnedOn || t.turnedOff);
}

}  // namespace

// [SECTION] Runners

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
