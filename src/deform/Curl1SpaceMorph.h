#pragma once
// The curl deformer's mapping of space: the part of the objects lying along
// a controller's tangent is wound onto an Archimedean spiral about its axis
// (wind mode), or rolled up from its start like a carpet (rolling mode).
// A point's offset along the binormal adds to the spiral radius; its height
// along the axis is kept. Immutable after construction; every point-free
// quantity is computed once, so MorphPoint allocates nothing. Geometry is
// curled through its own Morph (curves, surfaces, B-reps, meshes, SubDs).
#include "deform/CurlParams.h"
#include "on_point.h"
#include "on_spacemorph.h"

namespace Tamsorin::Curl1 {

// The angle theta >= 0 at which a*theta + b*theta^2/2 = s on r = a + b*theta; 0 for s not above 0.
double SpiralAngleForArc(double a, double b, double s);

class Curl1SpaceMorph : public ON_SpaceMorph {
 public:
  // Never fails: a record that is not valid, without a curled arc or with no
  // strength gives a morph that moves nothing.
  explicit Curl1SpaceMorph(const CurlParams& params);
  ~Curl1SpaceMorph() override = default;
  // The point unchanged when the morph is inactive, the point lies outside
  // the domain, or its image would not be finite (extreme records).
  ON_3dPoint MorphPoint(ON_3dPoint point) const override;
  using ON_SpaceMorph::MorphPoint;
  // Whether the morph moves nothing; the box is not needed to tell.
  bool IsIdentity(const ON_BoundingBox& box) const override;
  // The record the morph was built from.
  const CurlParams& Params() const { return m_params; }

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
  // Fixed per morph: the spiral's start direction n, its travel direction u,
  // the sign the sheet offset takes, and the straight tail's radial and
  // travel directions at the end of the curled arc.
  ON_3dVector m_startDirection, m_travelDirection;
  double m_offsetSign = 1.0;
  ON_3dVector m_tailRadial, m_tailTravel;
};

}  // namespace Tamsorin::Curl1
