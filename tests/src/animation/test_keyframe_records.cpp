/*
 * Pins down the stored form of a keyframe, the tolerance and name helpers, and the checks a
 * quaternion key must pass. The record tests drive one key through its setters in sequence, so
 * later expectations depend on the state earlier calls left behind. The geometry tests look at
 * what a copy shares with its original and at what an invalid shape does to a stored snapshot. The
 * validation tests feed keys to Validate and compare both the result and the exact message, while
 * a capture of the command line shows whether a warning was printed along the way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "track_test_support.h"
#include "animation/AnimationKeyframe.h"
#include "common/TransformMath.h"
#include "on_brep.h"
#include "on_nurbscurve.h"
#include "test_values.h"

namespace {

// The type and the value passed here do not fill a payload: a Scale key built from (1, 2, 3) still
// reports unit scale and no scale flag, because the flags belong to the setters.
TEST(KeyframeRecords, ThreeArgumentConstructorHasNoPayload) {
  const AnimationKeyframe key(1.5, KeyframeType::Scale, ON_3dPoint(1, 2, 3));
  EXPECT_EQ(1.5, key.GetTime());
  EXPECT_EQ(KeyframeType::Scale, key.GetKeyType());
  EXPECT_EQ(ON_Quaternion::Identity, key.Rotation());
  EXPECT_EQ(ON_3dVector(1, 1, 1), key.Scale());
  EXPECT_FALSE(key.HasRotation());
  EXPECT_FALSE(key.HasScale());
  EXPECT_FALSE(KeyHasCustomPayload(key));
}

TEST(KeyframeRecords, SettersKeepValueAndFlags) {
  AnimationKeyframe key;
  // A zero quaternion has no direction to normalize, so the setter stores identity. The rotation
  // flag is still raised, and the value holds zero angles.
  key.SetRotation(ON_Quaternion(0, 0, 0, 0));
  EXPECT_EQ(ON_Quaternion::Identity, key.Rotation());
  EXPECT_TRUE(key.HasRotation());
  EXPECT_EQ(ON_3dPoint(0, 0, 0), key.Value());

  // The length is sqrt(8), so the stored a is 2 / sqrt(8) = sqrt(0.5). The value carries the same
  // rotation as degrees, here 90 in z.
  key.SetRotation(ON_Quaternion(2, 0, 0, 2));  // 90 degrees about Z, not unit
  EXPECT_NEAR(std::sqrt(0.5), key.Rotation().a, 1e-15);
  EXPECT_NEAR(90.0, key.Value().z, 1e-12);

  // The value is overwritten by the latest of these setters: it held the angles of the rotation
  // and now holds the three scale factors.
  key.SetScale(ON_3dVector(2, 3, 4));
  EXPECT_EQ(ON_3dPoint(2, 3, 4), key.Value());
  EXPECT_TRUE(key.HasScale());

  key.SetVertexOffsets({ON_3dVector(1, 0, 0)});
  EXPECT_TRUE(key.HasVertexOffsets());
  EXPECT_TRUE(KeyHasCustomPayload(key));
  // An empty list takes the offsets away instead of storing an empty payload. The rotation and
  // scale set earlier do not make the key count as having a custom payload.
  key.SetVertexOffsets({});
  EXPECT_FALSE(key.HasVertexOffsets());
  EXPECT_FALSE(KeyHasCustomPayload(key));

  key.SetChannelValues({{TestObjectId(), 0.25}});
  EXPECT_TRUE(key.HasChannelValues());
  EXPECT_TRUE(KeyHasCustomPayload(key));
}

TEST(KeyframeRecords, CurveSnapshotClearedByInvalidCurve) {
  ON_NurbsCurve line;
  ASSERT_TRUE(line.CreateLine(ON_Line({0, 0, 0}, {1, 0, 0})));
  AnimationKeyframe key;
  key.SetCurveSnapshot(line);
  EXPECT_TRUE(key.HasCurveSnapshot());
  // A default-constructed curve has no control points and is not valid, so the setter drops the
  // line stored before and the getter returns null.
  key.SetCurveSnapshot(ON_NurbsCurve());
  EXPECT_FALSE(key.HasCurveSnapshot());
  EXPECT_EQ(nullptr, key.GetCurveSnapshot());
}

TEST(KeyframeRecords, CopiesShareGeometryButSettersNeverWriteIntoIt) {
  // CreateBox hands over a heap object, hence the owning pointers. The sizes 1 and 5 let the box's
  // far corner tell which brep a key holds.
  std::unique_ptr<ON_Brep> small(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 1, 1})));
  std::unique_ptr<ON_Brep> large(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {5, 5, 5})));
  ASSERT_TRUE(small && large);
  AnimationKeyframe first;
  first.SetBrepSnapshot(*small);
  AnimationKeyframe copy = first;
  EXPECT_EQ(first.GetBrepSnapshot(), copy.GetBrepSnapshot());  // shared, not copied
  // Setting a snapshot gives the copy new geometry and leaves the shared brep alone. If it wrote
  // through the shared pointer, first would also report 5.
  copy.SetBrepSnapshot(*large);
  EXPECT_NE(first.GetBrepSnapshot(), copy.GetBrepSnapshot());
  EXPECT_NEAR(1.0, first.GetBrepSnapshot()->BoundingBox().m_max.x, 1e-12);
  EXPECT_NEAR(5.0, copy.GetBrepSnapshot()->BoundingBox().m_max.x, 1e-12);

  copy.SetBrepSnapshot(ON_Brep());  // invalid: cleared
  EXPECT_FALSE(copy.HasBrepSnapshot());
  EXPECT_TRUE(first.HasBrepSnapshot());
}

// The position tolerance is the larger of a floor and a share of the document tolerance. With true
// the share is a half and the floor 1e-4, so 0.01 gives 0.005; with false they are a quarter and
// 1e-5, so 0.00001 gives the floor, as a quarter of it is only 2.5e-6.
TEST(KeyframeRecords, Tolerances) {
  EXPECT_EQ(1e-5, TimeTolerance(false));
  EXPECT_EQ(1e-6, TimeTolerance(true));
  EXPECT_EQ(0.001745, AngleTolerance(true));
  EXPECT_EQ(1e-6, AngleTolerance(false));
  EXPECT_EQ(0.001, ScaleTolerance());
  // The floors hold for fine document tolerances, the proportional part above them.
  EXPECT_DOUBLE_EQ(1e-4, PositionTolerance(0.0001, true));
  EXPECT_DOUBLE_EQ(0.0005, PositionTolerance(0.001, true));
  EXPECT_DOUBLE_EQ(0.005, PositionTolerance(0.01, true));
  EXPECT_DOUBLE_EQ(1e-5, PositionTolerance(0.00001, false));
  EXPECT_DOUBLE_EQ(0.0025, PositionTolerance(0.01, false));
}

TEST(KeyframeRecords, Names) {
  EXPECT_STREQ(L"GD2Clip", TrackTypeName(TrackType::GD2Clip));
  // The count is one past the last kind, so it tests the upper bound as -1 tests the lower one
  // below; both must give a name instead of reading outside a table.
  EXPECT_STREQ(L"Unknown", TrackTypeName(kTrackTypeCount));
  EXPECT_STREQ(L"Custom", KeyframeTypeName(7));
  EXPECT_STREQ(L"Unknown", KeyframeTypeName(-1));
  EXPECT_STREQ(L"Bezier", InterpolationTypeName(2));
  EXPECT_STREQ(L"Unknown", DeformationComponentKindName(2));
  EXPECT_STREQ(L"SubDSnapshot", DeformationPayloadKindName(4));
}

TEST(KeyframeValidation, ChecksInOrderWithTheirMessages) {
  struct Row {
    const char* name;
    QuaternionKeyframe key;
    const wchar_t* error;  // empty: passes
  };
  const auto key = [](double t, ON_3dPoint p, ON_Quaternion q, ON_3dVector s) {
    QuaternionKeyframe k;
    k.time = t;
    k.position = p;
    k.rotation = q;
    k.scale = s;
    return k;
  };
  const ON_Quaternion I = ON_Quaternion::Identity;
  // The rows sit on both sides of each limit. A length of 1.0005 passes and 1.002 does not. An
  // infinite rotation is reported through its length, a NaN one by its own message. The 1e-7 scale
  // is refused although its message prints it as 0.000000.
  const Row rows[] = {
      {"time 0", key(0, {0, 0, 0}, I, {1, 1, 1}), L""},
      {"negative time", key(-0.001, {0, 0, 0}, I, {1, 1, 1}), L"Keyframe time cannot be negative"},
      {"unset position", key(1, {ON_UNSET_VALUE, 0, 0}, I, {1, 1, 1}), L"World position contains invalid values (NaN/Inf)"},
      {"NaN position", key(1, {0, kNaN, 0}, I, {1, 1, 1}), L"World position contains invalid values (NaN/Inf)"},
      {"length 1.0005", key(1, {0, 0, 0}, ON_Quaternion(1.0005, 0, 0, 0), {1, 1, 1}), L""},
      {"length 1.002", key(1, {0, 0, 0}, ON_Quaternion(1.002, 0, 0, 0), {1, 1, 1}),
       L"World quaternion is not normalized (len=1.002000, expected 1.0)"},
      {"infinite rotation", key(1, {0, 0, 0}, ON_Quaternion(kInf, 0, 0, 0), {1, 1, 1}),
       L"World quaternion is not normalized (len=inf, expected 1.0)"},
      {"NaN rotation", key(1, {0, 0, 0}, ON_Quaternion(kNaN, 0, 0, 0), {1, 1, 1}),
       L"World rotation quaternion contains invalid values (NaN/Inf)"},
      {"tiny scale", key(1, {0, 0, 0}, I, {1e-7, 1, 1}), L"World scale is too small or zero: (0.000000, 1.000000, 1.000000)"},
      {"NaN scale", key(1, {0, 0, 0}, I, {1, kNaN, 1}), L"World scale is too small or zero: (1.000000, nan, 1.000000)"},
      {"large scale", key(1, {0, 0, 0}, I, {2000, 1, 1}), L""},
      {"the greatest factor", key(1, {0, 0, 0}, I, {1, 1, kGreatestScaleFactor}), L""},
      {"a scale past the greatest factor", key(1, {0, 0, 0}, I, {1, 1e300, 1}),
       L"World scale is too large: (1, 1e+300, 1)"},
  };
  CommandLineCapture capture;
  for (const Row& row : rows) {
    // The text starts out filled so that a passing row also proves Validate empties it.
    ON_wString error(L"stale");
    const bool ok = row.key.Validate(error);
    EXPECT_EQ(row.error[0] == 0, ok) << row.name;
    EXPECT_EQ(std::wstring(row.error), error.str()) << row.name;
  }
  EXPECT_EQ(std::wstring(), capture.Take());  // no manager: no warning
}

TEST(KeyframeValidation, LargeScaleWarnsOnlyWhenVerbose) {
  CommandLineCapture capture;
  ManagerScope manager;
  QuaternionKeyframe k;
  // The other fields keep their defaults, which pass, so the scale of 2000 is the one unusual
  // value.
  k.scale = ON_3dVector(2000, 1, 1);
  ON_wString error;
  EXPECT_TRUE(k.Validate(error));
  EXPECT_EQ(std::wstring(), capture.Take());
  // Verbose mode changes the printing alone: the key is valid both times and the error text stays
  // empty, since the warning goes to the command line.
  manager->SetVerbose(true);
  EXPECT_TRUE(k.Validate(error));
  EXPECT_TRUE(error.IsEmpty());
  EXPECT_EQ(std::wstring(L"WARNING: Detected unusually large scale (2000.00, 1.00, 1.00)\n"), capture.Take());
}

}  // namespace
