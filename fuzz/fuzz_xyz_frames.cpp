// libFuzzer target: the readers of stored frames. The first byte chooses:
// - even: the bytes are the "XYZ." attribute strings of an object (split at
//   '\n' into base point, X, Y, Z axes, extents). The display reader either
//   refuses them or gives a finite base point, orthonormal axes and finite
//   non-negative extents; an accepted base point, written back with
//   FormatTriple, reads back bit for bit.
// - odd: the bytes are a CXYZBasePointUserData record. A record the user data
//   reads writes back into a record that reads to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "opennurbs.h"
#include "xyz/XYZFrameStore.h"
#include "xyz/ui/XYZBasePointDisplay.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const ON_3dVector& a, const ON_3dVector& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

void CheckStrings(const std::uint8_t* data, std::size_t size) {
  std::vector<std::wstring> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && parts.size() < 5)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<wchar_t>(data[i]));
  }
  const wchar_t* keys[5] = {L"XYZ.BasePoint", L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ", L"XYZ.Extents"};
  ON_3dmObjectAttributes attributes;
  for (std::size_t i = 0; i < parts.size(); ++i) attributes.SetUserString(keys[i], parts[i].c_str());
  const ON_Point geometry(ON_3dPoint(1, 2, 3));
  ON_Plane plane;
  ON_3dVector extents;
  if (ReadDisplayFrameFromAttributes(attributes, &geometry, plane, extents)) {
    if (!plane.origin.IsValid() || !extents.IsValid() || extents.x < 0 || extents.y < 0 || extents.z < 0)
      __builtin_trap();
    const ON_3dVector axes[3] = {plane.xaxis, plane.yaxis, plane.zaxis};
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(axes[i].Length() - 1.0) > 1e-9) __builtin_trap();
      if (std::fabs(axes[i] * axes[(i + 1) % 3]) > 1e-9) __builtin_trap();
    }
    double a, b, c;
    if (!ParseTriple(FormatTriple(plane.origin), a, b, c) || !SameBits(a, plane.origin.x) ||
        !SameBits(b, plane.origin.y) || !SameBits(c, plane.origin.z))
      __builtin_trap();
  }
}

void CheckUserData(const std::uint8_t* data, std::size_t size) {
  ON_Read3dmBufferArchive in(size, data, false, 70, 0);
  CXYZBasePointUserData first;
  if (!first.Read(in)) return;
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  if (!first.Write(out)) __builtin_trap();
  ON_Read3dmBufferArchive back(out.SizeOfArchive(), out.Buffer(), false, 70, 0);
  CXYZBasePointUserData second;
  if (!second.Read(back)) __builtin_trap();
  if (!SameBits(ON_3dVector(first.BasePoint()), ON_3dVector(second.BasePoint())) ||
      !SameBits(first.AxisX(), second.AxisX()) || !SameBits(first.AxisY(), second.AxisY()) ||
      !SameBits(first.AxisZ(), second.AxisZ()) || !SameBits(first.Extents(), second.Extents()))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  if (data[0] % 2 == 0)
    CheckStrings(data + 1, size - 1);
  else
    CheckUserData(data + 1, size - 1);
  return 0;
}
