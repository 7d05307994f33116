// libFuzzer target: arbitrary bytes through the archive reader. Chunks are
// walked as found; the typecode picks how a chunk's content is read, so every
// reader (primitives, strings, arrays, objects, user data) meets hostile data.
// The readers' promise is checked too: an object that was read writes, what
// it writes reads back, and that writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "on_archive.h"
#include "on_plane.h"
#include "on_quaternion.h"
#include "on_xform.h"

namespace {

// User data with a variable-length payload, so user data reading is exercised.
class CFuzzUserData : public ON_UserData {
  ON_OBJECT_DECLARE(CFuzzUserData);

 public:
  CFuzzUserData() {
    m_userdata_uuid = ON_UuidFromString("8f0a6c1e-2b4d-4e7f-9a31-5c6d7e8f9012");
    // OpenNURBS copies user data along with its object only when this count is above zero, so the
    // copy made in ReadObjects depends on it.
    m_userdata_copycount = 1;
  }
  // The ON_UserData default is false, which would keep this data out of written archives and so
  // out of the round trip.
  bool Archive() const override { return true; }
  // Text first, then values: Read must take them in the same order.
  bool Write(ON_BinaryArchive& a) const override { return a.WriteString(m_text) && a.WriteArray(m_values); }
  bool Read(ON_BinaryArchive& a) override { return a.ReadString(m_text) && a.ReadArray(m_values); }

  ON_wString m_text;
  std::vector<double> m_values;
};

}  // namespace

ON_OBJECT_IMPLEMENT(CFuzzUserData, ON_UserData, "3e9b7d42-6f1a-4c85-b2e0-a17c94d3f568")

namespace {

// Bounds Walk's recursion: a nested chunk met at depth 16 is opened and closed, but not entered.
constexpr int kMaxDepth = 16;
// Caps each loop separately, not the whole input, so reads that succeed without consuming bytes
// still end.
constexpr int kMaxItemsPerLevel = 256;

// The chain stops at the first failed read, so a later reader runs only when the content satisfied
// all those before it.
void ReadPrimitives(ON_BinaryArchive& a) {
  bool b;
  char c;
  ON__INT16 s;
  ON__INT32 i;
  ON__INT64 big;
  float f;
  double d;
  ON_Color color;
  ON_UUID id;
  ON_3dPoint p;
  ON_4dPoint p4;
  ON_Interval interval;
  ON_BoundingBox box;
  ON_Xform x;
  ON_Plane plane;
  ON_Quaternion q;
  ON_Line line;
  (void)(a.ReadBool(&b) && a.ReadChar(&c) && a.ReadShort(&s) && a.ReadInt(&i) && a.ReadBigInt(&big) &&
         a.ReadFloat(&f) && a.ReadDouble(&d) && a.ReadColor(color) && a.ReadUuid(id) && a.ReadPoint(p) &&
         a.ReadPoint(p4) && a.ReadInterval(interval) && a.ReadBoundingBox(box) && a.ReadXform(x) &&
         a.ReadPlane(plane) && a.ReadQuaternion(q) && a.ReadLine(line));
}

void ReadArrays(ON_BinaryArchive& a) {
  std::vector<int> ints;
  std::vector<double> doubles;
  std::vector<ON_UUID> ids;
  std::vector<ON_3dPoint> points;
  (void)(a.ReadArray(ints) && a.ReadArray(doubles) && a.ReadArray(ids) && a.ReadArray(points));
}

std::vector<unsigned char> Written(const ON_Object& object) {
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  if (!out.WriteObject(object) || !out.IsOk()) __builtin_trap();
  return out.Bytes();
}

// Compares the first writing with the second, not with the fuzz input, which may encode the same
// object differently.
void CheckWritesBackEqual(const ON_Object& object) {
  const std::vector<unsigned char> first = Written(object);
  ON_Read3dmBufferArchive in(first.size(), first.data(), false, 70, 0);
  ON_Object* read = nullptr;
  if (in.ReadObject(&read) != 1 || !read) __builtin_trap();
  std::unique_ptr<ON_Object> again(read);
  if (Written(*again) != first) __builtin_trap();
}

void ReadObjects(ON_BinaryArchive& a) {
  for (int n = 0; n < kMaxItemsPerLevel && a.IsOk(); ++n) {
    ON_Object* object = nullptr;
    const int rc = a.ReadObject(&object);
    // Takes ownership before rc is tested, so an object handed out with a failing result is freed
    // too.
    std::unique_ptr<ON_Object> owned(object);
    if (rc == 0) return;
    if (owned) {
      ON_Object copy(*owned);  // copying exercises user data duplication
      (void)copy.UserDataCount();
      // Other nonzero results may still carry an object; it is copied above but not held to the
      // round trip.
      if (rc == 1) CheckWritesBackEqual(*owned);
    }
  }
}

void Walk(ON_BinaryArchive& a, int depth) {
  for (int n = 0; n < kMaxItemsPerLevel && a.IsOk(); ++n) {
    if (a.BytesLeftInChunk() == 0) return;
    unsigned int typecode = 0;
    ON__INT64 value = 0;
    if (!a.PeekAt3dmChunkType(&typecode, &value)) {
      // Less than a chunk header left: read it as loose values.
      if (a.BytesLeftInChunk() % 2) {
        ON_String s;
        (void)a.ReadString(s);
      } else {
        ON_wString w;
        (void)a.ReadString(w);
      }
      ReadPrimitives(a);
      return;
    }
    // The chunk is left unopened because ReadObject reads the class chunk's header itself.
    if (typecode == TCODE_OPENNURBS_CLASS) {
      ReadObjects(a);
      continue;
    }
    bool opened = false;
    // Bit 0 picks the overload, so both the versioned and the plain way of opening a chunk are
    // reached.
    if (typecode & 1) {
      int major = 0, minor = 0;
      opened = a.BeginRead3dmChunk(typecode, &major, &minor);
    } else {
      opened = a.BeginRead3dmChunk(&typecode, &value);
    }
    if (!opened) return;
    // Bits 4 to 6 choose the reader: typecode 0x31 gives 3, the arrays, and 0x60 gives 6, the
    // objects. A 7 reads nothing and leaves the content to EndRead3dmChunk.
    switch ((typecode >> 4) & 7) {
      case 0:
        if (depth < kMaxDepth) Walk(a, depth + 1);
        break;
      case 1: {
        ON_wString w;
        for (int k = 0; k < kMaxItemsPerLevel && a.BytesLeftInChunk() > 0 && a.ReadString(w); ++k) {
        }
        break;
      }
      case 2: {
        ON_String s;
        for (int k = 0; k < kMaxItemsPerLevel && a.BytesLeftInChunk() > 0 && a.ReadString(s); ++k) {
        }
        break;
      }
      case 3:
        ReadArrays(a);
        break;
      case 4:
        ReadPrimitives(a);
        break;
      case 5: {
        ON_3dmObjectAttributes attributes;
        (void)attributes.Read(a);
        break;
      }
      case 6:
        ReadObjects(a);
        break;
      default:
        break;
    }
    // Closes the chunk opened above however little of it was read, so the next pass starts at its
    // sibling.
    if (!a.EndRead3dmChunk()) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ON_Read3dmBufferArchive archive(size, data, false, 0, 0);
  Walk(archive, 0);
  return 0;
}
