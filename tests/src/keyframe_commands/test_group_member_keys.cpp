// A member given its group's keys as its own keeps the user's change over its
// pose as the change was: by the undo record each part came in, which an
// Undo of that record takes off, and without ending the redo of what an
// Undo took off before.
#include <gtest/gtest.h>

#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/StandingRecord.h"
#include "animation/TrackKindTable.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "rhinoSdk.h"
#include "support/evaluated_document_fixture.h"

namespace {

using GroupMemberKeysTest = EvaluatedDocumentTest;

ON_Xform Shift(double x, double y, double z) { return ON_Xform::TranslationTransformation(ON_3dVector(x, y, z)); }

TEST_F(GroupMemberKeysTest, AMemberTakingTheGroupsKeysKeepsItsChangeByUndoRecord) {
  const ON_UUID holder = AddBox(ON_3dPoint(0, 0, 0)), member = AddBox(ON_3dPoint(0, 3, 0)),
                other = AddBox(ON_3dPoint(9, 0, 0));
  const int group = doc->GroupTable().AddGroup(L"G", {holder, member});
  ASSERT_GE(group, 0);
  AnimationTrack* motion = manager->GetOrCreateTrack(holder, TrackType::QuaternionKey);
  ASSERT_NE(motion, nullptr);
  QuaternionKeyframe key;
  key.position = ON_3dPoint(0.5, 0.5, 0.5);
  motion->SetQuaternionKeys({key});
  motion->SetDrivesTopGroup(true);
  motion->SetTopGroupIndex(group);
  // The member stands where the group's pose put it, moved by hand since in
  // record 7; another object's move of record 8 is undone and waits for its Redo.
  AppliedPose pose;
  pose.driverId = holder;
  pose.passId = manager->Pass().NextPass();
  StandingRecord& standing = manager->Pass().Standing();
  standing.PassPose(member, pose);
  standing.NoteUserTransform(member, Shift(2, 0, 0), ON_3dPoint(0.5, 3.5, 0.5), 1.0, 7);
  standing.NoteUserTransform(other, Shift(0, 0, 4), ON_3dPoint(9.5, 0.5, 0.5), 1.0, 8);
  ASSERT_EQ(standing.UndoUserChanges(8), std::vector<ON_UUID>{other});

  ASSERT_NE(standing.UserChangeOf(member), nullptr);
  ASSERT_TRUE(vorlane::commands::TakeGroupMotionApart(*doc, *manager, member, UuidSet()));
  ASSERT_NE(manager->GetTrack(member, TrackType::QuaternionKey), nullptr);
  const UserChange* kept = standing.UserChangeOf(member);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->xform == Shift(2, 0, 0));

  EXPECT_EQ(standing.RedoUserChanges(8), std::vector<ON_UUID>{other});
  EXPECT_EQ(standing.UndoUserChanges(7), std::vector<ON_UUID>{member});
  EXPECT_EQ(standing.UserChangeOf(member), nullptr);
}

}  // namespace
