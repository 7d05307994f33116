#pragma once
// Playback is never part of the undo history, whoever asked for the pass:
// recording is switched off for the scope and restored as it was found.
#include "rh_doc.h"

class UndoRecordingPause {
 public:
  explicit UndoRecordingPause(CRhinoDoc& doc) : m_doc(doc), m_previous(doc.EnableUndoRecording(false)) {}
  ~UndoRecordingPause() { m_doc.EnableUndoRecording(m_previous); }
  UndoRecordingPause(const UndoRecordingPause&) = delete;
  UndoRecordingPause& operator=(const UndoRecordingPause&) = delete;

 private:
  CRhinoDoc& m_doc;
  bool m_previous;
};
