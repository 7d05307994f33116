#pragma once
// Basic constants and validity tests shared by every geometry type.
#include <cstdint>
#include <cstddef>

#define ON_UNSET_VALUE (-1.23432101234321e+308)
#define ON_UNSET_POSITIVE_VALUE (1.23432101234321e+308)
#define ON_UNSET_FLOAT (-1.234321e+38f)
#define ON_UNSET_INT_INDEX (-2147483647)
#define ON_PI 3.141592653589793238462643
#define ON_DEGREES_TO_RADIANS (ON_PI / 180.0)
#define ON_RADIANS_TO_DEGREES (180.0 / ON_PI)
#define ON_EPSILON 2.2204460492503131e-16
#define ON_SQRT_EPSILON 1.490116119385000000e-8
#define ON_ZERO_TOLERANCE 2.3283064365386962890625e-10
#define ON_DBL_MAX 1.7976931348623158e+308

using ON__INT8 = std::int8_t;
using ON__UINT8 = std::uint8_t;
using ON__INT16 = std::int16_t;
using ON__UINT16 = std::uint16_t;
using ON__INT32 = std::int32_t;
using ON__UINT32 = std::uint32_t;
using ON__INT64 = std::int64_t;
using ON__UINT64 = std::uint64_t;

// A double is valid when it is finite and not one of the unset markers.
// Finite and neither unset value. Inline: transforms, points and boxes ask it
// for every coordinate.
inline bool ON_IsValid(double x) { return __builtin_isfinite(x) && x != ON_UNSET_VALUE && x != ON_UNSET_POSITIVE_VALUE; }
bool ON_IsValidFloat(float x);
