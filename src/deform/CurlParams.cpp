#include "deform/CurlParams.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The value of a channel present with a finite value; otherwise `value` is kept.
bool FindFiniteChannel(const CurlChannelMap& channels, const ON_UUID& id, double& value) {
  double found = 0;
  if (!FindChannelValue(channels, id, found)) return false;
  value = found;
  return true;
}

void TakeFlag(const CurlChannelMap& channels, const ON_UUID& id, bool& flag) {
  double value = 0;
  if (FindFiniteChannel(channels, id, value)) flag = value > 0.5;
}

bool LongerThanEpsilon(const ON_3dVector& v) { return v.IsValid() && v.Length() > kCurlEpsilon; }

}  // namespace

bool FindChannelValue(const CurlChannelMap& channels, const ON_UUID& id, double& value) {
  const auto found = channels.find(id);
  if (found == channels.end()) return false;
  value = found->second;
  return std::isfinite(value);
}

bool NormaliseCurlParams(CurlParams& p) {
  if (!p.Axis.Unitize()) p.Axis = ON_3dVector::ZAxis;

  // A tangent (nearly) along the axis leaves only rounding noise, whose
  // direction means nothing: it counts as none.
  const double tangentLength = p.Tangent.Length();
  p.Tangent -= (p.Tangent * p.Axis) * p.Axis;
  if (!(p.Tangent.Length() > 1e-12 * tangentLength) || !p.Tangent.Unitize()) {
    p.Tangent = ON_CrossProduct(p.Axis, ON_3dVector::XAxis);
    if (!p.Tangent.Unitize()) p.Tangent = ON_3dVector::XAxis;
  } else {
    // Where the projection cancelled most of the tangent, its rounding leaves
    // it off square to the axis; a second projection squares it to the last
    // bits, so normalising again (reading a written record) changes nothing.
    p.Tangent -= (p.Tangent * p.Axis) * p.Axis;
    p.Tangent.Unitize();
  }

  // A NaN or infinite radius is kept: the record then fails its test.
  if (p.InnerRadius <= kCurlEpsilon) p.InnerRadius = 1.0;
  if (p.OuterRadius <= kCurlEpsilon) p.OuterRadius = std::max(2.0, 2.0 * p.InnerRadius);
  if (p.InnerRadius > p.OuterRadius) std::swap(p.InnerRadius, p.OuterRadius);

  if (!std::isfinite(p.Length)) p.Length = 0.0;
  // The domain as read (cleaned below); an infinite one counts as none here
  // too, or a record would clamp its length to a domain it then loses and
  // not read back equal once written.
  if (std::isfinite(p.DomainLength) && p.DomainLength > kCurlEpsilon) {
    p.Length = std::clamp(std::max(p.Length, 0.0), 0.0, p.DomainLength);
  } else if (!p.Rolling) {
    if (p.Length <= kCurlEpsilon) p.Length = 10.0;
  } else if (p.Length < 0.0) {
    p.Length = 0.0;
  }

  if (!std::isfinite(p.Strength)) p.Strength = 1.0;
  p.Strength = std::clamp(p.Strength, 0.0, 1.0);

  // Negative zero too: it is stored as max(0, domain), which reads back +0.
  if (!std::isfinite(p.DomainLength) || !(p.DomainLength > 0.0)) p.DomainLength = 0.0;
  return p.IsValid();
}

bool CurlParams::IsValid() const {
  if (!Origin.IsValid() || !LongerThanEpsilon(Axis) || !LongerThanEpsilon(Tangent)) return false;
  if (!std::isfinite(InnerRadius) || InnerRadius <= kCurlEpsilon) return false;
  if (!std::isfinite(OuterRadius) || OuterRadius <= kCurlEpsilon) return false;
  if (!std::isfinite(Length)) return false;
  if (!std::isfinite(Strength) || Strength < 0.0 || Strength > 1.0) return false;
  if (!std::isfinite(DomainLength) || DomainLength < 0.0) return false;
  if (DomainLength > kCurlEpsilon && (Length < 0.0 || Length > DomainLength + 1e-12)) return false;
  return true;
}

bool CurlParamsToChannels(const CurlParams& params, CurlChannelMap& channels) {
  channels.clear();
  if (!params.Origin.IsValid() || !params.Axis.IsValid() || !params.Tangent.IsValid()) return false;
  namespace C = CurlChannel;
  channels[C::OriginX] = params.Origin.x;
  channels[C::OriginY] = params.Origin.y;
  channels[C::OriginZ] = params.Origin.z;
  channels[C::AxisX] = params.Axis.x;
  channels[C::AxisY] = params.Axis.y;
  channels[C::AxisZ] = params.Axis.z;
  channels[C::TangentX] = params.Tangent.x;
  channels[C::TangentY] = params.Tangent.y;
  channels[C::TangentZ] = params.Tangent.z;
  channels[C::InnerRadius] = params.InnerRadius;
  channels[C::OuterRadius] = params.OuterRadius;
  channels[C::Length] = params.Length;
  channels[C::StraightTail] = params.StraightTail ? 1.0 : 0.0;
  channels[C::Strength] = std::clamp(params.Strength, 0.0, 1.0);
  channels[C::Rolling] = params.Rolling ? 1.0 : 0.0;
  channels[C::DomainLength] = std::max(0.0, params.DomainLength);
  channels[C::Reverse] = params.Reverse ? 1.0 : 0.0;
  return true;
}

bool CurlParamsFromChannels(const CurlChannelMap& channels, CurlParams& params) {
  namespace C = CurlChannel;
  CurlParams p;
  FindFiniteChannel(channels, C::OriginX, p.Origin.x);
  FindFiniteChannel(channels, C::OriginY, p.Origin.y);
  FindFiniteChannel(channels, C::OriginZ, p.Origin.z);
  FindFiniteChannel(channels, C::AxisX, p.Axis.x);
  FindFiniteChannel(channels, C::AxisY, p.Axis.y);
  FindFiniteChannel(channels, C::AxisZ, p.Axis.z);
  FindFiniteChannel(channels, C::TangentX, p.Tangent.x);
  FindFiniteChannel(channels, C::TangentY, p.Tangent.y);
  FindFiniteChannel(channels, C::TangentZ, p.Tangent.z);
  FindFiniteChannel(channels, C::InnerRadius, p.InnerRadius);
  FindFiniteChannel(channels, C::OuterRadius, p.OuterRadius);
  FindFiniteChannel(channels, C::Length, p.Length);
  TakeFlag(channels, C::StraightTail, p.StraightTail);
  FindFiniteChannel(channels, C::Strength, p.Strength);
  TakeFlag(channels, C::Rolling, p.Rolling);
  FindFiniteChannel(channels, C::DomainLength, p.DomainLength);
  TakeFlag(channels, C::Reverse, p.Reverse);
  const bool valid = NormaliseCurlParams(p);
  params = p;
  return valid;
}
