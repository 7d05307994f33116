// The record of where an object stands: the pose the animation applied (P)
// and the user's change since (U), on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation/PlaybackPass.h"
#include "animation/UserChangePart.h"
#include "on_archive.h"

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
// The pass posed the object in its current pass (a pose at rest).
void PoseAtThisPass(PlaybackPass& pass, const ON_UUID& id) {
  AppliedPose pose;
  pose.passId = pass.PassCounter();
  pass.Standing().PassPose(id, pose);
}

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

// The mechanism solver moved a body the pass posed (back onto its pins): the
// body still stands at U × P from its rest, with U as the user left it, and
// the pose's point goes where the move takes the object. A body the record
// poses through a proxy, and one it does not pose, keep nothing.
TEST(StandingRecord, AMechanismsMoveOfAPosedBodyKeepsItStandingAtUTimesP) {
  struct Row {
    const char* name;
    std::vector<ON_Xform> user;  // the hand's transforms after the pose
  };
  const Row rows[] = {{"no hand change", {}}, {"a hand turn", {TurnZ(90, {1, 0, 0})}}};
  const ON_Xform move = Shift(0, 0, -0.1) * TurnZ(30, {0, 0, 0});
  const ON_3dPoint probes[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PlaybackPass pass;
    pass.NextPass();
    StandingRecord& record = pass.Standing();
    const ON_UUID id = StandingId(7);
    AppliedPose pose;
    pose.transform = Shift(0, 0, 0.1);
    pose.position = ON_3dPoint(0, 0.5, 0.1);
    pose.driverId = id;
    pose.objectId = id;
    pose.passId = pass.PassCounter();
    record.PassPose(id, pose);
    for (const ON_Xform& x : row.user) record.NoteUserTransform(id, x, ON_3dPoint(0, 0.5, 0.1), 0.5);
    ON_Xform before;
    ASSERT_TRUE(record.StandsFromRest(id, before));
    const ON_Xform userBefore =
        record.UserChangeOf(id) ? record.UserChangeOf(id)->xform : ON_Xform::IdentityTransformation;
    ASSERT_TRUE(record.MechanismMoved(id, move));
    ON_Xform after;
    ASSERT_TRUE(record.StandsFromRest(id, after));
    for (const ON_3dPoint& p : probes)
      EXPECT_LT((after * p).DistanceTo(move * (before * p)), 1e-12) << PointText(p).c_str();
    const ON_Xform userAfter =
        record.UserChangeOf(id) ? record.UserChangeOf(id)->xform : ON_Xform::IdentityTransformation;
    EXPECT_TRUE(userAfter == userBefore) << "the user's change stays the user's";
    if (row.user.empty()) EXPECT_LT(record.AppliedTo(id)->position.DistanceTo(move * pose.position), 1e-12);
  }
  StandingRecord record;
  AppliedPose shown;
  shown.transform = Shift(0, 0, 0.1);
  shown.objectId = StandingId(9);  // the proxy standing in
  record.PassPose(StandingId(8), shown);
  EXPECT_FALSE(record.MechanismMoved(StandingId(8), move));
  EXPECT_TRUE(record.AppliedTo(StandingId(8))->transform == shown.transform);
  EXPECT_FALSE(record.MechanismMoved(StandingId(10), move));
  EXPECT_EQ(record.AppliedTo(StandingId(10)), nullptr);
}

// A change is kept only while it can take the object back: a scale that
// collapses it (1e-300 about a far point, whose inverse is no longer a
// number's worth of bits) is no change the record holds, and it ends the one
// the object held before, which no longer says where the object stands. The
// next change after it begins a new one.
TEST(StandingRecord, AChangeThatCannotTakeTheObjectBackIsNotKept) {
  const ON_UUID id = StandingId(3);
  const ON_Xform collapse = ON_Xform::ScaleTransformation(ON_3dPoint(1e6, 2e6, -3e6), 1e-300);
  StandingRecord alone;
  alone.NoteUserTransform(id, collapse, ON_3dPoint(0, 0, 0), 0.5);
  EXPECT_EQ(alone.UserChangeOf(id), nullptr);
  EXPECT_FALSE(alone.AnyUserChange());

  StandingRecord record;
  record.NoteUserTransform(id, Shift(0, 0, 1.5), ON_3dPoint(0, 0, 0), 0.5);
  ASSERT_NE(record.UserChangeOf(id), nullptr);
  record.NoteUserTransform(id, collapse, ON_3dPoint(0, 0, 1.5), 0.5);
  EXPECT_EQ(record.UserChangeOf(id), nullptr);
  EXPECT_TRUE(record.ChangesOverPoses().empty());
  // Scales that each are a change, but together collapse the object.
  record.NoteUserTransform(id, ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e-4), ON_3dPoint(0, 0, 0), 0.5);
  ASSERT_NE(record.UserChangeOf(id), nullptr);
  EXPECT_EQ(record.UserChangeOf(id)->transforms, 1);
  record.NoteUserTransform(id, ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e-4), ON_3dPoint(0, 0, 0), 0.5);
  EXPECT_EQ(record.UserChangeOf(id), nullptr);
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
  AppliedPose p;
  p.transform = Shift(0, 2, 0);
  p.passId = pass.PassCounter();
  record.PassPose(id, p);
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
  record.PassPose(id, p);
  EXPECT_EQ(record.UserChangeOf(id), nullptr);
  // The next note starts afresh from the new pose.
  record.NoteUserTransform(id, Shift(0, 0, 1), ON_3dPoint(0, 2, 0), 0.6);
  ASSERT_NE(record.UserChangeOf(id), nullptr);
  EXPECT_EQ(record.UserChangeOf(id)->transforms, 1);

  // The pose dropped without a reset: the change followed a pose that is gone.
  record.DropPose(id);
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
  AppliedPose other;
  other.passId = pass.PassCounter();
  record.PassPose(StandingId(3), other);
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
    AppliedPose p;
    p.transform = Shift(1, 0, 0);
    p.passId = pass.PassCounter();
    record.PassPose(id, p);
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

  // Undone, then posed elsewhere: the Redo gives back no change to the new pose.
  record.UndoUserChanges(12);
  pass.NextPass();
  AppliedPose again = *record.AppliedTo(moved);
  again.passId = pass.PassCounter();
  again.transform = Shift(2, 0, 0);
  record.PassPose(moved, again);
  record.RedoUserChanges(12);
  EXPECT_EQ(record.UserChangeOf(moved), nullptr);
  // A new change ends the redo of what was undone before it.
  record.UndoUserChanges(10);
  record.NoteUserTransform(moved, Shift(0, 1, 0), ON_3dPoint(0, 0, 0), 0.5, 13);
  record.RedoUserChanges(10);
  EXPECT_EQ(record.UserChangeOf(other), nullptr);
  // Undone, then posed again where it stood (the passes of other steps
  // undone and redone between, the Redo's seek back to the step's time):
  // the change comes back over the pose written again.
  record.TakeUserChange(moved);
  AppliedPose at = *record.AppliedTo(moved);
  at.transform = Shift(1, 0, 0);
  record.PassPose(moved, at);
  record.NoteUserTransform(moved, Shift(0, 5, 0), ON_3dPoint(0, 0, 0), 0.5, 14);
  record.UndoUserChanges(14);
  EXPECT_EQ(record.UserChangeOf(moved), nullptr);
  pass.NextPass();
  record.Clear();
  at = AppliedPose();
  at.transform = Shift(1, 0, 0);
  at.passId = pass.PassCounter();
  record.PassPose(moved, at);
  record.RedoUserChanges(14);
  ASSERT_NE(record.UserChangeOf(moved), nullptr);
  EXPECT_LT(corner(moved).DistanceTo(ON_3dPoint(1, 10, 0)), 1e-12);
}

// What a reset takes back with the poses (and an export gives back, and a
// Save stores) is the changes over a P; one given back follows the P the
// object has now, as a change the watcher noted then would.
TEST(StandingRecord, TheChangesOverPosesAreGivenBackOverTheCurrentPose) {
  PlaybackPass pass;
  StandingRecord& record = pass.Standing();
  const ON_UUID posed = StandingId(4), unposed = StandingId(5);
  pass.NextPass();
  PoseAtThisPass(pass, posed);
  record.NoteUserTransform(posed, TurnZ(90, {1, 0, 0}), ON_3dPoint(1, 0, 0), 0.5);
  record.NoteUserTransform(unposed, Shift(0, 1, 0), ON_3dPoint(0, 0, 0), 0.5);
  const UuidMap<UserChange> over = record.ChangesOverPoses();
  ASSERT_EQ(over.size(), 1u);
  ASSERT_EQ(over.count(posed), 1u);

  // Posed again (the change answered), then given the change back.
  pass.NextPass();
  PoseAtThisPass(pass, posed);
  EXPECT_EQ(record.UserChangeOf(posed), nullptr);
  record.GiveBackUserChange(posed, over.at(posed));
  const UserChange* given = record.UserChangeOf(posed);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given->sincePass, pass.PassCounter());
  EXPECT_TRUE(given->xform == over.at(posed).xform);
  EXPECT_EQ(given->transforms, 1);
}

// A shape the pass gave (a bend from the track's rest, no transform) is a
// pose as P is: a change after it is over a pose, which the reset takes back,
// an export gives back and a Save stores; the next shape answers it, and one
// given back follows that shape. The note lapses when a pass after the next
// one begins without shaping the object again, and the reset drops it.
TEST(StandingRecord, AChangeOverAShapeThePassGaveIsAChangeOverAPose) {
  PlaybackPass pass;
  StandingRecord& record = pass.Standing();
  const ON_UUID shaped = StandingId(6);
  pass.NextPass();
  record.NoteShapePose(shaped);
  record.NoteUserTransform(shaped, Shift(0, 5, 0), ON_3dPoint(0, 0, 0), 0.5);
  const UuidMap<UserChange> over = record.ChangesOverPoses();
  ASSERT_EQ(over.count(shaped), 1u);

  pass.NextPass();
  record.NoteShapePose(shaped);  // shaped again: the change is answered
  EXPECT_EQ(record.UserChangeOf(shaped), nullptr);
  record.GiveBackUserChange(shaped, over.at(shaped));
  ASSERT_NE(record.UserChangeOf(shaped), nullptr);
  EXPECT_EQ(record.UserChangeOf(shaped)->sincePass, pass.PassCounter());
  EXPECT_EQ(record.ChangesOverPoses().count(shaped), 1u);

  pass.NextPass();
  EXPECT_TRUE(record.PosedByShape(shaped));
  pass.NextPass();  // a pass after the next, and no shape
  EXPECT_FALSE(record.PosedByShape(shaped));
  EXPECT_EQ(record.UserChangeOf(shaped), nullptr);
  record.NoteShapePose(shaped);
  pass.Clear();
  EXPECT_FALSE(record.PosedByShape(shaped));
}

// The stored form of the changes: what the reader takes writes back byte for
// byte; what it could not write so, it refuses whole.
TEST(UserChangePart, WhatTheReaderTakesWritesBackAndTheRestIsRefused) {
  const auto written = [](const UuidMap<UserChange>& changes) {
    ON_Write3dmBufferArchive out(0, 0, 70, 0);
    EXPECT_TRUE(WriteUserChangePart(out, changes));
    return out.ReleaseBuffer();
  };
  const auto read = [](const std::vector<unsigned char>& bytes, UuidMap<UserChange>& changes) {
    ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 70, 0);
    return ReadUserChangePart(in, changes);
  };
  UuidMap<UserChange> changes;
  changes[StandingId(9)] = UserChange{TurnZ(90, {3.5, 0, 0}), ON_3dPoint(4.5, 0.5, 0.5), 0.5, 2, 7, 7, false, 0, {}};
  changes[StandingId(8)] = UserChange{Shift(0, 5, 0), ON_3dPoint::UnsetPoint, 0.25, 1, 3, 4, false, 0, {}};
  EXPECT_TRUE(written({}).empty()) << "no change, no part";
  const std::vector<unsigned char> sound = written(changes);
  UuidMap<UserChange> back;
  ASSERT_TRUE(read(sound, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back.at(StandingId(9)).xform == changes.at(StandingId(9)).xform);
  EXPECT_EQ(back.at(StandingId(9)).transforms, 2);
  EXPECT_EQ(back.at(StandingId(8)).time, 0.25);
  EXPECT_EQ(written(back), sound);

  // Parts written field by field, with a right checksum: the part's id (as
  // the writer writes it, after the chunk header and versions), a count, the
  // records, then any bytes more.
  ON_UUID partId;
  std::memcpy(&partId, sound.data() + 20, sizeof partId);
  struct Record {
    ON_UUID id;
    ON_Xform xform;
    int transforms;
    ON_3dPoint pivot = ON_3dPoint(0.5, 0.5, 0.5);
    double time = 0.5;
  };
  const auto part = [&](const ON_UUID& idOfPart, int count, const std::vector<Record>& records, int major = 1,
                        bool more = false, int minor = 0) {
    ON_Write3dmBufferArchive out(0, 0, 70, 0);
    out.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, minor);
    out.WriteUuid(idOfPart);
    out.WriteInt(count);
    for (const Record& r : records) {
      out.WriteUuid(r.id);
      for (int row = 0; row < 4; ++row) out.WriteDouble(4, r.xform.m_xform[row]);
      out.WritePoint(r.pivot);
      out.WriteDouble(r.time);
      out.WriteInt(r.transforms);
    }
    if (more) out.WriteInt(0);
    out.EndWrite3dmChunk();
    return out.ReleaseBuffer();
  };
  const Record a{StandingId(8), Shift(0, 5, 0), 1}, b{StandingId(9), Shift(1, 0, 0), 1};
  ON_Xform notATransform = Shift(1, 0, 0);
  notATransform.m_xform[0][3] = std::nan("");
  // Finite matrices no product of the host's transforms of an object leaves
  // in the record (b's move with one thing changed).
  const auto changed = [&b](int row, int column, double value) {
    ON_Xform x = b.xform;
    x.m_xform[row][column] = value;
    return Record{b.id, x, 1};
  };
  Record zeroRow = b;
  for (int column = 0; column < 4; ++column) zeroRow.xform.m_xform[0][column] = 0;
  Record parallel = changed(0, 1, 1);
  parallel.xform.m_xform[1][1] = 0;
  Record unsetPivot = b, nanPivot = b, earlyTime = b, nanTime = b;
  unsetPivot.pivot = ON_3dPoint::UnsetPoint;
  nanPivot.pivot.y = std::nan("");
  earlyTime.time = -0.25;
  nanTime.time = std::nan("");
  const struct {
    const char* fault;
    std::vector<unsigned char> bytes;
  } refused[] = {
      {"another part's id", part(StandingId(1), 2, {a, b})},
      {"another major version", part(partId, 2, {a, b}, 2)},
      {"a count of none", part(partId, 0, {})},
      {"a count above the records", part(partId, 3, {a, b})},
      {"a nil object id", part(partId, 2, {{ON_nil_uuid, a.xform, 1}, b})},
      {"the ids out of their order", part(partId, 2, {b, a})},
      {"one id twice", part(partId, 2, {a, a})},
      {"no transform", part(partId, 2, {a, {b.id, b.xform, 0}})},
      {"a matrix that is no transform", part(partId, 2, {a, {b.id, notATransform, 1}})},
      {"a zero matrix", part(partId, 2, {a, {b.id, ON_Xform::ZeroTransformation, 1}})},
      {"a zero first row", part(partId, 2, {a, zeroRow})},
      {"m33 zero", part(partId, 2, {a, changed(3, 3, 0)})},
      {"a projective row", part(partId, 2, {a, changed(3, 0, 0.5)})},
      {"a scale of 1e-308", part(partId, 2, {a, {b.id, ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e-308), 1}})},
      {"a scale of 1e308", part(partId, 2, {a, {b.id, ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e308), 1}})},
      {"two axes the same", part(partId, 2, {a, parallel})},
      {"a move of 1e300", part(partId, 2, {a, changed(2, 3, 1e300)})},
      {"a pivot that is no point", part(partId, 2, {a, nanPivot})},
      {"a time before 0", part(partId, 2, {a, earlyTime})},
      {"a time that is no number", part(partId, 2, {a, nanTime})},
      {"bytes left over", part(partId, 2, {a, b}, 1, true)},
      {"a newer minor version, a count below the records", part(partId, 1, {a, b}, 1, false, 1)},
      {"a newer minor version, a count above the records", part(partId, 3, {a, b}, 1, false, 1)},
      {"cut short", std::vector<unsigned char>(sound.begin(), sound.end() - 8)},
  };
  UuidMap<UserChange> fine;
  EXPECT_TRUE(read(part(partId, 2, {a, b}), fine)) << "the same records, written field by field";
  EXPECT_TRUE(read(part(partId, 2, {a, unsetPivot}), fine)) << "an object that had no point to start from";
  // The fuzz target's seed, a part a Save wrote: read and written back alike.
  std::ifstream file(std::string(VORLANE_SOURCE_DIR "/fuzz/corpus/user_change_part/turned_box_and_member"),
                     std::ios::binary);
  const std::vector<unsigned char> seed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  UuidMap<UserChange> seeded;
  ASSERT_TRUE(read(seed, seeded));
  EXPECT_EQ(seeded.size(), 2u);
  EXPECT_EQ(written(seeded), seed);
  for (const auto& row : refused) {
    UuidMap<UserChange> got;
    got[StandingId(1)] = UserChange{};
    EXPECT_FALSE(read(row.bytes, got)) << row.fault;
    EXPECT_TRUE(got.empty()) << row.fault;
  }
}

}  // namespace

// The scene at rest, stored with the changes (version 1.1): read back at
// rest, with or without changes, and written back byte for byte; the flag
// anything but true, or missing, is refused. Version 1.0 reads not at rest.
TEST(UserChangePart, TheSceneAtRestIsStoredWithTheChanges) {
  const auto written = [](const UuidMap<UserChange>& changes, bool atRest) {
    ON_Write3dmBufferArchive out(0, 0, 70, 0);
    EXPECT_TRUE(WriteUserChangePart(out, changes, atRest));
    return out.ReleaseBuffer();
  };
  const auto read = [](const std::vector<unsigned char>& bytes, UuidMap<UserChange>& changes, bool& atRest) {
    ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 70, 0);
    atRest = true;
    return ReadUserChangePart(in, changes, &atRest);
  };
  UuidMap<UserChange> one;
  one[StandingId(8)] = UserChange{Shift(0, 5, 0), ON_3dPoint::UnsetPoint, 0.25, 1, 3, 4, false, 0, {}};
  for (const UuidMap<UserChange>& held : {one, UuidMap<UserChange>{}}) {
    const std::vector<unsigned char> bytes = written(held, true);
    ASSERT_FALSE(bytes.empty());
    UuidMap<UserChange> back;
    bool atRest = false;
    ASSERT_TRUE(read(bytes, back, atRest)) << held.size();
    EXPECT_TRUE(atRest);
    EXPECT_EQ(back.size(), held.size());
    EXPECT_EQ(written(back, atRest), bytes);
  }
  bool atRest = true;
  UuidMap<UserChange> back;
  ASSERT_TRUE(read(written(one, false), back, atRest));
  EXPECT_FALSE(atRest) << "version 1.0 is a scene posed";

  // The at-rest form with its flag false, and without its flag.
  const std::vector<unsigned char> sound = written({}, true);
  ON_UUID partId;
  std::memcpy(&partId, sound.data() + 20, sizeof partId);
  std::vector<unsigned char> flagFalse, noFlag;
  for (const bool withFlag : {true, false}) {
    ON_Write3dmBufferArchive part(0, 0, 70, 0);
    part.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 1);
    part.WriteUuid(partId);
    part.WriteInt(0);
    if (withFlag) part.WriteBool(false);
    part.EndWrite3dmChunk();
    (withFlag ? flagFalse : noFlag) = part.ReleaseBuffer();
  }
  for (const auto* bytes : {&flagFalse, &noFlag}) {
    UuidMap<UserChange> got;
    EXPECT_FALSE(read(*bytes, got, atRest));
    EXPECT_FALSE(atRest);
  }
}
