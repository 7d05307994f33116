// The event watchers, the idle queues and the idle steps they feed.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationKeyframe.h"
#include "animation/AnimationWatchers.h"
#include "animation/IdleQueues.h"
#include "animation/ConstraintService.h"
#include "animation/DeformToolService.h"
#include "animation/SimulationService.h"
#include "common/GuidList.h"
#include "common/TransformMath.h"
#include "rh_doc.h"
#include "support/geometry_near.h"
#include "track_test_support.h"

namespace {

const ON_UUID kPlugInId = ON_UuidFromString(L"6f1c1b2e-8d55-4f0a-9a51-0e3a3f1d2c77");

// A quarter turn about the world z axis through the origin, which takes (1,0,0) to (0,1,0).
ON_Xform RotZ90() { return ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0)); }

// A document with the watchers registered, a linked manager and a clean set of queues.
class WatcherTest : public ::testing::Test {
 protected:
  // The idle queues live outside the fixture, so records left by an earlier test would otherwise
  // be seen here. Idle steps such as ConstraintPivot take no document argument, so the fixture
  // makes its own document the active one.
  void SetUp() override {
    ClearIdleQueues();
    transform.Register();
    transform.Enable(true);
    after.Register();
    after.Enable(true);
    history.Register();
    history.Enable(true);
    RhinoApp().SetActiveDoc(&doc);
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the application stops pointing at the
    // document while it still exists.
    RhinoApp().SetActiveDoc(nullptr);
    ClearIdleQueues();
  }
  const CRhinoObject* AddPoint(const ON_3dPoint& p) { return doc.AddPointObject(p); }
  ON_3dPoint PointOf(const ON_UUID& id) { return doc.LookupObject(id)->BoundingBox().Center(); }

  CommandLineCapture output;
  // Members are destroyed in reverse order: the watchers go first, then the document, then the
  // manager. Keep the manager above them, so that it outlives the watchers that record into it.
  ManagerScope manager;
  CRhinoDoc doc;
  CAnimationTransformWatcher transform{kPlugInId};
  CAnimationAfterTransformWatcher after{kPlugInId};
  CAnimationHistoryBasePointWatcher history;
};

// ---- recording external transforms ----

TEST(RecordExternalTransform, FoldsTranslationRotationAndScaleApart) {
  ManagerScope manager;
  const ON_UUID id = TestObjectId();
  struct Case {
    const char* name;
    std::vector<ON_Xform> moves;
    ON_Xform expected;
  } cases[] = {
      {"translations add",
       {ON_Xform::TranslationTransformation(1, 0, 0), ON_Xform::TranslationTransformation(0, 2, 0)},
       ON_Xform::TranslationTransformation(1, 2, 0)},
      // A later rotation does not turn the earlier translation.
      {"rotation after translation",
       {ON_Xform::TranslationTransformation(1, 0, 0), RotZ90()},
       ON_Xform::TranslationTransformation(1, 0, 0) * RotZ90()},
      {"scales multiply",
       {ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 2), ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 3)},
       ON_Xform::DiagonalTransformation(6)},
  };
  for (const Case& c : cases) {
    ON_Xform taken;
    // The cases share one object id, so the transform left by the case before is taken out first;
    // otherwise the moves of this case would fold onto it.
    manager->TakeAppliedTransform(id, taken);
    for (const ON_Xform& move : c.moves) manager->RecordExternalTransform(id, move, 1.0);
    ON_Xform got;
    ASSERT_TRUE(manager->GetAppliedTransform(id, got)) << c.name;
    // In the rotation case the origin must land on (1,0,0). Plain composition, RotZ90() times the
    // translation, would put it on (0,1,0), so the comparison tells the two rules apart. The
    // scales give 2 * 3 = 6.
    EXPECT_TRUE(XformNear(got, c.expected, 1e-9)) << c.name;
  }
}

TEST(RecordExternalTransform, IgnoresInternalIdentityAndInvalidTransforms) {
  ManagerScope manager;
  const ON_UUID id = TestObjectId();
  ON_Xform nearIdentity = ON_Xform::IdentityTransformation;
  // An offset of 1e-11 is not exactly the identity, so this case needs a tolerance in the identity
  // check and not an exact compare.
  nearIdentity.m_xform[0][3] = 1e-11;
  ON_Xform invalid = ON_Xform::IdentityTransformation;
  invalid.m_xform[0][3] = std::nan("");
  manager->RecordExternalTransform(id, nearIdentity, 0.0);
  manager->RecordExternalTransform(id, invalid, 0.0);
  {
    // The scope marks transforms as the plug-in's own until the block closes. The same translation
    // is recorded again after the block and must then count, which shows that the mark ends with
    // the scope.
    InternalTransformScope scope(&*manager);
    manager->RecordExternalTransform(id, ON_Xform::TranslationTransformation(1, 0, 0), 0.0);
  }
  ON_Xform got;
  EXPECT_FALSE(manager->GetAppliedTransform(id, got));
  EXPECT_FALSE(manager->Transport().IsExternalTransformPending());
  manager->RecordExternalTransform(id, ON_Xform::TranslationTransformation(1, 0, 0), 0.0);
  EXPECT_TRUE(manager->Transport().IsExternalTransformPending());
}

// The first move after a key starts from the rotation and scale of the key before the time.
TEST(RecordExternalTransform, FirstMoveCombinesWithThePreviousQuaternionKey) {
  ManagerScope manager;
  const ON_UUID id = TestObjectId();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  ASSERT_NE(track, nullptr);
  QuaternionKeyframe k0, k2;
  k0.time = 0.0;
  // Each key sets one part only, the scale here and the rotation in k2, so the expected matrix
  // shows which of the two keys the move started from.
  k0.scale = ON_3dVector(2, 2, 2);
  k2.time = 2.0;
  k2.rotation = ON_Quaternion::Rotation(ON_PI / 2, ON_3dVector(0, 0, 1));
  ASSERT_TRUE(track->AddQuaternionKey(k0));
  ASSERT_TRUE(track->AddQuaternionKey(k2));
  const ON_Xform move = ON_Xform::TranslationTransformation(0, 0, 5);
  struct Case {
    double time;
    ON_Xform expected;
  } cases[] = {
      {1.0, move * ON_Xform::DiagonalTransformation(2)},
      {2.0, move * ON_Xform::DiagonalTransformation(2)},  // a key at the time itself is not the previous key
      {-1.0, move * RotZ90()},                            // a negative time means after the last key
  };
  for (const Case& c : cases) {
    ON_Xform got;
    // Taking the transform makes the next record a first move again. Without it the second case
    // would fold onto the first one's result and the key before the time would not be consulted.
    manager->TakeAppliedTransform(id, got);
    manager->RecordExternalTransform(id, move, c.time);
    ASSERT_TRUE(manager->GetAppliedTransform(id, got));
    EXPECT_TRUE(XformNear(got, c.expected, 1e-9)) << "t=" << c.time;
  }
}

// ---- the transform watchers ----

TEST_F(WatcherTest, UserMoveIsRecordedAndCopyRecordsNothingForItsSource) {
  const CRhinoObject* moved = AddPoint(ON_3dPoint(0, 0, 0));
  const CRhinoObject* copied = AddPoint(ON_3dPoint(5, 0, 0));
  // The ids are read before any transform because the document puts a new object in place of a
  // transformed one; the old pointers should not be used afterwards.
  const ON_UUID movedId = moved->Id(), copiedId = copied->Id();
  // The last argument says whether the original is deleted: true makes this a move, false on the
  // next line leaves the source where it was and adds a copy.
  ASSERT_TRUE(doc.TransformObject(CRhinoObjRef(moved), ON_Xform::TranslationTransformation(1, 0, 0), true));
  ASSERT_TRUE(doc.TransformObject(CRhinoObjRef(copied), ON_Xform::TranslationTransformation(0, 3, 0), false));
  ON_Xform got;
  ASSERT_TRUE(manager->GetAppliedTransform(movedId, got));
  EXPECT_TRUE(XformNear(got, ON_Xform::TranslationTransformation(1, 0, 0), 1e-9));
  EXPECT_FALSE(manager->GetAppliedTransform(copiedId, got));
}

TEST_F(WatcherTest, PluginsOwnMovesAreNotRecorded) {
  const CRhinoObject* point = AddPoint(ON_3dPoint(0, 0, 0));
  const ON_UUID id = point->Id();
  {
    // Here the transform reaches the manager through the document and the watchers instead of by a
    // direct call, so the scope has to be open while the document sends its events.
    InternalTransformScope scope(&*manager);
    ASSERT_TRUE(doc.TransformObject(CRhinoObjRef(point), ON_Xform::TranslationTransformation(1, 0, 0), true));
  }
  ON_Xform got;
  EXPECT_FALSE(manager->GetAppliedTransform(id, got));
  EXPECT_FALSE(manager->Transport().IsExternalTransformPending());
}

// A fixed object's drag is taken back and only its base point moves; the
// locked message prints once per operation.
TEST_F(WatcherTest, DragOfAFixedObjectMovesOnlyItsBasePoint) {
  const ON_UUID fixedId = AddPoint(ON_3dPoint(1, 1, 0))->Id();
  // Stands in for the constraint service: it reports one id as fixed and counts the rebinds, so
  // the test needs no real constraints.
  struct FixedOne : ConstraintService {
    ON_UUID fixedId = ON_nil_uuid;
    int rebinds = 0;
    bool IsObjectFixed(const CRhinoDoc&, const ON_UUID& id) override { return ON_UuidCompare(id, fixedId) == 0; }
    void Rebind(CRhinoDoc&) override { ++rebinds; }
  } constraints;
  constraints.fixedId = fixedId;
  const int& rebinds = constraints.rebinds;
  // Declared after the service it registers, so it is destroyed first and the registration ends
  // before the service does.
  ScopedService<ConstraintService> registered(constraints);
  // Empties the captured output, so the search below sees only what the drag itself prints.
  output.Take();
  ASSERT_EQ(doc.TransformObjects({fixedId}, ON_Xform::TranslationTransformation(0, 0, 4)), 1);
  EXPECT_EQ(output.Take().find(L"Object is locked by constraints") != std::wstring::npos, true);
  ON_Xform got;
  EXPECT_FALSE(manager->GetAppliedTransform(fixedId, got));
  // The drag is undone in this idle step, not during the transform: the point returns to (1,1,0),
  // and its base point takes the move instead, (1,1,0) + (0,0,4) = (1,1,4).
  ConstraintPivot();
  EXPECT_TRUE(PointOf(fixedId).DistanceTo(ON_3dPoint(1, 1, 0)) < 1e-12);
  ON_3dPoint basePoint;
  ASSERT_TRUE(ReadBasePointUserString(doc.LookupObject(fixedId)->Attributes(), basePoint));
  EXPECT_TRUE(basePoint.DistanceTo(ON_3dPoint(1, 1, 4)) < 1e-12);
  EXPECT_EQ(rebinds, 1);
  // Taking the drag back is the plug-in's own move: nothing recorded, nothing queued again.
  EXPECT_FALSE(manager->GetAppliedTransform(fixedId, got));
  EXPECT_TRUE(ConstraintPivotQueue().records.empty());
}

// ---- the idle queues ----

TEST_F(WatcherTest, RecordsOfAnEventComposeAndEarlierUnreadyEventsAreDropped) {
  const ON_UUID id = TestObjectId();
  const ON_Xform a = ON_Xform::TranslationTransformation(1, 0, 0), b = RotZ90();
  XYZFrame first, second;
  first.hasPoint = second.hasPoint = true;
  first.point = ON_3dPoint(1, 2, 3);
  second.point = ON_3dPoint(9, 9, 9);
  RecordConstraintPivotTransform(7, doc.RuntimeSerialNumber(), id, id, a, true, first, false, ON_3dPoint::UnsetPoint);
  // Same event and same object as the record before: the product grows on the left, the last
  // transform is replaced, and the before frame stays the first one, since only that one describes
  // the object before the whole event.
  RecordConstraintPivotTransform(7, doc.RuntimeSerialNumber(), id, id, b, true, second, false, ON_3dPoint::UnsetPoint);
  RecordConstraintPivotTransform(7, doc.RuntimeSerialNumber() + 1000, TestObjectId(), id, a, false, first, false,
                                 ON_3dPoint::UnsetPoint);  // another document: ignored
  RecordRigidPushTransform(5, id);  // never marked ready
  RecordRigidPushTransform(9, id);
  const ConstraintPivotEvent& event = ConstraintPivotQueue().records.at(7);
  // Unlike RecordExternalTransform, this is plain composition: b * a takes the origin to (1,0,0)
  // and then turns it to (0,1,0).
  EXPECT_TRUE(XformNear(event.product, b * a, 1e-9));
  EXPECT_TRUE(XformNear(event.last, b, 1e-9));
  ASSERT_EQ(event.objects.size(), 1u);
  EXPECT_EQ(event.objects.begin()->second.beforeFrame.point, ON_3dPoint(1, 2, 3));
  // Marking event 9 ready also discards event 5, which came earlier and was never marked, so an
  // unfinished event cannot stay in the queue.
  MarkRigidPushEventReady(9);
  EXPECT_EQ(RigidPushQueue().records.count(5), 0u);
  EXPECT_TRUE(RigidPushQueue().records.at(9).ready);
  // None of these events is marked ready, so only the size cap can keep the queue from growing to
  // twice the limit.
  for (std::uint32_t e = 100; e < 100 + 2 * kMaxQueuedEvents; ++e) RecordRigidPushTransform(e, id);
  EXPECT_LE(RigidPushQueue().records.size(), kMaxQueuedEvents);
}

TEST_F(WatcherTest, RigidPushHandlesTenDriversPerPass) {
  struct CountingPush : SimulationService {
    int pushed = 0;
    void ApplyRigidPushForDriver(CRhinoDoc&, const ON_UUID&) override { ++pushed; }
  } simulations;
  const int& pushed = simulations.pushed;
  ScopedService<SimulationService> registered(simulations);
  // Eleven different ids, one more than a pass handles, all in the same event.
  for (int i = 0; i < 11; ++i) RecordRigidPushTransform(3, CreateNewUuid());
  MarkRigidPushEventReady(3);
  UpdateRigidPushLive();
  EXPECT_EQ(pushed, 10);
  UpdateRigidPushLive();
  EXPECT_EQ(pushed, 10);  // the eleventh is dropped with its record
}

TEST(IdleQueueReaders, BasePointText) {
  struct Case {
    const wchar_t* text;
    // A comma must follow its number directly, though a space may come after it: "1, 2, 3" parses
    // and "1 ,2 ,3" does not. Semicolons, empty text and fewer than three numbers fail.
    bool ok;
  } cases[] = {{L"1 2 3", true}, {L"1,2,3", true}, {L"1, 2, 3", true}, {L"1;2;3", false},
               {L"1 ,2 ,3", false}, {L"", false}, {L"1 2", false}};
  for (const Case& c : cases) {
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(ParseBasePointText(c.text, x, y, z), c.ok) << ON_wString(c.text).Array();
    if (c.ok) {
      EXPECT_EQ(ON_3dPoint(x, y, z), ON_3dPoint(1, 2, 3));
    }
  }
}

// ---- constraint refresh ----

TEST_F(WatcherTest, RefreshRequestedDuringAnXyzCommandRebindsOnceAtItsEnd) {
  struct Suspendable : ConstraintService {
    bool suspended = false;
    int rebinds = 0;
    bool HasAnyConstraint(const CRhinoDoc&) override { return true; }
    bool IsApplySuspended(const CRhinoDoc&) override { return suspended; }
    void SetApplySuspended(const CRhinoDoc&, bool on) override { suspended = on; }
    void Rebind(CRhinoDoc&) override { ++rebinds; }
  } constraints;
  bool& suspended = constraints.suspended;
  const int& rebinds = constraints.rebinds;
  ScopedService<ConstraintService> registered(constraints);
  // Between Begin and End the requests are only remembered. End then makes a single rebind for
  // both and lifts the suspension that Begin set.
  BeginXyzCommandSuspension(doc);
  EXPECT_TRUE(suspended);
  RequestConstraintRefresh(doc);
  RequestConstraintRefresh(doc);
  EXPECT_EQ(rebinds, 0);
  EndXyzCommandSuspension(doc);
  EXPECT_EQ(rebinds, 1);
  EXPECT_FALSE(suspended);
  // Outside a command: two requests give one rebind at the next idle step,
  // and a suspension someone else set stays.
  suspended = true;
  RequestConstraintRefresh(doc);
  RequestConstraintRefresh(doc);
  // The first step serves both requests and uses them up, so the second finds nothing to do: the
  // count goes from 1 to 2, not to 3.
  RefreshConstraintsAfterEdit();
  RefreshConstraintsAfterEdit();
  EXPECT_EQ(rebinds, 2);
  EXPECT_TRUE(suspended);
}

// ---- Curl clean-up after Delete ----

TEST_F(WatcherTest, DeletedCurlControllerLeavesItsTargetsStacksNotACopys) {
  const ON_UUID kept = CreateNewUuid();
  const CRhinoObject* controller = AddPoint(ON_3dPoint(0, 0, 0));
  const ON_UUID controllerId = controller->Id();
  ON_3dmObjectAttributes attributes;
  // Both the target and its copy carry this list, so the text alone cannot tell which of them the
  // controller really drives; CurlsTarget has to decide.
  attributes.SetUserString(L"Tamsorin.Curl1.ControlStack",
                           FormatGuidList({controllerId, kept}, L';').Array());
  const ON_UUID targetId = doc.AddPointObject(ON_3dPoint(1, 0, 0), &attributes)->Id();
  // A user's copy of the target: the same stack, but the controller is not bound to it.
  doc.AddPointObject(ON_3dPoint(2, 0, 0), &attributes);
  // The controller needs a track of its own, so that the null check at the end proves a removal
  // and not just an absence.
  ASSERT_NE(manager->GetOrCreateTrack(controllerId, TrackType::Curl), nullptr);
  // The stacks are the deformation tools' to edit: the clean-up asks them.
  struct OneController : DeformToolService {
    ON_UUID controllerId = ON_nil_uuid;
    ON_UUID targetId = ON_nil_uuid;
    std::vector<std::pair<ON_UUID, ON_UUID>> removals;  // (target, controller)
    bool IsCurlController(const CRhinoObject& o) override { return ON_UuidCompare(o.Id(), controllerId) == 0; }
    bool CurlsTarget(const CRhinoObject& o, const ON_UUID& target) override {
      return ON_UuidCompare(o.Id(), controllerId) == 0 && ON_UuidCompare(target, targetId) == 0;
    }
    // Only notes the request and leaves the stored list as it is, so the test checks who was asked
    // about and not the edited text.
    bool RemoveFromControlStack(CRhinoDoc&, const ON_UUID& target, const ON_UUID& controller) override {
      removals.emplace_back(target, controller);
      return true;
    }
  } deformTools;
  deformTools.controllerId = controllerId;
  deformTools.targetId = targetId;
  ScopedService<DeformToolService> registered(deformTools);
  // BeginCurlControllerDelete gets only the document, so the selection is what points it to the
  // controller. It has to run while the object still exists; EndCurlControllerDelete follows the
  // deletion.
  controller->Select(true);
  BeginCurlControllerDelete(doc);
  ASSERT_TRUE(doc.DeleteObject(CRhinoObjRef(controllerId)));
  EndCurlControllerDelete(doc);
  // Exactly one removal: a second would mean that the user's copy had been treated as a target
  // too.
  ASSERT_EQ(deformTools.removals.size(), 1u);
  EXPECT_EQ(ON_UuidCompare(deformTools.removals[0].first, targetId), 0);
  EXPECT_EQ(ON_UuidCompare(deformTools.removals[0].second, controllerId), 0);
  EXPECT_EQ(manager->GetTrack(controllerId, TrackType::Curl), nullptr);
}

}  // namespace
