// NURBS curves and surfaces against closed forms: circles, lines, bilinear
// patches and cylinders; derivatives against finite differences; archives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "on_archive.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_plane.h"
#include "on_xform.h"
#include "support/geometry_near.h"

namespace {

// Closed-form evaluations agree to rounding of a few operations on values of order 10.
constexpr double kNurbsExact = 1e-12;
// Central differences with step kStep: truncation and rounding both stay below kFiniteDifference.
constexpr double kStep = 1e-5;
// Callers scale this by 1 plus the size of the exact derivative. With values of order 10 rounded
// to about 1e-15, dividing by 2 * kStep gives an error near 5e-11, well inside the limit.
constexpr double kFiniteDifference = 1e-6;

// A tilted plane away from the origin, so no coordinate is special.
ON_Plane NurbsTiltedPlane() { return ON_Plane(ON_3dPoint(1.5, -2.0, 0.75), ON_3dVector(1, 1, 0), ON_3dVector(-1, 1, 1)); }

ON_NurbsCurve Circle(const ON_Plane& plane, double radius) {
  ON_NurbsCurve c;
  EXPECT_TRUE(c.CreateCircle(plane, radius));
  return c;
}

std::vector<ON_3dPoint> HelixPoints(int count) {
  std::vector<ON_3dPoint> pts;
  // Neighbours are half a radian apart on radius 3 and rise by 0.4, so all chords are about 1.537
  // long. None is zero, which the chord-length interpolation needs.
  for (int i = 0; i < count; ++i) pts.emplace_back(3.0 * std::cos(0.5 * i), 3.0 * std::sin(0.5 * i), 0.4 * i);
  return pts;
}

// An order 5 rational curve with a double interior knot and uneven weights.
ON_NurbsCurve RationalQuartic() {
  // Dimension 3, rational, order 5, 8 control points. The knot vector has order + count - 2 = 11
  // entries, without the additional end knot that some conventions store, so the domain runs from
  // 0 to 4.
  ON_NurbsCurve c(3, true, 5, 8);
  const double knots[] = {0, 0, 0, 0, 1, 2.5, 2.5, 4, 4, 4, 4};
  for (int i = 0; i < c.KnotCount(); ++i) c.SetKnot(i, knots[i]);
  for (int i = 0; i < c.CVCount(); ++i) {
    const ON_3dPoint p(i, std::sin(1.3 * i) * 2.0, 0.3 * i * i - 1.0);
    // The weights repeat 0.5, 0.75, 1.0. FromEuclidean takes the point in ordinary coordinates, so
    // its location does not depend on the weight.
    c.SetCV(i, ON_4dPoint::FromEuclidean(p, 0.5 + 0.25 * (i % 3)));
  }
  EXPECT_TRUE(c.IsValid());
  return c;
}

template <class T>
std::vector<unsigned char> WriteNurbsToBuffer(const T& object) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  EXPECT_TRUE(object.Write(archive));
  return archive.Bytes();
}

template <class T>
bool ReadNurbsFromBuffer(const std::vector<unsigned char>& bytes, size_t size, T& object) {
  // Reads the first size bytes only, which lets the truncation tests pass a shorter length with
  // the same vector.
  ON_Read3dmBufferArchive archive(size, bytes.data(), false, 70, 0);
  return object.Read(archive);
}

}  // namespace

// ---- basis and spans ----

TEST(NurbsBasis, SpanIndexSkipsEmptySpansAndHonoursSide) {
  // Order 3, 7 CVs: domain [0, 4], double knot at 2.
  const double knot[] = {0, 0, 1, 2, 2, 3, 4, 4};
  // Span i covers knot[i+1] to knot[i+2] here. At t = 2 side 0 gives span 3, from 2 to 3, and side
  // -1 gives span 1, from 1 to 2; span 2 is empty and is passed over. Parameters outside the
  // domain go to the first or last span.
  struct Row {
    double t;
    int side;
    int span;
  } rows[] = {{-1.0, 0, 0}, {0.0, 0, 0}, {0.5, 0, 0}, {1.0, 0, 1}, {1.0, -1, 0}, {2.0, 0, 3},
              {2.0, -1, 1}, {2.5, 0, 3}, {3.0, -1, 3}, {4.0, 0, 4}, {4.0, -1, 4}, {9.0, 0, 4}};
  for (const Row& r : rows)
    EXPECT_EQ(r.span, ON_NurbsSpanIndex(3, 7, knot, r.t, r.side)) << "t=" << r.t << " side=" << r.side;
}

TEST(NurbsBasis, CubicBezierBasisIsBernstein) {
  const double knot[] = {0, 0, 0, 1, 1, 1};
  for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    // Three rows of four: the values, then the first and the second derivatives of the four basis
    // functions. N[4 + j] is therefore the first derivative of function j.
    double N[3 * 4];
    ASSERT_TRUE(ON_EvaluateNurbsBasisDerivatives(4, knot, t, 2, N));
    const double s = 1 - t;
    const double value[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
    // Product rule on the Bernstein polynomials. At t = 0.5 this gives -0.75, -0.75, 0.75, 0.75,
    // which sums to zero, as it must for functions that add up to 1.
    const double first[4] = {-3 * s * s, 3 * s * s - 6 * t * s, 6 * t * s - 3 * t * t, 3 * t * t};
    const double second[4] = {6 * s, -12 * s + 6 * t, 6 * s - 12 * t, 6 * t};
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(value[j], N[j], kNurbsExact) << "t=" << t << " j=" << j;
      EXPECT_NEAR(first[j], N[4 + j], kNurbsExact) << "t=" << t << " j=" << j;
      EXPECT_NEAR(second[j], N[8 + j], kNurbsExact) << "t=" << t << " j=" << j;
    }
  }
}

// ---- circle ----

TEST(NurbsCircle, PointsLieOnTheCircleWithTangentPerpendicularToRadius) {
  const ON_Plane plane = NurbsTiltedPlane();
  const double r = 2.5;
  const ON_NurbsCurve c = Circle(plane, r);
  ASSERT_TRUE(c.IsValid());
  EXPECT_EQ(ON_Interval(0.0, 2.0 * ON_PI), c.Domain());
  EXPECT_TRUE(c.IsClosed());
  // 201 samples, with both ends of the domain among them, so the seam is evaluated from either
  // side.
  for (int i = 0; i <= 200; ++i) {
    const double t = 2.0 * ON_PI * i / 200.0;
    ON_3dPoint p;
    ON_3dVector d1, d2;
    ASSERT_TRUE(c.Ev2Der(t, p, d1, d2));
    const ON_3dVector radial = p - plane.origin;
    EXPECT_NEAR(r, radial.Length(), kNurbsExact) << "t=" << t;
    EXPECT_NEAR(0.0, radial * plane.zaxis, kNurbsExact) << "t=" << t;
    EXPECT_NEAR(0.0, radial * c.TangentAt(t), kNurbsExact) << "t=" << t;
    // Counter-clockwise about the plane's normal.
    EXPECT_GT(ON_CrossProduct(radial, d1) * plane.zaxis, 0.0) << "t=" << t;
    // The curvature vector of a circle points to the centre with length 1 / r, here 0.4. Dividing
    // the vector to the centre, of length r, by r * r gives just that. It rests on second
    // derivatives, hence the wider tolerance.
    EXPECT_TRUE(VectorWithin(c.CurvatureAt(t), (plane.origin - p) / (r * r), 1e-10)) << "curvature at t=" << t;
  }
  // The quarter points sit on the axes.
  EXPECT_TRUE(PointWithin(c.PointAt(0), plane.origin + r * plane.xaxis, kNurbsExact)) << "start at t=" << 0;
  // The parameter equals the angle at these quarter points. Between them it generally does not,
  // because a rational quadratic arc is not run through at constant speed.
  EXPECT_TRUE(PointWithin(c.PointAt(0.5 * ON_PI), plane.origin + r * plane.yaxis, kNurbsExact)) << "quarter at t=" << 0.5 * ON_PI;
  EXPECT_TRUE(PointWithin(c.PointAt(ON_PI), plane.origin - r * plane.xaxis, kNurbsExact)) << "half at t=" << ON_PI;
  EXPECT_TRUE(PointWithin(c.PointAt(1.5 * ON_PI), plane.origin - r * plane.yaxis, kNurbsExact)) << "three quarters at t=" << 1.5 * ON_PI;
  EXPECT_TRUE(PointWithin(c.PointAtEnd(), c.PointAtStart(), kNurbsExact)) << "closure at t=" << 2 * ON_PI;
}

TEST(NurbsCircle, LengthIsTwoPiR) {
  const double r = 2.5;
  const ON_NurbsCurve c = Circle(NurbsTiltedPlane(), r);
  double length = 0;
  ASSERT_TRUE(c.GetLength(&length));
  // The tolerance is relative, so the permitted error grows with the length itself.
  EXPECT_NEAR(2.0 * ON_PI * r, length, ON_DEFAULT_LENGTH_TOLERANCE * length);
  // Asks for 1e-13 and accepts 1e-12, which leaves room for rounding in the sum and in the
  // expected value.
  ASSERT_TRUE(c.GetLength(&length, 1e-13));
  EXPECT_NEAR(2.0 * ON_PI * r, length, 1e-12 * length);
  // Half the domain is half the circle by symmetry, even across a span boundary.
  const ON_Interval half(0.25 * ON_PI, 1.25 * ON_PI);
  ASSERT_TRUE(c.GetLength(&length, ON_DEFAULT_LENGTH_TOLERANCE, &half));
  EXPECT_NEAR(ON_PI * r, length, ON_DEFAULT_LENGTH_TOLERANCE * length);
}

TEST(NurbsCircle, NormalizedArcLengthPointIsAtTheMatchingAngle) {
  const ON_Plane plane = NurbsTiltedPlane();
  const double r = 2.5;
  const ON_NurbsCurve c = Circle(plane, r);
  for (double s : {0.0, 0.1, 0.125, 0.3, 0.5, 0.77, 1.0}) {
    // Starts outside the domain, so a call that reports success without writing a parameter would
    // not pass unnoticed.
    double t = -1;
    ASSERT_TRUE(c.GetNormalizedArcLengthPoint(s, &t)) << "s=" << s;
    const double angle = 2.0 * ON_PI * s;
    // Equal fractions of length are equal fractions of the full angle on a circle: s = 0.125 lies
    // at 45 degrees.
    const ON_3dPoint expected = plane.origin + r * std::cos(angle) * plane.xaxis + r * std::sin(angle) * plane.yaxis;
    // The point is off by at most the length tolerance along the circle.
    EXPECT_TRUE(PointWithin(c.PointAt(t), expected, 2.0 * ON_PI * r * ON_DEFAULT_LENGTH_TOLERANCE)) << "arc length point at t=" << s;
  }
  double t = 0;
  ASSERT_TRUE(c.GetNormalizedArcLengthPoint(0.5, &t));
  EXPECT_NEAR(ON_PI, t, 1e-7);
  // A quarter of the circumference given as a length, where the calls before gave a fraction. The
  // refusals below cover both forms: fractions outside 0 to 1, and a length of 3 pi r on a curve
  // of 2 pi r.
  ASSERT_TRUE(c.LengthParameter(0.25 * 2.0 * ON_PI * r, &t));
  EXPECT_NEAR(0.5 * ON_PI, t, 1e-7);
  EXPECT_FALSE(c.GetNormalizedArcLengthPoint(1.5, &t));
  EXPECT_FALSE(c.GetNormalizedArcLengthPoint(-0.1, &t));
  EXPECT_FALSE(c.LengthParameter(3.0 * ON_PI * r, &t));
}

// Many fractions at once give each the parameter the one-point form gives
// (the spans measured once), across span boundaries and at both ends; one
// fraction out of [0, 1] refuses the whole call.
TEST(NurbsCircle, ArcLengthPointsAtOnceMatchThemOneByOne) {
  const ON_NurbsCurve c = Circle(NurbsTiltedPlane(), 2.5);
  const double s[] = {0.0, 0.1, 0.125, 0.25, 0.3, 0.5, 0.77, 0.999, 1.0};
  double t[std::size(s)];
  ASSERT_TRUE(c.GetNormalizedArcLengthPoints(static_cast<int>(std::size(s)), s, t, 0.0, 1e-8));
  for (size_t i = 0; i < std::size(s); ++i) {
    double one = -1;
    ASSERT_TRUE(c.GetNormalizedArcLengthPoint(s[i], &one, 1e-8));
    // Compared for equality, not nearness. Both calls are given the same 1e-8, and the batch form
    // has to yield the very same doubles as the single one.
    EXPECT_EQ(one, t[i]) << "s=" << s[i];
  }
  const double bad[] = {0.5, 1.5};
  EXPECT_FALSE(c.GetNormalizedArcLengthPoints(2, bad, t));
}

TEST(NurbsCircle, ClosestPointIsAlongTheRadius) {
  const ON_Plane plane = NurbsTiltedPlane();
  const double r = 2.5;
  const ON_NurbsCurve c = Circle(plane, r);
  for (double angle : {0.0, 0.3, 1.2, ON_PI, 4.0, 6.1}) {
    // Points inside the circle and well outside it. The centre is left out, since all points of
    // the circle are equally near to it and there would be no single answer.
    for (double distance : {0.4, 1.0, 7.0}) {
      const ON_3dVector dir = std::cos(angle) * plane.xaxis + std::sin(angle) * plane.yaxis;
      // Off the plane too: the nearest point is still along the projected radius.
      const ON_3dPoint test = plane.origin + distance * dir + 0.5 * plane.zaxis;
      double t = -1;
      ASSERT_TRUE(c.GetClosestPoint(test, &t)) << "angle=" << angle;
      EXPECT_TRUE(PointWithin(c.PointAt(t), plane.origin + r * dir, 1e-9)) << "closest point at t=" << angle;
    }
  }
  double t = 0;
  // The point is 10 from the centre and so 7.5 from the circle. A search limit of 5 has to fail
  // and one of 8 has to succeed.
  const ON_3dPoint far_point = plane.origin + 10.0 * plane.xaxis;
  EXPECT_FALSE(c.GetClosestPoint(far_point, &t, 5.0));
  EXPECT_TRUE(c.GetClosestPoint(far_point, &t, 8.0));
}

TEST(NurbsCircle, FrameHasTangentXAndYTowardsTheCentre) {
  const ON_Plane plane = NurbsTiltedPlane();
  const ON_NurbsCurve c = Circle(plane, 2.5);
  for (double t : {0.0, 0.7, 2.0, 5.5}) {
    ON_Plane frame;
    ASSERT_TRUE(c.FrameAt(t, frame));
    EXPECT_TRUE(PointWithin(frame.origin, c.PointAt(t), kNurbsExact)) << "origin at t=" << t;
    EXPECT_TRUE(VectorWithin(frame.xaxis, c.TangentAt(t), kNurbsExact)) << "x at t=" << t;
    // The y axis points along the curvature, to the centre; dividing by the radius makes the
    // expected vector a unit one. With x along the tangent, z is then the normal of the circle's
    // plane.
    EXPECT_TRUE(VectorWithin(frame.yaxis, (plane.origin - frame.origin) / 2.5, 1e-10)) << "y at t=" << t;
    EXPECT_TRUE(VectorWithin(frame.zaxis, plane.zaxis, 1e-10)) << "z at t=" << t;
  }
}

TEST(NurbsCircle, RigidAndScalingTransformsKeepItACircle) {
  const ON_Plane plane = NurbsTiltedPlane();
  ON_NurbsCurve c = Circle(plane, 2.5);
  // The product acts from right to left: scale by 1.5 first, then rotate, then translate. The
  // radius becomes 3.75 whatever the other two do.
  const ON_Xform xform = ON_Xform::TranslationTransformation(3, -1, 2) *
                         ON_Xform::RotationTransformation(0.8, ON_3dVector(1, 2, 3), ON_3dPoint(0, 1, 0)) *
                         ON_Xform::ScaleTransformation(ON_3dPoint(1, 1, 1), 1.5);
  ASSERT_TRUE(c.Transform(xform));
  const ON_3dPoint centre = xform * plane.origin;
  ON_3dVector normal = xform * plane.zaxis;
  // The matrix also scales the normal by 1.5, so it needs its unit length back before it serves in
  // the in-plane test.
  normal.Unitize();
  for (int i = 0; i <= 64; ++i) {
    const double t = 2.0 * ON_PI * i / 64.0;
    const ON_3dVector radial = c.PointAt(t) - centre;
    EXPECT_NEAR(2.5 * 1.5, radial.Length(), 1e-11) << "t=" << t;
    EXPECT_NEAR(0.0, radial * normal, 1e-11) << "t=" << t;
  }
}

TEST(NurbsCircle, NonUniformScaleGivesTheEllipse) {
  ON_NurbsCurve c = Circle(ON_Plane::World_xy, 1.0);
  ASSERT_TRUE(c.Transform(ON_Xform::DiagonalTransformation(3.0, 2.0, 1.0)));
  for (int i = 0; i <= 40; ++i) {
    const double t = 2.0 * ON_PI * i / 40.0;
    const ON_3dPoint p = c.PointAt(t);
    // Points (cos a, sin a) go to (3 cos a, 2 sin a), which satisfy x^2 / 9 + y^2 / 4 = 1 whatever
    // the angle a at the parameter is.
    EXPECT_NEAR(1.0, p.x * p.x / 9.0 + p.y * p.y / 4.0, kNurbsExact) << "t=" << t;
  }
}

TEST(NurbsCurve, PerspectiveTransformMatchesTransformedPoints) {
  ON_Xform persp = ON_Xform::IdentityTransformation;
  // The bottom row makes w = 1 + 0.05 x - 0.1 z, so points are divided by a value that changes
  // along the curve. Both test curves stay where w is positive.
  persp.m_xform[3][0] = 0.05;
  persp.m_xform[3][2] = -0.1;
  persp.m_xform[0][3] = 1.0;
  for (bool rational : {false, true}) {
    const ON_NurbsCurve original = rational ? Circle(NurbsTiltedPlane(), 2.0) : [] {
      ON_NurbsCurve k;
      std::vector<ON_3dPoint> pts = HelixPoints(6);
      EXPECT_TRUE(k.CreateInterpolatedCubic(pts));
      return k;
    }();
    ON_NurbsCurve c = original;
    ASSERT_TRUE(c.Transform(persp));
    // Holds for the cubic as well, which starts without weights: w now differs between control
    // points, so the result cannot stay non-rational.
    EXPECT_TRUE(c.IsRational());
    const ON_Interval d = original.Domain();
    for (int i = 0; i <= 20; ++i) {
      const double t = d.ParameterAt(i / 20.0);
      EXPECT_TRUE(PointWithin(c.PointAt(t), persp * original.PointAt(t), 1e-11)) << (rational ? "circle" : "cubic") << " at t=" << t;
    }
  }
}

// A transform of CVs is the matrix times each homogeneous CV, bit for bit:
// stored curves moved by playback must equal what the matrix gives.
TEST(NurbsCurve, AffineTransformOfCVsIsTheMatrixProductExactly) {
  const ON_Xform move = ON_Xform::RotationTransformation(0.83, ON_3dVector(0.2, -1, 0.7), ON_3dPoint(3, -1, 2)) *
                        ON_Xform::TranslationTransformation(0.1, 123.456, -7.25);
  ON_NurbsCurve cubic;
  ASSERT_TRUE(cubic.CreateInterpolatedCubic(HelixPoints(7)));
  for (const ON_NurbsCurve& original : {cubic, Circle(NurbsTiltedPlane(), 2.0)}) {
    ON_NurbsCurve moved = original;
    ASSERT_TRUE(moved.Transform(move));
    // An affine matrix leaves w alone, so a curve without weights must not gain any.
    ASSERT_EQ(moved.IsRational(), original.IsRational());
    for (int i = 0; i < original.CVCount(); ++i) {
      ON_4dPoint before, after;
      ASSERT_TRUE(original.GetCV(i, before));
      ASSERT_TRUE(moved.GetCV(i, after));
      // GetCV returns the homogeneous point for both curves, and the expected value comes from the
      // same matrix product. Plain equality on all four components below rules out even a
      // difference in the last bit.
      const ON_4dPoint expected = move * before;
      EXPECT_EQ(after.x, expected.x) << "cv " << i;
      EXPECT_EQ(after.y, expected.y) << "cv " << i;
      EXPECT_EQ(after.z, expected.z) << "cv " << i;
      EXPECT_EQ(after.w, expected.w) << "cv " << i;
    }
  }
}

// ---- lines and polylines ----

TEST(NurbsLine, LengthClosestPointAndMidpoint) {
  const ON_Line line(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3));
  ON_NurbsCurve c;
  ASSERT_TRUE(c.CreateLine(line));
  EXPECT_EQ(1, c.Degree());
  EXPECT_EQ(ON_Interval(0, 1), c.Domain());
  EXPECT_FALSE(c.IsClosed());
  double length = 0;
  ASSERT_TRUE(c.GetLength(&length));
  EXPECT_NEAR(5.0, length, kNurbsExact);
  double t = 0;
  ASSERT_TRUE(c.GetNormalizedArcLengthPoint(0.5, &t));
  EXPECT_TRUE(PointWithin(c.PointAt(t), ON_3dPoint(2.5, 4, 3), 1e-9)) << "midpoint at t=" << t;
  struct Row {
    ON_3dPoint test;
    // Points beyond an end give that end's parameter. The last row starts from the point at 0.2
    // and moves by (4, -3, 0), which is at right angles to the line's direction (3, 4, 0), so the
    // answer stays 0.2.
    double t;
  } rows[] = {{{1, 2, 3}, 0.0},      {{-5, -5, 0}, 0.0},   {{4, 6, 3}, 1.0},  {{9, 9, 9}, 1.0},
              {{2.5, 4, 7}, 0.5},    {{1 + 3 * 0.2 + 4, 2 + 4 * 0.2 - 3, 3}, 0.2}};
  for (const Row& r : rows) {
    ASSERT_TRUE(c.GetClosestPoint(r.test, &t));
    EXPECT_NEAR(r.t, t, 1e-12) << "test point (" << r.test.x << ", " << r.test.y << ", " << r.test.z << ")";
  }
}

TEST(NurbsPolyline, ChordLengthKnotsAndGlobalClosestPoint) {
  // A U shape: the test point is nearer the right arm, and the left arm holds a worse local minimum.
  const std::vector<ON_3dPoint> pts = {{0, 10, 0}, {0, 0, 0}, {4, 0, 0}, {4, 10, 0}};
  ON_NurbsCurve c;
  ASSERT_TRUE(c.CreatePolyline(pts));
  // The segments are 10, 4 and 10 long, and the knots are their running sum. A parameter on this
  // polyline is thus the length travelled so far.
  const double expected_knots[] = {0, 10, 14, 24};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(expected_knots[i], c.Knot(i));
    EXPECT_TRUE(PointWithin(c.PointAt(expected_knots[i]), pts[(size_t)i], kNurbsExact)) << "vertex at t=" << expected_knots[i];
  }
  double length = 0;
  ASSERT_TRUE(c.GetLength(&length));
  EXPECT_NEAR(24.0, length, kNurbsExact);
  double t = 0;
  ASSERT_TRUE(c.GetClosestPoint(ON_3dPoint(3, 7, 0), &t));
  // The right arm at x = 4 is 1 away and the left arm at x = 0 is 3 away. The right arm starts at
  // parameter 14 and goes up, so height 7 is at 21.
  EXPECT_NEAR(14.0 + 7.0, t, 1e-12);
  // Restricted to the left arm, the local minimum there is the answer.
  const ON_Interval left(0, 10);
  ASSERT_TRUE(c.GetClosestPoint(ON_3dPoint(3, 7, 0), &t, 0.0, &left));
  // The left arm runs down from y = 10, so height 7 is reached after a length of 3.
  EXPECT_NEAR(3.0, t, 1e-12);

  ON_NurbsCurve uniform;
  ASSERT_TRUE(uniform.CreatePolyline(pts, false));
  EXPECT_EQ(3.0, uniform.Knot(3));
  // The repeated point makes a segment of length zero, hence two equal chord-length knots, and the
  // call has to fail.
  const std::vector<ON_3dPoint> repeated = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  EXPECT_FALSE(c.CreatePolyline(repeated));
  EXPECT_EQ(4, c.CVCount());  // unchanged by the failed call
}

TEST(NurbsPolyline, ClosedSquareIsClosed) {
  const std::vector<ON_3dPoint> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  ON_NurbsCurve c;
  ASSERT_TRUE(c.CreatePolyline(pts));
  EXPECT_TRUE(c.IsClosed());
}

TEST(NurbsParabola, LengthAndArcLengthPointMatchTheClosedForm) {
  // y = x^2 for x in [-10, 10] as a quadratic Bezier: the speed varies twentyfold.
  const ON_3dPoint cvs[3] = {{-10, 100, 0}, {0, -100, 0}, {10, 100, 0}};
  ON_NurbsCurve c;
  // Order 3 with 3 control points is a single Bezier span over 0 to 1. Here x = 20 t - 10 and y =
  // 100 (1 - 2 t)^2, which is x^2.
  ASSERT_TRUE(c.CreateClampedUniformNurbs(3, 3, 3, cvs));
  // Arc length from x = 0 to x: x/2 sqrt(1 + 4x^2) + asinh(2x)/4.
  auto from_zero = [](double x) { return 0.5 * x * std::sqrt(1 + 4 * x * x) + 0.25 * std::asinh(2 * x); };
  // The curve is symmetric about x = 0, so the total is twice one half.
  const double total = 2 * from_zero(10);
  for (double tol : {ON_DEFAULT_LENGTH_TOLERANCE, 1e-12}) {
    double length = 0;
    ASSERT_TRUE(c.GetLength(&length, tol));
    EXPECT_NEAR(total, length, tol * total) << "tolerance " << tol;
  }
  for (double x : {-7.0, 0.0, 5.0, 9.5}) {
    double t = 0;
    // Length from the left end to x, as a fraction. The function is odd, so a negative x takes
    // away from the first half; x = 0 gives exactly one half. The parameter should come out as (x
    // + 10) / 20, for instance 0.75 at x = 5.
    ASSERT_TRUE(c.GetNormalizedArcLengthPoint((from_zero(x) + from_zero(10)) / total, &t));
    // Near x = 0 the speed is 20, so the parameter is good to the length tolerance / 20.
    EXPECT_NEAR((x + 10) / 20, t, ON_DEFAULT_LENGTH_TOLERANCE * total / 20) << "x=" << x;
  }
}

// Far from the origin the same parabola, its control points exact there
// too, has the same length: the integration ends and meets the tolerance
// wherever the curve lies.
TEST(NurbsParabola, LengthFarFromTheOriginIsTheLengthAtIt) {
  auto from_zero = [](double x) { return 0.5 * x * std::sqrt(1 + 4 * x * x) + 0.25 * std::asinh(2 * x); };
  const double total = 2 * from_zero(10);
  // Whole numbers are exact in a double up to 2^53, about 9.0e15, so the control points stay exact
  // even at 1e15. Neighbouring doubles are 0.125 apart there, so evaluated positions are coarse
  // while the expected length is unchanged.
  for (const double offset : {0.0, 1e9, 3e9, 0x1p40, 1e15}) {
    SCOPED_TRACE(offset);
    const ON_3dPoint cvs[3] = {{offset - 10, offset + 100, offset}, {offset, offset - 100, offset}, {offset + 10, offset + 100, offset}};
    ON_NurbsCurve c;
    ASSERT_TRUE(c.CreateClampedUniformNurbs(3, 3, 3, cvs));
    double length = 0;
    ASSERT_TRUE(c.GetLength(&length, 1e-8));
    EXPECT_NEAR(total, length, 1e-8 * total);
    double t = 0;
    ASSERT_TRUE(c.GetNormalizedArcLengthPoint(0.5, &t, 1e-8));
    // Half the length is at the vertex of the parabola, where the speed is 20. An error in length
    // therefore turns into a twentieth of it in the parameter.
    EXPECT_NEAR(0.5, t, 1e-8 * total / 20);
  }
}

// ---- interpolation ----

TEST(NurbsInterpolation, PassesThroughItsPointsAtChordLengthParameters) {
  // Starts at two points, the fewest that can be interpolated, and goes on to sizes with interior
  // knots.
  for (int count : {2, 3, 4, 20}) {
    const std::vector<ON_3dPoint> pts = HelixPoints(count);
    ON_NurbsCurve c;
    ASSERT_TRUE(c.CreateInterpolatedCubic(pts)) << count;
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(count + 2, c.CVCount());
    double u = 0;
    for (int k = 0; k < count; ++k) {
      // Adds up the chords exactly as the curve is expected to, so u is the parameter at which
      // point k must be met.
      if (k > 0) u += pts[(size_t)k].DistanceTo(pts[(size_t)k - 1]);
      EXPECT_TRUE(PointWithin(c.PointAt(u), pts[(size_t)k], 1e-10)) << "interpolated point at t=" << u;
    }
    // Natural ends: no second derivative.
    ON_3dPoint p;
    ON_3dVector d1, d2;
    ASSERT_TRUE(c.Ev2Der(c.Domain()[0], p, d1, d2));
    EXPECT_LE(d2.Length(), 1e-10) << count;
    // Side -1 evaluates from the left, which is the side on which the curve lies at the end of its
    // domain.
    ASSERT_TRUE(c.Ev2Der(c.Domain()[1], p, d1, d2, -1));
    EXPECT_LE(d2.Length(), 1e-10) << count;
  }
}

TEST(NurbsInterpolation, TwoPointsGiveTheStraightSegment) {
  const std::vector<ON_3dPoint> pts = {{1, 1, 1}, {4, 5, 1}};
  ON_NurbsCurve c;
  ASSERT_TRUE(c.CreateInterpolatedCubic(pts));
  // The points are (3, 4, 0) apart, a chord of 5, so the fraction s is at parameter 5 s. For s =
  // 0.5 that is (2.5, 3, 1).
  for (double s : {0.25, 0.5, 0.9}) EXPECT_TRUE(PointWithin(c.PointAt(5.0 * s), ON_3dPoint(1 + 3 * s, 1 + 4 * s, 1), kNurbsExact)) << "segment at t=" << s;
}

TEST(NurbsInterpolation, EndTangentsAreHonoured) {
  const std::vector<ON_3dPoint> pts = HelixPoints(7);
  const ON_3dVector start(0, 0, 2), end(1, -1, 0);
  ON_NurbsCurve c;
  // The given vectors are not of unit length. The checks below normalize both sides, so they cover
  // the direction of the end tangents and not their size.
  ASSERT_TRUE(c.CreateInterpolatedCubic(pts, &start, &end));
  EXPECT_TRUE(VectorWithin(c.TangentAt(c.Domain()[0]), start.UnitVector(), kNurbsExact)) << "start tangent at t=" << 0;
  ON_3dPoint p;
  ON_3dVector d1;
  ASSERT_TRUE(c.Ev1Der(c.Domain()[1], p, d1, -1));
  EXPECT_TRUE(VectorWithin(d1.UnitVector(), end.UnitVector(), kNurbsExact)) << "end tangent at t=" << c.Domain()[1];
  // The first three of the cubic's knots sit at the start, so Knot(2) belongs to point 0 and
  // Knot(5) to point 3.
  EXPECT_TRUE(PointWithin(c.PointAt(c.Knot(5)), pts[3], 1e-10)) << "interior point at t=" << c.Knot(5);
}

TEST(NurbsInterpolation, RejectsCoincidentNeighbours) {
  const std::vector<ON_3dPoint> pts = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  ON_NurbsCurve c;
  EXPECT_FALSE(c.CreateInterpolatedCubic(pts));
  // A single point has no chord, so there is nothing to build a parameter range from.
  EXPECT_FALSE(c.CreateInterpolatedCubic(pts.data(), 1));
}

// ---- derivatives ----

TEST(NurbsCurve, DerivativesMatchFiniteDifferences) {
  std::vector<std::pair<const char*, ON_NurbsCurve>> curves;
  curves.emplace_back("circle", Circle(NurbsTiltedPlane(), 2.5));
  ON_NurbsCurve cubic;
  EXPECT_TRUE(cubic.CreateInterpolatedCubic(HelixPoints(20)));
  curves.emplace_back("cubic", cubic);
  curves.emplace_back("rational quartic", RationalQuartic());
  for (const auto& [name, c] : curves) {
    const ON_Interval d = c.Domain();
    for (int i = 1; i < 40; ++i) {
      // Fractions from about 0.033 to 0.960 keep t - kStep and t + kStep inside the domain. The
      // shift of 0.37 avoids the quarter points where the circle is joined: a fraction of 0.25
      // would need i = 9.88.
      const double t = d.ParameterAt((i + 0.37) / 41.0);
      double v[4][3], lo[4][3], hi[4][3];
      ASSERT_TRUE(c.Evaluate(t, 3, 3, &v[0][0]));
      ASSERT_TRUE(c.Evaluate(t - kStep, 3, 3, &lo[0][0]));
      ASSERT_TRUE(c.Evaluate(t + kStep, 3, 3, &hi[0][0]));
      for (int der = 1; der <= 3; ++der) {
        // Derivative der is compared with the central difference of the one below it, so an error
        // in any order shows at that order. Row 0 holds the position.
        const ON_3dVector fd = (ON_3dVector(hi[der - 1]) - ON_3dVector(lo[der - 1])) / (2 * kStep);
        const ON_3dVector exact(v[der]);
        EXPECT_LE((fd - exact).Length(), kFiniteDifference * (1.0 + exact.Length())) << name << " derivative " << der << " t=" << t;
      }
    }
  }
}

TEST(NurbsCurve, NonRationalDerivativesAboveTheDegreeVanish) {
  ON_NurbsCurve c;
  ASSERT_TRUE(c.CreateInterpolatedCubic(HelixPoints(5)));
  double v[6][3];
  ASSERT_TRUE(c.Evaluate(2.0, 5, 3, &v[0][0]));
  // A cubic has no fourth or fifth derivative. The array starts uninitialized, so the zeros have
  // to be written by Evaluate, and they are expected to be exact.
  for (int der = 4; der <= 5; ++der) EXPECT_EQ(ON_3dVector(0, 0, 0), ON_3dVector(v[der])) << der;
}

// ---- editing ----

TEST(NurbsCurve, ReverseAndSetDomainKeepTheShape) {
  const ON_NurbsCurve original = RationalQuartic();
  ON_NurbsCurve reversed = original;
  ASSERT_TRUE(reversed.Reverse());
  // Reversing maps t to -t, so the domain from 0 to 4 becomes -4 to 0 and not 0 to 4 again.
  EXPECT_EQ(ON_Interval(-4, 0), reversed.Domain());
  ON_NurbsCurve scaled = original;
  ASSERT_TRUE(scaled.SetDomain(10, 12));
  EXPECT_EQ(ON_Interval(10, 12), scaled.Domain());
  for (int i = 0; i <= 16; ++i) {
    const double t = 4.0 * i / 16.0;
    EXPECT_TRUE(PointWithin(reversed.PointAt(-t), original.PointAt(t), kNurbsExact)) << "reversed at t=" << t;
    // The domain of length 4 is squeezed into 2, so t goes to 10 + t / 2; t = 3 is found at 11.5.
    EXPECT_TRUE(PointWithin(scaled.PointAt(10 + t / 2), original.PointAt(t), kNurbsExact)) << "reparameterized at t=" << t;
  }
}

TEST(NurbsCurve, InsertKnotAndTrimKeepTheShape) {
  const ON_NurbsCurve original = RationalQuartic();
  ON_NurbsCurve refined = original;
  // The second argument is the multiplicity to reach, not the number to add. 1.7 is new and gains
  // two knots, while 2.5 goes from two to three, so the control points rise by 3 in all.
  ASSERT_TRUE(refined.InsertKnot(1.7, 2));
  ASSERT_TRUE(refined.InsertKnot(2.5, 3));  // already double: one more
  EXPECT_EQ(original.CVCount() + 3, refined.CVCount());
  EXPECT_TRUE(refined.IsValid());
  EXPECT_FALSE(refined.InsertKnot(0.0, 1));  // the domain's end
  for (int i = 0; i <= 40; ++i) {
    const double t = 4.0 * i / 40.0;
    EXPECT_TRUE(PointWithin(refined.PointAt(t), original.PointAt(t), 1e-12)) << "refined at t=" << t;
  }

  ON_NurbsCurve arc = Circle(NurbsTiltedPlane(), 2.5);
  ASSERT_TRUE(arc.Trim(ON_Interval(0.25 * ON_PI, 1.25 * ON_PI)));
  // Trimming keeps the parameters of the part that is left, which is why the points can be
  // compared at equal t further down.
  EXPECT_EQ(ON_Interval(0.25 * ON_PI, 1.25 * ON_PI), arc.Domain());
  EXPECT_TRUE(arc.IsValid());
  double length = 0;
  ASSERT_TRUE(arc.GetLength(&length));
  EXPECT_NEAR(ON_PI * 2.5, length, ON_DEFAULT_LENGTH_TOLERANCE * length);
  const ON_NurbsCurve circle = Circle(NurbsTiltedPlane(), 2.5);
  for (double t : {0.25 * ON_PI, 1.0, 2.0, 1.25 * ON_PI})
    EXPECT_TRUE(PointWithin(arc.PointAt(t), circle.PointAt(t), 1e-12)) << "trimmed at t=" << t;

  ON_NurbsCurve converted;
  const ON_Interval part(1.0, 3.0);
  // The last argument limits the conversion to part of the domain, and the curve that comes back
  // keeps the original parameters there.
  ASSERT_NE(nullptr, original.NurbsCurve(&converted, 0.0, &part));
  EXPECT_EQ(part, converted.Domain());
  EXPECT_TRUE(PointWithin(converted.PointAt(2.2), original.PointAt(2.2), 1e-12)) << "converted at t=" << 2.2;
}

TEST(NurbsCurve, ValidityTable) {
  // Each row edits a fresh RationalQuartic. Knot 5 set to 0.5 falls below knot 4, which is 1; knot
  // 4 set to 0 closes the span between knots 3 and 4. Component 3 of a control point is its
  // weight.
  struct Row {
    const char* what;
    void (*edit)(ON_NurbsCurve&);
    bool valid;
  } rows[] = {
      {"as built", [](ON_NurbsCurve&) {}, true},
      {"decreasing knots", [](ON_NurbsCurve& c) { c.SetKnot(5, 0.5); }, false},
      {"knot repeated beyond the degree",
       [](ON_NurbsCurve& c) {
         // Degree 1 allows an interior knot once. The next row repeats this setup with distinct
         // knots and is valid, so the double knot alone is what fails here.
         c.Create(3, false, 2, 4);
         const double k[] = {0, 1, 1, 2};
         for (int i = 0; i < 4; ++i) c.SetKnot(i, k[i]);
       },
       false},
      {"distinct knots of a polyline",
       [](ON_NurbsCurve& c) {
         c.Create(3, false, 2, 4);
         const double k[] = {0, 1, 1.5, 2};
         for (int i = 0; i < 4; ++i) c.SetKnot(i, k[i]);
       },
       true},
      {"zero weight", [](ON_NurbsCurve& c) { c.CV(3)[3] = 0.0; }, false},
      {"negative weight", [](ON_NurbsCurve& c) { c.CV(2)[3] = -1.0; }, false},
      {"non-finite CV", [](ON_NurbsCurve& c) { c.CV(1)[0] = NAN; }, false},
      {"empty first span", [](ON_NurbsCurve& c) { c.SetKnot(4, 0.0); }, false},
      {"missing knot", [](ON_NurbsCurve& c) { c.m_knot.pop_back(); }, false},
  };
  for (const Row& r : rows) {
    ON_NurbsCurve c = RationalQuartic();
    r.edit(c);
    EXPECT_EQ(r.valid, c.IsValid()) << r.what;
  }
  ON_NurbsCurve c;
  // Three refusals: a dimension of 2, fewer control points than the order, and an order above the
  // limit.
  EXPECT_FALSE(c.Create(2, false, 3, 4));
  EXPECT_FALSE(c.Create(3, false, 5, 4));
  EXPECT_FALSE(c.Create(3, false, ON_NURBS_MAX_ORDER + 1, 40));
}

TEST(NurbsCurve, WeightsAndRationalForms) {
  ON_NurbsCurve c;
  ASSERT_TRUE(c.CreateInterpolatedCubic(HelixPoints(5)));
  const ON_3dPoint p2 = [&] {
    ON_3dPoint p;
    c.GetCV(2, p);
    return p;
  }();
  // Raising the weight must not move the control point. The homogeneous coordinates are multiplied
  // by 3 along with w, so dividing gives the old location again.
  ASSERT_TRUE(c.SetWeight(2, 3.0));
  EXPECT_TRUE(c.IsRational());
  ON_4dPoint h;
  ASSERT_TRUE(c.GetCV(2, h));
  EXPECT_EQ(3.0, h.w);
  EXPECT_TRUE(PointWithin(h.EuclideanPoint(), p2, kNurbsExact)) << "weighted CV at t=" << 2;
  // Refused while a weight differs from 1, since dropping it would change the shape. Once it is 1
  // again, the same call succeeds.
  EXPECT_FALSE(c.MakeNonRational());
  ASSERT_TRUE(c.SetWeight(2, 1.0));
  ASSERT_TRUE(c.MakeNonRational());
  EXPECT_FALSE(c.IsRational());
  ON_3dPoint back;
  ASSERT_TRUE(c.GetCV(2, back));
  EXPECT_TRUE(PointWithin(back, p2, kNurbsExact)) << "unweighted CV at t=" << 2;
}

// ---- archives ----

TEST(NurbsCurveArchive, RoundTripIsBitIdentical) {
  for (const ON_NurbsCurve& c : {Circle(NurbsTiltedPlane(), 2.5), RationalQuartic()}) {
    const std::vector<unsigned char> bytes = WriteNurbsToBuffer(c);
    ON_NurbsCurve back;
    ASSERT_TRUE(ReadNurbsFromBuffer(bytes, bytes.size(), back));
    EXPECT_EQ(c.m_dim, back.m_dim);
    EXPECT_EQ(c.m_is_rat, back.m_is_rat);
    EXPECT_EQ(c.m_order, back.m_order);
    EXPECT_EQ(c.m_cv_count, back.m_cv_count);
    EXPECT_EQ(c.m_knot, back.m_knot);
    EXPECT_EQ(c.m_cv, back.m_cv);
    // Stricter than the comparisons above: equality of doubles takes 0.0 and -0.0 as the same, but
    // their bytes differ.
    EXPECT_EQ(bytes, WriteNurbsToBuffer(back));
  }
}

TEST(NurbsCurveArchive, TruncatedArchivesFailAndLeaveTheCurveAlone) {
  const std::vector<unsigned char> bytes = WriteNurbsToBuffer(RationalQuartic());
  // A circle, so its knots and control points differ from those in the archive and even a partial
  // overwrite would be seen.
  const ON_NurbsCurve sentinel = Circle(ON_Plane::World_xy, 1.0);
  for (size_t size = 0; size < bytes.size(); ++size) {
    ON_NurbsCurve c = sentinel;
    EXPECT_FALSE(ReadNurbsFromBuffer(bytes, size, c)) << "size " << size;
    EXPECT_EQ(sentinel.m_cv, c.m_cv) << "size " << size;
    EXPECT_EQ(sentinel.m_knot, c.m_knot) << "size " << size;
  }
}

TEST(NurbsCurveArchive, LyingCountsAndBadContentFail) {
  auto forge = [](int version, int order, int cv_count, double knot_value) {
    ON_Write3dmBufferArchive w(0, 0, 70, 0);
    w.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, version, 0);
    w.WriteInt(3);
    w.WriteInt(0);
    w.WriteInt(order);
    w.WriteInt(cv_count);
    // Computed from the two control points really written, not from cv_count, so a false count
    // disagrees with the data that follows it.
    const int knot_count = order + 2 - 2;
    w.WriteInt(knot_count);
    // The first knot is 0 and the rest take knot_value: 1 gives a line over 0 to 1, 0 gives an
    // empty domain, and NAN puts a bad number among the knots.
    for (int i = 0; i < knot_count; ++i) w.WriteDouble(i < 1 ? 0.0 : knot_value);
    w.WriteInt(2 * 3);
    // The six coordinates are 0 to 5, so the control points are (0, 1, 2) and (3, 4, 5), with the
    // midpoint (1.5, 2.5, 3.5).
    for (int i = 0; i < 6; ++i) w.WriteDouble(1.0 * i);
    w.EndWrite3dmChunk();
    return w.Bytes();
  };
  ON_NurbsCurve c;
  {
    // Shows first that the hand-written layout can be read, so the rows below fail because of the
    // one value they change.
    const std::vector<unsigned char> good = forge(1, 2, 2, 1.0);
    ASSERT_TRUE(ReadNurbsFromBuffer(good, good.size(), c));
    EXPECT_TRUE(PointWithin(c.PointAt(0.5), ON_3dPoint(1.5, 2.5, 3.5), kNurbsExact)) << "forged line at t=" << 0.5;
  }
  struct Row {
    const char* what;
    std::vector<unsigned char> bytes;
  } rows[] = {
      {"newer major version", forge(2, 2, 2, 1.0)},
      {"cv count beyond the bytes", forge(1, 2, 2000000000, 1.0)},
      {"negative cv count", forge(1, 2, -5, 1.0)},
      {"order above the limit", forge(1, 1000, 2, 1.0)},
      {"empty domain", forge(1, 2, 2, 0.0)},
      {"not a number", forge(1, 2, 2, NAN)},
  };
  for (const Row& r : rows) {
    ON_NurbsCurve k;
    EXPECT_FALSE(ReadNurbsFromBuffer(r.bytes, r.bytes.size(), k)) << r.what;
    // The target starts empty and has to stay so, even where the reader got past several fields
    // before it met the bad one.
    EXPECT_EQ(0, k.CVCount()) << r.what;
  }
}

TEST(NurbsCurveArchive, ObjectRoundTripFindsTheClass) {
  const ON_NurbsCurve c = RationalQuartic();
  ON_Write3dmBufferArchive w(0, 0, 70, 0);
  ASSERT_TRUE(w.WriteObject(c));
  ON_Read3dmBufferArchive r(w.SizeOfArchive(), w.Buffer(), false, 70, 0);
  ON_Object* object = nullptr;
  // ReadObject makes an object of the stored class, and the caller has to delete it. The pointers
  // from the casts refer to that same object, so the delete comes after the last use.
  ASSERT_EQ(1, r.ReadObject(&object));
  const ON_NurbsCurve* back = ON_NurbsCurve::Cast(object);
  ASSERT_NE(nullptr, back);
  EXPECT_NE(nullptr, ON_Curve::Cast(object));
  EXPECT_NE(nullptr, ON_Geometry::Cast(object));
  EXPECT_EQ(nullptr, ON_Surface::Cast(object));
  EXPECT_EQ(ON::curve_object, object->ObjectType());
  EXPECT_EQ(c.m_cv, back->m_cv);
  delete object;
}

// ---- surfaces ----

TEST(NurbsSurface, QuadrilateralIsTheBilinearPatch) {
  // The corners go round the patch: P at (0, 0), Q at (1, 0), R at (1, 1), S at (0, 1).
  const ON_3dPoint P(0, 0, 0), Q(2, 0, 1), R(3, 2, 0), S(0, 1, 2);
  ON_NurbsSurface srf;
  ASSERT_NE(nullptr, ON_NurbsSurfaceQuadrilateral(P, Q, R, S, &srf));
  ASSERT_TRUE(srf.IsValid());
  EXPECT_EQ(ON::surface_object, srf.ObjectType());
  for (double s : {0.0, 0.3, 1.0})
    for (double t : {0.0, 0.6, 1.0}) {
      ON_3dPoint p;
      ON_3dVector du, dv;
      ASSERT_TRUE(srf.Ev1Der(s, t, p, du, dv));
      // Weights the four corners by s and t. At s = 1, t = 0.6 that is 0.4 Q + 0.6 R = (2.6, 1.2,
      // 0.4). The expected partials are this formula differentiated by s and by t.
      const ON_3dPoint expected = (1 - s) * (1 - t) * P + s * (1 - t) * Q + s * t * R + (1 - s) * t * S;
      EXPECT_TRUE(PointWithin(p, expected, kNurbsExact)) << "point at t=" << s + 10 * t;
      EXPECT_TRUE(VectorWithin(du, (1 - t) * (Q - P) + t * (R - S), kNurbsExact)) << "du at t=" << s + 10 * t;
      EXPECT_TRUE(VectorWithin(dv, (1 - s) * (S - P) + s * (R - Q), kNurbsExact)) << "dv at t=" << s + 10 * t;
      EXPECT_TRUE(VectorWithin(srf.NormalAt(s, t), ON_CrossProduct(du, dv).UnitVector(), kNurbsExact)) << "normal at t=" << s + 10 * t;
    }
}

namespace {
// A quarter cylinder of radius r about the z axis: u runs the rational arc, v the height h.
ON_NurbsSurface QuarterCylinder(double r, double h) {
  ON_NurbsSurface srf(3, true, 3, 2, 3, 2);
  const double knot_u[] = {0, 0, 1, 1}, knot_v[] = {0, h};
  for (int i = 0; i < 4; ++i) srf.SetKnot(0, i, knot_u[i]);
  for (int i = 0; i < 2; ++i) srf.SetKnot(1, i, knot_v[i]);
  const ON_3dPoint arc[3] = {{r, 0, 0}, {r, r, 0}, {0, r, 0}};
  // The middle point is the corner of the square around the arc, and the weight cos 45 degrees
  // makes the arc exact. At u = 0.5 x is r (0.25 + 0.5 w) / (0.5 + 0.5 w), about 0.7071 r, as on a
  // circle.
  const double w[3] = {1, std::sqrt(0.5), 1};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) srf.SetCV(i, j, ON_4dPoint::FromEuclidean(arc[i] + ON_3dVector(0, 0, h * j), w[i]));
  return srf;
}
}  // namespace

TEST(NurbsSurface, RationalCylinderPointsNormalsAndPartials) {
  const ON_NurbsSurface srf = QuarterCylinder(2.0, 3.0);
  ASSERT_TRUE(srf.IsValid());
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 4; ++j) {
      const double s = i / 10.0, t = 3.0 * j / 4.0;
      ON_3dPoint p;
      ON_3dVector n;
      ASSERT_TRUE(srf.EvNormal(s, t, p, n));
      EXPECT_NEAR(2.0, std::hypot(p.x, p.y), kNurbsExact);
      EXPECT_NEAR(t, p.z, kNurbsExact);
      // Du x Dv points away from the axis.
      EXPECT_TRUE(VectorWithin(n, ON_3dVector(p.x / 2.0, p.y / 2.0, 0), kNurbsExact)) << "normal at t=" << s;
    }
  // All partials up to second order against differences of the order below.
  for (double s : {0.21, 0.5, 0.83})
    for (double t : {0.4, 2.2}) {
      // Six blocks in the order position, Du, Dv, Duu, Duv, Dvv. The other four arrays hold the
      // same blocks one step up and down in u and in v.
      double v[6][3], su[6][3], sd[6][3], tu[6][3], td[6][3];
      ASSERT_TRUE(srf.Evaluate(s, t, 2, 3, &v[0][0]));
      ASSERT_TRUE(srf.Evaluate(s + kStep, t, 2, 3, &su[0][0]));
      ASSERT_TRUE(srf.Evaluate(s - kStep, t, 2, 3, &sd[0][0]));
      ASSERT_TRUE(srf.Evaluate(s, t + kStep, 2, 3, &tu[0][0]));
      ASSERT_TRUE(srf.Evaluate(s, t - kStep, 2, 3, &td[0][0]));
      auto diff = [](const double a[3], const double b[3]) { return (ON_3dVector(a) - ON_3dVector(b)) / (2 * kStep); };
      // Block is the index of the exact partial in v. Duv is checked twice, once from Du
      // differenced along v and once from Dv differenced along u.
      struct Row {
        const char* what;
        int block;
        ON_3dVector fd;
      } rows[] = {{"Du", 1, diff(su[0], sd[0])},  {"Dv", 2, diff(tu[0], td[0])},  {"Duu", 3, diff(su[1], sd[1])},
                  {"Duv", 4, diff(tu[1], td[1])}, {"Dvu", 4, diff(su[2], sd[2])}, {"Dvv", 5, diff(tu[2], td[2])}};
      for (const Row& r : rows) {
        const ON_3dVector exact(v[r.block]);
        EXPECT_LE((r.fd - exact).Length(), kFiniteDifference * (1.0 + exact.Length())) << r.what << " at " << s << ", " << t;
      }
    }
}

TEST(NurbsSurface, TransformAndArchiveRoundTrip) {
  ON_NurbsSurface srf = QuarterCylinder(2.0, 3.0);
  const ON_Xform xform = ON_Xform::RotationTransformation(0.5, ON_3dVector(1, 0, 1), ON_3dPoint(1, 1, 1));
  const ON_NurbsSurface original = srf;
  ASSERT_TRUE(srf.Transform(xform));
  EXPECT_TRUE(PointWithin(srf.PointAt(0.3, 1.1), xform * original.PointAt(0.3, 1.1), kNurbsExact)) << "transformed at t=" << 0.3;
  const ON_BoundingBox box = srf.BoundingBox();
  // With positive weights a surface lies within the hull of its control points, so the box around
  // them has to contain the evaluated points too.
  EXPECT_TRUE(box.IsPointIn(srf.PointAt(0.6, 2.0)));

  const std::vector<unsigned char> bytes = WriteNurbsToBuffer(srf);
  ON_NurbsSurface back;
  ASSERT_TRUE(ReadNurbsFromBuffer(bytes, bytes.size(), back));
  EXPECT_EQ(srf.m_cv, back.m_cv);
  EXPECT_EQ(srf.m_knot[0], back.m_knot[0]);
  EXPECT_EQ(srf.m_knot[1], back.m_knot[1]);
  EXPECT_EQ(srf.m_order[0], back.m_order[0]);
  EXPECT_EQ(srf.m_cv_count[1], back.m_cv_count[1]);
  for (size_t size = 0; size < bytes.size(); ++size) {
    ON_NurbsSurface s = original;
    EXPECT_FALSE(ReadNurbsFromBuffer(bytes, size, s)) << "size " << size;
    EXPECT_EQ(original.m_cv, s.m_cv) << "size " << size;
  }
}

// The box of a surface is that of its Euclidean CVs: the weight divides, and
// a CV of weight 0 or with a coordinate that is not valid is left out.
TEST(NurbsSurface, BoundingBoxIsThatOfTheValidEuclideanCVs) {
  // Two by three control points and no SetKnot call: the box is expected to come from the control
  // points alone.
  ON_NurbsSurface srf(3, true, 2, 2, 2, 3);
  ASSERT_TRUE(srf.SetCV(0, 0, ON_4dPoint(2, 4, 6, 2)));  // (1, 2, 3)
  ASSERT_TRUE(srf.SetCV(0, 1, ON_4dPoint(-1, 0, 0.5, 1)));
  // With weight 0 there is no ordinary point to divide out. Taken as it stands, it would push the
  // box out to 100 and -100.
  ASSERT_TRUE(srf.SetCV(0, 2, ON_4dPoint(100, -100, 100, 0)));
  ASSERT_TRUE(srf.SetCV(1, 0, ON_4dPoint(50, ON_UNSET_VALUE, 0, 1)));
  ASSERT_TRUE(srf.SetCV(1, 1, ON_4dPoint(-60, std::nan(""), 0, 1)));
  ASSERT_TRUE(srf.SetCV(1, 2, ON_4dPoint(0.5, -3, 1, 0.5)));  // (1, -6, 2)
  const ON_BoundingBox box = srf.BoundingBox();
  ASSERT_TRUE(box.IsValid());
  // Three points are left: (1, 2, 3), (-1, 0, 0.5) and (1, -6, 2). The smallest and largest of
  // their coordinates give the two corners.
  EXPECT_EQ(box.m_min, ON_3dPoint(-1, -6, 0.5));
  EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 3));

  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) ASSERT_TRUE(srf.SetCV(i, j, ON_4dPoint(1, 1, 1, 0)));
  EXPECT_FALSE(srf.BoundingBox().IsValid());
}

TEST(NurbsSurfacePlanar, CVsOnOnePlaneMakeThePlaneOrientedLikeTheSurface) {
  // Without a target surface the function returns a new one, which the unique_ptr takes over.
  std::unique_ptr<ON_NurbsSurface> tilted(ON_NurbsSurfaceQuadrilateral(
      ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 1), ON_3dPoint(1, 1, 1), ON_3dPoint(0, 1, 0)));
  ON_Plane plane;
  ASSERT_TRUE(tilted->IsPlanar(&plane));
  EXPECT_NEAR((plane.zaxis - ON_3dVector(-1, 0, 1).UnitVector()).Length(), 0, 1e-15);
  // The same kind of quad with its second and fourth corners exchanged, so u runs along y and v
  // along x. The cross product y x x is -z, and the plane has to follow it.
  std::unique_ptr<ON_NurbsSurface> flipped(ON_NurbsSurfaceQuadrilateral(
      ON_3dPoint(0, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(1, 0, 0)));
  ASSERT_TRUE(flipped->IsPlanar(&plane));
  EXPECT_EQ(plane.zaxis, ON_3dVector(0, 0, -1));
  // One corner is lifted by 0.001, too much for the default tolerance but accepted when 1e-3 is
  // allowed.
  std::unique_ptr<ON_NurbsSurface> twisted(ON_NurbsSurfaceQuadrilateral(
      ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 1e-3), ON_3dPoint(0, 1, 0)));
  EXPECT_FALSE(twisted->IsPlanar());
  EXPECT_TRUE(twisted->IsPlanar(nullptr, 1e-3));
  ON_NurbsSurface empty;
  EXPECT_FALSE(empty.IsPlanar());
}
