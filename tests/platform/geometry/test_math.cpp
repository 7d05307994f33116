// Points, vectors, boxes, transforms, quaternions, planes and colours against
// hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "on_color.h"
#include "on_plane.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_xform.h"
#include "support/geometry_near.h"
#include "test_values.h"

namespace {

// Absolute tolerance for results that pass through roots or trigonometry. Where the arithmetic
// comes out exact, the tests below compare with == or EXPECT_EQ instead.
constexpr double kTol = 1e-12;
// About 0.7071, the component of a unit vector at 45 degrees between two axes.
const double kHalfSqrt2 = std::sqrt(0.5);

// Takes the expected plane first. A tolerance of 0.0 asks for exact agreement. The plane equation
// is not compared, so a test that depends on it has to check it separately.
void ExpectSameFrame(const ON_Plane& e, const ON_Plane& p, double tol = kTol) {
  EXPECT_TRUE(PointNear(p.origin, e.origin, tol));
  EXPECT_TRUE(VectorNear(p.xaxis, e.xaxis, tol));
  EXPECT_TRUE(VectorNear(p.yaxis, e.yaxis, tol));
  EXPECT_TRUE(VectorNear(p.zaxis, e.zaxis, tol));
}

// The two directions are not perpendicular (their dot product is -2 + 2 + 0.6 = 0.6) and not unit
// length, so the constructor has to correct the second one. The x axis keeps the first direction,
// (1, 2, 2) / 3.
ON_Plane TiltedPlane() {
  return ON_Plane(ON_3dPoint(1, -2, 0.5), ON_3dVector(1, 2, 2), ON_3dVector(-2, 1, 0.3));
}

// ---- scalars, vectors ----

TEST(Defines, IsValidRejectsUnsetAndNonFinite) {
  struct Row {
    double x;
    bool valid;
  };
  // The double next to ON_UNSET_VALUE on the side of zero still counts as valid, so the valid
  // range ends right at the unset value, with no margin before it.
  const Row rows[] = {{0.0, true},
                      {-1e308, true},
                      {std::nextafter(ON_UNSET_VALUE, 0.0), true},
                      {ON_UNSET_VALUE, false},
                      {ON_UNSET_POSITIVE_VALUE, false},
                      {kInf, false},
                      {-kInf, false},
                      {kNaN, false}};
  for (const Row& r : rows) EXPECT_EQ(r.valid, ON_IsValid(r.x)) << r.x;
  EXPECT_FALSE(ON_IsValidFloat(ON_UNSET_FLOAT));
  EXPECT_TRUE(ON_IsValidFloat(1.5f));
}

TEST(Vector, UnitizeEdgeCases) {
  struct Row {
    ON_3dVector v;
    bool ok;
    ON_3dVector unit;  // when ok
  };
  // Most of these rows break a length taken as a plain sum of squares: 1e-200 squared underflows
  // to 0 and 1e200 squared overflows to infinity. For 4.9e-324, the smallest positive double, even
  // the reciprocal of the length overflows, so multiplying by 1 / length would fail too.
  const Row rows[] = {
      {{3, 4, 0}, true, {0.6, 0.8, 0}},
      {{0, 0, -2}, true, {0, 0, -1}},
      {{1e-200, 0, 1e-200}, true, {kHalfSqrt2, 0, kHalfSqrt2}},
      {{4.9e-324, 0, 0}, true, {1, 0, 0}},
      {{1e200, -1e200, 0}, true, {kHalfSqrt2, -kHalfSqrt2, 0}},
      {{1e308, 1e308, 1e308}, true, {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}},
      {{0, 0, 0}, false, {}},
      {{kNaN, 1, 0}, false, {}},
      {{kInf, 0, 0}, false, {}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    // Unitize works in place, so it gets a copy and the row stays as the reference. The failure
    // case compares bytes because NaN never equals itself, and == would report a change where
    // there was none.
    ON_3dVector v = rows[i].v;
    ASSERT_EQ(rows[i].ok, v.Unitize());
    if (rows[i].ok) {
      EXPECT_TRUE(VectorNear(v, rows[i].unit, 1e-15));
      EXPECT_TRUE(VectorNear(rows[i].v.UnitVector(), rows[i].unit, 1e-15));
    } else {
      // Unchanged, NaN included.
      EXPECT_EQ(0, std::memcmp(&rows[i].v, &v, sizeof v));
      // The two calls fail differently: Unitize returns false and keeps the vector, while
      // UnitVector has no status to return and gives the zero vector.
      EXPECT_TRUE(rows[i].v.UnitVector().IsZero());
    }
  }
  ON_2dVector w(0, -5);
  EXPECT_TRUE(w.Unitize());
  EXPECT_EQ(-1.0, w.y);
  ON_2dVector z;
  EXPECT_FALSE(z.Unitize());
}

// Comparisons with NaN are false, so a length that finds its largest component by comparing could
// pass over one: (NaN, 0, 0) would then look like a zero vector of length 0. The position of the
// NaN matters for the same reason, hence the rows with it in different places.
TEST(Vector, ANaNComponentMakesLengthsAndDistancesNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN beside zeros, beside a large or tiny component, in each place.
  const ON_3dVector rows[] = {{nan, 0, 0}, {0, nan, 0}, {0, 0, nan}, {nan, 1e200, 0}, {1e-200, 0, nan}};
  for (const ON_3dVector& v : rows) {
    EXPECT_TRUE(std::isnan(v.Length())) << v.x << " " << v.y << " " << v.z;
    EXPECT_TRUE(std::isnan(ON_3dPoint(0, 0, 0).DistanceTo(ON_3dPoint(v)))) << v.x << " " << v.y << " " << v.z;
  }
  EXPECT_TRUE(std::isnan(ON_2dVector(nan, 0).Length()));
  EXPECT_TRUE(std::isnan(ON_2dPoint(0, 0).DistanceTo(ON_2dPoint(0, nan))));
  // Beside zeros, beside a large component, and beside a unit one (the
  // range where the plain sum answers).
  const ON_Quaternion quaternions[] = {{0, nan, 0, 0}, {1e200, 0, 0, nan}, {1, 0, nan, 0}, {0.5, -nan, 0.5, 0.5}};
  for (const ON_Quaternion& q : quaternions)
    EXPECT_TRUE(std::isnan(q.Length())) << q.a << " " << q.b << " " << q.c << " " << q.d;
}

TEST(Vector, PerpendicularToPicksTheWorldAxesForWorldNormals) {
  struct Row {
    ON_3dVector v, expected;
  };
  // The last row shows that the sign follows the input: (0, 0, -3) gives (-1, 0, 0), the opposite
  // of the answer for +z, and the length 3 has no effect.
  const Row exact[] = {{{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, -3}, {-1, 0, 0}}};
  for (const Row& r : exact) {
    ON_3dVector p;
    ASSERT_TRUE(p.PerpendicularTo(r.v));
    EXPECT_TRUE(p == r.expected) << p.x << " " << p.y << " " << p.z;
    // -0.0 == 0.0 is true, so the comparison above can't see a negative zero; only the sign bit
    // shows it.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(p[i] == 0.0 && std::signbit(p[i])) << "negative zero";
  }
  // Here * between vectors is the dot product. The input is unitized first so that the error bound
  // does not depend on its length, which ranges from 1e-300 to about 5.
  for (const ON_3dVector& v : {ON_3dVector(1, 2, 3), ON_3dVector(3, -2, 1), ON_3dVector(-1, 1e-9, 5), ON_3dVector(1e-300, 0, 0)}) {
    ON_3dVector p;
    ASSERT_TRUE(p.PerpendicularTo(v));
    EXPECT_NEAR(1.0, p.Length(), 1e-15);
    EXPECT_NEAR(0.0, p * v.UnitVector(), 1e-15);
  }
  // A zero vector has no perpendicular direction, so the call fails and leaves the target as it
  // was.
  ON_3dVector keep(1, 2, 3);
  EXPECT_FALSE(keep.PerpendicularTo(ON_3dVector::ZeroVector));
  EXPECT_TRUE(keep == ON_3dVector(1, 2, 3));
}

TEST(Vector, ParallelAndPerpendicular) {
  struct Row {
    ON_3dVector a, b;
    int parallel;
    bool perpendicular;
  };
  // IsParallelTo gives 1 for the same direction, -1 for opposite and 0 for neither. The rows
  // bracket the angle tolerance: 0.57 degrees off still counts as parallel, while 178.85 degrees,
  // 1.15 away from opposite, does not. Perpendicular allows 0.57 degrees as well. A zero vector is
  // neither.
  const Row rows[] = {
      {{1, 0, 0}, {2, 0, 0}, 1, false},
      {{1, 0, 0}, {-3, 0, 0}, -1, false},
      {{1, 0, 0}, {0, 1, 0}, 0, true},
      {{1, 0, 0}, {1, 0.01, 0}, 1, false},   // 0.57 degrees
      {{1, 0, 0}, {-1, 0.02, 0}, 0, false},  // 178.85 degrees
      {{0, 0, 1}, {0.01, 0, 1}, 1, false},
      {{0.01, 1, 0}, {1, 0, 0}, 0, true},    // 89.43 degrees
      {{0, 0, 0}, {1, 0, 0}, 0, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].parallel, rows[i].a.IsParallelTo(rows[i].b));
    EXPECT_EQ(rows[i].perpendicular, rows[i].a.IsPerpendicularTo(rows[i].b));
  }
  EXPECT_TRUE(ON_CrossProduct(ON_3dVector::XAxis, ON_3dVector::YAxis) == ON_3dVector::ZAxis);
  EXPECT_EQ(32.0, ON_DotProduct({1, 2, 3}, {4, 5, 6}));
}

// ---- intervals, lines, boxes ----

TEST(Interval, ParametersAndInclusion) {
  // The same range in both directions. A decreasing interval is legal and keeps its direction
  // until MakeIncreasing swaps the ends.
  const ON_Interval up(2, 6), down(6, 2);
  struct Row {
    double s, t;
  };
  // up maps s to 2 + 4s and down maps it to 6 - 4s, so the two results add up to 8: s = 0.25 gives
  // 3 and 5. Values of s outside 0 to 1 extrapolate without clamping. The fractions are exact in
  // binary, which allows EXPECT_EQ.
  for (const Row& r : {Row{0, 2}, Row{1, 6}, Row{0.25, 3}, Row{-0.5, 0}, Row{1.5, 8}}) {
    EXPECT_EQ(r.t, up.ParameterAt(r.s));
    EXPECT_EQ(r.s, up.NormalizedParameterAt(r.t));
    EXPECT_EQ(8.0 - r.t, down.ParameterAt(r.s));
  }
  // An interval of zero length would need a division by zero here, so the answer is
  // ON_UNSET_VALUE. An empty interval answers ParameterAt the same way.
  EXPECT_EQ(ON_UNSET_VALUE, ON_Interval(3, 3).NormalizedParameterAt(3));
  EXPECT_EQ(ON_UNSET_VALUE, ON_Interval().ParameterAt(0.5));
  EXPECT_TRUE(ON_Interval().IsEmptyInterval());
  EXPECT_TRUE(down.Includes(2) && down.Includes(6) && down.Includes(4));
  // The second argument asks for the open interval, which leaves out the endpoints: 2 is included
  // without it and excluded with it.
  EXPECT_FALSE(down.Includes(2, true) || down.Includes(6.0001));
  EXPECT_TRUE(down.Includes(2.0001, true));
  ON_Interval d = down;
  EXPECT_TRUE(d.MakeIncreasing());
  EXPECT_TRUE(d == up);
  // With equal ends there is no order that increases, so swapping can't help and the call reports
  // false.
  EXPECT_FALSE(ON_Interval(1, 1).MakeIncreasing());
}

TEST(Line, ClosestPointOnTheInfiniteLineAndOnTheSegment) {
  const ON_Line line({0, 0, 0}, {2, 0, 0});
  double t = 0;
  // The overload with a parameter works on the infinite line: (3, 1, 0) · (2, 0, 0) / 4 = 1.5,
  // beyond the end. The overload that returns a point stays on the segment and stops at (2, 0, 0).
  // DistanceTo also uses the segment, giving sqrt(2) where the infinite line would give 1.
  ASSERT_TRUE(line.ClosestPointTo({3, 1, 0}, &t));
  EXPECT_EQ(1.5, t);
  ASSERT_TRUE(line.ClosestPointTo({-1, 5, 7}, &t));
  EXPECT_EQ(-0.5, t);
  EXPECT_TRUE(line.ClosestPointTo(ON_3dPoint(3, 1, 0)) == ON_3dPoint(2, 0, 0));
  EXPECT_TRUE(line.ClosestPointTo(ON_3dPoint(1, 1, 0)) == ON_3dPoint(1, 0, 0));
  EXPECT_DOUBLE_EQ(std::sqrt(2.0), line.DistanceTo({3, 1, 0}));
  EXPECT_TRUE(line.PointAt(1.0) == line.to);
  // A line whose ends coincide has no direction, so the call fails; the 99 shows that t is not
  // written then.
  t = 99;
  EXPECT_FALSE(ON_Line({1, 1, 1}, {1, 1, 1}).ClosestPointTo({0, 0, 0}, &t));
  EXPECT_EQ(99, t);
}

TEST(BoundingBox, EmptyGrowAndTransform) {
  ON_BoundingBox box;
  EXPECT_FALSE(box.IsValid());
  // An empty box is stored with its minimum above its maximum, so callers must check for it before
  // they read the corners as an extent.
  EXPECT_GT(box.m_min.x, box.m_max.x);
  box.Set({1, 2, 3}, true);  // an empty box becomes the point even when growing
  EXPECT_TRUE(box.m_min == ON_3dPoint(1, 2, 3) && box.m_max == ON_3dPoint(1, 2, 3));
  // Growing moves only the sides that need it: the minimum x drops to -1 and the maximum y rises
  // to 5. With false, as in the next call, the old box is discarded.
  box.Set({-1, 5, 3}, true);
  EXPECT_TRUE(box.m_min == ON_3dPoint(-1, 2, 3) && box.m_max == ON_3dPoint(1, 5, 3));
  box.Set({9, 9, 9}, false);
  EXPECT_TRUE(box.m_min == ON_3dPoint(9, 9, 9) && box.m_max == ON_3dPoint(9, 9, 9));

  ON_BoundingBox unit({0, 0, 0}, {2, 1, 1});
  // 5 is binary 101: the two set bits pick the maximum of x and z, and the clear middle bit picks
  // the minimum of y.
  EXPECT_TRUE(unit.Corner(5) == ON_3dPoint(2, 0, 1));
  // The second argument asks for strict inclusion, so a point on the boundary, here a corner, no
  // longer counts.
  EXPECT_TRUE(unit.IsPointIn({2, 1, 1}) && !unit.IsPointIn({2, 1, 1}, true));
  EXPECT_TRUE(unit.ClosestPoint({5, -1, 0.5}) == ON_3dPoint(2, 0, 0.5));
  // The result is the axis-aligned box around the turned corners, not a turned box. At 45 degrees
  // (0, 1) goes to (-0.707, 0.707), (2, 0) to (1.414, 1.414) and (2, 1) to (0.707, 2.121), which
  // gives the limits below.
  ASSERT_TRUE(unit.Transform(ON_Xform::RotationTransformation(ON_PI / 4, ON_3dVector::ZAxis, ON_3dPoint::Origin)));
  EXPECT_TRUE(PointNear(unit.m_min, {-kHalfSqrt2, 0, 0}, kTol));
  EXPECT_TRUE(PointNear(unit.m_max, {2 * kHalfSqrt2, 3 * kHalfSqrt2, 1}, kTol));
  ON_BoundingBox empty;
  // An empty box has no corners to map, so Transform reports false. Union does accept it and takes
  // over the other box unchanged.
  EXPECT_FALSE(empty.Transform(ON_Xform::IdentityTransformation));
  empty.Union(unit);
  EXPECT_TRUE(empty.m_min == unit.m_min && empty.m_max == unit.m_max);
}

// ---- transforms ----

TEST(Xform, DefaultIsZeroAndConstantsAreSet) {
  // A default ON_Xform holds zeros, not the identity, so it has to be set before it is applied to
  // anything.
  EXPECT_TRUE(ON_Xform().IsZero());
  EXPECT_TRUE(ON_Xform::IdentityTransformation.IsIdentity());
  EXPECT_TRUE(ON_Xform(2.0) == ON_Xform::DiagonalTransformation(2.0));
  // The number scales x, y and z only. The last diagonal entry stays 1, otherwise dividing by w
  // would cancel the scale.
  EXPECT_EQ(1.0, ON_Xform(2.0)[3][3]);
  EXPECT_FALSE(ON_Xform::Unset.IsValid());
  EXPECT_TRUE(ON_Xform::TranslationTransformation(1, 2, 3).IsTranslation());
  EXPECT_FALSE(ON_Xform(2.0).IsTranslation());
}

TEST(Xform, QuarterTurnsAboutTheAxesAreExact) {
  // In double precision the cosine of ON_PI / 2 is about 6e-17, not 0. The exact comparisons below
  // therefore hold only if the rotation turns such near values into true 0, 1 and -1. This matters
  // to callers that test a rotated frame for equality with a world frame.
  const double q = ON_PI / 2;
  struct Row {
    double angle;
    ON_3dVector axis;
    ON_3dPoint p, expected;
  };
  const Row rows[] = {
      {q, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},    {q, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {q, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},    {-q, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
      {q, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  {q, {0, 0, 7}, {1, 2, 3}, {-2, 1, 3}},
      {ON_PI, {0, 0, 1}, {1, 2, 3}, {-1, -2, 3}}, {3 * q, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {4 * q, {0, 1, 0}, {1, 2, 3}, {1, 2, 3}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const ON_Xform r = ON_Xform::RotationTransformation(rows[i].angle, rows[i].axis, ON_3dPoint::Origin);
    const ON_3dPoint p = r * rows[i].p;
    EXPECT_TRUE(p == rows[i].expected) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(1.0, r.Determinant());
  }
  // A third of a turn about the diagonal permutes the axes.
  const ON_Xform third = ON_Xform::RotationTransformation(2 * ON_PI / 3, {1, 1, 1}, ON_3dPoint::Origin);
  EXPECT_TRUE(PointNear(third * ON_3dPoint(1, 0, 0), {0, 1, 0}, kTol));
  EXPECT_TRUE(PointNear(third * ON_3dPoint(0, 1, 0), {0, 0, 1}, kTol));
  // About an axis through a centre: the centre stays, points turn about it.
  ON_Xform about;
  // (2, 1, 5) lies at offset (1, 0) from the centre; a quarter turn makes that (0, 1), so the
  // point lands on (1, 2), and its z of 5 is kept.
  about.Rotation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint(1, 1, 0));
  EXPECT_TRUE(PointNear(about * ON_3dPoint(2, 1, 5), {1, 2, 5}, kTol));
  EXPECT_TRUE(PointNear(about * ON_3dPoint(1, 1, 0), {1, 1, 0}, kTol));
  EXPECT_TRUE(VectorNear(about * ON_3dVector(0, 1, 0), {-1, 0, 0}, kTol));  // vectors ignore the centre
}

TEST(Xform, ComposedTransformInvertsToTheReversedComposition) {
  const ON_3dVector axis(1, 2, 3);
  const ON_3dPoint center(4, 5, 6), fixed(1, 0, 0);
  const ON_Xform T = ON_Xform::TranslationTransformation(1, 2, 3);
  const ON_Xform R = ON_Xform::RotationTransformation(0.7, axis, center);
  const ON_Xform S = ON_Xform::ScaleTransformation(fixed, 2, 3, 4);
  const ON_Xform A = T * R * S;
  // A applies S first.
  const ON_3dPoint p(0.5, -1, 2);
  EXPECT_TRUE(PointNear(A * p, T * (R * (S * p)), kTol));
  EXPECT_TRUE(PointNear(S * fixed, fixed, kTol));
  // Scaling works on the offset from the fixed point (1, 0, 0): x becomes 1 + 2 * 0.5 = 2, y is -1
  // * 3 and z is 2 * 4.
  EXPECT_TRUE(PointNear(S * ON_3dPoint(1.5, -1, 2), {2.0, -3, 8}, kTol));

  // The inverse of T * R * S undoes the last step first: the reversed translation sits on the
  // right, then the turn by -0.7 about the same axis and centre, then the reciprocal scale about
  // the same fixed point.
  const ON_Xform expected = ON_Xform::ScaleTransformation(fixed, 1.0 / 2, 1.0 / 3, 1.0 / 4) *
                            ON_Xform::RotationTransformation(-0.7, axis, center) *
                            ON_Xform::TranslationTransformation(-1, -2, -3);
  ON_Xform inverse = A;
  double pivot = 0;
  ASSERT_TRUE(inverse.Invert(&pivot));
  EXPECT_GT(pivot, 0.0);
  EXPECT_TRUE(XformNear(inverse, expected, kTol));
  EXPECT_TRUE(XformNear(inverse * A, ON_Xform::IdentityTransformation, kTol));
  // Rotation and translation have determinant 1, so only the scale counts: 2 * 3 * 4 = 24, and the
  // inverse has 1 / 24.
  EXPECT_NEAR(24.0, A.Determinant(), 1e-12);
  EXPECT_NEAR(1.0 / 24.0, inverse.Determinant(), 1e-14);
}

TEST(Xform, SingularMatricesDoNotInvert) {
  ON_Xform projection;
  // Flattening onto a tilted plane loses a dimension, but rounding may leave the determinant
  // slightly off zero, hence the 1e-15 bound further down. Invert must recognise such a matrix
  // without relying on an exact zero.
  projection.PlanarProjection(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 1, 1)));
  ON_Xform duplicateRows = ON_Xform::IdentityTransformation;
  duplicateRows[1][0] = 1;
  duplicateRows[1][1] = 0;  // row 1 == row 0
  const ON_Xform rows[] = {ON_Xform(), projection, ON_Xform::ScaleTransformation(ON_3dPoint::Origin, 1, 0, 1),
                           duplicateRows, ON_Xform::Unset};
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    // Invert works in place, so a copy is used and then compared byte by byte with the row to show
    // that a refusal writes nothing.
    ON_Xform x = rows[i];
    EXPECT_FALSE(x.Invert());
    EXPECT_TRUE(std::memcmp(&x, &rows[i], sizeof x) == 0);  // unchanged
  }
  EXPECT_NEAR(0.0, projection.Determinant(), 1e-15);
  // Small but regular: scale is no reason to refuse.
  ON_Xform tiny = ON_Xform::DiagonalTransformation(1e-20);
  ASSERT_TRUE(tiny.Invert());
  // The tolerance is large only in absolute terms: 1e8 against entries of 1e20 is a relative error
  // of 1e-12. The determinant of the original is about 1e-60, so a fixed threshold on it would
  // have refused this matrix.
  EXPECT_TRUE(XformNear(tiny, ON_Xform::DiagonalTransformation(1e20), 1e8));
}

TEST(Xform, PointsDivideByWVectorsUseTheLinearPart) {
  ON_Xform m = ON_Xform::TranslationTransformation(10, 20, 30);
  // For z = 1 this gives w = 2. The translated point (12, 24, 31) is then halved to (6, 12, 15.5),
  // while the ON_4dPoint product keeps the undivided values and w. A vector skips both the
  // translation and the division.
  m[3][2] = 1;  // w = z + 1
  EXPECT_TRUE(PointNear(m * ON_3dPoint(2, 4, 1), {6, 12, 15.5}, kTol));
  EXPECT_TRUE(VectorNear(m * ON_3dVector(2, 4, 1), {2, 4, 1}, kTol));
  const ON_4dPoint h = m * ON_4dPoint(2, 4, 1, 1);
  EXPECT_TRUE(h == ON_4dPoint(12, 24, 31, 2));
  EXPECT_TRUE(PointNear(h.EuclideanPoint(), {6, 12, 15.5}, kTol));
  // With w = 0 there is nothing to divide by, and the coordinates come back as they are.
  EXPECT_TRUE(ON_4dPoint(1, 2, 3, 0).EuclideanPoint() == ON_3dPoint(1, 2, 3));
  ON_4dPoint q(2, 4, 1, 1);
  q.Transform(m);
  EXPECT_TRUE(q == h);
  ON_3dPoint p(2, 4, 1);
  p.Transform(ON_Xform::TranslationTransformation(1, 1, 1));
  EXPECT_TRUE(p == ON_3dPoint(3, 5, 2));
}

TEST(Xform, RotationMapsPlaneOntoPlane) {
  const ON_Plane p0 = TiltedPlane();
  const ON_Plane p1(ON_3dPoint(-3, 4, 1), ON_3dVector(0, 0, 1), ON_3dVector(1, 1, 0));
  ON_Xform x;
  // The motion carries plane coordinates over: a point with coordinates (s, t, c) in p0 lands on
  // the point with the same coordinates in p1. The check at (2, -3, 5) leaves the plane and so
  // covers the normal direction too, and the determinant of 1 rules out a mirror image.
  x.Rotation(p0, p1);
  EXPECT_TRUE(PointNear(x * p0.origin, p1.origin, kTol));
  EXPECT_TRUE(PointNear(x * p0.PointAt(1, 0), p1.PointAt(1, 0), kTol));
  EXPECT_TRUE(PointNear(x * p0.PointAt(0, 1), p1.PointAt(0, 1), kTol));
  EXPECT_TRUE(PointNear(x * p0.PointAt(2, -3, 5), p1.PointAt(2, -3, 5), kTol));
  EXPECT_NEAR(1.0, x.Determinant(), 1e-12);
}

TEST(Xform, ChangeBasisMapsPlane1CoordinatesToPlane0Coordinates) {
  // P1: origin (1,2,3), x = world y, y = -world x: (a,b,c) in P1 is (1-b, 2+a, 3+c) in the world.
  const ON_Plane p1(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
  struct Row {
    ON_Plane plane0, plane1;
    ON_3dPoint in, out;
  };
  // First row: (1, 2, 3) in p1 is the world point (1 - 2, 2 + 1, 3 + 3) = (-1, 3, 6). The third
  // row reads that same point in the yz frame, whose axes are world y, z and x, giving (3, 6, -1).
  // No point moves; only its coordinates change.
  const Row rows[] = {
      {ON_Plane::World_xy, p1, {1, 2, 3}, {-1, 3, 6}},
      {p1, ON_Plane::World_xy, {-1, 3, 6}, {1, 2, 3}},
      {ON_Plane::World_yz, p1, {1, 2, 3}, {3, 6, -1}},
      {ON_Plane::World_zx, ON_Plane::World_xy, {1, 2, 3}, {3, 1, 2}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    ON_Xform x;
    ASSERT_TRUE(x.ChangeBasis(rows[i].plane0, rows[i].plane1));
    EXPECT_TRUE(PointNear(x * rows[i].in, rows[i].out, kTol));
  }
  // General frames: the result matches the plane0 coordinates of the same world point.
  const ON_Plane p0 = TiltedPlane();
  ON_Xform x;
  ASSERT_TRUE(x.ChangeBasis(p0, p1));
  const ON_3dPoint world = p1.PointAt(0.3, -2, 4);
  double s = 0, t = 0;
  // ClosestPointTo yields the two coordinates in the plane and DistanceTo the one along the
  // normal, which together are the plane0 coordinates that ChangeBasis must produce.
  p0.ClosestPointTo(world, &s, &t);
  EXPECT_TRUE(PointNear(x * ON_3dPoint(0.3, -2, 4), {s, t, p0.DistanceTo(world)}, kTol));

  ON_Xform keep = ON_Xform::IdentityTransformation;
  EXPECT_FALSE(keep.ChangeBasis(ON_Plane::UnsetPlane, p1));
  EXPECT_TRUE(keep.IsIdentity());
}

TEST(Xform, ProjectionAndMirror) {
  ON_Xform x;
  x.PlanarProjection(ON_Plane(ON_3dPoint(0, 0, 2), ON_3dVector::ZAxis));
  EXPECT_TRUE(PointNear(x * ON_3dPoint(5, 6, 7), {5, 6, 2}, kTol));
  // The offset of (1, 0, 3) along the unit normal is 1 / sqrt(2), so (0.5, 0.5, 0) is taken away
  // and (0.5, -0.5, 3) remains.
  x.PlanarProjection(ON_Plane(ON_3dPoint::Origin, ON_3dVector(1, 1, 0)));
  EXPECT_TRUE(PointNear(x * ON_3dPoint(1, 0, 3), {0.5, -0.5, 3}, kTol));

  // The mirror plane is z = 1, so z = 5 goes to 2 * 1 - 5 = -3. The normal has length 3, which
  // must not change the result. A reflection reverses orientation, hence the determinant of -1,
  // and applying it twice gives the identity.
  x.Mirror(ON_3dPoint(0, 0, 1), ON_3dVector(0, 0, 3));
  EXPECT_TRUE(PointNear(x * ON_3dPoint(1, 2, 5), {1, 2, -3}, kTol));
  EXPECT_NEAR(-1.0, x.Determinant(), kTol);
  x.Mirror(ON_3dPoint::Origin, ON_3dVector(1, 1, 0));
  EXPECT_TRUE(PointNear(x * ON_3dPoint(1, 0, 4), {0, -1, 4}, kTol));
  EXPECT_TRUE(XformNear(x * x, ON_Xform::IdentityTransformation, kTol));
}

// ---- quaternions ----

TEST(Quaternion, HamiltonProduct) {
  struct Row {
    ON_Quaternion p, q, pq;
  };
  const Row rows[] = {
      {ON_Quaternion::I, ON_Quaternion::J, ON_Quaternion::K},
      {ON_Quaternion::J, ON_Quaternion::K, ON_Quaternion::I},
      {ON_Quaternion::K, ON_Quaternion::I, ON_Quaternion::J},
      {ON_Quaternion::J, ON_Quaternion::I, {0, 0, 0, -1}},
      {ON_Quaternion::I, ON_Quaternion::I, {-1, 0, 0, 0}},
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {-60, 12, 30, 24}},
      {{1, 2, 3, 4}, ON_Quaternion::Identity, {1, 2, 3, 4}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_TRUE(rows[i].p * rows[i].q == rows[i].pq) << "row " << i;
  // (1, 2, 3, 4) has squared length 30, so Inverse has to divide the conjugate by 30; the
  // conjugate alone would be right only for a unit quaternion.
  EXPECT_TRUE(QuaternionNear(ON_Quaternion(1, 2, 3, 4) * ON_Quaternion(1, 2, 3, 4).Inverse(), ON_Quaternion::Identity, kTol));
}

TEST(Quaternion, RotationMatchesTheRotationTransform) {
  struct Row {
    double angle;
    ON_3dVector axis;
    double angleBack;  // GetRotation's angle, in [0, 2pi], about axisBack
    ON_3dVector axisBack;
  };
  // A rotation can be written as an angle about an axis in two ways, and GetRotation doesn't
  // return a negative angle: -90 degrees about z comes back as +90 about -z. Angles above a half
  // turn are kept, so 1.5 pi is not rewritten as a quarter turn about the opposite axis.
  const Row rows[] = {
      {ON_PI / 2, {0, 0, 1}, ON_PI / 2, {0, 0, 1}},
      {-ON_PI / 2, {0, 0, 1}, ON_PI / 2, {0, 0, -1}},
      {1.5 * ON_PI, {0, 2, 0}, 1.5 * ON_PI, {0, 1, 0}},
      {ON_PI, {1, 1, 0}, ON_PI, {kHalfSqrt2, kHalfSqrt2, 0}},
      {0.3, {1, -2, 2}, 0.3, {1.0 / 3, -2.0 / 3, 2.0 / 3}},
      {2 * ON_PI - 0.1, {0, 0, 1}, 2 * ON_PI - 0.1, {0, 0, 1}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const ON_Quaternion q = ON_Quaternion::Rotation(rows[i].angle, rows[i].axis);
    EXPECT_TRUE(q.IsUnitQuaternion());
    const ON_Xform expected = ON_Xform::RotationTransformation(rows[i].angle, rows[i].axis, ON_3dPoint::Origin);
    ON_Xform m;
    ASSERT_TRUE(q.GetRotation(m));
    EXPECT_TRUE(XformNear(m, expected, kTol));
    ON_Xform fromScaled;
    ASSERT_TRUE((q * 3.0).GetRotation(fromScaled));  // normalized first
    EXPECT_TRUE(XformNear(fromScaled, expected, kTol));
    const ON_3dVector v(0.2, -1.5, 0.7);
    EXPECT_TRUE(VectorNear(q.Rotate(v), expected * v, kTol));
    double angle = 0;
    ON_3dVector axis;
    ASSERT_TRUE(q.GetRotation(angle, axis));
    EXPECT_NEAR(rows[i].angleBack, angle, kTol);
    EXPECT_TRUE(VectorNear(axis, rows[i].axisBack, kTol));
  }
  // A zero axis gives no direction to turn about, and the result is the identity instead of an
  // invalid quaternion.
  EXPECT_TRUE(ON_Quaternion::Rotation(1.0, ON_3dVector::ZeroVector) == ON_Quaternion::Identity);
  // Starts as a translation so that the identity check below proves the failing call wrote the
  // matrix. The zero quaternion can't be normalized, so neither form of GetRotation succeeds.
  ON_Xform m = ON_Xform::TranslationTransformation(1, 1, 1);
  EXPECT_FALSE(ON_Quaternion::Zero.GetRotation(m));
  EXPECT_TRUE(m.IsIdentity());
  double angle = 1;
  ON_3dVector axis;
  EXPECT_FALSE(ON_Quaternion::Zero.GetRotation(angle, axis));
}

// Every Shepperd branch: small angles (trace largest) and half turns about each axis.
TEST(Quaternion, PlaneToPlaneRotationRoundTripsThroughTheMatrix) {
  const ON_Plane p0 = TiltedPlane();
  struct Row {
    double angle;
    ON_3dVector axis;
  };
  // The trace of a rotation matrix is 1 + 2 cos(angle). At a half turn it is -1 and the scalar
  // part is 0, so dividing by that part would fail and the largest diagonal entry has to lead.
  // Axes (1, 1, 0) and (0, 1, 1) make two of those entries tie, or nearly so, and pi - 1e-9 comes
  // close to the half turn without reaching it.
  const Row rows[] = {{0.2, {1, 2, 3}},     {ON_PI, {1, 0, 0}},      {ON_PI, {0, 1, 0}},  {ON_PI, {0, 0, 1}},
                      {ON_PI, {1, 1, 0}},   {2 * ON_PI / 3, {1, 1, 1}}, {3.0, {-1, 0.2, 0.1}}, {0.0, {0, 0, 1}},
                      {ON_PI - 1e-9, {0, 1, 1}}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const ON_Xform r = ON_Xform::RotationTransformation(rows[i].angle, rows[i].axis, ON_3dPoint::Origin);
    for (int k = 0; k < 2; ++k) {
      // The same world rotation r is applied to both starting frames, so the recovered matrix must
      // equal r whether the start is the world frame or a tilted one.
      const ON_Plane& from = k == 0 ? ON_Plane::World_xy : p0;
      ON_Plane to = from;
      to.Transform(r);
      to.SetOrigin(ON_3dPoint(7, 8, 9));  // origins play no part
      ON_Quaternion q;
      ASSERT_TRUE(q.SetRotation(from, to));
      EXPECT_NEAR(1.0, q.Length(), 1e-15);
      EXPECT_TRUE(VectorNear(q.Rotate(from.xaxis), to.xaxis, kTol));
      EXPECT_TRUE(VectorNear(q.Rotate(from.yaxis), to.yaxis, kTol));
      EXPECT_TRUE(VectorNear(q.Rotate(from.zaxis), to.zaxis, kTol));
      ON_Xform m;
      q.GetRotation(m);
      EXPECT_TRUE(XformNear(m, r, kTol));
      ON_Plane rotated;
      ASSERT_TRUE(q.GetRotation(rotated));
      // The plane form of GetRotation gives the turned world axes at the origin, so it can be
      // compared with the target only when the start was World_xy.
      if (k == 0) ExpectSameFrame({ON_3dPoint::Origin, to.xaxis, to.yaxis}, rotated);
    }
  }
  ON_Quaternion keep(1, 2, 3, 4);
  EXPECT_FALSE(keep.SetRotation(ON_Plane::UnsetPlane, ON_Plane::World_xy));
  EXPECT_TRUE(keep == ON_Quaternion(1, 2, 3, 4));
}

TEST(Quaternion, SlerpFollowsTheArcAsGivenWithoutFlipping) {
  const ON_Quaternion q0 = ON_Quaternion::Identity;
  // -q1 is a 20-degree turn about z, so q1 is the same rotation 170 degrees away in 4D.
  const ON_Quaternion q1 = ON_Quaternion::Rotation(20 * ON_DEGREES_TO_RADIANS, ON_3dVector::ZAxis) * -1.0;
  const double deg = ON_DEGREES_TO_RADIANS;
  for (double t : {0.25, 0.5, 0.75}) {
    SCOPED_TRACE(t);
    // The scalar part of q1 is -cos 10 = cos 170 degrees, so the arc from the identity spans 170
    // degrees and t = 0.5 stands at 85. A version that negated one end to get the short arc would
    // stop at 5 degrees on the other side.
    const ON_Quaternion q = ON_Quaternion::Slerp(q0, q1, t);
    EXPECT_TRUE(QuaternionNear(q, {std::cos(170 * t * deg), 0, 0, -std::sin(170 * t * deg)}, kTol));
  }
  // Halfway the long way is a 170-degree turn the other way, not the 10-degree short one.
  EXPECT_TRUE(VectorNear(ON_Quaternion::Slerp(q0, q1, 0.5).Rotate({1, 0, 0}), {std::cos(170 * deg), -std::sin(170 * deg), 0}, kTol));

  // Endpoints are returned as given.
  const ON_Quaternion a(0.9, 0.1, 0.3, 0.2), b(-0.1, 0.5, 0.5, 0.7);
  // a has squared length 0.95, so exact equality also shows that Slerp does not normalize its
  // input at the ends.
  EXPECT_TRUE(ON_Quaternion::Slerp(a, b, 0.0) == a);
  EXPECT_TRUE(ON_Quaternion::Slerp(a, b, 1.0) == b);
  // Same hemisphere: the short arc, at constant speed.
  const ON_Quaternion r0 = ON_Quaternion::Rotation(0.2, {1, 2, 3}), r1 = ON_Quaternion::Rotation(1.4, {1, 2, 3});
  // The angles about the shared axis interpolate linearly: 0.2 + 0.25 * (1.4 - 0.2) = 0.5.
  EXPECT_TRUE(QuaternionNear(ON_Quaternion::Slerp(r0, r1, 0.25), ON_Quaternion::Rotation(0.5, {1, 2, 3}), kTol));
  // Nearly equal quaternions: unit and between them.
  const ON_Quaternion n1 = ON_Quaternion::Rotation(1e-10, {0, 0, 1});
  // The two are only 5e-11 apart in 4D, and the cosine of that rounds to exactly 1. An angle taken
  // from the dot product would be 0, and the usual weights would become 0 / 0.
  const ON_Quaternion mid = ON_Quaternion::Slerp(ON_Quaternion::Identity, n1, 0.5);
  EXPECT_NEAR(1.0, mid.Length(), 1e-15);
  EXPECT_TRUE(QuaternionNear(mid, ON_Quaternion::Rotation(0.5e-10, {0, 0, 1}), 1e-15));
  // Exactly opposite: still a unit quaternion on a half circle from q to -q.
  const ON_Quaternion opposite = ON_Quaternion::Slerp(a * (1 / a.Length()), a * (-1 / a.Length()), 0.5);
  EXPECT_NEAR(1.0, opposite.Length(), 1e-15);
  // The two ends define no single arc between them, but on a half circle the middle point is
  // perpendicular to both, so its dot product with a is 0.
  EXPECT_NEAR(0.0, ON_Quaternion::DotProduct(opposite, a), 1e-15);
}

// ---- planes ----

TEST(Plane, ConstructorsOrthonormalize) {
  // The first direction sets the x axis. The second loses its part along x, so (1, 1, 0) becomes
  // (0, 1, 0), and the normal is their cross product.
  const ON_Plane p(ON_3dPoint(1, 2, 3), ON_3dVector(2, 0, 0), ON_3dVector(1, 1, 0));
  ExpectSameFrame(ON_Plane(), ON_Plane(ON_3dPoint::Origin, ON_3dVector(5, 0, 0), ON_3dVector(3, 0.1, 0)));
  EXPECT_TRUE(p.xaxis == ON_3dVector::XAxis && p.yaxis == ON_3dVector::YAxis && p.zaxis == ON_3dVector::ZAxis);
  // The equation's constant is minus the normal times the origin, here -(0, 0, 1) · (1, 2, 3) =
  // -3, so a point with z = 3 evaluates to 0.
  EXPECT_EQ(-3.0, p.plane_equation.d);
  EXPECT_EQ(0.0, p.plane_equation.ValueAt({7, -7, 3}));
  EXPECT_TRUE(p.IsValid());

  struct Row {
    ON_3dVector normal;
    ON_Plane expected;
  };
  // A normal alone leaves the turn about it open. The axes expected here agree with the
  // PerpendicularTo test: normal (1, 0, 0) takes (0, 1, 0) as its x axis, which is the yz frame.
  // The comparison uses tolerance 0.0.
  const Row rows[] = {{{0, 0, 4}, ON_Plane::World_xy}, {{1, 0, 0}, ON_Plane::World_yz}, {{0, 0.5, 0}, ON_Plane::World_zx}};
  for (const Row& r : rows) ExpectSameFrame(r.expected, ON_Plane(ON_3dPoint::Origin, r.normal), 0.0);
  const ON_Plane t = TiltedPlane();
  EXPECT_TRUE(t.IsValid());
  EXPECT_TRUE(VectorNear(t.xaxis, ON_3dVector(1, 2, 2) / 3.0, kTol));
  const ON_Plane n(ON_3dPoint(1, 1, 1), ON_3dVector(1, 2, 3));
  EXPECT_TRUE(n.IsValid());
  EXPECT_TRUE(VectorNear(n.zaxis, ON_3dVector(1, 2, 3).UnitVector(), kTol));

  // Opposite directions span no plane and a zero vector gives no normal. Constructors return no
  // status, so callers have to ask IsValid.
  EXPECT_FALSE(ON_Plane(ON_3dPoint::Origin, ON_3dVector(1, 0, 0), ON_3dVector(-2, 0, 0)).IsValid());
  EXPECT_FALSE(ON_Plane(ON_3dPoint::Origin, ON_3dVector::ZeroVector).IsValid());
  EXPECT_TRUE(ON_Plane::UnsetPlane.origin.IsUnsetPoint());
  EXPECT_FALSE(ON_Plane::UnsetPlane.IsValid());
}

TEST(Plane, IsValidChecksTheFrame) {
  ON_Plane left = ON_Plane::World_xy;
  // Each of the three frames breaks one rule. This one has unit, perpendicular axes but is
  // left-handed; the next has an axis of length 2; the last has unit axes that are not
  // perpendicular.
  left.zaxis = -left.zaxis;
  ON_Plane scaled = ON_Plane::World_xy;
  scaled.xaxis = ON_3dVector(2, 0, 0);
  ON_Plane skew = ON_Plane::World_xy;
  skew.yaxis = ON_3dVector(0.1, 1, 0).UnitVector();
  for (const ON_Plane& p : {left, scaled, skew}) EXPECT_FALSE(p.IsValid());
  ON_Plane flipped = ON_Plane::World_xy;
  // Reversing the normal alone would make the frame left-handed, so Flip exchanges the x and y
  // axes as well: y cross x is -z.
  ASSERT_TRUE(flipped.Flip());
  EXPECT_TRUE(flipped.IsValid());
  EXPECT_TRUE(flipped.xaxis == ON_3dVector::YAxis && flipped.zaxis == -ON_3dVector::ZAxis);
}

TEST(Plane, CoordinatesAndTransform) {
  // Normal along x: x axis = world y, y axis = world z.
  ON_Plane p(ON_3dPoint(1, 1, 1), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
  double s = 0, t = 0;
  // The offset from the origin is (4, 2, 3). Its y part is s, its z part is t, and its x part of 4
  // lies along the normal and is the distance. PointAt(2, 3, 4) reverses this.
  ASSERT_TRUE(p.ClosestPointTo({5, 3, 4}, &s, &t));
  EXPECT_EQ(2.0, s);
  EXPECT_EQ(3.0, t);
  EXPECT_EQ(4.0, p.DistanceTo({5, 3, 4}));
  EXPECT_TRUE(p.ClosestPointTo(ON_3dPoint(5, 3, 4)) == ON_3dPoint(1, 3, 4));
  EXPECT_TRUE(p.PointAt(2, 3, 4) == ON_3dPoint(5, 3, 4));

  ASSERT_TRUE(p.Transform(ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint::Origin)));
  ExpectSameFrame({ON_3dPoint(-1, 1, 1), ON_3dVector(-1, 0, 0), ON_3dVector(0, 0, 1)}, p);
  // The equation is stored beside the frame, so Transform must update both; an old constant would
  // show here as a value other than 0.
  EXPECT_NEAR(0.0, p.plane_equation.ValueAt(p.origin), kTol);
  // The origin moves out by a factor of 3, but the axes must be brought back to unit length or the
  // frame would fail IsValid.
  ASSERT_TRUE(p.Transform(ON_Xform::ScaleTransformation(ON_3dPoint::Origin, 3)));
  ExpectSameFrame({ON_3dPoint(-3, 3, 3), ON_3dVector(-1, 0, 0), ON_3dVector(0, 0, 1)}, p);
  ON_Xform mirror;
  mirror.Mirror(ON_3dPoint::Origin, ON_3dVector::ZAxis);
  // The mirror sends the y axis to (0, 0, -1) but leaves the normal (0, 1, 0) where it is, and
  // that set would be left-handed. The normal therefore has to come from the new x and y axes,
  // which gives (0, -1, 0).
  ASSERT_TRUE(p.Transform(mirror));
  EXPECT_TRUE(p.IsValid());  // still right-handed
  ExpectSameFrame({ON_3dPoint(-3, 3, -3), ON_3dVector(-1, 0, 0), ON_3dVector(0, 0, -1)}, p);

  const ON_Plane before = p;
  // The plane's y axis points along world z, so this transform reduces it to zero length. No frame
  // is left, the call fails, and the plane keeps its old values exactly.
  ON_Xform flatten = ON_Xform::DiagonalTransformation(1, 1, 0);
  EXPECT_FALSE(p.Transform(flatten));
  ExpectSameFrame(before, p, 0.0);
}

// ---- colours ----

TEST(Color, ColorrefLayout) {
  // Red is the lowest byte, then green, then blue, with alpha on top, so the packed number reads
  // in the reverse order of the constructor arguments.
  const ON_Color c(0x11, 0x22, 0x33);
  EXPECT_EQ(0x00332211u, (unsigned int)c);
  EXPECT_EQ(0x11, c.Red());
  EXPECT_EQ(0x22, c.Green());
  EXPECT_EQ(0x33, c.Blue());
  EXPECT_EQ(0x04030201u, (unsigned int)ON_Color(1, 2, 3, 4));
  // Channels are clamped, not wrapped: 300 and 256 become 0xFF and -5 becomes 0. Wrapping would
  // turn 256 into 0.
  EXPECT_EQ(0x0000FFFFu, (unsigned int)ON_Color(300, 256, -5));
  EXPECT_EQ(0xFFFFFFFFu, (unsigned int)ON_Color::UnsetColor);
  EXPECT_EQ(0x007E7E7Eu, (unsigned int)ON_Color::Gray126);
  // Starts with alpha 0x7F to show that SetFractionalRGB resets it to 0. A fraction of 0.5 is
  // 127.5 of 255 and rounds up to 0x80, and -1.0 is clamped to 0. SetAlpha afterwards changes only
  // the top byte.
  ON_Color d(0x7F000000u);
  d.SetFractionalRGB(1.0, 0.5, -1.0);
  EXPECT_EQ(0x000080FFu, (unsigned int)d);
  d.SetAlpha(0x80);
  EXPECT_EQ(0x800080FFu, (unsigned int)d);
  EXPECT_EQ(0x80, d.Alpha());
}

}  // namespace

TEST(Xform, RotationBetweenDirectionsTakesTheSmallestTurn) {
  // The directions need not be unit length, and the opposite pair has no unique axis, so only the
  // end result can be checked for it. A zero direction must be refused.
  const struct {
    ON_3dVector start, end;
    bool ok;
  } rows[] = {
      {ON_3dVector(1, 0, 0), ON_3dVector(0, 2, 0), true},
      {ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 1), true},
      {ON_3dVector(1, 0, 0), ON_3dVector(-3, 0, 0), true},  // opposite: a half turn
      {ON_3dVector(0, 1, 0), ON_3dVector(0, 1, 0), true},
      {ON_3dVector(0, 0, 0), ON_3dVector(0, 1, 0), false},
  };
  const ON_3dPoint centre(1, 2, 3);
  for (const auto& row : rows) {
    ON_Xform r;
    // A stray value, so that the identity seen after a refusal must have been written by Rotation
    // itself.
    r[0][0] = 7;
    EXPECT_EQ(r.Rotation(row.start, row.end, centre), row.ok);
    if (!row.ok) {
      EXPECT_TRUE(r.IsIdentity());
      continue;
    }
    // A rotation keeps lengths, so the directions are compared as unit vectors: (1, 0, 0) can
    // reach (0, 1, 0) but not (0, 2, 0).
    ON_3dVector s = row.start, e = row.end;
    s.Unitize();
    e.Unitize();
    EXPECT_NEAR(((r * s) - e).Length(), 0, kTol);
    EXPECT_NEAR((r * centre).DistanceTo(centre), 0, kTol);
    // The smallest turn leaves the common normal where it is.
    const ON_3dVector n = ON_CrossProduct(s, e);
    // For equal or opposite directions the cross product vanishes and names no axis, so the check
    // is left out for those rows.
    if (n.Length() > 1e-9) {
      EXPECT_NEAR(((r * n) - n).Length(), 0, kTol);
    }
  }
}
