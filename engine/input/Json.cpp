#include "engine/input/Json.h"

// Index of this file:
// [SECTION] Parser
// [SECTION] Field access

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace Glimmerstack::modules::inputCore::io {

//-------------------------------------------------------------------------------------------------
// [SECTION] Parser
//-------------------------------------------------------------------------------------------------

namespace {

// The bytes C's isspace() accepts in the "C" locale; tested directly so the current locale
// cannot change what counts as whitespace.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i;
}

// Extent of the number text starting at `begin`: sign, digits, fraction, exponent, each part
// possibly empty. Whether it is a complete number is the conversion's business.
std::size_t NumberTextEnd(std::string_view text, std::size_t begin) {
    std::size_t i = begin;
    if (i < text.size() && text[i] == '-') ++i;
    i = SkipDigits(text, i);
    if (i < text.size() && text[i] == '.') i = SkipDigits(text, i + 1);
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        i = SkipDigits(text, i);
    }
    return i;
}

// from_chars reports both overflow and underflow as out of range. The two sit hundreds of
// decimal orders apart, so the order of magnitude the text spells decides which one it was.
bool SpellsHugeMagnitude(std::string_view number) {
    std::size_t i = (!number.empty() && number[0] == '-') ? 1 : 0;
    long long order = -1;  // decimal exponent of the first significant digit, before 'e'
    bool seenSignificant = false;
    long long fractionZeros = 0;
    for (; i < number.size() && IsDigit(number[i]); ++i) {
        if (number[i] != '0') seenSignificant = true;
        if (seenSignificant) ++order;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && IsDigit(number[i]); ++i) {
            if (seenSignificant) continue;
            if (number[i] != '0') {
                seenSignificant = true;
                order = -1 - fractionZeros;
            } else {
                ++fractionZeros;
            }
        }
    }
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
        for (; i < number.size() && IsDigit(number[i]); ++i)
            exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1000000000LL);
        if (negative) exponent = -exponent;
    }
    return seenSignificant && order + exponent >= 0;
}

}  // namespace

void Parser::SkipWhitespace() {
    while (position < text.size() && IsSpace(text[position])) ++position;
}

bool Parser::Fail(const char* message) {
    error = message;
    return false;
}

bool Parser::ConsumeClosing(char close) {
    SkipWhitespace();
    if (position < text.size() && text[position] == close) {
        ++position;
        return true;
    }
    return false;
}

bool Parser::EnterNesting() {
    if (++depth > kMaxNestingDepth) return Fail("Nesting too deep");
    return true;
}

bool Parser::Expect(char c, const char* what) {
    SkipWhitespace();
    if (position < text.size() && text[position] == c) {
        ++position;
        return true;
    }
    error = std::string("Expected ") + what;
    return false;
}

bool Parser::ParseString(std::string& out) {
    SkipWhitespace();
    if (position >= text.size() || text[position] != '"') return Fail("Expected string");
    ++position;
    std::string s;
    while (true) {
        // Plain bytes are appended a run at a time; only quotes and backslashes stop the run.
        std::size_t runEnd = position;
        while (runEnd < text.size() && text[runEnd] != '"' && text[runEnd] != '\\') ++runEnd;
        s.append(text.data() + position, runEnd - position);
        position = runEnd;
        if (position >= text.size()) return Fail("Unterminated string");
        char c = text[position++];
        if (c == '"') break;
        if (position >= text.size()) return Fail("Bad escape");
        char e = text[position++];
        switch (e) {
            case '"': case '/': case '\\': s.push_back(e); break;
            case 'b': s.push_back('\b'); break;
            case 'f': s.push_back('\f'); break;
            case 'n': s.push_back('\n'); break;
            case 'r': s.push_back('\r'); break;
            case 't': s.push_back('\t'); break;
            default: return Fail("Unsupported escape");
        }
    }
    out = std::move(s);
    return true;
}

bool Parser::ParseNumber(J& out) {
    std::size_t end = NumberTextEnd(text, position);
    const char* first = text.data() + position;
    const char* last = text.data() + end;
    double value = 0.0;
    // from_chars reads the C numeric format whatever the locale, without a temporary copy.
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::invalid_argument || ptr != last) return Fail("Bad number");
    if (ec == std::errc::result_out_of_range) {
        std::string_view number(first, static_cast<std::size_t>(last - first));
        if (SpellsHugeMagnitude(number)) return Fail("Non-finite number");
        value = number[0] == '-' ? -0.0 : 0.0;  // an underflow reads as zero, as strtod gives
    }
    position = end;
    out = value;
    return true;
}

bool Parser::ParseLiteral(J& out) {
    std::string_view rest = text.substr(position);
    if (rest.size() < 4) return Fail("Unexpected token");
    if (rest.substr(0, 4) == "true") {
        position += 4;
        out = true;
    } else if (rest.size() >= 5 && rest.substr(0, 5) == "false") {
        position += 5;
        out = false;
    } else if (rest.substr(0, 4) == "null") {
        position += 4;
        out = nullptr;
    } else {
        return Fail("Unexpected token");
    }
    return true;
}

bool Parser::ParseValue(J& out) {
    SkipWhitespace();
    if (position >= text.size()) return Fail("Unexpected token");
    char c = text[position];
    if (c == '{') return ParseObject(out);
    if (c == '[') return ParseArray(out);
    if (c == '"') {
        std::string s;
        if (!ParseString(s)) return false;
        out = std::move(s);
        return true;
    }
    if (c == '-' || IsDigit(c)) return ParseNumber(out);
    return ParseLiteral(out);
}

bool Parser::ParseArray(J& out) {
    if (!Expect('[', "[")) return false;
    if (!EnterNesting()) return false;
    JArray items;
    if (!ConsumeClosing(']')) {
        while (true) {
            items.emplace_back();
            if (!ParseValue(items.back())) return false;
            if (ConsumeClosing(']')) break;
            if (!Expect(',', ",")) return false;
        }
    }
    --depth;
    out = std::move(items);
    return true;
}

bool Parser::ParseObject(J& out) {
    if (!Expect('{', "{")) return false;
    if (!EnterNesting()) return false;
    JObject members;
    if (!ConsumeClosing('}')) {
        std::string key;
        while (true) {
            if (!ParseString(key)) return false;
            if (!Expect(':', ":")) return false;
            J value;
            if (!ParseValue(value)) return false;
            members.try_emplace(std::move(key), std::move(value));  // the first of equal keys stays
            if (ConsumeClosing('}')) break;
            if (!Expect(',', ",")) return false;
        }
    }
    --depth;
    out = std::move(members);
    return true;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Field access
//-------------------------------------------------------------------------------------------------

namespace {

template <typename T>
const T* FindAs(const JObject& obj, const char* key) {
    auto it = obj.find(std::string(key));
    if (it == obj.end()) return nullptr;
    return std::get_if<T>(&it->second);
}

// A whole number within the 32-bit signed range; the range test comes first so the cast is
// always defined.
bool IsInt32(double d) {
    return std::isfinite(d) && d >= static_cast<double>(INT32_MIN) &&
           d <= static_cast<double>(INT32_MAX) && d == std::trunc(d);
}

}  // namespace

bool GetArr(const JObject& obj, const char* key, const JArray*& out) {
    const JArray* arr = FindAs<JArray>(obj, key);
    if (!arr) return false;
    out = arr;
    return true;
}

void GetBool(const JObject& obj, const char* key, bool& out) {
    if (const bool* b = FindAs<bool>(obj, key)) out = *b;
}

bool ReadStringField(const JObject& obj, const char* key, std::string& out) {
    const std::string* s = FindAs<std::string>(obj, key);
    if (!s) return false;
    out = *s;
    return true;
}

bool GetStr(const JObject& obj, const char* key, std::string& out) {
    return ReadStringField(obj, key, out);
}

void ReadFloatField(const JObject& obj, const char* key, float& out) {
    const double* d = FindAs<double>(obj, key);
    if (!d || !(std::fabs(*d) <= std::numeric_limits<double>::max())) return;
    out = static_cast<float>(*d);
}

bool ReadIntField(const JObject& obj, const char* key, int& out) {
    const double* d = FindAs<double>(obj, key);
    if (!d || !IsInt32(*d)) return false;
    out = static_cast<int>(*d);
    return true;
}

bool ReadIntChecked(const JObject& obj, const char* key, int& out, int min, int max,
                    std::string& error) {
    const double* d = FindAs<double>(obj, key);
    if (!d) {
        error = std::string("missing or non-number field: ") + key;
        return false;
    }
    if (!std::isfinite(*d)) {
        error = std::string("non-finite number in field: ") + key;
        return false;
    }
    if (!IsInt32(*d)) {
        error = std::string("non-integer number in field: ") + key;
        return false;
    }
    int value = static_cast<int>(*d);
    if (value < min || value > max) {
        error = std::string("out of range field: ") + key;
        return false;
    }
    out = value;
    return true;
}

}  // namespace Glimmerstack::modules::inputCore::io
