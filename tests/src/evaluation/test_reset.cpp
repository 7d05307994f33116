/*
 * Checks that objects return to rest through Stop, a disabled track or a direct reset, even when
 * tracks, objects or playback itself change in between. A typical test notes the rest boxes,
 * animates, lets passes move the objects, disturbs something and compares the boxes with those
 * noted. The cases differ in what the reset has to work from: recorded poses, stored original
 * geometry or base points. One further test covers the messages and results of baking pools.
 */
#include <cmath>

#include "animation/AnimPool.h"
#include "on_mesh.h"
#include "evaluation_test_support.h"
#include "evaluation/FrameHelpers.h"
#include "rh_watcher.h"
#include "xyz/BasePointInterop.h"

namespace {

using ResetTest = EvaluationTest;

TEST_F(ResetTest, StopPutsEveryObjectBackAfterLongPlayback) {
  std::vector<ON_UUID> ids;
  std::vector<ON_BoundingBox> rest;
  for (int i = 0; i < 5; ++i) {
    ids.push_back(AddBox(ON_3dPoint(3.0 * i, 0, 0)));
    rest.push_back(Box(ids.back()));
    // The last key still holds a turn of 0.3, and 600 ticks of 16 ms make 9.6 s, which ends part
    // way through the 4 s of keys. Stop therefore has a real pose to undo, and the tolerance of
    // 1e-9 leaves little room for error that builds up from pass to pass.
    Animate(ids.back(), {{0.0, {0, 0, 0}, 0.0}, {1.0, {1, 2, 3}, 1.0 + i}, {2.0, {-2, 0, 1}, -2.0}, {4.0, {0, 0, 0}, 0.3}});
  }
  manager->SetLooping(true);
  manager->Play();
  for (int i = 0; i < 600; ++i) TickAfter(16);  // several loops
  manager->Stop();
  EXPECT_EQ(manager->GetCurrentTime(), 0.0);
  EXPECT_EQ(manager->GetLastAppliedTime(), -1.0);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(BoxNear(Box(ids[i]), rest[i], 1e-9));
}

TEST_F(ResetTest, DisablingATrackRevertsItsObjectAndANeverRunTrackChangesNothing) {
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0));
  const ON_BoundingBox rest = Box(a);
  AnimationTrack* track = Animate(a, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  manager->Seek(1.0);
  ASSERT_NEAR(Centre(a).x, 2.5, 1e-9);
  track->SetEnabled(false);
  manager->Seek(1.5);
  EXPECT_TRUE(BoxNear(Box(a), rest, kPlaceTolerance));
  // A transform in Rhino replaces the object, and the new one gets a new serial number. An
  // unchanged number shows that a pass leaves the box alone once it is reverted, instead of moving
  // it by nothing.
  const unsigned int sn = doc->LookupObject(a)->RuntimeSerialNumber();
  manager->Seek(0.5);
  EXPECT_EQ(doc->LookupObject(a)->RuntimeSerialNumber(), sn);
}

TEST_F(ResetTest, RemovedTracksAndDeletedObjectsDuringPlayback) {
  const ON_UUID kept = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID removed = AddBox(ON_3dPoint(3, 0, 0));
  const ON_UUID deleted = AddBox(ON_3dPoint(6, 0, 0));
  const ON_BoundingBox restKept = Box(kept), restRemoved = Box(removed), restDeleted = Box(deleted);
  for (const ON_UUID& id : {kept, removed, deleted}) Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 5, 0}, 1.0}});
  manager->Play();
  TickAfter(500);
  // The first tick has moved this box, but from here on it has no track, so its way back to rest
  // cannot depend on finding one when Stop runs.
  ASSERT_TRUE(manager->RemoveTrack(removed, TrackType::QuaternionKey));
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(deleted)));
  TickAfter(500);
  ASSERT_TRUE(doc->UndeleteObject(doc->LookupObject(deleted)));  // back where the pass had put it
  TickAfter(500);
  manager->Stop();
  EXPECT_TRUE(BoxNear(Box(kept), restKept, kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(removed), restRemoved, kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(deleted), restDeleted, kPlaceTolerance));
}

// A watcher that stops playback while the pass moves objects: the reset
// runs after the pass, so nothing is left moved.
class StopOnTransform : public CRhinoOnTransformObject {
 public:
  explicit StopOnTransform(AnimationManager& manager) : m_manager(manager) {}
  // Called while the pass is still moving boxes, so Stop arrives with work left to do. The check
  // makes later notifications do nothing once playback is off. The manager is held by reference
  // and must outlive the watcher.
  void Notify(const CRhinoOnTransformObject::CParameters&) override {
    if (m_manager.IsPlaying()) m_manager.Stop();
  }

 private:
  AnimationManager& m_manager;
};

TEST_F(ResetTest, StopInsideAWatcherLeavesEveryObjectAtRest) {
  std::vector<ON_UUID> ids;
  std::vector<ON_BoundingBox> rest;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(AddBox(ON_3dPoint(2.0 * i, 0, 0)));
    rest.push_back(Box(ids.back()));
    Animate(ids.back(), {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 3, 0}, 0.7}});
  }
  manager->Play();
  // The watcher lives on the stack, so it is disabled and unregistered before the scope ends and
  // Rhino could call a dead object.
  StopOnTransform watcher(*manager);
  watcher.Register();
  watcher.Enable(true);
  TickAfter(300);
  watcher.Enable(false);
  watcher.Unregister();
  EXPECT_FALSE(manager->IsPlaying());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(BoxNear(Box(ids[i]), rest[i], kPlaceTolerance));
}

// An undo that restores the animation while playing: playback is switched
// off (capture released) and nothing is reset by the manager.
class ClearOnUndo : public CRhinoUndoEventHandler {
 public:
  explicit ClearOnUndo(AnimationManager& m) : manager(m) {}
  void Undo(const CRhinoCommand*, CRhinoDoc&, bool, unsigned int) override { manager.ClearAllTracks(); }
  AnimationManager& manager;
};

TEST_F(ResetTest, ClearAllTracksDuringUndoWhilePlayingSwitchesPlaybackOff) {
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0));
  Animate(a, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  const unsigned int record = doc->BeginUndoRecordEx(L"edit");
  // Added between begin and end so that the handler belongs to this record, which the Undo below
  // plays back while playback is running.
  ASSERT_TRUE(doc->AddCustomUndoEvent(new ClearOnUndo(*manager)));
  doc->EndUndoRecord(record);
  ASSERT_TRUE(manager->SetPlaybackDisplayQuality(PlaybackQualityGentle));
  manager->Play();
  ASSERT_TRUE(doc->Undo());
  EXPECT_FALSE(manager->IsPlaying());
  EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());
  EXPECT_FALSE(manager->Display().IsStateSaved());
  EXPECT_EQ(manager->Registry().TrackCount(), 0u);
}

TEST_F(ResetTest, BakeReportsAndSkipsUpToDatePools) {
  EXPECT_FALSE(manager->BakeQuaternionPools(AnimPoolConfig::Uniform30()));
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"[AnimPool] No quaternion tracks to bake."), std::wstring::npos);
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0));
  Animate(a, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  EXPECT_TRUE(manager->BakeQuaternionPools(AnimPoolConfig::Uniform30()));
  const std::wstring first = RhinoApp().TakeCommandLineHistory();
  EXPECT_NE(first.find(L"[AnimPool] Start baking 1 tracks..."), std::wstring::npos);
  EXPECT_NE(first.find(L"[AnimPool] Summary: 1 succeeded, 0 skipped, 0 failed."), std::wstring::npos);
  // Nothing has changed since the first bake, so the pool is up to date, and skipping it still
  // counts as success.
  EXPECT_TRUE(manager->BakeQuaternionPools(AnimPoolConfig::Uniform30()));
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), L"");
}

}  // namespace

namespace {

TEST_F(ResetTest, StoredOriginalsAreWrittenBackByTheReset) {
  ON_Mesh mesh;
  mesh.m_V = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)};
  mesh.m_F.resize(1);
  mesh.SetTriangle(0, 0, 1, 2);
  const ON_UUID id = doc->AddMeshObject(mesh)->Id();
  StoredGeometry original;
  original.kind = StoredGeometry::Mesh;
  // A copy of its own, which the move of the document's mesh does not reach. The test gives this
  // object no track, so the stored mesh is what the reset has to go by, and the comparison allows
  // no tolerance.
  original.mesh = std::make_shared<ON_Mesh>(mesh);
  manager->Originals().Set(id, original);
  const ON_BoundingBox rest = Box(id);
  ASSERT_TRUE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(0, 0, 5)));
  manager->ResetObjectsToRest(true);
  EXPECT_TRUE(BoxNear(Box(id), rest, 0));
}

}  // namespace

namespace {

TEST_F(ResetTest, AControllerMovedAwayWhileItsPoseIsTheIdentityIsPutBackByItsBasePoint) {
  const ON_UUID controller = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID member = AddBox(ON_3dPoint(3, 0, 0));
  doc->m_group_table.AddGroup(L"Rig", {controller, member});
  const ON_BoundingBox restController = Box(controller), restMember = Box(member);
  XYZFrame base;
  base.hasPoint = true;
  base.point = Centre(controller);
  base.hasFrame = true;
  base.frame = ON_Plane(base.point, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
  // The base point marks the controller's rest centre, (0.5, 0.5, 0.5). Undoing an identity pose
  // would leave the group where it was dragged, so the base point has to show the move: here (3,
  // 1, 0), and both boxes go back by (-3, -1, 0).
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, controller, base));
  // Keys that never move it: every pose it records is the identity.
  Animate(controller, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 0, 0}, 0.0}})->SetDrivesTopGroup(true);
  manager->Seek(1.0);
  AppliedPose pose;
  ASSERT_TRUE(manager->GetLastPose(controller, pose));
  ASSERT_TRUE(pose.transform.IsIdentity(1e-12));
  // The user moves the group (a click on one member picks them all).
  for (const ON_UUID& id : {controller, member}) ASSERT_TRUE(TransformDocumentObject(*doc, id, ON_Xform::TranslationTransformation(3, 1, 0)));
  const std::uint64_t generation = manager->GetBZ1PreviewGeneration();
  manager->ResetObjectsToRest(true);
  EXPECT_TRUE(BoxNear(Box(controller), restController, kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(member), restMember, kPlaceTolerance));  // by the controller's repair, not onto the controller's pivot
  EXPECT_GT(manager->GetBZ1PreviewGeneration(), generation);
  EXPECT_EQ(manager->Pass().AppliedPoses().size(), 0u);
}

}  // namespace

namespace {

TEST_F(ResetTest, TheResetPutsABasePointBackOnItsPivotAndGivesNoneToAnObjectWithout) {
  const ON_UUID framed = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID bare = AddBox(ON_3dPoint(3, 0, 0));
  AnimationTrack* track = Animate(framed, {{0.0, {0, 0, 0}, 0.0}, {2.0, {1, 0, 0}, 0.0}});
  Animate(bare, {{0.0, {0, 0, 0}, 0.0}, {2.0, {1, 0, 0}, 0.0}});
  XYZFrame off;
  off.hasPoint = true;
  // Half a unit off the pivot along Z while the box itself is at rest, so the base point is the
  // only thing the reset has to mend.
  off.point = track->GetEffectivePivot() + ON_3dVector(0, 0, 0.5);
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, framed, off));
  manager->ResetObjectsToRest(true);
  XYZFrame after;
  ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(framed), after));
  EXPECT_LT(after.point.DistanceTo(track->GetEffectivePivot()), 1e-12);
  // The second box was never given a base point; neither the reset nor a run of play and stop may
  // write one.
  EXPECT_FALSE(BasePointInterop::GetFrame(doc->LookupObject(bare), after));
  manager->Play();
  TickAfter(500);
  manager->Stop();
  EXPECT_FALSE(BasePointInterop::GetFrame(doc->LookupObject(bare), after));
}

}  // namespace
