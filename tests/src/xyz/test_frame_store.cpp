// The frame record's two stored forms: attribute strings and user data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "xyz/XYZFrameStore.h"

namespace {

// Absolute tolerance for numbers that went through normalization or a cross product. Values that
// must survive storage unchanged are compared with EXPECT_EQ or memcmp instead.
constexpr double kTol = 1e-12;

void ExpectVector(const ON_3dVector& actual, const ON_3dVector& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, kTol) << what;
  EXPECT_NEAR(actual.y, expected.y, kTol) << what;
  EXPECT_NEAR(actual.z, expected.z, kTol) << what;
}

// z's length and its angle to x and y need no check of their own: the cross product of two
// perpendicular unit vectors is a unit vector perpendicular to both, so comparing z with it
// settles these and the handedness.
void ExpectRightHandedOrthonormal(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  EXPECT_NEAR(x.Length(), 1, kTol);
  EXPECT_NEAR(y.Length(), 1, kTol);
  EXPECT_NEAR(x * y, 0, kTol);
  ExpectVector(ON_CrossProduct(x, y), z, "z = x cross y");
}

// ON_Plane's constructor unitizes x and squares y against it, so the stored axes can differ from
// the arguments. Extents stay at the record's defaults; a caller that wants them must set both
// hasExtents and extents.
XYZFrame FrameOf(const ON_3dPoint& p, const ON_3dVector& x, const ON_3dVector& y) {
  XYZFrame f;
  f.hasPoint = true;
  f.point = p;
  f.hasFrame = true;
  f.frame = ON_Plane(p, x, y);
  return f;
}

// A user-data chunk as an older or newer writer would leave it.
std::vector<unsigned char> Chunk(int major, int itemCount, double fill = 0.0) {
  ON_Write3dmBufferArchive w(0, 0, 70, 0);
  w.BeginWrite3dmChunk(kXYZUserDataChunk, major, 0);
  // Each item is three doubles, (fill + i, 2, 3): Chunk(1, 1, 4) holds the one point (4, 2, 3),
  // and a NaN or infinite fill spoils the first number of every item. The count is not tied to the
  // major version, so a chunk can be too short for the version it claims.
  for (int i = 0; i < itemCount; ++i) w.WritePoint(ON_3dPoint(fill + i, 2, 3));
  w.EndWrite3dmChunk();
  return w.ReleaseBuffer();
}

bool ReadChunk(CXYZBasePointUserData& data, const std::vector<unsigned char>& bytes) {
  // The false argument makes the archive read straight from the caller's bytes without a copy, so
  // they must outlive r. A temporary passed as the argument lives long enough.
  ON_Read3dmBufferArchive r(bytes.size(), bytes.data(), false, 70, 0);
  return data.Read(r);
}

}  // namespace

// The incoming z has no say: it is rebuilt as x cross y. A zero x becomes world X, and a y
// parallel to x becomes world Y: x = (0, 0, 1) with y = (0, 1, 0) gives z = (-1, 0, 0). When x
// itself lies along world Y that fallback is parallel too, and the expected y is (-1, 0, 0).
TEST(OrthonormalizeAxes, FallsBackToWorldAxesAndStaysRightHanded) {
  struct Row {
    const char* name;
    ON_3dVector x, y, z, ex, ey, ez;
  } rows[] = {
      {"already world", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"incoming z discarded", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"zero x", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"parallel x and y", {0, 0, 2}, {0, 0, 5}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {"y parallel to x and world Y", {0, 3, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {"skewed y", {2, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Row& r : rows) {
    // The function rewrites its arguments in place, so it gets copies and the row stays intact.
    ON_3dVector x = r.x, y = r.y, z = r.z;
    OrthonormalizeAxes(x, y, z);
    SCOPED_TRACE(r.name);
    ExpectVector(x, r.ex, "x");
    ExpectVector(y, r.ey, "y");
    ExpectVector(z, r.ez, "z");
  }
}

// Blanks and tabs separate, commas do not, and nothing may follow the third number. 1e999 is
// refused because it overflows a double. Hex and full-width digits are refused too, although the
// standard wcstod accepts hex, so a parser built on it alone would let 0x10 through.
TEST(ParseTriple, AcceptsThreeBlankSeparatedNumbersOnly) {
  struct Row {
    const wchar_t* text;
    bool ok;
  } rows[] = {
      {L"1 2 3", true},       {L"  -1.5\t+2e3 3  ", true}, {L"1,2,3", false},   {L"", false},
      {L"1 2", false},        {L"1 2 3 4", false},         {L"1 2 3x", false},  {L"1e999 0 0", false},
      {L"0x10 0 0", false},   {L"１ 2 3", false},
  };
  for (const Row& r : rows) {
    double a = 7, b = 7, c = 7;
    EXPECT_EQ(ParseTriple(r.text, a, b, c), r.ok) << ON_wString(r.text).Array();
  }
  double a = 0, b = 0, c = 0;
  // The results must equal the compiler's own literals exactly, so parsing has to round correctly.
  // 12345678901234567 lies above 2^53, where doubles are 2 apart, and rounds to 12345678901234568.
  ASSERT_TRUE(ParseTriple(L"0.1 -2.5e-300 12345678901234567", a, b, c));
  EXPECT_EQ(a, 0.1);
  EXPECT_EQ(b, -2.5e-300);
  EXPECT_EQ(c, 12345678901234567.0);
}

TEST(FrameUserStrings, WriteThenReadGivesTheSameFrameBitForBit) {
  XYZFrame frame = FrameOf({0.1, 1.0 / 3.0, -7e-17}, {1, 1, 0}, {-1, 1, 0.5});
  frame.hasExtents = true;
  frame.extents = ON_3dVector(1.0 / 7.0, 2, 0);
  ON_3dmObjectAttributes a;
  EXPECT_TRUE(UpdateFrameUserStrings(a, frame));
  XYZFrame read;
  ASSERT_TRUE(ReadFrameUserStrings(a, read));
  EXPECT_TRUE(read.hasPoint && read.hasFrame && read.hasExtents);
  // Exact equality is possible because 17 significant digits are enough to restore any finite
  // double.
  EXPECT_EQ(read.point, frame.point);
  EXPECT_EQ(read.extents, frame.extents);
  ExpectVector(read.frame.xaxis, frame.frame.xaxis, "x");
  ExpectVector(read.frame.zaxis, frame.frame.zaxis, "z");
  // The plane's origin comes back from the base point.
  EXPECT_EQ(read.frame.origin, frame.point);
  // An unchanged frame changes no key.
  EXPECT_FALSE(UpdateFrameUserStrings(a, frame));
}

// The read cache stores what a write's strings will read back as without
// parsing them: it must be what the parse gives, to the bit.
TEST(FrameUserStrings, ReadBackFromWriteIsWhatTheWrittenStringsRead) {
  // Unlike FrameOf, this sets the axis fields directly instead of going through ON_Plane's
  // constructor. Skewed, non-unit and NaN axes therefore reach the code under test as given, and
  // the plane equation is left as the default plane has it.
  const auto frameOf = [](const ON_3dPoint& p, bool hasFrame, const ON_3dVector& x, const ON_3dVector& y,
                          const ON_3dVector& z, bool hasExtents, const ON_3dVector& e) {
    XYZFrame f;
    f.hasPoint = true;
    f.point = p;
    f.hasFrame = hasFrame;
    f.frame.origin = p;
    f.frame.xaxis = x, f.frame.yaxis = y, f.frame.zaxis = z;
    f.hasExtents = hasExtents;
    f.extents = e;
    return f;
  };
  const double nan = std::nan("");
  struct Row {
    const char* name;
    XYZFrame frame;
    bool readsBack;
  } rows[] = {
      {"orthonormal axes and extents", FrameOf({0.1, 1.0 / 3.0, -7e-17}, {1, 1, 0}, {-1, 1, 0.5}), true},
      {"skewed axes are squared up as a read does",
       frameOf({1, 2, 3}, true, {1, 0.1, 0}, {0.2, 1, 0}, {0, 0, 2}, true, {-1, 2, -3}), true},
      {"negative zeros", frameOf({-0.0, 2, -0.0}, true, {1, -0.0, 0}, {-0.0, 1, 0}, {0, -0.0, 1}, false, {}), true},
      {"point only", frameOf({4, 5, 6}, false, {}, {}, {}, false, {}), true},
      {"point not finite", frameOf({nan, 0, 0}, false, {}, {}, {}, false, {}), false},
      {"axis not finite", frameOf({0, 0, 0}, true, {nan, 0, 0}, {0, 1, 0}, {0, 0, 1}, false, {}), false},
      {"extents not finite", frameOf({0, 0, 0}, false, {}, {}, {}, true, {1, nan, 1}), false},
      {"unset point", frameOf(ON_3dPoint::UnsetPoint, false, {}, {}, {}, false, {}), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    XYZFrame known;
    ASSERT_EQ(FrameReadBackFromWrite(r.frame, known), r.readsBack);
    // A frame whose strings would not read back has nothing to compare; the false return was the
    // whole check.
    if (!r.readsBack) continue;
    ON_3dmObjectAttributes a;
    UpdateFrameUserStrings(a, r.frame);
    XYZFrame parsed;
    ASSERT_TRUE(ReadFrameUserStrings(a, parsed));
    EXPECT_EQ(known.hasPoint, parsed.hasPoint);
    EXPECT_EQ(known.hasFrame, parsed.hasFrame);
    EXPECT_EQ(known.hasExtents, parsed.hasExtents);
    // memcmp tells -0.0 from 0.0, which == does not. The negative-zero row depends on this: the
    // text spells -0.0 as 0, so the predicted frame must hold positive zeros as well.
    EXPECT_EQ(std::memcmp(&known.point, &parsed.point, sizeof known.point), 0);
    // The compared bytes include the plane equation, so the prediction must rebuild it from the
    // final axes and origin just as the parse does.
    EXPECT_EQ(std::memcmp(&known.frame, &parsed.frame, sizeof known.frame), 0);
    EXPECT_EQ(std::memcmp(&known.extents, &parsed.extents, sizeof known.extents), 0);
  }
}

TEST(FrameUserStrings, BadBasePointLeavesTheRecordUntouched) {
  // The last text is a finite number, but it is openNURBS's unset value, so it must be refused as
  // a coordinate just like NaN and the overflowing 1e400.
  for (const wchar_t* text : {L"1,2,3", L"nan 0 0", L"1e400 0 0", L"garbage", L"", L"-1.23432101234321e+308 0 0"}) {
    ON_3dmObjectAttributes a;
    a.SetUserString(L"XYZ.BasePoint", text);
    // A readable axis next to the bad point shows that axes alone do not make a record.
    a.SetUserString(L"XYZ.AxisX", L"0 1 0");
    XYZFrame out;
    // A marker value: if it is still there after the failed read, the output was not partly
    // overwritten.
    out.point = ON_3dPoint(9, 9, 9);
    EXPECT_FALSE(ReadFrameUserStrings(a, out)) << ON_wString(text).Array();
    EXPECT_FALSE(out.hasPoint);
    EXPECT_EQ(out.point, ON_3dPoint(9, 9, 9));
  }
}

// Any readable Axis key marks the frame as having axes and shuts out the legacy Frame names, even
// for axes that have no Axis key: with AxisY and FrameX stored, x becomes world X, not FrameX.
// AxisZ counts as a mark only; its value is dropped because z is rebuilt from x and y.
TEST(FrameUserStrings, AxisKeysAndLegacyNames) {
  struct Row {
    const char* name;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> keys;
    bool hasFrame;
    ON_3dVector x, y;
  } rows[] = {
      {"point only", {}, false, {1, 0, 0}, {0, 1, 0}},
      {"AxisZ alone marks axes, gives world", {{L"XYZ.AxisZ", L"1 0 0"}}, true, {1, 0, 0}, {0, 1, 0}},
      {"AxisX and AxisY", {{L"XYZ.AxisX", L"0 1 0"}, {L"XYZ.AxisY", L"-1 0 0"}}, true, {0, 1, 0}, {-1, 0, 0}},
      {"legacy names", {{L"XYZ.FrameX", L"0 0 1"}, {L"XYZ.FrameY", L"1 0 0"}}, true, {0, 0, 1}, {1, 0, 0}},
      {"legacy ignored when an Axis key reads",
       {{L"XYZ.AxisY", L"0 1 0"}, {L"XYZ.FrameX", L"0 0 1"}}, true, {1, 0, 0}, {0, 1, 0}},
      {"invalid axis value falls back to world", {{L"XYZ.AxisX", L"nan 0 0"}, {L"XYZ.AxisY", L"0 0 1"}}, true,
       {1, 0, 0}, {0, 0, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ON_3dmObjectAttributes a;
    a.SetUserString(L"XYZ.BasePoint", L"1 2 3");
    for (const auto& [k, v] : r.keys) a.SetUserString(k, v);
    XYZFrame out;
    ASSERT_TRUE(ReadFrameUserStrings(a, out));
    EXPECT_EQ(out.hasFrame, r.hasFrame);
    // Without a frame the axes carry no meaning, so the x and y given in the point-only row are
    // not compared.
    if (!r.hasFrame) continue;
    ExpectVector(out.frame.xaxis, r.x, "x");
    ExpectVector(out.frame.yaxis, r.y, "y");
    ExpectRightHandedOrthonormal(out.frame.xaxis, out.frame.yaxis, out.frame.zaxis);
    EXPECT_EQ(out.frame.origin, ON_3dPoint(1, 2, 3));
    // ON_Plane keeps its equation apart from its origin and axes. If a read moved the origin to
    // (1, 2, 3) without updating the equation, the world XY plane would still evaluate to 3 here
    // instead of 0.
    EXPECT_NEAR(out.frame.plane_equation.ValueAt(out.point), 0, kTol);
  }
}

// A negative size is corrected rather than refused, so the record stays readable with all three
// extents.
TEST(FrameUserStrings, ExtentsReadAsAbsoluteValues) {
  ON_3dmObjectAttributes a;
  a.SetUserString(L"XYZ.BasePoint", L"0 0 0");
  a.SetUserString(L"XYZ.Extents", L"-1 2 -3");
  XYZFrame out;
  ASSERT_TRUE(ReadFrameUserStrings(a, out));
  EXPECT_TRUE(out.hasExtents);
  EXPECT_EQ(out.extents, ON_3dVector(1, 2, 3));
}

TEST(FrameUserStrings, WriteDeletesStaleAxesAndLegacyKeys) {
  ON_3dmObjectAttributes a;
  // Every axis, legacy and extents key is filled first. A point-only write must clear them all, or
  // the next read would join the old axes and extents to the new point.
  for (const wchar_t* k : {L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ", L"XYZ.FrameX", L"XYZ.FrameY", L"XYZ.FrameZ",
                           L"XYZ.Extents"})
    a.SetUserString(k, L"1 0 0");
  // Keys that do not belong to the frame must survive the cleanup.
  a.SetUserString(L"Other", L"kept");
  XYZFrame pointOnly;
  pointOnly.hasPoint = true;
  pointOnly.point = ON_3dPoint(4, 5, 6);
  EXPECT_TRUE(UpdateFrameUserStrings(a, pointOnly));
  ON_wString v;
  for (const wchar_t* k : {L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ", L"XYZ.FrameX", L"XYZ.FrameY", L"XYZ.FrameZ",
                           L"XYZ.Extents"})
    EXPECT_FALSE(a.GetUserString(k, v)) << ON_wString(k).Array();
  ASSERT_TRUE(a.GetUserString(L"XYZ.BasePoint", v));
  EXPECT_EQ(v, L"4 5 6");
  EXPECT_TRUE(a.GetUserString(L"Other", v));
  // A frame without a point writes nothing.
  XYZFrame none;
  EXPECT_FALSE(UpdateFrameUserStrings(a, none));
  ASSERT_TRUE(a.GetUserString(L"XYZ.BasePoint", v));
  EXPECT_EQ(v, L"4 5 6");
}

TEST(BasePointUserData, DefaultsIdsAndSetters) {
  CXYZBasePointUserData d;
  EXPECT_EQ(ON_UuidCompare(d.m_userdata_uuid, XYZBasePointUserDataId), 0);
  EXPECT_EQ(ON_UuidToString(ON_UuidFromString(kXYZBasePointUserDataUuid)), L"10805f41-4d59-4a74-946a-557a9e951f4f");
  EXPECT_EQ(ON_UuidCompare(d.m_application_uuid, XYZBasePointApplicationId), 0);
  // openNURBS copies user data along with its object only when this count is not zero, and saves
  // it only when Archive() returns true. Losing either would drop the frame without any error.
  EXPECT_EQ(d.m_userdata_copycount, 1u);
  EXPECT_TRUE(d.Archive());
  ON_wString description;
  d.GetDescription(description);
  EXPECT_EQ(description, L"XYZ base point frame");
  d.SetExtents(ON_3dVector(-1, 0, 2));
  EXPECT_EQ(d.Extents(), ON_3dVector(1, 0, 2));
  // x becomes (0, 1, 0) and y (1, 0, 0), and their cross product is (0, 0, -1). The z passed in
  // points the other way and is ignored.
  d.SetAxes(ON_3dVector(0, 2, 0), ON_3dVector(3, 0, 0), ON_3dVector(0, 0, 9));
  ExpectVector(d.AxisZ(), {0, 0, -1}, "rebuilt z");
  // openNURBS finds classes through this registry when it reads objects from an archive, so the
  // class must be registered with ON_UserData as its base.
  const ON_ClassId* id = ON_ClassId::ClassId("CXYZBasePointUserData");
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(id->BaseClassName(), "ON_UserData");
}

TEST(BasePointUserData, TravelsWithItsGeometryThroughCopyTransformAndArchive) {
  ON_Point point(ON_3dPoint(1, 2, 3));
  CXYZBasePointUserData* d = CXYZBasePointUserData::GetOrCreate(&point, true);
  ASSERT_NE(d, nullptr);
  // A second call must find the attached record, not add another or replace it.
  EXPECT_EQ(CXYZBasePointUserData::GetOrCreate(&point, true), d);
  d->SetBasePoint(ON_3dPoint(1, 2, 3));
  d->SetExtents(ON_3dVector(1, 2, 3));

  // The copy is taken before the transform, so it proves the records are separate: the original
  // moves to (11, 2, 3) while the copy stays at (1, 2, 3).
  std::unique_ptr<ON_Point> copy(static_cast<ON_Point*>(point.DuplicateObject()));
  point.Transform(ON_Xform::TranslationTransformation(10, 0, 0));
  ON_3dPoint p;
  ASSERT_TRUE(CXYZBasePointUserData::GetBasePoint(&point, p));
  EXPECT_EQ(p, ON_3dPoint(11, 2, 3));
  ASSERT_TRUE(CXYZBasePointUserData::GetBasePoint(copy.get(), p));
  EXPECT_EQ(p, ON_3dPoint(1, 2, 3));

  ON_Write3dmBufferArchive w(0, 0, 70, 0);
  ASSERT_TRUE(w.WriteObject(point));
  // The archive reads from w's buffer without copying it, so w has to outlive r.
  ON_Read3dmBufferArchive r(w.SizeOfArchive(), w.Buffer(), false, 70, 0);
  ON_Object* read = nullptr;
  ASSERT_EQ(r.ReadObject(&read), 1);
  // ReadObject allocates the object and leaves its deletion to the caller.
  std::unique_ptr<ON_Object> owned(read);
  ON_Plane plane;
  ON_3dVector extents;
  ASSERT_TRUE(CXYZBasePointUserData::GetPlaneAndExtents(read, plane, extents));
  EXPECT_EQ(plane.origin, ON_3dPoint(11, 2, 3));
  EXPECT_EQ(extents, ON_3dVector(1, 2, 3));

  EXPECT_TRUE(CXYZBasePointUserData::Remove(&point));
  EXPECT_FALSE(CXYZBasePointUserData::Remove(&point));
  EXPECT_EQ(CXYZBasePointUserData::Get(&point), nullptr);
}

// Version 1 stores only a base point. Reading it must reset the axes to world and the extents to
// zero, which is why d is first given other values: leftovers from the earlier record would show.
TEST(BasePointUserData, ReadsVersionOneRefusesOtherVersionsAndNonFiniteValues) {
  CXYZBasePointUserData d;
  d.SetExtents(ON_3dVector(5, 5, 5));
  d.SetAxes(ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0), ON_3dVector(0, 0, 1));
  ASSERT_TRUE(ReadChunk(d, Chunk(1, 1, 4)));
  EXPECT_EQ(d.BasePoint(), ON_3dPoint(4, 2, 3));
  EXPECT_EQ(d.AxisX(), ON_3dVector(1, 0, 0));
  EXPECT_EQ(d.Extents(), ON_3dVector(0, 0, 0));

  // A failed read leaves the frame the record held, never a part of the new one.
  EXPECT_FALSE(ReadChunk(d, Chunk(3, 5)));
  EXPECT_FALSE(ReadChunk(d, Chunk(2, 3)));  // short chunk
  // Five items make room for a point, three axes and extents, so here the numbers themselves must
  // cause the refusal: first NaN, then infinity, which 1e308 * 10 overflows to.
  EXPECT_FALSE(ReadChunk(d, Chunk(2, 5, std::nan(""))));
  EXPECT_FALSE(ReadChunk(d, Chunk(2, 5, 1e308 * 10)));
  EXPECT_EQ(d.BasePoint(), ON_3dPoint(4, 2, 3));
  EXPECT_EQ(d.AxisX(), ON_3dVector(1, 0, 0));
  EXPECT_EQ(d.Extents(), ON_3dVector(0, 0, 0));

  XYZFrame out;
  CXYZBasePointUserData v1;
  ASSERT_TRUE(ReadChunk(v1, Chunk(1, 1, 4)));
  ASSERT_TRUE(ReadFrameFromUserData(v1, out));
  EXPECT_TRUE(out.hasFrame);  // the writer stores the world axes
  EXPECT_FALSE(out.hasExtents);
}

// The comparison is strict: an extent equal to the limit still counts as none, while 1.5 times the
// limit counts. One component is enough, and the minus sign is gone by then because the setter
// stores absolute values.
TEST(BasePointUserData, ExtentsCountOnlyAboveTwoToMinusThirtyTwo) {
  for (double e : {0.0, kXYZZeroLength, kXYZZeroLength * 1.5}) {
    CXYZBasePointUserData d;
    d.SetExtents(ON_3dVector(0, -e, 0));
    XYZFrame out;
    ASSERT_TRUE(ReadFrameFromUserData(d, out));
    EXPECT_EQ(out.hasExtents, e > kXYZZeroLength) << e;
  }
}

// For user data, a frame without axes or extents means that they are not given, so the stored ones
// remain. The string writer treats the same frame differently and deletes those keys.
TEST(BasePointUserData, StoreWithPointOnlyKeepsStoredAxesAndExtents) {
  CXYZBasePointUserData d;
  d.SetAxes(ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 0));
  d.SetExtents(ON_3dVector(1, 2, 3));
  XYZFrame pointOnly;
  pointOnly.hasPoint = true;
  pointOnly.point = ON_3dPoint(7, 8, 9);
  ASSERT_TRUE(StoreFrameInUserData(d, pointOnly));
  EXPECT_EQ(d.BasePoint(), ON_3dPoint(7, 8, 9));
  ExpectVector(d.AxisX(), {0, 1, 0}, "x kept");
  EXPECT_EQ(d.Extents(), ON_3dVector(1, 2, 3));

  XYZFrame full = FrameOf({1, 1, 1}, {0, 0, 1}, {1, 0, 0});
  full.hasExtents = true;
  full.extents = ON_3dVector(4, 5, 6);
  ASSERT_TRUE(StoreFrameInUserData(d, full));
  ExpectVector(d.AxisX(), {0, 0, 1}, "x replaced");
  EXPECT_EQ(d.Extents(), ON_3dVector(4, 5, 6));

  XYZFrame none;
  EXPECT_FALSE(StoreFrameInUserData(d, none));
  XYZFrame badPoint = pointOnly;
  badPoint.point = ON_3dPoint(std::nan(""), 0, 0);
  EXPECT_FALSE(StoreFrameInUserData(d, badPoint));
  // Both refused stores must leave the point from the last good one.
  EXPECT_EQ(d.BasePoint(), ON_3dPoint(1, 1, 1));
}

// The record keeps a right-handed frame whatever the transform does. The mirror turns z over, but
// z is rebuilt from x and y and so points up again. Flattening onto XY takes the z extent from 3
// to 0, whereas flattening onto YZ collapses the x axis itself, which falls back to world X and
// keeps its extent of 1.
TEST(BasePointUserData, TransformKeepsAFrameAndScalesExtents) {
  ON_Xform projectXY, projectYZ, mirror;
  projectXY.PlanarProjection(ON_Plane::World_xy);
  projectYZ.PlanarProjection(ON_Plane::World_yz);
  mirror.Mirror(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
  struct Row {
    const char* name;
    ON_Xform xform;
    ON_3dPoint point;
    ON_3dVector extents;
  } rows[] = {
      {"uniform scale 2", ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 2), {2, 4, 6}, {2, 4, 6}},
      {"mirror in XY", mirror, {1, 2, -3}, {1, 2, 3}},
      {"project onto XY", projectXY, {1, 2, 0}, {1, 2, 0}},
      {"project onto YZ", projectYZ, {0, 2, 3}, {1, 2, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CXYZBasePointUserData d;
    d.SetBasePoint(ON_3dPoint(1, 2, 3));
    d.SetExtents(ON_3dVector(1, 2, 3));
    EXPECT_TRUE(d.Transform(r.xform));
    ExpectVector(ON_3dVector(d.BasePoint()), ON_3dVector(r.point), "point");
    ExpectVector(d.AxisX(), {1, 0, 0}, "x");
    ExpectVector(d.AxisY(), {0, 1, 0}, "y");
    ExpectVector(d.AxisZ(), {0, 0, 1}, "z");
    ExpectVector(d.Extents(), r.extents, "extents");
  }
}

// Whatever transforms and setters do to it, the record stays one its reader
// takes back: extents that would stop being finite become none (zero), and
// a base point a transform would carry past finite numbers stays put.
TEST(BasePointUserData, TransformsAndSettersKeepARecordTheReaderTakesBack) {
  const ON_Xform tiny = ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e-300);
  const ON_Xform huge = ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e300);
  struct Row {
    const char* name;
    std::vector<ON_Xform> xforms;
    ON_3dPoint setPoint;
    ON_3dVector setExtents;
    ON_3dPoint point;
    ON_3dVector extents;
  } rows[] = {
      // A collapsed X axis keeps its extent while Y and Z scale: each pair
      // multiplies the X extent by 1e300.
      {"scales that cancel", {tiny, huge, tiny, huge}, {0, 0, 0}, {0.25, 0.25, 0.25}, {0, 0, 0}, {0, 0, 0}},
      {"one pair of them", {tiny, huge}, {0, 0, 0}, {0.25, 0.25, 0.25}, {0, 0, 0}, {0.25e300, 0.25, 0.25}},
      {"a point carried past every number", {huge, huge}, {1, 2, 3}, {1, 1, 1}, {1e300, 2e300, 3e300}, {1e300, 1e300, 1e300}},
      {"extents set past every number", {}, {1, 2, 3}, {INFINITY, 1, 1}, {1, 2, 3}, {0, 0, 0}},
      {"a point set past every number", {}, {INFINITY, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
  };
  // In the first row, one pair leaves the x extent at 0.25e300 and the others at 0.25; the second
  // pair would overflow x, so all three extents become zero. In the row with two huge scales, the
  // second would carry the point to 1e600, so that whole step is dropped and the extents stay at
  // 1e300 as well.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CXYZBasePointUserData d;
    d.SetBasePoint(r.setPoint);
    d.SetExtents(r.setExtents);
    // Transform returns true even for a step that leaves the record as it was.
    for (const ON_Xform& xform : r.xforms) EXPECT_TRUE(d.Transform(xform));
    const auto near = [](double actual, double expected) {
      // The tolerance grows with the expected value, since near 3e300 neighbouring doubles lie far
      // more than 1e-12 apart. Below 1 it stays absolute, so an expected zero still works.
      EXPECT_NEAR(actual, expected, kTol * std::fmax(1.0, std::fabs(expected)));
    };
    near(d.BasePoint().x, r.point.x), near(d.BasePoint().y, r.point.y), near(d.BasePoint().z, r.point.z);
    near(d.Extents().x, r.extents.x), near(d.Extents().y, r.extents.y), near(d.Extents().z, r.extents.z);
    ON_Write3dmBufferArchive w(0, 0, 70, 0);
    ASSERT_TRUE(d.Write(w));
    ON_Read3dmBufferArchive in(w.SizeOfArchive(), w.Buffer(), false, 70, 0);
    CXYZBasePointUserData back;
    EXPECT_TRUE(back.Read(in));
    // The archive stores binary doubles, so the round trip has to be exact.
    EXPECT_EQ(back.BasePoint(), d.BasePoint());
    EXPECT_EQ(back.Extents(), d.Extents());
  }
}

// Strings whose point or extents the reader would refuse are not written.
TEST(FrameUserStrings, AFrameWithANumberThatIsNotFiniteWritesNothing) {
  XYZFrame good = FrameOf(ON_3dPoint(1, 2, 3), ON_3dVector::XAxis, ON_3dVector::YAxis);
  good.hasExtents = true;
  good.extents = ON_3dVector(1, 1, 1);
  XYZFrame badExtents = good, badPoint = good;
  // The point in this frame is still valid, so the test also shows that a bad extent stops the
  // whole write and not just the extents key.
  badExtents.extents.x = INFINITY;
  badPoint.point.y = std::nan("");
  for (const XYZFrame& bad : {badExtents, badPoint}) {
    ON_3dmObjectAttributes attributes;
    // A good record goes in first, so that a refused write has something it could damage.
    ASSERT_TRUE(UpdateFrameUserStrings(attributes, good));
    const ON_3dmObjectAttributes before = attributes;
    EXPECT_FALSE(UpdateFrameUserStrings(attributes, bad));
    XYZFrame read;
    ASSERT_TRUE(ReadFrameUserStrings(attributes, read));
    EXPECT_EQ(read.point, good.point);
    EXPECT_EQ(read.extents, good.extents);
  }
}

TEST(FrameUserStrings, AFrameReadBackIsWrittenWithTheSameText) {
  // The Z axis rebuilt from X = world Y comes out as (0, -0, 1): written as "0 0 1".
  EXPECT_EQ(std::wstring(FormatTriple(0.0, -0.0, 1.0).Array()), L"0 0 1");
  // An oblique legacy axis: orthonormalizing twice differs in the last bit,
  // so an orthonormal set read back is kept as stored.
  const wchar_t* const axes[][2] = {{L"XYZ.AxisX", L"0 1 0"}, {L"XYZ.FrameX", L"0.5 -2 38"}, {L"XYZ.AxisY", L"1 1e-3 7"}};
  // Each source is read, written and read again. If the second read squared up the axes once more,
  // a last-bit change would alter the text, and saving an untouched frame would count as an edit.
  for (const auto& axis : axes) {
    ON_3dmObjectAttributes source;
    source.SetUserString(L"XYZ.BasePoint", L"1 2 3");
    source.SetUserString(axis[0], axis[1]);
    XYZFrame first, second;
    ASSERT_TRUE(ReadFrameUserStrings(source, first));
    ON_3dmObjectAttributes written;
    ASSERT_TRUE(UpdateFrameUserStrings(written, first));
    ASSERT_TRUE(ReadFrameUserStrings(written, second));
    EXPECT_EQ(second.frame.xaxis, first.frame.xaxis) << ON_wString(axis[1]).Array();
    EXPECT_EQ(second.frame.yaxis, first.frame.yaxis) << ON_wString(axis[1]).Array();
    EXPECT_FALSE(UpdateFrameUserStrings(written, second)) << ON_wString(axis[1]).Array();  // no undo step
  }
}

// The stored text is printf's "%.17g" in the C locale, number for number:
// values at the edges of the fixed and exponent forms, subnormals, the
// largest finite double, and a spread of bit patterns over every exponent.
TEST(FrameUserStrings, TriplesAreSpelledAsPrintfSpellsThem) {
  std::vector<double> values = {0.1, 1.0 / 3.0, 1e-4, 9.9999999999999991e-5, 1e-5, 1e16, 1e17, 9.9999999999999995e16,
                                123456789.125, 5e-324, 2.2250738585072009e-308, 1.7976931348623157e308, -0.0, -7.5,
                                std::nan(""), INFINITY, -INFINITY};
  std::uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 3000; ++i) {
    // A xorshift generator: the same seed gives the same values on every run, so a failing row can
    // be reproduced. The state must not start at zero, because it would stay zero.
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Random NaN patterns can carry a sign or payload that printf spells differently between
    // platforms. The fixed list above already covers NaN and both infinities.
    if (std::isfinite(v)) values.push_back(v);
  }
  // The window moves by one value at a time, so apart from those at the ends each value is tried
  // in all three positions.
  for (size_t i = 0; i + 2 < values.size(); ++i) {
    const double a = values[i], b = values[i + 1], c = values[i + 2];
    char expected[128];
    // Adding 0.0 turns -0.0 into 0.0 and changes no other number, which matches FormatTriple
    // writing negative zero as 0. A number takes at most 24 characters in this format, so three
    // with their separators fit the buffer.
    std::snprintf(expected, sizeof expected, "%.17g %.17g %.17g", a + 0.0, b + 0.0, c + 0.0);
    EXPECT_EQ(std::wstring(FormatTriple(a, b, c).Array()), std::wstring(expected, expected + std::strlen(expected)))
        << "row " << i;
  }
}

TEST(BasePointUserData, WhatIsReadWritesBackTheSameBytes) {
  CXYZBasePointUserData d;
  // Oblique axes are chosen because orthonormalizing them a second time can change the last bit.
  // The reader must keep an already orthonormal set as stored, or the second write would differ.
  d.SetAxes(ON_3dVector(0.5, -2, 38), ON_3dVector(1, 1e-3, 7), ON_3dVector(0, 0, 1));
  ON_Write3dmBufferArchive w(0, 0, 70, 0);
  ASSERT_TRUE(d.Write(w));
  const std::vector<unsigned char> first = w.ReleaseBuffer();
  CXYZBasePointUserData read;
  ASSERT_TRUE(ReadChunk(read, first));
  ON_Write3dmBufferArchive w2(0, 0, 70, 0);
  ASSERT_TRUE(read.Write(w2));
  EXPECT_TRUE(w2.ReleaseBuffer() == first);
}

TEST(OrthonormalizeAxes, ParallelAxesOffTheWorldAxesStillGiveAnOrthonormalFrame) {
  // y - (y·x)x leaves only rounding noise here; it must not become the Y axis.
  const ON_3dVector inputs[][2] = {{{1, 0, 1}, {1, 0, 1}}, {{0.5, -2, 38}, {-1, 4, -76}}, {{3, 3, 3}, {1e-3, 1e-3, 1e-3}}};
  for (const auto& in : inputs) {
    ON_3dVector x = in[0], y = in[1], z(0, 0, 0);
    OrthonormalizeAxes(x, y, z);
    ExpectRightHandedOrthonormal(x, y, z);
    EXPECT_NEAR(x * z, 0, kTol);
    EXPECT_NEAR(y * z, 0, kTol);
    // Only y and z may be replaced when the inputs are parallel; x is the axis to trust.
    ExpectVector(x, in[0].UnitVector(), "x keeps its direction");
  }
}
