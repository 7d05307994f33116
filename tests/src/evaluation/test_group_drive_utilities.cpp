#include <cmath>

#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/StandingInference.h"
#include "evaluation_test_support.h"
#include "on_mesh.h"

namespace {

TEST(GroupDriveUtilities, Formatters) {
  EXPECT_EQ(FormatPointForLog(ON_3dPoint(1, 2.5, -3)), L"(1.000000, 2.500000, -3.000000)");
  EXPECT_EQ(FormatPointForLog(ON_3dPoint::UnsetPoint), L"(unset)");
  EXPECT_EQ(FormatQuaternionForLog(ON_Quaternion(0, 0, 0, 0)), L"(1.000000, 0.000000, 0.000000, 0.000000)");
  EXPECT_EQ(FormatQuaternionForLog(ON_Quaternion(0, 0, 0, 2)), L"(0.000000, 0.000000, 0.000000, 1.000000)");
  ON_Xform almost = ON_Xform::IdentityTransformation;
  almost.m_xform[1][3] = 1e-11;
  EXPECT_EQ(FormatXformForLog(almost), L"(identity)");
  EXPECT_EQ(FormatXformForLog(ON_Xform::Unset), L"(invalid)");
  EXPECT_EQ(
      FormatXformForLog(ON_Xform::TranslationTransformation(1, 2, 3)),
      L"T=(1.000000, 2.000000, 3.000000) R=(1.000000, 0.000000, 0.000000, 0.000000) S=(1.000000, 1.000000, 1.000000)");
  EXPECT_STREQ(XYZSourceName(2), L"attrs");
  EXPECT_STREQ(XYZSourceName(7), L"none");
}

TEST(GroupDriveUtilities, ThrottleLetsTheFirstLineThroughAndHoldsTheWindow) {
  const ON_UUID id = ON_UuidFromString(L"0000000a-0000-0000-0000-000000000001");
  EXPECT_FALSE(ThrottleGroupDriveLog(id, 0.25));
  vorlane::win::HostClock::Skip(200);
  EXPECT_TRUE(ThrottleGroupDriveLog(id, 0.25));
  vorlane::win::HostClock::Skip(100);  // 0.3 s after the first: the window did not move
  EXPECT_FALSE(ThrottleGroupDriveLog(id, 0.25));
  EXPECT_TRUE(ThrottleGroupDriveLog(id, 0.25));
  EXPECT_FALSE(ThrottleResetLog(id, 0.15));  // a map of its own
}

using PoseInferenceTest = EvaluationTest;

TEST_F(PoseInferenceTest, FramePoseTransformCarriesThePivotOntoTheFrame) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}});
  XYZFrame f;
  f.hasPoint = true;
  f.point = ON_3dPoint(10, 0, 0);
  f.hasFrame = true;
  f.frame = ON_Plane(f.point, ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
  ON_Xform x;
  ASSERT_TRUE(ComputeFramePoseTransform(f, ON_Plane(), ON_3dPoint(0.5, 0.5, 0.5), *track, x));
  EXPECT_TRUE(PointNear(x * ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(10, 0, 0), kPlaceTolerance));
  EXPECT_TRUE(PointNear(x * ON_3dPoint(1.5, 0.5, 0.5), ON_3dPoint(10, 1, 0), kPlaceTolerance));  // X turned onto Y
  f.hasPoint = false;
  EXPECT_FALSE(ComputeFramePoseTransform(f, ON_Plane(), ON_3dPoint(0.5, 0.5, 0.5), *track, x));
}

TEST_F(PoseInferenceTest, SnapshotPivotTransformAnchorsOnTheMeshVertex) {
  ON_Mesh mesh;
  mesh.m_V = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)};
  mesh.m_F.resize(1);
  mesh.SetTriangle(0, 0, 1, 2);
  const ON_UUID id = doc->AddMeshObject(mesh)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  track->SetMeshSnapshot(mesh);
  ASSERT_TRUE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(3, 4, 0)));
  ON_Xform x;
  ASSERT_TRUE(ComputeSnapshotPivotTransform(*doc->LookupObject(id), *track, ON_Plane(), ON_3dPoint(0, 0, 0), 1, x));
  EXPECT_TRUE(PointNear(x * ON_3dPoint(0, 1, 0), ON_3dPoint(3, 5, 0), kPlaceTolerance));
  EXPECT_TRUE(
      PointNear(ComputeSnapshotCenter(*track, *doc->LookupObject(id)), ON_3dPoint(0.5, 0.5, 0), kPlaceTolerance));
  // Without a snapshot of its kind and without a base point there is nothing to anchor on.
  const ON_UUID box = AddBox(ON_3dPoint(0, 0, 0));
  EXPECT_FALSE(ComputeSnapshotPivotTransform(*doc->LookupObject(box), *track, ON_Plane(), ON_3dPoint(0, 0, 0), 1, x));
}

// A controller the user moved between passes (its base point no longer at
// prev * pivot) is picked up from where it is, not moved by the old delta.
TEST_F(PoseInferenceTest, AControllerMovedBetweenPassesContinuesFromItsBasePoint) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  XYZFrame f;
  f.hasPoint = true;
  f.point = ON_3dPoint(0.5, 0.5, 0.5);
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, f));
  Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  manager->Seek(1.0);
  EXPECT_TRUE(PointNear(Centre(id), ON_3dPoint(2.5, 0.5, 0.5), kPlaceTolerance));
  XYZFrame moved;
  ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(id), moved));
  EXPECT_TRUE(
      PointNear(moved.point, ON_3dPoint(2.5, 0.5, 0.5), kPlaceTolerance));  // the base point followed the controller
  // The user drags the object 10 along Y (its base point with it).
  ASSERT_TRUE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(0, 10, 0)));
  moved.point = ON_3dPoint(2.5, 10.5, 0.5);
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, moved));
  manager->Seek(2.0);
  EXPECT_TRUE(PointNear(Centre(id), ON_3dPoint(4.5, 0.5, 0.5), kPlaceTolerance));  // onto the track, the drag not added
}

}  // namespace

// The change an Open finds between two shapes of one object: the one
// transform that carries every point (turns, moves and scales alike), and
// none where the shapes differ otherwise or their points leave it untold.
TEST(ChangeBetweenShapes, TellsTheOneTransformThatCarriesEveryPointAndNothingElse) {
  ON_Mesh corners;
  for (const double x : {0.0, 2.0})
    for (const double y : {0.0, 1.0})
      for (const double z : {0.0, 3.0}) corners.m_V.push_back(ON_3dPoint(x, y, z));
  ON_Xform turn = ON_Xform::IdentityTransformation;
  turn.Rotation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(1, 1, 0));
  const ON_Xform change =
      ON_Xform::TranslationTransformation(ON_3dVector(3, -2, 1)) * turn * ON_Xform::DiagonalTransformation(2, 1, 0.5);
  ON_Mesh moved = corners;
  moved.Transform(change);
  ON_Xform found;
  ASSERT_TRUE(ChangeBetweenShapes(corners, moved, kShapeFitRounding, found));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(found[i][j], change[i][j], 1e-12) << i << "," << j;

  ON_Mesh bent = moved;
  bent.m_V[5] += ON_3dVector(0, 0, 1e-3);
  EXPECT_FALSE(ChangeBetweenShapes(corners, bent, kShapeFitRounding, found)) << "a deformation is no one transform";
  ON_Mesh fewer = moved;
  fewer.m_V.pop_back();
  EXPECT_FALSE(ChangeBetweenShapes(corners, fewer, kShapeFitRounding, found)) << "another count of points";
  ON_Mesh flat;
  for (const ON_3dPoint& p : corners.m_V) flat.m_V.push_back(ON_3dPoint(p.x, p.y, 0));
  ON_Mesh flatMoved = flat;
  flatMoved.Transform(change);
  EXPECT_FALSE(ChangeBetweenShapes(flat, flatMoved, kShapeFitRounding, found))
      << "a plane leaves the map across it untold";
}
