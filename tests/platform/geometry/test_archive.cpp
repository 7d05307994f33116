// The binary archive: byte layout, chunks, CRCs, failure rules and hostile input.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "on_archive.h"
#include "platform/win/win_test_support.h"
#include "on_plane.h"
#include "on_quaternion.h"
#include "on_xform.h"

// ---- allocation watch: the largest single request while armed ----

namespace {
// Armed only around the single read call in the huge-count test, so allocations made by gtest or
// by the test's own setup are not recorded.
std::atomic<bool> g_watchAllocations{false};
// A running maximum in bytes, not a sum. It is never lowered by operator new, so the test resets
// it to 0 before each measurement.
std::atomic<size_t> g_largestAllocation{0};
}  // namespace

// The replacements pair malloc with free on purpose; GCC sees the inlined
// pairs of new and free at call sites and would warn about each.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the global allocator for the whole test program. std::vector and the default new[] end
// up here too, so their requests are seen; direct malloc calls are not.
void* operator new(size_t n) {
  if (g_watchAllocations.load(std::memory_order_relaxed)) {
    size_t prev = g_largestAllocation.load(std::memory_order_relaxed);
    // When the exchange fails, prev is reloaded with the current maximum and the comparison runs
    // again. A smaller request from one thread therefore cannot overwrite a larger one recorded
    // meanwhile by another.
    while (n > prev && !g_largestAllocation.compare_exchange_weak(prev, n)) {
    }
  }
  // malloc(0) may return null, which would look like exhaustion here, while operator new must
  // return a usable non-null pointer even for size 0. One byte is requested instead.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replacement above comes from malloc, so the plain and the sized form of delete
// must both hand it to free. The compiler may call either one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using Bytes = std::vector<unsigned char>;

// Turns bytes into text so that a failed comparison prints readable dumps. Each byte takes two
// digits and a space, 0x0F giving "0F ", which with the terminator exactly fills the four
// characters of buf.
std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof(buf), "%02X ", c);
    s += buf;
  }
  return s;
}

// Runs body on a fresh buffer archive and returns what it wrote, by value, so the bytes outlive
// the archive. The depth check catches a body that leaves a chunk open. EXPECT is used because
// ASSERT needs a function returning void.
Bytes WriteWith(const std::function<bool(ON_BinaryArchive&)>& body) {
  ON_Write3dmBufferArchive a(0, 0, 0, 0);
  EXPECT_TRUE(body(a));
  EXPECT_TRUE(a.IsOk());
  EXPECT_EQ(a.ChunkDepth(), 0);
  return a.Bytes();
}

// Reads a little-endian 32-bit value; the caller must make sure that four bytes exist from at
// onwards. The casts come before the shifts so that a top byte of 0x80 or more does not overflow a
// signed int. F7 DF 88 A9 gives 0xA988DFF7.
ON__UINT32 Load32(const Bytes& b, size_t at) {
  return (ON__UINT32)b[at] | ((ON__UINT32)b[at + 1] << 8) | ((ON__UINT32)b[at + 2] << 16) | ((ON__UINT32)b[at + 3] << 24);
}

// Bit by bit, straight from the polynomial: the reference for ON_CRC32.
ON__UINT32 ReferenceCrc32(const unsigned char* p, size_t n) {
  // The register starts as all ones and is inverted at the end, so zero bytes of input give 0, the
  // same result the tests expect from ON_CRC32 for an empty range.
  ON__UINT32 c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // Bits are taken lowest first, which is why the register shifts right and the polynomial
    // appears in its reflected form. It is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

// All sixteen bytes differ, so any swap shows. The layout table expects the first three fields
// with their bytes reversed (04 03 02 01, 06 05, 08 07) and the last eight in order.
const ON_UUID kSampleUuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
constexpr unsigned int kPlainChunk = 0x02000010u;  // no CRC bit
// Differs from kPlainChunk in a single bit, which lets a test ask for one chunk while the other is
// present.
constexpr unsigned int kOtherChunk = 0x02000011u;

}  // namespace

// ---- byte layout ----

TEST(ArchiveLayout, PrimitivesAndChunksHaveTheDocumentedBytes) {
  // One case of the table: write produces the bytes, expected holds them spelled out, and name
  // identifies the case when it fails.
  struct Row {
    const char* name;
    std::function<bool(ON_BinaryArchive&)> write;
    Bytes expected;
  };
  // Numbers are little-endian. A chunk is a 4-byte typecode, an 8-byte length and the content, and
  // the length leaves out those 12 header bytes: two versions and one char give 4 + 4 + 1 = 9. A
  // string's count includes its terminating zero and is in UTF-16 units for wide text, so one
  // plain letter, one accented letter and a surrogate pair give 1 + 1 + 2 + 1 = 5. An empty string
  // is just a count of 0, with no terminator.
  const std::vector<Row> rows = {
      {"bool true", [](ON_BinaryArchive& a) { return a.WriteBool(true); }, {0x01}},
      {"bool false", [](ON_BinaryArchive& a) { return a.WriteBool(false); }, {0x00}},
      {"short -2", [](ON_BinaryArchive& a) { return a.WriteShort(-2); }, {0xFE, 0xFF}},
      {"int", [](ON_BinaryArchive& a) { return a.WriteInt((ON__UINT32)0xDEADBEEFu); }, {0xEF, 0xBE, 0xAD, 0xDE}},
      {"int -1", [](ON_BinaryArchive& a) { return a.WriteInt((ON__INT32)-1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"big int", [](ON_BinaryArchive& a) { return a.WriteBigInt(0x0102030405060708LL); },
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"float 1", [](ON_BinaryArchive& a) { return a.WriteFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
      {"double -2", [](ON_BinaryArchive& a) { return a.WriteDouble(-2.0); }, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
      {"color", [](ON_BinaryArchive& a) { return a.WriteColor(ON_Color(0x00332211u)); }, {0x11, 0x22, 0x33, 0x00}},
      {"uuid", [](ON_BinaryArchive& a) { return a.WriteUuid(kSampleUuid); },
       {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"wide string with a surrogate pair", [](ON_BinaryArchive& a) { return a.WriteString(ON_wString(L"A\u00e9\U0001F600")); },
       {0x05, 0, 0, 0, 0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}},
      {"empty wide string", [](ON_BinaryArchive& a) { return a.WriteString(ON_wString()); }, {0, 0, 0, 0}},
      {"narrow string", [](ON_BinaryArchive& a) { return a.WriteString(ON_String("ab")); }, {0x03, 0, 0, 0, 0x61, 0x62, 0x00}},
      {"empty narrow string", [](ON_BinaryArchive& a) { return a.WriteString(ON_String()); }, {0, 0, 0, 0}},
      {"int array", [](ON_BinaryArchive& a) { return a.WriteArray(std::vector<int>{1, -1}); },
       {0x02, 0, 0, 0, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"versioned chunk",
       [](ON_BinaryArchive& a) { return a.BeginWrite3dmChunk(0x11223344u, 2, 3) && a.WriteChar((ON__UINT8)0x7F) && a.EndWrite3dmChunk(); },
       {0x44, 0x33, 0x22, 0x11, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0, 0x7F}},
      {"chunk without versions",
       [](ON_BinaryArchive& a) { return a.BeginWrite3dmChunk(0x10u, 0) && a.WriteInt((ON__INT32)5) && a.EndWrite3dmChunk(); },
       {0x10, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0}},
      // The CRC of 01 00 00 00 00 00 00 00 is A988DFF7; the length counts it.
      {"CRC chunk",
       [](ON_BinaryArchive& a) { return a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0) && a.EndWrite3dmChunk(); },
       {0x00, 0x80, 0x00, 0x40, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xF7, 0xDF, 0x88, 0xA9}},
  };
  // Comparing hex text instead of vectors makes a mismatch show both byte sequences, and the row's
  // name tells which primitive changed.
  for (const Row& row : rows) EXPECT_EQ(Hex(WriteWith(row.write)), Hex(row.expected)) << row.name;
}

TEST(ArchiveLayout, XformIsRowMajorAndPlaneIsOriginAxesEquation) {
  ON_Xform x;
  // Every element holds its own position in row-major order, for example row 1, column 2 holds 6,
  // so a transposed write would be noticed at once.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) x.m_xform[i][j] = i * 4 + j;
  ON_Plane plane;
  plane.origin = ON_3dPoint(0, 1, 2);
  plane.xaxis = ON_3dVector(3, 4, 5);
  plane.yaxis = ON_3dVector(6, 7, 8);
  plane.zaxis = ON_3dVector(9, 10, 11);
  // The equation is set by hand to 12 to 15, which does not follow from the origin and axes above.
  // The check passes only if the stored fields are written as they are and not recomputed.
  plane.plane_equation.x = 12;
  plane.plane_equation.y = 13;
  plane.plane_equation.z = 14;
  plane.plane_equation.d = 15;
  // Both types are sixteen doubles, 128 bytes, filled so that the value at index k is k. One loop
  // can therefore check the order for both.
  for (int which = 0; which < 2; ++which) {
    const Bytes b = WriteWith([&](ON_BinaryArchive& a) { return which == 0 ? a.WriteXform(x) : a.WritePlane(plane); });
    ASSERT_EQ(b.size(), 16u * 8u);
    ON_Read3dmBufferArchive r(b.size(), b.data(), false, 0, 0);
    for (int k = 0; k < 16; ++k) {
      // Starts at -1, which is not among the expected values 0 to 15, so a read that reports
      // success without storing anything is caught.
      double d = -1;
      ASSERT_TRUE(r.ReadDouble(&d));
      EXPECT_EQ(d, k) << (which == 0 ? "xform" : "plane") << " value " << k;
    }
  }
}

// ---- round trips ----

TEST(ArchiveRoundTrip, EveryPrimitiveReadsBackBitForBit) {
  // Includes a negative zero and a subnormal. They are compared with memcmp further down because
  // == treats -0.0 and 0.0 as equal and would miss a lost sign.
  const double specials[] = {0.0, -0.0, 1e-310, -1.5e300, std::numeric_limits<double>::infinity(), ON_UNSET_VALUE};
  const ON_wString wide(L"Grüße \U0001F600 end");
  const ON_String narrow("na\xC3\xAFve");
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
  // negating that literal would not give an int.
  const std::vector<int> ints = {0, -7, 2147483647, -2147483647 - 1};
  const std::vector<double> doubles = {1.25, -3.5, 1e300};
  const std::vector<ON_UUID> uuids = {kSampleUuid, ON_nil_uuid};
  const std::vector<ON_3dPoint> points = {ON_3dPoint(1, 2, 3), ON_3dPoint(-4, 5.5, 6e-9)};
  ON_Xform xform;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) xform.m_xform[i][j] = 0.5 * i - j;
  ON_Plane plane;
  plane.origin = ON_3dPoint(1, 2, 3);
  plane.plane_equation.d = -3;

  const Bytes b = WriteWith([&](ON_BinaryArchive& a) {
    // Values carry no type tags in the stream, so the reading chain below must name the same types
    // in exactly this order. When adding a type, extend both chains at the same place. The final
    // WriteByte stores three raw bytes without a count, so the reader has to know the length.
    bool ok = a.WriteBool(true) && a.WriteBool(false) && a.WriteChar('x') && a.WriteChar((ON__UINT8)200) &&
              a.WriteShort(-12345) && a.WriteInt((ON__INT32)-5) && a.WriteInt((ON__UINT32)4000000000u) &&
              a.WriteBigInt(-9000000000000LL) && a.WriteFloat(-0.1f) && a.WriteDouble(6, specials) &&
              a.WriteColor(ON_Color(10, 20, 30, 40)) && a.WriteUuid(kSampleUuid) && a.WriteString(wide) &&
              a.WriteString(narrow) && a.Write2dPoint(ON_2dPoint(1, -1)) && a.WritePoint(ON_3dPoint(1, 2, 3)) &&
              a.WriteVector(ON_3dVector(-1, 0, 1)) && a.WritePoint(ON_4dPoint(1, 2, 3, 0.5)) &&
              a.WriteInterval(ON_Interval(-2, 8)) && a.WriteLine(ON_Line(ON_3dPoint(0, 0, 1), ON_3dPoint(2, 3, 4))) &&
              a.WriteBoundingBox(ON_BoundingBox(ON_3dPoint(-1, -2, -3), ON_3dPoint(4, 5, 6))) && a.WriteXform(xform) &&
              a.WritePlane(plane) && a.WriteQuaternion(ON_Quaternion(0.5, -0.5, 0.25, 1)) && a.WriteArray(ints) &&
              a.WriteArray(doubles) && a.WriteArray(uuids) && a.WriteArray(points) && a.WriteByte(3, "abc");
    return ok;
  });

  ON_Read3dmBufferArchive r(b.size(), b.data(), true, 0, 0);
  // Both flags start as the opposite of what was written, so a read that leaves its target alone
  // fails the checks.
  bool b1 = false, b2 = true;
  char c = 0;
  ON__UINT8 u8 = 0;
  ON__INT16 s16 = 0;
  ON__INT32 i32 = 0;
  ON__UINT32 u32 = 0;
  ON__INT64 i64 = 0;
  float f = 0;
  double d[6];
  ON_Color color;
  ON_UUID id = ON_nil_uuid;
  ON_wString w;
  ON_String n;
  ON_2dPoint p2;
  ON_3dPoint p3;
  ON_3dVector v3;
  ON_4dPoint p4;
  ON_Interval interval;
  ON_Line line;
  ON_BoundingBox box;
  ON_Xform x2;
  ON_Plane plane2;
  ON_Quaternion q;
  // Starts with a stale element to show that ReadArray replaces the contents of the vector and
  // does not append to them.
  std::vector<int> ints2 = {99};
  std::vector<double> doubles2;
  std::vector<ON_UUID> uuids2;
  std::vector<ON_3dPoint> points2;
  char raw[3];
  ASSERT_TRUE(r.ReadBool(&b1) && r.ReadBool(&b2) && r.ReadChar(&c) && r.ReadChar(&u8) && r.ReadShort(&s16) &&
              r.ReadInt(&i32) && r.ReadInt(&u32) && r.ReadBigInt(&i64) && r.ReadFloat(&f) && r.ReadDouble(6, d) &&
              r.ReadColor(color) && r.ReadUuid(id) && r.ReadString(w) && r.ReadString(n) && r.Read2dPoint(p2) &&
              r.ReadPoint(p3) && r.ReadVector(v3) && r.ReadPoint(p4) && r.ReadInterval(interval) && r.ReadLine(line) &&
              r.ReadBoundingBox(box) && r.ReadXform(x2) && r.ReadPlane(plane2) && r.ReadQuaternion(q) &&
              r.ReadArray(ints2) && r.ReadArray(doubles2) && r.ReadArray(uuids2) && r.ReadArray(points2) &&
              r.ReadByte(3, raw));
  // No chunk is open here, so this counts to the end of the archive. Zero proves that the readers
  // together consumed exactly what the writers produced.
  EXPECT_EQ(r.BytesLeftInChunk(), 0u);
  EXPECT_TRUE(b1);
  EXPECT_FALSE(b2);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(u8, 200);
  EXPECT_EQ(s16, -12345);
  EXPECT_EQ(i32, -5);
  EXPECT_EQ(u32, 4000000000u);
  EXPECT_EQ(i64, -9000000000000LL);
  // Exact comparison is right here: the four bytes of the float are stored and reloaded without
  // arithmetic, so no rounding can occur.
  EXPECT_EQ(f, -0.1f);
  EXPECT_EQ(std::memcmp(d, specials, sizeof(d)), 0);
  EXPECT_EQ(color, ON_Color(10, 20, 30, 40));
  EXPECT_EQ(std::memcmp(&id, &kSampleUuid, sizeof(ON_UUID)), 0);
  EXPECT_EQ(w, wide);
  EXPECT_EQ(n, narrow);
  EXPECT_EQ(p2, ON_2dPoint(1, -1));
  EXPECT_EQ(p3, ON_3dPoint(1, 2, 3));
  EXPECT_EQ(v3, ON_3dVector(-1, 0, 1));
  EXPECT_EQ(p4, ON_4dPoint(1, 2, 3, 0.5));
  EXPECT_EQ(interval, ON_Interval(-2, 8));
  EXPECT_EQ(line.from, ON_3dPoint(0, 0, 1));
  EXPECT_EQ(line.to, ON_3dPoint(2, 3, 4));
  EXPECT_EQ(box.m_min, ON_3dPoint(-1, -2, -3));
  EXPECT_EQ(box.m_max, ON_3dPoint(4, 5, 6));
  // Compared as raw bytes, which is stricter than comparing the doubles by value.
  EXPECT_EQ(std::memcmp(x2.m_xform, xform.m_xform, sizeof(xform.m_xform)), 0);
  EXPECT_EQ(plane2.origin, plane.origin);
  EXPECT_EQ(plane2.zaxis, plane.zaxis);
  EXPECT_EQ(plane2.plane_equation.d, -3);
  EXPECT_EQ(q, ON_Quaternion(0.5, -0.5, 0.25, 1));
  EXPECT_EQ(ints2, ints);
  EXPECT_EQ(doubles2, doubles);
  ASSERT_EQ(uuids2.size(), 2u);
  EXPECT_EQ(std::memcmp(&uuids2[0], &kSampleUuid, sizeof(ON_UUID)), 0);
  EXPECT_EQ(std::memcmp(&uuids2[1], &ON_nil_uuid, sizeof(ON_UUID)), 0);
  EXPECT_EQ(points2.size(), 2u);
  EXPECT_EQ(points2[1], points[1]);
  EXPECT_EQ(std::string(raw, 3), "abc");
}

TEST(ArchiveRoundTrip, ReadingPastTheEndFailsAndTheArchiveStaysFailed) {
  // Four bytes and then two, so the second ReadInt below starts inside the archive but would run
  // two bytes past its end.
  const Bytes b = WriteWith([](ON_BinaryArchive& a) { return a.WriteInt((ON__INT32)1) && a.WriteShort(2); });
  ON_Read3dmBufferArchive r(b.size(), b.data(), false, 0, 0);
  ON__INT32 i = 0;
  ASSERT_TRUE(r.ReadInt(&i));
  EXPECT_FALSE(r.ReadInt(&i));  // only two bytes left
  EXPECT_FALSE(r.IsOk());
  ON__INT16 s = 0;
  EXPECT_FALSE(r.ReadShort(&s));  // the two bytes are there, but the archive has failed
  // The stored short is 2, so a 0 here shows that the refused read delivered nothing.
  EXPECT_EQ(s, 0);
}

// A stored text is UTF-16 units as the host wrote them; a lone surrogate (a
// name cut inside a pair) is kept and written back as it was, so a document
// read and saved again keeps its bytes.
TEST(ArchiveRoundTrip, StoredTextsWithLoneSurrogatesWriteBackTheirBytes) {
  const std::vector<std::u16string> texts = {
      {0xD83D},                  // a high surrogate at the end
      {u'a', 0xDE00, u'b'},      // a low surrogate inside
      {0xDE00, 0xD83D},          // a low then a high: no pair
      {0xD83D, 0xDE00, 0xDE00},  // a pair, then a lone low
  };
  for (const std::u16string& text : texts) {
    // The stored form is assembled unit by unit, without ON_wString, so the expected bytes do not
    // depend on the conversion being tested. A single 0xD83D becomes 02 00 00 00 3D D8 00 00: a
    // count that includes the zero, the unit, and the zero.
    const Bytes stored = WriteWith([&](ON_BinaryArchive& a) {
      bool ok = a.WriteInt((ON__INT32)(text.size() + 1));
      for (char16_t u : text) ok = ok && a.WriteShort((ON__INT16)u);
      return ok && a.WriteShort((ON__INT16)0);
    });
    ON_Read3dmBufferArchive r(stored.size(), stored.data(), false, 0, 0);
    ON_wString read;
    ASSERT_TRUE(r.ReadText(read)) << Hex(stored);
    EXPECT_EQ(Hex(WriteWith([&](ON_BinaryArchive& a) { return a.WriteString(read); })), Hex(stored));
  }
}

TEST(ArchiveRoundTrip, IdenticalContentGivesIdenticalBytes) {
  // Sets the user strings in the order b, a. The second lambda uses a, b and also changes the
  // order of name and group, so equal output means that the bytes depend on the content and not on
  // the order of the calls that built it.
  auto write = [](ON_BinaryArchive& a) {
    ON_3dmObjectAttributes attr;
    attr.m_name = L"same";
    attr.AddToGroup(3);
    attr.SetUserString(L"b", L"2");
    attr.SetUserString(L"a", L"1");
    return a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0) && a.WriteObject(attr) && a.WriteDouble(0.1) &&
           a.EndWrite3dmChunk();
  };
  auto writeOtherOrder = [](ON_BinaryArchive& a) {
    ON_3dmObjectAttributes attr;
    attr.SetUserString(L"a", L"1");
    attr.SetUserString(L"b", L"2");
    attr.AddToGroup(3);
    attr.m_name = L"same";
    return a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0) && a.WriteObject(attr) && a.WriteDouble(0.1) &&
           a.EndWrite3dmChunk();
  };
  const Bytes first = WriteWith(write);
  // The first comparison checks that a repeated write is reproducible, the second that insertion
  // order leaves no trace.
  EXPECT_EQ(first, WriteWith(write));
  EXPECT_EQ(first, WriteWith(writeOtherOrder));
}

// ---- chunks ----

TEST(ArchiveChunks, UnreadInnerChunkIsSkippedAndReadingContinuesAfterIt) {
  // One outer chunk holds two inner chunks and the integer 12; the integer 13 follows outside. The
  // first inner chunk is never read, so ending it has to move the reader to the header of the
  // second.
  const Bytes b = WriteWith([](ON_BinaryArchive& a) {
    return a.BeginWrite3dmChunk(kPlainChunk, 1, 0) && a.BeginWrite3dmChunk(kOtherChunk, 4, 5) &&
           a.WriteString(ON_wString(L"never read")) && a.WriteDouble(9.0) && a.EndWrite3dmChunk() &&
           a.BeginWrite3dmChunk(kOtherChunk, 6, 7) && a.WriteInt((ON__INT32)11) && a.EndWrite3dmChunk() &&
           a.WriteInt((ON__INT32)12) && a.EndWrite3dmChunk() && a.WriteInt((ON__INT32)13);
  });
  ON_Read3dmBufferArchive r(b.size(), b.data(), false, 0, 0);
  int major = 0, minor = 0;
  ASSERT_TRUE(r.BeginRead3dmChunk(kPlainChunk, &major, &minor));
  EXPECT_EQ(r.ChunkDepth(), 1);
  ASSERT_TRUE(r.BeginRead3dmChunk(kOtherChunk, &major, &minor));
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 5);
  ASSERT_TRUE(r.EndRead3dmChunk());
  ASSERT_TRUE(r.BeginRead3dmChunk(kOtherChunk, &major, &minor));
  EXPECT_EQ(major, 6);
  ON__INT32 v = 0;
  ASSERT_TRUE(r.ReadInt(&v));
  EXPECT_EQ(v, 11);
  EXPECT_EQ(r.BytesLeftInChunk(), 0u);
  // The next four bytes exist and hold 12, but they belong to the outer chunk. Reads are limited
  // by the innermost open chunk, and crossing that limit fails the whole archive.
  EXPECT_FALSE(r.ReadInt(&v)) << "the inner chunk ends here even though the outer goes on";
  EXPECT_FALSE(r.IsOk());
  // Closing the chunk does not recover from the failed read; the archive refuses this call as
  // well.
  EXPECT_FALSE(r.EndRead3dmChunk());
}

TEST(ArchiveChunks, SkippingWholeChunksKeepsPositionsExact) {
  const Bytes b = WriteWith([](ON_BinaryArchive& a) {
    return a.BeginWrite3dmChunk(kPlainChunk, 1, 0) && a.BeginWrite3dmChunk(kOtherChunk, 4, 5) &&
           a.WriteString(ON_wString(L"never read")) && a.EndWrite3dmChunk() && a.WriteInt((ON__INT32)12) &&
           a.EndWrite3dmChunk() && a.WriteInt((ON__INT32)13);
  });
  ON_Read3dmBufferArchive r(b.size(), b.data(), false, 0, 0);
  int major = 0, minor = 0;
  ON__INT32 v = 0;
  ASSERT_TRUE(r.BeginRead3dmChunk(kPlainChunk, &major, &minor));
  ASSERT_TRUE(r.BeginRead3dmChunk(kOtherChunk, &major, &minor));
  // Nothing of the inner chunk has been read beyond its versions, so this call must skip its 26
  // bytes of string to reach the integer 12.
  ASSERT_TRUE(r.EndRead3dmChunk());
  ASSERT_TRUE(r.ReadInt(&v));
  EXPECT_EQ(v, 12);
  ASSERT_TRUE(r.EndRead3dmChunk());
  ASSERT_TRUE(r.ReadInt(&v));
  EXPECT_EQ(v, 13);
  // The sizes add up to 74 bytes: outer header 12, versions 8, inner chunk 12 + 8 + 26, then two
  // integers of 4 each. A skip that was off by one would end elsewhere.
  EXPECT_EQ(r.CurrentPosition(), b.size());
  EXPECT_TRUE(r.IsOk());
}

TEST(ArchiveChunks, MissingOrDifferentChunkIsReportedWithoutConsuming) {
  const Bytes b = WriteWith([](ON_BinaryArchive& a) {
    return a.BeginWrite3dmChunk(kPlainChunk, 1, 0) && a.WriteInt((ON__INT32)21) && a.EndWrite3dmChunk() &&
           a.WriteInt((ON__INT32)22);
  });
  ON_Read3dmBufferArchive r(b.size(), b.data(), false, 0, 0);
  int major = 0, minor = 0;
  // A different typecode is an ordinary answer, not an error: the archive stays usable and the
  // position goes back to the start of the header, so a caller can probe for optional chunks.
  EXPECT_FALSE(r.BeginRead3dmChunk(kOtherChunk, &major, &minor));
  EXPECT_TRUE(r.IsOk());
  EXPECT_EQ(r.CurrentPosition(), 0u);
  unsigned int typecode = 0;
  ON__INT64 value = 0;
  ASSERT_TRUE(r.PeekAt3dmChunkType(&typecode, &value));
  EXPECT_EQ(typecode, kPlainChunk);
  // The stored length counts the two versions and the integer, 8 + 4, but not the 12 header bytes.
  // Peeking must leave the position alone, as the next check confirms.
  EXPECT_EQ(value, 12);
  EXPECT_EQ(r.CurrentPosition(), 0u);

  ASSERT_TRUE(r.BeginRead3dmChunk(kPlainChunk, &major, &minor));
  ON__INT32 v = 0;
  ASSERT_TRUE(r.ReadInt(&v));
  EXPECT_EQ(v, 21);
  // Nothing left in the chunk for a header: not there, and not a failure.
  EXPECT_FALSE(r.BeginRead3dmChunk(kPlainChunk, &major, &minor));
  EXPECT_TRUE(r.IsOk());
  ASSERT_TRUE(r.EndRead3dmChunk());
  // Four bytes left in the archive: too few for a header.
  EXPECT_FALSE(r.BeginRead3dmChunk(&typecode, &value));
  EXPECT_TRUE(r.IsOk());
  // These are the four bytes that the failed header attempt looked at. Reading them now shows that
  // the attempt consumed nothing.
  ASSERT_TRUE(r.ReadInt(&v));
  EXPECT_EQ(v, 22);
}

TEST(ArchiveChunks, AnyTypecodeFormReportsTypecodeAndStoredLength) {
  const Bytes b = WriteWith([](ON_BinaryArchive& a) {
    return a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0) && a.WriteDouble(1.0) && a.EndWrite3dmChunk();
  });
  ON_Read3dmBufferArchive r(b.size(), b.data(), false, 0, 0);
  unsigned int typecode = 0;
  ON__INT64 value = 0;
  ASSERT_TRUE(r.BeginRead3dmChunk(&typecode, &value));
  EXPECT_EQ(typecode, TCODE_ANONYMOUS_CHUNK);
  EXPECT_EQ(value, 12);  // 8 bytes of content and the CRC
  // The stored length is 12, but the 4 CRC bytes are kept out of what a reader may consume, so
  // content reads cannot run into the checksum.
  EXPECT_EQ(r.BytesLeftInChunk(), 8u);
  EXPECT_TRUE(r.EndRead3dmChunk());
  EXPECT_EQ(r.CurrentPosition(), b.size());
}

TEST(ArchiveChunks, LengthBeyondTheEnclosingChunkFailsTheArchive) {
  struct Row {
    const char* name;
    Bytes bytes;
  };
  // In each row the header claims more than its surroundings hold, or less than its own CRC needs.
  // The last length has all bits set, which is -1 as a signed 64-bit value and must not pass as a
  // small number.
  const std::vector<Row> rows = {
      // typecode 0x10, length 100, four bytes of content
      {"past the end of the archive", {0x10, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
      // outer length 14 holds an inner header claiming 5 bytes with 2 left
      {"past the end of the outer chunk", {0x10, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0,  0x11, 0, 0, 0,
                                           5,    0, 0, 0, 0,  0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}},
      // CRC chunk too short to hold its CRC
      {"CRC chunk shorter than its CRC", {0x00, 0x80, 0x00, 0x40, 3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
      {"huge length", {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
  };
  for (const Row& row : rows) {
    ON_Read3dmBufferArchive r(row.bytes.size(), row.bytes.data(), false, 0, 0);
    unsigned int typecode = 0;
    ON__INT64 value = 0;
    bool opened = r.BeginRead3dmChunk(&typecode, &value);
    // The nested row opens its outer chunk correctly and fails only at the inner header, so a
    // second attempt is made whenever the first succeeded.
    if (opened) opened = r.BeginRead3dmChunk(&typecode, &value);  // the nested row
    EXPECT_FALSE(opened) << row.name;
    // Unlike a missing chunk, which leaves the archive usable, a header with an impossible length
    // fails it for good.
    EXPECT_FALSE(r.IsOk()) << row.name;
  }
}

TEST(ArchiveChunks, VersionedChunkTooShortForItsVersionsFails) {
  const Bytes b = WriteWith([](ON_BinaryArchive& a) {
    // The chunk holds only 4 bytes where two versions need 8. The integers 2 and 3 are placed
    // after it on purpose: a reader that ignored the chunk's end would take 1 and 2 as the
    // versions and succeed.
    return a.BeginWrite3dmChunk(kPlainChunk, 0) && a.WriteInt((ON__INT32)1) && a.EndWrite3dmChunk() &&
           a.WriteInt((ON__INT32)2) && a.WriteInt((ON__INT32)3);
  });
  ON_Read3dmBufferArchive r(b.size(), b.data(), false, 0, 0);
  int major = 0, minor = 0;
  EXPECT_FALSE(r.BeginRead3dmChunk(kPlainChunk, &major, &minor));
  EXPECT_FALSE(r.IsOk());
}

TEST(ArchiveChunks, EndWithoutBeginFailsInBothModes) {
  // No chunk is open in either archive, so ending one is a usage error, and both the writer and
  // the reader must enter the failed state.
  ON_Write3dmBufferArchive w(0, 0, 0, 0);
  EXPECT_FALSE(w.EndWrite3dmChunk());
  EXPECT_FALSE(w.IsOk());
  const unsigned char byte = 0;
  ON_Read3dmBufferArchive r(1, &byte, false, 0, 0);
  EXPECT_FALSE(r.EndRead3dmChunk());
  EXPECT_FALSE(r.IsOk());
}

// ---- CRC ----

TEST(ArchiveCrc, Crc32MatchesTheStandardCheckValueAndContinues) {
  const char* check = "123456789";
  EXPECT_EQ(ON_CRC32(0, 9, check), 0xCBF43926u);
  // A finished CRC serves as the seed for the next piece, so 4 bytes followed by 5 give the same
  // value as all 9 at once. A seed of 0 starts a new checksum, and an empty range returns it
  // unchanged.
  EXPECT_EQ(ON_CRC32(ON_CRC32(0, 4, check), 5, check + 4), 0xCBF43926u);
  EXPECT_EQ(ON_CRC32(0, 0, check), 0u);
  // 1031 is 128 * 8 + 7, so an implementation that works in blocks of 8 bytes also has to handle a
  // remainder. The i >> 3 term keeps the pattern from simply repeating every 256 bytes.
  std::vector<unsigned char> data(1031);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (unsigned char)(i * 37 + (i >> 3));
  // Splits at 0 and at the full size make one part empty. Splits at 1 and 7 start the second part
  // at an odd offset.
  for (size_t split : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(500), data.size()}) {
    const ON__UINT32 whole = ReferenceCrc32(data.data(), data.size());
    EXPECT_EQ(ON_CRC32(ON_CRC32(0, split, data.data()), data.size() - split, data.data() + split), whole) << split;
  }
}

TEST(ArchiveCrc, NestedChunksInsideCrcChunksCarryTheCrcOfTheirFinalBytes) {
  // Inner lengths are patched after the outer CRC has run past them, so the
  // stored CRCs are checked against the final bytes, computed independently.
  for (size_t doubleCount : {size_t(0), size_t(3), size_t(5000)}) {
    // The counts cover an empty array, a small one, and one of 40000 bytes of doubles, which makes
    // the content long enough to exceed small internal buffers.
    std::vector<double> values(doubleCount);
    for (size_t i = 0; i < doubleCount; ++i) values[i] = 0.5 * (double)i;
    const Bytes b = WriteWith([&](ON_BinaryArchive& a) {
      return a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0) && a.WriteInt((ON__INT32)7) &&
             a.BeginWrite3dmChunk(kPlainChunk, 2, 0) && a.WriteArray(values) && a.EndWrite3dmChunk() &&
             a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 3, 0) && a.BeginWrite3dmChunk(kOtherChunk, 0) &&
             a.WriteString(ON_wString(L"deep")) && a.EndWrite3dmChunk() && a.EndWrite3dmChunk() &&
             a.WriteString(ON_wString(L"tail")) && a.EndWrite3dmChunk();
    });
    // Removes the 12 header bytes and the 4 CRC bytes. What remains, including the versions and
    // everything nested, is the range that the outer CRC covers.
    const size_t outerContent = b.size() - 12 - 4;
    EXPECT_EQ(Load32(b, b.size() - 4), ReferenceCrc32(b.data() + 12, outerContent)) << doubleCount;
    // The nested CRC chunk ends before "tail" (14 bytes) and the outer CRC.
    const size_t innerEnd = b.size() - 4 - 14;
    // Works backwards from the end of the chunk: 4 bytes of CRC, then 34 of content, made up of
    // two versions (8), the inner header (12) and "deep" (a count of 4 bytes and five units of 2).
    const size_t innerStart = innerEnd - 4 - (4 + 4 + 12 + 14);  // versions, header and "deep"
    EXPECT_EQ(Load32(b, innerEnd - 4), ReferenceCrc32(b.data() + innerStart, innerEnd - 4 - innerStart)) << doubleCount;

    ON_Read3dmBufferArchive r(b.size(), b.data(), false, 0, 0);
    int major = 0, minor = 0;
    ASSERT_TRUE(r.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor));
    ON__INT32 v = 0;
    ASSERT_TRUE(r.ReadInt(&v));
    ASSERT_TRUE(r.BeginRead3dmChunk(kPlainChunk, &major, &minor));
    std::vector<double> back;
    ASSERT_TRUE(r.ReadArray(back));
    EXPECT_EQ(back, values);
    ASSERT_TRUE(r.EndRead3dmChunk());
    ASSERT_TRUE(r.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor));
    EXPECT_EQ(major, 3);
    // The chunk containing "deep" was never opened. Ending its parent must still run the CRC over
    // those skipped bytes and find them correct.
    EXPECT_TRUE(r.EndRead3dmChunk());
    ON_wString tail;
    ASSERT_TRUE(r.ReadString(tail));
    EXPECT_EQ(tail, L"tail");
    EXPECT_TRUE(r.EndRead3dmChunk()) << doubleCount;
  }
}

TEST(ArchiveCrc, AnyFlippedByteAfterTheHeaderFailsEndRead) {
  const Bytes good = WriteWith([](ON_BinaryArchive& a) {
    return a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0) && a.WriteString(ON_wString(L"abc")) &&
           a.WriteDouble(2.5) && a.EndWrite3dmChunk();
  });
  {
    // The unchanged bytes must pass first; otherwise the failures expected in the loop would prove
    // nothing about the CRC.
    ON_Read3dmBufferArchive r(good.size(), good.data(), false, 0, 0);
    int major = 0, minor = 0;
    ASSERT_TRUE(r.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor));
    EXPECT_TRUE(r.EndRead3dmChunk());
  }
  // Starts after the 12-byte header, because a changed typecode or length would fail in a
  // different way. The range includes the versions and the four stored CRC bytes themselves.
  for (size_t at = 12; at < good.size(); ++at) {
    Bytes bad = good;
    bad[at] ^= 0x10;
    ON_Read3dmBufferArchive r(bad.size(), bad.data(), false, 0, 0);
    int major = 0, minor = 0;
    // Opening still succeeds when a version byte is damaged, since the checksum is compared only
    // when the chunk ends. Readers therefore see unverified values until EndRead3dmChunk returns
    // true.
    ASSERT_TRUE(r.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) << at;
    EXPECT_FALSE(r.EndRead3dmChunk()) << "flipped byte " << at;
    EXPECT_FALSE(r.IsOk()) << at;
  }
}

// ---- hostile input ----

TEST(ArchiveHostile, HugeCountsInASmallBufferFailWithoutABigAllocation) {
  // Here the case is a read call and not a write; the same two inputs are fed to every row.
  struct Row {
    const char* name;
    std::function<bool(ON_BinaryArchive&)> read;
  };
  const std::vector<Row> rows = {
      {"wide string", [](ON_BinaryArchive& a) { ON_wString s; return a.ReadString(s); }},
      {"narrow string", [](ON_BinaryArchive& a) { ON_String s; return a.ReadString(s); }},
      {"int array", [](ON_BinaryArchive& a) { std::vector<int> v; return a.ReadArray(v); }},
      {"double array", [](ON_BinaryArchive& a) { std::vector<double> v; return a.ReadArray(v); }},
      {"uuid array", [](ON_BinaryArchive& a) { std::vector<ON_UUID> v; return a.ReadArray(v); }},
      {"point array", [](ON_BinaryArchive& a) { std::vector<ON_3dPoint> v; return a.ReadArray(v); }},
  };
  // The first four bytes are the count: 2147483647 in this input and -2 in the next. Only a few
  // bytes follow, so the count has to be checked against what is left before any memory is
  // reserved.
  const Bytes huge = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes negative = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  for (const Row& row : rows) {
    for (const Bytes* input : {&huge, &negative}) {
      ON_Read3dmBufferArchive r(input->size(), input->data(), false, 0, 0);
      g_largestAllocation = 0;
      g_watchAllocations = true;
      // The result is kept in a variable so that the watch can be switched off before EXPECT runs,
      // as a failing EXPECT allocates memory for its message.
      const bool ok = row.read(r);
      g_watchAllocations = false;
      EXPECT_FALSE(ok) << row.name;
      EXPECT_FALSE(r.IsOk()) << row.name;
      // Reserving room for the claimed number of ints would ask for about 8 GB in one request, so
      // this generous limit still separates the two behaviours clearly.
      EXPECT_LT(g_largestAllocation.load(), 4096u) << row.name;
    }
  }
}

TEST(ArchiveHostile, MalformedValuesFail) {
  struct Row {
    const char* name;
    Bytes bytes;
    std::function<bool(ON_BinaryArchive&)> read;
  };
  // A stored bool must be 0 or 1, and a string's last counted unit must be zero. The two count
  // rows claim slightly too much: 3 wide units need 6 bytes where 4 remain, and 3 ints need 12
  // where 8 remain.
  const std::vector<Row> rows = {
      {"bool of 2", {0x02}, [](ON_BinaryArchive& a) { bool b; return a.ReadBool(&b); }},
      {"wide string without its zero", {0x02, 0, 0, 0, 0x41, 0, 0x42, 0},
       [](ON_BinaryArchive& a) { ON_wString s; return a.ReadString(s); }},
      {"narrow string without its zero", {0x02, 0, 0, 0, 0x41, 0x42},
       [](ON_BinaryArchive& a) { ON_String s; return a.ReadString(s); }},
      {"wide string count past the end", {0x03, 0, 0, 0, 0x41, 0, 0, 0},
       [](ON_BinaryArchive& a) { ON_wString s; return a.ReadString(s); }},
      {"array count past the end", {0x03, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
       [](ON_BinaryArchive& a) { std::vector<int> v; return a.ReadArray(v); }},
  };
  for (const Row& row : rows) {
    ON_Read3dmBufferArchive r(row.bytes.size(), row.bytes.data(), false, 0, 0);
    EXPECT_FALSE(row.read(r)) << row.name;
    EXPECT_FALSE(r.IsOk()) << row.name;
  }
}

namespace {

// A small archive using every feature; the reader checks each value.
bool WriteSample(ON_BinaryArchive& a) {
  ON_3dmObjectAttributes attr;
  attr.m_name = L"sample";
  attr.m_layer_index = 2;
  attr.AddToGroup(1);
  attr.SetUserString(L"k", L"v");
  // ReadSample repeats this sequence with the same values, so the two functions must be changed
  // together. The last integer lies outside any chunk, which means that losing the final bytes can
  // be noticed only by the read of that integer.
  return a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 2) && a.WriteInt((ON__INT32)42) &&
         a.WriteString(ON_wString(L"key")) && a.BeginWrite3dmChunk(kPlainChunk, 1, 0) && a.WriteDouble(3.5) &&
         a.EndWrite3dmChunk() && a.WriteArray(std::vector<double>{1, 2, 3}) && a.EndWrite3dmChunk() &&
         a.WriteObject(attr) && a.WriteInt((ON__INT32)7);
}

// Returns false at the first failed call or unexpected value and uses no gtest checks, because the
// truncation test needs failure to be an ordinary result. A false return can leave chunks open, so
// the archive should be discarded afterwards.
bool ReadSample(ON_BinaryArchive& a) {
  int major = 0, minor = 0;
  ON__INT32 i = 0;
  ON_wString s;
  double d = 0;
  std::vector<double> v;
  if (!a.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor) || major != 1 || minor != 2) return false;
  if (!a.ReadInt(&i) || i != 42 || !a.ReadString(s) || s != L"key") return false;
  if (!a.BeginRead3dmChunk(kPlainChunk, &major, &minor) || !a.ReadDouble(&d) || d != 3.5 || !a.EndRead3dmChunk())
    return false;
  if (!a.ReadArray(v) || v != std::vector<double>{1, 2, 3} || !a.EndRead3dmChunk()) return false;
  ON_3dmObjectAttributes attr;
  ON_wString value;
  // ReadObject reports success as 1, so the result is compared with 1 and not used as a bool.
  if (a.ReadObject(attr) != 1 || attr.m_name != L"sample" || !attr.GetUserString(L"k", value) || value != L"v")
    return false;
  // The final condition also rejects an archive that has extra bytes after the sample.
  return a.ReadInt(&i) && i == 7 && a.BytesLeftInChunk() == 0;
}

}  // namespace

TEST(ArchiveHostile, EveryTruncationOfASmallArchiveFailsCleanly) {
  const Bytes full = WriteWith(WriteSample);
  {
    // The complete archive has to be readable, or the failures of the shortened ones below would
    // say nothing.
    ON_Read3dmBufferArchive r(full.size(), full.data(), false, 0, 0);
    ASSERT_TRUE(ReadSample(r));
    EXPECT_TRUE(r.IsOk());
  }
  // Covers every length from an empty archive up to one missing only its last byte, so the cut
  // falls inside each header, count, value and CRC in turn.
  for (size_t n = 0; n < full.size(); ++n) {
    // An exact-size copy, so an over-read would leave the allocation.
    const Bytes prefix(full.begin(), full.begin() + (std::ptrdiff_t)n);
    ON_Read3dmBufferArchive r(prefix.size(), prefix.data(), false, 0, 0);
    EXPECT_FALSE(ReadSample(r)) << "prefix of " << n << " bytes";
  }
}

// ---- writers ----

TEST(ArchiveWriters, BufferWriterStopsAtItsCapacity) {
  // The limit here is 6 bytes. The first integer takes 4, the second would need 8 in total and is
  // refused. WriteWith passes 0 and gets no such limit, as the tests with 40000 bytes of doubles
  // show.
  ON_Write3dmBufferArchive w(4, 6, 0, 0);
  EXPECT_TRUE(w.WriteInt((ON__INT32)1));
  EXPECT_FALSE(w.WriteInt((ON__INT32)2));
  EXPECT_FALSE(w.IsOk());
  EXPECT_FALSE(w.WriteShort(3)) << "fits, but the archive has failed";
  // The refused integer left no partial bytes behind, although two of its four would have fitted.
  EXPECT_EQ(w.SizeOfArchive(), 4u);
}

TEST(ArchiveWriters, VersionsAreStampedAndDefaulted) {
  // A version of 0 asks for the default, reported as 70; values other than zero are reported as
  // given.
  ON_Write3dmBufferArchive w(0, 0, 0, 0);
  EXPECT_EQ(w.Archive3dmVersion(), 70);
  ON_Write3dmBufferArchive w8(0, 0, 8, 123);
  EXPECT_EQ(w8.Archive3dmVersion(), 8);
  EXPECT_EQ(w8.ArchiveOpenNURBSVersion(), 123u);
  EXPECT_TRUE(w8.WriteMode());
  EXPECT_FALSE(w8.ReadMode());
}

TEST(ArchiveWriters, ReadCallsOnAWriterAndWriteCallsOnAReaderFail) {
  ON_Write3dmBufferArchive w(0, 0, 0, 0);
  ON__INT32 i = 0;
  // Using the wrong direction does more than return false: it puts the archive into the failed
  // state, as a bad read would.
  EXPECT_FALSE(w.ReadInt(&i));
  EXPECT_FALSE(w.IsOk());
  const unsigned char bytes[4] = {1, 0, 0, 0};
  ON_Read3dmBufferArchive r(sizeof(bytes), bytes, false, 0, 0);
  EXPECT_FALSE(r.WriteInt(i));
  EXPECT_FALSE(r.IsOk());
}

TEST(ArchiveFile, FileRoundTripMatchesTheBufferBytes) {
  // The process id keeps runs that happen at the same time from sharing a folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vorlane_archive_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A non-ASCII name: the wide path must reach the file system as UTF-8.
  const std::string path = dir.string() + "/\xC3\xA9t\xC3\xA9.bin";
  const std::wstring widePath = ON_Utf8ToWide(path);
  {
    // The inner scope ends the writer before the file is opened again, and Close is called
    // explicitly so that its result can be checked.
    ON_BinaryFile f(ON::archive_mode::write3dm, widePath.c_str());
    ASSERT_TRUE(f.IsOpen());
    ASSERT_TRUE(WriteSample(f));
    EXPECT_TRUE(f.Close());
  }
  {
    // Reads the file with plain stdio through the UTF-8 path, independently of ON_BinaryFile. It
    // opens only if the writer created exactly that name.
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    Bytes onDisk;
    // Has to be an int: EOF is negative, and with a char a data byte of 0xFF could be taken for
    // the end of the file.
    int c;
    while ((c = std::fgetc(fp)) != EOF) onDisk.push_back((unsigned char)c);
    std::fclose(fp);
    EXPECT_EQ(onDisk, WriteWith(WriteSample));
  }
  {
    ON_BinaryFile f(ON::archive_mode::read3dm, widePath.c_str());
    ASSERT_TRUE(f.IsOpen());
    EXPECT_TRUE(ReadSample(f));
    EXPECT_TRUE(f.IsOk());
  }
  std::filesystem::remove_all(dir);
}

TEST(ArchiveFile, AFifoOrAFolderDoesNotOpenForReading) {
  vorlane::win::test::ScratchFolder folder;
  // Starts as true, so the check below fails if the callback never gets as far as storing a
  // result.
  bool fifoOpen = true;
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so the
  // open must return without waiting.
  EXPECT_TRUE(vorlane::win::test::ReturnsWithoutWaitingOnFifo(folder.Path() / "pipe", [&] {
    ON_BinaryFile f(ON::archive_mode::read3dm, folder.Wide("pipe").c_str());
    fifoOpen = f.IsOpen();
  }));
  EXPECT_FALSE(fifoOpen);
  // On Linux a plain read-only open of a directory succeeds, so refusing it takes a check of the
  // file type.
  ON_BinaryFile f(ON::archive_mode::read3dm, folder.Wide().c_str());
  EXPECT_FALSE(f.IsOpen());
}

TEST(ArchiveFile, BorrowedStreamIsPatchedInPlaceAndLeftOpen) {
  std::FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  {
    // Chunk lengths are known only when a chunk ends, so the writer has to seek back within the
    // stream to fill them in. tmpfile gives a stream that can be both written and read again.
    ON_BinaryFile f(ON::archive_mode::write3dm, fp);
    ASSERT_TRUE(WriteSample(f));
    EXPECT_TRUE(f.Close());
  }
  // Writing left the position at the end, so the stream goes back to the first byte before it is
  // read.
  std::rewind(fp);
  {
    ON_BinaryFile f(ON::archive_mode::read3dm, fp);
    EXPECT_TRUE(ReadSample(f));
  }
  EXPECT_EQ(std::fseek(fp, 0, SEEK_END), 0) << "still open";
  // Equal sizes show that filling in the lengths overwrote existing bytes and added none at the
  // end.
  EXPECT_EQ((size_t)std::ftell(fp), WriteWith(WriteSample).size());
  std::fclose(fp);
}

TEST(ArchiveFile, UnopenableFileFailsEveryCall) {
  ON_BinaryFile w(ON::archive_mode::write3dm, L"/nonexistent-dir/vorlane/x.bin");
  // The archive counts as failed from construction, so callers that skip the IsOpen check still
  // get false from every write or read below.
  EXPECT_FALSE(w.IsOpen());
  EXPECT_FALSE(w.IsOk());
  EXPECT_FALSE(w.BeginWrite3dmChunk(kPlainChunk, 1, 0));
  EXPECT_FALSE(w.WriteInt((ON__INT32)1));
  ON_BinaryFile r(ON::archive_mode::read3dm, L"/nonexistent-dir/vorlane/x.bin");
  EXPECT_FALSE(r.IsOpen());
  ON__INT32 i = 0;
  EXPECT_FALSE(r.ReadInt(&i));
  int major = 0, minor = 0;
  EXPECT_FALSE(r.BeginRead3dmChunk(kPlainChunk, &major, &minor));
}
