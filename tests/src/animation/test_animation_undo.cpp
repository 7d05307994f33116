// Whole-manager undo: snapshots, the edit scope and its host undo record.
#include <gtest/gtest.h>

#include "animation/AnimationUndo.h"
#include "block_test_support.h"
#include "rh_doc.h"

namespace {

// Position keyframe on the x axis: x is the one coordinate that varies, so two keys differ in time
// and x alone.
AnimationKeyframe Key(double t, double x) { return AnimationKeyframe(t, KeyframeType::Position, ON_3dPoint(x, 0, 0)); }

// Each test starts from one keyframe at 0 s and an end time of 6 s. SetUp edits the manager
// outside a scope, so the document starts without records.
struct UndoFixture : ::testing::Test {
  CRhinoDoc doc;
  AnimationManager manager;
  void SetUp() override {
    manager.GetOrCreateTrack(BlockTestId(1), TrackType::Keyframe)->SetKeyframes({Key(0.0, 1.0)});
    manager.SetEndTime(6.0);
  }
  // Looked up again on each call, so no test holds a track pointer across an undo or redo.
  AnimationTrack& Track() { return *manager.GetTrack(BlockTestId(1), TrackType::Keyframe); }
};

}  // namespace

TEST_F(UndoFixture, UnchangedEditLeavesNoRecord) {
  { AnimationUndoScope scope(&doc, &manager, L"Edit keyframes", ON_nil_uuid); }
  EXPECT_EQ(0, doc.UndoRecordCount());
}

// Where the user stands is no edit: a scope in which only the time moved
// leaves no record. An edit made at 2 s, undone and redone with the time
// elsewhere, brings that time back with the animation.
TEST_F(UndoFixture, TheTimeAloneIsNoEditAndComesBackWithTheEdit) {
  {
    AnimationUndoScope scope(&doc, &manager, L"Seek", ON_nil_uuid);
    manager.Seek(2.0);
  }
  EXPECT_EQ(0, doc.UndoRecordCount());
  {
    AnimationUndoScope scope(&doc, &manager, L"Move keyframes", ON_nil_uuid);
    Track().AddKeyframe(Key(1.0, 5.0));
  }
  ASSERT_EQ(1, doc.UndoRecordCount());
  // Undo has to run first, or there is nothing to redo. Seeking to 5 s before each step means the
  // 2 s read afterwards can come from the record alone; the key count goes from 2 to 1 and back to
  // 2.
  for (const bool undo : {true, false}) {
    manager.Seek(5.0);
    ASSERT_TRUE(undo ? doc.Undo() : doc.Redo());
    EXPECT_EQ(2.0, manager.GetCurrentTime()) << (undo ? "Undo" : "Redo");
    EXPECT_EQ(undo ? 1u : 2u, Track().Keyframes().size());
  }
}

TEST_F(UndoFixture, UndoAndRedoRestoreWholeState) {
  // The manager's written bytes stand for its whole state, so a field the snapshot misses shows up
  // here without an expectation of its own.
  const std::vector<unsigned char> before = WriteBlock(manager, false);
  {
    AnimationUndoScope scope(&doc, &manager, L"Move keyframes", ON_nil_uuid);
    Track().AddKeyframe(Key(1.0, 5.0));
    manager.SetEndTime(9.0);
  }
  const std::vector<unsigned char> after = WriteBlock(manager, false);
  ASSERT_EQ(1, doc.UndoRecordCount());
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(before, WriteBlock(manager, false));
  EXPECT_EQ(6.0, manager.GetEndTime());
  ASSERT_TRUE(doc.Redo());
  EXPECT_EQ(after, WriteBlock(manager, false));
  EXPECT_EQ(9.0, manager.GetEndTime());
}

TEST_F(UndoFixture, DisabledRecordingIsSwitchedOnForTheRecordOnly) {
  doc.EnableUndoRecording(false);
  {
    AnimationUndoScope scope(&doc, &manager, nullptr, ON_nil_uuid);
    // The scope commits twice by hand and then ends, and all of that together may leave one
    // record.
    Track().AddKeyframe(Key(2.0, 1.0));
    scope.Commit();
    scope.Commit();  // a second commit does nothing
  }
  EXPECT_EQ(1, doc.UndoRecordCount());
  EXPECT_FALSE(doc.UndoRecordingEnabled());
}

TEST_F(UndoFixture, EditInsideOpenRecordJoinsIt) {
  // A record number of 0 means that none was opened, and the join below would then prove nothing.
  const unsigned int sn = doc.BeginUndoRecordEx(L"Command");
  ASSERT_NE(0u, sn);
  {
    AnimationUndoScope scope(&doc, &manager, L"Paste keyframes", ON_nil_uuid);
    Track().AddKeyframe(Key(3.0, 1.0));
  }
  doc.EndUndoRecord(sn);
  EXPECT_EQ(1, doc.UndoRecordCount());
}

TEST_F(UndoFixture, EventTakesSnapshotsOverAndLabelsDefault) {
  AnimationSnapshot a, b;
  ASSERT_TRUE(TakeAnimationSnapshot(manager, a));
  const size_t size = a.bytes.size();
  // The buffer address is noted before the move; finding the same address inside the event shows
  // that the bytes changed owner.
  const unsigned char* data = a.bytes.data();
  CAnimationManagerUndoEvent event(L"", std::move(a), std::move(b), ON_nil_uuid);
  EXPECT_EQ(ON_wString(L"Animation Edit"), event.m_description);
  EXPECT_EQ(size, event.Before().bytes.size());
  EXPECT_EQ(data, event.Before().bytes.data());  // moved, not copied
}

TEST_F(UndoFixture, InertWithoutDocumentOrManager) {
  { AnimationUndoScope scope(nullptr, &manager, L"x", ON_nil_uuid); Track().AddKeyframe(Key(1.0, 2.0)); }
  { AnimationUndoScope scope(&doc, nullptr, L"x", ON_nil_uuid); }
  EXPECT_EQ(0, doc.UndoRecordCount());
  // A snapshot that was not taken holds no bytes, and restoring it is refused with false.
  AnimationSnapshot empty;
  EXPECT_FALSE(RestoreAnimationSnapshot(manager, empty));
}

TEST(UndoHelpers, SuspenderAndReentryFlagRestoreWhatTheyFound) {
  CRhinoDoc doc;
  {
    UndoRecordingSuspender suspend(&doc);
    EXPECT_FALSE(doc.UndoRecordingEnabled());
  }
  EXPECT_TRUE(doc.UndoRecordingEnabled());
  UndoRecordingSuspender none(nullptr);
  bool busy = false;
  {
    ScopedReentryFlag outer(busy);
    {
      // The inner guard finds the flag already true and has to put back true; clearing it to false
      // would end the outer guard's protection early.
      ScopedReentryFlag inner(busy);
      EXPECT_TRUE(busy);
    }
    EXPECT_TRUE(busy);  // the outer guard still holds
  }
  EXPECT_FALSE(busy);
}
