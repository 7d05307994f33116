// The record of where an object stands: the pose the animation applied (P)
// and the user's change since (U), on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/PlaybackPass.h"

namespace {

ON_UUID StandingId(unsigned char n) {
  ON_UUID id = ON_nil_uuid;
  id.Data4[7] = n;
  return id;
}

ON_Xform TurnZ(double degrees, const ON_3dPoint& centre) {
  ON_Xform r;
  r.Rotation(degrees * ON_PI / 180.0, ON_3dVector(0, 0, 1), centre);
  return r;
}

ON_Xform Shift(double x, double y, double z) { return ON_Xform::TranslationTransformation(ON_3dVector(x, y, z)); }

std::wstring PointText(const ON_3dPoint& p) {
  return std::to_wstring(p.x) + L"," + std::to_wstring(p.y) + L"," + std::to_wstring(p.z);
}

// U is the product of the host's transforms in their order: a move then a
// turn about the moved point is not the TRS sum (which would keep the move's
// translation unturned), and the pivot is where the change began.
TEST(StandingRecord, TheUserChangeIsTheExactProductInTheOrderTheTransformsCame) {
  struct Row {
    const char* name;
    std::vector<ON_Xform> transforms;
    ON_3dPoint corner;  // where (1,0,0) ends
  };
  const Row rows[] = {
      {"move", {Shift(0, 5, 0)}, {1, 5, 0}},
      {"turn", {TurnZ(90, {0, 0, 0})}, {0, 1, 0}},
      {"move then turn about the origin", {Shift(1, 0, 0), TurnZ(90, {0, 0, 0})}, {0, 2, 0}},
      {"turn then move", {TurnZ(90, {0, 0, 0}), Shift(1, 0, 0)}, {1, 1, 0}},
      {"scale about (1,0,0) then move",
       {ON_Xform::ScaleTransformation(ON_3dPoint(1, 0, 0), 2), Shift(0, 0, 3)},
       {1, 0, 3}},
  };
  for (const Row& row : rows) {
    StandingRecord record;
    for (const ON_Xform& x : row.transforms) record.NoteUserTransform(StandingId(1), x, ON_3dPoint(1, 0, 0), 0.5);
    const UserChange* u = record.UserChangeOf(StandingId(1));
    ASSERT_NE(u, nullptr) << row.name;
    const ON_3dPoint corner = u->xform * ON_3dPoint(1, 0, 0);
    EXPECT_LT(corner.DistanceTo(row.corner), 1e-12)
        << row.name << ": expected " << PointText(row.corner) << " got " << PointText(corner);
    EXPECT_EQ(u->transforms, static_cast<int>(row.transforms.size())) << row.name;
    EXPECT_EQ(u->pivot, ON_3dPoint(1, 0, 0)) << row.name;
    EXPECT_EQ(u->time, 0.5) << row.name;
  }
}

// U answers only "since the current P": a pass that poses the object again
// ends it; a change at rest holds into the next pass and no further, so a P
// dropped later never brings an answered change back.
TEST(StandingRecord, AChangeHoldsOnlySinceTheObjectsCurrentPose) {
  PlaybackPass pass;
  StandingRecord& record = pass.Standing();
  const ON_UUID id = StandingId(2);
  record.NoteUserTransform(id, ON_Xform::IdentityTransformation, ON_3dPoint(0, 0, 0), 0);  // not a change
  EXPECT_EQ(record.UserChangeOf(id), nullptr);
  EXPECT_FALSE(record.AnyUserChange());

  // At rest: holds into the next pass.
  record.NoteUserTransform(id, Shift(1, 0, 0), ON_3dPoint(0, 0, 0), 0);
  pass.NextPass();
  ASSERT_NE(record.UserChangeOf(id), nullptr);
  // That pass poses the object: the change is older than its pose.
  AppliedPose& p = pass.AppliedPoses()[id];
  p.transform = Shift(0, 2, 0);
  p.passId = pass.PassCounter();
  EXPECT_EQ(record.UserChangeOf(id), nullptr);

  // A change after the pose holds while that pose stands, and the object
  // stands at U × P.
  record.NoteUserTransform(id, TurnZ(90, {0, 0, 0}), ON_3dPoint(0, 2, 0), 0.5);
  pass.NextPass();
  pass.NextPass();
  ON_Xform fromRest;
  ASSERT_TRUE(record.StandsFromRest(id, fromRest));
  EXPECT_LT((fromRest * ON_3dPoint(0, 0, 0)).DistanceTo(ON_3dPoint(-2, 0, 0)), 1e-12);
  p.passId = pass.PassCounter();  // posed again
  EXPECT_EQ(record.UserChangeOf(id), nullptr);
  // The next note starts afresh from the new pose.
  record.NoteUserTransform(id, Shift(0, 0, 1), ON_3dPoint(0, 2, 0), 0.6);
  ASSERT_NE(record.UserChangeOf(id), nullptr);
  EXPECT_EQ(record.UserChangeOf(id)->transforms, 1);

  // The pose dropped without a reset: the change followed a pose that is gone.
  pass.AppliedPoses().erase(id);
  EXPECT_EQ(record.UserChangeOf(id), nullptr);
  pass.NextPass();
  pass.NextPass();
  record.NoteUserTransform(id, Shift(0, 0, 1), ON_3dPoint(0, 0, 0), 0);
  ASSERT_NE(record.UserChangeOf(id), nullptr);
  pass.NextPass();
  pass.NextPass();  // two passes later, without a pose, it no longer holds
  EXPECT_EQ(record.UserChangeOf(id), nullptr);

  // Taken, it is gone; forgetting the passes drops P and U alike.
  record.NoteUserTransform(id, Shift(0, 0, 1), ON_3dPoint(0, 0, 0), 0);
  UserChange taken;
  EXPECT_TRUE(record.TakeUserChange(id, &taken));
  EXPECT_EQ(taken.transforms, 1);
  EXPECT_FALSE(record.TakeUserChange(id));
  record.NoteUserTransform(id, Shift(0, 0, 1), ON_3dPoint(0, 0, 0), 0);
  pass.AppliedPoses()[StandingId(3)].passId = pass.PassCounter();
  pass.Clear();
  EXPECT_FALSE(record.AnyUserChange());
  EXPECT_TRUE(pass.AppliedPoses().empty());
}

// An Undo takes off U the part its undo record made, and only that part of
// only the objects it changed; the Redo puts it back while the object's P is
// the one the change followed. A move then a turn in two records: Undo of
// the turn leaves the move; another object's change in an earlier record
// stays through both.
TEST(StandingRecord, UndoAndRedoGiveBackTheChangeOfExactlyOneRecord) {
  PlaybackPass pass;
  StandingRecord& record = pass.Standing();
  const ON_UUID moved = StandingId(4), other = StandingId(5);
  for (const ON_UUID& id : {moved, other}) {
    AppliedPose& p = pass.AppliedPoses()[id];
    p.transform = Shift(1, 0, 0);
    p.passId = pass.PassCounter();
  }
  record.NoteUserTransform(other, Shift(0, 0, 7), ON_3dPoint(0, 0, 0), 0.5, 10);
  record.NoteUserTransform(moved, Shift(0, 5, 0), ON_3dPoint(0, 0, 0), 0.5, 11);
  record.NoteUserTransform(moved, TurnZ(90, {0, 10, 0}), ON_3dPoint(0, 5, 0), 0.5, 12);
  const auto corner = [&](const ON_UUID& id) {
    const UserChange* u = record.UserChangeOf(id);
    return u ? u->xform * ON_3dPoint(1, 5, 0) : ON_3dPoint(1, 5, 0);
  };
  const ON_3dPoint turned = corner(moved);
  EXPECT_LT(turned.DistanceTo(ON_3dPoint(0, 11, 0)), 1e-12);

  record.UndoUserChanges(12);
  EXPECT_LT(corner(moved).DistanceTo(ON_3dPoint(1, 10, 0)), 1e-12);  // the move alone
  EXPECT_EQ(record.UserChangeOf(moved)->transforms, 1);
  record.UndoUserChanges(11);
  EXPECT_EQ(record.UserChangeOf(moved), nullptr);
  ASSERT_NE(record.UserChangeOf(other), nullptr);

  record.RedoUserChanges(11);
  EXPECT_LT(corner(moved).DistanceTo(ON_3dPoint(1, 10, 0)), 1e-12);
  record.RedoUserChanges(12);
  EXPECT_LT(corner(moved).DistanceTo(turned), 1e-12);
  EXPECT_EQ(record.UserChangeOf(moved)->transforms, 2);
  EXPECT_LT(corner(other).DistanceTo(ON_3dPoint(1, 5, 7)), 1e-12);

  // Undone, then posed again: the Redo gives back no change to the new pose.
  record.UndoUserChanges(12);
  pass.NextPass();
  pass.AppliedPoses()[moved].passId = pass.PassCounter();
  record.RedoUserChanges(12);
  EXPECT_EQ(record.UserChangeOf(moved), nullptr);
  // A new change ends the redo of what was undone before it.
  record.UndoUserChanges(10);
  record.NoteUserTransform(moved, Shift(0, 1, 0), ON_3dPoint(0, 0, 0), 0.5, 13);
  record.RedoUserChanges(10);
  EXPECT_EQ(record.UserChangeOf(other), nullptr);
}

}  // namespace
