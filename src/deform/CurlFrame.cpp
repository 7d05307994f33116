/*
 * Finds the point and axes the curl turns about and keeps the controller object just behind them.
 * PlaceCurlController asks for the anchor, which is stepped back from the origin of
 * ComputeCurlFrame. The roll centre repeats the sums of the Curl1SpaceMorph constructor, so a
 * change to either must be made in both or the frame drifts from the geometry.
 */
#include "deform/CurlFrame.h"

#include <algorithm>
#include <cmath>

#include "common/TransformMath.h"
#include "deform/Curl1SpaceMorph.h"
#include "rhinoSdk.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

ON_3dVector UnitOr(ON_3dVector v, const ON_3dVector& fallback) { return v.Unitize() ? v : fallback; }

}  // namespace

ON_Plane ComputeCurlFrame(const CurlParams& p) {
  const ON_3dVector Z = UnitOr(p.Axis, ON_3dVector(0, 0, 1));
  const ON_3dVector T = UnitOr(p.Tangent - (p.Tangent * Z) * Z, ON_3dVector(1, 0, 0));
  const ON_3dVector B = UnitOr(ON_CrossProduct(Z, T), ON_3dVector(0, 1, 0));
  ON_3dPoint P = p.Origin;
  const double a = std::max(0.0, p.InnerRadius);
  if (p.Rolling && p.DomainLength > kCurlEpsilon) {
    const double L = std::clamp(p.Length, 0.0, p.DomainLength);
    const double R = std::max(0.0, p.DomainLength - L);
    if (R > kCurlEpsilon) P = P + R * T;
    if (a > kCurlEpsilon) {
      const double sigma = p.Reverse ? 1.0 : -1.0;
      if (R > kCurlEpsilon) {
        const double c = std::max(0.0, p.OuterRadius - p.InnerRadius);
        const double b = c > kCurlEpsilon ? c / kTwoPi : 0.0;
        // Domain 10, length 4 and both radii 2 give R = 6, b = 0, theta = 3 and r = 2, so the
        // centre is origin + 6 T - 2 B unless reversed.
        const double theta = Tamsorin::Curl1::SpiralAngleForArc(a, b, R);
        const double r = a + b * theta;
        if (r > kCurlEpsilon) P = P + sigma * r * B;
      } else {
        P = P + sigma * a * B;
      }
    }
  }
  return PlaneFromAxes(P, T, B, Z);
}

ON_3dPoint CurlControllerAnchor(const CurlParams& p) {
  const ON_Plane F = ComputeCurlFrame(p);
  if (!F.IsValid()) return p.Origin;
  // Radii 1 and 3 step back 3.6; radii of 0.05 get the minimum, 0.1.
  const double d = std::max(0.1, 1.2 * std::max({0.0, p.InnerRadius, p.OuterRadius}));
  return F.origin - d * F.zaxis;
}

void PlaceCurlController(CRhinoDoc& doc, const ON_UUID& controllerId, const CurlParams& params) {
  if (ON_UuidIsNil(controllerId)) return;
  const CRhinoObject* object = doc.LookupObject(controllerId);
  if (!object || object->IsDeleted()) return;
  const ON_BoundingBox box = object->BoundingBox();
  if (!box.IsValid()) return;
  const ON_3dPoint centre = box.Center(), anchor = CurlControllerAnchor(params);
  if (!centre.IsValid() || !anchor.IsValid()) return;
  const ON_3dVector v = anchor - centre;
  // Written as a negated test so that a NaN length also stops the move.
  if (!(v.Length() > 1e-6)) return;
  // Controllers are hidden points: the move has to ignore the hidden mode,
  // or a controller would never follow its frame.
  doc.TransformObject(CRhinoObjRef(controllerId), ON_Xform::TranslationTransformation(v), true, true);
}
