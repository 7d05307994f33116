/*
 * Winds points onto a spiral by turning distance along the tangent into an angle and rebuilding
 * each point from a radius and a direction at that angle. The constructor reduces the record to an
 * orthonormal frame, a pitch, a centre and fixed tail directions, and MorphPoint just reads them.
 * Past the curled arc, wind mode continues along a straight tail, while rolling mode leaves points
 * where they are.
 */
#include "deform/Curl1SpaceMorph.h"

#include <algorithm>
#include <cmath>

namespace Tamsorin::Curl1 {

namespace {
constexpr double kEps = kCurlEpsilon;
constexpr double kTwoPi = 6.283185307179586476925286766559;
}  // namespace

// Takes the positive root of b*theta^2/2 + a*theta - s = 0. With a = 1, b = 1 and s = 4, the root
// is sqrt(9) = 3 and theta is 2. Without pitch the spiral is a circle and theta is s / a, so a
// must not be zero.
double SpiralAngleForArc(double a, double b, double s) {
  if (!(s > 0)) return 0.0;
  if (!(b > kEps)) return s / a;
  const double q = a * a + 2.0 * b * s;
  const double root = q > 0 ? std::sqrt(q) : 0.0;
  double theta = root > 0 ? std::max(0.0, (root - a) / b) : 0.0;
  if (!std::isfinite(theta)) theta = 0.0;
  return theta;
}

Curl1SpaceMorph::Curl1SpaceMorph(const CurlParams& p) : m_params(p) {
  SetTolerance(0.001);
  m_strength = std::clamp(std::isfinite(p.Strength) ? p.Strength : 0.0, 0.0, 1.0);
  ON_3dVector Z = p.Axis;
  if (!Z.Unitize()) Z = ON_3dVector::ZAxis;
  ON_3dVector T = p.Tangent - (p.Tangent * Z) * Z;
  if (!T.Unitize()) {
    T = ON_CrossProduct(Z, ON_3dVector::XAxis);
    if (!T.Unitize()) T = ON_3dVector::XAxis;
  }
  ON_3dVector B = ON_CrossProduct(Z, T);
  if (!B.Unitize()) B = ON_3dVector::YAxis;
  m_axis = Z;
  m_tangent = T;
  m_binormal = B;
  m_origin = p.Origin;
  m_startRadius = std::max(1e-6, std::isfinite(p.InnerRadius) ? p.InnerRadius : 1.0);
  m_domain = (std::isfinite(p.DomainLength) && p.DomainLength > kEps) ? p.DomainLength : 0.0;
  m_length = std::isfinite(p.Length) ? std::max(0.0, p.Length) : 0.0;
  if (m_domain > kEps) m_length = std::clamp(m_length, 0.0, m_domain);
  m_curlArc = m_domain > kEps ? std::max(0.0, m_domain - m_length) : 0.0;
  double c = std::isfinite(p.OuterRadius) ? p.OuterRadius - p.InnerRadius : 0.0;
  c = std::max(0.0, c);
  // Radius gained per radian: radii 1 and 3 give 2 / 2pi, about 0.318, so one full turn leads from
  // the inner to the outer radius.
  m_pitch = c > kEps ? c / kTwoPi : 0.0;
  m_endAngle = SpiralAngleForArc(m_startRadius, m_pitch, m_curlArc);
  m_endRadius = m_startRadius + m_pitch * m_endAngle;
  m_rolling = p.Rolling && m_domain > kEps;
  m_sign = (p.Reverse && !m_rolling) ? -1.0 : 1.0;
  const double rho = p.Reverse ? 1.0 : -1.0;
  // Puts the roll's end radius exactly on the sheet at m_curlArc, so the rolled and flat parts
  // meet without a gap, reversed or not.
  m_center = m_rolling ? m_origin + m_curlArc * m_tangent + rho * m_endRadius * m_binormal : m_origin;
  m_active = p.IsValid() && m_strength > kEps && m_curlArc > kEps;
  const bool flip = m_rolling && p.Reverse;
  m_travelDirection = m_rolling ? m_tangent : -m_tangent;
  m_startDirection = flip ? -m_binormal : m_binormal;
  m_offsetSign = flip ? -1.0 : 1.0;
  // Both directions read the sign, pitch and radius members, so they must be computed after those.
  m_tailRadial = Radial(m_endAngle, m_startDirection, m_travelDirection);
  m_tailTravel = Travel(m_endAngle, m_startDirection, m_travelDirection);
}

ON_3dVector Curl1SpaceMorph::Radial(double x, const ON_3dVector& n, const ON_3dVector& u) const {
  return std::cos(m_sign * x) * n + std::sin(m_sign * x) * u;
}

// The unit derivative of radius times Radial, which lets the straight tail leave the spiral
// without a kink.
ON_3dVector Curl1SpaceMorph::Travel(double x, const ON_3dVector& n, const ON_3dVector& u) const {
  ON_3dVector v = m_pitch * Radial(x, n, u) + std::max(1e-12, m_startRadius + m_pitch * x) * m_sign *
                                                  (-std::sin(m_sign * x) * n + std::cos(m_sign * x) * u);
  return v.Unitize() ? v : u;
}

bool Curl1SpaceMorph::IsIdentity(const ON_BoundingBox&) const { return !m_active; }

ON_3dPoint Curl1SpaceMorph::MorphPoint(ON_3dPoint q0) const {
  if (!m_active) return q0;
  const ON_3dVector v = q0 - m_origin;
  const double s = v * m_tangent;
  const double h = v * m_binormal;
  const double w = v * m_axis;
  if (s < -1e-12 || s > m_domain + 1e-12) return q0;
  const ON_3dVector& u = m_travelDirection;
  const ON_3dVector& n = m_startDirection;
  const double hh = m_offsetSign * h;
  // A floor for the radius: an offset deeper than the spiral's radius would otherwise carry the
  // point through the axis to the far side.
  const double e2 = std::max(1e-8, m_startRadius * 1e-6);
  const ON_3dPoint A = m_center + w * m_axis;
  const double a = m_startRadius, b = m_pitch;
  ON_3dPoint q;
  if (m_rolling) {
    if (s >= m_curlArc - 1e-12) return q0;
    const double theta = SpiralAngleForArc(a, b, std::max(0.0, s));
    // Subtracting the end angle makes the angle zero where the flat part begins.
    q = A + std::max(e2, a + b * theta + hh) * Radial(theta - m_endAngle, n, u);
  } else if (s <= m_curlArc + 1e-12) {
    const double theta = SpiralAngleForArc(a, b, std::max(0.0, s));
    q = A + std::max(e2, a + b * theta + hh) * Radial(theta, n, u);
  } else {
    q = A + std::max(e2, m_endRadius + hh) * m_tailRadial + (s - m_curlArc) * m_tailTravel;
  }
  if (m_strength < 1.0) q = q0 + m_strength * (q - q0);
  // Records near the range of doubles can overflow on the way: such a point stays.
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) ? q : q0;
}

}  // namespace Tamsorin::Curl1
