/*
 * Checks an AnimationTrack through its setters and getters: what a new track holds, how changes to
 * its id or kind affect its pool and keys, which pivot wins, and when a manager bakes pools before
 * a scrub. The track cases mostly build one on TestObjectId(), change one thing at a time and read
 * it back. ManagerScope comes in where a track's change has to reach a manager's cache or a scrub
 * has to run. Pools are found by name in a manager shared across tests, and the active document is
 * shared too, so a case that leaves either behind has to undo it before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "track_test_support.h"
#include "animation/AnimPool.h"
#include "rh_doc.h"

namespace {

TEST(TrackBasics, NewTrackDefaults) {
  AnimationTrack track(TestObjectId(), 3);
  EXPECT_EQ(TrackType::Keyframe, track.GetKind());
  EXPECT_TRUE(track.IsEnabled());
  EXPECT_EQ(-1, track.GetDriveGroupIndex());
  EXPECT_EQ(360.0, track.GetRotationClipAngle());
  // NaN stands for a start offset that was not set. It is unequal to itself, so isnan is needed
  // here and an equality check would fail.
  EXPECT_TRUE(std::isnan(track.GetGD1StartOffset()));
  EXPECT_TRUE(track.IsSpeedCurveEnabled());
  EXPECT_TRUE(track.IsPoolDirty());
  EXPECT_EQ(TestObjectId(), track.GetObjectId());
  // Until SetTargetObjectId names another object, the track targets the object it was made for.
  EXPECT_EQ(TestObjectId(), track.GetTargetObjectId());
  EXPECT_TRUE(ON_UuidIsNotNil(track.GetTrackId()));
  // The pool's name is built from the track id, so a new id also changes which pool the track
  // finds.
  EXPECT_EQ(ON_wString(L"TrackPool_") + ON_UuidToString(track.GetTrackId()), track.PoolName());
  EXPECT_TRUE(track.IsEmpty());
}

TEST(TrackBasics, SetTrackIdRenamesThePoolAndDropsTheLink) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetKind(TrackType::QuaternionKey);
  AnimPool* pool = track.GetOrCreatePool();
  ASSERT_NE(nullptr, pool);
  const ON_UUID oldId = track.GetTrackId();
  // Copied before the id changes: afterwards PoolName() gives the new name, and the old pool could
  // be neither checked nor removed.
  const ON_wString oldName = track.PoolName();

  // A nil id is refused, and the refusal leaves both the id and the link to the pool as they were.
  track.SetTrackId(ON_nil_uuid);
  EXPECT_EQ(oldId, track.GetTrackId());
  EXPECT_EQ(pool, track.GetPool());

  const ON_UUID newId = ON_UuidFromString(L"AAAAAAAA-0000-0000-0000-000000000001");
  track.SetTrackId(newId);
  // The id was given in upper case but the name holds it in lower case, as ON_UuidToString prints
  // it.
  EXPECT_EQ(ON_wString(L"TrackPool_aaaaaaaa-0000-0000-0000-000000000001"), track.PoolName());
  EXPECT_EQ(nullptr, track.GetPool());  // no pool under the new name yet
  EXPECT_EQ(pool, AnimPoolManager::Instance().GetPool(oldName));  // the old pool stays
  // The renamed track no longer leads to this pool, so the test removes it by its old name to
  // leave the shared manager as it found it.
  AnimPoolManager::Instance().RemovePool(oldName);
}

TEST(TrackBasics, DestructorRemovesThePool) {
  // The name lives outside the block because the track cannot be asked once it is destroyed.
  // Looking the pool up by name also avoids using a pointer to a pool that is gone.
  ON_wString name;
  {
    AnimationTrack track(TestObjectId(), 3);
    track.SetKind(TrackType::QuaternionKey);
    track.GetOrCreatePool();
    name = track.PoolName();
    EXPECT_NE(nullptr, AnimPoolManager::Instance().GetPool(name));
  }
  EXPECT_EQ(nullptr, AnimPoolManager::Instance().GetPool(name));
}

TEST(TrackBasics, SetKindEmptiesQuaternionKeysOnlyForOtherKinds) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetKind(TrackType::QuaternionKey);
  ASSERT_TRUE(track.AddQuaternionKey(QuaternionKeyframe()));
  // Both of these kinds hold quaternion keys, so the key survives the change from one to the
  // other.
  track.SetKind(TrackType::HistoryTransform);
  EXPECT_EQ(1u, track.QuaternionKeys().size());
  // This kind holds no quaternion keys: the list is emptied on the change, and adding a key is
  // refused from then on.
  track.SetKind(TrackType::XZ1Clip);
  EXPECT_TRUE(track.QuaternionKeys().empty());
  EXPECT_FALSE(track.AddQuaternionKey(QuaternionKeyframe()));
}

TEST(TrackBasics, SetKindDropsTheManagersCaches) {
  ManagerScope manager;
  AnimationTrack track(TestObjectId(), 3);
  const auto owned = manager.Own(track);
  // Drops what the setup may have recorded, so the counts below come from SetKind alone.
  manager->SampleCache().ClearInvalidations();
  track.SetKind(TrackType::Keyframe);  // unchanged: nothing
  EXPECT_TRUE(manager->SampleCache().Invalidations().empty());
  track.SetKind(TrackType::BZ1Position);
  ASSERT_EQ(1u, manager->SampleCache().Invalidations().size());
  // The entry covers the whole track, since another kind may sample differently at times far from
  // its keys.
  EXPECT_TRUE(manager->SampleCache().Invalidations()[0].all);
  EXPECT_EQ(track.GetTrackId(), manager->SampleCache().Invalidations()[0].trackId);
}

TEST(TrackBasics, ScaleReplacesVanishingComponents) {
  AnimationTrack track(TestObjectId(), 3);
  // 0 and 1e-20 become 1 while 2 is kept. A factor of zero would flatten the object along that
  // axis and give a transform without an inverse.
  track.SetScale(ON_3dVector(0, 2, 1e-20));
  EXPECT_EQ(ON_3dVector(1, 2, 1), track.GetScale());
  EXPECT_TRUE(track.HasScale());
}

// The sources are added from the weakest to the strongest, and the pivot follows: world origin,
// then the frame plane's origin (1,2,3), the set pivot (4,5,6), the current frame's point (7,8,9)
// and last the override (-1,-1,-1).
TEST(TrackBasics, EffectivePivotPreference) {
  AnimationTrack track(TestObjectId(), 3);
  EXPECT_EQ(ON_3dPoint::Origin, track.GetEffectivePivot());
  ON_Plane plane = ON_Plane::World_xy;
  plane.origin = ON_3dPoint(1, 2, 3);
  track.SetFramePlane(plane);
  EXPECT_EQ(ON_3dPoint(1, 2, 3), track.GetEffectivePivot());
  track.SetPivot(ON_3dPoint(4, 5, 6));
  EXPECT_EQ(ON_3dPoint(4, 5, 6), track.GetEffectivePivot());
  // A pivot from SetPivot is used but does not count as explicit; a current frame with a point
  // does, as checked below.
  EXPECT_FALSE(track.HasExplicitPivot());
  XYZFrame frame;
  frame.hasPoint = true;
  frame.point = ON_3dPoint(7, 8, 9);
  track.SetCurrentXYZFrame(frame);
  EXPECT_EQ(ON_3dPoint(7, 8, 9), track.GetEffectivePivot());
  EXPECT_TRUE(track.HasExplicitPivot());
  track.SetPivotOverride(ON_3dPoint(-1, -1, -1));
  EXPECT_EQ(ON_3dPoint(-1, -1, -1), track.GetEffectivePivot());
}

TEST(TrackBasics, CurrentFrameTwiceKeepsTheFirstAsInitial) {
  AnimationTrack track(TestObjectId(), 3);
  XYZFrame first, second;
  first.hasPoint = second.hasPoint = true;
  first.point = ON_3dPoint(1, 0, 0);
  second.point = ON_3dPoint(2, 0, 0);
  track.SetCurrentXYZFrame(first);
  track.SetCurrentXYZFrame(second);
  // The first frame stays as the initial one at x = 1, while the second replaces the current frame
  // and moves the stored pivot to x = 2.
  EXPECT_EQ(ON_3dPoint(1, 0, 0), track.InitialFrame().point);
  EXPECT_EQ(ON_3dPoint(2, 0, 0), track.CurrentFrame().point);
  EXPECT_EQ(ON_3dPoint(2, 0, 0), track.StoredPivot());
}

TEST(TrackBasics, BindXYZFrameCompletesFromTheInitialFrame) {
  AnimationTrack track(TestObjectId(), 3);
  XYZFrame initial;
  initial.hasPoint = initial.hasFrame = initial.hasExtents = true;
  initial.point = ON_3dPoint(0, 0, 0);
  initial.frame = ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
  initial.extents = ON_3dVector(2, 3, 0);
  track.SetCurrentXYZFrame(initial);
  // This frame has a point but neither axes nor extents, so the bind has to take those two from
  // the initial frame.
  XYZFrame moved;
  moved.hasPoint = true;
  moved.point = ON_3dPoint(5, 5, 5);
  track.BindXYZFrame(moved);
  EXPECT_EQ(ON_3dPoint(5, 5, 5), track.GetEffectivePivot());
  EXPECT_EQ(ON_3dPoint(5, 5, 5), track.InitialPosition());
  // The plane moves to the bound point but keeps the initial axes: origin (5,5,5) with x still
  // along world Y.
  EXPECT_EQ(ON_3dPoint(5, 5, 5), track.FramePlane().origin);
  EXPECT_NEAR((track.FramePlane().xaxis - ON_3dVector(0, 1, 0)).Length(), 0.0, 1e-12);
  EXPECT_EQ(ON_3dVector(2, 3, 1), track.GetScale());  // a zero extent becomes 1
  XYZFrame noPoint;
  track.BindXYZFrame(noPoint);  // ignored
  EXPECT_EQ(ON_3dPoint(5, 5, 5), track.GetEffectivePivot());
}

TEST(TrackBasics, TopGroupFlag) {
  AnimationTrack track(TestObjectId(), 3);
  track.SetTopGroupIndex(4);
  track.SetDrivesTopGroup(true);
  EXPECT_EQ(4, track.GetDriveGroupIndex());
  // Turning the flag off forgets the index 4 instead of hiding it, so HasTopGroupIndex() is false
  // as well.
  track.SetDrivesTopGroup(false);
  EXPECT_EQ(-1, track.GetDriveGroupIndex());
  EXPECT_FALSE(track.HasTopGroupIndex());
}

TEST(TrackBasics, GD1ChainMembers) {
  AnimationTrack track(TestObjectId(), 1);
  const ON_UUID target = ON_UuidFromString(L"00000000-0000-0000-0000-000000000002");
  const ON_UUID follower = ON_UuidFromString(L"00000000-0000-0000-0000-000000000003");
  track.SetTargetObjectId(target);
  // A member must be a new object: nil, the track's own object and its target are refused.
  EXPECT_FALSE(track.AddGD1ChainMember(ON_nil_uuid, 1.0, false));
  EXPECT_FALSE(track.AddGD1ChainMember(TestObjectId(), 1.0, false));
  EXPECT_FALSE(track.AddGD1ChainMember(target, 1.0, false));
  EXPECT_TRUE(track.AddGD1ChainMember(follower, 2.5, true));
  // A second entry for the same object is refused and changes nothing, so the offset stays 2.5 and
  // the group flag stays true.
  EXPECT_FALSE(track.AddGD1ChainMember(follower, 3.0, false));
  EXPECT_EQ(1u, track.GD1ExtraObjectCount());
  EXPECT_EQ(2.5, track.GetGD1MemberStartOffset(follower));
  EXPECT_TRUE(track.GetGD1MemberDrivesGroup(follower));
  EXPECT_TRUE(std::isnan(track.GetGD1MemberStartOffset(target)));  // the track's own, unset
  EXPECT_TRUE(std::isnan(track.GetGD1MemberStartOffset(ON_nil_uuid)));
  EXPECT_TRUE(track.SetGD1ExtraObjectStartOffset(0, 4.0));
  // With one member, index 0 is the last valid one.
  EXPECT_FALSE(track.SetGD1ExtraObjectStartOffset(1, 4.0));
  // Starts as a real id to show that a failed removal overwrites it with nil.
  ON_UUID removed = target;
  EXPECT_FALSE(track.RemoveGD1ExtraObjectAt(-1, removed));
  EXPECT_EQ(ON_nil_uuid, removed);
  EXPECT_TRUE(track.RemoveGD1ExtraObjectAt(0, removed));
  EXPECT_EQ(follower, removed);
  EXPECT_EQ(0u, track.GD1ExtraObjectCount());
}

TEST(TrackBasics, DisplayName) {
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  ON_3dmObjectAttributes named;
  named.m_name = L"Wheel";
  const CRhinoObject* wheel = doc.AddPointObject(ON_3dPoint(0, 0, 0), &named);
  const CRhinoObject* plain = doc.AddPointObject(ON_3dPoint(1, 0, 0));
  ASSERT_TRUE(wheel && plain);
  AnimationTrack a(wheel->Id(), 3), b(plain->Id(), 3);
  EXPECT_EQ(ON_wString(L"Wheel"), a.GetDisplayName(RhinoApp().ActiveDoc()));
  EXPECT_EQ(ON_wString(L"point"), b.GetDisplayName(RhinoApp().ActiveDoc()));
  // The name falls back in steps: the object's own name, then its type's name, and the bare id
  // once the object can no longer be found.
  doc.DeleteObject(CRhinoObjRef(plain));
  EXPECT_EQ(ON_UuidToString(plain->Id()), b.GetDisplayName(RhinoApp().ActiveDoc()));
  // Tests the case without a document, and also keeps the application from pointing at doc after
  // this function has destroyed it.
  RhinoApp().SetActiveDoc(nullptr);
  EXPECT_EQ(ON_UuidToString(wheel->Id()), a.GetDisplayName(RhinoApp().ActiveDoc()));
}

}  // namespace

namespace {

// The per-field setters of the path kinds write the track's records, and a
// record set whole is what the getters read.
TEST(TrackBasics, PathParametersAreOneRecordPerKind) {
  AnimationTrack track(TestObjectId(), 1);
  EXPECT_EQ(TestObjectId(), track.PathFollow().targetObjectId);
  EXPECT_TRUE(std::isnan(track.PathFollow().startOffset));
  EXPECT_TRUE(std::isnan(track.PathDeform().startOffset));
  track.SetGD1Cycles(2.5);
  // A count below 1 is raised to 1, here from 0 and further down from -3, where the whole record
  // is set at once.
  track.SetGD1Count(0);
  track.SetGD2Reverse(true);
  EXPECT_EQ(2.5, track.PathFollow().cycles);
  EXPECT_EQ(1, track.PathFollow().count);
  EXPECT_TRUE(track.PathDeform().reverse);
  // A copy: the changes below reach the track only through SetPathFollow.
  PathFollowParams follow = track.PathFollow();
  follow.count = -3;
  follow.spacing = 0.25;
  follow.extraObjects.push_back({ON_UuidFromString(L"00000000-0000-0000-0000-000000000007"), 1.0, false});
  track.SetPathFollow(follow);
  EXPECT_EQ(1, track.GetGD1Count());
  EXPECT_EQ(0.25, track.GetGD1Spacing());
  EXPECT_EQ(1u, track.GD1ExtraObjectCount());
  track.SetRotationClips({{1.0, 2.0}}, 90.0);
  EXPECT_TRUE(track.RotationClipSettings().active);
  EXPECT_EQ(90.0, track.RotationClipSettings().angle);
}

// A scrub of the stopped timeline first bakes the quaternion pools (and puts
// the objects back to rest) when a track needs it: a rotation clip track with
// keys of motion always, a quaternion-key track only while it drives its
// group, other kinds never.
TEST(TrackBasics, AScrubBakesThePoolsFirstOnlyForTheTracksThatNeedIt) {
  const struct {
    const char* name;
    int kind;
    bool drivesGroup;
    bool bakes;
  } cases[] = {
      {"rotation clip track", TrackType::XZ1Clip, false, true},
      {"keyframe track", TrackType::Keyframe, false, false},
      {"keyframe track driving its group", TrackType::Keyframe, true, false},
      {"quaternion-key track", TrackType::QuaternionKey, false, false},
      {"quaternion-key track driving its group", TrackType::QuaternionKey, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh manager for each case, so that a track left from an earlier row cannot cause the
    // baking.
    ManagerScope manager;
    AnimationTrack* track = manager->GetOrCreateTrack(TestObjectId(), c.kind);
    ASSERT_NE(nullptr, track);
    track->SetDrivesTopGroup(c.drivesGroup);
    // The keys go into the list that this kind reads. Either way the object moves from x = 0 to x
    // = 1 within a second, so there is motion to bake.
    if (IsQuaternionKeyKind(c.kind)) {
      QuaternionKeyframe a, b;
      a.time = 0.0, b.time = 1.0;
      b.position = ON_3dPoint(1, 0, 0);
      track->SetQuaternionKeys({a, b});
    } else {
      track->SetKeyframes({AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)),
                           AnimationKeyframe(1.0, KeyframeType::Position, ON_3dPoint(1, 0, 0))});
    }
    // Capturing starts after the setup, so only what the scrub prints is searched.
    CommandLineCapture capture;
    manager->PrepareForTimelineScrub();
    // Baking is recognized by its prefix on the command line; changing that text in the pool code
    // would break this check.
    EXPECT_EQ(c.bakes, capture.Take().find(L"[AnimPool]") != std::wstring::npos);
  }
}

}  // namespace
