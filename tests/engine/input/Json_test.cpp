#include "engine/input/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Glimmerstack::modules::inputCore::io;

namespace {

struct ParseOutcome {
    bool ok;
    J value;
    std::string error;
    std::size_t position;
};

ParseOutcome Parse(std::string_view text) {
    Parser p(text);
    J v;
    bool ok = p.ParseValue(v);
    return {ok, std::move(v), p.error, p.position};
}

JObject ParseObject(std::string_view text) {
    ParseOutcome r = Parse(text);
    EXPECT_TRUE(r.ok) << r.error;
    return std::get<JObject>(r.value);
}

}  // namespace

// Every message of the parser, with the documents that provoke it.
TEST(JsonParser, FailuresGiveTheirMessage) {
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "Unexpected token"},
        {"   \n\t ", "Unexpected token"},
        {"\xEF\xBB\xBF{}", "Unexpected token"},
        {"]", "Unexpected token"},
        {",", "Unexpected token"},
        {".5", "Unexpected token"},
        {"nul", "Unexpected token"},
        {"tru", "Unexpected token"},
        {"fals", "Unexpected token"},
        {"nulL", "Unexpected token"},
        {"[1,]", "Unexpected token"},
        {"[1", "Expected ,"},
        {"[1 2]", "Expected ,"},
        {"{\"a\":1,}", "Expected string"},
        {"{1:2}", "Expected string"},
        {"{\"a\"", "Expected :"},
        {"{\"a\" 1}", "Expected :"},
        {"{\"a\":1 \"b\":2}", "Expected ,"},
        {"\"abc", "Unterminated string"},
        {"\"", "Unterminated string"},
        {"\"ab\\\"", "Unterminated string"},
        {"\"ab\\", "Bad escape"},
        {"\"\\u0041\"", "Unsupported escape"},
        {"\"\\x\"", "Unsupported escape"},
        {"-", "Bad number"},
        {"1e", "Bad number"},
        {"1e+", "Bad number"},
        {"-e5", "Bad number"},
        {"1e999", "Non-finite number"},
        {"-1e999", "Non-finite number"},
        {"123456789e305", "Non-finite number"},
    };
    for (const Case& c : cases) {
        ParseOutcome r = Parse(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}

TEST(JsonParser, DirectCallsExpectTheirOpeningCharacter) {
    Parser a("{}");
    J out = 5.0;
    EXPECT_FALSE(a.ParseArray(out));
    EXPECT_EQ(a.error, "Expected [");
    EXPECT_EQ(std::get<double>(out), 5.0);  // untouched on failure
    Parser o("[]");
    EXPECT_FALSE(o.ParseObject(out));
    EXPECT_EQ(o.error, "Expected {");
}

TEST(JsonParser, NumbersFollowTheLenientGrammar) {
    struct Case {
        const char* text;
        double value;
        std::size_t position;
    } cases[] = {
        {"1.", 1.0, 2},        {"-.5", -0.5, 3},       {"007", 7.0, 3},
        {"1.5.3", 1.5, 3},     {"2E+2", 200.0, 4},     {"-0", -0.0, 2},
        {"1e-400", 0.0, 6},    {"0.000123e-400", 0.0, 13},    {"1e-310", 1e-310, 6},  {"0.25 ", 0.25, 4},
    };
    for (const Case& c : cases) {
        ParseOutcome r = Parse(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(std::get<double>(r.value), c.value) << c.text;
        EXPECT_EQ(r.position, c.position) << c.text;
    }
    EXPECT_TRUE(std::signbit(std::get<double>(Parse("-1e-400").value)));
}

TEST(JsonParser, LiteralsAreRecognisedByTheirLettersAlone) {
    ParseOutcome t = Parse("truex");
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(std::get<bool>(t.value), true);
    EXPECT_EQ(t.position, 4u);
    ParseOutcome n = Parse("nullnull");
    ASSERT_TRUE(n.ok);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(n.value));
    EXPECT_EQ(std::get<bool>(Parse("false").value), false);
}

TEST(JsonParser, StringsResolveEscapesAndKeepRawBytes) {
    ParseOutcome r = Parse("\"a\\/b\\\"\\\\\\b\\f\\n\\r\\t\tx\ny\x01\xC3\xA9\"");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(std::get<std::string>(r.value),
              std::string("a/b\"\\\b\f\n\r\t\tx\ny\x01\xC3\xA9"));
}

TEST(JsonParser, ContainersAndWhitespace) {
    for (const char* text : {"{}", "{ \v\f\r\n}", "[]", "[ \t ]"}) {
        ParseOutcome r = Parse(text);
        ASSERT_TRUE(r.ok) << text;
        if (text[0] == '{')
            EXPECT_TRUE(std::get<JObject>(r.value).empty());
        else
            EXPECT_TRUE(std::get<JArray>(r.value).empty());
    }
    ParseOutcome r = Parse("\v[1,\f\"two\" ,[true],{\"k\":null}]");
    ASSERT_TRUE(r.ok) << r.error;
    const JArray& a = std::get<JArray>(r.value);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(std::get<double>(a[0]), 1.0);
    EXPECT_EQ(std::get<std::string>(a[1]), "two");
    EXPECT_EQ(std::get<bool>(std::get<JArray>(a[2])[0]), true);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(std::get<JObject>(a[3]).at("k")));
}

TEST(JsonParser, FirstOfEqualKeysStays) {
    JObject o = ParseObject("{\"a\":1,\"a\":2}");
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(std::get<double>(o.at("a")), 1.0);
}

TEST(JsonParser, TextAfterTheFirstValueIsNeverRead) {
    ParseOutcome r = Parse("{\"a\":[1]} ]]] garbage \"");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.position, 9u);
}

TEST(JsonParser, NestingIsBounded) {
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_TRUE(Parse(nested(kMaxNestingDepth)).ok);
    ParseOutcome deep = Parse(nested(kMaxNestingDepth + 1));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.error, "Nesting too deep");

    // Far deeper than any stack would survive without the limit, unterminated as well.
    ParseOutcome hostile = Parse(std::string(100000, '['));
    EXPECT_FALSE(hostile.ok);
    EXPECT_EQ(hostile.error, "Nesting too deep");

    std::string objects;
    for (int i = 0; i < 300; ++i) objects += "{\"a\":";
    EXPECT_EQ(Parse(objects).error, "Nesting too deep");
}

TEST(JsonFieldAccess, IntegersMustBeWholeAndWithin32Bits) {
    JObject o = ParseObject(
        "{\"whole\":3.0,\"frac\":3.5,\"big\":3000000000,\"str\":\"3\",\"neg\":-2147483648}");
    int v = -7;
    EXPECT_TRUE(ReadIntField(o, "whole", v));
    EXPECT_EQ(v, 3);
    for (const char* key : {"frac", "big", "str", "missing"}) {
        v = -7;
        EXPECT_FALSE(ReadIntField(o, key, v)) << key;
        EXPECT_EQ(v, -7) << key;
    }
    EXPECT_TRUE(ReadIntField(o, "neg", v));
    EXPECT_EQ(v, INT32_MIN);
}

TEST(JsonFieldAccess, ReadIntCheckedNamesTheFailedTest) {
    JObject o = ParseObject("{\"outX\":1.5,\"outY\":3,\"outZ\":3000000000,\"ok\":2,\"s\":\"1\"}");
    struct Case {
        const char* key;
        const char* error;
    } cases[] = {
        {"outX", "non-integer number in field: outX"},
        {"outY", "out of range field: outY"},
        {"outZ", "non-integer number in field: outZ"},
        {"s", "missing or non-number field: s"},
        {"none", "missing or non-number field: none"},
    };
    for (const Case& c : cases) {
        int v = 9;
        std::string error;
        EXPECT_FALSE(ReadIntChecked(o, c.key, v, 0, 2, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(v, 9);
    }
    JObject inf{{"x", J(INFINITY)}};
    std::string error;
    int v = 0;
    EXPECT_FALSE(ReadIntChecked(inf, "x", v, 0, 2, error));
    EXPECT_EQ(error, "non-finite number in field: x");
    EXPECT_TRUE(ReadIntChecked(o, "ok", v, 0, 2, error));
    EXPECT_EQ(v, 2);
}

TEST(JsonFieldAccess, OtherKindsLeaveTheOutputAlone) {
    JObject o = ParseObject(
        "{\"f\":0.1,\"huge\":1e300,\"s\":\"x\",\"b\":true,\"o\":{},\"a\":[1,2]}");
    float f = 4.0f;
    ReadFloatField(o, "f", f);
    EXPECT_EQ(f, 0.1f);
    ReadFloatField(o, "huge", f);
    EXPECT_TRUE(std::isinf(f));
    for (const char* key : {"s", "b", "missing"}) {
        f = 4.0f;
        ReadFloatField(o, key, f);
        EXPECT_EQ(f, 4.0f) << key;
    }

    bool b = false;
    GetBool(o, "f", b);
    EXPECT_FALSE(b);
    GetBool(o, "b", b);
    EXPECT_TRUE(b);

    std::string s = "keep";
    EXPECT_FALSE(ReadStringField(o, "f", s));
    EXPECT_FALSE(GetStr(o, "missing", s));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(GetStr(o, "s", s));
    EXPECT_EQ(s, "x");

    const JArray* arr = nullptr;
    EXPECT_FALSE(GetArr(o, "o", arr));
    EXPECT_EQ(arr, nullptr);
    EXPECT_TRUE(GetArr(o, "a", arr));
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr, &std::get<JArray>(o.at("a")));  // points into the object, no copy
}

//-------------------------------------------------------------------------------------------------
// Bindings file writer
//-------------------------------------------------------------------------------------------------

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

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

using namespace Glimmerstack::modules::inputCore;

namespace {

std::string Golden(const char* name) {
    std::ifstream in(std::string(GLIMMERSTACK_SOURCE_DIR) + "/tests/engine/input/bindings/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CustomProcessor : Processor {
    void Process(glm::vec2&) override {}
    void Process(glm::vec3&) override {}
};

// Key bindings with a fixed scancode, so nothing here asks a keyboard layout.
Binding Key(int key, int scancode) {
    Binding b;
    b.glfwKey = key;
    b.glfwScanCode = scancode;
    return b;
}

Binding OfType(BindingType type) {
    Binding b;
    b.type = type;
    return b;
}

Binding Composite(BindingType type, std::vector<Binding> children) {
    Binding b = OfType(type);
    b.children = std::move(children);
    return b;
}

template <typename T>
std::shared_ptr<T> Make(void (*set)(T&)) {
    auto p = std::make_shared<T>();
    set(*p);
    return p;
}

ActionDesc Action(std::string name, std::string display, ActionType type, bool rebindable) {
    ActionDesc a;
    a.name = std::move(name);
    a.display = std::move(display);
    a.type = type;
    a.rebindable = rebindable;
    return a;
}

Binding Axis1D(int axis, float scale) {
    Binding b = OfType(BindingType::GamepadAxis1D);
    b.gamepadAxis = axis;
    b.scale = scale;
    return b;
}

Registry ExamplesRegistry() {
    Registry r;
    r.AddMap("Drone");
    ActionDesc yaw = Action("Yaw", "Yaw", ActionType::Axis1D, true);
    Binding pair = Composite(BindingType::CompositeKeyAxis1D, {Key(81, 24), Key(69, 26)});
    yaw.bindings = {pair, Axis1D(0, 1.0f)};
    Binding disabled = Axis1D(1, -1.0f);
    disabled.enabled = false;
    disabled.processors.push_back(std::make_shared<DeadzoneProcessor>());
    yaw.inputGroups.push_back({"default", {pair, disabled}});
    r.maps[0].actions.push_back(std::move(yaw));
    return r;
}

Registry EveryKindRegistry() {
    Registry r;
    r.AddMap("Empty");
    r.maps[0].deviceGroupScoped = false;
    r.maps[0].enabled = false;  // never written

    r.AddMap("Kinds");
    ActionDesc toggle = Action("Toggle", "", ActionType::Toggle, false);
    toggle.description = "never written";
    toggle.toggleSetOn = 1;
    toggle.processors = {
        Make<ScaleProcessor>([](ScaleProcessor& p) { p.scale = 2.0f; }), nullptr,
        std::make_shared<CustomProcessor>(),
        Make<ModifierProcessor>([](ModifierProcessor& p) {
            p.inactive = 0.5f;
            p.active = 2.0f;
            p.channels = 2;
            p.button = OfType(BindingType::MouseButton);
            p.button.glfwMouseButton = 1;
        })};
    toggle.gameProcessors.push_back(std::make_shared<ClampProcessor>());  // never written
    toggle.inputGroups = {{"", {}}, {"default", {}}};
    r.maps[1].actions.push_back(std::move(toggle));

    ActionDesc leaves = Action("Leaves", "\"q\\b\tt\nn\rr\x01\xC3\xA9", ActionType(7), true);
    auto& b = leaves.bindings;
    b.push_back(Key(-1, -1));
    b.push_back(OfType(BindingType::MouseButton));
    b.back().glfwMouseButton = 2;
    for (int t = 2; t <= 5; ++t) b.push_back(OfType(BindingType(t)));
    b.push_back(OfType(BindingType::GamepadButton));
    b.back().gamepadIndex = 0;
    b.back().gamepadButton = 3;
    b.back().gamepadGuid = "03000000de280000ff11000001000000";
    b.back().gamepadName = "Pad";
    b.back().glfwKey = 65;  // a field of another kind: not written
    b.push_back(Axis1D(2, 0.5f));
    b.back().gamepadIndex = 1;
    b.back().gamepadName = "Only Name";
    b.push_back(OfType(BindingType::GamepadAxis2D));
    b.back().gamepadAxisX = 0;
    b.back().gamepadAxisY = 1;
    b.back().scaleY = -1.0f;
    b.push_back(OfType(BindingType::JoystickButton));
    b.back().joystickId = 3;
    b.back().joystickButton = 12;
    b.back().joystickGuid = "guid";
    b.push_back(OfType(BindingType::JoystickAxis1D));
    b.back().joystickAxis = 4;
    b.back().joystickScale = 1.0f / 3.0f;
    b.push_back(OfType(BindingType::JoystickAxis2D));
    b.back().joystickId = 0;
    b.back().joystickAxisX = 0;
    b.back().joystickAxisY = 1;
    b.back().joystickScaleX = 0.00001f;
    b.back().joystickScaleY = 1000000.0f;
    b.push_back(OfType(BindingType::JoystickAxis3D));
    b.back().joystickId = 0;
    b.back().joystickAxisX = 0;
    b.back().joystickAxisY = 1;
    b.back().joystickAxisZ = 2;
    b.back().joystickScaleX = 1.2345678f;
    b.back().joystickScaleY = -0.0f;
    b.back().joystickScaleZ = 0.1f;
    b.push_back(OfType(BindingType::ButtonFromAxis1D));
    b.back().enabled = false;
    b.back().axisToButtonEnabled = true;
    b.back().axisToButtonUseMin = true;
    b.back().axisToButtonWasActive = true;  // evaluation state: never written
    b.push_back(OfType(BindingType::CompositeAxis2D));
    b.push_back(OfType(BindingType::CompositeAxis3D));
    b.push_back(OfType(BindingType(99)));
    b.push_back(OfType(BindingType::GamepadAxis2D));
    b.back().scaleX = std::numeric_limits<float>::quiet_NaN();
    b.back().scaleY = std::numeric_limits<float>::infinity();
    b.push_back(Axis1D(-1, -std::numeric_limits<float>::infinity()));
    r.maps[1].actions.push_back(std::move(leaves));

    ActionDesc modded = Action("Modded", "Modded", ActionType::Axis2D, true);
    modded.processors = {
        Make<OffsetProcessor>([](OffsetProcessor& p) {
            p.offset = -0.25f;
            p.channels = 1;
        }),
        std::make_shared<MapProcessor>(),
        Make<ClampProcessor>([](ClampProcessor& p) { p.channels = 3; }),
        std::make_shared<SphericalClampProcessor>(),
        std::make_shared<AxisCalibrationProcessor>(),
        Make<ReorderAxesProcessor>([](ReorderAxesProcessor& p) {
            p.outX = 1;
            p.outY = 0;
        })};
    Binding stick = Composite(
        BindingType::CompositeAxis2D,
        {Composite(BindingType::CompositeKeyAxis1D, {Key(65, 38), Key(68, 40)}),
         Composite(BindingType::ButtonFromAxis1D, {Axis1D(-1, 1.0f)})});
    stick.children[1].axisToButtonEnabled = true;
    stick.children[1].axisToButtonUseMin = true;
    stick.processors.push_back(Make<ModifierProcessor>([](ModifierProcessor& p) {
        p.enabled = false;
        p.button = Key(340, 50);
        p.button.processors.push_back(
            Make<ScaleProcessor>([](ScaleProcessor& s) { s.channels = 1; }));
    }));
    modded.bindings.push_back(std::move(stick));
    r.maps[1].actions.push_back(std::move(modded));

    r.AddMap("Last");
    ActionDesc fire = Action("Fire", "Fire!", ActionType::Button, true);
    fire.bindings.push_back(OfType(BindingType::MouseButton));
    fire.bindings.back().glfwMouseButton = 0;
    r.maps[2].actions.push_back(std::move(fire));
    return r;
}

}  // namespace

TEST(BindingsFileWriter, EmptyRegistryIsFiveLines) {
    EXPECT_EQ(io::SerializeRegistryToJson(Registry()), Golden("empty.json"));
}

// The layout's two worked examples (a key pair first of two bindings; a disabled axis with a
// processor, last binding of a group) inside their whole document.
TEST(BindingsFileWriter, WritesTheWorkedExamples) {
    EXPECT_EQ(io::SerializeRegistryToJson(ExamplesRegistry()), Golden("examples.json"));
}

// Every binding kind, every processor kind, empty lists, escapes, optional device strings,
// number formats, non-finite numbers, type values outside their enumerations.
TEST(BindingsFileWriter, WritesEveryKindByteForByte) {
    std::string text = io::SerializeRegistryToJson(EveryKindRegistry());
    std::string golden = Golden("every_kind.json");
    EXPECT_EQ(text, golden);
    EXPECT_EQ(text.find('\t'), std::string::npos);  // tabs only ever come out escaped
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// A NaN comes out as 0 and an infinity as the largest float, so the text always reads back.
TEST(BindingsFileWriter, NonFiniteNumbersReadBack) {
    Registry r;
    r.AddMap("M");
    ActionDesc a = Action("A", "A", ActionType::Axis1D, true);
    a.bindings.push_back(Axis1D(0, std::numeric_limits<float>::infinity()));
    a.bindings.push_back(Axis1D(0, -std::numeric_limits<float>::infinity()));
    a.bindings.push_back(Axis1D(0, std::numeric_limits<float>::quiet_NaN()));
    r.maps[0].actions.push_back(std::move(a));
    Registry back;
    io::DeserializeResult result = io::DeserializeRegistryFromJson(back, io::SerializeRegistryToJson(r));
    ASSERT_TRUE(result.ok) << result.error;
    const auto& read = back.maps[0].actions[0].bindings;
    EXPECT_EQ(read[0].scale, 3.40282e+38f);
    EXPECT_EQ(read[1].scale, -3.40282e+38f);
    EXPECT_EQ(read[2].scale, 0.0f);
}
