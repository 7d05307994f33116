#include "animation/HistoryAfterPoses.h"

#include "animation/PlaybackScopes.h"
#include "common/UndoRecordingPause.h"
#include "rhinoSdk.h"

namespace {

struct CommandHistoryState {
  int depth = 0;
  // A history input changed without an undo record, and one changed in it.
  bool changedWithoutRecord = false;
  bool changedInRecord = false;
};

CommandHistoryState g_state;

bool IsHistoryInput(CRhinoDoc& doc, const CRhinoObject& object) {
  return !doc.HistoryRecordTable().RecordsOfAntecedent(object.Id()).empty();
}

}  // namespace

void NoteHistoryInputChange(CRhinoDoc& doc, const CRhinoObject& object) {
  if (g_state.depth == 0 || !IsHistoryInput(doc, object)) return;
  if (doc.UndoRecordingIsActive())
    g_state.changedInRecord = true;
  else
    g_state.changedWithoutRecord = true;
}

void BeginCommandForHistory() {
  if (g_state.depth++ == 0) g_state = CommandHistoryState{1, false, false};
}

void EndCommandForHistory(CRhinoDoc* doc) {
  if (g_state.depth == 0) return;
  // The host brings the outputs up to date at the end of every command, a
  // command a script runs inside another one too (K's), in the record open
  // then: the outer command's. So the outputs of inputs changed without a
  // record so far are brought along now, at each end.
  const CommandHistoryState state = g_state;
  if (--g_state.depth == 0)
    g_state = CommandHistoryState();
  else
    g_state.changedWithoutRecord = false;
  if (!doc || !state.changedWithoutRecord || state.changedInRecord) return;
  CRhinoHistoryManager* history = RhinoHistoryManager(*doc);
  if (!history || !history->HistoryUpdateEnabled()) return;
  // Run from a watcher's end of command: nothing may leave it.
  try {
    const UndoRecordingPause paused(*doc);
    ScopedCommandPrintCapture quiet(true);
    history->UpdateDescendants();
  } catch (...) {
  }
}
