// The export's frame arithmetic: the frame quaternion, frame-to-frame
// motion with extent ratios, the rigid fit of a mesh onto another, and the
// path-flip diagnostic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/XYZFrame.h"
#include "export/ExportFrameRelations.h"
#include "export/ExportPathFollow.h"
#include "export/ExportSampleMeshes.h"
#include "rh_app.h"

#include "export_test_support.h"

using export_test::kInf;
using export_test::kNaN;
using export_test::UnitQuad;

namespace {

// Frames and meshes are built by hand so that the expected results can be worked out on paper.
// Rotations are compared up to sign, points by distance, and rigid fits by where they send chosen
// points rather than by matrix entries. Several tests walk a table whose row name or inputs go
// into the failure message. The path-flip test also uses state outside the test: it turns on
// RhinoApp's print capture, empties it before the rows, reads it after each call and restores the
// earlier setting at the end.
const double kHalf = std::sqrt(0.5);

// The axes are stored exactly as given, with no normalising, so callers must pass perpendicular
// unit vectors in right-handed order. The rows keep to this: Y, X, -Z is right-handed because Y
// cross X is -Z.
ON_Plane PlaneOfAxes(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  ON_Plane plane;
  plane.origin = ON_3dPoint(7, 8, 9);  // never used
  plane.xaxis = x;
  plane.yaxis = y;
  plane.zaxis = z;
  return plane;
}

// Equal as rotations (q and -q are the same rotation).
void ExpectSameRotation(const ON_Quaternion& actual, const ON_Quaternion& expected, const std::string& row) {
  // For unit quaternions the dot product is the cosine of half the angle between the two
  // rotations. It is flat near 1, so a tolerance of 1e-12 still admits an angle of nearly 3e-6
  // radians.
  const double dot = ON_Quaternion::DotProduct(actual, expected);
  EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12) << row << ": " << actual.a << " " << actual.b << " " << actual.c << " " << actual.d;
}

// The tolerance bounds the straight-line distance, not each coordinate. Directions can be checked
// too, once they are turned into points.
void ExpectPoint(const ON_3dPoint& actual, const ON_3dPoint& expected, double tolerance, const std::string& what) {
  EXPECT_LE(actual.DistanceTo(expected), tolerance) << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// A box of eight corners and six quads, not centred on the origin.
ON_Mesh OffsetBlock() {
  ON_Mesh mesh;
  const double c[8][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 3}, {2, 0, 3}, {2, 1, 3}, {0, 1, 3}};
  // The shift takes corner 0 to (1, -2, 0) and corner 6 to (3, -1, 3). The centre is then (2,
  // -1.5, 1.5), so a fit that confuses the origin with the mesh centre misses its target.
  for (int i = 0; i < 8; ++i) mesh.SetVertex(i, ON_3dPoint(c[i][0] + 1, c[i][1] - 2, c[i][2]));
  // The corners run counter-clockwise seen from outside, so the face normals point outwards.
  const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (int i = 0; i < 6; ++i) mesh.SetQuad(i, f[i][0], f[i][1], f[i][2], f[i][3]);
  return mesh;
}

// Transform works in place, so the copy keeps the caller's mesh usable as the reference.
ON_Mesh TransformedMesh(const ON_Mesh& mesh, const ON_Xform& xform) {
  ON_Mesh out = mesh;
  out.Transform(xform);
  return out;
}

// The point is written both as the frame's point and as the plane's origin, so the two agree. The
// extents are stored even when hasExtents is false; the flag alone says whether they count.
XYZFrame XYZFrameAt(const ON_3dPoint& point, const ON_Plane& axes, const ON_3dVector& extents, bool hasExtents) {
  XYZFrame frame;
  frame.hasPoint = frame.hasFrame = true;
  frame.point = point;
  frame.frame = axes;
  frame.frame.origin = point;
  frame.hasExtents = hasExtents;
  frame.extents = extents;
  return frame;
}

std::vector<std::wstring> CapturedLines() {
  std::vector<ON_wString> strings;
  // Passing true empties the capture buffer, so each call returns just the lines printed since the
  // previous one.
  RhinoApp().CommandWindowCapturedStrings(strings, true);
  std::vector<std::wstring> lines;
  for (const ON_wString& s : strings) lines.emplace_back(static_cast<const wchar_t*>(s));
  return lines;
}

}  // namespace

// A quaternion holds the cosine and sine of half the angle, so a quarter turn has two parts of
// sqrt(0.5). In the row with axes Y, X, -Z the diagonal is 0, 0, -1 and the trace -1; it is a half
// turn about the diagonal between X and Y, hence (0, kHalf, kHalf, 0).
TEST(ExportFrameRelations, QuaternionFromPlaneTakesTheWorldAxesToThePlanes) {
  struct Row {
    const char* name;
    ON_Plane plane;
    ON_Quaternion expected;
  } rows[] = {
      {"world XY", PlaneOfAxes(ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis), ON_Quaternion::Identity},
      {"half turn about Z (trace -1, last branch)", PlaneOfAxes(-ON_3dVector::XAxis, -ON_3dVector::YAxis, ON_3dVector::ZAxis),
       ON_Quaternion(0, 0, 0, 1)},
      {"m00 = m11 >= m22, trace <= 0 (first diagonal branch)",
       PlaneOfAxes(ON_3dVector::YAxis, ON_3dVector::XAxis, -ON_3dVector::ZAxis), ON_Quaternion(0, kHalf, kHalf, 0)},
      {"m11 = m22 > m00 (last branch)", PlaneOfAxes(-ON_3dVector::XAxis, ON_3dVector::ZAxis, ON_3dVector::YAxis),
       ON_Quaternion(0, 0, kHalf, kHalf)},
      {"half turn about Y (second diagonal branch)", PlaneOfAxes(-ON_3dVector::XAxis, ON_3dVector::YAxis, -ON_3dVector::ZAxis),
       ON_Quaternion(0, 0, 1, 0)},
      {"quarter turn about X (positive trace)", PlaneOfAxes(ON_3dVector::XAxis, ON_3dVector::ZAxis, -ON_3dVector::YAxis),
       ON_Quaternion(kHalf, kHalf, 0, 0)},
  };
  for (const Row& row : rows) {
    const ON_Quaternion q = QuaternionFromPlane(row.plane);
    ExpectSameRotation(q, row.expected, row.name);
    // X and Z are enough, since a rotation's Y follows from them. The quarter turn about X is the
    // one row that differs from its own inverse: Z must go to -Y, and the inverse would send it to
    // +Y.
    ExpectPoint(ON_3dPoint(q.Rotate(ON_3dVector::XAxis)), ON_3dPoint(row.plane.xaxis), 1e-12, std::string(row.name) + " X");
    ExpectPoint(ON_3dPoint(q.Rotate(ON_3dVector::ZAxis)), ON_3dPoint(row.plane.zaxis), 1e-12, std::string(row.name) + " Z");
  }
}

TEST(ExportFrameRelations, ExtentRatioFallsBackToOne) {
  struct Row {
    // A reference of 0 or 1e-11 counts as 1, so 3 over 1e-11 gives 3 and not 3e11. A quotient that
    // is zero, negative or not a number gives 1, as does 1 over infinity, which is 0.
    double current, reference, expected;
  } rows[] = {{4, 2, 2}, {2, 0, 2}, {0, 0, 1}, {0, 2, 1}, {-2, 1, 1}, {kNaN, 1, 1}, {1, kInf, 1}, {3, 1e-11, 3}};
  for (const Row& row : rows) EXPECT_EQ(ExtentRatio(row.current, row.reference), row.expected) << row.current << " / " << row.reference;
}

TEST(ExportFrameRelations, FrameRelationsGiveTheMotionBetweenTwoFrames) {
  const ON_Plane world = PlaneOfAxes(ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis);
  const ON_Plane turned = PlaneOfAxes(ON_3dVector::YAxis, -ON_3dVector::XAxis, ON_3dVector::ZAxis);  // a quarter turn about Z
  const XYZFrame reference = XYZFrameAt(ON_3dPoint(1, 0, 0), world, ON_3dVector(1, 2, 4), true);

  // Moved and turned: W maps the reference point onto the current one and turns a quarter about Z.
  const XYZFrame moved = XYZFrameAt(ON_3dPoint(1, 5, 0), turned, ON_3dVector(1, 2, 4), true);
  const FrameRelation r = RelateFrames(reference, moved, ON_3dPoint::Origin, true);
  EXPECT_TRUE(r.hasTransform && r.hasTranslation && r.hasRotation);
  EXPECT_FALSE(r.hasScale);
  ExpectPoint(r.transform * ON_3dPoint(1, 0, 0), ON_3dPoint(1, 5, 0), 1e-12, "reference point");
  // The point lies one unit along X from the reference point. The quarter turn makes that one unit
  // along Y, so from (1, 5, 0) it lands on (1, 6, 0).
  ExpectPoint(r.transform * ON_3dPoint(2, 0, 0), ON_3dPoint(1, 6, 0), 1e-12, "a point one along X");
  ExpectSameRotation(r.rotation, ON_Quaternion(kHalf, 0, 0, kHalf), "quarter turn");

  // Only the extents grew: a history-record object (scale reset) records unit
  // scale, another untracked object the extent ratios.
  const XYZFrame grown = XYZFrameAt(ON_3dPoint(1, 0, 0), world, ON_3dVector(2, 2, 2), true);
  // The last argument is the scale reset. Point and axes agree here, so once the scale is dropped
  // no motion is left and hasTransform is false as well.
  const FrameRelation reset = RelateFrames(reference, grown, ON_3dPoint::Origin, true);
  EXPECT_FALSE(reset.hasScale);
  EXPECT_FALSE(reset.hasTransform);
  const FrameRelation scaled = RelateFrames(reference, grown, ON_3dPoint::Origin, false);
  EXPECT_TRUE(scaled.hasScale);
  // Current over reference for each axis: 2/1, 2/2 and 2/4.
  EXPECT_EQ(scaled.scale, ON_3dVector(2, 1, 0.5));
  // The offset from (1, 0, 0) is (1, 1, 1) and scales to (2, 1, 0.5), giving (3, 1, 0.5). Scaling
  // about the world origin would give x = 4 instead.
  ExpectPoint(scaled.transform * ON_3dPoint(2, 1, 1), ON_3dPoint(3, 1, 0.5), 1e-12, "scaled about the reference point");

  // A reference without a point stands at the pivot.
  XYZFrame pointless;
  const XYZFrame current = XYZFrameAt(ON_3dPoint(3, 3, 3), world, ON_3dVector(), false);
  // The translation is the current point minus the pivot: (3, 3, 3) - (3, 3, 0).
  const FrameRelation fromPivot = RelateFrames(pointless, current, ON_3dPoint(3, 3, 0), true);
  EXPECT_EQ(fromPivot.translation, ON_3dVector(0, 0, 3));
}

TEST(ExportFrameRelations, TheLinearPartDropsTranslationAndProjection) {
  // The right-hand factor applies first, so the matrix has 2, 3, 4 on its diagonal and 4, 5, 6 in
  // its last column. The next line adds a projective term to the bottom row, so both parts have
  // something to lose.
  ON_Xform x = ON_Xform::TranslationTransformation(ON_3dVector(4, 5, 6)) * ON_Xform::DiagonalTransformation(2, 3, 4);
  x.m_xform[3][0] = 0.5;
  const ON_Xform linear = LinearPartOf(x);
  EXPECT_EQ(linear.m_xform[0][3], 0.0);
  EXPECT_EQ(linear.m_xform[2][3], 0.0);
  EXPECT_EQ(linear.m_xform[3][0], 0.0);
  EXPECT_EQ(linear.m_xform[3][3], 1.0);
  EXPECT_EQ(linear.m_xform[1][1], 3.0);
}

TEST(ExportFrameRelations, TheRigidFitRecoversRigidMotionsAndRefusesTheRest) {
  const ON_Mesh reference = OffsetBlock();
  // The axis is oblique and passes through (1, 1, 1), which is neither the world origin nor the
  // block's centre.
  const ON_Xform rotation = ON_Xform::RotationTransformation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(1, 1, 1));
  const ON_Xform moved = ON_Xform::TranslationTransformation(ON_3dVector(5, -1, 2)) * rotation;
  const ON_Xform mirrored = ON_Xform::DiagonalTransformation(-1, 1, 1) * moved;
  struct Row {
    const char* name;
    ON_Xform motion;
  } rigid[] = {{"identity", ON_Xform::IdentityTransformation}, {"turned and moved", moved}};
  for (const Row& row : rigid) {
    ON_Xform fit;
    ASSERT_TRUE(FitRigidTransform(reference, TransformedMesh(reference, row.motion), kRigidFitTolerance, fit)) << row.name;
    // Neither point is a vertex of the block, so the fit is also tested away from the data it was
    // made from.
    for (const ON_3dPoint& p : {ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 5)})
      ExpectPoint(fit * p, row.motion * p, 1e-9, row.name);
  }

  ON_Xform fit;
  // A box is its own mirror image as a shape; only the pairing of vertices by index reveals the
  // mirror. A fit by outline alone could return a proper rotation here.
  ASSERT_TRUE(FitRigidTransform(reference, TransformedMesh(reference, mirrored), kRigidFitTolerance, fit));
  EXPECT_LT(fit.Determinant(), 0.0) << "a mirrored copy fits with a negative z scale";
  ExpectPoint(fit * ON_3dPoint(3, 4, 5), mirrored * ON_3dPoint(3, 4, 5), 1e-9, "mirrored");

  ON_Mesh bent = TransformedMesh(reference, moved);
  bent.m_V[6].z += 0.01;
  EXPECT_FALSE(FitRigidTransform(reference, bent, kRigidFitTolerance, fit)) << "one vertex off the rigid motion";
  ON_Mesh twoVertices;
  twoVertices.SetVertex(0, ON_3dPoint(0, 0, 0));
  twoVertices.SetVertex(1, ON_3dPoint(1, 0, 0));
  // The mesh is fitted onto itself, so the refusal comes from having too few vertices and not from
  // a mismatch.
  EXPECT_FALSE(FitRigidTransform(twoVertices, twoVertices, kRigidFitTolerance, fit)) << "two vertices never fit";
  ON_Mesh line = twoVertices;
  line.SetVertex(2, ON_3dPoint(2, 0, 0));
  EXPECT_FALSE(FitRigidTransform(line, line, kRigidFitTolerance, fit)) << "vertices on one line give no frame";
  ON_Mesh fewer = reference;
  fewer.m_V.pop_back();
  EXPECT_FALSE(FitRigidTransform(reference, fewer, kRigidFitTolerance, fit));
}

TEST(ExportFrameRelations, PathFlipsAreReportedAtTheEdgesAndOnJumpsOrMirrors) {
  const ON_Plane world = PlaneOfAxes(ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis);
  // The previous rotation is the identity, so the angle between previous and current is the row's
  // own turn. A turn of 350 degrees is 10 degrees the short way round and must stay silent, while
  // 120 degrees itself already counts as a flip.
  const ON_Quaternion start = ON_Quaternion::Identity;
  const ON_Xform mirror = ON_Xform::DiagonalTransformation(1, 1, -1);
  const ON_Xform same = ON_Xform::IdentityTransformation;
  const double degree = ON_PI / 180.0;
  struct Row {
    const char* name;
    bool enabled;
    double turnDegrees;
    bool withPrevious;
    const ON_Xform* w;
    bool edge;
    bool printed;
  } rows[] = {
      {"switch off", false, 170, true, &same, true, false},
      {"an edge sample always", true, 0, false, &same, true, true},
      {"a small turn inside", true, 30, true, &same, false, false},
      {"a turn of 120.001 degrees", true, 120.001, true, &same, false, true},
      {"a turn of exactly 120 degrees", true, 120, true, &same, false, true},
      {"a small turn handed back with the other sign", true, 350, true, &same, false, false},
      {"a turn of 119.99 degrees", true, 119.99, true, &same, false, false},
      {"a mirrored W", true, 0, true, &mirror, false, true},
      {"no previous rotation, not an edge", true, 170, false, &same, false, false},
  };
  const bool was = RhinoApp().CaptureCommandWindowPrint(true);
  // Discards whatever was captured earlier, so the first row sees only its own output.
  CapturedLines();
  for (const Row& row : rows) {
    const ON_Quaternion current = ON_Quaternion::Rotation(row.turnDegrees * degree, ON_3dVector::ZAxis);
    const bool printed = LogPathFrameFlip(row.enabled, ON_nil_uuid, L"Ball", ON_nil_uuid, 2, 0.5, 0.25, world, current,
                                          row.withPrevious ? &start : nullptr, *row.w, row.edge);
    const std::vector<std::wstring> lines = CapturedLines();
    EXPECT_EQ(printed, row.printed) << row.name;
    EXPECT_EQ(!lines.empty(), row.printed) << row.name;
    if (row.printed) {
      EXPECT_NE(lines[0].find(L"[ABC Export][GD1][Flip] id="), std::wstring::npos) << row.name;
      EXPECT_NE(lines[0].find(L"name=Ball track="), std::wstring::npos) << row.name;
      EXPECT_NE(lines[0].find(L"idx=2 t=0.500 shift=0.250"), std::wstring::npos) << row.name;
      EXPECT_NE(lines[1].find(L"curX=("), std::wstring::npos) << row.name;
      // The third line appears only when a previous rotation was passed; an edge sample without
      // one prints two.
      EXPECT_EQ(lines.size(), row.withPrevious ? 3u : 2u) << row.name;
    }
  }
  // The capture setting belongs to the application, not to this test, so leaving it changed would
  // affect tests that run later.
  RhinoApp().CaptureCommandWindowPrint(was);
}
