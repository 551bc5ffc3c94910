#pragma once
// The bindings file's own small JSON layer: a document model, a parser, typed field access,
// and the writer and reader of the bindings file "inputBindings.json".
//
// What the parser supports, and what it does not:
//   - one value per call; the bytes after the first complete value are never looked at;
//   - strings: the escapes \" \\ \/ \b \f \n \r \t; no \u escapes ("Unsupported escape");
//     every other byte, control characters and UTF-8 included, is taken as found;
//   - numbers: optional minus, digits, optional fraction, optional exponent, every part after
//     the sign may be empty ("1." and "-.5" are numbers); leading zeros are accepted;
//   - literals are recognised by their letters alone ("truex" reads true and leaves the x);
//   - objects keep no key order and keep the first of two equal keys;
//   - at most kMaxNestingDepth nested arrays/objects ("Nesting too deep"), so a hostile file
//     cannot exhaust the stack;
//   - at most fileLimits::kBindingsJsonValues values in one parse: a parsed value costs far more
//     than its text, so a file of nothing but "0," or "{}," would cost gigabytes;
//   - numbers read into floats must be finite as floats, not only as doubles: the reader refuses
//     a number a field cannot hold instead of storing an infinity;
//   - the first failure is reported as one short message, with no position.
// Nothing here prints, and the reader throws nothing: a failed allocation is a refusal too.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Glimmerstack::modules::inputCore {

class Registry;

namespace io {

struct J;
using JObject = std::unordered_map<std::string, J>;
using JArray = std::vector<J>;

// One JSON value. Default-constructed it is null; a parsed number is always finite.
struct J : std::variant<std::nullptr_t, bool, double, std::string, JObject, JArray> {
    using variant::variant;
    J() : variant(nullptr) {}
};

// Arrays and objects nested deeper than this fail the parse with "Nesting too deep". A level
// of a binding tree costs two JSON levels, so trees of about 120 levels still load.
inline constexpr int kMaxNestingDepth = 256;

// The state of one parse over a text the caller keeps alive. Every member skips whitespace
// before its token and returns false after setting `error` (the first failure only); on
// failure the output argument keeps what it held.
struct Parser {
    std::string_view text;
    std::size_t position = 0;
    std::string error;
    int depth = 0;  // arrays/objects currently open
    std::size_t values = 0;  // values begun so far, against the file's limit

    explicit Parser(std::string_view t) : text(t) {}

    bool Expect(char c, const char* what);
    bool ParseString(std::string& out);
    bool ParseValue(J& out);
    bool ParseArray(J& out);
    bool ParseObject(J& out);

private:
    void SkipWhitespace();
    bool Fail(const char* message);
    bool ParseNumber(J& out);
    bool ParseLiteral(J& out);
    bool EnterNesting();
    bool ConsumeClosing(char close);
};

// Typed field access for the bindings file reader. Each looks `key` up exactly and accepts
// only its own kind of value; a missing key or another kind leaves the output untouched.
bool GetArr(const JObject& obj, const char* key, const JArray*& out);
void GetBool(const JObject& obj, const char* key, bool& out);
bool ReadStringField(const JObject& obj, const char* key, std::string& out);
bool GetStr(const JObject& obj, const char* key, std::string& out);
// Takes a number only when its nearest float is finite: one past the float range is left alone.
void ReadFloatField(const JObject& obj, const char* key, float& out);
// Accepts only a whole number within the 32-bit signed range.
bool ReadIntField(const JObject& obj, const char* key, int& out);
// As ReadIntField with min <= value <= max; on false `error` names the failed test and key.
bool ReadIntChecked(const JObject& obj, const char* key, int& out, int min, int max,
                    std::string& error);

// The bindings file text of the whole registry, byte for byte in its fixed layout, ending with
// a line feed. Never fails: it writes whatever the registry holds. Numbers are single-precision
// values written to six significant digits; a NaN is written as 0 and an infinity as the
// largest float (+-3.40282e+38), so every number it writes reads back: six digits of a finite
// float never pass the largest float. On a map outside device groups, an action whose only
// group is "default" holding its own bindings is written without "inputGroups": the reader
// makes that group again, so Save -> Load -> Save writes the same bytes.
std::string SerializeRegistryToJson(const Registry& registry);

struct DeserializeResult {
    bool ok = false;
    std::string error;  // empty on success; else the first failure, with no position
};

// Replaces the registry's contents with the maps of a bindings file text (kept alive by the
// caller during the call). On failure the registry holds what was read before the failure,
// whole actions only, with empty lookup tables: callers read into a registry of their own and
// discard it on failure. A file that asks for more than the limits of fileLimits (JSON values,
// bindings, text in bindings) is refused with a message naming the limit, and so is a read that
// runs out of memory (the registry is then left empty). Never throws and prints nothing.
DeserializeResult DeserializeRegistryFromJson(Registry& registry, std::string_view text);

}  // namespace io
}  // namespace Glimmerstack::modules::inputCore
