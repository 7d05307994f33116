// JLLS1 flips history recording and leaves record-next alone; JLJG1 turns
// both off when either is on, else turns recording on.
#include <gtest/gtest.h>

#include "deform_commands/HistoryRecordingSwitches.h"
#include "rhinoSdk.h"

namespace {

// Puts a fresh document's history manager into a chosen pair of flags, calls one switch function,
// and compares the returned value and both flags read back with the row's expectations. The rows
// cover the four possible starting pairs, and each row serves both functions.
struct HistorySwitchRow {
  bool recording, next;            // before
  bool flipOn, flipNext;           // JLLS1: recording after, record-next after
  bool switchOn, switchNext;       // JLJG1
};

TEST(HistoryRecordingSwitches, EachStartingState) {
  // Row three starts with recording off and record-next on: the flip gives on and on, while the
  // joint switch finds one flag on and clears both.
  const HistorySwitchRow rows[] = {
      {false, false, true, false, true, false},
      {true, false, false, false, false, false},
      {false, true, true, true, false, false},
      {true, true, false, true, false, false},
  };
  for (const HistorySwitchRow& row : rows) {
    CRhinoDoc doc;
    CRhinoHistoryManager& history = *RhinoHistoryManager(doc);
    history.EnableHistoryRecording(row.recording);
    history.SetRecordNextCommand(row.next);
    EXPECT_EQ(row.flipOn, FlipHistoryRecording(history)) << row.recording << row.next;
    EXPECT_EQ(row.flipOn, history.HistoryRecordingEnabled()) << row.recording << row.next;
    EXPECT_EQ(row.flipNext, history.RecordNextCommand()) << row.recording << row.next;

    // The flip has already changed the flags, so the starting pair is written again; otherwise the
    // second function would be judged from the wrong state.
    history.EnableHistoryRecording(row.recording);
    history.SetRecordNextCommand(row.next);
    EXPECT_EQ(row.switchOn, SwitchHistoryRecordingAndNext(history)) << row.recording << row.next;
    EXPECT_EQ(row.switchOn, history.HistoryRecordingEnabled()) << row.recording << row.next;
    EXPECT_EQ(row.switchNext, history.RecordNextCommand()) << row.recording << row.next;
  }
}

}  // namespace
