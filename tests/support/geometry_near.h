#pragma once
// Closeness of points, vectors, quaternions, transforms and boxes, as Google
// Test assertions: EXPECT_TRUE(PointNear(actual, expected, tolerance)). A
// failure prints the expected value against the actual one and the tolerance.
//
// Two meanings, named apart: ...Near bounds each coordinate (or entry) on its
// own, as EXPECT_NEAR on each would; ...Within bounds the distance between
// the two. A NaN anywhere is never near.
#include <gtest/gtest.h>

class ON_3dPoint;
class ON_3dVector;
class ON_Quaternion;
class ON_Xform;
class ON_BoundingBox;

// Each of x, y and z within tolerance of expected's.
::testing::AssertionResult PointNear(const ON_3dPoint& actual, const ON_3dPoint& expected, double tolerance);
::testing::AssertionResult VectorNear(const ON_3dVector& actual, const ON_3dVector& expected, double tolerance);
// Each of a, b, c and d within tolerance (q and -q are not near: the sign counts).
::testing::AssertionResult QuaternionNear(const ON_Quaternion& actual, const ON_Quaternion& expected, double tolerance);
// Each of the sixteen entries within tolerance.
::testing::AssertionResult XformNear(const ON_Xform& actual, const ON_Xform& expected, double tolerance);
// Both corners PointNear.
::testing::AssertionResult BoxNear(const ON_BoundingBox& actual, const ON_BoundingBox& expected, double tolerance);

// No farther than distance from expected.
::testing::AssertionResult PointWithin(const ON_3dPoint& actual, const ON_3dPoint& expected, double distance);
::testing::AssertionResult VectorWithin(const ON_3dVector& actual, const ON_3dVector& expected, double distance);
