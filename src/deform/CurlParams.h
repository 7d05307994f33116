#pragma once
// The parameters of a Curl controller, with the channel ids under which they
// are animated and their one normalisation: a plain copyable value that the
// deformer, its commands, its page and widget, the pass and the export share.
#include <map>

#include "on_point.h"
#include "on_uuid.h"

// Lengths, radii and domain lengths at or below this count as zero.
inline constexpr double kCurlEpsilon = 2.3283064365386963e-10;  // 2^-32

// The parameters of one Curl controller. The field names are also the
// suffixes of the controller's user-string keys ("Tamsorin.Curl1.<field>").
struct CurlParams {
  ON_3dPoint Origin = ON_3dPoint(0, 0, 0);
  ON_3dVector Axis = ON_3dVector(0, 0, 1);
  ON_3dVector Tangent = ON_3dVector(1, 0, 0);  // perpendicular to Axis once normalised
  double InnerRadius = 1.0;
  double OuterRadius = 2.0;
  double Length = 10.0;
  bool StraightTail = true;
  double Strength = 1.0;  // 0..1
  bool Rolling = false;
  double DomainLength = 0.0;  // 0 = no domain
  bool Reverse = false;

  // Finite origin; finite axis and tangent longer than kCurlEpsilon; finite
  // radii above kCurlEpsilon; finite length; strength in [0, 1]; finite
  // domain length >= 0; with a domain above kCurlEpsilon, 0 <= length <=
  // domain + 1e-12. Neither radius order nor perpendicular axes are required.
  bool IsValid() const;
};

// Channel ids under which a Curl controller's parameters are animated (keys of
// a keyframe's channel map). Stored in documents: never change them.
namespace CurlChannel {
inline constexpr ON_UUID OriginX{0xfdc8083d, 0x1955, 0x4d26, {0x9b, 0x8a, 0x72, 0x60, 0x8e, 0xa0, 0x68, 0xd6}};
inline constexpr ON_UUID OriginY{0x9c0dc4f8, 0xaef2, 0x4f44, {0x92, 0xb6, 0xe3, 0x83, 0xaf, 0xb4, 0x7c, 0xe6}};
inline constexpr ON_UUID OriginZ{0x6f6d656e, 0xf771, 0x40f6, {0xbc, 0x13, 0xfe, 0xec, 0x9e, 0x4c, 0x02, 0x16}};
inline constexpr ON_UUID AxisX{0xfeaa88e7, 0x9a29, 0x4f4b, {0x87, 0xa9, 0x8a, 0x9e, 0xe4, 0x1b, 0x81, 0xe2}};
inline constexpr ON_UUID AxisY{0x52726dc4, 0xb157, 0x4762, {0x8e, 0x82, 0x12, 0x74, 0x60, 0x27, 0x76, 0x0e}};
inline constexpr ON_UUID AxisZ{0xf8bb147c, 0x7a33, 0x4112, {0x80, 0x4d, 0x4a, 0x3f, 0x88, 0x05, 0x53, 0xe2}};
inline constexpr ON_UUID TangentX{0x164f0ec5, 0x5658, 0x4e39, {0xaa, 0xea, 0x22, 0xe1, 0xd9, 0x2c, 0x66, 0x2e}};
inline constexpr ON_UUID TangentY{0x0ea3f4c3, 0xa9f8, 0x4f0e, {0xb7, 0xd3, 0xb0, 0xf0, 0xd0, 0x51, 0x5f, 0x43}};
inline constexpr ON_UUID TangentZ{0x3bd16994, 0x11d1, 0x4f54, {0x9f, 0x27, 0x4b, 0x0e, 0xf8, 0xd9, 0xcf, 0xb2}};
inline constexpr ON_UUID InnerRadius{0xabe66fde, 0xf9bb, 0x413e, {0xa0, 0x4b, 0x65, 0xfa, 0x99, 0x81, 0x33, 0x0e}};
inline constexpr ON_UUID OuterRadius{0x8030e9ef, 0x1772, 0x4476, {0x8d, 0xc8, 0x94, 0x1e, 0xb7, 0xa1, 0x48, 0x9b}};
inline constexpr ON_UUID Length{0x16db7280, 0xe46b, 0x459e, {0xa7, 0xe6, 0x5b, 0x2f, 0x4c, 0xe1, 0x07, 0x43}};
inline constexpr ON_UUID StraightTail{0xb0e58633, 0x5b15, 0x4e30, {0x82, 0x35, 0x43, 0xd2, 0xfb, 0xb5, 0x55, 0xb3}};
inline constexpr ON_UUID Strength{0xf63287e1, 0x6e51, 0x46d2, {0xa8, 0x6b, 0x9a, 0x10, 0xa7, 0x85, 0xc2, 0xc2}};
inline constexpr ON_UUID Rolling{0x5f51900a, 0x4ae0, 0x46d0, {0x9d, 0x8f, 0x4b, 0x70, 0x26, 0xbc, 0xb1, 0x1e}};
inline constexpr ON_UUID DomainLength{0x7a2fb55b, 0x53e8, 0x4fb2, {0x9e, 0x21, 0x5c, 0xce, 0xfc, 0x47, 0x4b, 0x0c}};
inline constexpr ON_UUID Reverse{0x65b0f4d5, 0x8d8c, 0x4c01, {0x9c, 0x61, 0x7b, 0x8e, 0xd5, 0xc0, 0xb9, 0xf7}};

inline constexpr int kCount = 17;
// All ids, in the order of the fields they carry.
inline constexpr ON_UUID kAll[kCount] = {OriginX,      OriginY,  OriginZ,  AxisX,        AxisY,       AxisZ,
                                         TangentX,     TangentY, TangentZ, InnerRadius,  OuterRadius, Length,
                                         StraightTail, Strength, Rolling,  DomainLength, Reverse};
}  // namespace CurlChannel

// Channel id -> value, ordered by the id bytes (the keyframe channel map).
using CurlChannelMap = std::map<ON_UUID, double, ON_UuidByteLess>;

// Clears the map and writes all 17 channels: the twelve coordinates and
// numbers as they are, the flags as 1.0 or 0.0, Strength clamped to [0, 1],
// DomainLength as max(0, value). False, leaving the map empty, when Origin,
// Axis or Tangent has a coordinate that is not finite.
bool CurlParamsToChannels(const CurlParams& params, CurlChannelMap& channels);

// False when the channel is absent; otherwise stores its value and answers
// whether it is finite.
bool FindChannelValue(const CurlChannelMap& channels, const ON_UUID& id, double& value);

// The record's one normalisation (user strings and channels alike): Axis
// unitized (Z when it cannot be); Tangent made perpendicular to it and
// unitized (Axis x X, else X); radii at or below kCurlEpsilon replaced (inner
// by 1, outer by max(2, 2 * inner)) and swapped when inner > outer; a length
// that is not finite becomes 0, then with a domain it is kept in [0, domain],
// without one a vanishing length becomes 10 when not rolling and a negative
// one 0 when rolling; Strength 1 when not finite, then clamped to [0, 1]; a
// domain that is negative or not finite becomes 0. A radius that is NaN or
// infinite is kept. Returns IsValid() of the result.
bool NormaliseCurlParams(CurlParams& params);

// Rebuilds parameters from the defaults and the channels present with a
// finite value (a flag is set when its value is above 0.5), then normalises
// them (NormaliseCurlParams). Returns IsValid() of the result, which is
// written to `params` in either case.
bool CurlParamsFromChannels(const CurlChannelMap& channels, CurlParams& params);
