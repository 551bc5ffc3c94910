#include "engine/input/Json.h"

#include "engine/File.h"
#include "engine/FileLimits.h"
#include "engine/input/AxisCalibration.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/FiniteMath.h"
#include "engine/input/Map.h"
#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/Registry.h"
#include "engine/input/ReorderAxes.h"
#include "engine/input/Scale.h"
#include "engine/input/SphericalClamp.h"

// Index of this file:
// [SECTION] Parser
// [SECTION] Field access
// [SECTION] Bindings file schema (shared by the writer and the reader)
// [SECTION] Bindings file writer
// [SECTION] Bindings file reader

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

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
    if (++values > fileLimits::kBindingsJsonValues) {
        error = "the file holds more than " + std::to_string(fileLimits::kBindingsJsonValues) +
                " JSON values, over the limit for " + fileLimits::kBindings.kind;
        return false;
    }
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

// The nearest float, when it is finite. A double is finite, but one from half an ulp past the
// largest float on rounds to infinity as a float: a number no float field can hold. Between
// the largest float and that bound the result is the largest float, spelled out so that the
// conversion is never out of range.
bool NearestFiniteFloat(double d, float& out) {
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // largest float plus half an ulp
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (!(std::fabs(d) < kRoundsToInfinity)) return false;
    out = std::fabs(d) > kLargest ? static_cast<float>(std::copysign(kLargest, d)) : static_cast<float>(d);
    return true;
}

// The number's whole part is within the 32-bit signed range, so casting it is defined.
bool WholePartFitsInt32(double d) {
    const double whole = std::trunc(d);
    return whole >= static_cast<double>(INT32_MIN) && whole <= static_cast<double>(INT32_MAX);
}

// A whole number within the 32-bit signed range; the range test comes first so the cast is
// always defined.
bool IsInt32(double d) { return std::isfinite(d) && WholePartFitsInt32(d) && d == std::trunc(d); }

std::string OutOfRangeMessage(const char* key) { return std::string("out of range field: ") + key; }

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
    if (const double* d = FindAs<double>(obj, key)) NearestFiniteFloat(*d, out);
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
        error = OutOfRangeMessage(key);
        return false;
    }
    out = value;
    return true;
}


//-------------------------------------------------------------------------------------------------
// [SECTION] Bindings file schema (shared by the writer and the reader)
//-------------------------------------------------------------------------------------------------
// The device members of each binding kind and the parameters of each processor kind are listed
// once here, in file order, so that the writer and the reader cannot disagree about them.

namespace {

constexpr int kBindingsFileVersion = 6;

using DeviceMember = std::variant<std::int32_t Binding::*, float Binding::*, bool Binding::*,
                                  std::string Binding::*>;  // strings are written only when set

struct DeviceField {
    const char* key;
    DeviceMember member;
};

constexpr DeviceField kKeyButtonFields[] = {
    {"glfwKey", &Binding::glfwKey}, {"glfwScanCode", &Binding::glfwScanCode}};
constexpr DeviceField kMouseButtonFields[] = {{"glfwMouseButton", &Binding::glfwMouseButton}};
constexpr DeviceField kGamepadButtonFields[] = {
    {"gamepadIndex", &Binding::gamepadIndex}, {"gamepadButton", &Binding::gamepadButton},
    {"gamepadGuid", &Binding::gamepadGuid},   {"gamepadName", &Binding::gamepadName}};
constexpr DeviceField kGamepadAxis1DFields[] = {
    {"gamepadIndex", &Binding::gamepadIndex}, {"gamepadAxis", &Binding::gamepadAxis},
    {"scale", &Binding::scale},               {"gamepadGuid", &Binding::gamepadGuid},
    {"gamepadName", &Binding::gamepadName}};
constexpr DeviceField kGamepadAxis2DFields[] = {
    {"gamepadIndex", &Binding::gamepadIndex}, {"gamepadAxisX", &Binding::gamepadAxisX},
    {"gamepadAxisY", &Binding::gamepadAxisY}, {"scaleX", &Binding::scaleX},
    {"scaleY", &Binding::scaleY},             {"gamepadGuid", &Binding::gamepadGuid},
    {"gamepadName", &Binding::gamepadName}};
constexpr DeviceField kJoystickButtonFields[] = {
    {"joystickId", &Binding::joystickId},     {"joystickButton", &Binding::joystickButton},
    {"joystickGuid", &Binding::joystickGuid}, {"joystickName", &Binding::joystickName}};
constexpr DeviceField kJoystickAxis1DFields[] = {
    {"joystickId", &Binding::joystickId},       {"joystickAxis", &Binding::joystickAxis},
    {"joystickScale", &Binding::joystickScale}, {"joystickGuid", &Binding::joystickGuid},
    {"joystickName", &Binding::joystickName}};
constexpr DeviceField kJoystickAxis2DFields[] = {
    {"joystickId", &Binding::joystickId},         {"joystickAxisX", &Binding::joystickAxisX},
    {"joystickAxisY", &Binding::joystickAxisY},   {"joystickScaleX", &Binding::joystickScaleX},
    {"joystickScaleY", &Binding::joystickScaleY}, {"joystickGuid", &Binding::joystickGuid},
    {"joystickName", &Binding::joystickName}};
constexpr DeviceField kJoystickAxis3DFields[] = {
    {"joystickId", &Binding::joystickId},         {"joystickAxisX", &Binding::joystickAxisX},
    {"joystickAxisY", &Binding::joystickAxisY},   {"joystickAxisZ", &Binding::joystickAxisZ},
    {"joystickScaleX", &Binding::joystickScaleX}, {"joystickScaleY", &Binding::joystickScaleY},
    {"joystickScaleZ", &Binding::joystickScaleZ}, {"joystickGuid", &Binding::joystickGuid},
    {"joystickName", &Binding::joystickName}};
constexpr DeviceField kButtonFromAxisFields[] = {
    {"axisToButtonEnabled", &Binding::axisToButtonEnabled},
    {"axisToButtonUseMin", &Binding::axisToButtonUseMin},
    {"axisToButtonUseMax", &Binding::axisToButtonUseMax},
    {"axisToButtonMin", &Binding::axisToButtonMin},
    {"axisToButtonMax", &Binding::axisToButtonMax}};

// Mouse axes, composites of other bindings and unknown kinds have no device members.
std::span<const DeviceField> DeviceFieldsOf(BindingType type) {
    switch (type) {
        case BindingType::KeyButton: return kKeyButtonFields;
        case BindingType::MouseButton: return kMouseButtonFields;
        case BindingType::GamepadButton: return kGamepadButtonFields;
        case BindingType::GamepadAxis1D: return kGamepadAxis1DFields;
        case BindingType::GamepadAxis2D: return kGamepadAxis2DFields;
        case BindingType::JoystickButton: return kJoystickButtonFields;
        case BindingType::JoystickAxis1D: return kJoystickAxis1DFields;
        case BindingType::JoystickAxis2D: return kJoystickAxis2DFields;
        case BindingType::JoystickAxis3D: return kJoystickAxis3DFields;
        case BindingType::ButtonFromAxis1D: return kButtonFromAxisFields;
        default: return {};
    }
}

// A processor kind whose parameters are floats followed by a channel mask.
template <typename T, std::size_t N>
struct FloatProcessorKind {
    using Class = T;
    const char* name;
    std::pair<const char*, float T::*> params[N];
};

constexpr FloatProcessorKind<ScaleProcessor, 1> kScaleKind{
    "Scale", {{"scale", &ScaleProcessor::scale}}};
constexpr FloatProcessorKind<OffsetProcessor, 1> kOffsetKind{
    "Offset", {{"offset", &OffsetProcessor::offset}}};
constexpr FloatProcessorKind<MapProcessor, 4> kMapKind{
    "Map",
    {{"inMin", &MapProcessor::inMin}, {"inMax", &MapProcessor::inMax},
     {"outMin", &MapProcessor::outMin}, {"outMax", &MapProcessor::outMax}}};
constexpr FloatProcessorKind<ClampProcessor, 2> kClampKind{
    "Clamp", {{"minValue", &ClampProcessor::minValue}, {"maxValue", &ClampProcessor::maxValue}}};
constexpr FloatProcessorKind<SphericalClampProcessor, 1> kSphericalClampKind{
    "SphericalClamp", {{"maxLength", &SphericalClampProcessor::maxLength}}};
constexpr FloatProcessorKind<AxisCalibrationProcessor, 4> kAxisCalibrationKind{
    "AxisCalibration",
    {{"center", &AxisCalibrationProcessor::center},
     {"deadzone", &AxisCalibrationProcessor::deadzone},
     {"negativeMax", &AxisCalibrationProcessor::negativeMax},
     {"positiveMax", &AxisCalibrationProcessor::positiveMax}}};
constexpr FloatProcessorKind<DeadzoneProcessor, 1> kDeadzoneKind{
    "Deadzone", {{"deadzone", &DeadzoneProcessor::deadzone}}};

// Calls `fn` with each float kind in file order until it returns true; the result says
// whether any call did.
template <typename Fn>
bool AnyFloatProcessorKind(Fn&& fn) {
    return fn(kScaleKind) || fn(kOffsetKind) || fn(kMapKind) || fn(kClampKind) ||
           fn(kSphericalClampKind) || fn(kAxisCalibrationKind) || fn(kDeadzoneKind);
}

constexpr const char* kReorderAxesKeys[] = {"outX", "outY", "outZ"};

AxisChannel ReorderAxesProcessor::* const kReorderAxesMembers[] = {
    &ReorderAxesProcessor::outX, &ReorderAxesProcessor::outY, &ReorderAxesProcessor::outZ};

}  // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Bindings file writer
//-------------------------------------------------------------------------------------------------
// Streams the text directly (no document tree). The outer structure is one member per line;
// bindings and processors are compact, their lists opening at the end of a line and closing
// at the binding's own indent.

namespace {

void JsonEscape(std::ostream& out, const std::string& value) {
    out << '"';
    for (char c : value) {
        switch (c) {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default: out << c; break;
        }
    }
    out << '"';
}

void WriteOptionalStringField(std::ostream& out, const char* key, const std::string& value) {
    if (value.empty()) return;
    out << ",\"" << key << "\":";
    JsonEscape(out, value);
}

const char* BoolText(bool b) { return b ? "true" : "false"; }

// Six significant digits of the value widened to double. Non-finite values would come out as
// words no JSON reader takes, so they are written as the nearest numbers that read back.
void WriteNumber(std::ostream& out, float value) {
    KeepFinite(value);
    out << static_cast<double>(value);
}

void Indent(std::ostream& out, int spaces) {
    for (int i = 0; i < spaces; ++i) out << ' ';
}

// One element per line at `indent`, each but the last followed by a comma.
template <typename T, typename WriteOne>
void WriteElementLines(std::ostream& out, const std::vector<T>& items, int indent,
                       WriteOne&& writeOne) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        Indent(out, indent);
        writeOne(items[i]);
        out << (i + 1 < items.size() ? ",\n" : "\n");
    }
}

void WriteBinding(std::ostream& out, const Binding& binding, int indent);

void WriteProcessor(std::ostream& out, const std::shared_ptr<Processor>& processor, int indent) {
    out << "{\"type\":";
    if (!processor) {
        out << "\"null\"}";
        return;
    }
    const Processor* p = processor.get();
    bool written = AnyFloatProcessorKind([&](const auto& kind) {
        using Class = typename std::decay_t<decltype(kind)>::Class;
        const auto* typed = dynamic_cast<const Class*>(p);
        if (!typed) return false;
        out << '"' << kind.name << '"';
        for (const auto& [key, member] : kind.params) {
            out << ",\"" << key << "\":";
            WriteNumber(out, typed->*member);
        }
        out << ",\"channels\":" << static_cast<int>(typed->channels);
        return true;
    });
    if (written) {
        out << '}';
        return;
    }
    if (const auto* reorder = dynamic_cast<const ReorderAxesProcessor*>(p)) {
        out << "\"ReorderAxes\"";
        for (int i = 0; i < 3; ++i)
            out << ",\"" << kReorderAxesKeys[i] << "\":"
                << static_cast<int>(reorder->*kReorderAxesMembers[i]);
    } else if (const auto* modifier = dynamic_cast<const ModifierProcessor*>(p)) {
        out << "\"Modifier\",\"enabled\":" << BoolText(modifier->enabled) << ",\"inactive\":";
        WriteNumber(out, modifier->inactive);
        out << ",\"active\":";
        WriteNumber(out, modifier->active);
        out << ",\"channels\":" << static_cast<int>(modifier->channels) << ",\"button\":";
        WriteBinding(out, modifier->button, indent);
    } else {
        out << "\"Custom\"";
    }
    out << '}';
}

void WriteDeviceField(std::ostream& out, const Binding& binding, const DeviceField& field) {
    std::visit(
        [&](auto member) {
            using Value = std::decay_t<decltype(binding.*member)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                WriteOptionalStringField(out, field.key, binding.*member);
                return;
            } else {
                out << ",\"" << field.key << "\":";
                if constexpr (std::is_same_v<Value, float>)
                    WriteNumber(out, binding.*member);
                else if constexpr (std::is_same_v<Value, bool>)
                    out << BoolText(binding.*member);
                else
                    out << binding.*member;
            }
        },
        field.member);
}

void WriteBinding(std::ostream& out, const Binding& binding, int indent) {
    out << "{\"type\":" << static_cast<std::int32_t>(binding.type);
    if (!binding.enabled) out << ",\"enabled\":false";
    if (!binding.processors.empty()) {
        out << ",\"processors\":[\n";
        WriteElementLines(out, binding.processors, indent + 2,
                          [&](const auto& p) { WriteProcessor(out, p, indent + 2); });
        Indent(out, indent);
        out << ']';
    }
    if (!binding.children.empty()) {
        out << ",\"children\":[\n";
        WriteElementLines(out, binding.children, indent + 2,
                          [&](const Binding& c) { WriteBinding(out, c, indent + 2); });
        Indent(out, indent);
        out << ']';
    }
    for (const DeviceField& field : DeviceFieldsOf(binding.type))
        WriteDeviceField(out, binding, field);
    out << '}';
}

// `"key": value` on a line of its own at `indent`, with the comma that ends it.
void WriteStringLine(std::ostream& out, int indent, const char* key, const std::string& value) {
    Indent(out, indent);
    out << '"' << key << "\": ";
    JsonEscape(out, value);
    out << ",\n";
}

void WriteBindingList(std::ostream& out, const std::vector<Binding>& bindings, int indent) {
    Indent(out, indent - 2);
    out << "\"bindings\": [\n";
    WriteElementLines(out, bindings, indent,
                      [&](const Binding& b) { WriteBinding(out, b, indent); });
    Indent(out, indent - 2);
    out << ']';
}

void WriteInputGroup(std::ostream& out, const InputGroupDesc& group) {
    out << "{\n";
    WriteStringLine(out, 14, "name", group.name.empty() ? std::string("default") : group.name);
    WriteBindingList(out, group.bindings, 16);
    out << '\n';
    Indent(out, 12);
    out << '}';
}

std::string BindingsText(const std::vector<Binding>& bindings) {
    std::ostringstream out;
    for (const Binding& b : bindings) {
        WriteBinding(out, b, 0);
        out << '\n';
    }
    return std::move(out).str();
}

// A lone "default" group that repeats the action's bindings is what the reader gives an action
// whose file entry has no groups. On a map outside device groups nothing else ever makes one
// (group operations pass those maps by), so there it is left out: written, it would make every
// Save after a Load longer than the Save before, and the reader makes it again all the same.
bool WritesInputGroups(const ActionDesc& action, bool deviceGroupScoped) {
    if (action.inputGroups.empty()) return false;
    if (deviceGroupScoped || action.inputGroups.size() != 1) return true;
    const InputGroupDesc& group = action.inputGroups.front();
    if (!group.name.empty() && group.name != kDefaultInputGroup) return true;
    return BindingsText(group.bindings) != BindingsText(action.bindings);
}

void WriteAction(std::ostream& out, const ActionDesc& action, bool deviceGroupScoped) {
    out << "{\n";
    WriteStringLine(out, 10, "name", action.name);
    WriteStringLine(out, 10, "display", action.display);
    Indent(out, 10);
    out << "\"type\": " << static_cast<std::int32_t>(action.type) << ",\n";
    Indent(out, 10);
    out << "\"rebindable\": " << BoolText(action.rebindable) << ",\n";
    if (action.type == ActionType::Toggle) {
        Indent(out, 10);
        out << "\"toggleSetOn\": " << action.toggleSetOn << ",\n";
        Indent(out, 10);
        out << "\"toggleResetOn\": " << action.toggleResetOn << ",\n";
    }
    if (!action.processors.empty()) {
        Indent(out, 10);
        out << "\"processors\": [\n";
        WriteElementLines(out, action.processors, 12,
                          [&](const auto& p) { WriteProcessor(out, p, 12); });
        Indent(out, 10);
        out << "],\n";
    }
    WriteBindingList(out, action.bindings, 12);
    if (WritesInputGroups(action, deviceGroupScoped)) {
        out << ",\n";
        Indent(out, 10);
        out << "\"inputGroups\": [\n";
        WriteElementLines(out, action.inputGroups, 12,
                          [&](const InputGroupDesc& g) { WriteInputGroup(out, g); });
        Indent(out, 10);
        out << ']';
    }
    out << '\n';
    Indent(out, 8);
    out << '}';
}

void WriteMap(std::ostream& out, const MapDesc& map) {
    out << "{\n";
    WriteStringLine(out, 6, "name", map.name);
    Indent(out, 6);
    out << "\"deviceGroupScoped\": " << BoolText(map.deviceGroupScoped) << ",\n";
    Indent(out, 6);
    out << "\"actions\": [\n";
    WriteElementLines(out, map.actions, 8, [&](const ActionDesc& a) { WriteAction(out, a, map.deviceGroupScoped); });
    Indent(out, 6);
    out << "]\n";
    Indent(out, 4);
    out << '}';
}

}  // namespace

std::string SerializeRegistryToJson(const Registry& registry) {
    std::ostringstream out;
    out << "{\n  \"version\": " << kBindingsFileVersion << ",\n  \"maps\": [\n";
    WriteElementLines(out, registry.maps, 4, [&](const MapDesc& m) { WriteMap(out, m); });
    out << "  ]\n}\n";
    return std::move(out).str();
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Bindings file reader
//-------------------------------------------------------------------------------------------------
// Strict about structure, lenient about optional values: a required object, array or key that
// is missing stops the read with one message; an optional value of another kind is ignored and
// its default stays (except a binding's "enabled", which must be a boolean when present). A
// number the field it is read into cannot hold (past the float range, or a whole part past 32
// bits) stops the read too, naming the key, rather than storing an infinity or being dropped.
// Recursion over binding trees follows the JSON nesting, which the parser bounds.
//
// The JSON values bound what the file itself costs; what the reader builds from it is bounded
// separately, because its copies (an action's "default" group, both buttons of an old toggle,
// the action's name in every node) multiply binding nodes and their text without more JSON:
// every node is charged against the file's limits before it is made or copied.

namespace {

using ProcessorList = std::vector<std::shared_ptr<Processor>>;

// Binding nodes and the bytes of text they hold, as the limits count them.
struct NodeCost {
    std::size_t nodes = 0;
    std::size_t text = 0;
};

std::size_t NodeText(const Binding& binding) {
    return binding.action.size() + binding.gamepadGuid.size() + binding.gamepadName.size() +
           binding.joystickGuid.size() + binding.joystickName.size();
}

void AddTreeCost(const Binding& binding, NodeCost& cost) {
    cost.nodes += 1;
    cost.text += NodeText(binding);
    for (const Binding& child : binding.children) AddTreeCost(child, cost);
}

// What a copy of these bindings costs. Copies share their processors, so a Modifier's button
// is not copied with them.
NodeCost TreeCost(std::span<const Binding> bindings) {
    NodeCost cost;
    for (const Binding& binding : bindings) AddTreeCost(binding, cost);
    return cost;
}

// One read: its first failure, and what the bindings made so far ask for.
class ReadState {
public:
    std::string error;

    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }
    // Charges nodes about to be made; false, with a message naming the limit, past a limit.
    bool Charge(NodeCost cost);

private:
    NodeCost charged;
};

bool ReadState::Charge(NodeCost cost) {
    charged.nodes += cost.nodes;
    charged.text += cost.text;
    const char* kind = fileLimits::kBindings.kind;
    if (charged.nodes > fileLimits::kBindingsNodes)
        return Fail("the file makes more than " + std::to_string(fileLimits::kBindingsNodes) +
                    " binding nodes, over the limit for " + kind);
    if (charged.text > fileLimits::kBindingsNodeText)
        return Fail("the file's binding nodes hold more than " + ByteSizeText(fileLimits::kBindingsNodeText) +
                    " of names, over the limit for " + kind);
    return true;
}

// An optional number: absent or of another kind keeps the default.
bool ReadOptionalFloat(const JObject& obj, const char* key, float& out, ReadState& state) {
    const double* d = FindAs<double>(obj, key);
    if (d && !NearestFiniteFloat(*d, out)) return state.Fail(OutOfRangeMessage(key));
    return true;
}

// An optional whole number: absent, of another kind or with a fraction keeps the default.
bool ReadOptionalInt(const JObject& obj, const char* key, std::int32_t& out, ReadState& state) {
    const double* d = FindAs<double>(obj, key);
    if (!d) return true;
    if (!WholePartFitsInt32(*d)) return state.Fail(OutOfRangeMessage(key));
    if (*d == std::trunc(*d)) out = static_cast<std::int32_t>(*d);
    return true;
}

bool ReadBinding(const J& value, Binding& out, ReadState& state);

// The number truncated toward zero to 32 bits, of which the low three bits are kept.
bool ReadChannels(const JObject& obj, const char* kindName, Channels& out, ReadState& state) {
    const double* d = FindAs<double>(obj, "channels");
    if (!d) return state.Fail(std::string(kindName) + " missing channels");
    if (!WholePartFitsInt32(*d)) return state.Fail(OutOfRangeMessage("channels"));
    const auto whole = static_cast<std::int32_t>(std::trunc(*d));
    out = static_cast<Channels>(static_cast<std::uint32_t>(whole) & 7u);
    return true;
}

template <typename Kind>
bool ReadFloatProcessor(const JObject& obj, const Kind& kind, std::shared_ptr<Processor>& out, ReadState& state) {
    auto processor = std::make_shared<typename Kind::Class>();
    for (const auto& [key, member] : kind.params) {
        const double* d = FindAs<double>(obj, key);
        if (!d) return state.Fail(std::string(kind.name) + " missing " + key);
        if (!NearestFiniteFloat(*d, processor.get()->*member)) return state.Fail(OutOfRangeMessage(key));
    }
    if (!ReadChannels(obj, kind.name, processor->channels, state)) return false;
    out = std::move(processor);
    return true;
}

bool ReadReorderAxes(const JObject& obj, std::shared_ptr<Processor>& out, ReadState& state) {
    auto processor = std::make_shared<ReorderAxesProcessor>();
    for (int i = 0; i < 3; ++i) {
        int axis = 0;
        if (!ReadIntChecked(obj, kReorderAxesKeys[i], axis, 0, 2, state.error)) return false;
        processor.get()->*kReorderAxesMembers[i] = static_cast<AxisChannel>(axis);
    }
    out = std::move(processor);
    return true;
}

// The button binding keeps its own "action" (empty when absent): a modifier's button belongs
// to no action of its own.
bool ReadModifier(const JObject& obj, std::shared_ptr<Processor>& out, ReadState& state) {
    auto processor = std::make_shared<ModifierProcessor>();
    GetBool(obj, "enabled", processor->enabled);
    if (!ReadOptionalFloat(obj, "inactive", processor->inactive, state) ||
        !ReadOptionalFloat(obj, "active", processor->active, state))
        return false;
    auto button = obj.find("button");
    if (button == obj.end()) return state.Fail("Modifier missing button");
    if (!ReadChannels(obj, "Modifier", processor->channels, state)) return false;
    if (!ReadBinding(button->second, processor->button, state)) return false;
    out = std::move(processor);
    return true;
}

bool ReadOneProcessor(const JObject& obj, std::shared_ptr<Processor>& out, ReadState& state) {
    const std::string* type = FindAs<std::string>(obj, "type");
    if (!type) return state.Fail("processor missing type");
    bool ok = false;
    bool known = AnyFloatProcessorKind([&](const auto& kind) {
        if (*type != kind.name) return false;
        ok = ReadFloatProcessor(obj, kind, out, state);
        return true;
    });
    if (known) return ok;
    if (*type == "ReorderAxes") return ReadReorderAxes(obj, out, state);
    if (*type == "Modifier") return ReadModifier(obj, out, state);
    return state.Fail("Unknown processor type: " + *type);
}

bool ReadProcessorsOptional(const JObject& obj, const char* key, ProcessorList& list, ReadState& state) {
    list.clear();
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    const JArray* entries = std::get_if<JArray>(&it->second);
    if (!entries) return state.Fail(std::string(key) + " must be array");
    for (const J& entry : *entries) {
        const JObject* entryObj = std::get_if<JObject>(&entry);
        if (!entryObj) return state.Fail("processor entry must be object");
        std::shared_ptr<Processor> processor;
        if (!ReadOneProcessor(*entryObj, processor, state)) return false;
        list.push_back(std::move(processor));
    }
    return true;
}

bool ReadDeviceField(const JObject& obj, Binding& binding, const DeviceField& field, ReadState& state) {
    return std::visit(
        [&](auto member) {
            using Value = std::decay_t<decltype(binding.*member)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                ReadStringField(obj, field.key, binding.*member);
                return true;
            } else if constexpr (std::is_same_v<Value, float>) {
                return ReadOptionalFloat(obj, field.key, binding.*member, state);
            } else if constexpr (std::is_same_v<Value, bool>) {
                GetBool(obj, field.key, binding.*member);
                return true;
            } else {
                return ReadOptionalInt(obj, field.key, binding.*member, state);
            }
        },
        field.member);
}

bool ReadBinding(const J& value, Binding& out, ReadState& state) {
    const JObject* obj = std::get_if<JObject>(&value);
    if (!obj) return state.Fail("binding must be object");
    int type = 0;
    if (!ReadIntField(*obj, "type", type)) return state.Fail("binding missing type");
    if (type < 0 || type >= kBindingTypeCount) return state.Fail("binding has invalid type value");
    out = Binding();
    out.type = static_cast<BindingType>(type);
    if (auto enabled = obj->find("enabled"); enabled != obj->end()) {
        const bool* b = std::get_if<bool>(&enabled->second);
        if (!b) return state.Fail("binding enabled must be bool");
        out.enabled = *b;
    }
    ReadStringField(*obj, "action", out.action);
    if (!ReadProcessorsOptional(*obj, "processors", out.processors, state)) return false;
    if (auto children = obj->find("children"); children != obj->end()) {
        const JArray* items = std::get_if<JArray>(&children->second);
        if (!items) return state.Fail("children must be array");
        for (const J& item : *items) {
            Binding child;
            if (!ReadBinding(item, child, state)) return false;
            out.children.push_back(std::move(child));
        }
    }
    for (const DeviceField& field : DeviceFieldsOf(out.type))
        if (!ReadDeviceField(*obj, out, field, state)) return false;
    return state.Charge({1, NodeText(out)});
}

void SetBindingActionNameRecursive(Binding& binding, const std::string& name) {
    binding.action = name;
    for (Binding& child : binding.children) SetBindingActionNameRecursive(child, name);
}

// Every node of the list takes the action's name, charged as a copy of it in each node.
bool ReadBindingArray(const JArray& items, std::vector<Binding>& list, const std::string& actionName,
                      ReadState& state) {
    list.clear();
    for (const J& item : items) {
        Binding binding;
        if (!ReadBinding(item, binding, state)) return false;
        if (!state.Charge({0, TreeCost(std::span<const Binding>(&binding, 1)).nodes * actionName.size()})) return false;
        SetBindingActionNameRecursive(binding, actionName);
        list.push_back(std::move(binding));
    }
    return true;
}

// Older files wrote a toggle's button as an axis-to-button node with a single child and the
// condition switched off; today a toggle is a set/reset pair, here both the same button. Each
// level of such nodes nested in one another doubles the tree below it, so the copy is charged
// before it is made.
bool MigrateLegacyToggleBinding(Binding& binding, const std::string& actionName, ReadState& state) {
    for (Binding& child : binding.children)
        if (!MigrateLegacyToggleBinding(child, actionName, state)) return false;
    if (binding.type != BindingType::ButtonFromAxis1D || binding.axisToButtonEnabled ||
        binding.children.size() != 1)
        return true;
    if (!state.Charge(TreeCost(binding.children))) return false;
    Binding rebuilt = Registry::ToggleSetReset(actionName);
    rebuilt.enabled = binding.enabled;
    rebuilt.processors = std::move(binding.processors);
    Binding button = binding.children[0];
    button.action = actionName;
    rebuilt.children[0] = button;
    rebuilt.children[1] = std::move(button);
    binding = std::move(rebuilt);
    return true;
}

bool MigrateLegacyToggleBindings(std::vector<Binding>& bindings, const std::string& actionName, ReadState& state) {
    for (Binding& b : bindings)
        if (!MigrateLegacyToggleBinding(b, actionName, state)) return false;
    return true;
}

// Names are compared as views into the document, which outlives the read, so that the first
// group of a name is found in one step however many groups the action has.
bool ReadInputGroups(const JArray& items, ActionDesc& action, ReadState& state) {
    std::unordered_set<std::string_view> seen;
    for (const J& item : items) {
        const JObject* obj = std::get_if<JObject>(&item);
        if (!obj) return state.Fail("input group entry must be object");
        const std::string* name = FindAs<std::string>(*obj, "name");
        if (!name) return state.Fail("input group missing name");
        const JArray* bindings = nullptr;
        if (!GetArr(*obj, "bindings", bindings)) return state.Fail("input group missing bindings");
        const std::string_view groupName = name->empty() ? std::string_view(kDefaultInputGroup) : *name;
        InputGroupDesc group;
        group.name = std::string(groupName);
        if (!ReadBindingArray(*bindings, group.bindings, action.name, state)) return false;
        // The first group of a name wins; a later one was read only to check it.
        if (seen.insert(groupName).second) action.inputGroups.push_back(std::move(group));
    }
    return true;
}

// "version must be integer"-style checks: a whole number within 32 bits.
bool ReadWholeNumber(const JObject& obj, const char* key, int& out, ReadState& state, const char* missing,
                     const char* notInteger) {
    const double* d = FindAs<double>(obj, key);
    if (!d) return state.Fail(missing);
    if (!IsInt32(*d)) return state.Fail(notInteger);
    out = static_cast<int>(*d);
    return true;
}

// Released (1) when the file says exactly 1, else Pressed (0).
bool ReadToggleTrigger(const JObject& obj, const char* key, std::int32_t& out, ReadState& state) {
    std::int32_t value = 0;
    if (!ReadOptionalInt(obj, key, value, state)) return false;
    out = value == 1 ? 1 : 0;
    return true;
}

bool ReadAction(const J& value, ActionDesc& action, ReadState& state) {
    const JObject* obj = std::get_if<JObject>(&value);
    if (!obj) return state.Fail("action entry must be object");
    if (!ReadStringField(*obj, "name", action.name)) return state.Fail("action missing name");
    if (!ReadStringField(*obj, "display", action.display)) action.display = action.name;
    if (!FindAs<double>(*obj, "type")) return state.Fail("action missing type");
    GetBool(*obj, "rebindable", action.rebindable);
    int type = 0;
    if (!ReadWholeNumber(*obj, "type", type, state, "action missing type", "action type must be integer")) return false;
    if (type < 0 || type > static_cast<int>(ActionType::Axis3D)) return state.Fail("action has invalid type");
    action.type = static_cast<ActionType>(type);
    const bool toggle = action.type == ActionType::Toggle;
    if (toggle && (!ReadToggleTrigger(*obj, "toggleSetOn", action.toggleSetOn, state) ||
                   !ReadToggleTrigger(*obj, "toggleResetOn", action.toggleResetOn, state)))
        return false;
    if (!ReadProcessorsOptional(*obj, "processors", action.processors, state)) return false;
    const JArray* bindings = nullptr;
    if (!GetArr(*obj, "bindings", bindings)) return state.Fail("action missing bindings");
    if (!ReadBindingArray(*bindings, action.bindings, action.name, state)) return false;
    const JArray* groups = nullptr;
    if (GetArr(*obj, "inputGroups", groups) && !ReadInputGroups(*groups, action, state)) return false;
    if (toggle) {
        if (!MigrateLegacyToggleBindings(action.bindings, action.name, state)) return false;
        for (InputGroupDesc& g : action.inputGroups)
            if (!MigrateLegacyToggleBindings(g.bindings, action.name, state)) return false;
    }
    // Without a "default" group the action's bindings are copied into a new one.
    if (!FindInputGroup(std::as_const(action), kDefaultInputGroup) && !state.Charge(TreeCost(action.bindings)))
        return false;
    EnsureInputGroups(action);
    return true;
}

bool ReadMap(const J& value, Registry& registry, ReadState& state) {
    const JObject* obj = std::get_if<JObject>(&value);
    if (!obj) return state.Fail("map entry must be object");
    std::string name;
    if (!ReadStringField(*obj, "name", name)) return state.Fail("map missing name");
    const std::uint32_t index = registry.AddMap(std::move(name));
    GetBool(*obj, "deviceGroupScoped", registry.maps[index].deviceGroupScoped);
    const JArray* actions = nullptr;
    if (!GetArr(*obj, "actions", actions)) return state.Fail("map missing actions");
    for (const J& item : *actions) {
        ActionDesc action;
        if (!ReadAction(item, action, state)) return false;  // a failed action is never appended
        registry.maps[index].actions.push_back(std::move(action));
    }
    return true;
}

bool ReadDocument(Registry& registry, std::string_view text, ReadState& state) {
    Parser parser(text);
    J root;
    if (!parser.ParseValue(root)) return state.Fail(std::move(parser.error));
    const JObject* obj = std::get_if<JObject>(&root);
    if (!obj) return state.Fail("root must be object");
    int version = 0;
    if (!ReadWholeNumber(*obj, "version", version, state, "missing version", "version must be integer")) return false;
    if (version != kBindingsFileVersion) return state.Fail("unsupported version");
    const JArray* maps = nullptr;
    if (!GetArr(*obj, "maps", maps)) return state.Fail("missing maps");
    for (const J& map : *maps)
        if (!ReadMap(map, registry, state)) return false;
    return true;
}

}  // namespace

DeserializeResult DeserializeRegistryFromJson(Registry& registry, std::string_view text) {
    registry.maps.clear();
    registry.mapIndexByName.clear();
    registry.actionIndexByName.clear();
    DeserializeResult result;
    ReadState state;
    // The limits keep a file's needs far below what a machine has; a failed allocation all the
    // same is one more refusal, with nothing of the read kept.
    const auto outOfMemory = [&] {
        registry = Registry();
        result = {false, "not enough memory to read the file"};
    };
    try {
        result.ok = ReadDocument(registry, text, state);
        if (result.ok) registry.RebuildLookupTables();
        result.error = std::move(state.error);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    } catch (const std::length_error&) {
        outOfMemory();
    }
    return result;
}

}  // namespace Glimmerstack::modules::inputCore::io
