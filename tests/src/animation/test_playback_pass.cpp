// The evaluation pass's own state on its own: nesting, numbering, the queued
// history update, and what erasing one object or forgetting all keeps.
#include <gtest/gtest.h>

#include <vector>

#include "animation/PlaybackPass.h"

namespace {

// The ids differ only in their last byte; n must not be 0, or the result would be the nil id.
ON_UUID PassObjectId(unsigned char n) {
  ON_UUID id = ON_nil_uuid;
  id.Data4[7] = n;
  return id;
}

// Fills every per-object record of the pass for the object.
void RememberEverything(PlaybackPass& pass, const ON_UUID& id) {
  AppliedPose pose;
  pose.time = 1.0;
  // The pose goes in through the standing state and is read back through AppliedPoses(), while the
  // other records are written directly.
  pass.Standing().PassPose(id, pose);
  pass.SyncedFrames()[id] = XYZFrame{};
  pass.LastAttributeFrames()[id] = XYZFrame{};
  pass.LastUserDataFrames()[id] = XYZFrame{};
  pass.DeformationHandled().insert(id);
  pass.AppliedFrameIndices()[id] = 3;
  pass.RestRestored().insert(id);
  pass.BZ1PreviewPoses()[id].time = 1.0;
  pass.BZ1PreviewPivots()[id].point = ON_3dPoint(1, 2, 3);
  pass.BZ1PreviewMeshes()[id].attempted = true;
  pass.YD1PreviewPoses()[id].time = 1.0;
  pass.YD1StartPoints()[id] = ON_3dPoint(1, 2, 3);
}

// How many of the per-object records hold the object, in the order filled.
std::vector<bool> Held(PlaybackPass& pass, const ON_UUID& id) {
  // The order of these twelve entries is relied on by the expected lists in the erase test; a new
  // record needs a new entry in both, and in RememberEverything.
  return {pass.AppliedPoses().count(id) == 1,        pass.SyncedFrames().count(id) == 1,
          pass.LastAttributeFrames().count(id) == 1, pass.LastUserDataFrames().count(id) == 1,
          pass.DeformationHandled().count(id) == 1,  pass.AppliedFrameIndices().count(id) == 1,
          pass.RestRestored().count(id) == 1,        pass.BZ1PreviewPoses().count(id) == 1,
          pass.BZ1PreviewPivots().count(id) == 1,    pass.BZ1PreviewMeshes().count(id) == 1,
          pass.YD1PreviewPoses().count(id) == 1,     pass.YD1StartPoints().count(id) == 1};
}

TEST(PlaybackPass, PassesNestAndTheEndNeverGoesBelowZero) {
  PlaybackPass pass;
  EXPECT_FALSE(pass.IsRunning());
  EXPECT_EQ(pass.BeginApplyPass(), 1);
  EXPECT_EQ(pass.BeginApplyPass(), 2);
  pass.EndApplyPass();
  EXPECT_TRUE(pass.IsRunning());
  pass.EndApplyPass();
  // One end more than there were begins. It must leave the depth at 0, or the next begin would
  // return 0 instead of 1.
  pass.EndApplyPass();
  EXPECT_FALSE(pass.IsRunning());
  EXPECT_EQ(pass.BeginApplyPass(), 1);
}

TEST(PlaybackPass, OneLoudRequestMakesTheQueuedUpdatePrintAndANewPassDropsIt) {
  struct Case {
    std::vector<bool> requests;  // the silent flag of each request
    bool pending;
    bool silent;
  };
  // The queued update is silent only if all its requests were. In the last row the loud request in
  // the middle wins, and the silent one after it does not hush it again.
  const Case cases[] = {{{}, false, true}, {{true}, true, true}, {{false}, true, false}, {{true, false, true}, true, false}};
  for (const Case& c : cases) {
    PlaybackPass pass;
    for (bool silent : c.requests) pass.RequestHistoryUpdate(silent);
    // Starts as the opposite of the expected flag, so the comparison below passes only if the call
    // has written it.
    bool silent = !c.silent;
    EXPECT_EQ(pass.TakePendingHistoryUpdate(silent), c.pending);
    if (c.pending) {
      EXPECT_EQ(silent, c.silent);
    }
    EXPECT_FALSE(pass.IsHistoryUpdatePending());  // taken
    EXPECT_TRUE(pass.IsHistoryUpdateQuiet());
  }
  PlaybackPass pass;
  pass.RequestHistoryUpdate(false);
  // Starting a new pass drops the loud request left over from before and makes the state quiet
  // again.
  EXPECT_EQ(pass.NextPass(), 1u);
  EXPECT_FALSE(pass.IsHistoryUpdatePending());
  EXPECT_TRUE(pass.IsHistoryUpdateQuiet());
  EXPECT_EQ(pass.NextPass(), 2u);
  EXPECT_EQ(pass.PassCounter(), 2u);
}

TEST(PlaybackPass, ErasingAnObjectKeepsItsPoseAndOnlyItsOwnRecords) {
  const ON_UUID a = PassObjectId(1), b = PassObjectId(2);
  const std::vector<bool> all(12, true);
  // pose, synced, attribute, user data, deformed, frame, rest, bz1 pose, pivot, mesh, yd1 pose, start
  const std::vector<bool> keptFrames = {true, false, true, true, false, false, false, false, false, false, false, false};
  const std::vector<bool> poseOnly = {true, false, false, false, false, false, false, false, false, false, false, false};
  for (bool keepLastFrames : {true, false}) {
    PlaybackPass pass;
    RememberEverything(pass, a);
    // The second object is filled in the same way to show that erasing the first leaves its
    // records alone.
    RememberEverything(pass, b);
    pass.EraseObject(a, keepLastFrames);
    EXPECT_EQ(Held(pass, a), keepLastFrames ? keptFrames : poseOnly);
    EXPECT_EQ(Held(pass, b), all);
  }
}

TEST(PlaybackPass, ForgettingEverythingKeepsTheRestInstancesTheChainCopiesAndTheCount) {
  const ON_UUID a = PassObjectId(1), track = PassObjectId(2);
  PlaybackPass pass;
  RememberEverything(pass, a);
  pass.SetOriginalInstanceXform(a, ON_Xform::TranslationTransformation(1, 0, 0));
  pass.GD1ChainCopies()[track] = {a};
  pass.SetLastAppliedTime(2.5);
  pass.NextPass();
  // Read before Clear(), which must raise the generation by exactly one.
  const std::uint64_t generation = pass.PreviewGeneration();
  pass.Clear();
  EXPECT_EQ(Held(pass, a), std::vector<bool>(12, false));
  EXPECT_EQ(pass.PreviewGeneration(), generation + 1);
  // -1 stands for no applied time, replacing the 2.5 set above.
  EXPECT_EQ(pass.LastAppliedTime(), -1.0);
  EXPECT_EQ(pass.PassCounter(), 1u);
  ASSERT_EQ(pass.OriginalInstanceXforms().count(a), 1u);
  // Element [0][3] is the x translation of the stored transform, so the instance kept its value
  // and not just its entry.
  EXPECT_EQ(pass.OriginalInstanceXforms().at(a)[0][3], 1.0);
  // RememberEverything recorded frame 3 for this object. With that record gone, the same frame
  // counts as not yet applied and can be applied again.
  EXPECT_FALSE(pass.IsFrameAlreadyApplied(a, 3));
  ASSERT_EQ(pass.GD1ChainCopies().count(track), 1u);
  EXPECT_EQ(pass.GD1ChainCopies().at(track), std::vector<ON_UUID>{a});
}

}  // namespace
