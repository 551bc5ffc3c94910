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
