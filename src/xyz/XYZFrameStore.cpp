#include "xyz/XYZFrameStore.h"
#include "common/TransformMath.h"

#include <charconv>
#include <cmath>
#include <string>

const ON_UUID XYZBasePointUserDataId = ON_UuidFromString(kXYZBasePointUserDataUuid);
const ON_UUID XYZBasePointApplicationId = ON_UuidFromString("C2C954CD-AF58-4870-BEB3-7DD02F8389DE");

ON_OBJECT_IMPLEMENT(CXYZBasePointUserData, ON_UserData, "10805F41-4D59-4A74-946A-557A9E951F4F");

namespace {

// Archive versions of the in-memory round trips; the stored bytes do not
// depend on them.
constexpr int kBufferArchiveVersion = 70;
constexpr unsigned int kBufferOpenNurbsVersion = 0;

// One number of a triple: optional sign, digits, exponent; "nan" and "inf"
// convert and are refused later as invalid values.
const wchar_t* ParseNumber(const wchar_t* p, double& value) {
  while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n' || *p == L'\f' || *p == L'\v') ++p;
  char buffer[64];
  size_t n = 0;
  while (*p && *p != L' ' && *p != L'\t' && *p != L'\r' && *p != L'\n' && *p != L'\f' && *p != L'\v') {
    if (*p > 0x7f || n + 1 >= sizeof(buffer)) return nullptr;
    buffer[n++] = (char)*p++;
  }
  if (n == 0) return nullptr;
  const char* first = buffer;
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, buffer + n, value);
  if (ec != std::errc() || end != buffer + n) return nullptr;
  return p;
}

// text is the caller's scratch string, reused between keys.
bool ReadUserStringVector(const ON_Object& attributes, const wchar_t* key, ON_3dVector& v, ON_wString& text) {
  if (!attributes.GetUserString(key, text) || text.IsEmpty()) return false;
  double a = 0, b = 0, c = 0;
  if (!ParseTriple(text, a, b, c)) return false;
  v = ON_3dVector(a, b, c);
  return v.IsValid();
}

bool SetKey(ON_3dmObjectAttributes& attributes, const wchar_t* key, const ON_wString& value) {
  ON_wString current;
  if (attributes.GetUserString(key, current) && current == value) return false;
  attributes.SetUserString(key, value.Array());
  return true;
}

bool DeleteKey(ON_3dmObjectAttributes& attributes, const wchar_t* key) {
  ON_wString current;
  if (!attributes.GetUserString(key, current)) return false;
  attributes.SetUserString(key, nullptr);
  return true;
}

double MaxAbs(const ON_3dVector& v) { return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))); }

// The stored extents: the vector when every component is finite, else none
// (zero). The reader refuses a record with a number that is not finite.
ON_3dVector FiniteOrNone(const ON_3dVector& e) {
  return std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z) ? e : ON_3dVector(0, 0, 0);
}

}  // namespace

// ---- shared operations ----

ON_wString FormatTriple(double a, double b, double c) {
  // Adding zero turns -0 into 0: an axis rebuilt by a cross product may come
  // out with either sign of zero, and the text must not flip between them,
  // or an unchanged frame would rewrite its keys.
  const double values[3] = {a + 0.0, b + 0.0, c + 0.0};
  if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2])) {
    ON_wString text;
    text.Format(L"%.17g %.17g %.17g", values[0], values[1], values[2]);
    return text;
  }
  // A pass writes a frame for every object it moves: std::to_chars with a
  // precision spells a finite number exactly as printf's "%.17g" does in
  // the C locale, without printf's cost.
  char buffer[3 * 32];
  char* end = buffer;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) *end++ = ' ';
    end = std::to_chars(end, buffer + sizeof buffer, values[i], std::chars_format::general, 17).ptr;
  }
  return ON_wString(std::wstring(buffer, end));
}

bool ParseTriple(const ON_wString& text, double& a, double& b, double& c) {
  if (text.IsEmpty()) return false;
  double v[3];
  const wchar_t* p = text.Array();
  for (double& value : v) {
    p = ParseNumber(p, value);
    if (!p) return false;
  }
  while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n') ++p;
  if (*p) return false;
  a = v[0];
  b = v[1];
  c = v[2];
  return true;
}

// ---- attribute strings ----

namespace {

// Axes read from outside: a set that is already orthonormal and
// right-handed to 1e-12 is kept as stored, any other set is orthonormalized.
// Orthonormalizing again is not idempotent in the last bit, so this is what
// makes a frame that is read write back and read back bit for bit.
void OrthonormalizeReadAxes(ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) {
  constexpr double kTol = 1e-12;
  const ON_3dVector c = ON_CrossProduct(x, y) - z;
  const bool orthonormal = std::fabs(x * x - 1) <= kTol && std::fabs(y * y - 1) <= kTol &&
                           std::fabs(z * z - 1) <= kTol && std::fabs(x * y) <= kTol && std::fabs(y * z) <= kTol &&
                           std::fabs(x * z) <= kTol && c * c <= kTol * kTol;
  if (!orthonormal) OrthonormalizeAxes(x, y, z);
}

// The frame the strings' numbers make: the point, then the axes (when any
// key held one) orthonormalized as read, then the extents' magnitudes.
void FrameFromStoredNumbers(const ON_3dPoint& point, bool hasAxes, ON_3dVector x, ON_3dVector y, ON_3dVector z,
                            const ON_3dVector* extents, XYZFrame& out) {
  out.hasPoint = true;
  out.point = point;
  if (hasAxes) {
    // A key that converted to an invalid vector falls back to its world axis.
    if (!x.IsValid()) x = ON_3dVector::XAxis;
    if (!y.IsValid()) y = ON_3dVector::YAxis;
    if (!z.IsValid()) z = ON_3dVector::ZAxis;
    OrthonormalizeReadAxes(x, y, z);
    out.hasFrame = true;
    out.frame = PlaneFromAxes(point, x, y, z);
  } else {
    out.hasFrame = false;
  }
  if (extents) {
    out.hasExtents = true;
    out.extents = ON_3dVector(std::fabs(extents->x), std::fabs(extents->y), std::fabs(extents->z));
  }
}

// A vector as FormatTriple spells it and ParseTriple reads it back: a
// negative zero comes back as zero. False for a number that is not finite.
bool AsWritten(const ON_3dVector& v, ON_3dVector& out) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
  out = ON_3dVector(v.x + 0.0, v.y + 0.0, v.z + 0.0);
  return out.IsValid();
}

}  // namespace

bool IsStorableFrame(const XYZFrame& frame) {
  return frame.hasPoint && frame.point.IsValid() && (!frame.hasExtents || frame.extents.IsValid());
}

bool FrameReadBackFromWrite(const XYZFrame& frame, XYZFrame& out) {
  if (!frame.hasPoint) return false;
  ON_3dVector point, x, y, z, extents;
  if (!AsWritten(ON_3dVector(frame.point.x, frame.point.y, frame.point.z), point) ||
      !ON_3dPoint(point.x, point.y, point.z).IsValid())
    return false;
  if (frame.hasFrame &&
      (!AsWritten(frame.frame.xaxis, x) || !AsWritten(frame.frame.yaxis, y) || !AsWritten(frame.frame.zaxis, z)))
    return false;
  if (frame.hasExtents && !AsWritten(frame.extents, extents)) return false;
  out = XYZFrame();
  FrameFromStoredNumbers(ON_3dPoint(point.x, point.y, point.z), frame.hasFrame, x, y, z,
                         frame.hasExtents ? &extents : nullptr, out);
  return true;
}

bool ReadFrameUserStrings(const ON_Object& attributes, XYZFrame& out) {
  ON_wString text;
  if (!attributes.GetUserString(L"XYZ.BasePoint", text) || text.IsEmpty()) return false;
  double px = 0, py = 0, pz = 0;
  if (!ParseTriple(text, px, py, pz)) return false;
  const ON_3dPoint point(px, py, pz);
  if (!point.IsValid()) return false;

  ON_3dVector x = ON_3dVector::XAxis, y = ON_3dVector::YAxis, z = ON_3dVector::ZAxis;
  bool found = false;
  found |= ReadUserStringVector(attributes, L"XYZ.AxisX", x, text);
  found |= ReadUserStringVector(attributes, L"XYZ.AxisY", y, text);
  found |= ReadUserStringVector(attributes, L"XYZ.AxisZ", z, text);
  if (!found) {
    x = ON_3dVector::XAxis, y = ON_3dVector::YAxis, z = ON_3dVector::ZAxis;
    found |= ReadUserStringVector(attributes, L"XYZ.FrameX", x, text);
    found |= ReadUserStringVector(attributes, L"XYZ.FrameY", y, text);
    found |= ReadUserStringVector(attributes, L"XYZ.FrameZ", z, text);
  }
  ON_3dVector e;
  const bool hasExtents = ReadUserStringVector(attributes, L"XYZ.Extents", e, text);
  FrameFromStoredNumbers(point, found, x, y, z, hasExtents ? &e : nullptr, out);
  return true;
}

bool UpdateFrameUserStrings(ON_3dmObjectAttributes& attributes, const XYZFrame& frame) {
  if (!IsStorableFrame(frame)) return false;
  bool changed = SetKey(attributes, L"XYZ.BasePoint", FormatTriple(frame.point));
  if (frame.hasExtents)
    changed |= SetKey(attributes, L"XYZ.Extents", FormatTriple(frame.extents));
  else
    changed |= DeleteKey(attributes, L"XYZ.Extents");
  changed |= DeleteKey(attributes, L"XYZ.FrameX");
  changed |= DeleteKey(attributes, L"XYZ.FrameY");
  changed |= DeleteKey(attributes, L"XYZ.FrameZ");
  if (frame.hasFrame) {
    changed |= SetKey(attributes, L"XYZ.AxisX", FormatTriple(frame.frame.xaxis));
    changed |= SetKey(attributes, L"XYZ.AxisY", FormatTriple(frame.frame.yaxis));
    changed |= SetKey(attributes, L"XYZ.AxisZ", FormatTriple(frame.frame.zaxis));
  } else {
    changed |= DeleteKey(attributes, L"XYZ.AxisX");
    changed |= DeleteKey(attributes, L"XYZ.AxisY");
    changed |= DeleteKey(attributes, L"XYZ.AxisZ");
  }
  return changed;
}

// ---- user data <-> frame ----

bool ReadFrameFromUserData(const ON_UserData& data, XYZFrame& out) {
  ON_Write3dmBufferArchive writer(0, 0, kBufferArchiveVersion, kBufferOpenNurbsVersion);
  if (!data.Write(writer) || writer.SizeOfArchive() == 0) return false;
  ON_Read3dmBufferArchive reader(writer.SizeOfArchive(), writer.Buffer(), false, kBufferArchiveVersion,
                                 kBufferOpenNurbsVersion);
  int major = 0, minor = 0;
  if (!reader.BeginRead3dmChunk(kXYZUserDataChunk, &major, &minor)) return false;
  ON_3dPoint point;
  if (!reader.ReadPoint(point)) {
    reader.EndRead3dmChunk();
    return false;
  }
  bool hasAxes = false, hasExtents = false;
  ON_3dVector x, y, z, e;
  if (major > 1) {
    if (!reader.ReadVector(x) || !reader.ReadVector(y) || !reader.ReadVector(z) || !reader.ReadVector(e)) {
      reader.EndRead3dmChunk();
      return false;
    }
    OrthonormalizeAxes(x, y, z);
    hasAxes = true;
    hasExtents = MaxAbs(e) > kXYZZeroLength;
  }
  if (!reader.EndRead3dmChunk()) return false;
  // Stored bytes may come from outside: a point that is not finite is no frame.
  if (!point.IsValid()) return false;
  out.hasPoint = true;
  out.point = point;
  if (hasAxes) {
    out.hasFrame = true;
    out.frame = PlaneFromAxes(point, x, y, z);
  }
  if (hasExtents && e.IsValid()) {
    out.hasExtents = true;
    out.extents = e;
  }
  return true;
}

bool StoreFrameInUserData(ON_UserData& data, const XYZFrame& frame) {
  if (!frame.hasPoint || !frame.point.IsValid()) return false;
  XYZFrame stored;
  const bool decoded = ReadFrameFromUserData(data, stored);
  ON_3dVector x = ON_3dVector::XAxis, y = ON_3dVector::YAxis, z = ON_3dVector::ZAxis;
  if (frame.hasFrame) {
    x = frame.frame.xaxis, y = frame.frame.yaxis, z = frame.frame.zaxis;
  } else if (decoded && stored.hasFrame) {
    x = stored.frame.xaxis, y = stored.frame.yaxis, z = stored.frame.zaxis;
  }
  ON_3dVector e(0, 0, 0);
  if (frame.hasExtents)
    e = frame.extents;
  else if (decoded && stored.hasExtents)
    e = stored.extents;
  if (!x.IsValid() || !y.IsValid() || !z.IsValid() || !e.IsValid()) return false;
  OrthonormalizeAxes(x, y, z);

  ON_Write3dmBufferArchive writer(0, 0, kBufferArchiveVersion, kBufferOpenNurbsVersion);
  if (!writer.BeginWrite3dmChunk(kXYZUserDataChunk, kXYZUserDataMajorVersion, 0)) return false;
  const bool written = writer.WritePoint(frame.point) && writer.WriteVector(x) && writer.WriteVector(y) &&
                       writer.WriteVector(z) && writer.WriteVector(e);
  if (!writer.EndWrite3dmChunk() || !written || writer.SizeOfArchive() == 0) return false;
  ON_Read3dmBufferArchive reader(writer.SizeOfArchive(), writer.Buffer(), false, kBufferArchiveVersion,
                                 kBufferOpenNurbsVersion);
  return data.Read(reader);
}

// ---- CXYZBasePointUserData ----

CXYZBasePointUserData::CXYZBasePointUserData() {
  m_userdata_uuid = XYZBasePointUserDataId;
  m_application_uuid = XYZBasePointApplicationId;
  m_userdata_copycount = 1;
  OrthonormalizeAxes(axisX, axisY, axisZ);
}

CXYZBasePointUserData::CXYZBasePointUserData(const CXYZBasePointUserData& src)
    : ON_UserData(src),
      basePoint(src.basePoint),
      axisX(src.axisX),
      axisY(src.axisY),
      axisZ(src.axisZ),
      extents(src.extents) {}

CXYZBasePointUserData& CXYZBasePointUserData::operator=(const CXYZBasePointUserData& src) {
  if (this != &src) {
    ON_UserData::operator=(src);
    basePoint = src.basePoint;
    axisX = src.axisX;
    axisY = src.axisY;
    axisZ = src.axisZ;
    extents = src.extents;
  }
  return *this;
}

CXYZBasePointUserData* CXYZBasePointUserData::Get(const ON_Object* geometry) {
  if (!geometry) return nullptr;
  return Cast(geometry->GetUserData(XYZBasePointUserDataId));
}

CXYZBasePointUserData* CXYZBasePointUserData::GetOrCreate(ON_Object* geometry, bool create) {
  if (!geometry) return nullptr;
  if (CXYZBasePointUserData* existing = Get(geometry)) return existing;
  if (!create) return nullptr;
  auto* data = new CXYZBasePointUserData();
  if (!geometry->AttachUserData(data)) {
    delete data;
    return nullptr;
  }
  return data;
}

bool CXYZBasePointUserData::Remove(ON_Object* geometry) {
  CXYZBasePointUserData* data = Get(geometry);
  if (!data || !geometry->DetachUserData(data)) return false;
  delete data;
  return true;
}

bool CXYZBasePointUserData::GetBasePoint(const ON_Object* geometry, ON_3dPoint& point) {
  const CXYZBasePointUserData* data = Get(geometry);
  if (!data) return false;
  point = data->basePoint;
  return true;
}

bool CXYZBasePointUserData::GetPlaneAndExtents(const ON_Object* geometry, ON_Plane& plane, ON_3dVector& e) {
  const CXYZBasePointUserData* data = Get(geometry);
  if (!data) return false;
  plane = data->Plane();
  e = data->extents;
  return true;
}

void CXYZBasePointUserData::SetAxes(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  axisX = x;
  axisY = y;
  axisZ = z;
  OrthonormalizeAxes(axisX, axisY, axisZ);
}

void CXYZBasePointUserData::SetExtents(const ON_3dVector& e) {
  extents = FiniteOrNone(ON_3dVector(std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)));
}

void CXYZBasePointUserData::SetBasePoint(const ON_3dPoint& point) {
  if (point.IsValid()) basePoint = point;
}

ON_Plane CXYZBasePointUserData::Plane() const { return PlaneFromAxes(basePoint, axisX, axisY, axisZ); }

bool CXYZBasePointUserData::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(kXYZUserDataChunk, kXYZUserDataMajorVersion, 0)) return false;
  const bool written = archive.WritePoint(basePoint) && archive.WriteVector(axisX) && archive.WriteVector(axisY) &&
                       archive.WriteVector(axisZ) && archive.WriteVector(extents);
  const bool ended = archive.EndWrite3dmChunk();
  return written && ended;
}

bool CXYZBasePointUserData::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(kXYZUserDataChunk, &major, &minor)) return false;
  // Read into locals: a short, unknown or bad record leaves the stored frame whole.
  ON_3dPoint point(0, 0, 0);
  ON_3dVector x = ON_3dVector::XAxis, y = ON_3dVector::YAxis, z = ON_3dVector::ZAxis, e(0, 0, 0);
  bool ok = false;
  if (major == 1) {
    ok = archive.ReadPoint(point);
  } else if (major == 2) {
    ok = archive.ReadPoint(point) && archive.ReadVector(x) && archive.ReadVector(y) && archive.ReadVector(z) &&
         archive.ReadVector(e);
  }
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok || !point.IsValid() || !x.IsValid() || !y.IsValid() || !z.IsValid() || !e.IsValid()) return false;
  OrthonormalizeReadAxes(x, y, z);
  basePoint = point;
  axisX = x;
  axisY = y;
  axisZ = z;
  extents = e;
  return true;
}

bool CXYZBasePointUserData::GetDescription(ON_wString& description) {
  description = L"XYZ base point frame";
  return true;
}

bool CXYZBasePointUserData::Transform(const ON_Xform& xform) {
  const ON_3dPoint p = xform * basePoint;
  // The record is stored with its geometry and read back only when every
  // number is finite: a transform that would carry the base point past them
  // leaves the frame where it was rather than make a record the next Open
  // drops.
  if (!p.IsValid()) return true;
  ON_3dVector x = xform * axisX, y = xform * axisY, z = xform * axisZ;
  double sx = x.Length(), sy = y.Length(), sz = z.Length();
  if (!(sx > kXYZZeroLength)) {
    x = ON_3dVector::XAxis;
    sx = 1;
  } else {
    x.Unitize();
  }
  if (sy > kXYZZeroLength) y = y - (y * x) * x;
  if (!y.Unitize()) {
    y = ON_CrossProduct(z, x);
    if (!y.Unitize()) y = ON_3dVector::YAxis;
    sy = 1;
  }
  ON_3dVector zz = ON_CrossProduct(x, y);
  if (!zz.Unitize()) {
    zz = z;
    if (!(sz > kXYZZeroLength) || !zz.Unitize()) zz = ON_3dVector::ZAxis;
    y = ON_CrossProduct(zz, x);
    if (!y.Unitize()) y = ON_3dVector::YAxis;
    sz = 1;
  }
  basePoint = p;
  axisX = x;
  axisY = y;
  axisZ = zz;
  OrthonormalizeAxes(axisX, axisY, axisZ);
  // A collapsed X axis keeps its extent while Y and Z scale, so scales that
  // cancel on the geometry can still grow it past every number. Extents that
  // stop being finite mean nothing: they go back to none (zero), as a frame
  // that was never given a size, and the frame itself lasts.
  extents = FiniteOrNone(ON_3dVector(extents.x * sx, extents.y * sy, extents.z * sz));
  return true;
}
