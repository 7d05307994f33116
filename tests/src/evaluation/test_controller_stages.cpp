// Where a controller is before its track moves it: the rotation clip's
// base-point snapshot and the inference of its previous transform.
#include <cmath>

#include "evaluation/ControllerStages.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation_test_support.h"
#include "xyz/BasePointInterop.h"

namespace {

TEST(SnapshotStateDiffers, Table) {
  const auto state = [](bool attrs, bool frame, ON_3dPoint p) {
    XZ1SnapshotState s;
    s.valid = true;
    s.useAttributes = attrs;
    s.hasFrame = frame;
    s.point = p;
    return s;
  };
  const ON_3dPoint o(1, 2, 3), unset = ON_3dPoint::UnsetPoint;
  struct Row {
    XZ1SnapshotState a, b;
    bool differs;
  } rows[] = {
      {state(true, true, o), state(true, true, o), false},
      {state(true, true, o), state(false, true, o), true},                         // another copy chosen
      {state(true, true, o), state(true, false, o), true},                         // the plane came or went
      {state(true, true, o), state(true, true, unset), true},                      // one point only
      {state(true, true, unset), state(true, true, unset), false},                 // neither has a point
      {state(true, true, o), state(true, true, o + ON_3dVector(0, 0, 1e-3)), false},  // exactly the tolerance
      {state(true, true, o), state(true, true, o + ON_3dVector(0, 0, 1.1e-3)), true},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(SnapshotStateDiffers(rows[i].a, rows[i].b, 1e-3), rows[i].differs) << "row " << i;
}

class ControllerStagesTest : public EvaluationTest {
 protected:
  XYZFrame Frame(const ON_3dPoint& p) {
    XYZFrame f;
    f.hasPoint = true;
    f.point = p;
    f.hasFrame = true;
    f.frame = ON_Plane(p, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    return f;
  }
};

TEST_F(ControllerStagesTest, AControllerTheUserMovedBetweenPassesIsPickedUpFromItsBasePoint) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  const ON_3dPoint rest = Centre(id);
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, Frame(rest)));
  Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  manager->Seek(1.0);
  ExpectNear(Centre(id), rest + ON_3dVector(2, 0, 0));
  // A move of the user's, base point carried along.
  ASSERT_TRUE(TransformDocumentObject(*doc, id, ON_Xform::TranslationTransformation(0, 0, 5)));
  manager->Seek(1.5);
  ExpectNear(Centre(id), rest + ON_3dVector(3, 0, 0));  // on the track, the user's move not added
  manager->Stop();
  ExpectNear(Centre(id), rest);
}

TEST_F(ControllerStagesTest, InferenceTableForQuaternionControllers) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  const ON_3dPoint U = Centre(id);
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  const ON_Xform cached = ON_Xform::TranslationTransformation(1, 0, 0);
  struct Row {
    const char* name;
    bool writeBase;
    ON_3dVector baseOffset;
    bool hasCache;
    bool forceAbsolute;
    bool expectInferred;
    ON_3dVector expectMove;  // prev * U - U
  } rows[] = {
      {"cache explains the base point", true, {1, 0, 0}, true, false, false, {1, 0, 0}},
      {"base point elsewhere: re-inferred", true, {0, 3, 0}, true, false, true, {0, 3, 0}},
      {"no cache: from the base point", true, {0, 0, 2}, false, false, false, {0, 0, 2}},
      {"forced absolute: nothing inferred", true, {0, 3, 0}, true, true, false, {1, 0, 0}},
      {"no base point: the box centre never overrules the cache", false, {0, 0, 0}, true, false, false, {1, 0, 0}},
  };
  for (const Row& row : rows) {
    ON_3dmObjectAttributes clean = doc->LookupObject(id)->Attributes();
    clean.DeleteUserString(L"XYZ.BasePoint");
    ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), clean));
    if (row.writeBase) {
      ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, Frame(U + row.baseOffset)));
    }
    ON_Xform prev = row.hasCache ? cached : ON_Xform::IdentityTransformation;
    bool hasPrev = row.hasCache;
    const PreviousTransformInference r =
        InferPreviousTransform(*manager, *doc, id, *track, *doc->LookupObject(id), 1.0, row.forceAbsolute, U, prev, hasPrev);
    EXPECT_TRUE(hasPrev) << row.name;
    EXPECT_EQ(r.inferred, row.expectInferred) << row.name;
    ExpectNear(prev * U, U + row.expectMove);
  }
}

TEST_F(ControllerStagesTest, ARotationClipTakesTheBasePointIntoItsTrackOnlyWhileIdle) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* clip = manager->GetOrCreateTrack(id, TrackType::XZ1Clip);
  clip->SetPivot(Centre(id));
  clip->AssignRotationClips({{1.0, 2.0}}, 90.0, true);
  clip->RebuildRotationKeys();
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, Frame(ON_3dPoint(7, 7, 7))));
  manager->ApplyTransforms();  // neither playing nor seeking
  ExpectNear(clip->GetEffectivePivot(), ON_3dPoint(7, 7, 7));
  manager->Play();
  ASSERT_TRUE(BasePointInterop::WriteFrameAttributes(*doc, id, Frame(ON_3dPoint(8, 8, 8))));
  TickAfter(40);
  ExpectNear(clip->GetEffectivePivot(), ON_3dPoint(7, 7, 7));
  manager->Pause();
}

}  // namespace
