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
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace Glimmerstack::modules::inputCore;

// Process works in place on a reference; this returns the changed copy so each case can compare it
// in one expression.
float Processed(Processor& p, float v) {
    p.Process(v);
    return v;
}

// A processor of kind P with `fields` set to `values`, in order.
template <class P, std::size_t N>
P WithFields(float P::*const (&fields)[N], const float (&values)[N]) {
    // Starts from a default-built P and writes each value through its pointer-to-member, so a test
    // can set four parameters by position.
    P p;
    for (std::size_t i = 0; i < N; ++i) p.*fields[i] = values[i];
    return p;
}
// The order is inMin, inMax, outMin, outMax, which is the order of a, b, c, d in the rows below.
constexpr float MapProcessor::*kMapFields[] = {&MapProcessor::inMin, &MapProcessor::inMax, &MapProcessor::outMin,
                                               &MapProcessor::outMax};
// The order is center, deadzone, negativeMax, positiveMax.
constexpr float AxisCalibrationProcessor::*kCalibrationFields[] = {
    &AxisCalibrationProcessor::center, &AxisCalibrationProcessor::deadzone, &AxisCalibrationProcessor::negativeMax,
    &AxisCalibrationProcessor::positiveMax};

// The default Map takes -1..1 onto 0..1 without clamping, so an input of 2 gives 1.5. The default
// Deadzone keeps 0.1 and zeroes 0.0999. The default calibration rows fit a band of 0.1 around 0
// with limits of ±1: (0.55 − 0.1) / (1 − 0.1) = 0.5, and 3 clamps to 1.
TEST(Processors, OneAxisArithmeticWithDefaultsAndEdges) {
    MapProcessor map;
    AxisCalibrationProcessor calibration;
    DeadzoneProcessor deadzone;
    // Here minValue lies above maxValue, and both 5 and -5 come out as -1, so maxValue wins.
    ClampProcessor inverted;
    inverted.minValue = 1.0f;
    inverted.maxValue = -1.0f;
    // With a zero-width input span there is nothing to divide by, so any input reads outMin (5
    // gives 7).
    MapProcessor flatMap;
    flatMap.inMin = flatMap.inMax = 0.3f;
    flatMap.outMin = 7.0f;
    AxisCalibrationProcessor negativeBand;
    negativeBand.deadzone = -0.5f;
    AxisCalibrationProcessor narrow;
    // The span above the band is only 5e-7, under the 1e-6 limit, so every input reads 0, even 30.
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
        // The 1e-6 tolerance absorbs float rounding in the divided results, such as 0.45 / 0.9.
        EXPECT_NEAR(Processed(*c.p, c.in), c.out, 1e-6f);
    }
}

TEST(Processors, ChannelMasksSelectComponents) {
    std::vector<std::shared_ptr<Processor>> all;
    // Every kind is given a zero channel mask, so the loop can check that none of them touches any
    // component.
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
    // A lone float counts as channel X, so a Y-only scale leaves 3 alone while doubling just the y
    // of a vec3.
    ScaleProcessor yOnly;
    yOnly.scale = 2.0f;
    yOnly.channels = kChannelY;
    EXPECT_EQ(Processed(yOnly, 3.0f), 3.0f);  // a float is X
    glm::vec3 v(1.0f, 2.0f, 3.0f);
    yOnly.Process(v);
    EXPECT_EQ(v, glm::vec3(1.0f, 4.0f, 3.0f));
    // The default deadzone acts per component, not on the vector's length: x at 0.05 is zeroed
    // while y at 0.9 is kept.
    DeadzoneProcessor square;
    glm::vec2 d(0.05f, 0.9f);
    square.Process(d);
    EXPECT_EQ(d, glm::vec2(0.0f, 0.9f));
}

// The length here is taken over the selected components only. (3, 4) has length 5 and is scaled to
// length 1, giving (0.6, 0.8). A float, or a mask that selects a single component, is left as it
// is.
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

    // With X and Z selected, the length comes from x = 3 and z = 4 alone. Those two become 0.6 and
    // 0.8, and y = 7 is untouched.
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
    // With a zero maxLength, a vector of length 1e-7 survives, while one of length 0.5 is zeroed.
    p.maxLength = 0.0f;
    glm::vec3 tiny(1e-7f, 0, 0);
    p.Process(tiny);
    EXPECT_EQ(tiny.x, 1e-7f);
    glm::vec3 half(0.3f, 0.4f, 0);
    p.Process(half);
    EXPECT_EQ(half, glm::vec3(0));
}

// Each outN gives the source index for output component N, read from the vector as it was before
// the call. So outX = 2, outY = 0 and outZ = 1 turn (1, 2, 3) into (3, 1, 2). An index that names
// no component, such as 2 on a vec2 or 7, reads 0.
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

// A default modifier is bound to key -1 and scales by its inactive factor of 0 while its button is
// up. Once buttonState.down is set, it scales by active instead.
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
    // A factor of 0.5 or less clears a ButtonState, both down and pressCount, and 0.51 keeps it.
    // On a ToggleState the same rule clears only turnedOn; on always stays set.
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
    // Disabled, the modifier leaves buttons and values alone, even with a zero active factor.
    m.enabled = false;
    m.active = 0.0f;
    ButtonState s = held;
    m.Process(s);
    EXPECT_TRUE(s.down);  // a disabled modifier does nothing
    EXPECT_EQ(Processed(m, 0.8f), 0.8f);
}

// Every finite number a bindings file or an editor field may hold, in any combination, on every
// finite input: each built-in kind gives a finite value, on one axis and on vectors.
TEST(Processors, EveryFiniteParameterAndInputGivesAFiniteValue) {
    // The nine numbers take in zero, values near zero, ±1, and values at or near the float limits.
    // Single-parameter kinds get each number, Clamp gets each pair, and Map and calibration get
    // each of the 6561 quadruples. That makes 13257 processors, each fed 9 floats, 81 vec2s and 81
    // vec3s.
    const float big = std::numeric_limits<float>::max();
    const float numbers[] = {0.0f, 1e-38f, 1e-6f, 0.5f, -1.0f, 3e38f, -3e38f, big, -big};
    std::vector<std::shared_ptr<Processor>> all;
    for (float a : numbers) {
        auto scale = std::make_shared<ScaleProcessor>();
        scale->scale = a;
        auto offset = std::make_shared<OffsetProcessor>();
        offset->offset = a;
        auto deadzone = std::make_shared<DeadzoneProcessor>();
        deadzone->deadzone = a;
        auto modifier = std::make_shared<ModifierProcessor>();
        modifier->inactive = a;
        auto spherical = std::make_shared<SphericalClampProcessor>();
        spherical->maxLength = a;
        // This copy selects every channel, so z also enters the length of a vec3.
        auto sphericalXYZ = std::make_shared<SphericalClampProcessor>(*spherical);
        sphericalXYZ->channels = kChannelsAll;
        all.insert(all.end(), {scale, offset, deadzone, modifier, spherical, sphericalXYZ});
        for (float b : numbers) {
            auto clamp = std::make_shared<ClampProcessor>();
            clamp->minValue = a;
            clamp->maxValue = b;
            all.push_back(clamp);
            for (float c : numbers) {
                for (float d : numbers) {
                    all.push_back(std::make_shared<MapProcessor>(WithFields(kMapFields, {a, b, c, d})));
                    all.push_back(
                        std::make_shared<AxisCalibrationProcessor>(WithFields(kCalibrationFields, {a, b, c, d})));
                }
            }
        }
    }
    // Every non-finite result is counted, but only the first five are reported. This keeps a
    // broken kind from flooding the log, and the final EXPECT_EQ still fails on the full count.
    int failures = 0;
    const auto check = [&failures](const Processor& p, bool finite, float x, float y) {
        if (finite || ++failures > 5) return;
        ADD_FAILURE() << GetProcessorTypeName(p) << " gave a value that is not finite for " << x << ", " << y;
    };
    for (const auto& p : all) {
        for (float x : numbers) {
            float f = x;
            p->Process(f);
            check(*p, std::isfinite(f), x, x);
            for (float y : numbers) {
                glm::vec2 v2(x, y);
                p->Process(v2);
                check(*p, std::isfinite(v2.x) && std::isfinite(v2.y), x, y);
                // z reuses x, so a vec3 covers the same input pairs as a vec2 with one more
                // component.
                glm::vec3 v3(x, y, x);
                p->Process(v3);
                check(*p, std::isfinite(v3.x) && std::isfinite(v3.y) && std::isfinite(v3.z), x, y);
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// A value every step of whose formula stays in the float range comes out exactly as the float
// expression gives it. A step past the float range is worked out in double instead, which also
// mends two results that were finite but wrong: a Map whose input span overflows read outMin, and
// a spherical clamp whose squared length overflows zeroed the vector.
TEST(Processors, AStepPastTheFloatRangeIsWorkedOutInDouble) {
    // These rows use exact equality, so in-range results must match the float expression bit for
    // bit. The past-range rows expect the double result turned back into a float, or ±max where it
    // overflows.
    const float big = std::numeric_limits<float>::max();
    const float f3 = 3e38f;
    const auto scale = [](float s) {
        ScaleProcessor p;
        p.scale = s;
        return p;
    };
    const auto offset = [](float o) {
        OffsetProcessor p;
        p.offset = o;
        return p;
    };
    // inMin, inMax, outMin, outMax
    const auto map = [](float a, float b, float c, float d) { return WithFields(kMapFields, {a, b, c, d}); };
    // center, deadzone, negativeMax, positiveMax
    const auto calibration = [](float a, float b, float c, float d) {
        return WithFields(kCalibrationFields, {a, b, c, d});
    };
    const auto modifier = [](float inactive) {
        ModifierProcessor p;
        p.inactive = inactive;
        return p;
    };
    // These are center ± deadzone for the calibration rows: the band runs from 0.05 to 0.15 around
    // 0.1.
    const float high = 0.1f + 0.05f;
    const float low = 0.1f - 0.05f;

    struct Row {
        const char* what;
        std::function<float(float)> process;
        float in, out;
    };
    // Each row keeps its own copy of the processor, inside a mutable lambda, because Process
    // changes the processor's own state.
    const auto run = [](auto processor) {
        return [processor](float v) mutable {
            processor.Process(v);
            return v;
        };
    };
    // Tracing map(0, 1, -3e38, 3e38) at 0.75: in double this is -3e38 + 6e38 · 0.75 = 1.5e38,
    // although the 6e38 span alone overflows a float. In map(1e-5, 2e-5, 0, 3e38), an input of 1
    // lies about 99999 spans out, so the result passes the float range and reads the largest
    // float.
    const Row rows[] = {
        // In range: the float expression, bit for bit.
        {"scale", run(scale(0.37f)), 0.83f, 0.83f * 0.37f},
        {"offset", run(offset(0.1f)), 0.2f, 0.2f + 0.1f},
        {"map", run(map(-0.3f, 1.7f, 2.0f, -5.0f)), 0.9f, 2.0f + (-5.0f - 2.0f) * ((0.9f + 0.3f) / (1.7f + 0.3f))},
        {"calibration above", run(calibration(0.1f, 0.05f, -0.9f, 0.8f)), 0.6f, (0.6f - high) / (0.8f - high)},
        {"calibration below", run(calibration(0.1f, 0.05f, -0.9f, 0.8f)), -0.3f, -((low + 0.3f) / (low + 0.9f))},
        {"modifier", run(modifier(0.3f)), 0.7f, 0.7f * 0.3f},
        {"scale to near the largest float", run(scale(2.0f)), 1.5e38f, 1.5e38f * 2.0f},
        // Past the float range.
        {"scale", run(scale(f3)), f3, big},
        {"scale, negative", run(scale(f3)), -2.0f, -big},
        {"offset", run(offset(big)), big, big},
        {"modifier", run(modifier(-f3)), f3, -big},
        {"map onto -3e38..3e38 at rest", run(map(0.0f, 1.0f, -f3, f3)), 0.0f, -f3},
        {"map onto -3e38..3e38", run(map(0.0f, 1.0f, -f3, f3)), 0.75f, f3 / 2},
        {"map from -3e38..3e38 (read outMin)", run(map(-f3, f3, 0.0f, 1.0f)), 0.0f, 0.5f},
        {"map from -3e38..3e38", run(map(-f3, f3, 0.0f, 1.0f)), f3 / 2, 0.75f},
        {"map past the largest float", run(map(1e-5f, 2e-5f, 0.0f, f3)), 1.0f, big},
        {"calibration span (read 0)", run(calibration(-f3, 0.0f, -big, f3)), 0.0f, 0.5f},
        {"calibration span below", run(calibration(f3, 0.0f, -f3, big)), 0.0f, -0.5f},
    };
    for (const Row& row : rows) EXPECT_EQ(row.process(row.in), row.out) << row.what << " " << row.in;

    SphericalClampProcessor spherical;
    struct VectorRow {
        glm::vec2 in, out;
    };
    // The expected vector is each component times the float reciprocal of its float length, which
    // is the rounding the clamp must reproduce exactly.
    const float length = std::sqrt(0.6f * 0.6f + 0.9f * 0.9f);
    // For (1e20, 0), the squared length of 1e40 overflows a float but not a double, so the true
    // length of 1e20 scales it to (1, 0). For (max, max), each component ends up as √0.5.
    const VectorRow vectors[] = {
        {{0.6f, 0.9f}, {0.6f * (1.0f / length), 0.9f * (1.0f / length)}},
        {{1e20f, 0.0f}, {1.0f, 0.0f}},  // read (0, 0)
        {{0.0f, -big}, {0.0f, -1.0f}},
        {{big, big}, glm::vec2(static_cast<float>(std::sqrt(0.5)))},
    };
    for (const VectorRow& row : vectors) {
        glm::vec2 v = row.in;
        spherical.Process(v);
        EXPECT_EQ(v, row.out) << testing::PrintToString(row.in);
    }
}

// The type name drops the Processor suffix, and a local type outside the list keeps its plain
// name. Kinds 1 to 7 are checked for the listed kinds, and any other type reads 0.
TEST(ProcessorUtils, KindsNamesAndClearing) {
    // Custom overrides only the vector overloads, which is enough to build one, and it stands for
    // a kind outside the built-in set.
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

    // Clearing zeroes the flags, counts and held time, and sets each time-since value to infinity.
    ButtonState b{true, true, true, 3, 4, 1.0, 2.0, 3.0, 4.0};
    ClearButtonState(b);
    EXPECT_FALSE(b.down || b.pressed || b.released);
    EXPECT_EQ(b.pressCount + b.releaseCount, 0u);
    EXPECT_EQ(b.heldTime, 0.0);
    EXPECT_TRUE(std::isinf(b.timeSincePress) && std::isinf(b.timeSinceRelease) && std::isinf(b.timeSinceChange));
    ToggleState t{true, true, true};
    // Clearing a toggle drops its events but keeps on as it was.
    ClearToggleEvents(t);
    EXPECT_TRUE(t.on);
    EXPECT_FALSE(t.turnedOn || t.turnedOff);
}

}  // namespace

// [SECTION] Runners

TEST(ProcessorRunners, ApplyListInOrderAndSkipNull) {
    // The runner applies the list in order and skips the null entry: (3 · 2) + 1 = 7 one way, and
    // (3 + 1) · 2 = 8 the other.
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
    // The evaluator checks for key 42, to prove it receives the modifier's own binding and not
    // some other.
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

    // The evaluator reports the button as down, so the active factor applies: 4 · 0.25 = 1. Each
    // callback runs once per modifier, and afterwards buttonState is put back to rest.
    float v = 4.0f;
    RunProcessorsWithModifiers(list, v, evaluate, observe);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(observed, 1);
    EXPECT_FALSE(modifier->buttonState.down) << "restored to rest after the run";

    float plain = 4.0f;
    // Without an evaluator, or with empty callbacks, the button stays at rest and the inactive
    // factor of 1 leaves 4.
    RunProcessors(list, plain);
    EXPECT_EQ(plain, 4.0f) << "without an evaluator the button is at rest: inactive factor";

    float noEvaluator = 4.0f;
    RunProcessorsWithModifiers(list, noEvaluator, ButtonEvaluator{}, ModifierObserver{});
    EXPECT_EQ(noEvaluator, 4.0f);

    // A disabled modifier calls neither callback, and the value passes unchanged.
    modifier->enabled = false;
    float skipped = 4.0f;
    RunProcessorsWithModifiers(list, skipped, evaluate, observe);
    EXPECT_EQ(skipped, 4.0f);
    EXPECT_EQ(evaluated, 1) << "a disabled modifier evaluates nothing";
    EXPECT_EQ(observed, 1);
}

// Whatever a processor leaves, the runners hand on a finite value: NaN reads 0 and infinity the
// largest float of its sign, before the next processor sees it. Finite values pass untouched.
TEST(ProcessorRunners, KeepEveryValueAProcessorLeavesFinite) {
    // Writes ignores its input and writes a fixed value. The halving scale after it shows that the
    // runner has already turned that value finite before the next processor reads it.
    struct Writes : Processor {
        float written = 0.0f;
        void Process(float& v) override { v = written; }
        void Process(glm::vec2& v) override { v = glm::vec2(written, -written); }
        void Process(glm::vec3& v) override { v = glm::vec3(written, -written, 1.0f); }
    };
    const float big = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    struct Case {
        float written, read;
    };
    // NaN becomes 0, and ±infinity becomes ±max. A denormal, -0 and max itself pass unchanged.
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f}, {inf, big}, {-inf, -big},
                          {denormal, denormal}, {-0.0f, -0.0f}, {big, big}};
    auto writes = std::make_shared<Writes>();
    auto half = std::make_shared<ScaleProcessor>();
    half->scale = 0.5f;
    const ProcessorList list{writes, half};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        writes->written = c.written;
        float plain = 2.0f;
        RunProcessors(list, plain);
        EXPECT_EQ(plain, c.read * 0.5f);
        // EXPECT_EQ treats -0 and 0 as equal, so the sign bit is checked on its own to catch a
        // lost sign on -0.
        EXPECT_EQ(std::signbit(plain), std::signbit(c.read));
        glm::vec3 withModifiers(2.0f);
        RunProcessorsWithModifiers(list, withModifiers, ButtonEvaluator{}, ModifierObserver{});
        // The z component that Writes sets to 1 comes out as 0.5 after the halving scale.
        EXPECT_EQ(withModifiers, glm::vec3(c.read * 0.5f, -c.read * 0.5f, 0.5f));
        glm::vec2 step(2.0f);
        // ApplyProcessor on a single processor makes the same repair, so the step reads the mapped
        // value and not the written one.
        ApplyProcessor(*writes, step);
        EXPECT_EQ(step, glm::vec2(c.read, -c.read));
    }
}
