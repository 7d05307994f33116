#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "on_subd.h"
#include "common/TransformMath.h"
#include "test_values.h"

namespace {

void ExpectQuatNear(const ON_Quaternion& expected, const ON_Quaternion& actual, double tol, const char* what) {
  // q and -q are the same rotation.
  const double d = std::fabs(expected.a * actual.a + expected.b * actual.b + expected.c * actual.c + expected.d * actual.d);
  EXPECT_NEAR(1.0, d, tol) << what << ": expected (" << expected.a << "," << expected.b << "," << expected.c << "," << expected.d
                           << ") got (" << actual.a << "," << actual.b << "," << actual.c << "," << actual.d << ")";
}

TEST(TransformMath, IsIdentityXformToleranceAndNaN) {
  EXPECT_TRUE(IsIdentityXform(ON_Xform::IdentityTransformation, 0.0));
  ON_Xform m = ON_Xform::IdentityTransformation;
  m.m_xform[1][3] = 0.5;
  EXPECT_TRUE(IsIdentityXform(m, 0.5));  // a difference equal to the tolerance passes
  EXPECT_FALSE(IsIdentityXform(m, 0.49));
  m.m_xform[1][3] = kNaN;
  EXPECT_FALSE(IsIdentityXform(m, 1e300));
}

TEST(TransformMath, DecomposeEdgeCases) {
  struct Row {
    const char* name;
    ON_Xform xform;
    ON_3dPoint translation;
    ON_Quaternion rotation;
    ON_3dVector scale;
  };
  ON_Xform mirror = ON_Xform::DiagonalTransformation(-1, 1, 1);
  ON_Xform trs = ON_Xform::TranslationTransformation(1, 2, 3) * ON_Xform::RotationTransformation(kPi / 2, ON_3dVector::ZAxis, ON_3dPoint::Origin) *
                 ON_Xform::DiagonalTransformation(2, 3, 4);
  const Row rows[] = {
      {"zero matrix", ON_Xform::ZeroTransformation, {0, 0, 0}, ON_Quaternion::Identity, {1, 1, 1}},
      {"uniform scale 2", ON_Xform::DiagonalTransformation(2.0), {0, 0, 0}, ON_Quaternion::Identity, {2, 2, 2}},
      {"mirror in X", mirror, {0, 0, 0}, ON_Quaternion(0, 0, 1, 0), {1, 1, 1}},
      {"T*R*S", trs, {1, 2, 3}, ON_Quaternion::Rotation(kPi / 2, ON_3dVector::ZAxis), {2, 3, 4}},
  };
  for (const Row& row : rows) {
    ON_3dPoint t;
    ON_Quaternion q;
    ON_3dVector s;
    EXPECT_TRUE(DecomposeXform(row.xform, t, q, s)) << row.name;
    EXPECT_NEAR(row.translation.DistanceTo(t), 0.0, 1e-12) << row.name;
    ExpectQuatNear(row.rotation, q, 1e-12, row.name);
    EXPECT_NEAR((row.scale - s).Length(), 0.0, 1e-12) << row.name;
  }
}

TEST(TransformMath, EulerDegrees) {
  struct Row {
    ON_Quaternion q;
    ON_3dPoint degrees;
  };
  const Row rows[] = {
      {ON_Quaternion(0, 0, 0, 0), {0, 0, 0}},
      {ON_Quaternion::Rotation(kPi / 2, ON_3dVector::ZAxis), {0, 0, 90}},
      {ON_Quaternion::Rotation(kPi / 6, ON_3dVector::XAxis), {30, 0, 0}},
      {ON_Quaternion::Rotation(-kPi / 4, ON_3dVector::YAxis), {0, -45, 0}},
  };
  for (const Row& row : rows) {
    const ON_3dPoint e = QuaternionToEulerDegrees(row.q);
    EXPECT_NEAR(e.DistanceTo(row.degrees), 0.0, 1e-9) << row.degrees.x << "," << row.degrees.y << "," << row.degrees.z;
  }
  // Gimbal lock: exactly +-90 for the Y angle.
  EXPECT_EQ(90.0, QuaternionToEulerDegrees(ON_Quaternion::Rotation(kPi / 2, ON_3dVector::YAxis)).y);
  EXPECT_EQ(-90.0, QuaternionToEulerDegrees(ON_Quaternion::Rotation(-kPi / 2, ON_3dVector::YAxis)).y);
  // Round trip through the inverse.
  const ON_3dPoint angles(20, -35, 110);
  EXPECT_NEAR(QuaternionToEulerDegrees(EulerDegreesToQuaternion(angles)).DistanceTo(angles), 0.0, 1e-9);
}

TEST(TransformMath, HemisphereHelpers) {
  const ON_Quaternion q(0.5, 0.5, 0.5, 0.5);
  const ON_Quaternion perpendicular(0.5, -0.5, 0.5, -0.5);  // dot product exactly 0
  EXPECT_EQ(perpendicular, HemisphereAlignedQuaternion(q, perpendicular));
  EXPECT_EQ(q, HemisphereAlignedQuaternion(q, ON_Quaternion(-0.5, -0.5, -0.5, -0.5)));
  // Not unitized: the scaled value comes back negated, not normalized.
  EXPECT_EQ(ON_Quaternion(-2, 0, 0, 0), HemisphereAlignedQuaternion(ON_Quaternion(-1, 0, 0, 0), ON_Quaternion(2, 0, 0, 0)));

  ON_Quaternion target(-4, 0, 0, 0);
  AlignQuaternionHemisphere(ON_Quaternion(3, 0, 0, 0), target);
  EXPECT_EQ(ON_Quaternion(1, 0, 0, 0), target);
  ON_Quaternion zero(0, 0, 0, 0);
  AlignQuaternionHemisphere(ON_Quaternion(-1, 0, 0, 0), zero);
  EXPECT_EQ(ON_Quaternion(-1, 0, 0, 0), zero);  // identity, then flipped onto the reference's side
}

TEST(TransformMath, Slerp) {
  const ON_Quaternion a = ON_Quaternion::Rotation(0.3, ON_3dVector(1, 2, 3));
  // Endpoints bit for bit, even when not unit.
  const ON_Quaternion big(2, 0, 0, 0), other(0, 3, 0, 0);
  EXPECT_EQ(big, SlerpQuaternion(big, other, 0.0));
  EXPECT_EQ(other, SlerpQuaternion(big, other, 1.0));
  EXPECT_EQ(big, SlerpQuaternion(big, other, -5.0));
  // q and -q: the short way is no way at all.
  ExpectQuatNear(a, SlerpQuaternion(a, -1.0 * a, 0.5), 1e-12, "q to -q");
  // Halfway between identity and 90 degrees about Z is 45 degrees about Z.
  ExpectQuatNear(ON_Quaternion::Rotation(kPi / 4, ON_3dVector::ZAxis),
                 SlerpQuaternion(ON_Quaternion::Identity, ON_Quaternion::Rotation(kPi / 2, ON_3dVector::ZAxis), 0.5), 1e-12, "45 deg");
  // Opposite hemisphere input still takes the short way.
  ExpectQuatNear(ON_Quaternion::Rotation(kPi / 4, ON_3dVector::ZAxis),
                 SlerpQuaternion(ON_Quaternion::Identity, -1.0 * ON_Quaternion::Rotation(kPi / 2, ON_3dVector::ZAxis), 0.5), 1e-12,
                 "flipped input");
}

TEST(TransformMath, ClampScalarAndUuid) {
  EXPECT_EQ(1.0, ClampScalar(5.0, -1.0, 1.0));
  EXPECT_EQ(-1.0, ClampScalar(-5.0, -1.0, 1.0));
  EXPECT_TRUE(std::isnan(ClampScalar(kNaN, -1.0, 1.0)));
  const ON_UUID a = CreateNewUuid(), b = CreateNewUuid();
  EXPECT_TRUE(ON_UuidIsNotNil(a));
  EXPECT_NE(a, b);
}

TEST(TransformMath, CopySubD) {
  ON_SubD source;
  const unsigned int v1 = source.AddVertex({0, 0, 0}), v2 = source.AddVertex({1, 0, 0}), v3 = source.AddVertex({0, 1, 0});
  ASSERT_NE(0u, source.AddFace({v1, v2, v3}));
  ON_SubD destination;
  ASSERT_TRUE(CopySubD(source, destination));
  EXPECT_EQ(3, destination.VertexCount());
  ON_3dPoint p;
  ASSERT_TRUE(destination.GetVertexPoint(v2, p));
  EXPECT_EQ(ON_3dPoint(1, 0, 0), p);

  // An invalid SubD (no face) leaves the destination untouched.
  ON_SubD invalid;
  invalid.AddVertex({5, 5, 5});
  EXPECT_FALSE(CopySubD(invalid, destination));
  EXPECT_EQ(3, destination.VertexCount());
}

}  // namespace

// The one frame rule in its two settings (stored frames: a rest of y within
// 2^-32 counts as parallel, z not rebuilt; track and pose frames: any rest
// counts, z rebuilt): exact world axes where the input has no direction.
TEST(TransformMath, OrthonormalizeAxesInBothSettings) {
  const ON_3dVector X = ON_3dVector::XAxis, Y = ON_3dVector::YAxis, Z = ON_3dVector::ZAxis;
  const struct {
    ON_3dVector x, y;
    double tolerance;
    ON_3dVector ex, ey, ez;
  } rows[] = {
      {{0, 0, 0}, {0, 0, 0}, 0x1p-32, X, Y, Z},
      {{0, 0, 0}, {0, 0, 0}, 0.0, X, Y, Z},
      {{2, 0, 0}, {5, 0, 0}, 0x1p-32, X, Y, Z},  // y along x
      {{2, 0, 0}, {5, 0, 0}, 0.0, X, Y, Z},
      {{0, 0, 3}, {0, 0, 0}, 0x1p-32, Z, Y, -X},
      {{0, 0, 3}, {0, 0, 0}, 0.0, Z, Y, -X},
      {{0, 2, 0}, {1, 1, 0}, 0.0, Y, X, -Z},
      // A rest of y far below its length: parallel for the stored frames, a direction for the others.
      {{1, 0, 0}, {1, 0, 1e-12}, 0x1p-32, X, Y, Z},
      {{1, 0, 0}, {1, 0, 1e-12}, 0.0, X, Z, -Y},
  };
  for (const auto& row : rows) {
    ON_3dVector x = row.x, y = row.y, z(7, 7, 7);
    EXPECT_TRUE(OrthonormalizeAxes(x, y, z, row.tolerance, row.tolerance == 0.0));
    EXPECT_EQ(x, row.ex) << row.x.x << "," << row.x.y << "," << row.x.z << " tolerance " << row.tolerance;
    EXPECT_EQ(y, row.ey) << row.y.x << "," << row.y.y << "," << row.y.z << " tolerance " << row.tolerance;
    EXPECT_EQ(z, row.ez) << row.tolerance;
  }
  // A skew frame: x keeps its direction, y stays in the plane of x and y, right-handed.
  const ON_Plane plane = OrthonormalPlane(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 2, 3), ON_3dVector(-2, 1, 0.5)));
  EXPECT_EQ(plane.origin, ON_3dPoint(1, 2, 3));
  EXPECT_NEAR((plane.xaxis - ON_3dVector(1, 2, 3) / std::sqrt(14.0)).Length(), 0.0, 1e-15);
  EXPECT_NEAR(plane.yaxis * ON_CrossProduct(ON_3dVector(1, 2, 3), ON_3dVector(-2, 1, 0.5)), 0.0, 1e-15);
  EXPECT_NEAR((ON_CrossProduct(plane.xaxis, plane.yaxis) - plane.zaxis).Length(), 0.0, 1e-15);
}

// The quaternion comes out as the trace method gives it; its callers unitize.
TEST(TransformMath, RotationMatrixQuaternionIsNotUnitized) {
  const ON_Quaternion q = RotationMatrixQuaternion(ON_3dVector(2, 0, 0), ON_3dVector(0, 2, 0), ON_3dVector(0, 0, 2));
  EXPECT_EQ(q.a, std::sqrt(7.0) / 2);
  EXPECT_EQ(q.b, 0.0);
  EXPECT_EQ(q.c, 0.0);
  EXPECT_EQ(q.d, 0.0);
  ExpectQuatNear(ON_Quaternion(0, 0, 0, 1), RotationMatrixQuaternion(-ON_3dVector::XAxis, -ON_3dVector::YAxis, ON_3dVector::ZAxis),
                 0.0, "half turn about Z");
}
