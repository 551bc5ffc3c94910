#pragma once
// Float arithmetic of input values that stays finite. Every number of a bindings file or an
// editor field is a finite float, but two of them together can leave the float range (a scale of
// 3e38 applied twice, a map onto -3e38..3e38), and one infinity becomes NaN at the next 0 × inf.
// Such a step is worked out again in double, whose range holds any sum or product of two floats,
// and brought back to the float range: a control then reads the largest float of its sign where
// it would have read infinity, and 0 where it would have read NaN.
//
// A step whose float result is finite keeps that result bit for bit: the double path is taken
// only after the float one overflowed. (One float operation rounded once through double gives the
// same float anyway, so the two paths agree wherever both are finite.)

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <limits>

namespace Glimmerstack::modules::inputCore {

inline constexpr float kLargestFloat = std::numeric_limits<float>::max();

// NaN reads 0, anything past the float range the largest float of its sign.
inline float SaturateToFloat(double value) {
    if (std::isnan(value)) return 0.0f;
    if (value > static_cast<double>(kLargestFloat)) return kLargestFloat;
    if (value < -static_cast<double>(kLargestFloat)) return -kLargestFloat;
    return static_cast<float>(value);
}

inline float SaturatingAdd(float a, float b) {
    const float sum = a + b;
    return std::isfinite(sum) ? sum : SaturateToFloat(static_cast<double>(a) + static_cast<double>(b));
}

inline float SaturatingMul(float a, float b) {
    const float product = a * b;
    return std::isfinite(product) ? product : SaturateToFloat(static_cast<double>(a) * static_cast<double>(b));
}

// sum + a × b as two float steps; a product that overflowed carries its infinity into the sum,
// so the sum alone tells.
inline float SaturatingMulAdd(float sum, float a, float b) {
    const float result = sum + a * b;
    return std::isfinite(result)
               ? result
               : SaturateToFloat(static_cast<double>(sum) + static_cast<double>(a) * static_cast<double>(b));
}

inline glm::vec2 SaturatingAdd(const glm::vec2& a, const glm::vec2& b) {
    return {SaturatingAdd(a.x, b.x), SaturatingAdd(a.y, b.y)};
}
inline glm::vec3 SaturatingAdd(const glm::vec3& a, const glm::vec3& b) {
    return {SaturatingAdd(a.x, b.x), SaturatingAdd(a.y, b.y), SaturatingAdd(a.z, b.z)};
}

// A value some step left infinite or NaN, brought back as SaturateToFloat does; a finite one is
// left alone.
inline void KeepFinite(float& value) {
    if (!std::isfinite(value)) value = SaturateToFloat(static_cast<double>(value));
}
inline void KeepFinite(glm::vec2& value) {
    KeepFinite(value.x);
    KeepFinite(value.y);
}
inline void KeepFinite(glm::vec3& value) {
    KeepFinite(value.x);
    KeepFinite(value.y);
    KeepFinite(value.z);
}

}  // namespace Glimmerstack::modules::inputCore
