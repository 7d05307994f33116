#include "deform/CurlWidget.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "rh_object.h"

bool IsCurlController(const CRhinoObject* object) {
  if (!object) return false;
  ON_wString value;
  if (!object->Attributes().GetUserString(L"Tamsorin.Curl1Controller", value)) return false;
  value.TrimLeftAndRight();
  return value.IsEmpty() || value != L"0";
}

namespace {

// Three finite numbers separated by blanks, commas or semicolons.
bool ParseTripleText(ON_wString text, ON_3dVector& out) {
  for (int i = 0; i < text.Length(); ++i)
    if (text[i] == L',' || text[i] == L';') text.SetAt(i, L' ');
  double x = 0, y = 0, z = 0;
  if (std::swscanf(text.Array(), L"%lf %lf %lf", &x, &y, &z) != 3) return false;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  out = ON_3dVector(x, y, z);
  return true;
}

// y, Y, t, T or blanks only: true; n, N, f, F or exactly "0": false;
// exactly "1": true; anything else: the default.
bool ParseBoolText(const ON_wString& value, bool fallback) {
  ON_wString t = value;
  t.TrimLeftAndRight();
  if (t.IsEmpty()) return true;
  const wchar_t c = t[0];
  if (c == L'y' || c == L'Y' || c == L't' || c == L'T') return true;
  if (c == L'n' || c == L'N' || c == L'f' || c == L'F') return false;
  if (t == L"0") return false;
  if (t == L"1") return true;
  return fallback;
}

// A finite number, else false (a missing key then reads as 0 for the caller).
bool ReadUserStringNumber(const ON_3dmObjectAttributes& a, const wchar_t* key, double& value) {
  value = 0.0;
  ON_wString text;
  if (!a.GetUserString(key, text)) return false;
  text.TrimLeftAndRight();
  double v = 0.0;
  if (text.IsEmpty() || std::swscanf(text.Array(), L"%lf", &v) != 1 || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

bool ReadCurlParamsFromObject(const CRhinoObject* object, CurlParams& params) {
  if (!object) return false;
  const ON_3dmObjectAttributes& a = object->Attributes();
  CurlParams p;
  ON_wString text;
  ON_3dVector v;
  if (a.GetUserString(L"Tamsorin.Curl1.Origin", text) && !text.IsEmpty() && ParseTripleText(text, v)) p.Origin = ON_3dPoint(v);
  if (a.GetUserString(L"Tamsorin.Curl1.Axis", text) && !text.IsEmpty() && ParseTripleText(text, v)) p.Axis = v;
  if (a.GetUserString(L"Tamsorin.Curl1.Tangent", text) && !text.IsEmpty() && ParseTripleText(text, v)) p.Tangent = v;
  ReadUserStringNumber(a, L"Tamsorin.Curl1.InnerRadius", p.InnerRadius);
  ReadUserStringNumber(a, L"Tamsorin.Curl1.OuterRadius", p.OuterRadius);
  ReadUserStringNumber(a, L"Tamsorin.Curl1.Length", p.Length);
  p.StraightTail = a.GetUserString(L"Tamsorin.Curl1.StraightTail", text) ? ParseBoolText(text, true) : true;
  if (!ReadUserStringNumber(a, L"Tamsorin.Curl1.Strength", p.Strength)) {
    const bool enabled = a.GetUserString(L"Tamsorin.Curl1.Enabled", text) ? ParseBoolText(text, true) : true;
    double weight = 1.0;
    if (!ReadUserStringNumber(a, L"Tamsorin.Curl1.Weight", weight)) weight = 1.0;
    p.Strength = enabled ? weight : 0.0;
  }
  if (!std::isfinite(p.Strength)) p.Strength = 1.0;
  p.Strength = std::clamp(p.Strength, 0.0, 1.0);
  p.Rolling = a.GetUserString(L"Tamsorin.Curl1.Rolling", text) ? ParseBoolText(text, false) : false;
  p.Reverse = a.GetUserString(L"Tamsorin.Curl1.Reverse", text) ? ParseBoolText(text, false) : false;
  ReadUserStringNumber(a, L"Tamsorin.Curl1.DomainLength", p.DomainLength);
  // The channel round trip applies the record's one normalisation.
  CurlChannelMap channels;
  if (!CurlParamsToChannels(p, channels)) return false;
  CurlParamsFromChannels(channels, p);
  // A rolling controller whose origin sits at the box centre once moved back
  // by the domain is snapped onto it.
  if (p.Rolling && p.DomainLength > kCurlEpsilon) {
    const ON_BoundingBox box = object->BoundingBox();
    if (box.IsValid()) {
      const ON_3dPoint c = box.Center();
      const double d = c.DistanceTo(p.Origin - p.DomainLength * p.Tangent);
      if (std::isfinite(d) && d <= std::max(0.0001, 0.001 * p.DomainLength)) p.Origin = c;
    }
  }
  params = p;
  return true;
}

