/*
 * Compares geometry and builds Google Test results that print both values on failure. The
 * per-coordinate checks pass their members to Coordinates as arrays, XformNear walks the matrix
 * itself, and BoxNear runs PointNear on each corner. The distance checks measure the gap with the
 * type's own methods and leave the verdict to Distance. Bounds are inclusive: a difference equal
 * to the tolerance passes.
 */
#include "support/geometry_near.h"

#include <cmath>
#include <ostream>

#include "on_point.h"
#include "on_quaternion.h"
#include "on_xform.h"

namespace {

// Enough digits that two doubles printed differently are different.
struct Digits {
  double value;
};
// The precision is put back because the same stream goes on to print the tolerance and other plain
// numbers. At 17 digits 0.1 shows as 0.10000000000000001.
std::ostream& operator<<(std::ostream& out, Digits d) {
  const std::streamsize kept = out.precision(17);
  out << d.value;
  out.precision(kept);
  return out;
}

// The same test EXPECT_NEAR makes: false for a NaN on either side.
bool Close(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// The message holds both whole tuples and does not name the coordinate that failed. With tolerance
// 0.1, (1, 2, 3) against (1.05, 2.2, 3) fails on the second coordinate alone.
template <int N>
::testing::AssertionResult Coordinates(const char* what, const double (&actual)[N], const double (&expected)[N],
                                       double tolerance) {
  bool near = true;
  for (int i = 0; i < N; ++i) near = near && Close(actual[i], expected[i], tolerance);
  if (near) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << what << " expected (";
  for (int i = 0; i < N; ++i) failure << (i ? ", " : "") << Digits{expected[i]};
  failure << ") got (";
  for (int i = 0; i < N; ++i) failure << (i ? ", " : "") << Digits{actual[i]};
  return failure << ") within " << tolerance << " per coordinate";
}

// apart is measured by the caller, as its type measures it.
// The host's lengths read a NaN coordinate as nothing (a NaN point is at
// distance 0 from the origin), so the coordinates are checked apart.
template <class Coordinates3>
bool NoNaN(const Coordinates3& p) {
  return !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z);
}

// Stricter than a bound on each coordinate: points that differ by (0.9, 0.9, 0) are near with
// tolerance 1, yet they lie about 1.27 apart and fail here with distance 1.
template <class Coordinates3>
::testing::AssertionResult Distance(const char* what, const Coordinates3& actual, const Coordinates3& expected,
                                    double apart, double distance) {
  if (NoNaN(actual) && NoNaN(expected) && apart <= distance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " expected (" << Digits{expected.x} << ", " << Digits{expected.y}
                                       << ", " << Digits{expected.z} << ") got (" << Digits{actual.x} << ", "
                                       << Digits{actual.y} << ", " << Digits{actual.z} << "): " << apart
                                       << " apart, more than " << distance;
}

}  // namespace

::testing::AssertionResult PointNear(const ON_3dPoint& actual, const ON_3dPoint& expected, double tolerance) {
  return Coordinates<3>("point", {actual.x, actual.y, actual.z}, {expected.x, expected.y, expected.z}, tolerance);
}

::testing::AssertionResult VectorNear(const ON_3dVector& actual, const ON_3dVector& expected, double tolerance) {
  return Coordinates<3>("vector", {actual.x, actual.y, actual.z}, {expected.x, expected.y, expected.z}, tolerance);
}

::testing::AssertionResult QuaternionNear(const ON_Quaternion& actual, const ON_Quaternion& expected,
                                          double tolerance) {
  return Coordinates<4>("quaternion", {actual.a, actual.b, actual.c, actual.d},
                        {expected.a, expected.b, expected.c, expected.d}, tolerance);
}

::testing::AssertionResult XformNear(const ON_Xform& actual, const ON_Xform& expected, double tolerance) {
  // Stops at the first entry out of tolerance, row by row, and names it; both matrices follow in
  // full, since one entry seldom shows what went wrong. A wrong x translation, for example, is
  // reported as entry [0][3].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!Close(actual[r][c], expected[r][c], tolerance)) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "transform entry [" << r << "][" << c << "] expected " << Digits{expected[r][c]} << " got "
                << Digits{actual[r][c]} << " within " << tolerance << "; expected rows";
        for (int i = 0; i < 4; ++i)
          failure << " (" << Digits{expected[i][0]} << ", " << Digits{expected[i][1]} << ", " << Digits{expected[i][2]}
                  << ", " << Digits{expected[i][3]} << ")";
        failure << ", got rows";
        for (int i = 0; i < 4; ++i)
          failure << " (" << Digits{actual[i][0]} << ", " << Digits{actual[i][1]} << ", " << Digits{actual[i][2]}
                  << ", " << Digits{actual[i][3]} << ")";
        return failure;
      }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult BoxNear(const ON_BoundingBox& actual, const ON_BoundingBox& expected, double tolerance) {
  ::testing::AssertionResult min = PointNear(actual.m_min, expected.m_min, tolerance);
  // PointNear's text is kept behind the name of the corner. When the minimum fails the maximum is
  // not compared, so a failure speaks of one corner even if both are off.
  if (!min) return ::testing::AssertionFailure() << "box minimum: " << min.message();
  ::testing::AssertionResult max = PointNear(actual.m_max, expected.m_max, tolerance);
  if (!max) return ::testing::AssertionFailure() << "box maximum: " << max.message();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PointWithin(const ON_3dPoint& actual, const ON_3dPoint& expected, double distance) {
  return Distance("point", actual, expected, actual.DistanceTo(expected), distance);
}

::testing::AssertionResult VectorWithin(const ON_3dVector& actual, const ON_3dVector& expected, double distance) {
  // The length of the difference is measured, so two vectors of equal length in different
  // directions are still apart: (1,0,0) and (0,1,0) by about 1.41.
  return Distance("vector", actual, expected, (actual - expected).Length(), distance);
}
