#include "deform/CurlFrame.h"

#include <algorithm>
#include <cmath>

#include "common/TransformMath.h"
#include "deform/Curl1SpaceMorph.h"
#include "deform/CurlWidget.h"
#include "rhinoSdk.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

ON_3dVector UnitOr(ON_3dVector v, const ON_3dVector& fallback) { return v.Unitize() ? v : fallback; }

void SetIfFinite(ON_3dmObjectAttributes& a, const wchar_t* key, double value) {
  if (!std::isfinite(value)) return;
  ON_wString text;
  text.Format(L"%.17g", value);
  a.SetUserString(key, text.Array());
}

void SetBool(ON_3dmObjectAttributes& a, const wchar_t* key, bool value) { a.SetUserString(key, value ? L"1" : L"0"); }

}  // namespace

ON_wString FormatCurlTriple(double x, double y, double z) {
  ON_wString text;
  text.Format(L"%.17g %.17g %.17g", x, y, z);
  return text;
}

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
  if (!(v.Length() > 1e-6)) return;
  doc.TransformObject(CRhinoObjRef(controllerId), ON_Xform::TranslationTransformation(v));
}

bool WriteCurlParams(CRhinoDoc& doc, const ON_UUID& controllerId, const CurlParams& p) {
  if (ON_UuidIsNil(controllerId)) return false;
  const CRhinoObject* object = doc.LookupObject(controllerId);
  if (!object || object->IsDeleted()) return false;
  ON_3dmObjectAttributes a = object->Attributes();
  a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  a.SetUserString(L"Tamsorin.Curl1.Origin", FormatCurlTriple(p.Origin.x, p.Origin.y, p.Origin.z).Array());
  a.SetUserString(L"Tamsorin.Curl1.Axis", FormatCurlTriple(p.Axis.x, p.Axis.y, p.Axis.z).Array());
  a.SetUserString(L"Tamsorin.Curl1.Tangent", FormatCurlTriple(p.Tangent.x, p.Tangent.y, p.Tangent.z).Array());
  SetIfFinite(a, L"Tamsorin.Curl1.InnerRadius", p.InnerRadius);
  SetIfFinite(a, L"Tamsorin.Curl1.OuterRadius", p.OuterRadius);
  SetIfFinite(a, L"Tamsorin.Curl1.Length", p.Length);
  SetBool(a, L"Tamsorin.Curl1.StraightTail", p.StraightTail);
  if (std::isfinite(p.Strength)) SetIfFinite(a, L"Tamsorin.Curl1.Strength", std::clamp(p.Strength, 0.0, 1.0));
  SetBool(a, L"Tamsorin.Curl1.Rolling", p.Rolling);
  if (std::isfinite(p.DomainLength)) SetIfFinite(a, L"Tamsorin.Curl1.DomainLength", std::max(0.0, p.DomainLength));
  SetBool(a, L"Tamsorin.Curl1.Reverse", p.Reverse);
  if (!doc.ModifyObjectAttributes(CRhinoObjRef(controllerId), a, true)) return false;
  PlaceCurlController(doc, controllerId, p);
  return true;
}
