/*
 * Checks the bindings-file JSON layer from the lowest level up. At the bottom are the Parser (one
 * value per call, with error text and the stop position) and the field readers over parsed
 * objects. Next come the writer, compared byte for byte with files under
 * tests/engine/input/bindings, and the reader with each of its refusal messages, defaults,
 * migrations and group normalisation. Round trips show that writing settles after one pass. Last,
 * the file limits are checked: binding nodes (with the copies the reader makes), node name text,
 * and parsed values, each loaded right up to its limit and refused one step past it.
 */
#include "engine/input/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Glimmerstack::modules::inputCore::io;

namespace {

// One ParseValue call's result: success, the value, the parser's error text and the position where
// it stopped.
struct ParseOutcome {
    bool ok;
    J value;
    std::string error;
    std::size_t position;
};

// Parses a single value and reports where it stopped. Nothing checks the text after it.
ParseOutcome Parse(std::string_view text) {
    Parser p(text);
    J v;
    bool ok = p.ParseValue(v);
    return {ok, std::move(v), p.error, p.position};
}

// Expects an object. std::get throws if the text parsed as another kind.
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
    // Each case must fail and give exactly its own message.
    for (const Case& c : cases) {
        ParseOutcome r = Parse(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}

TEST(JsonParser, DirectCallsExpectTheirOpeningCharacter) {
    // The array and object entry points check their own opening character, whatever the text
    // holds.
    Parser a("{}");
    // The output is preset to 5.0 to show that a failed call leaves it untouched.
    J out = 5.0;
    EXPECT_FALSE(a.ParseArray(out));
    EXPECT_EQ(a.error, "Expected [");
    EXPECT_EQ(std::get<double>(out), 5.0);  // untouched on failure
    Parser o("[]");
    EXPECT_FALSE(o.ParseObject(out));
    EXPECT_EQ(o.error, "Expected {");
}

// Numbers follow a looser grammar than JSON. A trailing '.' is allowed, '-' may come straight
// before '.', and leading zeros are kept. The position shows how much was consumed: "1.5.3" stops
// at 3, after "1.5", and "0.25 " stops at 4, before the space.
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
    // Underflow is not an error: 1e-400 reads as 0, while 1e-310 stays a subnormal double.
    for (const Case& c : cases) {
        ParseOutcome r = Parse(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(std::get<double>(r.value), c.value) << c.text;
        EXPECT_EQ(r.position, c.position) << c.text;
    }
    // EXPECT_EQ cannot tell -0 from 0, so the sign of an underflowed negative is checked here
    // separately.
    EXPECT_TRUE(std::signbit(std::get<double>(Parse("-1e-400").value)));
}

TEST(JsonParser, LiteralsAreRecognisedByTheirLettersAlone) {
    // A literal is matched by its letters alone, with no check of what follows. "truex" stops at
    // 4, and "nullnull" is one null.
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
    // Escapes are resolved, while raw tabs, newlines, control bytes and multibyte bytes inside the
    // quotes pass through unchanged.
    ParseOutcome r = Parse("\"a\\/b\\\"\\\\\\b\\f\\n\\r\\t\tx\ny\x01\xC3\xA9\"");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(std::get<std::string>(r.value),
              std::string("a/b\"\\\b\f\n\r\t\tx\ny\x01\xC3\xA9"));
}

TEST(JsonParser, ContainersAndWhitespace) {
    // Whitespace includes \v and \f besides space, tab, CR and LF, both inside containers and
    // before the value.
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
    // Of two equal keys the first is kept and the second dropped, leaving one member.
    JObject o = ParseObject("{\"a\":1,\"a\":2}");
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(std::get<double>(o.at("a")), 1.0);
}

TEST(JsonParser, TextAfterTheFirstValueIsNeverRead) {
    // The parser stops after the first complete value at position 9, so anything after it,
    // brackets included, is never read.
    ParseOutcome r = Parse("{\"a\":[1]} ]]] garbage \"");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.position, 9u);
}

TEST(JsonParser, NestingIsBounded) {
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    // Exactly kMaxNestingDepth brackets parse, and one more gives the depth message.
    EXPECT_TRUE(Parse(nested(kMaxNestingDepth)).ok);
    ParseOutcome deep = Parse(nested(kMaxNestingDepth + 1));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.error, "Nesting too deep");

    // Far deeper than any stack would survive without the limit, unterminated as well.
    ParseOutcome hostile = Parse(std::string(100000, '['));
    EXPECT_FALSE(hostile.ok);
    EXPECT_EQ(hostile.error, "Nesting too deep");

    std::string objects;
    // Objects count toward the same depth as arrays. 300 nested objects are refused just as the
    // brackets were.
    for (int i = 0; i < 300; ++i) objects += "{\"a\":";
    EXPECT_EQ(Parse(objects).error, "Nesting too deep");
}

TEST(JsonFieldAccess, IntegersMustBeWholeAndWithin32Bits) {
    JObject o = ParseObject(
        "{\"whole\":3.0,\"frac\":3.5,\"big\":3000000000,\"str\":\"3\",\"neg\":-2147483648}");
    // The output starts at -7, so each refusal below can show it was left alone.
    int v = -7;
    // A whole double such as 3.0 reads as an int. A fraction, a value past 32 bits, a string and a
    // missing key each return false without writing.
    EXPECT_TRUE(ReadIntField(o, "whole", v));
    EXPECT_EQ(v, 3);
    for (const char* key : {"frac", "big", "str", "missing"}) {
        v = -7;
        EXPECT_FALSE(ReadIntField(o, key, v)) << key;
        EXPECT_EQ(v, -7) << key;
    }
    // INT32_MIN itself is accepted: the range check includes its lower bound.
    EXPECT_TRUE(ReadIntField(o, "neg", v));
    EXPECT_EQ(v, INT32_MIN);
}

TEST(JsonFieldAccess, ReadIntCheckedNamesTheFailedTest) {
    // ReadIntChecked here takes the range 0 to 2. Its messages show the order of the checks:
    // missing or non-number first, then non-finite, then non-integer, then out of range.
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
    // outZ, past 32 bits, is reported as a non-integer, while outY (3) is an integer outside 0 to
    // 2. Every failure leaves v at 9.
    for (const Case& c : cases) {
        int v = 9;
        std::string error;
        EXPECT_FALSE(ReadIntChecked(o, c.key, v, 0, 2, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(v, 9);
    }
    // The parser refuses infinities, so the object is built directly to reach the non-finite
    // check.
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
    // 0.1 reads as the float nearest it, which is why it is compared with 0.1f.
    ReadFloatField(o, "f", f);
    EXPECT_EQ(f, 0.1f);
    // A number past the float range is no float: it is left alone like another kind.
    for (const char* key : {"huge", "s", "b", "missing"}) {
        f = 4.0f;
        ReadFloatField(o, key, f);
        EXPECT_EQ(f, 4.0f) << key;
    }

    bool b = false;
    // GetBool ignores a number, so b stays false until a real bool is read.
    GetBool(o, "f", b);
    EXPECT_FALSE(b);
    GetBool(o, "b", b);
    EXPECT_TRUE(b);

    std::string s = "keep";
    // String readers return false and keep "keep" when the member is another kind or missing.
    EXPECT_FALSE(ReadStringField(o, "f", s));
    EXPECT_FALSE(GetStr(o, "missing", s));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(GetStr(o, "s", s));
    EXPECT_EQ(s, "x");

    // GetArr fails on an object and leaves the pointer null.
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

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

using namespace Glimmerstack::modules::inputCore;

namespace {

// Reads a file from the bindings folder in binary mode, so the comparison sees every byte, line
// endings included.
std::string Golden(const char* name) {
    std::ifstream in(std::string(GLIMMERSTACK_SOURCE_DIR) + "/tests/engine/input/bindings/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A processor kind the writer has no name for, to show how unknown kinds come out.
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

// Builds a shared processor and lets a lambda set its fields. A lambda without captures converts
// to the function pointer taken here.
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

// One map, "Drone", with one Yaw action. Its active bindings are a key pair and pad axis 0. Its
// default group holds the same pair and a disabled, inverted axis 1 carrying a deadzone.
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

// Covers the writer's cases across three maps: an empty map, a map of action kinds, and a last map
// that closes the document.
Registry EveryKindRegistry() {
    Registry r;
    r.AddMap("Empty");
    // The empty map is not group-scoped and is disabled. The enabled flag is never written, and
    // the reader gives every map enabled.
    r.maps[0].deviceGroupScoped = false;
    r.maps[0].enabled = false;  // never written

    r.AddMap("Kinds");
    ActionDesc toggle = Action("Toggle", "", ActionType::Toggle, false);
    toggle.description = "never written";
    toggle.toggleSetOn = 1;
    // The action list holds a null entry and the unknown custom kind next to Scale and a Modifier,
    // so the writer's handling of each shows in the golden text.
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
    // An unnamed group and a "default" group, both without bindings.
    toggle.inputGroups = {{"", {}}, {"default", {}}};
    r.maps[1].actions.push_back(std::move(toggle));

    // The display holds quotes, backslashes, control characters and multibyte bytes for the escape
    // rules. ActionType(7) lies outside the enumeration.
    ActionDesc leaves = Action("Leaves", "\"q\\b\tt\nn\rr\x01\xC3\xA9", ActionType(7), true);
    auto& b = leaves.bindings;
    b.push_back(Key(-1, -1));
    b.push_back(OfType(BindingType::MouseButton));
    b.back().glfwMouseButton = 2;
    // Binding types 2 to 5 with only their default fields set.
    for (int t = 2; t <= 5; ++t) b.push_back(OfType(BindingType(t)));
    b.push_back(OfType(BindingType::GamepadButton));
    b.back().gamepadIndex = 0;
    b.back().gamepadButton = 3;
    b.back().gamepadGuid = "03000000de280000ff11000001000000";
    b.back().gamepadName = "Pad";
    // The key code belongs to another binding kind, so the writer leaves it out.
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
    // A third has more digits than the writer keeps, so this checks its rounding.
    b.back().joystickScale = 1.0f / 3.0f;
    b.push_back(OfType(BindingType::JoystickAxis2D));
    b.back().joystickId = 0;
    b.back().joystickAxisX = 0;
    b.back().joystickAxisY = 1;
    // Very small and very large scales, and below them -0, check the number format at its
    // extremes.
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
    // A binding type outside the enumeration.
    b.push_back(OfType(BindingType(99)));
    b.push_back(OfType(BindingType::GamepadAxis2D));
    // NaN and infinity scales for the writer's substitution.
    b.back().scaleX = std::numeric_limits<float>::quiet_NaN();
    b.back().scaleY = std::numeric_limits<float>::infinity();
    b.push_back(Axis1D(-1, -std::numeric_limits<float>::infinity()));
    r.maps[1].actions.push_back(std::move(leaves));

    ActionDesc modded = Action("Modded", "Modded", ActionType::Axis2D, true);
    // One of each remaining processor kind, with some channel masks changed from their defaults.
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
    // A composite whose children are themselves a key pair and an axis-to-button with a child of
    // its own, so the writer nests three levels.
    Binding stick = Composite(
        BindingType::CompositeAxis2D,
        {Composite(BindingType::CompositeKeyAxis1D, {Key(65, 38), Key(68, 40)}),
         Composite(BindingType::ButtonFromAxis1D, {Axis1D(-1, 1.0f)})});
    stick.children[1].axisToButtonEnabled = true;
    stick.children[1].axisToButtonUseMin = true;
    // A disabled modifier on the composite. Its button is a key with a processor of its own.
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
    // The display's tab and CR bytes must appear only in escaped form.
    EXPECT_EQ(text.find('\t'), std::string::npos);  // tabs only ever come out escaped
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// A NaN comes out as 0 and an infinity as the largest float, so the text always reads back.
TEST(BindingsFileWriter, NonFiniteNumbersReadBack) {
    // Infinity, minus infinity and NaN scales must produce text the reader accepts.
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
    // Infinity is written as the largest float in six significant digits, which reads back as the
    // float nearest 3.40282e38, just below the largest. NaN comes back as 0.
    EXPECT_EQ(read[0].scale, 3.40282e+38f);
    EXPECT_EQ(read[1].scale, -3.40282e+38f);
    EXPECT_EQ(read[2].scale, 0.0f);
}

//-------------------------------------------------------------------------------------------------
// Bindings file reader
//-------------------------------------------------------------------------------------------------

namespace {

// A version 6 document around the given maps array.
std::string Doc(const std::string& maps) { return "{\"version\":6,\"maps\":" + maps + "}"; }

std::string WithAction(const std::string& action) {
    return Doc("[{\"name\":\"M\",\"actions\":[" + action + "]}]");
}

// Action type 0 unless given.
std::string WithBindings(const std::string& bindings, int actionType = 0) {
    return WithAction("{\"name\":\"A\",\"type\":" + std::to_string(actionType) +
                      ",\"bindings\":[" + bindings + "]}");
}

// A type 2 action with the given processors and no bindings.
std::string WithProcessors(const std::string& processors) {
    return WithAction("{\"name\":\"A\",\"type\":2,\"processors\":[" + processors +
                      "],\"bindings\":[]}");
}

io::DeserializeResult Read(Registry& r, const std::string& text) {
    return io::DeserializeRegistryFromJson(r, text);
}

// The one action of a document read with WithAction and friends.
ActionDesc ReadAction(const std::string& text) {
    Registry r;
    io::DeserializeResult result = Read(r, text);
    EXPECT_TRUE(result.ok) << result.error << "\n" << text;
    if (r.maps.empty() || r.maps[0].actions.empty()) return {};
    return r.maps[0].actions[0];
}

// Casts the i-th action processor to the expected kind. On a mismatch it records a failure and
// returns a static default object, so callers never dereference null.
template <typename T>
const T& ProcessorAs(const ActionDesc& action, std::size_t i = 0) {
    const T* p = dynamic_cast<const T*>(action.processors.at(i).get());
    EXPECT_NE(p, nullptr);
    static const T fallback{};
    return p ? *p : fallback;
}

}  // namespace

TEST(BindingsFileReader, EveryFailureGivesItsMessage) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"{\"version\":6,", "Expected string"},
        {"", "Unexpected token"},
        {"[]", "root must be object"},
        {"{}", "missing version"},
        {"{\"version\":\"6\",\"maps\":[]}", "missing version"},
        {"{\"version\":6.5,\"maps\":[]}", "version must be integer"},
        {"{\"version\":1e10,\"maps\":[]}", "version must be integer"},
        {"{\"version\":5,\"maps\":[]}", "unsupported version"},
        {"{\"version\":7,\"maps\":[]}", "unsupported version"},
        {"{\"version\":6}", "missing maps"},
        {"{\"version\":6,\"maps\":{}}", "missing maps"},
        {Doc("[1]"), "map entry must be object"},
        {Doc("[{\"actions\":[]}]"), "map missing name"},
        {Doc("[{\"name\":3,\"actions\":[]}]"), "map missing name"},
        {Doc("[{\"name\":\"M\"}]"), "map missing actions"},
        {WithAction("[]"), "action entry must be object"},
        {WithAction("{\"type\":0,\"bindings\":[]}"), "action missing name"},
        {WithAction("{\"name\":\"A\",\"bindings\":[]}"), "action missing type"},
        {WithAction("{\"name\":\"A\",\"type\":\"1\",\"bindings\":[]}"), "action missing type"},
        {WithAction("{\"name\":\"A\",\"type\":1.5,\"bindings\":[]}"), "action type must be integer"},
        {WithAction("{\"name\":\"A\",\"type\":5,\"bindings\":[]}"), "action has invalid type"},
        {WithAction("{\"name\":\"A\",\"type\":-1,\"bindings\":[]}"), "action has invalid type"},
        {WithAction("{\"name\":\"A\",\"type\":0}"), "action missing bindings"},
        {WithAction("{\"name\":\"A\",\"type\":0,\"bindings\":{}}"), "action missing bindings"},
        {WithAction("{\"name\":\"A\",\"type\":0,\"bindings\":[],\"inputGroups\":[1]}"),
         "input group entry must be object"},
        {WithAction("{\"name\":\"A\",\"type\":0,\"bindings\":[],\"inputGroups\":[{\"bindings\":[]}]}"),
         "input group missing name"},
        {WithAction("{\"name\":\"A\",\"type\":0,\"bindings\":[],\"inputGroups\":[{\"name\":\"g\"}]}"),
         "input group missing bindings"},
        {WithBindings("1"), "binding must be object"},
        {WithBindings("{}"), "binding missing type"},
        {WithBindings("{\"type\":2.5}"), "binding missing type"},
        {WithBindings("{\"type\":\"3\"}"), "binding missing type"},
        {WithBindings("{\"type\":17}"), "binding has invalid type value"},
        {WithBindings("{\"type\":-1}"), "binding has invalid type value"},
        {WithBindings("{\"type\":0,\"enabled\":0}"), "binding enabled must be bool"},
        {WithBindings("{\"type\":14,\"children\":{}}"), "children must be array"},
        {WithBindings("{\"type\":14,\"children\":[{\"type\":0},[]]}"), "binding must be object"},
        {WithBindings("{\"type\":0,\"processors\":{}}"), "processors must be array"},
        {WithProcessors("3"), "processor entry must be object"},
        {WithProcessors("{}"), "processor missing type"},
        {WithProcessors("{\"type\":null}"), "processor missing type"},
        {WithProcessors("{\"type\":\"scale\",\"scale\":2,\"channels\":7}"),
         "Unknown processor type: scale"},
        {WithProcessors("{\"type\":\"Custom\"}"), "Unknown processor type: Custom"},
        {WithProcessors("{\"type\":\"null\"}"), "Unknown processor type: null"},
        {WithProcessors("{\"type\":\"ReorderAxes\",\"outX\":3,\"outY\":1,\"outZ\":2}"),
         "out of range field: outX"},
        {WithProcessors("{\"type\":\"ReorderAxes\",\"outX\":0,\"outY\":1.5,\"outZ\":2}"),
         "non-integer number in field: outY"},
        {WithProcessors("{\"type\":\"ReorderAxes\",\"outX\":0,\"outY\":1}"),
         "missing or non-number field: outZ"},
        {WithProcessors("{\"type\":\"Modifier\"}"), "Modifier missing button"},
        {WithProcessors("{\"type\":\"Modifier\",\"button\":{\"type\":0}}"),
         "Modifier missing channels"},
        {WithProcessors("{\"type\":\"Modifier\",\"channels\":7,\"button\":5}"),
         "binding must be object"},
        {WithProcessors("{\"type\":\"Modifier\",\"channels\":7,\"button\":{\"type\":99}}"),
         "binding has invalid type value"},
        {WithProcessors("{\"type\":\"Modifier\",\"channels\":7,\"button\":{\"type\":0,"
                        "\"processors\":[{\"type\":\"Offset\",\"offset\":1}]}}"),
         "Offset missing channels"},
    };
    // Each case must fail with exactly its message and leave both lookup tables empty.
    for (const Case& c : cases) {
        Registry r;
        io::DeserializeResult result = Read(r, c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.error, c.error) << c.text;
        EXPECT_TRUE(r.mapIndexByName.empty());
        EXPECT_TRUE(r.actionIndexByName.empty());
    }
}

// Each required parameter of the float kinds, in the order they are tested.
TEST(BindingsFileReader, FloatProcessorsRequireEveryParameter) {
    struct Kind {
        const char* name;
        std::vector<const char*> params;
    } kinds[] = {
        {"Scale", {"scale", "channels"}},
        {"Offset", {"offset", "channels"}},
        {"Map", {"inMin", "inMax", "outMin", "outMax", "channels"}},
        {"Clamp", {"minValue", "maxValue", "channels"}},
        {"SphericalClamp", {"maxLength", "channels"}},
        {"AxisCalibration", {"center", "deadzone", "negativeMax", "positiveMax", "channels"}},
        {"Deadzone", {"deadzone", "channels"}},
    };
    for (const Kind& kind : kinds) {
        // The missing parameter is given as a string, a non-number. All the others are present, so
        // the message names the first one the reader tests and finds missing or wrong.
        for (std::size_t missing = 0; missing < kind.params.size(); ++missing) {
            // Parameters before the missing one are present; later ones are present too, so
            // the message proves the testing order. The missing one is a string: "not a number".
            std::string p = std::string("{\"type\":\"") + kind.name + "\"";
            for (std::size_t i = 0; i < kind.params.size(); ++i)
                p += std::string(",\"") + kind.params[i] + "\":" + (i == missing ? "\"1\"" : "1");
            p += "}";
            Registry r;
            io::DeserializeResult result = Read(r, WithProcessors(p));
            EXPECT_EQ(result.error, std::string(kind.name) + " missing " + kind.params[missing]);
        }
    }
}

// Parameters within range are taken as given.
TEST(BindingsFileReader, ProcessorParametersWithinTheirTypesAreTakenAsGiven) {
    ActionDesc a = ReadAction(WithProcessors(
        "{\"type\":\"Scale\",\"scale\":3e38,\"channels\":15},"
        "{\"type\":\"Offset\",\"offset\":-0.5,\"channels\":-1},"
        "{\"type\":\"Deadzone\",\"deadzone\":0.2,\"channels\":2.9},"
        "{\"type\":\"Clamp\",\"minValue\":-2,\"maxValue\":2,\"channels\":-2147483648},"
        "{\"type\":\"ReorderAxes\",\"outX\":2,\"outY\":0,\"outZ\":1.0},"
        "{\"type\":\"Modifier\",\"channels\":3,\"button\":{\"type\":1,\"glfwMouseButton\":4}},"
        "{\"type\":\"Modifier\",\"enabled\":false,\"inactive\":0.25,\"active\":\"x\",\"channels\":7,"
        "\"button\":{\"type\":0,\"action\":\"Own\",\"glfwKey\":340}}"));
    ASSERT_EQ(a.processors.size(), 7u);
    // Channel masks keep only the low three bits of the truncated integer: 15 and -1 give 7, 2.9
    // gives 2, and INT32_MIN gives 0. A whole 1.0 is accepted for outZ.
    EXPECT_EQ(ProcessorAs<ScaleProcessor>(a, 0).scale, 3e38f);
    EXPECT_EQ(ProcessorAs<ScaleProcessor>(a, 0).channels, 7);
    EXPECT_EQ(ProcessorAs<OffsetProcessor>(a, 1).offset, -0.5f);
    EXPECT_EQ(ProcessorAs<OffsetProcessor>(a, 1).channels, 7);
    EXPECT_EQ(ProcessorAs<DeadzoneProcessor>(a, 2).channels, 2);
    EXPECT_EQ(ProcessorAs<ClampProcessor>(a, 3).channels, 0);
    const auto& reorder = ProcessorAs<ReorderAxesProcessor>(a, 4);
    EXPECT_EQ(reorder.outX, 2);
    EXPECT_EQ(reorder.outY, 0);
    EXPECT_EQ(reorder.outZ, 1);
    // A modifier missing inactive and active gets 0 and 1. A button read inside a processor
    // belongs to no action.
    const auto& plain = ProcessorAs<ModifierProcessor>(a, 5);
    EXPECT_TRUE(plain.enabled);
    EXPECT_EQ(plain.inactive, 0.0f);
    EXPECT_EQ(plain.active, 1.0f);
    EXPECT_EQ(plain.channels, 3);
    EXPECT_EQ(plain.button.type, BindingType::MouseButton);
    EXPECT_EQ(plain.button.glfwMouseButton, 4);
    EXPECT_EQ(plain.button.action, "");  // a modifier's button belongs to no action
    // active given as a string keeps its default of 1. The button keeps its own action name "Own".
    const auto& own = ProcessorAs<ModifierProcessor>(a, 6);
    EXPECT_FALSE(own.enabled);
    EXPECT_EQ(own.inactive, 0.25f);
    EXPECT_EQ(own.active, 1.0f);
    EXPECT_EQ(own.button.action, "Own");
    EXPECT_EQ(own.button.glfwKey, 340);
}

TEST(BindingsFileReader, OptionalValuesOfAnotherKindKeepTheirDefaults) {
    // Values of the wrong kind keep their defaults rather than failing the read, and the trailing
    // text after the document is ignored.
    Registry r;
    io::DeserializeResult result = Read(
        r, "{\"version\":6.0,\"maps\":["
           "{\"name\":\"A\",\"actions\":[]},"
           "{\"name\":\"B\",\"deviceGroupScoped\":0,\"actions\":[]},"
           "{\"name\":\"C\",\"deviceGroupScoped\":false,\"actions\":["
           "{\"name\":\"Plain\",\"type\":0,\"toggleSetOn\":1,\"bindings\":["
           "{\"type\":0,\"glfwKey\":65.5,\"glfwScanCode\":\"A\",\"gamepadButton\":3,\"action\":\"X\"},"
           "{\"type\":7,\"gamepadIndex\":2,\"gamepadAxis\":1,\"scale\":\"2\",\"gamepadGuid\":5,"
           "\"gamepadName\":\"Pad\",\"unknownKey\":1}]},"
           "{\"name\":\"T\",\"display\":\"\",\"rebindable\":true,\"type\":1,"
           "\"toggleSetOn\":1,\"toggleResetOn\":2,\"bindings\":[]},"
           "{\"name\":\"U\",\"display\":7,\"type\":1,\"toggleSetOn\":true,\"toggleResetOn\":1.0,"
           "\"bindings\":[]}]}]} trailing text [[[");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.error, "");
    ASSERT_EQ(r.maps.size(), 3u);
    // deviceGroupScoped given as the number 0 is not a bool, so map B stays scoped. Every map is
    // read as enabled.
    EXPECT_TRUE(r.maps[0].deviceGroupScoped);
    EXPECT_TRUE(r.maps[1].deviceGroupScoped);
    EXPECT_FALSE(r.maps[2].deviceGroupScoped);
    for (const MapDesc& m : r.maps) EXPECT_TRUE(m.enabled);

    const ActionDesc& plain = r.maps[2].actions[0];
    // Without a display, the action's name is used.
    EXPECT_EQ(plain.display, "Plain");
    EXPECT_FALSE(plain.rebindable);
    // toggleSetOn is read only for Toggle actions (type 1), so the button action keeps 0.
    EXPECT_EQ(plain.toggleSetOn, 0);
    const Binding& key = plain.bindings[0];
    // A fraction or a string leaves the key fields at -1. gamepadButton is not a key binding's
    // field and stays -1. The binding's own action "X" gives way to the action's name.
    EXPECT_EQ(key.glfwKey, -1);
    EXPECT_EQ(key.glfwScanCode, -1);
    EXPECT_EQ(key.gamepadButton, -1);
    EXPECT_EQ(key.action, "Plain");
    const Binding& axis = plain.bindings[1];
    EXPECT_EQ(axis.gamepadIndex, 2);
    EXPECT_EQ(axis.gamepadAxis, 1);
    // A string scale keeps 1, a numeric guid keeps an empty string, and the unknown key is
    // ignored.
    EXPECT_EQ(axis.scale, 1.0f);
    EXPECT_EQ(axis.gamepadGuid, "");
    EXPECT_EQ(axis.gamepadName, "Pad");
    EXPECT_EQ(axis.axisToButtonMin, 0.5f);

    const ActionDesc& t = r.maps[2].actions[1];
    // An empty display is kept. A numeric display falls back to the name.
    EXPECT_EQ(t.display, "");
    EXPECT_TRUE(t.rebindable);
    // Only exactly 1 counts: toggleResetOn 2 reads as 0 and true reads as 0, while 1.0 reads as 1.
    EXPECT_EQ(t.toggleSetOn, 1);
    EXPECT_EQ(t.toggleResetOn, 0);
    const ActionDesc& u = r.maps[2].actions[2];
    EXPECT_EQ(u.display, "U");
    EXPECT_EQ(u.toggleSetOn, 0);
    EXPECT_EQ(u.toggleResetOn, 1);

    // Lookup tables are rebuilt on success.
    EXPECT_EQ(r.ResolveToggle("C", "T").actionIndex, 1u);
}

// Every binding takes its action's name at any depth, in groups too, whatever the file gives.
TEST(BindingsFileReader, BindingsTakeTheirActionsName) {
    ActionDesc a = ReadAction(WithAction(
        "{\"name\":\"Stick\",\"type\":3,\"bindings\":[{\"type\":15,\"action\":\"Other\",\"children\":["
        "{\"type\":3,\"action\":\"X\"},{\"type\":14,\"children\":[{\"type\":0},{\"type\":0,"
        "\"processors\":[{\"type\":\"Modifier\",\"channels\":7,\"button\":{\"type\":0,"
        "\"children\":[{\"type\":0,\"action\":\"Deep\"}]}}]}]}]}],"
        "\"inputGroups\":[{\"name\":\"pad\",\"bindings\":[{\"type\":5,\"action\":\"Y\"}]}]}"));
    ASSERT_EQ(a.bindings.size(), 1u);
    const Binding& root = a.bindings[0];
    EXPECT_EQ(root.action, "Stick");
    EXPECT_EQ(root.children[0].action, "Stick");
    EXPECT_EQ(root.children[1].children[1].action, "Stick");
    const auto* modifier =
        dynamic_cast<const ModifierProcessor*>(root.children[1].children[1].processors[0].get());
    // A modifier's button is not renamed and stays empty, while that button's own children keep
    // the names the file gives them.
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(modifier->button.action, "");
    EXPECT_EQ(modifier->button.children[0].action, "Deep");
    const InputGroupDesc* pad = FindInputGroup(std::as_const(a), "pad");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->bindings[0].action, "Stick");
}

TEST(BindingsFileReader, InputGroupsAreNormalised) {
    struct Case {
        const char* groups;
        std::vector<std::string> names;
        // The count of bindings in the first group, which is always "default" after reading.
        std::size_t defaultBindings;  // bindings of the first group
    } cases[] = {
        // No groups (or a non-array): "default" is made from the active bindings.
        {"", {"default"}, 2},
        {",\"inputGroups\":3", {"default"}, 2},
        // The first group of a name wins; "" is read as "default".
        {",\"inputGroups\":[{\"name\":\"A\",\"bindings\":[]},{\"name\":\"A\",\"bindings\":[{\"type\":2}]}]",
         {"default", "A"}, 2},
        {",\"inputGroups\":[{\"name\":\"\",\"bindings\":[{\"type\":4}]},"
         "{\"name\":\"default\",\"bindings\":[]},{\"name\":\"x\",\"bindings\":[]}]",
         {"default", "x"}, 1},
    };
    // The action has two active bindings, so a "default" made from them holds 2. A named default
    // given in the file keeps its own bindings.
    for (const Case& c : cases) {
        ActionDesc a = ReadAction(WithAction(
            std::string("{\"name\":\"A\",\"type\":2,\"bindings\":[{\"type\":2},{\"type\":3}]") +
            c.groups + "}"));
        std::vector<std::string> names;
        for (const InputGroupDesc& g : a.inputGroups) names.push_back(g.name);
        EXPECT_EQ(names, c.names) << c.groups;
        ASSERT_FALSE(a.inputGroups.empty());
        EXPECT_EQ(a.inputGroups[0].bindings.size(), c.defaultBindings) << c.groups;
    }
    // A discarded group is still read, so its errors fail the read.
    Registry r;
    // The second group "A" is discarded after it is read. Its binding without a type still fails
    // the whole read.
    EXPECT_EQ(Read(r, WithAction("{\"name\":\"A\",\"type\":0,\"bindings\":[],\"inputGroups\":["
                                 "{\"name\":\"A\",\"bindings\":[]},{\"name\":\"A\",\"bindings\":[{}]}]}"))
                  .error,
              "binding missing type");
}

// An old toggle binding is an axis-to-button node (type 13) with one key child and the condition
// off. Inside a Toggle action, the reader turns it into a set/reset key composite.
TEST(BindingsFileReader, LegacyToggleBindingsBecomeSetResetPairs) {
    const std::string legacy =
        "{\"type\":13,\"enabled\":false,\"axisToButtonMin\":0.7,\"processors\":["
        "{\"type\":\"Scale\",\"scale\":2,\"channels\":7}],\"children\":["
        "{\"type\":0,\"action\":\"K\",\"glfwKey\":84,\"glfwScanCode\":28}]}";
    ActionDesc a = ReadAction(WithAction(
        "{\"name\":\"Lights\",\"type\":1,\"bindings\":[" + legacy +
        ",{\"type\":15,\"children\":[" + legacy + "]}],\"inputGroups\":[{\"name\":\"g\",\"bindings\":[" +
        legacy + "]}]}"));
    ASSERT_EQ(a.bindings.size(), 2u);
    // The migration applies at the top level, nested under a composite, and inside a named group.
    // Each result keeps enabled and processors, drops its own axis settings, and holds the key
    // child twice with the action's name.
    for (const Binding* b : {&a.bindings[0], &a.bindings[1].children[0], &a.inputGroups[1].bindings[0]}) {
        EXPECT_EQ(b->type, BindingType::CompositeKeyAxis1D);
        EXPECT_FALSE(b->enabled);
        EXPECT_EQ(b->action, "Lights");
        EXPECT_EQ(b->axisToButtonMin, 0.5f);  // the old node's own settings are dropped
        ASSERT_EQ(b->processors.size(), 1u);
        EXPECT_NE(dynamic_cast<const ScaleProcessor*>(b->processors[0].get()), nullptr);
        ASSERT_EQ(b->children.size(), 2u);
        for (const Binding& child : b->children) {
            EXPECT_EQ(child.type, BindingType::KeyButton);
            EXPECT_EQ(child.glfwKey, 84);
            EXPECT_EQ(child.glfwScanCode, 28);
            EXPECT_EQ(child.action, "Lights");
        }
    }
    EXPECT_EQ(a.bindings[1].type, BindingType::CompositeAxis2D);  // the parent stays
    // The "default" group was made after migration, from the migrated bindings.
    EXPECT_EQ(a.inputGroups[0].name, "default");
    EXPECT_EQ(a.inputGroups[0].bindings[0].type, BindingType::CompositeKeyAxis1D);

    // Anything else keeps its shape: the condition switched on, two children, not a Toggle.
    const std::string on =
        "{\"type\":13,\"axisToButtonEnabled\":true,\"children\":[{\"type\":0}]}";
    const std::string two = "{\"type\":13,\"children\":[{\"type\":0},{\"type\":0}]}";
    // The condition switched on, or two children, leave the node as it is. In a Button action
    // (type 0) the same legacy node is not migrated either.
    ActionDesc kept = ReadAction(WithAction("{\"name\":\"T\",\"type\":1,\"bindings\":[" + on + "," +
                                            two + "]}"));
    EXPECT_EQ(kept.bindings[0].type, BindingType::ButtonFromAxis1D);
    EXPECT_EQ(kept.bindings[1].type, BindingType::ButtonFromAxis1D);
    EXPECT_EQ(kept.bindings[1].children.size(), 2u);
    ActionDesc button = ReadAction(WithBindings(legacy, 0));
    EXPECT_EQ(button.bindings[0].type, BindingType::ButtonFromAxis1D);
    EXPECT_EQ(button.bindings[0].children.size(), 1u);
}

// The reader fills the registry in place, so a failure keeps everything read before the failing
// action.
TEST(BindingsFileReader, FailureKeepsWholeActionsReadBefore) {
    const std::string ok = "{\"name\":\"ok\",\"type\":0,\"bindings\":[]}";
    const std::string bad = "{\"name\":\"bad\",\"type\":0,\"bindings\":[{\"type\":0}, 5]}";
    const std::string map = "{\"name\":\"M\",\"actions\":[" + ok + "," + ok + "]}";
    Registry r;
    // The stale map is replaced, not kept in front of the maps read.
    r.AddMap("stale");
    io::DeserializeResult result = Read(
        r, Doc("[" + map + "," + map + ",{\"name\":\"Third\",\"actions\":[" + ok + "," + bad + "," + ok + "]}]"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "binding must be object");
    // The third map holds the first "ok" action. The failing action and everything after it are
    // dropped, and the lookup tables stay empty.
    ASSERT_EQ(r.maps.size(), 3u);
    EXPECT_EQ(r.maps[0].actions.size(), 2u);
    EXPECT_EQ(r.maps[1].actions.size(), 2u);
    EXPECT_EQ(r.maps[2].name, "Third");
    ASSERT_EQ(r.maps[2].actions.size(), 1u);
    EXPECT_EQ(r.maps[2].actions[0].name, "ok");
    EXPECT_TRUE(r.mapIndexByName.empty());
    EXPECT_TRUE(r.actionIndexByName.empty());

    // A map without actions stays behind the maps read before it.
    Registry m;
    // A map without actions fails, yet remains as a second map with an empty list.
    EXPECT_EQ(Read(m, Doc("[" + map + ",{\"name\":\"N\"}]")).error, "map missing actions");
    ASSERT_EQ(m.maps.size(), 2u);
    EXPECT_TRUE(m.maps[1].actions.empty());

    // A text that does not parse leaves the registry empty, whatever it held.
    Registry full;
    // A text that does not parse clears even a registry that a successful read filled before.
    ASSERT_TRUE(Read(full, Doc("[" + map + "]")).ok);
    EXPECT_EQ(Read(full, "{\"version\":6,\"maps\":[").error, "Unexpected token");
    EXPECT_TRUE(full.maps.empty());
    EXPECT_TRUE(full.mapIndexByName.empty());
}

// The nesting limit also bounds the recursion over binding trees: two JSON levels per tree level.
TEST(BindingsFileReader, DeepBindingTreesAreBounded) {
    // Each tree level is an object plus a children array, two JSON levels deep, and the action is
    // type 4.
    auto nested = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "{\"type\":16,\"children\":[";
            close += "]}";
        }
        return WithBindings(open + "{\"type\":2}" + close, 4);
    };
    Registry r;
    io::DeserializeResult ok = Read(r, nested(120));
    EXPECT_TRUE(ok.ok) << ok.error;
    // 120 tree levels fit the nesting limit and 130 exceed it. The message is the parser's, the
    // same as for plain brackets.
    EXPECT_EQ(Read(r, nested(130)).error, "Nesting too deep");
    EXPECT_EQ(Read(r, std::string(100000, '[')).error, "Nesting too deep");
}

namespace {

// One numeric field of the bindings file (of a binding of `bindingType`, where it is a binding's):
// its key, and the document that holds `value` in it, everything else valid.
struct NumericField {
    std::string key;
    std::string (*document)(const std::string& key, const std::string& value, int bindingType);
    int bindingType = 0;
};

std::string InBinding(const std::string& key, const std::string& value, int bindingType) {
    return WithBindings("{\"type\":" + std::to_string(bindingType) + ",\"" + key + "\":" + value + "}");
}

// A processor of the kind whose parameter `key` is, every other parameter 1 and channels 7.
std::string InProcessor(const std::string& key, const std::string& value, int) {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
        {"Scale", {"scale"}},
        {"Offset", {"offset"}},
        {"Map", {"inMin", "inMax", "outMin", "outMax"}},
        {"Clamp", {"minValue", "maxValue"}},
        {"SphericalClamp", {"maxLength"}},
        {"AxisCalibration", {"center", "deadzone", "negativeMax", "positiveMax"}},
        {"Modifier", {"inactive", "active"}},
    };
    for (const auto& [kind, params] : kinds) {
        if (key != "channels" && std::find(params.begin(), params.end(), key) == params.end()) continue;
        std::string p = "{\"type\":\"" + kind + "\"";
        for (const std::string& param : params) p += ",\"" + param + "\":" + (param == key ? value : "1");
        p += std::string(",\"channels\":") + (key == "channels" ? value : "7");
        if (kind == "Modifier") p += ",\"button\":{\"type\":0}";
        return WithProcessors(p + "}");
    }
    // A key no kind lists is a failure of the table, not of the reader.
    ADD_FAILURE() << key;
    return "";
}

// "deadzone" also appears in AxisCalibration, which InProcessor would pick first. This reaches the
// Deadzone kind's own parameter.
std::string InDeadzone(const std::string&, const std::string& value, int) {
    return WithProcessors("{\"type\":\"Deadzone\",\"deadzone\":" + value + ",\"channels\":7}");
}

std::string InToggle(const std::string& key, const std::string& value, int) {
    return WithAction("{\"name\":\"T\",\"type\":1,\"" + key + "\":" + value + ",\"bindings\":[]}");
}

// Each binding field goes into the binding type that reads it. Types 11 and 12 both carry joystick
// scales and are listed for each.
const std::vector<NumericField> kFloatFields = {{"scale", InBinding, 7},
                                                {"scaleX", InBinding, 8},
                                                {"scaleY", InBinding, 8},
                                                {"joystickScale", InBinding, 10},
                                                {"joystickScaleX", InBinding, 11},
                                                {"joystickScaleY", InBinding, 11},
                                                {"joystickScaleX", InBinding, 12},
                                                {"joystickScaleY", InBinding, 12},
                                                {"joystickScaleZ", InBinding, 12},
                                                {"axisToButtonMin", InBinding, 13},
                                                {"axisToButtonMax", InBinding, 13},
                                                {"scale", InProcessor},
                                                {"offset", InProcessor},
                                                {"inMin", InProcessor},
                                                {"inMax", InProcessor},
                                                {"outMin", InProcessor},
                                                {"outMax", InProcessor},
                                                {"minValue", InProcessor},
                                                {"maxValue", InProcessor},
                                                {"maxLength", InProcessor},
                                                {"center", InProcessor},
                                                {"deadzone", InProcessor},
                                                {"negativeMax", InProcessor},
                                                {"positiveMax", InProcessor},
                                                {"deadzone", InDeadzone},
                                                {"inactive", InProcessor},
                                                {"active", InProcessor}};

// Integer fields, each in a binding type that reads it.
const std::vector<NumericField> kIntFields = {
    {"glfwKey", InBinding, 0},        {"glfwScanCode", InBinding, 0},   {"glfwMouseButton", InBinding, 1},
    {"gamepadIndex", InBinding, 6},   {"gamepadButton", InBinding, 6},  {"gamepadAxis", InBinding, 7},
    {"gamepadAxisX", InBinding, 8},   {"gamepadAxisY", InBinding, 8},   {"joystickId", InBinding, 9},
    {"joystickButton", InBinding, 9}, {"joystickAxis", InBinding, 10},  {"joystickAxisX", InBinding, 11},
    {"joystickAxisY", InBinding, 11}, {"joystickAxisX", InBinding, 12}, {"joystickAxisZ", InBinding, 12}};

// A number as the file gives it, and what a Save of the registry read from it writes: empty
// when the read must refuse it.
struct NumberCase {
    std::string value;
    std::string written;
};

// Reads each field with each value: a refusal names the key; otherwise the Save writes the
// expected number, and reading that Save back writes it again byte for byte.
void ExpectNumbers(const std::vector<NumericField>& fields, const std::vector<NumberCase>& cases) {
    for (const NumericField& field : fields) {
        for (const NumberCase& c : cases) {
            const std::string text = field.document(field.key, c.value, field.bindingType);
            SCOPED_TRACE(text);
            Registry r;
            io::DeserializeResult result = Read(r, text);
            if (c.written.empty()) {
                EXPECT_FALSE(result.ok);
                EXPECT_EQ(result.error, "out of range field: " + field.key);
                continue;
            }
            ASSERT_TRUE(result.ok) << result.error;
            const std::string saved = io::SerializeRegistryToJson(r);
            const bool found = saved.find("\"" + field.key + "\":" + c.written + ",") != std::string::npos ||
                               saved.find("\"" + field.key + "\":" + c.written + "}") != std::string::npos ||
                               saved.find("\"" + field.key + "\": " + c.written + ",") != std::string::npos;
            EXPECT_TRUE(found) << c.value << " should be written " << c.written << " in\n" << saved;
            Registry back;
            ASSERT_TRUE(Read(back, saved).ok);
            EXPECT_EQ(io::SerializeRegistryToJson(back), saved);
        }
    }
}

}  // namespace

// A number that does not fit the field it is read into is refused, naming the key: a float past
// the float range would be an infinity (0 times it is NaN, and axis values are summed), and an
// integer past 32 bits no longer fits its field. Extreme values that fit read as their nearest
// value and write back within the range the reader takes.
TEST(BindingsFileReader, NumbersAFieldCannotHoldAreRefused) {
    // Floats: anything rounding past the largest float is refused, including a value half an ulp
    // beyond it. 3.4028235e38 rounds down and is written in six digits. 1e-46 is below half the
    // smallest subnormal and reads as 0, and -0 keeps its sign.
    const std::vector<NumberCase> floats = {{"1e39", ""},
                                            {"-1e39", ""},
                                            {"1e308", ""},
                                            {"-1e308", ""},
                                            {"3.5e38", ""},
                                            {"-3.5e38", ""},
                                            {"3.4028235677973366e38", ""},  // half an ulp past the largest float
                                            {"3.4028234663852886e38", "3.40282e+38"},  // the largest float
                                            {"3.4028235e38", "3.40282e+38"},           // rounds down to it
                                            {"-3.4028235e38", "-3.40282e+38"},
                                            {"1.4e-45", "1.4013e-45"},  // the smallest denormal
                                            {"1e-46", "0"},
                                            {"1e-400", "0"},
                                            {"-0", "-0"},
                                            {"1.17549e-38", "1.17549e-38"}};
    ExpectNumbers(kFloatFields, floats);

    // Integers past 32 bits are refused. A fraction within range is ignored without error, so the
    // field keeps its default of -1.
    const std::vector<NumberCase> ints = {{"2147483648", ""},
                                          {"-2147483649", ""},
                                          {"1e10", ""},
                                          {"1e308", ""},
                                          {"-1e308", ""},
                                          {"2147483647", "2147483647"},
                                          {"-2147483648", "-2147483648"},
                                          {"2147483647.5", "-1"},  // a fraction is ignored, as before
                                          {"65.5", "-1"}};
    ExpectNumbers(kIntFields, ints);

    // The channel mask keeps the low three bits of the number truncated to 32 bits.
    const std::vector<NumberCase> channels = {{"2147483648", ""},  {"-2147483649", ""}, {"1e300", ""},
                                              {"-1", "7"},         {"15", "7"},         {"2.9", "2"},
                                              {"2147483647", "7"}, {"-2147483648", "0"}};
    ExpectNumbers({{"channels", InProcessor}}, channels);

    // Toggle fields: within 32 bits, only a value equal to 1 reads as 1. Everything else reads as
    // 0.
    const std::vector<NumberCase> toggles = {{"2147483648", ""}, {"-1e300", ""},      {"1", "1"},          {"1.0", "1"},
                                             {"1.5", "0"},       {"2147483647", "0"}, {"-2147483648", "0"}};
    ExpectNumbers({{"toggleSetOn", InToggle}, {"toggleResetOn", InToggle}}, toggles);
}

TEST(BindingsFileReader, WorkedExamplesReadBackToTheSameText) {
    // The worked examples are already in the writer's form, so reading and writing them changes
    // nothing.
    std::string golden = Golden("examples.json");
    Registry r;
    io::DeserializeResult result = Read(r, golden);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(io::SerializeRegistryToJson(r), golden);
}

namespace {

// Declared ahead because processor lists and binding trees call each other: a Modifier holds a
// binding.
void CollectKinds(const Binding& b, std::set<int>& bindingKinds, std::set<std::string>& processorKinds);

void CollectProcessorKinds(const std::vector<std::shared_ptr<Processor>>& list,
                           std::set<int>& bindingKinds, std::set<std::string>& processorKinds) {
    for (const auto& p : list) {
        // Each processor adds its type name, and a Modifier's button tree is walked for more
        // kinds.
        processorKinds.insert(std::string(GetProcessorTypeName(*p)));
        if (const auto* m = dynamic_cast<const ModifierProcessor*>(p.get()))
            CollectKinds(m->button, bindingKinds, processorKinds);
    }
}

void CollectKinds(const Binding& b, std::set<int>& bindingKinds, std::set<std::string>& processorKinds) {
    bindingKinds.insert(static_cast<int>(b.type));
    CollectProcessorKinds(b.processors, bindingKinds, processorKinds);
    for (const Binding& c : b.children) CollectKinds(c, bindingKinds, processorKinds);
}

}  // namespace

// A file shaped like the game's: four maps (the lobby not group-scoped), every binding kind,
// every processor kind, input groups to normalise, a legacy toggle and floats with more than
// six digits. The first write normalises; from then on the text is a fixed point.
TEST(BindingsFileRoundTrip, GameShapedFileSettlesAfterOneWrite) {
    const std::string original = Golden("game.json");
    Registry first;
    io::DeserializeResult r1 = io::DeserializeRegistryFromJson(first, original);
    ASSERT_TRUE(r1.ok) << r1.error;

    std::set<int> bindingKinds;
    std::set<std::string> processorKinds;
    std::size_t groups = 0;
    for (const MapDesc& m : first.maps)
        for (const ActionDesc& a : m.actions) {
            CollectProcessorKinds(a.processors, bindingKinds, processorKinds);
            for (const Binding& b : a.bindings) CollectKinds(b, bindingKinds, processorKinds);
            for (const InputGroupDesc& g : a.inputGroups)
                for (const Binding& b : g.bindings) CollectKinds(b, bindingKinds, processorKinds);
            groups += a.inputGroups.size();
        }
    // 17 binding kinds (types 0 to 16) and 9 processor kinds: the seven float kinds, ReorderAxes
    // and Modifier.
    EXPECT_EQ(bindingKinds.size(), 17u);
    EXPECT_EQ(processorKinds.size(), 9u);
    ASSERT_EQ(first.maps.size(), 4u);
    EXPECT_FALSE(first.maps[0].deviceGroupScoped);
    // More groups than maps shows that at least one action carries groups beyond "default".
    EXPECT_GT(groups, first.maps.size());

    const std::string written1 = io::SerializeRegistryToJson(first);
    // The first write differs from the file because the reader normalised it. The next two writes
    // must each reproduce the text before them.
    EXPECT_NE(written1, original);
    Registry second;
    io::DeserializeResult r2 = io::DeserializeRegistryFromJson(second, written1);
    ASSERT_TRUE(r2.ok) << r2.error;
    const std::string written2 = io::SerializeRegistryToJson(second);
    EXPECT_EQ(written2, written1);
    Registry third;
    ASSERT_TRUE(io::DeserializeRegistryFromJson(third, written2).ok);
    EXPECT_EQ(io::SerializeRegistryToJson(third), written2);

    // The normalisations that made the first write differ.
    const ActionDesc* throttle = second.FindAction("Drone", "Throttle");
    ASSERT_NE(throttle, nullptr);
    // Throttle's groups begin with the "default" the reader put first. The legacy toggle on Lights
    // became a key composite, and Yaw's joystick scale was cut to six digits.
    std::vector<std::string> names;
    for (const InputGroupDesc& g : throttle->inputGroups) names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"default", "Keyboard", "Pad"}));
    EXPECT_EQ(second.FindAction("Game", "Lights")->bindings[0].type, BindingType::CompositeKeyAxis1D);
    EXPECT_EQ(second.FindAction("Drone", "Yaw")->bindings[2].joystickScale, -1.23457f);
}

namespace {

// Each group's name with the keys of its bindings: enough to tell the groups of these cases apart.
std::vector<std::pair<std::string, std::vector<int>>> GroupKeys(const ActionDesc& action) {
    std::vector<std::pair<std::string, std::vector<int>>> groups;
    for (const InputGroupDesc& g : action.inputGroups) {
        std::vector<int> keys;
        for (const Binding& b : g.bindings) keys.push_back(b.glfwKey);
        groups.emplace_back(g.name, std::move(keys));
    }
    return groups;
}

}  // namespace

// Every read gives an action without groups a "default" group repeating its bindings, while the
// maps outside device groups (the game's lobby) have none: writing that group back out would make
// each Save after a Load longer than the one before.
TEST(BindingsFileRoundTrip, GroupsTheReaderMakesAreNotWrittenForGlobalMaps) {
    const Binding p = Key(80, 33), q = Key(81, 24);
    struct Case {
        const char* name;
        bool scoped;
        std::vector<InputGroupDesc> groups;
        bool writesGroups;
    };
    // For a global map, groups are written only when they say more than a reader-made "default"
    // holding the same bindings (named "" or "default"). A device-group map always writes its
    // groups.
    const std::vector<Case> cases = {
        {"global, no group", false, {}, false},
        {"global, default repeating the bindings", false, {{"default", {p}}}, false},
        {"global, unnamed group repeating the bindings", false, {{"", {p}}}, false},
        {"global, default with other bindings", false, {{"default", {q}}}, true},
        {"global, default and another group", false, {{"default", {p}}, {"pad", {q}}}, true},
        {"device-group map, default repeating the bindings", true, {{"default", {p}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry r;
        r.AddMap("Lobby");
        r.maps[0].deviceGroupScoped = c.scoped;
        ActionDesc action = Action("Quit", "Quit", ActionType::Button, true);
        action.bindings = {p};
        action.inputGroups = c.groups;
        r.maps[0].actions.push_back(action);
        // Applied to the local copy after it was pushed, so action shows what a read yields for
        // the comparisons below.
        EnsureInputGroups(action);  // what every read of the action gives

        const std::string first = io::SerializeRegistryToJson(r);
        EXPECT_EQ(first.find("\"inputGroups\"") != std::string::npos, c.writesGroups);
        std::string text = first;
        // Two load and save rounds must both keep the groups a read gives and write the first text
        // again, so the file does not grow.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            Registry loaded;
            ASSERT_TRUE(io::DeserializeRegistryFromJson(loaded, text).ok);
            EXPECT_EQ(GroupKeys(loaded.maps[0].actions[0]), GroupKeys(action));
            text = io::SerializeRegistryToJson(loaded);
            EXPECT_EQ(text, first);
        }
    }
}

//-------------------------------------------------------------------------------------------------
// What a bindings file may ask for
//-------------------------------------------------------------------------------------------------

#include "engine/FileLimits.h"

namespace {

namespace limits = Glimmerstack::fileLimits;

// The refusal text when the node limit is passed.
const std::string kNodesRefusal =
    "the file makes more than 32768 binding nodes, over the limit for an input bindings file";

Registry GameRegistry() {
    Registry r;
    EXPECT_TRUE(io::DeserializeRegistryFromJson(r, Golden("game.json")).ok);
    return r;
}

// Declared ahead: a processor list counts the trees of Modifier buttons, which are bindings.
std::size_t NodesOf(const std::vector<std::shared_ptr<Processor>>& processors);

// A binding counts as one node, plus its children and any Modifier buttons among its processors.
// Other processors add nothing.
std::size_t NodesOf(const Binding& b) {
    std::size_t n = 1 + NodesOf(b.processors);
    for (const Binding& child : b.children) n += NodesOf(child);
    return n;
}

std::size_t NodesOf(const std::vector<Binding>& bindings) {
    std::size_t n = 0;
    for (const Binding& b : bindings) n += NodesOf(b);
    return n;
}

std::size_t NodesOf(const std::vector<std::shared_ptr<Processor>>& processors) {
    std::size_t n = 0;
    for (const auto& p : processors)
        if (const auto* m = dynamic_cast<const ModifierProcessor*>(p.get())) n += NodesOf(m->button);
    return n;
}

// The binding nodes a read of the registry's file makes, when every group is written: each
// tree where it is written, a Modifier's button with it.
std::size_t NodesOf(const Registry& r) {
    std::size_t n = 0;
    for (const MapDesc& map : r.maps)
        for (const ActionDesc& action : map.actions) {
            n += NodesOf(action.processors) + NodesOf(action.bindings);
            for (const InputGroupDesc& g : action.inputGroups) n += NodesOf(g.bindings);
        }
    return n;
}

// The game's own bindings, every map writing its groups, with each action `actions` times, its
// bindings (active and in each group) `bindings` times, and `groups` more device groups of
// those bindings.
struct Multiplied {
    // Each count multiplies one dimension of the game's file. 1 (or 0 for groups) leaves it as it
    // is.
    int actions = 1;
    int bindings = 1;
    int groups = 0;
};

template <typename T>
std::vector<T> Repeated(const std::vector<T>& items, int times) {
    std::vector<T> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), items.begin(), items.end());
    return out;
}

// Every map is made group-scoped, so all groups are written and NodesOf matches what the reader
// builds.
Registry MultipliedGame(const Multiplied& m) {
    Registry game = GameRegistry();
    for (MapDesc& map : game.maps) {
        map.deviceGroupScoped = true;
        std::vector<ActionDesc> actions;
        for (ActionDesc action : Repeated(map.actions, m.actions)) {
            action.bindings = Repeated(action.bindings, m.bindings);
            for (InputGroupDesc& g : action.inputGroups) g.bindings = Repeated(g.bindings, m.bindings);
            // Each extra group repeats the already multiplied active bindings.
            for (int g = 0; g < m.groups; ++g)
                action.inputGroups.push_back({"more" + std::to_string(g), action.bindings});
            actions.push_back(std::move(action));
        }
        map.actions = std::move(actions);
    }
    return game;
}

// The largest count of one kind whose file stays within the node limit; the count is linear.
int LargestWithin(int Multiplied::*member) {
    Multiplied m;
    m.*member = 1;
    const std::size_t one = NodesOf(MultipliedGame(m));
    m.*member = 2;
    const std::size_t step = NodesOf(MultipliedGame(m)) - one;
    return static_cast<int>((limits::kBindingsNodes - one) / step) + 1;
}

// One more node each: copies of the game's Pause key in the first action's "default" group.
void AddKeys(Registry& game, std::size_t count) {
    const Binding key = game.FindAction("Game", "Pause")->bindings.at(0);
    ASSERT_EQ(key.type, BindingType::KeyButton);
    std::vector<Binding>& group = game.maps.at(0).actions.at(0).inputGroups.at(0).bindings;
    group.insert(group.end(), count, key);
}

}  // namespace

// The game's own file, its bindings, actions or device groups multiplied: a file that makes
// exactly as many binding nodes as the limit loads; one more node, or one more of any of them
// past it, is refused with the limit named.
TEST(BindingsFileLimits, TheGamesFileMultipliedLoadsUpToTheNodeLimit) {
    Multiplied within;
    within.bindings = LargestWithin(&Multiplied::bindings);
    Registry game = MultipliedGame(within);
    // Tops the multiplied file up to exactly the limit, which must load and write back unchanged.
    AddKeys(game, limits::kBindingsNodes - NodesOf(game));
    ASSERT_EQ(NodesOf(game), limits::kBindingsNodes);
    const std::string text = io::SerializeRegistryToJson(game);
    Registry r;
    io::DeserializeResult result = Read(r, text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(io::SerializeRegistryToJson(r), text);

    // One node more gives the refusal. So does one step past the largest count for bindings,
    // actions and groups, each refusal leaving the lookup tables empty.
    AddKeys(game, 1);
    EXPECT_EQ(Read(r, io::SerializeRegistryToJson(game)).error, kNodesRefusal);
    for (int Multiplied::*member : {&Multiplied::bindings, &Multiplied::actions, &Multiplied::groups}) {
        Multiplied past;
        past.*member = LargestWithin(member) + 1;
        const Registry file = MultipliedGame(past);
        ASSERT_GT(NodesOf(file), limits::kBindingsNodes);
        EXPECT_EQ(Read(r, io::SerializeRegistryToJson(file)).error, kNodesRefusal);
        EXPECT_TRUE(r.mapIndexByName.empty());
    }
}

// The copies the reader makes count too. Each level of old toggle buttons nested in one another
// doubles the tree below it: fourteen levels in under a kilobyte would make 65,535 nodes, and
// forty would make a trillion. The "default" group copies the result once more.
TEST(BindingsFileLimits, CopiesTheReaderMakesCountAgainstTheLimit) {
    // Each level wraps the tree in a type 13 node in a Toggle action. The reader turns each into a
    // composite holding two copies of what is below, so L levels make 2^(L+1) - 1 nodes.
    auto nestedToggles = [](int levels) {
        std::string tree = "{\"type\":0,\"glfwKey\":84}";
        for (int i = 0; i < levels; ++i) tree = "{\"type\":13,\"children\":[" + tree + "]}";
        return WithBindings(tree, 1);
    };
    Registry r;
    io::DeserializeResult result = Read(r, nestedToggles(13));
    ASSERT_TRUE(result.ok) << result.error;
    // 13 levels give 16383 active nodes, and the default group copies them: 32766, within the
    // limit. 14 levels give 32767 twice, 65534, and are refused.
    EXPECT_EQ(NodesOf(r.maps[0].actions[0].bindings), 16383u);
    EXPECT_EQ(Read(r, nestedToggles(14)).error, kNodesRefusal);

    // The action's name is copied into every node: 1024 nodes and their copies in "default"
    // may take a name of 4 KiB, not one byte more.
    auto longName = [](std::size_t bytes) {
        std::string bindings;
        for (int i = 0; i < 1024; ++i) bindings += std::string(i ? "," : "") + "{\"type\":2}";
        return WithAction("{\"name\":\"" + std::string(bytes, 'T') + "\",\"type\":2,\"bindings\":[" + bindings + "]}");
    };
    // The text limit is 2048 nodes times 4096 bytes, 8 MiB, so a 4097-byte name goes one node's
    // worth of bytes past it.
    ASSERT_EQ(2 * 1024 * 4096, limits::kBindingsNodeText);
    result = Read(r, longName(4096));
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Read(r, longName(4097)).error,
              "the file's binding nodes hold more than 8 MiB of names, over the limit for an input bindings file");
}

namespace {

// Counts every value, containers included and keys not.
std::size_t ValuesIn(const J& value) {
    std::size_t n = 1;
    if (const auto* object = std::get_if<JObject>(&value))
        for (const auto& [key, member] : *object) n += ValuesIn(member);
    if (const auto* array = std::get_if<JArray>(&value))
        for (const J& item : *array) n += ValuesIn(item);
    return n;
}

}  // namespace

// Parsed, a value costs a hundred times its two bytes: the game's file padded with an array of
// zeros loads up to the value limit and is refused one value past it, before its maps are read.
TEST(BindingsFileLimits, TheGamesFilePaddedLoadsUpToTheValueLimit) {
    const std::string game = Golden("game.json");
    Parser parser(game);
    J root;
    ASSERT_TRUE(parser.ParseValue(root));
    // The limit minus the game's own values minus one for the padding array gives the zeros that
    // bring the total to exactly the limit.
    const std::size_t zeros = limits::kBindingsJsonValues - ValuesIn(root) - 1;  // the array is one
    auto padded = [&game](std::size_t count) {
        std::string pad = "{\"padding\":[";
        for (std::size_t i = 0; i < count; ++i) pad += i ? ",0" : "0";
        // The padding goes in as the first member of the game's root object, in place of its
        // opening brace.
        return pad + "]," + game.substr(game.find('{') + 1);
    };
    Registry r;
    io::DeserializeResult result = Read(r, padded(zeros));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(r.maps.size(), 4u);
    result = Read(r, padded(zeros + 1));
    EXPECT_EQ(result.error, "the file holds more than 262144 JSON values, over the limit for an input bindings file");
    // Refused one value past the limit, and the registry holds no maps, so the count is checked
    // before any map is read.
    EXPECT_TRUE(r.maps.empty());
}
