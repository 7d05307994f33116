#pragma once
// JLLS1 and JLJG1 switch the document's construction-history recording from
// the command line; they change nothing else.
class CRhinoHistoryManager;

// JLLS1: recording flipped, the record-next setting left as it is. True
// when recording is on afterwards.
bool FlipHistoryRecording(CRhinoHistoryManager& history);
// JLJG1: with recording on or the next command armed to record, both off;
// otherwise recording on. True when recording is on afterwards.
bool SwitchHistoryRecordingAndNext(CRhinoHistoryManager& history);
