#pragma once
// The construction-history update that follows geometry changes of the
// animation: objects built by the host's history from animated objects are
// made again. During playback at most one update runs per frame and
// document; inside an evaluation pass requests are queued and the pass runs
// one at its end.
#include <cstdint>

class AnimationManager;
class CRhinoDoc;

// Updates the document's history descendants; silent discards what the
// update prints. Nothing while history proxies stand in for the descendants;
// while playing, always silent and at most once per frame index
// floor(max(0, time) * max(1, fps) + 1e-9) and document.
void RunHistoryUpdate(CRhinoDoc& doc, bool silent);
// Inside a pass: queues the update on the manager; outside: runs it now.
void RequestHistoryUpdateOrRun(CRhinoDoc& doc, bool silent);
// The pass's end: runs the queued update, if any, with its silent flag.
void RunPendingHistoryUpdate(AnimationManager& manager, CRhinoDoc& doc);
// The frame index the playback guard compares.
std::int64_t HistoryUpdateFrameIndex(double currentTime, double frameRate);
