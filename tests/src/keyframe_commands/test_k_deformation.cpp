// K's deformation test and deformation keys on small fixtures: what counts
// as a changed shape, and the offsets a Custom key carries.
#include <gtest/gtest.h>

#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "keyframe_commands/KDeformation.h"
#include "keyframe_commands/KRecordContext.h"
#include "keyframe_commands/KRecording.h"
#include "rh_hostapi.h"

namespace {

using namespace vorlane::commands;

// The bits of k give the corner: bit 0 is x, bit 1 is y and bit 2 is z, so vertex 5 is (1, 0, 1)
// and vertex 6 is (0, 1, 1). One quad on the bottom is enough, as the checks here are about
// vertices.
ON_Mesh CubeMesh() {
  ON_Mesh mesh;
  for (int k = 0; k < 8; ++k) mesh.SetVertex(k, ON_3dPoint(k & 1, (k >> 1) & 1, (k >> 2) & 1));
  mesh.SetQuad(0, 0, 1, 3, 2);
  return mesh;
}

// A rational curve of order 3 with three control points. They are set in homogeneous form, so the
// middle one, (0.5, 0.5, 0) with weight 0.5, lies at (1, 1, 0). The four knots become 0, 0, 1, 1,
// which clamps both ends.
ON_NurbsCurve RationalCurve() {
  ON_NurbsCurve curve(3, true, 3, 3);
  curve.SetCV(0, ON_4dPoint(0, 0, 0, 1));
  curve.SetCV(1, ON_4dPoint(0.5, 0.5, 0, 0.5));
  curve.SetCV(2, ON_4dPoint(1, 0, 0, 1));
  for (int k = 0; k < curve.KnotCount(); ++k) curve.SetKnot(k, k < 2 ? 0.0 : 1.0);
  return curve;
}

TEST(MeshMatchesTransformed, MovedAndTurnedMatchesADraggedVertexDoesNot) {
  const ON_Mesh snapshot = CubeMesh();
  // The right factor applies first: the cube turns about the vertical axis through its centre and
  // is then moved 3 along X.
  const ON_Xform X = ON_Xform::TranslationTransformation(3, 0, 0) *
                     ON_Xform::RotationTransformation(0.7, ON_3dVector::ZAxis, ON_3dPoint(0.5, 0.5, 0.5));
  ON_Mesh current = snapshot;
  current.Transform(X);
  // Starting at -1 shows that the 0 expected below was written by the call and not left over.
  int mismatches = -1;
  EXPECT_TRUE(MeshMatchesTransformed(snapshot, current, {}, X, 0.001, &mismatches));
  EXPECT_EQ(mismatches, 0);
  // A drag of 0.01 is ten times the tolerance of 0.001, and it touches one vertex, hence the count
  // of 1.
  current.m_V[5] += ON_3dVector(0, 0, 0.01);
  EXPECT_FALSE(MeshMatchesTransformed(snapshot, current, {}, X, 0.001, &mismatches));
  EXPECT_EQ(mismatches, 1);
  // The track's expected offsets, when they account for the drag, make it match again.
  std::vector<ON_3dVector> offsets(8, ON_3dVector(0, 0, 0));
  // Offsets belong to the snapshot's own space and are added before X is applied, so the world
  // drag is taken back through the inverse. A vector ignores the translation part, which leaves
  // only the turn to undo.
  offsets[5] = X.Inverse() * ON_3dVector(0, 0, 0.01);
  EXPECT_TRUE(MeshMatchesTransformed(snapshot, current, offsets, X, 0.001, &mismatches));
  // Offsets of another count are ignored, a different vertex count never matches.
  offsets.pop_back();
  EXPECT_FALSE(MeshMatchesTransformed(snapshot, current, offsets, X, 0.001, nullptr));
  ON_Mesh fewer = CubeMesh();
  fewer.m_V.pop_back();
  // With the identity and a tolerance as wide as 1, the remaining seven vertices would all match;
  // only the count can make this fail.
  EXPECT_FALSE(MeshMatchesTransformed(snapshot, fewer, {}, ON_Xform::IdentityTransformation, 1, nullptr));
}

TEST(CurveMatchesTransformed, AWeightChangeCountsBeyondOneBillionth) {
  const ON_NurbsCurve snapshot = RationalCurve();
  struct Case {
    double weightChange;
    bool matches;
  } cases[] = {{0.0, true}, {1e-10, true}, {1e-8, false}};
  for (const Case& c : cases) {
    ON_NurbsCurve current = snapshot;
    ON_4dPoint cv;
    ASSERT_TRUE(current.GetCV(1, cv));
    // Same Euclidean point, another weight.
    const double w = cv.w + c.weightChange;
    // Dividing by the old weight and multiplying by the new one keeps the point in place. The
    // weight is then the only difference, and the distance tolerance of 0.001 could not notice a
    // change of 1e-8.
    current.SetCV(1, ON_4dPoint(cv.x / cv.w * w, cv.y / cv.w * w, cv.z / cv.w * w, w));
    EXPECT_EQ(CurveMatchesTransformed(snapshot, current, {}, ON_Xform::IdentityTransformation, 0.001, nullptr), c.matches)
        << c.weightChange;
  }
}

class DeformationKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = std::make_unique<CRhinoDoc>();
    manager = std::make_unique<AnimationManager>();
  }
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
};

// Follows one drag through the whole path: the baseline is saved, the shape is changed, the change
// is detected, and a key is recorded that accounts for it. The baseline must come first, because
// the offsets are measured from it.
TEST_F(DeformationKeyTest, AMeshKeyHoldsOneOffsetPerVertex) {
  const ON_UUID id = doc->AddMeshObject(CubeMesh())->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  ASSERT_TRUE(SaveInitialGeometry(doc->LookupObject(id), track, 0.0));
  ASSERT_EQ(track->Keyframes().size(), 1u);
  EXPECT_EQ(track->Keyframes()[0].VertexOffsets().size(), 8u);  // the zero baseline

  ON_Mesh moved = CubeMesh();
  moved.m_V[6] += ON_3dVector(0, 0, 1);
  ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(id), moved));
  KRecordContext ctx = MakeKRecordContext(doc.get(), manager.get());
  // The context's time equals the time of the key recorded below. The first check therefore sees
  // only the zero baseline and reports the drag, while the last one sees the new key's offsets.
  ctx.time = 1.0;
  // Looked up after the replacement, so that the object passed on carries the dragged mesh.
  const CRhinoObject* object = doc->LookupObject(id);
  EXPECT_TRUE(IsObjectDeformed(ctx, object, *track, ON_Xform::IdentityTransformation, true));
  ASSERT_TRUE(RecordDeformationKey(ctx, object, *track, 1.0, false));
  ASSERT_EQ(track->Keyframes().size(), 2u);
  const AnimationKeyframe& key = track->Keyframes()[1];
  EXPECT_EQ(key.GetKeyType(), KeyframeType::Custom);
  ASSERT_EQ(key.VertexOffsets().size(), 8u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(key.VertexOffsets()[(size_t)i], i == 6 ? ON_3dVector(0, 0, 1) : ON_3dVector(0, 0, 0)) << i;
  // At the keyed time the track expects the drag: the shape matches again.
  EXPECT_FALSE(IsObjectDeformed(ctx, object, *track, ON_Xform::IdentityTransformation, true));
}

TEST_F(DeformationKeyTest, ACurveWhoseStructureChangedGetsNoKey) {
  const ON_UUID id = doc->AddCurveObject(RationalCurve())->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  ASSERT_TRUE(SaveInitialGeometry(doc->LookupObject(id), track, 0.0));
  // The replacement has order 2 and four control points without weights, against order 3 and three
  // weighted ones in the snapshot. No offset per control point can lead from one to the other, so
  // the call refuses and the baseline key stays alone.
  ON_NurbsCurve longer(3, false, 2, 4);
  for (int i = 0; i < 4; ++i) longer.SetCV(i, ON_3dPoint(i, 0, 0));
  for (int k = 0; k < longer.KnotCount(); ++k) longer.SetKnot(k, k);
  ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(id), longer));
  KRecordContext ctx = MakeKRecordContext(doc.get(), manager.get());
  EXPECT_FALSE(RecordDeformationKey(ctx, doc->LookupObject(id), *track, 0.5, true));
  EXPECT_EQ(track->Keyframes().size(), 1u);
}

TEST_F(DeformationKeyTest, ABoxBrepGetsABrepSnapshotAndNoBaselineKey) {
  ON_Brep brep;
  // A flat unit patch of order 2 in both directions, with 2 by 2 control points and the knots 0
  // and 1 each way.
  ON_NurbsSurface face(3, false, 2, 2, 2, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) face.SetCV(i, j, ON_3dPoint(i, j, 0));
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 2; ++k) face.SetKnot(d, k, k);
  ASSERT_EQ(brep.AddFace(face), 0);
  // The same patch is added twice. The faces overlap, which does not matter here: the test needs
  // only a brep with more than one face.
  ASSERT_EQ(brep.AddFace(face), 1);
  const ON_UUID twoFaces = doc->AddBrepObject(brep)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(twoFaces, TrackType::QuaternionKey);
  ASSERT_TRUE(SaveInitialGeometry(doc->LookupObject(twoFaces), track, 0.0));
  EXPECT_TRUE(track->HasBrepSnapshot());
  EXPECT_FALSE(track->HasSurfaceSnapshot());
  EXPECT_TRUE(track->Keyframes().empty());
  // A second call never replaces the baseline.
  EXPECT_FALSE(SaveInitialGeometry(doc->LookupObject(twoFaces), track, 1.0));

  // With a single face the brep also gets a surface snapshot, and with it a baseline key.
  ON_Brep single;
  ASSERT_EQ(single.AddFace(face), 0);
  const ON_UUID oneFace = doc->AddBrepObject(single)->Id();
  AnimationTrack* surfaceTrack = manager->GetOrCreateTrack(oneFace, TrackType::QuaternionKey);
  ASSERT_TRUE(SaveInitialGeometry(doc->LookupObject(oneFace), surfaceTrack, 0.0));
  EXPECT_TRUE(surfaceTrack->HasBrepSnapshot());
  EXPECT_TRUE(surfaceTrack->HasSurfaceSnapshot());
  ASSERT_EQ(surfaceTrack->Keyframes().size(), 1u);
  // One delta for each of the patch's 2 by 2 control points.
  EXPECT_EQ(surfaceTrack->Keyframes()[0].ComponentDeltas().size(), 4u);
}

}  // namespace
