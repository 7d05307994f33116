#include "deform/Curl1SpaceMorph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"

namespace Tamsorin::Curl1 {

namespace {
constexpr double kEps = kCurlEpsilon;
constexpr double kTwoPi = 6.283185307179586476925286766559;
}  // namespace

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
  m_pitch = c > kEps ? c / kTwoPi : 0.0;
  m_endAngle = SpiralAngleForArc(m_startRadius, m_pitch, m_curlArc);
  m_endRadius = m_startRadius + m_pitch * m_endAngle;
  m_rolling = p.Rolling && m_domain > kEps;
  m_sign = (p.Reverse && !m_rolling) ? -1.0 : 1.0;
  const double rho = p.Reverse ? 1.0 : -1.0;
  m_center = m_rolling ? m_origin + m_curlArc * m_tangent + rho * m_endRadius * m_binormal : m_origin;
  m_active = p.IsValid() && m_strength > kEps && m_curlArc > kEps;
}

ON_3dVector Curl1SpaceMorph::Radial(double x, const ON_3dVector& n, const ON_3dVector& u) const {
  return std::cos(m_sign * x) * n + std::sin(m_sign * x) * u;
}

ON_3dVector Curl1SpaceMorph::Travel(double x, const ON_3dVector& n, const ON_3dVector& u) const {
  ON_3dVector v = m_pitch * Radial(x, n, u) +
                  std::max(1e-12, m_startRadius + m_pitch * x) * m_sign * (-std::sin(m_sign * x) * n + std::cos(m_sign * x) * u);
  return v.Unitize() ? v : u;
}

ON_3dPoint Curl1SpaceMorph::MorphPoint(const ON_3dPoint& q0) const {
  if (!m_active) return q0;
  const ON_3dVector v = q0 - m_origin;
  const double s = v * m_tangent;
  const double h = v * m_binormal;
  const double w = v * m_axis;
  if (s < -1e-12 || s > m_domain + 1e-12) return q0;
  const bool flip = m_rolling && m_params.Reverse;
  const ON_3dVector u = m_rolling ? m_tangent : -m_tangent;
  const ON_3dVector n = flip ? -m_binormal : m_binormal;
  const double hh = flip ? -h : h;
  const double e2 = std::max(1e-8, m_startRadius * 1e-6);
  const ON_3dPoint A = m_center + w * m_axis;
  const double a = m_startRadius, b = m_pitch;
  ON_3dPoint q;
  if (m_rolling) {
    if (s >= m_curlArc - 1e-12) return q0;
    const double theta = SpiralAngleForArc(a, b, std::max(0.0, s));
    q = A + std::max(e2, a + b * theta + hh) * Radial(theta - m_endAngle, n, u);
  } else if (s <= m_curlArc + 1e-12) {
    const double theta = SpiralAngleForArc(a, b, std::max(0.0, s));
    q = A + std::max(e2, a + b * theta + hh) * Radial(theta, n, u);
  } else {
    q = A + std::max(e2, m_endRadius + hh) * Radial(m_endAngle, n, u) + (s - m_curlArc) * Travel(m_endAngle, n, u);
  }
  return m_strength >= 1.0 ? q : q0 + m_strength * (q - q0);
}

namespace {

bool MorphCurveCVs(ON_NurbsCurve& curve, const Curl1SpaceMorph& morph) {
  std::vector<ON_4dPoint> cvs(curve.CVCount());
  for (int i = 0; i < curve.CVCount(); ++i) {
    ON_4dPoint cv;
    if (!curve.GetCV(i, cv) || !(cv.w != 0)) return false;
    const ON_3dPoint p = morph.MorphPoint(ON_3dPoint(cv.x / cv.w, cv.y / cv.w, cv.z / cv.w));
    if (!p.IsValid()) return false;
    cvs[i] = ON_4dPoint(p.x * cv.w, p.y * cv.w, p.z * cv.w, cv.w);
  }
  for (int i = 0; i < curve.CVCount(); ++i)
    if (!curve.SetCV(i, cvs[i])) return false;
  return true;
}

bool MorphSurfaceCVs(ON_NurbsSurface& surface, const Curl1SpaceMorph& morph) {
  const int n0 = surface.CVCount(0), n1 = surface.CVCount(1);
  std::vector<ON_4dPoint> cvs(static_cast<size_t>(n0) * n1);
  for (int i = 0; i < n0; ++i)
    for (int j = 0; j < n1; ++j) {
      ON_4dPoint cv;
      if (!surface.GetCV(i, j, cv) || !(cv.w != 0)) return false;
      const ON_3dPoint p = morph.MorphPoint(ON_3dPoint(cv.x / cv.w, cv.y / cv.w, cv.z / cv.w));
      if (!p.IsValid()) return false;
      cvs[static_cast<size_t>(i) * n1 + j] = ON_4dPoint(p.x * cv.w, p.y * cv.w, p.z * cv.w, cv.w);
    }
  for (int i = 0; i < n0; ++i)
    for (int j = 0; j < n1; ++j)
      if (!surface.SetCV(i, j, cvs[static_cast<size_t>(i) * n1 + j])) return false;
  return true;
}

}  // namespace

bool MorphGeometryPoints(ON_Geometry& geometry, const Curl1SpaceMorph& morph) {
  if (ON_NurbsCurve* curve = ON_NurbsCurve::Cast(&geometry)) {
    ON_NurbsCurve work(*curve);
    if (!MorphCurveCVs(work, morph)) return false;
    *curve = work;
    return true;
  }
  if (ON_NurbsSurface* surface = ON_NurbsSurface::Cast(&geometry)) {
    ON_NurbsSurface work(*surface);
    if (!MorphSurfaceCVs(work, morph)) return false;
    *surface = work;
    return true;
  }
  if (ON_Brep* brep = ON_Brep::Cast(&geometry)) {
    ON_Brep work(*brep);
    for (ON_NurbsSurface& face : work.m_F)
      if (!MorphSurfaceCVs(face, morph)) return false;
    *brep = work;
    return true;
  }
  if (ON_SubD* subd = ON_SubD::Cast(&geometry)) {
    // The control net is curled; the limit surface follows it.
    ON_SubD work(*subd);
    for (const unsigned int id : work.VertexIds()) {
      ON_3dPoint p;
      if (!work.GetVertexPoint(id, p)) return false;
      const ON_3dPoint q = morph.MorphPoint(p);
      if (!q.IsValid() || !work.SetVertexPoint(id, q)) return false;
    }
    *subd = work;
    return true;
  }
  if (ON_Mesh* mesh = ON_Mesh::Cast(&geometry)) {
    std::vector<ON_3dPoint> moved(mesh->m_V.size());
    for (size_t i = 0; i < moved.size(); ++i) {
      moved[i] = morph.MorphPoint(mesh->m_V[i]);
      if (!moved[i].IsValid()) return false;
    }
    mesh->m_V.swap(moved);
    mesh->m_N.clear();
    mesh->m_FN.clear();
    return true;
  }
  return false;
}

}  // namespace Tamsorin::Curl1
