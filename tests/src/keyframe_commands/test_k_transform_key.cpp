// The pure parts of K's transform key: rotation matrices to quaternions, the
// key's world transform, retiming onto an existing key and the debug switch rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/DiagnosticChannels.h"
#include "keyframe_commands/KDeformation.h"
#include "keyframe_commands/KRecordContext.h"
#include "keyframe_commands/KTransformKey.h"

namespace {

using namespace vorlane::commands;

ON_Xform RotationAbout(double degrees, const ON_3dVector& axis) {
  return ON_Xform::RotationTransformation(degrees * ON_PI / 180.0, axis, ON_3dPoint::Origin);
}

TEST(RotationMatrixToQuaternion, RoundTripsThroughEachBranch) {
  // Angles chosen so each of the four branches (trace > 0, then the largest diagonal) is taken.
  struct Case {
    double degrees;
    ON_3dVector axis;
  } cases[] = {{30, ON_3dVector::ZAxis}, {179, ON_3dVector::XAxis}, {179, ON_3dVector::YAxis}, {179, ON_3dVector::ZAxis},
               {120, ON_3dVector(1, 1, 1)}, {0, ON_3dVector::ZAxis}};
  for (const Case& c : cases) {
    ON_3dVector axis = c.axis;
    axis.Unitize();
    const ON_Xform m = RotationAbout(c.degrees, axis);
    ON_Quaternion q;
    ASSERT_TRUE(RotationMatrixToQuaternion(m, q)) << c.degrees;
    ON_Xform back;
    ASSERT_TRUE(q.GetRotation(back));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], m[i][j], 1e-12) << c.degrees << " at " << i << j;
  }
}

TEST(ComposeKeyTransform, CarriesThePivotToThePositionAndTurnsAboutIt) {
  QuaternionKeyframe key;
  key.position = ON_3dPoint(10, 0, 0);
  ON_Quaternion q;
  ASSERT_TRUE(RotationMatrixToQuaternion(RotationAbout(90, ON_3dVector::ZAxis), q));
  key.rotation = q;
  key.scale = ON_3dVector(2, 2, 2);
  const ON_3dPoint pivot(1, 1, 0);
  ON_Xform x;
  ASSERT_TRUE(ComposeKeyTransform(key, pivot, x));
  const ON_3dPoint atPivot = x * pivot;
  EXPECT_NEAR(atPivot.DistanceTo(key.position), 0.0, 1e-12);
  // One unit along X from the pivot lands two units along Y from the position.
  const ON_3dPoint p = x * ON_3dPoint(2, 1, 0);
  EXPECT_NEAR(p.DistanceTo(ON_3dPoint(10, 2, 0)), 0.0, 1e-12);
  key.position = ON_3dPoint(std::numeric_limits<double>::quiet_NaN(), 0, 0);
  EXPECT_FALSE(ComposeKeyTransform(key, pivot, x));
}

TEST(RetimeToExistingKey, MergesTimesOfTheSameFrameOnly) {
  std::vector<QuaternionKeyframe> keys(2);
  keys[0].time = 0.0;
  keys[1].time = 1.0;
  struct Case {
    double time, fps, expected;
  } cases[] = {
      {1.01, 30, 1.0},      // frame 30 as the key at 1.0
      {1.02, 30, 1.02},     // frame 31: a new time
      {0.99, 30, 1.0},      // rounds to frame 30 as well
      {1.000004, 0, 1.0},   // no frame grid: within the tolerance
      {1.0002, 0, 1.0002},  // no frame grid: beyond it
      {2.5, 30, 2.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RetimeToExistingKey(c.time, keys, 1e-5, c.fps), c.expected) << c.time << " @" << c.fps;
  EXPECT_DOUBLE_EQ(RetimeToExistingKey(0.7, {}, 1e-5, 30), 0.7);
}

TEST(PointInBoxWithMargin, CountsTheMarginAndRefusesInvalidInput) {
  const ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
  EXPECT_TRUE(PointInBoxWithMargin(box, 0.1, ON_3dPoint(1.05, 0.5, 0.5)));
  EXPECT_FALSE(PointInBoxWithMargin(box, 0.01, ON_3dPoint(1.05, 0.5, 0.5)));
  EXPECT_FALSE(PointInBoxWithMargin(box, 0.1, ON_3dPoint::UnsetPoint));
  EXPECT_FALSE(PointInBoxWithMargin(ON_BoundingBox(), 0.1, ON_3dPoint(0, 0, 0)));
}

TEST(HomogeneousHelpers, PackDehomogenizeAndTransform) {
  EXPECT_EQ(PackCvIndex(3, 5), (static_cast<std::int64_t>(3) << 32) | 5);
  EXPECT_NE(PackCvIndex(0, -1), PackCvIndex(-1, 0));
  EXPECT_EQ(Dehomogenize(ON_4dPoint(2, 4, 6, 2)), ON_3dPoint(1, 2, 3));
  EXPECT_EQ(Dehomogenize(ON_4dPoint(2, 4, 6, 0)), ON_3dPoint(2, 4, 6));  // a zero weight is not divided
  const ON_4dPoint moved = TransformHomogeneous(ON_Xform::TranslationTransformation(1, 0, 0), ON_4dPoint(2, 0, 0, 2));
  EXPECT_EQ(Dehomogenize(moved), ON_3dPoint(2, 0, 0));  // the translation scales with the weight
}

TEST(DebugSwitchValue, OnForShortValuesStartingWithAYesLetter) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {"yes", true}, {"True", true}, {"t", true}, {"0", false}, {"no", false}, {"", false},
               {nullptr, false}, {"1234567890123456", false} /* 16 characters do not fit the buffer */, {"123456789012345", true}};
  for (const Case& c : cases) {
    const std::wstring wide = c.value ? std::wstring(c.value, c.value + std::strlen(c.value)) : std::wstring();
    EXPECT_EQ(DiagValueLevel(Diag::KGroup, c.value ? wide.c_str() : nullptr) == 1, c.on) << (c.value ? c.value : "(null)");
  }
}

}  // namespace
