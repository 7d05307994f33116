// Deferred copy transforms applied by the pass and the reset, and the proxy
// that takes its source's moves while it stands in.
#include "evaluation/DeferredCopies.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation_test_support.h"
#include "xyz/BasePointInterop.h"

namespace {

// MakeGroup fills the ids and the track, so a test that needs the driven pair calls it first. The
// proxy test doesn't, and there track stays null.
class DeferredCopyTest : public EvaluationTest {
 protected:
  // A controller box with an active one-key quaternion track driving its
  // top group, and a member box.
  void MakeGroup() {
    controller = AddBox(ON_3dPoint(0, 0, 0));
    member = AddBox(ON_3dPoint(5, 0, 0));
    ASSERT_GE(doc->m_group_table.AddGroup(nullptr, {controller, member}), 0);
    // The only key holds a zero vector and a zero number, so the track adds no move of its own and
    // any shift of the member comes from the test.
    track = Animate(controller, {{0.0, ON_3dVector(0, 0, 0), 0.0}});
    track->SetDrivesTopGroup(true);
  }
  ON_UUID controller, member;
  AnimationTrack* track = nullptr;
};

TEST_F(DeferredCopyTest, UserMovesOfADrivenMemberAreTakenBackWithTheirBasePoint) {
  MakeGroup();
  const ON_BoundingBox rest = Box(member);
  const XYZFrame before = WorldFrameAt(Centre(member));
  ASSERT_TRUE(BasePointInterop::WriteFrameAttributes(*doc, member, before));
  const ON_Xform m1 = ON_Xform::TranslationTransformation(ON_3dVector(2, 0, 0));
  // The two moves don't commute: the box centre goes from x = 5.5 to 7.5 and is then turned 0.5
  // radians about the world origin. Getting back to rest means undoing the turn first and the
  // shift second; the other order leaves the box displaced.
  const ON_Xform m2 = ON_Xform::RotationTransformation(0.5, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(TransformDocumentObject(*doc, member, m1));
  manager->RecordDeferredCopyTransform(member, m1, &before);
  ASSERT_TRUE(TransformDocumentObject(*doc, member, m2));
  // Only the first record carries the frame from before the moves. A null frame on a later record
  // must not displace it, since the base point is expected back at that first frame's point.
  manager->RecordDeferredCopyTransform(member, m2, nullptr);
  manager->ApplyTransforms();
  EXPECT_TRUE(BoxNear(Box(member), rest, 1e-9));
  XYZFrame after;
  ASSERT_TRUE(BasePointInterop::GetFrameFromAttributes(doc->LookupObject(member), after));
  EXPECT_TRUE(PointNear(after.point, before.point, kPlaceTolerance));
  EXPECT_TRUE(manager->DeferredCopies().Records().empty());
}

TEST_F(DeferredCopyTest, AnObjectNoLongerDrivenKeepsTheUsersMoveAndLosesTheRecord) {
  MakeGroup();
  const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(0, 3, 0));
  ASSERT_TRUE(TransformDocumentObject(*doc, member, move));
  const ON_BoundingBox moved = Box(member);
  manager->RecordDeferredCopyTransform(member, move, nullptr);
  // The track is switched off after the move was recorded, so whether the member is still driven
  // has to be decided when the records are applied, not when they are made.
  track->SetEnabled(false);
  ApplyDeferredCopyTransforms(*manager, *doc);
  EXPECT_TRUE(BoxNear(Box(member), moved, kPlaceTolerance));
  EXPECT_TRUE(manager->DeferredCopies().Records().empty());
}

TEST_F(DeferredCopyTest, TheResetTakesBackPendingMovesAndARecordWithoutFrameLeavesTheStrings) {
  MakeGroup();
  const ON_BoundingBox rest = Box(member);
  // The marker lies far from the box, so a base point recomputed from the box centre could not
  // pass for it.
  const XYZFrame marker = WorldFrameAt(ON_3dPoint(40, 40, 40));
  ASSERT_TRUE(BasePointInterop::WriteFrameAttributes(*doc, member, marker));
  const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(0, 0, 7));
  ASSERT_TRUE(doc->TransformObject(CRhinoObjRef(member), move, true, false, false));  // the strings stay behind
  manager->RecordDeferredCopyTransform(member, move, nullptr);
  manager->ResetObjectsToRest(false);
  EXPECT_TRUE(BoxNear(Box(member), rest, 1e-9));
  XYZFrame after;
  ASSERT_TRUE(BasePointInterop::GetFrameFromAttributes(doc->LookupObject(member), after));
  EXPECT_TRUE(PointNear(after.point, ON_3dPoint(40, 40, 33), kPlaceTolerance));  // moved back with the object, not rewritten
}

TEST_F(DeferredCopyTest, AStandInProxyTakesTheSourcesMovesAndTheResetPutsItBack) {
  const ON_UUID source = AddBox(ON_3dPoint(0, 0, 0));
  ON_3dmObjectAttributes a;
  a.m_name = L"box_proxy";
  a.SetUserString(L"Tamsorin.ProxySourceId", ON_UuidToString(source).Array());
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
  // The proxy has the same unit box as the source, so one rest box serves to check both.
  const ON_UUID proxy = doc->AddBrepObject(*brep, &a)->Id();
  Animate(source, {{0.0, ON_3dVector(0, 0, 0), 0.0}, {4.0, ON_3dVector(8, 0, 0), 0.0}});
  const ON_BoundingBox rest = Box(source);
  manager->SetProxyCacheEnabled(true);
  ASSERT_TRUE(doc->LookupObject(proxy)->IsHidden());
  manager->Play();
  manager->Seek(2.0);
  EXPECT_TRUE(doc->LookupObject(source)->IsHidden());
  EXPECT_FALSE(doc->LookupObject(proxy)->IsHidden());
  EXPECT_TRUE(BoxNear(Box(source), rest, kPlaceTolerance));
  // The keys run from x = 0 at time 0 to x = 8 at time 4, so time 2 gives a shift of 4, carried by
  // the proxy alone.
  EXPECT_TRUE(PointNear(Centre(proxy), rest.Center() + ON_3dVector(4, 0, 0), 1e-9));
  AppliedPose pose;
  ASSERT_TRUE(manager->GetLastPose(source, pose));
  // The pose is looked up by the source's id but names the object that was really moved.
  EXPECT_EQ(ON_UuidCompare(pose.objectId, proxy), 0);
  manager->Stop();
  EXPECT_FALSE(doc->LookupObject(source)->IsHidden());
  EXPECT_TRUE(doc->LookupObject(proxy)->IsHidden());
  EXPECT_TRUE(BoxNear(Box(source), rest, kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(proxy), rest, 1e-9));
}

}  // namespace
