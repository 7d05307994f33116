// libFuzzer target: the two readers of stored frames. The first byte picks
// one. Even: the rest is up to eight attribute values, one per line, for
// "XYZ.BasePoint", "XYZ.AxisX/Y/Z", "XYZ.Extents" and the legacy
// "XYZ.FrameX/Y/Z"; a frame the strings give writes back to fresh attributes,
// reads back bit for bit, and writing it again changes nothing. Odd: the rest
// is a CXYZBasePointUserData chunk; a failed read leaves the record as it
// was, an accepted one writes back, reads back equal and writes the same
// bytes again, and carried through extreme scales it still writes a record
// its reader takes back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "xyz/XYZFrameStore.h"

namespace {

bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// Equal values: the text form writes a negative zero as 0, the only case
// where equal values differ in their bits.
bool SameFrame(const XYZFrame& a, const XYZFrame& b) {
  if (a.hasPoint != b.hasPoint || a.hasFrame != b.hasFrame || a.hasExtents != b.hasExtents) return false;
  if (!(a.point == b.point)) return false;
  if (a.hasFrame && !(a.frame.origin == b.frame.origin && a.frame.xaxis == b.frame.xaxis &&
                      a.frame.yaxis == b.frame.yaxis && a.frame.zaxis == b.frame.zaxis))
    return false;
  return !a.hasExtents || a.extents == b.extents;
}

struct Fields {
  ON_3dPoint point;
  ON_3dVector x, y, z, extents;
  explicit Fields(const CXYZBasePointUserData& d)
      : point(d.BasePoint()), x(d.AxisX()), y(d.AxisY()), z(d.AxisZ()), extents(d.Extents()) {}
  bool operator==(const Fields& o) const {
    return SameBits(&point, &o.point, sizeof point) && SameBits(&x, &o.x, sizeof x) && SameBits(&y, &o.y, sizeof y) &&
           SameBits(&z, &o.z, sizeof z) && SameBits(&extents, &o.extents, sizeof extents);
  }
};

std::vector<unsigned char> Written(const CXYZBasePointUserData& d) {
  ON_Write3dmBufferArchive w(0, 0, 70, 0);
  if (!d.Write(w)) __builtin_trap();
  return w.ReleaseBuffer();
}

void Strings(const std::uint8_t* data, std::size_t size) {
  static const wchar_t* const keys[] = {L"XYZ.BasePoint", L"XYZ.AxisX",  L"XYZ.AxisY",  L"XYZ.AxisZ",
                                        L"XYZ.Extents",   L"XYZ.FrameX", L"XYZ.FrameY", L"XYZ.FrameZ"};
  ON_3dmObjectAttributes attributes;
  std::size_t key = 0;
  ON_wString value;
  for (std::size_t i = 0; i <= size && key < 8; ++i) {
    if (i == size || data[i] == '\n') {
      if (!value.IsEmpty()) attributes.SetUserString(keys[key], value.Array());
      value = ON_wString();
      ++key;
    } else if (data[i] != 0) {
      value += (wchar_t)data[i];
    }
  }
  XYZFrame first;
  if (!ReadFrameUserStrings(attributes, first)) return;
  if (!first.hasPoint || !first.point.IsValid()) __builtin_trap();
  ON_3dmObjectAttributes fresh;
  if (!UpdateFrameUserStrings(fresh, first)) __builtin_trap();
  XYZFrame second;
  if (!ReadFrameUserStrings(fresh, second) || !SameFrame(first, second)) __builtin_trap();
  if (UpdateFrameUserStrings(fresh, second)) __builtin_trap();  // unchanged: nothing set
}

void UserData(const std::uint8_t* data, std::size_t size) {
  CXYZBasePointUserData record;
  record.SetBasePoint(ON_3dPoint(7, 8, 9));
  const Fields before(record);
  ON_Read3dmBufferArchive r(size, data, false, 70, 0);
  if (!record.Read(r)) {
    if (!(Fields(record) == before)) __builtin_trap();
    return;
  }
  const Fields read(record);
  if (!read.point.IsValid() || !read.x.IsValid() || !read.extents.IsValid()) __builtin_trap();
  const std::vector<unsigned char> bytes = Written(record);
  CXYZBasePointUserData again;
  ON_Read3dmBufferArchive r2(bytes.size(), bytes.data(), false, 70, 0);
  if (!again.Read(r2) || !(Fields(again) == read)) __builtin_trap();
  if (Written(again) != bytes) __builtin_trap();
  XYZFrame frame;
  if (!ReadFrameFromUserData(again, frame) || !frame.hasPoint) __builtin_trap();
  // Carried through transforms that collapse its axes and scale it past
  // every number, the record still writes a form its reader takes back.
  const ON_Xform tiny = ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e-300);
  const ON_Xform huge = ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e300);
  for (const ON_Xform& xform : {tiny, huge, tiny, huge, huge}) {
    again.Transform(xform);
    const std::vector<unsigned char> moved = Written(again);
    CXYZBasePointUserData back;
    ON_Read3dmBufferArchive r3(moved.size(), moved.data(), false, 70, 0);
    if (!back.Read(r3)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    Strings(data + 1, size - 1);
  else
    UserData(data + 1, size - 1);
  return 0;
}
