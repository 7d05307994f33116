#pragma once
// The curl deformer's mapping of space: the part of the objects lying along
// a controller's tangent is wound onto an Archimedean spiral about its axis
// (wind mode), or rolled up from its start like a carpet (rolling mode).
// A point's offset along the binormal adds to the spiral radius; its height
// along the axis is kept. Immutable after construction; every point-free
// quantity is computed once, so MorphPoint allocates nothing.
#include "common/SharedRecords.h"
#include "on_point.h"

class ON_Geometry;

namespace Tamsorin::Curl1 {

// The angle theta >= 0 at which a*theta + b*theta^2/2 = s on r = a + b*theta; 0 for s not above 0.
double SpiralAngleForArc(double a, double b, double s);

class Curl1SpaceMorph {
 public:
  explicit Curl1SpaceMorph(const CurlParams& params);
  // The point unchanged when the morph is inactive or the point lies outside the domain.
  ON_3dPoint MorphPoint(const ON_3dPoint& point) const;
  bool IsIdentity() const { return !m_active; }
  double Tolerance() const { return 0.001; }

 private:
  ON_3dVector Radial(double angle, const ON_3dVector& n, const ON_3dVector& u) const;
  ON_3dVector Travel(double angle, const ON_3dVector& n, const ON_3dVector& u) const;

  CurlParams m_params;
  bool m_active = false;
  double m_strength = 1.0;
  bool m_rolling = false;
  ON_3dVector m_axis, m_tangent, m_binormal;
  ON_3dPoint m_origin, m_center;
  double m_startRadius = 1.0;
  double m_domain = 0.0;
  double m_length = 0.0;
  double m_curlArc = 0.0;
  double m_pitch = 0.0;
  double m_endAngle = 0.0;
  double m_endRadius = 1.0;
  double m_sign = 1.0;
};

// Passes every control point (Euclidean location, weights kept) of a NURBS
// curve or surface, every face of a B-rep, every control-net vertex of a
// SubD and every vertex of a mesh through the morph. False, geometry untouched, for other kinds or a result that is
// not finite.
bool MorphGeometryPoints(ON_Geometry& geometry, const Curl1SpaceMorph& morph);

}  // namespace Tamsorin::Curl1
